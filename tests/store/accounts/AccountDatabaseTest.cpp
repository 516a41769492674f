// The account database and its indexes on a fresh data folder, byte for byte.
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/base/CodePage.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"
#include "store/base/LockFiles.h"
#include "store/base/ShownText.h"
#include "store/base/SortedLists.h"
#include "tests/util/Accounts.h"
#include "tests/util/FileUseWatch.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace korv {
namespace {

// One fixed-size entry: a short string of capacity size - 1.
std::string Entry(std::string_view text, int size) {
    std::string e(static_cast<size_t>(size), '\0');
    codec::PutShortString(reinterpret_cast<uint8_t*>(e.data()), size - 1, text);
    return e;
}

std::string Entries(std::initializer_list<std::string_view> texts, int size) {
    std::string out;
    for (auto t : texts)
        out += Entry(t, size);
    return out;
}

const std::string kMark = "\xFE";

// What the reindex shows on its progress panel.
class PanelRecorder final : public platform::WaitReporter {
public:
    void ShowReindexPanel(int max, int) override {
        ++shown;
        maximum = max;
    }
    void StepReindexPanel(int delta) override { steps += delta; }
    void CloseReindexPanel() override { ++closed; }
    bool KeepWaiting(const platform::WaitInfo&) override { return true; }
    int shown = 0, closed = 0, maximum = -1, steps = 0;
};

class AccountDatabaseTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        services_.services.waits = &panel_;
    }
    void TearDown() override { TempDataRoot::TearDown(); }

    int32_t Add(std::string_view account, std::string_view name, std::string_view phone = {},
                std::string_view address = {}, int phonePartition = 0) {
        TClientRecord r;
        r.Account = account;
        r.ClientName = name;
        r.ClientAddress1 = address;
        r.Partitions[phonePartition].PartitionPhone1 = phone;
        return test::SaveClientNumber(r, session_);
    }

    TClientRecord Read(int32_t recno) {
        TClientRecord r;
        EXPECT_TRUE(ReadClientRecord(recno, r, session_)) << "record " << recno;
        return r;
    }

    // Every index file, compared with what it must hold.
    void ExpectIndexes(std::initializer_list<std::string_view> mdx, std::initializer_list<std::string_view> mdp,
                       std::initializer_list<std::string_view> nom, std::initializer_list<std::string_view> tel,
                       std::initializer_list<std::string_view> add) {
        EXPECT_EQ(ReadDataFile("CLIENT.MDX"), Entries(mdx, 11));
        EXPECT_EQ(ReadDataFile("CLIENT.MDP"), Entries(mdp, 11));
        EXPECT_EQ(ReadDataFile("NOM.INX"), Entries(nom, 41));
        EXPECT_EQ(ReadDataFile("TEL.INX"), Entries(tel, 21));
        EXPECT_EQ(ReadDataFile("ADD.INX"), Entries(add, 31));
    }

    // Accounts 1 and 2 stored and reindexed: the index files as a reindex makes them.
    std::map<std::string, std::string> TwoAccountsReindexed() {
        Add("1", "Kept", "555", "Road");
        Add("2", "Also", "556", "Lane");
        EXPECT_TRUE(ReindexClients().ok());
        std::map<std::string, std::string> complete;
        for (const char* n : {"CLIENT.MDX", "CLIENT.MDP", "NOM.INX", "TEL.INX", "ADD.INX"})
            complete[n] = ReadDataFile(n);
        return complete;
    }

    PanelRecorder panel_;

    Session session_; // the login whose visibility rules the reads apply; nobody by default
};

TEST_F(AccountDatabaseTest, AddEditDeleteAndReindexKeepEveryIndexFile) {
    // "\xE9" is e-acute in the station's code page (Windows-1252): the copies fold it.
    EXPECT_EQ(Add("7", "Smith", "(514) 555-1212", "1 Main St."), 0);
    EXPECT_EQ(Add("12", "Joe Dupr\xE9"), 1);
    EXPECT_EQ(Add("0A0", "O'Neil-Brown", "555.1234", {}, 2), 2); // stored as A0
    ExpectIndexes({"7", "12", "A0"}, {"7", "12", "A0"}, {"SMITH", "JOEDUPRE", "O'NEILBROWN"},
                  {"5145551212", "", "5551234"}, {"1MAINST", "", ""});
    EXPECT_EQ(ReadDataFile("CLI_BIN.MDA"), std::string(3, '\0'));
    EXPECT_EQ(std::filesystem::file_size(platform::DataPath("CLIENT.MDC")), 3u * kClientRecordSize);

    // Edit: same record, new copies.
    TClientRecord r = Read(1);
    r.ClientName = "Joe Smithers";
    EXPECT_EQ(test::SaveClientNumber(r, session_), 1);
    ExpectIndexes({"7", "12", "A0"}, {"7", "12", "A0"}, {"SMITH", "JOESMITHERS", "O'NEILBROWN"},
                  {"5145551212", "", "5551234"}, {"1MAINST", "", ""});

    // Delete: entry freed, copies marked, the record keeps its data but the account.
    r = Read(0);
    EXPECT_EQ(test::DeleteClientNumber(r), 0);
    ExpectIndexes({"", "12", "A0"}, {"12", "A0"}, {kMark, "JOESMITHERS", "O'NEILBROWN"}, {kMark, "", "5551234"},
                  {kMark, "", ""});
    TClientRecord gone = Read(0);
    EXPECT_EQ(gone.Account, "");
    EXPECT_EQ(gone.ClientName, "Smith");
    EXPECT_EQ(FindClientRecord("7"), -1);

    // A new account takes the freed record.
    EXPECT_EQ(Add("5", "Brown"), 0);
    ExpectIndexes({"5", "12", "A0"}, {"5", "12", "A0"}, {"BROWN", "JOESMITHERS", "O'NEILBROWN"}, {"", "", "5551234"},
                  {"", "", ""});
    r = Read(0);
    EXPECT_EQ(test::DeleteClientNumber(r), 0);

    // Reindex: rebuilt from CLIENT.MDC; telephone 1 of partition 0 only; deleted records marked.
    ASSERT_TRUE(ReindexClients().ok());
    ExpectIndexes({"", "12", "A0"}, {"12", "A0"}, {kMark, "JOESMITHERS", "O'NEILBROWN"}, {kMark, "", ""},
                  {kMark, "", ""});
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("PROGRESS.LCK")));
    EXPECT_FALSE(OwnReindexRunning());
    EXPECT_FALSE(IsLockHeld(kGeneralLockFile, kLockKeyReindex));
    std::vector<TLockEntry> locks;
    ReadLockTable(kGeneralLockFile, &locks);
    for (const auto& e : locks)
        EXPECT_TRUE(e.IsFree()) << e.key;
}

TEST_F(AccountDatabaseTest, NewAccountTakesFirstBlankEntry) {
    std::string mdx;
    for (int i = 0; i < 10; ++i)
        mdx += Entry(i == 3 ? "" : std::to_string(100 + i), 11);
    WriteDataFile("CLIENT.MDX", mdx);
    EXPECT_EQ(Add("55", "New"), 3);
    EXPECT_EQ(ReadDataFile("CLIENT.MDX").substr(3 * 11, 11), Entry("55", 11));
    EXPECT_EQ(Add("56", "Next"), 10);
    int32_t freeSlot = -1;
    EXPECT_EQ(FindClientRecordAndSlot("109", freeSlot), 9);
    EXPECT_EQ(freeSlot, 11); // no blank before it: the entry count
}

