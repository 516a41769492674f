#include "store/config/ConfigUpdate.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/base/FileAccess.h"
#include "store/base/WholeFile.h"

namespace korv {

Status UpdateCompanyConfig(const std::function<Status(TCompanyConfig*)>& change, bool createWorkingCopy,
                           TCompanyConfig* saved, bool waitIfBusy) {
    // The batch keeps the update open of the company file for the read and the writes below, so
    // that no other station's save falls between them.
    TFileBatch batch;
    TRecordFile held;
    if (const int r = TryOpenRecordFileWrite(held, kCompanyFile, kCompanyConfigSize, waitIfBusy); r != 0)
        return platform::FileStatus(r, platform::DataPath(kCompanyFile), "update open");
    TCompanyConfig config;
    Status s = ReadCompanyConfig(kCompanyFile, &config);
    if (s.ok())
        s = change(&config);
    if (s.ok())
        s = WriteCompanyConfig(config, kCompanyFile, false /*companyFileOnly*/);
    // WriteCompanyConfig writes the working copy only when it exists.
    if (s.ok() && createWorkingCopy && FileSizeAt(platform::DataPath(kWorkingConfigFile)) < 0)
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
        return platform::FileStatus(r, platform::DataPath(kInvoiceItemsFile), "update open");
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
