/*
 * Turns the station's configuration record into connection settings and a sender address.
 * SplitServer takes the server field apart: the scheme first, as it sets the default port, then an
 * explicit port, which overrides it. The login becomes UTF-8 here, while the sender's name stays
 * in code-page bytes until FormatMailbox decodes it.
 */
#include "admin/mail/MailConfig.h"

#include "store/base/CodePage.h"

#include <cctype>
#include <charconv>

namespace korv::mail {

namespace {

// `prefix` must be lower case, since only `text` is folded. The cast keeps bytes above 127 from
// reaching tolower as negative values.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// "[smtps://]host:2525" -> host and 2525; anything else is the server as written (checked when
// sending).
void SplitServer(std::string_view text, SmtpSettings* s) {
    text = TrimAddress(text);
    if (StartsWithNoCase(text, "smtps://")) {
        s->implicitTls = true;
        s->port = kDefaultSmtpsPort;
        text.remove_prefix(8);
    } else if (StartsWithNoCase(text, "smtp://")) {
        text.remove_prefix(7);
    }
    // Stored whole first, so each early return below keeps the field as written: `[::1]` splits at
    // an inner colon, fails the bracket test and stays, while `[::1]:2525` gives `[::1]` and 2525.
    s->server = std::string(text);
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return;
    const std::string_view host = text.substr(0, colon);
    // An IPv6 address carries colons of its own: its port follows the closing bracket.
    if (host.find(':') != std::string_view::npos && !(host.front() == '[' && host.back() == ']'))
        return;
    const std::string_view digits = text.substr(colon + 1);
    int port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // Digits must fill the rest: `25x` stops early and is no port.
    if (ec != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535)
        return;
    s->server = std::string(host);
    s->port = port;
}

} // namespace

SmtpSettings SmtpSettingsFromConfig(const TCompanyConfig& c) {
    SmtpSettings s;
    SplitServer(c.SmtpServer.view(), &s);
    s.user = StationToUtf8(c.SmtpUser.view());
    if (!s.user.empty())
        s.password = StationToUtf8(RevealSecret(c.SmtpPassword.view()));
    return s;
}

MailAddress StationSender(const TCompanyConfig& c) {
    return {std::string(TrimAddress(c.StationEmail.view())), c.InstallationName.str()};
}

} // namespace korv::mail
