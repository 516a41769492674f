/*
 * Gives each test a data root with a fixed clock, a station name and a station folder, and writes
 * the data files a test starts from. SetUp must run before the other methods. The writers encode
 * whole files, so a second call replaces what the first one wrote. LogInDirectly takes its
 * operator from the security file, so WriteOperators or WriteUsualOperators comes before it.
 */
#include "tests/util/station/StationFixture.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/base/LockFiles.h"
#include "store/text/LangueTable.h"

#include <cstdlib>
#include <filesystem>

namespace korv::test {

void StationFixture::SetUp() {
    TempDataRoot::SetUp();
    // Friday 15 December 2006, 10:30. Event and StackEntry hold the same date, and StackEntry the
    // same time, as constants: change them together.
    clock_.Set(platform::LocalDateTime{2006, 12, 15, 10, 30, 0, 0, 5});
    platform::SetComputerName(std::string_view(kStation));
    station_ = root_ + "/station";
    std::filesystem::create_directories(station_);
    setenv("KORV_STATION_DIR", station_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", station_.c_str(), 1);
    // A value from the environment the tests are run in would otherwise reach the test.
    unsetenv(kDefaultOperatorPasswordSetting);
    LoadLangueAng();
    session_ = Session::Station();
}

// The station name and the variable belong to the process, so they would carry over into the next
// test.
void StationFixture::TearDown() {
    platform::SetComputerName(std::nullopt);
    unsetenv("KORV_STATION_DIR");
    TempDataRoot::TearDown();
}

// Operators fill the slots from 0 in list order, so the list must fit the Operators table. An
// empty password leaves the entry's default one.
void StationFixture::WriteOperators(const std::vector<OperatorSpec>& operators,
                                    const std::vector<std::pair<char, std::vector<int>>>& rights) {
    TSecurityRecord r;
    SetDefaultSecurityRecord(r);
    // The default rights are wiped, so a level has just what `rights` lists.
    for (auto& row : r.Rights)
        row.fill(0);
    for (size_t k = 0; k < operators.size(); ++k) {
        TOperatorEntry& e = r.Operators[k];
        e.InUse = 1;
        e.Name = operators[k].name;
        e.Number = static_cast<int16_t>(operators[k].number);
        e.Level = operators[k].level;
        if (!operators[k].password.empty())
            SetOperatorPassword(e, operators[k].password);
    }
    // Rights count from 1 and levels from 'A': right 3 for level 'B' sets Rights[2][1].
    for (const auto& [level, granted] : rights)
        for (int right : granted)
            r.Rights[static_cast<size_t>(right - 1)][static_cast<size_t>(level - 'A')] = 1;
    ASSERT_TRUE(WriteSecurityFile(r).ok());
}

void StationFixture::WriteConfig(const TCompanyConfig& config) {
    ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, false /*companyFileOnly*/).ok());
}

// Starts from the stored configuration, so settings written earlier by WriteConfig are kept.
void StationFixture::WriteLanguage(uint8_t code) {
    TCompanyConfig config;
    (void)ReadCompanyConfig(kCompanyFile, &config); // the defaults when there is none yet
    config.LanguageCode = code;
    WriteConfig(config);
}

// Chief, level A, has every right; Night, level B, has right 1 alone, for tests of refused
// actions.
void StationFixture::WriteUsualOperators() {
    std::vector<int> all;
    for (int right = 1; right <= kRightCount; ++right)
        all.push_back(right);
    WriteOperators({{1, "Chief", 'A', "secret"}, {2, "Night", 'B', "owl"}}, {{'A', all}, {'B', {1}}});
}

// The file has its full size whatever the list: missing events are written as cleared ones, and
// those past kLastEventCount are dropped.
void StationFixture::WriteLastEvents(const std::vector<TEventRecord>& events) {
    std::string bytes(kLastEventsSize, '\0');
    for (int k = 0; k < kLastEventCount; ++k) {
        TEventRecord e;
        ClearEvent(e);
        if (k < static_cast<int>(events.size()))
            e = events[static_cast<size_t>(k)];
        codec::EncodeEvent(e, reinterpret_cast<uint8_t*>(bytes.data()) + k * kEventRecordSize);
    }
    WriteDataFile("100EVT.DAT", bytes);
}

