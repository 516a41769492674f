// The restore where it can go wrong: killed while it places the files or while it is undone, a drive
// that fills up, links planted in the data folder, archives with modes the station never gives, and a
// backup set that one run cut short. Each time the data folder is the old one, the restored one, or
// marked; nothing is written outside it; a mixed set is never restored.
#include "admin/backup/BackupRun.h"
#include "admin/backup/BackupSet.h"
#include "platform/DurableFile.h"
#include "platform/KillPoints.h"
#include "platform/SharedFile.h"
#include "restore/Restore.h"
#include "store/base/RestoreMark.h"
#include "store/intake/TestSignals.h"
#include "tests/restore/RestoreFixture.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/Processes.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace korv::restore::test {
namespace {

using State = std::map<std::string, std::string>;

// Every file (its bytes), folder ("<name>/") and link ("<name>@", its target) under `folder`,
// without the restore's own files and folders (Leftovers looks at those).
State Tree(const std::string& folder) {
    State out;
    if (!fs::exists(folder))
        return out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), folder).string();
        if (rel.rfind("RESTORE.", 0) == 0) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink())
            out[rel + "@"] = fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel + "/"] = "";
        else if (it->is_regular_file())
            out[rel] = korv::test::ReadFileBytes(it->path().string());
    }
    return out;
}

// A tmpfs of `bytes` and `inodes` mounted over `path` while it lives (the tests run as root).
class SmallDrive {
public:
    SmallDrive(const std::string& path, size_t bytes, size_t inodes) : path_(path) {
        const std::string options = "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes);
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~SmallDrive() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDrive(const SmallDrive&) = delete;
    SmallDrive& operator=(const SmallDrive&) = delete;
    bool mounted() const { return mounted_; }
    std::string error() const { return std::strerror(error_); }

private:
    std::string path_;
    bool mounted_ = false;
    int error_ = 0;
};

// Bytes that deflate does not shrink: a drive fills as their size says.
std::string Noise(size_t size, unsigned seed) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

class RestoreSafetyTest : public RestoreFixture {
protected:
    TRestoreRequest Request(EventOption events) {
        TRestoreRequest r;
        r.folder = backups_;
        r.drive = drive_;
        r.events = events;
        TBackupDate d;
        d.date = TDateRec{2026, 5, 6, static_cast<uint16_t>(DayOfWeekOf(2026, 5, 6))};
        r.date = d;
        return r;
    }
    TRestoreResult Restore(const TRestoreRequest& request) {
        log_.clear();
        const TRestoreResult result =
            RunRestore(request, *CurrentLangue(), [&](const std::string& l) { log_ += l + "\n"; });
        platform::InitDataRoot(root_); // the restore took the drive for its data root
        return result;
    }
    std::string K(const std::string& name) const { return drive_ + "/KORV/" + name; }
    // A backup of the station (the data root's) into the backup folder, on the fixture's clock.
    backup::TBackupResult BackUp() {
        backup::TBackupJob job;
        job.backupFolder = backups_;
        job.computerName = "WS1";
        job.texts = CurrentLangue();
        job.heldFileWaitMs = 300;
        return backup::TBackupRun(std::move(job), nullptr).Run();
    }
    // What the restore leaves of its own: its mark, its folders, the temporary files of its marks.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> found;
        if (fs::exists(K("")))
            for (const auto& e : fs::directory_iterator(K("")))
                if (e.path().filename().string().rfind("RESTORE.", 0) == 0)
                    found.push_back(e.path().filename().string());
        return found;
    }

    std::string log_;
};

