// sms PART1 PART2 NUMBER PORT: sends one SMS in text mode through the GSM modem on PORT.
#include "platform/ProgramOptions.h"
#include "senders/SmsDialogues.h"
#include "senders/forms/Pirolet.h"
#include "senders/forms/SenderMain.h"

#include <string>

namespace {

const std::string kHelp =
    std::string("usage: sms ") + korv::platform::kProgramOptionsUsage +
    " [--] PART1 PART2 NUMBER PORT\n"
    "\n"
    "Sends \"PART1PART2\" (each _ a blank) as one SMS in text mode (in UCS-2 parts past 160 characters)\n"
    "to NUMBER (an optional + and 1 to 20 digits) through the GSM modem on PORT (COMn of the station\n"
    "folder's portmap.txt, or a device path). A window shows the modem's steps; after an error it\n"
    "stays until it is closed.\n"
    "\n" +
    korv::platform::kProgramOptionsHelp;

} // namespace

int main(int argc, char** argv) {
    using namespace korv::senders;
    return RunSmsSender(argc, argv, "sms", kHelp, PlanTextSms, [] { return new TForm1; });
}
