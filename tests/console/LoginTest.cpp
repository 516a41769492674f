// The login logic: tries, the "Set" keyword and new passwords, the key in USER.LCK, login and logout
// events, and the notes of other operators.
#include "console/Login.h"
#include "languages/LanguePacks.h"
#include "platform/Paths.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Installers.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/config/OperatorNotes.h"
#include "store/text/LangueTable.h"
#include "tests/util/station/StationFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korv {
namespace {

using Focus = Login::Focus;
using Panel = Login::Panel;

// Each test starts from the operators WriteUsualOperators leaves in the security file. The tests
// count on number 1, Chief, with the password "secret", and number 2, Night, with "owl". session_,
// prompter_ and clock_ come from StationFixture; Login works on session_, so the tests read its
// outcome there.
class LoginTest : public test::StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        WriteUsualOperators();
    }

    // Both fields count: a stored number alone does not prove a login, and InUse alone does not
    // say whose it is.
    bool LoggedIn(int number) const { return session_.op.InUse == 1 && session_.op.Number == number; }

    // Joins account, type and text with bars so that a test can compare a whole run of events in
    // one go. Chief's login reads "0|4|" followed by the padded text: account 0, type 4.
    std::vector<std::string> StoredTexts() {
        std::vector<std::string> out;
        for (const TEventRecord& e : StoredEvents())
            out.push_back(e.account.str() + "|" + std::to_string(e.type) + "|" + e.text.str());
        return out;
    }

    // Every key of USER.LCK with its computer.
    std::vector<std::string> UserKeys() {
        // Free slots are skipped, so a table whose keys were all released compares equal to an
        // empty list, however many slots it still holds.
        std::vector<TLockEntry> entries;
        ReadLockTable(kUserLockFile, &entries);
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (!e.IsFree())
                out.push_back(e.computerName + ":" + e.key);
        return out;
    }
};

TEST_F(LoginTest, RefusedTriesCloseTheDialogAfterTheThird) {
    // Each row is one dialog, fed its attempts in order. An unknown number is refused like a wrong
    // password: "wrong", then number 7, then the right pair gives two denials and a login on the
    // third try. In the last row the two empty passwords cost nothing, so x and y are tries one
    // and two and operator 2 still gets the third.
    const struct {
        std::vector<std::pair<std::string, std::string>> attempts; // number, password
        bool loggedIn;
        int denied;
        bool attemptDeniedShown;
    } cases[] = {
        {{{"1", "secret"}}, true, 0, false},
        // Case, accents and blanks do not count.
        {{{"1", " S e c R E T "}}, true, 0, false},
        {{{"1", "wrong"}, {"1", "secret"}}, true, 1, false},
        {{{"1", "wrong"}, {"7", "secret"}, {"1", "secret"}}, true, 2, false},
        {{{"1", "wrong"}, {"1", "bad"}, {"1", "worse"}}, false, 3, true},
        // An empty password is no try: the focus goes to the password field.
        {{{"1", ""}, {"1", "x"}, {"1", ""}, {"1", "y"}, {"2", "owl"}}, true, 2, false},
    };
    for (const auto& c : cases) {
        // The texts and the session outlive a case, so both are reset here; otherwise the denials
        // of one row would be counted again in the next.
        prompter_.texts.clear();
        session_ = Session::Station();
        Login login(session_);
        login.Open();
        Login::View v;
        for (const auto& [number, password] : c.attempts) {
            // The dialog may close on the last attempt only. A row whose dialog closed earlier
            // stops here instead of calling Ok on a closed dialog.
            ASSERT_FALSE(login.view().closed);
            v = login.Ok(number, password);
        }
        // Closed is expected in every row, because a login and the third refusal both close the
        // dialog. Only the session tells the two apart, which the next check does.
        EXPECT_EQ(v.closed, true) << c.attempts.size();
        EXPECT_EQ(session_.op.InUse == 1, c.loggedIn) << c.attempts.size();
        int denied = 0;
        bool attemptDenied = false;
        for (const auto& t : prompter_.texts) {
            denied += t == "Access denied !!!";
            attemptDenied |= t == "Your attempt to access Korvane has been denied";
            EXPECT_EQ(t.find("secret"), std::string::npos) << "a password was shown";
        }
        EXPECT_EQ(denied, c.denied);
        EXPECT_EQ(attemptDenied, c.attemptDeniedShown);
        if (!c.loggedIn) {
            EXPECT_EQ(session_.op.Number, -1);
        }
        // The next opening logs the operator out again.
        Login(session_).Open();
    }
}

