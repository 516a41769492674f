#include "admin/backup/BackupRun.h"

#include "admin/backup/BackupSet.h"
#include "admin/zip/ZipMcpt.h"
#include "admin/zip/ZipPaths.h"
#include "platform/DurableFile.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/base/CodePage.h"
#include "store/base/FileAccess.h"
#include "store/base/WholeFile.h"
#include "store/config/BackupStamp.h"
#include "store/events/EventDatabase.h"
#include "store/events/Periods.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

namespace korv::backup {

namespace {

// What a folder search finds: every entry but "." and "..", by name (bytes), with its kind.
struct FoundEntry {
    std::string name;
    bool folder = false;
    bool regular = false;
    bool link = false;
};

// False when the folder cannot be read (missing).
bool SearchFolder(const std::string& path, std::vector<FoundEntry>* found) {
    found->clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // Links are not followed: a link is neither a folder nor a regular file of the station's.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        found->push_back({name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode), S_ISLNK(st.st_mode)});
    }
    ::closedir(dir);
    // In name order, so that two runs over the same folder write the same archive and log.
    std::sort(found->begin(), found->end(), [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
    return true;
}

bool ContainsUpper(std::string_view name, std::string_view what) {
    return platform::UpperName(name).find(what) != std::string::npos;
}

} // namespace

std::string EndEventText(const TLangueTable& texts, bool failed, bool full, std::string_view backupFolder) {
    const std::string folder = "[" + std::string(backupFolder) + "]";
    if (failed)
        return std::string(10, ' ') + texts.TxtBackupErrorBackupDisk + folder;
    return std::string(5, ' ') + (full ? texts.TxtFull : std::string()) + texts.TxtBackupFinished + folder;
}

TBackupRun::TBackupRun(TBackupJob job, BackupObserver* observer) : job_(std::move(job)), observer_(observer) {
    if (!job_.texts)
        job_.texts = CurrentLangue();
    ReadLocalDate(today_);
    ReadLocalTime(start_);
    result_.full = job_.fullBackup;
    result_.weekday = std::string(WeekdayName(today_.dayOfWeek));
    // The run's name: its start, its computer and its process, and a random part for two runs of
    // one second.
    std::random_device random;
    runId_ = std::string(kRunIdStart) + FormatDateYMD(today_) + " " + FormatTimeHMS(start_) + " " + job_.computerName +
             " " + std::to_string(::getpid()) + "-" + std::to_string(random());
}

void TBackupRun::Append(const std::string& line) {
    result_.log.push_back(line);
    if (observer_)
        observer_->LogLine(line);
}

bool TBackupRun::SaveLog(const std::string& destination) {
    std::string bytes;
    for (const std::string& line : result_.log)
        bytes += line + std::string(kLogLineEnd);
    return ReplaceWholeFile(LogPath(destination, result_.weekday), bytes) == 0;
}

bool TBackupRun::OpenDataFile(const std::string& path) {
    platform::FileHandle h;
    if (platform::TryOpenShared(path, platform::Access::Read, platform::Share::DenyNone, false, &h) != 0)
        return false;
    // A reading open never waits; a file that another station is updating is waited for here, with a
    // bound, so that the archive does not take it half written and a stuck holder never stops the run.
    platform::RetryPause pause(100);
    while (platform::IsHeldForUpdateElsewhere(h.fd())) {
        if (pause.waitedMillis() >= job_.heldFileWaitMs)
            return false;
        pause.Wait();
    }
    return true;
}

void TBackupRun::ZipFolder(const std::string& sourceBelowRoot, const std::string& destination, bool direct) {
    const std::string root = platform::DataRootDir();
    const std::string source = root + "/" + sourceBelowRoot;
    const std::string shownFolder = "/" + sourceBelowRoot + "/";
    zip::TMiniZip zip;
    Append(FolderRule());

    RemoveLeftovers(destination);
    std::vector<FoundEntry> found;
    if (!SearchFolder(source, &found) || found.empty()) {
        Append(NoFileLine(root + shownFolder));
        zip::ForceFolder(destination);
        if (!SaveLog(destination)) {
            Append(EmptyLogErrorLine(destination, result_.weekday));
            result_.failed = true;
        }
        return;
    }
    if (!zip::ForceFolder(destination)) {
        Append(FolderErrorLine(destination));
        result_.failed = true;
        return;
    }

    const std::string archive = ArchivePath(destination, result_.weekday);
    zip.SetZipArchiveName(archive);
    // Every archive of the run names it: the restore tells a set whose archives come from several.
    zip.ArchiveComment = runId_;
    std::string current;
    uint64_t total = 0, done = 0;
    zip.OnProgress = [&](zip::PrgsType kind, const std::string& file, uint64_t n) {
        if (kind == zip::PrgsType::AddingFile) {
            current = file;
            total = n;
            done = 0;
        } else {
            done += n;
            result_.bytesAdded += n;
        }
        if (observer_)
            observer_->Progress(current, done, total);
    };
    for (const FoundEntry& e : found) {
        // Folders are not entered; only regular files are added (a FIFO or a device would block, a
        // link may lead out of the station). A linked file is one the station may count on: it is said.
        const std::string path = source + "/" + e.name;
        const std::string shown = shownFolder + e.name;
        if (e.link) {
            Append(NotSavedLine(shown));
            result_.failed = true;
        }
        if (e.folder || !e.regular)
            continue;
        const bool program = ContainsUpper(e.name, ".EXE") || ContainsUpper(e.name, ".VLT");
        if (!direct && !program && !OpenDataFile(path)) {
            Append(NotOpenedLine(shown));
            result_.failed = true;
            continue;
        }
        if (zip.AddFile(path, e.name) != 0) {
            Append(AddErrorLine(shown));
            result_.failed = true;
        } else {
            ++result_.filesAdded;
            Append(FileWrittenLine(shown, archive));
        }
        platform::KillPoint("BackupFileAdded");
    }
    // Completed before the log is written, so that the log tells whether it is in place.
    if (zip.CloseZipArchive() != 0) {
        Append(ArchiveErrorLine(archive));
        result_.failed = true;
    }
    platform::KillPoint("BackupArchiveDone");
    if (!SaveLog(destination)) {
        Append(LogErrorLine(destination, result_.weekday));
        result_.failed = true;
    }
}

void TBackupRun::RemoveLeftovers(const std::string& destination) {
    // The log's temporary files of a run of this computer that was killed.
    (void)platform::RemoveLeftoverTemps(LogPath(destination, result_.weekday), platform::TempWriters::ThisComputerOnly);
    // The archive's, unless a run writes it now (it holds it locked while it does).
    const std::string temp = ArchivePath(destination, result_.weekday) + zip::TMiniZip::kTempSuffix;
    platform::FileHandle h(::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    struct stat st {};
    if (h.valid() && ::fstat(h.fd(), &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(h.fd(), F_OFD_SETLK, &fl) == 0)
        ::unlink(temp.c_str());
}

void TBackupRun::WriteStamp() {
    TRecordFile f;
    // A stamp file that another station holds is waited for with the same bound as a data file.
    platform::ScopedBusyWaitLimit limit(job_.heldFileWaitMs);
    const int opened = TryOpenRecordFileWrite(f, kBackupStampFile, kBackupStampSize, true /*retry*/);
    if (opened == 0) {
        TBackupStamp stamp;
        stamp.Computer = job_.computerName;
        stamp.When = PackDateTime(today_, start_);
        std::array<uint8_t, kBackupStampSize> image{};
        EncodeBackupStamp(stamp, image.data());
        const bool written = f.WriteAt(0, image.data());
        result_.stampWritten = CloseRecordFile(f) == 0 && written;
    } else {
        CloseRecordFile(f);
    }
    // A stamp that is there and cannot be written leaves the run unfinished for the automatic backups:
    // that is a failure to say. A missing one was deleted by a station that took the backup over.
    if (!result_.stampWritten && opened != platform::kResultFileNotFound) {
        Append(StampErrorLine(platform::DataPath(kBackupStampFile)));
        result_.failed = true;
    }
}

void TBackupRun::EndBackup() {
    TEventRecord& event = result_.endEvent;
    ClearEvent(event);
    ReadLocalDate(event.date);
    ReadLocalTime(event.time);
    event.text = EndEventText(*job_.texts, result_.failed, result_.full, job_.backupFolder);
    int32_t number = -1;
    Status s = AddEvent(event, number, "0");
    if (s.ok())
        s = AddLastEvent(event);
    result_.endEventStored = s.ok();
    if (!s.ok())
        platform::CurrentServices().notices->Notice("backup: the end event was not stored: " + s.message());
}

TBackupResult TBackupRun::Run() {
    // The configured folder is kept in the station's code page; the file system names it in UTF-8.
    const std::string folder = StationToUtf8(job_.backupFolder);
    const std::string period = MakePeriodName(today_);
    const auto periodBelowRoot = [](std::string_view p) {
        return "KORV/" + platform::UpperName(std::string(p) + ".EVT");
    };
    if (!folder.empty()) {
        const TDateRec previous = UnpackDate(job_.previousBackup);
        const std::string previousPeriod = MakePeriodName(previous);
        if (previous.month != today_.month && IsPeriodName(previousPeriod) &&
            zip::FolderExists(platform::DataPath(PeriodFolderName(previousPeriod))))
            ZipFolder(periodBelowRoot(previousPeriod), JoinPath(folder, previousPeriod + ".EVT"), true);
        ZipFolder("KORV", folder, false);
        ZipFolder(periodBelowRoot(period), JoinPath(folder, period + ".EVT"), false);
        ZipFolder("KORV/" + std::string(kDataSoundsFolder), JoinPath(folder, kSoundsFolder), true);
        ZipFolder("KORV/" + std::string(kDataPdfFolder), JoinPath(folder, kPdfFolder), true);
    }
    WriteStamp();
    if (!folder.empty() && job_.fullBackup) {
        std::vector<FoundEntry> found;
        SearchFolder(platform::DataFolder(), &found);
        const std::string current = platform::UpperName(period + ".EVT");
        for (const FoundEntry& e : found) {
            const std::string upper = platform::UpperName(e.name);
            if (e.folder && upper.find(".EVT") != std::string::npos && upper.find(current) == std::string::npos)
                ZipFolder("KORV/" + e.name, JoinPath(folder, e.name), true);
        }
    }
    EndBackup();
    return result_;
}

} // namespace korv::backup
