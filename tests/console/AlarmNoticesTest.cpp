// The notices the alarm screen sends for an event created from a typed code: e-mails through the
// mail worker to a real SMTP server on 127.0.0.1 (the subject, header, body and footer; the outcome
// recorded on the event; a refused or silent server that never holds the screen) and the pager and
// SMS senders started with their argument lists (stand-ins that write what they were given).
#include "console/AlarmNotices.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "store/accounts/Clients.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"
#include "tests/util/Processes.h"
#include "tests/util/smtp/SmtpTestServer.h"
#include "tests/util/station/ConsoleFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls rather than blocks: the condition is tested first, so one that already holds succeeds even
// with a zero limit, and one that turns true during the last slice still counts, because the
// deadline is looked at only after a failed test.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Events queued for this thread run here, in slices of at most 20 ms; a bare sleep would
        // leave them undelivered and the condition could wait for its whole limit.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Splits the decoded body at each line feed and drops one carriage return before it, so
// "a\r\n\r\nb" gives "a", "" and "b". Empty lines inside the body are kept because the tests
// compare them, while a final line feed adds no extra empty entry.
std::vector<std::string> BodyLines(const QJsonObject& message) {
    const std::string body = message["body"].toString().toStdString();
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find('\n', pos);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        // With no line feed left, end is the body's size, so pos becomes size + 1 and the loop
        // stops.
        pos = end + 1;
    }
    return lines;
}

class AlarmNoticesTest : public test::ConsoleFixture {
protected:
    static void SetUpTestSuite() {
        // Qt allows one application object per process, so an existing one is reused. It takes
        // argc by reference and keeps using argv, hence the statics, which must live as long as
        // the application does.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "console_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    void SetUp() override {
        ConsoleFixture::SetUp();
        // The clock is set before the date and time are read into the event below; the bodies
        // expected by the tests carry this time as 09:30:15. The second address line stays unset,
        // and those bodies show no gap for it.
        At(9, 30, 15);
        client_ = std::make_unique<TClientRecord>();
        ClearClient(*client_);
        client_->Account = "42";
        client_->ClientName = "Corner Store";
        client_->ClientAddress1 = "12 Main Street";
        client_->ClientAddress3 = "Laval";
        config_.InstallationName = "Central Nord";
        config_.StationEmail = "station@example.com";
        config_.MailEventHeader1 = "Header one";
        config_.MailEventHeader2 = "Header two";
        config_.MailEventFooter = "Footer line";
        ClearEvent(event_);
        // The leading blanks are deliberate: the mail tests expect the subject and the body line
        // without them, whereas the pager and SMS test expects its own leading blanks to be kept.
        event_.text = "          Special event";
        ReadLocalDate(event_.date);
        ReadLocalTime(event_.time);
        event_.account = "42";
        // The event has to be stored first, since its number comes back in stored_.eventNumber and
        // the notices' outcomes are later looked up under that number and the period 202605.
        ASSERT_TRUE(AddEvent(event_, stored_.eventNumber, "42").ok());
        stored_.period = "202605";
        stored_.time = event_.time;
        stored_.account = "42";
        stored_.operatorNumber = 7;
    }

    // Writes one contact for account 42 and returns its offset, which a test puts in
    // event_.noticeOffset to link the event to it. The offset starts at -1, the same value the
    // test for a missing link uses.
    int32_t SaveContact(uint8_t kind, std::string_view number, std::string_view identifier = {}, uint8_t flag1 = 0,
                        uint8_t flag2 = 0) {
        TPagerRecord c;
        c.Account = "42";
        c.Kind = kind;
        c.Number = number;
        c.Identifier = identifier;
        c.MessageFlag1 = flag1;
        c.MessageFlag2 = flag2;
        int32_t offset = -1;
        EXPECT_TRUE(WritePagerContact(c, offset, true /*keep*/).ok());
        return offset;
    }