TEST_F(LoginTest, WrongPasswordEmptiesTheFieldAndFocusesTheNumber) {
    Login login(session_);
    login.Open();
    const Login::View v = login.Ok("2", "cat");
    EXPECT_FALSE(v.closed);
    EXPECT_TRUE(v.clearPassword);
    EXPECT_EQ(v.focus, Focus::Number);
    // tries() is the number of the current try and starts at 1, so it reads 2 after one refusal.
    // The empty password further down moves the focus but leaves it at 2.
    EXPECT_EQ(login.tries(), 2);
    EXPECT_EQ(prompter_.beeps, 1);
    EXPECT_EQ(login.Ok("2", "").focus, Focus::Password);
    EXPECT_EQ(login.tries(), 2);
}

TEST_F(LoginTest, NumberFieldTakesDigitsOnly) {
    Login login(session_);
    login.Open();
    const struct {
        const char* text;
        bool kept;
    } cases[] = {{"", true}, {"1", true}, {"42", true}, {"a", false}, {"4-", false}, {" 1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(login.NumberEdited(c.text), c.kept) << c.text;
    // One beep for each of the three refused texts; the kept ones, the empty field among them,
    // make no sound.
    EXPECT_EQ(prompter_.beeps, 3);
}

TEST_F(LoginTest, SetKeywordChangesThePassword) {
    Login login(session_);
    login.Open();
    // The keyword in any case and with blanks opens the new-password panel, with the old password asked.
    Login::View v = login.Ok("1", " s E t ");
    EXPECT_FALSE(v.closed);
    EXPECT_EQ(v.panel, Panel::NewPassword);
    EXPECT_TRUE(v.oldPasswordVisible);
    EXPECT_EQ(v.focus, Focus::OldPassword);
    // The keyword is not a refused password, so the operator still has the first try.
    EXPECT_EQ(login.tries(), 1);

    // Each row fails for one reason. The first has a matching new pair but a wrong old password.
    // The second differs only in the case of one letter: the confirmation must be typed exactly
    // alike, although a stored password is later matched without regard to case. The third has
    // equal fields, but an empty password is not accepted.
    const struct {
        const char* old;
        const char* fresh;
        const char* confirm;
        const char* shown;
    } refusals[] = {
        {"wrong", "Moonlight", "Moonlight", "Access denied !!!"},
        {"secret", "Moonlight", "moonlight", "Your new password is not accepted"},
        {"secret", "", "", "Your new password is not accepted"},
    };
    for (const auto& r : refusals) {
        prompter_.texts.clear();
        v = login.OkNewPassword(r.old, r.fresh, r.confirm);
        // A refusal leaves the panel open, so the rows can follow one another in the same dialog.
        EXPECT_FALSE(v.closed) << r.shown;
        EXPECT_EQ(v.panel, Panel::NewPassword);
        ASSERT_EQ(prompter_.texts.size(), 1u);
        EXPECT_EQ(prompter_.texts[0], r.shown);
    }
    EXPECT_FALSE(LoggedIn(1));

    // Longer than 10 characters: kept cut to 10, compared without regard to case.
    v = login.OkNewPassword("SECRET", "Moonlight-over-Dover", "Moonlight-over-Dover");
    EXPECT_TRUE(v.closed);
    EXPECT_TRUE(LoggedIn(1));

    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    EXPECT_TRUE(IsHashedPassword(r.Operators[0].Password));
    EXPECT_FALSE(MatchOperatorPassword(r.Operators[0], "secret"));
    // "Moonlight" has 9 characters, so the cut to 10 keeps "Moonlight-". The match does not cut
    // what it is given, which is why the full text fails in the next check.
    EXPECT_TRUE(MatchOperatorPassword(r.Operators[0], "moonlight-"));
    EXPECT_FALSE(MatchOperatorPassword(r.Operators[0], "Moonlight-over-Dover"));

    Login again(session_);
    again.Open();
    EXPECT_TRUE(again.Ok("1", "MOONLIGHT-").closed);
    EXPECT_TRUE(LoggedIn(1));
}

// Each language's keyword, typed as its operators type it (small or capital letters, accents,
// blanks), opens the new-password panel; a word that only looks like it is refused.
TEST_F(LoginTest, EachLanguagesKeywordOpensTheNewPasswordPanel) {
    auto select = [](uint8_t code) {
        SelectLangue(code, LangueFillers());
        return code;
    };
    // A fresh session and dialog for each word, so that refused words do not use up the tries of
    // the next one. Clearing the texts lets the caller check the messages of this word alone.
    auto tryLogin = [this](const std::string& typed) {
        prompter_.texts.clear();
        session_ = Session::Station();
        Login login(session_);
        login.Open();
        return login.Ok("1", typed).panel == Panel::NewPassword;
    };
    // Every language the program holds, with its own keyword spaced out.
    std::vector<uint8_t> codes = {kLangueEnglish};
    for (const TLanguePack& p : LanguePacks())
        codes.push_back(p.code);
    for (const uint8_t code : codes) {
        ASSERT_EQ(select(code), code);
        const auto texts = CurrentLangue();
        const std::string keyword = texts->TxtSet.str();
        // A blank after every character (UTF-8 continuation bytes stay with their character).
        std::string spaced;
        // The keyword is held in the station's code page. It goes through UTF-8 so that character
        // borders can be seen, and back through Utf8ToStation before it is typed.
        const std::string utf8 = DecodeToUtf8Lossy(keyword, StationCodePage());
        for (size_t i = 0; i < utf8.size(); ++i) {
            spaced += utf8[i];
            // A byte of the form 10xxxxxx continues a character. For "κω" the bytes are CE BA CF
            // 89: no blank after CE, since BA & C0 is 80, but one after BA, since CF starts a new
            // character. The size check keeps a blank from being added at the end.
            if (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) != 0x80)
                spaced += ' ';
        }
        EXPECT_TRUE(tryLogin(Utf8ToStation(spaced))) << int(code) << " " << spaced;
        EXPECT_NE(texts->TxtBlank3.view().find(keyword), std::string_view::npos) << "the hint shows it";
    }
    // Greek typed in small letters with the accent an operator writes; the Arabic and the Farsi
    // keywords open only their own language's panel.
    const struct {
        uint8_t code;
        const char* typed;
        bool opens;
    } cases[] = {
        {5, "parola", true},     {5, "PAROL", false},      {6, "κωδικός", true}, {6, "ΚΩΔΙΚΟΙ", false},
        {12, "изменение", true}, {12, "ИЗМЕНЕНИЯ", false}, {33, "تغيير", true},  {33, "تعويض", false},
        {37, "تعويض", true},     {37, "تغيير", false},     {37, "تعويز", false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(select(c.code), c.code);
        EXPECT_EQ(tryLogin(Utf8ToStation(c.typed)), c.opens) << int(c.code) << " " << c.typed;
        if (!c.opens) {
            // A word that is no keyword is handled as a wrong password: a single message, in the
            // language selected for this row.
            ASSERT_EQ(prompter_.texts.size(), 1u) << c.typed;
            EXPECT_EQ(prompter_.texts[0], CurrentLangue()->TxtAccessDenied.str());
        }
    }
}

TEST_F(LoginTest, PasswordChangeKeepsWhatOtherStationsSavedMeanwhile) {
    Login login(session_);
    login.Open();
    ASSERT_EQ(login.Ok("2", "set").panel, Panel::NewPassword);
    // Another station adds an operator and grants level B the exit right while the dialog is open.
    TSecurityRecord other;
    ASSERT_TRUE(ReadSecurityFile(other));
    other.Operators[5].InUse = 1;
    other.Operators[5].Number = 9;
    other.Operators[5].Name = "Added";
    other.Operators[5].Level = 'C';
    // The first index is the right, the second the level, with level B in column 1.
    other.Rights[16][1] = 1;
    ASSERT_TRUE(WriteSecurityFile(other).ok());

    // The change must be made on the file as it stands now. Writing back a copy read when the
    // dialog opened would drop operator 9 and take the right from level B again. The checks below
    // look at both, and at the password of operator 1, which must stay as it was.
    EXPECT_TRUE(login.OkNewPassword("owl", "Raven", "Raven").closed);
    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    EXPECT_EQ(r.Operators[5].Name.str(), "Added");
    EXPECT_EQ(r.Rights[16][1], 1);
    EXPECT_TRUE(MatchOperatorPassword(r.Operators[1], "raven"));
    EXPECT_TRUE(MatchOperatorPassword(r.Operators[0], "secret"));
}

TEST_F(LoginTest, OperatorWithoutPasswordMustChooseOne) {
    // Replaces the usual operators: number 3 is now the only one, with an empty stored password.
    WriteOperators({{3, "Fresh", 'C', ""}}, {{'C', {1}}});
    Login login(session_);
    login.Open();
    // Whatever is typed, even nothing: the new-password panel without the old password.
    for (const char* typed : {"", "anything"}) {
        const Login::View v = login.Ok("3", typed);
        EXPECT_FALSE(v.closed) << typed;
        EXPECT_EQ(v.panel, Panel::NewPassword) << typed;
        // There is no stored password to ask for, so the focus starts at the new one. The second
        // round shows that the same dialog takes another Ok while the panel is open.
        EXPECT_FALSE(v.oldPasswordVisible) << typed;
        EXPECT_EQ(v.focus, Focus::NewPassword) << typed;
    }
    EXPECT_FALSE(LoggedIn(3));
    // Empty fields are refused here too, so the operator cannot get in and stay without a
    // password.
    EXPECT_FALSE(login.OkNewPassword("", "", "").closed);
    EXPECT_TRUE(login.OkNewPassword("", "first", "first").closed);
    EXPECT_TRUE(LoggedIn(3));
}

TEST_F(LoginTest, CancelAndEmptyNumberLeaveNobodyLoggedIn) {
    Login login(session_);
    login.Open();
    ASSERT_EQ(login.Ok("1", "set").panel, Panel::NewPassword);
    // Cancelling from the new-password panel closes the whole dialog and must not touch the stored
    // password, which is checked below.
    EXPECT_TRUE(login.Cancel().closed);
    EXPECT_FALSE(session_.op.InUse);
    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    EXPECT_TRUE(MatchOperatorPassword(r.Operators[0], "secret"));

    login.Open();
    EXPECT_TRUE(login.Ok("1", "secret").closed);
    login.Open();
    // An empty number closes the dialog without a refusal. Operator 1 was logged in just before,
    // so this also shows that the opening had already logged that operator out.
    EXPECT_TRUE(login.Ok("", "").closed);
    EXPECT_EQ(session_.op.Number, -1);
    EXPECT_FALSE(session_.op.InUse);
}

TEST_F(LoginTest, LoginAndLogoutEventsAndTheOperatorsKey) {
    Login login(session_);
    login.Open();
    EXPECT_TRUE(StoredEvents().empty()) << "nobody was logged in: no logout";
    ASSERT_TRUE(login.Ok("1", "secret").closed);
    // While an operator is logged in, USER.LCK holds the operator's number as a key under this
    // computer's name. The next opening gives the key back.
    EXPECT_EQ(UserKeys(), (std::vector<std::string>{"STATION1:1"}));

    clock_.AdvanceSeconds(90);
    login.Open();
    EXPECT_EQ(UserKeys(), std::vector<std::string>{});
    // Cancelled: nobody logged in, and the next opening writes no second logout.
    login.Cancel();
    login.Open();
    ASSERT_TRUE(login.Ok("2", "owl").closed);

    EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"0|4|          Login Chief", "0|5|          Logout Chief",
                                                       "0|4|          Login Night"}));
    // The clock starts at 10:30:00, and 90 seconds later it is 10:31:30. The logout therefore
    // carries the time of the opening that caused it, not that of the login before it.
    const auto events = StoredEvents();
    EXPECT_EQ(events[1].time, (TTimeRec{10, 31, 30, 0}));
    EXPECT_EQ(events[1].date, (TDateRec{2006, 12, 15, 5}));
}

