// The line syntax shared by the pack sources and the pack rules (languages/README.md).
//
// A line holds words and "quoted texts" (UTF-8, escapes \" \\ \r \n); "#" outside quotes starts a
// comment; a line whose first token is a quoted text continues the line before it.
#pragma once

#include <string>
#include <vector>

namespace korv::langpack {

// One breach found in a pack or in its rules, said as a compiler says an error.
struct Fault {
    std::string file;
    int line = 0;
    std::string unit;  // the pack, "LangueFra"; empty for a fault of the file's form
    std::string field; // the text field, "TxtExit"; empty when the fault is not a field's
    std::string rule;  // short name of the rule broken, "capacity"
    std::string message;
};
// "file:line: error: LangueFra: TxtExit: capacity: holds 45 bytes, capacity 40"
std::string FormatFault(const Fault& fault);

struct Token {
    bool quoted = false;
    std::string text; // a quoted text without its quotes, escapes resolved
};
struct SyntaxLine {
    int line = 0; // where the line (its first part) is, 1-based
    std::vector<Token> tokens;
};

// Splits `content` into lines of tokens, continuation lines joined. Malformed lines (an unclosed
// quote, an unknown escape, a continuation with nothing before it, a control character) are
// reported in `faults` with rule "syntax" and left out.
std::vector<SyntaxLine> ParseLines(const std::string& content, const std::string& file, std::vector<Fault>* faults);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* content);

} // namespace korv::langpack
