// The start screen's local socket: one name per data folder, whatever its spelling, and the close
// request as the start screen reads it.
#include "platform/StartScreen.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "tests/util/TempDataRoot.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace korv::platform {
namespace {

namespace fs = std::filesystem;

class StartScreenNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = test::MakeTempDir("logo-name");
        fs::create_directories(base_ + "/a/KORV");
        fs::create_directories(base_ + "/b/KORV");
        fs::create_directory_symlink(base_ + "/a", base_ + "/link");
    }
    void TearDown() override { test::RemoveTree(base_); }
    std::string base_;
};

TEST_F(StartScreenNameTest, OneNamePerDataFolderWhateverItsSpelling) {
    const std::string a = StartScreenServerName(base_ + "/a/KORV");
    struct Case {
        std::string folder;
        bool same;
    } cases[] = {
        {base_ + "/a/KORV/", true},
        {base_ + "/a/./KORV", true},
        {base_ + "/b/../a/KORV", true},
        {base_ + "/link/KORV", true},
        {base_ + "/b/KORV", false},
        {base_ + "/a", false},
        // A folder not made yet still has its own name.
        {base_ + "/c/KORV", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartScreenServerName(c.folder) == a, c.same) << c.folder;
    // The name lies in the runtime folder, out of the data folder that other users may share.
    EXPECT_EQ(fs::path(a).parent_path().string(), RuntimeFolder());
    EXPECT_NE(a.find("korvane-logo-"), std::string::npos) << a;
}

// The fallback runtime folder (no XDG_RUNTIME_DIR) lies where every user may write: it is made
// 0700 when missing and used only while it is this user's own folder of mode 0700; a link, a file,
// another mode or another owner is refused, naming the folder and what it is.
TEST(RuntimeFolderTest, TheFallbackIsUsedOnlyAsThisUsersOwnFolder) {
    const std::string base = test::MakeTempDir("runtime");
    fs::create_directory(base + "/own");
    fs::permissions(base + "/own", fs::perms::owner_all, fs::perm_options::replace);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make; // nothing: missing
        const char* refusal;                          // empty: used
    };
    const Case cases[] = {
        {"missing", {}, ""},
        {"its own, 0700",
         [&](const std::string& d) {
             fs::create_directory(d);
             fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
         },
         ""},
        {"open to the group",
         [&](const std::string& d) {
             fs::create_directory(d);
             ::chmod(d.c_str(), 0750);
         },
         "mode is 0750"},
        {"open to all",
         [&](const std::string& d) {
             fs::create_directory(d);
             ::chmod(d.c_str(), 01777);
         },
         "mode is 1777"},
        {"a link to its own folder", [&](const std::string& d) { fs::create_directory_symlink(base + "/own", d); },
         "symbolic link"},
        {"a file", [&](const std::string& d) { std::ofstream(d) << "x"; }, "not a folder"},
        {"another user's",
         [&](const std::string& d) {
             fs::create_directory(d);
             ::chmod(d.c_str(), 0700);
             ASSERT_EQ(::chown(d.c_str(), ::getuid() + 4242, static_cast<gid_t>(-1)), 0) << std::strerror(errno);
         },
         "belongs to user"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = base + "/korvane-" + std::to_string(n++);
        if (c.make)
            c.make(dir);
        const Status s = CheckPrivateFolder(dir);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(s.ok()) << s.ToString();
            struct stat st {};
            ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            EXPECT_TRUE(s.IsPermissionDenied()) << s.ToString();
            EXPECT_NE(s.message().find(dir), std::string::npos) << s.message();
            EXPECT_NE(s.message().find(c.refusal), std::string::npos) << s.message();
        }
    }
    // The link's target is left as it was.
    struct stat own {};
    ASSERT_EQ(::stat((base + "/own").c_str(), &own), 0);
    EXPECT_EQ(own.st_mode & 07777, 0700u);
    test::RemoveTree(base);
}

TEST_F(StartScreenNameTest, TheDefaultNameIsThisProgramsDataFolders) {
    InitDataRoot(base_ + "/b/");
    EXPECT_EQ(StartScreenServerName(), StartScreenServerName(base_ + "/b/KORV"));
    InitDataRoot(std::nullopt);
}

TEST_F(StartScreenNameTest, TheCloseRequestReachesOnlyTheListenerOfItsName) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char arg0[] = "platform_tests";
        static char* argv[] = {arg0, nullptr};
        new QCoreApplication(argc, argv);
    }
    const std::string name = StartScreenServerName(base_ + "/a/KORV");
    // Nobody listens: false at once, nothing made.
    EXPECT_FALSE(AskStartScreenToClose(name));

    QLocalServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(name))) << server.errorString().toStdString();
    EXPECT_FALSE(AskStartScreenToClose(StartScreenServerName(base_ + "/b/KORV")));
    ASSERT_TRUE(AskStartScreenToClose(name));
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QLocalSocket* request = server.nextPendingConnection();
    ASSERT_NE(request, nullptr);
    QByteArray got = request->readAll();
    while (got.size() < 6 && request->waitForReadyRead(5000))
        got += request->readAll();
    EXPECT_EQ(got.toStdString(), kStartScreenCloseRequest);
    EXPECT_FALSE(server.hasPendingConnections()) << "the other folder's request came here";
}

} // namespace
} // namespace korv::platform
