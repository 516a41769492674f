// A station saved by the backup run and brought back by dunmere's command line: the data folder equals
// the saved one but for the documented changes, and korvstore reads every account and event again.
#include "store/events/EventStack.h"
#include "store/intake/TestSignals.h"
#include "tests/restore/RestoreFixture.h"
#include "tests/util/station/AlarmStation.h"

#include <gtest/gtest.h>

namespace korv::restore::test {
namespace {

using korv::test::KorvstoreRun;
using korv::test::RunProgram;
using korv::test::RunResult;

// The files the restore removes from a restored data folder: lock tables, follow-ups, markers, armed
// states, temporary files, the waiting stack, the pending box, the last events, the date and sort files.
bool Transient(const std::string& name) {
    const std::string upper = platform::UpperName(name);
    for (const char* fixed : {"100EVT.DAT", "PENDING.DAT", "EVT.STK", "CUR_DATE.DAT", "LSORT.DAT", "GUARDCHK.DAT"})
        if (upper == fixed)
            return true;
    const size_t dot = upper.find('.');
    if (dot == std::string::npos)
        return false;
    for (size_t d = upper.find('.'); d != std::string::npos; d = upper.find('.', d + 1)) {
        const std::string ext = upper.substr(d + 1);
        if (!ext.empty() && (ext[0] == 'Z' || ext[0] == 'R'))
            return true;
        if (!ext.empty() && ext[0] == 'J' && upper.find("JPG") == std::string::npos)
            return true;
    }
    for (const char* end : {".TMP", ".LCK", ".FUP", ".OCC"})
        if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, end) == 0)
            return true;
    return false;
}

