// The restore engine on a temporary drive: the date list, the checks before a run, which archives a
// date and an event option read, what stays inside the data folder, and the clean-up.
#include "restore/Restore.h"
#include "admin/backup/BackupSet.h"
#include "platform/KillPoints.h"
#include "store/base/LockFiles.h"
#include "store/base/RestoreMark.h"
#include "store/intake/TestSignals.h"
#include "tests/restore/RestoreFixture.h"
#include "tests/util/Bzip2Archive.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/Processes.h"

#include <csignal>

#include <gtest/gtest.h>

namespace korv::restore::test {
namespace {

using Names = std::vector<std::string>;

// Each test lays out archives under backups_, builds a request with Request, runs it with Restore,
// and then compares the files under the drive's KORV folder, the returned result and the log. The
// folders come from the base fixture; the state added here is log_, which Restore clears first, so
// Log() shows the latest run made in this process. A restore run in a forked child or by a
// separate program leaves nothing in log_, so those tests judge by exit codes, program output and
// the files on disk.
class RestoreTest : public RestoreFixture {
protected:
    // The weekday is worked out from the date, because it selects the archive names: 6 May 2026
    // gives 3, a Wednesday, and so backupWed.bk. The text and file fields of the backup date stay
    // unset, so a request made here rests on the calendar date alone.
    TRestoreRequest Request(int year, int month, int day, EventOption events) {
        TRestoreRequest r;
        r.folder = backups_;
        r.drive = drive_;
        r.events = events;
        TBackupDate d;
        d.date = TDateRec{static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day),
                          static_cast<uint16_t>(DayOfWeekOf(year, month, day))};
        r.date = d;
        return r;
    }
    // Clearing the log first keeps a message of an earlier run from satisfying a check on this
    // one. The callback appends to the member directly, so the fixture must outlive the run.
    TRestoreResult Restore(const TRestoreRequest& request) {
        log_.clear();
        return RunRestore(request, *CurrentLangue(), [&](const std::string& l) { log_.push_back(l); });
    }
    // Each line is closed with a newline, so a test can match the end of a line by searching for
    // its text plus "\n".
    std::string Log() const {
        std::string s;
        for (const auto& l : log_)
            s += l + "\n";
        return s;
    }
    // A minimal valid backup folder for a May 2026 date.
    void MinimalSet(const std::string& day) {
        // All three archives carry the time of 6 May whatever day is passed, so the set fits that
        // date when day is "Wed". The month folder belongs to the minimum even for a restore
        // without events, since CheckRestore refuses a date whose month folder is absent.
        const std::time_t t = LocalTime(2026, 5, 6);
        Archive(backups_ + "/backup" + day + ".bk", {{"CLIENT.MDC", "clients " + day}}, t);
        Archive(backups_ + "/Sounds/backup" + day + ".bk", {{"NOTIFY.WAV", "sound"}}, t);
        Archive(backups_ + "/202605.EVT/backup" + day + ".bk", {{"EVENT.MDC", "may " + day}}, t);
    }
    // An empty name gives the data folder itself with a trailing slash, which the tests use to
    // create, remove or list the whole folder.
    std::string K(const std::string& name) const { return drive_ + "/KORV/" + name; }

