#include "store/intake/StartChecks.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/PortMap.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/base/DateTime.h"
#include "store/base/StationLog.h"
#include "store/events/EventRecord.h"
#include "store/events/OperatorActions.h"
#include "store/events/Periods.h"

namespace korv {

namespace {

// A file of records of `recordSize` bytes (or of exactly `wholeSize` when it is above 0): a line
// when it is there and cut inside a record, or cannot be used.
void CheckRecords(const std::string& path, int recordSize, int64_t wholeSize, std::vector<std::string>* lines) {
    int64_t size = 0;
    const int r = platform::StatFile(path, &size);
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound)
        return;
    if (r != platform::kResultOk) {
        lines->push_back(platform::FileStatus(r, path, "check").message());
        return;
    }
    if (wholeSize > 0 && size != wholeSize)
        lines->push_back(path + ": damaged: " + std::to_string(size) + " bytes where the file holds " +
                         std::to_string(wholeSize) + "; kept as it is");
    else if (wholeSize <= 0 && size % recordSize != 0)
        lines->push_back(path + ": damaged: cut inside a record (" + std::to_string(size) + " bytes, records of " +
                         std::to_string(recordSize) + "); kept as it is, its " + std::to_string(size / recordSize) +
                         " whole records are read");
}

} // namespace

std::vector<std::string> FindDamagedFilesAtStart() {
    std::vector<std::string> lines;
    CheckRecords(platform::DataPath(kClientDataFile), kClientRecordSize, 0, &lines);
    CheckRecords(platform::DataPath(kLastEventsFile), kEventRecordSize, kLastEventsSize, &lines);
    TDateRec today;
    ReadLocalDate(today);
    const std::string period = MakePeriodName(today);
    CheckRecords(platform::DataPath(PeriodFileName(period, kEventFile)), kEventRecordSize, 0, &lines);
    CheckRecords(platform::DataPath(PeriodFileName(period, kEventIndexFile)), kEventIndexRecordSize, 0, &lines);
    CheckRecords(platform::DataPath(PeriodFileName(period, kActionFile)), kActionRecordSize, 0, &lines);
    CheckRecords(platform::DataPath(PeriodFileName(period, kActionIndexFile)), kActionIndexRecordSize, 0, &lines);
    platform::PortMap map;
    if (Status s = platform::ReadPortMap(&map); !s.ok())
        lines.push_back(s.message());
    return lines;
}

std::vector<std::string> TellDamagedFilesAtStart() {
    std::vector<std::string> lines = FindDamagedFilesAtStart();
    for (const std::string& line : lines)
        AppendStationLog(line);
    return lines;
}

} // namespace korv
