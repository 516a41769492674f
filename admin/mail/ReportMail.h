// The e-mail of the report composer: the address line the operator typed, checked before anything
// is sent, and the message built from the composer's fields and the station's configuration.
#pragma once

#include "admin/mail/MailMessage.h"
#include "store/config/Config.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv::mail {

enum class TRecipientCheck {
    kOk,
    // Nothing typed: the composer says `TxtWriteEMailAddress`.
    kEmpty,
    // No "@" or no "." anywhere: `TxtEMailAddressDoes`.
    kNoAtOrDot,
    // An address of the line is not one a server can be given (`bad`): `TxtEMailAddressDoes` and it.
    kNotValid,
};

struct TRecipients {
    TRecipientCheck check = TRecipientCheck::kEmpty;
    // The addresses, in the order typed (ParseAddressList), when the check is kOk.
    std::vector<MailAddress> list;
    // The first address that is not valid (kNotValid).
    std::string bad;
};

// Reads the address line (station bytes): one address, or several separated by commas, each
// possibly with a display name. Every address is checked as it is; none is cleaned.
TRecipients CheckRecipients(std::string_view addressLine);

// The files a report e-mail carries, in order: the report always (a missing one fails the sending),
// then the account's text and PDF documents when ticked, named and present.
std::vector<std::string> ReportAttachments(const std::string& report, const std::string& textDocument, bool text,
                                           const std::string& pdfDocument, bool pdf);

// The message: from the station (StationSender), to `recipients`, with `subject` and `bodyLines`
// (station bytes) and the attachments.
MailMessage BuildReportMessage(const TCompanyConfig& config, std::vector<MailAddress> recipients, std::string subject,
                               std::vector<std::string> bodyLines, std::vector<std::string> attachments);

} // namespace korv::mail
