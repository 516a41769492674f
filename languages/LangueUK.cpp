// British English texts (language code 31, Windows-1252): the English texts but for nineteen.
#include "languages/LangueUK.h"

namespace korv {

namespace {

using enum TLangueField;

constexpr TLangueText kTexts[] = {
#define KORV_ANG(field, text) {field, text},
#include "store/text/LangueAngTexts.inc"
#undef KORV_ANG

    // Where the British texts differ; these come later, so they stand.
    // Report captions without the trailing blank.
    {TxtAtt, "Att :"},
    {TxtSystem, "System :"},
    {TxtAccountInformation2, "Account information :"},
    {TxtEmergencyPhoneNumber, "Emergency phone number :"},
    {TxtInstallationInformation, "Installation information :"},
    {TxtPartsUsed, "Parts used :"},
    {TxtWorkDone, "Work done :"},
    {TxtSignature, "Signature :"},
    // The maker's British office.
    {TxtMakerContactOrIdentity, "VELT UK"},
    {TxtMakerContactOrIdentity4, "For assistance, please call\r\nVELT UK technical support."},
    {TxtBeforeProceedingWithThe,
     "Before proceeding with the upgrade, VELT UK\r\nstrongly recommends to perform a complete \r\n"
     "backup of your KORV directory."},
    // The setup texts name the main product alone.
    {TxtWelcomeToKorvaneKorv, "Welcome to Korvane installation program."},
    {TxtYouAreNowReady, "You are now ready to install Korvane."},
    {TxtInstallingKorvaneKorv, "Installing Korvane"},
    {TxtLaunchKorvaneKorv, "Launch Korvane"},
    {TxtInstallKorvaneKorv, "Install Korvane"},
    {TxtRunKorvaneKorvAfterReboot, "Run Korvane after Reboot"},
    {TxtInstallSMSAlarmReceiver, "Run Korvane after Reboot"},
    {TxtHasExitFromKorvane, " has locked the station on another computer"},
};

} // namespace

const TLanguePack kLangueUK = {
    .unit = "LangueUK",
    .filler = &FillLangueUK,
    .code = 31,
    .codePage = 1252,
    .texts = kTexts,
    .hintBefore = "Type '",
    .hintAfter = "'  to modify the password",
    .leftAlone = {},
    .cuts = {},
};

void FillLangueUK(TLangueTable& table) {
    ApplyLanguePack(kLangueUK, table);
}

} // namespace korv
