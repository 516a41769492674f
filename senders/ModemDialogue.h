// An AT dialogue with a modem, one command at a time, as a state machine with no I/O: the owner
// writes the command it is handed, feeds every byte the modem sends, and reports the end of the
// current step's time-out. The SMS senders and the paging library's modem back end drive it.
//
// Replies are read as lines (ending at CR or LF; empty lines skipped), so a reply that arrives in
// pieces ("O", then "K\r\n") counts once, when its line is complete. What ends a step:
//   Ok          the line "OK"
//   Prompt      the "> " that asks for a message (it has no line end)
//   SendResult  a "+CMGS: <ref>" line, then "OK"
//   Connect     a line starting "CONNECT"
// The lines ERROR, +CMS ERROR: n, +CME ERROR: n, NO CARRIER, BUSY, NO DIALTONE and NO ANSWER end
// the dialogue as failed, as does an OK that does not answer the step (an OK to the send command
// before its prompt, or after the message without a "+CMGS:"). Any other line (an echo of the
// command, an unsolicited report) is passed over. Bytes left after a step's answer are dropped: they
// cannot answer the command that follows. After the last step they are kept (rest()).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korv::senders {

enum class ModemAwait { Ok, Prompt, SendResult, Connect };

struct ModemStep {
    std::string command; // the bytes written, CR or Ctrl-Z included
    ModemAwait await = ModemAwait::Ok;
    int timeoutMs = 5000;
    std::string name; // names the step in error texts ("AT+CMGF=0", "the message")
};

class ModemDialogue {
public:
    enum class State { Idle, Waiting, Done, Failed };
    // What the owner does next.
    enum class Next {
        Wait,  // keep feeding; the time-out stands
        Write, // write current().command and start its time-out
        Done,  // the last step was answered
        Failed // error() says why
    };

    explicit ModemDialogue(std::vector<ModemStep> steps = {});

    // Hands the first command. Done at once when there are no steps.
    Next Start();
    // Bytes from the modem.
    Next Feed(std::string_view bytes);
    // The current step's time-out has passed.
    Next TimedOut();
    // The command could not be written (`why` names the reason).
    Next WriteFailed(std::string_view why);
    // The line failed (line error, closed by the other end).
    Next LineFailed(std::string_view why);

    State state() const { return state_; }
    // REQUIRES: Waiting.
    const ModemStep& current() const { return steps_[step_]; }
    size_t stepIndex() const { return step_; }
    size_t stepCount() const { return steps_.size(); }
    const std::string& error() const { return error_; }
    // The last "+CMGS:" or "CONNECT" line seen.
    const std::string& lastReport() const { return report_; }
    // Once Done: the bytes that came after the last step's answer (what a paging centre says right
    // after CONNECT belongs to the exchange that follows).
    const std::string& rest() const { return pending_; }

private:
    Next Advance();
    Next Fail(std::string why);
    // Judges one complete line; sets *next when it ends the step or the dialogue.
    bool Judge(std::string_view line, Next* next);

    std::vector<ModemStep> steps_;
    size_t step_ = 0;
    State state_ = State::Idle;
    std::string pending_; // bytes of a line not yet complete
    bool gotSendReport_ = false;
    std::string report_;
    std::string error_;
};

// True for a line the modem ends a command with as a failure (ERROR, +CMS ERROR:, ...).
bool IsModemFailureLine(std::string_view line);

} // namespace korv::senders
