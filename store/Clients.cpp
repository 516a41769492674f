/*
 * Translates an account record between its fields in memory and the fixed byte layout it has on
 * disk, and resets one to empty. The record codec writes or reads the fields at absolute offsets
 * and hands the repeated service lines and partition blocks to their own codecs, which count
 * offsets from the start of their part. Encoder and decoder are mirror images, so a change of
 * offset, capacity or width has to be made in both. The static assertions tie the sizes of the
 * parts to the offsets written out as numbers.
 */
#include "store/Clients.h"

#include "store/Codec.h"

namespace korv {

// A short string takes its capacity plus one byte, so the text of capacity 40 fills 41. With two
// doubles, a flag byte and a 32-bit number the line comes to 62 bytes.
static_assert(kServiceLineSize == 41 + 8 + 8 + 1 + 4);
// The terms stand in the order of the fields in EncodePartitionBlock and add up to 221 bytes.
static_assert(kPartitionBlockSize == 21 + 41 + 31 + 31 + 31 + 21 + 21 + 4 + 4 + 4 + 2 + 4 + 4 + 2);
// The closing + 1 is the byte of CurrentPartition, which follows the last partition block.
static_assert(1367 + kPartitionCount * kPartitionBlockSize + 1 == kClientRecordSize);
// The service lines must end exactly where SecurityPhone begins: 5 * 62 = 310 bytes, from 471 to
// 781.
static_assert(471 + kServiceLineCount * kServiceLineSize == 781);
// The group slots have the 144 bytes between 1223 and 1367, where the partition blocks start.
static_assert(1223 + kGroupSlotCount * (kGroupSlotCapacity + 1) == 1367);

namespace codec {

// `p` is the start of this line, not of the record, and 62 bytes must be writable there. Price
// starts at the odd offset 41, straight after the text, as the layout has no padding.
void EncodeServiceLine(const TServiceLine& s, uint8_t* p) {
    PutShortString(p + 0, 40, s.ServiceText);
    PutF64(p + 41, s.Price);
    PutF64(p + 49, s.Increase);
    PutU8(p + 57, s.IncreaseIsPercent);
    PutI32(p + 58, s.GlNumber);
}

TServiceLine DecodeServiceLine(const uint8_t* p) {
    TServiceLine s;
    s.ServiceText = GetShortString(p + 0, 40);
    s.Price = GetF64(p + 41);
    s.Increase = GetF64(p + 49);
    s.IncreaseIsPercent = GetU8(p + 57);
    s.GlNumber = GetI32(p + 58);
    return s;
}

// Offsets count from the start of the block. In the record, block 2 starts at 1367 + 2 * 221 =
// 1809, so its FirstUserBlock lies at 1809 + 201 = 2010.
void EncodePartitionBlock(const TPartitionBlock& b, uint8_t* p) {
    PutShortString(p + 0, 20, b.PartitionName);
    // The reserved fields are carried through like the named ones, so that reading a block and
    // saving it again does not lose what they held.
    PutShortString(p + 21, 40, b.Reserved21);
    PutShortString(p + 62, 30, b.Reserved62);
    PutShortString(p + 93, 30, b.Reserved93);
    PutShortString(p + 124, 30, b.Reserved124);
    PutShortString(p + 155, 20, b.PartitionPhone1);
    PutShortString(p + 176, 20, b.PartitionPhone2);
    PutI32(p + 197, b.ScheduleLink);
    PutI32(p + 201, b.FirstUserBlock);
    PutI32(p + 205, b.Reserved205);
    PutI16(p + 209, b.Reserved209);
    PutI32(p + 211, b.FirstCodeBlock);
    PutI32(p + 215, b.Reserved215);
    PutI16(p + 219, b.Reserved219);
}

TPartitionBlock DecodePartitionBlock(const uint8_t* p) {
    TPartitionBlock b;
    b.PartitionName = GetShortString(p + 0, 20);
    b.Reserved21 = GetShortString(p + 21, 40);
    b.Reserved62 = GetShortString(p + 62, 30);
    b.Reserved93 = GetShortString(p + 93, 30);
    b.Reserved124 = GetShortString(p + 124, 30);
    b.PartitionPhone1 = GetShortString(p + 155, 20);
    b.PartitionPhone2 = GetShortString(p + 176, 20);
    b.ScheduleLink = GetI32(p + 197);
    b.FirstUserBlock = GetI32(p + 201);
    b.Reserved205 = GetI32(p + 205);
    b.Reserved209 = GetI16(p + 209);
    b.FirstCodeBlock = GetI32(p + 211);
    b.Reserved215 = GetI32(p + 215);
    b.Reserved219 = GetI16(p + 219);
    return b;
}

// `p` must have room for kClientRecordSize bytes. The fields leave no gaps between them, so each
// offset is the one before plus the width of that field: ClientName at 27 takes 41 bytes and ends
// at 68.
void EncodeClientRecord(const TClientRecord& r, uint8_t* p) {
    PutU8(p + 0, r.LoadedFlag);
    PutShortString(p + 1, 10, r.Account);
    PutU8(p + 12, r.Reserved12);
    // Raw bytes, copied as they are. The array has to be 3 bytes long, 16 - 13, to fill the space
    // up to the next field exactly.
    std::memcpy(p + 13, r.Reserved13.data(), r.Reserved13.size());
    PutShortString(p + 16, 10, r.Reserved16);
    PutShortString(p + 27, 40, r.ClientName);
    std::memcpy(p + 68, r.Reserved68.data(), r.Reserved68.size());
    PutShortString(p + 79, 30, r.ClientAddress1);
    PutShortString(p + 110, 30, r.ClientAddress2);
    PutShortString(p + 141, 30, r.ClientAddress3);
    PutI16(p + 172, r.CityNumber);
    PutShortString(p + 174, 20, r.ClientZip);
    std::memcpy(p + 195, r.Reserved195.data(), r.Reserved195.size());
    PutI32(p + 212, r.NoticeContact);
    PutU8(p + 216, r.Reserved216);
    PutShortString(p + 217, 8, r.AccountingNumber);
    PutPackedDateTime(p + 226, r.LastSaved);
    PutU8(p + 230, r.Reserved230);
    PutU8(p + 231, r.Reserved231);
    PutShortString(p + 232, 40, r.BillingName);
    PutShortString(p + 273, 30, r.BillingAddress1);
    PutShortString(p + 304, 30, r.BillingAddress2);
    PutShortString(p + 335, 30, r.BillingAddress3);
    PutShortString(p + 366, 40, r.BillingCity);
    PutShortString(p + 407, 20, r.BillingZip);
    PutShortString(p + 428, 40, r.BillingAttention);
    PutU8(p + 469, r.BillingExport);
    PutU8(p + 470, r.PaymentsLeft);
    for (int i = 0; i < kServiceLineCount; ++i) EncodeServiceLine(r.Services[i], p + 471 + i * kServiceLineSize);
    PutShortString(p + 781, 20, r.SecurityPhone);
    // Four memo lines of 31 bytes each run from 802 to 926, where ClientEmail begins.
    for (int i = 0; i < 4; ++i) PutShortString(p + 802 + i * 31, 30, r.PermanentMemo[i]);
    PutShortString(p + 926, 30, r.ClientEmail);
    PutI16(p + 957, r.ClientInstaller);
    PutDateRec(p + 959, r.InstallationDate);
    for (int i = 0; i < 5; ++i) PutShortString(p + 967 + i * 41, 40, r.InstallationInfo[i]);
    PutShortString(p + 1172, 20, r.ReceiverPhone);
    PutShortString(p + 1193, 20, r.TransmitterPhone);
    PutU8(p + 1214, r.LastSavedBy);
    PutI32(p + 1215, r.GuardTourLink);
    PutI32(p + 1219, r.TestSignalLink);
    for (int i = 0; i < kGroupSlotCount; ++i)
        PutShortString(p + 1223 + i * (kGroupSlotCapacity + 1), kGroupSlotCapacity, r.GroupSlots[i]);
    for (int i = 0; i < kPartitionCount; ++i)
        EncodePartitionBlock(r.Partitions[i], p + 1367 + i * kPartitionBlockSize);
    // The offset is the end of the partition blocks, 1367 + 11 * 221 = 3798. It is written as a
    // number, so it must move along if the number or size of the blocks changes.
    PutU8(p + 3798, r.CurrentPartition);
}

// Sets each field that EncodeClientRecord writes, so `r` needs no clearing first and nothing of an
// earlier account stays in them.
void DecodeClientRecord(const uint8_t* p, TClientRecord& r) {
    r.LoadedFlag = GetU8(p + 0);
    r.Account = GetShortString(p + 1, 10);
    r.Reserved12 = GetU8(p + 12);
    std::memcpy(r.Reserved13.data(), p + 13, r.Reserved13.size());
    r.Reserved16 = GetShortString(p + 16, 10);
    r.ClientName = GetShortString(p + 27, 40);
    std::memcpy(r.Reserved68.data(), p + 68, r.Reserved68.size());
    r.ClientAddress1 = GetShortString(p + 79, 30);
    r.ClientAddress2 = GetShortString(p + 110, 30);
    r.ClientAddress3 = GetShortString(p + 141, 30);
    r.CityNumber = GetI16(p + 172);
    r.ClientZip = GetShortString(p + 174, 20);
    std::memcpy(r.Reserved195.data(), p + 195, r.Reserved195.size());
    r.NoticeContact = GetI32(p + 212);
    r.Reserved216 = GetU8(p + 216);
    r.AccountingNumber = GetShortString(p + 217, 8);
    r.LastSaved = GetPackedDateTime(p + 226);
    r.Reserved230 = GetU8(p + 230);
    r.Reserved231 = GetU8(p + 231);
    r.BillingName = GetShortString(p + 232, 40);
    r.BillingAddress1 = GetShortString(p + 273, 30);
    r.BillingAddress2 = GetShortString(p + 304, 30);
    r.BillingAddress3 = GetShortString(p + 335, 30);
    r.BillingCity = GetShortString(p + 366, 40);
    r.BillingZip = GetShortString(p + 407, 20);
    r.BillingAttention = GetShortString(p + 428, 40);
    r.BillingExport = GetU8(p + 469);
    r.PaymentsLeft = GetU8(p + 470);
    for (int i = 0; i < kServiceLineCount; ++i) r.Services[i] = DecodeServiceLine(p + 471 + i * kServiceLineSize);
    r.SecurityPhone = GetShortString(p + 781, 20);
    for (int i = 0; i < 4; ++i) r.PermanentMemo[i] = GetShortString(p + 802 + i * 31, 30);
    r.ClientEmail = GetShortString(p + 926, 30);
    r.ClientInstaller = GetI16(p + 957);
    r.InstallationDate = GetDateRec(p + 959);
    for (int i = 0; i < 5; ++i) r.InstallationInfo[i] = GetShortString(p + 967 + i * 41, 40);
    r.ReceiverPhone = GetShortString(p + 1172, 20);
    r.TransmitterPhone = GetShortString(p + 1193, 20);
    r.LastSavedBy = GetU8(p + 1214);
    r.GuardTourLink = GetI32(p + 1215);
    r.TestSignalLink = GetI32(p + 1219);
    for (int i = 0; i < kGroupSlotCount; ++i)
        r.GroupSlots[i] = GetShortString(p + 1223 + i * (kGroupSlotCapacity + 1), kGroupSlotCapacity);
    // Each block is decoded into a fresh value and then assigned, replacing the whole former
    // partition.
    for (int i = 0; i < kPartitionCount; ++i)
        r.Partitions[i] = DecodePartitionBlock(p + 1367 + i * kPartitionBlockSize);
    r.CurrentPartition = GetU8(p + 3798);
}

} // namespace codec

// Since those raw bytes stay, encoding a cleared record writes out what the account held there
// before.
void ClearClient(TClientRecord& r) {
    // Only the bytes that are never initialised (Reserved13, Reserved68, Reserved195) keep what they held.
    r.LoadedFlag = 0;
    r.Account.clear();
    r.Reserved12 = 0;
    r.Reserved16.clear();
    r.ClientName.clear();
    r.ClientAddress1.clear();
    r.ClientAddress2.clear();
    r.ClientAddress3.clear();
    // The numbers and links at record level are emptied to -1 rather than 0, while flags and
    // counters go to 0.
    r.CityNumber = -1;
    r.ClientZip.clear();
    r.NoticeContact = -1;
    r.Reserved216 = 0;
    r.AccountingNumber.clear();
    r.LastSaved = 0;
    r.Reserved230 = 0;
    r.Reserved231 = 0;
    r.BillingName.clear();
    r.BillingAddress1.clear();
    r.BillingAddress2.clear();
    r.BillingAddress3.clear();
    r.BillingCity.clear();
    r.BillingZip.clear();
    r.BillingAttention.clear();
    r.BillingExport = 0;
    r.PaymentsLeft = 0;
    // Assigning a fresh value gives the line the defaults of its type, so a field added to
    // TServiceLine is reset here without a line of its own. The partitions below work the same
    // way.
    for (auto& s : r.Services) s = TServiceLine{};
    r.SecurityPhone.clear();
    for (auto& m : r.PermanentMemo) m.clear();
    r.ClientEmail.clear();
    r.ClientInstaller = -1;
    r.InstallationDate = TDateRec{};
    for (auto& m : r.InstallationInfo) m.clear();
    r.ReceiverPhone.clear();
    r.TransmitterPhone.clear();
    // This field is a single unsigned byte, so its empty value is 0xFF, where the signed numbers
    // take -1.
    r.LastSavedBy = 0xFF;
    r.GuardTourLink = -1;
    r.TestSignalLink = -1;
    for (auto& g : r.GroupSlots) g.clear();
    for (auto& p : r.Partitions) p = TPartitionBlock{};
    r.CurrentPartition = 0;
}

void ResetClientRecord(TClientRecord& r) { ClearClient(r); }

} // namespace korv
