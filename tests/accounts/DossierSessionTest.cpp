// The dossier session: the save question and what a save writes, dropped edits across accounts and
// partitions, new accounts, the viewer, and the edit lock as another workstation sees it.
#include "accounts/DossierSession.h"
#include "store/base/LockFiles.h"
#include "store/text/LangueTable.h"
#include "tests/accounts/AccountFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace korv {
namespace {

using platform::Prompter;

class DossierSessionTest : public test::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        full_ = MakeFullAccount("12", "Smith");
        TClientRecord other = Account("13", "Jones", "555 1313");
        ASSERT_GE(Save(other), 0);
        dossier_ = std::make_unique<TDossierSession>(
            session_, [this] { return std::make_shared<const TCompanyConfig>(config_); });
    }
    void TearDown() override {
        dossier_.reset();
        AccountFixture::TearDown();
    }

    void Open(const char* number, TDossierTab tab = TDossierTab::Client) {
        ASSERT_EQ(dossier_->Find({number, "", "", "", ""}), TBrowseResult::Found);
        dossier_->Prepare(tab);
    }

    TClientRecord Stored(std::string_view number) {
        TClientRecord r;
        int32_t recno = -1;
        LoadClient(number, recno, r, session_);
        return r;
    }

    // The files a save may write: their bytes and when they were last written.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const char* f : {"CLIENT.MDC", "CODE.DAC", "CO_NOTE.DAC", "USERID.DAC", "CEDULE.CTN", "PAGER.DAT",
                              "GUARDIAN.DAT", "AUTOTEST.DAT", "12.TXT"}) {
            std::error_code ec;
            const auto written = std::filesystem::last_write_time(platform::DataPath(f), ec);
            files[f] = ReadDataFile(f) + "@" + std::to_string(written.time_since_epoch().count());
        }
        return files;
    }
    static std::vector<std::string> Differences(const std::map<std::string, std::string>& a,
                                                const std::map<std::string, std::string>& b) {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : a)
            if (b.at(name) != bytes)
                names.push_back(name);
        return names;
    }

    std::vector<std::string> HeldKeys(bool otherStation = false) {
        std::vector<TLockEntry> entries;
        ReadLockTable(kClientLockFile, &entries);
        std::vector<std::string> keys;
        for (const TLockEntry& e : entries)
            if (!e.IsFree() && (e.computerName == test::kOtherStation) == otherStation)
                keys.push_back(e.key);
        return keys;
    }

    test::FullAccount full_;
    std::unique_ptr<TDossierSession> dossier_;
};

TEST_F(DossierSessionTest, NoQuestionWithoutAnEditAndNoneAfterAnEditTakenBack) {
    Open("12");
    const std::string name = dossier_->Text(TClientField::Name);
    // Typing and erasing, a note line replaced and put back, looking at other tabs.
    dossier_->SetText(TClientField::Name, name + "x");
    dossier_->SetText(TClientField::Name, name);
    dossier_->SetText(TClientField::Note1, "temporary");
    dossier_->SetText(TClientField::Note1, "");
    dossier_->SetText(TClientField::PartitionName, "Shop front");
    dossier_->SetText(TClientField::PartitionName, "");
    for (TDossierTab tab :
         {TDossierTab::Misc, TDossierTab::Users, TDossierTab::AlarmCodes, TDossierTab::Schedule, TDossierTab::Client}) {
        dossier_->TabShown(tab);
        dossier_->AfterTabChange();
    }
    EXPECT_FALSE(dossier_->Modified());
    const auto before = Files();
    EXPECT_EQ(dossier_->GoToAccount(true), TBrowseResult::Found);
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
    EXPECT_EQ(dossier_->client().Account, "13");
    EXPECT_TRUE(Differences(before, Files()).empty());
    // The billing defaults fill the record as the tabs show it.
    dossier_->Prepare(TDossierTab::Client);
    dossier_->AfterTabChange();
    EXPECT_EQ(dossier_->client().BillingName, "Jones");
    EXPECT_EQ(dossier_->client().AccountingNumber, "5551313");
    EXPECT_FALSE(dossier_->Modified());
}

