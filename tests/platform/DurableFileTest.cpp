#include "platform/DurableFile.h"
#include "platform/KillPoints.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korv::platform {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    return test::ReadFileBytes(path);
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every name in `dir` with its bytes, folders below included.
std::map<std::string, std::string> Tree(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? Read(e.path().string()) : "<folder>";
    return out;
}

class DurableFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::MakeTempDir("durable");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        SetRenameHookForTests({});
        SetSyncFsHookForTests({});
        test::RemoveTree(dir_);
    }
    // A.DTA and B.DTA old, each with its new file staged beside it.
    std::vector<StagedFile> TwoNewOverTwoOld() {
        for (const char* n : {"A", "B"}) {
            Write(dir_ + "/" + n + ".DTA", std::string("old ") + n);
            Write(dir_ + "/" + n + ".DTA.NEW", std::string("new ") + n);
        }
        return {{dir_ + "/A.DTA.NEW", dir_ + "/A.DTA"}, {dir_ + "/B.DTA.NEW", dir_ + "/B.DTA"}};
    }

    std::string dir_;
};

TEST_F(DurableFileTest, WholeFileReplacesAndLeavesNoTemporary) {
    const std::string path = dir_ + "/A.DTA";
    Write(path, "old bytes");
    std::ifstream reader(path, std::ios::binary); // a reader that holds the old file
    ASSERT_TRUE(WriteFileDurably(path, std::string("new\0bytes", 9)).ok());
    EXPECT_EQ(Read(path), std::string("new\0bytes", 9));
    std::string held;
    std::getline(reader, held);
    EXPECT_EQ(held, "old bytes");
    EXPECT_EQ(Tree(dir_).size(), 1u);
}

TEST_F(DurableFileTest, StreamingFormCommitsOrAbandons) {
    const std::string path = dir_ + "/BIG.DTA";
    Write(path, "old");
    {
        DurableFileWriter w;
        ASSERT_TRUE(w.Begin(path).ok());
        ASSERT_TRUE(w.Append("piece one, ").ok());
        ASSERT_TRUE(w.Append("piece two").ok());
        EXPECT_EQ(Read(path), "old"); // nothing shows before the commit
    }                                 // destroyed without a commit: abandoned
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Tree(dir_).size(), 1u);

    DurableFileWriter w;
    ASSERT_TRUE(w.Begin(path).ok());
    ASSERT_TRUE(w.Append("piece one, ").ok());
    ASSERT_TRUE(w.Append("piece two").ok());
    ASSERT_TRUE(w.Commit().ok());
    EXPECT_EQ(Read(path), "piece one, piece two");
    EXPECT_EQ(Tree(dir_).size(), 1u);
}

// Files closed unsynced, synced together, then put in place one by one: each replaces its old file
// only at its commit; one not committed leaves nothing; a rename refused keeps the old file and
// removes the new one.
TEST_F(DurableFileTest, FilesSyncedTogetherAreCommittedOneByOne) {
    const std::string a = dir_ + "/A.DTA", b = dir_ + "/B.DTA", c = dir_ + "/C.DTA";
    Write(a, "old a");
    Write(c, "old c");
    {
        DurableFileWriter wa, wb, wc;
        for (auto [w, path] : {std::pair{&wa, a}, std::pair{&wb, b}, std::pair{&wc, c}}) {
            ASSERT_TRUE(w->Begin(path).ok());
            ASSERT_TRUE(w->Append("new " + path.substr(path.size() - 5, 1)).ok());
            ASSERT_TRUE(w->Close().ok());
        }
        std::vector<std::string> temps;
        for (const DurableFileWriter* w : {&wa, &wb, &wc})
            temps.push_back(w->temp().substr(dir_.size() + 1));
        ASSERT_TRUE(SyncBatch(dir_, temps, {""}).ok());
        EXPECT_EQ(Read(a), "old a") << "nothing shows before its commit";

        ASSERT_TRUE(wa.CommitSynced().ok());
        EXPECT_EQ(Read(a), "new A");
        ASSERT_TRUE(wb.CommitSynced().ok());
        EXPECT_EQ(Read(b), "new B");
        EXPECT_FALSE(wb.CommitSynced().ok()) << "committed once";

        SetRenameHookForTests([](const std::string&, const std::string&) { return EIO; });
        EXPECT_FALSE(wc.CommitSynced().ok());
        SetRenameHookForTests({});
    }
    EXPECT_EQ(Read(c), "old c");
    EXPECT_EQ(Tree(dir_).size(), 3u) << "no temporary file left";

    DurableFileWriter unclosed;
    ASSERT_TRUE(unclosed.Begin(a).ok());
    EXPECT_FALSE(unclosed.CommitSynced().ok()) << "not closed: not committed";
}

