// The lock of the receiver window's setup box.
//
// The box starts locked. The setup button locks an unlocked box at once; on a locked box it shows the
// password panel. A password of a level 'A' operator unlocks the box for five minutes, after which
// it locks by itself; an empty one hides the panel. The password is checked against the security
// file only: the file is read, never made or rewritten, so a missing or damaged file unlocks
// nothing. After a wrong password the panel takes no other try for a second.
//
// Everything runs on the thread that owns the lock (its timers are Qt timers of that thread).
#pragma once

#include "platform/Status.h"

#include <QObject>
#include <QTimer>

#include <string_view>

namespace korv {

inline constexpr int kSetupUnlockMs = 5 * 60 * 1000;
inline constexpr int kPasswordRetryPauseMs = 1000;
inline constexpr std::string_view kInvalidPasswordText = " Invalid";

// What the window shows of the lock. Called on the lock's thread.
class SetupLockView {
public:
    virtual ~SetupLockView() = default;
    // The box enabled (unlocked) or disabled (locked), with the captions of that state.
    virtual void ShowSetupLock(bool /*unlocked*/) {}
    // The password panel emptied, shown in front and focused.
    virtual void ShowPasswordPanel() {}
    virtual void HidePasswordPanel() {}
    // Whether the panel takes a try now.
    virtual void EnablePasswordEntry(bool /*enabled*/) {}
};

class SetupLock {
public:
    enum class Outcome {
        PanelHidden, // nothing typed
        Unlocked,
        Invalid,    // no level 'A' operator has that password (" Invalid" was shown)
        Unreadable, // the security file could not be read (its reason was shown)
        NotYet,     // a try within the pause after a wrong one: ignored
    };

    // REQUIRES: `view` (may be nullptr) outlives the lock.
    explicit SetupLock(SetupLockView* view);

    bool unlocked() const { return unlocked_; }
    bool panelShown() const { return panelShown_; }
    bool acceptsPassword() const { return !pause_.isActive(); }
    const QTimer& setupTimer() const { return setupTimer_; }

    // SetupButtonClick: locks an unlocked box; shows the password panel on a locked one.
    void SetupButtonClick();
    // PasswordButtonClick with the typed text (station bytes). Unlocking beeps; a wrong password
    // shows " Invalid" and keeps the panel; both through the program's prompter.
    Outcome PasswordButtonClick(std::string_view typed);
    // The five minutes are over: locks again.
    void SetupTimerTimer();

private:
    void Lock();
    void EndPause();

    SetupLockView* view_;
    bool unlocked_ = false;
    bool panelShown_ = false;
    QObject context_;
    QTimer setupTimer_;
    QTimer pause_;
};

// Whether `typed` is the password of an operator of level 'A' in the security file, which is only
// read. False with *unreadable ok when nobody matches, with the file's reason when it cannot be read.
bool CheckSetupPassword(std::string_view typed, Status* unreadable);

} // namespace korv
