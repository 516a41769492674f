/*
 * Builds one composer per report module, registers each with the report viewers under its module's
 * index, and finds the current one by asking those viewers. The composers' contexts point at this
 * object's single pair of attachment paths, so one SetAccountDocuments call serves them all.
 */
#include "admin/forms/MailForms.h"

#include "platform/Paths.h"

#include <string>

namespace korv::admin {

TMailForms::TMailForms(TMail::Context context, reports::ReportViewers& viewers) : m_viewers(viewers) {
    context.mailFile = &viewers.mailFile();
    context.documents = &m_documents;
    static constexpr const char* kNames[] = {"MailAccounts", "MailHistory", "MailBilling"};
    // The index is at once name, slot and TReportModule value, so kNames must follow the enum's
    // order.
    for (size_t i = 0; i < m_mails.size(); ++i) {
        auto* mail = new TMail(context);
        mail->setObjectName(QString::fromLatin1(kNames[i]));
        m_mails[i] = mail;
        viewers.SetComposer(static_cast<reports::TReportModule>(i), mail);
    }
}

TMailForms::~TMailForms() {
    // Unregistered before deletion, so the viewers never keep a pointer to a dead composer. The
    // QPointer is null if its composer is already gone.
    for (size_t i = 0; i < m_mails.size(); ++i) {
        m_viewers.SetComposer(static_cast<reports::TReportModule>(i), nullptr);
        delete m_mails[i].data();
    }
}

TMail* TMailForms::Current() const {
    for (const QPointer<TMail>& mail : m_mails)
        if (mail && static_cast<reports::ReportComposer*>(mail.data()) == m_viewers.CurrentComposer())
            return mail;
    return MailAccounts();
}

void TMailForms::SetAccountDocuments(std::string_view account) {
    // The account becomes part of a file name. A refused one clears both paths, so the previous
    // account's documents are not offered.
    if (account.empty() || !platform::IsSafeFileComponent(account)) {
        m_documents = {};
        return;
    }
    m_documents.text = platform::DataPath(std::string(account) + ".TXT");
    m_documents.pdf = platform::DataPath("PDF/" + std::string(account) + ".PDF");
}

} // namespace korv::admin
