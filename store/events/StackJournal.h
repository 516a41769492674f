// The journal of stack entries not pushed yet: how an alarm stored to be queued reaches the stack
// even when the program that stored it dies before it pushes the entry (a crash, a power cut, a
// station killed), or when the stack cannot be written at that moment.
//
// Each intake call that stores an event to be queued makes a journal file of its own in
// "\KORV\STKJRNL\" and holds it (an open-file-description lock, as an update open) while it keeps its
// entries. The entry of each event is recorded there under the event file's update open, after the
// event's number is known and before the event itself is written. Once the entries are on the stack
// the file is removed, while EVT.STK is still held. When the program lets go of its journal without
// pushing (it stopped, or the stack could not be written), the file stays; the next update of the
// stack, by any program of any station, takes it over: each recorded entry whose event is stored as
// recorded (the same number, the same image but for its account, which a renumbering may change) and
// is not on the stack yet is pushed, and the file is removed. An entry whose event was never written
// (the program died in between) does not match and is dropped.
//
// The alarm screen keeps one for the event it holds: the entry taken off the stack is recorded
// before it leaves EVT.STK, and again, with the event's new image, before each write that keeps the
// event in its hands (the comment before the dossier, the park before the box takes it, the write
// before it goes back on the stack). The file goes once the event is written closed, is in its box or
// back on the stack. Killed meanwhile, the screen's event is queued again while its record is one of
// those recorded; a close already written no longer matches and stays closed, and an event its
// account's follow-up file names, or a box holds, stays there (the screen died before it removed the
// file). A screen that closes its event with a closing delay records it once more, marked with the
// partition, before it writes the delay file: killed before the close, the take-over erases the delay
// file that names the event (its client record and date-time) and queues the event, which thus is
// never both on the stack and put off.
//
// Record (24 bytes, little-endian):
//
//   offset size type    field
//   0      14   entry   TEventStackEntry (StackEntry.h codec)
//   14     1    u8      duplicate rule: 0 push as it is, 1 lower a repeat to priority "0", 2 drop a repeat
//   15     1    u8      0, or 1 + p: the closing delay of partition p is written for this event
//   16     8    u64     fingerprint of the event's image, bytes 11 to 199 (FNV-1a)
#pragma once

#include "platform/SharedFile.h"
#include "platform/Status.h"
#include "store/events/StackEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

struct TEventRecord;

inline constexpr std::string_view kStackJournalFolder = "\\KORV\\STKJRNL";
inline constexpr int kJournalRecordSize = 24;
// More records than any intake call makes: a bigger file is damaged and only this many are read.
inline constexpr int kJournalMaxRecords = 100000;

// The fingerprint a journal record keeps of its event.
uint64_t EventFingerprint(const TEventRecord& event);

// One program's journal. Made at its first record; removed by Settle; let go (kept for the next
// stack update) when destroyed unsettled. Owned through shared pointers by the entries it holds.
class TStackJournal {
public:
    TStackJournal() = default;
    ~TStackJournal();
    TStackJournal(const TStackJournal&) = delete;
    TStackJournal& operator=(const TStackJournal&) = delete;

    // Records the entry of `event` (whose number and image are final) before the event is written.
    // A journal that cannot be written fails: the entry is then pushed all the same, only without
    // the journal's cover.
    // `closingDelayOf`: the partition whose closing delay the caller writes next for this event (else -1).
    [[nodiscard]] Status Record(const TEventStackEntry& entry, StackDuplicates rule, const TEventRecord& event,
                                int closingDelayOf = -1);
    // From now on Record keeps what it records (the file is made at the first all the same) until
    // WriteKept puts it in one write: for a caller whose events are written later, together.
    void KeepRecords() { keeping_ = true; }
    // Writes the records kept; a failure leaves their entries without the journal's cover.
    [[nodiscard]] Status WriteKept();
    // The recorded entries are on the stack: removes the file. REQUIRES: the caller holds EVT.STK,
    // or the entries are on no stack and need not come back (an alarm screen's event written closed).
    void Settle();
    bool HasRecords() const { return records_ > 0 || !kept_.empty(); }
    const std::string& path() const { return path_; }

private:
    platform::FileHandle handle_;
    std::string path_;
    int64_t records_ = 0;
    bool keeping_ = false;
    std::vector<uint8_t> kept_;
};

// An entry taken over from a journal that its program let go of.
struct TJournalEntry {
    TEventStackEntry entry;
    StackDuplicates rule = StackDuplicates::Push;
};

// The journals taken over by one stack update: held until they are settled or let go.
struct TAdoptedJournals {
    std::vector<TJournalEntry> entries; // in journal and record order; only those whose event is stored as recorded
    int dropped = 0;                    // records whose event was never stored as recorded
    // The entries of the journals their programs still hold. One may already be on the stack: its
    // program died after its push and before it removed its journal, and the stack was free before
    // the journal (a dying program lets its files go one by one). Nobody may take it until its
    // journal is settled or taken over, or it would be pushed again.
    std::vector<TEventStackEntry> unsettled;
    std::vector<platform::FileHandle> files;
    std::vector<std::string> paths;

    bool empty() const { return paths.empty(); } // none taken over
    // The entries are on the stack: removes the files. REQUIRES: the caller holds EVT.STK.
    void Settle();
};

// While one lives on this thread, AdoptStackJournals passes over the journals named (their paths):
// those of the entries the caller's update of the stack pushes, whose files it removes under the
// same hold, so that nobody else takes them meanwhile.
class TJournalsPushedHere {
public:
    explicit TJournalsPushedHere(std::vector<std::string> paths);
    ~TJournalsPushedHere();
    TJournalsPushedHere(const TJournalsPushedHere&) = delete;
    TJournalsPushedHere& operator=(const TJournalsPushedHere&) = delete;

private:
    std::vector<std::string> paths_;
    const std::vector<std::string>* outer_;
};

// Takes over every journal that no program holds. REQUIRES: the caller holds EVT.STK for update, so
// that no other stack update takes them over or settles them meanwhile.
TAdoptedJournals AdoptStackJournals();

} // namespace korv
