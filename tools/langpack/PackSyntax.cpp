/*
 * Reads the plain line format that the rules file and the pack sources share, and prints faults.
 * ReadWholeFile fetches the bytes, ParseLines cuts them into lines, and SplitLine cuts each line
 * into bare words and quoted texts. A line beginning with a quoted text continues the one before
 * it, so callers see one SyntaxLine however many physical lines it took.
 */
#include "tools/langpack/PackSyntax.h"

#include <fstream>
#include <sstream>

namespace korv::langpack {

// Gives "a.txt:3: error: LangueFra: TxtSet: syntax: no text". A line of 0 and an empty unit or
// field are left out together with their separators.
std::string FormatFault(const Fault& f) {
    std::string out = f.file;
    if (f.line > 0)
        out += ":" + std::to_string(f.line);
    out += ": error: ";
    if (!f.unit.empty())
        out += f.unit + ": ";
    if (!f.field.empty())
        out += f.field + ": ";
    out += f.rule + ": " + f.message;
    return out;
}

namespace {

// Tokens of one physical line; false with `why` when it is malformed.
bool SplitLine(const std::string& line, std::vector<Token>* tokens, std::string* why) {
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '#') {
            // Reached only outside quotes, so a # inside a text is an ordinary character.
            break;
        } else if (c == '"') {
            Token t;
            // The flag tells "" from no token at all, and a quoted word from a key.
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // UTF-8 passes through byte by byte. The unsigned cast below matters where char is
                // signed: bytes from 0x80 up would be negative there and count as control
                // characters. A raw tab is refused too.
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    if (i >= line.size()) {
                        *why = "a \"\\\" ends the line";
                        return false;
                    }
                    const char e = line[i++];
                    switch (e) {
                    case '"':
                    case '\\':
                        t.text += e;
                        break;
                    case 'r':
                        t.text += '\r';
                        break;
                    case 'n':
                        t.text += '\n';
                        break;
                    default:
                        *why = std::string("unknown escape \"\\") + e + "\"";
                        return false;
                    }
                } else if (static_cast<unsigned char>(d) < 0x20 || d == 0x7F) {
                    *why = "a control character inside a quoted text (write \\r\\n for a line break)";
                    return false;
                } else {
                    t.text += d;
                }
            }
            if (!closed) {
                *why = "a quoted text is not closed";
                return false;
            }
            tokens->push_back(std::move(t));
        } else {
            Token t;
            // A quote or # ends a word even without a blank before it. The first character is none
            // of the four, so at least one is taken and the outer loop moves on.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"' && line[i] != '#')
                t.text += line[i++];
            tokens->push_back(std::move(t));
        }
    }
    return true;
}

} // namespace

std::vector<SyntaxLine> ParseLines(const std::string& content, const std::string& file, std::vector<Fault>* faults) {
    std::vector<SyntaxLine> lines;
    std::istringstream in(content);
    std::string raw;
    int number = 0;
    bool lastMalformed = false; // its continuations are dropped with it
    while (std::getline(in, raw)) {
        ++number;
        // The file is read as binary, so CR LF line ends still carry their CR here.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        std::vector<Token> tokens;
        std::string why;
        if (!SplitLine(raw, &tokens, &why)) {
            faults->push_back({file, number, {}, {}, "syntax", why});
            lastMalformed = true;
            continue;
        }
        // Blank and comment lines change nothing, so they may stand between a line and its
        // continuation.
        if (tokens.empty())
            continue;
        if (tokens.front().quoted) {
            // Without this, the texts would be attached to the last good line, which belongs to
            // another key.
            if (lastMalformed)
                continue;
            if (lines.empty()) {
                faults->push_back({file, number, {}, {}, "syntax", "a continuation line with no line before it"});
                continue;
            }
            for (Token& t : tokens)
                lines.back().tokens.push_back(std::move(t));
            continue;
        }
        // The number is that of the line with the key, so faults in its continuations are reported
        // there too.
        lines.push_back({number, std::move(tokens)});
        // Only a new key line ends the dropping; a malformed continuation starts it as well.
        lastMalformed = false;
    }
    return lines;
}

bool ReadWholeFile(const std::string& path, std::string* content) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *content = s.str();
    // An empty file is a success with empty content: copying nothing sets the fail state of `s`,
    // not of `in`.
    return !in.bad();
}

} // namespace korv::langpack