// Unfilled slots get cleared entries, and entries past kEventStackSlots are dropped.
void StationFixture::WriteStack(const std::vector<TEventStackEntry>& entries) {
    std::string bytes(kEventStackFileSize, '\0');
    for (int k = 0; k < kEventStackSlots; ++k) {
        TEventStackEntry e;
        ClearStackEntry(e);
        if (k < static_cast<int>(entries.size()))
            e = entries[static_cast<size_t>(k)];
        codec::EncodeStackEntry(e, reinterpret_cast<uint8_t*>(bytes.data()) + k * kStackEntrySize);
    }
    WriteDataFile("EVT.STK", bytes);
}

// Unlike EVT.STK this file is as long as its list: three entries give three times kStackEntrySize
// bytes, and no entries an empty file.
void StationFixture::WriteKeptEntries(const std::vector<TEventStackEntry>& entries) {
    std::string bytes(entries.size() * kStackEntrySize, '\0');
    for (size_t k = 0; k < entries.size(); ++k)
        codec::EncodeStackEntry(entries[k], reinterpret_cast<uint8_t*>(bytes.data()) + k * kStackEntrySize);
    WriteDataFile("EVTOVER.STK", bytes);
}

// Reads from record 0 until a read fails, in the period of the clock's current date. If a test
// moves the clock to another period, the earlier events are not returned.
std::vector<TEventRecord> StationFixture::StoredEvents() {
    TDateRec today;
    ReadLocalDate(today);
    const std::string period = MakePeriodName(today);
    std::vector<TEventRecord> out;
    TEventRecord e;
    for (int32_t n = 0; ReadEvent(period, e, n); ++n)
        out.push_back(e);
    return out;
}

// The station's own name is put back before the ASSERT, which returns at once on failure and would
// leave the test running under the other name.
void StationFixture::LockAsOther(std::string_view lockFile, std::string_view key) {
    platform::SetComputerName(std::string_view(kOtherStation));
    const bool taken = AcquireLock(lockFile, key, TLockOwner::Station());
    platform::SetComputerName(std::string_view(kStation));
    ASSERT_TRUE(taken);
}

// Takes the operator's lock and fills the session without asking for a password. `session` is
// changed only after the checks pass; a failed ASSERT leaves this method but not the calling test.
void StationFixture::LogInDirectly(int number, Session& session) {
    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    int index = -1;
    FindOperatorEntry(number, r, index);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(AcquireLock(kUserLockFile, std::to_string(number), TLockOwner{static_cast<int16_t>(number)}));
    session = Session::Station();
    session.op = r.Operators[static_cast<size_t>(index)];
    session.op.InUse = 1;
}

TEventRecord StationFixture::Event(int32_t number, std::string_view account, std::string_view text, uint8_t priority,
                                   int hour, int minute, int second) {
    TEventRecord e;
    ClearEvent(e);
    e.eventNumber = number;
    e.account = account;
    e.text = text;
    e.priority = priority;
    e.date = TDateRec{2006, 12, 15, 5};
    e.time = TTimeRec{static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), static_cast<uint16_t>(second), 0};
    return e;
}

// The client record number is set equal to the event number, so a test that looks up the account
// needs a client with that number.
TEventStackEntry StationFixture::StackEntry(int32_t eventNumber, char priority, int8_t delay, int minutesAgo) {
    TEventStackEntry s;
    s.eventNumber = eventNumber;
    s.clientRecord = eventNumber;
    TDateRec d{2006, 12, 15, 5};
    // Minutes since midnight: 45 minutes ago is 630 - 45 = 585, or 09:45. Keep minutesAgo at 630
    // or less, since the date is not stepped back past midnight.
    const int minutes = 10 * 60 + 30 - minutesAgo;
    TTimeRec t{static_cast<uint16_t>(minutes / 60), static_cast<uint16_t>(minutes % 60), 0, 0};
    s.dateTime = PackDateTime(d, t);
    s.delay = delay;
    s.StackPriority = priority;
    return s;
}

} // namespace korv::test