TEST_F(DurableFileTest, FailedRenameKeepsTheOldFileAndNamesThePath) {
    const std::string path = dir_ + "/A.DTA";
    Write(path, "old");
    SetRenameHookForTests([](const std::string&, const std::string&) { return EROFS; });
    const Status s = WriteFileDurably(path, "new");
    EXPECT_TRUE(s.IsPermissionDenied()) << s.ToString();
    EXPECT_NE(s.message().find(path), std::string::npos) << s.message();
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Tree(dir_).size(), 1u);
}

TEST(DurableErrnoTest, PermissionErrorsArePlain) {
    const struct {
        int err;
        bool permission;
        const char* words;
    } cases[] = {
        {EROFS, true, "the drive is read-only"},
        {EACCES, true, "permission denied"},
        {EPERM, true, "permission denied"},
        {ENOSPC, false, "disk full"},
    };
    for (const auto& c : cases) {
        const Status s = DurableErrno(c.err, "/d/KORV/X.DTA", "replace");
        EXPECT_EQ(s.IsPermissionDenied(), c.permission) << c.err;
        EXPECT_NE(s.message().find("/d/KORV/X.DTA"), std::string::npos) << s.message();
        EXPECT_NE(s.message().find(c.words), std::string::npos) << s.message();
        EXPECT_EQ(s.message().find("I/O error"), std::string::npos) << s.message();
    }
}

