#include "restore/Restore.h"

#include "admin/backup/BackupSet.h"
#include "admin/zip/ZipMcpt.h"
#include "platform/Paths.h"
#include "store/accounts/ScheduleChanges.h"
#include "store/config/Config.h"
#include "store/events/Periods.h"
#include "store/intake/TestSignals.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace korv::restore {

namespace {

namespace fs = std::filesystem;

bool EndsWithNoCase(std::string_view name, std::string_view end) {
    return name.size() >= end.size() &&
           platform::UpperName(name.substr(name.size() - end.size())) == platform::UpperName(end);
}

// The entries of a folder in name order: regular files or folders (links are not followed).
std::vector<fs::directory_entry> Entries(const std::string& folder, bool folders) {
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto st = it->symlink_status(ec);
        if (!ec && (folders ? fs::is_directory(st) : fs::is_regular_file(st)))
            out.push_back(*it);
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return out;
}

bool LocalStamp(const std::string& path, TDateRec* date, TTimeRec* time) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    struct tm tm {};
    const std::time_t t = st.st_mtime;
    if (!::localtime_r(&t, &tm))
        return false;
    *date = TDateRec{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_mon + 1),
                     static_cast<uint16_t>(tm.tm_mday), static_cast<uint16_t>(tm.tm_wday)};
    *time =
        TTimeRec{static_cast<uint8_t>(tm.tm_hour), static_cast<uint8_t>(tm.tm_min), static_cast<uint8_t>(tm.tm_sec), 0};
    return true;
}

