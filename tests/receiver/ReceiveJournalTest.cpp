// The receive journal: its record bytes, what waits in it across a stop, damaged records skipped
// and the damaged file kept aside, one program holding it, the file emptied once nothing waits, and a line whose event
// was stored by a program that stopped before saying so.
#include "receiver/core/ReceiveJournal.h"

#include "platform/DurableFile.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "store/base/Codec.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventRecord.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korv {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const TDateRec kDate{2006, 6, 15, 4};
const TTimeRec kTime{10, 20, 30, 250};

TEST(ReceiveJournalRecord, LineRecordBytesFollowTheLayout) {
    TJournalLine l;
    l.seq = 0x0102030405060708ull;
    l.port = 16;
    l.date = kDate;
    l.time = kTime;
    l.line = "1234 E130";
    l.suffix = "xy";
    uint8_t p[kReceiveJournalRecordSize];
    codec::EncodeJournalRecord('L', l, p);
    EXPECT_EQ(p[0], 'L');
    EXPECT_EQ(p[1], 16);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 0);
    const uint8_t seq[] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 4), 8), std::string(reinterpret_cast<const char*>(seq), 8));
    // TDateRec and TTimeRec: four little-endian 16-bit fields each.
    const uint8_t when[] = {0xD6, 0x07, 6, 0, 15, 0, 4, 0, 10, 0, 20, 0, 30, 0, 0xFA, 0};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 12), 16),
              std::string(reinterpret_cast<const char*>(when), 16));
    EXPECT_EQ(p[28], 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 29), 9), "1234 E130");
    EXPECT_EQ(p[28 + 10], 0) << "bytes past the length are zero";
    EXPECT_EQ(p[284], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 285), 2), "xy");
    EXPECT_EQ(codec::GetU32(p + 560), [&] {
        uint32_t h = 2166136261u;
        for (int i = 0; i < 560; ++i) {
            h ^= p[i];
            h *= 16777619u;
        }
        return h;
    }());

    char kind = 0;
    TJournalLine back;
    ASSERT_TRUE(codec::DecodeJournalRecord(p, &kind, &back));
    EXPECT_EQ(kind, 'L');
    EXPECT_EQ(back.seq, l.seq);
    EXPECT_EQ(back.port, 16);
    EXPECT_EQ(back.date, kDate);
    EXPECT_EQ(back.line, "1234 E130");
    EXPECT_EQ(back.suffix, "xy");

    // A byte changed anywhere, or an unknown kind, fails the record.
    for (int at : {0, 5, 40, 300, 559, 563}) {
        uint8_t bad[kReceiveJournalRecordSize];
        std::copy(p, p + kReceiveJournalRecordSize, bad);
        bad[at] ^= 0x20;
        EXPECT_FALSE(codec::DecodeJournalRecord(bad, &kind, &back)) << at;
    }
}

TEST(ReceiveJournalRecord, NumberedRecordKeepsTheEventItNames) {
    TJournalLine l;
    l.seq = 9;
    l.period = "200606";
    l.eventNumber = 0x7F000001;
    l.fingerprint = 0xAABBCCDDEEFF0011ull;
    uint8_t p[kReceiveJournalRecordSize];
    codec::EncodeJournalRecord('N', l, p);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 540), 6), "200606");
    EXPECT_EQ(codec::GetI32(p + 548), 0x7F000001);
    EXPECT_EQ(codec::GetU64(p + 552), 0xAABBCCDDEEFF0011ull);
    EXPECT_EQ(p[28], 0) << "no line in an N record";
    char kind = 0;
    TJournalLine back;
    ASSERT_TRUE(codec::DecodeJournalRecord(p, &kind, &back));
    EXPECT_EQ(kind, 'N');
    EXPECT_EQ(back.period, "200606");
    EXPECT_EQ(back.eventNumber, 0x7F000001);
    EXPECT_EQ(back.fingerprint, l.fingerprint);
}

class ReceiveJournalTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        path_ = root_ + "/station/" + kReceiveJournalFileName;
    }
    std::vector<std::string> Waiting(const ReceiveJournal& j) {
        std::vector<std::string> lines;
        for (const TJournalLine& l : j.pending())
            lines.push_back(std::to_string(l.port) + ":" + l.line);
        return lines;
    }
    std::string path_;
};

TEST_F(ReceiveJournalTest, CommittedLinesWaitUntilDoneAcrossAStop) {
    std::vector<uint64_t> seqs;
    {
        ReceiveJournal j;
        ASSERT_TRUE(j.Open(path_).ok());
        EXPECT_EQ(fs::status(fs::path(path_).parent_path()).permissions() & fs::perms::others_all, fs::perms::none);
        seqs.push_back(j.Add(1, kDate, kTime, "1001 E", ""));
        seqs.push_back(j.Add(2, kDate, kTime, "1002 E", "(s)"));
        EXPECT_TRUE(j.pending().empty()) << "nothing waits before it is synced";
        ASSERT_TRUE(j.Commit().ok());
        seqs.push_back(j.Add(3, kDate, kTime, "1003 E", ""));
        ASSERT_TRUE(j.Commit().ok());
        EXPECT_EQ(Waiting(j), (std::vector<std::string>{"1:1001 E", "2:1002 E", "3:1003 E"}));
        ASSERT_TRUE(j.Done(std::vector<uint64_t>{seqs[1]}).ok());
        EXPECT_EQ(Waiting(j), (std::vector<std::string>{"1:1001 E", "3:1003 E"}));
    }
    ReceiveJournal j;
    ASSERT_TRUE(j.Open(path_).ok());
    EXPECT_EQ(Waiting(j), (std::vector<std::string>{"1:1001 E", "3:1003 E"}));
    EXPECT_EQ(j.pending()[0].date, kDate);
    EXPECT_EQ(j.pending()[0].time, kTime);
    // Written anew at the open without the finished line.
    EXPECT_EQ(FileBytes(path_).size(), 2u * kReceiveJournalRecordSize);
    const uint64_t later = j.Add(1, kDate, kTime, "1004 E", "");
    EXPECT_GT(later, seqs.back()) << "numbers go on from the last one";
    ASSERT_TRUE(j.Commit().ok());
    ASSERT_TRUE(j.Done(std::vector<uint64_t>{seqs[0], seqs[2], later}).ok());
    EXPECT_TRUE(j.pending().empty());
    EXPECT_EQ(FileBytes(path_).size(), 0u) << "emptied once nothing waits";
}

// Lines finished far behind the first waiting one (in another block of the waiting list) are the ones
// taken out when the journal is read again, and no other.
TEST_F(ReceiveJournalTest, LinesDoneFarBehindTheFirstAreTakenOutAtTheNextOpen) {
    std::vector<std::string> left;
    {
        ReceiveJournal j;
        ASSERT_TRUE(j.Open(path_).ok());
        std::vector<uint64_t> seqs;
        for (int i = 0; i < 300; ++i)
            seqs.push_back(j.Add(1, kDate, kTime, std::to_string(5000 + i) + " E", ""));
        ASSERT_TRUE(j.Commit().ok());
        std::vector<uint64_t> done;
        for (int i = 0; i < 300; ++i)
            if (i % 37 == 5)
                done.push_back(seqs[i]);
            else
                left.push_back("1:" + std::to_string(5000 + i) + " E");
        ASSERT_TRUE(j.Done(done).ok());
        ASSERT_EQ(Waiting(j), left);
    }
    ReceiveJournal j;
    ASSERT_TRUE(j.Open(path_).ok());
    EXPECT_EQ(Waiting(j), left);
}

