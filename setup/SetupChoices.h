// What the installer offers: the two applications, the four installation types and the languages
// of its first page, and where an installation lies on a drive.
//
// A drive (platform/Drives.h) holds the installation at its top: <drive>/KORV, which is also the
// data folder of the whole system. An installation is backed up beside it as <drive>/KORVBK<n>; the
// uninstaller renames it <drive>/korvbu<k>. The data of the oldest product line lies in
// <drive>/KORV.DTA.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv::setup {

enum class Application { None, Korvane, Korv10 };

// In the order of the type page, top to bottom.
enum class InstallType { None, New, UpdateFromKorv8, UpdateFromKorv10, UpdateFromOlderKorvane };

// "Korvane" or "KORV": names the shortcuts and the run-at-logon entry.
std::string_view ApplicationName(Application app);
// The program file of the application in the installation folder: the application name in lower
// case ("korvane", "korv"), as the deliverables are named.
std::string ProgramFileName(Application app);
// The name the type page and its captions use after the type words: " Korvane" or " KORV 10".
std::string_view ApplicationCaption(Application app);

// One language button of the first page: its fixed caption, its language code and the agreement
// text shown for it.
struct TSetupLanguage {
    const char* button; // the button's object name
    const char* caption;
    uint8_t code;
    const char* agreementFile;
};
// The eleven languages, in the page's order.
std::span<const TSetupLanguage> SetupLanguages();
// The index of the button that a language code checks: 1 and 31 English, 20 and 32 Chinese, each
// other offered code its own language, any other code English.
int LanguageButtonOf(uint8_t code);

// Paths on a drive. `drive` is written without a trailing slash ("/" is the root).
std::string InstallFolder(std::string_view drive);                 // <drive>/KORV
std::string OldDataFolder(std::string_view drive);                 // <drive>/KORV.DTA
std::string BackupFolder(std::string_view drive, int number);      // <drive>/KORVBK<number>
std::string UninstalledFolder(std::string_view drive, int number); // <drive>/korvbu<number>

// The language code of the installation on `drive`: its company file's, through the working copy
// ("\KORV\CIE.DTC" first with `olderFirst`, as the uninstaller reads it); 99 when there is none.
// Sets the data root to `drive`.
uint8_t ReadInstallationLanguage(const std::string& drive, bool olderFirst);

// The installed program of `app` on `drive`, and the arguments it is started with: the data folder's
// root, so that it works on the installed data folder from whatever folder it is started.
std::string InstalledProgram(std::string_view drive, Application app);
std::vector<std::string> InstalledProgramArgs(std::string_view drive);
// The uninstaller in the installation folder (the deliverable of "Uninstall.exe").
std::string InstalledUninstaller(std::string_view drive);

} // namespace korv::setup
