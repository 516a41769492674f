// The setup programs as an operator runs them: korvane-setup and korvane-uninstall from the setup
// folder the build makes, on a temporary drive and desktop session, with the installed korvane.
#include "platform/Presence.h"
#include "platform/Process.h"
#include "tests/setup/SetupFixture.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/DesktopEntry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <thread>

namespace korv::setup::test {
namespace {

using Words = std::vector<std::string>;
using korv::test::RunProgram;
using korv::test::RunResult;

constexpr const char* kComputer = "SETUPTEST";
// Who runs the setup where a drive must be closed to it: root may write and read anything.
constexpr int kUnprivileged = 65534;

// Every entry below `root` with its kind, permissions and contents (a hash of the bytes): two
// pictures are equal when the tree is byte for byte as it was.
std::map<std::string, std::string> Picture(const std::string& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        std::string what = std::to_string(static_cast<int>(st.permissions())) + " ";
        if (fs::is_symlink(st)) {
            what += "link " + fs::read_symlink(it->path(), ec).string();
        } else if (fs::is_regular_file(st)) {
            const std::string bytes = korv::test::ReadFileBytes(it->path().string());
            what += "file " + std::to_string(fs::file_size(it->path(), ec)) + " " +
                    std::to_string(std::hash<std::string>{}(bytes));
        } else {
            what += "folder";
        }
        out[fs::relative(it->path(), root).string()] = what;
    }
    return out;
}

// The entries that differ between two pictures, for the failure message.
std::string Changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    std::string out;
    for (const auto& [name, what] : before)
        if (!after.count(name))
            out += "\n  gone: " + name;
        else if (after.at(name) != what)
            out += "\n  changed: " + name;
    for (const auto& [name, what] : after)
        if (!before.count(name))
            out += "\n  new: " + name;
    return out;
}

