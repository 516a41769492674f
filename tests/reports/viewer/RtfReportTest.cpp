// The report file read and written back: the report writer's files come back byte for byte, and
// the rich text the viewer reads gives the lines an operator must see.
#include "reports/viewer/RtfReport.h"
#include "store/base/CodePage.h"
#include "store/events/ReportFile.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>

namespace korv::reports {
namespace {

// Drives ReadRtfReport and WriteRtfReport against each other and against fixed text, then
// LoadReportFile against files on disk. Some tests let the report functions fill a file, read its
// bytes into a TReportDocument and compare its lines or write it out again; others start from rich
// text or a document built by hand. Where lines are compared, ReportLines splits the document and
// this helper puts brackets round each line, so an empty line shows as [] and cannot vanish from a
// comparison. The table rows are checked with EXPECT, so a failing row prints its name and the
// later rows still run.
std::string Lines(const QStringList& lines) {
    std::string out;
    for (const QString& l : lines)
        out += "[" + l.toStdString() + "]";
    return out;
}

// The input comes from the report functions themselves and not from stored byte strings, so a
// change in what they write reaches these tests at once.
class WriterRoundTrip : public test::TempDataRoot {
protected:
    // The bytes the report writer makes of `write`'s calls.
    std::string Written(const std::function<void(TReportFile&)>& write, bool cancelAfter = false) {
        // Every call writes to this one path. The bytes are returned by value, so a result stays
        // valid when the next call writes the file again.
        const std::string path = root_ + "/report.rtf";
        std::atomic<bool> cancelled{false};
        EXPECT_EQ(WriteReportFileAt(path, cancelled,
                                    [&](TReportFile& f) {
                                        write(f);
                                        if (cancelAfter) {
                                            // The flag goes up inside the callback, after write's
                                            // own calls, so the file already has content when the
                                            // cancel comes. A flag set before WriteReportFileAt
                                            // would test a report cancelled from its start. The
                                            // expected result is 0 in both cases.
                                            cancelled = true;
                                            int left = 0;
                                            WriteReportParagraph(f, "never written", left);
                                        }
                                    }),
                  0);
        return test::ReadFileBytes(path);
    }
};

// write(read(x)) == x for the files the report writer makes: paragraphs, page marks, blank lines,
// plain lines, repeated characters, escapes, code-page bytes and tabs.
TEST_F(WriterRoundTrip, TheWritersFilesComeBackByteForByte) {
    struct Case {
        const char* name;
        std::function<void(TReportFile&)> write;
        // The default lets the rows that are not cancelled leave this value out.
        bool cancel = false;
    };
    const std::vector<Case> cases = {
        {"empty report", [](TReportFile&) {}},
        {"history-like pages",
         [](TReportFile& f) {
             int left = 60;
             WriteReportBlankLines(f, left, 2);
             WriteReportParagraph(f, "                          CENTRALE DE SURVEILLANCE", left);
             WriteReportText(f, "Date: ");
             WriteReportDate(f, TDateRec{2006, 12, 31, 0}, 'I');
             WriteReportBlankLines(f, left, 1);
             WriteReportChars(f, '-', 79);
             WriteReportBlankLines(f, left, 1);
             for (int i = 0; i < 5; ++i)
                 WriteReportParagraph(
                     f, "2006/12/31 23:59:0" + std::to_string(i) + "  1234  E130 Cambriolage zone " + std::to_string(i),
                     left);
             WriteReportPageBreak(f);
             WriteReportParagraph(f, "page two", left);
             WriteReportPageBreak(f);
         }},
        {"escapes and station bytes",
         [](TReportFile& f) {
             int left = 0;
             // A hex escape in a C++ string takes every hex digit that follows it. Here each one
             // is followed by a blank or a t, which ends it; a letter from a to f or a digit
             // placed straight after \xE9 would change the byte.
             WriteReportParagraph(f, "C:\\KORV\\{x} \xE9t\xE9 caf\xE9 \x80 100%", left);
             WriteReportParagraph(f, "tab\there", left);
             WriteReportParagraph(f, "", left);
             // In rich text a digit straight after \par would be read as its parameter, and one
             // blank after it would be taken as its end. This paragraph and the next one begin
             // with just those characters, so they show whether the text stays apart from the mark
             // before it.
             WriteReportParagraph(f, "9 starts with a digit", left);
             WriteReportParagraph(f, " starts with a blank", left);
         }},
        {"plain lines and a closing page mark",
         [](TReportFile& f) {
             WriteReportLine(f, "line one");
             WriteReportLine(f, "line two");
             WriteReportText(f, " 1234");
             WriteReportChars(f, ' ', 40);
             WriteReportTime(f, TTimeRec{9, 5, 7, 0}, 's');
             WriteReportPageBreak(f);
         }},
        {"cancelled report",
         [](TReportFile& f) {
             int left = 0;
             WriteReportParagraph(f, "before the cancel", left);
         },
         true},
    };
    for (const Case& c : cases) {
        const std::string x = Written(c.write, c.cancel);
        // The code page must be the same for reading and for writing back. With two different
        // ones, a byte such as E9 would become a character that is written in another form, and
        // the comparison would fail.
        const TReportDocument doc = ReadRtfReport(x, 1252);
        EXPECT_EQ(WriteRtfReport(doc, 1252), x) << c.name;
    }
}

// Three paragraphs and two page marks give four lines, as only the paragraphs end a line. The
// first mark joins "second page"; the second has no paragraph after it and stands as the last
// line, so no empty line follows.
TEST_F(WriterRoundTrip, AHistoryLikeReportShowsOneLinePerParagraphAndItsPageMarks) {
    const std::string x = Written([](TReportFile& f) {
        int left = 0;
        WriteReportParagraph(f, "Title", left);
        WriteReportParagraph(f, "caf\xE9 {1}", left);
        WriteReportPageBreak(f);
        WriteReportParagraph(f, "second page", left);
        WriteReportPageBreak(f);
    });
    const QStringList lines = ReportLines(ReadRtfReport(x, 1252));
    // The page mark begins the paragraph written after it; the last one is a line of its own.
    EXPECT_EQ(Lines(lines), "[Title][café {1}][\\pagesecond page][\\page]");
}

// Rich text as other programs write it: what the operator sees of each subset case.
TEST(RtfReport, TheSubsetReadsAsTheOperatorMustSeeIt) {
    struct Case {
        const char* name;
        std::string rtf;
        // Decides what a \'hh byte means: E9 is é in 1252 but й in 1251, and in 932 the bytes 82
        // and A0 make one character together.
        int codePage;
        std::string lines; // UTF-8, each line in brackets
    };
    const std::vector<Case> cases = {
        {"escaped backslash and braces", R"({\rtf1 a\\b\{c\}\par})", 1252, "[a\\b{c}][]"},
        {"code-page byte 1252", R"({\rtf1 caf\'e9\'E9})", 1252, "[caféé]"},
        {"code-page byte 1251", R"({\rtf1 \'e9})", 1251, "[й]"},
        {"double-byte pair 932", R"({\rtf1 \'82\'a0x})", 932, "[あx]"},
        {"unicode with its fallback", R"({\rtf1 \u8364?5})", 1252, "[€5]"},
        {"unicode fallback as a byte", R"({\rtf1 \u233\'e9!})", 1252, "[é!]"},
        {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", 1252, "[😀]"},
        {"uc per group", R"({\rtf1 {\uc2\u8364xy}\u8364?z})", 1252, "[€€z]"},
        {"uc0", R"({\rtf1\uc0\u8364 x})", 1252, "[€x]"},
        {"font and colour tables skipped",
         R"({\rtf1\ansi{\fonttbl{\f0\fmodern Courier New;}}{\colortbl;\red0\green0\blue0;}\f0\fs20 text\par})", 1252,
         "[text][]"},
        {"unknown destination skipped", R"({\rtf1{\*\generator Riched20;}{\*\mystery {inner} words}kept})", 1252,
         "[kept]"},
        {"formatting group kept", R"({\rtf1 {\b bold} and {\i italic}})", 1252, "[bold and italic]"},
        {"line and tab", R"({\rtf1 a\line b\tab c\par d})", 1252, "[a][b\tc][d]"},
        {"no-break space and soft hyphen", R"({\rtf1 a\~b\-c})", 1252, "[a\u00A0bc]"},
        {"backslash before a line end is a paragraph", "{\\rtf1 a\\\r\nb}", 1252, "[a][b]"},
        {"line ends are no text", "{\\rtf1\r\nab\r\ncd\\par\r\n}", 1252, "[abcd][]"},
        {"the blank after a word is its end", R"({\rtf1 \par  x})", 1252, "[][ x]"},
        {"text after the document ignored", R"({\rtf1 a}b\par c)", 1252, "[a]"},
        {"cut short", R"({\rtf1 abc\)", 1252, "[abc]"},
        {"bad hex ignored", R"({\rtf1 a\'zzb})", 1252, "[azzb]"},
        {"page mark text", "{\\rtf1 end\\par\r\n\r\n\\\\page}", 1252, "[end][\\page]"},
        {"plain text file", "first\r\nsecond\nthird", 1252, "[first][second][third]"},
        {"plain text in the code page", "caf\xE9\r\n", 1252, "[café][]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lines(ReportLines(ReadRtfReport(c.rtf, c.codePage))), c.lines) << c.name;
    }
}

// What the viewer saves reads back as the same lines, whatever the text begins with and whether the
// code page has its characters.
TEST(RtfReport, SavedDocumentsReadBackTheSame) {
    struct Case {
        const char* name;
        std::vector<QString> paragraphs;
        int codePage;
    };
    const std::vector<Case> cases = {
        {"digits, blanks and minus after a paragraph mark", {"1 item", " blank", "-5", "x"}, 1252},
        {"characters the code page lacks", {QString::fromUtf8("Ω ok € 😀 ☃"), "a\\b{c}"}, 1252},
        {"tabs and line breaks", {"a\tb", "c\vd"}, 1252},
        {"double-byte text", {QString::fromUtf8("あいう abc"), QString::fromUtf8("漢字")}, 932},
        {"cyrillic", {QString::fromUtf8("Пожар зона 3")}, 1251},
    };
    for (const Case& c : cases) {
        TReportDocument doc;
        // The empty second field gives the writer no line end to place, so nothing from the source
        // separates \par from the next text. Written as \par1 or \par-5, the start of that text
        // would be read as a parameter, and the blank of " blank" would be lost as the end of the
        // word.
        for (const QString& p : c.paragraphs)
            doc.paragraphs.push_back({p, {}, true});
        // Reading gives an empty paragraph after the last \par. The document needs the same one,
        // or its lines would be one fewer than those read back.
        doc.paragraphs.push_back({});
        const std::string bytes = WriteRtfReport(doc, c.codePage);
        EXPECT_EQ(Lines(ReportLines(ReadRtfReport(bytes, c.codePage))), Lines(ReportLines(doc)))
            << c.name << ": " << bytes;
    }
}

// Ω has no byte in 1252 and is written as its number 937 with ? as the fallback, while € and é do
// have bytes, 80 and E9. The {0} asks for a line end before the first character, which gives the
// \r\n after \rtf1; the last paragraph has none, so the brace follows \par directly.
TEST(RtfReport, CharactersTheCodePageLacksAreWrittenAsUnicode) {
    TReportDocument doc;
    doc.paragraphs.push_back({QString::fromUtf8("Ω€é"), {0}, true});
    doc.paragraphs.push_back({});
    EXPECT_EQ(WriteRtfReport(doc, 1252), "{\\rtf1\r\n\\u937?\\'80\\'e9\\par}");
}

class LoadReport : public test::TempDataRoot {};

TEST_F(LoadReport, AReportLargerThanTheBoundIsRefusedUnread) {
    const std::string path = root_ + "/big.rtf";
    // The file has 8 + 5000 + 7 = 5015 bytes, between the two bounds used below. The stream is a
    // temporary, so it is closed, and its bytes are written, before the load begins.
    std::ofstream(path, std::ios::binary) << "{\\rtf1\r\n" << std::string(5000, 'x') << "\\par\r\n}";
    TReportDocument doc;
    // Stands for a report already on show, so that a load which clears or fills the document
    // before it refuses is noticed.
    doc.paragraphs.push_back({"previous", {}, false});
    const Status s = LoadReportFile(path, 1252, &doc, 4096);
    EXPECT_TRUE(s.IsRefused()) << s.ToString();
    EXPECT_NE(s.message().find("too large"), std::string::npos) << s.message();
    EXPECT_EQ(Lines(ReportLines(doc)), "[previous]") << "the shown report stays";

    EXPECT_TRUE(LoadReportFile(path, 1252, &doc, 8192).ok());
    // The long line and the empty one after \par. A third line would mean that "previous" was kept
    // and the new report added to it.
    EXPECT_EQ(ReportLines(doc).size(), 2);
}

// A missing file must give the NotFound status and name the file. For a folder only failure is
// required, not a certain kind of status.
TEST_F(LoadReport, FilesThatCannotBeReadSayWhy) {
    TReportDocument doc;
    const Status missing = LoadReportFile(root_ + "/none.rtf", 1252, &doc);
    EXPECT_TRUE(missing.IsNotFound()) << missing.ToString();
    EXPECT_NE(missing.message().find("none.rtf"), std::string::npos);
    EXPECT_FALSE(LoadReportFile(root_, 1252, &doc).ok()) << "a folder is no report";
}

} // namespace
} // namespace korv::reports
