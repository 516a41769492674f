// A bounded log: past its size the oldest half of its lines goes and the newest stay whole and in
// order, with several processes appending at once, and a writer killed while it drops them leaves
// the log whole.
#include "store/base/BoundedLog.h"

#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace korv {
namespace {

namespace fs = std::filesystem;

class BoundedLogTest : public test::TempDataRoot {
protected:
    std::string Path() const { return platform::DataPath("TEST.LOG"); }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::istringstream in(ReadDataFile("TEST.LOG"));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    // Files beside the log other than itself.
    std::vector<std::string> Beside() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(fs::path(Path()).parent_path()))
            if (e.path().filename().string().rfind("TEST.LOG.", 0) == 0)
                names.push_back(e.path().filename().string());
        return names;
    }
};

std::string Numbered(int writer, int n) {
    char line[64];
    std::snprintf(line, sizeof line, "writer %d line %06d ..........\r\n", writer, n);
    return line;
}

// Lines of one size, appended one by one: within the bound everything stays; each line that would
// pass it first drops the oldest half of the lines.
TEST_F(BoundedLogTest, PastItsSizeTheOldestHalfGoesAndTheNewestLinesStayWhole) {
    const int64_t lineSize = static_cast<int64_t>(Numbered(0, 0).size());
    const int64_t most = 10 * lineSize + 5; // ten lines fit
    for (int n = 0; n < 10; ++n)
        ASSERT_EQ(AppendBoundedLog(Path(), Numbered(0, n), most), 0);
    EXPECT_EQ(Lines().size(), 10u);

    const struct {
        int appended; // line numbers 0..appended-1 in all
        int firstKept;
    } cases[] = {
        {11, 5}, // the eleventh: lines 0..4 go (the half that leaves at most five), then it comes
        {12, 5}, {15, 5}, {16, 10}, {100, 90},
    };
    int next = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appended);
        for (; next < c.appended; ++next)
            ASSERT_EQ(AppendBoundedLog(Path(), Numbered(0, next), most), 0);
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.appended - c.firstKept));
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i] + "\n", Numbered(0, c.firstKept + static_cast<int>(i)));
        EXPECT_LE(static_cast<int64_t>(ReadDataFile("TEST.LOG").size()), most);
    }
    EXPECT_TRUE(Beside().empty());
}

// Four processes append at once to a small log, which is cut again and again: no line is torn or
// lost in a race. Whatever is kept of each writer runs without a gap up to its last line (only
// whole oldest parts go), and the log never passes its size.
TEST_F(BoundedLogTest, WritersAtOnceLoseNoLineBesideTheOldestHalves) {
    constexpr int kWriters = 4, kLines = 1500;
    const int64_t most = 40 * static_cast<int64_t>(Numbered(0, 0).size());
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w)
        pids.push_back(test::ForkChild([&, w] {
            for (int n = 0; n < kLines; ++n)
                if (AppendBoundedLog(Path(), Numbered(w, n), most) != 0)
                    return 1;
            return 0;
        }));
    ASSERT_EQ(test::WaitChildren(pids, std::chrono::seconds(120)), std::vector<int>(kWriters, 0));
    EXPECT_LE(static_cast<int64_t>(ReadDataFile("TEST.LOG").size()), most);
    std::map<int, std::vector<int>> kept;
    for (const std::string& l : Lines()) {
        int w = -1, n = -1;
        ASSERT_EQ(std::sscanf(l.c_str(), "writer %d line %d", &w, &n), 2) << l;
        ASSERT_EQ(l + "\n", Numbered(w, n)) << "a torn line";
        kept[w].push_back(n);
    }
    ASSERT_FALSE(kept.empty());
    for (const auto& [w, numbers] : kept) {
        SCOPED_TRACE(w);
        for (size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(numbers[i], kLines - static_cast<int>(numbers.size()) + static_cast<int>(i));
    }
    EXPECT_TRUE(Beside().empty());
}

// A writer killed after writing the shorter log and before putting it in place: the log stands as
// it was, every line whole; the next writer drops the oldest half and the leftover file.
TEST_F(BoundedLogTest, AWriterKilledWhileItDropsTheOldestHalfLeavesTheLogWhole) {
    const int64_t most = 10 * static_cast<int64_t>(Numbered(0, 0).size());
    for (int n = 0; n < 10; ++n)
        ASSERT_EQ(AppendBoundedLog(Path(), Numbered(0, n), most), 0);
    const std::string before = ReadDataFile("TEST.LOG");
    const pid_t child = test::ForkChild([&] {
        platform::ArmKillPoint("durable.staged");
        (void)AppendBoundedLog(Path(), Numbered(1, 0), most);
        return 0;
    });
    EXPECT_EQ(test::WaitChildren({child}, std::chrono::seconds(30)), std::vector<int>{-1}) << "killed";
    EXPECT_EQ(ReadDataFile("TEST.LOG"), before);
    EXPECT_EQ(Beside().size(), 1u) << "the shorter log written beside it";

    ASSERT_EQ(AppendBoundedLog(Path(), Numbered(2, 0), most), 0);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.front() + "\n", Numbered(0, 5));
    EXPECT_EQ(lines.back() + "\n", Numbered(2, 0));
    EXPECT_TRUE(Beside().empty());
}

} // namespace
} // namespace korv
