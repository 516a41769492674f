// The e-mail of an event for one address of its account's notice contact: the mail settings it is
// sent with, the message, and the text its outcome leaves on the event.
#pragma once

#include "admin/eventmail/EventMail.h"
#include "admin/mail/MailMessage.h"
#include "admin/mail/SendMail.h"
#include "store/config/Config.h"

#include <string>
#include <string_view>

namespace korv {

struct TClientRecord;
struct TEventRecord;

// Action texts of an e-mail's outcome.
inline constexpr std::string_view kEmailSentText = "E-mail has been sent to: ";
inline constexpr std::string_view kEmailMissingText = "E-mail address is missing.";
inline constexpr std::string_view kEmailCannotConnectText = "Cannot connect to e-mail server.";
inline constexpr std::string_view kEmailNotSentText = "Cannot send e-mail time out.";
inline constexpr std::string_view kEmailNoSecureLoginText = "E-mail not sent: the server offers no encrypted login.";

// Reads the company file "\KORV\KVCIE.DTA" afresh into *copy, under the update open that keeps
// writers out while it is read (waiting while one writes it). A file of the older 504-byte form is
// converted; a longer one gives its first 1925 bytes. False, and *copy left as it is, when the file
// is missing or of another size, or cannot be read.
bool ReReadCompanyFile(TCompanyConfig* copy);

// The settings an event's e-mail is sent with: `inMemory`, and when its SMTP server is empty, the
// company file read afresh: its server when that is set, and its sender address, installation name,
// event subject and header lines for each of those that is empty in memory.
TCompanyConfig EventMailConfig(const TCompanyConfig& inMemory);

// What an e-mail's outcome leaves on its event: sent, cannot connect, no encrypted login (a user is
// set), or not sent (every other failure, a mail given up at the end of the program included).
std::string EmailOutcomeText(const mail::MailResult& result, std::string_view address);

} // namespace korv
