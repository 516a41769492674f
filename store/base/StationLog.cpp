/*
 * Builds one dated line of text and appends it to a log in the current month's folder; the
 * station's own lines also go to the notice sink.
 */
#include "store/base/StationLog.h"

#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"

#include <cstdio>
#include <string>

namespace korv {

void AppendMonthLog(std::string_view logName, std::string_view text) {
    if (!platform::IsSafeFileComponent(logName))
        return;
    TDateRec today;
    TTimeRec now;
    ReadLocalDate(today);
    ReadLocalTime(now);
    char month[16];
    std::snprintf(month, sizeof month, "%u%02u", static_cast<unsigned>(today.year), static_cast<unsigned>(today.month));
    const std::string name = "\\KORV\\" + std::string(month) + ".EVT\\" + std::string(logName) + ".txt";
    std::string line = FormatDate(today, 'I') + " " + FormatTimeHMS(now) + " ";
    // A carriage return or line feed in the text becomes an asterisk too, so the CR LF added below
    // is the line's only break. Without the cast, bytes from 128 up would be negative where char
    // is signed.
    for (char c : text)
        line += static_cast<unsigned char>(c) < 32 ? '*' : c;
    line += "\r\n";
    AppendLogLine(platform::DataPath(name), line);
}

void AppendStationLog(std::string_view text) {
    AppendMonthLog(kStationLogName, text);
    platform::CurrentServices().notices->Notice(text);
}

} // namespace korv
