/*
 * Works out the settings an event's e-mail is sent with and the words its outcome leaves.
 * EventMailConfig starts from the settings in memory and calls ReReadCompanyFile only when they
 * name no SMTP server; a failed read leaves them as they were. EmailOutcomeText stands apart and
 * only maps a result to a text.
 */
#include "receiver/notices/EventEmail.h"

#include "admin/mail/MailConfig.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/events/EventDatabase.h"
#include "store/text/LangueTable.h"

#include <vector>

namespace korv {

bool ReReadCompanyFile(TCompanyConfig* copy) {
    // Read through an update open, so that no other station writes the company file meanwhile.
    platform::FileHandle h = OpenDataHandleWrite(kCompanyFile, false /*create*/);
    if (!h.valid())
        return false;
    // The size decides the form: exactly 504 bytes is converted, while 1000 bytes, say, matches
    // neither form and is refused.
    const int64_t size = platform::FileSize(h.fd());
    std::vector<uint8_t> bytes(kCompanyConfigSize);
    if (size == kOldCompanyConfigSize) {
        if (platform::ReadAt(h.fd(), 0, bytes.data(), kOldCompanyConfigSize) != 0)
            return false;
        // A fresh record, so a field the conversion does not set keeps its default and not the
        // caller's old value.
        TCompanyConfig old;
        ConvertOldCompanyConfig(bytes.data(), &old);
        *copy = old;
        return true;
    }
    // Anything shorter than a whole record would be read into the wrong fields.
    if (size < kCompanyConfigSize || platform::ReadAt(h.fd(), 0, bytes.data(), kCompanyConfigSize) != 0)
        return false;
    DecodeCompanyConfig(bytes.data(), copy);
    return true;
}

TCompanyConfig EventMailConfig(const TCompanyConfig& inMemory) {
    TCompanyConfig c = inMemory;
    if (!c.SmtpServer.empty())
        return c;
    TCompanyConfig file;
    if (!ReReadCompanyFile(&file))
        return c;
    if (!file.SmtpServer.empty())
        c.SmtpServer = file.SmtpServer;
    // Memory wins: a subject set there stays even if the file has another. These fields are filled
    // even when the file names no server either.
    auto fill = [](auto& mine, const auto& theirs) {
        if (mine.empty() && !theirs.empty())
            mine = theirs;
    };
    fill(c.StationEmail, file.StationEmail);
    fill(c.InstallationName, file.InstallationName);
    fill(c.MailEventSubject, file.MailEventSubject);
    fill(c.MailEventHeader1, file.MailEventHeader1);
    fill(c.MailEventHeader2, file.MailEventHeader2);
    return c;
}

std::string EmailOutcomeText(const mail::MailResult& result, std::string_view address) {
    switch (result.outcome) {
    case mail::MailOutcome::kSent:
        return std::string(kEmailSentText) + std::string(address);
    case mail::MailOutcome::kCannotConnect:
        return std::string(kEmailCannotConnectText);
    case mail::MailOutcome::kNoSecureLogin:
        return std::string(kEmailNoSecureLoginText);
    default:
        return std::string(kEmailNotSentText);
    }
}

} // namespace korv
