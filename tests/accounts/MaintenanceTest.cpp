// Account maintenance on a fixture station: delete, renumber and partition moves, what each leaves
// behind, the refusals, and the failures that must leave everything as it was.
#include "accounts/AccountFiles.h"
#include "accounts/AccountMaintenance.h"
#include "accounts/DossierSession.h"
#include "platform/Presence.h"
#include "platform/SharedFile.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/SearchCopies.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "tests/accounts/AccountFixture.h"
#include "tests/util/ChildProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace korv {
namespace {

using platform::Prompter;

// The helpers compare states rather than single values: the store as bytes, the file names of an
// account and the held client locks. A test takes these before an operation and compares them
// afterwards, so a refusal or a failure has to leave the very same bytes and names, and a lock
// left behind shows up as an entry.
class MaintenanceTest : public test::AccountFixture {
protected:
    // The time limit matters when a file is held: such tests pass 100, so that the operation gives
    // up on the busy file soon instead of after the usual 5000 milliseconds.
    TMaintenanceContext Ctx(int waitMs = 5000) { return TMaintenanceContext{session_, config_, {}, {}, waitMs}; }

    // Another station keeps a file open for update (an update open of this process conflicts as one
    // of another station would).
    platform::FileHandle HoldAsOtherStation(const std::string& name) {
        // The returned handle is the hold itself: the file stays busy until the caller closes the
        // handle or lets it go out of scope. The open is checked with EXPECT because a function
        // that returns a value cannot use the ASSERT macros.
        platform::FileHandle h;
        EXPECT_EQ(platform::TryOpenShared(platform::DataPath(name), platform::Access::ReadWrite,
                                          platform::Share::DenyWrite, false, &h),
                  platform::kResultOk)
            << name;
        return h;
    }

    // Searches all the texts shown since the list was last cleared, for a part of a text. A loop
    // has to clear prompter_.texts before its next case, or a message of an earlier case would
    // satisfy the check.
    bool Said(std::string_view text) const {
        for (const std::string& t : prompter_.texts)
            if (t.find(text) != std::string::npos)
                return true;
        return false;
    }

    // The lock table keeps free entries among the held ones, so an empty result here means that no
    // key is held, not that the table has no entries.
    std::vector<TLockEntry> ClientLocks() {
        std::vector<TLockEntry> entries, held;
        ReadLockTable(kClientLockFile, &entries);
        for (const TLockEntry& e : entries)
            if (!e.IsFree())
                held.push_back(e);
        return held;
    }

    // Everything of the store that maintenance may touch, as bytes, to prove that nothing changed; with
    // `recordFiles` false, without the files of the account records themselves (a renumbering taken
    // back leaves a free record and its search copies behind).
    std::string StoreImage(bool recordFiles = true) {
        // The name in front of the bytes keeps the files apart in the image. The first list is
        // compared in both modes, so even a renumbering that was taken back must restore those
        // files exactly.
        std::string image;
        for (const char* f :
             {"CLIENT.MDP", "CODE.DAC", "CODE.FL", "USERID.DAC", "USER.FL", "CEDULE.CTN", "CEDCTR.FL", "GUARDIAN.DAT",
              "AUTOTEST.DAT", "PAGER.DAT", "PAGER.FL", "CO_NOTE.DAC", "NORTH.GRP", "0.OCC", "ARMED.INX"})
            image += std::string(f) + ":" + ReadDataFile(f) + "\n";
        if (recordFiles)
            for (const char* f : {"CLIENT.MDC", "CLIENT.MDX", "NOM.INX", "ADD.INX", "TEL.INX"})
                image += std::string(f) + ":" + ReadDataFile(f) + "\n";
        return image;
    }

    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        // Upper case comes before the sort because it can change the order: '_' sorts after 'B'
        // but before 'b'. The list is taken by value, so the caller's own list stays as it was.
        for (std::string& s : v)
            s = platform::UpperName(s);
        std::sort(v.begin(), v.end());
        return v;
    }
};

