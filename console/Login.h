// The login dialog's logic: who works at this workstation.
//
// Opening the dialog ends the current login (logout event, the operator's key in USER.LCK freed).
// Ok checks the typed number and password against the security file (read at each opening), takes
// the operator's key in USER.LCK so that nobody is logged in on two computers at once, shows the
// notes other operators left, and stores the login event. The keyword of the text table's TxtSet,
// typed as the password, opens the new-password panel; an operator without a password goes there at
// once. Three refused tries close the dialog; the counter lives as long as one opening.
//
// Texts are station bytes (the form converts typed text at the widget). Passwords are never logged or
// shown. Messages and beeps go through the program's prompter.
#pragma once

#include "store/config/Security.h"
#include "store/config/Session.h"
#include "store/events/EventDatabase.h"

#include <functional>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kLoginMostTries = 3;
// The program's version text, shown in captions and the About window.
inline constexpr std::string_view kKorvaneVersion = "V1.2.17a";

class Login {
public:
    enum class Panel { Password, NewPassword };
    enum class Focus { None, Number, Password, OldPassword, NewPassword };

    // What the form shows after a step.
    struct View {
        bool closed = false;
        Panel panel = Panel::Password;
        bool oldPasswordVisible = true; // the old-password field and its label
        Focus focus = Focus::Number;
        bool clearPassword = false; // empty the password field
    };

    // `session` is the workstation's login, which the dialog ends and fills; `setTitle` receives the
    // application title while notes are shown (may be empty). REQUIRES: `session` outlives this.
    explicit Login(Session& session, std::function<void(std::string_view)> setTitle = {});

    // The opening: ends the current login, reads the security file, shows the password panel.
    const View& Open();
    // The number field changed: false when it holds a non-digit and is to be emptied (a beep is given).
    bool NumberEdited(std::string_view text);
    // Ok on the password panel.
    const View& Ok(std::string_view numberText, std::string_view password);
    // Ok on the new-password panel.
    const View& OkNewPassword(std::string_view oldPassword, std::string_view newPassword,
                              std::string_view confirmation);
    // Cancel: the dialog closes with nobody logged in.
    const View& Cancel();

    const View& view() const { return view_; }
    int tries() const { return tries_; }

    // Shows and erases the notes that operators 0..99 left for `recipient` (one message each, in
    // sender order) with the application title set to TxtMessage meanwhile.
    static void ShowOperatorNotes(int recipient, const std::function<void(std::string_view)>& setTitle);
    // The main window's caption text of the application: " Korvane " and the version.
    static std::string ApplicationTitle();

private:
    // One refused try; after the last one the dialog closes.
    void CountTry();
    // Takes the operator's key; on success the operator is logged in, the notes shown and the login
    // event stored. False when another computer holds the key (its message was shown).
    bool LogIn(const TOperatorEntry& entry);

    Session& session_;
    std::function<void(std::string_view)> setTitle_;
    View view_;
    int tries_ = 1;
    int index_ = -1;
    TSecurityRecord security_;
};

// Stores a program event of the station itself (account "0"): today's date, the current time, `type`
// and `text` cut to the event's capacity. A failure is shown.
void StoreStationEvent(uint8_t type, std::string_view text);

// The texts of the login, logout and exit events: ten blanks, the word, and for the first two a blank
// and the operator's name.
std::string LoginEventText(std::string_view name);
std::string LogoutEventText(std::string_view name);
std::string ExitEventText();

inline constexpr uint8_t kLoginEventType = 4;
inline constexpr uint8_t kLogoutEventType = 5;
inline constexpr uint8_t kExitEventType = 5;

} // namespace korv
