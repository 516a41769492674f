#include "store/base/FileAccess.h"

#include "platform/Paths.h"
#include "store/base/WholeFile.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace korv {
namespace {

class FileAccessTest : public test::TempDataRoot {};

// A second process that holds KORV/X.DAT open for update until told to close it.
class Holder {
public:
    explicit Holder(const std::string& root) {
        int up[2], down[2];
        EXPECT_EQ(pipe(up), 0);
        EXPECT_EQ(pipe(down), 0);
        pid_ = fork();
        if (pid_ == 0) {
            platform::InitDataRoot(root);
            TRecordFile f;
            char ok = OpenRecordFileWrite(f, "\\KORV\\X.DAT", 1) == 0 ? 'y' : 'n';
            (void)!write(up[1], &ok, 1);
            char c;
            (void)!read(down[0], &c, 1);
            CloseRecordFile(f);
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        toChild_ = down[1];
        char ok = 0;
        EXPECT_EQ(read(up[0], &ok, 1), 1);
        close(up[0]);
        EXPECT_EQ(ok, 'y');
    }
    void Release() {
        if (toChild_ < 0)
            return;
        char c = 'x';
        (void)!write(toChild_, &c, 1);
        close(toChild_);
        toChild_ = -1;
        int st;
        waitpid(pid_, &st, 0);
    }
    ~Holder() { Release(); }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
};

TEST_F(FileAccessTest, AnotherStationHoldingAFileForUpdate) {
    WriteDataFile("X.DAT", "data");
    Holder holder(root_);

    TRecordFile reader;
    EXPECT_EQ(OpenRecordFileRead(reader, "\\KORV\\X.DAT", 1), 0);
    char buf[4];
    EXPECT_TRUE(reader.Read(buf, 4));
    CloseRecordFile(reader);

    TRecordFile tryer;
    EXPECT_EQ(TryOpenRecordFileWrite(tryer, "\\KORV\\X.DAT", 1, false), 32);
    EXPECT_FALSE(tryer.IsOpen());

    std::atomic<bool> done{false};
    int result = -1;
    std::thread updater([&] {
        TRecordFile f;
        result = OpenRecordFileWrite(f, "\\KORV\\X.DAT", 1);
        done = true;
        CloseRecordFile(f);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load()) << "the update open must wait while the other station holds the file";
    holder.Release();
    updater.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(prompter_.texts.empty());
}

TEST_F(FileAccessTest, MissingFileAndFolderAreHandedBackSilently) {
    TRecordFile f;
    EXPECT_EQ(OpenRecordFileRead(f, "\\KORV\\NONE.DAT", 10), 2);
    EXPECT_EQ(OpenRecordFileWrite(f, "\\KORV\\NONE.DAT", 10), 2);
    EXPECT_EQ(OpenRecordFileRead(f, "\\KORV\\209901.EVT\\EVENT.MDC", 200), 3);
    EXPECT_EQ(OpenRecordFileWrite(f, "\\KORV\\209901.EVT\\EVENT.MDC", 200), 3);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(notices_.Count(), 0u);
}

TEST_F(FileAccessTest, OtherUpdateErrorIsLoggedOnceWithTheFullPathAndAsksNobody) {
    std::filesystem::create_directories(platform::DataPath("FOLDER.DAT"));
    TRecordFile f;
    int r = OpenRecordFileWrite(f, "\\KORV\\FOLDER.DAT", 10);
    EXPECT_EQ(r, 5);
    EXPECT_TRUE(prompter_.texts.empty());
    ASSERT_EQ(notices_.Count(), 1u);
    EXPECT_NE(notices_.Texts()[0].find(root_ + "/KORV/FOLDER.DAT"), std::string::npos) << notices_.Texts()[0];
    // The Status an operator is shown.
    EXPECT_EQ(IOErrorStatus(platform::DataPath("FOLDER.DAT"), r).message(),
              root_ + "/KORV/FOLDER.DAT I/O error 6234 5. Please call VELT technical support "
                      "and give the above I/O error message");
}

TEST_F(FileAccessTest, EmptyNameIsRefused) {
    TRecordFile f;
    EXPECT_EQ(OpenRecordFileRead(f, "", 10), platform::kResultInvalidName);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(OpenDataHandleShared("").valid());
}

TEST_F(FileAccessTest, RecordsRoundTripAndShortReadFails) {
    TRecordFile f;
    ASSERT_EQ(OpenOrCreateRecordFileWrite(f, "\\KORV\\REC.DAT", 4), 0);
    ASSERT_TRUE(f.WriteAt(2, "CCCC"));
    ASSERT_TRUE(f.WriteAt(0, "AAAABBBB", 2));
    EXPECT_EQ(f.RecordCount(), 3);
    EXPECT_EQ(CloseRecordFile(f), 0);

    ASSERT_EQ(OpenRecordFileRead(f, "\\KORV\\rec.dat", 4), 0);
    char buf[8];
    ASSERT_TRUE(f.ReadAt(1, buf, 2));
    EXPECT_EQ(std::string(buf, 8), "BBBBCCCC");
    EXPECT_FALSE(f.Read(buf, 1));
    EXPECT_EQ(f.ioResult(), platform::kResultEndOfFile);
    CloseRecordFile(f);

    ASSERT_EQ(RewriteRecordFile(f, "\\KORV\\REC.DAT", 4), 0);
    EXPECT_EQ(f.RecordCount(), 0);
    CloseRecordFile(f);
}

TEST_F(FileAccessTest, DataHandles) {
    EXPECT_FALSE(OpenDataHandleShared("\\KORV\\H.DAT").valid());
    EXPECT_FALSE(OpenDataHandleWrite("\\KORV\\H.DAT", false).valid());
    auto w = OpenDataHandleWrite("\\KORV\\H.DAT", true);
    ASSERT_TRUE(w.valid());
    // A shared open is never kept out by an update holder.
    EXPECT_TRUE(OpenDataHandleShared("\\KORV\\H.DAT").valid());
    EXPECT_TRUE(std::filesystem::exists(root_ + "/KORV/H.DAT"));
}

// A program killed between making its new file and renaming it leaves that file; a later program
// can have its process number. Its whole writes still go through.
TEST_F(FileAccessTest, FilesLeftBesideByADeadProgramOfTheSameNumberDoNotStopAWholeWrite) {
    const std::string replaced = root_ + "/KORV/W.DAT", created = root_ + "/KORV/C.DAT";
    std::ofstream(replaced) << "old";
    const pid_t child = test::ForkChild([&] {
        for (const std::string& path : {replaced, created})
            for (int n = 0; n < 300; ++n)
                std::ofstream(path + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".TMP") << "left";
        return ReplaceWholeFile(replaced, "new") == 0 && CreateWholeFile(created, "made") == 0 ? 0 : 1;
    });
    EXPECT_EQ(test::WaitChildren({child}, std::chrono::seconds(60)), std::vector<int>{0});
    for (const auto& [path, text] : {std::pair{replaced, "new"}, std::pair{created, "made"}}) {
        std::stringstream read;
        read << std::ifstream(path).rdbuf();
        EXPECT_EQ(read.str(), text) << path;
    }
}

} // namespace
} // namespace korv
