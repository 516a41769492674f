// The operators-and-rights page's logic: what a save of the operator grid puts into the security file,
// the rights of the levels, the tabs by rights, the notes, a save after another station changed the
// file, and what the next login makes of it all.
#include "admin/security/SecurityPage.h"
#include "console/Login.h"
#include "platform/Paths.h"
#include "store/config/OperatorNotes.h"
#include "store/config/Security.h"
#include "tests/util/station/StationFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace korv {
namespace {

using admin::NoteSaveChoice;
using admin::TSecurityPageModel;
using admin::TSecurityTabs;

// Most tests follow one path: write a security file, fill a page model from it, edit the model,
// save, and read the file again with Read. Checking the file rather than the model shows what a
// login would find.
class SecurityPageTest : public test::StationFixture {
protected:
    // Operators 1 (level A, every right), 3, 5 and 7 with passwords; level C has rights 1, 12 and 14,
    // level M right 20.
    void WriteFourOperators() {
        std::vector<int> all;
        for (int r = 1; r <= kRightCount; ++r)
            all.push_back(r);
        // The operators take the slots in the order given: 1, 3, 5 and 7 are in slots 0 to 3.
        // Tests that look at Operators[1] mean operator 3, and Operators[3] means operator 7.
        WriteOperators(
            {{1, "Chief", 'A', "secret"}, {3, "Three", 'C', "pw3"}, {5, "Five", 'B', "pw5"}, {7, "Seven", 'D', "pw7"}},
            {{'A', all}, {'C', {1, 12, 14}}, {'M', {20}}});
    }

    TSecurityRecord Read() {
        TSecurityRecord r;
        EXPECT_TRUE(ReadSecurityFile(r));
        return r;
    }

    // Logs `number` in through the login's logic; its prompter texts (the notes) are kept.
    void LogIn(const char* number, const char* password) {
        Login login(session_);
        login.Open();
        login.Ok(number, password);
        ASSERT_TRUE(session_.IsLoggedIn()) << number;
    }

    // A note's file name holds the sender and then the recipient: O1U2.OP is from operator 1 to
    // operator 2. The set sorts the names, so the order in which the directory lists them does not
    // matter.
    std::set<std::string> NotesFiles() {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(root_ + "/KORV"))
            if (e.path().extension() == ".OP")
                out.insert(e.path().filename().string());
        return out;
    }
};

TEST_F(SecurityPageTest, SavedRowsFillTheSlotsInRowOrderKeepingNumbersAndPasswords) {
    WriteOperators({{3, "Three", 'C', "pw3"}, {5, "Five", 'B', "pw5"}, {7, "Seven", 'D', "pw7"}}, {{'A', {11}}});
    TSecurityPageModel page(session_);
    ASSERT_TRUE(page.FillOperators().ok());
    EXPECT_EQ(page.Name(7), "Seven");
    EXPECT_TRUE(page.HasPassword(7));
    // An empty name takes the operator out at the save. Number 5 sits between 3 and 7, so removing
    // it shows whether the later rows close the gap.
    page.SetName(5, "");

    ASSERT_TRUE(page.SaveOperators().status.ok());
    const TSecurityRecord r = Read();
    EXPECT_EQ(r.Operators[0].Number, 3);
    EXPECT_EQ(r.Operators[0].Name.str(), "Three");
    // Operator 7 has moved from slot 2 to slot 1. His number, level and password must move
    // together, or he would log in with another operator's password or rights.
    EXPECT_EQ(r.Operators[1].Number, 7);
    EXPECT_EQ(r.Operators[1].Name.str(), "Seven");
    EXPECT_EQ(r.Operators[1].Level, 'D');
    EXPECT_TRUE(MatchOperatorPassword(r.Operators[1], "pw7"));
    EXPECT_TRUE(MatchOperatorPassword(r.Operators[0], "pw3"));
    // The slots behind the last operator are blanked, the one that operator 7 left included:
    // number -1 and no password, so no trace of him remains there.
    for (int k = 2; k < kOperatorSlots; ++k) {
        EXPECT_EQ(r.Operators[k].Number, -1) << k;
        EXPECT_TRUE(r.Operators[k].Password.empty()) << k;
    }
}