// Killed at each step of placing the files, then killed at each step of the undo: --undo (run again)
// brings the old folder back whole, and no folder the restore made stays (the documents folder and
// the month folder were not there before).
TEST_F(RestoreSafetyTest, AnUndoKilledAtAnyStepLeavesNoFolderTheRestoreMade) {
    const std::time_t t = LocalTime(2026, 5, 6);
    Archive(backups_ + "/backupWed.bk", {{"CLIENT.MDC", "new clients"}, {"NEW.DAT", "new only"}, {"1234.FUP", "fup"}},
            t);
    Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", "new sound"}, {"ALARM.WAV", "new alarm"}}, t);
    Archive(backups_ + "/pdf/backupWed.bk", {{"A1000.PDF", "new pdf"}, {"A1001.PDF", "another pdf"}}, t);
    Archive(backups_ + "/202605.EVT/backupWed.bk", {{"EVENT.MDC", "new events"}, {"EVENT.MDX", "new index"}}, t);
    const auto installation = [&] {
        fs::remove_all(K(""));
        Put(K("CLIENT.MDC"), "old clients");
        Put(K("EVT.STK"), "old stack");
        Put(K("SOUNDS/NOTIFY.WAV"), "old sound");
        Put(K("SOUNDS/OLD.TMP"), "old temporary");
    };
    const TRestoreRequest request = Request(EventOption::CurrentMonth);
    installation();
    const State before = Tree(K(""));
    ASSERT_TRUE(Restore(request).complete) << log_;
    const State after = Tree(K(""));
    ASSERT_EQ(after.count("PDF/"), 1u);
    ASSERT_EQ(after.count("202605.EVT/"), 1u);

    int undoKills = 0, cases = 0;
    for (const char* point : {"RestoreMarked", "RestoreFilePlaced", "RestoreCleaned", "RestoreDone"}) {
        for (int pass = 1;; ++pass) {
            installation();
            const pid_t restoring = korv::test::ForkChild([&] {
                platform::ArmKillPoint(point, pass);
                return Restore(request).complete ? 0 : 1;
            });
            if (korv::test::WaitChildren({restoring}, std::chrono::seconds(120)) != std::vector<int>{-1})
                break; // the point is passed fewer times
            ASSERT_TRUE(RestoreUnfinished(drive_)) << point << " " << pass;
            for (const char* undoPoint : {"RestoreTakenBack", "RestoreFolderRemoved"}) {
                for (int undoPass = 1;; ++undoPass) {
                    SCOPED_TRACE(std::string(point) + " " + std::to_string(pass) + ", undo " + undoPoint + " " +
                                 std::to_string(undoPass));
                    // The same cut each time: the restore's cut is replayed from its state.
                    installation();
                    const pid_t again = korv::test::ForkChild([&] {
                        platform::ArmKillPoint(point, pass);
                        return Restore(request).complete ? 0 : 1;
                    });
                    ASSERT_EQ(korv::test::WaitChildren({again}, std::chrono::seconds(120)), std::vector<int>{-1});
                    ASSERT_TRUE(RestoreUnfinished(drive_));
                    const pid_t undoing = korv::test::ForkChild([&] {
                        platform::ArmKillPoint(undoPoint, undoPass);
                        return UndoRestore(drive_, [](const std::string&) {}).complete ? 0 : 1;
                    });
                    const std::vector<int> codes = korv::test::WaitChildren({undoing}, std::chrono::seconds(120));
                    ++cases;
                    if (codes[0] == -1) {
                        ++undoKills;
                        EXPECT_TRUE(RestoreUnfinished(drive_)) << "the mark stays until the undo is whole";
                    } else {
                        EXPECT_EQ(codes[0], 0);
                    }
                    const korv::test::RunResult r =
                        korv::test::RunProgram(KORV_DUNMERE, {"--data-root", drive_, "--undo"});
                    if (codes[0] == -1) {
                        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
                    }
                    EXPECT_EQ(Tree(K("")), before) << "the old folder, its folders and no other";
                    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
                    if (codes[0] != -1)
                        break;
                }
            }
        }
    }
    EXPECT_GE(cases, 8);
    EXPECT_GE(undoKills, 8) << "every file and folder taken back is a kill point";
}

