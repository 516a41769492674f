/*
 * Converts between report bytes and plain lines, so that a test can compare a written report with
 * one kept as text. Both directions share one format: a fixed head, paragraphs closed by a
 * paragraph mark, page marks and a closing brace. A paragraph whose text is \page reads back the
 * same as a page mark.
 */
#include "tests/util/ReportFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace korv::test {

std::vector<std::string> ReportFileLines(const std::string& rtf) {
    std::vector<std::string> lines;
    const std::string head = "{\\rtf1\r\n";
    EXPECT_EQ(rtf.substr(0, head.size()), head);
    EXPECT_FALSE(rtf.empty());
    if (rtf.size() < head.size() + 1 || rtf.back() != '}')
        ADD_FAILURE() << "the report does not end with its closing brace";
    // The checks above do not stop the function, so the cut is clamped: input shorter than the
    // head gives an empty body instead of an exception.
    std::string body = rtf.substr(std::min(head.size(), rtf.size()));
    if (!body.empty())
        body.pop_back();
    std::string text;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // Eight bytes, seven skipped here and one by the loop. It is matched at its line break,
        // which would otherwise be taken as text.
        if (body.compare(i, 8, "\r\n\\\\page") == 0) {
            EXPECT_TRUE(text.empty()) << "a page mark inside a paragraph: " << text;
            lines.push_back("\\page");
            i += 7;
        } else if (body.compare(i, 6, "\\par\r\n") == 0) {
            lines.push_back(text);
            text.clear();
            i += 5;
        } else if (c == '\\' && i + 1 < body.size() &&
                   (body[i + 1] == '\\' || body[i + 1] == '{' || body[i + 1] == '}')) {
            // Taken as a pair, so that an escaped backslash before "par" is not read as a
            // paragraph mark.
            text.push_back(body[++i]);
        } else if (c == '\\' && i + 3 < body.size() && body[i + 1] == '\'') {
            text.push_back(static_cast<char>(std::stoi(body.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            text.push_back(c);
        }
    }
    EXPECT_TRUE(text.empty()) << "text left without its paragraph mark: " << text;
    return lines;
}

std::string ReportFileFromText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::string out = "{\\rtf1\r\n";
    std::string line;
    while (std::getline(in, line)) {
        if (line == "\\page") {
            out += "\r\n\\\\page";
            continue;
        }
        for (char c : line) {
            const auto b = static_cast<unsigned char>(c);
            if (c == '\\' || c == '{' || c == '}')
                out.push_back('\\');
            // 0xE9 becomes \'e9: the high half 14 is e, the low half is 9. The value is unsigned,
            // as a negative char would index before the table.
            if (b > 127) {
                static const char hex[] = "0123456789abcdef";
                out += "\\'";
                out.push_back(hex[b >> 4]);
                out.push_back(hex[b & 15]);
                continue;
            }
            out.push_back(c);
        }
        out += "\\par\r\n";
    }
    return out + "}";
}

} // namespace korv::test
