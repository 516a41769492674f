// pirolet and sms run as processes against kvpeer playing the GSM modem on a pseudo-terminal; the
// transcript of both directions is compared byte for byte.
#include "platform/Process.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korv::senders {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string SenderPath(const std::string& name) {
    return std::string(KORV_SENDERS_DIR) + "/" + name;
}

constexpr char kPdu[] = "00110005812143F50008AA06006100620063";
constexpr char kModemError[] = "GM28 Modem error,SMS cannot be sent.";

struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args; // "@" stands for the modem's device
    std::string script;
    bool sent;
    std::string transcript;
    std::string status; // a line the sender writes to standard error
};

class SmsSenderProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::MakeTempDir("smssender");
        ASSERT_FALSE(dir_.empty());
        // The port map of an empty station folder: COMn are the default devices.
        setenv("KORV_STATION_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { test::RemoveTree(dir_); }

    std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Runs the case; a sender that failed must still be there with its error shown, and ends
    // with status 1 when asked to (as when its window is closed).
    void Run(const Case& c) {
        SCOPED_TRACE(c.name);
        const std::string script = dir_ + "/script.txt";
        const std::string transcript = dir_ + "/transcript.txt";
        std::ofstream(script, std::ios::binary) << c.script;
        test::ChildProgram modem;
        ASSERT_TRUE(modem.Start(test::ToolPath("kvpeer"), {"modem", script, "--transcript", transcript, "--linger",
                                                           "20000", "--deadline", "30"}));
        auto device = modem.ReadLine(5000);
        ASSERT_TRUE(device) << modem.err();

        std::vector<std::string> args = c.args;
        for (auto& a : args)
            if (a == "@")
                a = *device;
        test::ChildProgram sender;
        ASSERT_TRUE(sender.Start(SenderPath(c.program), args));
        if (c.sent) {
            EXPECT_EQ(sender.Finish(20000), 0) << sender.err();
        } else {
            ASSERT_TRUE(sender.WaitForError(kModemError, 20000)) << sender.err();
            EXPECT_TRUE(sender.Signal(SIGTERM)) << "the window stays after an error";
            EXPECT_EQ(sender.Finish(5000), 1) << sender.err();
            EXPECT_EQ(sender.err().find("message sent"), std::string::npos) << sender.err();
        }
        EXPECT_NE(sender.err().find(c.status), std::string::npos) << sender.err();
        // The sender let go of the line, so the modem ends without waiting out its linger.
        EXPECT_EQ(modem.Finish(5000), 0) << modem.err();
        EXPECT_EQ(ReadFile(transcript), c.transcript);
    }

    std::string dir_;
};

