// The installer wizard without its windows: the choices its pages share, what each page's buttons
// decide, and the installation run they start. The pages (setup/forms) show what this holds and
// hand each click to it.
//
// Pages in order: language and application, welcome, agreement, installation type, destination
// drive, ready, progress. Texts are bytes of the station's code page (the language chosen on the
// first page).
#pragma once

#include "platform/Status.h"
#include "setup/CopyDirectory.h"
#include "setup/DriveCheck.h"
#include "setup/InstallRun.h"
#include "setup/SetupChoices.h"
#include "store/text/LangueTable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korv::setup {

// Why the finish step or the run-at-logon entry is refused after a failed copy.
inline constexpr std::string_view kNotInstalled =
    "The installation was not made: the drive and the earlier installation are as they were.";

enum class WizardPage { Language, Welcome, Agreement, Type, Destination, Ready, Progress };

// What a button asks of the windows: first a message (when not empty), then a page to show, or the
// end of the installer.
struct TWizardStep {
    std::string message;
    std::optional<WizardPage> show;
    bool end = false;
};

// The captions that every page's buttons share.
std::string BackCaption(const TLangueTable& texts);
std::string NextCaption(const TLangueTable& texts);
std::string CancelCaption(const TLangueTable& texts);

class TSetupWizard {
public:
    struct Options {
        std::string setupFolder;                   // the folder that holds KORV/ (the current folder at start)
        std::string programFolder;                 // the installer's own folder: the agreement texts
        std::vector<std::string> drives;           // the drive list, made once at start
        std::string languageDrive;                 // the drive whose company file gives the first language; empty: none
        std::span<const TLangueFillerEntry> packs; // the languages the installer holds besides English
    };
    explicit TSetupWizard(Options options);

    // The texts in use (the station's table after the last language choice).
    std::shared_ptr<const TLangueTable> texts() const { return CurrentLangue(); }
    uint8_t languageCode() const { return languageCode_; }
    WizardPage Previous(WizardPage page) const;

    // --- Language and application ---
    // Checks the button of the language code (a click on it when it was not checked), so that the
    // page is always in the language of the checked button.
    void ShowLanguagePage();
    // A language button (index in SetupLanguages()): its code becomes the language of the texts.
    void ClickLanguage(int index);
    int checkedLanguage() const { return language_; }
    void SetApplication(Application app);
    Application application() const { return plan_.app; }
    TWizardStep LanguageNext();
    // The caption of an application's button: its name, "or", and its update.
    std::string ApplicationButtonCaption(Application app) const;

    // --- Welcome ---
    std::string WelcomeTitle() const;

    // --- Agreement ---
    std::string AgreementPath() const;
    // The agreement text for the checked language. NotFound (with the message to show) when it
    // cannot be read; the page then keeps what it showed.
    Status LoadAgreement(std::string* text) const;
    void SetAccepted(bool accepted) { accepted_ = accepted; }
    bool accepted() const { return accepted_; }

    // --- Installation type ---
    bool TypeOffered(InstallType type) const;
    std::string TypeCaption(InstallType type) const;
    // The four information lines of a type; all empty for none.
    std::array<std::string, 4> TypeInfo(InstallType type) const;
    void SetType(InstallType type) { plan_.type = type; }
    InstallType type() const { return plan_.type; }
    TWizardStep TypeNext();

    // --- Destination drive ---
    const std::vector<std::string>& drives() const { return options_.drives; }
    // The drive check of a drive of the list: the information text and whether Next may go on. A
    // drive whose installation is in use ends the installer with the reason.
    TWizardStep ChooseDrive(int index);
    int chosenDrive() const { return drive_; }
    bool nextEnabled() const { return nextEnabled_; }
    // The page's Next: on until a drive is chosen (Next then asks for one), then as the check says.
    bool destinationNextEnabled() const { return drive_ < 0 || nextEnabled_; }
    bool backupWanted() const { return backupWanted_; }
    const std::string& driveInfo() const { return driveInfo_; }
    // Backs the installation up first when the check asked for it, advancing `backupBar`.
    TWizardStep DestinationNext();
    // Cancel on any page before the run: removes the data folders the wizard made that are still
    // empty, then ends (from the destination page of an update from KORV 8 that cannot go on, with
    // a message first).
    TWizardStep Cancel(WizardPage page);
    // The installer ends without the run (its window closed): as Cancel, without a message.
    void Abandon();

    // --- Ready ---
    TWizardStep Install();

    // --- Progress ---
    // Runs the chosen job to its end; after a whole copy, writes or removes the run-at-logon entry
    // when the box was clicked before (a failure is added to the result's failures). A job that failed
    // removes the backup made before it (or names, among the failures, the folder where it stayed).
    void RunJob(TJobResult* result);
    // The job ran and every file is in place.
    bool installed() const { return copied_; }
    // The run-at-logon box was clicked: at once once the job copied everything, after the job when
    // it has not run yet; refused with kNotInstalled after a job that failed.
    Status SetRunAtLogon(bool run);
    // The finish step; only after a job that copied everything (else kNotInstalled, nothing done).
    void Finish(bool launch, TFinishResult* result);

    const TInstallPlan& plan() const { return plan_; }
    // The destination page's bar (the backup, and the copy after a backup) and the progress page's.
    TProgressBar& backupBar() { return backupBar_; }
    TProgressBar& progressBar() { return progressBar_; }

private:
    // The refusal when the chosen drive's installation is in use; nothing otherwise.
    std::optional<TWizardStep> RefuseWhileInUse();
    void RemoveCreatedFolders();
    // After a job that failed: removes the backup made before it, or says in `result` where it stays.
    void RemoveBackup(TJobResult* result);

    Options options_;
    uint8_t languageCode_ = 99;
    int language_ = -1;
    bool accepted_ = false;
    TInstallPlan plan_;
    int drive_ = -1;
    bool nextEnabled_ = false;
    bool backupWanted_ = false;
    std::string driveInfo_;
    std::vector<std::string> createdFolders_;
    bool jobRan_ = false;
    bool copied_ = false;
    std::optional<bool> runAtLogon_;
    TProgressBar backupBar_{100, 0, true, {}};
    TProgressBar progressBar_{100, 0, false, {}};
};

} // namespace korv::setup