// The second number begins with the first: deleting 12 must not touch 120, which a match by the
// beginning of a name or key would do. What belongs to 120 is therefore checked beside what
// belonged to 12.
TEST_F(MaintenanceTest, DeleteLeavesNothingOfTheAccount) {
    const test::FullAccount a = MakeFullAccount("12", "Smith");
    const test::FullAccount b = MakeFullAccount("120", "Jones");
    TArmedValues armedB;
    ReadArmedStates(armedB, "120");
    prompter_.QueueAnswer(Prompter::Answer::Yes);

    const TMaintenanceOutcome done = DeleteAccount("12", Ctx());
    ASSERT_EQ(done.result, TMaintenanceResult::Done) << done.problem.ToString();
    EXPECT_TRUE(done.problem.ok()) << done.problem.ToString();
    EXPECT_TRUE(Said("Are you sure"));
    EXPECT_TRUE(Said("The account is deleted"));

    // No file, index entry, list entry or search copy.
    EXPECT_EQ(FilesNamedAfter("12"), std::vector<std::string>{});
    EXPECT_EQ(FilesNamedAfter("120"), Sorted(test::FullAccountFiles("120")));
    EXPECT_EQ(FindClientRecord("12"), -1);
    EXPECT_FALSE(Contains(ListKeys(kClientListFile), "12"));
    EXPECT_TRUE(Contains(ListKeys(kClientListFile), "120"));
    EXPECT_FALSE(Contains(ListKeys(GroupFileName("NORTH", ".GRP")), "12"));
    EXPECT_TRUE(Contains(ListKeys(GroupFileName("NORTH", ".GRP")), "120"));
    // The name index is addressed by record number: the entry starts at recno times the entry
    // size. The entry of a deleted account keeps its place and is marked in its first two bytes,
    // so the entries behind it do not shift.
    EXPECT_EQ(ReadDataFile("NOM.INX").substr(static_cast<size_t>(a.recno) * kNameIndexEntrySize, 2),
              std::string("\x01\xFE", 2));

    // Every record that hung from it is free again.
    for (int32_t block : a.codeBlocks)
        EXPECT_TRUE(Listed(FreeList(kCodeFreeListFile), block)) << "code block " << block;
    for (int32_t block : a.userBlocks)
        EXPECT_TRUE(Listed(FreeList(kUserFreeListFile), block)) << "user block " << block;
    // The links come from the copy of the record made before the delete, since the account can no
    // longer be found to read them from.
    EXPECT_TRUE(Listed(FreeList(kCodeNoteFreeListFile), a.note));
    EXPECT_TRUE(Listed(FreeList(kScheduleFreeList), a.record.Partitions[2].ScheduleLink));
    EXPECT_TRUE(Listed(FreeList(kAutoTestFreeList), a.record.TestSignalLink));
    EXPECT_TRUE(Listed(FreeList(kPagerFreeList), a.record.NoticeContact));
    EXPECT_TRUE(Listed(FreeList(kGuardTourFreeList), a.record.GuardTourLink));
    TGuardTourRecord tour;
    // Being on the free list is not enough for a guard tour: the record at the old link must also
    // have lost its account number, or it would still read as a tour of account 12.
    int32_t tourLink = a.record.GuardTourLink;
    ReadGuardTour(tour, tourLink);
    EXPECT_TRUE(tour.Account.empty()) << "no phantom rounds for a deleted account";
    TArmedValues armed;
    ReadArmedStates(armed, "12");
    EXPECT_EQ(armed, TArmedValues{});

    // The neighbour is untouched.
    TClientRecord r;
    // The neighbour is read by the record number it had before the delete, which also shows that
    // its record was not moved.
    ASSERT_TRUE(ReadClientRecord(b.recno, r, session_));
    EXPECT_EQ(r.ClientName, "Jones");
    TArmedValues stillB;
    ReadArmedStates(stillB, "120");
    EXPECT_EQ(stillB, armedB);
    EXPECT_TRUE(ClientLocks().empty());
}

