#include "InvoiceCounter.h"

#include "store/config/ConfigUpdate.h"

namespace korv::billing {

Status TakeInvoiceNumber(const TLockOwner& owner, int32_t* number, TCompanyConfig* config) {
    if (!AcquireLockWaiting(kGeneralLockFile, kLockKeyInvoiceNumber, owner))
        return Status::Busy("the invoice counter is held by another station");
    // Under the company file's hold as every writer of the record, so that a configuration save
    // between the read and the write is neither undone nor undoes the number taken.
    int32_t taken = 0;
    TCompanyConfig fresh;
    const Status s = UpdateCompanyConfig(
        [&taken](TCompanyConfig* c) {
            taken = c->NextInvoiceNumber;
            c->NextInvoiceNumber = taken + 1;
            return Status::OK();
        },
        false /*createWorkingCopy*/, &fresh);
    if (s.ok()) {
        *number = taken;
        *config = fresh;
    }
    ReleaseLock(kGeneralLockFile, kLockKeyInvoiceNumber);
    return s;
}

} // namespace korv::billing
