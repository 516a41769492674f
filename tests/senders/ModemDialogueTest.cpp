// The AT dialogue as a state machine: replies read as lines, what ends each step, what fails it.
#include "senders/ModemDialogue.h"
#include "senders/SmsDialogues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korv::senders {
namespace {

using Next = ModemDialogue::Next;

// The fourth field names the step in error texts. Where it is empty the command without its CR is
// used, so errors read "AT+CMGF=0: ..." but "the message: ...". The message ends in \x1a (Ctrl-Z)
// instead of CR, because that byte closes a text the modem has prompted for. The 17 in AT+CMGS is
// the 18 octets of the hex string less the leading 00, which is the length of the service centre
// address and is not counted.
std::vector<ModemStep> PduSteps() {
    return {{"ATZE0Q0\r", ModemAwait::Ok, 5000, ""},
            {"AT+CMGF=0\r", ModemAwait::Ok, 5000, ""},
            {"AT+CMGS=17\r", ModemAwait::Prompt, 5000, ""},
            {"00110005812143F50008AA06006100620063\x1a", ModemAwait::SendResult, 60000, "the message"}};
}

// An event from the line: bytes, or the step's time-out when `timeout` is set.
struct Event {
    std::string bytes;
    // What Feed() or TimedOut() must return: Write when the event ends a step and another command
    // is due, Wait when the step needs more.
    Next expect;
    // When set, the event goes to TimedOut() and its bytes are not used.
    bool timeout = false;
};

struct Scenario {
    const char* name;
    std::vector<Event> events;
    // Waiting here means that the events stop before the last step has been answered.
    ModemDialogue::State end;
    std::string error; // expected in error()
};

TEST(ModemDialogue, Scenarios) {
    // Start() has already asked for the first command, so the first Write among the events is for
    // the second. In the case of the second OK, one Feed() brings two answers but ends only one
    // step. The empty Feed() at its end would bring out an OK left over, because the third step
    // awaits the prompt and fails on OK.
    const Scenario scenarios[] = {
        {"whole replies",
         {{"\r\nOK\r\n", Next::Write},
          {"\r\nOK\r\n", Next::Write},
          {"\r\n> ", Next::Write},
          {"\r\n+CMGS: 7\r\n", Next::Wait},
          {"\r\nOK\r\n", Next::Done}},
         ModemDialogue::State::Done,
         ""},
        {"an OK in two pieces counts once",
         {{"\r\nO", Next::Wait}, {"K\r\n", Next::Write}, {"O", Next::Wait}, {"K\r\n", Next::Write}},
         ModemDialogue::State::Waiting,
         ""},
        {"an echoing modem",
         {{"ATZE0Q0\r", Next::Wait},
          {"\r\nOK\r\n", Next::Write},
          {"AT+CMGF=0\r\r\nOK\r\n", Next::Write},
          {"AT+CMGS=17\r\r\n> ", Next::Write},
          {"00110005812143F50008AA06006100620063\x1a\r\n+CMGS: 12\r\n\r\nOK\r\n", Next::Done}},
         ModemDialogue::State::Done,
         ""},
        {"reports that answer nothing are passed over",
         {{"\r\nRING\r\n\r\n+CMTI: \"SM\",3\r\n", Next::Wait}, {"OK\r", Next::Write}},
         ModemDialogue::State::Waiting,
         ""},
        {"a second OK cannot answer the command that follows",
         {{"\r\nOK\r\n\r\nOK\r\n", Next::Write}, {"\r\nOK\r\n", Next::Write}, {"", Next::Wait}},
         ModemDialogue::State::Waiting,
         ""},
        {"ERROR to the mode command",
         {{"\r\nOK\r\n", Next::Write}, {"\r\nERROR\r\n", Next::Failed}},
         ModemDialogue::State::Failed,
         "AT+CMGF=0: the modem answered ERROR"},
        {"ERROR to the send command",
         {{"\r\nOK\r\n", Next::Write}, {"\r\nOK\r\n", Next::Write}, {"\r\nERROR\r\n", Next::Failed}},
         ModemDialogue::State::Failed,
         "AT+CMGS=17: the modem answered ERROR"},
        {"+CMS ERROR after the message",
         {{"OK\r\n", Next::Write},
          {"OK\r\n", Next::Write},
          {"> ", Next::Write},
          {"\r\n+CMS ERROR: 500\r\n", Next::Failed}},
         ModemDialogue::State::Failed,
         "the message: the modem answered +CMS ERROR: 500"},
        {"+CME ERROR",
         {{"\r\n+CME ERROR: 10\r\n", Next::Failed}},
         ModemDialogue::State::Failed,
         "ATZE0Q0: the modem answered +CME ERROR: 10"},
        {"OK without a message reference is not sent",
         {{"OK\r\n", Next::Write}, {"OK\r\n", Next::Write}, {"> ", Next::Write}, {"\r\nOK\r\n", Next::Failed}},
         ModemDialogue::State::Failed,
         "the message: the modem answered OK without +CMGS"},
        {"OK instead of the prompt",
         {{"OK\r\n", Next::Write}, {"OK\r\n", Next::Write}, {"\r\nOK\r\n", Next::Failed}},
         ModemDialogue::State::Failed,
         "instead of asking for the message"},
        {"a silent modem", {{"", Next::Failed, true}}, ModemDialogue::State::Failed, "ATZE0Q0: no answer within 5 s"},
        {"no prompt",
         {{"OK\r\n", Next::Write}, {"OK\r\n", Next::Write}, {"", Next::Failed, true}},
         ModemDialogue::State::Failed,
         "AT+CMGS=17: no prompt within 5 s"},
        {"+CMGS: without OK",
         {{"OK\r\n", Next::Write},
          {"OK\r\n", Next::Write},
          {"> ", Next::Write},
          {"\r\n+CMGS: 3\r\n", Next::Wait},
          {"", Next::Failed, true}},
         ModemDialogue::State::Failed,
         "the message: no OK after +CMGS: 3 within 60 s"},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        // Each scenario needs its own dialogue, since a failed one takes no further answers.
        ModemDialogue d(PduSteps());
        ASSERT_EQ(d.Start(), Next::Write);
        for (size_t i = 0; i < sc.events.size(); ++i) {
            const Event& e = sc.events[i];
            // An empty Feed() is not a time-out: the first leaves the step waiting, the second
            // fails it.
            EXPECT_EQ(e.timeout ? d.TimedOut() : d.Feed(e.bytes), e.expect) << "event " << i;
        }
        EXPECT_EQ(d.state(), sc.end);
        // find() with an empty string matches every text, so only the exact comparison proves that
        // no error was set.
        if (sc.error.empty())
            EXPECT_EQ(d.error(), "");
        else
            EXPECT_NE(d.error().find(sc.error), std::string::npos) << d.error();
    }
}

// "ERROR" inside a line (an echoed message) is no failure; only the result lines are.
TEST(ModemDialogue, OnlyWholeResultLinesFail) {
    // The number after +CMS ERROR: or +CME ERROR: is free, and the blank at the end of "ERROR "
    // does not hide the failure.
    for (const char* line :
         {"ERROR", "ERROR ", "+CMS ERROR: 304", "+CME ERROR: 3", "NO CARRIER", "BUSY", "NO DIALTONE", "NO ANSWER"})
        EXPECT_TRUE(IsModemFailureLine(line)) << line;
    // ERRORS shows that a line which merely begins with a result word is not taken for that
    // result.
    for (const char* line : {"\"Alarm ERROR zone 2\"", "ERRORS", "OK", "+CMGS: 4", "CONNECT 1200"})
        EXPECT_FALSE(IsModemFailureLine(line)) << line;

    // The modem echoes this text, \x1a included, as a line ahead of its real answers. A search for
    // ERROR anywhere in the input would fail a message that was sent.
    ModemDialogue d({{"\"Alarm ERROR zone 2\"\x1a", ModemAwait::SendResult, 1000, "the message"}});
    ASSERT_EQ(d.Start(), Next::Write);
    EXPECT_EQ(d.Feed("\"Alarm ERROR zone 2\"\x1a\r\n+CMGS: 4\r\nOK\r\n"), Next::Done);
    // The line with the message reference stays the last report; the OK that ends the step does
    // not replace it.
    EXPECT_EQ(d.lastReport(), "+CMGS: 4");
}

TEST(ModemDialogue, DialSteps) {
    // CONNECT ends this step with or without a speed behind it. BUSY, NO CARRIER and NO DIALTONE
    // fail it as soon as they are read, without waiting out the 60 seconds.
    const std::vector<ModemStep> steps = {{"ATDT5550100\r", ModemAwait::Connect, 60000, ""}};
    const struct {
        std::string reply;
        Next next;
        std::string error;
    } cases[] = {
        {"\r\nCONNECT 1200\r\n", Next::Done, ""},
        {"\r\nCONNECT\r\n", Next::Done, ""},
        {"\r\nBUSY\r\n", Next::Failed, "ATDT5550100: the modem answered BUSY"},
        {"\r\nNO CARRIER\r\n", Next::Failed, "ATDT5550100: the modem answered NO CARRIER"},
        {"\r\nNO DIALTONE\r\n", Next::Failed, "ATDT5550100: the modem answered NO DIALTONE"},
    };
    for (const auto& c : cases) {
        ModemDialogue d(steps);
        ASSERT_EQ(d.Start(), Next::Write);
        EXPECT_EQ(d.Feed(c.reply), c.next) << c.reply;
        // The whole text is compared here, so a dial that succeeds must leave the error empty.
        EXPECT_EQ(d.error(), c.error) << c.reply;
    }
    // What follows the last answer is kept for the exchange that follows.
    ModemDialogue connected(steps);
    ASSERT_EQ(connected.Start(), Next::Write);
    EXPECT_EQ(connected.Feed("\r\nCONNECT 1200\r\nID="), Next::Done);
    EXPECT_EQ(connected.lastReport(), "CONNECT 1200");
    // The CR alone ends the CONNECT line, so the LF of its CR LF still stands in front of ID=. A
    // reader of rest() must be ready for that byte.
    EXPECT_EQ(connected.rest(), "\nID=");

    ModemDialogue d(steps);
    ASSERT_EQ(d.Start(), Next::Write);
    // The dialogue does no writing itself: the code that drives it reports a failed write here,
    // and the reason is put behind the name of the current step.
    EXPECT_EQ(d.WriteFailed("the line took no more"), Next::Failed);
    EXPECT_EQ(d.error(), "ATDT5550100: not written: the line took no more");
    EXPECT_EQ(d.Feed("\r\nCONNECT\r\n"), Next::Failed) << "a failed dialogue stays failed";
}

} // namespace
} // namespace korv::senders
