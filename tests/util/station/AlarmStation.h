// The alarm screen's fixture station, written on the data root of the running test at the clock's
// date (schedules, note dates and absences follow the clock):
//
//   city 0 "Montreal": police 911, 514-280-2222, 514-280-3333; fire 514-872-3800; emergency
//     514-287-9911 and 514-555-0300 (third)
//   city 1 "Laval": only the second police number, 450-662-4444
//   installer 0 "Alarmes Nord Inc", 450-555-0199 / 450-555-0198
//   account 1234 "Dupuis Hardware", 1200 Sainte-Catherine West, Suite 4, city 0, installer 0,
//     security word BLUEBIRD, note line "Keys: neighbour at no. 1202", transmitter 514-555-0177;
//     partition 0: telephones 514-555-0100 and 514-555-0101, office hours 08:00-17:30 every day
//       (period 1) and 19:00-21:00 on Fridays (period 2), responsibles
//         1 Marie Dupuis (pass word "rose-12"): 514-555-0111 Home, -, 514-555-0113 Cell
//         2 Jean Roy (pass word "lune"): 514 555 0121 Office, 514-555-0122 Cell
//         3 Absent Person (absent from yesterday to next week): 514-555-0131
//       codes E110 "Fire alarm zone 3" priority 1, procedure "0236", its code note valid today;
//             E130 "Burglary" priority 2, procedure "016789";
//             O1 "Opening" (opening) priority 5, procedure "0"
//     partition 3: telephone 514-555-0333, code E130 "Shop burglary" priority 3, procedure "0"
//     partition 0 armed, partition 3 disarmed; a memo note by "Chief" ending next month
//   account 5678 "Boulangerie Roy", city 1: responsible Paul Roy 514-555-0555; code E130
//     "Burglary" priority 2, procedure "6*1234,6"
//   account 42 "Corner Store": code E130 "Burglary" priority 5, procedure "0"
#pragma once

#include "store/config/Config.h"
#include "store/intake/EventIntake.h"

#include <cstdint>
#include <string_view>

namespace korv::test {

struct AlarmStation {
    int32_t hardware = -1; // client record numbers
    int32_t bakery = -1;
    int32_t corner = -1;
};

AlarmStation WriteAlarmStation(const TCompanyConfig& config);

// Injects one event line (a CR is added) dated today at hh:mm:ss through the intake.
TIntakeReport InjectAt(const TIntakeContext& intake, std::string_view line, int hour, int minute, int second = 0);

} // namespace korv::test
