// The import of accounts from client, code and user files: a large file with planted faults through
// the store driver, the column rules, and what an import must never do (write over an account,
// stop half-way without saying so, store half a character).
#include "accounts/AccountImport.h"
#include "platform/KillPoints.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/NewClients.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "tests/accounts/AccountFixture.h"
#include "tests/util/Processes.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korv {
namespace {

namespace fs = std::filesystem;

class AccountImportTest : public test::AccountFixture {
protected:
    std::string WriteText(const std::string& name, const std::vector<std::string>& lines,
                          const std::string& eol = "\n") {
        std::string path = station_ + "/" + name;
        std::ofstream out(path, std::ios::binary);
        for (const std::string& l : lines)
            out << l << eol;
        return path;
    }
    std::string Log() { return test::ReadFileBytes(ImportLogPath()); }

    TImportResult Import(const std::vector<std::string>& clients, const std::vector<std::string>& codes = {},
                         const std::vector<std::string>& users = {}, char sep = '\t') {
        TImportFiles files{WriteText("client.txt", clients), WriteText("code.txt", codes),
                           WriteText("user.txt", users)};
        return ImportAccounts(files, sep, Session::Station());
    }

    TClientRecord Read(const std::string& account) {
        int32_t recno = -1;
        TClientRecord r;
        LoadClient(account, recno, r, Session::Station());
        EXPECT_GE(recno, 0) << account;
        return r;
    }
    std::vector<TCodeEntry> Codes(const TClientRecord& r) {
        auto table = std::make_unique<TCodeTable>();
        TCodeBlockList list;
        LoadCodeTable(*table, list, r.Partitions[0].FirstCodeBlock);
        std::vector<TCodeEntry> out;
        for (const TCodeEntry& e : *table)
            if (!IsCodeEntryEmpty(e))
                out.push_back(e);
        return out;
    }
    // The code table's places up to the last one used, empty ones included.
    std::vector<TCodeEntry> Places(const TClientRecord& r) {
        auto table = std::make_unique<TCodeTable>();
        TCodeBlockList list;
        LoadCodeTable(*table, list, r.Partitions[0].FirstCodeBlock);
        std::vector<TCodeEntry> out(table->begin(), table->end());
        while (!out.empty() && IsCodeEntryEmpty(out.back()))
            out.pop_back();
        return out;
    }
    std::vector<TUserEntry> Users(const TClientRecord& r) {
        auto table = std::make_unique<TUserTable>();
        TUserBlockList list;
        EXPECT_TRUE(LoadUserList(*table, list, r.Partitions[0].FirstUserBlock).ok());
        std::vector<TUserEntry> out;
        for (const TUserEntry& u : *table)
            if (!IsUserEmpty(u))
                out.push_back(u);
        return out;
    }
    // What the account list, the lookups and the three searches give: the listed keys; each with the
    // record its lookup reads (account and name); the accounts each search walks to, in order.
    struct DatabaseView {
        std::vector<std::string> list;
        std::vector<std::string> lookups;
        std::array<std::vector<std::string>, 3> searches;
        bool operator==(const DatabaseView&) const = default;
    };
    DatabaseView View() {
        DatabaseView v;
        TFileBatch files; // the files opened once for all the lookups
        int32_t position = -1;
        for (std::string key;;) {
            SortedListReadNext(kClientListFile, &position, &key);
            if (key.empty())
                break;
            v.list.push_back(key);
            const int32_t recno = FindClientRecord(key);
            TClientRecord r;
            const bool read = recno >= 0 && ReadClientRecord(recno, r, Session::Station());
            v.lookups.push_back(key + (read ? " " + r.Account.str() + " " + r.ClientName.str() : " unread"));
        }
        const std::pair<int, const char*> searches[] = {
            {kSearchByName, "CLIENT"}, {kSearchByPhone, "555"}, {kSearchByAddress, "MAIN"}};
        for (size_t i = 0; i < std::size(searches); ++i) {
            int32_t at = -1;
            TClientRecord r;
            while (SearchClientForward(searches[i].first, searches[i].second, at, r, Session::Station()))
                v.searches[i].push_back(r.Account.str() + "@" + std::to_string(at));
        }
        return v;
    }
    // The view, which a reindex must leave as it is.
    DatabaseView ViewAsAReindexGivesIt() {
        const DatabaseView v = View();
        EXPECT_TRUE(ReindexClients().ok());
        EXPECT_EQ(View(), v) << "a reindex changed what the indexes gave";
        return v;
    }
    static std::vector<std::string> ClientLines(int first, int count) {
        std::vector<std::string> lines;
        for (int i = first; i < first + count; ++i) {
            const std::string n = std::to_string(i);
            lines.push_back(n + "\tClient " + n + "\t" + n + " Main St\t\t\t\t555-" + n);
        }
        return lines;
    }
    // The data folder kept aside, and put back as it was.
    void KeepDataFolder(const std::string& aside) {
        fs::remove_all(aside);
        fs::copy(platform::DataFolder(), aside, fs::copy_options::recursive);
    }
    void PutBackDataFolder(const std::string& aside) {
        for (const auto& e : fs::directory_iterator(platform::DataFolder()))
            fs::remove_all(e.path());
        fs::copy(aside, platform::DataFolder(), fs::copy_options::recursive);
    }

    // The code and user blocks of the chains of `r`'s partitions, each met once.
    void CollectBlocks(const TClientRecord& r, std::set<int32_t>* codeBlocks, std::set<int32_t>* userBlocks) {
        for (const TPartitionBlock& p : r.Partitions) {
            auto table = std::make_unique<TCodeTable>();
            TCodeBlockList list;
            LoadCodeTable(*table, list, p.FirstCodeBlock);
            for (int32_t b : list) {
                if (b >= 0) {
                    EXPECT_TRUE(codeBlocks->insert(b).second) << "code block " << b << " in two chains";
                }
            }
            auto users = std::make_unique<TUserTable>();
            TUserBlockList ulist;
            EXPECT_TRUE(LoadUserList(*users, ulist, p.FirstUserBlock).ok());
            for (int32_t b : ulist) {
                if (b >= 0) {
                    EXPECT_TRUE(userBlocks->insert(b).second) << "user block " << b << " in two chains";
                }
            }
        }
    }
    // Every block of `file` is in `used` (the chains) or in its free list, never in both.
    static void ExpectAllAccountedFor(const std::set<int32_t>& used, const char* file, const char* freeList,
                                      int blockSize) {
        std::vector<int32_t> free;
        ReadFreeList(freeList, &free);
        std::set<int32_t> all(used);
        for (int32_t b : free) {
            if (b != kFreeListEmptySlot) {
                EXPECT_TRUE(all.insert(b).second) << file << ": block " << b << " both used and free";
            }
        }
        const auto blocks = static_cast<int32_t>(fs::file_size(platform::DataPath(file)) / blockSize);
        EXPECT_EQ(static_cast<int32_t>(all.size()), blocks) << file << ": blocks neither in a chain nor free";
        if (!all.empty()) {
            EXPECT_EQ(*all.rbegin(), blocks - 1) << file;
        }
    }
    // The same for the chains of every account the list holds.
    void ExpectEveryBlockOnce() {
        std::set<int32_t> codeBlocks, userBlocks;
        int32_t position = -1;
        for (std::string key;;) {
            SortedListReadNext(kClientListFile, &position, &key);
            if (key.empty())
                break;
            CollectBlocks(Read(key), &codeBlocks, &userBlocks);
        }
        ExpectAllAccountedFor(codeBlocks, kCodeBlockFile, kCodeFreeListFile, kCodeBlockSize);
        ExpectAllAccountedFor(userBlocks, kUserBlockFile, kUserFreeListFile, kUserBlockSize);
    }

