// The two SMS senders' command lines turned into their modem dialogues and window lines.
#include "senders/SmsDialogues.h"

#include <gtest/gtest.h>

#include <functional>

namespace korv::senders {
namespace {

// Flattens a plan to the exact bytes written to the modem, in step order and with their \r or 0x1A
// terminators, so that one comparison covers a whole dialogue.
std::vector<std::string> Commands(const SmsPlan& plan) {
    std::vector<std::string> out;
    for (const SmsStep& s : plan.steps)
        out.push_back(s.modem.command);
    return out;
}

TEST(SmsDialogues, PduModeDialogue) {
    SmsPlan plan;
    ASSERT_TRUE(PlanPduSms({"COM3", "12345", "abc"}, &plan).ok());
    EXPECT_EQ(plan.port, "COM3");
    EXPECT_TRUE(plan.retryOpen);
    // The PDU is 18 octets: a leading 00 for no service centre address, which AT+CMGS leaves out
    // of its count, and 17 more. 05 81 2143F5 is the five digits of 12345, swapped in pairs and
    // padded with F; 08 selects 16-bit characters and 06 is the octet length of the three that
    // follow.
    EXPECT_EQ(Commands(plan), (std::vector<std::string>{"ATZE0Q0\r", "AT+CMGF=0\r", "AT+CMGS=17\r",
                                                        "00110005812143F50008AA06006100620063\x1a"}));
    EXPECT_EQ(plan.onOpened, (std::vector<LabelUpdate>{{1, "     COM3 is opened.Sending thread is created.", false}}));
    EXPECT_EQ(plan.steps[0].onWritten, (std::vector<LabelUpdate>{{2, "Initialization successed", false}}));
    // A failed write reports on the same label as a successful one, so label 2 shows one or the
    // other.
    EXPECT_EQ(plan.steps[0].onWriteFailed, (std::vector<LabelUpdate>{{2, "   failed", false}}));
    EXPECT_EQ(plan.steps[1].onWritten, (std::vector<LabelUpdate>{{1, " AT+CMGF=0 sent", false}}));
    EXPECT_EQ(plan.steps[2].onWritten, (std::vector<LabelUpdate>{{3, " AT+CMGS sent", false}}));
    // The PDU waits for the network's result, the kind of wait that ModemWaits expects to be the
    // long one.
    EXPECT_EQ(plan.steps[3].modem.await, ModemAwait::SendResult);
    // No blank between the text and the number.
    EXPECT_EQ(plan.onSent, (std::vector<LabelUpdate>{{4, " message sent to :12345", false}}));

    // Control bytes never reach the modem inside a message.
    SmsPlan clean;
    // The literal is split because \x1ab would be read as a single hex escape. A 0x1A left inside
    // the text would end the message early at the modem.
    ASSERT_TRUE(PlanPduSms({"COM3", "12345",
                            "a\x1a"
                            "b\r\nc"},
                           &clean)
                    .ok());
    SmsPlan same;
    ASSERT_TRUE(PlanPduSms({"COM3", "12345", "abc"}, &same).ok());
    EXPECT_EQ(Commands(clean), Commands(same));

    // The longest alarm notice goes whole, in two parts, each with its own AT+CMGS.
    SmsPlan longer;
    // 7 + 111 gives 118 characters. A part holds 140 octets, 6 of them for the concatenation
    // header, which leaves 134 octets or 67 units, so the parts carry 67 and 51.
    ASSERT_TRUE(PlanPduSms({"/dev/ttyUSB0", "+4915551234", "123456 " + std::string(111, 'z')}, &longer).ok());
    const auto cmds = Commands(longer);
    ASSERT_EQ(cmds.size(), 6u);
    // 13 octets of header fields, then 6 of concatenation header and the units.
    EXPECT_EQ(cmds[2], "AT+CMGS=" + std::to_string(13 + 6 + 67 * 2) + "\r");
    // 51 is the 11 of a single message plus the 40 bit that announces a user data header. 0A 91
    // means ten digits of an international number, and 94 is its first pair, 49, swapped.
    EXPECT_EQ(cmds[3].substr(0, 12), "005100"
                                     "0A9194");
    EXPECT_EQ(cmds[4], "AT+CMGS=" + std::to_string(13 + 6 + (118 - 67) * 2) + "\r");
    EXPECT_EQ(longer.steps[5].modem.name, "part 2 of 2");
}

TEST(SmsDialogues, TextModeDialogue) {
    SmsPlan plan;
    // The text arrives in two halves, joined with the underscores turned into spaces, then quoted.
    // The port comes last here, whereas PlanPduSms takes it first.
    ASSERT_TRUE(PlanTextSms({"Alarm_at", "_door_3", "5551234", "COM3"}, &plan).ok());
    EXPECT_FALSE(plan.retryOpen);
    EXPECT_EQ(Commands(plan),
              (std::vector<std::string>{"ATE0Q0\r", "AT+CMGF=1\r", "AT+CSDH=1\r", "AT+CSMP=17,167,0,0\r",
                                        "AT+CMGS=\"5551234\"\r", "\"Alarm at door 3\"\x1a"}));
    EXPECT_EQ(plan.steps[2].onWritten, (std::vector<LabelUpdate>{{3, " CSDH=1 sent", false}}));
    EXPECT_EQ(plan.steps[3].onWritten, (std::vector<LabelUpdate>{{4, " AT+CSMP=17,167,0,0 sent", false}}));
    // The flag true also makes the label visible: label 1 starts hidden, and the number appears on
    // it once AT+CMGS is written.
    EXPECT_EQ(plan.steps[4].onWritten,
              (std::vector<LabelUpdate>{{1, "     5551234", true}, {5, " AT+CMGS=5551234 sent", false}}));
    EXPECT_EQ(plan.onSent, (std::vector<LabelUpdate>{{6, " message sent", false}}));

    // An empty text is not refused; the quotes alone are sent.
    SmsPlan empty;
    ASSERT_TRUE(PlanTextSms({"", "", "5551234", "COM3"}, &empty).ok());
    EXPECT_EQ(Commands(empty).back(), "\"\"\x1a");

    // The 8-bit characters of the argument, as its starter had them.
    SmsPlan accent;
    // The two UTF-8 bytes C3 A9 become the single byte E9. The literals break before the e because
    // it would count as another hex digit.
    ASSERT_TRUE(PlanTextSms({"Entr\xC3\xA9"
                             "e",
                             "", "5551234", "COM3"},
                            &accent)
                    .ok());
    EXPECT_EQ(Commands(accent).back(), "\"Entr\xE9"
                                       "e\"\x1a");

    // Past 160 septets: a concatenated message, never cut.
    SmsPlan longer;
    // 200 letters and the two quotes make 202 units; three parts hold 201, so the closing quote
    // travels alone in a fourth.
    ASSERT_TRUE(PlanTextSms({std::string(100, 'a'), std::string(100, 'b'), "+15551234", "COM3"}, &longer).ok());
    const auto cmds = Commands(longer);
    ASSERT_EQ(cmds.size(), 4u + 2 * 4); // 202 units in parts of 67
    EXPECT_EQ(cmds[3], "AT+CSMP=81,167,0,8\r");
    EXPECT_EQ(cmds[4], "AT+CMGS=\"+15551234\"\r");
    // The header reads 05 00 03, the reference, 04 parts, part 01; 0022 is the opening quote. The
    // reference is copied from the output, so the test accepts whatever value it has.
    EXPECT_EQ(cmds[5].substr(0, 16), "050003" + cmds[5].substr(6, 2) +
                                         "0401"
                                         "0022");
    std::string hex;
    // Messages sit at every second index from 5. Dropping the 12 header digits and the final 0x1A
    // leaves four hex digits a unit, 808 in all if nothing was lost between parts.
    for (size_t i = 5; i < cmds.size(); i += 2)
        hex += cmds[i].substr(12, cmds[i].size() - 13);
    EXPECT_EQ(hex.size(), 202u * 4);
}

TEST(SmsDialogues, BadArgumentsAreRefusedBeforeAnyPort) {
    // 256 * 67 characters would need 256 parts, one more than the header's one-octet count can
    // hold. A quote inside a number would close the quoted string of AT+CMGS too soon.
    const struct {
        bool pdu;
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {true, {}, "no port given"},
        {true, {"", "123", "x"}, "no port given"},
        {true, {"COM3"}, "the telephone number '' is not valid"},
        {true, {"COM3", "555 1234", "x"}, "the telephone number '555 1234' is not valid"},
        {true, {"COM3", "123", "Fire", "zone"}, "three arguments at most"},
        {true, {"COM3", "123", std::string(256 * 67, 'x')}, "the message is too long"},
        {false, {"a", "b", "123"}, "no port given"},
        {false, {"a", "b", "12\"3", "COM3"}, "the telephone number '12\"3' is not valid"},
        {false, {"a", "b", "123", "COM3", "x"}, "four arguments at most"},
    };
    for (const auto& c : cases) {
        SmsPlan plan;
        Status s = c.pdu ? PlanPduSms(c.args, &plan) : PlanTextSms(c.args, &plan);
        EXPECT_TRUE(s.IsInvalidArgument()) << c.why;
        EXPECT_NE(s.message().find(c.why), std::string::npos) << s.message();
    }
}

// A command and a prompt wait 5 s for the modem, a message a minute for the network, and a port
// that does not open is tried again after 7 s; the waits given instead change all but the network's.
TEST(SmsDialogues, ModemWaits) {
    // The planners take their arguments in different orders, so each is wrapped to give the loop
    // one signature.
    const std::function<Status(SmsPlan*)> plans[] = {
        [](SmsPlan* p) {
            return PlanPduSms({"COM3", "12345", "abc"}, p);
        },
        [](SmsPlan* p) {
            return PlanTextSms({"a", "b", "12345", "COM3"}, p);
        },
    };
    for (const auto& plan : plans) {
        SmsPlan p;
        ASSERT_TRUE(plan(&p).ok());
        EXPECT_EQ(p.openRetryMs, 7000);
        // 0 checks the plan as built. The second round changes that same plan, which is why the
        // retry wait reads 1000 after the loop.
        for (int given : {0, 1000}) {
            if (given)
                SetModemWaits(&p, given);
            for (const SmsStep& step : p.steps) {
                const int want = step.modem.await == ModemAwait::SendResult ? 60000 : given ? given : 5000;
                EXPECT_EQ(step.modem.timeoutMs, want) << step.modem.command;
            }
        }
        EXPECT_EQ(p.openRetryMs, 1000);
    }
}

} // namespace
} // namespace korv::senders
