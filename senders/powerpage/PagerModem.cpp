/*
 * Turns the fourteen arguments of a page call into a checked PageRequest and carries it out over a
 * modem line. ParsePageRequest settles the kind of page, and that choice decides the line
 * settings, the dial command and what follows the dial. An alphanumeric page waits for CONNECT and
 * hands the line, with the bytes already read, to the TAP exchange; a numeric one waits out its
 * delay and sends touch tones. Reads go through ReadSome in both cases, so a stop request or a
 * line error is noticed during the waits.
 */
#include "senders/powerpage/PagerModem.h"

#include "platform/PortMap.h"
#include "platform/TerminationSignals.h"
#include "senders/powerpage/TapSession.h"

#include <algorithm>
#include <chrono>

namespace korv::senders {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kWriteMs = 3000;

bool IsDialKey(char c) {
    return (c >= '0' && c <= '9') || c == '*' || c == '#';
}

// True for an empty string, so callers that need at least one key test for that themselves.
bool AllDialKeys(std::string_view s) {
    for (char c : s)
        if (!IsDialKey(c))
            return false;
    return true;
}

// The leading B is optional and empty text means 1200: "B9600" and "9600" both give 9600, while
// "B" alone is refused. At most seven digits are summed, and the 4000000 limit lets the value fit
// 32 bits.
Status ParseSpeed(std::string_view text, uint32_t* baud) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == 'B' || digits.front() == 'b'))
        digits.remove_prefix(1);
    if (text.empty()) {
        *baud = 1200;
        return Status::OK();
    }
    uint64_t v = 0;
    bool ok = !digits.empty() && digits.size() <= 7;
    for (size_t i = 0; ok && i < digits.size(); ++i) {
        ok = digits[i] >= '0' && digits[i] <= '9';
        v = v * 10 + static_cast<uint64_t>(digits[i] - '0');
    }
    if (!ok || v == 0 || v > 4000000)
        return Status::InvalidArgument("the line speed '" + std::string(text) + "' is not valid");
    *baud = static_cast<uint32_t>(v);
    return Status::OK();
}