    // Runs `body` in a child armed to die at the `pass`-th pass of kill point `point`; true when it
    // died there.
    static bool KilledIn(const char* point, int pass, const std::function<void()>& body) {
        const pid_t child = test::ForkChild([&] {
            platform::ArmKillPoint(point, pass);
            body();
            return 0; // not killed
        });
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // The kill points of an import of 700 new accounts (two batches: 500, then 200).
    struct BatchKill {
        const char* name;
        const char* point;
        int pass;
        int batches; // whole batches stored
    };
    static constexpr BatchKill kBatchKills[] = {{"its mark written", "newclients.mark", 1, 0},
                                                {"CLIENT.MDX written", "newclients.file", 1, 0},
                                                {"CLIENT.MDC written", "newclients.file", 2, 0},
                                                {"the active flags written", "newclients.file", 3, 0},
                                                {"CLIENT.MDP written", "newclients.file", 4, 0},
                                                {"NOM.INX written", "newclients.file", 5, 0},
                                                {"TEL.INX written", "newclients.file", 6, 0},
                                                {"ADD.INX written", "newclients.file", 7, 0},
                                                {"every file synced", "newclients.synced", 1, 0},
                                                {"the second batch's mark written", "newclients.mark", 2, 1},
                                                {"the second batch's CLIENT.MDC written", "newclients.file", 9, 1}};

    // Every file of the data folder with its bytes.
    std::map<std::string, std::string> DataFiles() {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(platform::DataFolder()))
            if (e.is_regular_file() && e.path().extension() != ".LCK")
                files[e.path().string()] = test::ReadFileBytes(e.path().string());
        return files;
    }
};

// 1,000 good accounts with two codes and a user each, and twenty faulty lines spread over the three
// files: every fault is logged with its line and skipped, every good account is complete, and a second
// run finds 1,000 duplicates and writes nothing.
TEST_F(AccountImportTest, ThousandAccountsWithPlantedFaults) {
    std::vector<std::string> clients, codes, users;
    struct Fault {
        std::string file;
        int line;
        std::string logged; // a part of the log line
    };
    std::vector<Fault> faults;
    auto plant = [&](std::vector<std::string>& lines, const std::string& file, const std::string& text,
                     const std::string& logged) {
        lines.push_back(text);
        faults.push_back({file, static_cast<int>(lines.size()), logged});
    };
    const std::string longName(60, 'N');
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(1000 + i);
        clients.push_back(n + "\tClient " + n + (i % 100 == 0 ? longName : "") + "\t" + n + " Main St\t\t\tH0H\t555-" +
                          n + "\t\tc" + n + "@example.com\tnote " + n);
        codes.push_back(n + "\tE130\tBurglary\t255\t3");
        codes.push_back((i % 2 ? "00" : "") + n + "\tR401\tOpening\t4\t1");
        users.push_back(n + "\tUser " + n + "\tpw\t" + std::to_string(i % 10) + "\ty\t1234\tHome\t\t\t555-1" + n);
        switch (i % 50) {
        case 7:
            switch (i / 50) {
            case 0:
                plant(clients, "client", "X12Z\tBad", "In client.txt the client number 'X12Z' is invalid");
                break;
            case 1:
                plant(clients, "client", "12345678901\tLong", "client number '12345678901' is invalid");
                break;
            case 2:
                plant(clients, "client", " \tBlank number", "In client.txt the client number ' ' is invalid");
                break;
            case 3:
                plant(clients, "client", "", "In client.txt the client number  is invalid");
                break;
            case 4:
                plant(clients, "client", "-5\tSign", "client number '-5' is invalid");
                break;
            case 5:
                plant(clients, "client", "#100\tHash", "client number '#100' is invalid");
                break;
            case 6:
                plant(clients, "client", "1.5\tDot", "client number '1.5' is invalid");
                break;
            case 7:
                plant(codes, "code", "Q1\tE1\tx\t1\t1", "In code.txt with client number 'Q1' is invalid");
                break;
            case 8:
                plant(codes, "code", n + "\tE2\tx\tabc\t1", "the type 'abc' is not an integer; code ignored");
                break;
            case 9:
                plant(codes, "code", n + "\tE3\tx\t2.5\t1", "the type '2.5' is not an integer; code ignored");
                break;
            case 10:
                plant(codes, "code", n + "\tE4\tx\t1\tx", "the priority 'x' is not an integer; code ignored");
                break;
            case 11:
                plant(codes, "code", n + "\tE5\tx\t1\t1.5", "the priority '1.5' is not an integer; code ignored");
                break;
            case 12:
                plant(codes, "code", n + "\tE6\tx\t1\t9x", "the priority '9x' is not an integer; code ignored");
                break;
            case 13:
                plant(codes, "code", "\tE7\tx\t1\t1", "with client number \tE7\tx\t1\t1 is invalid");
                break;
            case 14:
                plant(codes, "code", "10000000000000\tE8", "client number '10000000000000' is invalid");
                break;
            case 15:
                plant(users, "user", "ZZ\tNobody", "In user.txt the client number 'ZZ' is invalid");
                break;
            case 16:
                plant(users, "user", "", "In user.txt the client number  is invalid");
                break;
            case 17:
                plant(users, "user", "\tNo number", "In user.txt the client number \tNo number is invalid");
                break;
            case 18:
                plant(users, "user", "+12\tSign", "In user.txt the client number '+12' is invalid");
                break;
            case 19:
                plant(users, "user", "12.5\tDot", "In user.txt the client number '12.5' is invalid");
                break;
            }
            break;
        }
    }
    ASSERT_EQ(faults.size(), 20u);
    const std::string c = WriteText("client.txt", clients, "\r\n");
    const std::string k = WriteText("code.txt", codes);
    const std::string u = WriteText("user.txt", users, "\r\n");

    test::RunResult run = Korvstore({"account", "import", c, "--codes", k, "--users", u});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("created 1000 accounts (2000 codes, 1000 users), 0 duplicates, 20 lines logged"),
              std::string::npos)
        << run.out;
    const std::string log = Log();
    for (const Fault& f : faults) {
        const std::string line = f.logged + " (line " + std::to_string(f.line) + ")";
        EXPECT_NE(log.find(line), std::string::npos) << f.file << ": " << line << "\n" << log;
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 20);
    EXPECT_EQ(CountClients(), 1000);

    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(1000 + i);
        const TClientRecord r = Read(n);
        EXPECT_EQ(r.ClientName.str(), i % 100 == 0 ? ("Client " + n + longName).substr(0, 40) : "Client " + n);
        EXPECT_EQ(r.ClientAddress1.str(), n + " Main St");
        EXPECT_EQ(r.ClientZip.str(), "H0H");
        EXPECT_EQ(r.Partitions[0].PartitionPhone1.str(), "555-" + n);
        EXPECT_EQ(r.ClientEmail.str(), "c" + n + "@example.com");
        EXPECT_EQ(r.PermanentMemo[0].str(), "note " + n);
        const auto got = Codes(r);
        ASSERT_EQ(got.size(), 2u) << n;
        EXPECT_EQ(got[0].CodePattern.str(), "E130");
        EXPECT_EQ(got[0].CodeType, 255);
        EXPECT_EQ(got[0].Priority, 3);
        EXPECT_EQ(got[1].CodePattern.str(), "R401");
        EXPECT_EQ(got[1].CodeType, kCodeTypeOpening);
        EXPECT_EQ(got[1].Priority, 1);
        const auto people = Users(r);
        ASSERT_EQ(people.size(), 1u) << n;
        EXPECT_EQ(people[0].UserName.str(), "User " + n);
        EXPECT_EQ(people[0].HotUser, 1);
        EXPECT_EQ(people[0].UserPhone1.str(), "555-1" + n);
    }
    for (const char* n : {"1000", "1999", "1500"}) {
        test::RunResult shown = Korvstore({"account", "show", n});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_NE(shown.out.find(std::string("name: Client ") + n), std::string::npos) << shown.out;
    }

    const auto before = DataFiles();
    run = Korvstore({"account", "import", c, "--codes", k, "--users", u});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("created 0 accounts (0 codes, 0 users), 1000 duplicates"), std::string::npos) << run.out;
    EXPECT_EQ(DataFiles(), before);
    const std::string again = Log();
    EXPECT_NE(again.find("Line 1 in the client.txt file with duplicated client number.  Ignored."), std::string::npos);
    EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 1020);
}

