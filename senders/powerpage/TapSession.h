// An alphanumeric page by the Telocator Alphanumeric Protocol (TAP 1.8) over a connected modem
// line, as a state machine with no I/O, like ModemDialogue.
//
//   terminal                              paging centre
//   CR (every 2 s, three times at most)   "ID="
//   ESC "PG1" password CR                 ACK CR (logon accepted), NAK CR (again), ESC EOT CR (bye)
//                                         ESC "[p" CR (go ahead)
//   STX id CR message CR ETX sum CR       ACK CR (taken), NAK CR (send again), RS CR (refused)
//   EOT CR                                ESC EOT CR
// Lines from the centre end at CR (LF is dropped); other lines ("110 1.8", "211 Page Sent") are
// kept as its last message for the caller. A page counts as sent when its last block was taken.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korv::senders {

inline constexpr char kTapStx = '\x02', kTapEtx = '\x03', kTapEot = '\x04', kTapAck = '\x06', kTapNak = '\x15',
                      kTapRs = '\x1e', kTapUs = '\x1f', kTapEsc = '\x1b';
// Data characters of one block (the fields with their CRs), as TAP 1.8 allows.
inline constexpr size_t kTapBlockData = 250;

// The three checksum characters of a block: the sum of its bytes from STX to ETX (or US), the low
// 12 bits, each four of them added to '0'.
std::string TapChecksum(std::string_view block);

// The blocks of one page: STX, the pager id and the message as CR-ended fields, ETX and the
// checksum, CR. A page too long for one block is continued in the next: the earlier blocks end
// with US instead of ETX. REQUIRES: printable characters only.
std::vector<std::string> TapBlocks(std::string_view pagerId, std::string_view message,
                                   size_t blockData = kTapBlockData);

class TapSession {
public:
    struct Action {
        enum Kind { Wait, Write, Done, Failed } kind = Wait;
        std::string bytes;  // Write: what to write
        int timeoutMs = -1; // a new time-out from now; -1 keeps the running one
    };

    explicit TapSession(std::vector<std::string> blocks, std::string password = {});

    // The line is connected.
    Action Start();
    Action Feed(std::string_view bytes);
    Action TimedOut();

    const std::string& error() const { return error_; }
    // The centre's last message line ("211 Page Sent"), printable characters only.
    const std::string& lastMessage() const { return message_; }

    static constexpr int kIdWaitMs = 2000;
    static constexpr int kIdTries = 3;
    static constexpr int kReplyMs = 10000;
    static constexpr int kSendTries = 3;

private:
    enum class State { Idle, WaitId, WaitLogon, WaitGoAhead, WaitBlock, WaitEnd, Done, Failed };

    Action Line(std::string_view line);
    Action Fail(std::string why);
    Action Logon();
    Action SendBlock();
    std::string WithMessage(std::string text) const;

    std::vector<std::string> blocks_;
    std::string password_;
    State state_ = State::Idle;
    std::string pending_;
    int tries_ = 0;
    size_t block_ = 0;
    std::string message_;
    std::string error_;
};

} // namespace korv::senders
