// The alarm screen's logic (the unit GesAlarm without its widgets): taking the next waiting event,
// showing it, working its procedure rows, dialling, commenting, closing, parking and leaving.
//
// The form (console/forms/GesAlarm) owns one AlarmSession, calls it from its timers, menus and
// widgets, and draws what it answers: after every call it reads the state below and shows it. The
// session never waits for the operator: what needs an answer that is not a plain question goes out
// through a hook (the acknowledgement of a new event) and comes back through a call
// (Acknowledged). Messages and questions go through the program's prompter. GUI thread only.
//
// States of the event page:
//   - without an event: eventOnScreen() false; the page's cover shows; the poll (while the event
//     page is the current page) takes the next event: TakeEvent.
//   - with an event: eventOnScreen() true; its account's key is held in EVT.LCK by this station; the
//     poll only redraws the partition strip. Closing (SaveAlarme), parking (Park) and returning it
//     at shutdown go back to the first state.
// While a call of this session runs, Busy() is true and the poll does nothing; nor does it while the
// acknowledgement is awaited, a message box waits (a nested loop) or the boxes' key is awaited, so no
// second take can start underneath another.
//
// Writes: every store write of the screen (the close, the park and the boxes' work, the follow-up
// and delay, the row's action, the comment written before the viewer shows the account) runs
// through hooks.runWrite, off the window's thread, on copies of what it writes: it may wait for a
// file another station holds or for another station's reindex. Meanwhile writing() is true: the
// account's key stays held, the poll takes nothing, the commands that write are refused and the
// event stays on the page until the write has ended; then its outcome is shown and the screen goes
// on (the next event, the manual page) as it would have at once.
//
// The event on screen is recorded in a stack journal of this program (store/events/StackJournal.h)
// from its take until it is written closed, is in its box or back on the stack: a program killed
// meanwhile (on screen, or while its write waits) leaves it to the next stack update, which queues it
// again unless its stored record shows the close written, or its follow-up file or a box holds it.
// An event taken out of turn comes with its journal, recorded before the take claimed it.
//
// Extending it: the note page, the boxes, the delay and follow-up panels, the lists and the manual
// alarms of the later pages add their operations here and keep to the same rules: an operation
// runs under a WorkGuard, ends with the page state coherent, and shows an event through
// ShowEvent (PrepGestionAlarme) after setting the state it comes with (JustTaken,
// TakeNextAfterSave, NextRow, ...). Fields they need are listed with the state; the panels are the
// values of TEventPanel.
#pragma once

#include "console/AlarmDisplay.h"
#include "console/DelayPanel.h"
#include "console/DialModem.h"
#include "console/ManualAlarms.h"
#include "console/ProcedureRows.h"
#include "console/TakenEvent.h"
#include "console/modules/AccountViewer.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Installers.h"
#include "store/accounts/Schedules.h"
#include "store/base/LinkTargets.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/events/EventPrinter.h"
#include "store/events/EventRecord.h"
#include "store/events/EventSideFiles.h"
#include "store/events/OperatorActions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class TStackJournal;

// The poll: its first look at the stack comes at once, then every 3 seconds.
inline constexpr int kAlarmPollFirstMs = 100;
inline constexpr int kAlarmPollMs = 3000;
// The priority sound is played again at this pace until the event is acknowledged.
inline constexpr int kSoundReplayMs = 100;
// The account box blinks at this pace while the account has pictures, a quote or a PDF.
inline constexpr int kClientBlinkMs = 500;
// The comment: ten lines of 72, 740 characters in all.
inline constexpr int kCommentMostChars = 740;
// The row entry fields.
inline constexpr int kPassWordMostChars = 15;
inline constexpr int kRowCommentMostChars = 40;
// While another workstation holds the boxes' key, the screen tries again at this pace.
inline constexpr int kBoxKeyRetryMs = 500;
// The data-folder sounds: the on-screen reminder and the ten priority sounds.
inline constexpr std::string_view kOnScreenReminderSound = "SOUNDS\\NOTIFY1.WAV";
std::string PrioritySoundName(int priority); // "SOUNDS\P<n>SOUND.WAV"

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

