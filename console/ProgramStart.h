// What the main program does before its windows exist: the data folder made ready, the outside account
// program and the start screen started when their conditions hold; and the wait, before the main window
// shows, while another workstation holds key "6" of GENERAL.LCK.
#pragma once

#include "store/accounts/Cities.h" // kOldCityFile, the older city file the start removes
#include "store/base/LockFiles.h"

#include <functional>
#include <string>
#include <string_view>

namespace korv {

inline constexpr std::string_view kAccountFile = "CLIENT.MDC";
inline constexpr std::string_view kAccountProgram = "KV103.EXE";
inline constexpr std::string_view kStartScreenMark = "LOGO.VLT";
inline constexpr std::string_view kCityCompanion = "CITY.MDA";
// Pause between two looks at key "6".
inline constexpr int kStartKeyPollMs = 500;

struct TProgramStart {
    bool accountProgramStarted = false;
    bool startScreenStarted = false;
};

// Creates the data folder (an error is ignored: it shows later as files that cannot be opened), deletes
// CITY.DAT when CITY.MDA is there too, starts the outside KV103.EXE of the data folder when CLIENT.MDC
// is missing, and the start screen when LOGO.VLT is in the data folder. Neither is waited for. A program
// that is not there (or not executable) is told to `notice`.
TProgramStart PrepareDataFolder(const std::function<void(std::string_view)>& notice);

// True when another computer's entry carries key "6" in GENERAL.LCK (this computer's own entry is
// freed on the way); `holder` receives it.
bool IsStartKeyHeld(TLockEntry* holder);
// What the wait shows: who holds the key, from the text table.
std::string StartKeyHolderText(const TLockEntry& holder);

} // namespace korv
