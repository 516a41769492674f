// A save of some fields of the configuration record that never undoes another station's save: the
// record is read again while the company file is held open for update, the caller's fields are put
// into it, and it is written back to the company file and its working copy.
#pragma once

#include "platform/Status.h"
#include "store/config/Config.h"

#include <functional>

namespace korv::admin {

// Holds "\KORV\KVCIE.DTA" open for update (others may read; another saver waits), reads the record
// as ReadCompanyConfig does, applies `change` to it and writes it to the company file, then to the
// working copy "\KORV\KvConfig.dta" (made when missing if `createWorkingCopy`, else only when it
// exists). *saved (when given) receives the record as written. Nothing is written when the record
// cannot be read: the failure names the file.
[[nodiscard]] Status UpdateCompanyConfig(const std::function<void(TCompanyConfig*)>& change, bool createWorkingCopy,
                                         TCompanyConfig* saved = nullptr);

} // namespace korv::admin
