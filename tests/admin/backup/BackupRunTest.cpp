// The backup run: the set it leaves in the backup folder (archives that unzip accepts, their logs line
// by line), the weekday generations over a fake calendar, failures that are told and never stop the
// run, a run killed in the middle of an archive, and the automatic start across two stations.
#include "admin/backup/BackupRun.h"
#include "admin/backup/BackupSet.h"
#include "admin/backup/BackupWorker.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "store/base/FileAccess.h"
#include "store/config/BackupStamp.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/text/LangueTable.h"
#include "tests/util/Bzip2Archive.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace korv::backup {
namespace {

namespace fs = std::filesystem;

// Stands in for the backup page. The hook lets a test act in the middle of a run, at the moment a
// line is logged, for example to move the clock.
class RecordingObserver final : public BackupObserver {
public:
    void LogLine(const std::string& line) override {
        lines.push_back(line);
        // Calling an empty std::function throws, and most tests set no hook.
        if (onLine)
            onLine(line);
    }
    std::vector<std::string> lines;
    std::function<void(const std::string&)> onLine;
};

class BackupRunTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        platform::SetComputerName("WS1");
        // Only the path is set. The folder is not created, so the run has to make it, and a test
        // can check that a run without a destination leaves nothing there.
        backup_ = root_ + "/backups";
        data_ = platform::DataFolder();
    }
    void TearDown() override {
        // The computer name is set for the whole process and not for the fixture, so it is taken
        // back before the base class cleans up.
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }

    // The default of 02:00 is the same time of day that Stamp gives, so a test that names only
    // dates compares runs made at the same hour.
    void At(int year, int month, int day, int hour = 2, int minute = 0) {
        clock_.Set(platform::LocalDateTime{year, month, day, hour, minute, 0, 0, 0});
    }
    static TPackedDateTime Stamp(int year, int month, int day) {
        return PackDateTime(
            TDateRec{static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day), 0},
            TTimeRec{2, 0, 0, 0});
    }
    // A file of the data folder (name below KORV/), with its modification time.
    void Put(const std::string& name, const std::string& bytes, std::time_t mtime = 1770000001) {
        const std::string path = data_ + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary that closes at the end of this statement. The time has to be
        // set after that, or the write itself would date the file with the present.
        std::ofstream(path, std::ios::binary) << bytes;
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // Reads in binary, so line ends are compared as they are. A missing file reads as an empty
    // string; a test that must tell missing from empty asks fs::exists.
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A run as StartBackup starts it: the stamp dated with an empty name first.
    TBackupResult RunBackup(TPackedDateTime previous, bool full = false, std::string folder = {}) {
        TBackupStamp starting;
        // The month of this date against the month of the run's clock decides whether the month
        // folder of the previous backup is written once more.
        starting.When = previous;
        EXPECT_TRUE(WriteBackupStamp(starting).ok());
        TBackupJob job;
        job.backupFolder = folder.empty() ? backup_ : folder;
        job.fullBackup = full;
        job.previousBackup = previous;
        job.computerName = "WS1";
        // A file held by another station is given up after this wait; it is kept short because
        // some tests hold a file through the whole run.
        job.heldFileWaitMs = 300;
        // The recorded lines are those of the latest run only, so they can be compared with that
        // run's own log.
        observer_.lines.clear();
        TBackupRun run(std::move(job), &observer_);
        return run.Run();
    }
    static test::RunResult Unzip(const std::vector<std::string>& args) {
        // The archives are judged by the separate unzip program and not by the code that wrote
        // them. When it is not installed the test fails with a message, and an empty result is
        // returned instead of starting an empty path.
        const std::string unzip = test::FindOnPath("unzip");
        EXPECT_FALSE(unzip.empty()) << "unzip is needed (scripts/install-deps)";
        return unzip.empty() ? test::RunResult{} : test::RunProgram(unzip, args);
    }
    static std::vector<std::string> Listed(const std::string& archive) {
        // With -Z1 unzip prints the bare entry names, one on each line, so the output can be split
        // without parsing a table.
        const auto r = Unzip({"-Z1", archive});
        EXPECT_EQ(r.exitCode, 0) << archive << r.err;
        std::vector<std::string> names;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            names.push_back(line);
        return names;
    }
    // Gives the lines the form they have in the log files, each ended by CR LF, the last one too.
    static std::string Lines(const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines)
            s += l + "\r\n";
        return s;
    }

    std::string backup_, data_;
    RecordingObserver observer_;
};

