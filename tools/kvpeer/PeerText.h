// The text forms kvpeer reads and writes: C-style escapes, the frame file of receiver mode and the
// script of modem mode.
#pragma once

#include "platform/Status.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv::kvpeer {

// Decodes \\ \r \n \t \0 and \xHH (two hex digits); any other escape is an error.
Status Unescape(std::string_view text, std::string* out);

// A pattern: the literal pieces between its wildcards ("AT+CMGS=*" is {"AT+CMGS=", ""}). In its
// text an unescaped '*' is a wildcard and "\*" a plain '*'.
using Pattern = std::vector<std::string>;
Status UnescapePattern(std::string_view text, Pattern* out);

// Bytes as text: printable ASCII as it is (backslash doubled), \r \n \t, every other byte \xHH.
std::string Escape(std::string_view bytes);

// The frames of a frame file: one frame a line, escapes decoded; blank lines and lines starting
// with '#' skipped. InvalidArgument naming the file and line for a bad escape.
Status ParseFrames(std::string_view text, const std::string& fileName, std::vector<std::string>* frames);

struct ReplyChunk {
    int delayMs = 0;   // after the line, or after the chunk before
    std::string bytes; // sent as one write
};

struct ScriptStep {
    std::string text; // as written in the script, for messages
    Pattern pattern;
    std::vector<ReplyChunk> replies;
};

// A modem script:
//   expect PATTERN       the next input line (up to CR or Ctrl-Z, both left out) must match PATTERN,
//                        '*' standing for any run of bytes
//   reply MS BYTES       after MS milliseconds, send BYTES (escapes decoded) as one write
// Blank lines and lines starting with '#' are skipped.
Status ParseScript(std::string_view text, const std::string& fileName, std::vector<ScriptStep>* steps);

// True when `line` matches `pattern` as a whole.
bool Matches(const Pattern& pattern, std::string_view line);

// Reads a whole file; IOError naming it when it cannot be read.
Status ReadTextFile(const std::string& path, std::string* text);

} // namespace korv::kvpeer