// How the columns of a client line become fields, whatever the separator.
TEST_F(AccountImportTest, ClientColumnsAndSeparators) {
    struct Case {
        char sep;
        std::string line;
        std::string account, name, zip, phone2, memo4;
    };
    const std::vector<Case> cases{
        {'\t', "500\tFull\tA1\tA2\tA3\tZ9\tP1\tP2\tm@x\tn1\tn2\tn3\tn4\textra", "500", "Full", "Z9", "P2", "n4"},
        {'\t', "501", "501", "", "", "", ""},
        {',', "0502,Comma,,,,Z2", "502", "Comma", "Z2", "", ""},
        {';', "503;Semi;;;;;;P2b", "503", "Semi", "", "P2b", ""},
        {'\t', "504\tTabs, and; more", "504", "Tabs, and; more", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TImportResult done = Import({c.line}, {}, {}, c.sep);
        ASSERT_TRUE(done.status.ok()) << done.status.ToString();
        EXPECT_EQ(done.created, 1);
        const TClientRecord r = Read(c.account);
        EXPECT_EQ(r.Account.str(), c.account);
        EXPECT_EQ(r.ClientName.str(), c.name);
        EXPECT_EQ(r.ClientZip.str(), c.zip);
        EXPECT_EQ(r.Partitions[0].PartitionPhone2.str(), c.phone2);
        EXPECT_EQ(r.PermanentMemo[3].str(), c.memo4);
    }
    const TClientRecord full = Read("500");
    EXPECT_EQ(full.ClientAddress3.str(), "A3");
    EXPECT_EQ(full.ClientEmail.str(), "m@x");
    EXPECT_EQ(full.PermanentMemo[0].str(), "n1");
    EXPECT_EQ(full.Partitions[0].PartitionPhone1.str(), "P1");
}

// An existing account is never written over, whatever number form the file gives it; a second line
// of the same account in one file is a duplicate with its line number.
TEST_F(AccountImportTest, ExistingAccountsAreNeverWrittenOver) {
    TClientRecord mine = Account("7", "Kept");
    Save(mine);
    const auto before = DataFiles();
    TImportResult done = Import({"007\tOverwrite", "7\tAgain"}, {"7\tE1\tx\t1\t1"}, {"7\tIntruder"});
    ASSERT_TRUE(done.status.ok());
    EXPECT_EQ(done.created, 0);
    EXPECT_EQ(done.duplicates, 2);
    const std::string log = Log();
    EXPECT_NE(log.find("Line 1 in the client.txt file with duplicated client number.  Ignored."), std::string::npos);
    EXPECT_NE(log.find("Line 2 in the client.txt file with duplicated client number.  Ignored."), std::string::npos);
    auto after = DataFiles();
    EXPECT_EQ(after, before);

    done = Import({"0500\tFirst", "500\tSecond"});
    EXPECT_EQ(done.created, 1);
    EXPECT_EQ(done.duplicates, 1);
    EXPECT_EQ(Read("500").ClientName.str(), "First");
    EXPECT_NE(Log().find("Line 2 in the client.txt file"), std::string::npos);
}

// Codes and users: the typed number rule joins "007" and "7", the capacities drop the surplus with a
// log line, the surveillance flag takes "y" of either case, telephones 2 and 3 stay empty.
TEST_F(AccountImportTest, CodesAndUsersOfAnAccount) {
    std::vector<std::string> codes{"007\tE1\tfirst\t2\t9", "", "8\tE9\tother\t1\t1", "7\tE2\tsecond\t\t"};
    for (int i = 0; i <= kCodeTableSize; ++i)
        codes.push_back("9\tC" + std::to_string(i) + "\tmany\t1\t1");
    std::vector<std::string> users{"7\tAnn\tpw\t1\tyes\t12\tT1\tT2\tT3\t555", "07\tBob\t\t2\tNo", "7\tCid\t\t3\tY"};
    for (int i = 0; i <= kUserTableSize; ++i)
        users.push_back("9\tU" + std::to_string(i) + "\t\t" + std::to_string(i));
    TImportResult done = Import({"7\tSeven", "9\tNine"}, codes, users);
    ASSERT_TRUE(done.status.ok());
    const TClientRecord seven = Read("7");
    const auto c7 = Codes(seven);
    ASSERT_EQ(c7.size(), 2u);
    EXPECT_EQ(c7[0].CodeDescription.str(), "first");
    EXPECT_EQ(c7[0].CodeType, kCodeTypeTestSignal);
    EXPECT_EQ(c7[0].Priority, 9);
    EXPECT_EQ(c7[1].CodePattern.str(), "E2");
    EXPECT_EQ(c7[1].CodeType, kCodeTypeNone);
    EXPECT_EQ(c7[1].Priority, 0);
    const auto u7 = Users(seven);
    ASSERT_EQ(u7.size(), 3u);
    EXPECT_EQ(u7[0].HotUser, 1);
    EXPECT_EQ(u7[1].HotUser, 0);
    EXPECT_EQ(u7[2].HotUser, 1);
    EXPECT_EQ(u7[0].Passcard.str(), "pw");
    EXPECT_EQ(u7[0].KeypadCode.str(), "12");
    EXPECT_EQ(u7[0].PhoneTitle3.str(), "T3");
    EXPECT_EQ(u7[0].UserPhone1.str(), "555");
    EXPECT_EQ(u7[0].UserPhone2.str(), "");
    EXPECT_EQ(u7[0].UserPhone3.str(), "");

    const TClientRecord nine = Read("9");
    const auto c9 = Codes(nine);
    // The empty code line above took a place: one code fewer fits.
    ASSERT_EQ(c9.size(), static_cast<size_t>(kCodeTableSize - 1));
    EXPECT_EQ(c9.front().CodePattern.str(), "C0");
    EXPECT_EQ(c9.back().CodePattern.str(), "C" + std::to_string(kCodeTableSize - 2));
    EXPECT_EQ(Users(nine).size(), static_cast<size_t>(kUserTableSize));
    const std::string log = Log();
    EXPECT_NE(log.find("past the 400 codes an account holds; dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("past the 290 users an account holds; dropped (line " + std::to_string(users.size()) + ")"),
              std::string::npos)
        << log;
    EXPECT_EQ(done.codes, 2 + kCodeTableSize - 1);
    EXPECT_EQ(done.users, 3 + kUserTableSize);
}

// A UTF-8 file (byte-order mark) reaches the store in the station's code page, CRs gone; an over-long
// text is cut on a character boundary.
TEST_F(AccountImportTest, ByteOrderMarkAndCutTexts) {
    const std::string name = "\xEF\xBB\xBF"
                             "600\tCaf\xC3\xA9 " +
                             std::string(50, 'x');
    TImportResult done = Import({name, "601\tPlain"});
    ASSERT_TRUE(done.status.ok());
    const std::string stored = Read("600").ClientName.str();
    std::string expected = Utf8ToStation("Caf\xC3\xA9 " + std::string(50, 'x'));
    CutText(expected, 40);
    EXPECT_EQ(stored, expected);
    EXPECT_LE(stored.size(), 40u);
    EXPECT_EQ(Read("601").ClientName.str(), "Plain");
    EXPECT_EQ(Log(), "");
}

// Files that cannot be read: the import says so, creates nothing, and the log is new.
TEST_F(AccountImportTest, UnreadableFilesAreTold) {
    std::ofstream(ImportLogPath()) << "old log\n";
    const std::string clients = WriteText("client.txt", {"700\tA"});
    struct Case {
        TImportFiles files;
        std::string message;
    };
    const std::vector<Case> cases{
        {{station_ + "/missing.txt", "", ""}, import_text::kClientIo},
        {{clients, station_ + "/missing.txt", ""}, import_text::kCodeIo},
        {{clients, "", station_ + "/missing.txt"}, import_text::kUserIo},
        {{"", "", ""}, import_text::kSelectAll},
    };
    for (const Case& c : cases) {
        TImportResult done = ImportAccounts(c.files, '\t', Session::Station());
        EXPECT_FALSE(done.status.ok());
        EXPECT_EQ(done.status.message(), c.message);
        EXPECT_EQ(done.created, 0);
        if (c.message == import_text::kSelectAll) {
            EXPECT_EQ(Log(), "");
        } else {
            EXPECT_NE(Log().find("cannot be imported: " + station_ + "/missing.txt"), std::string::npos) << Log();
        }
    }
    EXPECT_EQ(CountClients(), 0);
}

// Files from outside as they come: each bad input gives a clear log line and stores nothing wrong,
// and the import never hangs on a FIFO nor holds a whole endless line.
TEST_F(AccountImportTest, BadInputsAreLoggedAndStoreNothingWrong) {
    const std::string folder = station_ + "/a-folder";
    fs::create_directories(folder);
    const std::string fifo = station_ + "/a-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = WriteText("good.txt", {"900\tGood"});
    const std::string endless = station_ + "/endless.txt";
    {
        std::ofstream out(endless, std::ios::binary);
        out << std::string(3 * 1024 * 1024, 'x') << "\n901\tAfter\n";
    }
    auto text = [&](const std::string& name, const std::string& bytes) {
        const std::string path = station_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    struct Case {
        const char* what;
        std::function<TImportFiles()> files;
        std::string logged;                             // a part of the log
        std::map<std::string, std::string> names;       // account -> stored name ("" : must not exist)
        std::vector<std::pair<std::string, int>> types; // account -> the code types by place (-1: empty)
        std::string stopped;                            // what the import stopped with ("": ran to its end)
    };
    const std::vector<Case> cases{
        {"folder",
         [&] {
             return TImportFiles{folder, "", ""};
         },
         "client.txt cannot be imported: " + folder + " is a folder",
         {},
         {},
         import_text::kClientIo},
        {"FIFO as clients",
         [&] {
             return TImportFiles{fifo, "", ""};
         },
         "is a pipe (FIFO), not a file",
         {},
         {},
         import_text::kClientIo},
        {"FIFO as codes",
         [&] {
             return TImportFiles{good, fifo, ""};
         },
         "code.txt cannot be imported",
         {{"900", ""}},
         {},
         import_text::kCodeIo},
        {"endless line",
         [&] {
             return TImportFiles{endless, "", ""};
         },
         "In client.txt the line is longer than 4096 bytes; ignored (line 1)",
         {{"901", "After"}},
         {},
         ""},
        {"code types outside the listed ones are refused",
         [&] {
             return TImportFiles{text("c1.txt", "910\tTypes\n"),
                                 text("k1.txt", "910\tA\tx\t300\t1\n910\tB\tx\t4294967300\t1\n910\tC\tx\t7\t1\n"
                                                "910\tD\tx\t5\t1\n910\tE\tx\t255\t1\n910\tF\tx\t-1\t1\n"),
                                 ""};
         },
         "In code.txt the type '4294967300' is none of 1, 2, 3, 4, 5 and 255; code ignored (line 2)",
         {{"910", "Types"}},
         {{"910", kCodeTypeClosing}, {"910", kCodeTypeNone}},
         ""},
        {"numbers that are no integers",
         [&] {
             return TImportFiles{text("c2.txt", "ABC\tHex\n1E5\tExp\ncafe\tWord\n0x10\tPrefix\n920\tFine\n"), "", ""};
         },
         "In client.txt the client number 'cafe' is invalid (line 3)",
         {{"2748", ""}, {"100000", ""}, {"51966", ""}, {"16", ""}, {"920", "Fine"}},
         {},
         ""},
        {"UTF-8 without byte-order mark",
         [&] {
             return TImportFiles{text("c3.txt", "930\tCaf\xC3\xA9 M\xC3\xBCller\n"), "", ""};
         },
         "",
         {{"930", Utf8ToStation("Caf\xC3\xA9 M\xC3\xBCller")}},
         {},
         ""},
        {"UTF-8 with byte-order mark and a character the code page lacks",
         [&] {
             return TImportFiles{text("c4.txt", "\xEF\xBB\xBF"
                                                "931\tM\xC3\xBCller \xE6\x9D\xB1\n"),
                                 "", ""};
         },
         "In client.txt the line holds characters the station's code page cannot hold: \xE6\x9D\xB1; ignored (line 1)",
         {{"931", ""}},
         {},
         ""},
        {"control bytes",
         [&] {
             return TImportFiles{text("c5.txt", "940\tAcme\x1B\x07 Corp\x7F\n"), "", ""};
         },
         "In client.txt control characters were removed (line 1)",
         {{"940", "Acme Corp"}},
         {},
         ""},
        {"NUL bytes",
         [&] {
             return TImportFiles{text("c6.txt", std::string("950\tNul\0led\n", 12)), "", ""};
         },
         "client.txt cannot be imported: client.txt holds NUL bytes: it is not a text file",
         {{"950", ""}},
         {},
         import_text::kClientIo},
        {"empty file",
         [&] {
             return TImportFiles{text("c7.txt", ""), "", ""};
         },
         "The file client.txt is empty: no account to import",
         {},
         {},
         ""},
        {"binary file",
         [&] {
             std::string bytes;
             for (int i = 0; i < 4096; ++i)
                 bytes += static_cast<char>((i * 7919) & 0xFF);
             return TImportFiles{text("c8.bin", "960\tBin\n" + bytes), "", ""};
         },
         "holds NUL bytes: it is not a text file",
         {{"960", ""}},
         {},
         import_text::kClientIo},
        {"a client line without its account number",
         [&] {
             return TImportFiles{text("c9.txt", "980\tBefore\n\tNo number\n981\tAfter\n"),
                                 text("k9.txt", "981\tE1\tx\t1\t1\n980\tE2\tx\t2\t1\n"), ""};
         },
         "Client number cannot be empty.  Please modify the client.txt file. (line 2)",
         {{"980", "Before"}, {"981", ""}},
         {{"980", kCodeTypeTestSignal}},
         import_text::kClientEmpty},
        {"empty lines of code.txt",
         [&] {
             return TImportFiles{text("c10.txt", "990\tGaps\n"),
                                 text("k10.txt", "\n990\tA\tx\t1\t1\n\n\n990\tB\tx\t2\t1\n\r\n"), ""};
         },
         "",
         {{"990", "Gaps"}},
         {{"990", kCodeTypeNoProcedure}, {"990", kCodeTypeTestSignal}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = CountClients();
        const TImportResult done = ImportAccounts(c.files(), '\t', Session::Station());
        EXPECT_EQ(done.status.ok(), c.stopped.empty()) << done.status.ToString();
        if (!c.stopped.empty()) {
            EXPECT_EQ(done.status.message(), c.stopped);
        }
        const std::string log = Log();
        if (c.logged.empty()) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        EXPECT_LT(log.size(), 4096u);
        int created = 0;
        for (const auto& [account, name] : c.names) {
            int32_t recno = -1;
            TClientRecord r;
            LoadClient(account, recno, r, Session::Station());
            if (name.empty()) {
                EXPECT_LT(recno, 0) << account;
                continue;
            }
            ++created;
            ASSERT_GE(recno, 0) << account;
            EXPECT_EQ(r.ClientName.str(), name) << account;
            if (!c.types.empty()) {
                std::vector<int> stored, expected;
                for (const TCodeEntry& e : Places(r))
                    stored.push_back(IsCodeEntryEmpty(e) ? -1 : e.CodeType);
                for (const auto& t : c.types)
                    expected.push_back(t.second);
                EXPECT_EQ(stored, expected);
            }
        }
        EXPECT_EQ(CountClients(), before + created);
        EXPECT_EQ(done.created, created);
    }
}

// What each code line of code.txt stores: a type of the list and a priority of 0..9, any other value
// refused with its line (nothing stored that no operator could take); a UTF-8 line
// holding what the station's code page cannot hold is logged with those characters and stores
// nothing. An empty line, a line without a readable account and a line of the account that cannot be
// stored each use up one of the account's 400 places.
TEST_F(AccountImportTest, CodePlacesAndByteValues) {
    struct Code {
        std::string pattern;
        int type = 0, priority = 0;
    };
    struct Row {
        const char* what;
        std::vector<std::string> codes; // "5" stands for the row's account
        int filler = 0;                 // codes of the account added after them, up to the places
        std::vector<Code> stored;       // the first codes stored
        size_t count = 0;               // how many are stored
        std::string logged;             // a part of the log ("": none)
    };
    const size_t places = static_cast<size_t>(kCodeTableSize);
    const std::vector<Row> rows{
        {"type 255 and priority 9", {"5\tA\tx\t255\t9"}, 0, {{"A", 255, 9}}, 1, ""},
        {"type 5 and priority 0", {"5\tA\tx\t5\t0"}, 0, {{"A", 5, 0}}, 1, ""},
        {"priority 255",
         {"5\tA\tBig\t255\t255"},
         0,
         {},
         0,
         "the priority '255' is not one of 0 to 9; code ignored (line 1): "},
        {"priority 12",
         {"5\tA\tx\t1\t12", "5\tB\tx\t1\t3"},
         0,
         {{"B", 1, 3}},
         1,
         "the priority '12' is not one of 0 to 9; code ignored (line 1): "},
        {"priority -1", {"5\tA\tx\t1\t-1"}, 0, {}, 0, "the priority '-1' is not one of 0 to 9; code ignored (line 1)"},
        {"priority 10", {"5\tA\tx\t1\t10"}, 0, {}, 0, "the priority '10' is not one of 0 to 9; code ignored (line 1)"},
        {"type 9", {"5\tA\tx\t9\t1"}, 0, {}, 0, "the type '9' is none of 1, 2, 3, 4, 5 and 255; code ignored (line 1)"},
        {"type 0", {"5\tA\tx\t0\t1"}, 0, {}, 0, "the type '0' is none of"},
        {"type 256", {"5\tA\tx\t256\t1"}, 0, {}, 0, "the type '256' is none of"},
        {"type -2", {"5\tA\tx\t-2\t1"}, 0, {}, 0, "the type '-2' is none of"},
        {"a refused priority keeps its place empty",
         {"5\tA\tx\t1\t12"},
         kCodeTableSize,
         {{"F0", 1, 1}},
         places - 1,
         "dropped (line 401)"},
        {"accents read as UTF-8", {"5\tCaf\xC3\xA9\tx\t1\t1"}, 0, {{Utf8ToStation("Caf\xC3\xA9"), 1, 1}}, 1, ""},
        {"Greek on a Western station",
         {"5\t\xCE\x91\xCE\xB2\tx\t1\t1", "5\tB\tx\t1\t1"},
         0,
         {{"B", 1, 1}},
         1,
         "In code.txt the line holds characters the station's code page cannot hold: \xCE\x91\xCE\xB2; ignored (line "
         "1)"},
        {"no empty line: every place filled",
         {},
         kCodeTableSize + 1,
         {{"F0", 1, 1}},
         places,
         "past the 400 codes an account holds; dropped (line 401)"},
        {"an empty line uses up a place",
         {""},
         kCodeTableSize,
         {{"F0", 1, 1}},
         places - 1,
         "past the 400 codes an account holds; dropped (line 401)"},
        {"an empty line among the codes",
         {"5\tA\tx\t1\t2", ""},
         kCodeTableSize,
         {{"A", 1, 2}, {"F0", 1, 1}},
         places - 1,
         "dropped (line 402)"},
        {"a line without a readable account", {"Q\tZ"}, kCodeTableSize, {{"F0", 1, 1}}, places - 1, "'Q' is invalid"},
        {"a priority that is no integer",
         {"5\tA\tx\t1\tlow"},
         kCodeTableSize,
         {{"F0", 1, 1}},
         places - 1,
         "the priority 'low' is not an integer; code ignored (line 1)"},
    };
    int next = 5;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row imports its own account.
        const std::string own = std::to_string(next++);
        std::vector<std::string> codes;
        for (std::string line : row.codes) {
            if (line.rfind("5\t", 0) == 0)
                line = own + line.substr(1);
            codes.push_back(line);
        }
        for (int i = 0; i < row.filler; ++i)
            codes.push_back(own + "\tF" + std::to_string(i) + "\tx\t1\t1");
        const TImportResult done = Import({own + "\tAccount"}, codes);
        ASSERT_TRUE(done.status.ok()) << done.status.ToString();
        const std::string log = Log();
        if (row.logged.empty()) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        }
        const auto stored = Codes(Read(own));
        ASSERT_EQ(stored.size(), row.count);
        for (size_t i = 0; i < row.stored.size(); ++i) {
            EXPECT_EQ(stored[i].CodePattern.str(), row.stored[i].pattern) << i;
            EXPECT_EQ(stored[i].CodeType, row.stored[i].type) << i;
            EXPECT_EQ(stored[i].Priority, row.stored[i].priority) << i;
        }
    }
}

// Codes from outside with values no operator could take are refused, each with its line; the
// alarms of the account, the refused codes' too, all wait with a priority the pick takes, and are
// taken.
TEST_F(AccountImportTest, RefusedValuesLeaveNothingUntakeableOnTheStack) {
    const std::vector<std::string> codes = {"2004,E500,Big,255,255",  "2004,E501,Twelve,255,12",
                                            "2004,E502,Minus,255,-1", "2004,E503,Ten,255,10",
                                            "2004,E504,Odd,7,1",      "2004,E505,Fire,255,1"};
    const TImportResult done = Import({"2004,Warehouse"}, codes, {}, ',');
    ASSERT_TRUE(done.status.ok()) << done.status.ToString();
    const std::string log = Log();
    for (const char* refused : {"the priority '255' is not one of 0 to 9; code ignored (line 1): 2004,E500,Big,255,255",
                                "the priority '12' is not one of 0 to 9; code ignored (line 2): 2004,E501",
                                "the priority '-1' is not one of 0 to 9; code ignored (line 3): 2004,E502",
                                "the priority '10' is not one of 0 to 9; code ignored (line 4): 2004,E503",
                                "the type '7' is none of 1, 2, 3, 4, 5 and 255; code ignored (line 5): 2004,E504"})
        EXPECT_NE(log.find(refused), std::string::npos) << refused << "\n" << log;
    const auto stored = Codes(Read("2004"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].CodePattern.str(), "E505");
    EXPECT_EQ(stored[0].Priority, 1);

    std::string lines;
    for (int code = 500; code <= 505; ++code)
        lines += "2004 E" + std::to_string(code) + "\r";
    auto in = test::RunProgram(test::ToolPath("korvstore"), {"--data-root", root_, "--computer", "DESK", "inject"},
                               {"KORV_STATION_DIR=" + station_}, lines);
    ASSERT_EQ(in.exitCode, 0) << in.err;
    TEventStack stack;
    ASSERT_TRUE(ReadEventStack(stack));
    int waiting = 0;
    for (const TEventStackEntry& e : stack.entries) {
        if (e.IsFree())
            continue;
        ++waiting;
        EXPECT_NE(kStackPriorityOrder.find(e.StackPriority), std::string_view::npos) << int(e.StackPriority);
    }
    EXPECT_GT(waiting, 0);
    int taken = 0;
    TEventRecord event;
    TClientRecord client;
    int32_t number = -1, record = -1;
    while (TakeNextEvent(event, client, number, record, Session::Station())) {
        ++taken;
        ReleaseLock(kEventLockFile, EventStackKey(record));
        ASSERT_LE(taken, waiting);
    }
    EXPECT_EQ(taken, waiting) << "every waiting alarm taken";
}

// Progress counts client lines of the file's total (the last line without its line end too); a stop
// asked before a line keeps the accounts before it whole, across batches, and takes nothing after.
TEST_F(AccountImportTest, ProgressAndStop) {
    constexpr int kLines = 1201;
    int base = 0;
    for (const int stopAt : {0, 700, 1}) {
        SCOPED_TRACE(stopAt);
        // Each case its own accounts: the ones before stay in the folder.
        base += 10000;
        const int before = CountClients();
        std::string clients, codes;
        for (int i = 1; i <= kLines; ++i) {
            clients += std::to_string(base + i) + "\tClient " + std::to_string(i) + (i < kLines ? "\n" : "");
            codes += std::to_string(base + i) + "\tE130\tBurglary\t255\t2\n";
        }
        const std::string clientPath = station_ + "/client.txt", codePath = station_ + "/code.txt";
        std::ofstream(clientPath, std::ios::binary | std::ios::trunc) << clients;
        std::ofstream(codePath, std::ios::binary | std::ios::trunc) << codes;
        std::vector<int> seen;
        TImportProgress progress;
        progress.line = [&](int line, int lines) {
            EXPECT_EQ(lines, kLines);
            seen.push_back(line);
        };
        progress.stop = [&] { return seen.back() == stopAt; };
        const TImportResult done = ImportAccounts({clientPath, codePath, ""}, '\t', Session::Station(), progress);
        ASSERT_TRUE(done.status.ok()) << done.status.ToString();
        const int taken = stopAt == 0 ? kLines : stopAt - 1;
        ASSERT_EQ(seen.size(), static_cast<size_t>(stopAt == 0 ? kLines : stopAt));
        EXPECT_EQ(seen.back(), stopAt == 0 ? kLines : stopAt);
        EXPECT_EQ(done.stoppedAt, stopAt);
        EXPECT_EQ(done.created, taken);
        EXPECT_EQ(done.codes, taken);
        EXPECT_EQ(CountClients(), before + taken);
        if (taken > 0) {
            EXPECT_EQ(Codes(Read(std::to_string(base + taken))).size(), 1u);
        }
        if (stopAt > 0) {
            EXPECT_EQ(FindClientRecord(std::to_string(base + stopAt)), -1);
            EXPECT_NE(Log().find("stopped at line " + std::to_string(stopAt)), std::string::npos) << Log();
        }
    }
}

// Between two batches another station adds an account that comes later in the file and deletes one
// that comes later too: the next batch sees both, as it would on its first read of the index.
TEST_F(AccountImportTest, ABatchSeesWhatOtherStationsChangedSinceTheLastOne) {
    TClientRecord gone = Account("1900", "Deleted meanwhile");
    Save(gone);
    std::vector<std::string> clients;
    for (int i = 1; i <= 1200; ++i)
        clients.push_back(std::to_string(1000 + i) + "\tImported " + std::to_string(i));
    const std::string clientPath = WriteText("client.txt", clients);
    TImportProgress progress;
    progress.line = [&](int line, int) {
        if (line != 700) // the first batch of 500 stored, the second begun
            return;
        TClientRecord added = Account("2100", "Added meanwhile");
        Save(added);
        TClientRecord deleted;
        int32_t recno = -1;
        LoadClient("1900", recno, deleted, Session::Station());
        ASSERT_TRUE(DeleteClient(deleted, &recno).ok());
    };
    const TImportResult done = ImportAccounts({clientPath, "", ""}, '\t', Session::Station(), progress);
    ASSERT_TRUE(done.status.ok()) << done.status.ToString();
    EXPECT_EQ(done.duplicates, 1);
    EXPECT_EQ(done.created, 1199);
    EXPECT_EQ(Read("2100").ClientName.str(), "Added meanwhile");
    EXPECT_EQ(Read("1900").ClientName.str(), "Imported 900");
    EXPECT_NE(Log().find("Line 1100 in the client.txt file with duplicated client number."), std::string::npos)
        << Log();
}

// The files a run of many batches writes hold the bytes of the same lines imported a few at a time in
// runs of their own: into an empty folder, and into one with free entries between accounts and free
// code and user blocks. Accounts with no code, one block and several blocks of codes and users;
// lines of accounts the folder holds (duplicates); numbers before, between and after the stored ones.
TEST_F(AccountImportTest, OneRunStoresTheBytesOfRunsOfAFewLines) {
    struct Case {
        const char* shape;
        bool holes;
    };
    auto emptyFolder = [] {
        for (const auto& e : fs::directory_iterator(platform::DataFolder()))
            if (e.is_regular_file() && e.path().extension() != ".LCK")
                fs::remove(e.path());
    };
    for (const Case& c : std::vector<Case>{{"an empty folder", false}, {"free entries and free blocks", true}}) {
        SCOPED_TRACE(c.shape);
        emptyFolder();
        if (c.holes) {
            std::vector<std::string> clients, codes, users;
            for (int i = 0; i < 60; ++i) {
                const std::string n = std::to_string(5000 + 7 * i);
                clients.push_back(n + "\tStored " + n + "\t" + n + " Old Road\t\t\t\t555-" + n);
                for (int k = 0; k < i % 25; ++k)
                    codes.push_back(n + "\tS" + std::to_string(k) + "\tStored code\t1\t2");
                for (int k = 0; k < i % 13; ++k)
                    users.push_back(n + "\tOld user " + std::to_string(k) + "\t\t\tN\t\t\t\t\t555-0" + n);
            }
            ASSERT_EQ(Import(clients, codes, users).created, 60);
            for (int i = 0; i < 60; i += 3) {
                TClientRecord r = Read(std::to_string(5000 + 7 * i));
                ASSERT_TRUE(DeleteCodeTables(r).ok());
                ASSERT_TRUE(DeleteUserLists(r).ok());
                ASSERT_TRUE(DeleteClient(r).ok());
            }
        }
        const auto before = DataFiles();
        std::vector<std::string> clients, codes, users;
        for (int i = 0; i < 1150; ++i) {
            // Every fifth line a number the folder held (stored or deleted), some of them twice.
            const std::string n = std::to_string(i % 5 == 0 ? 5000 + 7 * (i / 5 % 60) : 4000 + 7 * i);
            clients.push_back(n + "\tClient " + n + "\t" + std::to_string(i) + " Main St\t\t\tH0H\t(514) 555-" + n);
            for (int k = 0; k < i % 23; ++k)
                codes.push_back(n + "\tE" + std::to_string(k) + "\tCode " + std::to_string(k) + "\t" +
                                std::to_string(k % 7) + "\t" + std::to_string(k % 9));
            for (int k = 0; k < i % 14; ++k)
                users.push_back(n + "\tUser " + std::to_string(k) + "\t\t" + std::to_string(k) +
                                "\tY\t12\tHome\t\t\t555-1" + n);
        }
        const TImportResult whole = Import(clients, codes, users);
        ASSERT_TRUE(whole.status.ok()) << whole.status.ToString();
        ASSERT_GT(whole.duplicates, 0);
        const auto afterOneRun = DataFiles();

        emptyFolder();
        for (const auto& [path, bytes] : before)
            std::ofstream(path, std::ios::binary) << bytes;
        int created = 0;
        // Runs of 1, 2, 3, 5, 8, ... lines, each file holding the codes and users of its accounts.
        for (size_t from = 0, size = 1, last = 1; from < clients.size();) {
            const size_t end = std::min(clients.size(), from + size);
            const TImportResult done =
                Import({clients.begin() + static_cast<ptrdiff_t>(from), clients.begin() + static_cast<ptrdiff_t>(end)},
                       codes, users);
            ASSERT_TRUE(done.status.ok()) << done.status.ToString();
            created += done.created;
            from = end;
            std::swap(size, last);
            size += last;
        }
        EXPECT_EQ(created, whole.created);
        const auto afterRuns = DataFiles();
        EXPECT_EQ(afterRuns.size(), afterOneRun.size());
        for (const auto& [path, bytes] : afterOneRun)
            EXPECT_TRUE(afterRuns.contains(path) && afterRuns.at(path) == bytes) << path;
    }
}

// CLIENT.MDC cannot grow past a size (a full disk, here the file size limit of the importing process)
// in the first batch's run of new records, or in a later batch: the import says it stopped, the
// accounts of the batches before the one that failed are stored and none of that one, no entry is
// left over a record it does not hold, and a second run stores the rest with the bytes of one run
// that never failed.
TEST_F(AccountImportTest, ARecordThatCannotBeWrittenLeavesNothingHalfStored) {
    struct Case {
        const char* what;
        bool holes;  // accounts stored and some deleted before: free entries fill first
        int fitting; // new records CLIENT.MDC can take past its size
    };
    auto emptyFolder = [] {
        for (const auto& e : fs::directory_iterator(platform::DataFolder()))
            if (e.is_regular_file() && e.path().extension() != ".LCK")
                fs::remove(e.path());
    };
    std::vector<std::string> clients;
    for (int i = 0; i < 800; ++i)
        clients.push_back(std::to_string(3000 + i) + "\tClient " + std::to_string(i) + "\t" + std::to_string(i) +
                          " Main St\t\t\t\t555-" + std::to_string(i));
    for (const Case& c : std::vector<Case>{
             {"the first run", false, 37}, {"a later batch", false, 612}, {"after the free entries", true, 5}}) {
        SCOPED_TRACE(c.what);
        emptyFolder();
        if (c.holes) {
            std::vector<std::string> stored;
            for (int i = 0; i < 30; ++i)
                stored.push_back(std::to_string(9000 + i) + "\tStored " + std::to_string(i));
            ASSERT_EQ(Import(stored).created, 30);
            for (int i = 0; i < 30; i += 4) {
                TClientRecord r = Read(std::to_string(9000 + i));
                ASSERT_TRUE(DeleteClient(r).ok());
            }
        }
        const auto before = DataFiles();
        const TImportResult clean = Import(clients);
        ASSERT_TRUE(clean.status.ok()) << clean.status.ToString();
        const auto cleanFiles = DataFiles();

        emptyFolder();
        for (const auto& [path, bytes] : before)
            std::ofstream(path, std::ios::binary) << bytes;
        const std::string records = platform::DataPath(kClientDataFile);
        const auto size = static_cast<rlim_t>(fs::exists(records) ? fs::file_size(records) : 0);
        const int stored = c.fitting >= 500 ? 500 : 0; // the whole batches that fit
        const TImportFiles files{WriteText("client.txt", clients), "", ""};
        const pid_t child = test::ForkChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = size + static_cast<rlim_t>(c.fitting) * kClientRecordSize + 1000;
            const rlimit cap{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &cap) != 0)
                return 2;
            const TImportResult cut = ImportAccounts(files, '\t', Session::Station());
            return !cut.status.ok() && cut.created == stored ? 0 : 1;
        });
        ASSERT_EQ(test::WaitChildren({child}, std::chrono::seconds(60))[0], 0);
        EXPECT_EQ(fs::file_size(records), size + static_cast<uintmax_t>(stored) * kClientRecordSize);
        EXPECT_EQ(fs::file_size(platform::DataPath(kClientIndexFile)) % kAccountEntrySize, 0u);

        const TImportResult rest = Import(clients);
        ASSERT_TRUE(rest.status.ok()) << rest.status.ToString();
        EXPECT_EQ(rest.created + rest.duplicates, 800);
        EXPECT_EQ(rest.duplicates, stored);
        const auto afterRest = DataFiles();
        EXPECT_EQ(afterRest.size(), cleanFiles.size());
        for (const auto& [path, bytes] : cleanFiles)
            EXPECT_TRUE(afterRest.contains(path) && afterRest.at(path) == bytes) << path;
    }
}

