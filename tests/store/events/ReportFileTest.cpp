// The report-file writer: exact bytes of the file, escaping of texts (read back by an independent
// RTF reader), cancellation, the time and blank-line rules.
#include "store/events/ReportFile.h"
#include "store/base/FileAccess.h"
#include "store/config/Security.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace korv {
namespace {

// Has WriteReportFile run small report bodies and compares the resulting file byte by byte. The
// fixture's Write passes a body, the session and the cancel flag to the writer, then reads the
// file back through the path the writer returned. Unrtf gives the same file to an outside reader,
// so that escaping is not judged by the expected bytes alone. The bodies share a lines-left
// counter with the paragraph calls, and the tests check who may change it.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TDateRec Date(int y, int m, int d) {
    // The casts are needed because braces do not allow an int to be narrowed. The day of the week
    // stays 0.
    return {uint16_t(y), uint16_t(m), uint16_t(d), 0};
}
// The last argument is hundredths of a second: 5 prints as ".05".
TTimeRec Time(int h, int m, int s, int f = 0) {
    return {uint16_t(h), uint16_t(m), uint16_t(s), uint16_t(f)};
}

class ReportFileTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        // The operator number starts the file name, here 7IOREP.RTF.
        session_.op.Number = 7;
    }

    // Writes the operator's report file with `body` and gives back its bytes; the test fails when
    // the report cannot be written.
    std::string Write(const ReportBody& body) {
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(WriteReportFile(session_, cancelled_, body, &path_), 0);
        return ReadAll(path_);
    }
    // The text unrtf reads from the report file (its banner removed).
    std::string Unrtf() {
        std::string unrtf = test::FindOnPath("unrtf");
        if (unrtf.empty()) {
            // A missing reader fails the test rather than skipping it, so the escaping check
            // cannot silently drop out.
            ADD_FAILURE() << "unrtf is missing (scripts/install-deps installs it)";
            return {};
        }
        test::RunResult r = test::RunProgram(unrtf, {"--text", path_});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string rule = "-----------------\n";
        size_t at = r.out.find(rule);
        // Without the rule line there is no banner to cut, and the output is returned whole.
        return at == std::string::npos ? r.out : r.out.substr(at + rule.size());
    }

    std::string path_;
    Session session_;
    // The writer gets the flag by reference, so a body can raise it halfway through its own
    // report.
    std::atomic<bool> cancelled_{false};
};

TEST_F(ReportFileTest, EmptyReportIsOpeningLineAndClosingBrace) {
    EXPECT_EQ(Write([](TReportFile&) {}), "{\\rtf1\r\n}");
    EXPECT_EQ(path_, root_ + "/KORV/7IOREP.RTF");
}

TEST_F(ReportFileTest, GoldenReport) {
    // Each of the first two paragraphs takes one line: 2, 1, 0. The third finds 0 and leaves it
    // there instead of going negative. The blank lines do not touch the counter.
    int linesLeft = 2;
    const std::string bytes = Write([&](TReportFile& f_) {
        WriteReportText(f_, "Title");
        WriteReportChars(f_, ' ', 3);
        WriteReportDate(f_, Date(2006, 12, 31), 'I');
        WriteReportParagraph(f_, "", linesLeft);
        // A line ends with a plain line break and no \par, so an RTF reader does not start a new
        // paragraph after it.
        WriteReportLine(f_, "line");
        WriteReportChars(f_, '-', 5);
        WriteReportTime(f_, Time(9, 5, 7), 's');
        WriteReportParagraph(f_, "", linesLeft);
        WriteReportParagraph(f_, "third", linesLeft); // the counter stays at 0
        WriteReportBlankLines(f_, linesLeft, 2);
        WriteReportPageBreak(f_);
        WriteReportParagraph(f_, "next page", linesLeft);
    });
    EXPECT_EQ(linesLeft, 0);
    EXPECT_EQ(bytes, "{\\rtf1\r\n"
                     "Title   2006/12/31\\par\r\n"
                     "line\r\n"
                     "-----09:05:07\\par\r\n"
                     "third\\par\r\n"
                     "\\par\r\n"
                     "\\par\r\n"
                     "\r\n"
                     "\\\\pagenext page\\par\r\n"
                     "}");
}

TEST_F(ReportFileTest, TextsAreEscapedAndReadBackUnchanged) {
    // Station bytes (code page 1252): e acute, u umlaut.
    const std::string accented = "Caf\xE9 M\xFCller";
    int linesLeft = 0;
    const std::string bytes = Write([&](TReportFile& f_) {
        // Backslashes and braces get a backslash in front. A byte above the ASCII range becomes \'
        // and two lower-case hex digits, so 0xE9 is written as \'e9.
        WriteReportParagraph(f_, "C:\\KORV\\{x} " + accented, linesLeft);
        // A comment that tries to end the document and start a control word of its own.
        WriteReportParagraph(f_, "}{\\rtf1\\b evil}", linesLeft);
        // Repeated characters are escaped one by one: two backslashes take four bytes in the file.
        // A bare brace here would close the document early.
        WriteReportChars(f_, '\\', 2);
        WriteReportChars(f_, '}', 1);
        WriteReportParagraph(f_, "", linesLeft);
        WriteReportPageBreak(f_);
        WriteReportParagraph(f_, "end", linesLeft);
    });
    EXPECT_EQ(bytes, "{\\rtf1\r\n"
                     "C:\\\\KORV\\\\\\{x\\} Caf\\'e9 M\\'fcller\\par\r\n"
                     "\\}\\{\\\\rtf1\\\\b evil\\}\\par\r\n"
                     "\\\\\\\\\\}\\par\r\n"
                     "\r\n"
                     "\\\\pageend\\par\r\n"
                     "}");
    // unrtf writes the 1252 bytes as they are.
    EXPECT_EQ(Unrtf(), "C:\\KORV\\{x} " + accented + "\n}{\\rtf1\\b evil}\n\\\\}\n\\pageend\n");
}