TEST_F(SecurityPageTest, ALevelMustBeOneCharacterAndIsStoredInCapitals) {
    // Row 9 is free in the file of four operators. In the table, stored 0 stands for no operator 9
    // expected in the file, either because the save is refused or because the row is skipped.
    const struct {
        std::string name, level;
        bool saved;
        char stored;
    } cases[] = {
        {"Eve", "b", true, 'B'},
        {"Eve", "C", true, 'C'},
        // Any single character is taken; a letter past "M" grants nothing at the login.
        {"Eve", "z", true, 'Z'},
        {"   ", "c", true, 'C'},
        // A name of blanks is a name: it needs a level.
        {"   ", "", false, 0},
        {"Eve", "", false, 0},
        {"Eve", "BC", false, 0},
        // An empty name skips the row, whatever its level holds.
        {"", "BC", true, 0},
    };
    for (const auto& c : cases) {
        // The file is written anew for each case, so an operator 9 saved by an earlier case cannot
        // help a later one.
        WriteFourOperators();
        const std::string before = ReadDataFile("SECURITE.MDA");
        TSecurityPageModel page(session_);
        ASSERT_TRUE(page.FillOperators().ok());
        page.SetName(9, c.name);
        page.SetLevel(9, c.level);
        const auto result = page.SaveOperators();
        const std::string label = "'" + c.name + "' '" + c.level + "'";
        EXPECT_EQ(result.status.ok(), c.saved) << label;
        if (!c.saved) {
            // The result names the row at fault, so that the page can point to it.
            EXPECT_EQ(result.row, 9) << label;
            EXPECT_EQ(result.status.message(), "Access level  Invalid") << label;
            EXPECT_EQ(ReadDataFile("SECURITE.MDA"), before) << label << ": nothing written";
            continue;
        }
        const TSecurityRecord r = Read();
        int slot = -1;
        FindOperatorEntry(9, r, slot);
        if (c.stored == 0) {
            EXPECT_EQ(slot, -1) << label;
            continue;
        }
        // Slots follow the row order, and the rows 1, 3, 5 and 7 have taken slots 0 to 3, which
        // leaves slot 4 for row 9.
        ASSERT_EQ(slot, 4) << label << ": after operators 1, 3, 5 and 7";
        EXPECT_EQ(r.Operators[4].Level, c.stored) << label;
        EXPECT_EQ(r.Operators[4].Name.str(), c.name) << label;
        // A new operator has no password: he chooses one at his first login.
        EXPECT_TRUE(r.Operators[4].Password.empty()) << label;
    }
}

TEST_F(SecurityPageTest, RefusedSavesWriteNothing) {
    WriteFourOperators();
    const std::string before = ReadDataFile("SECURITE.MDA");
    TSecurityPageModel page(session_);
    ASSERT_TRUE(page.FillOperators().ok());
    // The first bad row stops the save, even after good ones.
    page.SetName(2, "Two");
    page.SetLevel(2, "b");
    // Rows 40 and 60 get a name but no level, so both are bad, while row 2 is good. The save must
    // report 40, the first, and must not have stored row 2 by then.
    page.SetName(40, "Forty");
    page.SetName(60, "Sixty");
    auto result = page.SaveOperators();
    EXPECT_EQ(result.row, 40);
    EXPECT_EQ(ReadDataFile("SECURITE.MDA"), before);

    // Nobody left: the file would let nobody log in.
    for (int row = 1; row < admin::kOperatorRows; ++row)
        page.SetName(row, "");
    // With the names of all rows empty each row would be skipped without complaint, so this
    // refusal rests on the result having no operator and not on a bad row.
    result = page.SaveOperators();
    EXPECT_FALSE(result.status.ok());
    EXPECT_EQ(ReadDataFile("SECURITE.MDA"), before);
}

