// Test signals: an alarm panel proves that it and its line work by sending a test at a fixed period.
// Each test received restamps the account's record; CheckAutoTests reports every account whose
// test is overdue.
//
// TAutoTestRecord (22 bytes, little-endian), the records of \KORV\AUTOTEST.DAT, linked from the
// client record's TestSignalLink:
//   off  size  type      field           ClearAutoTest
//   0    11    str[10]   Account         ""
//   11   4     u32       LastTest        -1   packed date-time of the last test or restamp
//   15   2     u16       Period          1440 minutes between tests
//   17   2     u16       Reserved17      (left as it is)
//   19   2     u16       Grace           60   minutes allowed beyond the period
//   21   1     u8        AlwaysExpected  1    0: reported only while no partition is disarmed
//
// Released record numbers go to \KORV\AUTOTEST.FL. No lock.
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/base/ShortString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace korv {

inline constexpr std::string_view kAutoTestFile = "\\KORV\\AUTOTEST.DAT";
inline constexpr std::string_view kAutoTestFreeList = "\\KORV\\AUTOTEST.FL";
inline constexpr int kAutoTestRecordSize = 22;

struct TAutoTestRecord {
    ShortString<10> Account;
    TPackedDateTime LastTest = 0xFFFFFFFFu;
    uint16_t Period = 1440;
    uint16_t Reserved17 = 0;
    uint16_t Grace = 60;
    uint8_t AlwaysExpected = 1;
    bool operator==(const TAutoTestRecord&) const = default;
};

namespace codec {
inline constexpr int kTestAccount = 0, kTestLast = 11, kTestPeriod = 15, kTestReserved17 = 17, kTestGrace = 19,
                     kTestAlways = 21;
static_assert(kTestAlways + 1 == kAutoTestRecordSize);
void EncodeAutoTest(const TAutoTestRecord& r, uint8_t* out);
TAutoTestRecord DecodeAutoTest(const uint8_t* in);
} // namespace codec

// The cleared values (the reserved field is left as it is).
void ClearAutoTest(TAutoTestRecord& record);
// Clears the record, then reads it when the number is not -1 and lies within the file. True when read.
bool ReadAutoTest(TAutoTestRecord& record, int32_t number);
// Nothing for -1; a missing file is created and the record goes to number 0.
[[nodiscard]] Status WriteAutoTest(const TAutoTestRecord& record, int32_t& number);
// Reads the record at the number and writes it back as `change` leaves it, under one update open, so
// that a stamp the intake wrote meanwhile is kept; a record not in the file (or no file) starts from
// the cleared values. `written` (when given) receives what was written. Nothing for a negative number.
[[nodiscard]] Status UpdateAutoTest(int32_t number, const std::function<void(TAutoTestRecord&)>& change,
                                    TAutoTestRecord* written = nullptr);
// A new record stamped now: in a new file after two unchanged copies (number 2), else at a number
// from AUTOTEST.FL or appended. `number` is -1 when it could not be stored.
[[nodiscard]] Status AddAutoTest(TAutoTestRecord record, int32_t& number);
// Resets the record at the number to the cleared values and releases the number into AUTOTEST.FL.
[[nodiscard]] Status DeleteAutoTest(int32_t number);
// Record count of AUTOTEST.DAT; 0 when it cannot be opened.
int32_t CountAutoTests();
// Sets the account of the record at the number.
[[nodiscard]] Status RenameAutoTestAccount(std::string_view newAccount, int32_t number);
// Called once while an account number is changed; does nothing.
void AutoTestNoOp();
// A test signal arrived: the record's last test becomes now, when the number lies within the file.
// Fails when the record could not be written (the test would then be reported missing later).
[[nodiscard]] Status RestampAutoTest(int32_t number);
// The stamp RestampAutoTest gives: the local date and time now.
TPackedDateTime AutoTestStampNow();
// RestampAutoTest for many records under one update open (a batch of lines restamps each record
// once, with its last test): each record's last test becomes its stamp. Only the stamp's bytes are
// written; numbers that are negative or outside the file are left.
[[nodiscard]] Status RestampAutoTests(const std::map<int32_t, TPackedDateTime>& stamps);

// The marking of the overdue check (CheckAutoTests, SupervisionChecks.h): each record with an
// account whose last test is period + grace minutes of real time old or more (never when both are
// 0; across a clock change the minutes the clock skipped or repeated are not counted), and whose
// account is not required to be armed or has no disarmed partition, is restamped, and `lines`
// receives one line of the account and " @at" per such record of an active account; `today` and
// `now` the moment the check ran. Returns the number of lines.
int MarkOverdueAutoTests(std::string& lines, TDateRec& today, TTimeRec& now);

} // namespace korv
