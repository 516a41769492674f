// The alarm screen's state: which page is in front, the poll, the event on screen with the records
// read for it, and what its page shows. The parts of the session (console/AlarmSession.h) change it
// on the window's thread; the form only reads it (AlarmSession::state) and draws it.
//
// States of the event page:
//   - without an event: eventOnScreen false; the page's cover shows; the poll (while the event page
//     is the current page) takes the next event.
//   - with an event: eventOnScreen true; its account's key is held in EVT.LCK by this station; the
//     poll only redraws the partition strip. Closing, parking and returning it at shutdown go back
//     to the first state.
// The alarm screen's own names are in the comments where they differ.
#pragma once

#include "console/AlarmDisplay.h"
#include "console/ProcedureRows.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Installers.h"
#include "store/accounts/Schedules.h"
#include "store/events/EventRecord.h"
#include "store/events/EventSideFiles.h"
#include "store/events/OperatorActions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

// The poll: its first look at the stack comes at once, then every 3 seconds.
inline constexpr int kAlarmPollFirstMs = 100;
inline constexpr int kAlarmPollMs = 3000;
// The account box blinks at this pace while the account has pictures, a quote or a PDF.
inline constexpr int kClientBlinkMs = 500;
// The comment: ten lines of 72, 740 characters in all.
inline constexpr int kCommentMostChars = 740;
// The row entry fields.
inline constexpr int kPassWordMostChars = 15;
inline constexpr int kRowCommentMostChars = 40;

enum class TAlarmPage { Manual, Auto };

// What holds the bottom place of the event page.
enum class TEventPanel { None, Comment, Schedule, Delay, Row };

// Where the form puts the focus after a call.
enum class TAlarmFocus { Keep, Grid, RowPassWord, RowComment, Comment, ManualPage };

// The commands of the event page's menu, enabled or not.
struct TAutoCommands {
    bool save = false;           // F1
    bool pending = false;        // F2, and the work-order parking
    bool pictures = false;       // F3
    bool accountDisplay = false; // F4
    bool comments = false;       // F5
    bool delayFollowUp = false;  // F6 (the delay panel's page)
    bool procedure = false;      // F7
    bool schedules = false;      // F8
    bool events = false;         // F9
    bool memo = false;           // F10
    bool workOrder = false;      // Ctrl+S: a service ticket on saving
};

// The entry panel of the procedure row being worked.
struct TRowPanel {
    int row = -1;
    bool saveRow = false;     // the closing row: its button reads "Save" and is enabled at once
    bool askPassWord = false; // a row of the partition's own telephones: the pass word comes first
    bool okEnabled = false;   // enabled by the closing row, or once the comment changed
    std::string passWord;     // station bytes
    std::string comment;
};

// The comment memo's key rule for a typed character or a line break (`newLine`): the memo holds
// `lineCount` lines, the caret's line `caretLineLength` characters and the caret stands at
// `caretColumn` (1-based). A character typed at the end of a line of 72 starts a new line first; a
// character typed inside a full line, or anything that would make an eleventh line, is refused.
enum class TCommentKey { Accept, NewLineFirst, Refuse };
TCommentKey CommentKeyAction(int lineCount, int caretLineLength, int caretColumn, bool newLine);
// The first ten lines of the memo, each cut to 72 bytes (whole characters).
TCommentBlock CommentBlockFromText(std::string_view text);
// The block's non-empty lines, one a line.
std::string CommentTextFromBlock(const TCommentBlock& block);

struct AlarmEventState {
    AlarmEventState();

    // Empties the event page (CleanGestionAlarme).
    void Clean();
    // The focus moves to `f`.
    void Focus(TAlarmFocus f);
    // The comment typed, into the comment block.
    void CommitComment();
    // The account's key in EVT.LCK.
    std::string EventKey() const;
    // The first user block of the current partition (pass words).
    int32_t CurrentUserBlock() const;
    // The current partition as the side files name it.
    int currentPartition() const { return client->CurrentPartition; }
    bool manualTabShown() const { return !eventOnScreen; }
    // The account box blinks red and blue (the account has something to show on F3).
    bool clientBoxBlinks() const { return eventOnScreen && commands.pictures; }
    TEventColour eventColour() const { return EventColour(event.priority); }

    // The pages and the poll.
    TAlarmPage page = TAlarmPage::Manual;
    bool autoTabAllowed = true; // an installer's login has no event page
    bool pollRunning = false;
    int pollIntervalMs = kAlarmPollFirstMs;
    bool awaitingAcknowledgement = false;
    bool alarmScreenOpen = false; // AlarmScreenOpen
    int manualTab = 0;            // ManualTab: the manual tab shown last (2: work order)

    // The event on screen and its records.
    bool eventOnScreen = false;            // EventOnScreen
    std::unique_ptr<TClientRecord> client; // Client: its CurrentPartition is the current partition
    TEventRecord event;                    // Event
    TCommentBlock comment;                 // Comment
    int32_t eventNumber = -1;              // EventNumber
    int32_t clientRecordNumber = -1;       // ClientRecordNumber: also the account's EVT.LCK key
    int manualOption = -1;                 // ManualOption: 6 marks an event back from a follow-up
    TActionRecord action;                  // Action
    TScheduleRecord schedule;              // Schedule
    TCityRecord city;                      // City
    TInstallerRecord installer;            // Installer
    std::string period;                    // Period
    std::string steps;                     // Steps
    int nextRow = 0;                       // NextRow
    bool scheduleShown = false;            // ScheduleShown
    bool takeNextAfterSave = false;        // TakeNextAfterSave
    bool leaveAfterSave = false;           // LeaveAfterSave
    bool justTaken = false;                // JustTaken
    bool showPartitionStates = false;      // ShowPartitionStates
    bool followUpWaiting = false;          // FollowUpWaiting
    bool noteExists = false;               // NoteExists
    TClientNote note;
    TDateRec noteEndDate;

    // What the page shows.
    uint64_t generation = 0;     // changes whenever another event (or none) is shown
    uint64_t commentVersion = 0; // changes whenever the session rewrites the comment text
    uint64_t focusSerial = 0;    // changes whenever the focus is to move
    TAlarmFocus focus = TAlarmFocus::Keep;
    TAutoCommands commands;
    std::vector<std::string> clientLines;
    std::vector<std::string> installerLines;
    bool clientBoxShown = true;
    std::string eventLine;
    TNoteBox notes;
    TPartitionStrip strip;
    TScheduleGrid scheduleGrid;
    TProcedure procedure;
    int currentRow = 0;
    bool gridEnabled = false;
    TEventPanel panel = TEventPanel::None;
    TRowPanel rowPanel;
    bool passWordPanelShown = false;
    std::string commentText; // the memo's text as typed (station bytes, lines separated by "\n")
};

} // namespace korv