TEST_F(AccountDatabaseTest, LeadingZerosGoBeforeEveryIndexEntry) {
    EXPECT_EQ(Add("007", "Smith"), 0);
    TClientRecord r = Read(0);
    EXPECT_EQ(r.Account, "7");
    EXPECT_EQ(ReadDataFile("CLIENT.MDX"), Entry("7", 11));
    EXPECT_EQ(ReadDataFile("CLIENT.MDP"), Entry("7", 11));
    // Saving it again under the typed form finds the same record.
    r.Account = "0007";
    EXPECT_EQ(test::SaveClientNumber(r, session_), 0);
    EXPECT_EQ(CountClients(), 1);
    // "0" stays "0"; an empty account is never saved.
    EXPECT_EQ(Add("000", "Station"), 1);
    EXPECT_EQ(Read(1).Account, "0");
    EXPECT_EQ(Add("", "Nobody"), -1);
}

TEST_F(AccountDatabaseTest, SaveStampsOperatorAndTime) {
    clock_.Set({2004, 3, 7, 13, 45, 59});
    Add("1", "A");
    TClientRecord r = Read(0);
    TDateRec d;
    TTimeRec t;
    UnpackDateTime(d, t, r.LastSaved);
    EXPECT_EQ(d, (TDateRec{2004, 3, 7, 0}));
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 45);
    EXPECT_EQ(t.second, 56);
    EXPECT_EQ(r.LastSavedBy, 0xFF); // nobody logged in
    EXPECT_EQ(r.CurrentPartition, 0);
    EXPECT_EQ(r.LoadedFlag, 1);
}

