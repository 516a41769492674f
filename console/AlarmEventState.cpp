/*
 * Keeps the data of one event page and the rules for its typed comment. The comment exists twice:
 * commentText is the text as typed, and CommitComment cuts it into the fixed block, which lags
 * behind until then. Clean empties the page and raises counters, so that a reader can notice the
 * change by comparing numbers.
 */
#include "console/AlarmEventState.h"

#include "store/base/TextHelpers.h"
#include "store/events/EventStack.h"

#include <algorithm>

namespace korv {

// An empty memo counts as one line. On a line of 72, column 73 is the end and asks for a new line,
// while column 40 is refused; once there are ten lines the end is refused too.
TCommentKey CommentKeyAction(int lineCount, int caretLineLength, int caretColumn, bool newLine) {
    lineCount = std::max(lineCount, 1);
    if (newLine)
        return lineCount + 1 > kCommentLineCount ? TCommentKey::Refuse : TCommentKey::Accept;
    if (caretLineLength < kCommentLineCapacity && caretColumn <= kCommentLineCapacity)
        return TCommentKey::Accept;
    // A full line: a character at its end opens the next line, one inside it has no room.
    if (caretColumn <= caretLineLength)
        return TCommentKey::Refuse;
    return lineCount + 1 > kCommentLineCount ? TCommentKey::Refuse : TCommentKey::NewLineFirst;
}

TCommentBlock CommentBlockFromText(std::string_view text) {
    TCommentBlock block;
    ClearComment(block);
    size_t line = 0;
    while (line < block.lines.size()) {
        const size_t end = text.find('\n');
        std::string piece(text.substr(0, end));
        // The CR goes before the cut so that it does not count toward the 72.
        if (!piece.empty() && piece.back() == '\r')
            piece.pop_back();
        CutText(piece, kCommentLineCapacity);
        block.lines[line++] = piece;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return block;
}

// Blank lines are dropped, so the round trip can shorten a text: "a", a blank line and "b" come
// back as "a" and "b".
std::string CommentTextFromBlock(const TCommentBlock& block) {
    std::string text;
    for (const auto& line : block.lines) {
        if (line.empty())
            continue;
        if (!text.empty())
            text += '\n';
        text += line.view();
    }
    return text;
}

AlarmEventState::AlarmEventState() : client(std::make_unique<TClientRecord>()) {
    ClearEvent(event);
    ClearComment(comment);
    ClearAction(action);
    ClearClientNote(note);
}

// The client record and clientRecordNumber keep their values, so EventKey gives the same answer
// after this as before.
void AlarmEventState::Clean() {
    eventOnScreen = false;
    panel = TEventPanel::None;
    rowPanel = TRowPanel();
    passWordPanelShown = false;
    commentText.clear();
    ++commentVersion;
    clientLines.clear();
    installerLines.clear();
    notes = TNoteBox();
    eventLine.clear();
    strip = TPartitionStrip();
    showPartitionStates = false;
    scheduleGrid = TScheduleGrid();
    commands = TAutoCommands();
    gridEnabled = false;
    ClearEvent(event);
    ClearComment(comment);
    steps.clear();
    nextRow = 0;
    currentRow = 0;
    procedure = TProcedure();
    ++generation;
}

void AlarmEventState::Focus(TAlarmFocus f) {
    focus = f;
    ++focusSerial;
}

void AlarmEventState::CommitComment() {
    comment = CommentBlockFromText(commentText);
}

std::string AlarmEventState::EventKey() const {
    return EventStackKey(clientRecordNumber);
}

// A partition number past the end is read as the last partition, which keeps the index inside the
// array.
int32_t AlarmEventState::CurrentUserBlock() const {
    return client->Partitions[std::min<size_t>(client->CurrentPartition, kPartitionCount - 1)].FirstUserBlock;
}

} // namespace korv
