// The notices of stored events that are still to go out: a page to start, an e-mail to send, an SMS
// record to queue, or an action to write on the event (a notice that could not go, an e-mail's
// outcome). Every notice of one event is written here in one append, right after its event is
// stored, and synced before the event's line leaves the receive journal; each is settled once it
// went. A page is settled by the pager sender started for it (OutboxPageClaim), under a lock of its
// record held from before it pages until it is settled: started twice for one page, it pages once;
// a sender that died before its page went leaves it unsettled, and is started again. A
// program killed meanwhile finds what is not settled at its next start and sends it then; an event
// stored by a program killed before its notices were written here is told by having none here.
//
// "Kvnotice.jnl" in this computer's station folder, held by one program (as the receive journal is):
// that program locks one byte far past the records; the records' bytes are for the pager senders to
// lock. Records of one size, little-endian:
//
//   offset size type    field
//   0      1    u8      kind: 'Q' to go, 'X' settled
//   1      1    u8      what: 'P' page, 'E' e-mail, 'S' SMS record, 'A' action on the event
//   2      1    u8      e-mail: 1 with the station's message
//   3      1    u8      place in its event's group (1..n); 0: a record of its own
//   4      8    u64     notice number (1, 2, ...)
//   12     6    bytes   period of the event ("yyyymm")
//   18     2    u16     size n of the group; 0: a record of its own
//   20     4    i32     event number
//   24     8    time    event time (TTimeRec: hour, minute, second, fraction, u16 each)
//   32     4    i32     page: the contact's offset
//   36     256  short   P: the page text; E: the address; A: the action text
//   292    191  bytes   S: the TSmsQueueRecord (SmsQueue.h)
//   483    8    i64     when the notice was written (Unix milliseconds; 0: not known): its e-mail's Date
//   491    17   bytes   reserved, 0
//   508    4    u32     FNV-1a of bytes 0..507
//
// The notices of one event are a group: n records one after the other, places 1..n, written in one
// append. A group found short (a program killed in its write) counts as not written: none of its
// notices goes, and its event is dispatched again. Records of place 0 (those settling a notice, the
// actions that follow one, a file's records without groups) stand alone.
//
// A page's record is settled where it stands: its kind byte alone is written 'X' (one byte, never
// half written); the checksum stays that of the record with 'Q'. The file is compacted (the settled
// notices dropped, the recent events' marks kept) through a new file, synced and renamed over it.
#pragma once

#include "platform/RangeLock.h"
#include "platform/SharedFile.h"
#include "platform/Status.h"
#include "receiver/notices/SmsQueue.h"
#include "store/base/DateTime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace korv {

inline constexpr char kNoticeOutboxFileName[] = "Kvnotice.jnl";
inline constexpr int kNoticeOutboxRecordSize = 512;
// Set for a pager sender started for an outbox page: "<outbox path>#<notice number>@<offset>".
inline constexpr char kNoticeEntryVariable[] = "KORV_NOTICE_ENTRY";

struct TOutboxNotice {
    uint64_t id = 0;
    char what = 0; // 'P', 'E', 'S', 'A'
    bool withMessage = false;
    std::string period;
    int32_t eventNumber = -1;
    TTimeRec time;
    int32_t link = -1;
    std::string text; // page text, address or action text
    TSmsQueueRecord sms;
    int64_t writtenMillis = 0; // when it was written; 0: not known
    uint8_t place = 0;         // in its event's group, 1..groupSize; 0: alone
    uint16_t groupSize = 0;
    int64_t at = -1; // the record's offset in the outbox, not stored
};

namespace codec {
void EncodeOutboxRecord(char kind, const TOutboxNotice& n, uint8_t* p);
// False when the checksum fails or the kind is unknown.
bool DecodeOutboxRecord(const uint8_t* p, char* kind, TOutboxNotice* n);
} // namespace codec

// The value of kNoticeEntryVariable for the page `n` of the outbox at `path`.
std::string OutboxEntryName(const std::string& path, const TOutboxNotice& n);

