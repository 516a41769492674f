/*
 * Builds a small alarm station on the data root and feeds event lines to it. The records that
 * others point at are written first: the cities, the code note and the schedule each give a number
 * or link, which then goes into the account records. Armed states and the memo are written last,
 * by account number. All dates are stepped from the clock's today, so they stay valid whatever
 * date a test sets before the call. Failed writes are reported by EXPECT and the work goes on, so
 * one failure can lead to others further down.
 */
#include "tests/util/station/AlarmStation.h"

#include "store/accounts/SideFiles.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/Cities.h"
#include "store/accounts/CodeNotes.h"
#include "store/accounts/Installers.h"
#include "store/accounts/Schedules.h"
#include "store/base/DateTime.h"
#include "tests/util/Accounts.h"
#include "tests/util/CodeTables.h"

#include <gtest/gtest.h>

#include <memory>

namespace korv::test {

namespace {

// Code() builds the entry and this adds the alarm fields. Without a `note` the link is -1, the
// same value noteLink holds before its note is written.
TCodeEntry AlarmCode(std::string_view pattern, std::string_view description, uint8_t priority,
                     std::string_view procedure, uint8_t type = kCodeTypeNone, int32_t note = -1) {
    TCodeEntry e = Code(pattern, description, type);
    e.Priority = priority;
    e.Procedure1 = procedure;
    e.NoteLink = note;
    return e;
}

// The user code is the first two characters of the name, so "Marie Dupuis" gets "Ma". Names that
// begin alike would share a code.
TUserEntry User(std::string_view name, std::string_view passWord, std::array<std::string_view, 3> phones,
                std::array<std::string_view, 3> titles) {
    TUserEntry u;
    ClearUserEntry(u);
    u.UserName = name;
    u.Passcard = passWord;
    u.UserCode = name.substr(0, 2);
    u.UserPhone1 = phones[0];
    u.UserPhone2 = phones[1];
    u.UserPhone3 = phones[2];
    u.PhoneTitle1 = titles[0];
    u.PhoneTitle2 = titles[1];
    u.PhoneTitle3 = titles[2];
    return u;
}

// Returns the number the city got, or -1 if the write set none. A list shorter than three leaves
// the other numbers empty, so {} means no telephone for that service.
int32_t WriteCityRecord(std::string_view name, std::array<std::string_view, 3> police,
                        std::array<std::string_view, 3> fire, std::array<std::string_view, 3> ambulance) {
    TCityRecord c;
    ClearCity(c);
    c.CityName = name;
    c.PolicePhone1 = police[0];
    c.PolicePhone2 = police[1];
    c.PolicePhone3 = police[2];
    c.FirePhone1 = fire[0];
    c.FirePhone2 = fire[1];
    c.FirePhone3 = fire[2];
    c.AmbulancePhone1 = ambulance[0];
    c.AmbulancePhone2 = ambulance[1];
    c.AmbulancePhone3 = ambulance[2];
    int32_t at = -1;
    EXPECT_TRUE(WriteCity(c, -1, &at).ok());
    return at;
}

} // namespace

// The function returns a value, so the checks are EXPECT: a gtest ASSERT can stand only in a
// function returning void.
AlarmStation WriteAlarmStation(const TCompanyConfig& config) {
    AlarmStation station;
    TDateRec today, yesterday, nextWeek, nextMonth;
    ReadLocalDate(today);
    // The copies are taken before any stepping, so each date counts from today and not from the
    // one before it.
    yesterday = nextWeek = nextMonth = today;
    StepDateBack(yesterday, 1);
    StepDateForward(nextWeek, 7);
    StepDateForward(nextMonth, 30);

    const int32_t montreal = WriteCityRecord("Montreal", {"911", "514-280-2222", "514-280-3333"}, {"514-872-3800"},
                                             {"514-287-9911", "", "514-555-0300"});
    const int32_t laval = WriteCityRecord("Laval", {"", "450-662-4444", ""}, {}, {});

    TInstallerRecord installer;
    ClearInstaller(installer);
    // The same number goes into ClientInstaller of account 1234 below; change both together.
    installer.InstallerNumber = 0;
    installer.InstallerName = "Alarmes Nord Inc";
    installer.InstallerPhone1 = "450-555-0199";
    installer.InstallerPhone2 = "450-555-0198";
    EXPECT_TRUE(WriteInstaller(installer, false).ok());

    TCodeNote note;
    ClearCodeNote(note);
    note.Account = "1234";
    note.CodePattern = "E110";
    note.NoteLines[0] = "Call the fire department first";
    // Index 1 is left out on purpose of a gap between two texts, and index 7 is the eighth line,
    // as its text says.
    note.NoteLines[2] = "Gas valve in the basement";
    note.NoteLines[7] = "Line eight is never shown";
    // The range runs from one day before today to 30 days after it, so the note is in force today
    // and for tests that move the clock a little.
    note.NoteBegin = yesterday;
    note.NoteEnd = nextMonth;
    int32_t noteLink = -1;
    EXPECT_TRUE(WriteCodeNote(noteLink, note).ok());

    TScheduleRecord schedule;
    ClearSchedule(schedule, config);
    schedule.Account = "1234";
    for (auto& day : schedule.Days) {
        // Times are written as hours times 100 plus minutes: 800 is 08:00 and 1730 is 17:30.
        day.Opening.Time[0] = 800;
        day.Closing.Time[0] = 1730;
    }
    // Weekdays count from Sunday as 0, so 5 is Friday. Time[1] is the second period, and the other
    // days keep what ClearSchedule put there.
    schedule.Days[5].Opening.Time[1] = 1900;
    schedule.Days[5].Closing.Time[1] = 2100;
    schedule.Enabled[0] = schedule.InForce[0] = 1;
    schedule.Enabled[1] = schedule.InForce[1] = 1;
    int32_t scheduleLink = -1;
    EXPECT_TRUE(WriteSchedule(scheduleLink, schedule).ok());

    auto hardware = std::make_unique<TClientRecord>();
    hardware->Account = "1234";
    TUserEntry absent = User("Absent Person", "away", {"514-555-0131", "", ""}, {"Home", "", ""});
    // Today lies inside the absence: with today at 6 May it runs from 5 May to 13 May.
    absent.AbsenceBegin = yesterday;
    absent.AbsenceEnd = nextWeek;
    // The number before each list is the partition. E130 stands in both 0 and 3 with its own text
    // and priority, so a test can tell which partition's table was used. The tables go in before
    // SaveClientNumber, so that what SaveTables sets in the record is saved with it.
    SaveTables(*hardware,
               {{0,
                 {AlarmCode("E110", "Fire alarm zone 3", 1, "0236", kCodeTypeNone, noteLink),
                  AlarmCode("E130", "Burglary", 2, "016789"), AlarmCode("O1", "Opening", 5, "0", kCodeTypeOpening)}},
                {3, {AlarmCode("E130", "Shop burglary", 3, "0")}}},
               {{0,
                 {User("Marie Dupuis", "rose-12", {"514-555-0111", "", "514-555-0113"}, {"Home", "", "Cell"}),
                  User("Jean Roy", "lune", {"514 555 0121", "514-555-0122", ""}, {"Office", "Cell", ""}), absent}}});
    hardware->ClientName = "Dupuis Hardware";
    hardware->ClientAddress1 = "1200 Sainte-Catherine West";
    hardware->ClientAddress3 = "Suite 4";
    hardware->CityNumber = static_cast<int16_t>(montreal);
    hardware->ClientInstaller = 0;
    hardware->SecurityPhone = "BLUEBIRD";
    hardware->PermanentMemo[0] = "Keys: neighbour at no. 1202";
    // The last value is the weekday: 14 March 2019 was a Thursday, 4.
    hardware->InstallationDate = TDateRec{2019, 3, 14, 4};
    hardware->InstallationInfo[0] = "Panel in the back store";
    hardware->TransmitterPhone = "514-555-0177";
    hardware->Partitions[0].PartitionPhone1 = "514-555-0100";
    hardware->Partitions[0].PartitionPhone2 = "514-555-0101";
    hardware->Partitions[0].ScheduleLink = scheduleLink;
    hardware->Partitions[3].PartitionName = "Shop";
    hardware->Partitions[3].PartitionPhone1 = "514-555-0333";
    station.hardware = SaveClientNumber(*hardware);

    auto bakery = std::make_unique<TClientRecord>();
    bakery->Account = "5678";
    SaveTables(*bakery, {{0, {AlarmCode("E130", "Burglary", 2, "6*1234,6")}}},
               {{0, {User("Paul Roy", "pain", {"514-555-0555", "", ""}, {"Shop", "", ""})}}});
    bakery->ClientName = "Boulangerie Roy";
    bakery->CityNumber = static_cast<int16_t>(laval);
    station.bakery = SaveClientNumber(*bakery);

    // This account gets no city, telephone or responsible here, just a name and one code.
    auto corner = std::make_unique<TClientRecord>();
    corner->Account = "42";
    SaveTables(*corner, {{0, {AlarmCode("E130", "Burglary", 5, "0")}}});
    corner->ClientName = "Corner Store";
    station.corner = SaveClientNumber(*corner);

    TTimeRec now;
    ReadLocalTime(now);
    // One account thus has an armed and a disarmed partition at the same moment.
    EXPECT_TRUE(SetAreaArmed("1234", 0, today, now).ok());
    EXPECT_TRUE(SetAreaDisarmed("1234", 3, today, now).ok());

    TClientNote memo;
    ClearClientNote(memo);
    memo.Lines[0] = "Owner away until the end of the month";
    memo.Lines[1] = "Call Jean Roy first";
    TDateRec memoEnd = today;
    // No month is longer than 31 days, so the memo ends after the current month: 1 May gives 1
    // June, where 30 days would give 31 May.
    StepDateForward(memoEnd, 31);
    EXPECT_TRUE(WriteClientNote("1234", memo, memoEnd, "Chief").ok());
    return station;
}

// The time parts are cast to unsigned 16-bit values without a check, so pass them in range. The
// date is read from the clock at each call.
TIntakeReport InjectAt(const TIntakeContext& intake, std::string_view line, int hour, int minute, int second) {
    TDateRec today;
    ReadLocalDate(today);
    const TTimeRec time{static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), static_cast<uint16_t>(second), 0};
    TIntakeReport r;
    InjectEvents(intake, today, time, std::string(line) + "\r", {}, &r);
    return r;
}

} // namespace korv::test