TEST_F(ReportFileTest, CancelledReportKeepsPageMarksAndClosingBrace) {
    int linesLeft = 5;
    const std::string bytes = Write([&](TReportFile& f_) {
        WriteReportParagraph(f_, "before", linesLeft);
        cancelled_ = true;
        WriteReportText(f_, "text");
        WriteReportParagraph(f_, "paragraph", linesLeft);
        WriteReportLine(f_, "line");
        WriteReportChars(f_, '_', 10);
        WriteReportBlankLines(f_, linesLeft, 3);
        WriteReportDate(f_, Date(2006, 12, 31), 'I');
        WriteReportTime(f_, Time(10, 0, 0), 's');
        WriteReportPageBreak(f_);
    });
    // Only "before" was counted, 5 to 4. Calls made after the flag is raised leave the counter
    // alone.
    EXPECT_EQ(linesLeft, 4);
    EXPECT_EQ(bytes, "{\\rtf1\r\nbefore\\par\r\n\r\n\\\\page}");
}

TEST_F(ReportFileTest, TimeStylesAndInvalidTimes) {
    // Style 's' prints seconds, 0 stops at the minutes and 'c' adds the hundredths. Hour 24 and
    // minute 60 are outside the day and print nothing at all.
    struct Case {
        TTimeRec time;
        int style;
        const char* want;
    } cases[] = {
        {Time(9, 5, 7), 's', "09:05:07"},    {Time(9, 5, 7), 0, "09:05"}, {Time(9, 5, 7, 5), 'c', "09:05:07.05"},
        {Time(23, 59, 59), 's', "23:59:59"}, {Time(24, 0, 0), 's', ""},   {Time(12, 60, 0), 's', ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Write([&](TReportFile& f) { WriteReportTime(f, c.time, c.style); }),
                  std::string("{\\rtf1\r\n") + c.want + "}")
            << c.time.hour << ":" << c.time.minute << " style " << c.style;
    }
}

TEST_F(ReportFileTest, BlankLinesOnlyForCountsOneTo127) {
    // The values stand on both sides of each limit. 128 and 255 write nothing, rather than being
    // cut down to 127.
    for (int count : {-1, 0, 1, 127, 128, 255}) {
        int linesLeft = 10;
        std::string body = Write([&](TReportFile& f) { WriteReportBlankLines(f, linesLeft, count); });
        EXPECT_EQ(linesLeft, 10);
        int want = count >= 1 && count <= 127 ? count : 0;
        std::string expected = "{\\rtf1\r\n";
        for (int i = 0; i < want; ++i)
            expected += "\\par\r\n";
        EXPECT_EQ(body, expected + "}") << "count " << count;
    }
}

TEST_F(ReportFileTest, EachReportReplacesTheOperatorsFileWhole) {
    int linesLeft = 0;
    Write([&](TReportFile& f) { WriteReportParagraph(f, "a long first report", linesLeft); });
    // Whoever holds the first report (a viewer) keeps reading it after the next one is written.
    const int held = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_EQ(Write([](TReportFile&) {}), "{\\rtf1\r\n}");
    char first[64] = {};
    // The descriptor was opened before the second report. It still reads the first text because
    // the new report took over the name and did not overwrite the old file's contents.
    const ssize_t n = ::pread(held, first, sizeof first, 0);
    // A failed read returns -1. Clamped to 0 it gives an empty string and a clear mismatch, not a
    // huge length.
    EXPECT_EQ(std::string(first, static_cast<size_t>(std::max<ssize_t>(n, 0))),
              "{\\rtf1\r\na long first report\\par\r\n}");
    ::close(held);
    // Nothing is left beside the report.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_ + "/KORV"))
        if (e.path().filename().string().rfind("7IOREP", 0) == 0)
            names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"7IOREP.RTF"});
}

TEST_F(ReportFileTest, FailureIsReportedAndTheFileIsNotMade) {
    // With its folder gone the report has nowhere to be created, so the writer must hand back the
    // error code.
    std::filesystem::remove_all(root_ + "/KORV");
    EXPECT_EQ(WriteReportFile(
                  session_, cancelled_,
                  [](TReportFile& f) {
                      int linesLeft = 0;
                      WriteReportParagraph(f, "nowhere", linesLeft);
                  },
                  &path_),
              3); // the path is not found, never success
    EXPECT_FALSE(std::filesystem::exists(path_));
}

} // namespace
} // namespace korv
