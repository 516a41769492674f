#include "admin/config/ConfigUpdate.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/base/FileAccess.h"
#include "store/base/WholeFile.h"

namespace korv::admin {

Status UpdateCompanyConfig(const std::function<void(TCompanyConfig*)>& change, bool createWorkingCopy,
                           TCompanyConfig* saved) {
    // The batch keeps the update open of the company file for the read and the writes below, so
    // that no other station's save falls between them.
    TFileBatch batch;
    TRecordFile held;
    if (const int r = OpenRecordFileWrite(held, kCompanyFile, kCompanyConfigSize); r != 0)
        return platform::FileStatus(r, platform::DataPath(kCompanyFile), "update open");
    TCompanyConfig config;
    Status s = ReadCompanyConfig(kCompanyFile, &config);
    if (s.ok()) {
        change(&config);
        s = WriteCompanyConfig(config, kCompanyFile, false /*companyFileOnly*/);
    }
    // WriteCompanyConfig writes the working copy only when it exists.
    if (s.ok() && createWorkingCopy && FileSizeAt(platform::DataPath(kWorkingConfigFile)) < 0)
        s = WriteCompanyConfig(config, kWorkingConfigFile, true /*companyFileOnly*/);
    (void)CloseRecordFile(held);
    if (s.ok() && saved)
        *saved = config;
    return s;
}

} // namespace korv::admin
