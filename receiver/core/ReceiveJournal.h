// The receive journal: the event lines the receiver acknowledged and has not stored yet.
//
// An acknowledgement tells a receiver to forget its frame, so the frame's event lines must be on a
// disk before it goes out. The receiver appends the lines of one pass over its ports to this journal
// and syncs it once for all of them (group commit), then acknowledges, then stores the lines with the
// event intake, in order. The journal is a file of this computer's station folder, "Kvreceive.jnl",
// so that a data folder on a network that goes away stops no acknowledgement. One program holds it
// (an open-file-description lock) while it runs.
//
// Each line's progress is a record after it: 'N' when its event is numbered, written just before the
// event itself (under the month's update open), and 'D' once it is stored (or had nothing to store).
// After a crash the lines without 'D' are stored again, but a line whose last 'N' names an event that
// is there with the fingerprint recorded was stored already and is not stored twice: its event, found
// by that record, goes only to the last-100 list (unless the list holds it) and the activity map. A
// stored line whose last-100 entry or activity byte a held file kept back gets no 'D' either, and is
// finished the same way on a later try, by this program or the one that takes the journal over. A
// line the intake refuses for good stays in the journal until it can be stored (at the next start at
// the latest); nothing leaves it unstored. The file is emptied once nothing waits in it, and written anew
// without the finished lines when it grows large.
//
// Record (kReceiveJournalRecordSize bytes, little-endian; one layout for every kind):
//
//   offset size type    field
//   0      1    u8      kind: 'L' line acknowledged, 'N' its event numbered, 'D' done
//   1      1    u8      port: 0 the communication watch, 1..16
//   2      2    u16     reserved, 0
//   4      8    u64     sequence number of the line (1, 2, ...)
//   12     8    date    L: event date (TDateRec, DateTime.h)
//   20     8    time    L: event time (TTimeRec)
//   28     256  short   L: the line, without its CR (capacity 255)
//   284    256  short   L: the suffix text (capacity 255)
//   540    6    bytes   N: period of the event ("yyyymm")
//   546    2    u16     reserved, 0
//   548    4    i32     N: event number
//   552    8    u64     N: fingerprint of the event image (EventFingerprint, StackJournal.h)
//   560    4    u32     FNV-1a of bytes 0..559
//
// Records are of one size, so a damaged one (a flipped byte, bytes cut out or put in, a file
// zeroed) costs only itself: reading goes on at the next record that passes its check. A damaged
// file is kept aside under another name before the journal is written anew, and the damage is told.
#pragma once

#include "platform/SharedFile.h"
#include "platform/Status.h"
#include "store/base/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

struct TEventRecord;

inline constexpr char kReceiveJournalFileName[] = "Kvreceive.jnl";
inline constexpr int kReceiveJournalRecordSize = 564;
// A journal bigger than this is damaged: only its first records are read (and that is told).
inline constexpr int64_t kReceiveJournalMaxBytes = int64_t{64} << 20;
// Written anew without its finished lines once it is bigger than this.
inline constexpr int64_t kReceiveJournalCompactBytes = int64_t{4} << 20;

// What Open found wrong with the journal; nothing when `text` is empty.
struct TJournalDamage {
    int64_t records = 0; // records (lines or their marks) that could not be read
    std::string summary; // "3 line(s) could not be read", "a FIFO where the journal belongs"
    std::string keptAs;  // where the damaged file is kept; empty when it could not be kept
    std::string text;    // the damage, its count and where the file is kept, for the operators
};

// One line kept in the journal.
struct TJournalLine {
    uint64_t seq = 0;
    int port = 0;
    TDateRec date;
    TTimeRec time;
    std::string line; // without its CR
    std::string suffix;
    // The event its last 'N' record names, when a program stopped before its 'D': the line may be
    // stored already (ReceiveJournal::WasStored).
    std::string period;
    int32_t eventNumber = -1;
    uint64_t fingerprint = 0;
};

namespace codec {
// The record of one kind (see the layout above). `line` gives the sequence number, port, date,
// time, line and suffix of 'L', and the sequence number (and port) of the others.
void EncodeJournalRecord(char kind, const TJournalLine& line, uint8_t* p);
// False when the checksum fails or the kind is unknown.
bool DecodeJournalRecord(const uint8_t* p, char* kind, TJournalLine* line);
} // namespace codec

class ReceiveJournal {
public:
    ReceiveJournal() = default;
    ~ReceiveJournal(); // closes (what waits stays in the file)
    ReceiveJournal(const ReceiveJournal&) = delete;
    ReceiveJournal& operator=(const ReceiveJournal&) = delete;

    // Opens and holds the journal at `path` (created when missing; its folder too, 0770) and reads
    // what waits in it. Busy when another program holds it; other failures name the file. Damaged
    // records are skipped and counted, and something other than a file at `path` (a link, a FIFO, a
    // folder) is moved away; either way what was there is kept aside and told in `*damage`.
    Status Open(const std::string& path, TJournalDamage* damage = nullptr);
    void Close();
    bool isOpen() const { return file_.valid(); }
    const std::string& path() const { return path_; }

    // A line for the next Commit; its sequence number.
    uint64_t Add(int port, const TDateRec& date, const TTimeRec& time, std::string_view line, std::string_view suffix);
    // Writes the lines added since the last Commit in one write and syncs the file once: from then
    // on they wait in the journal (pending()). On failure they are not kept: the caller must not
    // acknowledge them.
    [[nodiscard]] Status Commit();

    // The 'N' record of a waiting line: `event` (numbered, about to be written) is its event.
    [[nodiscard]] Status Numbered(uint64_t seq, const TEventRecord& event);
    // The lines are stored (or had nothing to store): 'D' records in one write, and they leave
    // pending(). The file is emptied when nothing waits any more.
    [[nodiscard]] Status Done(std::span<const uint64_t> seqs);

    // Commits synced since the journal was made: the frames a sync carries, for the benchmark.
    uint64_t syncs() const { return syncs_; }

    // The waiting lines, oldest first.
    const std::deque<TJournalLine>& pending() const { return pending_; }

    // True when the event `line`'s last 'N' record names is stored with the fingerprint recorded:
    // the line was stored by a program that stopped before its 'D'.
    static bool WasStored(const TJournalLine& line);

private:
    Status AppendRecords(const std::string& bytes, bool sync);
    Status Rewrite();
    // Keeps the damaged file under a free name beside the journal; its path, empty on failure.
    std::string KeepAside(bool move);
    // The waiting line of `seq`, else pending_.end(). An iterator, not an address: a deque's
    // elements are not one array.
    std::deque<TJournalLine>::iterator Find(uint64_t seq);

    platform::FileHandle file_;
    std::string path_;
    int64_t size_ = 0;
    uint64_t nextSeq_ = 1;
    uint64_t syncs_ = 0;
    std::deque<TJournalLine> pending_;
    std::vector<TJournalLine> added_; // since the last Commit
};

} // namespace korv
