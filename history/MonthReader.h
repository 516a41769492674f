// The months of the event database as one report reads them.
//
// A report walks the same months many times (once per account, once per partition pass); the store's
// routines open a file per record and scan a month's whole index per account or per event. Here a
// month's files are opened once, on first use, and kept open (the least recently used are closed past
// kOpenMonths). The answers are those of FindAccountEvents, ReadEvent, FindEventActions and
// ReadComment. Nothing is locked and nothing is waited for: a report only reads, and a month written
// meanwhile is read as far as it goes (an index entry beyond the last action or event belongs to none).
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
// One reader serves one report on one thread.
#pragma once

#include "store/events/EventRecord.h"
#include "store/events/OperatorActions.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class TRecordFile;

class TMonthReader {
public:
    // `heldBudget`: the bytes the reader holds of the months' indexes and records, over all months.
    explicit TMonthReader(int64_t heldBudget = kHeldBudget);
    ~TMonthReader();
    TMonthReader(const TMonthReader&) = delete;
    TMonthReader& operator=(const TMonthReader&) = delete;

    // Months whose files stay open at once.
    static constexpr size_t kOpenMonths = 32;
    static constexpr int64_t kHeldBudget = int64_t{64} << 20;

    // The account's event numbers in the month in record order (the EVENT.MDX entries equal to the
    // account cut to 10 bytes); empty when none or the month cannot be read. Valid until the next
    // AccountEvents or ReadActions.
    const std::vector<int32_t>& AccountEvents(std::string_view period, std::string_view account);

    // The event at `number`; false (event cleared) outside the file or when it cannot be read.
    bool ReadEvent(std::string_view period, int32_t number, TEventRecord& event);
    // Up to `max` events from record `first` into `events` (resized to the number read).
    void ReadEvents(std::string_view period, int64_t first, int max, std::vector<TEventRecord>& events);
    // Events stored in the month (0 when it cannot be opened).
    int64_t EventCount(std::string_view period);

    // As FindEventActions: actions[0] a cleared action, then the event's actions in the order they
    // were appended, their comments without leading blanks. False when the event has none.
    bool ReadActions(std::string_view period, int32_t eventNumber, std::vector<TActionRecord>& actions);

    // As ReadComment: a cleared block, then the stored one when the record exists.
    void ReadComment(std::string_view period, int32_t recordNumber, TCommentBlock& comment);

    // Bytes read from the month files so far.
    int64_t bytesRead() const { return bytesRead_; }

private:
    struct Month;
    Month& Get(std::string_view period);
    int64_t Count(Month& m, TRecordFile& f, int64_t needed);
    // Record `number` of file `which` (EVENT.MDC or DEMA.MDC): from the records held, else read into
    // `buf`; nullptr when it cannot be read.
    const uint8_t* Record(Month& m, int which, int64_t number, uint8_t* buf);
    TRecordFile* Open(Month& m, int which);
    int64_t Share() const;
    void MakeRoom(const Month& m);
    void ScanAccountIndex(Month& m, const std::string& key, bool only, int64_t room, int64_t perEntry);
    // Keeps some of the wanted events (sorted) and their numbers of actions, in place.
    using ChooseEvents = std::function<void(std::vector<int32_t>& wanted, std::vector<int32_t>& counts)>;
    static ChooseEvents FirstWithin(int64_t room);
    void ScanActionIndex(Month& m, std::vector<int32_t> wanted, const ChooseEvents& choose);
    void TrimAccounts(Month& m, int64_t room, std::vector<int32_t>& wanted, std::vector<int32_t>& counts);
    void HoldActionRecords(Month& m, int64_t room);
    void HoldFrom(Month& m, const std::string& key);
    void HoldActions(Month& m, int32_t eventNumber);
    void Sweep(Month& m, int which, const std::vector<int32_t>& wanted, std::vector<int32_t>& numbers,
               std::vector<uint8_t>& bytes);

    std::map<std::string, std::unique_ptr<Month>, std::less<>> months_;
    std::list<Month*> openOrder_; // most recently used first
    int64_t bytesRead_ = 0;
    int64_t heldBudget_;
    int windowMonths_ = 0; // months that have held a window, sharing the budget
    const std::vector<int32_t> none_;
};

} // namespace korv