TEST_F(LoginTest, OperatorLoggedInElsewhereIsRefusedAndCountsATry) {
    // STATION2 holds the key "1", so the correct password is not enough. The refusal names that
    // computer, costs a try and leaves the dialog open for someone else.
    LockAsOther(kUserLockFile, "1");
    Login login(session_);
    login.Open();
    Login::View v = login.Ok("1", "secret");
    EXPECT_FALSE(v.closed);
    EXPECT_EQ(login.tries(), 2);
    EXPECT_FALSE(LoggedIn(1));
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_EQ(prompter_.texts[0],
              "Operator number: 1 has logged in on another computer.\nThe computer name is: STATION2");
    // The other operator logs in.
    EXPECT_TRUE(login.Ok("2", "owl").closed);
    EXPECT_TRUE(LoggedIn(2));
}

TEST_F(LoginTest, InstallerLoginTakesItsGroup) {
    WriteOperators({{4, "Tech <12>", 'C', "tool"}}, {{'C', {1}}});
    Login login(session_);
    login.Open();
    ASSERT_TRUE(login.Ok("4", "tool").closed);
    // The tag goes from the name; installer 12 does not exist, so the operator sees no account at all.
    EXPECT_EQ(session_.op.Name.str(), "Tech ");
    // The group number is read from the tag in the name. Since no installer 12 exists, the login
    // gets -2 rather than being refused.
    EXPECT_EQ(session_.installerLogin, -2);
    EXPECT_EQ(StoredTexts().back(), "0|4|          Login Tech ");
}