TEST_F(DossierSessionTest, TheSaveQuestionAndItsThreeAnswers) {
    struct Case {
        Prompter::Answer answer;
        const char* account; // where the dossier is afterwards
        const char* stored;  // the name stored for 12
        bool stillModified;
    };
    const Case cases[] = {
        {Prompter::Answer::Yes, "13", "Smith & Sons", false},
        {Prompter::Answer::No, "13", "Smith", false},
        {Prompter::Answer::Cancel, "12", "Smith", true},
    };
    for (const Case& c : cases) {
        TClientRecord reset = Stored("12");
        reset.ClientName = "Smith";
        ASSERT_GE(Save(reset), 0);
        Open("12");
        dossier_->SetText(TClientField::Name, "Smith & Sons");
        prompter_.texts.clear();
        prompter_.QueueAnswer(c.answer);
        const TBrowseResult r = dossier_->GoToAccount(true);
        EXPECT_EQ(r, c.answer == Prompter::Answer::Cancel ? TBrowseResult::NoCriterion : TBrowseResult::Found);
        EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Save"});
        EXPECT_EQ(dossier_->client().Account, c.account);
        EXPECT_EQ(Stored("12").ClientName, c.stored);
        EXPECT_EQ(dossier_->Modified(), c.stillModified);
        EXPECT_EQ(HeldKeys(), std::vector<std::string>{c.account});
        dossier_->DropEdits();
        dossier_->Close();
    }
}

TEST_F(DossierSessionTest, ASaveWritesOnlyWhatChanged) {
    Open("12", TDossierTab::AlarmCodes);
    dossier_->TabShown(TDossierTab::Users);
    dossier_->TabShown(TDossierTab::Schedule);
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::vector<std::string> written;
    };
    // The codes, their notes and the contact are one part; the test signal and the guard tour are
    // written only when edited.
    const std::vector<std::string> linked = {"CODE.DAC", "CO_NOTE.DAC", "PAGER.DAT"};
    const Case cases[] = {
        // The first save also merges the quote's older piece (12.P0) into its text.
        {"name", [&] { dossier_->SetText(TClientField::Name, "Smythe"); }, {"12.TXT", "CLIENT.MDC"}},
        {"a user", [&] { dossier_->users()[0].UserName = "Anne"; }, {"USERID.DAC"}},
        // Partition 0 gets its first schedule: the account record follows its new link.
        {"the schedule",
         [&] {
             dossier_->scheduleControl() = true;
             dossier_->schedule().EntryTolerance = 45;
         },
         {"CEDULE.CTN", "CLIENT.MDC"}},
        {"a code", [&] { dossier_->codes()[1].CodeDescription = "Test signal"; }, linked},
        {"the contact", [&] { dossier_->pager().Number = "boss@example.com"; }, linked},
        {"the test signal",
         [&] { dossier_->autoTest().Grace = 90; },
         {"AUTOTEST.DAT", "CODE.DAC", "CO_NOTE.DAC", "PAGER.DAT"}},
        {"a guard round",
         [&] { dossier_->guardTour().Time(2, 1) = 900; },
         {"CODE.DAC", "CO_NOTE.DAC", "GUARDIAN.DAT", "PAGER.DAT"}},
        {"the quote", [&] { dossier_->quote() = "Two cameras"; }, {"12.TXT"}},
    };
    for (const Case& c : cases) {
        const auto before = Files();
        c.edit();
        ASSERT_TRUE(dossier_->Modified()) << c.what;
        ASSERT_TRUE(dossier_->Save().ok()) << c.what;
        EXPECT_FALSE(dossier_->Modified()) << c.what;
        EXPECT_EQ(Differences(before, Files()), c.written) << c.what;
    }
    const auto before = Files();
    ASSERT_TRUE(dossier_->Save().ok());
    EXPECT_TRUE(Differences(before, Files()).empty());
    EXPECT_EQ(Stored("12").ClientName, "Smythe");
    EXPECT_EQ(LoadQuoteText("12"), "Two cameras"); // the older piece 12.P0 went into the text
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("12.P0")));
}