TEST_F(BackupRunTest, TheSetHoldsEachFoldersRegularFilesWithTheLogsLineByLine) {
    std::string client;
    // Makes a file of 268,890 bytes, so the comparison after unzipping also covers content that
    // does not fit in a small buffer.
    for (int i = 0; i < 20000; ++i)
        client += "client " + std::to_string(i) + "\r\n";
    Put("CLIENT.MDC", client, 1770000003);
    Put(".HIDDEN", "hidden", 1770000100);
    Put("KORVANE.EXE", "program", 1770000200);
    // Neither the log nor an archive may name this file: the data folder's archive takes the files
    // directly in it, and only the month, sound and PDF folders get a place of their own.
    Put("SUB/INNER.DAT", "not in the data folder's archive");
    Put("202605.EVT/EVENTLOG.TXT", "2026/05/04 01:00:00 a line\r\n");
    Put("SOUNDS/NOTIFY.WAV", "RIFF....WAVE");
    // Opening a pipe for reading waits until somebody writes to it, so a run that tried to read it
    // would hang. It must be passed over by its type, and no log line is expected for it.
    ASSERT_EQ(::mkfifo((data_ + "/PIPE").c_str(), 0600), 0);
    At(2026, 5, 4); // a Monday

    const TBackupResult r = RunBackup(Stamp(2026, 5, 3));
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.weekday, "Mon");
    const std::string rule(60, '=');
    // The folders come in a fixed order, data, month, sounds, PDF, each after a rule, and the
    // files within a folder by name. LASTBKUP.DAT is among them because RunBackup writes the stamp
    // before the run starts.
    const std::vector<std::string> expected = {
        rule,
        "/KORV/.HIDDEN has been writen to " + backup_ + "/backupMon.bk",
        "/KORV/CLIENT.MDC has been writen to " + backup_ + "/backupMon.bk",
        "/KORV/KORVANE.EXE has been writen to " + backup_ + "/backupMon.bk",
        "/KORV/LASTBKUP.DAT has been writen to " + backup_ + "/backupMon.bk",
        rule,
        "/KORV/202605.EVT/EVENTLOG.TXT has been writen to " + backup_ + "/202605.EVT/backupMon.bk",
        rule,
        "/KORV/SOUNDS/NOTIFY.WAV has been writen to " + backup_ + "/Sounds/backupMon.bk",
        rule,
        "There is no file in folder " + root_ + "/KORV/PDF/ or " + root_ + "/KORV/PDF/ folder doesn't exist.",
    };
    EXPECT_EQ(r.log, expected);
    EXPECT_EQ(observer_.lines, expected) << "the page sees every line as it is written";
    // Each log holds the lines of the folders done so far.
    EXPECT_EQ(Get(backup_ + "/backupMon.txt"), Lines({expected.begin(), expected.begin() + 5}));
    // The logs grow from folder to folder: 5 lines for the data folder (the rule and four files),
    // 7 once the month folder adds its rule and one file, and all 11 in the PDF folder, the last
    // one done.
    EXPECT_EQ(Get(backup_ + "/202605.EVT/backupMon.txt"), Lines({expected.begin(), expected.begin() + 7}));
    EXPECT_EQ(Get(backup_ + "/pdf/backupMon.txt"), Lines(expected));
    // A folder without files gets a log that says so, but no archive.
    EXPECT_FALSE(fs::exists(backup_ + "/pdf/backupMon.bk"));

    EXPECT_EQ(Listed(backup_ + "/backupMon.bk"),
              (std::vector<std::string>{".HIDDEN", "CLIENT.MDC", "KORVANE.EXE", "LASTBKUP.DAT"}));
    EXPECT_EQ(Listed(backup_ + "/Sounds/backupMon.bk"), std::vector<std::string>{"NOTIFY.WAV"});
    for (const char* archive : {"/backupMon.bk", "/202605.EVT/backupMon.bk", "/Sounds/backupMon.bk"})
        EXPECT_EQ(Unzip({"-t", backup_ + archive}).exitCode, 0) << archive;
    const std::string out = root_ + "/unzipped";
    ASSERT_EQ(Unzip({"-q", backup_ + "/backupMon.bk", "-d", out}).exitCode, 0);
    for (const char* name : {"CLIENT.MDC", ".HIDDEN", "KORVANE.EXE"}) {
        struct stat a {
        }, b{};
        ASSERT_EQ(::stat((data_ + "/" + name).c_str(), &a), 0);
        ASSERT_EQ(::stat((out + "/" + name).c_str(), &b), 0);
        EXPECT_EQ(Get(out + "/" + name), Get(data_ + "/" + name)) << name;
        // The zip format keeps times in steps of two seconds, so an odd second such as the one
        // given to CLIENT.MDC cannot come back exactly.
        EXPECT_LE(std::abs(a.st_mtime - b.st_mtime), 2) << name;
    }

    // The stamp names this computer with the run's start; the end event tells the folder.
    TBackupStamp stamp;
    ASSERT_TRUE(ReadBackupStamp(stamp));
    EXPECT_EQ(stamp.Computer.str(), "WS1");
    EXPECT_EQ(stamp.When, PackDateTime(TDateRec{2026, 5, 4, 1}, TTimeRec{2, 0, 0, 0}));
    EXPECT_TRUE(r.endEventStored);
    TEventRecord event;
    ASSERT_TRUE(ReadEvent("202605", event, 0));
    EXPECT_EQ(event.account.str(), "0");
    // The leading spaces belong to the stored text, so they are compared too.
    EXPECT_EQ(event.text.str(), "      Backup finished [" + backup_ + "]");
    TLastEvents last;
    ASSERT_TRUE(ReadLastEvents(last));
    // The end event has to be found in two places, the month's event file and the list of last
    // events.
    EXPECT_EQ(last[0].text.str(), event.text.str());
}

