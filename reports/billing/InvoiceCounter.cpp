#include "InvoiceCounter.h"

namespace korv::billing {

Status TakeInvoiceNumber(const TLockOwner& owner, int32_t* number, TCompanyConfig* config) {
    if (!AcquireLockWaiting(kGeneralLockFile, kLockKeyInvoiceNumber, owner))
        return Status::Busy("the invoice counter is held by another station");
    TCompanyConfig fresh;
    Status s = ReadCompanyConfig(kCompanyFile, &fresh);
    if (s.ok()) {
        const int32_t taken = fresh.NextInvoiceNumber;
        fresh.NextInvoiceNumber = taken + 1;
        s = WriteCompanyConfig(fresh, kCompanyFile, false /*companyFileOnly*/);
        if (s.ok()) {
            *number = taken;
            *config = fresh;
        }
    }
    ReleaseLock(kGeneralLockFile, kLockKeyInvoiceNumber);
    return s;
}

} // namespace korv::billing
