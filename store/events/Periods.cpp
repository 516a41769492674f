/*
 * Makes the names of periods and their files, opens those files for writing, and appends lines to
 * text logs. PeriodFolderName and PeriodFileName answer a bad period with an empty string instead
 * of an error, so their callers must test for it before using the path.
 */
#include "store/events/Periods.h"

#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/base/FileAccess.h"
#include "store/base/StationLog.h"

#include <cstdio>

namespace korv {

namespace {

std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

} // namespace

// Opens the file only to bring it into being and closes it again; denying nothing lets other
// stations open it at the same moment.
int CreateEmptyEventFile(const std::string& path) {
    platform::FileHandle h;
    int r = platform::TryOpenShared(path, platform::Access::ReadWrite, platform::Share::DenyNone, true /*create*/, &h);
    if (r == 0)
        r = h.Close();
    return r;
}

std::string MakePeriodName(const TDateRec& date) {
    // The month is padded to two digits: year 2024 and month 3 give "202403".
    return std::to_string(date.year) + TwoDigits(date.month);
}

// Digits alone keep separators and dots out of the folder name. The month is not checked, so
// "209913" passes.
bool IsPeriodName(std::string_view period) {
    if (period.empty() || period.size() > 10)
        return false;
    for (char c : period)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string PeriodFolderName(std::string_view period) {
    if (!IsPeriodName(period))
        return {};
    return "\\KORV\\" + std::string(period) + ".EVT";
}

std::string PeriodFileName(std::string_view period, std::string_view file) {
    if (!IsPeriodName(period) || !platform::IsSafeFileComponent(file))
        return {};
    return PeriodFolderName(period) + "\\" + std::string(file);
}

bool PeriodEventFileExists(std::string_view period) {
    const std::string name = PeriodFileName(period, "EVENT.MDC");
    int64_t size = 0;
    return !name.empty() && platform::StatFile(platform::DataPath(name), &size) == 0;
}

// Creates only when the first open reports the file as not found; another error goes back
// unchanged. `created` may be null, and it is already true if the second open then fails.
int OpenEventFileWrite(TRecordFile& f, std::string_view name, int recordSize, bool create, bool* created) {
    if (created)
        *created = false;
    int r = TryOpenRecordFileWrite(f, name, recordSize, true /*retry*/);
    if (r != platform::kResultFileNotFound || !create)
        return r;
    int c = CreateEmptyEventFile(platform::DataPath(name));
    if (c != 0)
        return c;
    if (created)
        *created = true;
    return TryOpenRecordFileWrite(f, name, recordSize, true /*retry*/);
}

// --- Text logs ---

void AppendEventLog(std::string_view text, std::string_view logName) {
    AppendMonthLog(logName, text);
}

void AppendPeriodLog(std::string_view period, std::string_view text, std::string_view logName) {
    TDateRec today;
    TTimeRec now;
    ReadLocalDate(today);
    ReadLocalTime(now);
    std::string name = PeriodFileName(period, std::string(logName) + ".txt");
    if (name.empty())
        return;
    std::string line = FormatDate(today, 'I') + " " + FormatTimeHMS(now) + " ";
    // Control characters, line breaks included, become '*', so one call adds one line. The cast
    // matters where char is signed: bytes from 128 up would be negative and be replaced too.
    for (char c : text)
        line += static_cast<unsigned char>(c) < 32 ? '*' : c;
    line += "\r\n";
    AppendLogLine(platform::DataPath(name), line);
}

} // namespace korv