// An import killed at any file of a batch's commit, or while a batch is put back, leaves the
// database as it was before that batch or with all of it: after the kill and the next import,
// lookup or search, the list, the lookups and the three searches are what a reindex gives, the
// list holds the accounts of the whole batches stored and no other, and the next import stores
// the rest. The station has free entries between its accounts, which the first batch takes.
TEST_F(AccountImportTest, AnImportKilledAnywhereInABatchStoresWholeBatchesOnly) {
    constexpr int kBase = 5000, kNew = 700; // two batches: 500, then 200
    ASSERT_EQ(Import(ClientLines(kBase, 300)).created, 300);
    for (int i = 0; i < 300; i += 15) {
        TClientRecord r = Read(std::to_string(kBase + i));
        ASSERT_TRUE(DeleteClient(r).ok());
    }
    const std::string aside = station_ + "/kept";
    KeepDataFolder(aside);
    const DatabaseView before = View();
    const std::vector<std::string> lines = ClientLines(7000, kNew);
    const std::string clientPath = WriteText("client.txt", lines);
    ASSERT_EQ(ImportAccounts({clientPath, "", ""}, '\t', Session::Station()).created, kNew);
    const DatabaseView complete = View();
    // The list after `batches` whole batches.
    const auto listWith = [&](int batches) {
        std::vector<std::string> list = before.list;
        for (int i = 0; i < std::min(kNew, batches * 500); ++i)
            list.push_back(std::to_string(7000 + i));
        std::sort(list.begin(), list.end(),
                  [](const std::string& a, const std::string& b) { return CompareLengthFirst(a, b) == kSortsBefore; });
        return list;
    };
    const auto importAll = [&] { (void)ImportAccounts({clientPath, "", ""}, '\t', Session::Station()); };
    enum class Next { Import, Lookup, Search, PutBackKilled };
    const std::pair<Next, const char*> nexts[] = {{Next::Import, "then an import"},
                                                  {Next::Lookup, "then a lookup"},
                                                  {Next::Search, "then a search"},
                                                  {Next::PutBackKilled, "then a lookup killed putting it back"}};
    for (const BatchKill& c : kBatchKills) {
        for (const auto& [next, nextName] : nexts) {
            SCOPED_TRACE(std::string("killed with ") + c.name + ", " + nextName);
            PutBackDataFolder(aside);
            ASSERT_TRUE(KilledIn(c.point, c.pass, importAll)) << "the import reached its kill point";
            if (next == Next::Import) {
                const TImportResult done = ImportAccounts({clientPath, "", ""}, '\t', Session::Station());
                ASSERT_TRUE(done.status.ok()) << done.status.ToString();
                EXPECT_EQ(done.duplicates, std::min(kNew, c.batches * 500));
                EXPECT_EQ(done.created + done.duplicates, kNew);
                EXPECT_EQ(ViewAsAReindexGivesIt(), complete);
                continue;
            }
            if (next == Next::PutBackKilled) {
                for (int pass : {1, 4, 7}) {
                    ASSERT_TRUE(KilledIn("newclients.undo", pass, [] { (void)FindClientRecord("7000"); }))
                        << "the lookup reached its kill point " << pass;
                }
            }
            if (next == Next::Search) {
                int32_t at = -1;
                TClientRecord r;
                EXPECT_EQ(SearchClientForward(kSearchByName, "CLIENT 7000", at, r, Session::Station()), c.batches > 0);
            } else {
                EXPECT_EQ(FindClientRecord("7000") >= 0, c.batches > 0);
            }
            const DatabaseView after = ViewAsAReindexGivesIt();
            EXPECT_EQ(after.list, listWith(c.batches));
            if (c.batches == 0) {
                EXPECT_EQ(after, before);
            }
            const TImportResult rest = ImportAccounts({clientPath, "", ""}, '\t', Session::Station());
            ASSERT_TRUE(rest.status.ok()) << rest.status.ToString();
            EXPECT_EQ(rest.duplicates, std::min(kNew, c.batches * 500));
            EXPECT_EQ(ViewAsAReindexGivesIt(), complete);
            EXPECT_FALSE(fs::exists(platform::DataPath(kNewClientsMark)));
        }
    }
}

