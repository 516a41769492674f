// pirolet PORT NUMBER MESSAGE: sends one SMS in PDU mode through the GSM modem on PORT.
#include "senders/SmsDialogues.h"
#include "senders/forms/SenderMain.h"
#include "senders/forms/unicode_pdu.h"

int main(int argc, char** argv) {
    using namespace korv::senders;
    return RunSmsSender(argc, argv, "pirolet", PlanPduSms, [] { return new TForm_sms_send; });
}
