// The e-mail that tells an event to one address of its account's notice contact; the receiver's
// notices and the alarm screen send the same message.
#pragma once

#include "admin/mail/MailMessage.h"
#include "store/config/Config.h"

#include <string_view>

namespace korv {

struct TClientRecord;
struct TEventRecord;

// The e-mail of `event` of `client` to `address`, from the station's address (with the installation
// name as display name) and copied to it. With message: the event subject (or the text table's
// report subject when none is set), and the header lines before and the footer after the event;
// without: the event text (without its leading blanks) as subject, the event alone. The event part:
// the account's name and address lines (the second and third when set), the event time (hh:mm:ss)
// and the event text without its leading blanks.
mail::MailMessage BuildEventEmail(const TCompanyConfig& c, const TClientRecord& client, const TEventRecord& event,
                                  std::string_view address, bool withMessage);

} // namespace korv
