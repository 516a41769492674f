/*
 * Cuts text at each carriage return; two in a row give an empty line, and the views die with the
 * text.
 */
#include "store/base/EventLines.h"

namespace korv {

std::vector<std::string_view> SplitEventLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', start)) {
        lines.push_back(text.substr(start, cr - start));
        start = cr + 1;
    }
    return lines;
}

} // namespace korv
