// The alarm screen's logic (the unit GesAlarm without its widgets): the pages, the poll and the
// event's way across the screen, from its take to its close, park or return to the stack.
//
// The form (console/forms/GesAlarm) owns one AlarmSession, calls it (and its parts) from its timers,
// menus and widgets, and draws state() after every call. The session never waits for the operator:
// the acknowledgement of a new event goes out through a hook and comes back through Acknowledged.
// Messages and questions go through the program's prompter. GUI thread only.
//
// The parts, each with one job, get references to what they need:
//   AlarmEventState  the pages, the poll, the event on screen and what its page shows;
//   AlarmTakes       taking an event (stack, out of turn, made by hand) and showing it;
//   AlarmWrites      the page's writes off the window's thread and the event's journal;
//   AlarmRows        the procedure rows, the comment and the bottom panels;
//   AlarmBoxes       parking and the boxes' key;
//   AlarmDelays      closing delays and follow-ups;
//   AlarmDialSounds  the dial modem and the sounds.
// While a call or a write runs, Busy() is true and the poll does nothing; nor while the
// acknowledgement, a message box or the boxes' key is awaited: no take starts underneath another.
// A new operation runs under an AlarmWrites::Guard, ends with the page state coherent, and shows an
// event through AlarmTakes::Show after setting the state it comes with.
#pragma once

#include "console/AlarmBoxes.h"
#include "console/AlarmDelays.h"
#include "console/AlarmDialSounds.h"
#include "console/AlarmEventState.h"
#include "console/AlarmRows.h"
#include "console/AlarmTakes.h"
#include "console/AlarmWrites.h"

#include <functional>
#include <memory>
#include <string>

namespace korv {

class AlarmSession : private AlarmCourse {
public:
    struct Hooks {
        // The main window's priority chart and pending count again (an event left the stack).
        std::function<void()> priorityChart;
        // A new event awaits acknowledgement: the form sounds, opens its box, then Acknowledged.
        std::function<void()> acknowledge;
        // The main window's sound switch (a wave device and its waiting-alarm sound).
        std::function<bool()> soundEnabled;
        // The manual page was prepared again: its create tab starts afresh.
        std::function<void()> manualPagePrepared;
        // The viewer shows the account: the form puts it in front of the screen with its menu.
        std::function<void()> accountViewerShown;
        // Runs a write of the screen off the window's thread (the page job, ui/PageWorkPanel.h):
        // `write` on a worker, the closure it returns back on the window's thread once it has ended;
        // `what` names it on the panel. False when it could not start. None: both at once, here.
        AlarmWrites::Runner runWrite;
    };

    // REQUIRES: `session` (the login), `printing` and what `config` answers outlive the session.
    AlarmSession(const Session& session, std::function<std::shared_ptr<const TCompanyConfig>()> config,
                 const TPrinting& printing, Hooks hooks);
    ~AlarmSession();
    AlarmSession(const AlarmSession&) = delete;
    AlarmSession& operator=(const AlarmSession&) = delete;

    // The viewer and the link opener the program installs; both may be null (no viewer commands,
    // no links opened). REQUIRES: they outlive the session.
    void SetAccountViewer(console::AccountViewer* viewer);
    void SetLinkOpener(LinkOpener* opener) { rows_.SetLinkOpener(opener); }
    // The screen's page, as the nested loops of boxes name their pages: the poll takes no event
    // under a box of this screen or of the whole program, but goes on under another page's.
    void SetScreen(const void* screen) { screen_ = screen; }

    // Once, at program start: the sounds opened; the event page emptied.
    void Create();
    // Each time the screen is shown: the pages the login may use, the manual page in front and
    // prepared (the dial modem opened).
    void PrepareScreen();
    // The manual page comes in front (also what leaving the event page leads to): the poll stops.
    void ShowManualPage();
    // The event page comes in front: the poll starts, its first look at once.
    void ShowAutoPage();
    // The poll's tick: the partition strip while an event is shown; otherwise the next event.
    void PollTick();
    // The acknowledgement box closed: the sound stops; the account's memo note is shown.
    void Acknowledged();
    // Esc on the event page: without an event the manual page; with one it is parked (pending box,
    // or work order after that tab) and the manual page follows.
    void ExitAutoPage();
    // Esc on the manual page: the dial modem closes; the caller leaves the screen.
    void LeaveScreen();
    // The program ends: nothing more is taken or follows, a write's outcome goes to the notices.
    // The form then ends the write under way (its waits given up) before ReturnEventToStack.
    void BeginEnd() { writes_.BeginEnd(); }
    // The program ends: an event on screen is written back with its comment, put back on the stack
    // and its key released; what cannot be written is left to its journal, as while a write runs.
    void ReturnEventToStack();

    // Asks the stack for the next event and shows it: the chart redrawn, and (while the poll runs)
    // its sound plays and the acknowledgement is asked. False when none was handed over.
    bool TakeNext();
    // An event created on the manual page, already stored: shown on the event page, or closed at
    // once when `closeAtOnce` (the manual page then prepared again). Nothing over another event.
    void OpenCreatedEvent(const TCreatedEvent& created);

    // Closes the event on screen: event and comment written, key released (off the window's
    // thread), service ticket, page emptied, then the next event or the manual page. False when
    // nothing was started; an event that could not be written stays on screen, its key held.
    bool SaveAlarme();
    // F3, F4, F9: the comment is written with the event, then the viewer shows the account.
    void ShowAccount(console::AccountViewer::Page page);
    // The manual-page tab shown last (1 pending, 2 work order, 3 selective, 4 follow-ups).
    void SetManualTab(int tab) { state_.manualTab = tab; }
    // Where the session takes the configuration from.
    const std::function<std::shared_ptr<const TCompanyConfig>()>& configSource() const { return config_; }

    bool Busy() const { return writes_.working() || writes_.writing(); }
    // A write runs off the window's thread (hooks.runWrite) and has not ended yet.
    bool writing() const { return writes_.writing(); }

    const AlarmEventState& state() const { return state_; }
    AlarmTakes& takes() { return takes_; }
    AlarmRows& rows() { return rows_; }
    AlarmBoxes& boxes() { return boxes_; }
    AlarmDelays& delays() { return delays_; }
    const AlarmDialSounds& sounds() const { return sounds_; }

private:
    void Closed(const TEventWrite& w, const Status& s, const std::function<void()>& failed = {}) override;
    void Left() override;
    void PrepareManualPage();
    // An event was handed over by the stack.
    void TakeEvent();
    // Empties the event page (CleanGestionAlarme); the journal not settled is let go.
    void CleanEventPage();
    // After the event left the screen: the next event, or the manual page.
    void AfterEventLeft();

    const Session& session_;
    std::function<std::shared_ptr<const TCompanyConfig>()> config_;
    const TPrinting& printing_;
    Hooks hooks_;
    console::AccountViewer* viewer_ = nullptr;
    const void* screen_ = nullptr;
    AlarmEventState state_;
    AlarmWrites writes_;
    AlarmDialSounds sounds_;
    AlarmTakes takes_;
    AlarmRows rows_;
    AlarmBoxes boxes_;
    AlarmDelays delays_;
};

} // namespace korv