std::string TwoDigits(int n) {
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

std::string Rule() {
    return std::string(kRuleLength, '=');
}

// The weekday, the month and the month before of a chosen date.
struct TChosen {
    std::string day; // "Sun" .. "Sat"
    std::string period;
    std::string previous;
};

TChosen Chosen(const TDateRec& date) {
    TChosen c;
    c.day = std::string(backup::WeekdayName(DayOfWeek(date.year, date.month, date.day)));
    c.period = MakePeriodName(date);
    TDateRec before = date;
    before.day = 1;
    if (before.month == 1) {
        before.month = 12;
        --before.year;
    } else {
        --before.month;
    }
    c.previous = MakePeriodName(before);
    return c;
}

class Run {
public:
    Run(const TRestoreRequest& request, const TLangueTable& texts, const std::function<void(const std::string&)>& log)
        : request_(request), texts_(texts), log_(log), data_(platform::DataPathOn(request.drive, "")) {}

    TRestoreResult Go() {
        keepCompany_ = fs::is_regular_file(data_ + "/" + kCompanyFile);
        std::error_code ec;
        fs::create_directories(data_, ec);
        Log(std::string(TextOf(texts_.TxtRestoreStarted)));
        const TChosen chosen = Chosen(request_.date->date);
        const std::string& f = request_.folder;

        const std::string dataArchive = backup::ArchivePath(f, chosen.day);
        if (Exists(dataArchive))
            Extract(dataArchive, "", true);
        else
            Missing(dataArchive);

        const std::string sounds =
            backup::ArchivePath(FindNoCase(f, std::string(backup::kSoundsFolder), true), chosen.day);
        if (Exists(sounds))
            Extract(sounds, std::string(backup::kDataSoundsFolder), false);
        else
            Missing(sounds);

        const std::string pdf = backup::ArchivePath(FindNoCase(f, std::string(backup::kPdfFolder), true), chosen.day);
        if (Exists(pdf))
            Extract(pdf, std::string(backup::kDataPdfFolder), false);

        switch (*request_.events) {
        case EventOption::None:
            break;
        case EventOption::CurrentMonth: {
            const std::string month = backup::ArchivePath(FindNoCase(f, chosen.period + ".EVT", true), chosen.day);
            if (Exists(month))
                Extract(month, chosen.period + ".EVT", false);
            else
                Missing(month);
            // The month before, when the same run wrote it after a month change.
            const std::string before = backup::ArchivePath(FindNoCase(f, chosen.previous + ".EVT", true), chosen.day);
            TDateRec written;
            TTimeRec at;
            if (Exists(before) && LocalStamp(before, &written, &at) && written.month == request_.date->date.month &&
                written.day == request_.date->date.day)
                Extract(before, chosen.previous + ".EVT", false);
            break;
        }
        case EventOption::AllMonths:
            for (const auto& e : Entries(f, true)) {
                const std::string name = e.path().filename().string();
                if (!EndsWithNoCase(name, ".EVT"))
                    continue;
                const std::string largest = LargestBackupArchive(e.path().string());
                if (!largest.empty())
                    Extract(e.path().string() + "/" + largest, platform::UpperName(name), false);
            }
            break;
        }

        Log(std::string(TextOf(texts_.TxtRestoreFinished)));
        Log(Rule());
        return result_;
    }

private:
    void Log(const std::string& line) {
        if (log_)
            log_(line);
    }
    static bool Exists(const std::string& path) {
        std::error_code ec;
        return fs::is_regular_file(path, ec);
    }
    void Missing(const std::string& archive) {
        Log("Error: " + archive + " doesn't exist");
        result_.complete = false;
        result_.failed.push_back(archive);
    }

    // Extracts `archive` into the data folder's sub-folder `below` (empty: the data folder itself),
    // then cleans the data folder when `clean` and the archive was read.
    void Extract(const std::string& archive, const std::string& below, bool clean) {
        const std::string dest = below.empty() ? data_ : platform::DataPathOn(request_.drive, below);
        Log(Rule());
        Log(std::string(TextOf(texts_.TxtExtractFile)) + archive + " " + std::string(TextOf(texts_.TxtTo2)) + " " +
            dest);
        Log(Rule());

        zip::TMiniZip zip;
        zip.ExtractFileText = std::string(TextOf(texts_.TxtExtractFile));
        zip.UzOverwrite = true;
        zip.UzViaTemp = true;
        const std::string company = data_ + "/" + kCompanyFile;
        zip.UzKeep = [&](const std::string& target) { return keepCompany_ && target == company; };
        std::set<std::string> written;
        zip.OnLog = [&](const std::string& line) {
            Log(line);
            const std::string prefix = zip.ExtractFileText + " ";
            if (line.rfind(prefix, 0) == 0)
                written.insert(line.substr(prefix.size()));
        };
        zip.SetUnzipArchiveName(archive);
        std::vector<zip::TZipEntryInfo> entries;
        if (!zip.ListFiles(&entries) || !zip.ExtractAll(dest)) {
            Log(std::string(TextOf(texts_.TxtErrorOccuredDuringUnzipping)));
            result_.complete = false;
            result_.failed.push_back(archive);
            return;
        }
        for (const auto& e : entries) {
            std::string name = e.name;
            std::replace(name.begin(), name.end(), '\\', '/');
            if (name.empty() || name.back() == '/')
                continue;
            const std::string target = dest + "/" + name;
            if (written.count(target) || (keepCompany_ && target == company))
                continue;
            Log("Error: " + target + " not restored");
            result_.complete = false;
            result_.failed.push_back(target);
        }
        if (clean) {
            TDateRec today;
            TTimeRec now;
            ReadLocalDate(today);
            ReadLocalTime(now);
            CleanRestoredDataFolder(data_, today, now);
        }
    }

    const TRestoreRequest& request_;
    const TLangueTable& texts_;
    const std::function<void(const std::string&)>& log_;
    const std::string data_;
    bool keepCompany_ = false;
    TRestoreResult result_;
};

} // namespace

std::string IsoDate(const TDateRec& date) {
    return std::to_string(date.year) + "-" + TwoDigits(date.month) + "-" + TwoDigits(date.day);
}

std::vector<TBackupDate> ListBackupDates(const std::string& folder) {
    std::vector<TBackupDate> out;
    for (const auto& e : Entries(folder, false)) {
        const std::string name = e.path().filename().string();
        if (!EndsWithNoCase(name, backup::kArchiveExtension))
            continue;
        TBackupDate d;
        if (!LocalStamp(e.path().string(), &d.date, &d.time))
            continue;
        d.text = IsoDate(d.date) + " " + FormatTimeHMS(d.time);
        d.file = name;
        out.push_back(std::move(d));
    }
    return out;
}

std::string LargestBackupArchive(const std::string& folder) {
    std::string best;
    std::uintmax_t size = 0;
    for (const auto& e : Entries(folder, false)) {
        const std::string name = e.path().filename().string();
        std::error_code ec;
        const std::uintmax_t s = e.file_size(ec);
        if (ec || !EndsWithNoCase(name, backup::kArchiveExtension))
            continue;
        if (best.empty() || s > size) {
            best = name;
            size = s;
        }
    }
    return best;
}

