// E-mails sent through a real SMTP server on 127.0.0.1 and read back as a mail reader reads them.
#include "admin/mail/SendMail.h"
#include "admin/mail/MailConfig.h"
#include "tests/util/TempDataRoot.h"
#include "tests/util/smtp/SmtpTestServer.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace korv::mail {
namespace {

using test::Header;
using test::HeaderCount;
using test::SmtpTestServer;
using test::Strings;

// Also searched for in outcome messages, to prove that no error text repeats the password.
constexpr const char* kPassword = "Pa55-w0rd!secret";

// No user is set, so no login is tried, and no caFile, so a test that needs the server's own
// certificate accepted has to add it. Tests about time-outs set their own values.
SmtpSettings Local(int port) {
    SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = port;
    s.connectTimeout = std::chrono::seconds(5);
    s.idleTimeout = std::chrono::seconds(10);
    return s;
}

// A valid e-mail that each test spoils or extends in one respect. The copy goes to the sender,
// which makes three envelope recipients in all. The empty body lines at the start and in the
// middle are there to show that none is lost on the way.
MailMessage Notice() {
    MailMessage m;
    m.codePage = 1252;
    m.from = {"station@example.com", "Korvane Station"};
    m.to = {{"first@example.com", ""}, {"second@example.net", ""}};
    m.cc = {{"station@example.com", ""}};
    m.subject = "Alarm report";
    m.bodyLines = {"", "Header one", "Header two", "", "ACME STORES", "12 Main Street", "14:03:27", "BURGLARY ZONE 3"};
    return m;
}

// The text body split at its line ends, which must all be CRLF.
std::vector<std::string> BodyLines(const QJsonObject& msg) {
    std::vector<std::string> lines;
    const std::string body = msg["body"].toString().toStdString();
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find("\r\n", pos);
        // The failure is recorded but does not stop the test: the unended rest is still returned
        // as a last line, and the step past the end then leaves the loop.
        if (end == std::string::npos) {
            ADD_FAILURE() << "body not ended by CRLF: " << body.substr(pos);
            end = body.size();
        }
        lines.push_back(body.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

TEST(SendMail, RecipientsCopySenderSubjectAndBodyArrive) {
    SmtpTestServer server;
    ASSERT_TRUE(server.started());
    const MailMessage m = Notice();
    const MailResult r = SendMail(Local(server.port()), m);
    ASSERT_TRUE(r.ok()) << r.message;

    const auto msgs = server.Messages();
    ASSERT_EQ(msgs.size(), 1u);
    const QJsonObject& msg = msgs[0];
    EXPECT_EQ(msg["mail_from"].toString(), "station@example.com");
    // The envelope is checked apart from the headers: the server delivers by the RCPT commands, so
    // the Cc address must be among them, after the To addresses, and not just be named in a
    // header.
    EXPECT_EQ(Strings(msg, "rcpt_tos"),
              (std::vector<std::string>{"first@example.com", "second@example.net", "station@example.com"}));
    EXPECT_EQ(msg["mechanism"].toString(), "") << "no user: no login";
    EXPECT_EQ(Header(msg, "From"), "Korvane Station <station@example.com>");
    EXPECT_EQ(Header(msg, "To"), "first@example.com, second@example.net");
    EXPECT_EQ(Header(msg, "Cc"), "station@example.com");
    EXPECT_EQ(Header(msg, "Subject"), "Alarm report");
    EXPECT_NE(Header(msg, "Date"), "");
    EXPECT_NE(Header(msg, "Message-ID"), "");
    // Equality of the whole list shows that no line was added, joined or dropped, the empty ones
    // included.
    EXPECT_EQ(BodyLines(msg), m.bodyLines);
    EXPECT_NE(msg["body_type"].toString().toLower().indexOf("charset=\"utf-8\""), -1)
        << msg["body_type"].toString().toStdString();
    // The reader's list of faults in the message form has to be empty; the raw text is printed if
    // it is not.
    EXPECT_TRUE(msg["defects"].toArray().isEmpty()) << msg["raw"].toString().toStdString();
}

// The texts are written here in UTF-8, turned into the bytes of their code page for the message,
// and expected back as the same UTF-8. A sender that passed the bytes through, or converted them
// with a fixed code page, would fail on at least one of the three.
TEST(SendMail, CodePageTextsArriveAsUtf8WithTheirCharsetDeclared) {
    struct Case {
        int codePage;
        std::string name, subject, line;
    };
    const Case cases[] = {
        {1252, "Centrale Montr\u00E9al", "Alarme d\u00E9clench\u00E9e \u20AC",
         "Entr\u00E9e c\u00F4t\u00E9 cour, \u00C7a br\u00FBle"},
        {1251, "\u0421\u0442\u0430\u043D\u0446\u0438\u044F", "\u0422\u0440\u0435\u0432\u043E\u0433\u0430",
         "\u0417\u043E\u043D\u0430 3: \u0434\u0432\u0435\u0440\u044C"},
        {932, "\u8B66\u5099\u30BB\u30F3\u30BF\u30FC",
         "\u8B66\u5831\u767A\u751F\u8B66\u5831\u767A\u751F\u8B66\u5831\u767A\u751F\u8B66\u5831",
         "\u30BE\u30FC\u30F3\uFF13\u3000\u4FB5\u5165"},
    };
    SmtpTestServer server;
    ASSERT_TRUE(server.started());
    for (const Case& c : cases) {
        MailMessage m = Notice();
        m.codePage = c.codePage;
        m.from.name = EncodeUtf8Lossy(c.name, c.codePage);
        m.subject = EncodeUtf8Lossy(c.subject, c.codePage);
        m.bodyLines = {EncodeUtf8Lossy(c.line, c.codePage), "ASCII line"};
        // If the conversion had changed nothing, the case would pass without testing any code
        // page.
        ASSERT_NE(m.subject, c.subject) << "the case must hold bytes of its code page";
        const MailResult r = SendMail(Local(server.port()), m);
        ASSERT_TRUE(r.ok()) << r.message;
        // One server takes all the cases, so the latest message is the one just sent.
        const QJsonObject msg = server.Messages().back();
        EXPECT_EQ(Header(msg, "Subject"), c.subject) << c.codePage;
        EXPECT_EQ(Header(msg, "From"), c.name + " <station@example.com>") << c.codePage;
        EXPECT_EQ(BodyLines(msg), (std::vector<std::string>{c.line, "ASCII line"})) << c.codePage;
        EXPECT_TRUE(msg["defects"].toArray().isEmpty()) << msg["raw"].toString().toStdString();
        // Nothing but ASCII goes on the wire.
        for (QChar ch : msg["raw"].toString())
            ASSERT_LT(ch.unicode(), 0x80) << c.codePage;
    }
}

TEST(SendMail, AttachmentsArriveWholeInOrder) {
    SmtpTestServer server;
    ASSERT_TRUE(server.started());
    const std::string dir = test::MakeTempDir("korvmail");
    std::string binary;
    // As 7 and 256 share no factor, the first 256 steps yield each byte value once: NUL, CR, LF
    // and the values above 127 are all in the file, and any change made to them as text would
    // show.
    for (int i = 0; i < 3000; ++i)
        binary.push_back(static_cast<char>(i * 7 % 256));
    // Holds a dot alone on its line, the sequence that ends a message in SMTP: sent bare, it would
    // cut the report short.
    const std::string report = "{\\rtf1 Report line\\par\r\n.\r\n}";
    // Binary mode keeps the line ends as written, so the bytes can be compared exactly.
    std::ofstream(dir + "/KVReport.Rtf", std::ios::binary) << report;
    std::ofstream(dir + "/1234.pdf", std::ios::binary) << binary;

    MailMessage m = Notice();
    m.attachments = {dir + "/KVReport.Rtf", dir + "/1234.pdf"};
    const MailResult r = SendMail(Local(server.port()), m);
    ASSERT_TRUE(r.ok()) << r.message;
    const QJsonObject msg = server.Messages().at(0);
    const QJsonArray att = msg["attachments"].toArray();
    ASSERT_EQ(att.size(), 2);
    // Only the file name is sent, not the directory it was read from.
    EXPECT_EQ(att[0].toObject()["filename"].toString(), "KVReport.Rtf");
    EXPECT_EQ(QByteArray::fromBase64(att[0].toObject()["data"].toString().toLatin1()).toStdString(), report);
    EXPECT_EQ(att[1].toObject()["filename"].toString(), "1234.pdf");
    EXPECT_EQ(QByteArray::fromBase64(att[1].toObject()["data"].toString().toLatin1()).toStdString(), binary);
    // The text body must be unchanged by the attachments that follow it.
    EXPECT_EQ(BodyLines(msg), m.bodyLines);

    // A missing file stops the e-mail before any connection: nothing half-sent.
    m.attachments.push_back(dir + "/missing.txt");
    const MailResult missing = SendMail(Local(server.port()), m);
    EXPECT_EQ(missing.outcome, MailOutcome::kBadAttachment) << missing.message;
    EXPECT_NE(missing.message.find("missing.txt"), std::string::npos) << missing.message;
    // Still the one message from the first send.
    EXPECT_EQ(server.Messages().size(), 1u);
    test::RemoveTree(dir);
}

TEST(SendMail, HeaderInjectionIsNeutralised) {
    SmtpTestServer server;
    ASSERT_TRUE(server.started());
    MailMessage m = Notice();
    // Each of these texts would add a Bcc header if its line break reached the header block. The
    // break becomes a space, so the words remain visible but stay inside their own header.
    m.subject = "Alarm\r\nBcc: evil@example.org";
    m.from.name = "Station\r\nBcc: evil2@example.org\r\n";
    m.bodyLines = {".", "..two dots", "line\r\nBcc: evil3@example.org", "last"};
    const MailResult r = SendMail(Local(server.port()), m);
    ASSERT_TRUE(r.ok()) << r.message;
    const QJsonObject msg = server.Messages().at(0);
    EXPECT_EQ(HeaderCount(msg, "Bcc"), 0);
    EXPECT_EQ(HeaderCount(msg, "Subject"), 1);
    EXPECT_EQ(Header(msg, "Subject"), "Alarm Bcc: evil@example.org");
    // The cleaned name now holds a colon and an @, so it has to be put in quotes; the line break
    // at its end is trimmed away.
    EXPECT_EQ(Header(msg, "From"), "\"Station Bcc: evil2@example.org\" <station@example.com>");
    // Nobody joined the envelope either: the two To addresses and the copy.
    EXPECT_EQ(Strings(msg, "rcpt_tos").size(), 3u);
    // Body lines stay body lines: a lone dot does not end the message.
    EXPECT_EQ(BodyLines(msg), (std::vector<std::string>{".", "..two dots", "line", "Bcc: evil3@example.org", "last"}));

    // Addresses are checked, not cleaned: one that carries a command is refused before connecting.
    for (const char* bad : {"first@example.com\r\nRCPT TO:<evil@example.org>", "first@example.com>", "@."}) {
        MailMessage b = Notice();
        // Only the second recipient is spoilt. The first is still valid, yet nothing goes to it:
        // one bad address stops the e-mail for everybody.
        b.to[1].address = bad;
        const MailResult rb = SendMail(Local(server.port()), b);
        EXPECT_EQ(rb.outcome, MailOutcome::kBadAddress) << bad;
        // The message may quote the refused address, so its line breaks must not come through into
        // the text shown or logged.
        EXPECT_EQ(rb.message.find_first_of("\r\n"), std::string::npos) << rb.message;
    }
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST(SendMail, ChecksBeforeConnecting) {
    test::SilentServer port; // a connection to it would wait in its queue
    struct Case {
        const char* what;
        std::function<void(SmtpSettings&, MailMessage&)> change;
        MailOutcome outcome;
        const char* text;
    };
    // Each case changes one thing in settings and a message that are otherwise good, so the
    // outcome can have no other cause. The text need only be contained in the message, and two
    // cases give just a part of it.
    const Case cases[] = {
        {"no sender", [](SmtpSettings&, MailMessage& m) { m.from.address = " "; }, MailOutcome::kBadAddress,
         "No sender e-mail address is set."},
        {"bad sender", [](SmtpSettings&, MailMessage& m) { m.from.address = "station"; }, MailOutcome::kBadAddress,
         "The sender e-mail address \"station\" is not valid."},
        {"no recipient",
         [](SmtpSettings&, MailMessage& m) {
             // An entry with an empty address does not count as a recipient. The copy is cleared
             // too, since it alone would be somebody to send to.
             m.to = {{"", ""}};
             m.cc.clear();
         },
         MailOutcome::kBadAddress, "The e-mail has no recipient address."},
        {"bad recipient bytes",
         [](SmtpSettings&, MailMessage& m) {
             // The copy address is checked like the To addresses. The byte E9 is shown as a
             // question mark, which keeps the message readable whatever the code page.
             m.cc = {{"caf\xE9@example.com", ""}};
         },
         MailOutcome::kBadAddress, "The e-mail address \"caf?@example.com\" is not valid."},
        {"no server", [](SmtpSettings& s, MailMessage&) { s.server.clear(); }, MailOutcome::kCannotConnect,
         "No e-mail server is set."},
        {"server with a path", [](SmtpSettings& s, MailMessage&) { s.server = "mail.example.com/x?y"; },
         MailOutcome::kCannotConnect, "The e-mail server \"mail.example.com/x?y:"},
        {"server with a login", [](SmtpSettings& s, MailMessage&) { s.server = "user:pw@mail.example.com"; },
         MailOutcome::kCannotConnect, "is not valid."},
        {"port out of range", [](SmtpSettings& s, MailMessage&) { s.port = 70000; }, MailOutcome::kCannotConnect,
         "The e-mail server \"127.0.0.1:70000\" is not valid."},
    };
    for (const Case& c : cases) {
        SmtpSettings s = Local(port.port());
        MailMessage m = Notice();
        c.change(s, m);
        const MailResult r = SendMail(s, m);
        EXPECT_EQ(r.outcome, c.outcome) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find(c.text), std::string::npos) << c.what << ": " << r.message;
        // No waiting is needed: SendMail has returned, so a connection it made would already be
        // there.
        EXPECT_FALSE(port.WaitForConnection(0)) << c.what << ": connected to the server";
    }
}

TEST(SendMail, LoginOnlyWithAUserAndTheRightPassword) {
    // The options are, in order, the user, the password, the recipient to refuse (none here) and
    // whether STARTTLS is offered.
    SmtpTestServer server({"mailer", kPassword, "", true /*starttls*/});
    ASSERT_TRUE(server.started());

    // The right login, taken from the configuration record with its password protected.
    TCompanyConfig config;
    config.SmtpServer = "127.0.0.1:" + std::to_string(server.port());
    config.SmtpUser = "mailer";
    std::string stored;
    // The record holds the protected form, so the login below succeeds only if
    // SmtpSettingsFromConfig reveals exactly what was protected here.
    ASSERT_TRUE(ProtectSecret(kPassword, 30, &stored));
    config.SmtpPassword = stored;
    SmtpSettings good = SmtpSettingsFromConfig(config);
    // The port was given as part of the server text. If it were not split off, the send would go
    // to another port and fail for a reason that has nothing to do with the login.
    ASSERT_EQ(good.port, server.port());
    // Makes the test server's certificate acceptable for this send; without it the connection is
    // given up after STARTTLS, as the next test shows.
    good.caFile = server.certificate();
    const MailResult ok = SendMail(good, Notice());
    ASSERT_TRUE(ok.ok()) << ok.message;
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(server.Messages()[0]["mechanism"].toString(), "LOGIN");
    EXPECT_EQ(server.Messages()[0]["login"].toString(), "mailer");
    // The order matters: AUTH ahead of STARTTLS would have sent the password in clear.
    EXPECT_EQ(server.Commands(), (std::vector<std::string>{"STARTTLS", "AUTH"})) << "the login once encrypted";

    struct Case {
        const char* what;
        const char* user;
        const char* password;
    };
    // The first two cases are refused at the login. The third has a password but no user, so no
    // login is tried and the server itself turns the e-mail away.
    for (const Case& c : {Case{"wrong password", "mailer", "Pa55-w0rd!wrong"}, Case{"wrong user", "other", kPassword},
                          Case{"no user on a server that wants one", "", kPassword}}) {
        SmtpSettings s = Local(server.port());
        s.user = c.user;
        s.password = c.password;
        s.caFile = server.certificate();
        const MailResult r = SendMail(s, Notice());
        EXPECT_EQ(r.outcome, MailOutcome::kRefused) << c.what << ": " << r.message;
        // Looks for the password tried and, on the next line, for the right one; they differ only
        // in the first case.
        EXPECT_EQ(r.message.find(c.password), std::string::npos) << c.what << ": " << r.message;
        EXPECT_EQ(r.message.find(kPassword), std::string::npos) << c.what << ": " << r.message;
    }
    // Only the good login left a message; the three refused sends added none.
    EXPECT_EQ(server.Messages().size(), 1u);
}

// STARTTLS is taken whenever offered, and the server's certificate is checked against the
// system's authorities; with a user set, the login goes only over an encrypted connection. A
// certificate that none of the authorities signed, or a server that offers no STARTTLS, stops the
// e-mail before the login or the message could go out, and the outcome says why.
TEST(SendMail, ALoginGoesOnlyOverATrustedEncryptedConnection) {
    // All the texts in "says" must appear in the outcome message, and "commands" is the exact list
    // the server received.
    struct Case {
        const char* what;
        bool starttls;
        MailOutcome outcome;
        std::vector<const char*> says;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"a certificate no authority signed",
         true,
         MailOutcome::kCannotConnect,
         {"the secure connection failed"},
         {"STARTTLS"}},
        {"no STARTTLS offered",
         false,
         MailOutcome::kNoSecureLogin,
         {"offers no encrypted connection (STARTTLS)", "smtps://"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpTestServer server({"mailer", kPassword, "", c.starttls});
        ASSERT_TRUE(server.started());
        // No caFile is set here, unlike in the test before, so the server's own certificate is not
        // among those accepted.
        SmtpSettings s = Local(server.port());
        s.user = "mailer";
        s.password = kPassword;
        const MailResult r = SendMail(s, Notice());
        EXPECT_EQ(r.outcome, c.outcome) << r.message;
        for (const char* said : c.says)
            EXPECT_NE(r.message.find(said), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find(kPassword), std::string::npos) << r.message;
        // In the first case the sender asked for STARTTLS and stopped when the certificate failed;
        // in the second it sent neither command. An AUTH in either list would mean the password
        // had gone out.
        EXPECT_EQ(server.Commands(), c.commands) << "no AUTH";
        EXPECT_EQ(server.Messages().size(), 0u);
    }
}

TEST(SendMail, RefusedRecipientIsARefusal) {
    // This server refuses the recipient "nobody" and asks for no login.
    SmtpTestServer server({"", "", "nobody"});
    ASSERT_TRUE(server.started());
    MailMessage m = Notice();
    m.to[1].address = "nobody@example.com";
    const MailResult r = SendMail(Local(server.port()), m);
    // The other To address and the copy are acceptable, but the message is not sent to them alone:
    // a single refused recipient fails the whole send, and the count below confirms it.
    EXPECT_EQ(r.outcome, MailOutcome::kRefused) << r.message;
    // The server's reply code is passed on in the message, so the reader can see that the server
    // refused and why.
    EXPECT_NE(r.message.find("550"), std::string::npos) << r.message;
    EXPECT_EQ(server.Messages().size(), 0u);
}

// Connection failures end within the connect time-out, say so and never show the password; a
// server that takes the connection and never greets is given up by the connect time-out too.
TEST(SendMail, UnreachableAndSilentServers) {
    // The two ways to fail differ in kind: a closed port answers at once with a refusal, whereas
    // the silent server accepts and then says nothing, so only a time-out can end the wait.
    test::ClosedPort closed;
    test::SilentServer silent;
    struct Case {
        const char* what;
        int port;
        MailOutcome outcome;
        const char* says;
    };
    for (const Case& c : {Case{"refused port", closed.port(), MailOutcome::kCannotConnect, "refused"},
                          Case{"silent server", silent.port(), MailOutcome::kTimedOut, "(the connect time-out)"}}) {
        SmtpSettings s = Local(c.port);
        // A login is set though neither server gets far enough to ask for one, so that the search
        // for the password below has something to find.
        s.user = "mailer";
        s.password = kPassword;
        // Far apart on purpose: if the wait for the greeting were counted by the idle time-out,
        // the silent case would last 60 seconds and name the other time-out.
        s.connectTimeout = std::chrono::milliseconds(1500);
        s.idleTimeout = std::chrono::seconds(60);
        const MailResult r = SendMail(s, Notice());
        EXPECT_EQ(r.outcome, c.outcome) << c.what << ": " << r.message;
        // Which time-out ended it is told: the connect one, not the idle one.
        EXPECT_NE(r.message.find(c.says), std::string::npos) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find("127.0.0.1:" + std::to_string(c.port)), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find(kPassword), std::string::npos) << r.message;
    }
}

// A report that takes longer than the idle time-out to reach a slow server is sent, once; an
// e-mail handed over whole whose answer comes after the wait is told as perhaps delivered, and
// one Send never delivers it twice.
TEST(SendMail, SlowServersAreToldApart) {
    const std::string dir = test::MakeTempDir("korvmail");
    std::string report;
    // Stops at the first line that brings the size to 300 KB or more, so the report is at least
    // 307200 bytes.
    for (int i = 0; report.size() < 300 * 1024; ++i)
        report += "Line " + std::to_string(i) + " of a long history report\\par\r\n";
    std::ofstream(dir + "/KVReport.Rtf", std::ios::binary) << report;
    MailMessage m = Notice();
    m.attachments = {dir + "/KVReport.Rtf"};

    struct Case {
        const char* what;
        SmtpTestServer::Options server;
        MailOutcome outcome;
        const char* says;
    };
    SmtpTestServer::Options slowReader;
    // At 102400 bytes a second the encoded report, some 409600 bytes, takes about 4 seconds, twice
    // the idle time-out set below. It is still sent, because that time-out limits the pauses and
    // not the whole transfer.
    slowReader.readBytesPerSecond = 100 * 1024;
    SmtpTestServer::Options lateAnswer;
    // Three times the idle time-out, so the sender has stopped waiting before the answer comes. By
    // then the whole message has been handed over, and neither "sent" nor "not sent" could be
    // claimed.
    lateAnswer.answerDelayMs = 6000;
    for (const Case& c : {Case{"slow reader", slowReader, MailOutcome::kSent, "Sent"},
                          Case{"late answer", lateAnswer, MailOutcome::kUnconfirmed, "may have been delivered"}}) {
        SmtpTestServer server(c.server);
        ASSERT_TRUE(server.started()) << c.what;
        SmtpSettings s = Local(server.port());
        s.idleTimeout = std::chrono::seconds(2);
        // The server cannot take the encoded report (4 bytes for 3) within one idle time-out.
        if (c.server.readBytesPerSecond > 0) {
            // Multiplies by 1000 before dividing by the speed, so the result is in whole
            // milliseconds. Only the slow reader has a speed set; the condition above keeps the
            // other case from dividing by zero.
            const auto takes = std::chrono::milliseconds(report.size() * 4 / 3 * 1000 /
                                                         static_cast<size_t>(c.server.readBytesPerSecond));
            // Guards the test itself: with a smaller report or a faster server it would pass
            // without ever outlasting the time-out.
            ASSERT_GT(takes, s.idleTimeout) << c.what;
        }
        const MailResult r = SendMail(s, m);
        EXPECT_EQ(r.outcome, c.outcome) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << c.what << ": " << r.message;
        if (c.outcome != MailOutcome::kSent) {
            EXPECT_NE(r.message.find("(the idle time-out)"), std::string::npos) << r.message;
        }
        // The server has the message exactly once (the late one is recorded before its answer).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // In the late case SendMail can return before the server has recorded the message, so the
        // test polls for it, for 10 seconds at most.
        while (server.Messages().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Exactly one: a retry after the missing answer would have left a second copy.
        ASSERT_EQ(server.Messages().size(), 1u) << c.what;
        const QJsonArray att = server.Messages().at(0)["attachments"].toArray();
        ASSERT_EQ(att.size(), 1) << c.what;
        // The size after decoding shows that the report arrived whole and not cut off at a
        // time-out.
        EXPECT_EQ(QByteArray::fromBase64(att[0].toObject()["data"].toString().toLatin1()).size(),
                  static_cast<qsizetype>(report.size()))
            << c.what;
    }
}

TEST(SendMail, CancelGivesUpAndSaysSo) {
    test::SilentServer silent;
    SmtpSettings s = Local(silent.port());
    s.idleTimeout = std::chrono::seconds(30);
    // Atomic because the other thread sets it while SendMail reads it on this one.
    std::atomic<bool> cancel{false};
    // Cancelled once the sender is connected and waits for the server's greeting.
    bool connected = false;
    // SendMail blocks this thread, so the cancel has to come from another. The flag is set even if
    // no connection was seen, which keeps a failed wait from leaving SendMail to run on.
    std::thread canceller([&] {
        connected = silent.WaitForConnection(20000);
        cancel = true;
    });
    const MailResult r = SendMail(s, Notice(), &cancel);
    // Joined before "connected" is read: it is a plain bool written by the other thread, and only
    // the join makes its value reliable here. The thread also uses locals of this test, so it must
    // end before they do.
    canceller.join();
    EXPECT_TRUE(connected) << "the sender never connected";
    // Given up at the cancel, not at the idle time-out.
    EXPECT_EQ(r.outcome, MailOutcome::kNotSent) << r.message;
    EXPECT_NE(r.message.find("cancelled"), std::string::npos) << r.message;
}

} // namespace
} // namespace korv::mail
