#include "store/intake/StartChecks.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/PortMap.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/base/DateTime.h"
#include "store/base/StationLog.h"
#include "store/base/TextHelpers.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventRecord.h"
#include "store/events/OperatorActions.h"
#include "store/events/Periods.h"

namespace korv {

namespace {

struct Damaged {
    std::string file; // its name, for the operators' event
    std::string line; // what is wrong, with its path, for the log
};

// The size of a file to check; false when it is missing, or cannot be used (then found).
bool SizeToCheck(const std::string& path, const std::string& file, int64_t* size, std::vector<Damaged>* found) {
    const int r = platform::StatFile(path, size);
    if (r == platform::kResultOk)
        return true;
    if (r != platform::kResultFileNotFound && r != platform::kResultPathNotFound)
        found->push_back({file, platform::FileStatus(r, path, "check").message()});
    return false;
}

// A file of records of `recordSize` bytes (or of exactly `wholeSize` when it is above 0): found
// when it is there and cut inside a record, or cannot be used.
void CheckRecords(const std::string& path, int recordSize, int64_t wholeSize, std::vector<Damaged>* found) {
    const std::string file = path.substr(path.find_last_of('/') + 1);
    int64_t size = 0;
    if (!SizeToCheck(path, file, &size, found))
        return;
    if (wholeSize > 0 && size > wholeSize)
        found->push_back({file, path + ": damaged: " + std::to_string(size) + " bytes where the file holds " +
                                    std::to_string(wholeSize) + "; kept as it is"});
    else if (wholeSize > 0 && size < wholeSize)
        found->push_back({file, path + ": damaged: cut short (" + std::to_string(size) +
                                    " bytes where the file holds " + std::to_string(wholeSize) + "); its " +
                                    std::to_string(size / recordSize) + " whole records are kept and read"});
    else if (wholeSize <= 0 && size % recordSize != 0)
        found->push_back({file, path + ": damaged: cut inside a record (" + std::to_string(size) +
                                    " bytes, records of " + std::to_string(recordSize) + "); its " +
                                    std::to_string(size / recordSize) + " whole records are kept and read"});
}

// The working copy of the configuration: one whole record, or empty while a station makes it.
void CheckWorkingConfig(std::vector<Damaged>* found) {
    const std::string path = platform::DataPath(kWorkingConfigFile);
    const std::string file = path.substr(path.find_last_of('/') + 1);
    int64_t size = 0;
    if (SizeToCheck(path, file, &size, found) && size > 0 && size != kCompanyConfigSize)
        found->push_back({file, path + ": damaged: " + std::to_string(size) + " bytes where the file holds " +
                                    std::to_string(kCompanyConfigSize) +
                                    "; set aside and made again from the company file"});
}

std::vector<Damaged> FindDamaged() {
    std::vector<Damaged> found;
    CheckWorkingConfig(&found);
    CheckRecords(platform::DataPath(kClientDataFile), kClientRecordSize, 0, &found);
    CheckRecords(platform::DataPath(kLastEventsFile), kEventRecordSize, kLastEventsSize, &found);
    TDateRec today;
    ReadLocalDate(today);
    const std::string period = MakePeriodName(today);
    CheckRecords(platform::DataPath(PeriodFileName(period, kEventFile)), kEventRecordSize, 0, &found);
    CheckRecords(platform::DataPath(PeriodFileName(period, kEventIndexFile)), kEventIndexRecordSize, 0, &found);
    CheckRecords(platform::DataPath(PeriodFileName(period, kActionFile)), kActionRecordSize, 0, &found);
    CheckRecords(platform::DataPath(PeriodFileName(period, kActionIndexFile)), kActionIndexRecordSize, 0, &found);
    platform::PortMap map;
    if (Status s = platform::ReadPortMap(&map); !s.ok())
        found.push_back({platform::kPortMapFileName, s.message()});
    return found;
}

} // namespace

std::vector<std::string> FindDamagedFilesAtStart() {
    std::vector<std::string> lines;
    for (Damaged& d : FindDamaged())
        lines.push_back(std::move(d.line));
    return lines;
}

std::vector<std::string> TellDamagedFilesAtStart() {
    std::vector<std::string> lines;
    for (Damaged& d : FindDamaged()) {
        // An event for the operators, in the month (which makes the folder the log goes in) and in
        // the last events, then the whole line in the log.
        TEventRecord event;
        ReadLocalDate(event.date);
        ReadLocalTime(event.time);
        event.type = kEventNone;
        std::string text = std::string(10, ' ') + "Damaged file found at start: " + d.file;
        CutText(text, kEventTextCapacity);
        event.text = text;
        int32_t number = -1;
        if (Status s = AddEvent(event, number, "0"); !s.ok())
            AppendStationLog(s.message());
        if (Status s = AddLastEvent(event); !s.ok())
            AppendStationLog(s.message());
        AppendStationLog(d.line);
        lines.push_back(std::move(d.line));
    }
    return lines;
}

} // namespace korv
