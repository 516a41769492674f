// The store driver as a user runs it.
#include "tests/util/TempDataRoot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

extern char** environ;

namespace korv {
namespace {

class KorvstoreTest : public test::TempDataRoot {
protected:
    test::RunResult Korvstore(std::vector<std::string> args, std::vector<std::string> env = {}) {
        return test::RunProgram(test::ToolPath("korvstore"), args, env);
    }
};

TEST_F(KorvstoreTest, PathsShowsFoldersAndComputer) {
    auto r = Korvstore({"--data-root", root_, "paths"}, {"KORV_STATION_DIR=" + root_ + "/st", "KORV_COMPUTER_NAME=A"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("data folder: " + root_ + "/KORV\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("station folder: " + root_ + "/st\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("computer: A\n"), std::string::npos) << r.out;

    r = Korvstore({"paths", "--json"}, {"KORV_DATA_ROOT=" + root_, "KORV_COMPUTER_NAME=B"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"computer\":\"B\""), std::string::npos) << r.out;

    r = Korvstore({"--data-root", root_, "--computer", "C", "paths"}, {"KORV_COMPUTER_NAME=B"});
    EXPECT_NE(r.out.find("computer: C\n"), std::string::npos) << r.out;
}

TEST_F(KorvstoreTest, UsageErrorsExitTwo) {
    EXPECT_EQ(Korvstore({}).exitCode, 2);
    EXPECT_EQ(Korvstore({"no-such-verb"}).exitCode, 2);
    EXPECT_EQ(Korvstore({"running"}).exitCode, 2);
    EXPECT_EQ(Korvstore({"--now", "tomorrow", "paths"}).exitCode, 2);
}

// Standard input is read as it is: a socket (or a pipe of another user) cannot be opened again by
// name, and its lines must not be dropped with exit 0.
TEST_F(KorvstoreTest, InjectReadsStandardInputAsItIs) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    int outPipe[2];
    ASSERT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    std::string program = test::ToolPath("korvstore");
    std::vector<std::string> args = {program, "--data-root", root_, "--computer", "A", "inject"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(sv[1]);
    close(outPipe[1]);
    const std::string lines = "1234 E130\r5678 E130\r";
    ASSERT_EQ(write(sv[0], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    shutdown(sv[0], SHUT_WR);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(outPipe[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    int st = 0;
    waitpid(pid, &st, 0);
    close(sv[0]);
    close(outPipe[0]);
    EXPECT_EQ(out, "2 line(s), 2 event(s) stored, 2 stacked, 0 failed\n");
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

// Typed text (UTF-8) reaches records and files in the station's code page (Windows-1252 by
// default), and comes back as UTF-8, control characters escaped so that a line stays one line.
TEST_F(KorvstoreTest, TypedTextIsStoredInTheStationsCodePageAndShownBack) {
    auto run = [this](std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), {"--data-root", root_, "--computer", "A", "--now", "2006-12-15T10:00:00"});
        return test::RunProgram(test::ToolPath("korvstore"), args, {}, input);
    };
    auto file = [this](const std::string& name) {
        std::ifstream in(root_ + "/KORV/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_EQ(run({"init"}).exitCode, 0);
    ASSERT_EQ(run({"group", "create", "NORD"}).exitCode, 0);
    ASSERT_EQ(run({"group", "describe", "NORD", "R\xC3\xA9gion Nord"}).exitCode, 0);
    EXPECT_EQ(file("NORD.GRG"), "R\xE9gion Nord\r\n");
    EXPECT_NE(run({"group", "show", "NORD"}).out.find("description: R\xC3\xA9gion Nord\n"), std::string::npos);
    ASSERT_EQ(run({"lock", "take", "GENERAL.LCK", "\xC3\xA9t\xC3\xA9"}).exitCode, 0);
    EXPECT_NE(file("GENERAL.LCK").find("\x03\xE9t\xE9"), std::string::npos);
    EXPECT_NE(run({"lock", "list", "GENERAL.LCK"}).out.find("\t\xC3\xA9t\xC3\xA9\t"), std::string::npos);
    auto r = run({"inject"}, "1234 E130 Entr\xC3\xA9"
                             "e\r");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(file("200612.EVT/EVENT.MDC")
                  .find("Entr\xE9"
                        "e"),
              std::string::npos);
    EXPECT_EQ(file("200612.EVT/EVENT.MDC").find("\xC3\xA9"), std::string::npos) << "no UTF-8 in a record";
    // A name holding a tab and a line end stays on its line.
    ASSERT_EQ(run({"account", "add", "7", "A\tB\nC\\D"}).exitCode, 0);
    EXPECT_EQ(run({"account", "list"}).out, "0\t7\tA\\tB\\nC\\\\D\n");
}

// Files, names, groups and accounts are taken only when they pass their rule: a list verb writes
// list files of its kind only, and nothing is made for a group that does not exist.
TEST_F(KorvstoreTest, VerbsRefuseWhatBreaksItsRule) {
    auto run = [this](std::vector<std::string> args) {
        args.insert(args.begin(), {"--data-root", root_, "--computer", "A"});
        return test::RunProgram(test::ToolPath("korvstore"), args);
    };
    ASSERT_EQ(run({"account", "add", "1", "One"}).exitCode, 0);
    ASSERT_EQ(run({"group", "create", "NORD"}).exitCode, 0);
    const auto before = std::filesystem::file_size(root_ + "/KORV/CLIENT.MDC");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"list", "insert", "CLIENT.MDC", "5"}, 1}, // a data file, no list
        {{"list", "dump", "KVCIE.DTA"}, 1},         // neither
        {{"list", "insert", "200612.EVT/EVENT.MDX", "5"}, 1},
        {{"list", "insert", "CLIENT.MDP", "x y"}, 1},    // no account
        {{"list", "insert", "PERIOD.INX", "12"}, 1},     // no month
        {{"freelist", "release", "CLIENT.MDP", "3"}, 1}, // a sorted list, no free list
        {{"group", "add", "NORD", "zz"}, 1},
        {{"group", "describe", "GHOST", "text"}, 1}, // no such group: no orphan file
        {{"group", "email", "GHOST", "a@b.example"}, 1},
        {{"group", "period", "GHOST", "2007-01-01", "2007-01-02"}, 1},
        {{"add-event", "x y", "text"}, 2},
        {{"stack", "push", "../1"}, 2},
    };
    for (const Case& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.args[1] << " " << c.args[2] << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(std::filesystem::file_size(root_ + "/KORV/CLIENT.MDC"), before);
    for (const char* orphan : {"GHOST.GRG", "GHOST.GRE", "GHOST.GRC", "GHOST.GRP", "KVCIE.DTA"})
        EXPECT_FALSE(std::filesystem::exists(root_ + "/KORV/" + orphan)) << orphan;
    // What passes is taken.
    EXPECT_EQ(run({"list", "insert", "NORD.GRP", "1a"}).exitCode, 0);
    EXPECT_EQ(run({"list", "dump", "nord.grp"}).out, "1A\n");
}

// A command-line program: it loads no widget library, nor QtPrintSupport, which brings them. Nor
// does it load Qt Gui when it starts: its printer module, loaded when a verb prints, draws with it.
TEST_F(KorvstoreTest, StartsWithoutQtGuiAndPrintsWithoutWidgets) {
    const std::string ldd = test::FindOnPath("ldd");
    ASSERT_FALSE(ldd.empty()) << "ldd is missing (libc-bin)";
    const struct {
        const char* file;
        bool gui;
    } kCases[] = {{"korvstore", false}, {"korvstore-print.so", true}};
    for (const auto& c : kCases) {
        auto r = test::RunProgram(ldd, {test::ToolPath(c.file)});
        ASSERT_EQ(r.exitCode, 0) << c.file << ": " << r.err;
        EXPECT_EQ(r.out.find("libQt6Gui") != std::string::npos, c.gui) << c.file << ":\n" << r.out;
        for (const char* library : {"libQt6Widgets", "libQt6PrintSupport"})
            EXPECT_EQ(r.out.find(library), std::string::npos) << library << " is loaded by " << c.file << ":\n"
                                                              << r.out;
    }
}

// Without its printer module the driver goes on with every other verb; a verb that prints refuses,
// naming the module, and writes nothing.
TEST_F(KorvstoreTest, WithoutItsPrinterModuleAPrintRefuses) {
    const std::string bin = root_ + "/bin", pdf = root_ + "/pdf";
    std::filesystem::create_directories(bin);
    // A link keeps the program's path (its module is looked for beside it) without copying it.
    std::error_code ec;
    std::filesystem::create_hard_link(test::ToolPath("korvstore"), bin + "/korvstore", ec);
    if (ec)
        std::filesystem::copy_file(test::ToolPath("korvstore"), bin + "/korvstore");
    const std::vector<std::string> env = {"KORV_PRINT_TO_PDF_DIR=" + pdf, "KORV_STATION_DIR=" + root_ + "/st"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--data-root", root_});
        return test::RunProgram(bin + "/korvstore", args, env);
    };
    ASSERT_EQ(run({"init"}).exitCode, 0);
    for (const auto& args : std::vector<std::vector<std::string>>{{"print-test", "--printer", "1"},
                                                                  {"spool", "1234", "line", "--printer", "1"}}) {
        auto r = run(args);
        EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.out << r.err;
        EXPECT_NE(r.err.find("cannot load the printer module " + bin + "/korvstore-print.so"), std::string::npos)
            << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(KorvstoreTest, RunningFindsACopiedProgram) {
    std::string exe = root_ + "/kvreceiver";
    std::filesystem::copy_file("/bin/sleep", exe);
    std::string a0 = exe, a1 = "30";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, nullptr), 0);
    auto yes = Korvstore({"running", "KvReceiver.exe"});
    auto no = Korvstore({"running", "KvRecei"});
    kill(pid, SIGKILL);
    int st;
    waitpid(pid, &st, 0);
    EXPECT_EQ(yes.out, "running\n");
    EXPECT_EQ(no.out, "not running\n");
}

// Every file of the data folder with its bytes.
std::map<std::string, std::string> DataFiles(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root + "/KORV"))
        if (e.is_regular_file())
            files[e.path().string()] = test::ReadFileBytes(e.path().string());
    return files;
}

// A writing verb given an option where a value belongs stores nothing: "city add --help" once
// stored a city named "--help". Help anywhere after the verb shows its usage; an unknown option is
// a usage error that names it.
TEST_F(KorvstoreTest, WritingVerbsRefuseAnOptionWhereAValueBelongs) {
    const std::vector<std::string> at = {"--data-root", root_, "--computer", "A"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), at.begin(), at.end());
        return Korvstore(args);
    };
    ASSERT_EQ(run({"init"}).exitCode, 0);
    ASSERT_EQ(run({"account", "add", "1234", "Dupont"}).exitCode, 0);
    const auto before = DataFiles(root_);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* said; // on standard error (usage error) or output (help)
    } cases[] = {
        {{"city", "add", "--help"}, 0, "city"},
        {{"city", "add", "-h"}, 0, "city"},
        {{"city", "add", "--nmae", "Lyon"}, 2, "--nmae"},
        {{"installer", "add", "--help"}, 0, "installer"},
        {{"installer", "add", "--phone", "555"}, 2, "--phone"},
        {{"installer", "erase", "--all"}, 2, "--all"},
        {{"account", "add", "--help", "Durand"}, 0, "account"},
        {{"account", "add", "5678", "--name"}, 2, "--name"},
        {{"account", "delete", "--force"}, 2, "--force"},
        {{"account", "renumber", "1234", "--to"}, 2, "--to"},
        {{"account", "move-partition", "1234", "--from", "1"}, 2, "--from"},
        {{"operator", "set", "5", "B", "--name"}, 2, "--name"},
        {{"code", "delete", "1234", "0", "--row"}, 2, "--row"},
        {{"code", "set", "1234", "--partition"}, 2, "--partition"},
    };
    for (const Case& c : cases) {
        const auto r = run(c.args);
        const std::string shown = c.args[0] + " " + c.args[1] + " " + c.args[2];
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << ": " << r.err;
        EXPECT_NE((c.exitCode == 0 ? r.out : r.err).find(c.said), std::string::npos) << shown << ": " << r.out << r.err;
        EXPECT_EQ(DataFiles(root_), before) << shown << " wrote";
    }
    // Values that start with a minus sign are values.
    EXPECT_EQ(run({"city", "add", "-5"}).exitCode, 0);
}

// An account is written over only when the command says so, and then in the fields it gives.
TEST_F(KorvstoreTest, AccountAddWritesOverAnAccountOnlyWhenToldTo) {
    const std::vector<std::string> at = {"--data-root", root_, "--computer", "A"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), at.begin(), at.end());
        return Korvstore(args);
    };
    ASSERT_EQ(run({"init"}).exitCode, 0);
    ASSERT_EQ(run({"account", "add", "1234", "Dupont", "--phone", "555-0101"}).exitCode, 0);
    const auto kept = DataFiles(root_);
    const auto refused = run({"account", "add", "1234", "Durand"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("exists"), std::string::npos) << refused.err;
    EXPECT_EQ(DataFiles(root_), kept);

    ASSERT_EQ(run({"account", "add", "1234", "Durand", "--replace"}).exitCode, 0);
    const auto shown = run({"account", "show", "1234"});
    EXPECT_NE(shown.out.find("name: Durand\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("phone: 555-0101\n"), std::string::npos) << shown.out;
}

} // namespace
} // namespace korv