TEST_F(BackupRunTest, EachRunReplacesTheGenerationOfItsWeekday) {
    Put("CLIENT.MDC", "first");
    Put("202604.EVT/EVENT.MDC", "april");
    Put("202605.EVT/EVENT.MDC", "may");
    // The run of 10 June 2026 below has a previous backup of 10 June 2025. The month number is the
    // same, so it counts as no month change and this folder must not be written.
    Put("202506.EVT/EVENT.MDC", "june of the year before");
    Put("SOUNDS/NOTIFY.WAV", "sound");
    const auto inArchive = [&](const std::string& archive, const std::string& name) {
        const std::string out = root_ + "/check";
        fs::remove_all(out);
        const auto r = Unzip({"-q", archive, name, "-d", out});
        return r.exitCode == 0 ? Get(out + "/" + name) : std::string("<none>");
    };
    std::string mayMonday; // the May folder's Monday archive as the month change left it

    struct Step {
        const char* what;
        int year, month, day;
        TPackedDateTime previous;
        std::function<void()> before;
        std::function<void()> check;
    };
    // The steps share one backup folder and build on each other, so their order matters: a later
    // step checks archives that earlier ones left or replaced.
    const std::vector<Step> steps = {
        {"a Sunday",
         2026,
         5,
         3,
         Stamp(2026, 5, 2),
         {},
         [&] {
             EXPECT_EQ(inArchive(backup_ + "/backupSun.bk", "CLIENT.MDC"), "first");
             // The previous backup was on 2 May and this run is on 3 May, so April's folder is not
             // taken although it exists.
             EXPECT_FALSE(fs::exists(backup_ + "/202604.EVT")) << "no month change";
         }},
        {"then a Monday: both generations", 2026, 5, 4, Stamp(2026, 5, 3), [&] { Put("CLIENT.MDC", "second"); },
         [&] {
             EXPECT_EQ(inArchive(backup_ + "/backupSun.bk", "CLIENT.MDC"), "first");
             EXPECT_EQ(inArchive(backup_ + "/backupMon.bk", "CLIENT.MDC"), "second");
         }},
        {"the next Monday replaces the Monday", 2026, 5, 11, Stamp(2026, 5, 10), [&] { Put("CLIENT.MDC", "third"); },
         [&] {
             EXPECT_EQ(inArchive(backup_ + "/backupMon.bk", "CLIENT.MDC"), "third");
             EXPECT_EQ(inArchive(backup_ + "/backupSun.bk", "CLIENT.MDC"), "first");
             const auto listed = Listed(backup_ + "/backupMon.bk");
             // Counted and not just looked up, because a run that added to last Monday's archive
             // would list the file twice.
             EXPECT_EQ(std::count(listed.begin(), listed.end(), "CLIENT.MDC"), 1);
         }},
        {"the first run of June writes May's folder too", 2026, 6, 1, Stamp(2026, 5, 31),
         [&] {
             Put("202605.EVT/EVENT.MDC", "may, complete");
             Put("202606.EVT/EVENT.MDC", "june");
         },
         [&] {
             // The previous backup is dated 31 May and the run 1 June, so May is written a last
             // time with what was added after its previous archive, beside the new June folder.
             EXPECT_EQ(inArchive(backup_ + "/202605.EVT/backupMon.bk", "EVENT.MDC"), "may, complete");
             EXPECT_EQ(inArchive(backup_ + "/202606.EVT/backupMon.bk", "EVENT.MDC"), "june");
             // Kept as bytes, since the next step changes May's file and then expects this archive
             // to be exactly the same.
             mayMonday = Get(backup_ + "/202605.EVT/backupMon.bk");
         }},
        {"a later Monday of June leaves May's archive", 2026, 6, 8, Stamp(2026, 6, 1),
         [&] { Put("202605.EVT/EVENT.MDC", "may, changed since"); },
         [&] { EXPECT_EQ(Get(backup_ + "/202605.EVT/backupMon.bk"), mayMonday); }},
        {"the same month of another year is no month change",
         2026,
         6,
         10,
         Stamp(2025, 6, 10),
         {},
         [&] { EXPECT_FALSE(fs::exists(backup_ + "/202506.EVT")); }},
        {"without a sound folder only a log is written there", 2026, 6, 15, Stamp(2026, 6, 10),
         [&] { fs::remove_all(data_ + "/SOUNDS"); },
         [&] {
             // With nothing to archive, the run must neither leave a temporary file nor remove the
             // Monday archive that an earlier step made.
             EXPECT_FALSE(fs::exists(backup_ + "/Sounds/backupMon.bk.tmp"));
             EXPECT_EQ(inArchive(backup_ + "/Sounds/backupMon.bk", "NOTIFY.WAV"), "sound") << "the older one stays";
             const std::string log = Get(backup_ + "/Sounds/backupMon.txt");
             const std::string last = "There is no file in folder " + root_ + "/KORV/SOUNDS/ or " + root_ +
                                      "/KORV/SOUNDS/ folder doesn't exist.\r\n";
             EXPECT_TRUE(log.ends_with(last)) << log;
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.before)
            s.before();
        At(s.year, s.month, s.day);
        const TBackupResult r = RunBackup(s.previous);
        EXPECT_FALSE(r.failed);
        s.check();
    }
}

TEST_F(BackupRunTest, AFullBackupTakesEveryMonthFolderAndARunPastMidnightKeepsItsWeekday) {
    for (const char* month : {"202601.EVT", "202603.EVT", "202605.EVT"})
        Put(std::string(month) + "/EVENT.MDC", month);
    Put("CLIENT.MDC", "c");
    // Starts one minute before midnight, and the hook adds 30 seconds for each logged line. The
    // rule and the first file already bring the clock to Tuesday 00:00, while the month folders
    // are still to come.
    At(2026, 5, 4, 23, 59);
    // The clock passes midnight while the run goes.
    observer_.onLine = [this](const std::string&) { clock_.AdvanceSeconds(30); };
    const TBackupResult r = RunBackup(Stamp(2026, 5, 3), true /*full*/);
    observer_.onLine = nullptr;
    EXPECT_FALSE(r.failed);
    for (const char* month : {"202601.EVT", "202603.EVT", "202605.EVT"})
        EXPECT_EQ(Listed(backup_ + "/" + month + "/backupMon.bk"), std::vector<std::string>{"EVENT.MDC"}) << month;
    // A weekday asked anew for each folder would turn to Tuesday halfway and split one backup over
    // two generations.
    EXPECT_FALSE(fs::exists(backup_ + "/backupTue.bk")) << "one generation, of the start's weekday";
    const auto current =
        std::count(r.log.begin(), r.log.end(),
                   "/KORV/202605.EVT/EVENT.MDC has been writen to " + backup_ + "/202605.EVT/backupMon.bk");
    // May qualifies twice, as the current month and as one of the month folders of a full backup,
    // and must still be written and logged once.
    EXPECT_EQ(current, 1) << "the current month once";
    EXPECT_EQ(r.endEvent.text.str(), "     Full Backup finished [" + backup_ + "]");
    TBackupStamp stamp;
    ASSERT_TRUE(ReadBackupStamp(stamp));
    EXPECT_EQ(stamp.When, PackDateTime(TDateRec{2026, 5, 4, 1}, TTimeRec{23, 59, 0, 0})) << "the start";
}

TEST_F(BackupRunTest, WithoutAFolderNothingIsZippedButTheRunIsRecorded) {
    Put("CLIENT.MDC", "c");
    At(2026, 5, 4);
    // The run fills in a stamp that exists and does not create a missing one, so an empty stamp
    // has to be there for the station's name to be recorded.
    ASSERT_TRUE(WriteBackupStamp(TBackupStamp{}).ok());
    TBackupJob job;
    job.computerName = "WS1";
    TBackupRun run(std::move(job), &observer_);
    const TBackupResult r = run.Run();
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(r.log.empty());
    EXPECT_FALSE(fs::exists(backup_));
    EXPECT_EQ(r.endEvent.text.str(), "      Backup finished []");
    TBackupStamp stamp;
    ASSERT_TRUE(ReadBackupStamp(stamp));
    EXPECT_EQ(stamp.Computer.str(), "WS1");
}

TEST_F(BackupRunTest, FailuresAreLoggedTheRunGoesOnAndTheEndEventTellsThem) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        // A function and not a string, so the expected line is built only after the run, when the
        // paths it names are in place.
        std::function<std::string()> line; // the line that tells it
        std::string folder;                // the backup folder, when not the usual one
    };
    // Declared outside the cases because the file must stay held after `setup` returns, through
    // the whole run, until it is reset.
    std::unique_ptr<TRecordFile> held;
    const std::vector<Case> cases = {
        {"a data file another station holds",
         [&] {
             held = std::make_unique<TRecordFile>();
             ASSERT_EQ(OpenRecordFileWrite(*held, "\\KORV\\CLIENT.MDC", 1), 0);
         },
         [] { return NotOpenedLine("/KORV/CLIENT.MDC"); }, ""},
        {"a destination that cannot be a folder", [&] { std::ofstream(root_ + "/plainfile") << "x"; },
         [&] { return FolderErrorLine(root_ + "/plainfile/backups"); }, "plainfile/backups"},
        {"a log whose place a folder takes", [&] { fs::create_directories(backup_ + "/backupMon.txt/x"); },
         [&] { return LogErrorLine(backup_, "Mon"); }, ""},
        {"an archive whose place a folder takes", [&] { fs::create_directories(backup_ + "/backupMon.bk/x"); },
         [&] { return ArchiveErrorLine(backup_ + "/backupMon.bk"); }, ""},
        {"a linked file in the data folder", [&] { fs::create_symlink("GROUP.DAT", data_ + "/LINKED.DAT"); },
         [] { return NotSavedLine("/KORV/LINKED.DAT"); }, ""},
        {"a linked file in the sounds", [&] { fs::create_symlink("NOTIFY.WAV", data_ + "/SOUNDS/LINKED.WAV"); },
         [] { return NotSavedLine("/KORV/SOUNDS/LINKED.WAV"); }, ""},
        {"a linked file in the documents",
         [&] {
             // This link points outside the data folder. Like the links to neighbouring files, it
             // is reported as not saved instead of being followed.
             fs::create_directories(data_ + "/PDF");
             fs::create_symlink("/etc/hostname", data_ + "/PDF/LINKED.PDF");
         },
         [] { return NotSavedLine("/KORV/PDF/LINKED.PDF"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The obstacles of the case before are cleared first; a folder left in place of the
        // archive or the log would make the next case fail for the wrong reason. For a symbolic
        // link remove_all deletes the link and not its target.
        fs::remove_all(backup_);
        fs::remove_all(root_ + "/plainfile");
        for (const char* made : {"LINKED.DAT", "SOUNDS/LINKED.WAV", "PDF"})
            fs::remove_all(data_ + "/" + made);
        Put("CLIENT.MDC", "client");
        Put("GROUP.DAT", "group");
        Put("SOUNDS/NOTIFY.WAV", "sound");
        // Comes after the files are written, because some cases link into the SOUNDS folder or
        // open CLIENT.MDC, which have to exist by then.
        c.setup();
        At(2026, 5, 4);
        const std::string folder = c.folder.empty() ? backup_ : root_ + "/" + c.folder;
        const TBackupResult r = RunBackup(Stamp(2026, 5, 3), false, folder);
        // Released before the next round, which writes CLIENT.MDC again.
        held.reset();
        EXPECT_TRUE(r.failed);
        EXPECT_NE(std::find(r.log.begin(), r.log.end(), c.line()), r.log.end()) << Lines(r.log);
        // The event has the same text for every kind of failure and names only the destination;
        // the cause is found in the log alone.
        EXPECT_EQ(r.endEvent.text.str(), "          Backup error: backup disk error[" + folder + "]");
        EXPECT_TRUE(r.stampWritten) << "the run completes";
        // Below a plain file no folder can be made, so that case has no archives to look at.
        if (c.folder.empty()) {
            EXPECT_EQ(Listed(backup_ + "/Sounds/backupMon.bk"), std::vector<std::string>{"NOTIFY.WAV"})
                << "the folders after it are done";
        }
    }
}

// The stamp names the station once the zipping is done; one that stays held by another station cannot
// be written, which leaves the run unfinished for the automatic backups: a failure, said. A stamp
// deleted meanwhile (another station took the backup over) is none.
TEST_F(BackupRunTest, AStampThatCannotBeWrittenIsAFailure) {
    Put("CLIENT.MDC", "c");
    At(2026, 5, 4);
    TBackupStamp starting;
    starting.When = Stamp(2026, 5, 3);
    ASSERT_TRUE(WriteBackupStamp(starting).ok());
    // RunBackup is not used here because it writes the stamp first, which would clash with the
    // held stamp and bring the deleted one back.
    const auto run = [&] {
        TBackupJob job;
        job.backupFolder = backup_;
        job.computerName = "WS1";
        job.heldFileWaitMs = 300;
        return TBackupRun(std::move(job), &observer_).Run();
    };
    TRecordFile held;
    // Kept open through the run, which waits up to 300 ms for the stamp and then gives up on it.
    ASSERT_EQ(OpenRecordFileWrite(held, kBackupStampFile, kBackupStampSize), 0);
    TBackupResult r = run();
    CloseRecordFile(held);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.stampWritten);
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), StampErrorLine(data_ + "/LASTBKUP.DAT")), r.log.end())
        << Lines(r.log);
    EXPECT_EQ(r.endEvent.text.str(), "          Backup error: backup disk error[" + backup_ + "]");

    fs::remove(data_ + "/LASTBKUP.DAT");
    r = run();
    // A failed and a missing stamp both leave stampWritten false; only `failed` tells them apart.
    EXPECT_FALSE(r.failed) << Lines(r.log);
    EXPECT_FALSE(r.stampWritten);
    // Writing the stamp back would undo what the other station did when it took the backup over.
    EXPECT_FALSE(fs::exists(data_ + "/LASTBKUP.DAT"));
}