// Records are of one size: damage costs only the records it hit, reading goes on at the next whole
// one, the file as it was is kept aside and the journal is written anew with what was read.
TEST_F(ReceiveJournalTest, DamageCostsOnlyTheRecordsItHitAndTheFileIsKeptAside) {
    const size_t R = kReceiveJournalRecordSize;
    {
        ReceiveJournal j;
        ASSERT_TRUE(j.Open(path_).ok());
        for (int i = 1; i <= 4; ++i)
            j.Add(1, kDate, kTime, "100" + std::to_string(i) + " E", "");
        ASSERT_TRUE(j.Commit().ok());
    }
    const std::string whole = FileBytes(path_);
    std::string flipped = whole;
    flipped[R + 7] ^= 1;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        int64_t records;
        const char* told;
    } cases[] = {
        {"half a record after them",
         whole + whole.substr(0, 100),
         {"1:1001 E", "1:1002 E", "1:1003 E", "1:1004 E"},
         1,
         "100 bytes at byte 2256 are a record cut short"},
        {"the second flipped",
         flipped,
         {"1:1001 E", "1:1003 E", "1:1004 E"},
         1,
         "564 bytes at byte 564 fail their check"},
        {"bytes put in",
         whole.substr(0, 2 * R) + "xyz" + whole.substr(2 * R),
         {"1:1001 E", "1:1002 E", "1:1003 E", "1:1004 E"},
         1,
         "3 bytes at byte 1128 fail their check"},
        {"two records zeroed",
         std::string(2 * R, '\0') + whole.substr(2 * R),
         {"1:1003 E", "1:1004 E"},
         2,
         "1128 bytes at byte 0"},
    };
    for (const Case& c : cases) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << c.bytes;
        ReceiveJournal j;
        TJournalDamage damage;
        ASSERT_TRUE(j.Open(path_, &damage).ok()) << c.name;
        EXPECT_EQ(Waiting(j), c.lines) << c.name;
        EXPECT_EQ(damage.records, c.records) << c.name;
        EXPECT_NE(damage.text.find(c.told), std::string::npos) << c.name << ": " << damage.text;
        EXPECT_EQ(damage.keptAs, path_ + ".BAD") << c.name;
        EXPECT_EQ(FileBytes(path_ + ".BAD"), c.bytes) << c.name;
        EXPECT_EQ(FileBytes(path_).size(), c.lines.size() * R) << c.name << ": written anew";
        j.Close();
        fs::remove(path_ + ".BAD");
    }
    // An earlier damaged file is never overwritten.
    std::ofstream(path_ + ".BAD") << "earlier";
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << flipped;
    ReceiveJournal j;
    TJournalDamage damage;
    ASSERT_TRUE(j.Open(path_, &damage).ok());
    EXPECT_EQ(damage.keptAs, path_ + ".BAD1");
    EXPECT_EQ(FileBytes(path_ + ".BAD"), "earlier");
    // A journal read whole tells nothing.
    j.Close();
    ASSERT_TRUE(j.Open(path_, &damage).ok());
    EXPECT_TRUE(damage.text.empty()) << damage.text;
    EXPECT_EQ(j.pending().size(), 3u);
}

TEST_F(ReceiveJournalTest, OneProgramHoldsIt) {
    ReceiveJournal first, second;
    ASSERT_TRUE(first.Open(path_).ok());
    EXPECT_TRUE(second.Open(path_).IsBusy());
    first.Close();
    EXPECT_TRUE(second.Open(path_).ok());
}

// A journal of two lines, the first finished: the next open writes it anew without that line.
void LeaveOneFinishedAndOneWaiting(const std::string& path) {
    ReceiveJournal j;
    ASSERT_TRUE(j.Open(path).ok());
    const uint64_t first = j.Add(1, kDate, kTime, "1001 E", "");
    j.Add(2, kDate, kTime, "1002 E", "");
    ASSERT_TRUE(j.Commit().ok());
    ASSERT_TRUE(j.Done(std::vector<uint64_t>{first}).ok());
}

