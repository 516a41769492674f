/*
 * Keeps the state behind the installer's pages and decides what a button leads to. A step returns
 * a TWizardStep: a message, the page to go to, and a flag that is set on cancelling and on
 * refusing a drive. The pages fill plan_ with application, type, drive and backup; RunJob then
 * hands it to RunInstallJob, and Finish to FinishInstall. A folder made while a drive is chosen is
 * remembered in createdFolders_ and taken back unless an installation goes into it. RunJob must
 * come before Finish, which does nothing but report a problem until copied_ is set.
 */
#include "setup/SetupWizard.h"

#include "platform/DurableFile.h"
#include "platform/MapFile.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "setup/FolderUse.h"
#include "setup/SetupTexts.h"
#include "store/base/RestoreMark.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace korv::setup {

std::string BackCaption(const TLangueTable& t) {
    return Join("<< &", t.TxtBack);
}

std::string NextCaption(const TLangueTable& t) {
    return Join("&", t.TxtNext2, ">>");
}

std::string CancelCaption(const TLangueTable& t) {
    return Join("&", t.TxtAbort);
}

TSetupWizard::TSetupWizard(Options options) : options_(std::move(options)) {
    // Reads options_, since the parameter has been moved from.
    plan_.setupFolder = options_.setupFolder;
    // The language of an installation on the drive the installer starts from; 99 (none) without one.
    languageCode_ = ReadInstallationLanguage(options_.languageDrive, false /*olderFirst*/);
}

// The first page is its own predecessor, and so is Progress: there is no way back out of a copy.
WizardPage TSetupWizard::Previous(WizardPage page) const {
    switch (page) {
    case WizardPage::Language:
    case WizardPage::Welcome:
        return WizardPage::Language;
    case WizardPage::Agreement:
        return WizardPage::Welcome;
    case WizardPage::Type:
        return WizardPage::Agreement;
    case WizardPage::Destination:
        return WizardPage::Type;
    case WizardPage::Ready:
        return WizardPage::Destination;
    case WizardPage::Progress:
        return WizardPage::Progress;
    }
    return page;
}

void TSetupWizard::ShowLanguagePage() {
    const int button = LanguageButtonOf(languageCode_);
    // Coming back to the page with its button already chosen does not select the language again.
    // Otherwise the click also settles the code: an installation with 32 checks button 7, and
    // languageCode_ becomes 20.
    if (button != language_)
        ClickLanguage(button);
}

void TSetupWizard::ClickLanguage(int index) {
    const auto languages = SetupLanguages();
    // An index outside the table changes nothing. Past this test the button, the code and the
    // selected texts change together and stay in step.
    if (index < 0 || static_cast<size_t>(index) >= languages.size())
        return;
    language_ = index;
    languageCode_ = languages[static_cast<size_t>(index)].code;
    SelectLangue(languageCode_, options_.packs);
}

void TSetupWizard::SetApplication(Application app) {
    plan_.app = app;
    // The type that only the main program offers goes with it.
    if (app == Application::Korv10 && plan_.type == InstallType::UpdateFromOlderKorvane)
        plan_.type = InstallType::None;
}

TWizardStep TSetupWizard::LanguageNext() {
    // Both choices of the page are needed, the language and the application; one message serves
    // for either.
    if (language_ < 0 || plan_.app == Application::None)
        return TWizardStep{std::string(texts()->TxtMakeAChoice5.view()), std::nullopt, false};
    return TWizardStep{{}, WizardPage::Welcome, false};
}

std::string TSetupWizard::ApplicationButtonCaption(Application app) const {
    // Spelled out here because ApplicationCaption starts its names with a space.
    const std::string_view name = app == Application::Korv10 ? "KORV 10" : "Korvane";
    return Join(name, texts()->TxtOr, name, " ", texts()->TxtUpdate);
}

std::string TSetupWizard::WelcomeTitle() const {
    return Join(texts()->TxtThisProgramWillInstall, ApplicationCaption(plan_.app));
}

std::string TSetupWizard::AgreementPath() const {
    const auto languages = SetupLanguages();
    // Before a language is chosen the first row is used, which is the English text.
    const int i = language_ < 0 ? 0 : language_;
    return options_.programFolder + "/" + languages[static_cast<size_t>(i)].agreementFile;
}

Status TSetupWizard::LoadAgreement(std::string* text) const {
    const std::string path = AgreementPath();
    std::string read;
    // `text` keeps its old contents when the reading fails. Whatever the error was, the status is
    // NotFound, and the message carries the system's reason.
    if (const int err = platform::ReadWholeFile(path, &read); err != 0)
        return Status::NotFound("Cannot open file \"" + path + "\". " + std::strerror(err));
    *text = std::move(read);
    return Status::OK();
}

bool TSetupWizard::TypeOffered(InstallType type) const {
    return type != InstallType::UpdateFromOlderKorvane || plan_.app != Application::Korv10;
}