TEST_F(BackupRunTest, ARunKilledInTheMiddleOfAnArchiveLeavesTheOlderGenerationWhole) {
    Put("A.DAT", "old a");
    Put("B.DAT", "old b");
    Put("C.DAT", "old c");
    At(2026, 5, 4);
    ASSERT_FALSE(RunBackup(Stamp(2026, 5, 3)).failed);
    // The whole archive is kept as bytes, so the check after the kill shows that it was not
    // touched at all, not merely that it still opens.
    const std::string older = Get(backup_ + "/backupMon.bk");

    Put("A.DAT", std::string(100000, 'n'));
    At(2026, 5, 11);
    // A process of its own is needed: a killed process runs no destructors or cleanup, and the
    // test has to survive it to inspect what is left on disk.
    const pid_t child = test::ForkChild([&] {
        platform::ArmKillPoint("BackupFileAdded", 2); // after the second file of the first archive
        RunBackup(Stamp(2026, 5, 4));
        // Reached only when the kill point did not strike; the exit code would then be 0 and the
        // check for -1 below would fail.
        return 0;
    });
    ASSERT_GT(child, 0);
    const std::vector<int> codes = test::WaitChildren({child}, std::chrono::seconds(60));
    ASSERT_EQ(codes, std::vector<int>{-1}) << "killed";
    EXPECT_EQ(Get(backup_ + "/backupMon.bk"), older) << "the older generation is whole";
    EXPECT_EQ(Unzip({"-t", backup_ + "/backupMon.bk"}).exitCode, 0);
    // unzip needs the directory that a zip archive has at its end, which the killed run never came
    // to write. The final name is therefore given only to a finished archive.
    EXPECT_NE(Unzip({"-t", backup_ + "/backupMon.bk.tmp"}).exitCode, 0) << "the half archive is only the .tmp";

    // The next run replaces it whole and leaves no temporary file.
    const TBackupResult r = RunBackup(Stamp(2026, 5, 4));
    EXPECT_FALSE(r.failed);
    EXPECT_FALSE(fs::exists(backup_ + "/backupMon.bk.tmp"));
    const auto listed = Listed(backup_ + "/backupMon.bk");
    // A run that went on with the left-over temporary file would list A.DAT twice; a count of one
    // shows that it started afresh.
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"})
        EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << name;
    ASSERT_EQ(Unzip({"-q", "-o", backup_ + "/backupMon.bk", "A.DAT", "-d", root_ + "/out"}).exitCode, 0);
    EXPECT_EQ(Get(root_ + "/out/A.DAT"), std::string(100000, 'n'));
}

