/*
 * Runs the login dialog step by step and stores the station's login, logout and exit events. Open
 * ends the running login and reads the security file; Ok and OkNewPassword then work on that copy
 * through `index_`, the slot of the operator found by Ok, so Open has to come first and Ok before
 * OkNewPassword. Both end in LogIn, which takes the lock before it touches the session. The form
 * gets its next state from the `view_` these steps fill in, and CountTry closes the dialog when
 * the tries run out.
 */
#include "console/Login.h"

#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/accounts/Installers.h"
#include "store/base/LockFiles.h"
#include "store/base/TextHelpers.h"
#include "store/config/OperatorNotes.h"
#include "store/text/LangueTable.h"
#include "store/text/LockMessages.h"

#include <charconv>

namespace korv {

namespace {

constexpr std::string_view kTenBlanks = "          ";

// The same decimal text has to be used for taking and freeing an operator's entry in the lock
// file; MainWindowModel::TerminateExit builds it the same way.
std::string OperatorKey(int number) {
    return std::to_string(number);
}

// The typed number; -1 when the text is not a decimal number (such a number finds no operator).
int ParseOperatorNumber(std::string_view text) {
    int value = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up: "12a" stops at the `a` and gives -1, and so do an empty
    // text, a number too large for an int and "-5"; "007" gives 7.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return -1;
    return value;
}

platform::Prompter& Prompter() {
    return *platform::CurrentServices().prompter;
}

} // namespace

std::string LoginEventText(std::string_view name) {
    return std::string(kTenBlanks) + CurrentLangue()->TxtLogin.str() + " " + std::string(name);
}

std::string LogoutEventText(std::string_view name) {
    return std::string(kTenBlanks) + CurrentLangue()->TxtLogout.str() + " " + std::string(name);
}

std::string ExitEventText() {
    return std::string(kTenBlanks) + CurrentLangue()->TxtExit3.str();
}

void StoreStationEvent(uint8_t type, std::string_view text) {
    TEventRecord e;
    ClearEvent(e);
    ReadLocalDate(e.date);
    ReadLocalTime(e.time);
    e.type = type;
    std::string t(text);
    CutText(t, kEventTextCapacity);
    e.text = t;
    int32_t number = -1;
    if (Status s = AddEvent(e, number, "0"); !s.ok())
        Prompter().Show(s.message());
}

std::string Login::ApplicationTitle() {
    return " Korvane " + std::string(kKorvaneVersion);
}

Login::Login(Session& session, std::function<void(std::string_view)> setTitle)
    : session_(session), setTitle_(std::move(setTitle)) {}

const Login::View& Login::Open() {
    view_ = View();
    tries_ = 1;
    index_ = -1;
    // Only a login that is on ends here: the number of an operator who was logged out before stays in
    // the session and must not give a second logout event.
    if (session_.IsLoggedIn() && session_.op.Number >= 0) {
        StoreStationEvent(kLogoutEventType, LogoutEventText(session_.op.Name.view()));
        ReleaseLock(kUserLockFile, OperatorKey(session_.op.Number));
    }
    // A damaged file lets nobody in: the operator is told why, not only "Access denied".
    if (Status why; !ReadSecurityFile(security_, &why) && !why.ok())
        Prompter().Show(why.message());
    // Just this flag changes here: name and number stay in the session until LogIn, an empty
    // number or the last refused try replaces them.
    session_.op.InUse = 0;
    return view_;
}

bool Login::NumberEdited(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') {
            Prompter().Beep();
            return false;
        }
    }
    return true;
}

void Login::CountTry() {
    // `tries_` starts at 1, so with a limit of 3 the refusals bring it to 2, 3 and 4, and the
    // third one closes the dialog.
    ++tries_;
    if (tries_ > kLoginMostTries) {
        session_ = Session::Station();
        platform::Prompter& prompter = Prompter();
        prompter.Beep();
        prompter.Show(CurrentLangue()->TxtYourAttemptToAccess.view());
        view_.focus = Focus::Number;
        view_.closed = true;
    }
}

bool Login::LogIn(const TOperatorEntry& entry) {
    // The lock comes first: when it is refused, the session stays as it was and no event is
    // stored.
    if (Status s = TakeLockTold(kUserLockFile, OperatorKey(entry.Number), TLockOwner{entry.Number}); !s.ok()) {
        platform::TellRefusal(Prompter(), s);
        return false;
    }
    session_ = Session::Station();
    session_.op = entry;
    session_.op.InUse = 1;
    ApplyInstallerLogin(session_);
    ShowOperatorNotes(session_.op.Number, setTitle_);
    StoreStationEvent(kLoginEventType, LoginEventText(session_.op.Name.view()));
    return true;
}

