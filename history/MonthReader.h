// The months of the event database as one report reads them.
//
// A report walks the same months many times (once per account, once per partition pass); the store's
// routines open a file per record and scan a month's whole index per account or per event. Here the
// month files are read through one TMonthFiles (store/events), which keeps each month's files open.
// The answers are those of FindAccountEvents, ReadEvent, FindEventActions and ReadComment. Nothing is
// locked and nothing is waited for: a report only reads, and a month written meanwhile is read as far
// as it goes (an index entry beyond the last action or event belongs to none).
//
// What a reader holds stays near `heldBudget` over all months, whatever their size (a month may pass
// its share by a quarter, and an account's own list is kept whole however long): the indexes are read
// in blocks and only a window of them is kept. While a month is asked about one account only, its
// account window lists that account alone; a second account means a walk over accounts, and the window
// lists the accounts from the one asked onward, each whole, as many as the month's share of the budget
// holds with their events and actions. The events of the window, with their actions and comments once
// those have been asked for, are read in sweeps (one read over records close together) and held. An
// action asked outside the window is listed with those of the events after it in record order (a walk
// in time order). What is not held is read when asked.
//
// Every answer is a Status: a file that cannot be opened or read is told, never taken for an empty
// one; the outputs then hold what could be read.
//
// One reader serves one report on one thread.
#pragma once

#include "platform/Status.h"
#include "store/events/EventRecord.h"
#include "store/events/MonthFiles.h"
#include "store/events/OperatorActions.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class TMonthReader {
public:
    // `heldBudget`: the bytes the reader holds of the months' indexes and records, over all months.
    explicit TMonthReader(int64_t heldBudget = kHeldBudget);
    ~TMonthReader();
    TMonthReader(const TMonthReader&) = delete;
    TMonthReader& operator=(const TMonthReader&) = delete;

    static constexpr int64_t kHeldBudget = int64_t{64} << 20;

    // The account's event numbers in the month in record order (the EVENT.MDX entries equal to the
    // account cut to 10 bytes) in `*events`, empty when none. Valid until the next AccountEvents or
    // ReadActions.
    Status AccountEvents(std::string_view period, std::string_view account, const std::vector<int32_t>** events);

    // The event at `number` (cleared when it is not read); NotFound outside the file.
    Status ReadEvent(std::string_view period, int32_t number, TEventRecord* event);
    // Up to `max` events from record `first` (fewer at the end of the file, none past it).
    Status ReadEvents(std::string_view period, int64_t first, int max, std::vector<TEventRecord>* events);
    // Events stored in the month.
    Status EventCount(std::string_view period, int64_t* count);

    // As FindEventActions: actions[0] a cleared action, then the event's actions in the order they
    // were appended, their comments without leading blanks; the cleared one alone when it has none.
    Status ReadActions(std::string_view period, int32_t eventNumber, std::vector<TActionRecord>* actions);

    // As ReadComment: a cleared block, then the stored one; NotFound when the record does not exist.
    Status ReadComment(std::string_view period, int32_t recordNumber, TCommentBlock* comment);

    // Bytes read from the month files so far.
    int64_t bytesRead() const { return files_.bytesRead(); }

private:
    struct Month;
    Month& Get(std::string_view period);
    // EVENT.MDC's record count, looked at again only when `needed` is past the one last seen.
    Status Count(Month& m, int64_t needed, int64_t* count);
    // Record `number` of EVENT.MDC or DEMA.MDC: from the records held, else read into `buf`.
    Status Record(Month& m, TMonthFiles::MonthFile which, int64_t number, uint8_t* buf, const uint8_t** record);
    int64_t Share() const;
    void MakeRoom(const Month& m);
    Status ScanAccountIndex(Month& m, const std::string& key, bool only, int64_t room, int64_t perEntry);
    // Keeps some of the wanted events (sorted) and their numbers of actions, in place.
    using ChooseEvents = std::function<void(std::vector<int32_t>& wanted, std::vector<int32_t>& counts)>;
    static ChooseEvents FirstWithin(int64_t room);
    Status ScanActionIndex(Month& m, std::vector<int32_t> wanted, const ChooseEvents& choose);
    void TrimAccounts(Month& m, int64_t room, std::vector<int32_t>& wanted, std::vector<int32_t>& counts);
    Status HoldActionRecords(Month& m, int64_t room);
    Status HoldFrom(Month& m, const std::string& key);
    Status HoldActions(Month& m, int32_t eventNumber);
    struct Held;
    Status Sweep(Month& m, TMonthFiles::MonthFile which, const std::vector<int32_t>& wanted, Held& held);

    TMonthFiles files_;
    std::map<std::string, std::unique_ptr<Month>, std::less<>> months_;
    int64_t heldBudget_;
    int windowMonths_ = 0; // months that have held a window, sharing the budget
    const std::vector<int32_t> none_;
};

} // namespace korv
