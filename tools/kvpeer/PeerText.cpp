/*
 * Decodes escaped text into bytes, encodes bytes back, and parses frame files and modem scripts on
 * top of that. ForEachLine cuts a text into lines and puts file name and line number before a
 * line's error; ParseFrames and ParseScript each hand it a lambda that decodes through Unescape or
 * UnescapePattern, which share DecodeEscape. Matches then tests a line against the pieces
 * UnescapePattern made. Nothing is kept between calls: results go to the caller's output argument,
 * which an error can leave partly filled.
 */
#include "tools/kvpeer/PeerText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korv::kvpeer {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes one escape at text[*i] == '\\' into *out and moves *i past it.
Status DecodeEscape(std::string_view text, size_t* i, std::string* out) {
    if (*i + 1 >= text.size())
        return Status::InvalidArgument("a lone backslash at the end");
    // The index passes the backslash and the letter before the switch, so the 'x' case finds its
    // digits at *i and the other cases need no further step.
    const char e = text[*i + 1];
    *i += 2;
    switch (e) {
    case '\\':
        out->push_back('\\');
        return Status::OK();
    case 'r':
        out->push_back('\r');
        return Status::OK();
    case 'n':
        out->push_back('\n');
        return Status::OK();
    case 't':
        out->push_back('\t');
        return Status::OK();
    // One digit is taken, not an octal number: "\012" gives a NUL byte and then the characters 1
    // and 2.
    case '0':
        out->push_back('\0');
        return Status::OK();
    case 'x': {
        // A digit beyond the end of the text counts as -1, like a character that is no hex digit,
        // so "\x4" is refused without reading past the view. "\x1A" gives 1 * 16 + 10 = 26.
        const int hi = *i < text.size() ? HexValue(text[*i]) : -1;
        const int lo = *i + 1 < text.size() ? HexValue(text[*i + 1]) : -1;
        if (hi < 0 || lo < 0)
            return Status::InvalidArgument("\\x needs two hex digits");
        out->push_back(static_cast<char>(hi * 16 + lo));
        *i += 2;
        return Status::OK();
    }
    default:
        return Status::InvalidArgument(std::string("unknown escape \\") + e);
    }
}

// Calls `each(lineNumber, line)` for every line that is neither blank nor a comment; stops at the
// first error, naming the file and line.
template <typename Each> Status ForEachLine(std::string_view text, const std::string& fileName, Each each) {
    int lineNo = 0;
    while (!text.empty()) {
        // Counted before the skip below, so blank and comment lines keep the reported number equal
        // to the line's place in the file.
        ++lineNo;
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline takes all that is left, which ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Lets files with CR LF line ends parse like those with LF; a CR that belongs to the data
        // is written \r.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (Status s = each(line); !s.ok())
            return Status::InvalidArgument(fileName + " line " + std::to_string(lineNo) + ": " + s.message());
    }
    return Status::OK();
}

} // namespace

Status Unescape(std::string_view text, std::string* out) {
    // `text` must not be a view of *out, which is emptied before the first byte is read.
    out->clear();
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out->push_back(text[i++]);
            continue;
        }
        if (Status s = DecodeEscape(text, &i, out); !s.ok())
            return s;
    }
    return Status::OK();
}

Status UnescapePattern(std::string_view text, Pattern* out) {
    // Starting with one empty piece keeps the pattern non-empty, as Matches needs for front() and
    // back(). Each wildcard adds a piece, so "*" becomes {"", ""}.
    out->assign(1, std::string());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '*') {
            out->emplace_back();
            ++i;
        } else if (text.substr(i, 2) == "\\*") {
            // Tested ahead of the general escapes because DecodeEscape refuses "\*"; the star goes
            // into the current piece as a plain character.
            out->back().push_back('*');
            i += 2;
        } else if (text[i] == '\\') {
            if (Status s = DecodeEscape(text, &i, &out->back()); !s.ok())
                return s;
        } else {
            out->back().push_back(text[i++]);
        }
    }
    return Status::OK();
}

std::string Escape(std::string_view bytes) {
    std::string out;
    // Unsigned, so that a byte such as 0xE9 stays 233 and prints as \xE9 instead of a
    // sign-extended negative number.
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 32 || c > 126) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

