// The notice outbox on its own: the notices of one event as a group that a cut-off write leaves all or
// none of, a file of records that stand alone, a failed sync told as a failure, and a compaction
// killed at each step that loses no mark.
#include "receiver/notices/NoticeOutbox.h"

#include "platform/KillPoints.h"
#include "platform/SharedFile.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

namespace korv {
namespace {

namespace fs = std::filesystem;

constexpr int kRecord = kNoticeOutboxRecordSize;

TOutboxNotice Notice(char what, int32_t eventNumber, std::string text) {
    TOutboxNotice n;
    n.what = what;
    n.period = "200603";
    n.eventNumber = eventNumber;
    n.time = {10, 20, 30, 0};
    n.text = std::move(text);
    return n;
}

// Two e-mails and an action of one event.
std::vector<TOutboxNotice> EventGroup(int32_t eventNumber) {
    return {Notice('E', eventNumber, "first@example.com"), Notice('E', eventNumber, "second@example.net"),
            Notice('A', eventNumber, "E-mail address is missing.")};
}

std::set<std::string> Texts(const std::vector<TOutboxNotice>& notices, int32_t eventNumber) {
    std::set<std::string> texts;
    for (const TOutboxNotice& n : notices)
        if (n.eventNumber == eventNumber)
            texts.insert(n.text);
    return texts;
}

class NoticeOutboxTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        path_ = root_ + "/station/" + kNoticeOutboxFileName;
    }
    void TearDown() override {
        NoticeOutbox::SetSyncHookForTests({});
        TempDataRoot::TearDown();
    }
    std::string path_;
};

// A program killed in the write of an event's notices leaves part of the group, or a last record
// torn: none of that event's notices counts, the event is told as having none (it is dispatched
// again), and the next notices follow the whole ones.
TEST_F(NoticeOutboxTest, AGroupCutOffCountsAsNotWrittenAndIsCutAway) {
    struct Case {
        const char* what;
        int64_t keep; // bytes of the second group left
        bool damageLast;
    };
    const Case cases[] = {
        {"one record of three", kRecord, false},
        {"two records and a piece", 2 * kRecord + 100, false},
        {"a piece of the first", 10, false},
        {"three records, the last torn", 3 * kRecord, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path_);
        {
            NoticeOutbox outbox;
            ASSERT_TRUE(outbox.Open(path_).ok());
            ASSERT_EQ(outbox.AddGroup(EventGroup(6)).size(), 3u);
            ASSERT_EQ(outbox.AddGroup(EventGroup(7)).size(), 3u);
            ASSERT_TRUE(outbox.Sync().ok());
        }
        fs::resize_file(path_, 3 * kRecord + c.keep);
        if (c.damageLast) {
            std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(6 * kRecord - 200);
            f.put('\x55');
        }
        NoticeOutbox outbox;
        ASSERT_TRUE(outbox.Open(path_).ok());
        EXPECT_TRUE(outbox.Recorded("200603", 6));
        EXPECT_FALSE(outbox.Recorded("200603", 7)) << "dispatched again";
        EXPECT_EQ(Texts(outbox.Unsettled(), 6).size(), 3u);
        EXPECT_TRUE(Texts(outbox.Unsettled(), 7).empty());
        EXPECT_EQ(fs::file_size(path_), 3u * kRecord) << "cut back to the whole group";

        // Dispatched again, the event's notices are whole at the next start.
        ASSERT_EQ(outbox.AddGroup(EventGroup(7)).size(), 3u);
        ASSERT_TRUE(outbox.Sync().ok());
        outbox.Close();
        ASSERT_TRUE(outbox.Open(path_).ok());
        EXPECT_TRUE(outbox.Recorded("200603", 7));
        EXPECT_EQ(Texts(outbox.Unsettled(), 7).size(), 3u);
    }
}