// A commit of three staged files whose rename fails at one of them leaves every target as it was:
// replaced files get their old bytes back, new ones are gone, nothing extra is left in the folders.
TEST_F(DurableFileTest, CommitThatFailsHalfwayLeavesTheTargetAsItWas) {
    const struct {
        const char* name;
        int failAt; // index of the rename refused
    } cases[] = {{"first", 0}, {"middle", 1}, {"last", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir_ + "/" + c.name, stage = dir_ + "/stage-" + c.name;
        fs::create_directories(target + "/SUB");
        fs::create_directories(stage + "/SUB");
        Write(target + "/A.DTA", "old A");
        Write(target + "/SUB/C.DTA", "old C");
        const std::map<std::string, std::string> before = Tree(target);
        // B is new to the target; A and C replace files.
        std::vector<StagedFile> files;
        for (const char* rel : {"A.DTA", "B.DTA", "SUB/C.DTA"}) {
            Write(stage + "/" + rel, std::string("new ") + rel);
            files.push_back({stage + "/" + rel, target + "/" + rel});
        }
        int renames = 0;
        SetRenameHookForTests([&](const std::string& from, const std::string& to) {
            if (renames++ == c.failAt)
                return EACCES;
            return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        });
        const Status s = CommitStagedFiles(files);
        SetRenameHookForTests({});
        EXPECT_TRUE(s.IsPermissionDenied()) << s.ToString();
        EXPECT_NE(s.message().find(files[c.failAt].target), std::string::npos) << s.message();
        EXPECT_EQ(Tree(target), before);
        // The staged files not renamed are still there for the caller to remove.
        for (size_t i = c.failAt; i < files.size(); ++i)
            EXPECT_TRUE(fs::exists(files[i].staged)) << files[i].staged;
    }
}

// A marked commit of three files whose program is killed at any moment ends as all or none: killed
// while the mark is written, the old files stand and no mark is left; killed after a rename, the
// finishing puts every new file in place. Either way nothing of the commit is left beside them.
TEST_F(DurableFileTest, AMarkedCommitKilledAnywhereEndsAllOrNone) {
    const std::string mark = dir_ + "/SET.CMT";
    const char* names[] = {"A.DTA", "B.DTA", "C.DTA"};
    struct Case {
        const char* name;
        const char* point;
        int pass;
        bool finished; // the new files end in place
    } cases[] = {{"writing the mark", "durable.staged", 1, false},
                 {"after the first rename", "durable.renamed", 1, true},
                 {"after a middle rename", "durable.renamed", 2, true},
                 {"after the last rename", "durable.renamed", 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // B is new to the folder; A and C replace files.
        Write(dir_ + "/A.DTA", "old A");
        Write(dir_ + "/C.DTA", "old C");
        std::vector<StagedFile> files;
        for (const char* n : names) {
            Write(dir_ + "/" + n + ".NEW", std::string("new ") + n);
            files.push_back({dir_ + "/" + n + ".NEW", dir_ + "/" + n});
        }
        const pid_t child = test::ForkChild([&] {
            ArmKillPoint(c.point, c.pass);
            (void)CommitStagedFiles(files, mark);
            return 0; // not killed
        });
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child reached its kill point";
        EXPECT_EQ(fs::exists(mark), c.finished);
        ASSERT_TRUE(FinishStagedCommit(mark).ok());
        (void)RemoveLeftoverTemps(mark, TempWriters::None);
        std::map<std::string, std::string> expected;
        for (const char* n : names)
            expected[std::string(n) + (c.finished ? "" : ".NEW")] = std::string("new ") + n;
        if (!c.finished) {
            expected["A.DTA"] = "old A";
            expected["C.DTA"] = "old C";
        }
        EXPECT_EQ(Tree(dir_), expected);
        // A second finishing has nothing left to do.
        EXPECT_TRUE(FinishStagedCommit(mark).ok());
        EXPECT_EQ(Tree(dir_), expected);
        for (const auto& e : fs::directory_iterator(dir_))
            fs::remove(e.path());
    }
}

// A marked commit that is refused puts back the old files, each new one back under its staged name,
// and only then removes its mark, so that no finishing takes it for a commit under way; names
// outside the mark's folder are refused before anything changes.
TEST_F(DurableFileTest, AMarkedCommitRefusedLeavesTheOldFilesAndNoMark) {
    const std::string mark = dir_ + "/SET.CMT";
    const std::vector<StagedFile> files = TwoNewOverTwoOld();
    int renames = 0;
    SetRenameHookForTests([&](const std::string& from, const std::string& to) {
        if (++renames == 3) // the mark's own rename, then A, then B
            return EIO;
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    });
    const Status s = CommitStagedFiles(files, mark);
    SetRenameHookForTests({});
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(renames, 3);
    EXPECT_EQ(Tree(dir_), (std::map<std::string, std::string>{
                              {"A.DTA", "old A"}, {"A.DTA.NEW", "new A"}, {"B.DTA", "old B"}, {"B.DTA.NEW", "new B"}}));

    fs::create_directory(dir_ + "/SUB");
    Write(dir_ + "/SUB/A.DTA.NEW", "new A");
    const Status outside = CommitStagedFiles({{dir_ + "/SUB/A.DTA.NEW", dir_ + "/A.DTA"}}, mark);
    EXPECT_TRUE(outside.IsInvalidArgument()) << outside.ToString();
    EXPECT_EQ(Read(dir_ + "/A.DTA"), "old A");
    EXPECT_FALSE(fs::exists(mark));
}

// A refused marked commit whose put-back fails too (the old file kept for A is gone) says both and
// leaves its mark: every new file is whole under its staged name or in place, and the finishing
// puts the whole new set in place.
TEST_F(DurableFileTest, AMarkedCommitWhosePutBackFailsKeepsItsMarkToFinish) {
    const std::string mark = dir_ + "/SET.CMT";
    const std::vector<StagedFile> files = TwoNewOverTwoOld();
    int renames = 0;
    SetRenameHookForTests([&](const std::string& from, const std::string& to) {
        if (++renames == 3) {
            for (const auto& e : fs::directory_iterator(dir_))
                if (e.path().filename().string().starts_with("A.DTA.") && e.path().extension() == ".OLD")
                    fs::remove(e.path());
            return EIO;
        }
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    });
    const Status s = CommitStagedFiles(files, mark);
    SetRenameHookForTests({});
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find("putting back the old file"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(mark), std::string::npos) << s.message();
    EXPECT_TRUE(fs::exists(mark));
    ASSERT_TRUE(FinishStagedCommit(mark).ok());
    EXPECT_EQ(Tree(dir_), (std::map<std::string, std::string>{{"A.DTA", "new A"}, {"B.DTA", "new B"}}));
}

// A mark that is not what a commit writes is refused, named, and nothing is renamed; no mark is
// nothing to do.
TEST_F(DurableFileTest, ADamagedMarkIsReportedAndNothingRenamed) {
    const std::string mark = dir_ + "/SET.CMT";
    EXPECT_TRUE(FinishStagedCommit(mark).ok());
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a name with a slash", "A.DTA.NEW\t../A.DTA\n"},
        {"an empty name", "A.DTA.NEW\t\n"},
        {"a parent folder", "..\tA.DTA\n"},
        {"no tab", "A.DTA.NEW A.DTA\n"},
        {"two tabs", "A.DTA.NEW\tA.DTA\tB\n"},
        {"a line cut short", "A.DTA.NEW\tA.DTA\nB.DTA.NEW\tB.D"},
        {"a NUL", std::string("A.DTA.NEW\tA.D\0TA\n", 17)},
        {"far too long", std::string(70000, 'x') + "\tA.DTA\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(dir_ + "/A.DTA", "old A");
        Write(dir_ + "/A.DTA.NEW", "new A");
        Write(mark, c.text);
        const Status s = FinishStagedCommit(mark);
        EXPECT_TRUE(s.IsCorruption()) << s.ToString();
        EXPECT_NE(s.message().find(mark), std::string::npos) << s.message();
        EXPECT_EQ(Read(dir_ + "/A.DTA"), "old A");
        EXPECT_EQ(Read(dir_ + "/A.DTA.NEW"), "new A");
        EXPECT_TRUE(fs::exists(mark));
    }
}

TEST_F(DurableFileTest, CommitPutsEveryFileInPlace) {
    fs::create_directories(dir_ + "/T");
    fs::create_directories(dir_ + "/S");
    Write(dir_ + "/T/A.DTA", "old A");
    Write(dir_ + "/S/A.DTA", "new A");
    Write(dir_ + "/S/B.DTA", "new B");
    ASSERT_TRUE(
        CommitStagedFiles({{dir_ + "/S/A.DTA", dir_ + "/T/A.DTA"}, {dir_ + "/S/B.DTA", dir_ + "/T/B.DTA"}}).ok());
    EXPECT_EQ(Tree(dir_ + "/T"), (std::map<std::string, std::string>{{"A.DTA", "new A"}, {"B.DTA", "new B"}}));
    EXPECT_TRUE(Tree(dir_ + "/S").empty());
}

TEST_F(DurableFileTest, AFolderBuiltAsideTakesItsPlaceOnlyWhenFree) {
    fs::create_directory(dir_ + "/B1");
    Write(dir_ + "/B1/EVENT.MDC", "");
    int err = -1;
    ASSERT_TRUE(PlaceFolder(dir_ + "/B1", dir_ + "/202612", &err).ok());
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Tree(dir_), (std::map<std::string, std::string>{{"202612", "<folder>"}, {"202612/EVENT.MDC", ""}}));

    // Another program put its own in place first: that one stays, the built one is the caller's.
    fs::create_directory(dir_ + "/B2");
    Write(dir_ + "/B2/EVENT.MDC", "mine");
    const Status s = PlaceFolder(dir_ + "/B2", dir_ + "/202612", &err);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(err == EEXIST || err == ENOTEMPTY) << err;
    EXPECT_NE(s.ToString().find("202612"), std::string::npos) << s.ToString();
    EXPECT_EQ(Read(dir_ + "/202612/EVENT.MDC"), "");
    EXPECT_EQ(Read(dir_ + "/B2/EVENT.MDC"), "mine");
}

// A batch larger than the pool of syncing threads is synced whole, its bytes untouched; one name that
// cannot be synced (gone meanwhile) fails the batch, naming it, however many others went well.
TEST_F(DurableFileTest, ABatchIsSyncedWholeOrFailsNamingWhatCouldNotBe) {
    std::vector<std::string> files, folders = {""};
    for (int f = 0; f < 3; ++f) {
        const std::string folder = "F" + std::to_string(f);
        fs::create_directory(dir_ + "/" + folder);
        folders.push_back(folder);
        for (int i = 0; i < 1500; ++i) {
            files.push_back(folder + "/" + std::to_string(i) + ".DAT");
            Write(dir_ + "/" + files.back(), files.back());
        }
    }
    ASSERT_TRUE(SyncBatch(dir_, files, folders).ok());
    for (const std::string& file : files)
        ASSERT_EQ(Read(dir_ + "/" + file), file);

    for (const std::string& gone : {std::string("F1/700.DAT"), std::string("F2/1499.DAT")}) {
        fs::remove(dir_ + "/" + gone);
        const Status s = SyncBatch(dir_, files, folders);
        EXPECT_FALSE(s.ok()) << gone;
        EXPECT_NE(s.ToString().find(gone), std::string::npos) << s.ToString();
        Write(dir_ + "/" + gone, gone);
    }
    const Status s = SyncBatch(dir_, files, {"F1", "F3"});
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.ToString().find(dir_ + "/F3"), std::string::npos) << s.ToString();
}