// The cases run one after the other on the same account and are all compared with one image taken
// before the first. A case that changed anything would therefore fail its own check and also those
// of the cases after it.
TEST_F(MaintenanceTest, RefusalsChangeNothing) {
    MakeFullAccount("12", "Smith");
    struct Case {
        const char* what;
        std::function<TMaintenanceOutcome()> run;
        TMaintenanceResult result;
        const char* said;
    };
    // A copy of the session, so that Ctx() keeps the unfiltered one. Account 12 belongs to NORTH,
    // so a filter on EAST hides it, and the delete must answer exactly as it does for a number
    // that does not exist.
    Session filtered = session_;
    filtered.groupFilter = "EAST";
    const Case cases[] = {
        {"delete unknown", [&] { return DeleteAccount("77", Ctx()); }, TMaintenanceResult::Unknown,
         "This account number is unknown"},
        {"delete hidden",
         [&] {
             return DeleteAccount("12", TMaintenanceContext{filtered, config_, {}, {}});
         },
         TMaintenanceResult::Unknown, "This account number is unknown"},
        {"delete declined", [&] { return DeleteAccount("12", Ctx()); }, TMaintenanceResult::Declined, "Are you sure"},
        {"renumber unknown", [&] { return ChangeAccountNumber("77", "78", Ctx()); }, TMaintenanceResult::Unknown,
         "This account number is unknown"},
        {"renumber onto itself", [&] { return ChangeAccountNumber("12", "12", Ctx()); }, TMaintenanceResult::Exists,
         "This account number already exists"},
        {"renumber declined", [&] { return ChangeAccountNumber("12", "13", Ctx()); }, TMaintenanceResult::Declined,
         "Change account number 12 To number 13"},
        {"partition out of range", [&] { return ChangePartitionNumber("12", "2", "11", Ctx()); },
         TMaintenanceResult::Invalid, "Invalid number"},
        {"partition not a number", [&] { return ChangePartitionNumber("12", "x", "3", Ctx()); },
         TMaintenanceResult::Invalid, "Invalid number"},
        {"partition onto one with users", [&] { return ChangePartitionNumber("12", "2", "0", Ctx()); },
         TMaintenanceResult::Exists, "This partition number already exists"},
        {"partition onto itself", [&] { return ChangePartitionNumber("12", "2", "2", Ctx()); },
         TMaintenanceResult::Exists, "This partition number already exists"},
        // Partition 1 has no records but a deactivation file of its own (12.Z1).
        {"partition onto one with side files", [&] { return ChangePartitionNumber("12", "2", "1", Ctx()); },
         TMaintenanceResult::Exists, "This partition number already exists"},
        // The account of a partition move is taken as typed: 012 is not account 12.
        {"partition of 012", [&] { return ChangePartitionNumber("012", "2", "3", Ctx()); }, TMaintenanceResult::Unknown,
         "This account number is unknown"},
    };
    const std::string before = StoreImage();
    const std::vector<std::string> files = FilesNamedAfter("12");
    for (const Case& c : cases) {
        prompter_.texts.clear();
        // A No is queued for all cases, although some are refused without using it. What is left
        // is cleared after the run, so that it cannot answer a question of the next case.
        prompter_.QueueAnswer(Prompter::Answer::No);
        const TMaintenanceOutcome o = c.run();
        prompter_.answers.clear();
        EXPECT_EQ(o.result, c.result) << c.what;
        EXPECT_TRUE(Said(c.said)) << c.what << ": " << (prompter_.texts.empty() ? "" : prompter_.texts.back());
        EXPECT_EQ(StoreImage(), before) << c.what;
        EXPECT_EQ(FilesNamedAfter("12"), files) << c.what;
        EXPECT_TRUE(ClientLocks().empty()) << c.what;
    }

    // Another station has the account open, or holds the new number: its holder is named.
    const std::pair<const char*, std::function<TMaintenanceOutcome()>> locked[] = {
        {"12", [&] { return DeleteAccount("12", Ctx()); }},
        {"13", [&] { return ChangeAccountNumber("12", "13", Ctx()); }},
        {"12", [&] { return ChangePartitionNumber("12", "2", "3", Ctx()); }},
    };
    // The key differs from case to case: a renumbering needs the new number as well as the old
    // one, so a lock on 13 stops it although no account 13 exists. A delete and a partition move
    // are stopped by the lock on 12.
    for (const auto& [key, run] : locked) {
        LockAsOther(kClientLockFile, key);
        prompter_.texts.clear();
        EXPECT_EQ(run().result, TMaintenanceResult::Locked) << key;
        EXPECT_TRUE(Said("has locked this account on another computer")) << key;
        EXPECT_TRUE(Said(test::kOtherStation)) << key;
        EXPECT_EQ(StoreImage(), before) << key;
        // The lock was taken in the other station's name, so it is released under that name. The
        // name must be set back before the next case, or the operation would run as the very
        // station that holds the key.
        platform::SetComputerName(std::string_view(test::kOtherStation));
        ReleaseLock(kClientLockFile, key);
        platform::SetComputerName(std::string_view(test::kStation));
    }
    EXPECT_TRUE(ClientLocks().empty());
}