const Login::View& Login::Ok(std::string_view numberText, std::string_view password) {
    view_.clearPassword = false;
    // An empty number is a way out of the dialog without an operator, not a refused try.
    if (numberText.empty()) {
        session_ = Session::Station();
        view_.closed = true;
        return view_;
    }
    const int number = ParseOperatorNumber(numberText);
    // Cleared first, so that the slot found by an earlier Ok is not used for a number that cannot
    // be parsed.
    index_ = -1;
    if (number >= 0)
        FindOperatorEntry(number, security_, index_);

    const auto texts = CurrentLangue();
    std::string typed(password);
    if (index_ >= 0 && security_.Operators[index_].Password.empty()) {
        // No password chosen yet: the operator goes to the new-password panel without an old one.
        typed = texts->TxtSet.str();
        view_.oldPasswordVisible = false;
    } else {
        view_.oldPasswordVisible = true;
    }

    // The keyword counts just for a known operator; with an unknown number it is refused below
    // like a wrong password. The old password is checked later, in OkNewPassword.
    if (index_ >= 0 && MatchFoldedText(typed, texts->TxtSet.view())) {
        view_.panel = Panel::NewPassword;
        view_.focus = view_.oldPasswordVisible ? Focus::OldPassword : Focus::NewPassword;
        return view_;
    }
    // An empty password moves the focus and does not count as a try.
    if (typed.empty()) {
        view_.focus = Focus::Password;
        return view_;
    }
    if (index_ >= 0 && CheckOperatorPassword(security_, index_, typed)) {
        view_.focus = Focus::Number;
        // A refused lock counts as a try, just like a wrong password.
        if (LogIn(security_.Operators[index_]))
            view_.closed = true;
        else
            CountTry();
        return view_;
    }
    platform::Prompter& prompter = Prompter();
    prompter.Beep();
    prompter.Show(texts->TxtAccessDenied.view());
    view_.focus = Focus::Number;
    view_.clearPassword = true;
    CountTry();
    return view_;
}

const Login::View& Login::OkNewPassword(std::string_view oldPassword, std::string_view newPassword,
                                        std::string_view confirmation) {
    platform::Prompter& prompter = Prompter();
    const auto texts = CurrentLangue();
    if (index_ < 0) {
        view_.closed = true;
        return view_;
    }
    // A copy: `security_` keeps the old password until the file has been written.
    TOperatorEntry entry = security_.Operators[index_];
    // Unlike those of Ok, the refusals on this panel do not call CountTry, and the panel stays
    // open for another attempt.
    if (!entry.Password.empty() && !MatchOperatorPassword(entry, oldPassword)) {
        prompter.Beep();
        prompter.Show(texts->TxtAccessDenied.view());
        return view_;
    }
    if (newPassword.empty() || newPassword != confirmation) {
        prompter.Beep();
        prompter.Show(texts->TxtYourNewPasswordIs.view());
        return view_;
    }
    SetOperatorPassword(entry, newPassword);
    // Only this operator's password changes, in the file as it stands under its hold: what other
    // stations saved since the dialog opened is kept.
    TSecurityRecord fresh;
    int slot = -1;
    const Status w = UpdateSecurityFile(
        [&](TSecurityRecord* r) {
            // The operator is looked up again by number, as the slot in the file may differ from
            // `index_` by now.
            FindOperatorEntry(entry.Number, *r, slot);
            if (slot < 0)
                return Status::NotFound("the operator is no longer in the security file");
            r->Operators[static_cast<size_t>(slot)].Password = entry.Password;
            return Status::OK();
        },
        &fresh);
    if (slot < 0) {
        prompter.Beep();
        prompter.Show(texts->TxtYourNewPasswordIs.view());
        return view_;
    }
    if (!w.ok()) {
        prompter.Show(w.message());
        return view_;
    }
    // Both change together, since `index_` is a slot of `security_`.
    security_ = fresh;
    index_ = slot;
    LogIn(fresh.Operators[slot]);
    view_.closed = true;
    return view_;
}

const Login::View& Login::Cancel() {
    view_.closed = true;
    return view_;
}

void Login::ShowOperatorNotes(int recipient, const std::function<void(std::string_view)>& setTitle) {
    TSecurityRecord security;
    ReadSecurityFile(security);
    platform::Prompter& prompter = Prompter();
    const auto texts = CurrentLangue();
    for (int sender = 0; sender < kOperatorSlots; ++sender) {
        // The notes routines name the sender by the session's operator.
        Session from = Session::Station();
        from.op.Number = static_cast<int16_t>(sender);
        if (!OperatorNotesExist(from, recipient))
            continue;
        TOperatorNotes notes;
        // A note that cannot be read stays for the next login.
        if (!ReadOperatorNotes(from, recipient, notes))
            continue;
        // Erased before it is shown; a failed deletion gives a notice and the message still
        // appears.
        if (Status d = DeleteOperatorNotes(from, recipient); !d.ok())
            platform::CurrentServices().notices->Notice(d.message());
        // A sender who is not in the security file gives an empty name, and the message then ends
        // with the blanks and the date.
        int index = -1;
        FindOperatorEntry(sender, security, index);
        std::string text;
        for (const auto& line : notes.Lines)
            text += line.str() + "\n";
        text += "\n";
        text += index >= 0 ? security.Operators[index].Name.str() : std::string();
        text += "   " + notes.DateText.str();
        prompter.Beep();
        if (setTitle)
            setTitle(texts->TxtMessage.view());
        prompter.Show(text);
        if (setTitle)
            setTitle(ApplicationTitle());
    }
}

} // namespace korv