// The wait for the boxes' key (key "3" of GENERAL.LCK) while another workstation holds it.
struct TBoxKeyWait {
    bool waiting = false;
    std::string text; // "<box>: busy on <computer>"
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

class AlarmSession {
public:
    struct Hooks {
        // The main window's priority chart and pending count again (an event left the stack).
        std::function<void()> priorityChart;
        // A new event waits for the operator's acknowledgement: the form plays its sound and opens
        // the box, and calls Acknowledged when it closes.
        std::function<void()> acknowledge;
        // The main window's sound switch (a wave device and its waiting-alarm sound).
        std::function<bool()> soundEnabled;
        // The manual page was prepared (shown again, or an event created there was closed): its
        // create tab starts afresh.
        std::function<void()> manualPagePrepared;
        // The viewer shows the account: the form puts it in front of the screen with its menu.
        std::function<void()> accountViewerShown;
        // Runs a write of the screen off the window's thread (the screen's page job,
        // ui/PageWorkPanel.h): `write` on a worker, the closure it returns back on the window's
        // thread once it has ended; `what` names it on the panel (station bytes). False when it
        // could not start. None (a session driven on its own): both at once, on the caller's thread.
        std::function<bool(std::string what, std::function<std::function<void()>()> write)> runWrite;
    };

    // REQUIRES: `session` (the workstation's login), `printing` and what `config` answers outlive
    // the session.
    AlarmSession(const Session& session, std::function<std::shared_ptr<const TCompanyConfig>()> config,
                 const TPrinting& printing, Hooks hooks);
    ~AlarmSession();
    AlarmSession(const AlarmSession&) = delete;
    AlarmSession& operator=(const AlarmSession&) = delete;

    // The viewer and the link opener the program installs; both may be null (then the viewer's
    // commands stay disabled and links are not opened). REQUIRES: they outlive the session.
    void SetAccountViewer(console::AccountViewer* viewer) { viewer_ = viewer; }
    void SetLinkOpener(LinkOpener* opener) { links_ = opener; }
    // The screen's page, as the nested loops of boxes name their pages: the poll takes no event
    // under a box of this screen or of the whole program, but goes on under another page's.
    void SetScreen(const void* screen) { screen_ = screen; }

    // --- The screen ---

    // Once, at program start: the sounds are open when the main window's sound is on and all
    // eleven sound files exist; the event page is emptied.
    void Create();
    // Each time the screen is shown: the pages the login may use, the manual page in front, the
    // manual page prepared (the dial modem opened).
    void PrepareScreen();
    // The manual page comes in front (also what leaving the event page leads to): the poll stops.
    void ShowManualPage();
    // The event page comes in front: the poll starts, its first look at once.
    void ShowAutoPage();
    // The poll's tick: the partition strip while an event is shown; otherwise the next event.
    void PollTick();
    // The acknowledgement box closed: the sound stops; the account's memo note is shown.
    void Acknowledged();
    // Esc on the event page: without an event the manual page; with one it is parked (pending box)
    // and the manual page follows.
    void ExitAutoPage();
    // Esc on the manual page: the dial modem closes; the caller leaves the screen.
    void LeaveScreen();
    // The program ends: from now on nothing is taken, no event follows one that leaves, and what a
    // write's end has to say goes to the station's notices instead of a box. The form then ends the
    // write under way (its waits given up, its outcome run) before ReturnEventToStack.
    void BeginEnd() { ending_ = true; }
    // The program ends: an event still on screen is written back with its comment and put back on
    // the stack, and its key released, so that another station takes it. What cannot be written
    // (the program's waits at its end give up) is left to the event's journal, which queues the
    // event at the next stack update. Nothing while a write still runs (it owns the event).
    void ReturnEventToStack();

    // --- Taking and showing ---

    // Asks the stack for the next event (this station's key taken for its account); true and
    // TakeEvent when one was handed over.
    bool TakeNext();
    // An event was handed over: it is shown, the chart redrawn, and (while the poll runs) its sound
    // plays and the acknowledgement is asked.
    void TakeEvent();
    // Shows the event held (PrepGestionAlarme); `fromTake` when TakeEvent calls.
    void ShowEvent(bool fromTake);
    // An event created on the manual page, already stored: shown on the event page (the poll
    // running), or written and closed at once when `closeAtOnce`, after which the manual page is
    // prepared again. Nothing while another event is on screen.
    void OpenCreatedEvent(const TCreatedEvent& created);
    // Empties the event page (CleanGestionAlarme).
    void CleanEventPage();
    // Redraws the partition strip from the account's armed states (AffPrioriteStatus).
    void DrawStrip();

    // --- Procedure rows ---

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

    // --- Comment and panels ---

