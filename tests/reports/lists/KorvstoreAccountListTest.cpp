// The store driver's account-list verb, as a separate process, against the same expected reports.
#include "tests/reports/lists/ListsFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace korv::test {
namespace {

// Feeds command-line arguments to the driver over accounts built by the shared fixture and judges
// each run by its exit code and output. AccountList puts the verb in front and gives each run the
// same station and time, so dated reports can match a fixed text. Accepted runs are also compared
// by the bytes of the report they wrote.
class KorvstoreAccountListTest : public ListsFixture {
protected:
    RunResult AccountList(std::vector<std::string> args) {
        args.insert(args.begin(), "account-list");
        return Korvstore(args, KorvstoreRun::As("STATION1", "2006-12-15T10:30:00"));
    }
    // Binary mode keeps line endings as written, which the byte comparison needs. A file that
    // cannot be opened reads as an empty string.
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(KorvstoreAccountListTest, WritesTheExpectedReports) {
    BuildTwentyThree();
    BuildDossier();
    const std::string out = root_ + "/list.rtf";
    RunResult r = AccountList({"2", "0", "120", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, out + "\n");
    EXPECT_EQ(Bytes(out), ExpectedReport("accounts_mode2.txt"));

    // Without --out: the driver's operator (0) report file in the data folder.
    r = AccountList({"1", "500", "500", "--sections", "general,codes,memo,ids,contacts,schedules,texts"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, root_ + "/KORV/0IOREP.RTF\n");
    EXPECT_EQ(Bytes(root_ + "/KORV/0IOREP.RTF"), ExpectedReport("dossier_500.txt"));

    // The lower-case mode letter must give the report expected for 'A'. The run writes over the
    // mode 2 report left in the same file.
    r = AccountList({"a", "0", "120", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Bytes(out), ExpectedReport("accounts_modeA.txt"));
}

TEST_F(KorvstoreAccountListTest, Refusals) {
    BuildTwentyThree();
    const struct {
        std::vector<std::string> args;
        // 2 goes with arguments that are refused, 1 with a well-formed request whose group was
        // never created.
        int exit;
        const char* said;
    } cases[] = {
        {{"6", "0", "120"}, 2, "usage"},
        {{"B", "0", "120"}, 2, "usage"},
        {{"2", "0", "12G"}, 2, "account numbers"},
        {{"1", "0", "120", "--sections", "general,pictures"}, 2, "unknown section"},
        {{"1", "0", "120", "--partitions", "0B"}, 2, "--partitions"},
        {{"2", "0", "120", "--groups", "NOSUCH"}, 1, "No event for this account"},
    };
    for (const auto& c : cases) {
        const RunResult r = AccountList(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace korv::test