// The held files are an image, a file with another extension and a file in a subfolder. The list
// of names is compared as a whole, so files that were handled before the busy one was met must be
// back in place. The image leaves out the record files because a renumbering that was taken back
// may leave a free record behind.
TEST_F(MaintenanceTest, AHeldFileStopsADeleteOrRenumberBeforeAnythingChanged) {
    MakeFullAccount("12", "Smith");
    const std::string before = StoreImage(false);
    const std::vector<std::string> files = FilesNamedAfter("12");
    for (const char* held : {"12_3.JPG", "12.FUP", "PDF/12.PDF"}) {
        // The handle lives for one pass of the loop, so the file is free again before the next one
        // is held, and both operations of a pass meet the same single obstacle.
        platform::FileHandle h = HoldAsOtherStation(held);
        prompter_.texts.clear();
        prompter_.QueueAnswer(Prompter::Answer::Yes);
        const TMaintenanceOutcome deleted = DeleteAccount("12", Ctx(100));
        EXPECT_EQ(deleted.result, TMaintenanceResult::Failed) << held;
        EXPECT_TRUE(deleted.problem.IsBusy()) << deleted.problem.ToString();
        EXPECT_TRUE(Said("The account is not deleted")) << held;
        EXPECT_TRUE(Said(platform::DataPath(held))) << held;

        // The delete has used up its Yes, so the renumbering needs one of its own. The texts need
        // no clearing in between, as the two failure messages differ.
        prompter_.QueueAnswer(Prompter::Answer::Yes);
        const TMaintenanceOutcome renumbered = ChangeAccountNumber("12", "13", Ctx(100));
        EXPECT_EQ(renumbered.result, TMaintenanceResult::Failed) << held;
        EXPECT_TRUE(Said("The account number is not changed")) << held;

        EXPECT_EQ(FilesNamedAfter("12"), files) << held;
        EXPECT_EQ(FilesNamedAfter("13"), std::vector<std::string>{}) << held;
        EXPECT_GE(FindClientRecord("12"), 0) << held;
        EXPECT_EQ(FindClientRecord("13"), -1) << held;
        EXPECT_TRUE(Contains(ListKeys(GroupFileName("NORTH", ".GRP")), "12")) << held;
        EXPECT_TRUE(ClientLocks().empty()) << held;
        EXPECT_EQ(StoreImage(false), before) << held;
    }
}