std::string TSetupWizard::TypeCaption(InstallType type) const {
    const auto& t = *texts();
    // The caption brings its own leading space, so it is joined straight to the text before it.
    const std::string_view app = ApplicationCaption(plan_.app);
    const bool korvane = plan_.app != Application::Korv10;
    switch (type) {
    case InstallType::New:
        return Join(t.TxtNew, app);
    case InstallType::UpdateFromKorv8:
        return Join(t.TxtUpgradeFromKorvTo, app);
    case InstallType::UpdateFromKorv10:
        // From KORV 10 to KORV 10 is worded as an update, to Korvane as an upgrade.
        return korvane ? Join(t.TxtUpgradeFromKorvTo2, app) : Join(t.TxtUpdate, app);
    case InstallType::UpdateFromOlderKorvane:
        return Join(t.TxtUpdate, " Korvane", t.TxtTo2, " Korvane");
    case InstallType::None:
        break;
    }
    return std::string();
}

// Gives four lines for each type; the shorter explanations leave the last two empty.
std::array<std::string, 4> TSetupWizard::TypeInfo(InstallType type) const {
    const auto& t = *texts();
    switch (type) {
    case InstallType::New:
        return {Join(t.TxtInstallKorvaneKorv), Join(t.TxtOnlyIfYouNever), {}, {}};
    case InstallType::UpdateFromKorv8:
        return {Join(t.TxtUpdateFromKorv2), Join(t.TxtKorvFilesAreLeft), Join(t.TxtConvertedFilesAndLast),
                Join(t.TxtInstalledInKorvaneFolder)};
    case InstallType::UpdateFromKorv10:
        return {Join(t.TxtUpdateFromKorv), Join(t.TxtFilesAndLastMonth), Join(t.TxtAreDuplicatedAndConverted),
                Join(t.TxtKorvAndUpDo)};
    case InstallType::UpdateFromOlderKorvane:
        return {Join(t.TxtUpdateFromOlderKorvane), Join(t.TxtKorvaneMustBeAlready), {}, {}};
    case InstallType::None:
        break;
    }
    return {};
}

TWizardStep TSetupWizard::TypeNext() {
    if (plan_.type == InstallType::None)
        return TWizardStep{std::string(texts()->TxtMakeAChoice5.view()), std::nullopt, false};
    return TWizardStep{{}, WizardPage::Destination, false};
}

// Asked when a drive is chosen, before the backup and again before the copy, because someone may
// start using the folder between these steps. An empty optional means go on. A refusal first takes
// back the folders the wizard made.
std::optional<TWizardStep> TSetupWizard::RefuseWhileInUse() {
    // A data folder that a restore left half done is a mix of two stations: nothing is copied into it.
    if (RestoreUnfinished(plan_.drive)) {
        RemoveCreatedFolders();
        return TWizardStep{RestoreUnfinishedText(plan_.drive), std::nullopt, true};
    }
    const TFolderUse use = FindFolderUse(plan_.drive);
    if (!use.InUse())
        return std::nullopt;
    RemoveCreatedFolders();
    return TWizardStep{InstallRefusalText(use, *texts()), std::nullopt, true};
}

TWizardStep TSetupWizard::ChooseDrive(int index) {
    if (index < 0 || static_cast<size_t>(index) >= options_.drives.size())
        return {};
    drive_ = index;
    plan_.drive = options_.drives[static_cast<size_t>(index)];
    // Cleared before the checks, so that a refusal does not leave the backup wish of a drive
    // chosen earlier.
    backupWanted_ = false;
    if (auto refused = RefuseWhileInUse())
        return *refused;
    // The check gives its answer in fields, and the wizard acts on them: the information and the
    // state of Next are kept for the page, and the installation folder is made here when asked
    // for.
    const TDriveCheck check = CheckDrive(plan_.type, plan_.app, languageCode_, ReadDriveState(plan_.drive), *texts());
    driveInfo_ = check.info;
    nextEnabled_ = check.nextEnabled;
    backupWanted_ = check.backupWanted;
    if (check.createInstallFolder) {
        const std::string folder = InstallFolder(plan_.drive);
        if (platform::MakeFolder(folder) != 0) {
            // Copying into a folder that is not there would fail file by file.
            nextEnabled_ = false;
            return TWizardStep{Join(texts()->TxtCannotCreateDirectory, folder), std::nullopt, false};
        }
        // Listed only after it was really made, so a folder that could not be made is never up for
        // removal. Choosing a second drive keeps the first one's entry, and both are taken back
        // together.
        createdFolders_.push_back(folder);
    }
    return {};
}