// A writer that set one field or link on a copy read earlier: what another station saved meanwhile
// in the record's other fields stays, and the indexes follow the record as written.
TEST_F(AccountDatabaseTest, AMergedSaveWritesOnlyWhatItPutsIntoTheRecordAsItStands) {
    struct Case {
        const char* writer;
        std::function<Status(TClientRecord*)> put;
        std::function<void(const TClientRecord&)> check;
    } cases[] = {
        {"a contact link",
         [](TClientRecord* r) {
             r->NoticeContact = 42;
             return Status::OK();
         },
         [](const TClientRecord& r) { EXPECT_EQ(r.NoticeContact, 42); }},
        {"a partition's schedule link",
         [](TClientRecord* r) {
             r->Partitions[3].ScheduleLink = 7;
             return Status::OK();
         },
         [](const TClientRecord& r) { EXPECT_EQ(r.Partitions[3].ScheduleLink, 7); }},
        {"a replaced name",
         [](TClientRecord* r) {
             r->ClientName = "Given";
             return Status::OK();
         },
         [](const TClientRecord& r) { EXPECT_EQ(r.ClientName.str(), "Given"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        const int32_t recno = Add("77", "Old name", "555 0000", "1 Old Road");
        TClientRecord stale = Read(recno);
        // Another station saves the account meanwhile.
        TClientRecord theirs = Read(recno);
        theirs.ClientAddress1 = "9 New Road";
        theirs.Partitions[0].PartitionPhone1 = "555 9999";
        ASSERT_TRUE(SaveClient(theirs, session_).ok());

        (void)c.put(&stale);
        int32_t written = -1;
        ASSERT_TRUE(SaveClientMerged(stale, c.put, session_, &written).ok());
        EXPECT_EQ(written, recno);
        const TClientRecord now = Read(recno);
        c.check(now);
        EXPECT_EQ(now.ClientAddress1.str(), "9 New Road");
        EXPECT_EQ(now.Partitions[0].PartitionPhone1.str(), "555 9999");
        EXPECT_TRUE(stale == now) << "the caller holds the record as written";
        EXPECT_EQ(ReadDataFile("ADD.INX"), Entry("9NEWROAD", 31)) << "the search copy of the address as written";

        // Refused, nothing is written.
        const std::string before = ReadDataFile("CLIENT.MDC");
        EXPECT_FALSE(SaveClientMerged(
                         stale, [](TClientRecord*) { return Status::InvalidArgument("no"); }, session_)
                         .ok());
        EXPECT_EQ(ReadDataFile("CLIENT.MDC"), before);
        TClientRecord gone = now;
        ASSERT_TRUE(DeleteClient(gone).ok());
    }
}

TEST_F(AccountDatabaseTest, GroupFilterHidesRecordsAndTheirData) {
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    TClientRecord r;
    r.Account = "10";
    r.ClientName = "Member";
    ASSERT_TRUE(AddClientToGroup("NORTH", &r.GroupSlots, "10"));
    ASSERT_EQ(test::SaveClientNumber(r, session_), 0);
    r = TClientRecord{};
    r.Account = "11";
    r.ClientName = "Outsider";
    r.LoadedFlag = 1;
    ASSERT_EQ(test::SaveClientNumber(r, session_), 1);

    session_.groupFilter = "NORTH";
    TClientRecord seen;
    EXPECT_TRUE(ReadClientRecord(0, seen, session_));
    EXPECT_EQ(seen.LoadedFlag, 1);
    TClientRecord hidden;
    hidden.CurrentPartition = 4;
    EXPECT_FALSE(ReadClientRecord(1, hidden, session_));
    EXPECT_EQ(hidden.LoadedFlag, 0); // whatever the stored byte was
    EXPECT_EQ(hidden.Account, "11");
    EXPECT_EQ(hidden.ClientName, ""); // nothing of a hidden account reaches the caller
    EXPECT_EQ(hidden.CurrentPartition, 0);

    int32_t recno = -5;
    LoadClient("11", recno, hidden, session_);
    EXPECT_EQ(recno, 1);
    EXPECT_EQ(hidden.LoadedFlag, 0);

    // The installer rule hides even accounts the group filter lets through: an installer login
    // without a group sees none.
    session_.groupFilter.clear();
    session_.installerLogin = kInstallerNotFound;
    EXPECT_FALSE(ReadClientRecord(0, seen, session_));
    session_.installerLogin = kNoInstaller;
    EXPECT_TRUE(ReadClientRecord(1, seen, session_));

    // Out of range.
    EXPECT_FALSE(ReadClientRecord(-1, seen, session_));
    EXPECT_FALSE(ReadClientRecord(2, seen, session_));
}

// The station's own reads (the event intake) see every account whoever is logged in, and leave
// the login's restrictions in place for the operator's reads.
TEST_F(AccountDatabaseTest, UnfilteredReadsIgnoreGroupFilterAndInstallerRule) {
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    TClientRecord r;
    r.Account = "11";
    r.ClientName = "Outsider";
    ASSERT_EQ(test::SaveClientNumber(r, session_), 0);

    session_.groupFilter = "NORTH";
    session_.installerLogin = 7;
    TClientRecord seen;
    EXPECT_TRUE(ReadClientRecord(0, seen, Session::Station()));
    EXPECT_EQ(seen.LoadedFlag, 1);
    EXPECT_EQ(seen.ClientName, "Outsider");
    int32_t recno = -5;
    TClientRecord loaded;
    LoadClient("11", recno, loaded, Session::Station());
    EXPECT_EQ(recno, 0);
    EXPECT_EQ(loaded.LoadedFlag, 1);
    EXPECT_EQ(loaded.ClientName, "Outsider");

    EXPECT_EQ(session_.groupFilter, "NORTH");
    TClientRecord hidden;
    EXPECT_FALSE(ReadClientRecord(0, hidden, session_));
    LoadClient("11", recno, hidden, session_);
    EXPECT_EQ(hidden.LoadedFlag, 0);
    EXPECT_EQ(hidden.ClientName, "");
    EXPECT_FALSE(ReadClientRecord(1, seen, Session::Station())); // out of range all the same
}

TEST_F(AccountDatabaseTest, LoadClientNewNumbersAndDroppedGroups) {
    Add("100", "A");
    Add("101", "B");
    TClientRecord r;
    r.ClientName = "left over";
    int32_t recno = 42;
    LoadClient("-100", recno, r, session_);
    EXPECT_EQ(r.Account, "102");
    EXPECT_EQ(r.ClientName, "");
    EXPECT_EQ(recno, 42);

    LoadClient("555", recno, r, session_);
    EXPECT_EQ(recno, -1);
    EXPECT_EQ(r.Account, "555");

    // A group whose member list is gone leaves the account's slots at its next load.
    ASSERT_TRUE(CreateGroup("GONE").ok());
    ASSERT_TRUE(CreateGroup("KEPT").ok());
    LoadClient("100", recno, r, session_);
    ASSERT_TRUE(AddClientToGroup("GONE", &r.GroupSlots, "100"));
    ASSERT_TRUE(AddClientToGroup("KEPT", &r.GroupSlots, "100"));
    ASSERT_EQ(test::SaveClientNumber(r, session_), 0);
    ASSERT_TRUE(DeleteGroup("GONE").ok());
    LoadClient("100", recno, r, session_);
    EXPECT_EQ(recno, 0);
    EXPECT_EQ(r.LoadedFlag, 1);
    EXPECT_TRUE(r.GroupSlots.IsEmpty(0));
    EXPECT_EQ(r.GroupSlots.Slot(1), "KEPT");
}

// The head of an account is what LoadClient gives of the same fields, and its record loaded among
// many is what LoadClient gives, whatever the account: seen, in a group whose list is gone, hidden
// from the session, missing, or its record holding another account; one by one, or many together
// (their reads made together within a batch).
TEST_F(AccountDatabaseTest, AnAccountsHeadAndRecordLoadedTogetherAreWhatLoadClientGives) {
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    ASSERT_TRUE(CreateGroup("GONE").ok());
    TClientRecord r;
    r.Account = "10";
    r.ClientName = "Member";
    r.AccountingNumber = "G-77";
    r.ClientInstaller = 3;
    ASSERT_TRUE(AddClientToGroup("GONE", &r.GroupSlots, "10"));
    ASSERT_TRUE(AddClientToGroup("NORTH", &r.GroupSlots, "10"));
    ASSERT_EQ(test::SaveClientNumber(r, session_), 0);
    Add("11", "Outsider");
    Add("12", "Moved");
    ASSERT_TRUE(DeleteGroup("GONE").ok());
    std::string records = ReadDataFile("CLIENT.MDC");
    records.replace(2 * kClientRecordSize + 1, 3,
                    "\x02"
                    "13");
    WriteDataFile("CLIENT.MDC", records);

    const std::vector<std::string> accounts = {"10", "11", "12", "99", "11"};
    for (const char* filter : {"", "NORTH"}) {
        session_.groupFilter = filter;
        std::vector<TClientRecord> wholes(accounts.size());
        std::vector<int32_t> recnos(accounts.size(), -5);
        for (size_t i = 0; i < accounts.size(); ++i)
            LoadClient(accounts[i], recnos[i], wholes[i], session_);
        auto expectSame = [&](size_t i, const TClientHead& head, int32_t recno) {
            SCOPED_TRACE(accounts[i] + " filter " + filter);
            const TClientRecord& whole = wholes[i];
            EXPECT_EQ(recno, recnos[i]);
            EXPECT_EQ(head.LoadedFlag, whole.LoadedFlag);
            EXPECT_EQ(head.Account, whole.Account);
            EXPECT_EQ(head.ClientName, whole.ClientName);
            EXPECT_EQ(head.AccountingNumber, whole.AccountingNumber);
            EXPECT_EQ(head.ClientInstaller, whole.ClientInstaller);
            EXPECT_EQ(head.GroupSlots, whole.GroupSlots);
        };
        for (size_t i = 0; i < accounts.size(); ++i) {
            TClientHead head;
            head.ClientName = "left over";
            int32_t recno = -5;
            LoadClientHead(accounts[i], recno, head, session_);
            expectSame(i, head, recno);
        }
        for (bool inBatch : {false, true}) {
            std::optional<TFileBatch> batch;
            if (inBatch)
                batch.emplace();
            const std::vector<TLoadedClientHead> heads = LoadClientHeads(accounts, session_);
            ASSERT_EQ(heads.size(), accounts.size());
            for (size_t i = 0; i < accounts.size(); ++i)
                expectSame(i, heads[i].head, heads[i].recno);
            const std::vector<TLoadedClient> loaded = LoadClients(accounts, session_);
            ASSERT_EQ(loaded.size(), accounts.size());
            for (size_t i = 0; i < accounts.size(); ++i) {
                SCOPED_TRACE(accounts[i] + " filter " + filter + (inBatch ? " in a batch" : ""));
                EXPECT_EQ(loaded[i].recno, recnos[i]);
                ASSERT_TRUE(loaded[i].record);
                EXPECT_TRUE(*loaded[i].record == wholes[i]);
            }
        }
    }
}

TEST_F(AccountDatabaseTest, CountsHighestAndNextFree) {
    EXPECT_EQ(CountClients(), 0);
    std::string highest = "x";
    ReadHighestAccount(highest);
    EXPECT_EQ(highest, "");
    for (auto a : {"9", "A", "10", "FF"})
        Add(a, "n");
    EXPECT_EQ(CountClients(), 4);
    ReadHighestAccount(highest);
    EXPECT_EQ(highest, "FF");
    std::string next = "9";
    NextFreeAccount(next);
    EXPECT_EQ(next, "B");
    next = "FF";
    NextFreeAccount(next);
    EXPECT_EQ(next, "100");
}

TEST_F(AccountDatabaseTest, DeleteRemovesMembershipsAndNoteFile) {
    ASSERT_TRUE(CreateGroup("SOUTH").ok());
    int32_t recno = -1;
    TClientRecord r;
    LoadClient("20", recno, r, session_);
    r.ClientName = "Leaving";
    ASSERT_TRUE(AddClientToGroup("SOUTH", &r.GroupSlots, "20"));
    ASSERT_EQ(test::SaveClientNumber(r, session_), 0);
    WriteDataFile("20.BNC", "note");
    ASSERT_TRUE(SetClientInactive(0).ok());

    EXPECT_EQ(test::DeleteClientNumber(r), 0);
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("20.BNC")));
    std::vector<std::string> members;
    ASSERT_TRUE(ReadSortedList("\\KORV\\SOUTH.GRP", &members));
    EXPECT_TRUE(members.empty());
    TClientRecord onDisk = Read(0);
    EXPECT_EQ(onDisk.Account, "");
    EXPECT_EQ(onDisk.GroupSlots.Slot(0), "SOUTH"); // the rest stays on disk
    EXPECT_EQ(IsClientInactive(0), 1);             // untouched by the deletion...
    EXPECT_EQ(Add("21", "Arriving"), 0);
    EXPECT_EQ(IsClientInactive(0), 0); // ...and cleared when a new account takes the number

    // An account that is not there deletes nothing.
    TClientRecord ghost;
    ghost.Account = "999";
    EXPECT_EQ(test::DeleteClientNumber(ghost), -1);
    EXPECT_EQ(ReadDataFile("CLIENT.MDX"), Entry("21", 11));
}

TEST_F(AccountDatabaseTest, BrowsingSkipsInactiveAndRepairsTheList) {
    for (auto a : {"1", "2", "3", "4"})
        Add(a, std::string("N") + a);
    ASSERT_TRUE(SetClientInactive(FindClientRecord("2")).ok());
    // A list key without an index entry.
    ASSERT_TRUE(SortedListInsert(kClientListFile, "25").ok());

    TClientRecord r;
    int32_t position = -1, recno = -1;
    std::vector<std::string> seen;
    while (ReadNextClient(r, position, recno, session_)) {
        seen.push_back(r.Account.str());
        EXPECT_EQ(FindClientRecord(r.Account.view()), recno);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "3", "4"}));
    std::vector<std::string> list;
    ReadSortedList(kClientListFile, &list);
    EXPECT_EQ(list, (std::vector<std::string>{"1", "2", "3", "4"})); // 25 removed on the way

    ASSERT_TRUE(SortedListInsert(kClientListFile, "35").ok());
    r = Read(FindClientRecord("4"));
    position = -1;
    seen.clear();
    while (ReadPreviousClient(r, position, session_))
        seen.push_back(r.Account.str());
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "1"}));

    // From an account that is not in the list, backwards starts with the one just below it.
    r = TClientRecord{};
    r.Account = "39";
    position = -1;
    ASSERT_TRUE(ReadPreviousClient(r, position, session_));
    EXPECT_EQ(r.Account, "4");
}

