// A station that stops (killed as a power cut would stop it) while it holds a key never stops the
// others: with real processes, each kind of key is held by a station that runs (the others wait or
// are refused, however long), then that station is killed (the others go on within seconds, and the
// station's log says whose keys were freed).
#include "platform/Paths.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Session.h"
#include "store/events/EventRecord.h"
#include "store/events/EventStack.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/FileUseWatch.h"
#include "tests/util/StationChild.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace korv {
namespace {

constexpr char kNow[] = "2006-03-03T10:00:00";

class LivenessTest : public test::TempDataRoot {
protected:
    std::vector<std::string> As(const std::string& computer, std::vector<std::string> args) const {
        std::vector<std::string> all{"--data-root", root_, "--computer", computer, "--now", kNow};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

TEST_F(LivenessTest, AKilledHolderOfAnyKeyStopsNobodyALiveOneIsNeverRobbed) {
    struct Case {
        const char* key;
        std::function<bool()> holderTakes; // in station A's process
        std::vector<std::string> waiter;   // korvstore as station B
        bool waits;                        // B waits for the key (else it is refused at once)
        std::string doneLine;              // B's first line once it got through
    };
    // Two waiting alarms of one account (client record 5), for the account key.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Korvstore({"stack", "push", "1234", "--record", "5"}, test::KorvstoreRun::As("P", kNow)).exitCode, 0);
    const Case cases[] = {
        {"month creation (GENERAL.LCK 200604)",
         [] { return AcquireLock(kGeneralLockFile, "200604", TLockOwner::Station()); },
         {"--now", "2006-04-01T00:00:01", "add-event", "0", "First of April"},
         true,
         "200604 0"},
        {"reindex (GENERAL.LCK 15 and its progress file)",
         [] {
             // The progress file stays held open for update as long as this process lives.
             static TRecordFile progress;
             return AcquireLock(kGeneralLockFile, kLockKeyReindex, TLockOwner::Station()) &&
                    RewriteRecordFile(progress, kProgressLockFile, 1) == 0;
         },
         {"add-event", "0", "During a reindex"},
         true,
         "200603 2"},
        {"account key (EVT.LCK of client record 5)",
         [] {
             TEventRecord event;
             TClientRecord client;
             int32_t number = -1, record = -1;
             return TakeNextEvent(event, client, number, record, Session::Station()) && record == 5;
         },
         {"take"},
         false,
         "200603\t1\t5\t1234\t0\tAlarm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        test::StationChild a;
        ASSERT_TRUE(a.Start("A", c.holderTakes));
        std::vector<std::string> args = As("B", c.waiter);
        if (c.waiter[0] == "--now")
            args.erase(args.begin() + 4, args.begin() + 6); // the case's own --now replaces the default one

        // A runs: B waits, or is refused, for as long as A lives.
        if (c.waits) {
            test::ChildProgram b;
            test::FileUseWatch looks;
            ASSERT_TRUE(looks.Watch(platform::DataPath(kGeneralLockFile)));
            ASSERT_TRUE(b.Start(test::ToolPath("korvstore"), args));
            // B has looked at the lock table again and again: it found the key held and waits.
            EXPECT_TRUE(looks.WaitForCloses(4, 20000)) << b.err();
            EXPECT_FALSE(b.ReadLine(0)) << "B must wait while A runs";
            a.Kill();
            // Told that A no longer runs: B went on because A is gone, not after a time-out.
            const auto line = b.ReadLine(20000);
            ASSERT_TRUE(line) << b.err();
            EXPECT_EQ(*line, c.doneLine);
            EXPECT_EQ(b.Finish(5000), 0) << b.err();
            EXPECT_NE(b.err().find("was held by computer A, which no longer runs"), std::string::npos) << b.err();
        } else {
            const auto refused = test::RunProgram(test::ToolPath("korvstore"), args);
            EXPECT_EQ(refused.exitCode, 1) << refused.out;
            // However long A holds it: a day later by B's clock, it is still A's.
            std::vector<std::string> later = args;
            const auto now = std::find(later.begin(), later.end(), kNow);
            ASSERT_NE(now, later.end());
            *now = "2006-03-04T10:00:00";
            EXPECT_EQ(test::RunProgram(test::ToolPath("korvstore"), later).exitCode, 1) << "still A's";
            a.Kill();
            const auto got = test::RunProgram(test::ToolPath("korvstore"), args);
            EXPECT_EQ(got.exitCode, 0) << got.err;
            EXPECT_EQ(got.out, c.doneLine + "\n");
            EXPECT_NE(got.err.find("was held by computer A, which no longer runs"), std::string::npos) << got.err;
        }
    }
    std::vector<TLockEntry> entries;
    for (std::string_view table : {kGeneralLockFile, kEventLockFile}) {
        ASSERT_EQ(ReadLockTable(table, &entries), 0);
        for (const TLockEntry& e : entries)
            EXPECT_NE(e.computerName, "A") << table << " " << e.key;
    }
    const std::string march = ReadDataFile("200603.EVT/EVENTLOG.TXT");
    EXPECT_NE(march.find("Key \"15\" of \\KORV\\GENERAL.LCK was held by computer A, which no longer runs"),
              std::string::npos)
        << march;
    EXPECT_NE(march.find("Key \"5\" of \\KORV\\EVT.LCK was held by computer A"), std::string::npos) << march;
}

} // namespace
} // namespace korv
