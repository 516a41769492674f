// The logic of the dossier's alarm-codes, users, work-schedule and notice-contact tabs on a fixture
// station: what an operator's edits store, what a save writes byte for byte, copies from another
// account that leave it untouched, the responsibles kept in their places, the schedule's checks and
// the notice contact of each kind in PAGER.DAT.
#include "accounts/CodesTab.h"
#include "accounts/DossierSession.h"
#include "accounts/NoticeTab.h"
#include "accounts/ScheduleTab.h"
#include "accounts/UsersTab.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/Cities.h"
#include "tests/accounts/AccountFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korv {
namespace {

using platform::Prompter;

// Each test starts with account 12 filled by MakeFullAccount and a plain account 13, and works
// through one dossier session. The tab objects are built on that session in the tests, so an edit
// made through a tab can be checked in the dossier, and after a save in the files.
class DossierTabsTest : public test::AccountFixture {
protected:
    // The base must run first, since session_ and config_ come from it. The company configuration
    // is handed over as a function that copies config_ at each call, so a test that changes
    // config_ is seen at the next request.
    void SetUp() override {
        AccountFixture::SetUp();
        full_ = MakeFullAccount("12", "Smith");
        TClientRecord other = Account("13", "Jones", "555 1313");
        ASSERT_GE(Save(other), 0);
        dossier_ = std::make_unique<TDossierSession>(
            session_, [this] { return std::make_shared<const TCompanyConfig>(config_); });
    }
    // The dossier goes before the base is torn down, because it was built on session_ and its
    // configuration function reads config_ through this fixture.
    void TearDown() override {
        dossier_.reset();
        AccountFixture::TearDown();
    }

    // Opens `number` on `tab` (partition `partition`) as the form does: prepared, then the tab shown.
    void Open(const char* number, TDossierTab tab, int partition = 0) {
        // Closing first lets a test call Open again for another account or partition. A failing
        // ASSERT here returns from this helper and not from the test, whose later lines still run.
        dossier_->Close();
        ASSERT_EQ(dossier_->Find({number, "", "", "", ""}), TBrowseResult::Found);
        // The partition has to be set between Find, which loads the client, and Prepare, so that
        // the tab is prepared for that partition.
        dossier_->client().CurrentPartition = static_cast<uint8_t>(partition);
        dossier_->Prepare(tab);
        dossier_->TabShown(tab);
    }
    // After this the checks see what was loaded again and not the values edited in memory. If the
    // save fails, the helper returns early and the dossier stays on the edited account.
    void SaveAndReopen(const char* number, TDossierTab tab, int partition = 0) {
        ASSERT_TRUE(dossier_->Save().ok());
        Open(number, tab, partition);
    }

    // Reads the account record past the dossier, so links such as TestSignalLink are checked as
    // the save left them. The result of LoadClient is not looked at, so the number must be one of
    // an existing account.
    TClientRecord Stored(std::string_view number) {
        TClientRecord r;
        int32_t recno = -1;
        LoadClient(number, recno, r, session_);
        return r;
    }

    // The bytes of a record of a data file.
    std::string RecordBytes(const std::string& file, int64_t offset, int size) {
        const std::string all = ReadDataFile(file);
        // A link of -1 or an offset past the end gives an empty string. The comparison then fails
        // with a readable message, where substr would throw or return a shorter piece.
        if (offset < 0 || offset + size > static_cast<int64_t>(all.size()))
            return {};
        return all.substr(static_cast<size_t>(offset), static_cast<size_t>(size));
    }
    // The expected bytes come from the codec itself, written in place into a zeroed buffer of
    // exactly one entry, so a comparison with the file covers every byte of the entry.
    static std::string EntryBytes(const TCodeEntry& e) {
        std::string b(kCodeEntrySize, '\0');
        codec::EncodeCodeEntry(e, reinterpret_cast<uint8_t*>(b.data()));
        return b;
    }

    // Filled by MakeFullAccount with the positions it used, such as the record of the note on code
    // 100, which the free-list check needs later.
    test::FullAccount full_;
    std::unique_ptr<TDossierSession> dossier_;
};

// --- Alarm codes ---

TEST_F(DossierTabsTest, CodeEditsAreSavedAndReadBackByteForByte) {
    Open("12", TDossierTab::AlarmCodes);
    TCodesTab codes(*dossier_);
    // Sync answers true when the tab takes up a newly opened account. Shown again on the same
    // account it answers false, as the guard round test checks.
    ASSERT_TRUE(codes.Sync());
    EXPECT_EQ(codes.Entry(1).CodePattern, "100");

    // A new row 4 under the guard round: code, description, type, priority, delay, work order,
    // notice flag, both procedures with a window, a note with its validity.
    codes.SelectRow(4);
    ASSERT_TRUE(codes.SetCell(4, TCodesTab::TCell::Code, "e130..e139"));
    ASSERT_TRUE(codes.SetCell(4, TCodesTab::TCell::Description, "Burglary back door"));
    codes.SetType(kCodeTypeOpening);
    // The box setters return the text the box is to show afterwards, which is the typed text when
    // it is accepted and the former value when it is refused.
    EXPECT_EQ(codes.SetPriority("3"), "3");
    EXPECT_EQ(codes.SetDelay("15"), "15");
    codes.SetTicketKind(2);
    codes.SetNoticeFlag(true);
    codes.ProcedureEntered(1);
    codes.SetProcedure(1, "06");
    codes.SetProcedure(2, "7z");
    codes.StepWindow(true /*begin*/, kStepUp, kStepHour, false /*byKey*/);
    // The end also starts from the clock's 10:30, and a minute step is a quarter of an hour: 10:30
    // becomes 10:45, stored as the number 1045. Window times are hours times 100 plus minutes, not
    // a count of minutes.
    codes.StepWindow(false, kStepUp, kStepMinute, false);
    codes.SetNoteLine(0, "Dog inside");
    codes.SetNoteLine(5, "Key at 14");
    codes.StepNoteDate(false /*end*/, kStepUp, kStepMonth);
    // The test-signal period and a guard round.
    EXPECT_EQ(codes.SetAutoTestHours("12"), "12");
    EXPECT_EQ(codes.SetAutoTestGrace("30"), "30");
    codes.SetAutoTestPermanent(false);
    std::string shown;
    ASSERT_TRUE(codes.SetGuardTime(2, 5, "1945", &shown));
    EXPECT_EQ(shown, "19:45");

    // Rows are counted from 1 in the tab and from 0 in the dossier's table, so Entry(4) here and
    // codes()[3] below are the same code.
    const TCodeEntry edited = codes.Entry(4);
    EXPECT_EQ(edited.CodePattern, "E130..E139");
    EXPECT_EQ(edited.Procedure2, "7Z") << "procedure 2 in upper case";
    EXPECT_EQ(edited.WindowStart, 1130); // no window yet: the clock's 10:30 stepped an hour
    EXPECT_EQ(edited.WindowEnd, 1045);
    const TCodeNote editedNote = codes.note();
    EXPECT_EQ(FormatDate(editedNote.NoteEnd, 'I'), "2006/12/15") << "an empty date steps to today";
    // These are copies and not references, because the reopening below replaces the dossier's own
    // tables and the comparison needs the state before it.
    const TCodeTable before = dossier_->codes();
    const TAutoTestRecord test = dossier_->autoTest();
    const TGuardTourRecord tour = dossier_->guardTour();
    ASSERT_TRUE(dossier_->Modified());

    SaveAndReopen("12", TDossierTab::AlarmCodes);
    TCodesTab back(*dossier_);
    back.Sync();
    // The note's new record is linked from the entry; the rest is as edited.
    TCodeEntry saved = edited;
    // The note's record number is not known before the save, so it is taken from the entry read
    // back. The check that it is not negative keeps this from hiding an entry without a link.
    saved.NoteLink = dossier_->codes()[3].NoteLink;
    EXPECT_GE(saved.NoteLink, 0);
    EXPECT_EQ(dossier_->codes()[3], saved);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dossier_->codes()[static_cast<size_t>(i)], before[static_cast<size_t>(i)]) << i;
    // note() belongs to the selected row, so row 4 must be selected before its note is read.
    back.SelectRow(4);
    TCodeNote note = back.note();
    EXPECT_EQ(note.NoteLines, editedNote.NoteLines);
    EXPECT_EQ(note.NoteEnd, editedNote.NoteEnd);
    EXPECT_EQ(note.Account, "12");
    EXPECT_EQ(note.CodePattern, "E130..E139");
    // The period is typed in hours and stored in minutes: 12 × 60 = 720.
    EXPECT_EQ(dossier_->autoTest().Period, 720);
    EXPECT_EQ(dossier_->autoTest().Grace, test.Grace);
    EXPECT_EQ(dossier_->autoTest().AlwaysExpected, 0);
    EXPECT_EQ(dossier_->guardTour().Times, tour.Times);
    // The file holds the entry's 160 bytes as the codec lays them out: block 1, entry 4.
    const int32_t block = Stored("12").Partitions[0].FirstCodeBlock;
    // Entry 4 has three entries before it, so it starts 3 × 160 = 480 bytes after the block's
    // header.
    EXPECT_EQ(RecordBytes("CODE.DAC", int64_t{block} * kCodeBlockSize + kCodeBlockHeaderSize + 3 * kCodeEntrySize,
                          kCodeEntrySize),
              EntryBytes(saved));
    // Selecting a row and reading its note must not count as an edit, or the operator would be
    // asked to save an account that was only looked at.
    EXPECT_FALSE(dossier_->Modified());
}