TEST_F(SmsSenderProcessTest, PduModeDialogues) {
    const std::string pdu = kPdu;
    const std::string start = "expect ATZE0Q0\nreply 0 \\r\\nOK\\r\\n\n"
                              "expect AT+CMGF=0\nreply 0 \\r\\nOK\\r\\n\n"
                              "expect AT+CMGS=17\n";
    const std::string talkStart = "> ATZE0Q0\\r\n< \\r\\nOK\\r\\n\n> AT+CMGF=0\\r\n< \\r\\nOK\\r\\n\n> AT+CMGS=17\\r\n";
    const Case cases[] = {
        {"normal dialogue",
         "pirolet",
         {"@", "12345", "abc"},
         start + "reply 20 \\r\\n> \nexpect " + pdu + "\nreply 50 \\r\\n+CMGS: 7\\r\\n\\r\\nOK\\r\\n\n",
         true,
         talkStart + "< \\r\\n> \n> " + pdu + "\\x1A\n< \\r\\n+CMGS: 7\\r\\n\\r\\nOK\\r\\n\n",
         "pirolet: message sent to :12345"},
        {"OK in two pieces",
         "pirolet",
         {"@", "12345", "abc"},
         "expect ATZE0Q0\nreply 0 \\r\\nO\nreply 300 K\\r\\n\n"
         "expect AT+CMGF=0\nreply 0 O\nreply 300 K\\r\\n\n"
         "expect AT+CMGS=17\nreply 20 \\r\\n> \nexpect " +
             pdu + "\nreply 50 \\r\\n+CMGS: 7\\r\\n\nreply 300 \\r\\nOK\\r\\n\n",
         true,
         "> ATZE0Q0\\r\n< \\r\\nO\n< K\\r\\n\n> AT+CMGF=0\\r\n< O\n< K\\r\\n\n> AT+CMGS=17\\r\n< \\r\\n> \n> " + pdu +
             "\\x1A\n< \\r\\n+CMGS: 7\\r\\n\n< \\r\\nOK\\r\\n\n",
         "pirolet: +CMGS: 7"},
        {"echoing modem",
         "pirolet",
         {"@", "12345", "abc"},
         "expect ATZE0Q0\nreply 0 ATZE0Q0\\r\\r\\nOK\\r\\n\n"
         "expect AT+CMGF=0\nreply 0 AT+CMGF=0\\r\\r\\nOK\\r\\n\n"
         "expect AT+CMGS=17\nreply 0 AT+CMGS=17\\r\\r\\n> \nexpect " +
             pdu + "\nreply 0 " + pdu + "\\x1a\\r\\n+CMGS: 8\\r\\n\\r\\nOK\\r\\n\n",
         true,
         "> ATZE0Q0\\r\n< ATZE0Q0\\r\\r\\nOK\\r\\n\n> AT+CMGF=0\\r\n< AT+CMGF=0\\r\\r\\nOK\\r\\n\n> AT+CMGS=17\\r\n"
         "< AT+CMGS=17\\r\\r\\n> \n> " +
             pdu + "\\x1A\n< " + pdu + "\\x1A\\r\\n+CMGS: 8\\r\\n\\r\\nOK\\r\\n\n",
         "pirolet: +CMGS: 8"},
        {"ERROR to the send command: no PDU follows",
         "pirolet",
         {"@", "12345", "abc"},
         start + "reply 20 \\r\\nERROR\\r\\n\n",
         false,
         talkStart + "< \\r\\nERROR\\r\\n\n",
         "pirolet: AT+CMGS=17: the modem answered ERROR"},
        {"+CMS ERROR after the PDU",
         "pirolet",
         {"@", "12345", "abc"},
         start + "reply 20 \\r\\n> \nexpect " + pdu + "\nreply 50 \\r\\n+CMS ERROR: 500\\r\\n\n",
         false,
         talkStart + "< \\r\\n> \n> " + pdu + "\\x1A\n< \\r\\n+CMS ERROR: 500\\r\\n\n",
         "pirolet: the message: the modem answered +CMS ERROR: 500"},
    };
    for (const Case& c : cases)
        Run(c);
}

