// The station's report files in tests: a written report read back as its paragraphs, and the bytes
// of an expected report kept as text (one paragraph a line, "\\page" a page mark).
#pragma once

#include <string>
#include <vector>

namespace korv::test {

// The paragraphs of a report file ("\\page" for a page mark), unescaped; fails the test when the
// file is not a well-formed report.
std::vector<std::string> ReportFileLines(const std::string& rtf);
// The report file bytes of the expected report in the text file `path`.
std::string ReportFileFromText(const std::string& path);

} // namespace korv::test