// The journal written anew (without its finished lines) replaces the old one whole or not at all, and
// the program goes on holding the new one.
TEST_F(ReceiveJournalTest, AJournalWrittenAnewReplacesTheOldWholeAndStaysHeld) {
    LeaveOneFinishedAndOneWaiting(path_);
    const std::string before = FileBytes(path_);
    platform::SetRenameHookForTests([](const std::string&, const std::string&) { return EIO; });
    {
        ReceiveJournal j;
        EXPECT_FALSE(j.Open(path_).ok());
    }
    platform::SetRenameHookForTests({});
    EXPECT_EQ(FileBytes(path_), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path_).parent_path()), fs::directory_iterator{}), 1)
        << "no new file left beside it";

    ReceiveJournal j, other;
    ASSERT_TRUE(j.Open(path_).ok());
    EXPECT_EQ(Waiting(j), (std::vector<std::string>{"2:1002 E"}));
    EXPECT_EQ(FileBytes(path_).size(), 1u * kReceiveJournalRecordSize);
    EXPECT_TRUE(other.Open(path_).IsBusy()) << "the new file is held as the old one was";
    j.Add(3, kDate, kTime, "1003 E", "");
    ASSERT_TRUE(j.Commit().ok());
    j.Close();
    ASSERT_TRUE(other.Open(path_).ok());
    EXPECT_EQ(Waiting(other), (std::vector<std::string>{"2:1002 E", "3:1003 E"}));
}

// A program killed while writing the journal anew, before its rename, leaves its new file beside
// the journal; the program that takes the journal next removes it and reads the journal whole.
TEST_F(ReceiveJournalTest, ANewFileLeftByAProgramKilledWhileWritingItGoesAtTheNextOpen) {
    LeaveOneFinishedAndOneWaiting(path_);
    const std::string before = FileBytes(path_);
    const pid_t child = test::ForkChild([&] {
        platform::ArmKillPoint("durable.staged");
        ReceiveJournal j;
        (void)j.Open(path_); // written anew without the finished line: killed before the rename
        return 0;
    });
    ASSERT_EQ(test::WaitChildren({child}, std::chrono::seconds(60)), std::vector<int>{-1}) << "killed";
    const fs::path folder = fs::path(path_).parent_path();
    std::string left;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().string().starts_with(path_ + "." + std::to_string(child) + "-") && e.path().extension() == ".TMP")
            left = e.path().string();
    ASSERT_TRUE(fs::is_regular_file(left)) << "the kill left the new file";
    EXPECT_EQ(FileBytes(path_), before);

    ReceiveJournal j;
    ASSERT_TRUE(j.Open(path_).ok());
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1) << "only the journal";
    EXPECT_EQ(Waiting(j), (std::vector<std::string>{"2:1002 E"}));
    EXPECT_EQ(FileBytes(path_).size(), 1u * kReceiveJournalRecordSize);
}

// A program killed after writing an event and before marking its line done: the line's N record
// names the event, which is there with its fingerprint, so it is not stored twice; a line whose N
// names an event never written (or another one) is stored.
TEST_F(ReceiveJournalTest, ALineWhoseEventIsStoredIsToldFromOneThatIsNot) {
    TEventRecord event;
    event.date = kDate;
    event.time = kTime;
    event.text = "Burglary";
    int32_t number = -1;
    {
        ReceiveJournal j;
        ASSERT_TRUE(j.Open(path_).ok());
        const uint64_t stored = j.Add(1, kDate, kTime, "1234 E", "");
        const uint64_t never = j.Add(1, kDate, kTime, "1235 E", "");
        const uint64_t other = j.Add(1, kDate, kTime, "1236 E", "");
        ASSERT_TRUE(j.Commit().ok());
        ASSERT_TRUE(AddEvent(event, number, "1234", [&](const TEventRecord& e) { return j.Numbered(stored, e); }).ok());
        TEventRecord ghost = event;
        ghost.eventNumber = number + 1;
        ghost.text = "Fire";
        ASSERT_TRUE(j.Numbered(never, ghost).ok());
        TEventRecord wrong = event;
        wrong.text = "Not this one";
        wrong.eventNumber = number;
        ASSERT_TRUE(j.Numbered(other, wrong).ok());
    }
    ReceiveJournal j;
    ASSERT_TRUE(j.Open(path_).ok());
    ASSERT_EQ(j.pending().size(), 3u);
    EXPECT_TRUE(ReceiveJournal::WasStored(j.pending()[0]));
    EXPECT_FALSE(ReceiveJournal::WasStored(j.pending()[1])) << "its event was never written";
    EXPECT_FALSE(ReceiveJournal::WasStored(j.pending()[2])) << "another event has that number";
}

} // namespace
} // namespace korv