TEST_F(DossierTabsTest, CodeCellsPrioritiesAndDelaysRefuseWhatDoesNotFit) {
    Open("12", TDossierTab::AlarmCodes);
    TCodesTab codes(*dossier_);
    codes.Sync();
    struct Cell {
        TCodesTab::TCell cell;
        std::string text;
        bool stored;
    };
    // The limits are tried on both sides: a code may have 20 characters and a description 40. One
    // more is refused as a whole and not cut.
    const Cell cells[] = {
        {TCodesTab::TCell::Code, std::string(20, '7'), true},
        {TCodesTab::TCell::Code, std::string(21, '7'), false},
        {TCodesTab::TCell::Code, std::string(25, '7'), false},
        {TCodesTab::TCell::Description, std::string(40, 'd'), true},
        {TCodesTab::TCell::Description, std::string(41, 'd'), false},
    };
    for (const Cell& c : cells) {
        prompter_.texts.clear();
        // Taken anew for each case, because an accepted case changes row 1 and a refused one must
        // leave what the case before it stored.
        const auto before = codes.Entry(1);
        EXPECT_EQ(codes.SetCell(1, c.cell, c.text), c.stored) << c.text;
        if (c.stored) {
            EXPECT_TRUE(prompter_.texts.empty());
        } else {
            EXPECT_EQ(prompter_.texts, std::vector<std::string>{" Invalid"}) << c.text;
            EXPECT_EQ(codes.Entry(1), before) << c.text;
        }
    }
    struct Box {
        bool priority;
        const char* typed;
        const char* shown;
        int stored;
        int beeps;
    };
    // The order matters, since a refused value falls back to the one before it: priority 12 shows
    // 5 because 5 was typed just before, and delays 100 and -3 both leave 99. Letters in the
    // priority read as 0 without a beep, and an empty box stores 0 but stays empty.
    const Box boxes[] = {
        {true, "7", "7", 7, 0},      {true, "", "", 0, 0},       {true, "x", "0", 0, 0},
        {true, "5", "5", 5, 0},      {true, "12", "5", 5, 1},    {false, "99", "99", 99, 0},
        {false, "100", "99", 99, 1}, {false, "-3", "99", 99, 1}, {false, "", "", 0, 0},
    };
    for (const Box& b : boxes) {
        // The prompter's counter runs on through the cases, so only the difference counts for the
        // current one.
        const int beeps = prompter_.beeps;
        EXPECT_EQ(b.priority ? codes.SetPriority(b.typed) : codes.SetDelay(b.typed), b.shown) << b.typed;
        EXPECT_EQ(b.priority ? codes.entry().Priority : codes.entry().Delay, b.stored) << b.typed;
        EXPECT_EQ(prompter_.beeps - beeps, b.beeps) << b.typed;
    }
}

TEST_F(DossierTabsTest, TestSignalAndGuardRoundCodesAreOnePerAccount) {
    // Partition 2 of 12 while partition 0 holds the test signal and the guard round.
    Open("12", TDossierTab::AlarmCodes, 2);
    TCodesTab codes(*dossier_);
    codes.Sync();
    // The account record has a single link for the test signal and a single one for the guard
    // round. While partition 0 uses them, a code of partition 2 may not take either type.
    EXPECT_FALSE(codes.autoTestChoosable());
    EXPECT_FALSE(codes.guardRoundChoosable());
    codes.SetCell(1, TCodesTab::TCell::Description, "Front door");
    ASSERT_TRUE(dossier_->Save().ok());
    EXPECT_GE(Stored("12").TestSignalLink, 0) << "another partition's save keeps the test signal";
    EXPECT_GE(Stored("12").GuardTourLink, 0);

    // Partition 0: its test-signal code may keep its type; a row deleted above it keeps the flag.
    Open("12", TDossierTab::AlarmCodes, 0);
    codes.Sync();
    codes.SelectRow(2);
    EXPECT_TRUE(codes.autoTestChoosable());
    // With code 100 gone, the test-signal code moves from row 2 to row 1. The flag that the
    // account has a test signal must follow the code and not the row number.
    codes.SelectRow(1);
    codes.Delete();
    EXPECT_EQ(codes.Entry(1).CodeType, kCodeTypeTestSignal);
    EXPECT_TRUE(dossier_->autoTestPresent());
    ASSERT_TRUE(dossier_->Save().ok());
    // The record's number is kept now, because the account's link is -1 once the record is deleted
    // and the free list has to be compared with it.
    const int32_t testLink = Stored("12").TestSignalLink;
    EXPECT_GE(testLink, 0);

    // Its type changed to "Opening": the radio is free again, and the save deletes the record.
    codes.SelectRow(1);
    codes.SetType(kCodeTypeOpening);
    EXPECT_TRUE(codes.autoTestChoosable());
    // Row 3 is empty after the deletion. The test-signal type is free for it, but the guard round
    // still belongs to the code now on row 2.
    codes.SelectRow(3);
    EXPECT_TRUE(codes.autoTestChoosable());
    EXPECT_FALSE(codes.guardRoundChoosable());
    ASSERT_TRUE(dossier_->Save().ok());
    EXPECT_EQ(Stored("12").TestSignalLink, -1);
    std::vector<int32_t> free;
    ReadFreeList(kAutoTestFreeList, &free);
    EXPECT_EQ(free, std::vector<int32_t>{testLink});
}

