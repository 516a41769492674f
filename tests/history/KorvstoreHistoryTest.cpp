// The store driver's history and periods verbs on the three-month station, as a separate process.
#include "tests/history/HistoryFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korv::test {
namespace {

// Runs the driver and judges it from outside, by its exit code, its standard output, its error
// text and the bytes of the report it leaves. Each test calls BuildThreeMonths first, because the
// runs work on the data it puts under root_. A report is then read back with Bytes and either
// compared whole with ExpectedReport or split by ReportLines to check single lines.
class KorvstoreHistoryTest : public HistoryFixture {
protected:
    RunResult History(std::vector<std::string> args) {
        args.insert(args.begin(), "history");
        return Korvstore(args, KorvstoreRun::As("STATION1", "2006-04-10T10:00:00"));
    }
    // Binary mode keeps line endings as written. A file that cannot be opened yields an empty
    // string, so a missing report shows up as a failed comparison.
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(KorvstoreHistoryTest, WritesTheReportOfARange) {
    BuildThreeMonths();
    const std::string out = root_ + "/first-quarter.rtf";
    RunResult r = History({"1", "2006-01-01", "2006-03-31", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, out + "\n");
    EXPECT_EQ(Bytes(out), ExpectedReport("history_kind1.txt"));

    // Without --out: the report file of the driver's operator (0) in the data folder.
    r = History({"5", "2006-01-01", "2006-03-31", "--to-time", "23:59"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, root_ + "/KORV/0IOREP.RTF\n");
    EXPECT_EQ(Bytes(root_ + "/KORV/0IOREP.RTF"), ExpectedReport("history_kind5.txt"));

    // One account, the types and times of the options.
    r = History(
        {"2", "2006-01-01", "2006-03-31", "--accounts", "102", "--types", "E", "--from-time", "09:00", "--out", out});
    // The path is the first run's, so the exit code must be checked before reading, or that older
    // report could be taken for this one.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = ReportLines(Bytes(out));
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(0, 6), "AC102 ");
    EXPECT_EQ(lines[3], std::string(46, ' ') + "Opening/Closing report");
    // Dates print as year/month/day: 06/01/05 is Thursday 5 January 2006, and 09:30 lies after the
    // 09:00 limit.
    EXPECT_EQ(lines[9], "Thu 06/01/05  09:30      401 > Opening ");
}

TEST_F(KorvstoreHistoryTest, RefusalsAndWarnings) {
    BuildThreeMonths();
    // Malformed command lines exit with 2, well-formed requests that are refused with 1, and a
    // mere warning leaves 0. The text is looked for in the error output.
    const struct {
        std::vector<std::string> args;
        int exit;
        const char* said;
    } cases[] = {
        {{"7", "2006-01-01", "2006-03-31"}, 2, "usage"},
        {{"1", "2006-13-01", "2006-03-31"}, 2, "2006-13-01 is no date"},
        {{"1", "2006-01-01"}, 2, "usage"},
        {{"1", "2006-01-01", "2006-03-31", "--from-time", "25:00"}, 2, "--from-time"},
        {{"1", "2006-01-01", "2006-03-31", "--accounts", "..102"}, 1, "Invalid interval account"},
        {{"1", "2006-01-01", "2006-03-31", "--accounts", "1000..102"}, 1, "Invalid interval account"},
        {{"1", "2006-01-01", "2006-03-31", "--groups", "NOSUCH"}, 1, "No event for this account"},
        // Months without a folder are told; the report is written all the same.
        {{"1", "2005-12-01", "2006-04-30", "--out", root_ + "/wide.rtf"}, 0, "Start date is not valid"},
    };
    for (const auto& c : cases) {
        const RunResult r = History(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args.back() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args.back() << "\n" << r.err;
    }
}

TEST_F(KorvstoreHistoryTest, PeriodsListsTheMonths) {
    BuildThreeMonths();
    // Called directly, since History would put its own verb first and set the date to April. The
    // February date goes with the star expected on 200602.
    const RunResult r = Korvstore({"periods"}, KorvstoreRun::As("STATION1", "2006-02-10T10:00:00"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\t200601\tJanuary 2006\n2\t200602\tFebruary 2006\t*\n3\t200603\tMarch 2006\n");
}

// A damaged month is read as far as it can be: the report ends, whole, with the other months; a file
// that is there but cannot be used (or has a size no month file has) is said with its path, exit 1.
TEST_F(KorvstoreHistoryTest, DamagedMonthsEndTheReportWhole) {
    BuildThreeMonths();
    // Only January is damaged, so February and March stay readable for the check on later months.
    const std::string month = root_ + "/KORV/200601.EVT/";
    const struct {
        const char* file;
        const char* damage;
    } cases[] = {
        {"EVENT.MDX", "huge sparse"}, {"DEMA.MDX", "huge sparse"}, {"EVENT.MDC", "huge sparse"},
        {"EVENT.MDX", "zeroed"},      {"DEMA.MDX", "zeroed"},      {"EVENT.MDC", "zeroed"},
        {"COMMENT.MDC", "cut"},       {"EVENT.MDC", "FIFO"},
    };
    for (const auto& c : cases) {
        for (const char* kind : {"1", "5"}) {
            const std::string path = month + c.file;
            // Taken before the damage: it gives the sizes used below and restores the file for the
            // next run.
            const std::string saved = Bytes(path);
            const std::string damage = c.damage;
            if (damage == "huge sparse") {
                // The file grows to 2^40 bytes without data being written, so its length says
                // nothing about its content. The 64-bit operand is needed, as an int cannot hold
                // that shift.
                std::filesystem::resize_file(path, uint64_t{1} << 40);
            } else if (damage == "zeroed") {
                // Same length as before, so only the content is wrong. The temporary stream closes
                // at the end of the statement, before the driver starts.
                std::ofstream(path, std::ios::binary) << std::string(saved.size(), '\0');
            } else if (damage == "cut") {
                std::filesystem::resize_file(path, saved.size() - 1);
            } else {
                // mkfifo fails on an existing path. With no writer, an ordinary blocking open of
                // the FIFO for reading would hang.
                std::filesystem::remove(path);
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            }
            const std::string out = root_ + "/damaged.rtf";
            const RunResult r = History({kind, "2006-01-01", "2006-03-31", "--out", out});
            const std::string what = std::string(c.file) + " " + damage + " kind " + kind + "\n" + r.err;
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << what;
            // A FIFO must give exit 1; the other damages may end in 0 or 1, but a 1 must name the
            // path.
            if (r.exitCode == 1 || damage == "FIFO") {
                EXPECT_EQ(r.exitCode, 1) << what;
                EXPECT_NE(r.err.find(path), std::string::npos) << what;
            }
            ReportLines(Bytes(out)); // a well-formed report
            EXPECT_NE(Bytes(out).find("Fri 06/03/03"), std::string::npos) << "the later months: " << what;
            // Removed first because opening a FIFO for writing would wait for a reader; the next
            // line then creates a regular file.
            std::filesystem::remove(path);
            std::ofstream(path, std::ios::binary) << saved;
        }
    }
}

} // namespace
} // namespace korv::test
