// The mail fields of the configuration record as the mail sender takes them.
#include "admin/mail/MailConfig.h"

#include <gtest/gtest.h>

namespace korv::mail {
namespace {

TEST(MailConfig, ServerAndPort) {
    struct Case {
        const char* field;
        std::string server;
        int port;
        bool implicitTls = false;
    };
    const Case cases[] = {
        {"mail.example.com", "mail.example.com", 25},
        {" mail.example.com ", "mail.example.com", 25},
        {"mail.example.com:2525", "mail.example.com", 2525},
        {"10.0.0.5:587", "10.0.0.5", 587},
        {"[::1]:2525", "[::1]", 2525},
        {"[::1]", "[::1]", 25},
        {"::1", "::1", 25},
        // Not a port: kept as written, and refused by name when sending.
        {"mail.example.com:99999", "mail.example.com:99999", 25},
        {"mail.example.com:25x", "mail.example.com:25x", 25},
        {"", "", 25},
        // Encrypted from the start: port 465 unless given.
        {"smtps://mail.example.com", "mail.example.com", 465, true},
        {"SMTPS://mail.example.com:2465", "mail.example.com", 2465, true},
        {"smtp://mail.example.com:587", "mail.example.com", 587},
    };
    for (const Case& c : cases) {
        TCompanyConfig config;
        config.SmtpServer = c.field;
        const SmtpSettings s = SmtpSettingsFromConfig(config);
        EXPECT_EQ(s.server, c.server) << c.field;
        EXPECT_EQ(s.port, c.port) << c.field;
        EXPECT_EQ(s.implicitTls, c.implicitTls) << c.field;
        EXPECT_EQ(s.connectTimeout, kDefaultConnectTimeout);
        EXPECT_EQ(s.idleTimeout, kDefaultIdleTimeout);
    }
}

TEST(MailConfig, LoginAndSender) {
    TCompanyConfig config;
    config.InstallationName = "Centrale Montr\xE9"
                              "al";
    config.StationEmail = " station@example.com ";
    std::string stored;
    ASSERT_TRUE(ProtectSecret("p\xE4ss", 30, &stored));
    config.SmtpPassword = stored;

    // Without a user there is no login, whatever the password field holds.
    SmtpSettings s = SmtpSettingsFromConfig(config);
    EXPECT_EQ(s.user, "");
    EXPECT_EQ(s.password, "");

    config.SmtpUser = "mailer";
    s = SmtpSettingsFromConfig(config);
    EXPECT_EQ(s.user, "mailer");
    EXPECT_EQ(s.password, "p\u00E4ss") << "revealed, then UTF-8";

    // A plain password of an earlier installation is read as it is.
    config.SmtpPassword = "plain";
    EXPECT_EQ(SmtpSettingsFromConfig(config).password, "plain");

    const MailAddress sender = StationSender(config);
    EXPECT_EQ(sender.address, "station@example.com");
    EXPECT_EQ(sender.name, "Centrale Montr\xE9"
                           "al")
        << "left in the code page for the message";
}

} // namespace
} // namespace korv::mail
