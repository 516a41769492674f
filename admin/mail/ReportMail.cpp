/*
 * Prepares a report e-mail in three independent steps: checking the typed address line, choosing
 * the files, and filling in the message. Nothing is sent here; the caller passes the result on,
 * and SendMail checks addresses and files again.
 */
#include "admin/mail/ReportMail.h"

#include "admin/mail/MailConfig.h"

#include <sys/stat.h>

namespace korv::mail {

TRecipients CheckRecipients(std::string_view addressLine) {
    TRecipients r;
    if (addressLine.empty()) {
        r.check = TRecipientCheck::kEmpty;
        return r;
    }
    if (addressLine.find('@') == std::string_view::npos || addressLine.find('.') == std::string_view::npos) {
        r.check = TRecipientCheck::kNoAtOrDot;
        return r;
    }
    r.list = ParseAddressList(addressLine);
    if (r.list.empty()) {
        r.check = TRecipientCheck::kEmpty;
        return r;
    }
    for (const MailAddress& a : r.list) {
        if (!IsValidMailAddress(a.address)) {
            r.check = TRecipientCheck::kNotValid;
            r.bad = a.address;
            r.list.clear();
            return r;
        }
    }
    r.check = TRecipientCheck::kOk;
    return r;
}

std::vector<std::string> ReportAttachments(const std::string& report, const std::string& textDocument, bool text,
                                           const std::string& pdfDocument, bool pdf) {
    const auto present = [](const std::string& path) {
        struct stat st {};
        return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    // The report goes in untested, so that a missing one makes SendMail answer kBadAttachment
    // instead of going unnoticed. The optional documents are left out quietly when absent or not a
    // regular file.
    std::vector<std::string> files{report};
    if (text && present(textDocument))
        files.push_back(textDocument);
    if (pdf && present(pdfDocument))
        files.push_back(pdfDocument);
    return files;
}

MailMessage BuildReportMessage(const TCompanyConfig& config, std::vector<MailAddress> recipients, std::string subject,
                               std::vector<std::string> bodyLines, std::vector<std::string> attachments) {
    // Date and Message-ID stay unset, so each sending makes new ones, and the code page is the
    // station's at this moment.
    MailMessage m;
    m.from = StationSender(config);
    m.to = std::move(recipients);
    m.subject = std::move(subject);
    m.bodyLines = std::move(bodyLines);
    m.attachments = std::move(attachments);
    return m;
}

} // namespace korv::mail
