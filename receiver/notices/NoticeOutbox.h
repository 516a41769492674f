// The notices of stored events that are still to go out: a page to start, an e-mail to send, an SMS
// record to queue, or an action to write on the event (a notice that could not go, an e-mail's
// outcome). Each is written here as it is decided, right after its event is stored, and synced
// before the event's line leaves the receive journal; it is settled once it went. A page is settled
// by the pager sender started for it (OutboxPageClaim), under a lock of its record, in the same step
// as it decides to page: started twice for one page, it pages once. A program killed
// meanwhile finds what is not settled at its next start and sends it then; an event stored by a
// program killed before its notices were written here is told by having none here.
//
// "Kvnotice.jnl" in this computer's station folder, held by one program (as the receive journal is):
// that program locks one byte far past the records; the records' bytes are for the pager senders to
// lock. Records of one size, little-endian:
//
//   offset size type    field
//   0      1    u8      kind: 'Q' to go, 'X' settled
//   1      1    u8      what: 'P' page, 'E' e-mail, 'S' SMS record, 'A' action on the event
//   2      1    u8      e-mail: 1 with the station's message
//   3      1    u8      reserved, 0
//   4      8    u64     notice number (1, 2, ...)
//   12     6    bytes   period of the event ("yyyymm")
//   18     2    u16     reserved, 0
//   20     4    i32     event number
//   24     8    time    event time (TTimeRec: hour, minute, second, fraction, u16 each)
//   32     4    i32     page: the contact's offset
//   36     256  short   P: the page text; E: the address; A: the action text
//   292    191  bytes   S: the TSmsQueueRecord (SmsQueue.h)
//   483    25   bytes   reserved, 0
//   508    4    u32     FNV-1a of bytes 0..507
//
// A page's record is settled where it stands: its kind byte alone is written 'X' (one byte, never
// half written); the checksum stays that of the record with 'Q'.
#pragma once

#include "platform/RangeLock.h"
#include "platform/SharedFile.h"
#include "platform/Status.h"
#include "receiver/notices/SmsQueue.h"
#include "store/base/DateTime.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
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
    int64_t at = -1; // the record's offset in the outbox, not stored
};

namespace codec {
void EncodeOutboxRecord(char kind, const TOutboxNotice& n, uint8_t* p);
// False when the checksum fails or the kind is unknown.
bool DecodeOutboxRecord(const uint8_t* p, char* kind, TOutboxNotice* n);
} // namespace codec

// The value of kNoticeEntryVariable for the page `n` of the outbox at `path`.
std::string OutboxEntryName(const std::string& path, const TOutboxNotice& n);

// Taken by a pager sender before it pages, held while it pages.
class OutboxPageClaim {
public:
    // Waits for the record `entry` (kNoticeEntryVariable's value) names, and settles it, synced.
    // *mine false: it was settled already, or no longer is in the outbox (only what is settled is
    // dropped from it); nothing to page then.
    Status Take(const std::string& entry, bool* mine);

private:
    platform::FileHandle file_;
    platform::RangeLock lock_; // let go before the file is closed
};

// Thread-safe: the mail worker settles its e-mails from its own thread.
class NoticeOutbox {
public:
    NoticeOutbox() = default;
    ~NoticeOutbox();
    NoticeOutbox(const NoticeOutbox&) = delete;
    NoticeOutbox& operator=(const NoticeOutbox&) = delete;

    // Opens and holds the outbox at `path` (made when missing) and reads what is not settled. Busy
    // when another program holds it. Records that fail their check are skipped.
    Status Open(const std::string& path);
    void Close();
    bool isOpen() const;

    // Writes the notice (not synced; Sync makes it durable); its number, 0 when it could not be
    // written.
    uint64_t Add(TOutboxNotice n);
    // Settles `id` and, when `then` has a kind, adds it, in one write; `then`'s number (or 0).
    // Synced unless `sync` is false (then it outlives a killed program, not a power cut).
    uint64_t Settle(uint64_t id, TOutboxNotice then = {}, bool sync = true);
    // Syncs what was written since the last sync.
    Status Sync();
    // True when a notice of the event was written here (settled or not).
    bool Recorded(const std::string& period, int32_t eventNumber) const;
    // The notices not settled, oldest first. A page stays there until the file says it is settled.
    std::vector<TOutboxNotice> Unsettled() const;
    // The value of kNoticeEntryVariable for the unsettled page `id`; empty when there is none.
    std::string EntryName(uint64_t id) const;

private:
    Status Append(const std::string& bytes);
    void Compact();
    void ForgetSettledPages();

    mutable std::mutex mutex_;
    platform::FileHandle file_;
    platform::RangeLock hold_;
    std::string path_;
    int64_t size_ = 0;
    uint64_t nextId_ = 1;
    bool dirty_ = false;
    std::vector<TOutboxNotice> unsettled_;
    // The events with notices here, the most recent last (those of settled notices are kept a while
    // through a rewrite: an event whose line is still in the receive journal is one of them).
    std::vector<std::pair<std::string, int32_t>> recent_;
    std::set<std::pair<std::string, int32_t>> recorded_;
};

} // namespace korv
