// Mail servers for the mail tests, all on 127.0.0.1 and all stopped by their destructors: a real
// SMTP server (aiosmtpd, run by /usr/bin/python3), a port that accepts connections and never
// says a word, and a port that refuses connections.
#pragma once

#include "admin/mail/SendMail.h"

#include <QJsonObject>

#include <ostream>

#include <string>
#include <sys/types.h>
#include <vector>

namespace korv::test {

class SmtpTestServer {
public:
    struct Options {
        // Not empty: AUTH is offered and required, and only this login is accepted.
        std::string user;
        std::string password;
        // Recipients starting with this are refused.
        std::string refusePrefix;
        // STARTTLS is offered, with a self-signed certificate for 127.0.0.1 made for the test.
        bool starttls = false;
        // The first logins refused even when right (with `user`).
        int refuseLogins = 0;
        // Above 0: the server reads at most this many bytes a second, through a small receive
        // buffer, as a slow server on a slow line.
        int readBytesPerSecond = 0;
        // Above 0: a message is recorded as received at once, and accepted this long after.
        int answerDelayMs = 0;
    };

    // Starts the server and waits (10 s at most) until it listens. A server that cannot start
    // (python3-aiosmtpd missing, ...) fails the test; check started().
    explicit SmtpTestServer(const Options& options);
    SmtpTestServer() : SmtpTestServer(Options{}) {}
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    bool started() const { return port_ > 0; }
    // The certificate of a server with STARTTLS (a PEM file), for a client to take as its authority.
    std::string certificate() const { return dir_ + "/cert.pem"; }
    int port() const { return port_; }
    // The messages received so far, in the order they arrived (see smtp_test_server.py).
    std::vector<QJsonObject> Messages() const;
    // The STARTTLS and AUTH commands received so far, in order.
    std::vector<std::string> Commands() const;

private:
    std::string dir_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
};

// A listening port whose connections are queued by the system and never answered.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }
    // True once a connection waits in the queue (a client has connected and is held), within
    // `timeoutMs`. The connection is left queued.
    bool WaitForConnection(int timeoutMs) const;

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port held by a socket that does not listen: connections to it are refused.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The value of header `name` in a received message (the first one), or "" when absent, and how
// many headers of that name it has.
std::string Header(const QJsonObject& message, const std::string& name);
int HeaderCount(const QJsonObject& message, const std::string& name);
std::vector<std::string> Strings(const QJsonObject& message, const char* key);

} // namespace korv::test

namespace korv::mail {
// Outcomes by name in test failures.
inline void PrintTo(MailOutcome o, std::ostream* os) {
    *os << MailOutcomeName(o);
}
} // namespace korv::mail