    std::vector<std::string> log_;
};

TEST_F(RestoreTest, TheDateListAndTheArchivesOfAFolder) {
    Archive(backups_ + "/backupWed.bk", {{"A", "1234567890"}}, LocalTime(2026, 5, 6, 2));
    // Upper case in both stem and extension, and three hours older than the other archive, so it
    // has to be listed, in its own spelling, ahead of backupWed.bk.
    Archive(backups_ + "/BACKUPTUE.BK", {{"A", "1"}}, LocalTime(2026, 5, 5, 23));
    Put(backups_ + "/backupWed.txt", "log");
    fs::create_directories(backups_ + "/folder.bk");
    const auto dates = ListBackupDates(backups_);
    ASSERT_EQ(dates.size(), 2u) << "a log and a folder are no backups; the extension has no case";
    EXPECT_EQ(dates[0].text, "2026-05-05 23:00:00");
    EXPECT_EQ(dates[0].file, "BACKUPTUE.BK");
    EXPECT_EQ(dates[1].text, "2026-05-06 02:00:00");
    // Weekdays count from Sunday as 0, so Wednesday is 3.
    EXPECT_EQ(dates[1].date.dayOfWeek, 3);
    // A folder that doesn't exist gives an empty list, not an error.
    EXPECT_TRUE(ListBackupDates(root_ + "/none").empty());

    // Size decides here, not date or name: the ten stored bytes make backupWed.bk larger than the
    // archive holding one byte. A missing folder gives an empty name.
    EXPECT_EQ(LargestBackupArchive(backups_), "backupWed.bk");
    EXPECT_EQ(LargestBackupArchive(root_ + "/none"), "");
    fs::create_directories(backups_ + "/SOUNDS");
    // The result carries the spelling found on disk. When nothing matches, as for "Pdf", the asked
    // name is simply joined to the folder, so a caller gets a usable path but no proof that it
    // exists. The last argument says whether a folder or a file is sought.
    EXPECT_EQ(FindNoCase(backups_, "Sounds", true), backups_ + "/SOUNDS");
    EXPECT_EQ(FindNoCase(backups_, "Pdf", true), backups_ + "/Pdf");
    EXPECT_EQ(FindNoCase(backups_, "backupwed.BK", false), backups_ + "/backupWed.bk");
}

TEST_F(RestoreTest, ChecksBeforeARun) {
    MinimalSet("Wed");
    const TLangueTable& t = *CurrentLangue();
    // Each case damages one part of an otherwise valid request, so the message can be tied to that
    // part.
    struct Case {
        std::string what;
        std::function<void(TRestoreRequest&)> change;
        TRestoreCheck::Outcome outcome;
        std::string message;
    };
    // The month case changes the date to April but leaves the weekday at 3, so backupWed.bk still
    // fits and the absent 202604.EVT is what refuses the run. The option there is None, so the
    // month folder is required even when no events are wanted.
    const std::vector<Case> cases = {
        {"no folder", [](TRestoreRequest& r) { r.folder.clear(); }, TRestoreCheck::Outcome::Refused,
         std::string(t.TxtBothSourceFolderAnd)},
        {"no drive", [](TRestoreRequest& r) { r.drive.clear(); }, TRestoreCheck::Outcome::Refused,
         std::string(t.TxtBothSourceFolderAnd)},
        {"no option", [](TRestoreRequest& r) { r.events.reset(); }, TRestoreCheck::Outcome::Refused,
         std::string(t.TxtFileTypeOptionMust)},
        {"no date", [](TRestoreRequest& r) { r.date.reset(); }, TRestoreCheck::Outcome::Refused,
         std::string(t.TxtLocateBackupFolderAnd)},
        {"a month without its folder", [](TRestoreRequest& r) { r.date->date.month = 4; },
         TRestoreCheck::Outcome::Refused, "invalid backup folder"},
        {"ready", [](TRestoreRequest&) {}, TRestoreCheck::Outcome::Ready, ""},
    };
    for (const Case& c : cases) {
        // A fresh request for every case keeps one case's change from reaching the next.
        TRestoreRequest r = Request(2026, 5, 6, EventOption::None);
        c.change(r);
        const TRestoreCheck check = CheckRestore(r, t);
        EXPECT_EQ(check.outcome, c.outcome) << c.what;
        EXPECT_EQ(check.message, c.message) << c.what;
    }
    // The request that was Ready a moment ago now needs a confirmation: an existing data folder is
    // enough, even an empty one.
    fs::create_directories(K(""));
    const TRestoreCheck check = CheckRestore(Request(2026, 5, 6, EventOption::None), t);
    EXPECT_EQ(check.outcome, TRestoreCheck::Outcome::Confirm);
    EXPECT_EQ(check.message, "Rewrite " + drive_ + "/KORV/folder.  Continue?");
}

TEST_F(RestoreTest, AnotherComputersLockEntriesRefuseTheRestore) {
    MinimalSet("Wed");
    Put(K("CLIENT.MDC"), "the station's own");
    // CLIENT.LCK with one entry of computer DESK2.
    std::string table(kLockEntrySize * kLockTableEntries, '\0');
    // The table has its full size and is zero-filled, so the entry encoded into its first slot is
    // the one lock in it.
    TLockEntry e;
    e.computerName = "DESK2";
    e.key = "1234";
    EncodeLockEntry(e, reinterpret_cast<uint8_t*>(table.data()));
    Put(K("CLIENT.LCK"), table);
    // The data folder exists, so without the lock entry this request would ask for a confirmation;
    // the lock is the stronger answer, and its message names both the computer and the lock file.
    const TRestoreCheck check = CheckRestore(Request(2026, 5, 6, EventOption::None), *CurrentLangue());
    EXPECT_EQ(check.outcome, TRestoreCheck::Outcome::Refused);
    EXPECT_EQ(check.message, "Please exit from Korvane and restart the restoration.\r\n(computer DESK2: CLIENT.LCK)");
    EXPECT_EQ(Get(K("CLIENT.MDC")), "the station's own");
}

TEST_F(RestoreTest, TheDateChoosesTheWeekdayAndTheOptionTheMonths) {
    // Both weekdays' archives get this one time, 02:00 on Tuesday 31 March, so the weekday in the
    // file name has to choose the generation; the file's age cannot tell them apart.
    const std::time_t wed = LocalTime(2026, 3, 31, 2);
    // 31 March 2026 is a Tuesday; another weekday's generation lies beside it.
    for (const std::string day : {"Tue", "Wed"}) {
        Archive(backups_ + "/backup" + day + ".bk", {{"CLIENT.MDC", day}}, wed);
        Archive(backups_ + "/Sounds/backup" + day + ".bk", {{"NOTIFY.WAV", day}}, wed);
        // The folder is lower case here and the files are expected under PDF on the drive: the
        // backup folder is found without regard to case, and the destination name is the restore's
        // own.
        Archive(backups_ + "/pdf/backup" + day + ".bk", {{"1234.PDF", day}}, wed);
        Archive(backups_ + "/202603.EVT/backup" + day + ".bk", {{"EVENT.MDC", "march " + day}}, wed);
    }
    // February's archive of the same run, and a smaller older one of another weekday.
    Archive(backups_ + "/202602.EVT/backupTue.bk", {{"EVENT.MDC", "february, written on 31 March"}}, wed);
    // With all months wanted, February has two candidates and the larger, Tuesday's, must win over
    // "feb". January holds nothing but a Friday archive, so it is restored although its weekday
    // isn't that of the date.
    Archive(backups_ + "/202602.EVT/backupMon.bk", {{"EVENT.MDC", "feb"}}, LocalTime(2026, 2, 23));
    Archive(backups_ + "/202601.EVT/backupFri.bk", {{"EVENT.MDC", "january"}}, LocalTime(2026, 1, 30));

    struct Case {
        EventOption option;
        Names months;
        std::string february;
    };
    // The current month's option reaches one month back as well: February's Tuesday archive was
    // written in the same run as March's, so both months are restored and January is left out.
    // None restores the clients, sounds and PDF files and no month folder at all.
    for (const Case& c :
         {Case{EventOption::None, {}, ""},
          Case{EventOption::CurrentMonth, {"202602.EVT", "202603.EVT"}, "february, written on 31 March"},
          Case{EventOption::AllMonths, {"202601.EVT", "202602.EVT", "202603.EVT"}, "february, written on 31 March"}}) {
        // Without this, month folders restored for the previous option would still be there and be
        // counted for this one.
        fs::remove_all(K(""));
        const TRestoreResult result = Restore(Request(2026, 3, 31, c.option));
        EXPECT_TRUE(result.complete) << Log();
        EXPECT_EQ(Get(K("CLIENT.MDC")), "Tue");
        EXPECT_EQ(Get(K("SOUNDS/NOTIFY.WAV")), "Tue");
        EXPECT_EQ(Get(K("PDF/1234.PDF")), "Tue");
        Names months;
        for (const auto& e : fs::directory_iterator(K("")))
            if (e.is_directory() && e.path().extension() == ".EVT")
                months.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared.
        std::sort(months.begin(), months.end());
        EXPECT_EQ(months, c.months) << static_cast<int>(c.option);
        if (!c.months.empty()) {
            EXPECT_EQ(Get(K("202603.EVT/EVENT.MDC")), "march Tue");
            EXPECT_EQ(Get(K("202602.EVT/EVENT.MDC")), c.february);
        }
    }
    // A February archive of another day is not the same run: not read by the current month's option.
    Archive(backups_ + "/202602.EVT/backupTue.bk", {{"EVENT.MDC", "old"}}, LocalTime(2026, 3, 3));
    fs::remove_all(K(""));
    // 3 March 2026 is also a Tuesday, so the archive's name still fits; its file time, four weeks
    // before the run, is what rules it out.
    Restore(Request(2026, 3, 31, EventOption::CurrentMonth));
    EXPECT_FALSE(fs::exists(K("202602.EVT")));

    // Missing archives are told and the run goes on; an unreadable one is told too.
    fs::remove(backups_ + "/Sounds/backupTue.bk");
    Put(backups_ + "/202603.EVT/backupTue.bk", "not a zip archive");
    // This run goes over the data folder left by the previous one; RunRestore itself doesn't stop
    // for the confirmation that CheckRestore would ask for.
    const TRestoreResult result = Restore(Request(2026, 3, 31, EventOption::CurrentMonth));
    EXPECT_FALSE(result.complete);
    const std::string log = Log();
    EXPECT_NE(log.find("Error: " + backups_ + "/Sounds/backupTue.bk doesn't exist"), std::string::npos) << log;
    EXPECT_NE(log.find("Error occured during unzipping."), std::string::npos) << log;
    EXPECT_NE(log.find("Restore finished."), std::string::npos);
    // A missing or unreadable archive is listed by its full path, in the order the folders are
    // read. February's outdated archive isn't in the list: leaving it out is a choice of the
    // option, not a failure.
    EXPECT_EQ(result.failed, (Names{backups_ + "/Sounds/backupTue.bk", backups_ + "/202603.EVT/backupTue.bk"}));
}

// A destination whose staging folder cannot be made (a file where the data folder belongs) is told
// with its cause before any archive is read, and nothing there changes.
TEST_F(RestoreTest, AStagingFolderThatCannotBeMadeIsToldWithItsCause) {
    MinimalSet("Wed");
    // The data folder has to make way for a plain file of the same name; creating a folder beneath
    // a file then fails with the system's "Not a directory".
    fs::remove_all(drive_ + "/KORV");
    Put(drive_ + "/KORV", "a file, not a folder");
    const TRestoreResult result = Restore(Request(2026, 5, 6, EventOption::AllMonths));
    EXPECT_FALSE(result.complete);
    const std::string log = Log();
    EXPECT_NE(log.find("Error: " + K("RESTORE.NEW") + ": the folder cannot be made: Not a directory"),
              std::string::npos)
        << log;
    // The run must end at the first cause, so no later message about syncing or unzipping may hide
    // it.
    EXPECT_EQ(log.find("sync failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("unzipping"), std::string::npos) << log;
    EXPECT_EQ(Get(drive_ + "/KORV"), "a file, not a folder");
}

TEST_F(RestoreTest, ArchivesThatReachOutsideTheDataFolderRestoreNothingThere) {
    const std::time_t t = LocalTime(2026, 5, 6);
    // Six names lead outside: one and two steps up, an absolute path, a climb through a subfolder,
    // and two Windows forms with a backslash and a drive letter. GOOD.DAT shows that the rest of
    // the same archive is still restored.
    const std::map<std::string, std::string> evil = {
        {"../OUTSIDE.DAT", "x"},   {"../../ROOT.DAT", "x"},  {"/tmp/korv-restore-absolute.dat", "x"},
        {"SUB/../../UP.DAT", "x"}, {"..\\WINDOWS.DAT", "x"}, {"C:\\DRIVE.DAT", "x"},
        {"GOOD.DAT", "good"},
    };
    Archive(backups_ + "/backupWed.bk", evil, t);
    Archive(backups_ + "/Sounds/backupWed.bk", evil, t);
    Archive(backups_ + "/202605.EVT/backupWed.bk", evil, t);
    const TRestoreResult result = Restore(Request(2026, 5, 6, EventOption::AllMonths));
    EXPECT_FALSE(result.complete);
    // Refused entries are counted one by one, not by archive: three archives with six such names
    // each make 18.
    EXPECT_EQ(result.failed.size(), 3u * 6u) << Log();
    EXPECT_EQ(FilesUnder(drive_), (Names{"KORV/202605.EVT/GOOD.DAT", "KORV/GOOD.DAT", "KORV/SOUNDS/GOOD.DAT"}));
    // The three files are the archives themselves.
    EXPECT_EQ(FilesUnder(root_ + "/backups").size(), 3u) << "nothing written among the backups";
    EXPECT_FALSE(fs::exists(root_ + "/OUTSIDE.DAT"));
    EXPECT_FALSE(fs::exists(root_ + "/UP.DAT"));
    EXPECT_FALSE(fs::exists("/tmp/korv-restore-absolute.dat"));
}

// Entries named as the restore's own files never take their place: the mark stays the restore's.
TEST_F(RestoreTest, EntriesNamedAsTheRestoresOwnFilesAreRefused) {
    MinimalSet("Wed");
    // This replaces the archive MinimalSet wrote under the same name. The lower-case restore.part
    // shows that the comparison with the mark's name ignores case, and the second name aims into
    // the staging folder.
    Archive(backups_ + "/backupWed.bk",
            {{"CLIENT.MDC", "clients"}, {"restore.part", "not a mark"}, {"RESTORE.NEW/X.DAT", "x"}},
            LocalTime(2026, 5, 6));
    const TRestoreResult result = Restore(Request(2026, 5, 6, EventOption::None));
    EXPECT_FALSE(result.complete);
    // A refused entry is listed by its name inside the archive, whereas a missing archive is
    // listed by its path. Upper case sorts before lower case, hence this order.
    EXPECT_EQ(result.failed, (Names{"RESTORE.NEW/X.DAT", "restore.part"})) << Log();
    EXPECT_EQ(FilesUnder(K("")), (Names{"CLIENT.MDC", "SOUNDS/NOTIFY.WAV"}));
}

TEST_F(RestoreTest, TheCleanUpLeavesNoWorkInProgressAndRestampsTheTests) {
    const std::time_t t = LocalTime(2026, 5, 6);
    std::map<std::string, std::string> files;
    // Every file's content is its own name, so a later comparison can tell a restored file from
    // one that lay on the drive before.
    for (const char* name :
         {"CLIENT.MDC",   "GENERAL.LCK", "1234.FUP",     "1234.R0",    "1234.Z3",     "1234.J01", "1234.JPG",
          "photo.jpg",    "old.tmp",     "X.OCC",        "100EVT.DAT", "PENDING.DAT", "EVT.STK",  "EVTOVER.STK",
          "CUR_DATE.DAT", "LSORT.DAT",   "GUARDCHK.DAT", "KVCIE.DTA",  "PERIOD.INX",  ".HIDDEN"})
        files[name] = name;
    Archive(backups_ + "/backupWed.bk", files, t);
    // The clean-up's name rules for the data folder don't reach into the sounds: LOCK.LCK must
    // survive here while GENERAL.LCK, one level up, is removed.
    Archive(backups_ + "/Sounds/backupWed.bk", {{"LOCK.LCK", "a sound's name is its own"}}, t);
    fs::create_directories(backups_ + "/202605.EVT");
    // What an earlier restore cut short left in a month folder of the drive.
    Put(K("202605.EVT/EVENT.MDC.tmp"), "half written");
    // Two test-signal records, stamped long ago.
    {
        // The test-signal file is made by the store's own functions under a scratch root, so it
        // has the real layout and the drive under test stays without one until the restore.
        // InitDataRoot decides where those functions write, so it must come before AddAutoTest.
        const std::string scratch = root_ + "/tests";
        platform::InitDataRoot(scratch);
        fs::create_directories(scratch + "/KORV");
        for (const char* account : {"1234", "5678"}) {
            TAutoTestRecord r;
            r.Account = account;
            int32_t n = -1;
            ASSERT_TRUE(AddAutoTest(r, n).ok());
        }
        files["AUTOTEST.DAT"] = Get(scratch + "/KORV/AUTOTEST.DAT");
        // The archive is written a second time, now with AUTOTEST.DAT among the files.
        Archive(backups_ + "/backupWed.bk", files, t);
    }
    // The clock is set before the run because the restore stamps the test records with the current
    // time, which is compared below.
    At(2026, 5, 6, 14, 30);
    const TRestoreResult result = Restore(Request(2026, 5, 6, EventOption::None));
    EXPECT_TRUE(result.complete) << Log();
    // Near names part ways here: 1234.JPG stays and 1234.J01 goes. KVCIE.DTA arrives from the
    // archive because the drive had none. The half-written file in the month folder is removed
    // even though no events were asked for.
    EXPECT_EQ(FilesUnder(K("")), (Names{".HIDDEN", "1234.JPG", "AUTOTEST.DAT", "CLIENT.MDC", "KVCIE.DTA", "PERIOD.INX",
                                        "SOUNDS/LOCK.LCK", "photo.jpg"}))
        << "no kept-aside alarm, no temporary file in a month folder";
    const std::string tests = Get(K("AUTOTEST.DAT"));
    // A new file starts with two unused records.
    ASSERT_EQ(tests.size(), 4u * kAutoTestRecordSize);
    // Two unused records and the two added make four, and the stamp goes into all of them, the
    // unused ones included.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(
            codec::DecodeAutoTest(reinterpret_cast<const uint8_t*>(tests.data()) + i * kAutoTestRecordSize).LastTest,
            PackDateTime(TDateRec{2026, 5, 6, 3}, TTimeRec{14, 30, 0, 0}));

    // An existing installation keeps its company file; every other file is replaced.
    Put(K("KVCIE.DTA"), "this installation's");
    Put(K("CLIENT.MDC"), "damaged");
    EXPECT_TRUE(Restore(Request(2026, 5, 6, EventOption::None)).complete) << Log();
    EXPECT_EQ(Get(K("KVCIE.DTA")), "this installation's");
    EXPECT_EQ(Get(K("CLIENT.MDC")), "CLIENT.MDC");
    // The log names the company file as extracted although the copy on the drive is kept, so that
    // line is no proof that the file was replaced.
    EXPECT_NE(Log().find("Extract file: " + K("KVCIE.DTA") + "\n"), std::string::npos) << Log();
}

// An entry of another method than deflate is refused and named, and dunmere says not all was restored.
TEST_F(RestoreTest, AnEntryOfAnotherMethodIsRefusedAndNamed) {
    MinimalSet("Wed");
    const std::string archive = backups_ + "/backupWed.bk";
    // CLIENT.MDX is the bzip2 entry, method 12 of the ZIP format; CLIENT.MDC beside it is readable
    // and must still be restored.
    korv::test::WriteBzip2Archive(archive, "CLIENT.MDX", "CLIENT.MDC");
    const std::time_t t = LocalTime(2026, 5, 6);
    // Writing the archive anew gave it the current time. It is set back to 6 May so that the file
    // belongs to the date passed to the program.
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
    // The program is run as a process of its own because the exit code is part of what is tested:
    // 1 although one of the two files came back.
    const korv::test::RunResult r =
        korv::test::RunProgram(KORV_DUNMERE, {"--data-root", drive_, "--computer", "WS1", "--from", backups_, "--date",
                                              "2026-05-06", "--events", "data"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("error entry CLIENT.MDX is compressed with method 12"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Error: " + K("CLIENT.MDX") + " not restored"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(K("CLIENT.MDX")));
    EXPECT_EQ(Get(K("CLIENT.MDC")), "plain");
}

// A folder the backup found empty (a station without sounds) holds a log that says so and no archive:
// nothing is missing there. Without that log the archive is missing.
TEST_F(RestoreTest, AFolderTheBackupFoundEmptyIsNoFailure) {
    struct Case {
        const char* what;
        std::string soundsLog; // the Sounds folder's log of the weekday; empty: none
        bool complete;
    };
    // The line comes from the backup's own function, so this test follows any change in its
    // wording.
    const std::string noFile = backup::NoFileLine(root_ + "/KORV/SOUNDS/");
    // The line counts when it is the last word of the log. In the third case another file is
    // reported after it, so an archive should exist and its absence is a failure.
    const Case cases[] = {
        {"the backup found no sound", "====\r\n" + noFile + "\r\n", true},
        {"no archive and no word why", "", false},
        {"a log of another end", "====\r\n" + noFile + "\r\n/KORV/SOUNDS/A.WAV has been writen to x\r\n", false},
    };
    const std::time_t t = LocalTime(2026, 5, 6);
    Archive(backups_ + "/backupWed.bk", {{"CLIENT.MDC", "clients"}}, t);
    Archive(backups_ + "/202605.EVT/backupWed.bk", {{"EVENT.MDC", "may"}}, t);
    for (const Case& c : cases) {
        // The folder is rebuilt for every case, so the log of one case cannot excuse the next.
        fs::remove_all(backups_ + "/Sounds");
        fs::create_directories(backups_ + "/Sounds");
        if (!c.soundsLog.empty())
            Put(backups_ + "/Sounds/backupWed.txt", c.soundsLog);
        const TRestoreResult result = Restore(Request(2026, 5, 6, EventOption::CurrentMonth));
        EXPECT_EQ(result.complete, c.complete) << c.what << "\n" << Log();
        EXPECT_EQ(Log().find("Error"), c.complete ? std::string::npos : Log().find("Error: " + backups_)) << c.what;
        EXPECT_EQ(Get(K("CLIENT.MDC")), "clients") << c.what;
    }
}

// The data folder's files as a map of name (below the data folder) to bytes, without the restore's
// own folders.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> out;
    // A missing folder counts as empty, so states before and after a first restore can be
    // compared.
    if (!fs::exists(folder))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string rel = fs::relative(e.path(), folder).string();
        // The test is on the start of the relative path, which leaves out these folders and
        // everything below them.
        if (rel.rfind(kStageFolder, 0) == 0 || rel.rfind(kAsideFolder, 0) == 0)
            continue;
        // Folders themselves are not recorded, so an empty folder left behind makes no difference
        // between two maps.
        if (e.is_regular_file())
            out[rel] = korv::test::ReadFileBytes(e.path().string());
    }
    return out;
}

// A restore killed at each of its steps, one kill point a file: the data folder is then the old one,
// the restored one, or marked as a restore to finish; a marked one refuses a new restore and is
// finished or undone whole; what a cut left outside the mark is gone after the next restore.
TEST_F(RestoreTest, ARestoreKilledAtAnyStepLeavesTheOldFolderTheRestoredOneOrTheMark) {
    const std::time_t t = LocalTime(2026, 5, 6);
    Archive(backups_ + "/backupWed.bk",
            {{"CLIENT.MDC", "new clients"},
             {"CLIENT.MDX", "new index"},
             {"NEW.DAT", "new only"},
             {"EVTOVER.STK", "kept alarms"},
             {"1234.FUP", "a follow-up"},
             {"KVCIE.DTA", "the saved company"}},
            t);
    Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", "new sound"}}, t);
    Archive(backups_ + "/202605.EVT/backupWed.bk", {{"EVENT.MDC", "new events"}, {"EVENT.MDX", "new event index"}}, t);
    // The old folder holds one file for every fate: replaced (CLIENT.MDC), untouched because the
    // backup lacks it (ONLYOLD.DAT), removed by the clean-up (EVT.STK, GENERAL.LCK and the
    // temporary file), and kept against the backup's copy (KVCIE.DTA).
    const auto installation = [&] {
        fs::remove_all(K(""));
        Put(K("CLIENT.MDC"), "old clients");
        Put(K("CLIENT.MDX"), "old index");
        Put(K("ONLYOLD.DAT"), "old only");
        Put(K("EVT.STK"), "old stack");
        Put(K("GENERAL.LCK"), "old lock");
        Put(K("KVCIE.DTA"), "this installation");
        Put(K("SOUNDS/NOTIFY.WAV"), "old sound");
        Put(K("202605.EVT/EVENT.MDC"), "old events");
        Put(K("202605.EVT/EVENT.MDC.tmp"), "half written");
    };
    const TRestoreRequest request = Request(2026, 5, 6, EventOption::CurrentMonth);
    installation();
    const auto before = Contents(K(""));
    ASSERT_TRUE(Restore(request).complete) << Log();
    // One uninterrupted run supplies the restored state, and every cut run below is measured
    // against it and against the state before.
    const auto after = Contents(K(""));
    ASSERT_EQ(after.at("CLIENT.MDC"), "new clients");
    ASSERT_EQ(after.at("KVCIE.DTA"), "this installation");
    ASSERT_EQ(after.count("EVTOVER.STK"), 0u);
    ASSERT_EQ(after.count("EVT.STK"), 0u);
    ASSERT_EQ(after.at("ONLYOLD.DAT"), "old only");
    EXPECT_FALSE(fs::exists(K(kStageFolder)));
    EXPECT_FALSE(fs::exists(K(kAsideFolder)));

    int marked = 0, kills = 0;
    for (const char* point : {"RestoreFileStaged", "RestoreMarked", "RestoreFilePlaced", "RestoreCleaned",
                              "RestoreDone", "RestoreTidying"}) {
        // The pass is which arrival at the point kills the run. It grows until a run gets through,
        // so every arrival is tried: a point reached three times kills passes 1 to 3, and pass 4
        // completes and ends the loop.
        for (int pass = 1;; ++pass) {
            SCOPED_TRACE(std::string(point) + " pass " + std::to_string(pass));
            installation();
            // The kill must hit a process of its own. What the child logs stays in the child, and
            // an exit code of 1 would mean that the restore ended by itself without being
            // complete.
            const pid_t child = korv::test::ForkChild([&] {
                platform::ArmKillPoint(point, pass);
                return Restore(request).complete ? 0 : 1;
            });
            ASSERT_GT(child, 0);
            const std::vector<int> codes = korv::test::WaitChildren({child}, std::chrono::seconds(120));
            if (codes[0] == 0) {
                EXPECT_EQ(Contents(K("")), after) << "not killed: restored";
                // A point that is never reached would complete at pass 1, so a misspelt or removed
                // point fails here instead of passing unnoticed.
                EXPECT_GT(pass, 1) << "the point is passed";
                break;
            }
            ASSERT_EQ(codes[0], -1) << "killed";
            ++kills;
            // The child's settings died with it; this process must be pointed at the drive before
            // RestoreUnfinished can look for the mark there.
            platform::InitDataRoot(drive_);
            const auto state = Contents(K(""));
            if (RestoreUnfinished()) {
                ++marked;
                EXPECT_EQ(CheckRestore(request, *CurrentLangue()).outcome, TRestoreCheck::Outcome::Unfinished);
                EXPECT_FALSE(Restore(request).complete) << "no restore over a restore cut short";
                EXPECT_EQ(Contents(K("")), state) << "and nothing changed";
                // Finished or undone in turn; a finish or an undo is itself whole.
                std::string lines;
                const auto log = [&](const std::string& l) { lines += l + "\n"; };
                // Odd passes finish and even passes undo, so a point that is reached repeatedly
                // exercises both ways out.
                if (pass % 2 == 1) {
                    EXPECT_TRUE(FinishRestore(drive_, *CurrentLangue(), log).complete) << lines;
                    EXPECT_EQ(Contents(K("")), after) << "finished";
                } else if (UndoRestore(drive_, log).complete) {
                    EXPECT_EQ(Contents(K("")), before) << "undone";
                } else {
                    EXPECT_EQ(state, after) << "only a restore complete but for its tidying cannot be undone";
                    EXPECT_NE(lines.find("it can only be finished"), std::string::npos) << lines;
                    EXPECT_TRUE(FinishRestore(drive_, *CurrentLangue(), log).complete) << lines;
                    EXPECT_EQ(Contents(K("")), after);
                }
                EXPECT_FALSE(RestoreUnfinished());
            } else {
                EXPECT_TRUE(state == before || state == after) << "old or restored, never a mix";
                // Without a mark nothing has to be settled: an ordinary restore must work on what
                // the cut left and clear the staging leftovers itself.
                ASSERT_TRUE(Restore(request).complete) << Log();
                EXPECT_EQ(Contents(K("")), after);
            }
            EXPECT_FALSE(fs::exists(K(kStageFolder)));
            EXPECT_FALSE(fs::exists(K(kAsideFolder)));
        }
    }
    // Six points reached once each would give only six kills, so twelve requires the points inside
    // the loops over files to fire again and again.
    EXPECT_GE(kills, 12) << "a kill point for every file staged and placed";
    // Guards the branch above: without a single marked state, finishing and undoing would never
    // have been tried.
    EXPECT_GT(marked, 0);
}

// A restore cut short once its mark says "done" (every file in place, the folder cleaned) is still
// undone whole: dunmere --undo brings the old folder back, what the clean-up removed included. Once
// the mark says "tidy" the old files are going: the undo is refused and the restore is finished.
TEST_F(RestoreTest, UndoAfterDoneBringsTheOldFolderBack) {
    const std::time_t t = LocalTime(2026, 5, 6);
    Archive(backups_ + "/backupWed.bk", {{"CLIENT.MDC", "new clients"}, {"NEW.DAT", "new only"}}, t);
    Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", "new sound"}}, t);
    Archive(backups_ + "/202605.EVT/backupWed.bk", {{"EVENT.MDC", "new events"}}, t);
    // The two points lie on either side of the last moment at which the old files are still
    // complete.
    const struct {
        const char* point;
        const char* mark; // the mark's first line
        bool undone;
    } cases[] = {{"RestoreDone", "done\n", true}, {"RestoreTidying", "tidy\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        fs::remove_all(K(""));
        Put(K("CLIENT.MDC"), "old clients");
        Put(K("EVT.STK"), "old stack");
        Put(K("GENERAL.LCK"), "old lock");
        Put(K("SOUNDS/NOTIFY.WAV"), "old sound");
        const auto before = Contents(K(""));
        const pid_t child = korv::test::ForkChild([&] {
            platform::ArmKillPoint(c.point, 1);
            Restore(Request(2026, 5, 6, EventOption::CurrentMonth));
            return 0;
        });
        // A child that got past the point would return 0, so -1 proves that the kill took place.
        ASSERT_EQ(korv::test::WaitChildren({child}, std::chrono::seconds(120)), std::vector<int>{-1});
        ASSERT_EQ(Get(K("RESTORE.PART")).rfind(c.mark, 0), 0u);
        // In both cases the new files are already in place, so the undo has to replace them, not
        // merely drop a staging folder.
        EXPECT_EQ(Get(K("CLIENT.MDC")), "new clients");
        korv::test::RunResult r = korv::test::RunProgram(KORV_DUNMERE, {"--data-root", drive_, "--undo"});
        if (c.undone) {
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
            // The old state includes EVT.STK and GENERAL.LCK, which the clean-up had already taken
            // away; the undo has to bring them back too.
            EXPECT_EQ(Contents(K("")), before);
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
            EXPECT_NE((r.out + r.err).find("it can only be finished"), std::string::npos) << r.out << r.err;
            // The refused undo must leave the mark and the folder in a state from which the finish
            // still succeeds.
            r = korv::test::RunProgram(KORV_DUNMERE, {"--data-root", drive_, "--finish"});
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
            EXPECT_EQ(Get(K("NEW.DAT")), "new only");
            EXPECT_FALSE(fs::exists(K("EVT.STK")));
        }
        EXPECT_FALSE(fs::exists(K("RESTORE.PART")));
        EXPECT_FALSE(fs::exists(K(kStageFolder)));
        EXPECT_FALSE(fs::exists(K(kAsideFolder)));
    }
}

// A restore killed while it writes each of its marks (the list of staged files, "done", "tidy"),
// its temporary file half made: dunmere --finish or --undo then leaves nothing of the restore's own
// in the data folder (no mark, no temporary file of one, no staging, no old files), and the folder
// restored or as it was.
TEST_F(RestoreTest, AKillWhileAMarkIsWrittenLeavesNoStrayFileAfterFinishOrUndo) {
    const std::time_t t = LocalTime(2026, 5, 6);
    Archive(backups_ + "/backupWed.bk", {{"CLIENT.MDC", "new clients"}, {"NEW.DAT", "new only"}}, t);
    Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", "new sound"}}, t);
    Archive(backups_ + "/202605.EVT/backupWed.bk", {{"EVENT.MDC", "new events"}}, t);
    const auto installation = [&] {
        fs::remove_all(K(""));
        Put(K("CLIENT.MDC"), "old clients");
        Put(K("EVT.STK"), "old stack");
        Put(K("SOUNDS/NOTIFY.WAV"), "old sound");
    };
    const TRestoreRequest request = Request(2026, 5, 6, EventOption::CurrentMonth);
    installation();
    const auto before = Contents(K(""));
    ASSERT_TRUE(Restore(request).complete) << Log();
    const auto after = Contents(K(""));
    // The restore's own names left anywhere in the data folder.
    const auto strays = [&] {
        // Contents leaves out the restore's own folders, so this second view is needed to see
        // them. It searches every level, because a leftover may also lie in a subfolder.
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(K("")))
            if (e.path().filename().string().rfind("RESTORE.", 0) == 0)
                found.push_back(fs::relative(e.path(), K("")).string());
        return found;
    };
    // The kill comes before the new mark replaces the old, so the folder still shows the previous
    // one. Pass 1 leaves no mark, and both commands exit with 1 as there is nothing to settle;
    // pass 2, writing "done", leaves "clean"; pass 3, writing "tidy", leaves "done", which can
    // still be undone.
    const struct {
        int pass;         // of the mark's writing
        const char* mark; // what the mark says after the kill ("" none)
        const char* settle;
        int exitCode;
        bool restored;
    } cases[] = {
        {1, "", "--finish", 1, false},      {1, "", "--undo", 1, false},        {2, "clean\n", "--finish", 0, true},
        {2, "clean\n", "--undo", 0, false}, {3, "done\n", "--finish", 0, true}, {3, "done\n", "--undo", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pass " + std::to_string(c.pass) + " " + c.settle);
        installation();
        const pid_t child = korv::test::ForkChild([&] {
            platform::ArmKillPoint("RestoreMarkWriting", c.pass);
            Restore(request);
            return 0;
        });
        ASSERT_EQ(korv::test::WaitChildren({child}, std::chrono::seconds(120)), std::vector<int>{-1});
        const auto left = strays();
        // The temporary file carries the mark's name plus a further suffix, so the trailing dot in
        // the prefix tells it from the mark itself. Without this check a kill that came too early
        // would make the rest of the case prove nothing.
        EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const std::string& n) {
            return n.rfind("RESTORE.PART.", 0) == 0;
        })) << "killed with the mark's temporary file made";
        if (*c.mark)
            ASSERT_EQ(Get(K("RESTORE.PART")).rfind(c.mark, 0), 0u);
        else
            ASSERT_FALSE(fs::exists(K("RESTORE.PART")));
        const korv::test::RunResult r = korv::test::RunProgram(KORV_DUNMERE, {"--data-root", drive_, c.settle});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        // This holds for the commands that exit with 1 too: with no mark to act on, they still
        // sweep away the temporary file and the staging folder.
        EXPECT_EQ(strays(), std::vector<std::string>{});
        EXPECT_EQ(Contents(K("")), c.restored ? after : before);
    }
}

// Cut short after its mark, the restore is named by the programs at start: the main and the receiver
// program refuse to start on the folder, dunmere refuses a new restore, and dunmere --undo brings the
// old folder back.
TEST_F(RestoreTest, TheProgramsSayARestoreIsUnfinished) {
    const std::time_t t = LocalTime(2026, 5, 6);
    Archive(backups_ + "/backupWed.bk", {{"CLIENT.MDC", "new clients"}, {"CLIENT.MDX", "new index"}}, t);
    Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", "new sound"}}, t);
    Archive(backups_ + "/202605.EVT/backupWed.bk", {{"EVENT.MDC", "new events"}}, t);
    Put(K("CLIENT.MDC"), "old clients");
    Put(K("CLIENT.MDX"), "old index");
    const auto before = Contents(K(""));
    const pid_t child = korv::test::ForkChild([&] {
        // The kill at the first file placed leaves new and old files side by side, the state in
        // which a program must not open the folder.
        platform::ArmKillPoint("RestoreFilePlaced", 1);
        Restore(Request(2026, 5, 6, EventOption::CurrentMonth));
        return 0;
    });
    ASSERT_EQ(korv::test::WaitChildren({child}, std::chrono::seconds(120)), std::vector<int>{-1});
    ASSERT_TRUE(fs::exists(drive_ + "/KORV/RESTORE.PART"));
    const auto mixed = Contents(K(""));
    EXPECT_NE(mixed, before);

    for (const char* program : {KORV_KORVANE, KORV_KVRECEIVER}) {
        korv::test::ChildProgram p;
        // The program is watched while it runs and is then killed, since the test needs its
        // message and not an exit of its own. The wait is up to 60 seconds.
        ASSERT_TRUE(p.Start(program, {"--data-root", drive_, "--computer", "WS1"})) << program;
        EXPECT_TRUE(p.WaitForError("was cut short", 60000)) << program << ": " << p.err();
        p.Signal(SIGKILL);
        p.Finish(10000);
        EXPECT_NE(p.err().find("dunmere --finish or dunmere --undo"), std::string::npos) << p.err();
        EXPECT_EQ(Contents(K("")), mixed) << program << " changed nothing";
    }
    // The same command line is used twice: refused while the mark is there and successful after
    // the undo, which shows that the mark alone was the obstacle.
    const std::vector<std::string> restore = {"--data-root",         drive_,   "--computer", "WS1",    "--now",
                                              "2026-05-06T11:00:00", "--from", backups_,     "--date", "2026-05-06",
                                              "--overwrite"};
    korv::test::RunResult r = korv::test::RunProgram(KORV_DUNMERE, restore);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("was cut short"), std::string::npos) << r.err;
    // Asking for both is a usage error with its own code, 2, and must not touch the folder: the
    // undo after it still finds everything it needs.
    r = korv::test::RunProgram(KORV_DUNMERE, {"--data-root", drive_, "--undo", "--finish"});
    EXPECT_EQ(r.exitCode, 2) << "one or the other";
    r = korv::test::RunProgram(KORV_DUNMERE, {"--data-root", drive_, "--undo"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Contents(K("")), before);
    EXPECT_FALSE(fs::exists(K(kStageFolder)));
    r = korv::test::RunProgram(KORV_DUNMERE, {"--data-root", drive_, "--finish"});
    EXPECT_EQ(r.exitCode, 1) << "nothing left to finish";
    r = korv::test::RunProgram(KORV_DUNMERE, restore);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Get(K("CLIENT.MDC")), "new clients");
}

