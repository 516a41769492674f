// The two SMS senders' dialogues with the GSM modem, built from their command lines, and what
// their windows show at each step.
//
// PDU mode (pirolet PORT NUMBER MESSAGE):
//   ATZE0Q0, AT+CMGF=0, then for each part AT+CMGS=<octets> and, at the prompt, the PDU and Ctrl-Z.
// Text mode (sms PART1 PART2 NUMBER PORT), the message '"' PART1 PART2 '"' with "_" as blanks:
//   ATE0Q0, AT+CMGF=1, AT+CSDH=1, AT+CSMP=17,167,0,0, AT+CMGS="<number>" and, at the prompt, the
//   message and Ctrl-Z. A message of more than 160 septets goes as a concatenated message instead:
//   AT+CSMP=81,167,0,8 (user-data header, UCS-2) and each part as hexadecimal octets, header first,
//   as 3GPP TS 27.005 has text mode take such data.
// Each command waits for OK, each AT+CMGS for the prompt, each message for "+CMGS:" and OK.
//
// Bad arguments are refused before any port is opened: no port, a number that is not an optional
// "+" and 1 to 20 digits, more arguments than the command line has.
#pragma once

#include "platform/Status.h"
#include "senders/ModemDialogue.h"

#include <string>
#include <vector>

namespace korv::senders {

inline constexpr char kSmsCaption[] = "Sending SMS 1.1   ";
inline constexpr char kModemErrorText[] = "GM28 Modem error,SMS cannot be sent.";
// The PDU-mode sender tries a port that does not open once more after this long.
inline constexpr int kOpenRetryMs = 7000;
inline constexpr int kCommandTimeoutMs = 5000;
inline constexpr int kPromptTimeoutMs = 5000;
// The network may take its time to take a message.
inline constexpr int kSendTimeoutMs = 60000;
// How long a write may wait for the line (CTS held off by the modem).
inline constexpr int kWriteTimeoutMs = 3000;

// A label of the sender's window (1..6) gets a text; `show` makes it visible as well.
struct LabelUpdate {
    int label = 0;
    std::string text;
    bool show = false;

    bool operator==(const LabelUpdate&) const = default;
};

struct SmsStep {
    ModemStep modem;
    std::vector<LabelUpdate> onWritten;
    std::vector<LabelUpdate> onWriteFailed;
};

struct SmsPlan {
    std::string port; // COMn or a device path, as given
    bool retryOpen = false;
    int openRetryMs = kOpenRetryMs;
    std::vector<LabelUpdate> onOpened;
    std::vector<SmsStep> steps;
    std::vector<LabelUpdate> onSent;
};

// Sets the plan's wait for the modem's answer to a command or a prompt, and before a port that did
// not open is tried again, to `ms`; a message's send keeps its own wait, the network's.
void SetModemWaits(SmsPlan* plan, int ms);

// REQUIRES: args without the program name. InvalidArgument with the reason for bad arguments.
Status PlanPduSms(const std::vector<std::string>& args, SmsPlan* plan);
Status PlanTextSms(const std::vector<std::string>& args, SmsPlan* plan);

// The modem steps of a plan.
std::vector<ModemStep> ModemSteps(const SmsPlan& plan);

} // namespace korv::senders
