// Golden bytes of the event, comment and action records.
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace korv {
namespace {

// Expected images are built byte by byte, independently of the codec.
void Put(std::span<uint8_t> a, size_t offset, std::initializer_list<int> bytes) {
    // Each int is narrowed to its low byte, so 255 and 0xFF write the same value. Nothing checks
    // the end of the span: offset plus the list length must fit.
    for (int b : bytes)
        a[offset++] = static_cast<uint8_t>(b);
}
// Writes a length byte, then the characters. The rest of the field is left alone, so the zeroed
// images below also demand zero padding after a short text.
void PutText(std::span<uint8_t> a, size_t offset, const std::string& s) {
    a[offset] = static_cast<uint8_t>(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        a[offset + 1 + i] = static_cast<uint8_t>(s[i]);
}

TEST(EventRecordTest, EncodesEveryFieldAtItsOffset) {
    TEventRecord e;
    e.account = "1A2B";
    e.text = "Burglary zone 3";
    e.procedure = "01A";
    e.reserved153 = -1;
    e.notQueued = 1;
    e.followUpMark = 0;
    e.dialled = 1;
    e.commentRecord = 0x01020304;
    e.ticketKind = 2;
    e.codeNoteRecord = -2;
    e.priority = 7;
    e.delay = 5;
    e.type = kEventUnknownCode;
    e.reserved170 = ' ';
    e.partition = 10;
    e.time = {13, 45, 59, 250};
    e.date = {2006, 12, 31, 0};
    e.clientRecord = 0x11223344;
    e.noticeOffset = 1234;
    e.eventNumber = 99;

    std::array<uint8_t, kEventRecordSize> want{};
    PutText(want, 0, "1A2B");
    PutText(want, 11, "Burglary zone 3");
    PutText(want, 112, "01A");
    // These 19 bytes fill offsets 153 to 171, up to the time at 172. Multi-byte numbers are
    // little-endian: 0x01020304 gives 04 03 02 01 at 158, and -2 gives FE FF FF FF at 163.
    Put(want, 153, {0xFF, 0xFF, 1, 0, 1, 0x04, 0x03, 0x02, 0x01, 2, 0xFE, 0xFF, 0xFF, 0xFF, 7, 5, 11, 0x20, 10});
    Put(want, 172, {13, 0, 45, 0, 59, 0, 250, 0});
    // Dates are four 16-bit words: 2006 is 0x07D6, stored as D6 07.
    Put(want, 180, {0xD6, 0x07, 12, 0, 31, 0, 0, 0});
    Put(want, 188, {0x44, 0x33, 0x22, 0x11, 0xD2, 0x04, 0, 0, 99, 0, 0, 0});

    std::array<uint8_t, kEventRecordSize> got{};
    // The filler exposes bytes the encoder skips: one left unwritten would stay 0xAA and differ
    // from the image.
    got.fill(0xAA);
    codec::EncodeEvent(e, got.data());
    EXPECT_EQ(got, want);
    EXPECT_EQ(codec::DecodeEvent(want.data()), e);
}

TEST(EventRecordTest, ClearedEventHasItsDefaults) {
    TEventRecord e;
    e.text = "old";
    e.priority = 3;
    ClearEvent(e);
    // Offsets 0 to 152 stay zero, so clearing must also wipe the characters of "old", not just its
    // length byte.
    std::array<uint8_t, kEventRecordSize> want{};
    Put(want, 153, {0xFF, 0xFF, 0, 255, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 255, ' ', 0});
    // 0x07BC is 1980, so a cleared date is 1 January 1980, while the time words before it stay
    // zero.
    Put(want, 180, {0xBC, 0x07, 1, 0, 1, 0, 2, 0});
    Put(want, 188, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    std::array<uint8_t, kEventRecordSize> got{};
    codec::EncodeEvent(e, got.data());
    EXPECT_EQ(got, want);
}

// Bytes past a text's length are part of the record image and survive a read and a write.
TEST(EventRecordTest, KeepsBytesPastTextLengths) {
    std::array<uint8_t, kEventRecordSize> raw{};
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(i * 7 + 3);
    raw[0] = 2;
    raw[11] = 5;
    raw[112] = 41; // above the capacity: read as 40
    TEventRecord e = codec::DecodeEvent(raw.data());
    EXPECT_EQ(e.procedure.length(), 40);
    std::array<uint8_t, kEventRecordSize> again{};
    codec::EncodeEvent(e, again.data());
    // Byte 112 must come back as 41 although length() reports 40: the cap applies when the text is
    // read, and the stored length byte is kept.
    EXPECT_EQ(again, raw);
}

TEST(CommentBlockTest, TenLinesOfSeventyThreeBytes) {
    TCommentBlock c;
    EXPECT_TRUE(c.IsEmpty());
    c.lines[0] = "Called police";
    c.lines[9] = std::string(80, 'x'); // cut to 72
    EXPECT_FALSE(c.IsEmpty());

    std::array<uint8_t, kCommentBlockSize> want{};
    PutText(want, 0, "Called police");
    // A line is one length byte plus 72 characters, so the tenth starts at 9 * 73 = 657 and its
    // length byte is 72, not 80.
    PutText(want, 9 * 73, std::string(72, 'x'));
    std::array<uint8_t, kCommentBlockSize> got{};
    got.fill(0x55);
    codec::EncodeComment(c, got.data());
    EXPECT_EQ(got, want);
    EXPECT_EQ(codec::DecodeComment(want.data()), c);

    ClearComment(c);
    EXPECT_TRUE(c.IsEmpty());
}

TEST(ActionRecordTest, EncodesEveryFieldAtItsOffset) {
    TActionRecord a;
    EXPECT_EQ(a.text.view(), " ");
    a.account = "FF01";
    a.operatorNumber = 12;
    a.chainedAction = -1;
    a.eventNumber = 0x00010203;
    a.reserved21 = -1;
    a.text = "Police 555-1234";
    a.comment = "no answer";
    a.time = {8, 5, 3, 40};

    std::array<uint8_t, kActionRecordSize> want{};
    PutText(want, 0, "FF01");
    // Two bytes for the operator number and four for each of the next three fields: 11 + 14 = 25,
    // where the text starts.
    Put(want, 11, {12, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x02, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    PutText(want, 25, "Police 555-1234");
    PutText(want, 98, "no answer");
    Put(want, 139, {8, 0, 5, 0, 3, 0, 40, 0});

    std::array<uint8_t, kActionRecordSize> got{};
    got.fill(0x99);
    codec::EncodeAction(a, got.data());
    EXPECT_EQ(got, want);
    EXPECT_EQ(codec::DecodeAction(want.data()), a);

    ClearAction(a);
    std::array<uint8_t, kActionRecordSize> cleared{};
    Put(cleared, 11, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // A cleared text is a single space with length 1, matching a newly constructed record, not an
    // empty string.
    PutText(cleared, 25, " ");
    codec::EncodeAction(a, got.data());
    EXPECT_EQ(got, cleared);
}

TEST(PeriodNameTest, YearThenTwoDigitMonth) {
    struct Case {
        TDateRec date;
        const char* name;
    } cases[] = {{{2006, 1, 15, 0}, "200601"}, {{1999, 12, 1, 0}, "199912"}, {{2010, 10, 31, 0}, "201010"}};
    for (const auto& c : cases)
        EXPECT_EQ(MakePeriodName(c.date), c.name);

    EXPECT_TRUE(IsPeriodName("200601"));
    for (const char* bad : {"", "2006/1", "..", "20060a", "12345678901"})
        EXPECT_FALSE(IsPeriodName(bad)) << bad;
    EXPECT_EQ(PeriodFileName("200601", "EVENT.MDC"), "\\KORV\\200601.EVT\\EVENT.MDC");
    // A rejected period name yields an empty path, so "../x" can't lead out of the \KORV folder.
    EXPECT_EQ(PeriodFileName("../x", "EVENT.MDC"), "");
}

} // namespace
} // namespace korv