std::string FindNoCase(const std::string& folder, const std::string& name, bool wantFolder) {
    const std::string upper = platform::UpperName(name);
    for (const auto& e : Entries(folder, wantFolder))
        if (platform::UpperName(e.path().filename().string()) == upper)
            return e.path().string();
    return backup::JoinPath(folder, name);
}

std::string InUseText(const TFolderUse& use, const TLangueTable& texts) {
    const std::string exit = use.by == TFolderUse::By::Receiver
                                 ? std::string(TextOf(texts.TxtPleaseExitFromKvReceiver2))
                                 : std::string(TextOf(texts.TxtPleaseExitFromKorvane2));
    return exit + "\r\n(" + FolderUsers(use) + ")";
}

TRestoreCheck CheckRestore(const TRestoreRequest& request, const TLangueTable& texts) {
    TRestoreCheck check;
    if (request.folder.empty() || request.drive.empty()) {
        check.message = std::string(TextOf(texts.TxtBothSourceFolderAnd));
        return check;
    }
    if (!request.events) {
        check.message = std::string(TextOf(texts.TxtFileTypeOptionMust));
        return check;
    }
    if (!request.date) {
        check.message = std::string(TextOf(texts.TxtLocateBackupFolderAnd));
        return check;
    }
    const TChosen chosen = Chosen(request.date->date);
    std::error_code ec;
    if (!fs::is_directory(FindNoCase(request.folder, chosen.period + ".EVT", true), ec) ||
        !fs::is_directory(FindNoCase(request.folder, std::string(backup::kSoundsFolder), true), ec)) {
        check.message = "invalid backup folder";
        return check;
    }
    const TFolderUse use = FindFolderUse(request.drive);
    if (use.InUse()) {
        check.message = InUseText(use, texts);
        return check;
    }
    const std::string data = platform::DataPathOn(request.drive, "");
    if (fs::exists(data, ec)) {
        check.outcome = TRestoreCheck::Outcome::Confirm;
        check.message = std::string(TextOf(texts.TxtRewrite)) + data + "/" + std::string(TextOf(texts.TxtFolder)) +
                        ".  " + std::string(TextOf(texts.TxtContinue));
        return check;
    }
    check.outcome = TRestoreCheck::Outcome::Ready;
    return check;
}

TRestoreResult RunRestore(const TRestoreRequest& request, const TLangueTable& texts,
                          const std::function<void(const std::string&)>& log) {
    if (request.folder.empty() || request.drive.empty() || !request.date || !request.events)
        return TRestoreResult{false, {}}; // not a checked request: nothing is done
    platform::InitDataRoot(request.drive);
    return Run(request, texts, log).Go();
}

void RemoveFiles(const std::string& folder, const std::string& mask, const std::string& except) {
    for (const auto& e : Entries(folder, false)) {
        const std::string name = e.path().filename().string();
        if (::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        if (!except.empty() && platform::UpperName(name).find(except) != std::string::npos)
            continue;
        std::error_code ec;
        fs::remove(e.path(), ec);
    }
}

void CleanRestoredDataFolder(const std::string& dataFolder, const TDateRec& today, const TTimeRec& now) {
    // Lock tables, follow-ups, schedule-expiry and other markers, armed states, temporary files.
    for (const char* mask : {"*.Z*", "*.R*", "*.Tmp", "*.Lck", "*.Fup", "*.Occ"})
        RemoveFiles(dataFolder, mask);
    RemoveFiles(dataFolder, "*.J*", "JPG");
    for (const char* name : {"100EVT.DAT", "PENDING.DAT", "EVT.STK", "CUR_DATE.DAT", "LSORT.DAT"}) {
        std::error_code ec;
        fs::remove(dataFolder + "/" + name, ec);
    }
    const TCompanyConfig config;
    ApplyExpiredSchedules(today, config);
    ApplyGroupSchedulePeriods(today, "", config);
    const TPackedDateTime stamp = PackDateTime(today, now);
    const int32_t count = CountAutoTests();
    for (int32_t i = 0; i < count; ++i)
        if (!UpdateAutoTest(i, [&](TAutoTestRecord& r) { r.LastTest = stamp; }).ok())
            break;
}

} // namespace korv::restore
