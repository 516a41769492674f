// pirolet PORT NUMBER MESSAGE: sends one SMS in PDU mode through the GSM modem on PORT.
#include "platform/ProgramOptions.h"
#include "senders/SmsDialogues.h"
#include "senders/forms/SenderMain.h"
#include "senders/forms/unicode_pdu.h"

#include <string>

namespace {

// The 70 characters follow from the 140 bytes of one SMS at two bytes for each UCS-2 unit.
const std::string kHelp =
    std::string("usage: pirolet ") + korv::platform::kProgramOptionsUsage +
    " [--] PORT NUMBER MESSAGE\n"
    "\n"
    "Sends MESSAGE as one SMS in PDU mode (UCS-2; past 70 characters in parts) to NUMBER (an optional\n"
    "+ and 1 to 20 digits) through the GSM modem on PORT (COMn of the station folder's portmap.txt, or\n"
    "a device path). A window shows the modem's steps; after an error it stays until it is closed.\n"
    "\n" +
    korv::platform::kProgramOptionsHelp;

} // namespace

int main(int argc, char** argv) {
    using namespace korv::senders;
    // The window is passed as a factory because a QWidget needs the QApplication, which
    // RunSmsSender creates first; it then owns the window and deletes it.
    return RunSmsSender(argc, argv, "pirolet", kHelp, PlanPduSms, [] { return new TForm_sms_send; });
}
