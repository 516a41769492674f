/*
 * Guards the setup box with an operator's password and locks it again when its time is up.
 * SetupButtonClick locks the box or brings up the panel; PasswordButtonClick unlocks it, hides the
 * panel or starts a pause. Single-shot Qt timers end the unlocked time and the pause. The view is
 * only told of changes and may be null, so the state is held by the flags and by the pause timer.
 */
#include "receiver/program/SetupLock.h"

#include "platform/Services.h"
#include "store/config/Security.h"

namespace korv {

bool CheckSetupPassword(std::string_view typed, Status* unreadable) {
    *unreadable = Status::OK();
    TSecurityRecord security;
    if (Status s = ReadExistingSecurityFile(security); !s.ok()) {
        *unreadable = s;
        return false;
    }
    // The level first: a hashed password costs a key derivation, and only level 'A' counts.
    for (const TOperatorEntry& e : security.Operators)
        if (e.Level == 'A' && MatchOperatorPassword(e, typed))
            return true;
    return false;
}

SetupLock::SetupLock(SetupLockView* view) : view_(view) {
    setupTimer_.setSingleShot(true);
    setupTimer_.setInterval(kSetupUnlockMs);
    QObject::connect(&setupTimer_, &QTimer::timeout, &context_, [this] { SetupTimerTimer(); });
    pause_.setSingleShot(true);
    pause_.setInterval(kPasswordRetryPauseMs);
    QObject::connect(&pause_, &QTimer::timeout, &context_, [this] { EndPause(); });
}

void SetupLock::Lock() {
    unlocked_ = false;
    setupTimer_.stop();
    if (view_)
        view_->ShowSetupLock(false);
}

void SetupLock::SetupButtonClick() {
    if (unlocked_) {
        Lock();
        return;
    }
    panelShown_ = true;
    if (view_)
        view_->ShowPasswordPanel();
}

SetupLock::Outcome SetupLock::PasswordButtonClick(std::string_view typed) {
    // Tested before the empty text, so during the pause even an empty entry leaves the panel up,
    // and the security file is not read.
    if (pause_.isActive())
        return Outcome::NotYet;
    if (typed.empty()) {
        panelShown_ = false;
        if (view_)
            view_->HidePasswordPanel();
        return Outcome::PanelHidden;
    }
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    Status unreadable;
    if (CheckSetupPassword(typed, &unreadable)) {
        unlocked_ = true;
        panelShown_ = false;
        // Every unlocking starts the full five minutes anew, whatever was left of an earlier one.
        setupTimer_.start();
        if (view_) {
            view_->ShowSetupLock(true);
            view_->HidePasswordPanel();
        }
        prompter.Beep();
        return Outcome::Unlocked;
    }
    // Tries are not limited in number, so each wrong one costs a second.
    pause_.start();
    if (view_)
        view_->EnablePasswordEntry(false);
    if (unreadable.ok()) {
        prompter.Show(kInvalidPasswordText);
        return Outcome::Invalid;
    }
    prompter.Show(unreadable.message());
    return Outcome::Unreadable;
}

void SetupLock::EndPause() {
    if (view_)
        view_->EnablePasswordEntry(true);
}

void SetupLock::SetupTimerTimer() {
    if (unlocked_)
        Lock();
}

} // namespace korv
