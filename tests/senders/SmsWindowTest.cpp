// The two SMS senders' windows driven through a whole dialogue with kvpeer as the modem, offscreen,
// and photographed into build/screenshots/.
#include "senders/SmsDialogues.h"
#include "senders/forms/Pirolet.h"
#include "senders/forms/unicode_pdu.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/PtyPeer.h"
#include "tests/util/TempDataRoot.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace korv::senders {
namespace {

// Drives a real window in this process against a modem at the other end of a pseudo-terminal. A
// test using kvpeer starts it first, because the plan needs the device it reports, then starts the
// window and turns the event loop until the outcome settles.
class SmsWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A process can have only one QApplication, so the tests share it and it is not deleted.
        // Its argc and argv are static because Qt refers to them for as long as the application
        // object lives.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "senders_tests";
            static char* argv[] = {arg0, nullptr};
            new QApplication(argc, argv);
        }
    }
    void SetUp() override {
        dir_ = test::MakeTempDir("smswindow");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { test::RemoveTree(dir_); }

    // Starts kvpeer with `script`; the device it plays on.
    std::string StartModem(test::ChildProgram& modem, const std::string& script) {
        const std::string file = dir_ + "/script.txt";
        // The temporary stream closes at the end of this statement, so the script is completely on
        // disk before kvpeer starts.
        std::ofstream(file, std::ios::binary) << script;
        // EXPECT is used because ASSERT returns without a value, which a function returning a
        // string cannot do. On failure the device is empty, and the planner then refuses it with
        // "no port given".
        EXPECT_TRUE(modem.Start(test::ToolPath("kvpeer"), {"modem", file, "--linger", "20000"}));
        auto device = modem.ReadLine(5000);
        EXPECT_TRUE(device) << modem.err();
        return device.value_or("");
    }

    // Runs the event loop until the window's dialogue ended (or 15 s passed).
    static void RunUntilFinished(SmsWindow& w) {
        QElapsedTimer t;
        t.start();
        // The 15 s limit is shorter than the 60 s a message may wait for its result. A dialogue
        // stuck there comes back still Running, and the caller's check of the outcome fails.
        while (w.outcome() == SmsSession::Outcome::Running && t.elapsed() < 15000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    // A failed ASSERT in here leaves only this function; the caller goes on to check the modem and
    // close the window.
    static void Photograph(QWidget& w, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        // grab() renders the widget itself, so nothing that covers it on a screen can get into the
        // picture.
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    static std::vector<std::string> Texts(SmsWindow& w, bool visibleOnly) {
        std::vector<std::string> out;
        // Labels are numbered from 1. isHidden() is asked because it tells whether the label
        // itself was hidden, even before the window is shown; isVisible() would be false for every
        // label until then.
        for (int i = 1; i <= 6; ++i)
            out.push_back(visibleOnly && w.label(i)->isHidden() ? "-" : w.label(i)->text().toStdString());
        return out;
    }

    std::string dir_;
};

// The script stops after the message so that each case can append its own final reply. The *
// covers what varies with number and text; 0011 still demands an unsplit message, as a
// concatenated one begins 0051.
const char kPduScript[] = "expect ATZE0Q0\nreply 0 \\r\\nOK\\r\\n\nexpect AT+CMGF=0\nreply 0 \\r\\nOK\\r\\n\n"
                          "expect AT+CMGS=*\nreply 0 \\r\\n> \nexpect 0011*\n";
// The last pattern needs only the opening quote that text mode puts before the message.
const char kTextScript[] = "expect ATE0Q0\nreply 0 \\r\\nOK\\r\\n\nexpect AT+CMGF=1\nreply 0 \\r\\nOK\\r\\n\n"
                           "expect AT+CSDH=1\nreply 0 \\r\\nOK\\r\\n\nexpect AT+CSMP=*\nreply 0 \\r\\nOK\\r\\n\n"
                           "expect AT+CMGS=*\nreply 0 \\r\\n> \nexpect \"*\n";

TEST_F(SmsWindowTest, PduModeWindow) {
    // On success label 1 stays hidden, since the PDU plan's updates to it do not ask to show it;
    // an error makes it visible. Label4 keeps its design caption in the error case because the
    // "message sent" update is never applied.
    const struct {
        const char* reply;
        bool sent;
        std::vector<std::string> visible;
        const char* shot;
    } cases[] = {
        {"reply 0 \\r\\n+CMGS: 7\\r\\n\\r\\nOK\\r\\n\n",
         true,
         {"-", "Initialization successed", " AT+CMGS sent", " message sent to :+4915551234", "-", "-"},
         "pirolet-sent.png"},
        {"reply 0 \\r\\n+CMS ERROR: 500\\r\\n\n",
         false,
         {"GM28 Modem error,SMS cannot be sent.", "Initialization successed", " AT+CMGS sent", "Label4", "-", "-"},
         "pirolet-error.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        test::ChildProgram modem;
        const std::string device = StartModem(modem, std::string(kPduScript) + c.reply);
        TForm_sms_send w;
        EXPECT_EQ(w.windowTitle(), "Sending SMS 1.1   ");
        EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(w.size(), QSize(304, 179));
        // Size and position are read before show(), so they are the form's own values and not a
        // window manager's placement.
        EXPECT_EQ(w.pos(), QPoint(700, 51));
        // Before the dialogue: the design captions, the first, fifth and sixth lines hidden.
        EXPECT_EQ(Texts(w, true), (std::vector<std::string>{"-", "Label2", "Label3", "Label4", "-", "-"}));
        w.show();
        SmsPlan plan;
        // The text is 16 characters, well within one part, so the script's single AT+CMGS is
        // enough.
        ASSERT_TRUE(PlanPduSms({device, "+4915551234", "1234 Fire zone 2"}, &plan).ok());
        // The plan is moved into the window and must not be used afterwards. This test passes
        // nullptr because it does not look at the status lines.
        w.Start(std::move(plan), nullptr);
        RunUntilFinished(w);
        EXPECT_EQ(w.outcome(), c.sent ? SmsSession::Outcome::Sent : SmsSession::Outcome::Failed);
        EXPECT_EQ(Texts(w, true), c.visible);
        Photograph(w, c.shot);
        // The modem would linger for 20 s while the line is held. Ending within 5 s, before
        // w.close(), shows that the window releases the port when the dialogue ends and not when
        // it is closed.
        EXPECT_EQ(modem.Finish(5000), 0) << modem.err();
        w.close();
    }
}

TEST_F(SmsWindowTest, TextModeWindow) {
    // Here label 1 is visible on success too, because the AT+CMGS step puts the number there and
    // shows it; on failure the error text replaces the number.
    const struct {
        const char* reply;
        bool sent;
        std::vector<std::string> visible;
        const char* shot;
    } cases[] = {
        {"reply 0 \\r\\n+CMGS: 21\\r\\n\\r\\nOK\\r\\n\n",
         true,
         {"     5551234", "Initialization successed", " CSDH=1 sent", " AT+CSMP=17,167,0,0 sent",
          " AT+CMGS=5551234 sent", " message sent"},
         "sms-sent.png"},
        {"reply 0 \\r\\nERROR\\r\\n\n",
         false,
         {"GM28 Modem error,SMS cannot be sent.", "Initialization successed", " CSDH=1 sent",
          " AT+CSMP=17,167,0,0 sent", " AT+CMGS=5551234 sent", "Label6"},
         "sms-error.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        test::ChildProgram modem;
        const std::string device = StartModem(modem, std::string(kTextScript) + c.reply);
        TForm1 w;
        EXPECT_EQ(w.windowTitle(), "Sending SMS 1.1   ");
        EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(w.size(), QSize(258, 177));
        EXPECT_EQ(w.pos(), QPoint(711, 164));
        // Only the first line starts hidden in this form, as the text dialogue has updates for all
        // six labels.
        EXPECT_EQ(Texts(w, true), (std::vector<std::string>{"-", "Label2", "Label3", "Label4", "Label5", "Label6"}));
        w.show();
        SmsPlan plan;
        ASSERT_TRUE(PlanTextSms({"Alarm_at", "_door_3", "5551234", device}, &plan).ok());
        w.Start(std::move(plan), nullptr);
        RunUntilFinished(w);
        EXPECT_EQ(w.outcome(), c.sent ? SmsSession::Outcome::Sent : SmsSession::Outcome::Failed);
        EXPECT_EQ(Texts(w, true), c.visible);
        Photograph(w, c.shot);
        EXPECT_EQ(modem.Finish(5000), 0) << modem.err();
        w.close();
    }
}

// A line error on the port, or the modem going away, ends the dialogue as an error.
TEST_F(SmsWindowTest, LineFailuresEndTheDialogue) {
    const struct {
        bool closeLine;
        std::string status;
    } cases[] = {{false, ": line error"}, {true, ": the line was closed at the other end"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        test::PtyPeer peer;
        ASSERT_TRUE(peer.Open());
        TForm_sms_send w;
        w.show();
        SmsPlan plan;
        ASSERT_TRUE(PlanPduSms({peer.slavePath(), "12345", "abc"}, &plan).ok());
        std::vector<std::string> lines;
        // Each line is copied into a string, since a string_view does not own its characters.
        w.Start(std::move(plan), [&lines](std::string_view l) { lines.emplace_back(l); });
        // The 8 bytes are the seven characters of the command and its \r. Taking them first means
        // the fault strikes while the dialogue is waiting for an answer.
        EXPECT_EQ(peer.Read(8), "ATZE0Q0\r");
        // In the line error case, \377 \0 before the K is how a terminal with PARMRK set marks a
        // byte received with a parity or framing error. The length 8 is given explicitly because
        // the literal contains a zero byte.
        if (c.closeLine)
            peer.CloseMaster();
        else
            ASSERT_TRUE(peer.FeedMarked(std::string("\r\nO\377\0K\r\n", 8)));
        RunUntilFinished(w);
        EXPECT_EQ(w.outcome(), SmsSession::Outcome::Failed);
        EXPECT_TRUE(w.label(1)->isVisible());
        EXPECT_EQ(w.label(1)->text(), "GM28 Modem error,SMS cannot be sent.");
        bool found = false;
        // The lines are all searched, so the test does not depend on where among them the reason
        // is reported.
        for (const auto& l : lines)
            found = found || l.find(c.status) != std::string::npos;
        EXPECT_TRUE(found) << lines.back();
    }
}

// A refused command line shows the error at once and opens nothing.
TEST_F(SmsWindowTest, RefusedArgumentsShowTheError) {
    TForm_sms_send w;
    w.show();
    SmsPlan plan;
    Status s = PlanPduSms({"COM3", "555-1234", "x"}, &plan);
    ASSERT_FALSE(s.ok());
    std::vector<std::string> lines;
    // Refuse() takes the place of Start(): the outcome is Failed at once, with no event loop run
    // in between.
    w.Refuse(s.message(), [&lines](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(w.outcome(), SmsSession::Outcome::Failed);
    EXPECT_TRUE(w.label(1)->isVisible());
    EXPECT_EQ(w.label(1)->text(), "GM28 Modem error,SMS cannot be sent.");
    ASSERT_FALSE(lines.empty());
    // The planner's reason must be the first line reported, word for word.
    EXPECT_EQ(lines.front(), s.message());
}

} // namespace
} // namespace korv::senders