// A note is held per row while editing, so inserting or deleting must shift the notes together
// with the entries. Otherwise a code would show and save the note of its neighbour.
TEST_F(DossierTabsTest, RowsInsertedAndDeletedTakeTheirNotesAlong) {
    Open("12", TDossierTab::AlarmCodes);
    TCodesTab codes(*dossier_);
    codes.Sync();
    // Insert above the code with the note: the note stays with its code.
    codes.SelectRow(1);
    ASSERT_TRUE(codes.Insert());
    EXPECT_EQ(codes.Entry(2).CodePattern, "100");
    codes.SelectRow(2);
    EXPECT_EQ(codes.note().NoteLines[0], "Call the owner first");
    codes.SelectRow(1);
    EXPECT_TRUE(IsCodeEntryEmpty(codes.Entry(1)));
    EXPECT_TRUE(IsCodeNoteEmpty(codes.note()));
    // The new row needs a code to last: an empty row is closed up at the save, and code 100 would
    // be back on row 1.
    codes.SetCell(1, TCodesTab::TCell::Code, "50");
    SaveAndReopen("12", TDossierTab::AlarmCodes);
    codes.Sync();
    EXPECT_EQ(codes.Entry(1).CodePattern, "50");
    codes.SelectRow(2);
    EXPECT_EQ(codes.entry().CodePattern, "100");
    EXPECT_EQ(codes.note().NoteLines[0], "Call the owner first");

    // A full table takes no more rows: the 400th code would be lost.
    for (int r = 1; r <= kCodeRows; ++r)
        codes.SetCell(r, TCodesTab::TCell::Code, std::to_string(1000 + r));
    // Row r now holds the code 1000 + r, so a code tells which row it came from. The refused
    // insert leaves 1400 on the last row, and deleting row 3 brings 1004 up to it and empties the
    // last row.
    const int beeps = prompter_.beeps;
    codes.SelectRow(3);
    EXPECT_FALSE(codes.Insert());
    EXPECT_EQ(prompter_.beeps, beeps + 1);
    EXPECT_EQ(codes.Entry(kCodeRows).CodePattern, "1400");
    codes.Delete();
    EXPECT_EQ(codes.Entry(3).CodePattern, "1004");
    EXPECT_TRUE(IsCodeEntryEmpty(codes.Entry(kCodeRows)));
}

// A code deleted with its note gives the note's record back on the save; the other codes' notes stay.
TEST_F(DossierTabsTest, ADeletedCodeFreesItsNote) {
    Open("12", TDossierTab::AlarmCodes);
    TCodesTab codes(*dossier_);
    codes.Sync();
    codes.SelectRow(2);
    // A second note is saved first, so that the check can tell the freed record from one that must
    // stay.
    codes.SetNoteLine(0, "Test every Monday");
    SaveAndReopen("12", TDossierTab::AlarmCodes);
    codes.Sync();
    const int32_t kept = codes.Entry(2).NoteLink;
    ASSERT_GE(full_.note, 0);
    ASSERT_GE(kept, 0);
    // If both codes shared one record, freeing the first note would also take the second one, and
    // the checks below would prove nothing.
    ASSERT_NE(kept, full_.note);
    codes.SelectRow(1);
    codes.Delete();
    SaveAndReopen("12", TDossierTab::AlarmCodes);
    codes.Sync();
    std::vector<int32_t> free;
    ReadFreeList(kCodeNoteFreeListFile, &free);
    // Exactly one record is given back. The list would show a second number if the save had also
    // freed the note of the code that moved up.
    EXPECT_EQ(free, std::vector<int32_t>{full_.note});
    TCodeNote note;
    ReadCodeNote(note, full_.note);
    EXPECT_TRUE(IsCodeNoteEmpty(note));
    EXPECT_EQ(codes.Entry(1).CodePattern, "200");
    // The link moves with its code from row 2 to row 1 and keeps its number, so the save does not
    // write the note to a new record.
    EXPECT_EQ(codes.Entry(1).NoteLink, kept);
    codes.SelectRow(1);
    EXPECT_EQ(codes.note().NoteLines[0], "Test every Monday");
}

TEST_F(DossierTabsTest, ANewRowStartsFromTheProcedureAboveWithoutBeingAnEdit) {
    Open("12", TDossierTab::AlarmCodes);
    TCodesTab codes(*dossier_);
    codes.Sync();
    codes.SelectRow(3);
    codes.SetPriority("4");
    codes.SetProcedure(1, "60");
    codes.SetProcedure(2, "7");
    // Saving here clears the modified state, so the check after selecting row 4 concerns that
    // selection alone.
    ASSERT_TRUE(dossier_->Save().ok());
    // Selecting the empty row fills its priority and both procedures from row 3, the row above, as
    // a starting point for a new code.
    codes.SelectRow(4);
    EXPECT_EQ(codes.entry().Priority, 4);
    EXPECT_EQ(codes.entry().Procedure1, "60");
    EXPECT_EQ(codes.entry().Procedure2, "7");
    EXPECT_FALSE(dossier_->Modified()) << "looking at an empty row is no edit";
    // Still an empty row: the save drops it.
    codes.SetCell(3, TCodesTab::TCell::Description, "Round 2");
    SaveAndReopen("12", TDossierTab::AlarmCodes);
    EXPECT_TRUE(IsCodeEntryEmpty(dossier_->codes()[3]));
}