TEST_F(AccountDatabaseTest, BrowsingNeverPrunesAgainstAnUnreadableIndex) {
    Add("1", "A");
    Add("2", "B");
    std::filesystem::remove(platform::DataPath("CLIENT.MDX"));
    TClientRecord r;
    int32_t position = -1, recno = -1;
    EXPECT_FALSE(ReadNextClient(r, position, recno, session_));
    EXPECT_EQ(ReadDataFile("CLIENT.MDP"), Entries({"1", "2"}, 11));
}

// --- Damaged files ---

// An index that offers a free entry whose record holds a customer is damaged: the new account is
// refused (a reindex is needed) instead of being written over that customer.
TEST_F(AccountDatabaseTest, AnAddNeverWritesOverAUsedRecord) {
    struct Case {
        const char* damage;
        std::function<void(std::string&)> apply;
    };
    const Case cases[] = {
        {"emptied", [](std::string& b) { b.clear(); }},
        {"cut by one byte", [](std::string& b) { b.pop_back(); }},
        {"zeroed", [](std::string& b) { b.assign(b.size(), '\0'); }},
        {"first entry freed", [](std::string& b) { b[0] = '\0'; }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(root_ + "/KORV");
        std::filesystem::create_directories(root_ + "/KORV");
        Add("1", "First");
        Add("2", "Second");
        Add("3", "Third");
        const std::string records = ReadDataFile("CLIENT.MDC");
        std::string index = ReadDataFile("CLIENT.MDX");
        c.apply(index);
        WriteDataFile("CLIENT.MDX", index);
        TClientRecord r;
        r.Account = "9";
        r.ClientName = "New";
        int32_t recno = -1;
        Status s = SaveClient(r, session_, &recno);
        EXPECT_TRUE(s.IsRefused()) << c.damage << ": " << s.ToString();
        EXPECT_NE(s.message().find("reindex"), std::string::npos) << s.ToString();
        EXPECT_EQ(recno, -1) << c.damage;
        EXPECT_EQ(ReadDataFile("CLIENT.MDC"), records) << c.damage << ": every customer kept";
        EXPECT_EQ(ReadDataFile("CLIENT.MDX"), index) << c.damage;
    }
}

// An index entry that gives an account another customer's record: neither a save nor a delete of
// that account writes there (the customer would be lost), both are refused until a reindex.
TEST_F(AccountDatabaseTest, AnEntryOnAnotherCustomersRecordIsNeverWritten) {
    Add("1", "First");
    Add("2", "Second");
    std::string records = ReadDataFile("CLIENT.MDC");
    records[kClientRecordSize + 1] = 1; // record 1, account 2's, now holds account 7
    records[kClientRecordSize + 2] = '7';
    WriteDataFile("CLIENT.MDC", records);
    const std::string index = ReadDataFile("CLIENT.MDX");
    const std::string list = ReadDataFile("CLIENT.MDP");

    TClientRecord r;
    r.Account = "2";
    r.ClientName = "Replacement";
    int32_t recno = -1;
    Status saved = SaveClient(r, session_, &recno);
    EXPECT_TRUE(saved.IsRefused()) << saved.ToString();
    EXPECT_NE(saved.message().find("holds account 7"), std::string::npos) << saved.ToString();
    EXPECT_EQ(recno, -1);

    TClientRecord gone;
    gone.Account = "2";
    Status deleted = DeleteClient(gone, &recno);
    EXPECT_TRUE(deleted.IsRefused()) << deleted.ToString();
    EXPECT_EQ(recno, -1);

    EXPECT_EQ(ReadDataFile("CLIENT.MDC"), records) << "customer 7 kept";
    EXPECT_EQ(ReadDataFile("CLIENT.MDX"), index);
    EXPECT_EQ(ReadDataFile("CLIENT.MDP"), list);
}

// A damaged record's bytes are told escaped, whatever they are: control bytes, a byte of the
// second control range, bytes that are no UTF-8. Nothing of them reaches the notices (the
// program's log) or korvstore's standard error as it is.
TEST_F(AccountDatabaseTest, ADamagedRecordIsToldEscaped) {
    Add("1", "First");
    Add("2", "Second");
    std::string records = ReadDataFile("CLIENT.MDC");
    // Record 1, account 2's, now holds ten bytes: 0x01..0x1F stand for the control bytes, 0x81 is
    // no character of the station's code page (shown as the byte it is, \x81), 0xFF one of its
    // letters.
    const std::string held = std::string("\x01\x09\x0A\x0D\x1B\x1F\\", 7) + "\x81\xFF" + "7";
    records[kClientRecordSize + 1] = static_cast<char>(held.size());
    records.replace(kClientRecordSize + 2, held.size(), held);
    WriteDataFile("CLIENT.MDC", records);
    const std::string shown = "holds account \"\\x01\\t\\n\\r\\x1B\\x1F\\\\";

    notices_.Clear();
    int32_t recno = -1;
    TClientRecord r;
    LoadClient("2", recno, r, session_);
    EXPECT_EQ(recno, -1);
    const std::vector<std::string> told = notices_.Texts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(shown), std::string::npos) << told[0];

    const test::RunResult run = Korvstore({"account", "show", "2"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(shown), std::string::npos) << run.err;

    for (const std::string* shownText : {&told[0], &run.err}) {
        const std::string& text = *shownText;
        SCOPED_TRACE(text);
        // Lines of their own only where the program ends one; every other byte a printable one or
        // part of a whole printable UTF-8 character.
        for (size_t i = 0; i < text.size(); ++i) {
            const auto u = static_cast<unsigned char>(text[i]);
            if (u == '\n' && shownText == &run.err)
                continue;
            EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "byte " << i << ": " << int(u);
            EXPECT_FALSE(u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
                << "a control of the second range at " << i;
        }
        EXPECT_NE(text.find("\\\\\\x81\xC3\xBF"), std::string::npos)
            << "0x81, no character of the station's: as a byte";
        EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "never the replacement character";
        EXPECT_NE(text.find("\xC3\xBF"
                            "7\""),
                  std::string::npos)
            << "0xFF, the station's y with diaeresis";
    }
}

// The escape of text from files on its own: invalid UTF-8 (a lone continuation byte, a cut
// character, an overlong form, a surrogate) is shown byte by byte; whole characters stay.
TEST(ShownText, InvalidUtf8AndControlsAreEscaped) {
    EXPECT_EQ(EscapeShown("plain \xC3\xA9t\xC3\xA9 \xE2\x82\xAC"), "plain \xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(EscapeShown(std::string("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(EscapeShown("\x80"), "\\x80");
    EXPECT_EQ(EscapeShown("\xC3"), "\\xC3");
    EXPECT_EQ(EscapeShown("\xC0\xAF"), "\\xC0\\xAF");
    EXPECT_EQ(EscapeShown("\xED\xA0\x80"), "\\xED\\xA0\\x80");
    EXPECT_EQ(EscapeShown("\xF4\x90\x80\x80"), "\\xF4\\x90\\x80\\x80");
    EXPECT_EQ(EscapeShown("\xC2\x9B[2J"), "\\xC2\\x9B[2J");
    EXPECT_EQ(EscapeShown("\x7F\\"), "\\x7F\\\\");
}

// A record that does not carry the account its index entry names is damaged: never an answer (it
// is told), and a walk over such records ends.
TEST_F(AccountDatabaseTest, ADamagedRecordIsNoAnswer) {
    Add("1", "First");
    Add("2", "Second");
    const std::string records = ReadDataFile("CLIENT.MDC");
    WriteDataFile("CLIENT.MDC", std::string(records.size(), '\0'));
    int32_t recno = -1;
    TClientRecord r;
    r.Reserved13 = {7, 8, 9};
    LoadClient("2", recno, r, session_);
    EXPECT_EQ(recno, -1) << "no number whose record holds another account (or none)";
    EXPECT_EQ(r.Reserved13, (std::array<uint8_t, 3>{7, 8, 9})) << "the bytes kept as they were";
    EXPECT_EQ(r.LoadedFlag, 0);
    EXPECT_EQ(r.Account, "2");
    EXPECT_TRUE(r.ClientName.empty());
    ASSERT_GE(notices_.Count(), 1u);
    EXPECT_NE(notices_.Texts()[0].find("CLIENT.MDC: damaged: record 1"), std::string::npos) << notices_.Texts()[0];
    EXPECT_FALSE(ReadClientRecordOf("2", 1, r, session_));

    // Every record zeroed: the walk passes them all and ends (an empty account would restart it).
    TClientRecord walk;
    int32_t position = -1;
    std::vector<std::string> seen;
    for (int guard = 0; guard < 10 && ReadNextClient(walk, position, recno, session_); ++guard)
        seen.push_back(walk.Account.str());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(ReadDataFile("CLIENT.MDP"), Entries({"1", "2"}, 11));
}

// A reader that must not write passes keys without an index entry over; a list out of order ends.
TEST_F(AccountDatabaseTest, BrowsingAsAReaderNeverWritesAndEndsOnAnyList) {
    Add("1", "A");
    Add("2", "B");
    WriteDataFile("CLIENT.MDX", "");
    TClientRecord r;
    int32_t position = -1, recno = -1;
    EXPECT_FALSE(ReadNextClient(r, position, recno, session_, false /*repair*/));
    r = TClientRecord{};
    position = -1;
    EXPECT_FALSE(ReadPreviousClient(r, position, session_, false /*repair*/));
    EXPECT_EQ(ReadDataFile("CLIENT.MDP"), Entries({"1", "2"}, 11));

    // Keys out of order, none in the index: the repairing walk removes what it can and ends (in a
    // child of its own, which the deadline ends if it does not).
    WriteDataFile("CLIENT.MDP", Entries({"FF", "7", "123", "5"}, 11));
    const pid_t walker = test::ForkChild([&] {
        TClientRecord w;
        int32_t p = -1, n = -1;
        int read = 0;
        while (ReadNextClient(w, p, n, session_))
            ++read;
        return read;
    });
    EXPECT_EQ(test::WaitChildren({walker}, std::chrono::seconds(10)), std::vector<int>{0}) << "the walk never ends";
}

// An index grown to a size no station has (a 4 GiB sparse file) is refused before it is walked.
TEST_F(AccountDatabaseTest, HugeIndexesAreRefusedNotWalked) {
    Add("1", "Cafe");
    for (const char* name : {"CLIENT.MDX", "NOM.INX"})
        std::filesystem::resize_file(root_ + "/KORV/" + name, uintmax_t{1} << 32);
    const uint64_t readBefore = platform::ReadFileCounters().bytesRead;
    EXPECT_EQ(FindClientRecord("1"), -1);
    TClientRecord r;
    int32_t position = -1;
    EXPECT_FALSE(SearchClientForward(kSearchByName, "cafe", position, r, session_));
    r.Account = "2";
    EXPECT_FALSE(SaveClient(r, session_).ok());
    EXPECT_LT(platform::ReadFileCounters().bytesRead - readBefore, uint64_t{1} << 20) << "the indexes were read";
    const auto texts = notices_.Texts();
    for (const char* name : {"CLIENT.MDX", "NOM.INX"})
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.find(name) != std::string::npos;
        })) << name;
}

