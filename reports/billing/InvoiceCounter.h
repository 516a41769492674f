// The invoice counter: NextInvoiceNumber of the company file, shared by every workstation.
#pragma once

#include "platform/Status.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"

#include <cstdint>
#include <string_view>

namespace korv::billing {

// Key of GENERAL.LCK held while a number is taken.
inline constexpr std::string_view kLockKeyInvoiceNumber = "Invoice";

// Takes the next invoice number: under the key, re-reads the configuration from the company file,
// gives its NextInvoiceNumber, saves it incremented (company file and working copy) and releases
// the key. Two stations taking numbers at once never get the same one. *config receives the
// configuration as saved. On failure nothing was taken: the key refused (the wait reporter gave
// up), the file unreadable, or the save failed.
[[nodiscard]] Status TakeInvoiceNumber(const TLockOwner& owner, int32_t* number, TCompanyConfig* config);

} // namespace korv::billing