TWizardStep TSetupWizard::DestinationNext() {
    if (drive_ < 0)
        return TWizardStep{std::string(texts()->TxtMakeAChoice5.view()), std::nullopt, false};
    // The page stays without a message; the check of the drive has already left its information in
    // driveInfo_.
    if (!nextEnabled_)
        return {};
    if (auto refused = RefuseWhileInUse())
        return *refused;
    if (backupWanted_) {
        std::vector<std::string> failures;
        // The bar starts again from zero for each attempt; the step given to MakeBackup moves it.
        // The status message already holds the summary of the failed files, so `failures` is not
        // shown separately.
        backupBar_.position = 0;
        // Without a whole backup the update does not go on: the page stays, nothing was changed.
        if (Status s = MakeBackup(
                &plan_, [this] { backupBar_.Step(); }, *texts(), &failures);
            !s.ok())
            return TWizardStep{s.message(), std::nullopt, false};
    }
    return TWizardStep{{}, WizardPage::Ready, false};
}

TWizardStep TSetupWizard::Cancel(WizardPage page) {
    TWizardStep step{{}, std::nullopt, true};
    // The extra message is for an update from KORV 8 given up on a drive that did not allow Next.
    // Elsewhere cancelling has no message.
    if (page == WizardPage::Destination && plan_.type == InstallType::UpdateFromKorv8 && !nextEnabled_)
        step.message = Join(texts()->TxtTheInstallationUpgradeProcess, kCrLf, texts()->TxtMakerContactOrIdentity4);
    RemoveCreatedFolders();
    return step;
}

void TSetupWizard::Abandon() {
    RemoveCreatedFolders();
}

void TSetupWizard::RemoveBackup(TJobResult* result) {
    // The installation is as it was: its copy is of no use, and it is the size of the installation.
    if (!plan_.backupMade)
        return;
    const std::string folder = BackupFolder(plan_.drive, plan_.backupNumber);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // backupMade stays true when the removal fails, and the line tells the user which folder is
    // still there. After a successful removal it is cleared, so a second call does nothing.
    if (ec) {
        result->failures.push_back("The backup of the earlier installation was kept in " + folder + " (" +
                                   platform::DurableErrno(ec.value(), folder, "remove").message() + ").");
        return;
    }
    plan_.backupMade = false;
}

// rmdir refuses a folder with something in it, which is what protects an installation here; its
// result is ignored for that reason. The list is emptied afterwards, so calling this again does no
// harm.
void TSetupWizard::RemoveCreatedFolders() {
    // Only while still empty: once an installation went in, the folder is the installation.
    for (const auto& folder : createdFolders_)
        (void)::rmdir(folder.c_str());
    createdFolders_.clear();
}

// Copies nothing itself: it checks the drive once more and leads to the Progress page. The copying
// is RunJob's.
TWizardStep TSetupWizard::Install() {
    if (plan_.type == InstallType::None)
        return {};
    if (auto refused = RefuseWhileInUse())
        return *refused;
    return TWizardStep{{}, WizardPage::Progress, false};
}

void TSetupWizard::RunJob(TJobResult* result) {
    // After a backup the copy moves the destination page's bar, as the backup did.
    TCopyStep step;
    // Without a backup the step stays empty, and RunInstallJob then moves progressBar_ itself.
    if (plan_.backupMade)
        step = [this] { backupBar_.Step(); };
    RunInstallJob(plan_, &progressBar_, *texts(), result, step);
    // Set after a failed copy as well: from now on SetRunAtLogon answers at once and no longer
    // stores the choice.
    jobRan_ = true;
    copied_ = result->copied;
    if (!copied_) {
        // A folder made for an update from KORV 8 that stayed empty goes again.
        RemoveCreatedFolders();
        RemoveBackup(result);
        return;
    }
    // The installation's folder is no longer the wizard's to take back.
    createdFolders_.clear();
    // An unset choice leaves the logon entry alone, while a stored false removes it. A failure
    // adds a line, but the installation still counts as copied.
    if (runAtLogon_)
        if (Status s = SetRunAtLogonFor(plan_, *runAtLogon_); !s.ok())
            result->failures.push_back(s.message());
}

// Has three cases: before the job the choice is stored for RunJob, after a failed copy it is
// refused, and after a good one it is written at once.
Status TSetupWizard::SetRunAtLogon(bool run) {
    // Not for a program that is not in place: before the copy the choice waits for it.
    if (!jobRan_) {
        runAtLogon_ = run;
        return Status::OK();
    }
    if (!copied_)
        return Status::InvalidArgument(kNotInstalled);
    return SetRunAtLogonFor(plan_, run);
}

void TSetupWizard::Finish(bool launch, TFinishResult* result) {
    // Covers both a job that failed and one that never ran, so no shortcut is made to a program
    // that is not in place.
    if (!copied_) {
        *result = TFinishResult{};
        result->problems.push_back(std::string(kNotInstalled));
        return;
    }
    FinishInstall(plan_, launch, result);
}

} // namespace korv::setup
