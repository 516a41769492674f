// The command-line forms of the setup programs, for scripts, unattended installs and tests: the
// wizard's steps without windows, each refusal said and ending the run.
#pragma once

#include "platform/Services.h"
#include "setup/SetupChoices.h"
#include "store/text/LangueTable.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv::setup {

// Receives one line of the run's report (station bytes).
using TReportLine = std::function<void(std::string_view)>;

struct TUnattendedInstall {
    std::string setupFolder; // the folder that holds KORV/
    std::string drive;       // where to install
    Application app = Application::None;
    InstallType type = InstallType::None;
    std::optional<uint8_t> language;           // the texts' language; else that of the setup folder's drive
    std::string languageDrive;                 // that drive; empty: none
    bool launch = false;                       // start the installed program at the end
    std::optional<bool> runAtLogon;            // write or remove the run-at-logon entry; unset: untouched
    std::span<const TLangueFillerEntry> packs; // the languages besides English
};

// A report line for a terminal: UTF-8, LF line ends, none at its end.
std::string TerminalLine(std::string_view stationBytes);
// Writes a report line to `to` as TerminalLine makes it, with a line end.
void PrintReportLine(std::FILE* to, std::string_view stationBytes);

// The services of a setup program without windows, installed while it lives: messages on standard
// error in UTF-8, `clock` (the program's, set by its options). REQUIRES: `clock` outlives this.
class TConsoleServices {
public:
    explicit TConsoleServices(const platform::Clock& clock);
    TConsoleServices(const TConsoleServices&) = delete;
    TConsoleServices& operator=(const TConsoleServices&) = delete;

private:
    platform::StderrPrompter prompter_;
    platform::StderrWaitReporter waits_;
    platform::StderrNoticeSink notices_;
    const platform::Services services_;
    platform::ServicesScope scope_;
};

// "korvane" or "korv"; None for anything else.
Application ParseApplication(std::string_view name);
// "new", "korv8", "korv10" or "korvane" (an update from an older Korvane); None for anything else.
InstallType ParseInstallType(std::string_view name);

// Installs as the wizard would with these choices. Exit status: 0 installed with every file copied
// and every shortcut made; 1 refused (the drive does not suit the type, the installation is in use),
// files not copied, or a shortcut (or the launch) of the finish step not made.
// What happened goes to `say`, refusals and failures to `warn`.
int RunUnattendedInstall(const TUnattendedInstall& request, const TReportLine& say, const TReportLine& warn);

// Uninstalls on `drives` as Finish of the uninstaller's window does. Exit status: 0 done (or no
// installation found); 1 refused or a folder that could not be renamed.
int RunUnattendedUninstall(const std::vector<std::string>& drives, const TReportLine& say, const TReportLine& warn);

} // namespace korv::setup
