/*
 * Turns the ten invoice items into one 430-byte file image and back, always whole;
 * UpdateInvoiceItems reads and writes through it while holding the file open.
 */
#include "store/config/InvoiceItems.h"

#include "store/base/Codec.h"
#include "store/base/FileAccess.h"

namespace korv {

using namespace codec;

static_assert(kInvoiceItemsFileSize == 430);

void EncodeInvoiceItems(const TInvoiceItems& items, uint8_t* out) {
    for (int i = 0; i < kInvoiceItemCount; ++i) {
        // Item 3 starts at byte 129 (3 * 43), so its GlNumber lies at bytes 170 and 171.
        uint8_t* p = out + i * kInvoiceItemSize;
        items[i].Description.Store(p + 0);
        PutI16(p + 41, items[i].GlNumber);
    }
}

void DecodeInvoiceItems(const uint8_t* in, TInvoiceItems* items) {
    for (int i = 0; i < kInvoiceItemCount; ++i) {
        const uint8_t* p = in + i * kInvoiceItemSize;
        (*items)[i].Description.Load(p + 0);
        (*items)[i].GlNumber = GetI16(p + 41);
    }
}

bool ReadInvoiceItems(TInvoiceItems& items) {
    // Defaults go in first, so a failed open or read returns false with default items;
    // UpdateInvoiceItems ignores the result and relies on this.
    items = TInvoiceItems{};
    TRecordFile f;
    if (OpenRecordFileRead(f, kInvoiceItemsFile, kInvoiceItemsFileSize) != 0)
        return false;
    uint8_t buf[kInvoiceItemsFileSize];
    bool ok = f.ReadAt(0, buf);
    CloseRecordFile(f);
    if (ok)
        DecodeInvoiceItems(buf, &items);
    return ok;
}

Status WriteInvoiceItems(const TInvoiceItems& items) {
    uint8_t buf[kInvoiceItemsFileSize];
    EncodeInvoiceItems(items, buf);
    return WriteRecordZero(kInvoiceItemsFile, kInvoiceItemsFileSize, buf);
}

} // namespace korv