// The export line goes through the file layer: a FIFO in the file's place is refused at once and
// the failure reported with the path (a stream would wait for a reader for ever).
TEST_F(AccountDatabaseTest, AnExportLineThatCannotBeAppendedIsReported) {
    const std::string station = root_ + "/station";
    std::filesystem::create_directories(station);
    ASSERT_EQ(::mkfifo((station + "/CUSTOMER.TFT").c_str(), 0600), 0);
    setenv("KORV_STATION_DIR", station.c_str(), 1);
    const pid_t saver = test::ForkChild([&] {
        TClientRecord r;
        r.Account = "7";
        r.BillingExport = 1;
        const Status s = SaveClient(r, session_);
        return !s.ok() && s.message().find(station + "/CUSTOMER.TFT") != std::string::npos ? 0 : 1;
    });
    const std::vector<int> codes = test::WaitChildren({saver}, std::chrono::seconds(10));
    unsetenv("KORV_STATION_DIR");
    EXPECT_EQ(codes, std::vector<int>{0}) << "the save must end with the failure named (-1: it never ended)";
}

TEST_F(AccountDatabaseTest, CustomerExportLine) {
    std::string station = root_ + "/station";
    setenv("KORV_STATION_DIR", station.c_str(), 1);
    TClientRecord r;
    r.Account = "7";
    r.BillingName = "Bill";
    r.BillingAttention = "Att";
    r.BillingAddress1 = "A1";
    r.BillingAddress3 = "A3";
    r.BillingCity = "City";
    r.BillingZip = "Z";
    r.Partitions[0].PartitionPhone1 = "555";
    r.BillingExport = 1;
    EXPECT_EQ(test::SaveClientNumber(r, session_, "6>7"), 0);
    r.BillingExport = 0;
    test::SaveClientNumber(r, session_, "7>8");
    // A prefix belongs to the save it is given to.
    r.BillingExport = 1;
    EXPECT_EQ(test::SaveClientNumber(r, session_), 0);
    std::ifstream in(station + "/CUSTOMER.TFT", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsetenv("KORV_STATION_DIR");
    EXPECT_EQ(text, "6>7\xFE"
                    "Bill\xFE"
                    "Att\xFE"
                    "A1\xFE\xFE"
                    "A3\xFE"
                    "City\xFE"
                    "Z\xFE"
                    "555\r\n"
                    "\xFE"
                    "Bill\xFE"
                    "Att\xFE"
                    "A1\xFE\xFE"
                    "A3\xFE"
                    "City\xFE"
                    "Z\xFE"
                    "555\r\n");
}

// --- Searches ---

TEST_F(AccountDatabaseTest, SearchNormalisesBothSides) {
    Add("1", "Jean-Paul Dupont", "(450) 555-0101", "12 rue St.-Denis");
    Add("2", "Paula Smith", "450.555.0202", "7 Oak");
    struct Case {
        int kind;
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {kSearchByName, "paul", {"1", "2"}},
        {kSearchByName, "JEANPAUL", {"1"}},
        {kSearchByName, "jean paul", {"1"}},
        {kSearchByName, "jean-paul", {}}, // the copies have no dash
        {kSearchByName, "", {}},
        {kSearchByName, " . ", {}},
        {kSearchByName, "\xFE", {}},
        {kSearchByAddress, "st.-denis", {}},
        {kSearchByAddress, "rue st", {"1"}},
        {kSearchByPhone, "555-0101", {"1"}},
        {kSearchByPhone, "(450) 555", {"1", "2"}},
        {kSearchByPhone, "5550202", {"2"}},
        {3, "paul", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        TClientRecord r;
        int32_t position = -1;
        while (SearchClientForward(c.kind, c.text, position, r, session_))
            got.push_back(r.Account.str());
        EXPECT_EQ(got, c.found) << "kind " << c.kind << " text '" << c.text << "'";
    }
}

// Names are bytes of the station's code page (Windows-1252 here): its accents fold, "£" is no "U",
// and a copy written before (accents left as they were) is found as well.
TEST_F(AccountDatabaseTest, SearchFoldsTheStationsCodePage) {
    Add("1", "Caf\xE9 Nord");
    Add("2", "\xA3"
             "5 Shop");
    Add("3", "\xC6"
             "ble \x8Akoda");
    Add("4", "Caf\xE9 Sud");
    // Account 4's copy as an earlier version wrote it: upper case, the accent left as it was.
    WriteDataFile("NOM.INX", ReadDataFile("NOM.INX").substr(0, 3 * 41) + Entry("CAF\xE9SUD", 41));
    struct Case {
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"cafe", {"1", "4"}},
        {"CAF\xC9", {"1", "4"}},
        {"caf\xE9 nord", {"1"}},
        {"U5", {}},
        {"\xA3"
         "5",
         {"2"}},
        {"\xE6"
         "ble skoda",
         {"3"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        TClientRecord r;
        int32_t position = -1;
        while (SearchClientForward(kSearchByName, c.text, position, r, session_))
            got.push_back(r.Account.str());
        EXPECT_EQ(got, c.found) << c.text;
    }
    EXPECT_EQ(ReadDataFile("NOM.INX").substr(0, 41), Entry("CAFENORD", 41)) << "the layout of a copy is kept";
}

// In a Shift JIS station the search walks characters: a typed "A" is no second byte of "ア"
// (83 41), a backslash none of "ソ" (83 5C), and the search copy of a name longer than its 40 bytes
// ends on a whole character.
TEST_F(AccountDatabaseTest, SearchWalksTheCharactersOfShiftJis) {
    ASSERT_TRUE(InitCodePage(932));
    auto sjis = [](std::string_view utf8) { return EncodeUtf8Lossy(utf8, 932); };
    Add("1", sjis("アーク警備"));
    Add("2", "ABC Shop");
    Add("3", sjis("ソニー電機"));
    // A half-width kana and 20 characters of two bytes, 41 bytes: the name and its copy keep 39.
    Add("4", sjis("ｱ東京都千代田区丸の内一丁目二番三号ビル館"));
    struct Case {
        std::string text;
        std::vector<std::string> found;
    } cases[] = {
        {"a", {"2"}},
        {"A", {"2"}},
        {"\\", {}},
        {sjis("警備"), {"1"}},
        {sjis("ア"), {"1"}},
        {sjis("ー"), {"1", "3"}},
        {sjis("丸の内"), {"4"}},
        {sjis("ビル"), {"4"}},
        {sjis("ル館"), {}}, // past the copy's end
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        TClientRecord r;
        int32_t position = -1;
        while (SearchClientForward(kSearchByName, c.text, position, r, session_))
            got.push_back(r.Account.str());
        EXPECT_EQ(got, c.found) << DecodeToUtf8Lossy(c.text, 932);
    }
    const std::string copy = ReadDataFile("NOM.INX").substr(3 * 41, 41);
    EXPECT_EQ(static_cast<uint8_t>(copy[0]), 39u);
    ASSERT_TRUE(InitCodePage(kDefaultCodePage));
}

TEST_F(AccountDatabaseTest, SearchPassesHiddenAndDeletedAndRestoresOnMiss) {
    ASSERT_TRUE(CreateGroup("EAST").ok());
    Add("1", "Hidden Smith");
    TClientRecord r;
    r.Account = "2";
    r.ClientName = "Visible Smith";
    ASSERT_TRUE(AddClientToGroup("EAST", &r.GroupSlots, "2"));
    test::SaveClientNumber(r, session_);
    Add("3", "Deleted Smith");
    Add("4", "Other Smith");
    r = Read(2);
    test::DeleteClientNumber(r);
    r = Read(3);
    ASSERT_TRUE(AddClientToGroup("EAST", &r.GroupSlots, "4"));
    test::SaveClientNumber(r, session_);

    session_.groupFilter = "EAST";
    TClientRecord found;
    int32_t position = -1;
    ASSERT_TRUE(SearchClientForward(kSearchByName, "smith", position, found, session_));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(found.Account, "2");
    ASSERT_TRUE(SearchClientForward(kSearchByName, "smith", position, found, session_));
    EXPECT_EQ(position, 3);

    // Nothing further: record and position exactly as they were.
    TClientRecord before = found;
    before.Reserved13 = {9, 9, 9};
    found = before;
    EXPECT_FALSE(SearchClientForward(kSearchByName, "smith", position, found, session_));
    EXPECT_EQ(position, 3);
    EXPECT_TRUE(found == before);

    // Backwards from 3: record 1 only (0 is hidden, 2 deleted).
    ASSERT_TRUE(SearchClientBackward(kSearchByName, "smith", position, found, session_));
    EXPECT_EQ(position, 1);
    EXPECT_FALSE(SearchClientBackward(kSearchByName, "smith", position, found, session_));
    EXPECT_EQ(position, 1);
    position = 0;
    EXPECT_FALSE(SearchClientBackward(kSearchByName, "smith", position, found, session_));
    position = -1;
    EXPECT_FALSE(SearchClientBackward(kSearchByName, "smith", position, found, session_));
}

TEST_F(AccountDatabaseTest, SearchesCrossBlockBoundaries) {
    // More entries than one block of each index, with matches on both sides of the boundaries.
    for (int i = 0; i < 950; ++i) {
        std::string name = (i % 100 == 99 || i == 400) ? "Target" : "Filler";
        ASSERT_TRUE(WriteIndexEntry(kNameIndexFile, i, name, kNameIndexEntrySize).ok());
    }
    TClientRecord blank;
    blank.Account = "X";
    std::vector<uint8_t> img(kClientRecordSize);
    codec::EncodeClientRecord(blank, img.data());
    std::string mdc;
    for (int i = 0; i < 950; ++i)
        mdc.append(reinterpret_cast<char*>(img.data()), img.size());
    WriteDataFile("CLIENT.MDC", mdc);

    std::vector<int32_t> forward, backward;
    TClientRecord r;
    int32_t position = -1;
    while (SearchClientForward(kSearchByName, "target", position, r, session_))
        forward.push_back(position);
    EXPECT_EQ(forward, (std::vector<int32_t>{99, 199, 299, 399, 400, 499, 599, 699, 799, 899}));
    position = 950;
    while (SearchClientBackward(kSearchByName, "target", position, r, session_))
        backward.push_back(position);
    EXPECT_EQ(backward, (std::vector<int32_t>{899, 799, 699, 599, 499, 400, 399, 299, 199, 99}));
}

// --- Reindex ---

TEST_F(AccountDatabaseTest, ReindexBlanksFreedRecordsAndListsEachAccountOnce) {
    for (int i = 0; i < 9; ++i)
        Add(std::to_string(i + 1), "Name " + std::to_string(i + 1), "555-000" + std::to_string(i));
    // Record 8 carries the account of record 0 too (damage); CLIENT.FL lists record 7.
    TClientRecord dup = Read(8);
    dup.Account = "1";
    std::vector<uint8_t> img(kClientRecordSize);
    codec::EncodeClientRecord(dup, img.data());
    std::string mdc = ReadDataFile("CLIENT.MDC");
    mdc.replace(8 * kClientRecordSize, kClientRecordSize, reinterpret_cast<char*>(img.data()), img.size());
    WriteDataFile("CLIENT.MDC", mdc);
    ASSERT_TRUE(FreeListRelease(kClientFreeListFile, 7).ok());
    WriteDataFile("OLD.MDX", "stale");

    ASSERT_TRUE(ReindexClients().ok());
    EXPECT_EQ(Read(7).Account, "");
    EXPECT_EQ(Read(7).ClientName, "");
    ExpectIndexes({"1", "2", "3", "4", "5", "6", "7", "", "1"}, {"1", "2", "3", "4", "5", "6", "7"},
                  {"NAME1", "NAME2", "NAME3", "NAME4", "NAME5", "NAME6", "NAME7", kMark, "NAME9"},
                  {"5550000", "5550001", "5550002", "5550003", "5550004", "5550005", "5550006", kMark, "5550008"},
                  {"", "", "", "", "", "", "", kMark, ""});
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("CLIENT.FL")));
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("OLD.MDX")));
    // The panel: the record count as maximum (below 11), a step every 10th record, closed at the end.
    EXPECT_EQ(panel_.shown, 1);
    EXPECT_EQ(panel_.maximum, 9);
    EXPECT_EQ(panel_.steps, 1);
    EXPECT_EQ(panel_.closed, 1);
}