size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Files handed over open, from several threads at once: never more of them open than the limit, each
// closed once synced (by a batch past the limit, or SyncAll), with its bytes; a file that cannot be
// synced fails the batch it was in, and SyncAll says so, naming it, however many others went well.
TEST_F(DurableFileTest, HeldFilesStayUnderTheirLimitAndEachIsSyncedOnce) {
    const size_t before = OpenDescriptors();
    constexpr size_t kLimit = 64;
    for (const bool withFailure : {false, true}) {
        SCOPED_TRACE(withFailure ? "a file that cannot be synced" : "every file synced");
        HeldFiles held(kLimit);
        std::atomic<size_t> most{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 300; ++i) {
                    const std::string path = dir_ + "/" + std::to_string(t) + "-" + std::to_string(i) + ".DAT";
                    FileHandle f(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
                    ASSERT_TRUE(f.valid()) << path;
                    ASSERT_EQ(::write(f.fd(), path.data(), path.size()), static_cast<ssize_t>(path.size()));
                    held.Hold(std::move(f), path);
                    size_t open = OpenDescriptors() - before, seen = most.load();
                    while (open > seen && !most.compare_exchange_weak(seen, open)) {
                    }
                }
            });
        if (withFailure) {
            // A pipe cannot be synced.
            int ends[2];
            ASSERT_EQ(::pipe(ends), 0);
            ::close(ends[1]);
            held.Hold(FileHandle(ends[0]), dir_ + "/PIPE");
        }
        for (std::thread& t : threads)
            t.join();
        // The files held, and at most one being written and one listing /proc/self/fd a thread.
        EXPECT_LE(most.load(), kLimit + 2 * threads.size());
        const Status s = held.SyncAll(dir_, {""});
        EXPECT_EQ(held.held(), 0u);
        EXPECT_EQ(OpenDescriptors(), before) << "every file closed";
        if (withFailure) {
            EXPECT_FALSE(s.ok());
            EXPECT_NE(s.ToString().find(dir_ + "/PIPE"), std::string::npos) << s.ToString();
        } else {
            EXPECT_TRUE(s.ok()) << s.ToString();
        }
        for (int t = 0; t < 4; ++t)
            for (int i = 0; i < 300; i += 37) {
                const std::string path = dir_ + "/" + std::to_string(t) + "-" + std::to_string(i) + ".DAT";
                EXPECT_EQ(Read(path), path);
            }
    }
}

