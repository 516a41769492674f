// The paging library: its argument contract, the TAP exchange, and both back ends, the modem one
// against kvpeer playing the dial modem and the paging centre.
#include "senders/powerpage/PowerPage.h"
#include "senders/powerpage/PageRecorder.h"
#include "senders/powerpage/PagerModem.h"
#include "senders/powerpage/TapSession.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace korv::senders {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The pager sender's two call forms.
PowerPageArgs AlphaArgs(std::string number, std::string id, std::string message) {
    // The order is that of the call's fourteen arguments. The ninth and tenth are the places of
    // the two output buffers, so their strings here are never passed on.
    return {"TAPI", "1200", "", "", number, id, "500", message, "", "", "", "", "", "Y"};
}
// The fifth argument is "#" and the telephone number moves to the sixth, where the other form has
// the pager identifier. The seventh is the wait in seconds before the digits are sent.
PowerPageArgs NumericArgs(std::string number, std::string delay, std::string digits) {
    return {"TAPI", "B2400", "", "", "#", number, delay, digits, "", "", "#", "#", "#", "Y#"};
}

// The result starts at -1 and is replaced by whatever PowerPage() returns.
struct PageOutcome {
    int32_t result = -1;
    std::string answer, error;
};

// Makes the call as a C caller would, with fixed buffers of the contract's sizes in places nine
// and ten, and checks on every call that both come back terminated.
PageOutcome Call(const PowerPageArgs& a) {
    char answer[kPowerPageAnswerSize];
    char error[kPowerPageErrorSize];
    // Filling the buffers with 'x' leaves no zero byte in them, so a text that the library fails
    // to write or to terminate cannot pass for an empty one.
    std::memset(answer, 'x', sizeof answer);
    std::memset(error, 'x', sizeof error);
    PageOutcome o;
    o.result =
        PowerPage(a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str(), a[4].c_str(), a[5].c_str(), a[6].c_str(),
                  a[7].c_str(), answer, error, a[10].c_str(), a[11].c_str(), a[12].c_str(), a[13].c_str());
    // strnlen() stops at the buffer's end. With no terminator it returns the full size, and the
    // EXPECT_LT checks below then fail without a read past the end.
    o.answer.assign(answer, strnlen(answer, sizeof answer));
    o.error.assign(error, strnlen(error, sizeof error));
    EXPECT_LT(o.answer.size(), sizeof answer);
    EXPECT_LT(o.error.size(), sizeof error);
    return o;
}

TEST(Tap, ChecksumAndBlocks) {
    // The bytes add up to 379, which is 0x17B. Each of the three hex digits is added to 0x30,
    // which gives '1', '7' and, for B, ';'. The \x02 is a literal of its own because a hex escape
    // would take in the digits that follow it.
    EXPECT_EQ(TapChecksum("\x02"
                          "123\rABC\r\x03"),
              "17;");
    EXPECT_EQ(TapBlocks("5551000", "1234 Fire zone 2"), (std::vector<std::string>{"\x02"
                                                                                  "5551000\r1234 Fire zone 2\r\x03"
                                                                                  "61=\r"}));

    // A page longer than a block goes on in the next; no block ends with the bare field end.
    const struct { size_t length, blocks; } cases[] = {{246, 1}, {247, 2}, {300, 2}, {600, 3}};
    for (const auto [length, count] : cases) {
        const std::string message(length, 'm');
        const auto blocks = TapBlocks("12", message);
        // This has to stop the test on a mismatch, as blocks.back() below needs at least one
        // block.
        ASSERT_EQ(blocks.size(), count) << length;
        std::string data;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const std::string& b = blocks[i];
            // A block is STX, data, an end mark, three checksum characters and CR, which puts the
            // end mark fifth from the end and leaves size() - 6 bytes of data. US says that
            // another block follows, ETX that this is the last.
            const char end = i + 1 < blocks.size() ? kTapUs : kTapEtx;
            ASSERT_EQ(b.front(), kTapStx);
            ASSERT_EQ(b[b.size() - 5], end) << length << " block " << i;
            // The checksum covers everything from STX through the end mark.
            EXPECT_EQ(b.substr(b.size() - 4, 3), TapChecksum(b.substr(0, b.size() - 4)));
            EXPECT_LE(b.size() - 6, kTapBlockData);
            data += b.substr(1, b.size() - 6);
        }
        // Joined again, the data must be the two fields exactly, with nothing lost or doubled
        // where a block was cut.
        EXPECT_EQ(data, "12\r" + message + "\r") << length;
        // At 247 a plain cut after 250 bytes would leave only the closing CR for the second block.
        // At least one character of the message has to go with it.
        EXPECT_NE(blocks.back().substr(1, 1), "\r") << length;
    }
}

