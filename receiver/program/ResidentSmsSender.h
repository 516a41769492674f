// The resident SMS sender: an outside program, PIROLET.EXE in the data folder, that sends the SMS
// records the receiver appends to the months' SMS.STK. The receiver starts it when this computer has
// an SMS modem port and no program of that name runs. It is started by its path with no arguments,
// in the data folder, and not waited for; a missing or non-executable file is reported, not run.
#pragma once

#include "store/config/StationSettings.h"

#include <string>
#include <string_view>

namespace korv {

inline constexpr std::string_view kResidentSmsSenderFile = "\\KORV\\Pirolet.exe";

enum class SmsSenderStart {
    NotNeeded,      // no SMS modem port on this computer
    AlreadyRunning, // a program of that name runs
    Started,
    Missing, // not in the data folder, or not executable
    Failed,  // could not be started
};

// Starts the resident SMS sender when `settings` name an SMS modem port. For Missing and Failed,
// *note (when given) says what is wrong, for the window to show.
SmsSenderStart StartResidentSmsSender(const TStationSettings& settings, std::string* note = nullptr);

} // namespace korv
