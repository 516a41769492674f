// sms PART1 PART2 NUMBER PORT: sends one SMS in text mode through the GSM modem on PORT.
#include "senders/SmsDialogues.h"
#include "senders/forms/Pirolet.h"
#include "senders/forms/SenderMain.h"

int main(int argc, char** argv) {
    using namespace korv::senders;
    return RunSmsSender(argc, argv, "sms", PlanTextSms, [] { return new TForm1; });
}