// After an import killed at any file of a batch's commit, one intake call (one file batch, on its
// own or within a file batch begun before it) stores lines of accounts of the killed batch among
// older accounts' (stored, deleted, never known): each line is stored as of the account a reindex
// then gives, of an unknown account for one of a batch put back, never as of a half-stored one.
TEST_F(AccountImportTest, TheIntakeStoresNoLineAsOfAHalfStoredAccount) {
    ASSERT_EQ(Import(ClientLines(5000, 300)).created, 300);
    for (int i = 0; i < 300; i += 15) {
        TClientRecord r = Read(std::to_string(5000 + i));
        ASSERT_TRUE(DeleteClient(r).ok());
    }
    const std::string aside = station_ + "/kept";
    KeepDataFolder(aside);
    const std::string clientPath = WriteText("client.txt", ClientLines(7000, 700));
    const std::vector<std::string> accounts{"7000", "5001", "7123", "5015", "7499",
                                            "5299", "7500", "7699", "9999", "7000"};
    std::string text;
    for (const std::string& a : accounts)
        text += a + " E130\r";
    for (const BatchKill& c : kBatchKills) {
        for (const bool within : {false, true}) {
            SCOPED_TRACE(std::string("killed with ") + c.name + (within ? ", within a file batch" : ""));
            PutBackDataFolder(aside);
            ASSERT_TRUE(KilledIn(c.point, c.pass, [&] {
                (void)ImportAccounts({clientPath, "", ""}, '\t', Session::Station());
            })) << "the import reached its kill point";
            TIntakeReport report;
            {
                std::optional<TFileBatch> outer;
                if (within)
                    outer.emplace();
                test::IntakeHarness intake;
                InjectEvents(intake.context, today_, TTimeRec{10, 0, 0, 0}, text, {}, &report);
            }
            ASSERT_EQ(report.stored, static_cast<int>(accounts.size()));
            (void)ViewAsAReindexGivesIt();
            EXPECT_EQ(FindClientRecord("7000") >= 0, c.batches > 0);
            for (size_t i = 0; i < accounts.size(); ++i) {
                SCOPED_TRACE(accounts[i]);
                const int32_t recno = FindClientRecord(accounts[i]);
                TEventRecord e;
                ASSERT_TRUE(ReadEvent(report.results[i].period, e, report.results[i].eventNumber));
                if (recno < 0) {
                    EXPECT_EQ(e.type, kEventUnknownAccount);
                } else {
                    EXPECT_NE(e.type, kEventUnknownAccount);
                    EXPECT_EQ(e.clientRecord, recno);
                }
            }
        }
    }
}

