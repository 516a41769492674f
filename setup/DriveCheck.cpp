/*
 * Decides whether an installation type may go ahead on a drive and composes the text that explains
 * it. ReadDriveState gathers two facts from the disk, and CheckDrive works from those alone, so it
 * can be run on any state without touching a drive. Its flags start false, and only a branch that
 * lets the type go ahead sets them.
 */
#include "setup/DriveCheck.h"

#include "platform/Drives.h"
#include "setup/SetupTexts.h"

namespace korv::setup {

TDriveState ReadDriveState(const std::string& drive) {
    return TDriveState{platform::CanEnterFolder(InstallFolder(drive)), platform::CanEnterFolder(OldDataFolder(drive))};
}

TDriveCheck CheckDrive(InstallType type, Application app, uint8_t languageCode, const TDriveState& state,
                       const TLangueTable& t) {
    const std::string_view support = t.TxtMakerContactOrIdentity4;
    const std::string ready = Join(t.TxtDriveIsReady, kCrLf, t.TxtClickNextToContinue, kCrLf, t.TxtOrClickAbortTo);
    // Every application except Korv10 gets the Korvane wording.
    const bool korvane = app != Application::Korv10;
    TDriveCheck c;
    switch (type) {
    // With no type chosen the text stays empty and Next stays off.
    case InstallType::None:
        break;
    case InstallType::New:
        // Only the install folder counts here; an old data folder does not stop a new
        // installation.
        if (!state.installFolder) {
            c.info = ready;
            c.nextEnabled = true;
        } else if (korvane) {
            c.info = Join(t.TxtTheInstallerHasDetected, " Korvane ", t.TxtOn, kCrLf, t.TxtTheSelectedDriveEither2,
                          kCrLf, t.TxtCancelInstallationProcess, kCrLf, support);
        } else {
            c.info = Join(t.TxtTheInstallerHasDetected, " KORV 10 ", kCrLf, t.TxtTheSelectedDriveEither, kCrLf,
                          t.TxtOrClickAbortTo, kCrLf, support);
        }
        break;
    case InstallType::UpdateFromKorv8:
        // Needs the old data and no install folder yet. Either condition failing leads to the same
        // refusal, so the text names both cases joined by TxtOr.
        if (state.oldDataFolder && !state.installFolder) {
            c.info = ready;
            c.nextEnabled = true;
            c.createInstallFolder = true;
        } else if (!korvane) {
            c.info = Join(t.TxtThisInstallerCanNot, t.TxtOr, " KORV 10 ", kCrLf, t.TxtAlreadyExists,
                          t.TxtTheSelectedDriveEither, kCrLf, t.TxtOrClickAbortTo, kCrLf, support);
        } else if (languageCode == 6 || languageCode == 13 || languageCode == 21) {
            // These languages break the first line earlier.
            c.info = Join(t.TxtThisInstallerCanNot, t.TxtOr, kCrLf, " Korvane ", t.TxtAlready, t.TxtExistsOnTheSelected,
                          kCrLf, t.TxtAbortToCancelInstallation, kCrLf, support);
        } else {
            // The same texts in the same order as the branch above; only the first break moves, to
            // after TxtAlready.
            c.info = Join(t.TxtThisInstallerCanNot, t.TxtOr, " Korvane ", t.TxtAlready, kCrLf, t.TxtExistsOnTheSelected,
                          kCrLf, t.TxtAbortToCancelInstallation, kCrLf, support);
        }
        break;
    case InstallType::UpdateFromKorv10:
    case InstallType::UpdateFromOlderKorvane:
        // The reverse of a new installation: the folder must be there, and going ahead also asks
        // for a backup.
        if (state.installFolder) {
            c.info = Join(t.TxtBeforeProceedingWithThe, kCrLf, t.TxtOrClickAbortTo, kCrLf, t.TxtShouldYouDecideTo);
            c.nextEnabled = true;
            c.backupWanted = true;
        } else if (korvane) {
            c.info = Join(t.TxtThereIsNo, " Korvane ", t.TxtInstalledOnTheSelected, kCrLf, t.TxtEitherClickBackTo,
                          kCrLf, t.TxtOrClickAbortTo, kCrLf, support);
        } else {
            c.info = Join(t.TxtThereIsNo, " KORV 10 ", kCrLf, t.TxtInstalledOnTheSelected, kCrLf,
                          t.TxtEitherClickBackTo, kCrLf, t.TxtOrClickAbortTo, kCrLf, support);
        }
        break;
    }
    return c;
}

} // namespace korv::setup
