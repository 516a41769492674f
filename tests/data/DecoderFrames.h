// Receiver frames that several tests use: the decoder tables, the decode step and kvdecode. Each
// frame is given without its DC4 terminator. The decoder fuzzing takes these as seeds too.
#pragma once

#include <string>

namespace korv::test::frames {

inline const std::string kDc4 = "\x14";

// The DC4 receivers (models 5, 6, 7, 18, 21), receiver 1, line 01, account 1234:
// a Contact ID message (event E130, group 01, zone 005),
inline const std::string kSurgardContactId = "501118 1234E13001005";
// a type 1 message of code E13 whose character 16 names partition 3,
inline const std::string kSurgardType1Partition3 = "1011   1234 E13 3";
// a type 7 message of code E130 with zone 01,
inline const std::string kSurgardType7 = "7011 1234 E130 01";
// a SIA block (function N, event BA, zone 001),
inline const std::string kSurgardSiaBlock = "S011[#1234|NBA001]";
// and the receiver's heartbeat, which gives no event.
inline const std::string kSurgardHeartbeat = "1011           @    ";

} // namespace korv::test::frames
