/*
 * Converts event records and comment blocks to and from their fixed byte layouts, and resets both
 * to their cleared state. The encoders and decoders are pairs over the same offsets, so a change
 * to one side needs the same change on the other. The caller provides the buffer: 200 bytes for an
 * event, 730 for a comment block.
 */
#include "store/events/EventRecord.h"

namespace korv {

bool TCommentBlock::IsEmpty() const {
    for (const auto& line : lines)
        if (!line.empty())
            return false;
    return true;
}

namespace codec {

// Fields are stored one by one because the layout has no padding: the int32 commentRecord sits at
// offset 158, which is not a multiple of four.
void EncodeEvent(const TEventRecord& e, uint8_t* p) {
    e.account.Store(p + kEvtAccount);
    e.text.Store(p + kEvtText);
    e.procedure.Store(p + kEvtProcedure);
    PutI16(p + kEvtReserved153, e.reserved153);
    PutU8(p + kEvtNotQueued, e.notQueued);
    PutU8(p + kEvtFollowUpMark, e.followUpMark);
    PutU8(p + kEvtDialled, e.dialled);
    PutI32(p + kEvtCommentRecord, e.commentRecord);
    // The signed kind goes through an unsigned byte: -1 is stored as 255, and the cast in
    // DecodeEvent turns it back into -1.
    PutU8(p + kEvtTicketKind, static_cast<uint8_t>(e.ticketKind));
    PutI32(p + kEvtCodeNoteRecord, e.codeNoteRecord);
    PutU8(p + kEvtPriority, e.priority);
    PutU8(p + kEvtDelay, e.delay);
    PutU8(p + kEvtType, e.type);
    PutU8(p + kEvtReserved170, e.reserved170);
    PutU8(p + kEvtPartition, e.partition);
    PutTimeRec(p + kEvtTime, e.time);
    PutDateRec(p + kEvtDate, e.date);
    PutI32(p + kEvtClientRecord, e.clientRecord);
    PutI32(p + kEvtNoticeOffset, e.noticeOffset);
    PutI32(p + kEvtEventNumber, e.eventNumber);
}

TEventRecord DecodeEvent(const uint8_t* p) {
    TEventRecord e;
    e.account.Load(p + kEvtAccount);
    e.text.Load(p + kEvtText);
    e.procedure.Load(p + kEvtProcedure);
    e.reserved153 = GetI16(p + kEvtReserved153);
    e.notQueued = GetU8(p + kEvtNotQueued);
    e.followUpMark = GetU8(p + kEvtFollowUpMark);
    e.dialled = GetU8(p + kEvtDialled);
    e.commentRecord = GetI32(p + kEvtCommentRecord);
    e.ticketKind = static_cast<int8_t>(GetU8(p + kEvtTicketKind));
    e.codeNoteRecord = GetI32(p + kEvtCodeNoteRecord);
    e.priority = GetU8(p + kEvtPriority);
    e.delay = GetU8(p + kEvtDelay);
    e.type = GetU8(p + kEvtType);
    e.reserved170 = GetU8(p + kEvtReserved170);
    e.partition = GetU8(p + kEvtPartition);
    e.time = GetTimeRec(p + kEvtTime);
    e.date = GetDateRec(p + kEvtDate);
    e.clientRecord = GetI32(p + kEvtClientRecord);
    e.noticeOffset = GetI32(p + kEvtNoticeOffset);
    e.eventNumber = GetI32(p + kEvtEventNumber);
    return e;
}

void EncodeComment(const TCommentBlock& c, uint8_t* p) {
    for (int i = 0; i < kCommentLineCount; ++i)
        c.lines[i].Store(p + i * (kCommentLineCapacity + 1));
}

TCommentBlock DecodeComment(const uint8_t* p) {
    TCommentBlock c;
    for (int i = 0; i < kCommentLineCount; ++i)
        c.lines[i].Load(p + i * (kCommentLineCapacity + 1));
    return c;
}

} // namespace codec

// The cleared values are the member defaults of TEventRecord; changing a default there also
// changes what an empty spool slot holds.
void ClearEvent(TEventRecord& event) {
    event = TEventRecord();
}

void ClearComment(TCommentBlock& comment) {
    comment = TCommentBlock();
}

} // namespace korv