// On a folder that holds the mark, every program and verb that writes into the data folder or backs
// it up refuses with the words of the main program and changes nothing.
TEST_F(RestoreTest, ProgramsAndVerbsThatWriteRefuseAMarkedFolder) {
    Put(K("CLIENT.MDC"), "half restored");
    // The mark is written by hand and no restore has run, so there is no staging folder or set of
    // old files; the refusal has to rest on the mark.
    Put(K("RESTORE.PART"), "keep\nCLIENT.MDC\n");
    const auto before = Contents(K(""));
    const std::string korvstore = korv::test::ToolPath("korvstore");
    // These arguments go in front of each case's own, so all the programs look at the same marked
    // drive.
    const std::vector<std::string> root = {"--data-root", drive_, "--computer", "WS1"};
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {"backup run", korvstore, {"backup", "run"}},
        {"supervise", korvstore, {"supervise", "--once"}},
        {"init", korvstore, {"init"}},
        {"add-event", korvstore, {"add-event", "1234", "0", "E130"}},
        {"account", korvstore, {"account", "add", "1234"}},
        {"config", korvstore, {"config", "set", "CompanyName", "X"}},
        {"stack", korvstore, {"stack", "take", "1"}},
        {"kvreceive", korv::test::ToolPath("kvreceive"), {}},
        {"kvpager", KORV_KVPAGER, {"0", "a page"}},
        {"setup's update",
         KORV_SETUP,
         {"--install", "--drive", drive_, "--application", "korvane", "--type", "korvane"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = root;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const korv::test::RunResult r = korv::test::RunProgram(c.program, args, {"KORV_DRIVES=" + drive_});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        // The expected words come from the function that builds the message, so all the programs
        // are held to one text.
        EXPECT_NE(r.err.find(RestoreUnfinishedText(drive_)), std::string::npos) << r.err;
        // The whole folder is compared, so even a lock file or a log created before the refusal
        // would show.
        EXPECT_EQ(Contents(K("")), before) << "nothing changed";
    }
}

} // namespace
} // namespace korv::restore::test