TEST(Tap, Sessions) {
    using Kind = TapSession::Action::Kind;
    // The cases expect these same bytes each time the block goes out, so a block sent again must
    // be unchanged.
    const std::string block = TapBlocks("5551000", "hello")[0];
    struct Step {
        std::string in; // "" and timeout: the time-out passes
        bool timeout;
        Kind kind;
        // The bytes the session wants written; empty when it waits, is done or has failed.
        std::string out;
    };
    // The CR from Start() counts as the first try, so two more follow and the third time-out
    // fails. A block likewise goes out three times before the third NAK ends the session. RS
    // (\x1e) is a refusal and brings no repeat. An ACK to the logon is not enough by itself: the
    // block waits for the go-ahead ESC [p. Once the page is taken and EOT is written, silence
    // still ends in Done, because the page is already with the centre.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::string error;
        std::string message;
    } cases[] = {
        {"a page taken",
         {{"ID=", false, Kind::Write, "\x1bPG1\r"},
          {"110 1.8\r\x06\r\x1b[p\r", false, Kind::Write, block},
          {"211 Page Sent\r\x06\r", false, Kind::Write, "\x04\r"},
          {"115 Closing\r\x1b\x04\r", false, Kind::Done, ""}},
         "",
         "115 Closing"},
        {"ID= asked for again, a logon and a block sent again after NAK",
         {{"", true, Kind::Write, "\r"},
          {"\r\nID=", false, Kind::Write, "\x1bPG1\r"},
          {"\x15\r", false, Kind::Write, "\x1bPG1\r"},
          {"\x06\r", false, Kind::Wait, ""},
          {"\x1b[p\r", false, Kind::Write, block},
          {"\x15\r", false, Kind::Write, block},
          {"\x06\r", false, Kind::Write, "\x04\r"},
          {"", true, Kind::Done, ""}},
         "",
         ""},
        {"no ID=",
         {{"", true, Kind::Write, "\r"}, {"", true, Kind::Write, "\r"}, {"", true, Kind::Failed, ""}},
         "the paging centre did not ask for an ID",
         ""},
        {"a page refused",
         {{"ID=", false, Kind::Write, "\x1bPG1\r"},
          {"\x06\r\x1b[p\r", false, Kind::Write, block},
          {"505 Invalid pager ID\r\x1e\r", false, Kind::Failed, ""}},
         "the paging centre refused the page (505 Invalid pager ID)",
         "505 Invalid pager ID"},
        {"the centre hangs up at the logon",
         {{"ID=", false, Kind::Write, "\x1bPG1\r"}, {"\x1b\x04\r", false, Kind::Failed, ""}},
         "the paging centre ended the call at the logon",
         ""},
        {"three NAKs to one block",
         {{"ID=", false, Kind::Write, "\x1bPG1\r"},
          {"\x06\r\x1b[p\r", false, Kind::Write, block},
          {"\x15\r", false, Kind::Write, block},
          {"\x15\r", false, Kind::Write, block},
          {"\x15\r", false, Kind::Failed, ""}},
         "the paging centre did not take the page after 3 tries",
         ""},
        {"silence after the go-ahead",
         {{"ID=", false, Kind::Write, "\x1bPG1\r"}, {"\x06\r", false, Kind::Wait, ""}, {"", true, Kind::Failed, ""}},
         "no go-ahead from the paging centre",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The session does no input or output: it is told what arrived or that time ran out, and
        // returns the next action. That lets the time-outs be tested without waiting.
        TapSession tap({block});
        TapSession::Action a = tap.Start();
        EXPECT_EQ(a.kind, Kind::Write);
        // The caller speaks first, with a bare CR, before anything has come from the centre.
        EXPECT_EQ(a.bytes, "\r");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            a = s.timeout ? tap.TimedOut() : tap.Feed(s.in);
            EXPECT_EQ(a.kind, s.kind) << "step " << i;
            EXPECT_EQ(a.bytes, s.out) << "step " << i;
        }
        // Both texts are compared whole, so a session that recovers from a NAK or a time-out must
        // end with no error left.
        EXPECT_EQ(tap.error(), c.error);
        EXPECT_EQ(tap.lastMessage(), c.message);
    }
}

