// One SMS sent through a GSM modem on a serial line, on the Qt event loop of the sender's window:
// opens the port (the PDU-mode sender tries once more after 7 s), walks the modem through the plan's
// dialogue with a time-out on every step, and reports each window change and status line to its
// owner. The port is closed as soon as the message is sent or an error ends the dialogue, so the
// next sender finds the modem free while an error stays on the screen.
//
// Port settings: 9600 baud, 8 data bits, no parity, one stop bit, DTR off, RTS/CTS handshake. A
// setting the device refuses is a status line, not a failure. A line error, the other end closing
// the line or a write the line does not take ends the dialogue as failed.
#pragma once

#include "platform/SerialLine.h"
#include "senders/ModemDialogue.h"
#include "senders/SmsDialogues.h"

#include <QTimer>

#include <functional>
#include <string>
#include <string_view>

namespace korv::senders {

class SmsSession {
public:
    enum class Outcome { Running, Sent, Failed };

    struct Hooks {
        std::function<void(const LabelUpdate&)> label; // a window label changes
        std::function<void(std::string_view)> status;  // a status line
        std::function<void(Outcome)> finished;         // once, when sent or failed
    };

    // REQUIRES: a Qt event loop in this thread; `hooks` may be empty.
    SmsSession(SmsPlan plan, Hooks hooks);
    ~SmsSession();
    SmsSession(const SmsSession&) = delete;
    SmsSession& operator=(const SmsSession&) = delete;

    // Opens the port and starts the dialogue (the PDU-mode retry waits on a timer, not here).
    void Start();
    // Ends the session: the window was closed. A dialogue still running counts as failed.
    void Close();
    // Ends the session as failed before anything was opened (bad arguments).
    void Refuse(std::string_view why);

    Outcome outcome() const { return outcome_; }
    const std::string& error() const { return error_; }

private:
    void TryOpen(bool lastTry);
    void Act(ModemDialogue::Next next);
    void WriteCurrent();
    void OnReadable();
    void OnPeerClosed();
    void Fail(std::string_view why);
    void Finish(Outcome outcome);
    void Label(const LabelUpdate& u);
    void StatusLine(std::string_view line);

    SmsPlan plan_;
    Hooks hooks_;
    platform::SerialLine line_;
    ModemDialogue dialogue_;
    QTimer stepTimer_;
    QTimer retryTimer_;
    Outcome outcome_ = Outcome::Running;
    std::string error_;
};

} // namespace korv::senders
