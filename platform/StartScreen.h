// Closing the start screen. The start screen listens on a local socket; the main program connects to
// it and asks it to close. Nothing listening means no start screen, and nothing happens.
#pragma once

#include <string>

namespace korv::platform {

// The local socket of this user's start screen: a file of the runtime folder.
std::string StartScreenServerName();

// The request the start screen closes on: one line.
inline constexpr char kStartScreenCloseRequest[] = "CLOSE\n";

// Connects to `serverName` and sends the close request. True when a start screen took it; false at
// once when none listens. Waits at most `timeoutMs` for the connection and the write.
bool AskStartScreenToClose(const std::string& serverName = StartScreenServerName(), int timeoutMs = 500);

} // namespace korv::platform
