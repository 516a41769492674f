// The one path builder: the data folder, the station folder and the computer name.
//
// Every name inside the data folder is built here in upper case, so two spellings
// of one file reach one file. Names built from operator input must pass
// IsSafeFileComponent before they get here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korv::platform {

// Sets the data root once at start: `cli` (--data-root) if given, else KORV_DATA_ROOT, else the current directory.
void InitDataRoot(std::optional<std::string_view> cli = std::nullopt);

// The directory that holds KORV/ (no trailing slash).
const std::string& DataRootDir();

// <root>/KORV
std::string DataFolder();

// Maps a data-folder name to its path. Accepts "\KORV\CLIENT.MDC", "/KORV/CLIENT.MDC",
// "CLIENT.MDC" and names with sub-folders ("200612.EVT\EVENT.MDC"); backslashes become
// slashes and every component is upper-cased.
std::string DataPath(std::string_view name);

// The station folder (files kept per computer): SetStationFolder's value, else KORV_STATION_DIR, else
// $XDG_CONFIG_HOME/korvane, else ~/.config/korvane. Names keep their spelling.
std::string StationFolder();
void SetStationFolder(std::optional<std::string_view> folder);
std::string StationPath(std::string_view name);

// ASCII upper case of a name, bytes above 0x7F unchanged.
std::string UpperName(std::string_view name);

// True when `s` may become one path component: non-empty, no '/', '\\', NUL, and not "." or "..".
bool IsSafeFileComponent(std::string_view s);

// The computer name: SetComputerName's value, else KORV_COMPUTER_NAME, else the short host name.
// Empty when none can be read; callers that need it refuse to start then.
std::string ComputerName();
void SetComputerName(std::optional<std::string_view> name);

// The folder of the running executable (deliverables are started from there).
std::string ExecutableFolder();

} // namespace korv::platform
