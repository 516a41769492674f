/*
 * Files operator actions in a period's action file and finds them again by event number. The two
 * files are tied by position: index entry i holds the event number of action i. AddAction
 * therefore writes both at one record number, FindEventActions scans the small index and reads
 * only the actions that match, and RebuildActionIndex derives the index afresh from the actions.
 * Adding and finding first wait for the period, then open the action file for update before they
 * touch the index.
 */
#include "store/events/OperatorActions.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/events/EventRecord.h"
#include "store/events/Periods.h"

#include <algorithm>
#include <limits>

namespace korv {

namespace {

// Records per read: 250000 index entries of 4 bytes make a buffer of 1,000,000 bytes, and 7000
// actions of 147 bytes one of 1,029,000.
constexpr int kIndexScanBlock = 250000;
constexpr int kRebuildBlock = 7000;

// Falls back on the path built from `name` when the file object holds none, so the message still
// says which file failed.
Status FileError(const TRecordFile& f, std::string_view name, int result) {
    std::string path = f.path().empty() ? platform::DataPath(name) : f.path();
    return platform::FileStatus(result, path, "access");
}

// Waits while another station reindexes, or creates the period (only while its event file is
// missing: a month that exists is written at once). False when the wait was given up.
bool WaitForPeriodFiles(std::string_view period) {
    WaitForReindex();
    if (PeriodEventFileExists(period))
        return true;
    return WaitWhileLockHeld(kGeneralLockFile, period);
}

} // namespace

namespace codec {

// Must stay the mirror of DecodeAction, field by field. The place of the event number matters
// beyond these two: RebuildActionIndex copies its bytes straight from the stored record.
void EncodeAction(const TActionRecord& a, uint8_t* p) {
    a.account.Store(p + kActAccount);
    PutI16(p + kActOperator, a.operatorNumber);
    PutI32(p + kActChained, a.chainedAction);
    PutI32(p + kActEventNumber, a.eventNumber);
    PutI32(p + kActReserved21, a.reserved21);
    a.text.Store(p + kActText);
    a.comment.Store(p + kActComment);
    PutTimeRec(p + kActTime, a.time);
}

TActionRecord DecodeAction(const uint8_t* p) {
    TActionRecord a;
    a.account.Load(p + kActAccount);
    a.operatorNumber = GetI16(p + kActOperator);
    a.chainedAction = GetI32(p + kActChained);
    a.eventNumber = GetI32(p + kActEventNumber);
    a.reserved21 = GetI32(p + kActReserved21);
    a.text.Load(p + kActText);
    a.comment.Load(p + kActComment);
    a.time = GetTimeRec(p + kActTime);
    return a;
}

} // namespace codec

// The cleared values come from the initialisers in the struct, so a default-constructed action and
// a cleared one are equal.
void ClearAction(TActionRecord& action) {
    action = TActionRecord();
}

Status AddAction(const TActionRecord& action, std::string_view period) {
    if (!IsPeriodName(period))
        return Status::InvalidArgument("not a period name");
    if (!WaitForPeriodFiles(period))
        return Status::Busy("period " + std::string(period) + " is busy");
    const std::string mdcName = PeriodFileName(period, kActionFile);
    const std::string mdxName = PeriodFileName(period, kActionIndexFile);

    TRecordFile mdc, mdx;
    bool created = false;
    int r = OpenEventFileWrite(mdc, mdcName, kActionRecordSize, true /*create*/, &created);
    if (r != 0)
        return FileError(mdc, mdcName, r);
    // Appended at the end under the update open, also when the file was just made (another
    // station may have made it and written first).
    const int64_t recno = mdc.RecordCount();
    // An action file made just now gets its index made with it. For an older one the index is
    // opened without asking for creation, and the result is logged whether it is good or bad.
    if (created) {
        r = OpenEventFileWrite(mdx, mdxName, kActionIndexRecordSize, true /*create*/, nullptr);
    } else {
        r = TryOpenRecordFileWrite(mdx, mdxName, kActionIndexRecordSize, true /*retry*/);
        AppendEventLog("Dema.Mdx IoResult = " + std::to_string(r), kActionLogName);
    }
    // Nothing has been written yet, so a refusal leaves both files as they were. The index may be
    // open here when only the limit was hit: a count of 2147483647 is refused, which keeps record
    // numbers below the int32 maximum.
    if (r != 0 || recno >= std::numeric_limits<int32_t>::max()) {
        Status s = r != 0 ? FileError(mdx, mdxName, r) : Status::Refused(mdc.path() + ": the action file is full");
        if (mdx.IsOpen())
            CloseRecordFile(mdx);
        CloseRecordFile(mdc);
        return s;
    }

    // The indent goes into a copy, leaving the caller's action unchanged. Nine blanks of the 72
    // characters leave 63 for the text, so a text of 70 loses its last 7.
    TActionRecord stored = action;
    stored.text = std::string(kActionTextIndent, ' ') + std::string(action.text.view());
    uint8_t rec[kActionRecordSize], entry[kActionIndexRecordSize];
    codec::EncodeAction(stored, rec);
    codec::PutI32(entry, stored.eventNumber);
    Status s;
    // The action goes first and the index entry only after it succeeded, so an entry written here
    // has its action behind it.
    if (!mdc.WriteAt(recno, rec))
        s = FileError(mdc, mdcName, mdc.ioResult());
    else if (!mdx.WriteAt(recno, entry))
        s = FileError(mdx, mdxName, mdx.ioResult());
    CloseRecordFile(mdx);
    CloseRecordFile(mdc);
    return s;
}

bool FindEventActions(std::vector<TActionRecord>& actions, std::string_view period, int32_t eventNumber, int& count) {
    // Done before any check, so the early returns also leave one cleared action and a count of 1.
    actions.assign(1, TActionRecord());
    count = 1;
    if (!IsPeriodName(period) || !WaitForPeriodFiles(period))
        return false;
    TRecordFile mdc, mdx;
    // Held for update so that no action is appended while the search runs.
    if (TryOpenRecordFileWrite(mdc, PeriodFileName(period, kActionFile), kActionRecordSize, true) != 0) {
        CloseRecordFile(mdc);
        return false;
    }
    // An index that cannot be opened is not reported apart: the result is the same as for an event
    // without actions.
    if (OpenRecordFileRead(mdx, PeriodFileName(period, kActionIndexFile), kActionIndexRecordSize) == 0) {
        const int64_t stored = mdc.RecordCount();
        // An index entry past the last action belongs to no action: the walk ends with the actions.
        const int64_t entries = std::min(mdx.RecordCount(), stored);
        std::vector<uint8_t> block(static_cast<size_t>(kIndexScanBlock) * kActionIndexRecordSize);
        for (int64_t start = 0; start < entries; start += kIndexScanBlock) {
            int n = static_cast<int>(std::min<int64_t>(kIndexScanBlock, entries - start));
            // A block that cannot be read ends the search but keeps the actions found before it; a
            // single action that cannot be read is only skipped.
            if (!mdx.ReadAt(start, block.data(), n))
                break;
            for (int i = 0; i < n; ++i) {
                // The position gives the action's record number: entry 12 of the block that starts
                // at 250000 belongs to action 250012.
                if (codec::GetI32(block.data() + i * kActionIndexRecordSize) != eventNumber)
                    continue;
                uint8_t rec[kActionRecordSize];
                if (!mdc.ReadAt(start + i, rec))
                    continue;
                TActionRecord a = codec::DecodeAction(rec);
                std::string_view comment = a.comment.view();
                size_t lead = comment.find_first_not_of(' ');
                // A comment of blanks alone has no first other character and becomes empty; substr
                // would throw on npos.
                a.comment = lead == std::string_view::npos ? std::string_view() : comment.substr(lead);
                actions.push_back(a);
            }
        }
    }
    CloseRecordFile(mdx);
    CloseRecordFile(mdc);
    count = static_cast<int>(actions.size());
    return count > 1;
}

Status RebuildActionIndex(TRecordFile& actionFile, std::string_view period) {
    const std::string mdxName = PeriodFileName(period, kActionIndexFile);
    const int64_t total = actionFile.RecordCount();
    platform::WaitReporter& panel = platform::Waits();
    // The panel counts tens: 25 actions give 2 steps, taken after the tenth and the twentieth.
    // Five actions show 5, where the division would give 0.
    panel.ShowReindexPanel(static_cast<int>(total > 10 ? total / 10 : total), 0);
    TRecordFile mdx;
    int r = RewriteRecordFile(mdx, mdxName, kActionIndexRecordSize);
    if (r != 0)
        return FileError(mdx, mdxName, r);
    Status s;
    std::vector<uint8_t> block(static_cast<size_t>(kRebuildBlock) * kActionRecordSize);
    std::vector<uint8_t> entries(static_cast<size_t>(kRebuildBlock) * kActionIndexRecordSize);
    int64_t done = 0;
    // The first failed read or write ends the walk, with the blocks before it already written. The
    // index is closed either way; the action file stays open for the caller.
    for (int64_t start = 0; start < total && s.ok(); start += kRebuildBlock) {
        int n = static_cast<int>(std::min<int64_t>(kRebuildBlock, total - start));
        if (!actionFile.ReadAt(start, block.data(), n)) {
            s = FileError(actionFile, PeriodFileName(period, kActionFile), actionFile.ioResult());
            break;
        }
        for (int i = 0; i < n; ++i) {
            // Both files hold the number in the same four bytes, so they are copied undecoded: for
            // i = 2 from byte 2 * 147 + 17 = 311 of the block to byte 8 of the entries.
            std::copy_n(block.data() + i * kActionRecordSize + codec::kActEventNumber, kActionIndexRecordSize,
                        entries.data() + i * kActionIndexRecordSize);
            if (++done % 10 == 0)
                panel.StepReindexPanel(1);
        }
        if (!mdx.WriteAt(start, entries.data(), n))
            s = FileError(mdx, mdxName, mdx.ioResult());
    }
    CloseRecordFile(mdx);
    return s;
}

} // namespace korv
