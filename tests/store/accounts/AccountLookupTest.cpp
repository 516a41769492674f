// Account lookups through this process's map of CLIENT.MDX while other processes change the index:
// never an entry that no longer holds the account, never a miss of an account that is there, and
// no whole read of the index for lookups that follow no change.
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/ClientIndexMap.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "tests/util/Accounts.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "platform/WaitReporter.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korv {
namespace {

class AccountLookupTest : public test::TempDataRoot {
protected:
    int32_t Add(std::string_view account) {
        auto r = std::make_unique<TClientRecord>();
        r->Account = account;
        r->ClientName = "Client " + std::string(account);
        return test::SaveClientNumber(*r);
    }
    int32_t Remove(std::string_view account) {
        auto r = std::make_unique<TClientRecord>();
        int32_t recno = -1;
        LoadClient(account, recno, *r, Session::Station());
        return recno < 0 ? -1 : test::DeleteClientNumber(*r);
    }

    // Runs `change` in another process, as another station would, and waits for it.
    void OtherStation(const std::function<bool()>& change) {
        const pid_t pid = test::ForkChild([&] { return change() ? 0 : 1; });
        const std::vector<int> codes = test::WaitChildren({pid}, std::chrono::seconds(30));
        ASSERT_EQ(codes[0], 0) << "the other station's change failed";
    }

    // Lets the index's last change lie well in the past, so that the next whole read may answer misses.
    static void LetIndexSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

    // Accounts 11 to 15 in records 0 to 4.
    void FiveAccounts() {
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(Add(std::to_string(11 + i)), i);
    }
};

struct Expected {
    std::string account;
    int32_t recno;
};

// Each case changes the index in another process right after this one has looked everything up;
// the lookups right after must follow, whatever the stamps of the change look like.
TEST_F(AccountLookupTest, LookupsFollowTheChangesOfAnotherStation) {
    FiveAccounts();
    struct Case {
        const char* what;
        std::function<bool()> change;
        std::vector<Expected> expected;
    };
    const std::vector<Case> cases = {
        {"12 deleted", [&] { return Remove("12") == 1; }, {{"12", -1}, {"11", 0}, {"13", 2}}},
        {"13 renumbered to 31, which takes the first free record (12's)",
         [&] { return Remove("13") == 2 && Add("31") == 1; },
         {{"13", -1}, {"31", 1}, {"12", -1}}},
        {"12 added again: the record 13 left", [&] { return Add("12") == 2; }, {{"12", 2}, {"31", 1}}},
        {"31 and 11 deleted, then 31 added: the first free record is 11's",
         [&] { return Remove("31") == 1 && Remove("11") == 0 && Add("31") == 0; },
         {{"31", 0}, {"11", -1}, {"12", 2}}},
        {"16 appended", [&] { return Add("16") == 1 && Add("17") == 5; }, {{"16", 1}, {"17", 5}}},
        {"the index rebuilt by a reindex",
         [&] { return ReindexClients().ok(); },
         {{"31", 0}, {"16", 1}, {"12", 2}, {"14", 3}, {"15", 4}, {"17", 5}, {"11", -1}, {"13", -1}}},
    };
    std::vector<std::string> all = {"11", "12", "13", "14", "15", "16", "17", "31"};
    for (const Case& c : cases) {
        for (const std::string& a : all)
            FindClientRecord(a); // the map knows the index as it was
        OtherStation(c.change);
        for (const Expected& e : c.expected) {
            EXPECT_EQ(FindClientRecord(e.account), e.recno) << c.what << ": " << e.account;
            TClientRecord r;
            int32_t recno = -2;
            LoadClient(e.account, recno, r, Session::Station());
            EXPECT_EQ(recno, e.recno) << c.what << ": LoadClient " << e.account;
            if (e.recno >= 0) {
                EXPECT_EQ(r.Account, e.account) << c.what;
            }
        }
    }
}

// Counts the reindex panels shown; gives every wait up at its first report.
class ReindexPanels final : public platform::WaitReporter {
public:
    bool KeepWaiting(const platform::WaitInfo&) override { return false; }
    int64_t FirstReportMillis(platform::WaitInfo::Reason) const override { return 0; }
    void ShowReindexPanel(int, int) override { ++shown; }
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}
    int shown = 0;
};

// Within a batch the lookups and the event writes share one look for another station's reindex: a
// reindex running at the batch's first lookup is waited for there, and not looked for again.
TEST_F(AccountLookupTest, ABatchLooksForARunningReindexOnceForLookupsAndWrites) {
    FiveAccounts();
    TLockEntry reindexing;
    reindexing.computerName = "A";
    reindexing.key = std::string(kLockKeyReindex);
    uint8_t entry[kLockEntrySize];
    EncodeLockEntry(reindexing, entry);
    WriteDataFile("GENERAL.LCK", std::string(reinterpret_cast<const char*>(entry), kLockEntrySize));
    WriteDataFile("PROGRESS.LCK", std::string(1, '\x14'));
    platform::FileHandle progress; // held open, as the reindexing station holds it
    ASSERT_EQ(platform::TryOpenShared(platform::DataPath(kProgressLockFile), platform::Access::ReadWrite,
                                      platform::Share::DenyWrite, false, &progress),
              0);
    ReindexPanels panels;
    services_.services.waits = &panels;
    {
        TFileBatch batch;
        EXPECT_EQ(FindClientRecord("11"), 0);
        EXPECT_EQ(panels.shown, 1) << "the lookup waits for the reindex";
        WaitForReindex();
        EXPECT_EQ(FindClientRecord("12"), 1);
        EXPECT_EQ(panels.shown, 1) << "looked for once a batch";
    }
    WaitForReindex();
    EXPECT_EQ(panels.shown, 2) << "outside a batch each write looks";
    services_.services.waits = &services_.waits;
}

// Another station that changes the index on command, each change right after the last one, so
// that two changes may fall within one step of the file system's clock and leave the same stamps.
class CommandedStation {
public:
    // `change` runs in the other process for each command byte; false ends it with a failure.
    explicit CommandedStation(std::function<bool(char)> change) {
        if (::pipe(toChild_) != 0 || ::pipe(fromChild_) != 0)
            return;
        pid_ = test::ForkChild([&] {
            char command;
            while (::read(toChild_[0], &command, 1) == 1) {
                if (command == 'q')
                    return 0;
                const char done = change(command) ? 'y' : 'n';
                if (::write(fromChild_[1], &done, 1) != 1)
                    return 2;
            }
            return 3;
        });
    }
    ~CommandedStation() {
        const char quit = 'q';
        (void)!::write(toChild_[1], &quit, 1);
        test::WaitChildren({pid_}, std::chrono::seconds(10));
        for (int fd : {toChild_[0], toChild_[1], fromChild_[0], fromChild_[1]})
            ::close(fd);
    }
    // True when the change was made within the deadline.
    bool Do(char command) {
        if (pid_ <= 0 || ::write(toChild_[1], &command, 1) != 1)
            return false;
        pollfd p{fromChild_[0], POLLIN, 0};
        char done = 0;
        return ::poll(&p, 1, 10000) == 1 && ::read(fromChild_[0], &done, 1) == 1 && done == 'y';
    }

private:
    int toChild_[2] = {-1, -1};
    int fromChild_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// An account that another station adds into a freed entry leaves the index as long as it was: only
// the stamps tell, and a change right after another may leave them as they were. Added and deleted
// again and again, each change right after this process read the index, the account is found while
// it is there and missed while it is not, each time.
TEST_F(AccountLookupTest, AnAccountAddedIntoAFreedEntryIsFoundAtOnce) {
    FiveAccounts();
    ASSERT_EQ(Remove("13"), 2);
    LetIndexSettle();
    CommandedStation other([&](char c) { return c == 'a' ? Add("99") == 2 : Remove("99") == 2; });
    for (int round = 0; round < 40; ++round) {
        ASSERT_EQ(FindClientRecord("99"), -1) << "round " << round;
        ASSERT_TRUE(other.Do('a'));
        ASSERT_EQ(FindClientRecord("99"), 2) << "round " << round;
        ASSERT_TRUE(other.Do('d'));
    }
    EXPECT_EQ(FindClientRecord("99"), -1);
    EXPECT_EQ(FindClientRecord("14"), 3);
}

// Once the index has settled, lookups that follow no change read one entry (a hit) or nothing (a
// miss), however many accounts the station has; the first change makes one whole read again.
TEST_F(AccountLookupTest, LookupsWithoutChangesDoNotReadTheIndexWhole) {
    FiveAccounts();
    LetIndexSettle();
    FindClientRecord("11");
    const TClientIndexCounters before = ReadClientIndexCounters();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(FindClientRecord(std::to_string(11 + i % 5)), i % 5);
        EXPECT_EQ(FindClientRecord(std::to_string(1000 + i)), -1);
    }
    const TClientIndexCounters after = ReadClientIndexCounters();
    EXPECT_EQ(after.wholeReads, before.wholeReads);
    EXPECT_EQ(after.confirmedHits - before.confirmedHits, 50u);
    EXPECT_EQ(after.trustedMisses - before.trustedMisses, 50u);

    OtherStation([&] { return Add("16") == 5; });
    EXPECT_EQ(FindClientRecord("16"), 5);
    EXPECT_EQ(ReadClientIndexCounters().wholeReads, after.wholeReads + 1);
}

// A batch of the intake looks at the index's stamp once: an account another station adds meanwhile
// is found by the next batch; one it deletes is never given by its old entry, batch or not.
TEST_F(AccountLookupTest, ABatchLooksAtTheIndexOnceAndNeverGivesAStaleEntry) {
    FiveAccounts();
    LetIndexSettle();
    // 12 deleted, 16 added into its record.
    CommandedStation other([&](char) { return Remove("12") == 1 && Add("16") == 1; });
    {
        TFileBatch batch;
        EXPECT_EQ(FindClientRecord("11"), 0);
        ASSERT_TRUE(other.Do('x'));
        EXPECT_EQ(FindClientRecord("12"), -1);
        EXPECT_EQ(FindClientRecord("13"), 2);
    }
    TFileBatch next;
    EXPECT_EQ(FindClientRecord("16"), 1);
    EXPECT_EQ(FindClientRecord("12"), -1);
}

// The free slot given with a lookup is the one a scan of the file gives, map or not.
TEST_F(AccountLookupTest, FreeSlotsFollowTheIndex) {
    FiveAccounts();
    LetIndexSettle();
    int32_t freeSlot = -1;
    EXPECT_EQ(FindClientRecordAndSlot("14", freeSlot), 3);
    EXPECT_EQ(freeSlot, 5);
    OtherStation([&] { return Remove("12") == 1; });
    EXPECT_EQ(FindClientRecordAndSlot("14", freeSlot), 3);
    EXPECT_EQ(freeSlot, 1);
    EXPECT_EQ(FindClientRecordAndSlot("11", freeSlot), 0);
    EXPECT_EQ(freeSlot, 5) << "no empty entry before it: the entry count";
    EXPECT_EQ(FindClientRecordAndSlot("77", freeSlot), -1);
    EXPECT_EQ(freeSlot, 1);
}

// The index gives a record number, the record is another file: a record that does not hold the
// account (being saved, deleted or renumbered right now, or damaged) is never loaded for it.
TEST_F(AccountLookupTest, LoadClientOnlyGivesARecordThatHoldsTheAccount) {
    FiveAccounts();
    auto rewriteRecord = [&](int32_t recno, std::string_view account) {
        TClientRecord r;
        ASSERT_TRUE(ReadClientRecord(recno, r, Session::Station()));
        r.Account = account;
        std::string image(kClientRecordSize, '\0');
        codec::EncodeClientRecord(r, reinterpret_cast<uint8_t*>(image.data()));
        std::string all = ReadDataFile("CLIENT.MDC");
        all.replace(static_cast<size_t>(recno) * kClientRecordSize, kClientRecordSize, image);
        WriteDataFile("CLIENT.MDC", all);
    };
    struct Case {
        const char* what;
        std::string stored; // what record 1 (account 12's) holds
        bool loads;
    };
    const Case cases[] = {
        {"the account itself", "12", true},
        {"another account", "21", false},
        {"no account (a deleted record)", "", false},
        {"the account with leading zeros, as an older save wrote it", "0012", true},
    };
    for (const Case& c : cases) {
        rewriteRecord(1, c.stored);
        TClientRecord r;
        int32_t recno = -2;
        LoadClient("12", recno, r, Session::Station());
        EXPECT_EQ(recno, c.loads ? 1 : -1) << c.what;
        EXPECT_EQ(r.LoadedFlag, c.loads ? 1 : 0) << c.what;
        EXPECT_EQ(r.Account, c.loads ? c.stored : "12") << c.what;
        if (!c.loads) {
            EXPECT_TRUE(r.ClientName.empty()) << c.what << ": nothing of the other record";
        }
    }

    // An index entry whose record is not written yet (past the end of CLIENT.MDC).
    std::string mdx = ReadDataFile("CLIENT.MDX");
    mdx += std::string("\x02"
                       "88"
                       "\0\0\0\0\0\0\0\0",
                       kAccountEntrySize);
    WriteDataFile("CLIENT.MDX", mdx);
    TClientRecord r;
    int32_t recno = -2;
    LoadClient("88", recno, r, Session::Station());
    EXPECT_EQ(recno, -1);
    EXPECT_EQ(r.Account, "88");
}

// An index of more entries than any station holds (a runaway or sparse file) is damaged: told, and
// no lookup answers from it, the first nor a later one; cut back, it answers again.
TEST_F(AccountLookupTest, AnIndexLargerThanAnyStationsAnswersNothing) {
    FiveAccounts();
    const std::string path = platform::DataPath(kClientIndexFile);
    ASSERT_EQ(::truncate(path.c_str(), (kMaxClientRecords + 1) * kAccountEntrySize), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(FindClientRecord("12"), -1);
        int32_t freeSlot = -1;
        EXPECT_EQ(FindClientRecordAndSlot("77", freeSlot), -1);
    }
    ASSERT_GE(notices_.Count(), 1u);
    EXPECT_NE(notices_.Texts()[0].find("CLIENT.MDX: damaged"), std::string::npos) << notices_.Texts()[0];
    ASSERT_EQ(::truncate(path.c_str(), 5 * kAccountEntrySize), 0);
    EXPECT_EQ(FindClientRecord("12"), 1);
}

} // namespace
} // namespace korv
