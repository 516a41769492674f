/*
 * Turns a sender's command line into an SmsPlan: the modem commands in order, the answer each
 * waits for, and the window labels that go with them. Nothing here opens a port; SmsSession plays
 * the plan later. Both planners check the port and number first, build the plan in a local and
 * move it into *plan as the last act, so a refused command line leaves *plan as it was. Text
 * checks and conversions come from SmsText, the PDUs, part splitting and concatenation headers
 * from encoding.
 */
#include "senders/SmsDialogues.h"

#include "platform/PortMap.h"

#include "senders/SmsText.h"
#include "senders/encoding.h"

namespace korv::senders {

namespace {

// Makes a step without labels; the planners add onWritten and onWriteFailed afterwards. Here a
// name is passed just for the steps that carry message content.
SmsStep Command(std::string command, ModemAwait await, int timeoutMs, std::string name = {}) {
    SmsStep s;
    s.modem.command = std::move(command);
    s.modem.await = await;
    s.modem.timeoutMs = timeoutMs;
    s.modem.name = std::move(name);
    return s;
}

// `i` counts from 0, the text from 1: i = 0 of n = 3 gives "part 1 of 3".
std::string PartName(size_t i, size_t n) {
    if (n == 1)
        return "the message";
    return "part " + std::to_string(i + 1) + " of " + std::to_string(n);
}

LabelUpdate OpenedLabel(const std::string& port) {
    return {1, "     " + port + " is opened.Sending thread is created."};
}

Status TooLong(size_t parts) {
    return Status::InvalidArgument("the message is too long: it takes " + std::to_string(parts) +
                                   " parts, a concatenated message at most " + std::to_string(kMaxSmsParts));
}

} // namespace

// Call it between planning and constructing the SmsSession: a planner overwrites the whole plan,
// waits included, and the session keeps a plan of its own.
void SetModemWaits(SmsPlan* plan, int ms) {
    plan->openRetryMs = ms;
    for (SmsStep& step : plan->steps)
        if (step.modem.await != ModemAwait::SendResult)
            step.modem.timeoutMs = ms;
}

Status PlanPduSms(const std::vector<std::string>& args, SmsPlan* plan) {
    if (args.size() > 3)
        return Status::InvalidArgument("three arguments at most: port, telephone number, message");
    // A missing argument becomes an empty string. The checks below refuse an empty port or number,
    // but an empty message passes and gives one PDU without user data.
    const std::string port = args.size() > 0 ? args[0] : std::string();
    const std::string number = args.size() > 1 ? args[1] : std::string();
    const std::string message = args.size() > 2 ? args[2] : std::string();
    if (port.empty())
        return Status::InvalidArgument("no port given");
    if (Status s = platform::CheckPortName(port); !s.ok())
        return s;
    std::string why;
    if (!CheckSmsNumber(number, &why))
        return Status::InvalidArgument(why);

    const std::u16string text = Utf8ToUtf16(RemoveControlBytes(message));
    const std::vector<SubmitPdu> pdus = BuildSubmitPdus(number, text, MessageReference(number, text));
    // The part total must fit one octet of the header. With no pair at a cut, 255 parts hold 255 *
    // 67 = 17085 units; one unit more makes 256 parts and is refused.
    if (pdus.size() > static_cast<size_t>(kMaxSmsParts))
        return TooLong(pdus.size());

    SmsPlan p;
    p.port = port;
    p.retryOpen = true;
    p.onOpened = {OpenedLabel(port)};
    SmsStep init = Command("ATZE0Q0\r", ModemAwait::Ok, kCommandTimeoutMs);
    // Shown as soon as the command is written, before the modem has answered it.
    init.onWritten = {{2, "Initialization successed"}};
    init.onWriteFailed = {{2, "   failed"}};
    p.steps.push_back(std::move(init));
    SmsStep mode = Command("AT+CMGF=0\r", ModemAwait::Ok, kCommandTimeoutMs);
    mode.onWritten = {{1, " AT+CMGF=0 sent"}};
    p.steps.push_back(std::move(mode));
    for (size_t i = 0; i < pdus.size(); ++i) {
        // Each part takes two steps: the length command, which must bring the prompt, then the
        // hexadecimal PDU, ended by Ctrl-Z instead of a carriage return.
        SmsStep send =
            Command("AT+CMGS=" + std::to_string(pdus[i].octets) + "\r", ModemAwait::Prompt, kPromptTimeoutMs);
        send.onWritten = {{3, " AT+CMGS sent"}};
        p.steps.push_back(std::move(send));
        p.steps.push_back(
            Command(pdus[i].hex + "\x1a", ModemAwait::SendResult, kSendTimeoutMs, PartName(i, pdus.size())));
    }
    p.onSent = {{4, " message sent to :" + number}};
    *plan = std::move(p);
    return Status::OK();
}

Status PlanTextSms(const std::vector<std::string>& args, SmsPlan* plan) {
    if (args.size() > 4)
        return Status::InvalidArgument(
            "four arguments at most: message part 1, message part 2, telephone number, port");
    auto arg = [&args](size_t i) { return i < args.size() ? args[i] : std::string(); };
    const std::string number = arg(2);
    const std::string port = arg(3);
    if (port.empty())
        return Status::InvalidArgument("no port given");
    if (Status s = platform::CheckPortName(port); !s.ok())
        return s;
    std::string why;
    if (!CheckSmsNumber(number, &why))
        return Status::InvalidArgument(why);

    const std::string body = TextModeBody(RemoveControlBytes(arg(0)), RemoveControlBytes(arg(1)));
    const std::u16string wide = Utf8ToUtf16(body);
    // The quotes that TextModeBody adds count too: 158 plain characters make 160 septets and go as
    // one message, 159 make 161 and go in parts.
    const bool single = GsmSeptetCount(wide) <= kSeptetsPerSms;
    std::vector<std::u16string> parts;
    if (!single) {
        // For example, 161 plain characters, quotes included, become parts of 67, 67 and 27 units.
        parts = SplitUcs2(wide, 0 /*always in parts*/);
        if (parts.size() > static_cast<size_t>(kMaxSmsParts))
            return TooLong(parts.size());
    }

    SmsPlan p;
    p.port = port;
    p.onOpened = {OpenedLabel(port)};
    SmsStep init = Command("ATE0Q0\r", ModemAwait::Ok, kCommandTimeoutMs);
    init.onWritten = {{2, "Initialization successed"}};
    init.onWriteFailed = {{2, "   failed"}};
    p.steps.push_back(std::move(init));
    SmsStep mode = Command("AT+CMGF=1\r", ModemAwait::Ok, kCommandTimeoutMs);
    mode.onWritten = {{1, " AT+CMGF=1 sent"}};
    p.steps.push_back(std::move(mode));
    SmsStep header = Command("AT+CSDH=1\r", ModemAwait::Ok, kCommandTimeoutMs);
    header.onWritten = {{3, " CSDH=1 sent"}};
    p.steps.push_back(std::move(header));
    // 17 and 81 are decimal for the first octets 11 and 51 that BuildSubmitPdus writes in
    // hexadecimal; they differ by 0x40, the user-data header flag. The setting must match the form
    // of the messages built below.
    const std::string csmp = single ? "AT+CSMP=17,167,0,0" : "AT+CSMP=81,167,0,8";
    SmsStep params = Command(csmp + "\r", ModemAwait::Ok, kCommandTimeoutMs);
    params.onWritten = {{4, " " + csmp + " sent"}};
    p.steps.push_back(std::move(params));

    std::vector<std::string> messages;
    if (single) {
        messages.push_back(Utf8ToWindows1252(body));
    } else {
        // Taken once for the whole message: the parts must share one reference to be joined again.
        // A full part is 6 header octets and 134 of text, 140 in all, written as 280 hexadecimal
        // digits.
        const uint8_t reference = MessageReference(number, wide);
        for (size_t i = 0; i < parts.size(); ++i)
            messages.push_back(ConcatHeaderHex(reference, static_cast<int>(parts.size()), static_cast<int>(i + 1)) +
                               WideToHex(parts[i]));
    }
    for (size_t i = 0; i < messages.size(); ++i) {
        SmsStep send = Command("AT+CMGS=\"" + number + "\"\r", ModemAwait::Prompt, kPromptTimeoutMs);
        send.onWritten = {{1, "     " + number, true}, {5, " AT+CMGS=" + number + " sent"}};
        p.steps.push_back(std::move(send));
        p.steps.push_back(
            Command(messages[i] + "\x1a", ModemAwait::SendResult, kSendTimeoutMs, PartName(i, messages.size())));
    }
    p.onSent = {{6, " message sent"}};
    *plan = std::move(p);
    return Status::OK();
}

// Keeps the order and count of plan.steps, because SmsSession uses the dialogue's step index to
// look up the labels and time-out in the plan.
std::vector<ModemStep> ModemSteps(const SmsPlan& plan) {
    std::vector<ModemStep> steps;
    for (const SmsStep& s : plan.steps)
        steps.push_back(s.modem);
    return steps;
}

} // namespace korv::senders
