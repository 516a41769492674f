// Closing the start screen. The start screen listens on a local socket named after its data folder;
// the main program of that data folder connects to it and asks it to close. Nothing listening means
// no start screen, and nothing happens.
#pragma once

#include <string>
#include <string_view>

namespace korv::platform {

// The local socket of the start screen of `dataFolder` (default: this program's data folder): a file
// of the runtime folder named after the folder resolved, so that two spellings of one folder (a
// trailing slash, "..", a symbolic link) give one name and two data folders two.
std::string StartScreenServerName();
std::string StartScreenServerName(std::string_view dataFolder);

// True when a start screen listens on `serverName`; false when nothing does (a socket file left by
// one that was killed, say). Needs no application object, so that a program can ask before it makes
// one; waits at most `timeoutMs`.
bool StartScreenListens(const std::string& serverName, int timeoutMs = 1000);

// The request the start screen closes on: one line.
inline constexpr char kStartScreenCloseRequest[] = "CLOSE\n";

// Connects to `serverName` and sends the close request. True when a start screen took it; false at
// once when none listens. Waits at most `timeoutMs` for the connection and the write.
bool AskStartScreenToClose(const std::string& serverName = StartScreenServerName(), int timeoutMs = 500);

} // namespace korv::platform
