/*
 * Parses desktop entry files in two separate passes. The first collects the keys of one group and
 * undoes the string escapes in their values; the second splits a command line into words by the
 * quoting rules. The second does not undo string escapes, so it expects a value that has been
 * through the first.
 */
#include "tests/util/DesktopEntry.h"

#include <fstream>

namespace korv::test {

namespace {

// The escapes of a string value: \s \n \t \r \\.
std::string Unescape(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        // This case also turns a doubled backslash into one; before any other character the
        // backslash is dropped.
        default:
            out += v[i];
        }
    }
    return out;
}

} // namespace

std::optional<std::map<std::string, std::string>> ReadDesktopEntry(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::map<std::string, std::string> keys;
    bool inGroup = false, found = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Any other group header switches collecting off again, so keys of later groups are
            // not mixed in.
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        const size_t eq = line.find('=');
        // Only the first '=' divides the line: "Exec=env A=b" gives the key "Exec" and the value
        // "env A=b". A repeated key keeps its last value.
        if (inGroup && eq != std::string::npos)
            keys[line.substr(0, eq)] = Unescape(line.substr(eq + 1));
    }
    if (!found)
        return std::nullopt;
    return keys;
}

std::optional<std::vector<std::string>> SplitExec(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    // `inWord` is kept apart from `word` so that "" yields an empty argument, while several blanks
    // in a row yield none.
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == '%') {
                if (i + 1 >= exec.size() || exec[i + 1] != '%')
                    return std::nullopt;
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == ' ') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            // A quote may open in the middle of a word: a"b c"d becomes the single word "ab cd".
            quoted = inWord = true;
        } else if (c == '%') {
            if (i + 1 >= exec.size() || exec[i + 1] != '%')
                return std::nullopt;
            word += exec[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.push_back(word);
    return words;
}

} // namespace korv::test