TEST_F(MaintenanceTest, RenumberMovesEveryFileRecordAndEventAndKeepsTheNote) {
    test::FullAccount a = MakeFullAccount("12", "Smith");
    // The accounting number is made equal to the account number, so the renumbering has to carry
    // it along to 13. Billing export is switched on so that the change also leaves a line in the
    // customer export file.
    a.record.AccountingNumber = "12";
    a.record.BillingExport = 1;
    a.record.BillingName = "Smith Billing";
    ASSERT_GE(Save(a.record), 0);
    const std::string note = ReadDataFile("12.BNC");
    TArmedValues armed;
    ReadArmedStates(armed, "12");
    std::vector<int32_t> events;
    int count = 0;
    FindAccountEvents(period_, "12", events, count);
    ASSERT_EQ(count, 2);

    prompter_.QueueAnswer(Prompter::Answer::Yes);
    std::vector<std::string> shown;
    TMaintenanceContext ctx = Ctx();
    // The text arrives as a view, so it is copied into a string that lasts beyond the call. The
    // last text reported must be empty, which leaves no progress message standing.
    ctx.progress = [&](std::string_view t) { shown.emplace_back(t); };
    const TMaintenanceOutcome done = ChangeAccountNumber("12", "13", ctx);
    ASSERT_EQ(done.result, TMaintenanceResult::Done) << done.problem.ToString();
    EXPECT_TRUE(done.problem.ok()) << done.problem.ToString();
    EXPECT_TRUE(Said("Change account number 12 To number 13"));
    // This has to be an ASSERT: front() and back() of an empty vector are undefined.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Changing Accounts");
    EXPECT_EQ(shown.back(), "");

    // Files, the note included, under the new number.
    EXPECT_EQ(FilesNamedAfter("12"), std::vector<std::string>{});
    EXPECT_EQ(FilesNamedAfter("13"), Sorted(test::FullAccountFiles("13")));
    EXPECT_EQ(ReadDataFile("13.BNC"), note);
    // The fixture writes a file's first name into it as its content. Finding the old name under
    // the new file name proves that the file itself was moved and not made anew.
    EXPECT_EQ(ReadDataFile("13_3.JPG"), "content of 12_3.JPG");

    // The account, its lists and its billing export.
    EXPECT_EQ(FindClientRecord("12"), -1);
    // The record number is looked up again instead of taken from a.recno, because the account may
    // now be stored in another record. The activity byte further down is read by this number too.
    const int32_t recno = FindClientRecord("13");
    ASSERT_GE(recno, 0);
    TClientRecord r;
    ASSERT_TRUE(ReadClientRecord(recno, r, session_));
    EXPECT_EQ(r.ClientName, "Smith");
    EXPECT_EQ(r.AccountingNumber, "13");
    // The link is the same as before: the code blocks stay where they are and get the new account
    // number written into them. That is why the loops below can read the block numbers noted
    // before the renumbering.
    EXPECT_EQ(r.Partitions[2].FirstCodeBlock, a.record.Partitions[2].FirstCodeBlock);
    EXPECT_TRUE(Contains(ListKeys(kClientListFile), "13"));
    EXPECT_FALSE(Contains(ListKeys(kClientListFile), "12"));
    EXPECT_TRUE(Contains(ListKeys(GroupFileName("NORTH", ".GRP")), "13"));
    EXPECT_FALSE(Contains(ListKeys(GroupFileName("NORTH", ".GRP")), "12"));
    // Opened as binary so that the separator byte is read unchanged. In the expected text the
    // escape \xFE ends at the S of Smith because S is not a hexadecimal digit; a name that begins
    // with A to F would be drawn into the escape and would need a split literal.
    std::ifstream exported(platform::StationPath(kCustomerExportFile), std::ios::binary);
    std::stringstream lines;
    lines << exported.rdbuf();
    EXPECT_NE(lines.str().find("12>13\xFESmith Billing"), std::string::npos) << lines.str();

    // Every record that names the account.
    for (int32_t b : a.codeBlocks) {
        TCodeBlock block;
        ASSERT_TRUE(ReadCodeBlock(b, block));
        EXPECT_EQ(block.Account, "13") << "code block " << b;
    }
    for (int32_t b : a.userBlocks) {
        TUserBlock block;
        ASSERT_TRUE(ReadUserBlock(b, block));
        EXPECT_EQ(block.Account, "13") << "user block " << b;
    }
    TCodeNote codeNote;
    ASSERT_TRUE(ReadCodeNote(codeNote, a.note));
    EXPECT_EQ(codeNote.Account, "13");
    TScheduleRecord schedule;
    ASSERT_TRUE(ReadSchedule(r.Partitions[2].ScheduleLink, schedule, config_));
    EXPECT_EQ(schedule.Account, "13");
    TGuardTourRecord tour;
    int32_t tourLink = r.GuardTourLink;
    ReadGuardTour(tour, tourLink);
    EXPECT_EQ(tour.Account, "13");
    TAutoTestRecord test;
    ASSERT_TRUE(ReadAutoTest(test, r.TestSignalLink));
    EXPECT_EQ(test.Account, "13");
    TPagerRecord contact;
    int32_t offset = r.NoticeContact;
    ASSERT_TRUE(ReadPagerContact(contact, offset));
    EXPECT_EQ(contact.Account, "13");

    // Events of the month (the two, and the renumbering's own), their activity byte, and the armed states.
    count = 0;
    FindAccountEvents(period_, "12", events, count);
    EXPECT_EQ(count, 0);
    FindAccountEvents(period_, "13", events, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(GetAccountActivity(recno, period_), 1);
    TArmedValues moved, left;
    ReadArmedStates(moved, "13");
    ReadArmedStates(left, "12");
    EXPECT_EQ(moved, armed);
    EXPECT_EQ(left, TArmedValues{});
    EXPECT_TRUE(ClientLocks().empty());
}

TEST_F(MaintenanceTest, MovePartitionTakesItsRecordsFilesAndArmedState) {
    test::FullAccount a = MakeFullAccount("12", "Smith");
    TArmedValues armed;
    ReadArmedStates(armed, "12");
    // A condition for the test to mean anything: if partition 2 had the value 0, the later checks
    // that partition 5 has the old value and partition 2 has 0 could pass without any move.
    ASSERT_LT(armed[2], 0);
    prompter_.QueueAnswer(Prompter::Answer::Yes);

    // The blank before the 2 is intended: a partition number is accepted with a leading space,
    // whereas the account number of a partition move is taken exactly as typed.
    const TMaintenanceOutcome done = ChangePartitionNumber("12", " 2", "5", Ctx());
    ASSERT_EQ(done.result, TMaintenanceResult::Done) << done.problem.ToString();

    TClientRecord r;
    ASSERT_TRUE(ReadClientRecord(a.recno, r, session_));
    const TPartitionBlock& moved = r.Partitions[5];
    EXPECT_EQ(moved.PartitionName, "Shop");
    EXPECT_EQ(moved.ScheduleLink, a.record.Partitions[2].ScheduleLink);
    EXPECT_EQ(moved.FirstCodeBlock, a.record.Partitions[2].FirstCodeBlock);
    EXPECT_EQ(moved.FirstUserBlock, a.record.Partitions[2].FirstUserBlock);
    // The old block must give up its links. If it kept them, two partitions would point at the
    // same schedule, code and user records, and a change or delete of one would reach into the
    // other. The value for no link is -1, as 0 could be a record.
    const TPartitionBlock& old = r.Partitions[2];
    EXPECT_TRUE(old.PartitionName.empty());
    EXPECT_EQ(old.ScheduleLink, -1);
    EXPECT_EQ(old.FirstCodeBlock, -1);
    EXPECT_EQ(old.FirstUserBlock, -1);
    EXPECT_EQ(old.Reserved209, -1);
    EXPECT_EQ(old.Reserved219, -1);

    TCodeBlock codes;
    ASSERT_TRUE(ReadCodeBlock(moved.FirstCodeBlock, codes));
    EXPECT_EQ(codes.Partition, 5);
    TUserBlock users;
    ASSERT_TRUE(ReadUserBlock(moved.FirstUserBlock, users));
    EXPECT_EQ(users.Partition, 5);
    TScheduleRecord schedule;
    ASSERT_TRUE(ReadSchedule(moved.ScheduleLink, schedule, config_));
    EXPECT_EQ(schedule.Partition, 5);

    // The closing delay and the temporary marker of partition 2 are partition 5's now; partition 1's
    // deactivation stays.
    const std::vector<std::string> expected = {"12.BNC", "12.FUP", "12.J5", "12.P0",    "12.PDF",  "12.R0",
                                               "12.R5",  "12.TXT", "12.Z1", "12_1.JPG", "12_3.JPG"};
    // The folder is cut off before the sort, as it would change the order: in "PDF/12.PDF" the
    // slash is at 3, so the name starts at 4 and is "12.PDF". A name without a slash is kept from
    // position 0.
    std::vector<std::string> names;
    for (std::string f : FilesNamedAfter("12"))
        names.push_back(f.substr(f.rfind('/') == std::string::npos ? 0 : f.rfind('/') + 1));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    TArmedValues now;
    ReadArmedStates(now, "12");
    EXPECT_EQ(now[5], armed[2]);
    EXPECT_EQ(now[2], 0);
    EXPECT_EQ(now[0], armed[0]);
    EXPECT_TRUE(ClientLocks().empty());
}

// Runs `action` at the first wait it is told of (a file another station holds), then waits on.
class TOnFirstWait final : public platform::WaitReporter {
public:
    explicit TOnFirstWait(std::function<void()> action) : action_(std::move(action)) {}
    bool KeepWaiting(const platform::WaitInfo&) override {
        // The action is taken out of the member before it is run. It works on the store itself and
        // may have to wait there; such a wait would come back to this reporter and, were the
        // member still set, start the action a second time.
        if (action_)
            std::exchange(action_, nullptr)();
        return true;
    }
    // A delay of 0 asks for the report as soon as a wait begins, so that the action does not
    // depend on how long the wait lasts.
    int64_t FirstReportMillis(platform::WaitInfo::Reason) const override { return 0; }
    void ShowReindexPanel(int, int) override {}
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}

private:
    std::function<void()> action_;
};

