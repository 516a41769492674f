/*
 * Runs a list of modem commands by telling the owner, after each call, whether to write, wait or
 * stop. Feed cuts the incoming bytes into lines and hands them to Judge, which compares each with
 * what the current step awaits; Advance and Fail then move the shared state. Start must come
 * first, since until then Feed consumes nothing. Done and Failed last until the next Start.
 */
#include "senders/ModemDialogue.h"

#include <array>

namespace korv::senders {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    // A line shorter than the prefix compares unequal, as substr stops at the end of the text.
    return s.substr(0, prefix.size()) == prefix;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    return s;
}

std::string StepName(const ModemStep& step) {
    if (!step.name.empty())
        return step.name;
    // An unnamed step is called by its command without the closing CR or Ctrl-Z, so "AT\r" shows
    // as "AT" and the error text stays on one line.
    std::string name = step.command;
    while (!name.empty() && (name.back() == '\r' || name.back() == '\x1a'))
        name.pop_back();
    return name;
}

std::string Seconds(int ms) {
    // Whole seconds read as such: 5000 gives "5 s", while 1500 gives "1500 ms".
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

} // namespace

bool IsModemFailureLine(std::string_view line) {
    static constexpr std::array<std::string_view, 5> kWhole = {"ERROR", "NO CARRIER", "BUSY", "NO DIALTONE",
                                                               "NO ANSWER"};
    line = TrimRight(line);
    for (std::string_view w : kWhole)
        if (line == w)
            return true;
    // These two carry a code after the words, so only their start is compared; the others must
    // match whole.
    return StartsWith(line, "+CMS ERROR") || StartsWith(line, "+CME ERROR");
}

ModemDialogue::ModemDialogue(std::vector<ModemStep> steps) : steps_(std::move(steps)) {}

ModemDialogue::Next ModemDialogue::Start() {
    step_ = 0;
    pending_.clear();
    gotSendReport_ = false;
    error_.clear();
    if (steps_.empty()) {
        state_ = State::Done;
        return Next::Done;
    }
    state_ = State::Waiting;
    return Next::Write;
}

ModemDialogue::Next ModemDialogue::Feed(std::string_view bytes) {
    // After Done further bytes are not added, so rest() holds only what came in the call that
    // ended the dialogue.
    if (state_ != State::Waiting)
        return state_ == State::Done ? Next::Done : Next::Failed;
    pending_.append(bytes);
    for (;;) {
        const size_t end = pending_.find_first_of("\r\n");
        if (end == std::string::npos)
            break;
        const std::string line = pending_.substr(0, end);
        // The line and its end go before judging, so that whatever remains in pending_ follows the
        // answer. The LF of a CR LF pair then shows up as an empty line.
        pending_.erase(0, end + 1);
        if (line.empty())
            continue;
        Next next;
        if (Judge(line, &next))
            return next;
    }
    // The prompt comes without a line end.
    if (current().await == ModemAwait::Prompt && StartsWith(TrimLeft(pending_), ">"))
        return Advance();
    return Next::Wait;
}

bool ModemDialogue::Judge(std::string_view line, Next* next) {
    line = TrimRight(line);
    const ModemStep& step = current();
    // Failures are tested before the awaited answer, so they end a step of whichever kind.
    if (IsModemFailureLine(line)) {
        *next = Fail(StepName(step) + ": the modem answered " + std::string(line));
        return true;
    }
    if (line == "OK") {
        switch (step.await) {
        case ModemAwait::Ok:
            *next = Advance();
            return true;
        case ModemAwait::SendResult:
            *next = gotSendReport_ ? Advance() : Fail(StepName(step) + ": the modem answered OK without +CMGS");
            return true;
        case ModemAwait::Prompt:
            *next = Fail(StepName(step) + ": the modem answered OK instead of asking for the message");
            return true;
        case ModemAwait::Connect:
            *next = Fail(StepName(step) + ": the modem answered OK without CONNECT");
            return true;
        }
    }
    if (step.await == ModemAwait::SendResult && StartsWith(line, "+CMGS:")) {
        gotSendReport_ = true;
        report_ = line;
        // The step goes on: only the OK that follows completes it, and the flag lets that OK
        // count.
        return false;
    }
    if (step.await == ModemAwait::Connect && StartsWith(line, "CONNECT")) {
        report_ = line;
        *next = Advance();
        return true;
    }
    // Reached when a line end follows the prompt; a bare prompt is caught at the end of Feed.
    if (step.await == ModemAwait::Prompt && StartsWith(line, ">")) {
        *next = Advance();
        return true;
    }
    return false; // an echo or a report that answers nothing
}

ModemDialogue::Next ModemDialogue::TimedOut() {
    if (state_ != State::Waiting)
        return state_ == State::Done ? Next::Done : Next::Failed;
    const ModemStep& step = current();
    std::string what = "no answer";
    if (step.await == ModemAwait::Prompt)
        what = "no prompt";
    else if (step.await == ModemAwait::SendResult && gotSendReport_)
        what = "no OK after " + report_;
    return Fail(StepName(step) + ": " + what + " within " + Seconds(step.timeoutMs));
}

ModemDialogue::Next ModemDialogue::WriteFailed(std::string_view why) {
    if (state_ != State::Waiting)
        return state_ == State::Done ? Next::Done : Next::Failed;
    return Fail(StepName(current()) + ": not written: " + std::string(why));
}

ModemDialogue::Next ModemDialogue::LineFailed(std::string_view why) {
    if (state_ == State::Done)
        return Next::Done;
    if (state_ == State::Failed)
        return Next::Failed;
    // No step is named, so this also works before Start, when there may be none.
    return Fail(std::string(why));
}

ModemDialogue::Next ModemDialogue::Advance() {
    ++step_;
    gotSendReport_ = false;
    // Past the last step current() has no element to return. Leaving here also skips the clearing
    // below, which keeps the remaining bytes for rest().
    if (step_ >= steps_.size()) {
        state_ = State::Done;
        return Next::Done;
    }
    pending_.clear();
    return Next::Write;
}

ModemDialogue::Next ModemDialogue::Fail(std::string why) {
    state_ = State::Failed;
    error_ = std::move(why);
    return Next::Failed;
}

} // namespace korv::senders