// An import of accounts with codes and users killed at any file of a batch's commit, then a lookup
// that puts the batch back (or one killed once it freed the batch's blocks, then another): every
// code and user block is in one account's chain or in its free list, none taken and unused nor
// freed twice, and the next import, taking the freed blocks again, leaves the block files as long
// as a run never killed.
TEST_F(AccountImportTest, ABatchPutBackFreesTheBlocksSavedForIt) {
    const auto withBlocks = [&](int first, int count, const std::string& tag) {
        std::vector<std::string> codes, users;
        for (int i = first; i < first + count; ++i) {
            const std::string n = std::to_string(i);
            codes.push_back(n + "\tE130\tBurglary\t255\t3");
            if (i % 4 == 0)
                for (int k = 0; k < 12; ++k) // a chain of two blocks
                    codes.push_back(n + "\tZ" + std::to_string(k) + "\tZone\t1\t2");
            users.push_back(n + "\tUser " + n + "\t\t1\tY");
        }
        return TImportFiles{WriteText(tag + "-client.txt", ClientLines(first, count)),
                            WriteText(tag + "-code.txt", codes), WriteText(tag + "-user.txt", users)};
    };
    ASSERT_EQ(ImportAccounts(withBlocks(5000, 300, "base"), '\t', Session::Station()).created, 300);
    for (int i = 0; i < 300; i += 15) { // their blocks go to the free lists
        TClientRecord r = Read(std::to_string(5000 + i));
        ASSERT_TRUE(DeleteCodeTables(r).ok());
        ASSERT_TRUE(DeleteUserLists(r).ok());
        ASSERT_TRUE(DeleteClient(r).ok());
    }
    const std::string aside = station_ + "/kept";
    KeepDataFolder(aside);
    const TImportFiles files = withBlocks(7000, 700, "new");
    ASSERT_EQ(ImportAccounts(files, '\t', Session::Station()).created, 700);
    const auto blockFileSizes = [] {
        return std::pair(fs::file_size(platform::DataPath(kCodeBlockFile)),
                         fs::file_size(platform::DataPath(kUserBlockFile)));
    };
    const auto clean = blockFileSizes();
    const auto importAll = [&] { (void)ImportAccounts(files, '\t', Session::Station()); };
    for (const BatchKill& c : kBatchKills) {
        for (const bool freeKilled : {false, true}) {
            SCOPED_TRACE(std::string("killed with ") + c.name +
                         (freeKilled ? ", then once its blocks were freed" : ""));
            PutBackDataFolder(aside);
            ASSERT_TRUE(KilledIn(c.point, c.pass, importAll)) << "the import reached its kill point";
            if (freeKilled) {
                ASSERT_TRUE(KilledIn("newclients.blocks", 1, [] { (void)FindClientRecord("7000"); }))
                    << "the lookup reached its kill point";
            }
            EXPECT_EQ(FindClientRecord("7000") >= 0, c.batches > 0);
            EXPECT_FALSE(fs::exists(platform::DataPath(kNewClientsMark)) &&
                         fs::file_size(platform::DataPath(kNewClientsMark)) > 0);
            ExpectEveryBlockOnce();
            if (!freeKilled) {
                const TImportResult rest = ImportAccounts(files, '\t', Session::Station());
                ASSERT_TRUE(rest.status.ok()) << rest.status.ToString();
                EXPECT_EQ(rest.duplicates, std::min(700, c.batches * 500));
                EXPECT_EQ(blockFileSizes(), clean);
                (void)ViewAsAReindexGivesIt();
                ExpectEveryBlockOnce();
            }
        }
    }
}