// Another station saves the account just before the key is taken here (while the lock table is
// busy): the operation works on the record as saved, not on the one read before.
TEST_F(MaintenanceTest, TheAccountIsReadAgainOnceItsKeyIsHeld) {
    // The course of a case: the account is stored as "Smith", the lock table is held, and the
    // operation gets stuck on taking its key. At that moment the reporter saves "Smith & Co" and
    // frees the table. An operation that went on with a record read earlier would write "Smith"
    // back, so the name found at the end tells which record it used.
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* account; // where the name is stored afterwards
    };
    TDossierSession dossier(session_, [this] { return std::make_shared<const TCompanyConfig>(config_); });
    const Case cases[] = {
        {"move partition",
         [&] {
             prompter_.QueueAnswer(Prompter::Answer::Yes);
             EXPECT_EQ(ChangePartitionNumber("12", "2", "5", Ctx()).result, TMaintenanceResult::Done);
         },
         "12"},
        {"renumber",
         [&] {
             prompter_.QueueAnswer(Prompter::Answer::Yes);
             EXPECT_EQ(ChangeAccountNumber("12", "13", Ctx()).result, TMaintenanceResult::Done);
         },
         "13"},
        {"open in the dossier",
         [&] {
             ASSERT_EQ(dossier.Find({"12", "", "", "", ""}), TBrowseResult::Found);
             EXPECT_EQ(dossier.client().ClientName, "Smith & Co");
             dossier.Close();
         },
         "12"},
    };
    for (const Case& c : cases) {
        MakeFullAccount("12", "Smith");
        // Taking and freeing the key once makes sure that there is a lock table on disk for the
        // next line to open and hold.
        ASSERT_TRUE(AcquireLock(kClientLockFile, "12", TLockOwner::Station()));
        ReleaseLock(kClientLockFile, "12");
        platform::FileHandle table = HoldAsOtherStation(std::string(kClientLockFile));
        TOnFirstWait renamed([&] {
            TClientRecord r;
            int32_t recno = -1;
            LoadClient("12", recno, r, session_);
            r.ClientName = "Smith & Co";
            EXPECT_GE(Save(r), 0);
            // Without this close the operation would go on waiting for the table until its time
            // ran out.
            table.Close();
        });
        {
            // The reporter is in place just for the operation under test. The block ends before
            // the checks and the clean-up, whose own waits are none of its business.
            platform::ScopedWaitReporter waits(renamed);
            c.run();
        }
        TClientRecord r;
        int32_t recno = -1;
        LoadClient(c.account, recno, r, session_);
        EXPECT_EQ(r.ClientName, "Smith & Co") << c.what;
        EXPECT_TRUE(ClientLocks().empty()) << c.what;
        // The account is under 13 after the renumbering and under 12 after the other cases.
        // Whichever exists is deleted, so that the next case can make account 12 afresh.
        for (const char* n : {"12", "13"})
            if (FindClientRecord(n) >= 0) {
                prompter_.QueueAnswer(Prompter::Answer::Yes);
                ASSERT_EQ(DeleteAccount(n, Ctx()).result, TMaintenanceResult::Done) << c.what;
            }
    }
}