// Past `many` files, each is closed as it comes and SyncAll syncs their file system once: its
// write-back failure fails SyncAll, naming the folder; where it is refused, each file is synced by its
// path (one gone fails, named).
TEST_F(DurableFileTest, HeldFilesPastManyAreSyncedByTheirFileSystemOnce) {
    struct Case {
        const char* what;
        int syncFsResult;
        bool oneGone; // a file removed before SyncAll
        bool ok;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"synced", 0, false, true, ""},
        {"a write-back error", EIO, false, false, dir_},
        {"the drive full", ENOSPC, false, false, dir_},
        {"refused, each file synced", ENOSYS, false, true, ""},
        {"refused, a file gone", EINVAL, true, false, dir_ + "/7.DAT"},
    };
    const size_t before = OpenDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> syncs{0};
        SetSyncFsHookForTests([&](int fd) {
            ++syncs;
            struct stat folder {
            }, given{};
            EXPECT_EQ(::fstat(fd, &given), 0);
            EXPECT_EQ(::stat(dir_.c_str(), &folder), 0);
            EXPECT_EQ(given.st_dev, folder.st_dev) << "the folder's file system";
            return c.syncFsResult;
        });
        HeldFiles held(64);
        held.SyncFileSystemPast(dir_, 5);
        for (int i = 0; i < 200; ++i) {
            const std::string path = dir_ + "/" + std::to_string(i) + ".DAT";
            FileHandle f(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            ASSERT_TRUE(f.valid()) << path;
            ASSERT_EQ(::write(f.fd(), path.data(), path.size()), static_cast<ssize_t>(path.size()));
            held.Hold(std::move(f), path);
            EXPECT_LE(OpenDescriptors(), before + 5 + 2) << "closed past the first few";
        }
        if (c.oneGone)
            fs::remove(dir_ + "/7.DAT");
        const Status s = held.SyncAll(dir_, {""});
        EXPECT_EQ(syncs.load(), 1);
        EXPECT_EQ(s.ok(), c.ok) << s.ToString();
        if (!c.named.empty()) {
            EXPECT_NE(s.ToString().find(c.named), std::string::npos) << s.ToString();
        }
        EXPECT_EQ(OpenDescriptors(), before + 1) << "every file closed, the folder open still";
    }
}