TEST_F(SmsSenderProcessTest, TextModeDialogues) {
    const std::string start = "expect ATE0Q0\nreply 0 \\r\\nOK\\r\\n\n"
                              "expect AT+CMGF=1\nreply 0 \\r\\nOK\\r\\n\n"
                              "expect AT+CSDH=1\nreply 0 \\r\\nOK\\r\\n\n"
                              "expect AT+CSMP=17,167,0,0\nreply 0 \\r\\nOK\\r\\n\n"
                              "expect AT+CMGS=\"5551234\"\n";
    const std::string talkStart = "> ATE0Q0\\r\n< \\r\\nOK\\r\\n\n> AT+CMGF=1\\r\n< \\r\\nOK\\r\\n\n"
                                  "> AT+CSDH=1\\r\n< \\r\\nOK\\r\\n\n> AT+CSMP=17,167,0,0\\r\n< \\r\\nOK\\r\\n\n"
                                  "> AT+CMGS=\"5551234\"\\r\n";
    const Case cases[] = {
        {"normal dialogue",
         "sms",
         {"Alarm_at", "_door_3", "5551234", "@"},
         start + "reply 20 \\r\\n> \nexpect \"Alarm at door 3\"\nreply 50 \\r\\n+CMGS: 21\\r\\n\\r\\nOK\\r\\n\n",
         true,
         talkStart + "< \\r\\n> \n> \"Alarm at door 3\"\\x1A\n< \\r\\n+CMGS: 21\\r\\n\\r\\nOK\\r\\n\n",
         "sms: message sent"},
        {"echoing modem with a split OK",
         "sms",
         {"Alarm_at", "_door_3", "5551234", "@"},
         "expect ATE0Q0\nreply 0 ATE0Q0\\r\\r\\nO\nreply 200 K\\r\\n\n"
         "expect AT+CMGF=1\nreply 0 \\r\\nOK\\r\\n\n"
         "expect AT+CSDH=1\nreply 0 \\r\\nOK\\r\\n\n"
         "expect AT+CSMP=17,167,0,0\nreply 0 \\r\\nOK\\r\\n\n"
         "expect AT+CMGS=\"5551234\"\nreply 20 \\r\\n> \nexpect \"Alarm at door 3\"\n"
         "reply 50 \\r\\n+CMGS: 21\\r\\n\\r\\nOK\\r\\n\n",
         true,
         "> ATE0Q0\\r\n< ATE0Q0\\r\\r\\nO\n< K\\r\\n\n> AT+CMGF=1\\r\n< \\r\\nOK\\r\\n\n"
         "> AT+CSDH=1\\r\n< \\r\\nOK\\r\\n\n> AT+CSMP=17,167,0,0\\r\n< \\r\\nOK\\r\\n\n"
         "> AT+CMGS=\"5551234\"\\r\n< \\r\\n> \n> \"Alarm at door 3\"\\x1A\n< \\r\\n+CMGS: 21\\r\\n\\r\\nOK\\r\\n\n",
         "sms: message sent"},
        {"ERROR to the send command: no message follows",
         "sms",
         {"Alarm_at", "_door_3", "5551234", "@"},
         start + "reply 20 \\r\\n+CMS ERROR: 330\\r\\n\n",
         false,
         talkStart + "< \\r\\n+CMS ERROR: 330\\r\\n\n",
         "sms: AT+CMGS=\"5551234\": the modem answered +CMS ERROR: 330"},
        {"+CMS ERROR after the message",
         "sms",
         {"Alarm_at", "_door_3", "5551234", "@"},
         start + "reply 20 \\r\\n> \nexpect \"Alarm at door 3\"\nreply 50 \\r\\n+CMS ERROR: 500\\r\\n\n",
         false,
         talkStart + "< \\r\\n> \n> \"Alarm at door 3\"\\x1A\n< \\r\\n+CMS ERROR: 500\\r\\n\n",
         "sms: the message: the modem answered +CMS ERROR: 500"},
    };
    for (const Case& c : cases)
        Run(c);
}

// A modem that never answers: the first command times out, the sender reports it and stays. The
// wait is the one given (the default is the plan's, SmsDialoguesTest).
TEST_F(SmsSenderProcessTest, SilentModemTimesOut) {
    setenv("KORV_SENDER_WAIT_MS", "1000", 1);
    const Case cases[] = {
        {"pirolet",
         "pirolet",
         {"@", "12345", "abc"},
         "expect ATZE0Q0\n",
         false,
         "> ATZE0Q0\\r\n",
         "pirolet: ATZE0Q0: no answer within 1 s"},
        {"sms",
         "sms",
         {"a", "b", "12345", "@"},
         "expect ATE0Q0\n",
         false,
         "> ATE0Q0\\r\n",
         "sms: ATE0Q0: no answer within 1 s"},
    };
    for (const Case& c : cases) {
        const auto start = SteadyClock::now();
        Run(c);
        EXPECT_GT(SteadyClock::now() - start, std::chrono::milliseconds(900)) << c.name;
    }
    unsetenv("KORV_SENDER_WAIT_MS");
}

