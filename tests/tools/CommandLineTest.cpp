// Every program's command line, run as a person would from a shell: --help on standard output with
// exit status 0; an unknown option, a missing or a bad value a usage error on standard error with
// exit status 2; a data folder that is missing or is a file one line on standard error with exit
// status 1. In each case nothing is written and no window stays open: the program ends by itself
// within its time limit (Qt offscreen), and the folders it could write to are as they were.
#include "platform/Paths.h"
#include "platform/StartScreen.h"
#include "store/base/RestoreMark.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korv {
namespace {

namespace fs = std::filesystem;

enum class Stream { Out, Err };

struct Case {
    const char* program; // path under the build folder
    std::vector<std::string> args;
    int exit;
    Stream stream;
    std::string words; // on `stream`; "{ROOT}" stands for the data root of the case
    // The data root: "root" (a data folder), "none" (nothing), "afile" (a file), "readonly" (a data
    // folder the program may read but not write), "readonlypresence" (the same with its PRESENCE),
    // "halfrestored" (a data folder a restore left half done), "logoshown" (a data folder whose start
    // screen is shown).
    const char* root = "root";
    bool display = true; // false: no display of any kind (no QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY)
};

constexpr uid_t kUnprivileged = 65534;

// Gives `folder` and everything under it to `uid`, the read-only data folder left readable only.
void ChownTree(const std::string& folder, uid_t uid) {
    std::error_code ec;
    (void)::chown(folder.c_str(), uid, uid);
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        (void)::lchown(it->path().c_str(), uid, uid);
}

// Each file and folder under `folder`, with its size and change time.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> seen;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0)
            seen[it->path().string()] = std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                                        std::to_string(st.st_mtim.tv_nsec);
    }
    return seen;
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::MakeTempDir("cmdline");
        ASSERT_FALSE(dir_.empty());
        for (const char* sub : {"root/KORV", "readonly/KORV", "readonlypresence/KORV/PRESENCE", "halfrestored/KORV",
                                "logoshown/KORV", "station", "drives", "home", "config", "work", "backups", "run"})
            fs::create_directories(dir_ + "/" + sub);
        ::chmod((dir_ + "/run").c_str(), 0700);
        for (const char* readOnly : {"readonly/KORV", "readonlypresence/KORV", "readonlypresence/KORV/PRESENCE"})
            ::chmod((dir_ + "/" + readOnly).c_str(), 0555);
        std::ofstream(dir_ + "/afile") << "not a folder";
        std::ofstream(dir_ + "/frames") << "1234 E130\n";
        std::ofstream(platform::DataPathOn(dir_ + "/halfrestored", kRestoreMarkFile)) << "";
        ListenAsStartScreen(dir_ + "/logoshown/KORV");
        ASSERT_EQ(::chdir((dir_ + "/work").c_str()), 0);
    }
    void TearDown() override {
        if (startScreen_ >= 0)
            ::close(startScreen_);
        (void)::chdir("/");
        test::RemoveTree(dir_);
    }

    // Stands for a start screen of `dataFolder` shown by the programs' runtime folder: listens on its
    // socket (a connection waits there, never taken).
    void ListenAsStartScreen(const std::string& dataFolder) {
        const char* was = std::getenv("XDG_RUNTIME_DIR");
        const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        const std::string name = platform::StartScreenServerName(dataFolder);
        if (saved)
            ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(name.size(), sizeof address.sun_path) << name;
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
        startScreen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(startScreen_, 0);
        ASSERT_EQ(::bind(startScreen_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << name;
        ASSERT_EQ(::listen(startScreen_, 8), 0);
    }

    std::string dir_;
    int startScreen_ = -1;
};

TEST_F(CommandLineTest, EveryProgramAnswersItsCommandLineAlike) {
    const std::string korvstore = "tools/korvstore";
    const std::vector<std::string> dataVerbs[] = {
        {"account", "add", "100", "Name"},
        {"code", "set", "100", "0", "--priority", "2"},
        {"lock", "take", "GENERAL.LCK", "K"},
        {"add-event", "100", "note"},
        {"history", "1", "2024-01-01", "2024-01-31"},
        {"events", "202401"},
        {"last100"},
        {"stack"},
        {"config", "show"},
        {"account", "show", "100"},
    };
    std::vector<Case> cases = {
        // --help: the usage on standard output.
        {"console/korvane", {"--help"}, 0, Stream::Out, "usage: korvane"},
        {"receiver/kvreceiver", {"--help"}, 0, Stream::Out, "usage: kvreceiver"},
        {"tools/kvreceive", {"--help"}, 0, Stream::Out, "usage: kvreceive"},
        {"tools/kvpeer", {"--help"}, 0, Stream::Out, "usage: kvpeer"},
        {"tools/kvpeer", {"receiver", "--help"}, 0, Stream::Out, "usage: kvpeer"},
        {"tools/kvdecode", {"--help"}, 0, Stream::Out, "usage: kvdecode"},
        {"tools/langpack", {"--help"}, 0, Stream::Out, "usage: langpack"},
        {"tools/korvstore", {"--help"}, 0, Stream::Out, "usage: korvstore"},
        {"tools/korvstore", {"help"}, 0, Stream::Out, "usage: korvstore"},
        {"tools/korvstore", {"account", "--help"}, 0, Stream::Out, "account add"},
        {"tools/korvstore", {"history", "-h"}, 0, Stream::Out, "history KIND FROM TO"},
        {"senders/pirolet", {"--help"}, 0, Stream::Out, "usage: pirolet"},
        {"senders/sms", {"--help"}, 0, Stream::Out, "usage: sms"},
        {"senders/kvpager", {"--help"}, 0, Stream::Out, "usage: kvpager"},
        {"restore/dunmere", {"--help"}, 0, Stream::Out, "dunmere"},
        {"setup/korvane-setup", {"--help"}, 0, Stream::Out, "usage: korvane-setup"},
        {"setup/korvane-uninstall", {"--help"}, 0, Stream::Out, "usage: korvane-uninstall"},
        {"startscreen/logo", {"--help"}, 0, Stream::Out, "usage: logo"},
        {"tools/mailanim", {"--help"}, 0, Stream::Out, "usage: mailanim"},

        // An option the program does not take.
        {"console/korvane", {"--bogus"}, 2, Stream::Err, "unknown option --bogus"},
        {"receiver/kvreceiver", {"--bogus"}, 2, Stream::Err, "unknown option --bogus"},
        {"tools/kvreceive", {"--bogus"}, 2, Stream::Err, "--bogus"},
        {"tools/kvpeer", {"receiver", "../frames", "--bogus"}, 2, Stream::Err, "unknown option --bogus"},
        {"tools/kvdecode", {"--bogus"}, 2, Stream::Err, "--bogus"},
        {"tools/langpack", {"--bogus"}, 2, Stream::Err, "unknown option --bogus"},
        {"tools/korvstore", {"--bogus"}, 2, Stream::Err, "unknown verb: --bogus"},
        {"tools/korvstore", {"running", "--bogus"}, 2, Stream::Err, "--bogus"},
        {"tools/korvstore", {"account", "add", "100", "Name", "--bogus"}, 2, Stream::Err, "--bogus"},
        {"tools/korvstore", {"stack", "--bogus"}, 2, Stream::Err, "usage: stack"},
        {"tools/korvstore", {"history", "1", "2024-01-01", "2024-01-31", "--bogus"}, 2, Stream::Err, "usage: history"},
        {"senders/pirolet", {"--bogus"}, 2, Stream::Err, "pirolet: unknown option --bogus"},
        {"senders/sms", {"--bogus"}, 2, Stream::Err, "sms: unknown option --bogus"},
        {"senders/kvpager", {"--bogus"}, 2, Stream::Err, "kvpager: unknown option --bogus"},
        {"restore/dunmere", {"--bogus"}, 2, Stream::Err, "unknown option --bogus"},
        {"setup/korvane-setup", {"--bogus"}, 2, Stream::Err, "unknown option --bogus"},
        {"setup/korvane-uninstall", {"--bogus"}, 2, Stream::Err, "unknown option --bogus"},
        {"startscreen/logo", {"--bogus"}, 2, Stream::Err, "unknown option --bogus"},
        {"tools/mailanim", {"--bogus"}, 2, Stream::Err, "unknown option --bogus"},

        // A value missing.
        {"console/korvane", {"--data-root"}, 2, Stream::Err, "--data-root needs a value"},
        {"receiver/kvreceiver", {"--computer"}, 2, Stream::Err, "--computer needs a value"},
        {"receiver/kvreceiver", {"--set-port"}, 2, Stream::Err, "--set-port needs a value"},
        {"tools/kvreceive", {"--now"}, 2, Stream::Err, "--now needs a value"},
        {"tools/kvpeer", {"receiver"}, 2, Stream::Err, "receiver needs a file"},
        {"tools/kvpeer", {"receiver", "../frames", "--baud"}, 2, Stream::Err, "--baud needs a value"},
        {"tools/kvdecode", {"--model"}, 2, Stream::Err, "--model"},
        {"tools/langpack", {"--rules"}, 2, Stream::Err, "--rules needs a value"},
        {"tools/korvstore", {"--station-dir"}, 2, Stream::Err, "--station-dir needs a value"},
        {"tools/korvstore", {"account", "add", "100", "Name", "--phone"}, 2, Stream::Err, "usage: account"},
        {"tools/korvstore", {"code", "set", "100", "0", "--priority"}, 2, Stream::Err, "usage: code set"},
        {"senders/pirolet", {"--data-root"}, 2, Stream::Err, "--data-root needs a value"},
        {"senders/pirolet", {}, 2, Stream::Err, "pirolet: no port given"},
        {"senders/sms", {"a", "b", "123"}, 2, Stream::Err, "sms: no port given"},
        {"senders/kvpager", {}, 2, Stream::Err, "usage: kvpager"},
        {"restore/dunmere", {"--from", "../backups", "--date"}, 2, Stream::Err, "--date needs a date"},
        {"setup/korvane-setup", {"--setup-folder"}, 2, Stream::Err, "--setup-folder needs a value"},
        {"setup/korvane-uninstall", {"--station-dir"}, 2, Stream::Err, "--station-dir needs a value"},
        {"startscreen/logo", {"--main-pid"}, 2, Stream::Err, "--main-pid needs a value"},
        {"tools/mailanim", {}, 2, Stream::Err, "no OUT file given"},

        // A value that is not one.
        {"console/korvane", {"--now", "yesterday"}, 2, Stream::Err, "--now / KORV_NOW must be an ISO"},
        {"receiver/kvreceiver", {"--set-port", "COM99=1"}, 2, Stream::Err, "--set-port takes COMn=MODEL"},
        {"tools/kvreceive", {"--set-port", "COM1=99"}, 2, Stream::Err, "--set-port takes COMn=MODEL"},
        {"tools/kvreceive", {"--kill-at", "event.before-write:0"}, 2, Stream::Err, "--kill-at takes"},
        {"tools/kvreceive", {"--kill-at", ":2"}, 2, Stream::Err, "--kill-at takes"},
        {"tools/kvreceive", {"--kill-at"}, 2, Stream::Err, "--kill-at takes"},
        {"tools/kvpeer", {"receiver", "../frames", "--baud", "0"}, 2, Stream::Err, "--baud takes a rate"},
        {"tools/kvdecode", {"--model", "99"}, 2, Stream::Err, "model number 0 to 21"},
        {"tools/korvstore", {"history", "1", "2024-02-31", "2024-03-01"}, 2, Stream::Err, "2024-02-31 is no date"},
        {"tools/korvstore", {"events", "202413"}, 2, Stream::Err, "usage: events YYYYMM"},
        {"tools/korvstore", {"--now", "2024-13-01T00:00:00", "stack"}, 2, Stream::Err, "--now / KORV_NOW"},
        {"senders/pirolet",
         {"COM1", "12ab", "Fire"},
         2,
         Stream::Err,
         "pirolet: the telephone number '12ab' is not valid"},
        {"senders/sms", {"a", "b", "12ab", "COM1"}, 2, Stream::Err, "sms: the telephone number '12ab' is not valid"},
        {"senders/pirolet", {"COM1", "123", "Fire", "more"}, 2, Stream::Err, "three arguments at most"},
        {"senders/kvpager", {"abc", "Fire"}, 2, Stream::Err, "the contact offset 'abc' is not a whole number"},
        {"restore/dunmere",
         {"--from", "../backups", "--date", "2024-02-31"},
         2,
         Stream::Err,
         "--date 2024-02-31 is no date"},
        {"setup/korvane-uninstall", {"--now", "yesterday"}, 2, Stream::Err, "--now / KORV_NOW must be an ISO"},
        {"startscreen/logo", {"--main-pid", "abc"}, 2, Stream::Err, "--main-pid abc is no process number"},
        {"tools/mailanim", {"a.avi", "b.avi"}, 2, Stream::Err, "one OUT file only"},

        // A failure: what failed and why.
        {"tools/langpack", {"--rules", ".."}, 1, Stream::Err, "langpack: ..: cannot be read: a folder, not a file"},
        {"tools/langpack",
         {"--rules", "../missing.txt"},
         1,
         Stream::Err,
         "langpack: ../missing.txt: cannot be read: No such file or directory"},

        // The data folder missing or a file in its place, said once. The main program makes a missing
        // data folder; the senders, the restore and setup programs, the start screen and the tools read
        // none.
        {"console/korvane",
         {},
         1,
         Stream::Err,
         "korvane: {ROOT}/KORV: the data folder cannot be used: {ROOT} is a file, not a folder",
         "afile"},
        {"receiver/kvreceiver", {}, 1, Stream::Err, "kvreceiver: no data folder {ROOT}/KORV", "none"},
        {"receiver/kvreceiver",
         {},
         1,
         Stream::Err,
         "kvreceiver: {ROOT}/KORV: the data folder cannot be used: {ROOT} is a file, not a folder",
         "afile"},
        {"tools/kvreceive", {}, 1, Stream::Err, "kvreceive: no data folder {ROOT}/KORV", "none"},
        {"tools/kvreceive",
         {},
         1,
         Stream::Err,
         "kvreceive: {ROOT}/KORV: the data folder cannot be used: {ROOT} is a file, not a folder",
         "afile"},
        {"senders/kvpager", {"0", "Fire"}, 1, Stream::Err, "kvpager: no data folder {ROOT}/KORV", "none"},
        {"senders/kvpager",
         {"0", "Fire"},
         1,
         Stream::Err,
         "kvpager: {ROOT}/KORV: the data folder cannot be used: {ROOT} is a file, not a folder",
         "afile"},

        // Without any display: the window programs answer a command line or data folder they refuse
        // before they need one, as they do on a desktop.
        {"console/korvane", {"--now", "garbage"}, 2, Stream::Err, "--now / KORV_NOW must be an ISO", "root", false},
        {"console/korvane", {"--bogus"}, 2, Stream::Err, "unknown option --bogus", "root", false},
        {"console/korvane",
         {},
         1,
         Stream::Err,
         "korvane: {ROOT}/KORV: the data folder cannot be used: {ROOT} is a file, not a folder",
         "afile",
         false},
        {"receiver/kvreceiver", {"--now", "garbage"}, 2, Stream::Err, "--now / KORV_NOW must be an ISO", "root", false},
        {"receiver/kvreceiver",
         {"--set-port", "COM17=3"},
         2,
         Stream::Err,
         "--set-port takes COMn=MODEL",
         "root",
         false},
        {"receiver/kvreceiver", {}, 1, Stream::Err, "kvreceiver: no data folder {ROOT}/KORV", "none", false},
        {"startscreen/logo", {"--now", "garbage"}, 2, Stream::Err, "--now / KORV_NOW must be an ISO", "root", false},
        {"startscreen/logo", {"--main-pid", "0"}, 2, Stream::Err, "--main-pid 0 is no process number", "root", false},
        // A data folder a restore left half done, and another start screen shown: the refusals that
        // a desktop shows, said without one.
        {"console/korvane", {}, 1, Stream::Err, "korvane: " + RestoreUnfinishedText("{ROOT}"), "halfrestored", false},
        {"receiver/kvreceiver",
         {},
         1,
         Stream::Err,
         "kvreceiver: " + RestoreUnfinishedText("{ROOT}"),
         "halfrestored",
         false},
        {"startscreen/logo",
         {},
         1,
         Stream::Err,
         "another start screen of this data folder is shown",
         "logoshown",
         false},
        {"startscreen/logo", {}, 1, Stream::Err, "another start screen of this data folder is shown", "logoshown"},

        // Values that are none, said with the usage as every other usage error.
        {"tools/kvreceive", {"--seconds", "x"}, 2, Stream::Err, "--seconds takes a number above 0"},
        {"tools/kvreceive", {"--set-port", "COM17=3"}, 2, Stream::Err, "--set-port takes COMn=MODEL"},
        {"tools/kvreceive", {"--now", "garbage"}, 2, Stream::Err, "--now / KORV_NOW must be an ISO"},
        {"restore/dunmere", {"--now", "garbage"}, 2, Stream::Err, "--now / KORV_NOW must be an ISO"},
        {"tools/korvstore", {"stack", "push", "100", "--priority", "12"}, 2, Stream::Err, "--priority is 0..9"},
        {"tools/korvstore", {"periods", "--bogus"}, 2, Stream::Err, "usage: periods [--json]"},

        // A port that names no serial device: refused before any window, with no display to open one.
        {"senders/pirolet",
         {"COM17", "123", "hi"},
         2,
         Stream::Err,
         "pirolet: 'COM17' is no serial port",
         "root",
         false},
        {"senders/sms", {"a", "b", "123", "COM0"}, 2, Stream::Err, "sms: 'COM0' is no serial port", "root", false},
        {"senders/sms", {"a", "b", "123", "ttyS0"}, 2, Stream::Err, "sms: 'ttyS0' is no serial port", "root", false},

        // A data folder that may be read but not written: the permission is named, once.
        {"tools/korvstore",
         {"account", "add", "2000", "Name"},
         1,
         Stream::Err,
         "korvstore: {ROOT}/KORV/CLIENT.LCK: open failed: permission denied",
         "readonly"},
        {"tools/kvreceive",
         {},
         1,
         Stream::Err,
         "{ROOT}/KORV/PRESENCE: making the presence folder failed: permission denied",
         "readonly"},
        {"tools/kvreceive",
         {},
         1,
         Stream::Err,
         "kvreceive: {ROOT}/KORV/PRESENCE/CMDLINE.PRS: open failed: permission denied",
         "readonlypresence"},
        {"receiver/kvreceiver",
         {},
         1,
         Stream::Err,
         "{ROOT}/KORV/PRESENCE: making the presence folder failed: permission denied",
         "readonly"},
        {"receiver/kvreceiver",
         {},
         1,
         Stream::Err,
         "kvreceiver: {ROOT}/KORV/PRESENCE/CMDLINE.PRS: open failed: permission denied",
         "readonlypresence"},
        {"senders/kvpager",
         {"0", "Fire"},
         1,
         Stream::Err,
         "{ROOT}/KORV/PRESENCE: making the presence folder failed: permission denied",
         "readonly"},
        {"senders/kvpager",
         {"0", "Fire"},
         1,
         Stream::Err,
         "kvpager: {ROOT}/KORV/PRESENCE/CMDLINE.PRS: open failed: permission denied",
         "readonlypresence"},
    };
    for (const auto& verb : dataVerbs) {
        cases.push_back({korvstore.c_str(), verb, 1, Stream::Err, "korvstore: no data folder {ROOT}/KORV", "none"});
        cases.push_back({korvstore.c_str(), verb, 1, Stream::Err,
                         "korvstore: {ROOT}/KORV: the data folder cannot be used: {ROOT} is a file, not a folder",
                         "afile"});
    }

    const std::string build = KORV_BUILD_DIR;
    for (const Case& c : cases) {
        std::string shown = c.program;
        for (const std::string& a : c.args)
            shown += " " + a;
        SCOPED_TRACE(shown + " (data root " + c.root + ")");
        const std::string root = dir_ + "/" + c.root;
        std::string words = c.words;
        for (size_t at; (at = words.find("{ROOT}")) != std::string::npos;)
            words.replace(at, 6, root);
        const auto before = Snapshot(dir_);

        test::RunLimits limits;
        limits.timeoutMs = 30000;
        limits.env = {c.display ? "QT_QPA_PLATFORM=offscreen" : "QT_QPA_PLATFORM",
                      "DISPLAY",
                      "WAYLAND_DISPLAY",
                      "KORV_DATA_ROOT=" + root,
                      "KORV_STATION_DIR=" + dir_ + "/station",
                      "KORV_DRIVES=" + dir_ + "/drives",
                      "KORV_COMPUTER_NAME=CMDLINE",
                      "HOME=" + dir_ + "/home",
                      "XDG_CONFIG_HOME=" + dir_ + "/config",
                      "XDG_CONFIG_DIRS=" + dir_ + "/config",
                      "XDG_RUNTIME_DIR=" + dir_ + "/run",
                      "KORV_LOGO_CLOSE_MS=20000"};
        // The read-only data folder: as root, the program runs as a user the folder does not let write.
        if (std::string(c.root).starts_with("readonly") && ::geteuid() == 0) {
            ChownTree(dir_, kUnprivileged);
            limits.uid = limits.gid = static_cast<int>(kUnprivileged);
        }
        const test::RunResult r = test::RunProgramLimited(build + "/" + c.program, c.args, limits);

        // No window stayed open: the program ended by itself.
        ASSERT_FALSE(r.timedOut) << r.err;
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        const std::string& on = c.stream == Stream::Out ? r.out : r.err;
        EXPECT_NE(on.find(words), std::string::npos) << "stdout: " << r.out << "\nstderr: " << r.err;
        if (c.stream == Stream::Out) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.out, "");
        }
        if (c.exit == 1) {
            // One line, said once.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        }
        if (c.exit == 2) {
            // Every usage error with its usage: the program's, or the korvstore verb's.
            const std::string name = fs::path(c.program).filename().string();
            const std::string usage = name == "korvstore" && c.args.size() > 1 ? "usage: " : "usage: " + name;
            EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
        }
        EXPECT_EQ(Snapshot(dir_), before) << "something was written";
    }
}

} // namespace
} // namespace korv