    // The memo's text as typed (station bytes, lines separated by "\n").
    void SetCommentText(std::string_view text);
    // The pass-word panel's OK: the user's name is appended to the comment; false (a beep) when
    // no user has that pass word.
    bool AppendUserName(std::string_view passWord);
    void TogglePassWordPanel();
    void ShowCommentPanel();  // F5
    void ShowSchedulePanel(); // F8
    void ShowClientBox(bool client) { clientBoxShown_ = client; }

    // --- Other commands of the event page ---

    // Closes the event on screen: event and comment written, key released (off the window's thread),
    // service ticket, page emptied, then the next event or the manual page. False when nothing was
    // started (no event, a write still running); once started, an event that could not be written
    // stays on screen, its key held, and the message says why.
    bool SaveAlarme();
    // Parks the event on screen in box `kind` (1 pending, 2 work order). False when it stays, or
    // (boxKeyWait().waiting) while the box key is awaited: parked once it is taken. True once the
    // park's write has started (the event leaves the page when it has ended).
    bool Park(int kind);

    // --- The boxes' key ---

    // Runs `work` holding the boxes' key for box `kind` (off the window's thread, as a write: it
    // touches no widget and only what it was given), then `after` on the window's thread once the key
    // is free again. While another workstation holds the key nothing runs: the session waits (boxKeyWait()), the
    // window goes on (the poll takes nothing meanwhile) and tries again with RetryBoxKey until the key
    // is taken or the operator gives up (CancelBoxKeyWait). False, said to the operator, when the key
    // cannot be taken for another reason; false too when a wait or a write is already on.
    bool RunWithBoxKey(int kind, std::function<void()> work, std::function<void()> after = {});
    // One more try while waiting; the work runs when the key is taken.
    void RetryBoxKey();
    // The operator gives up: nothing of the work was done; the key was never this station's.
    void CancelBoxKeyWait();
    const TBoxKeyWait& boxKeyWait() const { return boxWait_; }
    // Ctrl+S: a service ticket prints when the event is saved.
    void RequestServiceTicket();
    // F10: the account's memo note as a message.
    void ShowMemoNote();
    // F3, F4, F9: the comment is written with the event, then the viewer shows the account.
    void ShowAccount(console::AccountViewer::Page page);
    // A click on a line of the notes box: a link is opened (http, https, mailto, documents).
    void OpenNoteLine(int line);

    // --- Taken out of turn, closed with a due time (AlarmSessionTakes.cpp) ---

    // An event taken from a box, the selective list or a follow-up (its account's key held by this
    // station) is shown on the event page; closing or parking it leads back to the manual page.
    // Refused (the key released) while another event is on screen.
    bool ShowTakenEvent(TTakenEvent taken);
    // F6: the delay panel takes the bottom place.
    void ShowDelayPanel();
    // The account on screen has a follow-up file: F6 is then disabled.
    bool FollowUpWaiting() const;
    // The delay panel's Ok: a closing delay (an event about the schedule) or a follow-up (any other,
    // which comes back with its step codes) is written with the panel's due time, the action is
    // logged and the event closed, off the window's thread. False when nothing was started; a marker
    // or an event that cannot be written is told, and the event stays on screen.
    bool SaveWithDelay(const DelayPanel& panel);
    // The delay panel's Delete: the partition's closing delay erased off the window's thread, then
    // the panel opened again and `done` run. False when nothing was started.
    bool DeleteClosingDelay(DelayPanel& panel, std::function<void()> done);
    // The current partition as the side files name it.
    int currentPartition() const { return client_->CurrentPartition; }
    // The manual-page tab shown last (1 pending, 2 work order, 3 selective, 4 follow-ups): Esc on the
    // event page parks in the work-order box after 2.
    void SetManualTab(int tab) { manualTab_ = tab; }
    // Where the session takes the configuration from.
    const std::function<std::shared_ptr<const TCompanyConfig>()>& configSource() const { return config_; }

    // --- State ---

    bool Busy() const { return working_ > 0 || writing_; }
    // A write runs off the window's thread (hooks.runWrite) and has not ended yet.
    bool writing() const { return writing_; }
    TAlarmPage page() const { return page_; }
    bool manualTabShown() const { return !eventOnScreen_; }
    bool autoTabShown() const { return autoTabAllowed_; }
    bool pollRunning() const { return pollRunning_; }
    int pollIntervalMs() const { return pollIntervalMs_; }
    bool eventOnScreen() const { return eventOnScreen_; }
    bool awaitingAcknowledgement() const { return ackPending_; }
    bool alarmScreenOpen() const { return alarmScreenOpen_; }
    // Changes whenever another event (or none) is shown: the form fills its boxes again then.
    uint64_t generation() const { return generation_; }
    // Changes whenever the session rewrites the comment text.
    uint64_t commentVersion() const { return commentVersion_; }
    // Changes whenever the focus is to move.
    uint64_t focusSerial() const { return focusSerial_; }
    TAlarmFocus focus() const { return focus_; }

