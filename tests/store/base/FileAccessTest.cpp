#include "store/base/FileAccess.h"

#include "platform/Paths.h"
#include "store/base/WholeFile.h"
#include "tests/util/FileUseWatch.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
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

    test::FileUseWatch tries;
    ASSERT_TRUE(tries.Watch(platform::DataPath("\\KORV\\X.DAT")));
    std::atomic<bool> done{false};
    int result = -1;
    std::thread updater([&] {
        TRecordFile f;
        result = OpenRecordFileWrite(f, "\\KORV\\X.DAT", 1);
        done = true;
        CloseRecordFile(f);
    });
    // Two of its tries refused: it has found the file held and waits.
    EXPECT_TRUE(tries.WaitForCloses(2, 20000));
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
    // The Status an operator is shown: what the station can see to itself says so, anything else
    // asks for support.
    struct Case {
        int result;
        std::string message;
    };
    const std::string path = platform::DataPath("FOLDER.DAT");
    const Case cases[] = {
        {r, path + ": permission denied (5)"},
        {platform::kResultFileNotFound, path + ": file missing (2)"},
        {platform::kResultPathNotFound, path + ": folder missing (3)"},
        {platform::kResultSharingViolation, path + ": busy (held by another station or program) (32)"},
        {platform::kResultDiskFull, path + " I/O error 6234 " + std::to_string(platform::kResultDiskFull) +
                                        ". Please call VELT technical support and give the above I/O error message"},
        {platform::kResultEndOfFile, path + " I/O error 6234 " + std::to_string(platform::kResultEndOfFile) +
                                         ". Please call VELT technical support and give the above I/O error message"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IOErrorStatus(path, c.result).message(), c.message) << c.result;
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

// In a batch, the size of a file held for update is followed instead of looked at: whatever writes
// it (records, a cut, an append or a shared update open of the same file) the count stays the
// file's, and a later open given the same number sees its own file's size.
TEST_F(FileAccessTest, ABatchCountsTheRecordsOfAFileItHoldsAsTheyAre) {
    const std::string path = root_ + "/KORV/REC.DAT";
    const auto onDisk = [&] { return static_cast<int64_t>(std::filesystem::file_size(path)) / 4; };
    int heldFd = -1;
    {
        TFileBatch batch;
        TRecordFile f;
        ASSERT_EQ(OpenOrCreateRecordFileWrite(f, "\\KORV\\REC.DAT", 4), 0);
        heldFd = f.fd();
        const struct {
            const char* what;
            std::function<void(TRecordFile&)> step;
        } steps[] = {
            {"first look", [](TRecordFile&) {}},
            {"append", [](TRecordFile& g) { ASSERT_TRUE(g.WriteAt(g.RecordCount(), "AAAABBBB", 2)); }},
            {"write past the end", [](TRecordFile& g) { ASSERT_TRUE(g.WriteAt(5, "CCCC")); }},
            {"write inside", [](TRecordFile& g) { ASSERT_TRUE(g.WriteAt(1, "DDDD")); }},
            {"cut",
             [](TRecordFile& g) {
                 g.Seek(3);
                 ASSERT_TRUE(g.Truncate());
             }},
            {"cut through the handle", [](TRecordFile& g) { ASSERT_EQ(platform::Truncate(g.fd(), 8), 0); }},
            {"append beside the batch", [&](TRecordFile&) { ASSERT_EQ(platform::AppendShared(path, "EEEE"), 0); }},
            {"shared update open",
             [&](TRecordFile&) {
                 platform::FileHandle h = OpenDataHandleShared("\\KORV\\REC.DAT");
                 ASSERT_EQ(platform::WriteAt(h.fd(), 40, "FFFF", 4), 0);
             }},
            {"write after them", [](TRecordFile& g) { ASSERT_TRUE(g.WriteAt(g.RecordCount(), "GGGG")); }},
        };
        for (const auto& s : steps) {
            s.step(f);
            TRecordFile again; // a later use in the batch borrows the same open
            ASSERT_EQ(OpenRecordFileWrite(again, "\\KORV\\REC.DAT", 4), 0);
            EXPECT_EQ(f.RecordCount(), onDisk()) << s.what;
            EXPECT_EQ(again.RecordCount(), onDisk()) << s.what;
            CloseRecordFile(again);
        }
        CloseRecordFile(f);
    }
    std::ofstream(root_ + "/KORV/OTHER.DAT", std::ios::binary) << std::string(36, 'x');
    TRecordFile other;
    ASSERT_EQ(OpenRecordFileWrite(other, "\\KORV\\OTHER.DAT", 4), 0);
    EXPECT_EQ(other.fd(), heldFd); // the number the batch's open had
    EXPECT_EQ(other.RecordCount(), 9);
    CloseRecordFile(other);
}

// Records a batch reads ahead are given to the next read of each, once; a record past the end, a
// file that is missing, a record the batch writes meanwhile and what is forgotten are read from the
// file as without; outside a batch nothing is read ahead.
TEST_F(FileAccessTest, ABatchGivesWhatItReadAheadToTheNextReadOfEachRecordOnce) {
    const std::string path = root_ + "/KORV/REC.DAT";
    std::ofstream(path, std::ios::binary) << "AAAABBBBCCCCDDDDEEEE";
    std::ofstream(root_ + "/KORV/SIDE.DAT", std::ios::binary) << "xxxxyyyy";
    // Another station's write, beside the batch's opens.
    const auto change = [](const std::string& file, int64_t recno, const char* bytes) {
        platform::FileHandle h = OpenDataHandleShared(file);
        ASSERT_EQ(platform::WriteAt(h.fd(), recno * 4, bytes, 4), 0);
    };
    TFileBatch::Record outside[] = {{"\\KORV\\REC.DAT", 4, 0}};
    TFileBatch::ReadAhead(outside);
    EXPECT_EQ(outside[0].bytes, nullptr) << "nothing read outside a batch";

    TFileBatch batch;
    TFileBatch::Record records[] = {
        {"\\KORV\\REC.DAT", 4, 1}, {"\\KORV\\SIDE.DAT", 4, 1}, {"\\KORV\\REC.DAT", 4, 4},
        {"\\KORV\\REC.DAT", 4, 5}, {"\\KORV\\NONE.DAT", 4, 0}, {"\\KORV\\REC.DAT", 4, 2},
    };
    TFileBatch::ReadAhead(records);
    const char* expected[] = {"BBBB", "yyyy", "EEEE", nullptr, nullptr, "CCCC"};
    for (size_t i = 0; i < std::size(records); ++i) {
        const std::string got =
            records[i].bytes ? std::string(reinterpret_cast<const char*>(records[i].bytes), 4) : "none";
        EXPECT_EQ(got, expected[i] ? expected[i] : "none") << i;
    }
    change("\\KORV\\REC.DAT", 1, "bbbb");
    change("\\KORV\\REC.DAT", 2, "cccc");
    change("\\KORV\\REC.DAT", 4, "eeee");
    change("\\KORV\\SIDE.DAT", 1, "YYYY");

    TRecordFile f;
    ASSERT_EQ(OpenRecordFileRead(f, "\\KORV\\REC.DAT", 4), 0);
    char buf[8] = {};
    ASSERT_TRUE(f.ReadAt(1, buf));
    EXPECT_EQ(std::string(buf, 4), "BBBB") << "as read ahead";
    ASSERT_TRUE(f.ReadAt(1, buf));
    EXPECT_EQ(std::string(buf, 4), "bbbb") << "once: the next read reads the file";
    ASSERT_TRUE(f.ReadAt(1, buf, 2));
    EXPECT_EQ(std::string(buf, 8), "bbbbcccc") << "another size is no record read ahead";
    EXPECT_FALSE(f.ReadAt(5, buf));
    EXPECT_EQ(f.ioResult(), platform::kResultEndOfFile) << "past the end, as without";
    CloseRecordFile(f);

    // What the batch writes is what it reads next.
    ASSERT_EQ(OpenRecordFileWrite(f, "\\KORV\\REC.DAT", 4), 0);
    ASSERT_TRUE(f.WriteAt(0, "ZZZZ"));
    CloseRecordFile(f);
    ASSERT_EQ(OpenRecordFileRead(f, "\\KORV\\REC.DAT", 4), 0);
    ASSERT_TRUE(f.ReadAt(4, buf));
    EXPECT_EQ(std::string(buf, 4), "eeee") << "a write to the file ends what was read ahead of it";
    CloseRecordFile(f);

    TFileBatch::ForgetReadAhead();
    ASSERT_EQ(OpenRecordFileRead(f, "\\KORV\\SIDE.DAT", 4), 0);
    ASSERT_TRUE(f.ReadAt(1, buf));
    EXPECT_EQ(std::string(buf, 4), "YYYY") << "forgotten";
    CloseRecordFile(f);
}

// A record read ahead by its first bytes gives them to the next read of those bytes alone, from
// where the record begins; a read of the whole record reads the file. Its head is read where the
// file ends within the record, not where it ends before the head does.
TEST_F(FileAccessTest, ABatchReadsAheadTheFirstBytesOfARecord) {
    std::ofstream(root_ + "/KORV/REC.DAT", std::ios::binary) << "AAAABBBBCCCCDD";
    TFileBatch batch;
    TFileBatch::Record records[] = {
        {"\\KORV\\REC.DAT", 4, 1, nullptr, 2}, {"\\KORV\\REC.DAT", 4, 2, nullptr, 3},
        {"\\KORV\\REC.DAT", 4, 3, nullptr, 2}, {"\\KORV\\REC.DAT", 4, 3, nullptr, 3},
        {"\\KORV\\REC.DAT", 4, 0, nullptr, 9},
    };
    TFileBatch::ReadAhead(records);
    const char* expected[] = {"BB", "CCC", "DD", nullptr, "AAAA"};
    const size_t lengths[] = {2, 3, 2, 3, 4};
    for (size_t i = 0; i < std::size(records); ++i) {
        const std::string got =
            records[i].bytes ? std::string(reinterpret_cast<const char*>(records[i].bytes), lengths[i]) : "none";
        EXPECT_EQ(got, expected[i] ? expected[i] : "none") << i;
    }
    {
        platform::FileHandle h = OpenDataHandleShared("\\KORV\\REC.DAT");
        ASSERT_EQ(platform::WriteAt(h.fd(), 4, "bbbbcccc", 8), 0);
    }
    TRecordFile whole, bytes;
    ASSERT_EQ(OpenRecordFileRead(whole, "\\KORV\\REC.DAT", 4), 0);
    ASSERT_EQ(OpenRecordFileRead(bytes, "\\KORV\\REC.DAT", 1), 0);
    char buf[4] = {};
    ASSERT_TRUE(whole.ReadAt(2, buf));
    EXPECT_EQ(std::string(buf, 4), "cccc") << "the whole record is no head read ahead";
    ASSERT_TRUE(bytes.ReadAt(8, buf, 3));
    EXPECT_EQ(std::string(buf, 3), "CCC") << "the head, as read ahead";
    ASSERT_TRUE(bytes.ReadAt(4, buf, 2));
    EXPECT_EQ(std::string(buf, 2), "BB");
    ASSERT_TRUE(bytes.ReadAt(4, buf, 2));
    EXPECT_EQ(std::string(buf, 2), "bb") << "once";
    CloseRecordFile(bytes);
    CloseRecordFile(whole);
}

// A side file found missing in a batch stays missing for it, even once another station makes it;
// the next batch, and a batch that makes it itself, open it.
TEST_F(FileAccessTest, AnOptionalFileFoundMissingStaysMissingForTheBatch) {
    const std::string path = root_ + "/KORV/SIDE.DAT";
    TRecordFile f;
    {
        TFileBatch batch;
        EXPECT_EQ(OpenOptionalRecordFileRead(f, "\\KORV\\SIDE.DAT", 1), platform::kResultFileNotFound);
        EXPECT_FALSE(f.IsOpen());
        std::ofstream(path, std::ios::binary) << "x";
        EXPECT_EQ(OpenOptionalRecordFileRead(f, "\\KORV\\SIDE.DAT", 1), platform::kResultFileNotFound);
        EXPECT_EQ(f.path(), path);
        EXPECT_FALSE(f.IsOpen());
    }
    EXPECT_EQ(OpenOptionalRecordFileRead(f, "\\KORV\\SIDE.DAT", 1), 0);
    CloseRecordFile(f);
    std::filesystem::remove(path);
    {
        TFileBatch batch;
        EXPECT_EQ(OpenOptionalRecordFileRead(f, "\\KORV\\SIDE.DAT", 1), platform::kResultFileNotFound);
        TRecordFile made;
        ASSERT_EQ(OpenOrCreateRecordFileWrite(made, "\\KORV\\SIDE.DAT", 1), 0);
        ASSERT_TRUE(made.WriteAt(0, "y"));
        CloseRecordFile(made);
        ASSERT_EQ(OpenOptionalRecordFileRead(f, "\\KORV\\SIDE.DAT", 1), 0);
        char c = 0;
        EXPECT_TRUE(f.ReadAt(0, &c));
        EXPECT_EQ(c, 'y');
        CloseRecordFile(f);
    }
}

// A batch on a folder left quiet answers for its missing files from one listing; whatever another
// station makes or erases in the folder between two batches, the next batch sees, and a file the batch
// makes itself it opens at once.
TEST_F(FileAccessTest, TheFolderListingOfABatchFollowsEveryChangeOfTheFolder) {
    const std::string folder = root_ + "/KORV", path = folder + "/7.Z0";
    // The folder's last change some seconds back, as in a station between an operator's edits.
    auto quiet = [&] {
        timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
        ::clock_gettime(CLOCK_REALTIME, &times[1]);
        times[1].tv_sec -= 10;
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    };
    auto found = [&] {
        TFileBatch batch;
        TRecordFile f;
        const int r = OpenOptionalRecordFileRead(f, "\\KORV\\7.Z0", 1);
        CloseRecordFile(f);
        return r == 0;
    };
    struct Step {
        const char* what;
        std::function<void()> change; // between the batches
        bool quietAfter;              // the folder's time set back after the change
        bool there;
    };
    const Step steps[] = {
        {"missing in a quiet folder", [] {}, true, false},
        {"made by another station", [&] { std::ofstream(path) << "x"; }, false, true},
        {"there, the folder quiet again", [] {}, true, true},
        {"erased by another station", [&] { std::filesystem::remove(path); }, false, false},
        {"still missing, quiet", [] {}, true, false},
        {"made again, the folder quiet at once", [&] { std::ofstream(path) << "y"; }, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        if (step.quietAfter)
            quiet();
        EXPECT_EQ(found(), step.there);
        EXPECT_EQ(MayExistInBatch(path), true) << "outside a batch the open tells";
    }

    // Made by the batch itself: found within it.
    std::filesystem::remove(path);
    quiet();
    TFileBatch batch;
    TRecordFile f;
    EXPECT_EQ(OpenOptionalRecordFileRead(f, "\\KORV\\7.Z0", 1), platform::kResultFileNotFound);
    TRecordFile made;
    ASSERT_EQ(OpenOrCreateRecordFileWrite(made, "\\KORV\\8.Z0", 1), 0);
    CloseRecordFile(made);
    EXPECT_TRUE(MayExistInBatch(folder + "/8.Z0"));
    EXPECT_EQ(OpenOptionalRecordFileRead(f, "\\KORV\\8.Z0", 1), 0);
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
