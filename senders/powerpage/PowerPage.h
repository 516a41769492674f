// The paging library: one call sends one page. It stands in for the outside paging library of the
// pager sender with the same fourteen arguments and result.
//
// Every argument is the address of a NUL-ended 8-bit string. Arguments 9 and 10 are buffers of the
// caller, written here: at most 20 and 100 characters and a NUL.
//
//   #   alphanumeric page                      numeric page
//   1   "TAPI": the configured modem           "TAPI"
//   2   line speed ("1200", "B1200"; empty: 1200)  "B2400"
//   3   not used (empty)                       not used (empty)
//   4   not used (empty)                       not used (empty)
//   5   the paging centre's number             "#": marks the numeric page
//   6   the pager's identifier                 the pager's number
//   7   not used ("500")                       seconds to wait after dialling (empty: 0; at most 60)
//   8   the message                            the digits to key in ("1234*2143")
//   9   out: the centre's last message         out: the modem's answer
//   10  out: why the page failed               out: why the page failed
//   11  not used (empty)                       the key that ends the digits ("#"; empty: none)
//   12-14  not used ("", "", "Y")              not used ("#", "#", "Y#")
//
// Result: 0 when the page was sent; otherwise not 0 and argument 10 says why:
//   1  no back end is configured, or its setting is malformed
//   2  the arguments do not make a page (a number that is not 1 to 20 digits, * and #, ...)
//   3  the page did not get through (the modem, the line, the paging centre)
// Never 0 without a page sent or recorded.
//
// The back end is the setting KORV_PAGER_BACKEND:
//   modem:PORT   pages through the modem on PORT (COM1..COM16 through the port map, or a device
//                path): an alphanumeric page by TAP, 7 data bits and even parity at the line speed;
//                a numeric page dialled with ATDT<number>; and, after the wait, the digits as
//                touch tones (ATDT<digits><key>;), then ATH0
//   record:FILE  appends the fourteen arguments to FILE and counts the page as sent (for tests)
#pragma once

#include <cstdint>

namespace korv::senders {

inline constexpr char kPagerBackendSetting[] = "KORV_PAGER_BACKEND";
inline constexpr int kPowerPageAnswerSize = 21;
inline constexpr int kPowerPageErrorSize = 101;

enum PowerPageResult : int32_t {
    kPageSent = 0,
    kPageNotConfigured = 1,
    kPageBadArguments = 2,
    kPageNotThrough = 3,
};

// REQUIRES: every argument non-null and NUL-ended; `answer` holds 21 bytes and `error` 101.
int32_t PowerPage(const char* connection, const char* speed, const char* arg3, const char* arg4, const char* arg5,
                  const char* arg6, const char* arg7, const char* message, char* answer, char* error, const char* arg11,
                  const char* arg12, const char* arg13, const char* arg14);

} // namespace korv::senders