// A name longer than the 20 bytes a slot holds is refused, never cut, so that the page never shows
// a name the file does not hold; 20 bytes are taken whole.
TEST_F(SecurityPageTest, LongNamesAreRefusedAndTheFileStaysAsItWas) {
    WriteFourOperators();
    const std::string before = ReadDataFile("SECURITE.MDA");
    TSecurityPageModel page(session_);
    ASSERT_TRUE(page.FillOperators().ok());
    // This name has 36 characters; the one saved further down is its first 20, exactly what a slot
    // holds.
    page.SetName(3, "Operator Name Longer than the twenty");
    auto result = page.SaveOperators();
    EXPECT_FALSE(result.status.ok());
    EXPECT_EQ(result.row, 3);
    // The flag tells that the name was refused and not the level, as the row number alone does not
    // say which of the two fields is meant.
    EXPECT_TRUE(result.name);
    EXPECT_NE(result.status.message().find("Operator's name 3"), std::string::npos) << result.status.message();
    EXPECT_EQ(ReadDataFile("SECURITE.MDA"), before);
    page.SetName(3, "Operator Name Longer");
    ASSERT_TRUE(page.SaveOperators().status.ok());
    // Operator 3 is in slot 1, after operator 1.
    EXPECT_EQ(Read().Operators[1].Name.str(), "Operator Name Longer");
    // Saved twice from one fill: the page's own save is no change of another station.
    page.SetLevel(3, "e");
    ASSERT_TRUE(page.SaveOperators().status.ok());
    EXPECT_EQ(Read().Operators[1].Level, 'E');
    // Filled again, the page shows what the file holds.
    ASSERT_TRUE(page.FillOperators().ok());
    EXPECT_EQ(page.Level(3), "E");
    EXPECT_EQ(page.Name(3), "Operator Name Longer");
}

TEST_F(SecurityPageTest, RightsOfLevelsAAndMStayWhateverIsDone) {
    WriteFourOperators();
    TSecurityPageModel page(session_);
    ASSERT_TRUE(page.FillRights().ok());
    EXPECT_TRUE(page.Granted(5, 'A'));
    EXPECT_TRUE(page.Granted(14, 'C'));
    // ToggleRight returns whether it changed anything. Level A keeps right 5 and level M keeps
    // right 20, as those two levels are fixed.
    EXPECT_FALSE(page.ToggleRight(5, 'A'));
    EXPECT_FALSE(page.ToggleRight(20, 'M'));
    // Level B can be changed, as the calls below show, so this refusal is about the number: 21
    // lies past the last right.
    EXPECT_FALSE(page.ToggleRight(21, 'B'));
    EXPECT_TRUE(page.ToggleRight(14, 'C'));
    EXPECT_TRUE(page.ToggleRight(2, 'L'));
    EXPECT_TRUE(page.ToggleRight(3, 'B'));
    EXPECT_TRUE(page.ToggleRight(3, 'B')); // twice: back to none
    ASSERT_TRUE(page.SaveRights().ok());

    const TSecurityRecord r = Read();
    for (int right = 1; right <= kRightCount; ++right) {
        EXPECT_TRUE(LevelHasRight(r, 'A', right)) << right;
        EXPECT_EQ(LevelHasRight(r, 'M', right), right == 20) << right;
        // Level C began with 1, 12 and 14 and has lost 14. Going through all the rights also
        // catches a bit that a toggle set in the wrong place.
        EXPECT_EQ(LevelHasRight(r, 'C', right), right == 1 || right == 12) << right;
        EXPECT_EQ(LevelHasRight(r, 'L', right), right == 2) << right;
        EXPECT_FALSE(LevelHasRight(r, 'B', right)) << right;
    }
    // Saving the rights leaves the operators in the same file as they were.
    EXPECT_EQ(r.Operators[3].Name.str(), "Seven");
}