// Taken by a pager sender before it pages, held while it pages, settled once the page went (or
// failed for good). A sender that dies holding it leaves the page unsettled, to be started again.
class OutboxPageClaim {
public:
    // Waits for the record `entry` (kNoticeEntryVariable's value) names, and holds it. *mine false:
    // it was settled already, or no longer is in the outbox (only what is settled is dropped from
    // it); nothing to page then.
    Status Take(const std::string& entry, bool* mine);
    // Settles the record taken, synced: no sender pages it again.
    Status Settle();

private:
    platform::FileHandle file_;
    platform::RangeLock lock_; // let go before the file is closed
    std::string path_;
    int64_t offset_ = -1; // of the record taken
};

// Thread-safe: the mail worker settles its e-mails from its own thread.
class NoticeOutbox {
public:
    // Test seam: every sync of an outbox goes through `hook` while it is set (empty: fdatasync). It
    // returns 0 or an errno.
    using SyncHook = std::function<int(int fd)>;
    static void SetSyncHookForTests(SyncHook hook);

    NoticeOutbox() = default;
    ~NoticeOutbox();
    NoticeOutbox(const NoticeOutbox&) = delete;
    NoticeOutbox& operator=(const NoticeOutbox&) = delete;

    // Opens and holds the outbox at `path` (made when missing) and reads what is not settled. Busy
    // when another program holds it. Records that fail their check are skipped; a group found short
    // at the end is cut off. The file is compacted once past `compactBytes` with nothing waiting.
    Status Open(const std::string& path, int64_t compactBytes = kDefaultCompactBytes);
    void Close();
    bool isOpen() const;

    static constexpr int64_t kDefaultCompactBytes = int64_t{1} << 20;

    // Writes the notice (not synced; Sync makes it durable); its number, 0 when it could not be
    // written.
    uint64_t Add(TOutboxNotice n);
    // Writes the notices of one event as a group, in one append (not synced); their numbers in
    // order, empty when they could not be written.
    std::vector<uint64_t> AddGroup(std::vector<TOutboxNotice> notices);
    // Settles `id` and, when `then` has a kind, adds it, in one write, synced; *added (when given)
    // gets `then`'s number once written (0 when not). A failed write or sync is returned.
    Status Settle(uint64_t id, TOutboxNotice then = {}, uint64_t* added = nullptr);
    // Syncs what was written since the last sync; a failed sync is returned (and tried again at
    // the next call).
    Status Sync();
    // True when a notice of the event was written here (settled or not).
    bool Recorded(const std::string& period, int32_t eventNumber) const;
    // The notices not settled, oldest first. A page stays there until the file says it is settled.
    std::vector<TOutboxNotice> Unsettled() const;
    // The value of kNoticeEntryVariable for the unsettled page `id`; empty when there is none.
    std::string EntryName(uint64_t id) const;
    // True when the page `id` is settled: its sender settled it in the file, or it is settled here.
    bool PageSettled(uint64_t id) const;
    // How many actions of `text` on the event were settled when the outbox was opened: with the
    // event's actions, tells which of its unsettled actions a killed program wrote already.
    int SettledActions(const std::string& period, int32_t eventNumber, const std::string& text) const;

private:
    Status Append(const std::string& bytes);
    Status SyncLocked();
    void CompactWhenDue();
    Status Compact();
    void ForgetSettledPages();
    bool IsSettledInFile(const TOutboxNotice& u) const;
    void NoteEvent(const std::string& period, int32_t eventNumber);

    mutable std::mutex mutex_;
    platform::FileHandle file_;
    std::unique_ptr<platform::RangeLock> hold_; // let go before the file is closed
    std::string path_;
    int64_t size_ = 0;
    int64_t compactBytes_ = kDefaultCompactBytes;
    uint64_t nextId_ = 1;
    bool dirty_ = false;
    std::vector<TOutboxNotice> unsettled_;
    // The events with notices here, the most recent last (those of settled notices are kept a while
    // through a rewrite: an event whose line is still in the receive journal is one of them).
    std::vector<std::pair<std::string, int32_t>> recent_;
    std::set<std::pair<std::string, int32_t>> recorded_;
    std::map<std::tuple<std::string, int32_t, std::string>, int> settledActions_;
};

} // namespace korv