TEST_F(AccountDatabaseTest, ReindexOfAMissingDatabaseMakesOneEmptyRecord) {
    ASSERT_TRUE(ReindexClients().ok());
    EXPECT_EQ(ReadDataFile("CLIENT.MDX"), Entry("", 11));
    std::string mdc = ReadDataFile("CLIENT.MDC");
    ASSERT_EQ(mdc.size(), static_cast<size_t>(kClientRecordSize));
    TClientRecord r;
    codec::DecodeClientRecord(reinterpret_cast<const uint8_t*>(mdc.data()), r);
    EXPECT_TRUE(r == TClientRecord{});
    EXPECT_EQ(CountClients(), 0);
}

TEST_F(AccountDatabaseTest, FailedReindexLeavesThePreviousIndexes) {
    Add("1", "Kept", "555");
    Add("2", "Also");
    ASSERT_TRUE(FreeListRelease(kClientFreeListFile, 1).ok());
    const std::string names[] = {"CLIENT.MDX", "CLIENT.MDP", "NOM.INX", "TEL.INX", "ADD.INX", "CLIENT.FL"};
    std::map<std::string, std::string> before;
    for (const auto& n : names)
        before[n] = ReadDataFile(n);
    // A file that cannot be made where the new name index is built.
    std::filesystem::create_directory(platform::DataPath("NOM.INX.NEW"));

    Status s = ReindexClients();
    EXPECT_FALSE(s.ok());
    for (const auto& n : names)
        EXPECT_EQ(ReadDataFile(n), before[n]) << n;
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("CLIENT.MDX.NEW")));
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("PROGRESS.LCK")));
    EXPECT_FALSE(OwnReindexRunning());
    EXPECT_EQ(FindClientRecord("1"), 0);
    EXPECT_EQ(Read(1).Account, "2"); // not blanked either

    // Left-overs of an interrupted run do not disturb the next one.
    std::filesystem::remove(platform::DataPath("NOM.INX.NEW"));
    WriteDataFile("CLIENT.MDX.NEW", "half written");
    // Old files a run killed during its commit kept; a name of another shape is not the run's.
    WriteDataFile("CLIENT.MDX.4242-0.OLD", "old");
    WriteDataFile("NOM.INX.17-3.OLD", "old");
    WriteDataFile("NOM.INX.OLD", "someone's own");
    ASSERT_TRUE(ReindexClients().ok());
    EXPECT_EQ(ReadDataFile("CLIENT.MDX"), Entries({"1", ""}, 11));
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("CLIENT.MDX.NEW")));
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("CLIENT.MDX.4242-0.OLD")));
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("NOM.INX.17-3.OLD")));
    EXPECT_EQ(ReadDataFile("NOM.INX.OLD"), "someone's own");
}