// Not negative: 0 means that the deadline has passed or that less than a millisecond is left, and
// callers take it as expired.
int MillisLeft(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A wait for the modem looks this often whether the sender was asked to stop.
constexpr int kStopLookMs = 100;

// Reads once, up to `ms`; a line error, a closed line or a stop asked (SIGTERM) is an error.
Status ReadSome(platform::SerialLine& line, int ms, std::string* bytes) {
    if (platform::TerminationAsked())
        return Status::IOError("not sent: the sender was stopped");
    platform::SerialInput in;
    // The read is cut to 100 ms, so one empty read is not yet a time-out; the callers loop until
    // their own deadline.
    Status s = line.ReadWait(std::min(ms, kStopLookMs), &in);
    // The bytes are handed over before the status is judged, so a caller can still use an answer
    // that came together with a hang-up.
    bytes->assign(in.bytes);
    if (in.HasLineError())
        return Status::IOError(line.device() + ": line error");
    if (!s.ok())
        return Status::IOError(line.hungUp() ? line.device() + ": the line was closed at the other end" : s.message());
    return Status::OK();
}

// Runs the steps; *rest (may be null) gets what came after the last answer.
Status RunSteps(platform::SerialLine& line, std::vector<ModemStep> steps, std::string* report,
                std::string* rest = nullptr) {
    using Next = ModemDialogue::Next;
    ModemDialogue d(std::move(steps));
    Next next = d.Start();
    auto deadline = SteadyClock::now();
    for (;;) {
        switch (next) {
        case Next::Done:
            if (report && !d.lastReport().empty())
                *report = d.lastReport();
            // Bytes read past the last answer may already be the paging centre talking, so they
            // are passed on instead of being lost with the dialogue.
            if (rest)
                *rest = d.rest();
            return Status::OK();
        case Next::Failed:
            return Status::IOError(d.error());
        case Next::Write:
            if (Status s = line.Write(d.current().command, kWriteMs); !s.ok()) {
                next = d.WriteFailed(s.message());
                break;
            }
            // The time-out starts once the command is written. Going back to Wait does not renew
            // it, so partial answers cannot stretch it.
            deadline = SteadyClock::now() + std::chrono::milliseconds(d.current().timeoutMs);
            next = Next::Wait;
            break;
        case Next::Wait: {
            const int left = MillisLeft(deadline);
            if (left == 0) {
                next = d.TimedOut();
                break;
            }
            std::string bytes;
            Status s = ReadSome(line, left, &bytes);
            if (!bytes.empty())
                next = d.Feed(bytes);
            // The error counts only if the bytes just fed left the dialogue waiting; an answer
            // that completes the step wins over it.
            if (!s.ok() && next == Next::Wait)
                next = d.LineFailed(s.message());
            break;
        }
        }
    }
}

// `early`: what the centre said with the CONNECT.
Status RunTap(platform::SerialLine& line, const PageRequest& r, const std::string& early, std::string* answer) {
    TapSession tap(TapBlocks(r.pagerId, r.message));
    TapSession::Action a = tap.Start();
    if (!early.empty()) {
        // The opening bytes must go out here: Feed replaces the action, and the loop below would
        // then have nothing left of them to send.
        if (Status s = line.Write(a.bytes, kWriteMs); !s.ok())
            return s;
        const auto idDeadline = SteadyClock::now() + std::chrono::milliseconds(a.timeoutMs);
        a = tap.Feed(early);
        // A negative time-out means "keep the running deadline", but the loop has none yet and
        // starts from now, so the wait would expire at once. The time left of the opening wait is
        // filled in instead.
        if (a.kind == TapSession::Action::Wait && a.timeoutMs < 0)
            a.timeoutMs = MillisLeft(idDeadline);
    }
    auto deadline = SteadyClock::now();
    for (;;) {
        if (a.kind == TapSession::Action::Done) {
            *answer = tap.lastMessage();
            return Status::OK();
        }
        if (a.kind == TapSession::Action::Failed)
            return Status::IOError(tap.error());
        // Only an action with its own time-out moves the deadline; others go on under the one
        // already running.
        if (a.timeoutMs >= 0)
            deadline = SteadyClock::now() + std::chrono::milliseconds(a.timeoutMs);
        if (a.kind == TapSession::Action::Write) {
            if (Status s = line.Write(a.bytes, kWriteMs); !s.ok())
                return s;
        }
        const int left = MillisLeft(deadline);
        if (left == 0) {
            a = tap.TimedOut();
            continue;
        }
        std::string bytes;
        Status s = ReadSome(line, left, &bytes);
        a = bytes.empty() ? TapSession::Action{} : tap.Feed(bytes);
        // Done wins over a line error, since the centre may hang up right after its last message.
        if (!s.ok() && a.kind != TapSession::Action::Done)
            return s;
    }
}

Status Open(platform::SerialLine& line, const std::string& port, const PageRequest& r) {
    std::string device;
    if (Status s = platform::ResolvePortName(port, &device); !s.ok())
        return s;
    platform::SerialSettings settings;
    settings.baud = r.baud;
    // A numeric page keeps the default framing, as only modem commands and their answers cross the
    // line.
    if (r.kind == PageRequest::Kind::Alphanumeric) {
        settings.dataBits = 7;
        settings.parity = platform::Parity::Even;
    }
    settings.dtr = true;
    settings.rts = true;
    // What a pseudo-terminal or a plain UART refuses (parity, modem lines) does not stop a page.
    if (Status s = line.Open(device, settings, nullptr); !s.ok())
        return s;
    return line.Flush();
}

} // namespace

