// The SMS queue of a month: "sms.stk" (written SMS.STK, as every data file) in the event's period
// folder, to which the receiver appends one record per SMS notice and which a resident SMS sender
// outside this system reads and sends.
//
// TSmsQueueRecord (191 bytes, little-endian; str[n] = length byte + n bytes):
//   off  size  type      field
//   0    4     i32       Status       -1 = to be sent (the only value the receiver writes)
//   4    4     i32       EventNumber  record number of the event in its period
//   8    61    str[60]   Telephone    the dialling prefix, when set, and the contact's number
//   69   111   str[110]  Text         the account, a blank and the event text
//   180  11    str[10]   Period       name of the period the event is filed in
#pragma once

#include "platform/Status.h"
#include "store/base/ShortString.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kSmsQueueRecordSize = 191;
inline constexpr std::string_view kSmsQueueFile = "sms.stk";
inline constexpr int32_t kSmsToBeSent = -1;

struct TSmsQueueRecord {
    int32_t Status = kSmsToBeSent;
    int32_t EventNumber = -1;
    ShortString<60> Telephone;
    ShortString<110> Text;
    ShortString<10> Period;

    bool operator==(const TSmsQueueRecord&) const = default;
};

namespace codec {

inline constexpr int kSmsStatus = 0, kSmsEventNumber = 4, kSmsTelephone = 8, kSmsText = 69, kSmsPeriod = 180;
static_assert(kSmsPeriod + 11 == kSmsQueueRecordSize, "TSmsQueueRecord is 191 bytes");

// REQUIRES: 191 bytes.
void EncodeSmsQueueRecord(const TSmsQueueRecord& r, uint8_t* out);
TSmsQueueRecord DecodeSmsQueueRecord(const uint8_t* in);

} // namespace codec

// Appends `r` after the last whole record of the queue of `period`, creating the file when it is
// missing. Waits while another program holds the file for update (as far as the caller's wait limits
// allow: a file still busy then is an IOError naming it). A missing period folder is NotFound.
[[nodiscard]] Status AppendSmsQueueRecord(const TSmsQueueRecord& r, std::string_view period);
// Appends `r` unless one of the queue's last records is `r` already (it was appended by a program
// killed before it could note so).
[[nodiscard]] Status AppendSmsQueueRecordOnce(const TSmsQueueRecord& r, std::string_view period);

} // namespace korv
