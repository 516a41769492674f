// A report read a part at a time shows, prints and writes back exactly what the whole file read at
// once gives, wherever the parts are cut.
#include "reports/viewer/ReportPages.h"
#include "reports/viewer/MailReportFile.h"
#include "tests/util/ReportIndexGate.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    // `markEnds`: the file ends right after a paragraph mark (or a line end), so the empty line the
    // reader shows after it is no line of the report: the report's lines, walked for a print, end
    // before it.
    const struct {
        const char* name;
        std::string bytes;
        bool markEnds;
    } cases[] = {
        {"report writer", big, false},
        {"header groups and a page mark",
         "{\\rtf1{\\fonttbl{\\f0 Courier;}}{\\*\\generator x\\par\r\n}\r\nA\\par\r\n\\\\pageB\\par\r\nC\\par\r\n}",
         true},
        {"unicode passes over a paragraph mark",
         "{\\rtf1\r\nx\\u233\\par\r\ny\\par\r\n\\uc2 z\\u8364 ab\\par\r\nw\\par\r\n}", true},
        {"line breaks inside paragraphs", "{\\rtf1\r\na\\line b\\par\r\nc\\line\\line d\\par\r\n}", true},
        {"no final paragraph mark", "{\\rtf1\r\na\\par\r\nb\\par\r\ntail}", false},
        {"nested group around marks", "{\\rtf1\r\n{\\b a\\par\r\nb\\par\r\n}c\\par\r\nd\\par\r\n}", true},
        {"plain text", "one\r\ntwo\nthree\r\n\r\nfour", false},
        {"plain text ending in a line end", "one\ntwo\n", true},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        const std::string path = Write("r.rtf", c.bytes);
        const TReportDocument whole = ReadRtfReport(c.bytes, 1252);
        const QStringList wholeLines = ReportLines(whole);
        for (const uint64_t partBytes : {uint64_t{1}, uint64_t{7}, uint64_t{64}, uint64_t{1} << 30}) {
            const std::string what = std::string(c.name) + ", parts of " + std::to_string(partBytes);
            std::shared_ptr<TPagedReport> r;
            ASSERT_TRUE(TPagedReport::Open(path, 1252, &r, kMaxPagedReportBytes, partBytes).ok()) << what;
            ASSERT_TRUE(r->WaitIndexed().ok()) << what;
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

            const QStringList reportLines = c.markEnds ? wholeLines.first(wholeLines.size() - 1) : wholeLines;
            ASSERT_TRUE(!c.markEnds || wholeLines.last().isEmpty()) << what;
            QStringList walked;
            int lasts = 0;
            ASSERT_TRUE(r->ForEachLine([&](const QString& line, bool last) {
                             walked.append(line);
                             lasts += last ? 1 : 0;
                             EXPECT_EQ(last, walked.size() == reportLines.size()) << what;
                             return Status::OK();
                         }).ok())
                << what;
            EXPECT_EQ(walked, reportLines) << what;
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

// A report of many parts: Open returns with its first lines while the rest is still read, those
// lines are shown, and once read every line is there; Save and E-mail meanwhile give the file's own
// bytes, and a copy stopped between blocks leaves the file that was there.
TEST_F(ReportPagesTest, ABigReportShowsItsFirstLinesWhileTheRestIsRead) {
    // Not in the writer's own form (a font table, a group): a copy of the bytes, not a rewrite.
    std::string bytes = "{\\rtf1{\\fonttbl{\\f0 Courier;}}\r\n";
    for (int i = 0; i < 4000; ++i)
        bytes += "Line " + std::to_string(i) + " {\\b bold}\\par\r\n" + (i % 60 == 59 ? "\\\\page" : "");
    bytes += "}";
    const std::string path = Write("big.rtf", bytes);
    const QStringList wholeLines = ReportLines(ReadRtfReport(bytes, 1252));

    std::shared_ptr<TPagedReport> r;
    // After the report: its end opens the index before the report is destroyed.
    test::IndexGate gate;
    // Parts of about 64 bytes: thousands of parts, more than the index has threads to hold.
    ASSERT_TRUE(TPagedReport::Open(path, 1252, &r, kMaxPagedReportBytes, 64, gate.Step()).ok());
    EXPECT_FALSE(r->indexed()) << "the open waited for the whole index";
    const int64_t known = r->lineCount();
    ASSERT_GT(known, 0);
    ASSERT_LT(known, wholeLines.size());
    QStringList first;
    ASSERT_TRUE(r->Lines(0, 100, &first).ok());
    EXPECT_EQ(first, wholeLines.mid(0, first.size()));
    EXPECT_EQ(first.size(), std::min<int64_t>(known, 100));

    // Save and the e-mail's file while the index is held: the file's bytes, whole.
    const std::string saved = root_ + "/saved.rtf";
    ASSERT_TRUE(ReplaceWithRtf(*r, saved, "save").ok());
    EXPECT_EQ(test::ReadFileBytes(saved), bytes);
    TMailReportFile mail(root_ + "/KvReport.Rtf");
    ASSERT_TRUE(mail.Write(*r).ok());
    EXPECT_EQ(test::ReadFileBytes(mail.path()), bytes);
    // Stopped (Cancel): the file there stays, and nothing is left beside it.
    std::ofstream(saved, std::ios::binary | std::ios::trunc) << "old";
    const auto fileCount = [this] {
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(root_))
            ++files;
        return files;
    };
    const size_t before = fileCount();
    const Status stopped =
        ReplaceWithRtf(*r, saved, "save", [](int64_t, int64_t) { return Status::Refused("cancelled"); });
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(test::ReadFileBytes(saved), "old");
    EXPECT_EQ(fileCount(), before);

    gate.Open();
    ASSERT_TRUE(r->WaitIndexed().ok());
    EXPECT_TRUE(r->indexed());
    EXPECT_EQ(r->lineCount(), wholeLines.size());
    EXPECT_EQ(AllLines(*r), wholeLines);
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