TEST_F(SecurityPageTest, ARightRemovedFromALevelIsRefusedAtTheNextLogin) {
    WriteFourOperators();
    LogIn("3", "pw3");
    EXPECT_TRUE(CheckOperatorRight(session_, 14));

    // The administrator works in a session of his own, so that operator 3 stays the one logged in
    // to session_.
    Session admin;
    LogInDirectly(1, admin);
    TSecurityPageModel page(admin);
    ASSERT_TRUE(page.FillRights().ok());
    ASSERT_TRUE(page.ToggleRight(14, 'C'));
    ASSERT_TRUE(page.SaveRights().ok());

    // The second login reads the rights from the changed file. Right 14 is gone, while right 1,
    // which level C also had, shows that the others were kept.
    LogIn("3", "pw3");
    EXPECT_FALSE(CheckOperatorRight(session_, 14));
    EXPECT_TRUE(CheckOperatorRight(session_, 1));
}

TEST_F(SecurityPageTest, TabsFollowRightsElevenAndTwelve) {
    const struct {
        std::vector<int> rights;
        TSecurityTabs tabs;
    } cases[] = {
        {{11, 12}, {true, true}},
        {{12}, {false, true}},
        {{11}, {true, false}},
        {{1, 10}, {false, false}},
    };
    for (const auto& c : cases) {
        // Operator 4 has level F, and its rights are the only thing that differs between the
        // cases. The expected pair has the tab of right 11 first and that of right 12 second.
        WriteOperators({{1, "Chief", 'A', "secret"}, {4, "Desk", 'F', "desk"}}, {{'F', c.rights}});
        LogIn("4", "desk");
        EXPECT_EQ(TSecurityPageModel(session_).Tabs(), c.tabs) << c.rights.size();
    }
    // Nobody logged in sees nothing.
    EXPECT_EQ(TSecurityPageModel(Session::Station()).Tabs(), TSecurityTabs{});
}

TEST_F(SecurityPageTest, RightCaptionsComeFromTheTextTable) {
    // A number of one digit gets two blanks in front and a number of two digits none.
    EXPECT_EQ(admin::RightCaption(1), "  1 - Alarm monitoring");
    EXPECT_EQ(admin::RightCaption(12), "12 - Security (Operator's message)");
    EXPECT_EQ(admin::RightCaption(15), "15 - Not in use");
    EXPECT_EQ(admin::RightCaption(16), "16 - General information(F8)");
    EXPECT_EQ(admin::RightCaption(20), "20 - Utilities (idle mode)");
}

// --- notes ---

TEST_F(SecurityPageTest, ANoteToOperatorTwoAppearsAtTwosLogin) {
    WriteUsualOperators();
    LogIn("1", "secret");
    TSecurityPageModel page(session_);
    ASSERT_TRUE(page.FillMessageList().ok());
    EXPECT_EQ(page.ListNames()[0], "Chief");
    EXPECT_EQ(page.ListNames()[1], "Night");
    EXPECT_EQ(page.ListNames()[2], "");
    // The argument is a row of the list, while the recipient is the number of the operator on it:
    // row 1 holds Night, operator 2.
    ASSERT_TRUE(page.ChooseRecipient(1));
    EXPECT_EQ(page.recipient(), 2);
    page.EditLine(0, "Check the back door");
    // A note line is cut at 40 characters as it is typed, unlike an operator's name, which is
    // refused when it is too long.
    page.EditLine(1, std::string(50, 'x'));
    EXPECT_EQ(page.edited().Lines[1].str(), std::string(40, 'x'));
    // Leaving the panel after an edit only takes the reference; Save then asks.
    EXPECT_FALSE(page.SaveNoteAsks());
    EXPECT_TRUE(page.SaveNoteAsks());
    ASSERT_TRUE(page.SaveNote(NoteSaveChoice::Yes).ok());
    EXPECT_EQ(NotesFiles(), std::set<std::string>{"O1U2.OP"});

    // Clears what the login of operator 1 may have shown, so that the count below is of the texts
    // of the second login alone.
    prompter_.texts.clear();
    LogIn("2", "owl");
    ASSERT_EQ(prompter_.texts.size(), 1u);
    // Empty lines of the note keep their line breaks, and the last line gives the sender's name
    // and the date. Showing the note also removes its file, so it appears at one login.
    EXPECT_EQ(prompter_.texts[0], "Check the back door\n" + std::string(40, 'x') + "\n\n\n\n\nChief   2006/12/15");
    EXPECT_TRUE(NotesFiles().empty()) << "read once";
}

