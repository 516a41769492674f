/*
 * Checks launchers, logon entries, the trash, renames that must not replace, and the search for
 * programs using a folder, all on real files below temporary folders. The fixture tests run inside
 * a fake desktop session, and launchers written there are read back through separate parsing
 * helpers, so they compare the words a desktop would start and not the raw text. The rename and
 * process tests need no session and make and remove their own folder; the last one also starts
 * child programs and waits for their word before it looks.
 */
#include "platform/Shortcuts.h"
#include "platform/Process.h"
#include "platform/SharedFile.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/DesktopEntry.h"
#include "tests/util/FakeDesktop.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace korv::platform {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// The session lives inside dir_, so the folder is made first and removed last. desktop_ is
// optional because its folder is known only in SetUp.
class ShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::MakeTempDir("shortcuts");
        ASSERT_FALSE(dir_.empty());
        desktop_.emplace(dir_);
    }
    void TearDown() override {
        desktop_.reset();
        test::RemoveTree(dir_);
    }

    std::string dir_;
    std::optional<test::FakeDesktop> desktop_;
};

TEST_F(ShortcutsTest, ShellFoldersAreThoseOfTheSession) {
    EXPECT_EQ(ReadShellFolder(ShellFolder::Desktop), desktop_->desktop());
    EXPECT_EQ(ReadShellFolder(ShellFolder::Programs), desktop_->applications());
    EXPECT_EQ(ReadShellFolder(ShellFolder::Autostart), desktop_->autostart());
    EXPECT_EQ(RunAtLogonPath("Korvane"), desktop_->autostart() + "/Korvane.desktop");
}

// Whatever a path holds, the desktop starts exactly that program with exactly those arguments.
TEST_F(ShortcutsTest, ExecLineKeepsEveryArgumentWhole) {
    // The lists gather what an Exec line treats specially: quotes, backslash, dollar and backtick
    // need escaping inside quotes, % begins a field code and has to be doubled, and an empty
    // argument survives only when quoted.
    const Words args[] = {
        {"--data-root", "/srv/korv"},
        {"--data-root", "/media/usb stick"},
        {"a \"quoted\" word", "$HOME", "`id`", "back\\slash", "50%", "%f"},
        {"", "semi;colon", "tilde~", "a'b", "x=y", "#hash", "(paren)", "star*", "glob?"},
        {"ünïcode", "tab\there"},
    };
    for (const auto& a : args) {
        Shortcut s{"Korvane", "/opt/korv data/KORV/korvane", a, "/opt/korv data/KORV"};
        std::string text;
        Status st = DesktopEntryText(s, &text);
        bool tab = false;
        for (const auto& w : a)
            tab = tab || w.find('\t') != std::string::npos;
        if (tab) {
            // A control character cannot stay on its line: refused, not mangled.
            EXPECT_TRUE(st.IsInvalidArgument()) << a[0];
            continue;
        }
        ASSERT_TRUE(st.ok()) << st.ToString();
        // The file name is the same in each round, so from the second list on this also replaces
        // an existing launcher.
        ASSERT_TRUE(CreateShortcut(s, desktop_->desktop(), "Korvane.desktop").ok());
        const auto entry = test::ReadDesktopEntry(desktop_->desktop() + "/Korvane.desktop");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->at("Type"), "Application");
        EXPECT_EQ(entry->at("Name"), "Korvane");
        EXPECT_EQ(entry->at("Path"), "/opt/korv data/KORV");
        const auto words = test::SplitExec(entry->at("Exec"));
        ASSERT_TRUE(words) << entry->at("Exec");
        Words expected{s.program};
        expected.insert(expected.end(), a.begin(), a.end());
        EXPECT_EQ(*words, expected) << entry->at("Exec");
    }
    // A desktop trusts only an executable launcher.
    struct stat st {};
    ASSERT_EQ(::stat((desktop_->desktop() + "/Korvane.desktop").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);

    std::string text;
    // A relative program is refused, and so is a line break in the folder, which would otherwise
    // start a new line of the entry.
    EXPECT_TRUE(DesktopEntryText(Shortcut{"K", "korvane", {}, ""}, &text).IsInvalidArgument());
    EXPECT_TRUE(DesktopEntryText(Shortcut{"K", "/k", {}, "/a\nb"}, &text).IsInvalidArgument());
    const Status missing = CreateShortcut(Shortcut{"K", "/k", {}, ""}, dir_ + "/no such folder", "K.desktop");
    EXPECT_TRUE(missing.IsNotFound()) << missing.ToString();
    EXPECT_NE(missing.message().find("/no such folder/K.desktop"), std::string::npos) << missing.message();
}