TEST_F(AccountDatabaseTest, AReindexWhoseCommitIsRefusedAtAnyFileLeavesTheOldIndexesWhole) {
    Add("1", "Kept", "555", "Road");
    Add("2", "Also", "556", "Lane");
    // Old indexes that differ from what the reindex builds, so that a mixed set would show.
    const std::map<std::string, std::string> old = {{"CLIENT.MDX", Entries({"9", "8"}, 11)},
                                                    {"CLIENT.MDP", Entries({"8", "9"}, 11)},
                                                    {"NOM.INX", Entries({"OLDA", "OLDB"}, 41)},
                                                    {"TEL.INX", Entries({"1", "2"}, 21)},
                                                    {"ADD.INX", Entries({"OLDROAD", "OLDLANE"}, 31)}};
    struct Case {
        const char* name;
        int refused; // the rename refused, from 1
    };
    const Case cases[] = {{"first file", 1}, {"a middle file", 3}, {"last file", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, bytes] : old)
            WriteDataFile(name, bytes);
        int renames = 0;
        platform::SetRenameHookForTests([&](const std::string& from, const std::string& to) {
            if (++renames == c.refused)
                return EIO;
            return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        });
        const Status s = ReindexClients();
        platform::SetRenameHookForTests({});
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(renames, c.refused);
        for (const auto& [name, bytes] : old)
            EXPECT_EQ(ReadDataFile(name), bytes) << name;
        // Nothing of the run is left beside them.
        for (const auto& e : std::filesystem::directory_iterator(platform::DataFolder())) {
            const std::string f = e.path().filename().string();
            EXPECT_EQ(f.find(".NEW"), std::string::npos) << f;
            EXPECT_EQ(f.find(".OLD"), std::string::npos) << f;
        }
    }
    ASSERT_TRUE(ReindexClients().ok());
    ExpectIndexes({"1", "2"}, {"1", "2"}, {"KEPT", "ALSO"}, {"555", "556"}, {"ROAD", "LANE"});
}

// A reindex killed at any moment of its commit leaves its indexes all old or all new: the next
// reindex, or a lookup or search that finds the progress file left behind, finishes a commit that had begun,
// and nothing of the run is left beside the indexes. A reindex that runs next finishes that commit
// before it makes the same names again: killed while it builds, its half-built files are never
// taken for the stopped commit's.
TEST_F(AccountDatabaseTest, AReindexKilledDuringItsCommitEndsAllOldOrAllNew) {
    const std::map<std::string, std::string> complete = TwoAccountsReindexed();
    // Old indexes that differ from what the reindex builds, so that a mixed set would show.
    const std::map<std::string, std::string> old = {{"CLIENT.MDX", Entries({"9", "8"}, 11)},
                                                    {"CLIENT.MDP", Entries({"8", "9"}, 11)},
                                                    {"NOM.INX", Entries({"OLDA", "OLDB"}, 41)},
                                                    {"TEL.INX", Entries({"1", "2"}, 21)},
                                                    {"ADD.INX", Entries({"OLDROAD", "OLDLANE"}, 31)}};
    const auto killedIn = [](const char* point, int pass) {
        const pid_t child = test::ForkChild([&] {
            platform::ArmKillPoint(point, pass);
            (void)ReindexClients();
            return 0; // not killed
        });
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    };
    // What a run leaves beside the indexes.
    const auto leftovers = [] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(platform::DataFolder())) {
            const std::string f = e.path().filename().string();
            for (const char* leftover : {".NEW", ".OLD", ".TMP", "REINDEX.CMT"})
                if (f.find(leftover) != std::string::npos)
                    found.push_back(f);
        }
        return found;
    };
    enum class Next { Reindex, Lookup, Search, ReindexKilledBuildingThenLookup };
    struct Case {
        const char* name;
        const char* point;
        int pass;
        bool begun; // the commit had begun: it ends all new
    };
    const Case cases[] = {{"while the mark is written", "durable.staged", 1, false},
                          {"after the first rename", "durable.renamed", 1, true},
                          {"after a middle rename", "durable.renamed", 3, true},
                          {"after the last rename", "durable.renamed", 5, true}};
    const std::pair<Next, const char*> nexts[] = {
        {Next::Reindex, "then a reindex"},
        {Next::Lookup, "then a lookup"},
        {Next::Search, "then a search"},
        {Next::ReindexKilledBuildingThenLookup, "then a reindex killed while it builds, then a lookup"}};
    for (const Case& c : cases) {
        for (const auto& [next, nextName] : nexts) {
            SCOPED_TRACE(std::string(c.name) + ", " + nextName);
            for (const auto& [name, bytes] : old)
                WriteDataFile(name, bytes);
            ASSERT_TRUE(killedIn(c.point, c.pass)) << "the child reached its kill point";
            // What the lookups go by: the progress file the killed run left.
            EXPECT_TRUE(std::filesystem::exists(platform::DataPath("PROGRESS.LCK")));
            EXPECT_EQ(std::filesystem::exists(platform::DataPath("REINDEX.CMT")), c.begun);

            if (next == Next::Reindex) {
                ASSERT_TRUE(ReindexClients().ok());
            } else {
                if (next == Next::ReindexKilledBuildingThenLookup) {
                    ASSERT_TRUE(killedIn("reindex.block", 1)) << "the second child reached its kill point";
                }
                if (next == Next::Search) {
                    // Only the new name copies hold the name: the search reads the whole new set.
                    int32_t at = -1;
                    TClientRecord found;
                    EXPECT_EQ(SearchClientForward(kSearchByName, "ALSO", at, found, session_), c.begun);
                    EXPECT_EQ(at, c.begun ? 1 : -1);
                } else {
                    EXPECT_EQ(FindClientRecord("2"), c.begun ? 1 : -1);
                }
                for (const auto& [name, bytes] : c.begun ? complete : old)
                    EXPECT_EQ(ReadDataFile(name), bytes) << name;
                if (c.begun && next != Next::ReindexKilledBuildingThenLookup) {
                    EXPECT_EQ(leftovers(), std::vector<std::string>{});
                }
                ASSERT_TRUE(ReindexClients().ok());
            }
            for (const auto& [name, bytes] : complete)
                EXPECT_EQ(ReadDataFile(name), bytes) << name;
            EXPECT_EQ(leftovers(), std::vector<std::string>{});
            EXPECT_FALSE(std::filesystem::exists(platform::DataPath("PROGRESS.LCK")));
        }
    }
    EXPECT_EQ(notices_.Count(), 0u);
}