// What a killed writer left beside a target goes; nothing else does: other names, a live program's
// file where its program may still write, a link (and what it points at), a folder.
TEST_F(DurableFileTest, LeftoverTemporaryFilesOfATargetGoAndNothingElse) {
    const std::string path = dir_ + "/J.JNL";
    const pid_t dead = test::ForkChild([] { return 0; });
    ASSERT_EQ(test::WaitChildren({dead}, std::chrono::seconds(30)), std::vector<int>{0});
    const std::string live = "1", deadPid = std::to_string(dead);
    Write(path, "journal");
    Write(dir_ + "/outside", "pointed at");
    struct Name {
        std::string name;
        bool goesWhenHeld; // TempWriters::None
        bool goesWhenGone; // TempWriters::ThisComputerOnly
    } names[] = {
        {"J.JNL." + deadPid + "-0.TMP", true, true},   {"J.JNL." + deadPid + "-17.TMP", true, true},
        {"J.JNL." + live + "-3.TMP", true, false},     {"J.JNL." + deadPid + "-0.TMP.x", false, false},
        {"J.JNL." + deadPid + "-.TMP", false, false},  {"J.JNL." + deadPid + "-1.tmp", false, false},
        {"J.JNL." + deadPid + "-1.OLD", false, false}, {"J.JNLX." + deadPid + "-1.TMP", false, false},
        {"K.JNL." + deadPid + "-1.TMP", false, false}, {"J.JNL.x" + deadPid + "-1.TMP", false, false},
    };
    for (TempWriters writers : {TempWriters::ThisComputerOnly, TempWriters::None}) {
        const bool held = writers == TempWriters::None;
        SCOPED_TRACE(held ? "held" : "this computer's");
        int expected = 0;
        for (const Name& n : names) {
            Write(dir_ + "/" + n.name, "temp");
            expected += held ? n.goesWhenHeld : n.goesWhenGone;
        }
        fs::create_symlink(dir_ + "/outside", dir_ + "/J.JNL." + deadPid + "-5.TMP");
        fs::create_directory(dir_ + "/J.JNL." + deadPid + "-6.TMP");
        EXPECT_EQ(RemoveLeftoverTemps(path, writers), expected);
        for (const Name& n : names)
            EXPECT_EQ(fs::exists(dir_ + "/" + n.name), !(held ? n.goesWhenHeld : n.goesWhenGone)) << n.name;
        EXPECT_TRUE(fs::is_symlink(dir_ + "/J.JNL." + deadPid + "-5.TMP"));
        EXPECT_TRUE(fs::is_directory(dir_ + "/J.JNL." + deadPid + "-6.TMP"));
        EXPECT_EQ(Read(dir_ + "/outside"), "pointed at");
        EXPECT_EQ(Read(path), "journal");
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename() != "J.JNL" && e.path().filename() != "outside")
                fs::remove(e.path());
    }
}

} // namespace
} // namespace korv::platform