// A quote kept in older pieces as well as its text is shown whole, and any save of the dossier (here a
// name) leaves it in the text alone: the pieces are merged into .TXT and erased.
TEST_F(DossierSessionTest, AnySaveMergesTheQuotesOlderPiecesIntoItsText) {
    WriteDataFile("12.TXT", "Two cameras");
    WriteDataFile("12.P0", ", one siren");
    WriteDataFile("12.P3", " and a keypad");
    Open("12");
    EXPECT_EQ(dossier_->quote(), "Two cameras, one siren and a keypad");
    EXPECT_FALSE(dossier_->Modified()) << "reading the pieces is no change of the operator's";
    dossier_->SetText(TClientField::Name, "Smythe");
    ASSERT_TRUE(dossier_->Save().ok());
    EXPECT_EQ(ReadDataFile("12.TXT"), "Two cameras, one siren and a keypad");
    for (const char* piece : {"12.P0", "12.P3"})
        EXPECT_FALSE(std::filesystem::exists(platform::DataPath(piece))) << piece;
    EXPECT_EQ(LoadQuoteText("12"), "Two cameras, one siren and a keypad");
}

// A dossier field in the record, as another station's save sets it (partition 0).
void PutStored(TClientRecord& r, TClientField f, const std::string& v) {
    switch (f) {
    case TClientField::Name:
        r.ClientName = v;
        break;
    case TClientField::Address1:
        r.ClientAddress1 = v;
        break;
    case TClientField::Email:
        r.ClientEmail = v;
        break;
    case TClientField::PartitionName:
        r.Partitions[0].PartitionName = v;
        break;
    case TClientField::Phone1:
        r.Partitions[0].PartitionPhone1 = v;
        break;
    case TClientField::Note2:
        r.PermanentMemo[1] = v;
        break;
    default:
        FAIL() << "no such field in this test";
    }
}
std::string GetStored(const TClientRecord& r, TClientField f) {
    switch (f) {
    case TClientField::Name:
        return r.ClientName.str();
    case TClientField::Address1:
        return r.ClientAddress1.str();
    case TClientField::Email:
        return r.ClientEmail.str();
    case TClientField::PartitionName:
        return r.Partitions[0].PartitionName.str();
    case TClientField::Phone1:
        return r.Partitions[0].PartitionPhone1.str();
    case TClientField::Note2:
        return r.PermanentMemo[1].str();
    default:
        return "?";
    }
}

// A save off the window's thread writes the copy taken when it began, whatever the session does
// meanwhile; the session then takes the copy as saved, unless it holds another account by then.
TEST_F(DossierSessionTest, ASaveOnACopyWritesTheCopyAndTheSessionTakesItBack) {
    Open("12", TDossierTab::Users);
    dossier_->SetText(TClientField::Name, "Smythe");
    dossier_->users()[0].UserName = "Anne";
    const auto copy = dossier_->CopyForSave();
    // What the window's thread changes after the copy is not the save's.
    dossier_->users()[0].UserName = "Bert";
    ASSERT_TRUE(TDossierSession::SaveCopy(*copy).ok());
    EXPECT_EQ(Stored("12").ClientName.str(), "Smythe");
    EXPECT_TRUE(dossier_->Modified()) << "the session is untouched until it takes the copy back";
    dossier_->AdoptSaved(*copy);
    EXPECT_FALSE(dossier_->Modified());
    EXPECT_EQ(dossier_->users()[0].UserName.str(), "Anne");
    EXPECT_EQ(dossier_->client().ClientName.str(), "Smythe");

    // The dossier moved to another account meanwhile: it keeps that account.
    dossier_->SetText(TClientField::Name, "Smith again");
    const auto late = dossier_->CopyForSave();
    dossier_->DropEdits();
    ASSERT_TRUE(dossier_->Leave());
    Open("13");
    ASSERT_TRUE(TDossierSession::SaveCopy(*late).ok());
    dossier_->AdoptSaved(*late);
    EXPECT_EQ(dossier_->client().Account.str(), "13");
    EXPECT_EQ(dossier_->client().ClientName.str(), "Jones");
    EXPECT_FALSE(dossier_->Modified());
    EXPECT_EQ(Stored("12").ClientName.str(), "Smith again");
}

