#include "store/intake/TestSignals.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/Clients.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"

#include <array>
#include <cstdint>
#include <string>

namespace korv {

namespace codec {

void EncodeAutoTest(const TAutoTestRecord& r, uint8_t* out) {
    r.Account.Store(out + kTestAccount);
    PutPackedDateTime(out + kTestLast, r.LastTest);
    PutU16(out + kTestPeriod, r.Period);
    PutU16(out + kTestReserved17, r.Reserved17);
    PutU16(out + kTestGrace, r.Grace);
    PutU8(out + kTestAlways, r.AlwaysExpected);
}

TAutoTestRecord DecodeAutoTest(const uint8_t* in) {
    TAutoTestRecord r;
    r.Account.Load(in + kTestAccount);
    r.LastTest = GetPackedDateTime(in + kTestLast);
    r.Period = GetU16(in + kTestPeriod);
    r.Reserved17 = GetU16(in + kTestReserved17);
    r.Grace = GetU16(in + kTestGrace);
    r.AlwaysExpected = GetU8(in + kTestAlways);
    return r;
}

} // namespace codec

namespace {

using AutoTestImage = std::array<uint8_t, kAutoTestRecordSize>;

bool ReadAt(TRecordFile& f, int64_t number, TAutoTestRecord& r) {
    AutoTestImage img;
    if (!f.ReadAt(number, img.data()))
        return false;
    r = codec::DecodeAutoTest(img.data());
    return true;
}

bool WriteAt(TRecordFile& f, int64_t number, const TAutoTestRecord& r) {
    AutoTestImage img;
    codec::EncodeAutoTest(r, img.data());
    return f.WriteAt(number, img.data());
}

TPackedDateTime PackedNow() {
    TDateRec date;
    TTimeRec time;
    ReadLocalDate(date);
    ReadLocalTime(time);
    return PackDateTime(date, time);
}

// Whole minutes of real time from the stamp to `nowMillis` (both taken to their minute, as the
// stamp's wall clock shows them); -1 when the stamp is later than now. The stamp holds a wall-clock
// time without its offset: on the night the clock goes back a minute of the repeated hour names two
// instants, and the later one not after now is taken, so a test received in that hour is never
// counted an hour old (a stamp of its first time may be counted an hour young). A minute of the
// skipped hour, which no clock of the station writes, is read as the platform puts it forward.
int RealMinutesSince(TPackedDateTime stamp, int64_t nowMillis) {
    TDateRec date;
    TTimeRec time;
    UnpackDateTime(date, time, stamp);
    const platform::LocalDateTime wall{date.year, date.month, date.day, time.hour, time.minute, 0, 0, 0};
    const int64_t guess = platform::FromLocal(wall);
    int64_t reading = INT64_MIN;
    bool any = false;
    // Zone offsets change by an hour or half an hour: every reading of the wall time lies within an
    // hour of the platform's guess.
    for (int64_t shift : {-3600000, -1800000, 0, 1800000, 3600000}) {
        const platform::LocalDateTime back = platform::ToLocal(guess + shift);
        if (back.year != wall.year || back.month != wall.month || back.day != wall.day || back.hour != wall.hour ||
            back.minute != wall.minute)
            continue;
        any = true;
        if (guess + shift <= nowMillis && guess + shift > reading)
            reading = guess + shift;
    }
    if (!any && guess <= nowMillis)
        reading = guess;
    if (reading == INT64_MIN)
        return -1;
    const auto minuteOf = [](int64_t ms) { return ms >= 0 ? ms / 60000 : -((-ms + 59999) / 60000); };
    const int64_t minutes = minuteOf(nowMillis) - minuteOf(reading);
    return minutes > INT32_MAX ? INT32_MAX : static_cast<int>(minutes);
}

// Closes the file; the failure of `what` (when !ok) or of the close, as their Status.
Status Closed(TRecordFile& f, bool ok, const char* what) {
    Status s = ok ? Status::OK() : RecordFileStatus(f, what);
    const std::string path = f.path();
    if (int c = CloseRecordFile(f); c != 0 && s.ok())
        s = platform::FileStatus(c, path, "close");
    return s;
}

} // namespace

void ClearAutoTest(TAutoTestRecord& record) {
    const uint16_t reserved = record.Reserved17;
    record = TAutoTestRecord{};
    record.Reserved17 = reserved;
}

bool ReadAutoTest(TAutoTestRecord& record, int32_t number) {
    ClearAutoTest(record);
    if (number < 0)
        return false;
    TRecordFile f;
    bool ok = OpenRecordFileRead(f, kAutoTestFile, kAutoTestRecordSize) == 0 && number < f.RecordCount() &&
              ReadAt(f, number, record);
    CloseRecordFile(f);
    if (!ok)
        ClearAutoTest(record);
    return ok;
}

Status WriteAutoTest(const TAutoTestRecord& record, int32_t& number) {
    if (number == -1)
        return Status::OK();
    if (number < 0)
        return Status::InvalidArgument("negative test-signal number");
    TRecordFile f;
    int rc = OpenRecordFileWrite(f, kAutoTestFile, kAutoTestRecordSize);
    if (rc == 2 || rc == 3) {
        CloseRecordFile(f);
        rc = OpenOrCreateRecordFileWrite(f, kAutoTestFile, kAutoTestRecordSize);
        if (rc == 0 && f.RecordCount() == 0)
            number = 0;
    }
    if (rc != 0) {
        CloseRecordFile(f);
        return platform::FileStatus(rc, platform::DataPath(kAutoTestFile), "update open");
    }
    return Closed(f, WriteAt(f, number, record), "could not be written");
}

Status UpdateAutoTest(int32_t number, const std::function<void(TAutoTestRecord&)>& change, TAutoTestRecord* written) {
    if (number < 0)
        return Status::OK();
    TRecordFile f;
    if (int rc = OpenOrCreateRecordFileWrite(f, kAutoTestFile, kAutoTestRecordSize); rc != 0) {
        CloseRecordFile(f);
        return platform::FileStatus(rc, platform::DataPath(kAutoTestFile), "update open");
    }
    TAutoTestRecord r;
    if (number >= f.RecordCount() || !ReadAt(f, number, r))
        ClearAutoTest(r);
    change(r);
    Status s = Closed(f, WriteAt(f, number, r), "could not be written");
    if (s.ok() && written)
        *written = r;
    return s;
}

Status AddAutoTest(TAutoTestRecord record, int32_t& number) {
    number = -1;
    TRecordFile f;
    int rc = OpenRecordFileWrite(f, kAutoTestFile, kAutoTestRecordSize);
    bool ok = true;
    if (rc == 2 || rc == 3) {
        CloseRecordFile(f);
        rc = OpenOrCreateRecordFileWrite(f, kAutoTestFile, kAutoTestRecordSize);
        if (rc == 0 && f.RecordCount() == 0) {
            // A new file starts with two records ahead of the first one used (number 2), kept
            // cleared: with the account in them, they would stand for it too, never stamped.
            TAutoTestRecord unused;
            ClearAutoTest(unused);
            ok = WriteAt(f, 0, unused) && WriteAt(f, 1, unused);
            number = 2;
        }
    } else if (rc == 0) {
        number = FreeListTake(kAutoTestFreeList);
    }
    if (rc != 0) {
        CloseRecordFile(f);
        number = -1;
        return platform::FileStatus(rc, platform::DataPath(kAutoTestFile), "update open");
    }
    if (number < 0)
        number = static_cast<int32_t>(f.RecordCount());
    record.LastTest = PackedNow();
    ok = ok && WriteAt(f, number, record);
    Status s = Closed(f, ok, "could not be written");
    if (!s.ok())
        number = -1;
    return s;
}

Status DeleteAutoTest(int32_t number) {
    if (number < 0)
        return Status::OK();
    TRecordFile f;
    if (OpenRecordFileWrite(f, kAutoTestFile, kAutoTestRecordSize) != 0) {
        CloseRecordFile(f);
        return Status::OK();
    }
    TAutoTestRecord r;
    // Read for its reserved field only: an unreadable record is cleared all the same.
    (void)ReadAt(f, number, r);
    ClearAutoTest(r);
    if (Status s = Closed(f, WriteAt(f, number, r), "could not be written"); !s.ok())
        return s;
    return FreeListRelease(kAutoTestFreeList, number);
}

int32_t CountAutoTests() {
    TRecordFile f;
    int32_t count = 0;
    if (OpenRecordFileRead(f, kAutoTestFile, kAutoTestRecordSize) == 0)
        count = static_cast<int32_t>(f.RecordCount());
    CloseRecordFile(f);
    return count;
}

Status RenameAutoTestAccount(std::string_view newAccount, int32_t number) {
    if (number < 0)
        return Status::OK();
    TRecordFile f;
    if (OpenRecordFileWrite(f, kAutoTestFile, kAutoTestRecordSize) != 0) {
        CloseRecordFile(f);
        return Status::OK();
    }
    TAutoTestRecord r;
    bool ok = number < f.RecordCount() && ReadAt(f, number, r);
    if (ok) {
        r.Account = newAccount;
        ok = WriteAt(f, number, r);
    }
    return Closed(f, ok, "could not be renamed");
}

void AutoTestNoOp() {}

Status RestampAutoTest(int32_t number) {
    return number < 0 ? Status::OK() : RestampAutoTests({{number, PackedNow()}});
}

TPackedDateTime AutoTestStampNow() {
    return PackedNow();
}

Status RestampAutoTests(const std::map<int32_t, TPackedDateTime>& stamps) {
    if (stamps.empty() || stamps.rbegin()->first < 0)
        return Status::OK();
    TRecordFile f;
    if (int o = OpenRecordFileWrite(f, kAutoTestFile, kAutoTestRecordSize); o != 0) {
        CloseRecordFile(f);
        // No file, or no such record: nothing to restamp.
        if (o == platform::kResultFileNotFound || o == platform::kResultPathNotFound)
            return Status::OK();
        return platform::FileStatus(o, platform::DataPath(kAutoTestFile), "update open");
    }
    const int64_t records = f.RecordCount();
    int r = 0;
    for (auto it = stamps.lower_bound(0); it != stamps.end() && it->first < records && r == 0; ++it) {
        uint8_t bytes[4];
        codec::PutPackedDateTime(bytes, it->second);
        r = platform::WriteAt(f.fd(), int64_t{it->first} * kAutoTestRecordSize + codec::kTestLast, bytes, sizeof bytes);
    }
    const std::string path = f.path();
    const int c = CloseRecordFile(f);
    if (r != 0)
        return platform::FileStatus(r, path, "restamp");
    return c != 0 ? platform::FileStatus(c, path, "close") : Status::OK();
}

int MarkOverdueAutoTests(std::string& lines, TDateRec& today, TTimeRec& now) {
    TRecordFile f;
    if (OpenRecordFileWrite(f, kAutoTestFile, kAutoTestRecordSize) != 0) {
        CloseRecordFile(f);
        return 0;
    }
    // The clock is read once; the overdue time is the real time since the last test, so a clock
    // put forward or back an hour moves no report.
    const int64_t millis = platform::CurrentServices().clock->NowMillis();
    const platform::LocalDateTime local = platform::ToLocal(millis);
    today = TDateRec{static_cast<uint16_t>(local.year), static_cast<uint16_t>(local.month),
                     static_cast<uint16_t>(local.day), static_cast<uint16_t>(local.dayOfWeek)};
    now = TTimeRec{static_cast<uint16_t>(local.hour), static_cast<uint16_t>(local.minute),
                   static_cast<uint16_t>(local.second), static_cast<uint16_t>(local.millisecond)};

    // The lines wait until the file is closed: the intake restamps records of this file itself.
    lines.clear();
    int count = 0;
    const int64_t records = f.RecordCount();
    for (int64_t n = 0; n < records; ++n) {
        TAutoTestRecord r;
        if (!ReadAt(f, n, r))
            break;
        if (r.Account.view().empty())
            continue;
        const int minutes = RealMinutesSince(r.LastTest, millis);
        if (r.Period == 0 && r.Grace == 0)
            continue;
        if (minutes < int(r.Period) + int(r.Grace))
            continue;
        if (r.AlwaysExpected == 0 && !NoAreaDisarmed(r.Account.view()))
            continue;
        r.LastTest = PackDateTime(today, now);
        // The missing test is reported now either way; a restamp that cannot be written only
        // reports it again at the next check.
        (void)WriteAt(f, n, r);
        const int32_t client = FindClientRecord(r.Account.view());
        if (client >= 0 && IsClientInactive(client) != 0)
            continue;
        lines += r.Account.str() + " @at\r";
        ++count;
    }
    CloseRecordFile(f);
    return count;
}

} // namespace korv
