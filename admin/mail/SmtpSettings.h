// Where and how the station's e-mails are handed to a mail server.
#pragma once

#include <chrono>
#include <string>

namespace korv::mail {

inline constexpr int kDefaultSmtpPort = 25;
inline constexpr int kDefaultSmtpsPort = 465;
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{15'000};
inline constexpr std::chrono::milliseconds kDefaultIdleTimeout{60'000};

// The password is kept in memory only: it is handed to the SMTP library for the login and never
// written to a log, an outcome text or a file.
struct SmtpSettings {
    // A host name, an IPv4 address or a bracketed IPv6 address; empty = no server configured.
    std::string server;
    int port = kDefaultSmtpPort;
    // The connection is encrypted from its start ("smtps:" in the server setting); else STARTTLS is
    // taken when offered, and required before a login.
    bool implicitTls = false;
    // Empty: no authentication; else LOGIN authentication with `user` and `password` (UTF-8), only
    // over an encrypted connection.
    std::string user;
    std::string password;
    // Until the server's port answers and the server has greeted.
    std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout;
    // Once connected, the longest time without progress: no byte taken by the server, or no
    // answer from it. A slow server that keeps reading is waited for, however long the e-mail.
    std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout;
    // The authorities the server's certificate is checked against (a PEM file); empty: the system's.
    std::string caFile;
};

// True when `server` is a host name (letters, digits, "-", "_" and dots), an IPv4 address or an
// IPv6 address in brackets: nothing else can reach the server's URL.
bool IsValidServerName(const std::string& server);

} // namespace korv::mail