    const TAutoCommands& commands() const { return commands_; }
    const std::vector<std::string>& clientLines() const { return clientLines_; }
    const std::vector<std::string>& installerLines() const { return installerLines_; }
    bool clientBoxShown() const { return clientBoxShown_; }
    // The account box blinks red and blue (the account has something to show on F3).
    bool clientBoxBlinks() const { return eventOnScreen_ && commands_.pictures; }
    const std::string& eventLine() const { return eventLine_; }
    TEventColour eventColour() const { return EventColour(event_.priority); }
    const TNoteBox& notes() const { return notes_; }
    const TPartitionStrip& strip() const { return strip_; }
    const TScheduleGrid& scheduleGrid() const { return scheduleGrid_; }
    const TProcedure& procedure() const { return procedure_; }
    int currentRow() const { return currentRow_; }
    bool gridEnabled() const { return gridEnabled_; }
    TEventPanel panel() const { return panel_; }
    const TRowPanel& rowPanel() const { return rowPanel_; }
    bool passWordPanelShown() const { return passWordPanel_; }
    const std::string& commentText() const { return commentText_; }

    // The sounds: open at creation; the priority sound of the event taken plays again while it
    // repeats (until acknowledged) and its file exists.
    bool soundsOpen() const { return soundsOpen_; }
    bool soundRepeat() const { return soundRepeat_; }
    std::string PrioritySoundPath() const;
    bool ShouldPlaySound() const;

    // The records of the event on screen (the later pages work on them).
    const TEventRecord& event() const { return event_; }
    const TClientRecord& client() const { return *client_; }
    int32_t eventNumber() const { return eventNumber_; }
    int32_t clientRecordNumber() const { return clientRecordNumber_; }
    const std::string& steps() const { return steps_; }
    int nextRow() const { return nextRow_; }
    int manualOption() const { return manualOption_; }
    bool takeNextAfterSave() const { return takeNextAfterSave_; }
    bool leaveAfterSave() const { return leaveAfterSave_; }
    bool noteExists() const { return noteExists_; }
    const std::string& period() const { return period_; }
    const DialModem& modem() const { return modem_; }

private:
    // Marks a call of the session for its length (calls nest).
    class WorkGuard {
    public:
        explicit WorkGuard(AlarmSession& s) : s_(s) { ++s_.working_; }
        ~WorkGuard() { --s_.working_; }
        WorkGuard(const WorkGuard&) = delete;
        WorkGuard& operator=(const WorkGuard&) = delete;

    private:
        AlarmSession& s_;
    };

    void PrepareManualPage();
    void OpenDialModem();
    // What a write of the event on screen works on, off the window's thread: copies.
    struct EventWrite {
        TEventRecord event;
        TCommentBlock comment;
        int32_t eventNumber = -1;
        int32_t clientRecord = -1;
        // The record of the event on screen (the session's journal_).
        std::shared_ptr<TStackJournal> journal;
    };
    // The event on screen with the comment typed.
    EventWrite EventCopy();
    // Runs `write` through hooks.runWrite (writing() meanwhile), then the closure it returns here.
    bool RunWrite(std::string what, std::function<std::function<void()>()> write);
    // On the worker: the event and its comment written, its journal settled, then its account's
    // key released.
    static Status WriteClosed(EventWrite& w);
    // On the worker, before a write: an event not recorded yet (taken out of turn, made by hand) is
    // recorded as it is stored.
    static void CoverStored(EventWrite& w);
    // On the worker: the event written as one that stays this screen's (the comment before the
    // dossier, the park before the box, the write before the stack), its new image recorded first.
    static Status WriteKept(EventWrite& w);
    // On the worker, before the closing delay of `partition` is written for the event of `w`: its
    // record says so, so that a screen killed before the close leaves the event queued, not put off.
    static Status RecordClosingDelay(EventWrite& w, int partition);
    // Back on the window's thread after WriteClosed: on failure `failed` and the message (the event
    // stays, its key held); otherwise the service ticket, the page emptied and the next event.
    void Closed(const EventWrite& w, const Status& s, const std::function<void()>& failed = {});
    // On the worker, under the boxes' key: the event written with its resume row and put in the box;
    // true when the box holds it.
    static bool ParkHoldingKey(int kind, EventWrite& w, int nextRow, const std::string& steps, const Session& session,
                               std::string* message, bool* refused);
    // One take of the boxes' key for the awaited work: runs it when taken, goes on waiting while held.
    bool TryBoxKey();
    void LoadViewer();
    void Focus(TAlarmFocus f);
    // A write's outcome for the operator: a box, or a notice once the program ends.
    void Tell(const std::string& message);
    // After the event left the screen: the next event, or the manual page.
    void AfterEventLeft();
    // The comment typed, into the comment block.
    void CommitComment();
    std::string EventKey() const;
    int32_t CurrentUserBlock() const;

