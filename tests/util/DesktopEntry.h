// Reads desktop entries (.desktop files) as a desktop would, to check the shortcuts and autostart
// entries the setup programs write: the keys of [Desktop Entry] with their values unescaped, and an
// Exec line split into the program and its arguments.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korv::test {

// The keys of the [Desktop Entry] group of the file; nothing when it cannot be read or has no such group.
std::optional<std::map<std::string, std::string>> ReadDesktopEntry(const std::string& path);

// The words of an Exec value: unquoted words split at blanks; inside double quotes '\' escapes the
// next character; "%%" is one '%'. Nothing for a value with an unclosed quote or another field code.
std::optional<std::vector<std::string>> SplitExec(const std::string& exec);

} // namespace korv::test
