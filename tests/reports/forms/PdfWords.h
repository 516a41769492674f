// Reading printed PDF files back with pdftotext (poppler-utils): the text, and the boxes of words.
#pragma once

#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace korv::test {

inline std::string Pdftotext(const std::vector<std::string>& args) {
    const std::string tool = FindOnPath("pdftotext");
    if (tool.empty()) {
        ADD_FAILURE() << "pdftotext is missing (poppler-utils; scripts/install-deps installs it)";
        return {};
    }
    RunResult r = RunProgram(tool, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

struct WordBox {
    double xMin = -1, yMin = -1, xMax = -1, yMax = -1;
};

// The box of the first word `text` of the page `pageIndex` (0-based) in pdftotext -bbox output.
inline WordBox FindWord(const std::string& bbox, const std::string& text, int pageIndex = 0) {
    size_t at = 0;
    for (int p = 0; p <= pageIndex; ++p) {
        at = bbox.find("<page ", at);
        if (at == std::string::npos)
            return {};
        ++at;
    }
    const size_t end = bbox.find("</page>", at);
    const std::string page = bbox.substr(at, end - at);
    for (size_t w = page.find("<word "); w != std::string::npos; w = page.find("<word ", w + 1)) {
        WordBox box{};
        int length = 0;
        if (std::sscanf(page.c_str() + w, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n", &box.xMin,
                        &box.yMin, &box.xMax, &box.yMax, &length) != 4 ||
            length == 0)
            continue;
        const size_t from = w + static_cast<size_t>(length);
        if (page.compare(from, text.size(), text) == 0 && page.compare(from + text.size(), 7, "</word>") == 0)
            return box;
    }
    return {};
}

} // namespace korv::test
