/*
 * Plays an SmsPlan over the serial line, driven by Qt timers and the line's callbacks. Once the
 * port is open, each event (bytes read, a time-out, a failed write, a hang-up) goes to the
 * dialogue, and Act carries out the answer: write the current step, wait, or end. Success and
 * failure both end in Finish, which stops the timers, closes the line and sets outcome_. Act and
 * TryOpen do nothing once outcome_ has left Running, so late events are harmless.
 */
#include "senders/SmsSession.h"

#include "platform/PortMap.h"

namespace korv::senders {

namespace {

platform::SerialSettings ModemSettings() {
    platform::SerialSettings s;
    s.baud = 9600;
    s.dataBits = 8;
    s.parity = platform::Parity::None;
    s.stopBits = platform::StopBits::One;
    s.dtr = false;
    // With this handshake the modem can hold a write back, hence the time limit WriteCurrent gives
    // each write.
    s.rtsCtsFlow = true;
    return s;
}

std::string_view SmsTrimLeft(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return s;
}

} // namespace

// dialogue_ is built from plan_, not from the moved-out parameter, so plan_ must stay declared
// before dialogue_ in the class.
SmsSession::SmsSession(SmsPlan plan, Hooks hooks)
    : plan_(std::move(plan)), hooks_(std::move(hooks)), dialogue_(ModemSteps(plan_)) {
    stepTimer_.setSingleShot(true);
    retryTimer_.setSingleShot(true);
    QObject::connect(&stepTimer_, &QTimer::timeout, [this] { Act(dialogue_.TimedOut()); });
    QObject::connect(&retryTimer_, &QTimer::timeout, [this] { TryOpen(true /*lastTry*/); });
}

// Destroying a running session frees the line without calling the finished hook; Close is the way
// to end it with a report.
SmsSession::~SmsSession() {
    stepTimer_.stop();
    retryTimer_.stop();
    line_.Close();
}

// Without retryOpen the first try is already the last.
void SmsSession::Start() {
    TryOpen(!plan_.retryOpen);
}

// Also covers the pause before a second try: Fail reaches Finish, which stops retryTimer_.
void SmsSession::Close() {
    if (outcome_ == Outcome::Running)
        Fail("the window was closed before the message was sent");
    line_.Close();
}

// A later Start then does nothing, as TryOpen returns at once when the outcome is set.
void SmsSession::Refuse(std::string_view why) {
    if (outcome_ == Outcome::Running)
        Fail(why);
}

void SmsSession::TryOpen(bool lastTry) {
    if (outcome_ != Outcome::Running)
        return;
    std::string device;
    if (Status s = platform::ResolvePortName(plan_.port, &device); !s.ok()) {
        Fail(s.message()); // a name that is wrong now is wrong in 7 s
        return;
    }
    std::vector<std::string> warnings;
    Status s = line_.Open(device, ModemSettings(), &warnings);
    for (const std::string& w : warnings)
        StatusLine(w);
    if (!s.ok()) {
        if (!lastTry) {
            StatusLine(s.message() + "; trying again in " + std::to_string(plan_.openRetryMs / 1000) + " s");
            retryTimer_.start(plan_.openRetryMs);
            return;
        }
        Fail(s.message());
        return;
    }
    // A failure here ends the session even on the first try; the retry is for a port that does not
    // open.
    if (Status f = line_.Flush(); !f.ok()) {
        Fail(f.message());
        return;
    }
    for (const LabelUpdate& u : plan_.onOpened)
        Label(u);
    // The callbacks are set before the first command is written, so its answer finds them in
    // place.
    line_.Watch([this] { OnReadable(); }, [this] { OnPeerClosed(); });
    Act(dialogue_.Start());
}

void SmsSession::Act(ModemDialogue::Next next) {
    if (outcome_ != Outcome::Running)
        return;
    switch (next) {
    case ModemDialogue::Next::Wait:
        return;
    case ModemDialogue::Next::Write:
        WriteCurrent();
        return;
    case ModemDialogue::Next::Done:
        for (const LabelUpdate& u : plan_.onSent)
            Label(u);
        if (!dialogue_.lastReport().empty())
            StatusLine(dialogue_.lastReport());
        Finish(Outcome::Sent);
        return;
    case ModemDialogue::Next::Failed:
        Fail(dialogue_.error());
        return;
    }
}

void SmsSession::WriteCurrent() {
    const SmsStep& step = plan_.steps[dialogue_.stepIndex()];
    if (Status s = line_.Write(step.modem.command, kWriteTimeoutMs); !s.ok()) {
        for (const LabelUpdate& u : step.onWriteFailed)
            Label(u);
        Act(dialogue_.WriteFailed(s.message()));
        return;
    }
    for (const LabelUpdate& u : step.onWritten)
        Label(u);
    // Started after the write, so time spent waiting for the line does not shorten the modem's
    // time to answer. Starting it again also replaces the previous step's time-out.
    stepTimer_.start(step.modem.timeoutMs);
}

void SmsSession::OnReadable() {
    if (outcome_ != Outcome::Running)
        return;
    platform::SerialInput in;
    Status s = line_.ReadAvailable(&in);
    if (in.HasLineError()) {
        Act(dialogue_.LineFailed(line_.device() + ": line error"));
        return;
    }
    const size_t step = dialogue_.stepIndex();
    // Bytes that came together with a read error are fed first: if they complete the dialogue, the
    // message counts as sent. The error matters just when the dialogue would go on waiting.
    ModemDialogue::Next next = dialogue_.Feed(in.bytes);
    if (!s.ok() && next == ModemDialogue::Next::Wait)
        next = dialogue_.LineFailed(line_.hungUp() ? line_.device() + ": the line was closed at the other end"
                                                   : s.message());
    // The step awaited before is over and nothing is to be written yet, so its time-out must not
    // fire against the new one.
    if (next == ModemDialogue::Next::Wait && dialogue_.stepIndex() != step)
        stepTimer_.stop();
    Act(next);
}

void SmsSession::OnPeerClosed() {
    Act(dialogue_.LineFailed(line_.device() + ": the line was closed at the other end"));
}

void SmsSession::Fail(std::string_view why) {
    if (outcome_ != Outcome::Running)
        return;
    // Set before any hook runs, so the owner can read error() from within them.
    error_ = std::string(why);
    StatusLine(why);
    Label({1, kModemErrorText, true});
    Finish(Outcome::Failed);
}

void SmsSession::Finish(Outcome outcome) {
    stepTimer_.stop();
    retryTimer_.stop();
    // The port is released and outcome_ set before the owner hears of the end.
    line_.Close();
    outcome_ = outcome;
    if (hooks_.finished)
        hooks_.finished(outcome);
}

// Leading blanks belong to the window text and are dropped for the status line.
void SmsSession::Label(const LabelUpdate& u) {
    if (hooks_.label)
        hooks_.label(u);
    StatusLine(SmsTrimLeft(u.text));
}

void SmsSession::StatusLine(std::string_view line) {
    if (hooks_.status)
        hooks_.status(line);
}

} // namespace korv::senders