// A reindex whose commit is refused and whose put-back fails too (an old file's kept copy is gone)
// says so and leaves its mark with the staged files and its progress file: the next lookup puts the
// whole new set in place.
TEST_F(AccountDatabaseTest, AReindexWhosePutBackFailsLeavesItsMarkForTheNextLookup) {
    const std::map<std::string, std::string> complete = TwoAccountsReindexed();
    WriteDataFile("NOM.INX", Entries({"OLDA", "OLDB"}, 41));
    int renames = 0;
    platform::SetRenameHookForTests([&](const std::string& from, const std::string& to) {
        if (++renames == 3) { // the mark's, then NOM.INX's; ADD.INX's refused, the kept old NOM.INX gone
            for (const auto& e : std::filesystem::directory_iterator(platform::DataFolder()))
                if (e.path().filename().string().starts_with("NOM.INX.") && e.path().extension() == ".OLD")
                    std::filesystem::remove(e.path());
            return EIO;
        }
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    });
    const Status s = ReindexClients();
    platform::SetRenameHookForTests({});
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find("putting back the old file"), std::string::npos) << s.message();
    EXPECT_TRUE(std::filesystem::exists(platform::DataPath("REINDEX.CMT")));
    EXPECT_TRUE(std::filesystem::exists(platform::DataPath("PROGRESS.LCK")));
    EXPECT_EQ(FindClientRecord("2"), 1);
    for (const auto& [name, bytes] : complete)
        EXPECT_EQ(ReadDataFile(name), bytes) << name;
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("REINDEX.CMT")));
}

// A mark that is not what a commit writes stops both the reindex and the lookups' finishing: each
// tells it, naming the mark, and no index file is renamed.
TEST_F(AccountDatabaseTest, ADamagedReindexMarkIsToldAndNothingRenamed) {
    Add("1", "Kept", "555", "Road");
    ASSERT_TRUE(ReindexClients().ok());
    const std::string before = ReadDataFile("CLIENT.MDX");
    WriteDataFile("CLIENT.MDX.NEW", Entries({"7"}, 11));
    WriteDataFile("REINDEX.CMT", "CLIENT.MDX.NEW\t../CLIENT.MDX\n");
    const std::string mark = platform::DataPath("REINDEX.CMT");

    const Status s = ReindexClients();
    EXPECT_TRUE(s.IsCorruption()) << s.ToString();
    EXPECT_NE(s.message().find(mark), std::string::npos) << s.message();
    // A lookup finds the progress file of a stopped run.
    WriteDataFile("PROGRESS.LCK", std::string(1, '\x05'));
    EXPECT_EQ(FindClientRecord("1"), 0);
    const std::vector<std::string> told = notices_.Texts();
    EXPECT_TRUE(
        std::any_of(told.begin(), told.end(), [&](const std::string& t) { return t.find(mark) != std::string::npos; }));
    EXPECT_EQ(ReadDataFile("CLIENT.MDX"), before);
    EXPECT_EQ(ReadDataFile("CLIENT.MDX.NEW"), Entries({"7"}, 11));
    EXPECT_TRUE(std::filesystem::exists(mark));
}

// --- Several stations ---

TEST_F(AccountDatabaseTest, LookupsWaitWhileAnotherStationHoldsTheReindexKey) {
    Add("1", "A");
    // Station B's dossier holds key "16".
    TLockEntry other;
    other.computerName = "STATION-B";
    other.key = "16";
    std::string table(kLockEntrySize, '\0');
    EncodeLockEntry(other, reinterpret_cast<uint8_t*>(table.data()));
    WriteDataFile("GENERAL.LCK", table);

    // Let go once the lookup has read the table twice (it found the key held and looks again).
    test::FileUseWatch looks;
    ASSERT_TRUE(looks.Watch(platform::DataPath("GENERAL.LCK")));
    bool lookedTwice = false;
    std::atomic<bool> released{false};
    std::thread release([&] {
        lookedTwice = looks.WaitForCloses(2, 20000);
        released = true;
        WriteDataFile("GENERAL.LCK", std::string(kLockEntrySize, '\0'));
    });
    int32_t recno = FindClientRecord("1");
    const bool afterRelease = released.load();
    release.join();
    EXPECT_TRUE(lookedTwice);
    EXPECT_EQ(recno, 0);
    EXPECT_TRUE(afterRelease) << "looked up while the key was held";
}

TEST_F(AccountDatabaseTest, TwoProcessesAddingAtOnceKeepEveryAccount) {
    constexpr int kEach = 200;
    pid_t pids[2];
    for (int p = 0; p < 2; ++p) {
        pids[p] = fork();
        ASSERT_GE(pids[p], 0);
        if (pids[p] == 0) {
            int failures = 0;
            for (int i = 0; i < kEach; ++i) {
                TClientRecord r;
                const int account = (p + 1) * 1000 + i;
                r.Account = std::to_string(account);
                r.ClientName = "Name " + std::to_string(account);
                if (test::SaveClientNumber(r, session_) < 0)
                    ++failures;
            }
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(CountClients(), 2 * kEach);
    EXPECT_EQ(std::filesystem::file_size(platform::DataPath("CLIENT.MDX")), 2u * kEach * 11);
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kEach; ++i) {
            const std::string account = std::to_string((p + 1) * 1000 + i);
            int32_t recno = FindClientRecord(account);
            ASSERT_GE(recno, 0) << account;
            TClientRecord r = Read(recno);
            EXPECT_EQ(r.Account, account);
            EXPECT_EQ(r.ClientName, "Name " + account);
        }
    }
}

} // namespace
} // namespace korv