TEST_F(DossierTabsTest, ProcedureKeysFilterToggleExpandAndCopy) {
    // Partition 0 of 12: telephone 1, Ann and Al with telephones, a security word and a city.
    TCityRecord city;
    city.CityName = "Laval";
    city.FirePhone1 = "450 662-4000";
    ASSERT_TRUE(WriteCity(city, -1).ok());
    TClientRecord r = Stored("12");
    // Number 0 is the city just written. Its fire telephone is what makes the fire department's
    // key appear among those offered.
    r.CityNumber = 0;
    r.SecurityPhone = "blue";
    ASSERT_GE(Save(r), 0);
    Open("12", TDossierTab::Users);
    // The telephones are changed in the dossier and not saved. Showing the codes tab afterwards
    // must offer keys for the users as edited, not as stored.
    dossier_->users()[0].UserPhone2 = "555 0001";
    dossier_->users()[0].PhoneTitle2 = "Cell";
    dossier_->users()[1].UserPhone1 = "555 0002";
    dossier_->TabShown(TDossierTab::AlarmCodes);
    TCodesTab codes(*dossier_);
    codes.Sync();

    std::string keys;
    for (const TProcedureKey& k : codes.offeredKeys())
        keys += k.key;
    // The user keys seen in these tests fit three per user counted from 6: the first user's
    // telephone 2 is 7 and the second user's telephone 1 is 9. By the same count user 4's
    // telephone 1 is 6 + 3 × 3 = 15, the key F.
    EXPECT_EQ(keys, "03579");
    EXPECT_EQ(codes.offeredKeys()[4].name, "Al");
    EXPECT_EQ(codes.offeredKeys()[3].title, "Cell");
    EXPECT_EQ(codes.offeredKeys()[1].name, "Fire Dept.");

    // The filter: offered keys pass upper-cased, others beep, "*" lets a redirect through.
    codes.ProcedureEntered(1);
    struct Typed {
        char c;
        bool passes;
        char as;
    };
    // The filter keeps its state from one character to the next, so the order counts: 2 is refused
    // at first and passes after the star. A refused letter is still put in upper case.
    for (const Typed& t : {Typed{'3', true, '3'}, Typed{'2', false, '2'}, Typed{'a', false, 'A'}, Typed{'*', true, '*'},
                           Typed{'2', true, '2'}, Typed{'a', true, 'A'}}) {
        char c = t.c;
        EXPECT_EQ(codes.AcceptProcedureChar(c), t.passes) << t.c;
        EXPECT_EQ(c, t.as);
    }
    codes.ProcedureEntered(1);
    char two = '2';
    EXPECT_FALSE(codes.AcceptProcedureChar(two)) << "entering the box again filters again";

    // A double-clicked key leaves the procedure, then comes back at its end.
    codes.SetProcedure(1, "67A");
    codes.ToggleKey('7');
    EXPECT_EQ(codes.entry().Procedure1, "6A");
    codes.ToggleKey('7');
    EXPECT_EQ(codes.entry().Procedure1, "6A7");
    codes.SetProcedure(1, "07*");
    codes.SetProcedure(2, "9");
    // Procedure 2 has to be set before this step, since the window buttons do nothing without it.
    // The begin goes from the clock's 10:30 down to 9:30, and the end stays empty.
    codes.StepWindow(true, kStepDown, kStepHour, false);
    const std::vector<std::string> actions = {"Action  1", "Account phone num. 1",        "Ann Cell",
                                              "",          "Action  2 > From 09:30 To  ", "Al "};
    // Keys 0 and 7 give a line each and the star gives none. The window is shown in the heading of
    // action 2 alone, with nothing after "To" because no end is set.
    EXPECT_EQ(codes.ActionList(), actions);

    // Copy actions to the codes of the shown code's priority (0: codes 100 and 300 after 200 goes to 3).
    codes.SelectRow(2);
    // Code 200 gets another priority than the shown code, so that it proves the copy goes by
    // priority. Code 300 keeps the same one as code 100 and must receive the actions.
    codes.SetPriority("3");
    codes.SelectRow(1);
    prompter_.texts.clear();
    // The answer is queued before the call that asks. With No the copy reports false, and the
    // prompt's text is checked before the second call adds its own.
    prompter_.QueueAnswer(Prompter::Answer::No);
    EXPECT_FALSE(codes.CopyActions(true));
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Copy actions Codes with same priority"});
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    EXPECT_TRUE(codes.CopyActions(true));
    EXPECT_EQ(codes.Entry(3).Procedure1, "07*");
    EXPECT_EQ(codes.Entry(3).Procedure2, "9");
    EXPECT_EQ(codes.Entry(3).WindowStart, 930);
    EXPECT_EQ(codes.Entry(3).WindowEnd, 0) << "an empty box reads as 0";
    EXPECT_TRUE(codes.Entry(2).Procedure1.empty()) << "another priority";
    // Row 5 has the priority of an empty entry but no code, so the copy must pass it over.
    EXPECT_TRUE(codes.Entry(5).Procedure1.empty()) << "no code";
}

TEST_F(DossierTabsTest, ProcedureTwoEmptiedAndItsWindowSteps) {
    Open("12", TDossierTab::AlarmCodes);
    TCodesTab codes(*dossier_);
    codes.Sync();
    codes.SetProcedure(2, "6");
    codes.StepWindow(true, kStepUp, kStepHour, false);
    EXPECT_EQ(codes.WindowText(true), "11:30");
    // The window belongs to procedure 2, so emptying the procedure clears the window as well.
    codes.SetProcedure(2, "");
    EXPECT_EQ(codes.entry().WindowStart, 0);
    EXPECT_EQ(codes.WindowText(true), "");
    // The buttons do nothing now; Page Up in the box still sets a begin.
    codes.StepWindow(true, kStepUp, kStepHour, false);
    EXPECT_EQ(codes.entry().WindowStart, 0);
    // With procedure 2 empty the key steps from the stored 0 and not from the clock: 0 plus an
    // hour is 100, shown as 01:00.
    codes.StepWindow(true, kStepUp, kStepHour, true /*byKey*/);
    EXPECT_EQ(codes.entry().WindowStart, 100);
    EXPECT_EQ(codes.WindowText(true), "01:00");
}