TEST(PagerModem, RequestsFromTheArguments) {
    PageRequest alpha;
    // The tab is dropped, which joins "Fire" and "zone", and the byte \xE9, which is outside
    // ASCII, becomes '?'.
    ASSERT_TRUE(ParsePageRequest(AlphaArgs("5550100", "5551000", "1234 Fire\tzone \xE9"), &alpha).ok());
    EXPECT_EQ(alpha,
              (PageRequest{PageRequest::Kind::Alphanumeric, 1200, "5550100", "5551000", "1234 Firezone ?", 0, ""}));
    PageRequest numeric;
    // The speed is read from "B2400" as 2400, and the wait from text as the number 12.
    ASSERT_TRUE(ParsePageRequest(NumericArgs("5550199", "12", "1234*2143"), &numeric).ok());
    EXPECT_EQ(numeric, (PageRequest{PageRequest::Kind::Numeric, 2400, "5550199", "", "1234*2143", 12, "#"}));
    EXPECT_EQ(ToneSteps(numeric).size(), 2u);
    // The semicolon keeps the modem in command mode after dialling, so the digits go out as tones
    // and the next command can follow. The end key is added after the last digit.
    EXPECT_EQ(ToneSteps(numeric)[0].command, "ATDT1234*2143#;\r");
    EXPECT_EQ(ToneSteps(numeric)[1].command, "ATH0\r");
    // One dial command takes at most 20 digits of the page, so 25 become 20 and 5. The end key
    // goes only with the last part, since the pager system would take it as the end of the number.
    numeric.message = std::string(25, '7');
    const auto steps = ToneSteps(numeric);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].command, "ATDT" + std::string(20, '7') + ";\r");
    EXPECT_EQ(steps[1].command, "ATDT77777#;\r");

    // Counts arguments from 1, as the record file does, and takes the array by value so that the
    // valid base stays unchanged for the next row.
    auto with = [](PowerPageArgs a, size_t i, std::string v) {
        a[i - 1] = std::move(v);
        return a;
    };
    const PowerPageArgs a = AlphaArgs("5550100", "5551000", "x");
    const PowerPageArgs n = NumericArgs("5550199", "5", "1");
    // Each row spoils one argument of a valid call, so the reason found must belong to it. A CR
    // inside a telephone number would end the dial command early and make a second command of the
    // rest. The 21 digits are one more than the limit.
    const struct {
        PowerPageArgs args;
        std::string why;
    } bad[] = {
        {with(a, 1, "COM2"), "the connection 'COM2' is not known"},
        {with(a, 2, "fast"), "the line speed 'fast' is not valid"},
        {with(a, 5, ""), "the pager's telephone number '' is not valid"},
        {with(a, 5, "9,5550100"), "the pager's telephone number '9,5550100' is not valid"},
        {with(a, 5, std::string(21, '5')), "is not valid: 1 to 20 digits"},
        {with(a, 6, "55 1"), "the pager identifier '55 1' is not valid"},
        {with(a, 6, ""), "the pager identifier '' is not valid"},
        {with(n, 6, "555\rATH"), "the pager's telephone number '555\rATH' is not valid"},
        {with(n, 8, "12AB*3"), "the numeric page '12AB*3' may hold only digits"},
        {with(n, 8, ""), "the numeric page '' may hold only digits"},
        {with(n, 7, "61"), "the wait '61' is not valid"},
        {with(n, 7, "x"), "the wait 'x' is not valid"},
        {with(n, 11, "A"), "the end key 'A' is not valid"},
    };
    for (const auto& c : bad) {
        PageRequest r;
        Status s = ParsePageRequest(c.args, &r);
        EXPECT_TRUE(s.IsInvalidArgument()) << c.why;
        // Only a part of the message is looked for, as some rows leave out how it goes on.
        EXPECT_NE(s.message().find(c.why), std::string::npos) << s.message();
    }
}