TEST_F(BackupRunTest, TheWorkerRunsOneBackupAtATimeOffTheCallersThread) {
    Put("CLIENT.MDC", std::string(300000, 'c'));
    At(2026, 5, 4);
    TBackupWorker worker;
    std::thread::id runThread;
    // Atomic because the worker's thread adds to it while this thread may still be starting the
    // second backup.
    std::atomic<int> ends{0};
    TBackupJob job;
    job.backupFolder = backup_;
    job.computerName = "WS1";
    ASSERT_TRUE(worker.Start(job, nullptr, [&](const TBackupResult& r) {
        runThread = std::this_thread::get_id();
        EXPECT_TRUE(r.endEventStored);
        ++ends;
    }));
    const bool second = worker.Start(job, nullptr, [&](const TBackupResult&) { ++ends; });
    // The second start is refused unless the first has ended already.
    ASSERT_TRUE(worker.Wait(60000));
    EXPECT_FALSE(worker.running());
    // Whether the second start was accepted depends on timing, so both outcomes are allowed:
    // refused gives one end, accepted gives two. What is checked is that each accepted backup ends
    // exactly once.
    EXPECT_EQ(ends.load(), second ? 2 : 1);
    EXPECT_NE(runThread, std::this_thread::get_id());
    // After Wait has returned the worker is free again, so this start may not be refused.
    ASSERT_TRUE(worker.Start(job, nullptr, [&](const TBackupResult&) { ++ends; }));
    EXPECT_TRUE(worker.Wait(60000));
    EXPECT_EQ(ends.load(), second ? 3 : 2);
}

