// The small text files of the station folder that map the system's names to this computer's
// (portmap.txt, drives.txt): one entry a line, blank lines and lines starting with '#' skipped.
#pragma once

#include "platform/Status.h"

#include <functional>
#include <string>
#include <string_view>

namespace korv::platform {

// Reads the whole file at `path` into *text. Returns 0, or the errno of the failed open or read.
int ReadWholeFile(const std::string& path, std::string* text);

// `s` without blanks (space, tab, CR, LF) at either end.
std::string_view TrimBlanks(std::string_view s);

// Calls `entry` with the number (from 1) and the trimmed text of each line of `text` that is neither
// blank nor a comment; stops at the first failure and hands it back.
Status ForEachMapLine(std::string_view text, const std::function<Status(int lineNo, std::string_view line)>& entry);

// "<fileName> line <n>: <what>", the error of a malformed line.
std::string MapLineError(const std::string& fileName, int lineNo, const std::string& what);

// Reads the station file `name` (StationPath) into *text; *found is false (and the result OK) when
// there is no such file. Fails with the path and the reason when it cannot be read.
Status ReadStationMapFile(std::string_view name, std::string* text, bool* found);

} // namespace korv::platform