TEST_F(ShortcutsTest, RunAtLogonEntryWrittenAndRemoved) {
    const std::string path = RunAtLogonPath("Korvane");
    // The last argument chooses between writing and removing; a removal goes by the name alone, so
    // the calls below that remove pass an empty program and no arguments.
    ASSERT_TRUE(SetRunAtLogon("Korvane", "/d/KORV/korvane", {"--data-root", "/d"}, true).ok());
    auto entry = test::ReadDesktopEntry(path);
    ASSERT_TRUE(entry) << path;
    EXPECT_EQ(*test::SplitExec(entry->at("Exec")), (Words{"/d/KORV/korvane", "--data-root", "/d"}));
    // Written again: replaced, one entry.
    ASSERT_TRUE(SetRunAtLogon("Korvane", "/e/KORV/korvane", {"--data-root", "/e"}, true).ok());
    entry = test::ReadDesktopEntry(path);
    EXPECT_EQ(*test::SplitExec(entry->at("Exec")), (Words{"/e/KORV/korvane", "--data-root", "/e"}));
    // Counts the whole autostart folder, so a second entry or a leftover temporary file would fail
    // here too.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);

    // Another application's entry stays when this one goes; removing twice is no failure.
    ASSERT_TRUE(SetRunAtLogon("KORV", "/d/KORV/korv", {}, true).ok());
    ASSERT_TRUE(SetRunAtLogon("Korvane", "", {}, false).ok());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(RunAtLogonPath("KORV")));
    EXPECT_TRUE(SetRunAtLogon("Korvane", "", {}, false).ok());
}

// Also when the session's data folder is not made yet (Qt alone would then take a trash in the
// current folder).
TEST_F(ShortcutsTest, RecycleBinTakesTheFile) {
    ASSERT_FALSE(fs::exists(desktop_->home() + "/.local/share"));
    const std::string file = desktop_->desktop() + "/Korvane.desktop";
    std::ofstream(file) << "[Desktop Entry]\n";
    ASSERT_TRUE(DeleteToRecycleBin(file).ok());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(desktop_->Trashed(), Words{"Korvane.desktop"});
    // A trash keeps its contents in a `files` folder, so this is where the file would lie had the
    // current folder been taken as one.
    EXPECT_FALSE(fs::exists(fs::current_path() / "files" / "Korvane.desktop"));
    EXPECT_TRUE(DeleteToRecycleBin(file).IsNotFound());
}

// The targets include ones where simpler ways go wrong: plain rename() lets a folder replace an
// empty folder, and an existence test that follows links reports a dangling link as absent.
TEST(RenameNoReplace, NeverReplacesWhatIsThere) {
    const std::string dir = test::MakeTempDir("rename");
    ASSERT_FALSE(dir.empty());
    struct Case {
        const char* what;
        std::function<void(const std::string&)> makeTarget; // nothing: no target
        int result;
    } cases[] = {
        {"free name", nullptr, kResultOk},
        {"empty folder", [](const std::string& p) { fs::create_directory(p); }, kResultFileExists},
        {"file", [](const std::string& p) { std::ofstream(p) << "x"; }, kResultFileExists},
        {"dangling link", [](const std::string& p) { fs::create_symlink("/nonexistent", p); }, kResultFileExists},
    };
    for (const auto& c : cases) {
        const std::string from = dir + "/KORV", to = dir + "/korvbu1";
        // Clears what the last round left under either name; remove_all deletes a link itself and
        // takes a missing path as no error.
        fs::remove_all(from);
        fs::remove_all(to);
        fs::create_directory(from);
        std::ofstream(from + "/CLIENT.MDC") << "data";
        if (c.makeTarget)
            c.makeTarget(to);
        EXPECT_EQ(RenameNoReplace(from, to), c.result) << c.what;
        const std::string holder = c.result == kResultOk ? to : from;
        EXPECT_TRUE(fs::exists(holder + "/CLIENT.MDC")) << c.what << ": the data is gone";
    }
    EXPECT_EQ(RenameNoReplace(dir + "/missing", dir + "/other"), kResultFileNotFound);
    test::RemoveTree(dir);
}