// --- The automatic start, two stations on one data folder ---

class AutomaticBackupTest : public BackupRunTest {
protected:
    void SetUp() override {
        BackupRunTest::SetUp();
        TCompanyConfig config;
        ASSERT_TRUE(LoadCompanyConfigAtStart(&config).ok());
        config.AutoBackup = 1;
        // Two o'clock is the hour that the times in the daily test lie around: 01:59:50 is too
        // early, 02:00:05 is due.
        config.AutoBackupHour = 2;
        config.BackupFolder = backup_;
        ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, false).ok());
        Put("NOTES.TXT", "notes"); // no account database: nothing supervisory runs beside
    }
    // Both stations run their periodic tasks at `now` at the same moment; the ones that started a backup.
    std::vector<std::string> BothAt(const std::string& now) {
        test::RunResult runs[2];
        const char* names[2] = {"WS1", "WS2"};
        // The two stations are separate program runs on one data folder, as in real use; the
        // thread only lets both go at the same time. It is joined before runs[1] is read.
        std::thread other([&] { runs[1] = Korvstore({"supervise", "--once"}, test::KorvstoreRun::As(names[1], now)); });
        runs[0] = Korvstore({"supervise", "--once"}, test::KorvstoreRun::As(names[0], now));
        other.join();
        std::vector<std::string> started;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(runs[i].exitCode, 0) << names[i] << runs[i].err;
            if (runs[i].out.find("backup started") != std::string::npos)
                started.push_back(names[i]);
        }
        return started;
    }
};