    // Reads back the actions recorded on the stored event. Element 0 of the vector is a
    // placeholder, so the results start at index 1. A text of blanks alone becomes empty, because
    // erase accepts npos as its length.
    std::vector<std::string> ActionTexts() {
        std::vector<TActionRecord> actions(1);
        int count = 0;
        FindEventActions(actions, "202605", stored_.eventNumber, count);
        std::vector<std::string> texts;
        for (size_t i = 1; i < actions.size(); ++i) {
            std::string t = actions[i].text.str();
            t.erase(0, t.find_first_not_of(' '));
            texts.push_back(t);
        }
        return texts;
    }

    AlarmNotices::Options Recording() {
        AlarmNotices::Options o;
        // The callback writes to a fixture member, so it stays valid for as long as a notices
        // object local to a test can call it.
        o.show = [this](const std::string& text) { shown_.push_back(text); };
        return o;
    }

    std::unique_ptr<TClientRecord> client_;
    TEventRecord event_;
    TAlarmNoticeEvent stored_;
    std::vector<std::string> shown_;
};

TEST_F(AlarmNoticesTest, EmailsReachARealServerWithTheirSubjectHeaderBodyAndFooter) {
    test::SmtpTestServer server;
    ASSERT_TRUE(server.started());
    config_.SmtpServer = "127.0.0.1:" + std::to_string(server.port());
    // One contact holds two addresses and a flag for each. Flag 1 is set and flag 2 clear, so a
    // single SendMessage has to produce two differently built mails.
    event_.noticeOffset = SaveContact(kNoticeEmail, "ops@example.com", "boss@example.net", 1, 0);
    AlarmNotices notices(Recording());
    notices.SendMessage(config_, *client_, event_, stored_, "COM3");
    ASSERT_TRUE(PumpUntil([&] { return notices.mailsInFlight() == 0; }, 20s));

    // The indexes below rely on the mails arriving in the contact's order, the number's address
    // first and the identifier's second.
    const auto msgs = server.Messages();
    ASSERT_EQ(msgs.size(), 2u);
    // Message flag 1: the report subject (none configured), the header lines and the footer.
    EXPECT_EQ(test::Strings(msgs[0], "rcpt_tos"), (std::vector<std::string>{"ops@example.com", "station@example.com"}));
    EXPECT_EQ(test::Header(msgs[0], "From"), "Central Nord <station@example.com>");
    EXPECT_EQ(test::Header(msgs[0], "Cc"), "station@example.com");
    EXPECT_EQ(test::Header(msgs[0], "Subject"), "Korvane report");
    // The first body begins with an empty line, and further empty lines set off the header pair
    // and the footer from the event's own five lines.
    EXPECT_EQ(BodyLines(msgs[0]),
              (std::vector<std::string>{"", "Header one", "Header two", "", "Corner Store", "12 Main Street", "Laval",
                                        "09:30:15", "Special event", "", "Footer line"}));
    // Message flag 2 clear: the event's text as subject, the event alone.
    EXPECT_EQ(test::Header(msgs[1], "To"), "boss@example.net");
    EXPECT_EQ(test::HeaderCount(msgs[1], "Subject"), 1);
    EXPECT_EQ(test::Header(msgs[1], "Subject"), "Special event");
    EXPECT_EQ(BodyLines(msgs[1]),
              (std::vector<std::string>{"Corner Store", "12 Main Street", "Laval", "09:30:15", "Special event"}));
    // Each mail leaves its own action on the event, in sending order; success is recorded there
    // and not shown to the operator.
    EXPECT_EQ(ActionTexts(), (std::vector<std::string>{"E-mail has been sent to: ops@example.com",
                                                       "E-mail has been sent to: boss@example.net"}));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(AlarmNoticesTest, OnlyTheSecondAddressAndTheConfiguredSubject) {
    test::SmtpTestServer server;
    ASSERT_TRUE(server.started());
    config_.SmtpServer = "127.0.0.1:" + std::to_string(server.port());
    config_.MailEventSubject = "Alarm at the station";
    // The flags are the reverse of the test above: with flag 2 set, the identifier's address gets
    // the configured subject in place of the event's text. The empty first address must produce no
    // mail, hence a single message.
    event_.noticeOffset = SaveContact(kNoticeEmail, "", "boss@example.net", 0, 1);
    AlarmNotices notices(Recording());
    notices.SendMessage(config_, *client_, event_, stored_, "");
    ASSERT_TRUE(PumpUntil([&] { return notices.mailsInFlight() == 0; }, 20s));
    const auto msgs = server.Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(test::Header(msgs[0], "To"), "boss@example.net");
    EXPECT_EQ(test::Header(msgs[0], "Subject"), "Alarm at the station");
}

TEST_F(AlarmNoticesTest, ARefusedOrSilentServerNeverHoldsTheScreen) {
    event_.noticeOffset = SaveContact(kNoticeEmail, "ops@example.com");
    {
        // Nothing accepts connections on this port, so the attempt fails by itself and the
        // in-flight count returns to zero without Stop. The same sentence is expected on the
        // screen and on the event.
        test::ClosedPort closed;
        config_.SmtpServer = "127.0.0.1:" + std::to_string(closed.port());
        AlarmNotices notices(Recording());
        notices.SendMessage(config_, *client_, event_, stored_, "");
        ASSERT_TRUE(PumpUntil([&] { return notices.mailsInFlight() == 0; }, 20s));
        EXPECT_EQ(shown_, (std::vector<std::string>{"Cannot connect to e-mail server."}));
        EXPECT_EQ(ActionTexts(), (std::vector<std::string>{"Cannot connect to e-mail server."}));
    }
    // The shown texts start afresh, but the event keeps the action from the refused attempt, which
    // is why the second half looks at the last action alone.
    shown_.clear();
    {
        test::SilentServer silent;
        config_.SmtpServer = "127.0.0.1:" + std::to_string(silent.port());
        AlarmNotices notices(Recording());
        notices.SendMessage(config_, *client_, event_, stored_, "");
        // Back while the mail is still held by the server, nothing told yet: had the screen
        // waited for the server, the mail would have ended (and failed) first.
        EXPECT_EQ(notices.mailsInFlight(), 1) << "the screen waited for the server";
        EXPECT_TRUE(shown_.empty());
        ASSERT_TRUE(silent.WaitForConnection(20000)) << "the mail never reached the server";
        EXPECT_EQ(notices.mailsInFlight(), 1);
        // The program ends meanwhile: the mail is given up, and that is recorded and told, with
        // no box on the way out.
        notices.Stop();
        EXPECT_EQ(notices.mailsInFlight(), 0);
        EXPECT_TRUE(shown_.empty());
        EXPECT_EQ(ActionTexts().back(), "Cannot send e-mail time out.");
        // With the box suppressed during Stop, the lost mail is reported through the services'
        // notices instead, and that text must name the recipient so the operator knows who was not
        // told.
        ASSERT_FALSE(services_.notices.Texts().empty());
        EXPECT_NE(services_.notices.Texts().back().find("ops@example.com"), std::string::npos);
    }
}

TEST_F(AlarmNoticesTest, NoAddressNoServerOrNoContactSendsNothing) {
    // One counter serves both the mail sender and the program starter, so a notice leaving by
    // either way makes the final check fail.
    int sent = 0;
    AlarmNotices::Options o = Recording();
    o.sender = [&](const mail::SmtpSettings&, const mail::MailMessage&, const std::atomic<bool>&) {
        ++sent;
        return mail::MailResult{mail::MailOutcome::kSent, "sent"};
    };
    o.start = [&](const TSenderCommand&) {
        ++sent;
        return Status::OK();
    };
    AlarmNotices notices(o);
    event_.noticeOffset = SaveContact(kNoticeEmail, "ops@example.com");
    config_.SmtpServer = "";
    notices.SendMessage(config_, *client_, event_, stored_, "COM3"); // no server
    // A server is set again here so that the cases below can fail to send only for their own
    // reason and not for want of a server.
    config_.SmtpServer = "127.0.0.1";
    event_.noticeOffset = -1;
    notices.SendMessage(config_, *client_, event_, stored_, "COM3"); // no link
    // A multiple of the record size keeps the offset on a record boundary; it is refused for lying
    // beyond the few contacts written, not for being misaligned.
    event_.noticeOffset = 999 * kPagerRecordSize;
    notices.SendMessage(config_, *client_, event_, stored_, "COM3"); // past the file
    event_.noticeOffset = SaveContact(kNoticeSms, "5550001");
    notices.SendMessage(config_, *client_, event_, stored_, ""); // no SMS port
    event_.noticeOffset = SaveContact(kNoticeNone, "5550001");
    notices.SendMessage(config_, *client_, event_, stored_, "COM3");
    // Stop leaves no mail in flight, so the counter is read after the worker can no longer change
    // it.
    notices.Stop();
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(ActionTexts().empty());
}

// The senders are stand-in scripts in a folder of their own that write their working folder and
// arguments, one a line.
TEST_F(AlarmNoticesTest, PagesAndSmsStartTheSendersWithTheirArgumentLists) {
    const std::string bin = root_ + "/bin";
    fs::create_directories(bin);
    for (const char* program : {"kvpager", "pirolet"}) {
        // The script writes to a .part file and renames it when complete. The test waits for the
        // final name to appear, so without the rename it could read half a list.
        std::ofstream(bin + "/" + program) << "#!/bin/sh\n"
                                              "out=\"$(dirname \"$0\")/$(basename \"$0\").args\"\n"
                                              "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > "
                                              "\"$out.part\"\n"
                                              "mv \"$out.part\" \"$out\"\n";
        // A file made by ofstream has no execute permission, so the script could not be started
        // without this.
        chmod((bin + "/" + program).c_str(), 0755);
    }
    AlarmNotices::Options o = Recording();
    std::vector<TSenderCommand> commands;
    o.start = [&](const TSenderCommand& cmd) {
        commands.push_back(cmd);
        return platform::StartDetached(bin + "/" + fs::path(cmd.program).filename().string(), cmd.args, cmd.workdir);
    };
    AlarmNotices notices(o);
    // The senders run detached, so there is nothing to join: this waits up to 500 × 10 ms, 5
    // seconds, for the file. If it never appears the result is empty and the comparison fails.
    auto Lines = [](const std::string& file) {
        for (int i = 0; i < 500 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(10ms);
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    };

    // The text mixes a control character with shell characters. The control character must be
    // dropped, and the rest must arrive as plain text in one argument, never run by a shell.
    event_.text = "      E > Door 3\x07; rm -rf / \"open\"";
    SaveContact(kNoticeEmail, "ops@example.com");
    event_.noticeOffset = SaveContact(kNoticeAlphaPager, "5550002", "77");
    notices.SendMessage(config_, *client_, event_, stored_, "COM3");
    // The scripts record pwd, which may come back with links resolved, so the expected folder is
    // made canonical as well.
    const std::string dataRoot = fs::canonical(platform::DataRootDir()).string();
    // The pager text has each blank turned into an underscore, the six leading ones included; the
    // semicolon and the quotes stay as they are.
    EXPECT_EQ(Lines(bin + "/kvpager.args"),
              (std::vector<std::string>{dataRoot, "158", "______E_>_Door_3;_rm_-rf_/_\"open\""}));

    config_.DialPrefix = "9";
    event_.noticeOffset = SaveContact(kNoticeSms, "5550001");
    notices.SendMessage(config_, *client_, event_, stored_, "COM3");
    // The dial prefix is joined to the number, 9 and 5550001 giving 95550001. The SMS text keeps
    // its blanks and is led by the account: the seven blanks after 42 are one separator and the
    // text's own six.
    EXPECT_EQ(Lines(bin + "/pirolet.args"),
              (std::vector<std::string>{dataRoot, "COM3", "95550001", "42       E > Door 3; rm -rf / \"open\""}));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(fs::path(commands[0].program).filename(), "kvpager");
    EXPECT_EQ(fs::path(commands[1].program).filename(), "pirolet");

    // A sender that cannot be started is said, not passed over.
    o.start = nullptr;
    AlarmNotices missing(Recording());
    missing.SendMessage(config_, *client_, event_, stored_, "COM3");
    // The list was not cleared since the start of the test, so a size of one also shows that the
    // two successful starts told the operator nothing.
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_NE(shown_[0].find("pirolet"), std::string::npos) << shown_[0];
}

} // namespace
} // namespace korv