TEST_F(SecurityPageTest, AllWritesOneNoteForEveryOperatorTheSenderIncluded) {
    WriteFourOperators();
    Session sender;
    LogInDirectly(5, sender);
    TSecurityPageModel page(sender);
    ASSERT_TRUE(page.FillMessageList().ok());
    // Row 0 is operator 1, yet the answer All replaces this choice: a file is written for each of
    // the four operators, O5U5.OP to the sender himself among them.
    ASSERT_TRUE(page.ChooseRecipient(0));
    page.EditLine(0, "Meeting at six");
    EXPECT_FALSE(page.SaveNoteAsks());
    EXPECT_TRUE(page.SaveNoteAsks());
    ASSERT_TRUE(page.SaveNote(NoteSaveChoice::All).ok());
    EXPECT_EQ(NotesFiles(), (std::set<std::string>{"O5U1.OP", "O5U3.OP", "O5U5.OP", "O5U7.OP"}));
    TOperatorNotes n;
    ASSERT_TRUE(ReadOperatorNotes(sender, 7, n));
    EXPECT_EQ(n.Lines[0].str(), "Meeting at six");

    // No writes nothing.
    for (const auto& f : NotesFiles())
        std::filesystem::remove(root_ + "/KORV/" + f);
    // The question comes at once this time, with no first call that returns false, because neither
    // the recipient nor the text has changed since the last save.
    EXPECT_TRUE(page.SaveNoteAsks());
    ASSERT_TRUE(page.SaveNote(NoteSaveChoice::No).ok());
    EXPECT_TRUE(NotesFiles().empty());
}

TEST_F(SecurityPageTest, ANewNoteReplacesThePendingOneOnlyWhenSaved) {
    WriteUsualOperators();
    Session sender;
    LogInDirectly(1, sender);
    TOperatorNotes pending;
    pending.DateText = "2006/12/14";
    pending.Lines[0] = "Old note";
    ASSERT_TRUE(WriteOperatorNotes(sender, 2, pending).ok());
    // The bytes of the pending note are kept, so the checks below can tell that the file was not
    // touched at all, not just that its text reads the same.
    const std::string before = ReadDataFile("O1U2.OP");

    TSecurityPageModel page(sender);
    ASSERT_TRUE(page.FillMessageList().ok());
    ASSERT_TRUE(page.ChooseRecipient(1));
    EXPECT_EQ(page.edited().Lines[0].str(), "Old note");
    // The click into the first line: a new note on screen, the pending one kept.
    page.StartNewNote();
    EXPECT_EQ(page.edited().Lines[0].str(), "");
    page.EditLine(0, "New note");
    EXPECT_EQ(ReadDataFile("O1U2.OP"), before);
    // Another recipient chosen without saving: nothing lost.
    ASSERT_TRUE(page.ChooseRecipient(0));
    EXPECT_EQ(ReadDataFile("O1U2.OP"), before);

    // Choosing operator 2 again loads his pending note, so the new one has to be started and typed
    // a second time; the first draft went with the change of recipient.
    ASSERT_TRUE(page.ChooseRecipient(1));
    page.StartNewNote();
    page.EditLine(0, "New note");
    EXPECT_FALSE(page.SaveNoteAsks());
    EXPECT_TRUE(page.SaveNoteAsks());
    ASSERT_TRUE(page.SaveNote(NoteSaveChoice::Yes).ok());
    TOperatorNotes n;
    ASSERT_TRUE(ReadOperatorNotes(sender, 2, n));
    EXPECT_EQ(n.Lines[0].str(), "New note");

    // The Delete button erases it.
    ASSERT_TRUE(page.DeleteNote().ok());
    // Delete removes the file and also empties the note on screen, so a later save does not start
    // from the deleted text.
    EXPECT_TRUE(NotesFiles().empty());
    EXPECT_EQ(page.edited().Lines[0].str(), "");
}