// Indexes are one below the argument numbers. "#" in args[4] makes the page numeric and moves the
// telephone number to args[5], which otherwise holds the pager identifier. For example "#",
// "5550100", "5", "911" in args[4] to args[7] and "#" in args[10] dial 5550100, wait 5 seconds and
// key 911#. *out is written only on success.
Status ParsePageRequest(const PowerPageArgs& args, PageRequest* out) {
    PageRequest r;
    if (args[0] != "TAPI")
        return Status::InvalidArgument("the connection '" + args[0] + "' is not known; TAPI only");
    if (Status s = ParseSpeed(args[1], &r.baud); !s.ok())
        return s;
    r.kind = args[4] == "#" ? PageRequest::Kind::Numeric : PageRequest::Kind::Alphanumeric;
    const bool numeric = r.kind == PageRequest::Kind::Numeric;
    r.number = numeric ? args[5] : args[4];
    if (r.number.empty() || r.number.size() > static_cast<size_t>(kMaxDialDigits) || !AllDialKeys(r.number))
        return Status::InvalidArgument("the pager's telephone number '" + r.number +
                                       "' is not valid: 1 to 20 digits, * and #");
    if (numeric) {
        r.message = args[7];
        if (r.message.empty() || !AllDialKeys(r.message))
            return Status::InvalidArgument("the numeric page '" + r.message + "' may hold only digits, * and #");
        const std::string& delay = args[6];
        int seconds = 0;
        // An empty delay passes as 0 seconds. Two digits reach 99, so the limit is still tested:
        // "60" passes and "61" does not.
        bool ok = delay.size() <= 2;
        for (size_t i = 0; ok && i < delay.size(); ++i) {
            ok = delay[i] >= '0' && delay[i] <= '9';
            seconds = seconds * 10 + (delay[i] - '0');
        }
        if (!ok || seconds > kMaxPageDelaySeconds)
            return Status::InvalidArgument("the wait '" + delay + "' is not valid: 0 to 60 seconds");
        r.delaySeconds = seconds;
        r.endKey = args[10];
        if (r.endKey != "" && r.endKey != "#" && r.endKey != "*")
            return Status::InvalidArgument("the end key '" + r.endKey + "' is not valid: #, * or none");
    } else {
        r.pagerId = args[5];
        bool ok = !r.pagerId.empty() && r.pagerId.size() <= 30;
        // Spaces and control characters are refused, and so are bytes from 0x80 up, whether char
        // is signed or not.
        for (char c : r.pagerId)
            ok = ok && c > 0x20 && c < 0x7f;
        if (!ok)
            return Status::InvalidArgument("the pager identifier '" + r.pagerId + "' is not valid");
        for (char c : args[7]) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x80)
                r.message.push_back('?');
            else if (b >= 0x20 && b != 0x7f)
                r.message.push_back(c);
        }
    }
    *out = std::move(r);
    return Status::OK();
}

std::vector<ModemStep> ToneSteps(const PageRequest& r) {
    std::vector<ModemStep> steps;
    const std::string keys = r.message + r.endKey;
    // The end key is part of the cut string: 25 digits and "#" make 26 keys, sent as one command
    // of 20 and one of 6. The semicolon returns the modem to command mode after each piece, so the
    // next can follow.
    for (size_t at = 0; at < keys.size(); at += kToneKeysPerCommand)
        steps.push_back({"ATDT" + keys.substr(at, kToneKeysPerCommand) + ";\r", ModemAwait::Ok, kToneMs, ""});
    // Needed because the semicolons leave the call up after the last key.
    steps.push_back({"ATH0\r", ModemAwait::Ok, kModemCommandMs, ""});
    return steps;
}

Status SendPageByModem(const std::string& port, const PageRequest& r, std::string* answer) {
    platform::SerialLine line;
    if (Status s = Open(line, port, r); !s.ok())
        return s;
    const ModemStep init = {"ATE0Q0V1\r", ModemAwait::Ok, kModemCommandMs, ""};
    if (r.kind == PageRequest::Kind::Alphanumeric) {
        // `connect` only receives the modem's report; the answer for the caller comes from the TAP
        // exchange.
        std::string connect, early;
        if (Status s =
                RunSteps(line, {init, {"ATDT" + r.number + "\r", ModemAwait::Connect, kDialMs, ""}}, &connect, &early);
            !s.ok())
            return s;
        return RunTap(line, r, early, answer);
    }
    if (Status s = RunSteps(line, {init, {"ATDT" + r.number + ";\r", ModemAwait::Ok, kDialMs, ""}}, nullptr); !s.ok())
        return s;
    // The pager's voice or tone has to pass before the keys.
    const auto until = SteadyClock::now() + std::chrono::seconds(r.delaySeconds);
    // The wait is spent reading and discarding, not sleeping, so a stop request or a closed line
    // ends it early. A delay of 0 skips the loop.
    for (int left; (left = MillisLeft(until)) > 0;) {
        std::string ignored;
        if (Status s = ReadSome(line, left, &ignored); !s.ok())
            return s;
    }
    *answer = "OK";
    return RunSteps(line, ToneSteps(r), nullptr);
}

} // namespace korv::senders
