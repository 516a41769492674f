#include "platform/Clock.h"
#include "platform/FileError.h"
#include "platform/FolderNames.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>

namespace korv::platform {
namespace {

TEST(Paths, DataPathUpperCasesEveryComponent) {
    InitDataRoot("/srv/station/");
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"\\KORV\\CLIENT.MDC", "/srv/station/KORV/CLIENT.MDC"},
        {"\\korv\\Client.Mdc", "/srv/station/KORV/CLIENT.MDC"},
        {"KvConfig.dta", "/srv/station/KORV/KVCONFIG.DTA"},
        {"200612.evt\\EventLog.txt", "/srv/station/KORV/200612.EVT/EVENTLOG.TXT"},
        {"/KORV/Sounds/Notify.Wav", "/srv/station/KORV/SOUNDS/NOTIFY.WAV"},
        {"\\KORV\\", "/srv/station/KORV"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataPath(c.name), c.path) << c.name;
    InitDataRoot(std::nullopt);

    // The same names on another root, a drive that the setup programs look at; the root folder too.
    EXPECT_EQ(DataPathOn("/media/usb/", "\\korv\\Client.Mdc"), "/media/usb/KORV/CLIENT.MDC");
    EXPECT_EQ(DataPathOn("/", "\\KORV\\SoundS\\Notify1.WAV"), "/KORV/SOUNDS/NOTIFY1.WAV");
    EXPECT_EQ(DataPathOn("/", ""), "/KORV");
    InitDataRoot("/");
    EXPECT_EQ(DataFolder(), "/KORV");
    EXPECT_EQ(DataPath("EVT.STK"), "/KORV/EVT.STK");
    InitDataRoot(std::nullopt);
}

TEST(Paths, SafeFileComponent) {
    for (const char* good : {"1234", "ABC.J1", "GROUP 1"})
        EXPECT_TRUE(IsSafeFileComponent(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(IsSafeFileComponent(bad)) << bad;
    EXPECT_FALSE(IsSafeFileComponent(std::string("a\0b", 3)));
}

TEST(Paths, ComputerNameOverrides) {
    SetComputerName("STATION-B");
    EXPECT_EQ(ComputerName(), "STATION-B");
    SetComputerName(std::nullopt);
    setenv("KORV_COMPUTER_NAME", "FROM-ENV", 1);
    EXPECT_EQ(ComputerName(), "FROM-ENV");
    unsetenv("KORV_COMPUTER_NAME");
    EXPECT_FALSE(ComputerName().empty());
}

TEST(Clock, ParseIsoLocal) {
    auto t = ParseIsoLocal("2006-12-31T23:59:58");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->year, 2006);
    EXPECT_EQ(t->second, 58);
    EXPECT_EQ(t->dayOfWeek, 0); // a Sunday
    EXPECT_TRUE(ParseIsoLocal("2004-02-29"));
    EXPECT_TRUE(ParseIsoLocal("2004-02-29 10:00"));
    for (const char* bad : {"2005-02-29", "2006-13-01", "2006-12-31T24:00", "2006-1-1", "yesterday", "2006-12-31X"})
        EXPECT_FALSE(ParseIsoLocal(bad)) << bad;
}

TEST(Clock, FixedAndShiftedClocks) {
    FixedClock fixed(*ParseIsoLocal("2006-03-01T08:00:00"));
    StderrPrompter prompter;
    StderrWaitReporter waits;
    StderrNoticeSink notices;
    {
        const Services services{&fixed, &prompter, &waits, &notices};
        ServicesScope scope(services);
        fixed.AdvanceSeconds(90);
        EXPECT_EQ(FormatIsoLocal(Now()), "2006-03-01T08:01:30");
    }
    SystemClock shifted;
    ASSERT_TRUE(ClockFromEnvironment("2030-01-02T03:04:05", &shifted));
    EXPECT_EQ(ToLocal(shifted.NowMillis()).year, 2030);
    EXPECT_FALSE(ClockFromEnvironment("not a date", &shifted));
    EXPECT_EQ(ToLocal(shifted.NowMillis()).year, 2030) << "a malformed value leaves the clock as it was";
    EXPECT_GE(Now().year, 2024) << "the system clock once no clock is installed";
}

// FromLocal answers what mktime answers, also on the nights the clock changes (Lord Howe's by half
// an hour) and in the hours that do not exist or come twice.
TEST(Clock, FromLocalAgreesWithMktimeAcrossClockChanges) {
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    for (const char* zone : {"Europe/Paris", "America/New_York", "Australia/Lord_Howe", "UTC"}) {
        SCOPED_TRACE(zone);
        ASSERT_TRUE(std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone)) << "tzdata";
        ::setenv("TZ", zone, 1);
        ::tzset();
        int mismatches = 0;
        // Every hour of two years, at several minutes and seconds, whether or not the hour exists.
        for (int day = 0; day < 731; ++day) {
            const LocalDateTime noon = ToLocal((int64_t{1704110400} + int64_t{day} * 86400) * 1000);
            for (int hour = 0; hour < 24; ++hour) {
                for (int minute : {0, 17, 30, 59}) {
                    for (int second : {0, 58}) {
                        LocalDateTime t = noon;
                        t.hour = hour;
                        t.minute = minute;
                        t.second = second;
                        struct tm tmv {};
                        tmv.tm_year = t.year - 1900;
                        tmv.tm_mon = t.month - 1;
                        tmv.tm_mday = t.day;
                        tmv.tm_hour = t.hour;
                        tmv.tm_min = t.minute;
                        tmv.tm_sec = t.second;
                        tmv.tm_isdst = -1;
                        const int64_t expected = int64_t{::mktime(&tmv)} * 1000;
                        if (FromLocal(t) != expected && ++mismatches < 5)
                            ADD_FAILURE() << FormatIsoLocal(t) << ": " << FromLocal(t) << " against " << expected;
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The instant a local time names is the same whatever was converted before: a time the clock
// skips counts on from the offset before the jump, a time it repeats is its first, in UTC seconds.
TEST(Clock, FirstInstantOfLocalOnTheNightsTheClockChanges) {
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    struct Case {
        const char* zone;
        LocalDateTime local;
        int64_t utc; // seconds since the epoch
    };
    const Case cases[] = {
        {"Europe/Paris", {2024, 3, 31, 1, 57, 0, 0, 0}, 1711846620},       // 00:57 UTC, before the jump
        {"Europe/Paris", {2024, 3, 31, 2, 30, 0, 0, 0}, 1711848600},       // skipped: 01:30 UTC (03:30)
        {"Europe/Paris", {2024, 3, 31, 3, 0, 40, 0, 0}, 1711846840},       // 01:00:40 UTC, after it
        {"Europe/Paris", {2024, 10, 27, 2, 30, 0, 0, 0}, 1729989000},      // repeated: the first, 00:30 UTC
        {"Europe/Paris", {2024, 10, 27, 3, 0, 0, 0, 0}, 1729994400},       // 02:00 UTC
        {"America/New_York", {2024, 3, 10, 2, 15, 0, 0, 0}, 1710054900},   // skipped: 07:15 UTC (03:15)
        {"America/New_York", {2024, 11, 3, 1, 15, 0, 0, 0}, 1730610900},   // repeated: 05:15 UTC
        {"Australia/Lord_Howe", {2024, 4, 7, 1, 45, 0, 0, 0}, 1712414700}, // repeated by half an hour
    };
    for (const Case& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        // Once after a conversion of summer time and once after one of winter time.
        for (int month : {7, 1}) {
            (void)FromLocal(LocalDateTime{2024, month, 15, 12, 0, 0, 0, 0});
            EXPECT_EQ(FirstInstantOfLocal(c.local), c.utc * 1000) << c.zone << " " << FormatIsoLocal(c.local);
        }
    }
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(Process, ProgramNamesMatchWholeNameOnly) {
    struct Case {
        const char* exe;
        const char* searched;
        bool match;
    } cases[] = {
        {"kvreceiver", "KVRECEIVER.EXE", true}, {"KvReceiver.exe", "KVRECEIVER.EXE", true},
        {"kvreceiver", "KvRecei", false},       {"mykvreceiver", "KVRECEIVER.EXE", false},
        {"pirolet", "Pirolet.vlt", true},       {"kvpager", "KVPager.Vlt", true},
        {"korvane", "KORVANE.EXE", true},       {"korvane-setup", "KORVANE.EXE", false},
        {"korvane-setup", "Setup.exe", true},   {"", "KORVANE.EXE", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramNameMatches(c.exe, c.searched), c.match) << c.exe << " / " << c.searched;
    EXPECT_EQ(DeliverableName("logo.vlt"), "logo");
    EXPECT_EQ(DeliverableName("Kv103.EXE"), "");
}

TEST(Process, StartDetachedRefusesMissingProgram) {
    EXPECT_TRUE(StartDetached("/nonexistent/prog", {}).IsNotFound());
}

class SharedFileTest : public test::TempDataRoot {};

class FolderNamesTest : public test::TempDataRoot {};

TEST_F(FolderNamesTest, EveryNameOnceAndNoLinkFollowed) {
    // More names than one read of the kernel's entries holds.
    const std::string folder = DataPath("MANY");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::set<std::string> made;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "JOURNAL-NAME-OF-SOME-LENGTH." + std::to_string(i) + ".JNL";
        std::ofstream(folder + "/" + name).put('x');
        made.insert(name);
    }
    std::vector<std::string> names;
    ASSERT_EQ(ListFolderNames(folder, &names), 0);
    EXPECT_EQ(names.size(), made.size());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), made);

    ASSERT_EQ(::symlink(folder.c_str(), DataPath("LINK").c_str()), 0);
    struct Case {
        std::string path;
        int result;
    };
    for (const Case& c : {Case{DataPath("LINK"), ENOTDIR}, Case{folder + "/" + *made.begin(), ENOTDIR},
                          Case{DataPath("NONE"), ENOENT}}) {
        std::vector<std::string> none;
        EXPECT_EQ(ListFolderNames(c.path, &none), c.result) << c.path;
        EXPECT_TRUE(none.empty()) << c.path;
    }
}

TEST_F(SharedFileTest, DenyWriteOpensConflictWithinOneProcess) {
    std::string path = DataPath("X.DAT");
    WriteDataFile("X.DAT", "abc");
    FileHandle a, b, r, s;
    ASSERT_EQ(TryOpenShared(path, Access::ReadWrite, Share::DenyWrite, false, &a), 0);
    EXPECT_EQ(TryOpenShared(path, Access::ReadWrite, Share::DenyWrite, false, &b), kResultSharingViolation);
    EXPECT_FALSE(b.valid());
    EXPECT_EQ(TryOpenShared(path, Access::Read, Share::DenyNone, false, &r), 0);
    EXPECT_EQ(TryOpenShared(path, Access::ReadWrite, Share::DenyNone, false, &s), 0);
    a.Close();
    EXPECT_EQ(TryOpenShared(path, Access::ReadWrite, Share::DenyWrite, false, &b), 0);
}

TEST_F(SharedFileTest, ResultNumbers) {
    FileHandle h;
    EXPECT_EQ(TryOpenShared(DataPath("NONE.DAT"), Access::Read, Share::DenyNone, false, &h), kResultFileNotFound);
    EXPECT_EQ(TryOpenShared(DataPath("209912.EVT/EVENT.MDC"), Access::Read, Share::DenyNone, false, &h),
              kResultPathNotFound);
    std::filesystem::create_directories(DataPath("ADIR"));
    // A folder is no file, whichever way it is opened.
    EXPECT_EQ(TryOpenShared(DataPath("ADIR"), Access::ReadWrite, Share::DenyWrite, false, &h), kResultAccessDenied);
    EXPECT_EQ(TryOpenShared(DataPath("ADIR"), Access::ReadWrite, Share::DenyWrite, true, &h), kResultAccessDenied);
    EXPECT_EQ(TryOpenShared(DataPath("ADIR"), Access::ReadWrite, Share::DenyNone, false, &h), kResultAccessDenied);
    EXPECT_EQ(TryOpenShared(DataPath("ADIR"), Access::Read, Share::DenyNone, false, &h), kResultAccessDenied);
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(TryOpenShared("", Access::Read, Share::DenyNone, false, &h), kResultInvalidName);
}

// What stands in a data file's place but is no regular file is refused at once, with its path told,
// and a link never leads out of the data folder, whatever level of the path it is at.
TEST_F(SharedFileTest, OnlyRegularFilesInsideTheDataFolderAreOpened) {
    const std::string outside = root_ + "/outside";
    std::filesystem::create_directories(outside + "/month");
    std::ofstream(outside + "/X.DAT") << "secret";
    std::filesystem::create_symlink(outside + "/X.DAT", DataPath("LINK.DAT"));
    std::filesystem::create_symlink(outside + "/month", DataPath("200612.EVT"));
    ASSERT_EQ(::mkfifo(DataPath("FIFO.DAT").c_str(), 0600), 0);
    struct Case {
        const char* name;
        int result;
    };
    const Case cases[] = {
        {"LINK.DAT", kResultNotAFile},             // a link to a file outside
        {"200612.EVT/EVENT.MDC", kResultNotAFile}, // a file under a linked folder
        {"FIFO.DAT", kResultNotAFile},             // would wait for a writer for ever
    };
    // The same beneath a data folder held open for a batch of opens (held by the opening thread).
    for (const bool held : {false, true}) {
        for (const Case& c : cases) {
            for (bool create : {false, true}) {
                for (Access access : {Access::Read, Access::ReadWrite}) {
                    notices_.Clear();
                    FileHandle h;
                    auto open = std::async(std::launch::async, [&] {
                        std::optional<DataFolderHold> hold;
                        if (held)
                            hold.emplace();
                        return TryOpenShared(DataPath(c.name), access, Share::DenyWrite, create, &h);
                    });
                    if (open.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                        // A writer end lets a blocked open return, so that the test ends.
                        const int unblock = ::open(DataPath("FIFO.DAT").c_str(), O_WRONLY | O_NONBLOCK);
                        open.wait();
                        ::close(unblock);
                        FAIL() << c.name << " hangs";
                    }
                    EXPECT_EQ(open.get(), c.result) << c.name << " create " << create << " held " << held;
                    EXPECT_FALSE(h.valid());
                    ASSERT_EQ(notices_.Count(), 1u) << c.name;
                    EXPECT_NE(notices_.Texts()[0].find(DataPath(c.name)), std::string::npos) << notices_.Texts()[0];
                }
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(outside + "/month/EVENT.MDC")) << "nothing is created out there";
    std::ifstream in(outside + "/X.DAT");
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "secret");
    // Appends and sizes refuse them the same way.
    EXPECT_EQ(AppendShared(DataPath("LINK.DAT"), "x"), kResultNotAFile);
    EXPECT_EQ(AppendShared(DataPath("200612.EVT/EVENTLOG.TXT"), "x"), kResultNotAFile);
    int64_t size = 0;
    EXPECT_EQ(StatFile(DataPath("FIFO.DAT"), &size), kResultNotAFile);
    EXPECT_EQ(StatFile(DataPath("LINK.DAT"), &size), kResultNotAFile);
    EXPECT_EQ(size, -1);
    // A missing file is no problem to tell.
    notices_.Clear();
    FileHandle h;
    EXPECT_EQ(TryOpenShared(DataPath("NONE.DAT"), Access::Read, Share::DenyNone, false, &h), kResultFileNotFound);
    EXPECT_EQ(StatFile(DataPath("NONE.DAT"), &size), kResultFileNotFound);
    EXPECT_EQ(notices_.Count(), 0u);
}

// Files and folders are made for the station's users only: they hold password hashes and codes.
TEST_F(SharedFileTest, WhatIsCreatedIsForTheStationsUsersOnly) {
    const mode_t previous = ::umask(0);
    FileHandle h;
    const int opened = TryOpenShared(DataPath("NEW.DAT"), Access::ReadWrite, Share::DenyWrite, true, &h);
    const int appended = AppendShared(DataPath("NEW.TXT"), "line\r\n");
    const int made = MakeFolder(DataPath("200612.EVT"));
    const int madeAll = MakeFolders(root_ + "/other/KORV");
    ::umask(previous);
    ASSERT_EQ(opened, 0);
    ASSERT_EQ(appended, 0);
    ASSERT_EQ(made, 0);
    ASSERT_EQ(madeAll, 0);
    auto mode = [](const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(DataPath("NEW.DAT")), 0660u);
    EXPECT_EQ(mode(DataPath("NEW.TXT")), 0660u);
    EXPECT_EQ(mode(DataPath("200612.EVT")), 0770u);
    EXPECT_EQ(mode(root_ + "/other/KORV"), 0770u);
    EXPECT_EQ(MakeFolder(DataPath("200612.EVT")), kResultFileExists);
    EXPECT_EQ(MakeFolders(root_ + "/other/KORV"), 0);
}

TEST_F(SharedFileTest, CreateNeverTruncates) {
    WriteDataFile("Y.DAT", "keep");
    FileHandle h;
    ASSERT_EQ(TryOpenShared(DataPath("Y.DAT"), Access::ReadWrite, Share::DenyWrite, true, &h), 0);
    EXPECT_EQ(FileSize(h.fd()), 4);
}

// The size of an open locked denying writes is the one seen once locked, tracked or not, and follows
// every change made on this thread: through the open itself, or an append or shared update of the file.
TEST_F(SharedFileTest, TrackedSizeFollowsTheFile) {
    struct Case {
        const char* name;
        std::function<void(int fd)> before; // between the open and the tracking
        std::function<void(int fd)> after;  // once tracked
        int64_t size;
    };
    const std::string path = DataPath("Y.DAT");
    const auto append = [&](int) { ASSERT_EQ(AppendShared(path, "xyz"), 0); };
    const auto sharedWrite = [&](int) {
        FileHandle other;
        ASSERT_EQ(TryOpenShared(path, Access::ReadWrite, Share::DenyNone, false, &other), 0);
        ASSERT_EQ(WriteAt(other.fd(), 8, "ab", 2), 0);
    };
    const auto none = [](int) {};
    for (const Case& c : {
             Case{"as opened", none, none, 4},
             Case{"written past the end first", [](int fd) { ASSERT_EQ(WriteAt(fd, 10, "ab", 2), 0); }, none, 12},
             Case{"cut first", [](int fd) { ASSERT_EQ(Truncate(fd, 1), 0); }, none, 1},
             Case{"appended to first", append, none, 7},
             Case{"updated through a shared open first", sharedWrite, none, 10},
             Case{"written past the end", none, [](int fd) { ASSERT_EQ(WriteAt(fd, 20, "ab", 2), 0); }, 22},
             Case{"appended to", none, append, 7},
             Case{"updated through a shared open", none, sharedWrite, 10},
         }) {
        for (const bool track : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (track ? ", tracked" : ", not tracked"));
            WriteDataFile("Y.DAT", "keep");
            FileHandle h;
            ASSERT_EQ(TryOpenShared(path, Access::ReadWrite, Share::DenyWrite, false, &h), 0);
            c.before(h.fd());
            if (track)
                TrackFileSize(h.fd());
            c.after(h.fd());
            EXPECT_EQ(FileSize(h.fd()), c.size);
        }
    }
    // A number handed to a new open does not take the size of the locked open that had it before.
    WriteDataFile("Z.DAT", "ninebytes");
    FileHandle first;
    ASSERT_EQ(TryOpenShared(path, Access::ReadWrite, Share::DenyWrite, false, &first), 0);
    const int number = first.fd();
    first.Close();
    FileHandle second;
    ASSERT_EQ(TryOpenShared(DataPath("Z.DAT"), Access::Read, Share::DenyNone, false, &second), 0);
    ASSERT_EQ(second.fd(), number);
    TrackFileSize(second.fd());
    EXPECT_EQ(FileSize(second.fd()), 9);
}

// The size a read open saw serves its first look only: another station's write is seen at the next
// look, and at once after any other use of the file layer.
TEST_F(SharedFileTest, ASizeSeenAtAReadOpenServesOnlyItsFirstLook) {
    const std::string path = DataPath("Y.DAT");
    const auto otherStationAppends = [&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "xyz", 3), 3);
        ::close(fd);
    };
    WriteDataFile("Y.DAT", "keep");
    FileHandle h;
    ASSERT_EQ(TryOpenShared(path, Access::Read, Share::DenyNone, false, &h), 0);
    EXPECT_EQ(FileSize(h.fd()), 4);
    otherStationAppends();
    EXPECT_EQ(FileSize(h.fd()), 7);

    FileHandle again;
    ASSERT_EQ(TryOpenShared(path, Access::Read, Share::DenyNone, false, &again), 0);
    char c;
    otherStationAppends();
    ASSERT_EQ(ReadAt(again.fd(), 0, &c, 1), 0);
    EXPECT_EQ(FileSize(again.fd()), 10);
}

// Files are opened without blocking (a FIFO must not hang the open) and handed back blocking, with
// the access they were asked for.
TEST_F(SharedFileTest, HandedBackBlockingWithTheAccessAskedFor) {
    WriteDataFile("Y.DAT", "keep");
    struct Case {
        Access access;
        Share share;
        int mode;
    };
    for (const Case& c :
         {Case{Access::Read, Share::DenyNone, O_RDONLY}, Case{Access::ReadWrite, Share::DenyNone, O_RDWR},
          Case{Access::ReadWrite, Share::DenyWrite, O_RDWR}}) {
        FileHandle h;
        ASSERT_EQ(TryOpenShared(DataPath("Y.DAT"), c.access, c.share, false, &h), 0);
        const int fl = ::fcntl(h.fd(), F_GETFL);
        EXPECT_EQ(fl & O_ACCMODE, c.mode);
        EXPECT_EQ(fl & (O_NONBLOCK | O_APPEND), 0);
    }
}

// Records the waits it is told of; the first report after 20 ms.
class RecordingWaits final : public WaitReporter {
public:
    bool KeepWaiting(const WaitInfo& w) override {
        waits.push_back(w);
        if (onReport)
            onReport();
        return keep;
    }
    int64_t FirstReportMillis(WaitInfo::Reason) const override { return 20; }
    void ShowReindexPanel(int, int) override {}
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}

    std::vector<WaitInfo> waits;
    bool keep = true;
    // Called after each report, on the waiting thread.
    std::function<void()> onReport;
};

// A busy file is waited for: the wait goes to the wait reporter (no box), naming the file, at
// doubling intervals; the open goes on once the holder lets go, or answers 32 when the reporter
// gives up.
TEST_F(SharedFileTest, BusyWaitIsReportedOnceAndGoesOn) {
    std::string path = DataPath("Z.DAT");
    WriteDataFile("Z.DAT", "");
    FileHandle holder;
    ASSERT_EQ(TryOpenShared(path, Access::ReadWrite, Share::DenyWrite, false, &holder), 0);
    RecordingWaits waits;
    services_.services.waits = &waits;
    // The holder lets go at the third report: the next try takes the file.
    waits.onReport = [&] {
        if (waits.waits.size() == 3)
            holder.Close();
    };
    FileHandle h;
    EXPECT_EQ(OpenShared(path, Access::ReadWrite, Share::DenyWrite, false, &h), 0);
    waits.onReport = nullptr;
    EXPECT_TRUE(prompter_.texts.empty()) << "a wait never opens a box";
    // Reports at 20, 40, 80 ms..., not at every try, and none once the file was taken.
    EXPECT_EQ(waits.waits.size(), 3u);
    for (size_t i = 0; i < waits.waits.size(); ++i) {
        EXPECT_EQ(waits.waits[i].reason, WaitInfo::Reason::FileBusy);
        EXPECT_EQ(waits.waits[i].resource, path);
        EXPECT_GE(waits.waits[i].waitedMillis, int64_t{20} << i) << "report " << i;
    }

    // A reporter that gives up ends the wait with "busy".
    h.Close();
    FileHandle again, refused;
    ASSERT_EQ(TryOpenShared(path, Access::ReadWrite, Share::DenyWrite, false, &again), 0);
    waits.waits.clear();
    waits.keep = false;
    EXPECT_EQ(OpenShared(path, Access::ReadWrite, Share::DenyWrite, false, &refused), kResultSharingViolation);
    EXPECT_EQ(waits.waits.size(), 1u);
    services_.services.waits = &services_.waits;
}

// One mapping of the file layer's result numbers: busy, missing, permission and damaged stay apart.
TEST(FileError, ResultsMapToTheirKinds) {
    struct Case {
        int result;
        Status::Code code;
        const char* words;
    } cases[] = {
        {kResultSharingViolation, Status::Code::kBusy, "busy"},
        {kResultFileNotFound, Status::Code::kNotFound, "file missing"},
        {kResultPathNotFound, Status::Code::kNotFound, "folder missing"},
        {kResultAccessDenied, Status::Code::kPermissionDenied, "permission denied"},
        {kResultEndOfFile, Status::Code::kCorruption, "damaged"},
        {kResultInvalidName, Status::Code::kInvalidArgument, "no usable name"},
        {kResultDiskFull, Status::Code::kIOError, "disk full"},
        {kResultErrnoBase + 5, Status::Code::kIOError, "I/O error"},
    };
    for (const Case& c : cases) {
        Status s = FileStatus(c.result, "/d/KORV/X.DAT", "open");
        EXPECT_EQ(s.code(), c.code) << c.result;
        EXPECT_EQ(s.message(), "/d/KORV/X.DAT: open failed: " + std::string(FileResultText(c.result)) + " (" +
                                   std::to_string(c.result) + ")");
        EXPECT_NE(s.message().find(c.words), std::string::npos) << s.message();
    }
}

} // namespace
} // namespace korv::platform
