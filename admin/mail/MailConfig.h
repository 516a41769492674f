// The mail settings of the station's configuration record, as the mail sender takes them.
#pragma once

#include "admin/mail/MailAddress.h"
#include "admin/mail/SmtpSettings.h"
#include "store/config/Config.h"

namespace korv::mail {

// Server, port, login user and password of `c`. The server field may end in ":port" (for a relay
// that listens elsewhere than on 25); without it the port is 25. It may start with "smtps://" (a
// connection encrypted from its start, port 465 unless given) or "smtp://". The password is revealed from its
// protected form. User and password become UTF-8 from the station's code page. The time-outs are
// the defaults.
SmtpSettings SmtpSettingsFromConfig(const TCompanyConfig& c);

// The station as the sender of its e-mails: its e-mail address with the installation name as
// display name.
MailAddress StationSender(const TCompanyConfig& c);

} // namespace korv::mail
