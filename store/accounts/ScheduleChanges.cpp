/*
 * Switches the periods of partition schedules by date, for temporary changes and for group
 * periods. A temporary change ends on the modification date of an empty marker file, so the folder
 * itself is the list of pending changes. The two daily functions take their work from the folder,
 * load the accounts concerned, follow the schedule link of a partition, alter the record in memory
 * and write it back. The two mechanisms meet in the InForce flags and the marker: the end of a
 * group period asks whether a marker exists before it brings periods 1 and 2 back.
 */
#include "store/accounts/ScheduleChanges.h"

#include "platform/Clock.h"
#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Schedules.h"
#include "store/base/FileAccess.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korv {

namespace {

// Building and parsing marker names share this test, so a name WriteScheduleExpiry creates is one
// the folder scan accepts.
bool IsMarkerAccount(std::string_view account) {
    return !account.empty() && account.size() <= static_cast<size_t>(kAccountNumberCapacity) && IsHexNumber(account);
}

// The local date of a file's modification time; false when the file cannot be examined.
bool FileDate(const std::string& path, TDateRec* date) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // ToLocal is given milliseconds. Seconds are widened to 64 bits before the multiplication so
    // that it cannot overflow a narrower type, and 1.5 seconds becomes 1500.
    const platform::LocalDateTime t =
        platform::ToLocal(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    date->year = static_cast<uint16_t>(t.year);
    date->month = static_cast<uint16_t>(t.month);
    date->day = static_cast<uint16_t>(t.day);
    date->dayOfWeek = static_cast<uint16_t>(t.dayOfWeek);
    return true;
}

Status EraseMarker(const std::string& path) {
    // A file that is already gone counts as erased, so asking twice gives the same answer.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return Status::OK();
    return platform::ErrnoStatus(errno, path, "erase");
}

// Period 3 ends: the normal periods come back unless a group period holds the schedule.
void EndTemporaryChange(TScheduleRecord& s) {
    s.Enabled[2] = 0;
    s.InForce[2] = 0;
    // ResetPeriodStamps counts periods from 1, while the arrays count from 0: period 3 is index 2
    // here.
    ResetPeriodStamps(s, 3);
    // With a group period in force, periods 1 and 2 stay out. EndGroupPeriod brings them back
    // later, because the marker is erased by then.
    if (s.InForce[3] == 0 && s.InForce[4] == 0) {
        if (s.Enabled[0] != 0)
            s.InForce[0] = 1;
        if (s.Enabled[1] != 0)
            s.InForce[1] = 1;
    }
}

// Enabled is left alone, since EndGroupPeriod uses it to know which of periods 1 to 3 to bring
// back. Their stamps are dropped so that no old registration counts when they return.
void BeginGroupPeriod(TScheduleRecord& s) {
    for (int p = 1; p <= 3; ++p) {
        s.InForce[static_cast<size_t>(p - 1)] = 0;
        ResetPeriodStamps(s, p);
    }
    if (s.Enabled[3] != 0)
        s.InForce[3] = 1;
    if (s.Enabled[4] != 0)
        s.InForce[4] = 1;
}

// While a temporary change runs, period 3 stands in for periods 1 and 2, so those two stay out
// until EndTemporaryChange restores them. Period 3 comes back whenever it is enabled.
void EndGroupPeriod(TScheduleRecord& s, bool temporaryChangeRuns) {
    if (!temporaryChangeRuns) {
        if (s.Enabled[0] != 0)
            s.InForce[0] = 1;
        if (s.Enabled[1] != 0)
            s.InForce[1] = 1;
    }
    if (s.Enabled[2] != 0)
        s.InForce[2] = 1;
    s.InForce[3] = 0;
    s.InForce[4] = 0;
    ResetPeriodStamps(s, 4);
    ResetPeriodStamps(s, 5);
}

// Names of the group period files of the data folder, without their extension.
std::vector<std::string> GroupPeriodNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(platform::DataFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // The last dot separates the extension, which is compared in upper case, so "x.grc" is
        // found too. The group keeps the case of its file name.
        const size_t dot = file.rfind('.');
        if (dot == std::string::npos || platform::UpperName(file.substr(dot)) != ".GRC")
            continue;
        std::string group = file.substr(0, dot);
        if (IsUsableGroupName(group))
            names.push_back(std::move(group));
    }
    return names;
}

} // namespace

