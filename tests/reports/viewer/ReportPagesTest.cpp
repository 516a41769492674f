// A report read a part at a time shows, prints and writes back exactly what the whole file read at
// once gives, wherever the parts are cut.
#include "reports/viewer/ReportPages.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fstream>

namespace korv::reports {
namespace {

class ReportPagesTest : public test::TempDataRoot {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = root_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

QStringList AllLines(TPagedReport& r) {
    QStringList lines;
    EXPECT_TRUE(r.Lines(0, r.lineCount(), &lines).ok());
    return lines;
}

TEST_F(ReportPagesTest, EveryCutGivesTheWholeFilesLinesAndBytes) {
    std::string big = "{\\rtf1\r\n";
    for (int i = 0; i < 300; ++i)
        big += "Line " + std::to_string(i) + "\t\\{x\\}\\'e9\\par\r\n" + (i % 50 == 49 ? "\\\\page" : "");
    big += "}";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"report writer", big},
        {"header groups and a page mark",
         "{\\rtf1{\\fonttbl{\\f0 Courier;}}{\\*\\generator x\\par\r\n}\r\nA\\par\r\n\\\\pageB\\par\r\nC\\par\r\n}"},
        {"unicode passes over a paragraph mark",
         "{\\rtf1\r\nx\\u233\\par\r\ny\\par\r\n\\uc2 z\\u8364 ab\\par\r\nw\\par\r\n}"},
        {"line breaks inside paragraphs", "{\\rtf1\r\na\\line b\\par\r\nc\\line\\line d\\par\r\n}"},
        {"no final paragraph mark", "{\\rtf1\r\na\\par\r\nb\\par\r\ntail}"},
        {"nested group around marks", "{\\rtf1\r\n{\\b a\\par\r\nb\\par\r\n}c\\par\r\nd\\par\r\n}"},
        {"plain text", "one\r\ntwo\nthree\r\n\r\nfour"},
        {"plain text ending in a line end", "one\ntwo\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const std::string path = Write("r.rtf", c.bytes);
        const TReportDocument whole = ReadRtfReport(c.bytes, 1252);
        const QStringList wholeLines = ReportLines(whole);
        for (const uint64_t partBytes : {uint64_t{1}, uint64_t{7}, uint64_t{64}, uint64_t{1} << 30}) {
            const std::string what = std::string(c.name) + ", parts of " + std::to_string(partBytes);
            std::shared_ptr<TPagedReport> r;
            ASSERT_TRUE(TPagedReport::Open(path, 1252, &r, kMaxPagedReportBytes, partBytes).ok()) << what;
            EXPECT_EQ(r->lineCount(), wholeLines.size()) << what;
            EXPECT_EQ(AllLines(*r), wholeLines) << what;
            int columns = 0;
            for (const QString& l : wholeLines)
                columns = std::max(columns, LineColumns(l));
            EXPECT_EQ(r->columns(), columns) << what;

            std::string written;
            ASSERT_TRUE(r->WriteRtf([&](std::string_view piece) {
                             written += piece;
                             return Status::OK();
                         }).ok())
                << what;
            EXPECT_EQ(written, WriteRtfReport(whole, 1252)) << what;

            QStringList walked;
            int lasts = 0;
            ASSERT_TRUE(r->ForEachLine([&](const QString& line, bool last) {
                             walked.append(line);
                             lasts += last ? 1 : 0;
                             EXPECT_EQ(last, walked.size() == wholeLines.size()) << what;
                             return Status::OK();
                         }).ok())
                << what;
            EXPECT_EQ(walked, wholeLines) << what;
            EXPECT_EQ(lasts, 1) << what;

            // Lines from the middle, across parts, and past the end.
            QStringList some;
            ASSERT_TRUE(r->Lines(wholeLines.size() / 2, 5, &some).ok()) << what;
            EXPECT_EQ(some, wholeLines.mid(wholeLines.size() / 2, 5)) << what;
            ASSERT_TRUE(r->Lines(wholeLines.size() + 3, 5, &some).ok()) << what;
            EXPECT_TRUE(some.isEmpty()) << what;
        }
    }
    // The report writer's own file comes back byte for byte.
    std::shared_ptr<TPagedReport> r;
    ASSERT_TRUE(TPagedReport::Open(Write("b.rtf", big), 1252, &r, kMaxPagedReportBytes, 100).ok());
    std::string written;
    ASSERT_TRUE(r->WriteRtf([&](std::string_view piece) {
                     written += piece;
                     return Status::OK();
                 }).ok());
    EXPECT_EQ(written, big);
}

TEST_F(ReportPagesTest, WhatCannotBeShownIsRefusedWithItsName) {
    const std::string path = Write("r.rtf", std::string(5000, 'x'));
    std::shared_ptr<TPagedReport> r;
    const struct {
        const char* name;
        std::string path;
        uint64_t maxBytes;
    } cases[] = {
        {"missing", root_ + "/none.rtf", kMaxPagedReportBytes},
        {"a folder", root_, kMaxPagedReportBytes},
        {"over the bound", path, 4096},
    };
    for (const auto& c : cases) {
        const Status s = TPagedReport::Open(c.path, 1252, &r, c.maxBytes);
        EXPECT_FALSE(s.ok()) << c.name;
        EXPECT_NE(s.message().find(c.path), std::string::npos) << c.name << ": " << s.message();
    }
    ASSERT_TRUE(TPagedReport::Open(path, 1252, &r, 5000).ok());
    EXPECT_EQ(r->lineCount(), 1);
}

} // namespace
} // namespace korv::reports