// A drive that fills up while the restore writes (too few bytes, or too few inodes, for every file,
// folder and mark of the restore): the restore says so, the old folder stays whole and unmarked, and
// nothing of the restore is left; with room enough it completes.
TEST_F(RestoreSafetyTest, AFullDriveRestoresNothingAndSaysSo) {
    const std::time_t t = LocalTime(2026, 5, 6);
    std::map<std::string, std::string> data;
    for (int i = 0; i < 6; ++i)
        data["FILE" + std::to_string(i) + ".DAT"] = Noise(24 * 1024, static_cast<unsigned>(i));
    data["CLIENT.MDC"] = "new clients";
    Archive(backups_ + "/backupWed.bk", data, t);
    Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", Noise(16 * 1024, 99)}}, t);
    Archive(backups_ + "/pdf/backupWed.bk", {{"A1000.PDF", Noise(8 * 1024, 98)}, {"A1001.PDF", "pdf"}}, t);
    Archive(backups_ + "/202605.EVT/backupWed.bk", {{"EVENT.MDC", Noise(16 * 1024, 97)}}, t);
    const TRestoreRequest request = Request(EventOption::CurrentMonth);

    struct Case {
        size_t bytes;
        size_t inodes;
    };
    std::vector<Case> cases;
    for (size_t kb = 48; kb <= 400; kb += 16)
        cases.push_back({kb * 1024, 4096});
    for (size_t inodes = 10; inodes <= 44; inodes += 2)
        cases.push_back({4 * 1024 * 1024, inodes});
    int refused = 0, restored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes, " + std::to_string(c.inodes) + " inodes");
        SmallDrive drive(drive_, c.bytes, c.inodes);
        ASSERT_TRUE(drive.mounted()) << drive.error();
        Put(K("CLIENT.MDC"), "old clients");
        Put(K("KVCIE.DTA"), "this installation");
        Put(K("SOUNDS/NOTIFY.WAV"), "old sound");
        const State before = Tree(K(""));
        const TRestoreResult result = Restore(request);
        const State now = Tree(K(""));
        EXPECT_FALSE(RestoreUnfinished(drive_)) << log_;
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << log_;
        if (result.complete) {
            ++restored;
            EXPECT_EQ(now.at("CLIENT.MDC"), "new clients");
            EXPECT_EQ(now.at("PDF/A1001.PDF"), "pdf");
            EXPECT_EQ(now.at("FILE5.DAT"), data["FILE5.DAT"]);
        } else {
            ++refused;
            EXPECT_EQ(now, before) << log_;
            EXPECT_NE(log_.find("nothing was changed in"), std::string::npos) << log_;
            EXPECT_EQ(log_.find("Restore finished"), std::string::npos) << log_;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(restored, 0);
}

// dunmere on a full drive: a clear error, exit status 1, the old folder whole.
TEST_F(RestoreSafetyTest, DunmereOnAFullDriveSaysWhyAndChangesNothing) {
    const std::time_t t = LocalTime(2026, 5, 6);
    Archive(backups_ + "/backupWed.bk", {{"CLIENT.MDC", Noise(256 * 1024, 1)}}, t);
    Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", "sound"}}, t);
    Archive(backups_ + "/202605.EVT/backupWed.bk", {{"EVENT.MDC", "events"}}, t);
    SmallDrive drive(drive_, 128 * 1024, 4096);
    ASSERT_TRUE(drive.mounted()) << drive.error();
    Put(K("CLIENT.MDC"), "old clients");
    const State before = Tree(K(""));
    const korv::test::RunResult r =
        korv::test::RunProgram(KORV_DUNMERE, {"--data-root", drive_, "--computer", "WS1", "--from", backups_, "--date",
                                              "2026-05-06", "--events", "data", "--overwrite"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("nothing was changed in"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not restored"), std::string::npos) << "one clear error, not a line an entry: " << r.out;
    EXPECT_EQ(Tree(K("")), before);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A drive with too few inodes for the folder the clean-up sets the old installation's work files
// aside in (none of the restored files replaces an old one, so it is made then only), or for the
// restore's own folders on an empty drive. Each restore is killed once its mark says "done", if it
// gets there, and undone: whatever the room, the old folder comes back whole (its stack and
// follow-up were never deleted), an empty drive stays empty (no data folder), and nothing of the
// restore is left. A clean-up that could not set a file aside says so.
TEST_F(RestoreSafetyTest, AFullDriveNeverCostsAWorkFileAndAnUndoLeavesNoFolderItMade) {
    const std::time_t t = LocalTime(2026, 5, 6);
    Archive(backups_ + "/backupWed.bk", {{"CLIENT.MDC", "new clients"}, {"NEW.DAT", "new"}}, t);
    Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", "new sound"}}, t);
    const TRestoreRequest request = Request(EventOption::None);
    const struct {
        const char* what;
        std::map<std::string, std::string> files; // the installation before the restore
    } installations[] = {
        {"an installation", {{"OLD.MDC", "old clients"}, {"EVT.STK", "old stack"}, {"1234.FUP", "old follow-up"}}},
        {"an empty drive", {}},
    };
    int setAsideRefused = 0;
    for (const auto& installation : installations) {
        for (size_t inodes = 6; inodes <= 30; ++inodes) {
            SCOPED_TRACE(std::string(installation.what) + ", " + std::to_string(inodes) + " inodes");
            SmallDrive drive(drive_, 4 * 1024 * 1024, inodes);
            ASSERT_TRUE(drive.mounted()) << drive.error();
            bool installed = installation.files.empty() || fs::create_directories(K(""));
            for (const auto& [name, bytes] : installation.files) {
                std::ofstream(K(name), std::ios::binary) << bytes;
                installed = installed && fs::exists(K(name));
            }
            if (!installed)
                continue; // too few inodes for the installation itself
            const State before = Tree(K(""));
            const bool hadData = fs::exists(K(""));
            const pid_t restoring = korv::test::ForkChild([&] {
                platform::ArmKillPoint("RestoreDone", 1);
                const bool complete = Restore(request).complete;
                return complete ? 0 : log_.find("could not be set aside") != std::string::npos ? 2 : 1;
            });
            const std::vector<int> codes = korv::test::WaitChildren({restoring}, std::chrono::seconds(120));
            if (codes[0] == 2)
                ++setAsideRefused;
            if (codes[0] == -1) {
                ASSERT_TRUE(RestoreUnfinished(drive_));
                EXPECT_EQ(Get(K("CLIENT.MDC")), "new clients");
                EXPECT_TRUE(UndoRestore(drive_, [&](const std::string& l) { log_ += l + "\n"; }).complete) << log_;
            } else {
                EXPECT_NE(codes[0], 0) << "a complete restore passes its kill point";
            }
            EXPECT_FALSE(RestoreUnfinished(drive_)) << log_;
            EXPECT_EQ(Tree(K("")), before) << log_;
            EXPECT_EQ(fs::exists(K("")), hadData) << log_;
            EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << log_;
        }
    }
    EXPECT_GT(setAsideRefused, 0) << "some drive had room for the restore but not for the folder set aside";
}

// A test-signal record the clean-up cannot stamp (its file held by another station all along) stops
// the restore: the log says why, the old folder comes back whole and unmarked.
TEST_F(RestoreSafetyTest, ACleanUpThatCannotWriteTakesTheRestoreBackAndSaysSo) {
    const std::time_t t = LocalTime(2026, 5, 6);
    Archive(backups_ + "/backupWed.bk",
            {{"CLIENT.MDC", "new clients"}, {"AUTOTEST.DAT", std::string(2 * kAutoTestRecordSize, '\0')}}, t);
    Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", "new sound"}}, t);
    Put(K("CLIENT.MDC"), "old clients");
    Put(K("EVT.STK"), "old stack");
    const State before = Tree(K(""));
    // The staged file is taken as the mark goes in place, before the files are placed.
    platform::FileHandle held;
    platform::SetRenameHookForTests([&](const std::string& from, const std::string& to) {
        if (!held.valid() && to == K("RESTORE.PART"))
            (void)platform::TryOpenShared(K("RESTORE.NEW/AUTOTEST.DAT"), platform::Access::ReadWrite,
                                          platform::Share::DenyWrite, false, &held);
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    });
    TRestoreResult result;
    {
        platform::ScopedBusyWaitLimit noWait(0);
        result = Restore(Request(EventOption::None));
    }
    platform::SetRenameHookForTests({});
    ASSERT_TRUE(held.valid()) << log_;
    EXPECT_FALSE(result.complete);
    EXPECT_NE(log_.find("could not be cleaned"), std::string::npos) << log_;
    EXPECT_NE(log_.find("AUTOTEST.DAT"), std::string::npos) << log_;
    EXPECT_NE(log_.find("nothing was changed in"), std::string::npos) << log_;
    EXPECT_EQ(log_.find("Restore finished"), std::string::npos) << log_;
    EXPECT_FALSE(RestoreUnfinished(drive_));
    EXPECT_EQ(Tree(K("")), before);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A restore of many files, whose one sync of their file system reports a write-back error: it fails
// as a failed sync of a file does, naming the error, and nothing is changed or left.
TEST_F(RestoreSafetyTest, AWriteBackErrorOfManyStagedFilesRestoresNothingAndSaysSo) {
    const std::time_t t = LocalTime(2026, 5, 6);
    std::map<std::string, std::string> data;
    for (int i = 0; i < 600; ++i)
        data["F" + std::to_string(i) + ".DAT"] = "file " + std::to_string(i);
    Archive(backups_ + "/backupWed.bk", data, t);
    Put(K("CLIENT.MDC"), "old clients");
    const State before = Tree(K(""));
    std::atomic<int> syncs{0};
    platform::SetSyncFsHookForTests([&](int) {
        ++syncs;
        return EIO;
    });
    const TRestoreResult result = Restore(Request(EventOption::None));
    platform::SetSyncFsHookForTests({});
    EXPECT_EQ(syncs.load(), 1);
    EXPECT_FALSE(result.complete);
    EXPECT_NE(log_.find("RESTORE.NEW: sync failed: I/O error"), std::string::npos) << log_;
    EXPECT_NE(log_.find("nothing was changed in"), std::string::npos) << log_;
    EXPECT_EQ(log_.find("Restore finished"), std::string::npos) << log_;
    EXPECT_FALSE(RestoreUnfinished(drive_));
    EXPECT_EQ(Tree(K("")), before);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A link planted in the data folder in a folder's place, at the top or below: the restore writes
// nothing through it (nothing outside changes), says so, and leaves the old folder as it was.
TEST_F(RestoreSafetyTest, ALinkedFolderIsNeverWrittenThrough) {
    const std::time_t t = LocalTime(2026, 5, 6);
    Archive(backups_ + "/backupWed.bk", {{"CLIENT.MDC", "new clients"}, {"DOCS/INNER/A.DAT", "new inner"}}, t);
    Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", "new sound"}}, t);
    Archive(backups_ + "/pdf/backupWed.bk", {{"A1000.PDF", "new pdf"}}, t);
    Archive(backups_ + "/202605.EVT/backupWed.bk", {{"EVENT.MDC", "new events"}}, t);
    Archive(root_ + "/extract.bk", {{"PDF/A1000.PDF", "new pdf"}, {"DOCS/INNER/A.DAT", "new inner"}, {"TOP.DAT", "x"}},
            t);
    const std::string outside = root_ + "/outside";
    const struct {
        const char* link; // in the data folder
        const char* what; // the line that names it
    } cases[] = {{"PDF", "PDF: a link stands in the folder's place"},
                 {"DOCS/INNER", "DOCS/INNER: a link stands in the folder's place"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        fs::remove_all(K(""));
        fs::remove_all(outside);
        Put(outside + "/A1000.PDF", "outside pdf");
        Put(outside + "/A.DAT", "outside file");
        Put(K("CLIENT.MDC"), "old clients");
        fs::create_directories(fs::path(K(c.link)).parent_path());
        fs::create_directory_symlink(outside, K(c.link));
        const State before = Tree(K(""));
        const State outsideBefore = Tree(outside);
        const korv::test::RunResult r =
            korv::test::RunProgram(KORV_DUNMERE, {"--data-root", drive_, "--computer", "WS1", "--from", backups_,
                                                  "--date", "2026-05-06", "--events", "data", "--overwrite"});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(c.what), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.out.find("Restore finished"), std::string::npos) << r.out;
        EXPECT_EQ(Tree(outside), outsideBefore) << "nothing outside written";
        EXPECT_EQ(Tree(K("")), before);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        // korvstore's extraction into the data folder neither.
        const korv::test::RunResult x = Korvstore({"backup", "extract", root_ + "/extract.bk", K("")});
        EXPECT_EQ(x.exitCode, 1) << x.out << x.err;
        EXPECT_EQ(Tree(outside), outsideBefore) << "nothing outside written";
        EXPECT_EQ(Get(K("TOP.DAT")), "x");
    }
}

// Entries stored with modes the station never gives (world-writable, set-id) come back with the
// store's: never writable by others, never set-id; a program keeps execute for the station's users.
TEST_F(RestoreSafetyTest, RestoredFilesGetTheStoresModes) {
    const std::time_t t = LocalTime(2026, 5, 6);
    const std::string scratch = root_ + "/modes";
    const struct {
        const char* name;
        fs::perms mode;
        bool program;
    } cases[] = {{"SECURITE.MDA", fs::perms(0777), true},
                 {"CLIENT.MDC", fs::perms(04777), true},
                 {"KVCONFIG.DTA", fs::perms(0666), false},
                 {"RUN.EXE", fs::perms(0755), true}};
    fs::create_directories(backups_);
    {
        zip::TMiniZip zip;
        zip.SetZipArchiveName(backups_ + "/backupWed.bk");
        for (const auto& c : cases) {
            Put(scratch + "/" + c.name, c.name);
            fs::permissions(scratch + "/" + c.name, c.mode);
            ASSERT_EQ(zip.AddFile(scratch + "/" + c.name, c.name), 0);
        }
        ASSERT_EQ(zip.CloseZipArchive(), 0);
    }
    Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", "sound"}}, t);
    ASSERT_TRUE(Restore(Request(EventOption::None)).complete) << log_;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat st {};
        ASSERT_EQ(::stat(K(c.name).c_str(), &st), 0);
        const mode_t expected = (c.program ? 0770 : 0660) & ~mask;
        EXPECT_EQ(st.st_mode & 07777, expected);
        EXPECT_EQ(Get(K(c.name)), c.name);
    }
}

// A backup killed after each of its archives leaves a set mixed of two runs: the restore says which
// archives come from another run and restores nothing; the next backup makes the set one again, and
// removes what the killed run left. A set of one run restores.
TEST_F(RestoreSafetyTest, ABackupSetMixedByAKilledRunIsNotRestored) {
    const auto station = [&](const std::string& week) {
        const std::string k = platform::DataFolder();
        Put(k + "/CLIENT.MDC", week + " clients");
        Put(k + "/SOUNDS/NOTIFY.WAV", week + " sound");
        Put(k + "/PDF/A1000.PDF", week + " pdf");
        Put(k + "/202605.EVT/EVENT.MDC", week + " events");
    };
    // Last week's set, whole.
    station("last week");
    At(2026, 4, 29, 2);
    ASSERT_FALSE(BackUp().failed);
    const TRestoreRequest request = Request(EventOption::CurrentMonth);
    int mixed = 0;
    for (int pass = 1;; ++pass) {
        SCOPED_TRACE("killed after archive " + std::to_string(pass));
        station("this week");
        At(2026, 5, 6, 2);
        const pid_t child = korv::test::ForkChild([&] {
            platform::ArmKillPoint("BackupArchiveDone", pass);
            return BackUp().failed ? 1 : 0;
        });
        const std::vector<int> codes = korv::test::WaitChildren({child}, std::chrono::seconds(120));
        fs::remove_all(drive_ + "/KORV");
        const TRestoreResult result = Restore(request);
        if (result.complete) {
            // Killed after its last archive, or not killed: the set is this week's, whole.
            for (const char* name : {"CLIENT.MDC", "SOUNDS/NOTIFY.WAV", "PDF/A1000.PDF", "202605.EVT/EVENT.MDC"})
                EXPECT_EQ(Get(K(name)).rfind("this week", 0), 0u) << name;
            if (codes[0] != -1) {
                EXPECT_EQ(codes[0], 0);
                break;
            }
            station("last week");
            At(2026, 4, 29, 2);
            ASSERT_FALSE(BackUp().failed);
            continue;
        }
        ASSERT_EQ(codes[0], -1) << log_;
        ++mixed;
        EXPECT_FALSE(result.complete);
        EXPECT_NE(log_.find("was written by another backup run"), std::string::npos) << log_;
        EXPECT_NE(log_.find("nothing was changed"), std::string::npos) << log_;
        EXPECT_EQ(Tree(drive_ + "/KORV"), State{}) << "nothing restored";
        // The set of last week again, for the next kill.
        station("last week");
        At(2026, 4, 29, 2);
        ASSERT_FALSE(BackUp().failed);
    }
    EXPECT_GE(mixed, 3) << "the data, the month, the sounds: each archive a kill point";
}

// A backup folder on a drive that fills up while the backup writes: the run says so (its error lines,
// a failed result), every archive there is whole (last week's or this run's), no half archive stays,
// and the restore takes the set only when its archives are of one run.
TEST_F(RestoreSafetyTest, ABackupOnAFullDriveKeepsEveryArchiveWholeAndSaysSo) {
    const auto station = [&](bool big) {
        const std::string k = platform::DataFolder();
        Put(k + "/CLIENT.MDC", big ? Noise(64 * 1024, 1) : "last week clients");
        Put(k + "/SOUNDS/NOTIFY.WAV", big ? Noise(32 * 1024, 2) : "last week sound");
        Put(k + "/PDF/A1000.PDF", big ? Noise(32 * 1024, 3) : "last week pdf");
        Put(k + "/202605.EVT/EVENT.MDC", big ? Noise(32 * 1024, 4) : "last week events");
    };
    fs::create_directories(backups_);
    int failed = 0, whole = 0;
    for (size_t kb = 32; kb <= 288; kb += 16) {
        SCOPED_TRACE(std::to_string(kb) + " KB");
        SmallDrive drive(backups_, kb * 1024, 4096);
        ASSERT_TRUE(drive.mounted()) << drive.error();
        station(false);
        At(2026, 5, 6, 2);
        ASSERT_FALSE(BackUp().failed);
        station(true);
        At(2026, 5, 13, 2);
        const backup::TBackupResult r = BackUp();
        std::vector<std::string> archives;
        for (const auto& e : fs::recursive_directory_iterator(backups_)) {
            const std::string name = e.path().filename().string();
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << "no half archive: " << name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".bk") == 0)
                archives.push_back(e.path().string());
        }
        EXPECT_EQ(archives.size(), 4u);
        for (const std::string& archive : archives) {
            zip::TMiniZip zip;
            std::vector<zip::TZipEntryInfo> entries;
            zip.SetUnzipArchiveName(archive);
            EXPECT_TRUE(zip.ListFiles(&entries) && !entries.empty()) << archive << " whole";
        }
        if (r.failed) {
            ++failed;
            bool told = false;
            for (const std::string& line : r.log)
                told = told || line.rfind("Error", 0) == 0;
            EXPECT_TRUE(told) << "an error line";
        } else {
            ++whole;
        }
        fs::remove_all(drive_ + "/KORV");
        const TRestoreResult restored = Restore(Request(EventOption::CurrentMonth));
        if (restored.complete) {
            const bool thisWeek = Get(K("CLIENT.MDC")) == Noise(64 * 1024, 1);
            EXPECT_EQ(Get(K("SOUNDS/NOTIFY.WAV")) == Noise(32 * 1024, 2), thisWeek) << "one run's set";
            EXPECT_EQ(Get(K("PDF/A1000.PDF")) == Noise(32 * 1024, 3), thisWeek) << "one run's set";
            EXPECT_EQ(Get(K("202605.EVT/EVENT.MDC")) == Noise(32 * 1024, 4), thisWeek) << "one run's set";
        } else {
            EXPECT_NE(log_.find("was written by another backup run"), std::string::npos) << log_;
            EXPECT_EQ(Tree(drive_ + "/KORV"), State{});
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(whole, 0);
}

// What a killed backup leaves beside its archives (the half archive, a log's temporary file) is
// removed by the next backup.
TEST_F(RestoreSafetyTest, TheNextBackupRemovesWhatAKilledOneLeft) {
    Put(platform::DataFolder() + "/CLIENT.MDC", "clients");
    Put(platform::DataFolder() + "/SOUNDS/NOTIFY.WAV", "sound");
    const auto strays = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(backups_)) {
            const std::string name = e.path().filename().string();
            const std::string upper = platform::UpperName(name);
            if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".TMP") == 0)
                found.push_back(fs::relative(e.path(), backups_).string());
        }
        return found;
    };
    for (const char* point : {"BackupFileAdded", "durable.staged"}) {
        SCOPED_TRACE(point);
        fs::remove_all(backups_);
        const pid_t child = korv::test::ForkChild([&] {
            platform::ArmKillPoint(point, 1);
            BackUp();
            return 0;
        });
        ASSERT_EQ(korv::test::WaitChildren({child}, std::chrono::seconds(120)), std::vector<int>{-1});
        ASSERT_FALSE(strays().empty()) << "the killed run left a temporary file";
        ASSERT_FALSE(BackUp().failed);
        EXPECT_EQ(strays(), std::vector<std::string>{});
    }
}

} // namespace
} // namespace korv::restore::test
