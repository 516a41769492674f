/*
 * Composes the event e-mail as a list of body lines and returns it; sending is left to the caller.
 * `withMessage` decides both the subject and whether the configured texts frame the event lines.
 */
#include "admin/eventmail/EventMail.h"

#include "admin/mail/MailConfig.h"
#include "store/accounts/Clients.h"
#include "store/base/DateTime.h"
#include "store/events/EventRecord.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <string>
#include <vector>

namespace korv {

mail::MailMessage BuildEventEmail(const TCompanyConfig& c, const TClientRecord& client, const TEventRecord& event,
                                  std::string_view address, bool withMessage) {
    mail::MailMessage m;
    m.from = mail::StationSender(c);
    m.to.push_back({std::string(address), {}});
    // Without a sender address no copy is added, rather than one to an empty recipient.
    if (!m.from.address.empty())
        m.cc.push_back({m.from.address, {}});
    std::vector<std::string>& body = m.bodyLines;
    std::string_view text = event.text.view();
    // An empty or all-blank text gives npos, which min() cuts to the text's size, so the view ends
    // up empty instead of being moved past its end.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    // Needed in both cases: it also replaces an event text of which CleanHeaderText leaves
    // nothing.
    const std::string reportSubject =
        !c.MailEventSubject.empty() ? c.MailEventSubject.str() : CurrentLangue()->TxtKorvaneReport.str();
    if (withMessage) {
        m.subject = reportSubject;
        body = {"", c.MailEventHeader1.str(), c.MailEventHeader2.str(), ""};
    } else {
        // Without the message the event's text tells what the e-mail is about.
        m.subject = !mail::CleanHeaderText(text).empty() ? std::string(text) : reportSubject;
    }
    body.push_back(client.ClientName.str());
    body.push_back(client.ClientAddress1.str());
    if (!client.ClientAddress2.empty())
        body.push_back(client.ClientAddress2.str());
    if (!client.ClientAddress3.empty())
        body.push_back(client.ClientAddress3.str());
    body.push_back(FormatTimeHMS(event.time));
    body.emplace_back(text);
    if (withMessage) {
        body.emplace_back();
        body.push_back(c.MailEventFooter.str());
    }
    return m;
}

} // namespace korv