// True while a process runs the program file `program` (a zombie does not count).
bool ProgramRuns(const std::string& program) {
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(program, ec);
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        std::error_code lec;
        if (fs::read_symlink(e.path() / "exe", lec) == wanted && !lec)
            return true;
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

class SetupProgramTest : public SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        station_ = dir_ + "/station";
        fs::create_directories(station_);
        // What the programs started here inherit.
        setenv("KORV_DRIVES", drive_.c_str(), 1);
        setenv("KORV_STATION_DIR", station_.c_str(), 1);
        setenv("KORV_COMPUTER_NAME", kComputer, 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override {
        for (const char* v : {"KORV_DRIVES", "KORV_STATION_DIR", "KORV_COMPUTER_NAME"})
            unsetenv(v);
        SetupFixture::TearDown();
    }

    static std::string SetupFolder() { return KORV_SETUP_FOLDER; }
    RunResult RunSetup(Words args) {
        args.insert(args.begin(), {"--install", "--setup-folder", SetupFolder(), "--drive", drive_});
        return RunProgram(SetupFolder() + "/korvane-setup", args);
    }
    RunResult Uninstall() { return RunProgram(drive_ + "/KORV/korvane-uninstall", {"--unattended"}); }

    // The data files of the installation (not its programs) and their bytes.
    std::map<std::string, std::string> DataFiles() {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(drive_ + "/KORV")) {
            const std::string name = fs::relative(e.path(), drive_ + "/KORV").string();
            if (e.is_regular_file() && (e.status().permissions() & fs::perms::owner_exec) == fs::perms::none)
                files[name] = Read(e.path().string());
        }
        return files;
    }

    // Starts the program of a desktop entry as a desktop does: its Exec line in its Path folder.
    void StartEntry(korv::test::ChildProgram* child, const std::string& entryFile) {
        const auto entry = korv::test::ReadDesktopEntry(entryFile);
        ASSERT_TRUE(entry) << entryFile;
        const auto exec = korv::test::SplitExec(entry->at("Exec"));
        ASSERT_TRUE(exec && !exec->empty()) << entry->at("Exec");
        Words args{"-c", "cd \"$0\" && exec \"$@\"", entry->at("Path")};
        args.insert(args.end(), exec->begin(), exec->end());
        ASSERT_TRUE(child->Start("/bin/sh", args));
    }

    bool WaitForPresence(platform::PresenceState state) {
        platform::InitDataRoot(drive_);
        for (int i = 0; i < 1000; ++i) {
            if (platform::ComputerPresence(kComputer) == state)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return false;
    }

    std::string station_;
};

// What the installer installs: the installer and its agreement texts beside KORV/, and in KORV/
// every deliverable that a program of the station starts from beside itself, the uninstaller the
// menu starts, the completion sound, the start screen's mark and the e-mail composer's animation.
TEST_F(SetupProgramTest, SetupFolderLayout) {
    struct Entry {
        const char* file;
        bool program;
    } entries[] = {
        {"korvane-setup", true},
        {"ang.txt", false},
        {"fr.txt", false},
        {"es.txt", false},
        {"Ita.txt", false},
        {"KORV/korvane", true},
        {"KORV/kvreceiver", true},
        {"KORV/kvpager", true},
        {"KORV/pirolet", true},
        {"KORV/sms", true},
        {"KORV/dunmere", true},
        {"KORV/logo", true},
        {"KORV/korvane-uninstall", true},
        {"KORV/SOUNDS/NOTIFY1.WAV", false},
        {"KORV/LOGO.VLT", false},
        {"KORV/EMAIL.AVI", false},
    };
    for (const Entry& e : entries) {
        const std::string path = SetupFolder() + "/" + e.file;
        EXPECT_TRUE(fs::is_regular_file(path)) << e.file;
        EXPECT_EQ(::access(path.c_str(), X_OK) == 0, e.program) << e.file;
    }
    // Each program the station starts by its system name lies in KORV/ under its deliverable's name.
    for (const char* started : {"Pirolet.vlt", "KVPager.Vlt", "logo.vlt", "KvReceiver.exe", "Sms.exe", "Dunmere.exe",
                                "Uninstall.exe", "Korvane.exe"})
        EXPECT_TRUE(fs::is_regular_file(SetupFolder() + "/KORV/" + platform::DeliverableName(started))) << started;
    EXPECT_EQ(Read(SetupFolder() + "/KORV/SOUNDS/NOTIFY1.WAV").substr(0, 4), "RIFF");
    EXPECT_EQ(Read(SetupFolder() + "/KORV/EMAIL.AVI").substr(8, 4), "AVI ");
    EXPECT_NE(Read(SetupFolder() + "/fr.txt").find("CONTRAT DE LICENCE"), std::string::npos);
}

// A fresh install: the data folder, the programs, the shortcuts and the autostart entry; korvane
// starts from its shortcut and works on the installed data folder; the uninstaller leaves it alone
// while it runs and renames the folder once it has ended.
TEST_F(SetupProgramTest, FreshInstallRunsAndUninstalls) {
    RunResult r = RunSetup({"--application", "korvane", "--type", "new", "--run-at-logon", "on"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "installed into " + drive_ + "/KORV\n");
    for (const char* program : {"korvane", "kvreceiver", "kvpager", "pirolet", "sms", "korvane-uninstall"}) {
        struct stat st {};
        ASSERT_EQ(::stat((drive_ + "/KORV/" + program).c_str(), &st), 0) << program;
        EXPECT_TRUE(st.st_mode & S_IXUSR) << program;
    }
    EXPECT_TRUE(fs::exists(drive_ + "/KORV/SOUNDS/NOTIFY1.WAV"));
    EXPECT_EQ(Read(drive_ + "/KORV/EMAIL.AVI"), Read(SetupFolder() + "/KORV/EMAIL.AVI"));
    EXPECT_FALSE(fs::exists(drive_ + "/KORV/Client"));
    const std::string desktopEntry = desktop_->desktop() + "/Korvane.desktop";
    for (const auto& f :
         {desktopEntry, desktop_->applications() + "/Korvane/Korvane.desktop",
          desktop_->applications() + "/Korvane/Uninstall_Korvane.desktop", desktop_->autostart() + "/Korvane.desktop"})
        EXPECT_TRUE(korv::test::ReadDesktopEntry(f)) << f;

    // The same type again: the drive holds an installation now.
    r = RunSetup({"--application", "korvane", "--type", "new"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The installer has detected a possible installation of Korvane on"), std::string::npos)
        << r.err;

    korv::test::ChildProgram korvane;
    StartEntry(&korvane, desktopEntry);
    ASSERT_TRUE(WaitForPresence(platform::PresenceState::Present)) << korvane.err();
    // Its data folder is the installed one: the configuration it makes lies there.
    for (int i = 0; i < 1000 && Read(drive_ + "/KORV/KVCIE.DTA").size() != 1925; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Read(drive_ + "/KORV/KVCIE.DTA").size(), 1925u) << korvane.err();
    EXPECT_FALSE(fs::exists(drive_ + "/KORV/KORV"));

    fs::create_directories(drive_ + "/korvbu1");
    fs::create_directories(drive_ + "/korvbu2");
    r = Uninstall();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("Cannot remove " + drive_ + "/KORV:  It is being used by another person or program."), 0u)
        << r.err;
    EXPECT_NE(r.err.find("korvane (process "), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(drive_ + "/KORV"));
    EXPECT_TRUE(fs::exists(desktopEntry)) << "a refused uninstall changed something";
    r = RunSetup({"--application", "korvane", "--type", "korvane"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("Please exit from Korvane and restart the installer"), 0u) << r.err;
    EXPECT_FALSE(fs::exists(drive_ + "/KORVBK1")) << "a refused update made a backup";

    ASSERT_TRUE(korvane.Signal(SIGTERM));
    EXPECT_EQ(korvane.Finish(30000), 0) << korvane.err();
    r = Uninstall();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1- backup made " + drive_ + "/KORV-> " + drive_ + "/korvbu3"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(drive_ + "/KORV"));
    EXPECT_EQ(fs::file_size(drive_ + "/korvbu3/KVCIE.DTA"), 1925u);
    EXPECT_FALSE(fs::exists(desktopEntry));
    EXPECT_FALSE(fs::exists(desktop_->applications() + "/Korvane"));
    EXPECT_FALSE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
}

// An update over an installation with accounts and its own configuration: the old installation is
// backed up to KORVBK1 and every data file is as it was; the run-at-logon entry goes when cleared.
TEST_F(SetupProgramTest, UpdateKeepsTheInstallationsData) {
    ASSERT_EQ(RunSetup({"--application", "korvane", "--type", "new", "--run-at-logon", "on"}).exitCode, 0);
    const Words root{"--data-root", drive_};
    auto korvstore = [&](Words args) {
        args.insert(args.begin(), root.begin(), root.end());
        return RunProgram(korv::test::ToolPath("korvstore"), args);
    };
    ASSERT_EQ(korvstore({"init"}).exitCode, 0);
    ASSERT_EQ(korvstore({"account", "add", "1234", "Corner Bakery", "--phone", "555-0101"}).exitCode, 0);
    ASSERT_EQ(korvstore({"account", "add", "77", "Harbour Storage"}).exitCode, 0);
    Write(drive_ + "/KORV/KVCIE.DTA", CompanyFile("Our Station", 2));
    const auto before = DataFiles();
    ASSERT_TRUE(before.count("CLIENT.MDC")) << "no account file was made";

    RunResult r = RunSetup({"--application", "korvane", "--type", "korvane", "--run-at-logon", "off"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(r.out, "backed up to " + drive_ + "/KORVBK1\ninstalled into " + drive_ + "/KORV\n");
    EXPECT_EQ(DataFiles(), before);
    EXPECT_EQ(Read(drive_ + "/KORVBK1/CLIENT.MDC"), before.at("CLIENT.MDC"));
    EXPECT_EQ(Read(drive_ + "/KORVBK1/KVCIE.DTA"), CompanyFile("Our Station", 2));
    const RunResult show = korvstore({"account", "show", "1234"});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_NE(show.out.find("Corner Bakery"), std::string::npos) << show.out;
    EXPECT_FALSE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
    // The programs are the setup's.
    EXPECT_EQ(Read(drive_ + "/KORV/korvane"), Read(SetupFolder() + "/KORV/korvane"));
}

TEST_F(SetupProgramTest, BadUsageIsRefusedWithNothingDone) {
    struct Case {
        Words args;
        const char* message;
    } cases[] = {
        {{"--application", "other", "--type", "new"}, "--application must be korvane or korv"},
        {{"--application", "korvane", "--type", "newer"}, "--type must be new, korv8, korv10 or korvane"},
        {{"--application", "korvane", "--type", "new", "--language", "x"}, "--language takes a language code"},
        {{"--application", "korvane", "--type", "new", "--run-at-logon", "yes"}, "--run-at-logon takes on or off"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunSetup(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    RunResult r = RunProgram(SetupFolder() + "/korvane-setup",
                             {"--install", "--drive", dir_ + "/none", "--application", "korvane", "--type", "new"});
    EXPECT_EQ(r.exitCode, 2);
    r = RunSetup({"--application", "korv", "--type", "korvane"});
    EXPECT_EQ(r.exitCode, 1) << "KORV 10 has no update from an older Korvane";
    EXPECT_FALSE(fs::exists(drive_ + "/KORV"));
    r = RunProgram(SetupFolder() + "/KORV/korvane-uninstall", {"--all"});
    EXPECT_EQ(r.exitCode, 2);
}

// A shortcut the finish step cannot write (no desktop folder) is something not done: the copy is in
// place and the other shortcuts made, but the exit status is 1 and the reason is on standard error.
TEST_F(SetupProgramTest, AShortcutNotWrittenEndsWithStatusOne) {
    fs::remove_all(desktop_->desktop());
    const RunResult r = RunSetup({"--application", "korvane", "--type", "new"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "installed into " + drive_ + "/KORV\n");
    EXPECT_NE(r.err.find(desktop_->desktop() + "/Korvane.desktop"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(drive_ + "/KORV/korvane"));
    EXPECT_TRUE(korv::test::ReadDesktopEntry(desktop_->applications() + "/Korvane/Korvane.desktop"));
}

// An update onto a drive mounted read-only (a bind mount of its own, in a user and mount namespace)
// says that the drive is read-only, not an input/output error, and changes nothing.
TEST_F(SetupProgramTest, AReadOnlyDriveIsNamedAsSuch) {
    ASSERT_EQ(RunSetup({"--application", "korvane", "--type", "new"}).exitCode, 0);
    const std::string unshare = korv::test::FindOnPath("unshare");
    ASSERT_FALSE(unshare.empty()) << "unshare (util-linux) is needed";
    const auto before = DataFiles();
    const RunResult r = RunProgram(
        unshare, {"-rm", "sh", "-c", "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"",
                  drive_, SetupFolder() + "/korvane-setup", "--install", "--setup-folder", SetupFolder(), "--drive",
                  drive_, "--application", "korvane", "--type", "korvane"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("the drive is read-only"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Input/output error"), std::string::npos) << r.err;
    EXPECT_EQ(DataFiles(), before);
    EXPECT_FALSE(fs::exists(drive_ + "/KORVBK1"));
}

// An installation or an update that cannot copy everything changes nothing: a new installation on a
// drive that cannot be written or is full, an update whose backup cannot be made (the drive cannot
// be written or is full) or misses a data file that cannot be read. The earlier installation, its
// data, its desktop, menu and autostart entries are byte for byte as they were, the exit status is
// not 0 and the message names what failed.
TEST_F(SetupProgramTest, AFailedInstallOrUpdateLeavesEverythingAsItWas) {
    ASSERT_EQ(RunSetup({"--application", "korvane", "--type", "new", "--run-at-logon", "on"}).exitCode, 0);
    ASSERT_EQ(RunProgram(korv::test::ToolPath("korvstore"), {"--data-root", drive_, "init"}).exitCode, 0);
    ASSERT_EQ(RunProgram(korv::test::ToolPath("korvstore"), {"--data-root", drive_, "account", "add", "1234", "Bakery"})
                  .exitCode,
              0);
    Write(drive_ + "/KORV/KVCIE.DTA", CompanyFile("Our Station", 2));
    ASSERT_TRUE(fs::exists(drive_ + "/KORV/CLIENT.MDC"));
    const std::string other = dir_ + "/drive2";
    fs::create_directories(other);
    const std::string drives = drive_ + ":" + other;
    setenv("KORV_DRIVES", drives.c_str(), 1);
    // Root writes and reads whatever the modes say: the runs are another user's then.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            ASSERT_EQ(::lchown(e.path().c_str(), kUnprivileged, kUnprivileged), 0) << e.path();
        ASSERT_EQ(::chown(dir_.c_str(), kUnprivileged, kUnprivileged), 0);
    }

    enum class Fault { Unwritable, Full, Unreadable };
    struct Case {
        const char* what;
        const char* type;
        std::string drive;
        Fault fault;
        std::string named; // what the message holds; ending in ": ", a program's name follows
    } cases[] = {
        {"new on a drive that cannot be written", "new", other, Fault::Unwritable,
         "Cannot create directory: " + other + "/KORV"},
        {"new on a full drive", "new", other, Fault::Full, "Cannot copy file: "},
        {"update on a drive that cannot be written", "korvane", drive_, Fault::Unwritable,
         "error create dir " + drive_ + "/KORVBK1"},
        {"update on a full drive", "korvane", drive_, Fault::Full, "Cannot copy file: "},
        {"update with a data file that cannot be read", "korvane", drive_, Fault::Unreadable,
         "Cannot copy file: CLIENT.MDC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string unreadable = drive_ + "/KORV/CLIENT.MDC";
        if (c.fault == Fault::Unwritable)
            fs::permissions(c.drive, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        if (c.fault == Fault::Unreadable)
            fs::permissions(unreadable, fs::perms::none);
        const auto before = Picture(dir_);

        Words args{SetupFolder() + "/korvane-setup",
                   "--install",
                   "--setup-folder",
                   SetupFolder(),
                   "--drive",
                   c.drive,
                   "--application",
                   "korvane",
                   "--type",
                   c.type,
                   "--run-at-logon",
                   "on",
                   "--launch"};
        // A full drive: no file may grow past 1 MB (2048 blocks of 512 bytes), which the main program
        // and most others of the setup pass; the data files stay far below.
        if (c.fault == Fault::Full)
            args.insert(args.begin(), {"-c", "trap '' XFSZ; ulimit -f 2048 && exec \"$0\" \"$@\""});
        korv::test::RunLimits limits;
        limits.timeoutMs = 300000;
        if (asRoot)
            limits.uid = limits.gid = kUnprivileged;
        const std::string program = c.fault == Fault::Full ? "/bin/sh" : args.front();
        if (c.fault != Fault::Full)
            args.erase(args.begin());
        const RunResult r = korv::test::RunProgramLimited(program, args, limits);

        EXPECT_EQ(r.exitCode, 1) << r.err;
        const size_t named = r.err.find(c.named);
        EXPECT_NE(named, std::string::npos) << r.err;
        if (named != std::string::npos && c.named.ends_with(": ")) {
            const size_t next = named + c.named.size();
            EXPECT_TRUE(next < r.err.size() && r.err[next] >= 'a' && r.err[next] <= 'z') << r.err;
        }
        EXPECT_EQ(r.out.find("installed into"), std::string::npos) << r.out;
        const auto after = Picture(dir_);
        EXPECT_TRUE(after == before) << "changed:" << Changes(before, after);

        fs::permissions(c.drive, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                        fs::perm_options::add);
        fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    }
    // With the drive whole again the update goes through and keeps the station's company file.
    setenv("KORV_DRIVES", drive_.c_str(), 1);
    const RunResult r = RunSetup({"--application", "korvane", "--type", "korvane"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Read(drive_ + "/KORV/KVCIE.DTA"), CompanyFile("Our Station", 2));
}

// A drive named twice, by a link and by its real path, is one drive: its installation is renamed
// once and nothing is said to be in use.
TEST_F(SetupProgramTest, UninstallTakesADriveListedTwiceOnce) {
    ASSERT_EQ(RunSetup({"--application", "korvane", "--type", "new"}).exitCode, 0);
    const std::string link = dir_ + "/link";
    fs::create_directory_symlink(drive_, link);
    const std::string drives = link + ":" + drive_;
    setenv("KORV_DRIVES", drives.c_str(), 1);
    const RunResult r = Uninstall();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("It is being used by another person or program"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("1- backup made " + link + "/KORV-> " + link + "/korvbu1"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("2- "), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_directory(drive_ + "/korvbu1"));
    EXPECT_FALSE(fs::exists(drive_ + "/KORV"));
}

// The options every program takes: the data root gives the first language, the others are taken.
TEST_F(SetupProgramTest, TheCommonOptionsAreTaken) {
    Write(dir_ + "/french/KORV/KVCIE.DTA", CompanyFile("Station", 2));
    const Words common{"--data-root", dir_ + "/french",      "--computer",    "OTHERPC",
                       "--now",       "2006-12-15T10:30:00", "--station-dir", station_};
    Words args{"--application", "korvane", "--type", "new"};
    args.insert(args.end(), common.begin(), common.end());
    RunResult r = RunSetup(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The second new installation is refused in French, the language of the data root's station.
    r = RunSetup(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("The installer has detected"), std::string::npos) << r.err;
    EXPECT_FALSE(r.err.empty());
    Words uninstall{"--unattended"};
    uninstall.insert(uninstall.end(), common.begin(), common.end());
    r = RunProgram(drive_ + "/KORV/korvane-uninstall", uninstall);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(drive_ + "/korvbu1"));
    for (const std::string& program : {SetupFolder() + "/korvane-setup", SetupFolder() + "/KORV/korvane-uninstall"}) {
        r = RunProgram(program, {"--help"});
        EXPECT_EQ(r.exitCode, 0) << program;
        EXPECT_NE(r.out.find("--data-root DIR"), std::string::npos) << r.out;
        r = RunProgram(program, {"--now", "yesterday"});
        EXPECT_EQ(r.exitCode, 2) << program;
        EXPECT_NE(r.err.find("--now"), std::string::npos) << r.err;
    }
}

// Installed from the setup folder, korvane starts the start screen lying beside it (the data
// folder holds its mark) and closes it once its main window is made.
TEST_F(SetupProgramTest, InstalledKorvaneStartsAndClosesItsStartScreen) {
    ASSERT_EQ(RunSetup({"--application", "korvane", "--type", "new"}).exitCode, 0);
    const std::string logo = drive_ + "/KORV/logo";
    ASSERT_TRUE(fs::is_regular_file(drive_ + "/KORV/LOGO.VLT"));
    // Only korvane's request can end it within this test.
    setenv("KORV_LOGO_CLOSE_MS", "600000", 1);
    korv::test::ChildProgram korvane;
    StartEntry(&korvane, desktop_->desktop() + "/Korvane.desktop");
    EXPECT_TRUE(WaitUntil([&] { return ProgramRuns(logo); }, 60000)) << "no start screen: " << korvane.err();
    EXPECT_TRUE(WaitUntil([&] { return !ProgramRuns(logo); }, 90000)) << "korvane did not close its start screen";
    EXPECT_TRUE(korvane.Signal(0)) << "korvane ended: " << korvane.err();
    EXPECT_EQ(korvane.err().find("no such program"), std::string::npos) << korvane.err();
    ASSERT_TRUE(korvane.Signal(SIGTERM));
    EXPECT_EQ(korvane.Finish(30000), 0) << korvane.err();
    unsetenv("KORV_LOGO_CLOSE_MS");
}

} // namespace
} // namespace korv::setup::test