TEST_F(DossierTabsTest, NotesGuardRoundsAndTheirEditsSurviveShowingTheTabAgain) {
    Open("12", TDossierTab::AlarmCodes);
    TCodesTab codes(*dossier_);
    codes.Sync();
    // The guard round of Monday: 14:00 as stored; marked today is red.
    EXPECT_EQ(codes.GuardTimeText(1, 1), "14:00");
    EXPECT_FALSE(codes.GuardMarkedToday(1, 1));
    // The mark is a day of the month. Today is 2006/12/15 in these tests, so 15 counts as marked
    // today.
    dossier_->guardTour().Mark(1, 1) = 15;
    EXPECT_TRUE(codes.GuardMarkedToday(1, 1));
    std::string shown;
    // 25:60 is no time of day, so the stored round stays. The text handed back is 1400 without the
    // colon, the form for typing, while an accepted time comes back as 19:45 would.
    EXPECT_FALSE(codes.SetGuardTime(1, 1, "2560", &shown));
    EXPECT_EQ(shown, "1400");
    ASSERT_TRUE(codes.SetGuardTime(1, 1, "", &shown));
    EXPECT_EQ(dossier_->guardTour().Time(1, 1), -1) << "an emptied cell removes the round";
    ASSERT_TRUE(codes.SetGuardTime(0, 100, "2358", &shown));

    // Showing the tab again keeps the guard rounds (and the codes) as edited.
    dossier_->TabShown(TDossierTab::AlarmCodes);
    // The tab has nothing new to take up, as the account is the same. Loading again here would
    // throw away the rounds edited above.
    EXPECT_FALSE(codes.Sync());
    EXPECT_EQ(dossier_->guardTour().Time(0, 100), 2358);
    ASSERT_TRUE(dossier_->Save().ok());
    int32_t link = Stored("12").GuardTourLink;
    TGuardTourRecord stored;
    ReadGuardTour(stored, link);
    EXPECT_EQ(stored.Time(0, 100), 2358);
    EXPECT_EQ(stored.Time(1, 1), -1);

    // The note page: dates step from today, a date before today is emptied, Delete empties it all.
    codes.SelectRow(1);
    codes.StepNoteDate(true, kStepUp, kStepDay);
    EXPECT_EQ(codes.NoteDateText(true), "2006/12/15");
    // The first step up gave today and not tomorrow, since the date was empty. One day back is the
    // 14th, which lies before today, so the date is emptied.
    codes.StepNoteDate(true, kStepDown, kStepDay);
    EXPECT_EQ(codes.NoteDateText(true), "");
    codes.StepNoteDate(false, kStepUp, kStepDay);
    codes.StepNoteDate(false, kStepUp, kStepDay);
    EXPECT_EQ(codes.NoteDateText(false), "2006/12/16");
    codes.ClearNote();
    EXPECT_TRUE(IsCodeNoteEmpty(codes.note()));
    EXPECT_EQ(codes.NoteDateText(false), "");
    ASSERT_TRUE(dossier_->Save().ok());
    EXPECT_EQ(dossier_->codes()[0].NoteLink, -1) << "an empty note is deleted";
}

TEST_F(DossierTabsTest, NoticeFlagsWithoutAContact) {
    // Account 13 has codes with notice flags and no contact: shown, they read 0, and that is no edit.
    TClientRecord r = Stored("13");
    // Both rows carry a flag on purpose. Without a contact there is nobody to notify, so the flags
    // are shown as 0, and this correction must not mark the account as modified.
    TCodeEntry e = Code("E", "Burglary");
    e.NoticeFlag = 1;
    test::FullAccount unused;
    WritePartition(r, 0, {e, e}, {}, &unused, false);
    // The account is saved after WritePartition, so that its record holds the link to the code
    // block just written.
    ASSERT_GE(Save(r), 0);
    Open("13", TDossierTab::AlarmCodes);
    TCodesTab codes(*dossier_);
    codes.Sync();
    EXPECT_EQ(codes.Entry(1).NoticeFlag, 0);
    EXPECT_EQ(codes.Entry(2).NoticeFlag, 0);
    EXPECT_FALSE(dossier_->Modified());

    // A contact chosen before the save counts: a flag set with it is kept through the grid's rule.
    TNoticeTab notice(*dossier_);
    notice.SetKind(kNoticeSms);
    notice.SetNumber("5550101");
    codes.SetNoticeFlag(true);
    // The insert pushes the flagged code to row 2. Its flag survives although the contact has no
    // position in the file yet, because the contact being edited counts as well.
    codes.Insert();
    EXPECT_EQ(codes.Entry(2).NoticeFlag, 1);
    SaveAndReopen("13", TDossierTab::AlarmCodes);
    codes.Sync();
    EXPECT_GE(dossier_->client().NoticeContact, 0);
    EXPECT_EQ(codes.Entry(1).NoticeFlag, 1) << "the empty row went at the save";
}

TEST_F(DossierTabsTest, CopyCodesFromAnotherAccountLeavesItUntouched) {
    // 15 has codes in partition 2 only.
    TClientRecord source = Account("15", "Brown");
    test::FullAccount unused;
    // With partition 0 of the source empty, the copy must find the codes in partition 2. It goes
    // into the partition open in the dossier, here 0 of account 13.
    WritePartition(source, 2, {Code("700", "Window"), Code("701", "Panic")}, {}, &unused, false);
    ASSERT_GE(Save(source), 0);
    // The files are read after account 15 is stored and before account 13 gets any codes, so every
    // byte in them belongs to the sources or to blocks already there.
    const std::string codeFile = ReadDataFile("CODE.DAC");
    const std::string noteFile = ReadDataFile("CO_NOTE.DAC");

    Open("13", TDossierTab::AlarmCodes);
    TCodesTab codes(*dossier_);
    codes.Sync();
    ASSERT_TRUE(codes.copyEnabled());
    // A number that is not stored, one that is no number and the account itself are refused with
    // the same message, and none of them changes the dossier.
    for (const char* typed : {"77", "zz", "13"}) {
        prompter_.texts.clear();
        EXPECT_FALSE(codes.CopyCodesFrom(typed)) << typed;
        EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Invalid number"}) << typed;
    }
    EXPECT_FALSE(dossier_->Modified());

    ASSERT_TRUE(codes.CopyCodesFrom("15"));
    EXPECT_EQ(codes.Entry(2).CodePattern, "701");
    // Copying is offered only while the table is empty, so codes already entered are not
    // overwritten.
    EXPECT_FALSE(codes.copyEnabled());
    ASSERT_TRUE(dossier_->Save().ok());
    // 12's codes with their note, then into 13 partition 0 after emptying it: the copies are new blocks.
    Open("13", TDossierTab::AlarmCodes);
    codes.Sync();
    // Deleting closes the rows up, so the second code moves onto the selected row and a second
    // deletion empties the table. Only then is the copy allowed again.
    codes.Delete();
    codes.Delete();
    ASSERT_TRUE(codes.CopyCodesFrom("12"));
    EXPECT_EQ(codes.Entry(1).CodePattern, "100");
    // The note is not taken over. If the copy kept the link, both accounts would use one record,
    // and deleting the code in account 13 would free the note of account 12.
    EXPECT_EQ(codes.Entry(1).NoteLink, -1);
    EXPECT_TRUE(dossier_->autoTestPresent()) << "the copied test-signal code";
    ASSERT_TRUE(dossier_->Save().ok());

    // The sources' blocks and notes are byte for byte as they were; 13 has chains of its own.
    const std::string now = ReadDataFile("CODE.DAC");
    // The file may have grown, so only its former length is compared. A copy written into a
    // source's block would show up here.
    EXPECT_EQ(now.substr(0, codeFile.size()), codeFile);
    EXPECT_EQ(ReadDataFile("CO_NOTE.DAC").substr(0, noteFile.size()), noteFile);
    const TClientRecord copy = Stored("13");
    // Dividing the former size by the block size gives the number of blocks there were. Blocks
    // count from 0, so a number at or above it is one added later.
    EXPECT_GE(copy.Partitions[0].FirstCodeBlock, static_cast<int32_t>(codeFile.size() / kCodeBlockSize));
    EXPECT_GE(copy.TestSignalLink, 0);
    EXPECT_NE(copy.TestSignalLink, Stored("12").TestSignalLink);
    TCodeTable table;
    TCodeBlockList list;
    LoadCodeTable(table, list, copy.Partitions[0].FirstCodeBlock);
    EXPECT_EQ(table[2].CodePattern, "300");
    EXPECT_TRUE(table[3].CodePattern.empty());
}