TEST_F(AutomaticBackupTest, ExactlyOneStationStartsTheDailyBackup) {
    std::string maker;
    for (int day = 4; day <= 9; ++day) {
        // The fixed 0 before the day holds only for single digits, so the loop must not go beyond
        // day 9.
        const std::string date = "2026-05-0" + std::to_string(day);
        SCOPED_TRACE(date);
        if (day % 2 == 0)
            fs::remove(platform::DataPath(kBackupStampFile)); // nobody's turn: the first one takes it
        EXPECT_TRUE(BothAt(date + "T01:59:50").empty()) << "not in the hour";
        const std::vector<std::string> started = BothAt(date + "T02:00:05");
        ASSERT_EQ(started.size(), 1u);
        if (day % 2 == 1) {
            // On odd days the stamp of the day before is still there, and the station named in it
            // has the turn. The loop starts on an even day, so `maker` is set before it is first
            // compared.
            EXPECT_EQ(started[0], maker) << "the station of the last backup";
        }
        maker = started[0];
        TBackupStamp stamp;
        ASSERT_TRUE(ReadBackupStamp(stamp));
        EXPECT_EQ(stamp.Computer.str(), maker);
        // Still within the backup hour, so it is the stamp written at 02:00:05 that holds both
        // stations back and not the time of day.
        EXPECT_TRUE(BothAt(date + "T02:30:00").empty()) << "once a day";
    }
}