// A program that runs in a folder, or holds one of its files open, uses it; the caller is never
// counted, nor a program elsewhere.
TEST(ProcessesUsingFolder, SeesCurrentFolderAndOpenFiles) {
    const std::string dir = test::MakeTempDir("inuse");
    ASSERT_FALSE(dir.empty());
    fs::create_directories(dir + "/KORV/PRESENCE");
    fs::create_directories(dir + "/elsewhere");
    std::ofstream(dir + "/KORV/PRESENCE/DESK1.PRS") << "";
    const int self = static_cast<int>(getpid());

    auto pidsUsing = [&](const std::string& folder) {
        std::vector<int> pids;
        for (const auto& p : ProcessesUsingFolder(folder))
            pids.push_back(p.pid);
        return pids;
    };
    EXPECT_TRUE(pidsUsing(dir + "/KORV").empty()) << "nobody uses it yet";

    test::ChildProgram inFolder, holding, away;
    // exec lets sleep take over the shell's process, with its pid, current folder and open files,
    // so the signal at the end reaches sleep itself; 30 seconds bounds its life if an assertion
    // ends the test early.
    ASSERT_TRUE(inFolder.Start("/bin/sh", {"-c", "cd '" + dir + "/KORV' && echo ready && exec sleep 30"}));
    // Moves to / after opening the file, so that descriptor 3 is its only tie to the folder.
    ASSERT_TRUE(holding.Start("/bin/sh",
                              {"-c", "exec 3<'" + dir + "/KORV/PRESENCE/DESK1.PRS'; cd /; echo ready; exec sleep 30"}));
    ASSERT_TRUE(away.Start("/bin/sh", {"-c", "cd '" + dir + "/elsewhere' && echo ready && exec sleep 30"}));
    for (auto* c : {&inFolder, &holding, &away})
        ASSERT_EQ(c->ReadLine(10000), "ready");
    // Opened after the children started, so that they do not inherit it.
    std::ifstream own(dir + "/KORV/PRESENCE/DESK1.PRS");
    // The shells have become `sleep` once they said they were ready; wait until /proc shows it.
    std::vector<ProcessInfo> found;
    // 200 rounds of 20 ms give up after about four seconds; the assertions below then judge what
    // was found last.
    for (int i = 0; i < 200; ++i) {
        found = ProcessesUsingFolder(dir + "/KORV/"); // a trailing slash names the same folder
        if (found.size() == 2 && found[0].exeName == "sleep" && found[1].exeName == "sleep")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // inFolder and holding are the two; away runs elsewhere, and this process is left out although
    // `own` holds the same file open.
    ASSERT_EQ(found.size(), 2u);
    for (const auto& p : found) {
        EXPECT_EQ(p.exeName, "sleep");
        EXPECT_NE(p.pid, self);
    }
    // A folder whose name only begins like it is another folder.
    fs::create_directories(dir + "/KORVBK1");
    EXPECT_TRUE(pidsUsing(dir + "/KORVBK1").empty());
    // Shows that away was left out above for its folder, not because the search cannot see it.
    EXPECT_EQ(pidsUsing(dir + "/elsewhere").size(), 1u);
    for (auto* c : {&inFolder, &holding, &away})
        c->Signal(SIGKILL);
    test::RemoveTree(dir);
}

} // namespace
} // namespace korv::platform