class RoundTripTest : public RestoreFixture {
protected:
    // The fixture station: the alarm station's accounts, codes and users, three months of events,
    // sounds, documents, a binary, an empty, a read-only and a dot file, test signals, a company file
    // and the marks of work in progress.
    void WriteStation() {
        const TCompanyConfig config;
        korv::test::WriteAlarmStation(config);
        for (const char* now : {"2026-03-10T10:00:00", "2026-04-20T11:30:00", "2026-05-05T22:15:00"}) {
            const RunResult r =
                Korvstore({"add-event", "1234", std::string("Burglary of ") + now}, KorvstoreRun::As("WS1", now));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            ASSERT_EQ(Korvstore({"add-event", "5678", "Opening"}, KorvstoreRun::As("WS1", now)).exitCode, 0);
        }
        const std::string k = platform::DataFolder();
        std::string binary;
        for (int i = 0; i < 4096; ++i)
            binary += static_cast<char>((i * 7) & 0xFF);
        Put(k + "/SOUNDS/NOTIFY.WAV", "RIFF" + binary);
        Put(k + "/PDF/1234.PDF", "%PDF-1.4 fixture");
        Put(k + "/BINARY.BIN", binary);
        Put(k + "/EMPTY.DAT", "");
        Put(k + "/READONLY.DAT", "read only");
        fs::permissions(k + "/READONLY.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        Put(k + "/.HIDDEN", "dot file");
        Put(k + "/KVCIE.DTA", "company of the saved station");
        Put(k + "/1234.JPG", "a picture");
        Put(k + "/1234.J01", "a marker");
        Put(k + "/1234.FUP", "a follow-up");
        Put(k + "/EVT.STK", "stack");
        Put(k + "/PENDING.DAT", "pending");
        Put(k + "/WORK.TMP", "temporary");
        for (const char* account : {"1234", "5678"}) {
            TAutoTestRecord test;
            test.Account = account;
            int32_t number = -1;
            ASSERT_TRUE(AddAutoTest(test, number).ok());
        }
    }

    // What korvstore reads of the station: every account, every event of the three months.
    std::string Readout() const {
        std::string out;
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"account", "list"},
                                                                                          {"account", "show", "1234"},
                                                                                          {"account", "show", "5678"},
                                                                                          {"account", "show", "42"},
                                                                                          {"events", "202603"},
                                                                                          {"events", "202604"},
                                                                                          {"events", "202605"}}) {
            const RunResult r = Korvstore(args, KorvstoreRun::As("WS1"));
            EXPECT_EQ(r.exitCode, 0) << args[0] << " " << args[1] << ": " << r.err;
            out += r.out;
        }
        return out;
    }

    void BackUp() {
        backup::TBackupJob job;
        job.backupFolder = backups_;
        job.fullBackup = true;
        job.computerName = "WS1";
        job.texts = CurrentLangue();
        job.heldFileWaitMs = 300;
        const backup::TBackupResult result = backup::TBackupRun(std::move(job), nullptr).Run();
        std::string lines;
        for (const auto& l : result.log)
            if (l.find("has been writen") == std::string::npos)
                lines += l + "\n";
        ASSERT_FALSE(result.failed) << lines;
        // The archives carry the run's date, as if the run had been on that day.
        for (const auto& e : fs::recursive_directory_iterator(backups_))
            if (e.is_regular_file()) {
                const std::time_t t = LocalTime(2026, 5, 6, 2);
                const struct timespec times[2] = {{t, 0}, {t, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), times, 0), 0);
            }
    }

    RunResult Dunmere(const std::vector<std::string>& extra) const {
        std::vector<std::string> args = {"--data-root",         root_,    "--computer", "WS1",    "--now",
                                         "2026-05-06T11:00:00", "--from", backups_,     "--date", "2026-05-06"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(KORV_DUNMERE, args);
    }

    // diff -r of the saved copy (less the documented changes) and the restored folder.
    void ExpectSameAsSaved(const std::string& saved) {
        const std::string expected = root_ + "/expected";
        fs::copy(saved, expected, fs::copy_options::recursive);
        for (const auto& e : fs::directory_iterator(expected))
            if (e.is_regular_file() && Transient(e.path().filename().string()))
                fs::remove(e.path());
        // The test signals are compared apart (restamped).
        fs::remove(expected + "/AUTOTEST.DAT");
        fs::copy_file(platform::DataPath("AUTOTEST.DAT"), expected + "/AUTOTEST.DAT");
        const std::string diff = korv::test::FindOnPath("diff");
        ASSERT_FALSE(diff.empty()) << "diff is needed (scripts/install-deps)";
        const RunResult r = RunProgram(diff, {"-r", expected, platform::DataFolder()});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(fs::exists(platform::DataPath("1234.JPG")));
        EXPECT_FALSE(fs::exists(platform::DataPath("1234.J01")));
        EXPECT_FALSE(fs::exists(platform::DataPath("EVT.STK")));

        // Every test-signal record carries the restore's time, the rest of it as saved.
        const std::string before = Get(saved + "/AUTOTEST.DAT"), after = Get(platform::DataPath("AUTOTEST.DAT"));
        ASSERT_EQ(before.size(), after.size());
        ASSERT_EQ(after.size() % kAutoTestRecordSize, 0u);
        ASSERT_GE(after.size(), 2u * kAutoTestRecordSize);
        const TPackedDateTime stamp = PackDateTime(TDateRec{2026, 5, 6, 3}, TTimeRec{11, 0, 0, 0});
        for (size_t at = 0; at < after.size(); at += kAutoTestRecordSize) {
            const auto a = codec::DecodeAutoTest(reinterpret_cast<const uint8_t*>(after.data() + at));
            auto b = codec::DecodeAutoTest(reinterpret_cast<const uint8_t*>(before.data() + at));
            EXPECT_EQ(a.LastTest, stamp) << "record " << at / kAutoTestRecordSize;
            b.LastTest = stamp;
            EXPECT_EQ(a, b);
        }
    }
};

