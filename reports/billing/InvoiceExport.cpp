/*
 * Renders a filled invoice page as plain text or as HTML and writes it to a file. Both forms walk
 * the page's labels and leave out those that are off or have no caption. The text form divides
 * pixel positions into character columns and lines, while the HTML form keeps them as absolute
 * positions and can also show the logo. Captions stay in their own code page, which the HTML names
 * as its charset.
 */
#include "InvoiceExport.h"

#include "platform/FileError.h"
#include "store/base/CodePage.h"
#include "store/base/WholeFile.h"

#include <vector>

namespace korv::billing {

namespace {

// The same 9 by 17 pixels as a designer cell, so one layout column becomes one character and one
// row one line.
constexpr int kTextColumnPixels = 9;
constexpr int kTextLinePixels = 17;

// Grows the page and the line as needed, filling gaps with blanks: "AB" at column 3 of an empty
// line gives three blanks and "AB". Where captions overlap, the later one replaces the characters
// it covers. Negative positions are turned away first, as they would become huge once mixed with
// unsigned sizes.
void Lay(std::vector<std::string>& lines, int line, int column, const std::string& text) {
    if (line < 0 || column < 0)
        return;
    if (static_cast<size_t>(line) >= lines.size())
        lines.resize(line + 1);
    std::string& l = lines[line];
    if (l.size() < column + text.size())
        l.resize(column + text.size(), ' ');
    l.replace(column, text.size(), text);
}

// Works byte by byte in a single pass, so the "&" of an added entity is not escaped again. In the
// double-byte code pages named below, second bytes of two-byte characters start at 0x40, above
// these four characters, so such characters are not split.
std::string HtmlEscape(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string CharsetName(int codePage) {
    switch (codePage) {
    case 932:
        return "shift_jis";
    case 936:
        return "gbk";
    case 950:
        return "big5";
    default:
        return "windows-" + std::to_string(codePage);
    }
}

Status Write(const std::string& path, const std::string& bytes) {
    const int r = ReplaceWholeFile(path, bytes);
    return r == 0 ? Status::OK() : platform::FileStatus(r, path, "writing");
}

} // namespace

std::string InvoicePageText(const TInvoicePage& page) {
    std::vector<std::string> lines;
    const int amountColumns = kAmountLabelWidth / kTextColumnPixels;
    for (const TPageLabel& l : page.labels()) {
        if (!l.on || l.caption.empty())
            continue;
        int column = l.x / kTextColumnPixels;
        // Moves a short amount right to imitate the fixed-width label: 8 characters in a 12-column
        // label start 4 columns in. The cast to int lets a caption wider than the label give a
        // negative number, which max turns into no shift.
        if (l.align == LabelAlign::RightFixed)
            column += std::max(0, amountColumns - static_cast<int>(l.caption.size()));
        Lay(lines, l.y / kTextLinePixels, column, l.caption);
    }
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
        lines.pop_back();
    std::string out;
    for (std::string& l : lines) {
        // On a blank line the search returns npos, and npos + 1 wraps to 0, so the whole line is
        // erased and only its line end remains.
        l.erase(l.find_last_not_of(' ') + 1);
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string InvoicePageHtml(const TInvoicePage& page, int codePage) {
    // "white-space: pre" keeps the leading blanks that PadAmount puts into amounts, which HTML
    // would otherwise collapse.
    std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"" + CharsetName(codePage) +
                      "\">\n<title>Invoice</title>\n<style>\n"
                      "body { margin: 0; background: #ccc; }\n"
                      ".sheet { position: relative; width: " +
                      std::to_string(kPageWidthPixels) + "px; height: " + std::to_string(kPageHeightPixels) +
                      "px; background: #fff; overflow: hidden; }\n"
                      ".l { position: absolute; font: " +
                      std::to_string(kLabelPointSize) +
                      "pt Arial, sans-serif; white-space: pre; background: #fff; }\n"
                      ".amount { width: " +
                      std::to_string(kAmountLabelWidth) +
                      "px; text-align: right; }\n</style>\n</head>\n<body>\n"
                      "<div class=\"sheet\">\n";
    const TPagePicture& logo = page.logo();
    if (logo.on && !logo.path.empty())
        out += "<img src=\"file://" + HtmlEscape(logo.path) +
               "\" style=\"position: absolute; left: " + std::to_string(logo.x) + "px; top: " + std::to_string(logo.y) +
               "px;\" alt=\"\">\n";
    for (const TPageLabel& l : page.labels()) {
        if (!l.on || l.caption.empty())
            continue;
        out += std::string("<div class=\"l") + (l.align == LabelAlign::RightFixed ? " amount" : "") +
               "\" style=\"left: " + std::to_string(l.x) + "px; top: " + std::to_string(l.y) + "px;\">" +
               HtmlEscape(l.caption) + "</div>\n";
    }
    out += "</div>\n</body>\n</html>\n";
    return out;
}

Status ExportInvoicePageText(const TInvoicePage& page, const std::string& path) {
    return Write(path, InvoicePageText(page));
}

Status ExportInvoicePageHtml(const TInvoicePage& page, const std::string& path) {
    // The charset has to match the bytes of the captions, so the station's code page is passed
    // along.
    return Write(path, InvoicePageHtml(page, StationCodePage()));
}

} // namespace korv::billing
