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

#include <filesystem>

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