TEST_F(RoundTripTest, ARemovedDataFolderComesBackWhole) {
    WriteStation();
    const std::string readout = Readout();
    // The folder as the run zips it (the run's end event is stored after the zipping).
    const std::string saved = root_ + "/saved";
    fs::copy(platform::DataFolder(), saved, fs::copy_options::recursive);
    BackUp();

    fs::remove_all(platform::DataFolder());
    const RunResult r = Dunmere({"--events", "all"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Restore started."), std::string::npos);
    EXPECT_NE(r.out.find("Restore finished."), std::string::npos);
    ExpectSameAsSaved(saved);
    // No installation was there: its company file comes from the backup.
    EXPECT_EQ(Get(platform::DataPath("KVCIE.DTA")), "company of the saved station");
    EXPECT_EQ(Readout(), readout);
}

TEST_F(RoundTripTest, ADamagedDataFolderIsRewrittenAndKeepsItsCompanyFile) {
    WriteStation();
    const std::string readout = Readout();
    // The folder as the run zips it (the run's end event is stored after the zipping).
    const std::string saved = root_ + "/saved";
    fs::copy(platform::DataFolder(), saved, fs::copy_options::recursive);
    BackUp();

    // Damage: a cut account file, a lost month, a changed sound; this installation's company file.
    fs::resize_file(platform::DataPath("CLIENT.MDC"), 100);
    fs::remove_all(platform::DataPath("202604.EVT"));
    Put(platform::DataPath("SOUNDS/NOTIFY.WAV"), "broken");
    Put(platform::DataPath("KVCIE.DTA"), "company of this installation");

    // An existing data folder is rewritten only when asked for.
    RunResult r = Dunmere({"--events", "all"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Rewrite " + platform::DataFolder() + "/folder.  Continue?"), std::string::npos) << r.err;
    EXPECT_EQ(Get(platform::DataPath("SOUNDS/NOTIFY.WAV")), "broken");

    r = Dunmere({"--events", "all", "--overwrite"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Get(platform::DataPath("KVCIE.DTA")), "company of this installation");
    Put(platform::DataPath("KVCIE.DTA"), "company of the saved station");
    ExpectSameAsSaved(saved);
    EXPECT_EQ(Readout(), readout);
}

// A station whose stack overflowed (every slot taken, alarms kept aside) and that holds a program of
// its own: restored, it queues only what comes after the restore, and its program runs.
TEST_F(RoundTripTest, AStationWithAnOverflowingStackAndAProgramComesBackWorking) {
    WriteStation();
    std::string slots, kept;
    for (int i = 0; i < kEventStackSlots + 40; ++i) {
        TEventStackEntry e;
        e.eventNumber = i;
        e.clientRecord = i;
        e.dateTime = PackDateTime(TDateRec{2026, 5, 5, 2}, TTimeRec{22, 0, 0, 0});
        e.delay = 0;
        e.StackPriority = '3';
        uint8_t bytes[kStackEntrySize];
        codec::EncodeStackEntry(e, bytes);
        (i < kEventStackSlots ? slots : kept).append(reinterpret_cast<const char*>(bytes), kStackEntrySize);
    }
    Put(platform::DataPath("EVT.STK"), slots);
    Put(platform::DataPath("EVTOVER.STK"), kept);
    const std::string program = platform::DataPath("CHECK.SH");
    Put(program, "#!/bin/sh\necho the program runs\n");
    fs::permissions(program, fs::perms(0755));
    RunResult r = Korvstore({"stack"}, KorvstoreRun::As("WS1"));
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), kEventStackSlots + 40) << "the fixture's stack";
    BackUp();

    fs::remove_all(platform::DataFolder());
    r = Dunmere({"--events", "all"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(platform::DataPath("EVTOVER.STK")));

    // One new alarm: one alarm waits.
    r = Korvstore({"stack", "push", "1234", "--priority", "1"}, KorvstoreRun::As("WS1", "2026-05-06T11:05:00"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Korvstore({"stack"}, KorvstoreRun::As("WS1"));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;

    // The store's mode, not the archive's: execute for the station's users, nothing for others.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(program).permissions(), fs::perms(0770 & ~mask));
    r = RunProgram(program, {});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "the program runs\n");
}

TEST_F(RoundTripTest, TheCommandLineRefusesWhatItCannotDo) {
    WriteStation();
    BackUp();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--data-root", root_, "--from", backups_}, 2, "--date YYYY-MM-DD is needed"},
        {{"--data-root", root_, "--from", backups_, "--date", "2026-05-06", "--events", "some"}, 2, "--events some"},
        {{"--data-root", root_, "--from", backups_, "--date", "2026-05-07"}, 1, "no backup of 2026-05-07"},
        {{"--data-root", root_, "--from", root_ + "/none", "--date", "2026-05-06"},
         1,
         "No backup available in this folder"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunProgram(KORV_DUNMERE, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace korv::restore::test