TEST_F(DossierSessionTest, ASaveKeepsAnotherStationsChangesAndRefusesOnlyWhatBothChanged) {
    struct Case {
        const char* what;
        TClientField mine, both, untouched;
    } cases[] = {
        {"client fields", TClientField::Name, TClientField::Email, TClientField::Address1},
        {"partition and note", TClientField::Phone1, TClientField::Note2, TClientField::PartitionName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open("12");
        dossier_->SetText(c.mine, "m1");
        dossier_->SetText(c.both, "b1");

        // Another station saves the account meanwhile.
        TClientRecord theirs = Stored("12");
        PutStored(theirs, c.untouched, "x1");
        PutStored(theirs, c.both, "y1");
        ASSERT_TRUE(SaveClient(theirs, session_).ok());

        const Status s = dossier_->Save();
        EXPECT_TRUE(s.IsRefused()) << s.message();
        EXPECT_NE(s.message().find(": \"y1\""), std::string::npos) << s.message();
        // Told as it is: the operator's other changes were saved, the save is not called a failure.
        EXPECT_EQ(DossierSaveText(s), s.message());
        EXPECT_EQ(s.message().find("m1"), std::string::npos) << "only the field both changed is named";
        const TClientRecord stored = Stored("12");
        EXPECT_EQ(GetStored(stored, c.untouched), "x1") << "the other station's change stands";
        EXPECT_EQ(GetStored(stored, c.mine), "m1") << "the operator's other edit is stored";
        EXPECT_EQ(GetStored(stored, c.both), "y1") << "the field both changed keeps the other's value";
        for (TClientField f : {c.mine, c.both, c.untouched})
            EXPECT_EQ(dossier_->Text(f), GetStored(stored, f)) << "the dossier holds the file's record";
        EXPECT_FALSE(dossier_->Modified());
    }
}

// A save that did not go through is told after the station's "could not be saved" text.
TEST_F(DossierSessionTest, ARefusedSaveIsToldAsNotSaved) {
    const Status refused = Status::Refused("the file is held");
    EXPECT_EQ(DossierSaveText(refused), std::string(CurrentLangue()->TxtAccountNotSaved) + "the file is held");
    EXPECT_EQ(DossierSaveText(Status::IOError(CurrentLangue()->TxtChangedMeanwhile + " x"))
                  .rfind(CurrentLangue()->TxtAccountNotSaved, 0),
              0u)
        << "only the refusal of fields another station changed is told without it";
}

TEST_F(DossierSessionTest, APartitionChangeAnsweredNoShowsTheNewPartitionsOwnUsers) {
    Open("12", TDossierTab::Users);
    ASSERT_EQ(dossier_->users()[0].UserName, "Ann");
    dossier_->users()[0].UserName = "Anne";
    dossier_->SetText(TClientField::Name, "Smith & Co");
    prompter_.QueueAnswer(Prompter::Answer::No);
    ASSERT_TRUE(dossier_->GoToPartition(2));
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Save"});
    dossier_->TabShown(TDossierTab::Users);
    EXPECT_EQ(dossier_->users()[0].UserName, "Bob");
    EXPECT_EQ(dossier_->Text(TClientField::PartitionName), "Shop");
    EXPECT_EQ(dossier_->PartitionCaption(), "12 Partition 2");
    EXPECT_EQ(dossier_->PartitionHint(10), "<Alt A> ");
    // The account's own edit is still pending; partition 0's users stay as they were stored.
    ASSERT_TRUE(dossier_->Modified());
    ASSERT_TRUE(dossier_->Save().ok());
    EXPECT_EQ(Stored("12").ClientName, "Smith & Co");
    TUserTable users;
    TUserBlockList blocks;
    ASSERT_TRUE(LoadUserList(users, blocks, full_.record.Partitions[0].FirstUserBlock).ok());
    EXPECT_EQ(users[0].UserName, "Ann");
    // The same partition again: nothing happens.
    EXPECT_FALSE(dossier_->GoToPartition(2));
}

// The intake restamps the test signal and marks guard rounds while the dossier is open: a save
// changes only what the dossier edited and keeps the newer time and marks.
TEST_F(DossierSessionTest, ASaveKeepsWhatTheIntakeStampedMeanwhile) {
    struct Case {
        const char* what;
        std::function<void()> edit;
        uint16_t grace;
        int16_t round;
    };
    const Case cases[] = {
        // Each case saves: the grace and the round stay as the cases before left them.
        {"a code", [&] { dossier_->codes()[0].CodeDescription = "Fire alarm"; }, 60, 1400},
        {"the contact", [&] { dossier_->pager().Number = "boss@example.com"; }, 60, 1400},
        {"the grace", [&] { dossier_->autoTest().Grace = 90; }, 90, 1400},
        {"a round", [&] { dossier_->guardTour().Time(1, 1) = 1430; }, 90, 1430},
    };
    TDateRec day{};
    day.year = 2026;
    day.month = 3;
    TTimeRec time{};
    for (const Case& c : cases) {
        Open("12", TDossierTab::AlarmCodes);
        const TClientRecord r = Stored("12");
        // What the intake writes meanwhile: a newer last test, a round marked.
        TAutoTestRecord test;
        ASSERT_TRUE(ReadAutoTest(test, r.TestSignalLink));
        day.day = static_cast<uint16_t>(day.day % 28 + 1);
        const TPackedDateTime stamped = PackDateTime(day, time);
        test.LastTest = stamped;
        int32_t testLink = r.TestSignalLink;
        ASSERT_TRUE(WriteAutoTest(test, testLink).ok());
        TGuardTourRecord tour;
        int32_t tourLink = r.GuardTourLink;
        ReadGuardTour(tour, tourLink);
        tour.Mark(1, 1) = 15;
        tour.Mark(2, 7) = 15;
        ASSERT_TRUE(WriteGuardTour(tour, tourLink).ok());

        c.edit();
        ASSERT_TRUE(dossier_->Save().ok()) << c.what;
        ReadAutoTest(test, r.TestSignalLink);
        EXPECT_EQ(test.LastTest, stamped) << c.what;
        EXPECT_EQ(test.Grace, c.grace) << c.what;
        ReadGuardTour(tour, tourLink);
        EXPECT_EQ(tour.Mark(1, 1), 15) << c.what;
        EXPECT_EQ(tour.Mark(2, 7), 15) << c.what;
        EXPECT_EQ(tour.Time(1, 1), c.round) << c.what;
        EXPECT_EQ(tour.Account, "12") << c.what;
        EXPECT_FALSE(dossier_->Modified()) << c.what;
        dossier_->Close();
    }
}

// Whatever asks the tabs to reload (a cancelled leave, the client tab or the page control entered), a part with unsaved
// edits keeps them; an unedited part is read afresh.
TEST_F(DossierSessionTest, UnsavedEditsAreNeverReloadedUnderTheOperator) {
    struct Trigger {
        const char* what;
        std::function<void()> run;
    };
    const Trigger triggers[] = {
        {"cancelled leave",
         [&] {
             prompter_.QueueAnswer(Prompter::Answer::Cancel);
             EXPECT_FALSE(dossier_->Leave());
         }},
        {"client tab shown", [&] { dossier_->TabShown(TDossierTab::Client); }},
    };
    for (const Trigger& t : triggers) {
        Open("12", TDossierTab::Users);
        dossier_->TabShown(TDossierTab::AlarmCodes);
        dossier_->TabShown(TDossierTab::Schedule);
        dossier_->users()[0].UserName = "Anne";
        dossier_->codes()[0].CodeDescription = "Fire alarm";
        dossier_->guardTour().Time(1, 1) = 1500;
        dossier_->scheduleControl() = true;
        // Another station changes the notice contact meanwhile: an unedited part shows it.
        TClientRecord other = Stored("12");
        TPagerRecord contact;
        int32_t offset = other.NoticeContact;
        ReadPagerContact(contact, offset);
        contact.Number = "new@example.com";
        ASSERT_TRUE(WritePagerContact(contact, offset, true).ok());

        t.run();
        for (TDossierTab tab : {TDossierTab::Users, TDossierTab::AlarmCodes, TDossierTab::Schedule})
            dossier_->TabShown(tab);
        EXPECT_EQ(dossier_->users()[0].UserName, "Anne") << t.what;
        EXPECT_EQ(dossier_->codes()[0].CodeDescription, "Fire alarm") << t.what;
        EXPECT_EQ(dossier_->guardTour().Time(1, 1), 1500) << t.what;
        EXPECT_TRUE(dossier_->scheduleControl()) << t.what;
        EXPECT_EQ(dossier_->pager().Number, "new@example.com") << t.what;
        const TDossierChanges c = dossier_->Changes();
        EXPECT_TRUE(c.users && c.linked && c.schedule) << t.what;
        dossier_->DropEdits();
        dossier_->Close();
        contact.Number = "owner@example.com";
        ASSERT_TRUE(WritePagerContact(contact, offset, true).ok());
    }
}

TEST_F(DossierSessionTest, ANewAccountIsWrittenOnlyWithAChangeAndIsLockedMeanwhile) {
    EXPECT_EQ(dossier_->OpenNew("12", false, false), TDossierSession::TNewResult::Exists);
    EXPECT_EQ(prompter_.texts.back(), "This account number already exists");
    ASSERT_EQ(dossier_->OpenNew("12", true /*automatic*/, false), TDossierSession::TNewResult::Opened);
    EXPECT_EQ(dossier_->client().Account, "14");
    dossier_->Prepare(TDossierTab::Client);
    EXPECT_EQ(HeldKeys(), std::vector<std::string>{"14"});
    const std::string index = ReadDataFile("CLIENT.MDX");
    EXPECT_TRUE(dossier_->Leave());
    EXPECT_EQ(ReadDataFile("CLIENT.MDX"), index);
    EXPECT_TRUE(HeldKeys().empty());

    ASSERT_EQ(dossier_->OpenNew("A1", false, false), TDossierSession::TNewResult::Opened);
    dossier_->Prepare(TDossierTab::Client);
    dossier_->SetText(TClientField::Name, "Newcomer");
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    EXPECT_TRUE(dossier_->Leave());
    EXPECT_EQ(Stored("A1").ClientName, "Newcomer");
    EXPECT_TRUE(HeldKeys().empty());
}

TEST_F(DossierSessionTest, TheViewerNeitherLocksNorChanges) {
    TClientRecord r = Stored("12");
    r.CurrentPartition = 2;
    dossier_->View(r);
    dossier_->Prepare(TDossierTab::Client);
    EXPECT_TRUE(dossier_->readOnly());
    EXPECT_TRUE(HeldKeys().empty());
    EXPECT_EQ(dossier_->Text(TClientField::PartitionName), "Shop");
    dossier_->SetText(TClientField::Name, "Changed");
    dossier_->SetCity(3);
    dossier_->client().ClientName = "Changed behind its back";
    EXPECT_EQ(dossier_->Text(TClientField::Name), "Changed behind its back");
    EXPECT_FALSE(dossier_->Modified());
    EXPECT_TRUE(dossier_->Leave());
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(Stored("12").ClientName, "Smith");
    EXPECT_EQ(dossier_->GoToAccount(true), TBrowseResult::NoCriterion);
}

TEST_F(DossierSessionTest, AnotherWorkstationSeesTheEditLockUntilTheDossierIsLeft) {
    Open("12");
    const auto as = test::KorvstoreRun::As(test::kOtherStation);
    test::RunResult r = Korvstore({"lock", "test", "CLIENT.LCK", "12"}, as);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find(test::kStation), std::string::npos) << r.err;
    r = Korvstore({"account", "delete", "12"}, as);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("has locked this account on another computer"), std::string::npos) << r.err;
    EXPECT_GE(FindClientRecord("12"), 0);
    // Nor do the driver's schedule and code edits write under it.
    const std::string before = ReadDataFile("CEDULE.CTN") + ReadDataFile("CODE.DAC") + ReadDataFile("CLIENT.MDC");
    for (const std::vector<std::string>& edit :
         {std::vector<std::string>{"schedule", "set", "12", "0", "--period", "1", "--open", "0800", "--enable", "1"},
          std::vector<std::string>{"code", "set", "12", "0", "--row", "4", "--pattern", "E130"}}) {
        r = Korvstore(edit, as);
        EXPECT_EQ(r.exitCode, 1) << edit[0] << ": " << r.out;
        EXPECT_NE(r.err.find("account 12 is locked"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(test::kStation), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadDataFile("CEDULE.CTN") + ReadDataFile("CODE.DAC") + ReadDataFile("CLIENT.MDC"), before);

    // Moving on hands the key over; leaving frees it.
    ASSERT_EQ(dossier_->GoToAccount(true), TBrowseResult::Found);
    EXPECT_EQ(Korvstore({"lock", "test", "CLIENT.LCK", "12"}, as).exitCode, 0);
    EXPECT_EQ(Korvstore({"lock", "test", "CLIENT.LCK", "13"}, as).exitCode, 1);
    EXPECT_TRUE(dossier_->Leave());
    EXPECT_EQ(Korvstore({"lock", "test", "CLIENT.LCK", "13"}, as).exitCode, 0);
    r = Korvstore({"account", "delete", "12"}, as);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FindClientRecord("12"), -1);
}

TEST_F(DossierSessionTest, TheSessionsDestructionFreesItsKey) {
    Open("12");
    EXPECT_EQ(HeldKeys(), std::vector<std::string>{"12"});
    dossier_.reset();
    EXPECT_TRUE(HeldKeys().empty());
}

} // namespace
} // namespace korv