TEST_F(LoginTest, NotesAreShownInSenderOrderAndErased) {
    // The sender is taken from the session passed to WriteOperatorNotes, so a throwaway session
    // stands for each sender. A note lies in a file of its own for each pair of sender and
    // recipient.
    auto leaveNote = [](int sender, int recipient, std::vector<std::string> lines, const char* date) {
        TOperatorNotes n;
        ClearOperatorNotes(n);
        n.DateText = date;
        for (size_t i = 0; i < lines.size(); ++i)
            n.Lines[i] = lines[i];
        Session from = Session::Station();
        from.op.Number = static_cast<int16_t>(sender);
        ASSERT_TRUE(WriteOperatorNotes(from, recipient, n).ok());
    };
    leaveNote(2, 1, {"Check zone 4", "of 1234"}, "2006/12/14");
    leaveNote(0, 1, {"Welcome"}, "2006/12/01");
    leaveNote(2, 3, {"Not for you"}, "2006/12/14");
    std::vector<std::string> titles;
    // The second argument is told each window title. It becomes "Message" for a note and goes back
    // to the usual caption after it, so two notes give four titles.
    Login login(session_, [&](std::string_view t) { titles.emplace_back(t); });
    login.Open();
    ASSERT_TRUE(login.Ok("1", "secret").closed);
    // Sender 2 wrote first, yet the note of sender 0 comes first. Each text has six lines, empty
    // ones included, and then the sender's name, three blanks and the date.
    ASSERT_EQ(prompter_.texts.size(), 2u);
    // Sender 0 is no operator: an empty name.
    EXPECT_EQ(prompter_.texts[0], "Welcome\n\n\n\n\n\n   2006/12/01");
    EXPECT_EQ(prompter_.texts[1], "Check zone 4\nof 1234\n\n\n\n\nNight   2006/12/14");
    EXPECT_EQ(titles, (std::vector<std::string>{"Message", " Korvane V1.2.17a", "Message", " Korvane V1.2.17a"}));
    EXPECT_EQ(session_.op.Number, 1);
    // Only the notes to the operator who logged in are erased; the one from 2 to 3 stays until its
    // recipient comes.
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath(OperatorNotesFileName(2, 1))));
    EXPECT_TRUE(std::filesystem::exists(platform::DataPath(OperatorNotesFileName(2, 3))));

    prompter_.texts.clear();
    login.Open();
    ASSERT_TRUE(login.Ok("1", "secret").closed);
    EXPECT_TRUE(prompter_.texts.empty());
}

} // namespace
} // namespace korv