// --- Users ---

TEST_F(DossierTabsTest, TheUsersTableKeepsTheResponsiblesInPlace) {
    Open("12", TDossierTab::Users);
    TUsersTab users(*dossier_);
    ASSERT_TRUE(users.Sync());
    EXPECT_EQ(users.user().UserName, "Ann");
    // Ann and Al are on rows 1 and 2. The others are named after the row they start on, so a later
    // check shows at once how far a user has moved.
    for (int r = 3; r <= 13; ++r) {
        ASSERT_TRUE(users.SetName(r, "User " + std::to_string(r)));
        // SetName takes a row, but SetField writes to the selected user, so the row is selected
        // before its telephone is set.
        users.SelectRow(r);
        users.SetField(TUsersTab::TField::Phone1, "555 00" + std::to_string(r));
    }
    struct Row {
        int row;
        bool insert;
    };
    // The first ten rows take no insert, because procedure keys refer to a user by position.
    // Shifting one would make a stored key call somebody else. From row 11 on rows may move.
    for (const Row& r : {Row{1, false}, Row{10, false}, Row{11, true}, Row{290, true}}) {
        users.SelectRow(r.row);
        EXPECT_EQ(users.insertEnabled(), r.insert) << r.row;
    }
    // Row 3 emptied in place, row 12 closed up.
    users.SelectRow(3);
    users.Delete();
    EXPECT_TRUE(users.User(3).UserName.empty());
    EXPECT_EQ(users.User(3).AuthorisedDays, (std::array<uint8_t, 7>{1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(users.User(4).UserName, "User 4");
    // Past the ten responsibles a deletion closes the gap, so user 13 comes up to row 12. On row 3
    // the same call leaves an empty row in its place.
    users.SelectRow(12);
    users.Delete();
    EXPECT_EQ(users.User(12).UserName, "User 13");
    // A new user has every day authorised.
    users.SelectRow(11);
    ASSERT_TRUE(users.Insert());
    EXPECT_TRUE(users.User(11).UserName.empty());
    EXPECT_EQ(users.User(11).AuthorisedDays, (std::array<uint8_t, 7>{1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(users.User(12).UserName, "User 11");

    // After the save user 4 is still user 4, and key "F" (user 4, telephone 1) still calls him.
    SaveAndReopen("12", TDossierTab::AlarmCodes);
    users.Sync();
    // The save keeps the empty row 3, since closing it would move user 4 to row 3 and change what
    // key F reaches.
    EXPECT_TRUE(users.User(3).UserName.empty());
    EXPECT_EQ(users.User(4).UserName, "User 4");
    EXPECT_EQ(users.User(11).UserName, "User 11") << "past the ten, the empty row closed up";
    const auto texts = CurrentLangue();
    // The expansion is the name, a space and the telephone's title. User 4 has no title, which
    // leaves the space at the end.
    EXPECT_EQ(ExpandProcedureKey('F', {dossier_->client(), dossier_->city(), dossier_->users(), *texts}), "User 4 ");

    // Names longer than 40 are refused; a full table takes no insert.
    prompter_.texts.clear();
    EXPECT_FALSE(users.SetName(2, std::string(41, 'n')));
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{" Invalid"});
    EXPECT_EQ(users.User(2).UserName, "Al");
    ASSERT_TRUE(users.SetName(kUserRows, "Last"));
    users.SelectRow(289);
    // The last row is taken, so the insert is refused even though rows between are empty. Shifting
    // down would push that user out of the table.
    EXPECT_FALSE(users.Insert());
    EXPECT_EQ(users.User(kUserRows).UserName, "Last");
}

TEST_F(DossierTabsTest, UserBoxesDatesKeypadAndCopy) {
    Open("12", TDossierTab::Users);
    TUsersTab users(*dossier_);
    users.Sync();
    users.SelectRow(2);
    // A title that is too long is cut to its 15 bytes, whereas a user name that is too long is
    // refused and leaves the old one.
    users.SetField(TUsersTab::TField::Title1, "Office telephone of Al");
    EXPECT_EQ(users.Text(TUsersTab::TField::Title1), "Office telephon"); // 15 bytes
    users.SetHot(true);
    users.SetDay(0, false);
    EXPECT_EQ(users.user().HotUser, 1);
    EXPECT_EQ(users.user().AuthorisedDays[0], 0);
    // Absence dates: empty steps to today, back a day empties it.
    users.StepAbsence(true, kStepUp, kStepDay);
    EXPECT_EQ(users.AbsenceText(true), "2006/12/15");
    users.StepAbsence(true, kStepDown, kStepDay);
    EXPECT_EQ(users.AbsenceText(true), "");
    // Nobody logged in: no keypad code.
    EXPECT_FALSE(users.keypadEnabled());
    // The box being disabled is not enough by itself: the setter also ignores the value, so a code
    // cannot get in by another path of the form.
    users.SetField(TUsersTab::TField::Keypad, "1234");
    EXPECT_TRUE(users.user().KeypadCode.empty());
    // Account 12 has users already, so nothing may be copied over them.
    EXPECT_FALSE(users.copyEnabled());

    // Copy into 13 from 15, whose partition 0 has no users and partition 1 has.
    TClientRecord source = Account("15", "Brown");
    test::FullAccount unused;
    WritePartition(source, 1, {}, {User("Carl"), User("Dora")}, &unused, false);
    ASSERT_GE(Save(source), 0);
    // Read after account 15 is stored, so the comparison below covers the source's users and the
    // blocks before them.
    const std::string before = ReadDataFile("USERID.DAC");
    Open("13", TDossierTab::Users);
    users.Sync();
    ASSERT_TRUE(users.copyEnabled());
    prompter_.texts.clear();
    EXPECT_FALSE(users.CopyUsersFrom("404"));
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Invalid number"});
    ASSERT_TRUE(users.CopyUsersFrom("15"));
    EXPECT_EQ(users.User(2).UserName, "Dora");
    ASSERT_TRUE(dossier_->Save().ok());
    EXPECT_EQ(ReadDataFile("USERID.DAC").substr(0, before.size()), before);
    EXPECT_GE(Stored("13").Partitions[0].FirstUserBlock, static_cast<int32_t>(before.size() / kUserBlockSize));
}

TEST_F(DossierTabsTest, KeypadCodesAreForLevelsAToC) {
    WriteOperators({{1, "Chief", 'C', "c"}, {4, "Seller", 'D', "d"}}, {});
    for (const auto& [number, allowed] : {std::pair{1, true}, std::pair{4, false}}) {
        // The session is declared before the dossier, so it outlives it. Each operator gets a
        // session and a dossier of their own, and the level of one cannot carry over to the next.
        Session who;
        LogInDirectly(number, who);
        TDossierSession dossier(who, [this] { return std::make_shared<const TCompanyConfig>(config_); });
        ASSERT_EQ(dossier.Find({"12", "", "", "", ""}), TBrowseResult::Found);
        dossier.Prepare(TDossierTab::Users);
        TUsersTab users(dossier);
        users.Sync();
        EXPECT_EQ(users.keypadEnabled(), allowed) << number;
        users.SetField(TUsersTab::TField::Keypad, "4321");
        EXPECT_EQ(users.user().KeypadCode, allowed ? "4321" : "") << number;
        // The keypad code is dropped and not saved, so the second operator finds account 12 as it
        // was stored.
        dossier.DropEdits();
    }
}

// --- Work schedule ---

TEST_F(DossierTabsTest, ScheduleCellsAndDelays) {
    Open("12", TDossierTab::Schedule, 2);
    TScheduleTab schedule(*dossier_);
    ASSERT_TRUE(schedule.Sync());
    ASSERT_TRUE(schedule.control());
    // Monday (column 1), P1 opening (row 1) and closing (row 2).
    struct Cell {
        int row;
        const char* typed;
        bool accepted;
        const char* shown;
        int16_t stored;
    };
    // The cases build on each other. An accepted time is shown with its colon, a refused one
    // brings back the stored value in its typing form: after 830 the entry 2460 shows 830. An
    // emptied closing is stored as -1, which midnight, being 0, could not stand for.
    const Cell cells[] = {
        {1, "830", true, "08:30", 830},    {1, "2460", false, "830", 830}, {1, "abc", false, "830", 830},
        {2, "17:45", true, "17:45", 1745}, {2, "", true, "", -1},          {2, "2460", false, "", -1},
    };
    for (const Cell& c : cells) {
        std::string shown;
        EXPECT_EQ(schedule.SetTime(1, c.row, c.typed, &shown), c.accepted) << c.typed;
        EXPECT_EQ(shown, c.shown) << c.typed;
        // Row 1 is the opening and row 2 the closing of the first period, which is index 0 in the
        // arrays.
        const TScheduleHalf& half =
            c.row == 1 ? dossier_->schedule().Days[1].Opening : dossier_->schedule().Days[1].Closing;
        EXPECT_EQ(half.Time[0], c.stored) << c.typed;
    }
    // Delays: the general tolerance unless the period has its own; empty keeps the own one.
    dossier_->schedule().EntryTolerance = 30;
    EXPECT_EQ(schedule.DelayText(1, 1), "00:30");
    std::string shown;
    ASSERT_TRUE(schedule.SetDelay(1, 1, "45", &shown));
    EXPECT_EQ(shown, "00:45");
    // An empty delay is accepted without changing the period's own 45. Going back to the general
    // tolerance takes an explicit 00.
    ASSERT_TRUE(schedule.SetDelay(1, 1, "", &shown));
    EXPECT_EQ(dossier_->schedule().Days[1].Opening.Tolerance[0], 45);
    EXPECT_FALSE(schedule.SetDelay(1, 1, "99:99", &shown));
    EXPECT_EQ(shown, "45");
    ASSERT_TRUE(schedule.SetDelay(1, 1, "00", &shown));
    EXPECT_EQ(shown, "00:30") << "00: the period takes the general tolerance again";
    // The opening tolerance of A2 on Saturday is the record's last 16-bit field.
    ASSERT_TRUE(schedule.SetDelay(6, 9, "1:15", &shown));
    std::string image(kScheduleRecordSize, '\0');
    codec::EncodeScheduleRecord(dossier_->schedule(), reinterpret_cast<uint8_t*>(image.data()));
    // 1:15 is stored as the number 115, which is 73 in hexadecimal, with the low byte first.
    // Finding it in the last two bytes shows that the field ends the record.
    EXPECT_EQ(image.substr(kScheduleRecordSize - 2), std::string("\x73\x00", 2));

    // The setup tolerances step by 15 minutes within 0..2400.
    dossier_->schedule().ExitTolerance = 2345;
    schedule.StepTolerance(TScheduleTab::TTolerance::Exit, true);
    EXPECT_EQ(dossier_->schedule().ExitTolerance, 2400);
    EXPECT_EQ(schedule.ToleranceText(TScheduleTab::TTolerance::Exit), "");
    schedule.StepTolerance(TScheduleTab::TTolerance::Exit, true);
    EXPECT_EQ(dossier_->schedule().ExitTolerance, 2400);
    dossier_->schedule().LateOpeningDelay = 0;
    schedule.StepTolerance(TScheduleTab::TTolerance::LateOpening, false);
    EXPECT_EQ(dossier_->schedule().LateOpeningDelay, 0);
    schedule.StepTolerance(TScheduleTab::TTolerance::LateOpening, true);
    EXPECT_EQ(schedule.ToleranceText(TScheduleTab::TTolerance::LateOpening), "00:15");

    SaveAndReopen("12", TDossierTab::Schedule, 2);
    schedule.Sync();
    EXPECT_EQ(schedule.TimeText(1, 1), "08:30");
    EXPECT_EQ(schedule.DelayText(6, 9), "01:15");
    EXPECT_EQ(dossier_->schedule().Partition, 2);
}

TEST_F(DossierTabsTest, ThePeriodsAndTheTemporaryScheduleExpiry) {
    TDateRec tomorrow = today_;
    StepDateForward(tomorrow, 1);
    // The end date is stored before the account is opened, because the tab takes it up from there.
    ASSERT_TRUE(WriteScheduleExpiry("12", tomorrow, 2).ok());
    Open("12", TDossierTab::Schedule, 2);
    TScheduleTab schedule(*dossier_);
    schedule.Sync();
    EXPECT_EQ(schedule.expiryText(), "2006/12/16");
    // Switching on all five periods does not put all in force: the order of the flags is P1, P2,
    // M1, A1, A2, and the last two stay at 0.
    for (int p = 1; p <= 5; ++p)
        schedule.SetPeriod(p, true);
    // A reference to the dossier's own schedule, so the checks below see the effect of each step
    // without fetching it again.
    const TScheduleRecord& s = dossier_->schedule();
    EXPECT_EQ(s.InForce, (std::array<uint8_t, 5>{1, 1, 1, 0, 0})) << "A1 and A2 follow the group periods";
    EXPECT_EQ(schedule.PeriodCaption(1), "     *");
    EXPECT_EQ(schedule.PeriodCaption(4), "      ");
    // A date puts M1 alone in force; back before today takes it out and restores P1 and P2.
    schedule.StepExpiry(kStepUp, kStepDay);
    EXPECT_EQ(schedule.expiryText(), "2006/12/17");
    EXPECT_EQ(s.InForce, (std::array<uint8_t, 5>{0, 0, 1, 0, 0}));
    // From the 17th the three steps reach the 16th, the 15th and the 14th. The last one is before
    // today and empties the date.
    for (int i = 0; i < 3; ++i)
        schedule.StepExpiry(kStepDown, kStepDay);
    EXPECT_EQ(schedule.expiryText(), "");
    EXPECT_EQ(s.InForce, (std::array<uint8_t, 5>{1, 1, 0, 0, 0}));
    EXPECT_EQ(s.Enabled[2], 0);
    // The marker goes with the save, not before: declined, the stored schedule keeps its end.
    EXPECT_TRUE(std::filesystem::exists(platform::DataPath("12.J2")));
    dossier_->DropEdits();
    schedule.StepExpiry(kStepDown, kStepMonth);
    ASSERT_TRUE(dossier_->Save().ok());
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("12.J2")));
    // A date saved writes the marker.
    schedule.StepExpiry(kStepUp, kStepYear);
    ASSERT_TRUE(dossier_->Save().ok());
    TDateRec expiry;
    ReadScheduleExpiry("12", expiry, 2);
    EXPECT_EQ(FormatDate(expiry, 'I'), "2006/12/15");
}

TEST_F(DossierTabsTest, SwitchingControlOffAsksAndTheSaveFreesTheSchedule) {
    Open("12", TDossierTab::Schedule, 2);
    TScheduleTab schedule(*dossier_);
    schedule.Sync();
    // The link is read before the save sets it to -1, so that the freed record can be recognised
    // in the free list.
    const int32_t link = Stored("12").Partitions[2].ScheduleLink;
    prompter_.QueueAnswer(Prompter::Answer::No);
    // SetControl returns the state in effect afterwards and not whether the call succeeded. With
    // No the control stays on, so the answer is true although off was asked for.
    EXPECT_TRUE(schedule.SetControl(false));
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Delete the work schedule"});
    EXPECT_FALSE(dossier_->Modified());
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    EXPECT_FALSE(schedule.SetControl(false));
    // The periods are switched off in the dossier at once, while the record, the area's state and
    // the expiry marker are checked after the save.
    EXPECT_EQ(dossier_->schedule().Enabled[0], 0);
    ASSERT_TRUE(dossier_->Save().ok());
    EXPECT_EQ(Stored("12").Partitions[2].ScheduleLink, -1);
    std::vector<int32_t> free;
    ReadFreeList(kScheduleFreeList, &free);
    EXPECT_EQ(free, std::vector<int32_t>{link});
    EXPECT_EQ(ReadAreaState("12", 2), kAreaNeverSet);
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("12.J2")));

    // Partition 0 gets a schedule: control on takes the account.
    Open("12", TDossierTab::Schedule, 0);
    schedule.Sync();
    EXPECT_FALSE(schedule.control());
    EXPECT_TRUE(schedule.SetControl(true));
    schedule.SetDisplayFlag(TScheduleTab::TDisplayFlag::WholePeriod, true);
    ASSERT_TRUE(dossier_->Save().ok());
    TScheduleRecord stored;
    ASSERT_TRUE(ReadSchedule(Stored("12").Partitions[0].ScheduleLink, stored, config_));
    EXPECT_EQ(stored.Account, "12");
    EXPECT_EQ(stored.WholePeriod, 1);
}

// --- Notice contact ---

TEST_F(DossierTabsTest, TheNoticeContactOfEachKindIsSavedToPagerDatAndLinked) {
    struct Case {
        uint8_t kind;
        const char* number;
        const char* identifier;
        const char* baud;
        const char* delay;
        bool flag2;
    };
    const Case cases[] = {
        {kNoticeAlphaPager, "555 2000", "77", "1200", "", false},
        {kNoticeNumericPager, "555 3000", "", "", "4", false},
        {kNoticeEmail, "owner@example.com", "guard@example.net", "", "", true},
        {kNoticeSms, "5554000", "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.kind});
        Open("13", TDossierTab::AlarmCodes);
        TNoticeTab notice(*dossier_);
        // The kind is set before the other fields, since a change of kind can empty fields that
        // were filled in earlier.
        notice.SetKind(c.kind);
        notice.SetNumber(c.number);
        notice.SetIdentifier(c.identifier);
        notice.SetBaud(c.baud);
        notice.SetDelay(c.delay);
        notice.SetMessageFlag(2, c.flag2);
        const TPagerRecord edited = notice.contact();
        EXPECT_EQ(edited.Number, c.number);
        ASSERT_TRUE(dossier_->Save().ok());
        // NoticeContact is a byte position in PAGER.DAT and goes to RecordBytes as it is, unlike a
        // code block's number, which has to be multiplied by the block size.
        const int32_t offset = Stored("13").NoticeContact;
        ASSERT_GE(offset, 0);
        std::string bytes(kPagerRecordSize, '\0');
        TPagerRecord want = edited;
        // The contact edited in the tab is compared with its account filled in, as the stored
        // record carries the account number.
        want.Account = "13";
        codec::EncodePagerRecord(want, reinterpret_cast<uint8_t*>(bytes.data()));
        EXPECT_EQ(RecordBytes("PAGER.DAT", offset, kPagerRecordSize), bytes);
    }
    // Alpha to numeric keeps the telephone and empties the identifier; none empties all and the
    // save frees the position.
    Open("12", TDossierTab::AlarmCodes);
    TNoticeTab notice(*dossier_);
    notice.SetKind(kNoticeAlphaPager);
    notice.SetNumber("555 9000");
    notice.SetIdentifier("12");
    notice.SetKind(kNoticeNumericPager);
    EXPECT_EQ(notice.contact().Number, "555 9000");
    EXPECT_TRUE(notice.contact().Identifier.empty());
    notice.SetMessageFlag(1, true);
    notice.SetKind(kNoticeNone);
    EXPECT_TRUE(notice.contact().Number.empty());
    EXPECT_EQ(notice.contact().MessageFlag1, 1) << "the message flags stay";
    // Read from the stored account before the save, because the position to be freed is no longer
    // in the record afterwards.
    const int32_t offset = Stored("12").NoticeContact;
    ASSERT_TRUE(dossier_->Save().ok());
    EXPECT_EQ(Stored("12").NoticeContact, -1);
    std::vector<int32_t> free;
    ReadFreeList(kPagerFreeList, &free);
    EXPECT_EQ(free, std::vector<int32_t>{offset});
}

// The test is about the look of a text and not whether the link leads anywhere: a telephone number
// written with dots counts as a link, the same number with a space and a hyphen does not. It needs
// no account, so it runs without the fixture.
TEST(LinkLook, TextsThatLookLikeLinks) {
    struct Case {
        const char* text;
        bool link;
    };
    for (const Case& c :
         {Case{"Dog on premises", false}, Case{"", false}, Case{"www.example.com", true}, Case{"C:\\plans", true},
          Case{"//server/share", true}, Case{"514.555.1234", true}, Case{"514 555-1234", false}}) {
        EXPECT_EQ(LooksLikeLink(c.text), c.link) << c.text;
    }
}

} // namespace
} // namespace korv