    const Session& session_;
    std::function<std::shared_ptr<const TCompanyConfig>()> config_;
    // The record of the event on screen; null without one, or until its first write (EventCopy).
    // While a write runs (writing_), its worker alone uses it; the window's thread again once the
    // write has ended (at the program's end too: the write is ended first).
    std::shared_ptr<TStackJournal> journal_;
    const TPrinting& printing_;
    Hooks hooks_;
    console::AccountViewer* viewer_ = nullptr;
    const void* screen_ = nullptr;
    LinkOpener* links_ = nullptr;
    DialModem modem_;
    int working_ = 0;
    bool writing_ = false;
    bool ending_ = false;
    TBoxKeyWait boxWait_;
    int boxWaitKind_ = 0;
    std::function<void()> boxWork_;
    std::function<void()> boxAfter_;

    // The form's state (the alarm screen's own names in comments where they differ).
    TAlarmPage page_ = TAlarmPage::Manual;
    bool autoTabAllowed_ = true;
    bool pollRunning_ = false;
    int pollIntervalMs_ = kAlarmPollFirstMs;
    bool ackPending_ = false;
    std::unique_ptr<TClientRecord> client_; // Client: its CurrentPartition is the current partition
    TEventRecord event_;                    // Event
    TCommentBlock comment_;                 // Comment
    int32_t eventNumber_ = -1;              // EventNumber
    int32_t clientRecordNumber_ = -1;       // ClientRecordNumber: also the account's EVT.LCK key
    int manualOption_ = -1;                 // ManualOption: 6 marks an event back from a follow-up
    TActionRecord action_;                  // Action
    TScheduleRecord schedule_;              // Schedule
    TCityRecord city_;                      // City
    TInstallerRecord installer_;            // Installer
    std::string period_;                    // Period
    std::string steps_;                     // Steps
    int nextRow_ = 0;                       // NextRow
    bool scheduleShown_ = false;            // ScheduleShown
    bool takeNextAfterSave_ = false;        // TakeNextAfterSave
    bool leaveAfterSave_ = false;           // LeaveAfterSave
    bool justTaken_ = false;                // JustTaken
    bool showPartitionStates_ = false;      // ShowPartitionStates
    bool followUpWaiting_ = false;          // FollowUpWaiting
    bool soundsOpen_ = false;
    bool soundRepeat_ = false;     // SoundRepeat
    bool eventOnScreen_ = false;   // EventOnScreen
    bool alarmScreenOpen_ = false; // AlarmScreenOpen
    int manualTab_ = 0;            // ManualTab: the manual tab shown last (2: work order)
    bool noteExists_ = false;      // NoteExists
    TClientNote note_;
    TDateRec noteEndDate_;

    // What the page shows.
    uint64_t generation_ = 0;
    uint64_t commentVersion_ = 0;
    uint64_t focusSerial_ = 0;
    TAlarmFocus focus_ = TAlarmFocus::Keep;
    TAutoCommands commands_;
    std::vector<std::string> clientLines_;
    std::vector<std::string> installerLines_;
    bool clientBoxShown_ = true;
    std::string eventLine_;
    TNoteBox notes_;
    TPartitionStrip strip_;
    TScheduleGrid scheduleGrid_;
    TProcedure procedure_;
    int currentRow_ = 0;
    bool gridEnabled_ = false;
    TEventPanel panel_ = TEventPanel::None;
    TRowPanel rowPanel_;
    bool passWordPanel_ = false;
    std::string commentText_;
};

} // namespace korv