// Nothing to open: a missing device is an error (pirolet tries once more after the wait, sms does
// not). Started by hand, no port or a bad number is a usage error before any window (the command
// line table of the programs' tests); started by a program, it is the window's error.
TEST_F(SmsSenderProcessTest, NoPortOrMissingDevice) {
    setenv("KORV_SENDER_WAIT_MS", "1000", 1);
    const std::string missing = dir_ + "/ttyNONE";
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string status;
        int atLeastMs;
    } cases[] = {
        {"sms", {"a", "b", "123", missing}, "sms: " + missing + ": no such device", 0},
        {"pirolet", {missing, "123", "x"}, "pirolet: " + missing + ": no such device\n", 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const auto start = SteadyClock::now();
        test::ChildProgram sender;
        ASSERT_TRUE(sender.Start(SenderPath(c.program), c.args));
        ASSERT_TRUE(sender.WaitForError(kModemError, 15000)) << sender.err();
        EXPECT_GE(SteadyClock::now() - start, std::chrono::milliseconds(c.atLeastMs));
        EXPECT_TRUE(sender.Signal(SIGTERM));
        EXPECT_EQ(sender.Finish(5000), 1);
        EXPECT_NE(sender.err().find(c.status), std::string::npos) << sender.err();
        EXPECT_EQ(sender.err().find("is opened"), std::string::npos) << sender.err();
    }
    unsetenv("KORV_SENDER_WAIT_MS");
}

// A sender that another program started ends a while after its error by itself: nobody may be at
// its window, and each failed SMS would leave a process behind. Started by a person, it stays.
TEST_F(SmsSenderProcessTest, ASenderStartedByAProgramEndsAfterShowingItsError) {
    setenv(platform::kStartedByProgramVariable, "1", 1);
    setenv("KORV_SENDER_ERROR_SECONDS", "1", 1);
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string status;
    } cases[] = {
        {"pirolet", {}, "pirolet: no port given"},
        {"sms", {"a", "b", "12 3", "COM1"}, "sms: the telephone number '12 3' is not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        test::ChildProgram sender;
        ASSERT_TRUE(sender.Start(SenderPath(c.program), c.args));
        // Ends by itself: generous for a loaded machine, far below "never".
        EXPECT_EQ(sender.Finish(30000), 1) << sender.err();
        EXPECT_NE(sender.err().find(c.status), std::string::npos) << sender.err();
    }
    unsetenv("KORV_SENDER_ERROR_SECONDS");
    unsetenv(platform::kStartedByProgramVariable);

    // By a person: the window stays with its error (a device that is not there) until it is closed,
    // past the time in which a sender started by a program, with the same wait and its error shown
    // later, has ended.
    setenv("KORV_SENDER_ERROR_SECONDS", "1", 1);
    setenv("KORV_SENDER_WAIT_MS", "1000", 1);
    test::ChildProgram byPerson;
    ASSERT_TRUE(byPerson.Start(SenderPath("sms"), {"a", "b", "123", dir_ + "/ttyNONE"}));
    ASSERT_TRUE(byPerson.WaitForError(kModemError, 15000)) << byPerson.err();
    setenv(platform::kStartedByProgramVariable, "1", 1);
    test::ChildProgram byProgram;
    ASSERT_TRUE(byProgram.Start(SenderPath("pirolet"), {}));
    EXPECT_EQ(byProgram.Finish(30000), 1) << byProgram.err();
    unsetenv(platform::kStartedByProgramVariable);
    unsetenv("KORV_SENDER_ERROR_SECONDS");
    unsetenv("KORV_SENDER_WAIT_MS");
    EXPECT_TRUE(byPerson.Signal(SIGTERM)) << "still there after its error";
    EXPECT_EQ(byPerson.Finish(5000), 1);
}

} // namespace
} // namespace korv::senders