// A file move never replaces a file already there: the whole move is taken back instead.
TEST_F(MaintenanceTest, AFileMoveNeverReplacesAFileOfTheTarget) {
    MakeFullAccount("12", "Smith");
    WriteDataFile("12.Z2", "content of 12.Z2");
    std::vector<TFileMove> moved;
    // The first move, 12.R2 to 12.R1, has a free target; the second meets 12.Z1, which the account
    // already has. The call must then undo the first move too: 12.R2 is back, 12.R1 is gone, and
    // the list of moves made is empty.
    const Status s = MoveAccountFiles({"12.R2", "12.Z2"}, {"12.R1", "12.Z1"}, 100, &moved);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find(platform::DataPath("12.Z1")), std::string::npos) << s.message();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(ReadDataFile("12.Z1"), "content of 12.Z1");
    EXPECT_EQ(ReadDataFile("12.Z2"), "content of 12.Z2");
    EXPECT_EQ(ReadDataFile("12.R2"), "content of 12.R2");
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("12.R1")));
}

// The commands form a sequence, each working on what the ones before it left, so their order
// matters. A renumbering finds account 12 when given 012, but a partition move does not find 13
// when given 013. The exit code is 0 when done, 1 when the operation refuses and 2 for an argument
// of the wrong form, as in 1G, where G is not a hexadecimal digit.
TEST_F(MaintenanceTest, TheStoreDriverRunsTheSameOperations) {
    MakeFullAccount("12", "Smith");
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* out; // on standard output, or standard error when the command fails
    };
    const Case cases[] = {
        {{"account", "renumber", "012", "13"}, 0, "account 12 is now 13\n"},
        {{"account", "renumber", "13", "13"}, 1, "This account number already exists"},
        {{"account", "renumber", "13", "1G"}, 2, "OLD and NEW must be 1 to 10 hexadecimal digits"},
        {{"account", "move-partition", "13", "2", "5"}, 0, "account 13: partition 2 moved to 5\n"},
        {{"account", "move-partition", "13", "5", "11"}, 1, "Invalid number"},
        {{"account", "move-partition", "013", "5", "6"}, 1, "This account number is unknown"},
        {{"account", "delete", "13"}, 0, "account 13 deleted\n"},
        {{"account", "delete", "13"}, 1, "This account number is unknown"},
    };
    for (const Case& c : cases) {
        const test::RunResult r = Korvstore(c.args, test::KorvstoreRun::As(test::kStation));
        EXPECT_EQ(r.exitCode, c.exit) << c.args[1] << " " << c.args[2] << ": " << r.err;
        // On success the whole output must match. On failure the message need just occur in the
        // error output, which may hold more around it.
        if (c.exit == 0) {
            EXPECT_EQ(r.out, c.out) << c.args[1];
        } else {
            EXPECT_NE(r.err.find(c.out), std::string::npos) << c.args[1] << ": " << r.err;
        }
    }
    EXPECT_EQ(FilesNamedAfter("12"), std::vector<std::string>{});
    EXPECT_EQ(FilesNamedAfter("13"), std::vector<std::string>{});
    EXPECT_EQ(CountClients(), 0);
}