// Two imports with codes and users and the intake run at once in three processes, each intake call
// one file batch with lines of the accounts being imported and of older ones: all three finish
// (none waits for ever on a file another holds), and each line stored as of a known account names
// the record a reindex gives that account.
TEST_F(AccountImportTest, TwoImportsAndTheIntakeAtOnceAllFinish) {
    ASSERT_EQ(Import(ClientLines(5000, 100)).created, 100);
    constexpr int kEach = 2500;
    const std::array<int, 2> firsts{10000, 20000};
    std::array<TImportFiles, 2> files;
    for (size_t f = 0; f < files.size(); ++f) {
        std::vector<std::string> codes, users;
        for (int i = firsts[f]; i < firsts[f] + kEach; ++i) {
            const std::string n = std::to_string(i);
            codes.push_back(n + "\tE130\tBurglary\t255\t3");
            users.push_back(n + "\tUser " + n + "\t\t1\tY");
        }
        const std::string tag = std::to_string(f);
        files[f] = {WriteText(tag + "-client.txt", ClientLines(firsts[f], kEach)), WriteText(tag + "-code.txt", codes),
                    WriteText(tag + "-user.txt", users)};
    }
    const auto done = [&](size_t f) { return station_ + "/" + std::to_string(f) + ".done"; };
    std::vector<pid_t> children;
    for (size_t f = 0; f < files.size(); ++f)
        children.push_back(test::ForkChild([&, f] {
            const TImportResult r = ImportAccounts(files[f], '\t', Session::Station());
            std::ofstream(done(f)) << r.created;
            return r.status.ok() && r.created == kEach ? 0 : 1;
        }));
    children.push_back(test::ForkChild([&] {
        test::IntakeHarness intake;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
        // Calls go on until both imports have ended (past a few hundred, the rest is only waited
        // for), then one more reads all they stored.
        const auto ended = [&] { return fs::exists(done(0)) && fs::exists(done(1)); };
        for (int call = 0;; ++call) {
            while (call >= 300 && !ended() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const bool last = ended();
            std::string text;
            for (int l = 0; l < 60; ++l) {
                const int i = (call * 61 + l * 41) % kEach;
                text += std::to_string(firsts[static_cast<size_t>(l % 2)] + i) + " E130\r";
                if (l % 6 == 0)
                    text += std::to_string(5000 + l) + " E130\r";
            }
            TIntakeReport report;
            InjectEvents(intake.context, today_, TTimeRec{10, 0, 0, 0}, text, {}, &report);
            if (report.failed != 0)
                return 1;
            if (last)
                return 0;
            if (std::chrono::steady_clock::now() > deadline)
                return 2;
        }
    }));
    EXPECT_EQ(test::WaitChildren(children, std::chrono::seconds(300)), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(CountClients(), 100 + 2 * kEach);
    (void)ViewAsAReindexGivesIt();
    int known = 0;
    TEventRecord e;
    for (int32_t n = 0; ReadEvent(period_, e, n); ++n) {
        if (e.type == kEventUnknownAccount)
            continue;
        ++known;
        EXPECT_EQ(e.clientRecord, FindClientRecord(e.account.str())) << e.account.str();
    }
    EXPECT_GT(known, 0);
}

// On a drive that fills up during an import or a reindex (a small file system of its own mounted
// over the data folder), each says why it failed and the data folder is left byte for byte as it
// was; with room again, each does its work in full.
TEST_F(AccountImportTest, AFullDriveLeavesTheOldDataWhole) {
    ASSERT_EQ(Import(ClientLines(5000, 300)).created, 300);
    for (int i = 0; i < 300; i += 15) {
        TClientRecord r = Read(std::to_string(5000 + i));
        ASSERT_TRUE(DeleteClient(r).ok());
    }
    const std::string clientPath = WriteText("client.txt", ClientLines(7000, 400));
    const std::string aside = station_ + "/kept";
    KeepDataFolder(aside);
    const std::string folder = platform::DataFolder();
    const auto mountCopy = [&] {
        ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16m"), 0) << std::strerror(errno);
        fs::copy(aside, folder, fs::copy_options::recursive);
    };
    const auto freeBytes = [&] {
        struct statvfs vfs {};
        EXPECT_EQ(::statvfs(folder.c_str(), &vfs), 0);
        return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
    };
    // What the import takes of the drive once done.
    int64_t needed = 0;
    {
        mountCopy();
        const int64_t was = freeBytes();
        ASSERT_EQ(ImportAccounts({clientPath, "", ""}, '\t', Session::Station()).created, 400);
        needed = was - freeBytes();
        ASSERT_EQ(::umount2(folder.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
    struct Case {
        const char* what;
        bool import;  // else a reindex
        int64_t room; // bytes left free
    };
    const Case cases[] = {{"an import, no room", true, 0},
                          {"an import, room for its mark", true, 64 * 1024},
                          {"an import, room for half of it", true, needed / 2},
                          {"an import, room for all of it but a page", true, needed - 4096},
                          {"a reindex, no room", false, 0},
                          {"a reindex, room for some of its files", false, 24 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mountCopy();
        const auto before = DataFiles();
        std::ofstream(folder + "/FILLER.BIN", std::ios::binary)
            << std::string(static_cast<size_t>(freeBytes() - c.room), 'f');
        Status s;
        if (c.import) {
            const TImportResult done = ImportAccounts({clientPath, "", ""}, '\t', Session::Station());
            s = done.status;
            EXPECT_EQ(done.created, 0);
        } else {
            s = ReindexClients();
        }
        EXPECT_FALSE(s.ok());
        EXPECT_NE(s.message().find(folder), std::string::npos) << s.ToString();
        fs::remove(folder + "/FILLER.BIN");
        EXPECT_EQ(DataFiles(), before);
        if (c.import) {
            const TImportResult done = ImportAccounts({clientPath, "", ""}, '\t', Session::Station());
            EXPECT_TRUE(done.status.ok()) << done.status.ToString();
            EXPECT_EQ(done.created, 400);
        } else {
            EXPECT_TRUE(ReindexClients().ok());
        }
        ViewAsAReindexGivesIt();
        ASSERT_EQ(::umount2(folder.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
}

// The import log is never written through a link, nor one with other names: their targets stay.
TEST_F(AccountImportTest, LinkedLogIsRefused) {
    const std::string clients = WriteText("client.txt", {"970\tLinked"});
    const std::string target = station_ + "/precious.txt";
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        std::ofstream(target) << "keep me\n";
        fs::remove(ImportLogPath());
        if (hard)
            fs::create_hard_link(target, ImportLogPath());
        else
            fs::create_symlink(target, ImportLogPath());
        const TImportResult done = ImportAccounts({clients, "", ""}, '\t', Session::Station());
        EXPECT_FALSE(done.status.ok());
        EXPECT_NE(done.status.message().find(hard ? "hard link" : "symbolic link"), std::string::npos)
            << done.status.message();
        EXPECT_EQ(test::ReadFileBytes(target), "keep me\n");
        EXPECT_EQ(done.created, 0);
        EXPECT_EQ(FindClientRecord("970"), -1);
    }
}

// A dossier adding an account holds its key: the import gives that account up as a duplicate, and
// takes it once the key is free.
TEST_F(AccountImportTest, AnAccountADossierIsAddingIsADuplicate) {
    ASSERT_TRUE(AcquireLock(kClientLockFile, "0800", TLockOwner::Station()));
    TImportResult done = Import({"800\tImported", "801\tFree"});
    ASSERT_TRUE(done.status.ok()) << done.status.ToString();
    EXPECT_EQ(done.created, 1);
    EXPECT_EQ(done.duplicates, 1);
    EXPECT_EQ(FindClientRecord("800"), -1);
    EXPECT_EQ(Read("801").ClientName.str(), "Free");
    EXPECT_EQ(Log(), "Line 1 in the client.txt file with duplicated client number.  Ignored.\n");
    ReleaseLock(kClientLockFile, "0800");
    done = Import({"800\tImported"});
    EXPECT_EQ(done.created, 1);
    EXPECT_EQ(Read("800").ClientName.str(), "Imported");
    EXPECT_EQ(CountClients(), 2);
}

// Two import processes at once over overlapping new numbers: every account is stored once, with the
// data of one file throughout (record, codes and users), the other file's line counted as a
// duplicate; every code and user block is in exactly one chain or in the free list.
TEST_F(AccountImportTest, TwoImportsAtOnceClaimEachAccountOnce) {
    constexpr int kEach = 1200, kOverlap = 600;
    struct Side {
        char who;
        int first;
        TImportFiles files;
    };
    std::vector<Side> sides{{'A', 10000, {}}, {'B', 10000 + kEach - kOverlap, {}}};
    for (Side& side : sides) {
        std::vector<std::string> clients, codes, users;
        const std::string w(1, side.who);
        for (int i = 0; i < kEach; ++i) {
            const std::string n = std::to_string(side.first + i);
            clients.push_back(n + "\t" + w + " client " + n);
            codes.push_back(n + "\tE130\t" + w + " burglary\t255\t3");
            if (i % 3 == 0)
                for (int k = 0; k < 12; ++k) // a chain of two blocks
                    codes.push_back(n + "\tZ" + std::to_string(k) + "\t" + w + " zone\t1\t2");
            users.push_back(n + "\t" + w + " user\t\t1\tY");
        }
        side.files = {WriteText(w + "-client.txt", clients), WriteText(w + "-code.txt", codes),
                      WriteText(w + "-user.txt", users)};
    }
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (const Side& side : sides) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            char go;
            (void)!::read(gate[0], &go, 1);
            const TImportResult done = ImportAccounts(side.files, '\t', Session::Station());
            std::ofstream(station_ + "/" + side.who + ".result")
                << done.created << " " << done.duplicates << " " << done.status.ok() << "\n";
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int created = 0, duplicates = 0;
    for (const Side& side : sides) {
        std::ifstream in(station_ + "/" + side.who + ".result");
        int c = 0, d = 0, ok = 0;
        ASSERT_TRUE(in >> c >> d >> ok) << side.who;
        EXPECT_EQ(ok, 1) << side.who;
        created += c;
        duplicates += d;
    }
    const int accounts = 2 * kEach - kOverlap;
    EXPECT_EQ(created, accounts);
    EXPECT_EQ(duplicates, kOverlap);
    EXPECT_EQ(CountClients(), accounts);

    std::set<int32_t> codeBlocks, userBlocks;
    for (int a = 10000; a < 10000 + accounts; ++a) {
        const std::string n = std::to_string(a);
        SCOPED_TRACE(n);
        const TClientRecord r = Read(n);
        ASSERT_FALSE(r.ClientName.empty());
        const char who = r.ClientName.str()[0];
        EXPECT_EQ(r.ClientName.str(), std::string(1, who) + " client " + n);
        const auto codes = Codes(r);
        const size_t zones = (a - (who == 'A' ? sides[0].first : sides[1].first)) % 3 == 0 ? 12 : 0;
        ASSERT_EQ(codes.size(), 1 + zones);
        for (const TCodeEntry& e : codes)
            EXPECT_EQ(e.CodeDescription.str()[0], who);
        const auto people = Users(r);
        ASSERT_EQ(people.size(), 1u);
        EXPECT_EQ(people[0].UserName.str(), std::string(1, who) + " user");
        CollectBlocks(r, &codeBlocks, &userBlocks);
    }
    ExpectAllAccountedFor(codeBlocks, kCodeBlockFile, kCodeFreeListFile, kCodeBlockSize);
    ExpectAllAccountedFor(userBlocks, kUserBlockFile, kUserFreeListFile, kUserBlockSize);
}

} // namespace
} // namespace korv
