// The ten service items of the invoices: "\KORV\INVOICE.DAC", one 430-byte record.
//
// TInvoiceItem, 43 bytes, little-endian; the file holds ten in a row:
//   off  size type        field        meaning
//     0   41  string[40]  Description  text of the item
//    41    2  int16       GlNumber     G/L account number, -1 = none
#pragma once

#include "platform/Status.h"
#include "store/base/ShortString.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kInvoiceItemSize = 43;
inline constexpr int kInvoiceItemCount = 10;
inline constexpr int kInvoiceItemsFileSize = kInvoiceItemSize * kInvoiceItemCount;
inline constexpr std::string_view kInvoiceItemsFile = "\\KORV\\INVOICE.DAC";

struct TInvoiceItem {
    ShortString<40> Description;
    int16_t GlNumber = -1;
};
using TInvoiceItems = std::array<TInvoiceItem, kInvoiceItemCount>;

// REQUIRES: 430 bytes at `out` / `in`.
void EncodeInvoiceItems(const TInvoiceItems& items, uint8_t* out);
void DecodeInvoiceItems(const uint8_t* in, TInvoiceItems* items);

// Sets the items to their defaults (empty, -1), then reads the file over them. True when it was read;
// the defaults stay when the file is missing or shorter than the ten items.
bool ReadInvoiceItems(TInvoiceItems& items);
// Writes the ten items, creating the file when missing. Fails with the reason.
[[nodiscard]] Status WriteInvoiceItems(const TInvoiceItems& items);

} // namespace korv