Status ParseFrames(std::string_view text, const std::string& fileName, std::vector<std::string>* frames) {
    frames->clear();
    Status s = ForEachLine(text, fileName, [&](std::string_view line) {
        std::string frame;
        Status u = Unescape(line, &frame);
        // A line that reaches this point has at least one character and each escape yields one
        // byte, so no stored frame is empty.
        if (u.ok())
            frames->push_back(std::move(frame));
        return u;
    });
    if (s.ok() && frames->empty())
        return Status::InvalidArgument(fileName + ": no frames");
    return s;
}

Status ParseScript(std::string_view text, const std::string& fileName, std::vector<ScriptStep>* steps) {
    steps->clear();
    Status s = ForEachLine(text, fileName, [&](std::string_view line) {
        if (line.substr(0, 7) == "expect ") {
            ScriptStep step;
            step.text = std::string(line.substr(7));
            if (step.text.empty())
                return Status::InvalidArgument("an empty pattern");
            if (Status u = UnescapePattern(step.text, &step.pattern); !u.ok())
                return u;
            steps->push_back(std::move(step));
            return Status::OK();
        }
        if (line.substr(0, 6) == "reply ") {
            // A reply belongs to the latest expect, so there has to be one; an expect without
            // replies is accepted.
            if (steps->empty())
                return Status::InvalidArgument("a reply before any expect");
            std::string_view rest = line.substr(6);
            ReplyChunk chunk;
            size_t digits = 0;
            // Seven digits keep the delay at 9999999 or less, well within an int. With an eighth
            // digit the check below finds no space and refuses the line.
            while (digits < rest.size() && digits < 7 && rest[digits] >= '0' && rest[digits] <= '9') {
                chunk.delayMs = chunk.delayMs * 10 + (rest[digits] - '0');
                ++digits;
            }
            if (digits == 0 || digits >= rest.size() || rest[digits] != ' ')
                return Status::InvalidArgument("reply needs a delay in milliseconds (at most 7 digits) and bytes");
            // One space is the separator and further ones are data. "reply 250 OK" has digits = 3,
            // so the bytes start at index 4 of the rest.
            if (Status u = Unescape(rest.substr(digits + 1), &chunk.bytes); !u.ok())
                return u;
            if (chunk.bytes.empty())
                return Status::InvalidArgument("a reply of no bytes");
            steps->back().replies.push_back(std::move(chunk));
            return Status::OK();
        }
        return Status::InvalidArgument("'" + std::string(line) + "' is neither 'expect PATTERN' nor 'reply MS BYTES'");
    });
    if (s.ok() && steps->empty())
        return Status::InvalidArgument(fileName + ": no steps");
    return s;
}

bool Matches(const Pattern& pattern, std::string_view line) {
    if (pattern.size() == 1)
        return line == pattern[0];
    const std::string& first = pattern.front();
    const std::string& last = pattern.back();
    // Keeps the two fixed ends from sharing bytes: "ab*ba" needs four, so "aba" does not match. It
    // also keeps the lengths computed below from wrapping around.
    if (line.size() < first.size() + last.size())
        return false;
    if (line.substr(0, first.size()) != first || line.substr(line.size() - last.size()) != last)
        return false;
    // Between the fixed ends each middle piece is taken at its leftmost place: that leaves the most
    // room for the pieces after it.
    std::string_view middle = line.substr(first.size(), line.size() - first.size() - last.size());
    // The first and last pieces are already matched. For "a*b*c" on "axbyc" the middle is "xby":
    // "b" is found at 1 and "y" remains, taken by the second wildcard.
    for (size_t k = 1; k + 1 < pattern.size(); ++k) {
        const size_t at = middle.find(pattern[k]);
        if (at == std::string_view::npos)
            return false;
        middle.remove_prefix(at + pattern[k].size());
    }
    return true;
}

Status ReadTextFile(const std::string& path, std::string* text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Status::IOError(path + ": " + std::strerror(errno));
    text->clear();
    char buf[4096];
    ssize_t n;
    // A read interrupted by a signal is tried again; 0 is the end of the file, and another error
    // leaves the loop with n < 0.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text->append(buf, static_cast<size_t>(n));
    // Saved first because close may change errno.
    const int err = errno;
    ::close(fd);
    if (n < 0)
        return Status::IOError(path + ": " + std::strerror(err));
    return Status::OK();
}

} // namespace korv::kvpeer
