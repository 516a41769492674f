// The account record image: every field at its offset, and the cleared state.
#include "store/accounts/Clients.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace korv {
namespace {

using Image = std::array<uint8_t, kClientRecordSize>;

// The buffer starts out as 0xCC throughout, so a byte the encoder skips stays 0xCC and can be told
// from one written as zero. EveryFieldAtItsOffset relies on this, so no value in Filled() may put
// a 0xCC byte into the image.
Image Encode(const TClientRecord& r) {
    Image img;
    img.fill(0xCC);
    codec::EncodeClientRecord(r, img.data());
    return img;
}

// The length is explicit because many fields hold zero bytes, at which a C string would end.
// Nothing checks the range: off + len must stay within the image.
std::string At(const Image& img, int off, int len) {
    return std::string(reinterpret_cast<const char*>(img.data() + off), len);
}

// A record with a distinct value in every field.
TClientRecord Filled() {
    TClientRecord r;
    r.LoadedFlag = 1;
    r.Account = "1A2B";
    r.Reserved12 = 0x12;
    r.Reserved13 = {1, 2, 3};
    r.Reserved16 = "R16";
    r.ClientName = "Smith";
    r.Reserved68.fill(0x68);
    r.ClientAddress1 = "Adr1";
    r.ClientAddress2 = "Adr2";
    r.ClientAddress3 = "Adr3";
    // The two bytes differ so that byte order shows: the image must hold 02 01 at offset 172.
    r.CityNumber = 0x0102;
    r.ClientZip = "H0H";
    r.Reserved195.fill(0x95);
    r.NoticeContact = 0x01020304;
    r.Reserved216 = 0x16;
    r.AccountingNumber = "GL7";
    r.LastSaved = 0xA1B2C3D4;
    r.Reserved230 = 0x30;
    r.Reserved231 = 0x31;
    r.BillingName = "BName";
    r.BillingAddress1 = "B1";
    r.BillingAddress2 = "B2";
    r.BillingAddress3 = "B3";
    r.BillingCity = "BCity";
    r.BillingZip = "BZip";
    r.BillingAttention = "BAtt";
    r.BillingExport = 1;
    r.PaymentsLeft = 12;
    r.Services[4] = TServiceLine{"Monitoring", 1.5, -2.0, 0, 0x0A0B0C0D};
    r.SecurityPhone = "Word";
    r.PermanentMemo = {"M1", "M2", "M3", "M4"};
    r.ClientEmail = "a@b";
    r.ClientInstaller = -2;
    r.InstallationDate = TDateRec{2004, 3, 7, 0};
    r.InstallationInfo = {"I1", "I2", "I3", "I4", "I5"};
    r.ReceiverPhone = "555";
    r.TransmitterPhone = "666";
    r.LastSavedBy = 7;
    r.GuardTourLink = 9;
    r.TestSignalLink = 10;
    // The last of the sixteen slots, nine bytes each: 1223 + 15 * 9 = 1358, so it ends right where
    // partition 0 begins, at 1367.
    r.GroupSlots.SetSlot(15, "GROUPNAM");
    // The last partition: it starts at 1367 + 10 * 221 = 3577 and ends at 3798, the offset of
    // CurrentPartition.
    TPartitionBlock& p = r.Partitions[10];
    p.PartitionName = "Shop";
    p.Reserved21 = "r21";
    p.Reserved62 = "r62";
    p.Reserved93 = "r93";
    p.Reserved124 = "r124";
    p.PartitionPhone1 = "111";
    p.PartitionPhone2 = "222";
    p.ScheduleLink = 1;
    p.FirstUserBlock = 2;
    p.Reserved205 = 3;
    p.Reserved209 = 4;
    p.FirstCodeBlock = 5;
    p.Reserved215 = 6;
    p.Reserved219 = 7;
    r.CurrentPartition = 10;
    return r;
}

TEST(ClientRecord, EveryFieldAtItsOffset) {
    Image img = Encode(Filled());
    struct Case {
        int off;
        // Texts are a length byte followed by the characters. Where the first character is also a
        // hex digit the literal is split, as "\x04" "Adr1", or the escape would swallow it. Rows
        // with zero bytes pass their length to std::string, which would otherwise stop at the
        // first zero.
        std::string bytes;
    } cases[] = {
        {0, "\x01"},
        {1, std::string("\x04"
                        "1A2B\0\0\0\0\0\0",
                        11)},
        {12, "\x12"},
        {13, "\x01\x02\x03"},
        {16, "\x03R16"},
        {27, "\x05Smith"},
        {68, std::string(11, '\x68')},
        {79, "\x04"
             "Adr1"},
        {110, "\x04"
              "Adr2"},
        {141, "\x04"
              "Adr3"},
        {172, "\x02\x01"},
        {174, "\x03H0H"},
        {195, std::string(17, '\x95')},
        {212, "\x04\x03\x02\x01"},
        {216, "\x16"},
        {217, "\x03GL7"},
        {226, "\xD4\xC3\xB2\xA1"},
        {230, "\x30\x31"},
        {232, "\x05"
              "BName"},
        {273, "\x02"
              "B1"},
        {304, "\x02"
              "B2"},
        {335, "\x02"
              "B3"},
        {366, "\x05"
              "BCity"},
        {407, "\x04"
              "BZip"},
        {428, "\x04"
              "BAtt"},
        {469, "\x01\x0C"},
        // service line 1, cleared: empty text, 0.0, 0.0, percent 1, ledger -1
        {471, std::string(1 + 40 + 16, '\0') + "\x01\xFF\xFF\xFF\xFF"},
        // service line 5
        {471 + 4 * 62, "\x0AMonitoring"},
        {471 + 4 * 62 + 41, std::string("\0\0\0\0\0\0\xF8\x3F", 8)}, // 1.5
        {471 + 4 * 62 + 49, std::string("\0\0\0\0\0\0\0\xC0", 8)},   // -2.0
        {471 + 4 * 62 + 57, std::string("\0\x0D\x0C\x0B\x0A", 5)},
        {781, "\x04Word"},
        {802, "\x02M1"},
        {833, "\x02M2"},
        {864, "\x02M3"},
        {895, "\x02M4"},
        {926, "\x03"
              "a@b"},
        {957, "\xFE\xFF"},
        {959, std::string("\xD4\x07\x03\0\x07\0\0\0", 8)},
        {967, "\x02I1"},
        {1131, "\x02I5"},
        {1172, "\x03"
               "555"},
        {1193, "\x03"
               "666"},
        {1214, "\x07\x09\0\0\0\x0A\0\0\0"},
        {1223, std::string(9, '\0')},
        {1223 + 15 * 9, "\x08GROUPNAM"},
        // partition 0, cleared: links -1, reserved ints as cleared
        {1367 + 197,
         std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0\0", 24)},
        // partition 10
        {1367 + 10 * 221, "\x04Shop"},
        {1367 + 10 * 221 + 21, "\x03r21"},
        {1367 + 10 * 221 + 62, "\x03r62"},
        {1367 + 10 * 221 + 93, "\x03r93"},
        {1367 + 10 * 221 + 124, "\x04r124"},
        {1367 + 10 * 221 + 155, "\x03"
                                "111"},
        {1367 + 10 * 221 + 176, "\x03"
                                "222"},
        {1367 + 10 * 221 + 197, std::string("\1\0\0\0\2\0\0\0\3\0\0\0\4\0\5\0\0\0\6\0\0\0\7\0", 24)},
        {3798, "\x0A"},
    };
    // Each row compares only as many bytes as it lists, so {16, "\x03R16"} covers offsets 16 to 19
    // and says nothing of the rest of that field.
    for (const auto& c : cases)
        EXPECT_EQ(At(img, c.off, static_cast<int>(c.bytes.size())), c.bytes) << "offset " << c.off;
    // No byte of the buffer is left unwritten.
    for (int i = 0; i < kClientRecordSize; ++i)
        ASSERT_NE(img[i], 0xCC) << "offset " << i;
}

TEST(ClientRecord, RoundTripsAndCutsTexts) {
    TClientRecord r = Filled();
    Image img = Encode(r);
    TClientRecord back;
    codec::DecodeClientRecord(img.data(), back);
    EXPECT_EQ(back, r);
    // Encoding the decoded record again also catches a field that decoding loses and operator==
    // does not look at.
    EXPECT_EQ(Encode(back), img);

    // Fourteen characters for a field of ten: the first ten must be kept, and the field after it
    // must not be overwritten. The group name below is cut to eight in the same way.
    r.Account = "12345678901234";
    r.GroupSlots.SetSlot(0, "LONGGROUPNAME");
    img = Encode(r);
    codec::DecodeClientRecord(img.data(), back);
    EXPECT_EQ(back.Account, "1234567890");
    EXPECT_EQ(back.GroupSlots.Slot(0), "LONGGROU");
    EXPECT_EQ(back.ClientName, "Smith");

    // Bytes past a text's length are kept as read, and take part in the comparison.
    img[27 + 1 + 5] = 'X'; // after "Smith"
    codec::DecodeClientRecord(img.data(), back);
    EXPECT_EQ(back.ClientName, "Smith");
    EXPECT_EQ(Encode(back), img);
    TClientRecord other;
    codec::DecodeClientRecord(img.data(), other);
    EXPECT_TRUE(other == back);
    // Assigning the same text replaces the 'X' kept behind it, so the two records now differ
    // although both names read "Smith". Code that compares records to detect a change must expect
    // this.
    other.ClientName = "Smith";
    EXPECT_FALSE(other == back);
}

TEST(ClientRecord, ClearKeepsOnlyUninitialisedBytes) {
    // Starting from a filled record shows what clearing leaves behind: just the three reserved
    // arrays set on the expected record below. The other reserved fields return to their defaults.
    TClientRecord r = Filled();
    ClearClient(r);
    TClientRecord expected; // the cleared state with zero reserved bytes
    expected.Reserved13 = {1, 2, 3};
    expected.Reserved68.fill(0x68);
    expected.Reserved195.fill(0x95);
    EXPECT_EQ(r, expected);

    Image img = Encode(r);
    EXPECT_EQ(img[1214], 0xFF); // never saved
    EXPECT_EQ(At(img, 172, 2), "\xFF\xFF");
    EXPECT_EQ(At(img, 957, 2), "\xFF\xFF");
    // GuardTourLink and TestSignalLink, four bytes each, are both -1 when cleared; zero would be a
    // real record number.
    EXPECT_EQ(At(img, 1215, 8), std::string(8, '\xFF'));
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(img[471 + s * 62 + 57], 1) << "service line " << s;

    // Resetting must give the same record as ClearClient from the same start, leftover reserved
    // bytes included.
    TClientRecord reset = Filled();
    ResetClientRecord(reset);
    EXPECT_EQ(reset, r);
}

} // namespace
} // namespace korv
