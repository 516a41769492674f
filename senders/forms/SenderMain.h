// The body that the two SMS senders' mains share.
#pragma once

#include "platform/Status.h"
#include "senders/SmsDialogues.h"
#include "senders/forms/SmsWindow.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::senders {

using PlanFn = Status (*)(const std::vector<std::string>& args, SmsPlan* plan);

// How long a sender that another program started shows its error before it ends (its environment
// holds platform::kStartedByProgramVariable); KORV_SENDER_ERROR_SECONDS sets another count.
// KORV_SENDER_WAIT_MS, when set, is the wait for the modem's answers and before a port is tried
// again (SetModemWaits).
inline constexpr int kSenderErrorShownSeconds = 30;

// Runs a sender: plans from the arguments (`argv` after the program name, taken before Qt sees
// them, so that a message such as "-reverse" stays a message), shows the window that `makeWindow`
// builds, sends, and writes every status line to standard error as "<program>: <line>". Returns
// the exit status: 0 once sent, 1 after an error, when the window is closed or the process is asked
// to end, or (started by a program) once the error has been shown its while. Before any window:
// --help prints `help` (exit status 0); an option it does not take or (typed in a shell rather than
// started by a program) arguments the plan refuses are a usage error (exit status 2).
int RunSmsSender(int argc, char** argv, const char* program, std::string_view help, PlanFn plan,
                 const std::function<SmsWindow*()>& makeWindow);

} // namespace korv::senders
