/*
 * Runs the setup from the command line by making the calls the wizard's pages would make.
 * RunUnattendedInstall puts the request into one local TSetupWizard in page order: language,
 * application, type, drive, backup, job, finish. Step messages go to `warn`, and a step that ends
 * the installer gives exit status 1. RunUnattendedUninstall passes on what RunUninstall reports in
 * the same way. Texts stay station bytes until TerminalLine turns them into UTF-8.
 */
#include "setup/UnattendedSetup.h"

#include "setup/SetupWizard.h"
#include "setup/Uninstall.h"
#include "store/base/CodePage.h"

namespace korv::setup {

// Converts first, then drops every CR and the LFs at the end: "a\r\nb\r\n" becomes "a\nb". Going
// byte by byte is sound, since CR and LF never occur inside a longer UTF-8 sequence.
std::string TerminalLine(std::string_view stationBytes) {
    std::string text;
    for (char c : StationToUtf8(stationBytes))
        if (c != '\r')
            text += c;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

void PrintReportLine(std::FILE* to, std::string_view stationBytes) {
    std::fprintf(to, "%s\n", TerminalLine(stationBytes).c_str());
    // Flushed so that a line sent to a pipe or file is there before a long copy goes on.
    std::fflush(to);
}

// services_ holds the addresses of the three members declared before it, and scope_ refers to
// services_. The order of declaration must stay, so that scope_ is made last and destroyed first.
TConsoleServices::TConsoleServices(const platform::Clock& clock)
    : prompter_(&StationToUtf8), services_{&clock, &prompter_, &waits_, &notices_}, scope_(services_) {}

Application ParseApplication(std::string_view name) {
    if (name == "korvane")
        return Application::Korvane;
    if (name == "korv")
        return Application::Korv10;
    return Application::None;
}

// "korvane" here means an update from an older Korvane, while ParseApplication takes the same word
// as the application itself. Both compare exactly, so "New" gives None.
InstallType ParseInstallType(std::string_view name) {
    if (name == "new")
        return InstallType::New;
    if (name == "korv8")
        return InstallType::UpdateFromKorv8;
    if (name == "korv10")
        return InstallType::UpdateFromKorv10;
    if (name == "korvane")
        return InstallType::UpdateFromOlderKorvane;
    return InstallType::None;
}

int RunUnattendedInstall(const TUnattendedInstall& r, const TReportLine& say, const TReportLine& warn) {
    TSetupWizard::Options options;
    options.setupFolder = r.setupFolder;
    options.programFolder = r.setupFolder;
    options.drives = {r.drive};
    options.languageDrive = r.languageDrive;
    options.packs = r.packs;
    TSetupWizard wizard(std::move(options));
    // Sets the default language first; a language in the request is clicked afterwards and so
    // wins.
    wizard.ShowLanguagePage();
    if (r.language)
        wizard.ClickLanguage(LanguageButtonOf(*r.language));
    wizard.SetApplication(r.app);
    wizard.SetType(r.type);
    // An unknown name was parsed to None, so a misspelt option ends here, before the drive is
    // checked.
    if (r.app == Application::None || r.type == InstallType::None || !wizard.TypeOffered(r.type)) {
        warn("the application does not offer this installation type");
        return 1;
    }
    // Gives back whether the run must end; a message without an end is warned about and the run
    // goes on.
    auto told = [&warn](const TWizardStep& step) {
        if (!step.message.empty())
            warn(step.message);
        return step.end;
    };
    if (told(wizard.ChooseDrive(0)))
        return 1;
    if (!wizard.nextEnabled()) {
        warn(wizard.driveInfo());
        // Cancel removes the data folders the wizard made that are still empty.
        told(wizard.Cancel(WizardPage::Destination));
        return 1;
    }
    // A backup that is not complete stops the update (the step then shows no next page).
    if (const TWizardStep next = wizard.DestinationNext(); told(next) || !next.show)
        return 1;
    if (wizard.plan().backupMade)
        say("backed up to " + BackupFolder(r.drive, wizard.plan().backupNumber));
    if (told(wizard.Install()))
        return 1;
    // The status can be dropped: RunJob makes the entry later and adds a failure to job.failures.
    if (r.runAtLogon)
        (void)wizard.SetRunAtLogon(*r.runAtLogon); // made once the copy is whole
    TJobResult job;
    wizard.RunJob(&job);
    if (!job.failures.empty())
        warn(FailureSummary(job.failures));
    if (!job.converter.ok())
        warn(job.converter.message());
    // Failures alone do not stop here: when the copy is whole but the run-at-logon entry failed,
    // Finish still runs and the exit status is 1.
    if (!job.copied) {
        warn(kNotInstalled);
        return 1;
    }
    TFinishResult finish;
    wizard.Finish(r.launch, &finish);
    for (const auto& p : finish.problems)
        warn(p);
    say("installed into " + InstallFolder(r.drive));
    // A shortcut not made (or a launch that failed) is something not done, as a file not copied is.
    return job.failures.empty() && finish.problems.empty() ? 0 : 1;
}

int RunUnattendedUninstall(const std::vector<std::string>& drives, const TReportLine& say, const TReportLine& warn) {
    TUninstallResult result;
    RunUninstall(drives, *CurrentLangue(), &result);
    for (const auto& p : result.problems)
        warn(p);
    if (!result.summary.empty())
        say(result.summary);
    return result.refused || !result.problems.empty() ? 1 : 0;
}

} // namespace korv::setup