TEST_F(SecurityPageTest, AFreeListRowIsNoRecipient) {
    WriteUsualOperators();
    Session sender;
    LogInDirectly(1, sender);
    TSecurityPageModel page(sender);
    ASSERT_TRUE(page.FillMessageList().ok());
    // The usual operators fill rows 0 and 1, so 2 is the first free row; -1 is no row at all.
    for (int row : {2, 50, 98, 99, -1}) {
        EXPECT_FALSE(page.ChooseRecipient(row)) << row;
        EXPECT_EQ(page.recipient(), -1) << row;
        page.EditLine(0, "to nobody");
        // The first call returns false again in each round, so the refused choice and the new edit
        // start the question afresh.
        EXPECT_FALSE(page.SaveNoteAsks());
        EXPECT_TRUE(page.SaveNoteAsks());
        EXPECT_FALSE(page.SaveNote(NoteSaveChoice::Yes).ok()) << row;
        // Deleting with no recipient succeeds and does nothing, whereas a save with no recipient
        // is refused, since its text would be lost without a word.
        EXPECT_TRUE(page.DeleteNote().ok()) << row;
    }
    EXPECT_TRUE(NotesFiles().empty());
}

// --- another station ---

TEST_F(SecurityPageTest, ASaveKeepsAnotherStationsChangesAndRefusesOnlyWhatBothChanged) {
    struct Case {
        const char* name;
        // The test reads these by position: element 2 is the operator's number and element 4 the
        // name given to him.
        std::vector<std::string> theirs; // korvstore's arguments, run as another station
        int bothRow;                     // the row whose name both change, 0 for none
    } cases[] = {
        {"another operator added", {"operator", "set", "9", "B", "Nine"}, 0},
        {"the same row renamed", {"operator", "set", "3", "C", "Theirs"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFourOperators();
        TSecurityPageModel page(session_);
        ASSERT_TRUE(page.FillOperators().ok());
        ASSERT_TRUE(page.FillRights().ok());
        // Three edits of different kinds: a name that the other station may change too, a level it
        // never touches, and a right that is saved on its own later.
        page.SetName(3, "Renamed here");
        page.SetLevel(5, "c");
        ASSERT_TRUE(page.ToggleRight(2, 'B'));

        // Runs after both fills and before either save, so the page compares against a file older
        // than the one it is about to write.
        const auto run = Korvstore(c.theirs, test::KorvstoreRun::As(test::kOtherStation));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Taken after the other station's change, so the comparison of rights below is with the
        // file that the page's saves met.
        const TSecurityRecord before = Read();
        const std::string theirName = c.theirs[4];
        const int theirNumber = std::stoi(c.theirs[2]);

        const auto ops = page.SaveOperators();
        // A refusal does not stop the whole save here: written is true in both cases, because the
        // level of operator 5 is stored even when the name of operator 3 is refused.
        EXPECT_TRUE(ops.written);
        if (c.bothRow) {
            EXPECT_TRUE(ops.status.IsRefused());
            EXPECT_NE(ops.status.message().find(" 3: \"Theirs\""), std::string::npos) << ops.status.message();
            EXPECT_EQ(ops.status.message().find("Five"), std::string::npos) << "only the field both changed";
        } else {
            EXPECT_TRUE(ops.status.ok()) << ops.status.message();
        }
        ASSERT_TRUE(page.SaveRights().ok());

        const TSecurityRecord r = Read();
        // The slots are looked up by number, so the checks do not depend on where the save places
        // the other station's operator 9.
        int theirs = -1, three = -1, five = -1;
        FindOperatorEntry(theirNumber, r, theirs);
        FindOperatorEntry(3, r, three);
        FindOperatorEntry(5, r, five);
        ASSERT_GE(theirs, 0);
        ASSERT_GE(three, 0);
        ASSERT_GE(five, 0);
        EXPECT_EQ(r.Operators[theirs].Name.str(), theirName) << "the other station's operator stays";
        // With both names changed the other station's stays. Otherwise the file still held
        // "Three", as the page had shown, and the new name goes in.
        EXPECT_EQ(r.Operators[three].Name.str(), c.bothRow ? "Theirs" : "Renamed here");
        EXPECT_TRUE(MatchOperatorPassword(r.Operators[three], "pw3"));
        EXPECT_EQ(r.Operators[five].Level, 'C') << "the operator's other edit is stored";
        EXPECT_TRUE(LevelHasRight(r, 'B', 2));
        // Level B is left out because right 2 was given to it on purpose; the levels A, C and M
        // must be as they were before the page's saves.
        for (int right = 1; right <= kRightCount; ++right)
            for (char level : {'A', 'C', 'M'})
                EXPECT_EQ(LevelHasRight(r, level, right), LevelHasRight(before, level, right)) << right << level;

        // The tab shows the file.
        for (int row : {3, 5, theirNumber}) {
            int slot = -1;
            FindOperatorEntry(row, r, slot);
            // After a refusal the page drops the operator's own text for row 3 and shows "Theirs",
            // so what is on screen is again what the file holds.
            EXPECT_EQ(page.Name(row), r.Operators[slot].Name.str()) << row;
            EXPECT_EQ(page.Level(row), std::string(1, r.Operators[slot].Level)) << row;
        }
    }
}

TEST_F(SecurityPageTest, ThePagesOwnSaveDoesNotRefuseItsOtherTab) {
    WriteFourOperators();
    TSecurityPageModel page(session_);
    ASSERT_TRUE(page.FillOperators().ok());
    ASSERT_TRUE(page.FillRights().ok());
    ASSERT_TRUE(page.ToggleRight(2, 'B'));
    // This changes the file after FillOperators has read it. The operator save below must not take
    // that for another station's change, nor put the old rights back.
    ASSERT_TRUE(page.SaveRights().ok());
    page.SetLevel(5, "C");
    ASSERT_TRUE(page.SaveOperators().status.ok());
    const TSecurityRecord r = Read();
    EXPECT_TRUE(LevelHasRight(r, 'B', 2)) << "the rights saved first stay";
    EXPECT_EQ(r.Operators[2].Level, 'C');

    // A password changed at a login meanwhile is not overwritten by either save.
    ASSERT_TRUE(page.ToggleRight(3, 'B'));
    page.SetName(7, "Seventh");
    TSecurityRecord other = Read();
    // Operator 3's password is changed directly in the file, past the page, which was filled when
    // the old one was still there.
    SetOperatorPassword(other.Operators[1], "changed");
    ASSERT_TRUE(WriteSecurityFile(other).ok());
    // Both saves have something to write, right 3 for level B and the name of operator 7, so each
    // of them had the chance to put back the old password.
    ASSERT_TRUE(page.SaveRights().ok());
    ASSERT_TRUE(page.SaveOperators().status.ok());
    EXPECT_TRUE(MatchOperatorPassword(Read().Operators[1], "changed"));
    EXPECT_TRUE(LevelHasRight(Read(), 'B', 3));
    EXPECT_EQ(Read().Operators[3].Name.str(), "Seventh");
}

} // namespace
} // namespace korv
