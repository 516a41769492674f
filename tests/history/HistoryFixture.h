// A station for the history tests: the console's station fixture at 10 April 2006, 10:00, with the
// installation "Northwind Central", helpers that store accounts, events, comments and actions through
// the store, and the three-month station the expected report files describe:
//
//   accounts  99 "Corner Pharmacy" (accounting AC099, no installer),
//             101 "Dupont Bakery" (AC101) and 102 "Lemieux Garage" (AC102), installer 0
//             "Alarmtech Installations"
//   200601  0 101 Thu 05 08:15 "    130 > Burglary zone 3" untyped, priority 1, partition 0, a comment
//             ("Police sent", "", "Owner on site"), actions 09:00 op 1 "Called owner" / "no answer"
//             and 09:05 op 2 "Called police" / "unit 12"
//           1 102 Thu 05 09:30 "    401 > Opening {user 3}" type 4, partition 1
//           2 101 Thu 05 17:45 "    402 > Closing" type 5, partition 0
//           3 99  Fri 20 11:00 "     99 > Test" type 2
//           4 101 Sat 21 12:00 "    130 > Burglary zone 3" untyped, priority 1, partition 1, a delay mark
//   200602  0 101 Thu 02 10:00 "    150 > Fire" untyped, priority 1, partition 2, action 10:02 op 1
//             "Called fire dept" without comment
//           1 102 Tue 14 23:10 "    402 > Closing" type 5, partition 1
//   200603  0 101 Wed 01 07:00 "    401 > Opening" type 4
//           1 102 Fri 03 06:30 "    401 > Opening" type 4, partition 1
#pragma once

#include "history/HistoryReport.h"
#include "store/events/EventRecord.h"
#include "tests/util/station/StationFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace korv::test {

struct FixtureEvent {
    FixtureEvent(std::string account_, int year_, int month_, int day_, int hour_, int minute_, std::string text_,
                 uint8_t type_ = kEventNone, uint8_t priority_ = 0, uint8_t partition_ = 0,
                 std::vector<std::string> comment_ = {})
        : account(std::move(account_)), year(year_), month(month_), day(day_), hour(hour_), minute(minute_),
          text(std::move(text_)), type(type_), priority(priority_), partition(partition_),
          comment(std::move(comment_)) {}

    std::string account;
    int year, month, day, hour, minute;
    std::string text;
    uint8_t type;
    uint8_t priority;
    uint8_t partition;
    std::vector<std::string> comment; // lines; empty: no comment
    bool delayMark = false;
    int8_t ticket = -1;
    bool emergencyDialled = false;
};

class HistoryFixture : public StationFixture {
protected:
    void SetUp() override;

    // Saves an account; its record number.
    int32_t AddAccount(const std::string& account, const std::string& name, const std::string& accounting = {},
                       int16_t installer = -1);
    // Stores the event in its month (the account's activity marked); its event number.
    int32_t StoreEvent(const FixtureEvent& event);
    // Appends an action of an event of `period`.
    void AddActionTo(const std::string& period, int32_t eventNumber, const std::string& account, int hour, int minute,
                     int16_t op, const std::string& text, const std::string& comment);
    // The station described above.
    void BuildThreeMonths();
    // A month of `count` events of `account` written straight into its files, spread in order over its
    // first 28 days, listed in PERIOD.INX: the long reports.
    void WriteBulkMonth(int year, int month, const std::string& account, int count);
    // The same, event n of account accountOf(n).
    void WriteBulkMonth(int year, int month, const std::function<std::string(int)>& accountOf, int count);

    // A request over the three months (2006/01/01 00:00 to 2006/03/31 23:59, accounts 0 to 102).
    static THistoryRequest ThreeMonths(THistoryKind kind);
    // Runs the report into the station operator's report file and gives the file's bytes.
    std::string RunReport(const THistoryRequest& request, THistoryStats* stats = nullptr,
                          const Session* session = nullptr);
    // The same, with `context` for its hook and its cancel.
    std::string RunReport(const THistoryRequest& request, ReportContext& context, THistoryStats* stats = nullptr,
                          const Session* session = nullptr);

    // The paragraphs of a report file ("\page" for a page mark), unescaped; fails the test when the
    // file is not a well-formed report.
    static std::vector<std::string> ReportLines(const std::string& rtf);
    // The report file bytes of an expected report kept as text: one paragraph a line, "\page" a page mark.
    static std::string ExpectedReport(const std::string& goldenName);

    std::vector<int32_t> clientRecords_;
};

} // namespace korv::test