// A backup started by hand without a backup folder is refused with the backup page's words for it,
// exit status 1, and writes nothing: no stamp, no event.
TEST_F(AutomaticBackupTest, TheDriverRefusesARunWithoutABackupFolder) {
    TCompanyConfig config;
    ASSERT_TRUE(LoadCompanyConfigAtStart(&config).ok());
    config.BackupFolder = "";
    // The hour and the automatic backup stay set; only the destination is missing, so the refusal
    // can come from nothing else.
    ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, false).ok());
    const auto r = Korvstore({"backup", "run"}, test::KorvstoreRun::As("WS3", "2026-05-05T15:00:00"));
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("There is no destination information entered."), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Backup finished"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(platform::DataPath(kBackupStampFile)));
    EXPECT_FALSE(fs::exists(platform::DataPath("100EVT.DAT")));
    EXPECT_FALSE(fs::exists(platform::DataPath("202605.EVT")));
}

TEST_F(AutomaticBackupTest, TheDriverRunsABackupByHandAndReadsItsArchives) {
    // Three in the afternoon is not the configured hour: a backup started by hand does not wait
    // for it. 5 May 2026 is a Tuesday, hence backupTue.bk.
    auto r = Korvstore({"backup", "run"}, test::KorvstoreRun::As("WS3", "2026-05-05T15:00:00"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("/KORV/NOTES.TXT has been writen to " + backup_ + "/backupTue.bk"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("      Backup finished [" + backup_ + "]"), std::string::npos) << r.out;
    TBackupStamp stamp;
    ASSERT_TRUE(ReadBackupStamp(stamp));
    EXPECT_EQ(stamp.Computer.str(), "WS3");

    r = Korvstore({"backup", "list", backup_ + "/backupTue.bk"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const size_t at = r.out.find("\tNOTES.TXT\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    // Goes back from the name to the start of its line; when no line end comes before it, the name
    // is on the first line and the start is 0.
    const size_t line = r.out.rfind('\n', at) == std::string::npos ? 0 : r.out.rfind('\n', at) + 1;
    // NOTES.TXT holds "notes", five bytes, and the size stands first on the line before a tab.
    EXPECT_EQ(r.out.compare(line, 2, "5\t"), 0) << "its size first: " << r.out;

    const std::string out = root_ + "/extracted";
    r = Korvstore({"backup", "extract", backup_ + "/backupTue.bk", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Get(out + "/NOTES.TXT"), "notes");

    // An entry it cannot read: named, the status says so, and no empty file is left for it.
    test::WriteBzip2Archive(root_ + "/bzip2.bk", "PACKED.DAT", "PLAIN.DAT");
    // One entry that cannot be read does not stop the others: PLAIN.DAT is still extracted, while
    // the exit status tells that the result is not complete.
    r = Korvstore({"backup", "extract", root_ + "/bzip2.bk", root_ + "/bz"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("error entry PACKED.DAT is compressed with method 12"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("1 entry(ies) not extracted"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root_ + "/bz/PACKED.DAT"));
    EXPECT_EQ(Get(root_ + "/bz/PLAIN.DAT"), "plain");

    // The missing file is left out and the archive is still made with the other one; the status 1
    // is the sign that something was not added.
    r = Korvstore({"backup", "zip", root_ + "/two.bk", data_ + "/NOTES.TXT", data_ + "/MISSING.TXT"});
    EXPECT_EQ(r.exitCode, 1) << "a file not added";
    EXPECT_EQ(Listed(root_ + "/two.bk"), std::vector<std::string>{"NOTES.TXT"});
    EXPECT_EQ(Korvstore({"backup", "list", root_ + "/nothing.bk"}).exitCode, 1);
    // Status 2 is for a command that does not exist, apart from the 1 of a known command that
    // failed.
    EXPECT_EQ(Korvstore({"backup", "frobnicate"}).exitCode, 2);
}

} // namespace
} // namespace korv::backup
