/*
 * Turns the installer's choices into names, paths and program arguments, and holds the table of
 * languages offered. The path functions join a drive's prefix with a fixed folder name or go
 * through DataPathOn. ReadInstallationLanguage differs from the rest: it reads the company file
 * and moves the process's data root to the drive it is given.
 */
#include "setup/SetupChoices.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "store/config/Config.h"

#include <array>

namespace korv::setup {

namespace {

// A row's position is the button index that LanguageButtonOf returns and the wizard stores, so the
// order matters. English must stay first, because index 0 is also the answer for unknown codes.
// Languages without an agreement text of their own name ang.txt.
constexpr std::array<TSetupLanguage, 11> kLanguages{{
    {"englishRadioButton", "English", 1, "ang.txt"},
    {"frenchRadioButton", "Francais", 2, "fr.txt"},
    {"portugueseRadioButton", "Portugues", 3, "ang.txt"},
    {"spanishRadioButton", "Espanol", 4, "es.txt"},
    {"greekRadioButton", "Greek", 6, "ang.txt"},
    {"russianRadioButton", "Russian", 12, "ang.txt"},
    {"germanRadioButton", "Deutsch", 13, "ang.txt"},
    {"chineseRadioButton", "Chinese", 20, "ang.txt"},
    {"japaneseRadioButton", "Japanese", 21, "ang.txt"},
    {"arabicRadioButton", "Arabic", 33, "ang.txt"},
    {"italianRadioButton", "Italian", 34, "Ita.txt"},
}};

// A drive's path without its trailing slashes; the root becomes empty, so that "/" + name follows.
std::string DrivePrefix(std::string_view drive) {
    // "/mnt/c/" becomes "/mnt/c" and "/" becomes empty, so backup 1 on the root is "/KORVBK1" and
    // not "//KORVBK1".
    while (!drive.empty() && drive.back() == '/')
        drive.remove_suffix(1);
    return std::string(drive);
}

} // namespace

std::string_view ApplicationName(Application app) {
    return app == Application::Korv10 ? "KORV" : "Korvane";
}

std::string ProgramFileName(Application app) {
    return app == Application::Korv10 ? "korv" : "korvane";
}

std::string_view ApplicationCaption(Application app) {
    return app == Application::Korv10 ? " KORV 10" : " Korvane";
}

std::span<const TSetupLanguage> SetupLanguages() {
    return kLanguages;
}

int LanguageButtonOf(uint8_t code) {
    // The two alias codes are folded before the search: 32 becomes 20 and gives index 7. A code
    // such as 99 matches no row and gives 0.
    if (code == 31)
        code = 1;
    else if (code == 32)
        code = 20;
    for (size_t i = 0; i < kLanguages.size(); ++i)
        if (kLanguages[i].code == code)
            return static_cast<int>(i);
    return 0;
}

uint8_t ReadInstallationLanguage(const std::string& drive, bool olderFirst) {
    TCompanyConfig config;
    // Returns a fresh configuration's code and leaves the data root untouched.
    if (drive.empty())
        return config.LanguageCode;
    // The company file is read by its data-folder name, without a drive, so the root must be set
    // first.
    platform::InitDataRoot(drive);
    (void)(olderFirst ? ReadCompanyConfigOlderFirst(&config) : ReadCompanyConfig(kCompanyFile, &config));
    return config.LanguageCode;
}

std::string InstallFolder(std::string_view drive) {
    return platform::DataPathOn(drive, "");
}

std::string OldDataFolder(std::string_view drive) {
    return DrivePrefix(drive) + "/KORV.DTA";
}

std::string BackupFolder(std::string_view drive, int number) {
    return DrivePrefix(drive) + "/KORVBK" + std::to_string(number);
}

std::string UninstalledFolder(std::string_view drive, int number) {
    return DrivePrefix(drive) + "/korvbu" + std::to_string(number);
}

std::string InstalledProgram(std::string_view drive, Application app) {
    return InstallFolder(drive) + "/" + ProgramFileName(app);
}

std::vector<std::string> InstalledProgramArgs(std::string_view drive) {
    std::string root = DrivePrefix(drive);
    // The root's prefix is empty and is turned back into "/", so that the option has a folder as
    // its value.
    return {"--data-root", root.empty() ? "/" : root};
}

std::string InstalledUninstaller(std::string_view drive) {
    return InstallFolder(drive) + "/" + platform::DeliverableName("Uninstall.exe");
}

} // namespace korv::setup
