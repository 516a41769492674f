// The month files as a reader that walks them many times reads them: each month's files opened once,
// on first use, and kept open (the least recently used months are closed past kOpenMonths); records
// read in blocks of the caller's size and in sweeps over a window of wanted records. Nothing is
// locked and nothing is waited for: a month written meanwhile is read as far as it goes.
//
// What a read holds is bounded by what the caller asks: a block of `n` records, or a sweep's window
// (read kSweepRecords at most at a time). The caller keeps what it wants to hold.
//
// One reader serves one thread.
#pragma once

#include "platform/Status.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class TRecordFile;

class TMonthFiles {
public:
    enum MonthFile { kEvents, kAccounts, kComments, kActions, kActionEvents, kFileCount };

    TMonthFiles();
    ~TMonthFiles();
    TMonthFiles(const TMonthFiles&) = delete;
    TMonthFiles& operator=(const TMonthFiles&) = delete;

    // Months whose files stay open at once.
    static constexpr size_t kOpenMonths = 32;
    // More entries than any month holds: a file beyond it is damaged (a runaway or sparse file).
    static constexpr int64_t kMaxRecords = int64_t{1} << 24;
    // A sweep reads through up to kSweepGap records between two wanted ones rather than seeking past
    // them, and kSweepRecords records at most in one read.
    static constexpr int32_t kSweepGap = 48;
    static constexpr int32_t kSweepRecords = 4096;

    static int RecordSize(MonthFile which);

    // The records the file holds now. NotFound (or the open's error) when it cannot be opened, which
    // is remembered: the file is not tried again. Corruption past kMaxRecords.
    Status Count(std::string_view period, MonthFile which, int64_t* count);

    // Records first .. first + n - 1 into `out` (n * RecordSize bytes). IOError when they cannot be
    // read (a short read at the end included).
    Status Read(std::string_view period, MonthFile which, int64_t first, int n, uint8_t* out);

    // The wanted records (sorted, distinct) below `count` in sweeps, appended to `numbers` and their
    // bytes in order to `bytes`. A sweep that cannot be read is left out and the first such error
    // returned; the records of the other sweeps are still appended.
    Status Sweep(std::string_view period, MonthFile which, const std::vector<int32_t>& wanted, int64_t count,
                 std::vector<int32_t>* numbers, std::vector<uint8_t>* bytes);

    // Bytes read from the month files so far.
    int64_t bytesRead() const { return bytesRead_; }

private:
    struct Month {
        std::array<std::unique_ptr<TRecordFile>, kFileCount> files;
        std::array<Status, kFileCount> failed; // the open's error, kept
        std::array<bool, kFileCount> tried{};
        bool open = false; // listed in openOrder_
    };
    Status Open(std::string_view period, MonthFile which, TRecordFile** file);
    static void Close(Month& m);

    std::map<std::string, Month, std::less<>> months_;
    std::list<Month*> openOrder_; // most recently used first
    int64_t bytesRead_ = 0;
};

} // namespace korv
