// The main program's e-mail composers (CreateMailForms): one for each module that makes reports
// (MailAccounts, MailHistory, MailBilling), so that a half-written e-mail of one module survives a
// visit to another. They are the composers of the report viewers' set, which keeps the current one
// (Mail) with the current viewer:
//
//     TMailForms mails(context, viewers);           // made once, after the viewers
//     mails.Current()->SetAddress(address);          // history page: the group's address
//     mails.MailAccounts()->SetAddress(address);     // account lists
//     mails.SetAccountDocuments(account);            // account dossier print of one account ("" clears)
#pragma once

#include "admin/forms/email.h"
#include "reports/viewer/ReportViewers.h"

#include <QPointer>

#include <array>
#include <string_view>

namespace korv::admin {

class TMailForms {
public:
    // Creates MailAccounts, MailHistory and MailBilling in this order (no parent: whoever shows one
    // takes it into its window) and registers them with `viewers`. `context.mailFile` and
    // `context.documents` are the set's own. REQUIRES: `viewers` outlives the set.
    TMailForms(TMail::Context context, reports::ReportViewers& viewers);
    // Deletes the composers that no window took over.
    ~TMailForms();
    TMailForms(const TMailForms&) = delete;
    TMailForms& operator=(const TMailForms&) = delete;

    TMail* Composer(reports::TReportModule module) const { return m_mails[static_cast<size_t>(module)]; }
    TMail* MailAccounts() const { return Composer(reports::TReportModule::Accounts); }
    TMail* MailHistory() const { return Composer(reports::TReportModule::History); }
    TMail* MailBilling() const { return Composer(reports::TReportModule::Billing); }
    // Mail: the composer of the module opened last; the accounts module's before any.
    TMail* Current() const;

    // The account's quote text and PDF document ("<account>.TXT" and "PDF/<account>.PDF" of the data
    // folder) that the composers offer to attach; an empty account offers none.
    void SetAccountDocuments(std::string_view account);
    const TAccountDocuments& documents() const { return m_documents; }

private:
    reports::ReportViewers& m_viewers;
    TAccountDocuments m_documents;
    std::array<QPointer<TMail>, 3> m_mails;
};

} // namespace korv::admin
