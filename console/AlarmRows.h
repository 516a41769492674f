// The alarm screen's event page under the operator's hands: the procedure rows (worked, dialled,
// logged; the closing row closes the event), the comment memo and the bottom panels, the links of
// the notes box. GUI thread; the row's action and the close run as writes of the screen
// (console/AlarmWrites.h).
#pragma once

#include "console/AlarmWrites.h"
#include "store/base/LinkTargets.h"
#include "store/config/Session.h"

#include <string_view>

namespace korv {

struct AlarmEventState;
class AlarmDialSounds;
struct TProcedureRow;

class AlarmRows {
public:
    // REQUIRES: the references outlive this.
    AlarmRows(AlarmEventState& state, AlarmWrites& writes, AlarmCourse& course, AlarmDialSounds& dial,
              const Session& session);

    // The link opener the program installs; may be null (then links are not opened).
    void SetLinkOpener(LinkOpener* opener) { links_ = opener; }

    // The grid's current row (a click, the arrows).
    void SelectRow(int row);
    // Works the current row (double click, Enter): logs its time, dials or opens its number, and
    // opens the row's entry panel.
    void HandleRow();
    void SetRowPassWord(std::string_view text);
    // The pass word against the partition's users: the user's name goes in front of the comment.
    void CheckRowPassWord();
    void SetRowComment(std::string_view text);
    // Logs the row's action; the closing row saves the event, another row moves to the next one.
    void LogRow();
    // F1: the closing row becomes the current row.
    void SaveCommand();

    // The memo's text as typed (station bytes, lines separated by "\n").
    void SetCommentText(std::string_view text);
    // The pass-word panel's OK: the user's name is appended to the comment; false (a beep) when
    // no user has that pass word.
    bool AppendUserName(std::string_view passWord);
    void TogglePassWordPanel();
    void ShowCommentPanel();  // F5
    void ShowSchedulePanel(); // F8
    void ShowClientBox(bool client);
    // Ctrl+S: a service ticket prints when the event is saved.
    void RequestServiceTicket();
    // F10: the account's memo note as a message.
    void ShowMemoNote();
    // A click on a line of the notes box: a link is opened (http, https, mailto, documents).
    void OpenNoteLine(int line);

private:
    // The row's number dialled or opened.
    void Reach(const TProcedureRow& row);

    AlarmEventState& state_;
    AlarmWrites& writes_;
    AlarmCourse& course_;
    AlarmDialSounds& dial_;
    const Session& session_;
    LinkOpener* links_ = nullptr;
};

} // namespace korv
