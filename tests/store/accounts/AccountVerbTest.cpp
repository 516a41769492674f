// The account verbs of the store driver, run as a user runs them.
#include "store/accounts/Clients.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korv {
namespace {

// Builds the expected bytes of an index file: one entry of kAccountEntrySize bytes per text, in
// record order, each a length byte, the text and zeros up to the end. Entries({"", "12"}) is thus
// a blank entry for record 0, then account 12 at record 1.
std::string Entries(std::initializer_list<std::string_view> texts) {
    std::string out;
    for (auto t : texts) {
        std::string e(kAccountEntrySize, '\0');
        codec::PutShortString(reinterpret_cast<uint8_t*>(e.data()), kAccountEntrySize - 1, t);
        out += e;
    }
    return out;
}

class AccountVerbTest : public test::TempDataRoot {
protected:
    test::RunResult Korvstore(std::vector<std::string> args) {
        return TempDataRoot::Korvstore(args, test::KorvstoreRun::As("A"));
    }
};

TEST_F(AccountVerbTest, AddShowFindListDeleteReindex) {
    auto r = Korvstore({"account", "add", "007", "Smith", "--phone", "(514) 555-1212", "--address", "1 Main St."});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "account 7 saved as record 0\n");
    r = Korvstore({"account", "show", "7", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"record\":0,\"account\":\"7\",\"name\":\"Smith\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"phone\":\"(514) 555-1212\""), std::string::npos) << r.out;
    r = Korvstore({"account", "find", "smi"});
    EXPECT_EQ(r.out, "0\t7\tSmith\n");
    r = Korvstore({"account", "find", "555 1212", "--by", "phone", "--json"});
    EXPECT_NE(r.out.find("\"account\":\"7\""), std::string::npos) << r.out;

    ASSERT_EQ(Korvstore({"account", "add", "12", "Jos\xC3\xA9"}).exitCode, 0); // UTF-8 typed, stored in the code page
    // Smith is record 0 and José record 1, so offset 41 is where the second 41-byte entry starts:
    // length 4, the four folded letters, then zero fill.
    EXPECT_EQ(ReadDataFile("NOM.INX").substr(41, 6), std::string("\x04JOSE", 5) + '\0'); // its copy folded
    // A number already in use fails with 1 and a malformed one with 2; neither leaves a record, as
    // the two-row listing below confirms.
    EXPECT_EQ(Korvstore({"account", "add", "7", "Again"}).exitCode, 1);
    EXPECT_EQ(Korvstore({"account", "add", "7G", "Bad"}).exitCode, 2);
    r = Korvstore({"account", "list"});
    EXPECT_EQ(r.out, "0\t7\tSmith\n1\t12\tJos\xC3\xA9\n");

    r = Korvstore({"account", "delete", "007"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Korvstore({"account", "show", "7"}).exitCode, 1);
    r = Korvstore({"reindex"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "reindexed 1 accounts\n");
    // The deleted record keeps its place as a blank entry. Account 12 therefore stays at position
    // 1, matching its record number, although the verb counts one account.
    EXPECT_EQ(ReadDataFile("CLIENT.MDX"), Entries({"", "12"}));
    EXPECT_EQ(Korvstore({"account", "find", "smi"}).out, "");
}

// A zeroed CLIENT.MDC: its records carry no account, so none answers for the account its index
// entry names (no record 0 shown as account 1, no interpretation for account 0), and the listing
// ends; each verb says why and exits 1. An emptied index refuses a new account rather than writing
// it over record 0.
TEST_F(AccountVerbTest, DamagedFilesGiveNoFalseAnswers) {
    ASSERT_EQ(Korvstore({"account", "add", "1", "One"}).exitCode, 0);
    ASSERT_EQ(Korvstore({"account", "add", "2", "Two"}).exitCode, 0);
    const std::string records = ReadDataFile("CLIENT.MDC");
    // The length is kept, so the damage can be noticed from the contents of the records but not
    // from the file size.
    WriteDataFile("CLIENT.MDC", std::string(records.size(), '\0'));
    for (std::vector<std::string> args : {std::vector<std::string>{"account", "show", "1"},
                                          {"interpret", "1", "E130"},
                                          {"codes", "1", "0"},
                                          {"account", "list"}}) {
        auto r = Korvstore(args);
        EXPECT_EQ(r.exitCode, 1) << args[0] << " " << args[1] << ": " << r.out;
        EXPECT_NE(r.err.find("CLIENT.MDC: damaged"), std::string::npos) << r.err;
        // Listing rows are record, tab, account, tab, name; this text would be a row for an
        // account 0 read out of zeroed bytes.
        EXPECT_EQ(r.out.find("\t0\t"), std::string::npos) << r.out;
    }
    WriteDataFile("CLIENT.MDC", records);
    WriteDataFile("CLIENT.MDX", "");
    auto r = Korvstore({"account", "add", "3", "Three"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("reindex"), std::string::npos) << r.err;
    // The refusal has to come before any write: both old records must still be there byte for
    // byte.
    EXPECT_EQ(ReadDataFile("CLIENT.MDC"), records);
}

TEST_F(AccountVerbTest, ReindexRefusedWhileAnotherStationHoldsItsKey) {
    // The lock program has ended by the time reindex runs, but the entry it left for computer B
    // still counts as held. The verb under test runs as computer A.
    ASSERT_EQ(test::RunProgram(test::ToolPath("korvstore"),
                               {"--data-root", root_, "--computer", "B", "lock", "take", "GENERAL.LCK", "16"})
                  .exitCode,
              0);
    auto r = Korvstore({"reindex"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("B"), std::string::npos) << r.err;
    // No account was added in this test, so the index could exist only if the refused reindex had
    // begun to write it.
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("CLIENT.MDX")));
}

} // namespace
} // namespace korv