class PowerPageTest : public ::testing::Test {
protected:
    // The assertion keeps the test body from running without a directory, where a path such as
    // dir_ + "/pages.txt" would point at the root.
    void SetUp() override {
        dir_ = test::MakeTempDir("powerpage");
        ASSERT_FALSE(dir_.empty());
        setenv("KORV_STATION_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a setting left behind would choose the
        // back end for tests that run later.
        unsetenv(kPagerBackendSetting);
        test::RemoveTree(dir_);
    }
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // mismatch in the comparison.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string dir_;
};

// Never a silent success: no back end, or a malformed setting, is a failure with its reason.
TEST_F(PowerPageTest, BackEndSettingAndRecording) {
    const PowerPageArgs page = AlphaArgs("5550100", "5551000", "1234 Fire zone 2");
    // The page is valid throughout, so the setting alone decides. An empty setting counts as none.
    // "modem:COM99" is well formed and gets past the setting check, which is why its failure is
    // kPageNotThrough and not kPageNotConfigured.
    const struct {
        const char* setting; // nullptr: unset
        int32_t result;
        std::string error;
    } cases[] = {
        {nullptr, kPageNotConfigured, "no paging back end is set up (KORV_PAGER_BACKEND)"},
        {"", kPageNotConfigured, "no paging back end is set up (KORV_PAGER_BACKEND)"},
        {"modem", kPageNotConfigured, "KORV_PAGER_BACKEND 'modem' is neither modem:PORT nor record:FILE"},
        {"record:", kPageNotConfigured, "KORV_PAGER_BACKEND 'record:' is neither"},
        {"tapi:COM1", kPageNotConfigured, "is neither modem:PORT nor record:FILE"},
        {"modem:COM99", kPageNotThrough, "COM99"},
    };
    for (const auto& c : cases) {
        if (c.setting)
            setenv(kPagerBackendSetting, c.setting, 1);
        else
            unsetenv(kPagerBackendSetting);
        const PageOutcome o = Call(page);
        EXPECT_EQ(o.result, c.result) << (c.setting ? c.setting : "unset");
        EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
        // On failure the answer must still be written as an empty string, or the 'x' filling would
        // show here.
        EXPECT_EQ(o.answer, "");
    }

    // Bad arguments are refused before the modem is touched.
    setenv(kPagerBackendSetting, "modem:/nonexistent/tty", 1);
    PowerPageArgs noId = page;
    // The index counts from 0, so this empties the sixth argument, the pager identifier.
    noId[5] = "";
    EXPECT_EQ(Call(noId).result, kPageBadArguments);

    const std::string file = dir_ + "/pages.txt";
    setenv(kPagerBackendSetting, ("record:" + file).c_str(), 1);
    PageOutcome o = Call(page);
    EXPECT_EQ(o.result, kPageSent) << o.error;
    EXPECT_EQ(o.answer, "recorded");
    EXPECT_EQ(o.error, "");
    // The backslash is recorded doubled and the byte \xE9 as the four characters \xE9, so the two
    // cannot be mistaken for each other in the file.
    o = Call(NumericArgs("5550199", "5", "1234*2143\\\xE9"));
    EXPECT_EQ(o.result, kPageSent) << o.error;
    // The second page is added behind the first, and a blank line closes each record. The
    // arguments stand as they were given, B2400 included, while 9 and 10 are empty because they
    // are outputs.
    EXPECT_EQ(ReadFile(file), "PowerPage\n1=TAPI\n2=1200\n3=\n4=\n5=5550100\n6=5551000\n7=500\n8=1234 Fire zone 2\n"
                              "9=\n10=\n11=\n12=\n13=\n14=Y\n\n"
                              "PowerPage\n1=TAPI\n2=B2400\n3=\n4=\n5=#\n6=5550199\n7=5\n8=1234*2143\\\\\\xE9\n"
                              "9=\n10=\n11=#\n12=#\n13=#\n14=Y#\n\n");

    // A missing directory is not created: the page counts as not sent.
    setenv(kPagerBackendSetting, ("record:" + dir_ + "/missing/pages.txt").c_str(), 1);
    o = Call(page);
    EXPECT_EQ(o.result, kPageNotThrough);
    // rfind() from position 0 is a test for the beginning of the text, so whatever follows "No
    // such file" is left open.
    EXPECT_EQ(o.error.rfind("cannot record the page in " + dir_ + "/missing/pages.txt: No such file", 0), 0u)
        << o.error;
}

// The modem back end against kvpeer: the dial, then TAP or the touch tones, byte for byte.
TEST_F(PowerPageTest, ModemBackEndExchanges) {
    // In a script a bare * matches anything, here the checksum, and \* is the star itself. The
    // transcript then gives the exact checksum. In the case where ID= comes along with CONNECT,
    // those bytes are read by the modem dialogue and must reach the TAP session, or it would go on
    // waiting for them.
    const struct {
        const char* name;
        PowerPageArgs args;
        std::string script;
        int32_t result;
        std::string answer;
        std::string error;
        // Lines with > were sent by the library, lines with < by kvpeer, and control bytes are
        // written as escapes.
        std::string transcript;
        // A lower bound only. The numeric page has a wait of 1 second, so its call must take at
        // least 1000 ms.
        int atLeastMs;
    } cases[] = {
        {"alphanumeric page by TAP", AlphaArgs("5550100", "5551000", "1234 Fire zone 2"),
         "expect ATE0Q0V1\nreply 0 \\r\\nOK\\r\\n\n"
         "expect ATDT5550100\nreply 20 \\r\\nCONNECT 1200\\r\\n\nreply 600 ID=\n"
         "expect \\x1bPG1\nreply 20 110 1.8\\r\nreply 0 \\x06\\r\nreply 0 \\x1b[p\\r\n"
         "expect \\x025551000\nexpect 1234 Fire zone 2\nexpect \\x0361=\n"
         "reply 20 211 Page Sent\\r\nreply 0 \\x06\\r\n"
         "expect \\x04\nreply 20 115 Closing\\r\nreply 0 \\x1b\\x04\\r\n",
         kPageSent, "115 Closing", "",
         "> ATE0Q0V1\\r\n< \\r\\nOK\\r\\n\n> ATDT5550100\\r\n< \\r\\nCONNECT 1200\\r\\n\n> \\r\n< ID=\n"
         "> \\x1BPG1\\r\n< 110 1.8\\r\n< \\x06\\r\n< \\x1B[p\\r\n"
         "> \\x025551000\\r\n> 1234 Fire zone 2\\r\n> \\x0361=\\r\n< 211 Page Sent\\r\n< \\x06\\r\n"
         "> \\x04\\r\n< 115 Closing\\r\n< \\x1B\\x04\\r\n",
         0},
        {"numeric page by touch tones after the wait", NumericArgs("5550199", "1", "1234*2143"),
         "expect ATE0Q0V1\nreply 0 \\r\\nOK\\r\\n\n"
         "expect ATDT5550199;\nreply 20 \\r\\nOK\\r\\n\n"
         "expect ATDT1234\\*2143#;\nreply 20 \\r\\nOK\\r\\n\n"
         "expect ATH0\nreply 0 \\r\\nOK\\r\\n\n",
         kPageSent, "OK", "",
         "> ATE0Q0V1\\r\n< \\r\\nOK\\r\\n\n> ATDT5550199;\\r\n< \\r\\nOK\\r\\n\n"
         "> ATDT1234*2143#;\\r\n< \\r\\nOK\\r\\n\n> ATH0\\r\n< \\r\\nOK\\r\\n\n",
         1000},
        {"a centre that asks for the ID with the CONNECT", AlphaArgs("5550100", "42", "hi"),
         "expect ATE0Q0V1\nreply 0 \\r\\nOK\\r\\n\n"
         "expect ATDT5550100\nreply 20 \\r\\nCONNECT 2400\\r\\nID=\n"
         "expect \\x1bPG1\nreply 0 \\x06\\r\\x1b[p\\r\n"
         "expect \\x0242\nexpect hi\nexpect \\x03*\nreply 0 \\x06\\r\n"
         "expect \\x04\nreply 0 \\x1b\\x04\\r\n",
         kPageSent, "", "",
         "> ATE0Q0V1\\r\n< \\r\\nOK\\r\\n\n> ATDT5550100\\r\n< \\r\\nCONNECT 2400\\r\\nID=\n> \\r\n"
         "> \\x1BPG1\\r\n< \\x06\\r\\x1B[p\\r\n> \\x0242\\r\n> hi\\r\n> \\x03" +
             TapChecksum("\x02"
                         "42\rhi\r\x03") +
             "\\r\n< \\x06\\r\n> \\x04\\r\n< \\x1B\\x04\\r\n",
         0},
        {"a busy line", AlphaArgs("5550100", "5551000", "x"),
         "expect ATE0Q0V1\nreply 0 \\r\\nOK\\r\\n\nexpect ATDT5550100\nreply 20 \\r\\nBUSY\\r\\n\n", kPageNotThrough,
         "", "ATDT5550100: the modem answered BUSY",
         "> ATE0Q0V1\\r\n< \\r\\nOK\\r\\n\n> ATDT5550100\\r\n< \\r\\nBUSY\\r\\n\n", 0},
        {"a page the centre refuses", AlphaArgs("5550100", "99", "x"),
         "expect ATE0Q0V1\nreply 0 \\r\\nOK\\r\\n\n"
         "expect ATDT5550100\nreply 0 \\r\\nCONNECT\\r\\n\nreply 200 ID=\n"
         "expect \\x1bPG1\nreply 0 \\x06\\r\\x1b[p\\r\n"
         "expect \\x0299\nexpect x\nexpect \\x03*\nreply 0 505 Invalid pager ID\\r\\x1e\\r\n",
         kPageNotThrough, "", "the paging centre refused the page (505 Invalid pager ID)",
         "> ATE0Q0V1\\r\n< \\r\\nOK\\r\\n\n> ATDT5550100\\r\n< \\r\\nCONNECT\\r\\n\n> \\r\n< ID=\n"
         "> \\x1BPG1\\r\n< \\x06\\r\\x1B[p\\r\n> \\x0299\\r\n> x\\r\n> \\x03" +
             TapChecksum("\x02"
                         "99\rx\r\x03") +
             "\\r\n< 505 Invalid pager ID\\r\\x1E\\r\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = dir_ + "/script.txt";
        const std::string transcript = dir_ + "/transcript.txt";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before kvpeer starts.
        std::ofstream(script, std::ios::binary) << c.script;
        test::ChildProgram modem;
        ASSERT_TRUE(modem.Start(test::ToolPath("kvpeer"), {"modem", script, "--transcript", transcript, "--linger",
                                                           "20000", "--deadline", "30"}));
        // The first line kvpeer prints is the name of its device, which is known only once it
        // runs. The setting can therefore be made only after this read.
        auto device = modem.ReadLine(5000);
        ASSERT_TRUE(device) << modem.err();
        setenv(kPagerBackendSetting, ("modem:" + *device).c_str(), 1);

        const auto start = SteadyClock::now();
        const PageOutcome o = Call(c.args);
        EXPECT_GE(SteadyClock::now() - start, std::chrono::milliseconds(c.atLeastMs));
        EXPECT_EQ(o.result, c.result) << o.error;
        EXPECT_EQ(o.answer, c.answer);
        EXPECT_EQ(o.error, c.error);
        // The transcript is read only after kvpeer has exited, when it has nothing more to write.
        EXPECT_EQ(modem.Finish(5000), 0) << modem.err();
        EXPECT_EQ(ReadFile(transcript), c.transcript);
    }
}

} // namespace
} // namespace korv::senders