// A file of records that stand alone (place 0, no time: no group, as a station may hold one) is read
// record by record: what is not settled waits, what is settled does not, each event is recorded.
TEST_F(NoticeOutboxTest, RecordsThatStandAloneAreReadEachOnItsOwn) {
    std::string bytes;
    auto put = [&](char kind, TOutboxNotice n) {
        std::string record(kRecord, '\0');
        codec::EncodeOutboxRecord(kind, n, reinterpret_cast<uint8_t*>(record.data()));
        bytes += record;
    };
    TOutboxNotice first = Notice('E', 3, "first@example.com");
    first.id = 1;
    TOutboxNotice second = Notice('E', 3, "second@example.net");
    second.id = 2;
    TOutboxNotice sms = Notice('S', 4, "");
    sms.id = 3;
    sms.sms.Telephone = "5550001";
    put('Q', first);
    put('Q', second);
    put('Q', sms);
    put('X', first);
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_, std::ios::binary) << bytes;

    NoticeOutbox outbox;
    ASSERT_TRUE(outbox.Open(path_).ok());
    const auto left = outbox.Unsettled();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].text, "second@example.net");
    EXPECT_EQ(left[0].writtenMillis, 0) << "its time is not known";
    EXPECT_EQ(left[1].sms.Telephone, "5550001");
    EXPECT_TRUE(outbox.Recorded("200603", 3));
    EXPECT_TRUE(outbox.Recorded("200603", 4));
    EXPECT_EQ(fs::file_size(path_), bytes.size()) << "nothing cut";
    EXPECT_GT(outbox.Add(Notice('A', 5, "x")), 3u) << "numbers go on";
}

// A sync that fails is a failure, for the batch's notices and for a settle; once the disk takes
// them again, the next sync makes them durable.
TEST_F(NoticeOutboxTest, AFailedSyncIsReturned) {
    NoticeOutbox outbox;
    ASSERT_TRUE(outbox.Open(path_).ok());
    int syncs = 0;
    NoticeOutbox::SetSyncHookForTests([&](int) {
        ++syncs;
        return EIO;
    });
    const auto ids = outbox.AddGroup(EventGroup(1));
    ASSERT_EQ(ids.size(), 3u);
    const Status synced = outbox.Sync();
    EXPECT_FALSE(synced.ok());
    EXPECT_NE(synced.message().find(kNoticeOutboxFileName), std::string::npos) << synced.message();
    EXPECT_FALSE(outbox.Settle(ids[0]).ok());
    EXPECT_EQ(syncs, 2);

    NoticeOutbox::SetSyncHookForTests({});
    EXPECT_TRUE(outbox.Sync().ok()) << "tried again";
    EXPECT_TRUE(outbox.Settle(ids[1]).ok());
}

// Compaction writes a new file with the events' marks, synced, and renames it over the outbox. A
// program killed at any step of it leaves the old file or the new one whole: every event stays
// recorded (none is dispatched again), nothing settled comes back, and numbers go on.
TEST_F(NoticeOutboxTest, CompactionKilledAtEachStepLosesNoMark) {
    const char* const points[] = {"outbox.compact-written", "durable.staged", "outbox.compact-renamed", nullptr};
    for (const char* point : points) {
        SCOPED_TRACE(point ? point : "not killed");
        fs::remove(path_);
        uint64_t last = 0;
        {
            NoticeOutbox outbox;
            ASSERT_TRUE(outbox.Open(path_).ok());
            for (int32_t e = 1; e <= 3; ++e)
                for (uint64_t id : outbox.AddGroup(EventGroup(e)))
                    last = std::max(last, id);
            ASSERT_TRUE(outbox.Sync().ok());
        }
        const pid_t child = test::ForkChild([&] {
            NoticeOutbox outbox;
            if (!outbox.Open(path_, 4 * kRecord).ok())
                return 2;
            if (point)
                platform::ArmKillPoint(point);
            // The last settle leaves nothing waiting: the outbox is compacted there.
            for (const TOutboxNotice& n : outbox.Unsettled())
                if (!outbox.Settle(n.id).ok())
                    return 3;
            return 0;
        });
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (point)
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        else
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        NoticeOutbox outbox;
        ASSERT_TRUE(outbox.Open(path_).ok());
        EXPECT_TRUE(outbox.Unsettled().empty()) << "nothing settled goes again";
        for (int32_t e = 1; e <= 3; ++e)
            EXPECT_TRUE(outbox.Recorded("200603", e)) << e;
        EXPECT_GT(outbox.Add(Notice('A', 9, "x")), last);
        if (!point || std::string(point) == "outbox.compact-renamed") {
            EXPECT_EQ(fs::file_size(path_), 4u * kRecord) << "the marks and the new notice";
        }
        for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path()))
            EXPECT_EQ(entry.path().extension(), ".jnl") << entry.path() << ": nothing left beside it";
    }
}

} // namespace
} // namespace korv