// An account "12ab" with partition 3 gives \KORV\12AB.J3. Callers must test for the empty result
// before they build a path from it.
std::string ScheduleExpiryFileName(std::string_view account, int partition) {
    if (!IsMarkerAccount(account) || partition < 0 || partition > 10)
        return {};
    return "\\KORV\\" + platform::UpperName(account) + ".J" + std::to_string(partition);
}

bool ParseScheduleExpiryName(std::string_view fileName, std::string* account, int* partition) {
    // The first dot splits the name, so "12.J1.bak" has the extension "J1.bak" and fails the
    // length test below.
    const size_t dot = fileName.find('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view stem = fileName.substr(0, dot);
    const std::string_view ext = fileName.substr(dot + 1);
    // One letter and one or two digits make 2 or 3 characters. This also bounds the number at 99,
    // so the loop below cannot overflow.
    if (!IsMarkerAccount(stem) || ext.size() < 2 || ext.size() > 3 || (ext[0] != 'J' && ext[0] != 'j'))
        return false;
    const std::string_view digits = ext.substr(1);
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (digits.size() == 2 && digits[0] == '0')
        return false; // written without a leading zero
    if (value > 10)
        return false;
    *account = platform::UpperName(stem);
    *partition = value;
    return true;
}

Status WriteScheduleExpiry(std::string_view account, const TDateRec& expiry, int partition) {
    const std::string name = ScheduleExpiryFileName(account, partition);
    if (name.empty())
        return Status::InvalidArgument("no marker name for account " + std::string(account));
    if (!IsValidDate(expiry))
        return Status::InvalidArgument("invalid expiry date");
    TRecordFile f;
    int r = OpenOrCreateRecordFileWrite(f, name, 1);
    // The file is closed even after a failed open, and the error of the open takes precedence over
    // that of the close.
    int c = CloseRecordFile(f);
    const std::string path = platform::DataPath(name);
    if (r != 0 || c != 0)
        return platform::FileStatus(r != 0 ? r : c, path, "create");

    // The date is stamped after the last write (the close), or the write would move it.
    platform::LocalDateTime at = platform::Now();
    at.year = expiry.year;
    at.month = expiry.month;
    at.day = expiry.day;
    at.millisecond = 0;
    // Milliseconds were set to 0, so the division by 1000 below loses nothing.
    const int64_t ms = platform::FromLocal(at);
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is and makes tv_sec of this entry meaningless.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(ms / 1000);
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        return platform::ErrnoStatus(errno, path, "setting the date");
    return Status::OK();
}

Status DeleteScheduleExpiry(std::string_view account, int partition) {
    const std::string name = ScheduleExpiryFileName(account, partition);
    // An account or partition without a valid name cannot have a marker, so there is nothing to
    // erase.
    if (name.empty())
        return Status::OK();
    return EraseMarker(platform::DataPath(name));
}

void ReadScheduleExpiry(std::string_view account, TDateRec& date, int partition) {
    ClearDate(date);
    const std::string name = ScheduleExpiryFileName(account, partition);
    if (name.empty() || !FileDate(platform::DataPath(name), &date))
        ClearDate(date);
}

bool HasScheduleExpiry(std::string_view account, int partition) {
    const std::string name = ScheduleExpiryFileName(account, partition);
    if (name.empty())
        return false;
    TRecordFile f;
    // The marker is empty, so the result of the open is the whole answer and no record is read.
    const bool open = OpenRecordFileRead(f, name, 1) == 0;
    CloseRecordFile(f);
    return open;
}

namespace {

// `*failed` (when given) becomes `s` when it is the first failure.
void NoteFailure(Status* failed, const Status& s) {
    if (failed && failed->ok() && !s.ok())
        *failed = s;
}

} // namespace

int ApplyExpiredSchedules(const TDateRec& today, const TCompanyConfig& config, Status* failed) {
    if (failed)
        *failed = Status::OK();
    struct Marker {
        std::string path;
        std::string account;
        int partition;
    };
    // Due markers are collected first and handled afterwards, so no file is erased while the
    // iterator walks the folder.
    std::vector<Marker> due;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(platform::DataFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        Marker m;
        TDateRec date;
        if (!ParseScheduleExpiryName(it->path().filename().string(), &m.account, &m.partition))
            continue;
        m.path = it->path().string();
        // Earlier dates count as well as today's, so a day without a run is caught up: a marker of
        // 30 April is still due on 2 May. The increment sets ec anew, so a failed file test does
        // not end the walk.
        if (it->is_regular_file(ec) && FileDate(m.path, &date) && CompareDates(date, today) <= 0)
            due.push_back(std::move(m));
    }

    int erased = 0;
    for (const Marker& m : due) {
        int32_t recno = -1;
        TClientRecord client;
        // The station's own daily work: whoever is logged in here, every account's change ends.
        LoadClient(m.account, recno, client, Session::Station());
        if (recno >= 0) {
            // A record this process may not read (hidden from the operator, unreadable) is left
            // for a later run rather than losing the change's end.
            if (client.LoadedFlag == 0)
                continue;
            // The parser accepts partitions up to 10, so Partitions must hold at least eleven
            // entries. The link is a local copy because WriteSchedule takes it by reference.
            int32_t link = client.Partitions[static_cast<size_t>(m.partition)].ScheduleLink;
            // A partition without a schedule has nothing to restore; writing at link -1 would
            // take a free number that nothing would ever return.
            TScheduleRecord s;
            if (link >= 0 && ReadSchedule(link, s, config)) {
                EndTemporaryChange(s);
                // The schedule is written before the marker goes. If the write fails the marker
                // stays, and the next run makes the same change again.
                if (const Status w = WriteSchedule(link, s); !w.ok()) {
                    NoteFailure(failed, w);
                    continue;
                }
            }
        }
        if (const Status e = EraseMarker(m.path); e.ok())
            ++erased;
        else
            NoteFailure(failed, e);
    }
    return erased;
}

int ApplyGroupSchedulePeriods(const TDateRec& today, std::string_view group, const TCompanyConfig& config,
                              Status* failed) {
    if (failed)
        *failed = Status::OK();
    std::vector<std::string> groups;
    if (group.empty())
        groups = GroupPeriodNames();
    else if (IsUsableGroupName(group))
        groups.emplace_back(group);

    int written = 0;
    for (const std::string& g : groups) {
        TGroupPeriod period;
        if (!ReadGroupPeriod(g, &period))
            continue;
        bool begin = false, end = false;
        if (group.empty()) {
            // Dates must be equal, not merely passed: BeginGroupPeriod resets stamps, and
            // repeating it on the days between would wipe what events had registered since.
            begin = CompareDates(today, period.begin) == 0;
            end = !begin && CompareDates(today, period.end) == 0;
        } else {
            // For a period from 10 to 20 May, 10 and 19 May end it here, while 9 and 20 May change
            // nothing.
            end = CompareDates(period.begin, today) <= 0 && CompareDates(today, period.end) < 0;
        }
        if (!begin && !end)
            continue;

        const std::string members = GroupFileName(g, ".GRP");
        std::vector<std::string> keys;
        // Members come block by block until a read fails or gives no keys.
        for (int32_t block = 0; SortedListReadBlock(members, &keys, block) && !keys.empty(); ++block) {
            for (const std::string& account : keys) {
                int32_t recno = -1;
                TClientRecord client;
                LoadClient(account, recno, client, Session::Station());
                // An unknown or unreadable member is passed over without being noted in `failed`,
                // which collects write errors here.
                if (recno < 0 || client.LoadedFlag == 0)
                    continue;
                for (int p = 0; p < static_cast<int>(client.Partitions.size()); ++p) {
                    int32_t link = client.Partitions[static_cast<size_t>(p)].ScheduleLink;
                    TScheduleRecord s;
                    if (link < 0 || !ReadSchedule(link, s, config))
                        continue;
                    if (begin)
                        BeginGroupPeriod(s);
                    else
                        EndGroupPeriod(s, HasScheduleExpiry(client.Account.view(), p));
                    // Schedules are counted, not accounts: a member with three linked partitions
                    // adds 3.
                    if (const Status w = WriteSchedule(link, s); w.ok())
                        ++written;
                    else
                        NoteFailure(failed, w);
                }
            }
        }
    }
    return written;
}

} // namespace korv