// A driver verb that holds an account key while it works (here waiting for a file another station
// has open) shows this computer's presence all the while, so that no other station takes it for a
// stopped computer and frees its key.
TEST_F(MaintenanceTest, TheStoreDriverHoldsItsPresenceWithItsKeys) {
    MakeFullAccount("12", "Smith");
    // The held file keeps the delete from finishing, which gives the test time to look at the
    // driver while it has its key.
    platform::FileHandle held = HoldAsOtherStation("12.FUP");
    test::ChildProgram driver;
    ASSERT_TRUE(driver.Start(test::ToolPath("korvstore"),
                             {"--data-root", root_, "--computer", "DRIVER", "account", "delete", "12"}));
    auto holdsKey = [&] {
        const std::vector<TLockEntry> locks = ClientLocks();
        return locks.size() == 1 && locks[0].computerName == "DRIVER" && locks[0].key == "12";
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    // The driver is a process of its own, so its lock is polled for, up to four seconds. The loop
    // also ends when the time is up, hence the check after it.
    while (!holdsKey() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(holdsKey()) << driver.err();
    // This must be asked before the file is released, since the driver could finish and take back
    // its presence right after that.
    EXPECT_EQ(platform::ComputerPresence("DRIVER"), platform::PresenceState::Present);
    held.Close();
    EXPECT_EQ(driver.ReadLine(5000), "account 12 deleted");
    EXPECT_EQ(driver.Finish(5000), 0) << driver.err();
    // Asked after Finish has seen the driver end; while it still ran, its presence could rightly
    // be there.
    EXPECT_EQ(platform::ComputerPresence("DRIVER"), platform::PresenceState::Absent);
    EXPECT_TRUE(ClientLocks().empty());
}

} // namespace
} // namespace korv
