/*
 * Stores parked events in two small boxes, the kind choosing the file, and turns them to and from
 * their byte image. AddToPendingBox reads the whole box, fills the next free item, writes the
 * whole box back and then logs an operator action. The number of items in use lives in the first
 * item alone, so the count queries read one item rather than the box. They work on the raw byte,
 * with -1 standing for a file that gave no count.
 */
#include "store/events/EventBoxes.h"

#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/events/OperatorActions.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <vector>

namespace korv {

namespace codec {

void EncodePendingItem(const TPendingItem& item, uint8_t* p) {
    EncodeEvent(item.event, p + kPendEvent);
    PutI32(p + kPendEventNumber, item.eventNumber);
    PutU8(p + kPendCount, item.count);
}

TPendingItem DecodePendingItem(const uint8_t* p) {
    TPendingItem item;
    item.event = DecodeEvent(p + kPendEvent);
    item.eventNumber = GetI32(p + kPendEventNumber);
    item.count = GetU8(p + kPendCount);
    return item;
}

// Item i starts at i * 205, so the last one starts at 10,045 and ends exactly at 10,250.
void EncodePendingBox(const TPendingBox& box, uint8_t* p) {
    for (int i = 0; i < kPendingBoxItems; ++i)
        EncodePendingItem(box.items[i], p + i * kPendingItemSize);
}

} // namespace codec

std::string_view PendingBoxFile(int kind) {
    return kind == kWorkOrderBoxKind ? kWorkOrderBoxFile : kPendingBoxFile;
}

void ClearPendingBox(TPendingBox& box) {
    for (TPendingItem& item : box.items) {
        ClearEvent(item.event);
        item.count = 0;
    }
}

Status ReadPendingBox(TPendingBox& box, int kind) {
    ClearPendingBox(box);
    TRecordFile f;
    int r = OpenRecordFileRead(f, PendingBoxFile(kind), kPendingItemSize);
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound) {
        CloseRecordFile(f);
        return Status::OK();
    }
    if (r == 0) {
        // Takes no more items than the box has, whatever the file's length; a file of 3 records
        // fills items 0 to 2 and the rest stay as cleared above.
        const int count = static_cast<int>(std::min<int64_t>(f.RecordCount(), kPendingBoxItems));
        std::vector<uint8_t> buf(static_cast<size_t>(count) * kPendingItemSize);
        if (count > 0 && !f.ReadAt(0, buf.data(), count))
            r = f.ioResult();
        for (int i = 0; r == 0 && i < count; ++i)
            box.items[i] = codec::DecodePendingItem(buf.data() + i * kPendingItemSize);
    }
    CloseRecordFile(f);
    if (r != 0) {
        ClearPendingBox(box);
        return IOErrorStatus(platform::DataPath(PendingBoxFile(kind)), r);
    }
    return Status::OK();
}

Status WritePendingBox(const TPendingBox& box, int kind) {
    TRecordFile f;
    // Opened with the whole box as one record, unlike the reads, so record 0 below is the full
    // 10,250 bytes.
    int r = OpenOrCreateRecordFileWrite(f, PendingBoxFile(kind), kPendingBoxSize);
    if (r == 0) {
        std::vector<uint8_t> buf(kPendingBoxSize);
        codec::EncodePendingBox(box, buf.data());
        if (!f.WriteAt(0, buf.data()))
            r = f.ioResult();
    }
    int c = CloseRecordFile(f);
    if (r == 0)
        r = c;
    if (r != 0)
        return IOErrorStatus(platform::DataPath(PendingBoxFile(kind)), r);
    return Status::OK();
}

namespace {

// The count byte of item 1, or -1 when the file cannot be opened or read.
int ReadPendingCount(int kind) {
    TRecordFile f;
    if (OpenRecordFileRead(f, PendingBoxFile(kind), kPendingItemSize) != 0) {
        CloseRecordFile(f);
        return -1;
    }
    uint8_t item[kPendingItemSize];
    bool ok = f.ReadAt(0, item);
    CloseRecordFile(f);
    if (!ok)
        return -1;
    return codec::GetU8(item + codec::kPendCount);
}

} // namespace

void GetPendingCountText(uint8_t& waiting, int kind, std::string& text) {
    int count = ReadPendingCount(kind);
    if (count < 0)
        count = 0;
    text = std::to_string(count);
    // The flag is set and never cleared here, so one flag passed for both kinds ends as 1 when
    // either box holds something.
    if (count != 0)
        waiting = 1;
}

bool IsPendingBoxEmpty(int kind) {
    return ReadPendingCount(kind) <= 0;
}

// A count byte above 50 is a damaged box: full, so that nothing is written past its end.
bool IsPendingBoxFull(int kind) {
    // An unreadable count is -1 and so not full; AddToPendingBox then reports the read error
    // itself.
    return ReadPendingCount(kind) >= kPendingBoxItems;
}

Status AddToPendingBox(const TEventRecord& event, int32_t eventNumber, int kind, const Session& session) {
    TPendingBox box;
    // A box that exists but cannot be read is not overwritten with a cleared one.
    if (Status s = ReadPendingBox(box, kind); !s.ok())
        return s;
    const int count = box.Count();
    if (count >= kPendingBoxItems)
        return Status::Refused(CurrentLangue()->TxtPendingBoxIsFull.view());
    box.items[count].event = event;
    box.items[count].eventNumber = eventNumber;
    box.items[count].count = 0;
    // Set after the new item's own count is zeroed: for the first event both are item 0, and the
    // other order would leave the count at 0. With 2 items in use, items[2] is filled and the
    // count becomes 3.
    box.items[0].count = static_cast<uint8_t>(count + 1);
    if (Status s = WritePendingBox(box, kind); !s.ok())
        return s;

    // Logged once the box is stored, so no action tells of an event that was not parked. If
    // AddAction fails, its status is returned with the event already in the box.
    TActionRecord action;
    ClearAction(action);
    action.eventNumber = eventNumber;
    action.operatorNumber = session.op.Number;
    ReadLocalTime(action.time);
    TDateRec today;
    ReadLocalDate(today);
    action.text = FormatDate(today, 'I').substr(0, 10) + ": " + CurrentLangue()->TxtPending.str();
    return AddAction(action, MakePeriodName(event.date));
}

} // namespace korv
