#include "store/config/ConfigUpdate.h"

#include "platform/FileError.h"
#include "store/base/FileAccess.h"

namespace korv {

Status UpdateCompanyConfig(const std::function<Status(TCompanyConfig*)>& change, bool createWorkingCopy,
                           TCompanyConfig* saved, bool waitIfBusy) {
    // The batch keeps the update open of the company file for the read and the writes below, so
    // that no other station's save falls between them.
    TFileBatch batch;
    TRecordFile held;
    if (const int r = TryOpenRecordFileWrite(held, kCompanyFile, kCompanyConfigSize, waitIfBusy); r != 0)
        return platform::FileStatus(r, held.path(), "update open");
    TCompanyConfig config;
    Status s = ReadCompanyConfig(kCompanyFile, &config);
    if (s.ok())
        s = change(&config);
    // Without createWorkingCopy, WriteCompanyConfig writes the working copy only when it exists; with
    // it, the working copy is written on its own, made when missing.
    if (s.ok())
        s = WriteCompanyConfig(config, kCompanyFile, createWorkingCopy /*companyFileOnly*/);
    if (s.ok() && createWorkingCopy)
        s = WriteCompanyConfig(config, kWorkingConfigFile, true /*companyFileOnly*/);
    (void)CloseRecordFile(held);
    if (s.ok() && saved)
        *saved = config;
    return s;
}

Status UpdateInvoiceItems(const std::function<Status(TInvoiceItems*)>& change, TInvoiceItems* saved) {
    TFileBatch batch;
    TRecordFile held;
    if (const int r = OpenOrCreateRecordFileWrite(held, kInvoiceItemsFile, kInvoiceItemsFileSize); r != 0)
        return platform::FileStatus(r, held.path(), "update open");
    TInvoiceItems items;
    // A file just made (or shorter than the ten items) reads as the defaults.
    ReadInvoiceItems(items);
    Status s = change(&items);
    if (s.ok())
        s = WriteInvoiceItems(items);
    (void)CloseRecordFile(held);
    if (s.ok() && saved)
        *saved = items;
    return s;
}

} // namespace korv
