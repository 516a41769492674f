// Sends one e-mail through an SMTP server (libcurl): STARTTLS whenever the server offers it, or TLS
// from the start (smtps), with the server's certificate checked against the system's authorities;
// LOGIN authentication only when a user is set, and then only over an encrypted connection; a connect
// time-out and an idle time-out (no limit on the whole exchange); nothing written to the terminal.
#pragma once

#include "admin/mail/MailMessage.h"
#include "admin/mail/SmtpSettings.h"

#include <atomic>
#include <functional>
#include <string>

namespace korv::mail {

enum class MailOutcome {
    kSent,
    // Checked before any connection: a sender or recipient address that is not valid, or none.
    kBadAddress,
    // An attachment that cannot be read; checked before any connection.
    kBadAttachment,
    // No server set, a server name not valid or not found, the port not answering within the
    // connect time-out, or the secure connection failing.
    kCannotConnect,
    // Connected, but the server did not greet within the connect time-out, or made no progress
    // (took no byte, gave no answer) for the idle time-out before the e-mail was handed over whole.
    kTimedOut,
    // The e-mail was handed over whole but the server's answer did not come within the idle
    // time-out: it may have been delivered, so a new try may deliver it twice.
    kUnconfirmed,
    // The server answered with a refusal: the login, the sender, a recipient or the message.
    kRefused,
    // A user is set but the server offers no encryption (no STARTTLS): nothing was sent, the
    // password least of all.
    kNoSecureLogin,
    // The connection broke off, or another fault of the exchange.
    kFailed,
    // Given up before it was sent: cancelled, or its sender stopped first.
    kNotSent,
};

// The outcome and a text safe to show or record: plain ASCII, naming the server and what went
// wrong, never the password.
struct MailResult {
    MailOutcome outcome = MailOutcome::kFailed;
    std::string message;

    bool ok() const { return outcome == MailOutcome::kSent; }
};

const char* MailOutcomeName(MailOutcome o);

// Checks `m`, then connects to the server of `s` and sends `m` to its To and Cc recipients. Blocks
// until done: while the server makes progress, and at most about a second once `*cancel` (when
// given) becomes true, after which the outcome is kNotSent. `accepted` (when given) is called the
// moment the server has taken the e-mail, before the connection is closed. Safe to call from any
// thread.
MailResult SendMail(const SmtpSettings& s, const MailMessage& m, const std::atomic<bool>* cancel = nullptr,
                    const std::function<void()>& accepted = {});

} // namespace korv::mail
