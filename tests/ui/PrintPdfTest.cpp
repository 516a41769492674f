// Pages of the event printer drawn by the Qt output into PDF files and read back with pdftotext:
// 85-line event pages, the service ticket on Letter paper, the store driver's print test, its pages
// handed to the system's spooler, and the spool shared by several processes.
#include "store/config/Security.h"
#include "store/config/StationSettings.h"
#include "store/events/EventPrinter.h"
#include "store/text/LangueTable.h"
#include "tests/util/TempDataRoot.h"
#include "ui/QtPrinterOutput.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Text of a PDF by pdftotext -layout; pages end with a form feed.
std::string PdfText(const std::string& pdf) {
    // A function that returns a value cannot use ASSERT, so a missing tool is recorded as a
    // failure and an empty text goes back; the caller's page count then fails too.
    std::string tool = test::FindOnPath("pdftotext");
    if (tool.empty()) {
        ADD_FAILURE() << "pdftotext is missing (poppler-utils; scripts/install-deps installs it)";
        return {};
    }
    test::RunResult r = test::RunProgram(tool, {"-layout", pdf, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// A page is taken only at its form feed, so "a\fb\f" gives two pages, and text after the last form
// feed is left out.
std::vector<std::string> Pages(const std::string& text) {
    std::vector<std::string> pages;
    std::string cur;
    for (char c : text) {
        if (c == '\f') {
            pages.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    return pages;
}

// Only blanks at the end are cut; the indent that -layout gives a line stays. A line of blanks
// alone counts as empty and is dropped, so indexes into the result count printed lines, not rows
// of the sheet.
std::vector<std::string> NonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) {
        while (!l.empty() && l.back() == ' ')
            l.pop_back();
        if (!l.empty())
            lines.push_back(l);
    }
    return lines;
}

// The account and text of an event line, blanks between words made single.
std::string AfterDateAndTime(const std::string& line) {
    // The first two words are skipped and the rest joined by one blank: "d t  100   E130 x"
    // becomes "100 E130 x". A line read from a PDF and one formatted directly can then be
    // compared, although pdftotext may widen the gaps.
    std::stringstream in(line);
    std::string word, out;
    for (int i = 0; in >> word; ++i)
        if (i >= 2)
            out += (out.empty() ? "" : " ") + word;
    return out;
}

std::string PdfInfo(const std::string& pdf) {
    std::string tool = test::FindOnPath("pdfinfo");
    if (tool.empty()) {
        ADD_FAILURE() << "pdfinfo is missing (poppler-utils)";
        return {};
    }
    return test::RunProgram(tool, {pdf}).out;
}

// The number is in both the account and the text while date and time stay fixed, so a test can
// build the same event again from its number and compare. ClearEvent comes first to give the
// fields not set here a defined value.
TEventRecord Event(int n) {
    TEventRecord e;
    ClearEvent(e);
    e.account = std::to_string(n);
    e.text = "E130 Burglary zone " + std::to_string(n);
    e.date = {2006, 12, 31, 0};
    e.time = {23, 59, 7, 0};
    return e;
}

// Each test gets its own output that writes PDF files below the temporary data root. Tests set the
// printer numbers in settings_, spool or print through Printing(), then collect the files with
// Printed().
class PrintPdfTest : public test::TempDataRoot {
protected:
    static void SetUpTestSuite() {
        // The pages need fonts, not a screen.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Qt allows one application object per process, and another suite may have made it
        // already. The object keeps using argc and argv, so they are static, and it is not
        // deleted. The platform variable has to be set before this point, as the constructor reads
        // it.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "ui_tests";
            static char* argv[] = {arg0, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
    // The base class goes first because the PDF folder is built from root_. TearDown runs the
    // other way round: the output is destroyed while the data root is still there.
    void SetUp() override {
        TempDataRoot::SetUp();
        pdfDir_ = root_ + "/pdf";
        output_ = std::make_unique<ui::QtPrinterOutput>(pdfDir_);
        LoadLangueAng();
    }
    void TearDown() override {
        output_.reset();
        TempDataRoot::TearDown();
    }
    // Pages are printed in the background, so this waits up to 30 seconds before it looks at
    // results. Each printing error becomes a test failure here. The list covers all files since
    // the output was made, not just those since the last call.
    std::vector<std::string> Printed() {
        EXPECT_TRUE(output_->WaitIdle(30000));
        for (const auto& e : output_->TakeErrors())
            ADD_FAILURE() << e.ToString();
        return output_->WrittenFiles();
    }

    std::string pdfDir_;
    // Built anew on each call, so a test must put its printer number into settings_ before it
    // calls this.
    TPrinting Printing() { return {output_.get(), settings_, cancelled_}; }

    std::unique_ptr<ui::QtPrinterOutput> output_;
    TStationSettings settings_;
    std::atomic<bool> cancelled_{false};
    Session session_;
};

// A page is printed when 85 lines have gathered. Of the first 90 events 85 print and 5 wait; with
// the next 85 those make 90 again, so a second page prints and events 171 to 175 stay in the
// spool.
TEST_F(PrintPdfTest, EventLinesPrintIn85LinePages) {
    settings_.AlarmPrinter = 2;
    for (int i = 1; i <= 90; ++i)
        ASSERT_TRUE(SpoolEventLine(Printing(), Event(i)).ok());
    auto files = Printed();
    // Lines 86..90 wait in the spool for the next page.
    ASSERT_EQ(files.size(), 1u);
    for (int i = 91; i <= 175; ++i)
        ASSERT_TRUE(SpoolEventLine(Printing(), Event(i)).ok());
    files = Printed();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(fs::path(files[0]).filename(), "events-p2-0001.pdf");
    EXPECT_EQ(fs::path(files[1]).filename(), "events-p2-0002.pdf");

    // The counter runs on across the files, so the second page has to begin with event 86 and no
    // event may be missing between the two.
    int next = 1;
    for (const auto& f : files) {
        auto pages = Pages(PdfText(f));
        ASSERT_EQ(pages.size(), 1u) << f;
        auto lines = NonEmptyLines(pages[0]);
        ASSERT_EQ(lines.size(), 85u) << f;
        for (const auto& l : lines) {
            // The comparison starts at "E130" and runs to the end of the line. Because the whole
            // text is matched, zone 18 cannot pass for zone 8.
            std::string want = FormatEventLine(Event(next++));
            // pdftotext may shift a layout by a column; the words and their order must hold.
            EXPECT_NE(l.find("2006/12/31"), std::string::npos) << l;
            EXPECT_TRUE(l.ends_with(want.substr(want.find("E130")))) << l << " / " << want;
        }
    }
    std::vector<TEventRecord> waiting;
    ASSERT_TRUE(ReadEventSpool(&waiting));
    EXPECT_EQ(waiting.size(), 5u);
}

TEST_F(PrintPdfTest, ServiceTicketHoldsAccountTextAndComments) {
    settings_.WorkOrderPrinter = 1;
    session_.op.Number = 4;
    TClientRecord client;
    ClearClient(client);
    client.Account = "5A21";
    client.ClientName = "Caf\xE9 du Nord"; // station bytes, 1252
    client.GroupSlots.SetSlot(0, "NORTH");
    TCommentBlock comment;
    ClearComment(comment);
    comment.lines[0] = "Window broken at back door";
    // The literal is split because a hex escape takes every hex digit that follows: "\xE9e" would
    // be read as one escape that is too large for a char.
    comment.lines[1] = "Fen\xEAtre cass\xE9"
                       "e";
    comment.lines[3] = "Police called";
    bool printed = false;
    ASSERT_TRUE(PrintAlarmSheet(Printing(), session_, "E130 Burglary zone 3", comment, client, {14, 5, 9, 0},
                                {2006, 12, 31, 0}, "Alarmtech Inc.", &printed)
                    .ok());
    EXPECT_TRUE(printed);
    auto files = Printed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).filename(), "ticket-p1-0001.pdf");
    // Letter paper is 8.5 by 11 inches; at 72 points to the inch that makes 612 by 792.
    EXPECT_NE(PdfInfo(files[0]).find("612 x 792 pts (letter)"), std::string::npos);
    std::string text = PdfText(files[0]);
    EXPECT_EQ(Pages(text).size(), 1u) << text;
    // The record holds Windows-1252 bytes, but pdftotext gives UTF-8, so the accented texts are
    // expected in their UTF-8 form. Each text is looked for anywhere on the page; their order is
    // not checked.
    for (const char* want :
         {"Work order", "Account : 5A21", "Date : 2006/12/31", "Time : 14:05:09", "Caf\xC3\xA9 du Nord",
          "Code : E130 Burglary zone 3", "(Operator 4)", "Window broken at back door",
          "Fen\xC3\xAAtre cass\xC3\xA9"
          "e",
          "Police called", "NORTH,", "Signature : ___"})
        EXPECT_NE(text.find(want), std::string::npos) << "missing: " << want << "\n" << text;
}

TEST_F(PrintPdfTest, PrintTestVerbWritesAPageOfSampleLines) {
    auto r = test::RunProgram(test::ToolPath("korvstore"), {"--data-root", root_, "print-test", "--printer", "3"},
                              {"KORV_PRINT_TO_PDF_DIR=" + pdfDir_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string file = pdfDir_ + "/test-p3-0001.pdf";
    // The path must be the whole output, with nothing before or after it.
    EXPECT_EQ(r.out, file + "\n");
    auto pages = Pages(PdfText(file));
    ASSERT_EQ(pages.size(), 1u);
    auto lines = NonEmptyLines(pages[0]);
    ASSERT_EQ(lines.size(), 85u);
    // Index 6 is the seventh line, which carries the number 7. This holds because all 85 lines
    // have text and none was dropped as empty.
    EXPECT_NE(lines[6].find("Porte d'entr\xC3\xA9"
                            "e ouverte #7"),
              std::string::npos)
        << lines[6];

    // Without a PDF folder or an alarm printer there is nothing to print on.
    auto none = test::RunProgram(test::ToolPath("korvstore"), {"--data-root", root_, "print-test"},
                                 {"KORV_STATION_DIR=" + root_ + "/station"});
    // The command line itself is well formed, so this is exit code 1 for a refusal and not the 2
    // of a usage error.
    EXPECT_EQ(none.exitCode, 1);
}

TEST_F(PrintPdfTest, PrinterBeyondTheListIsReported) {
    ui::QtPrinterOutput real{std::string()}; // the system's printers
    TPrintPage page;
    page.printerIndex = 254;
    page.lines.push_back({{{"x", 7}}});
    // Handing over the page succeeds even though the printer does not exist. The failure is found
    // later, in the background, and is fetched with TakeErrors once the output is idle.
    // printerIndex counts from 0 and the message from 1, hence 254 here and 255 below.
    ASSERT_TRUE(real.PrintPage(page).ok());
    ASSERT_TRUE(real.WaitIdle(30000));
    auto errors = real.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message().find("printer 255 is not installed"), std::string::npos) << errors[0].ToString();
}

// korvstore prints without QtPrintSupport: the page goes as a PDF document to the spooler's lp, for
// the printer at its position of lpstat's list in the order the printer dialogs give it.
TEST_F(PrintPdfTest, StoreDriverHandsPagesToTheSpooler) {
    const std::string bin = root_ + "/bin", spool = root_ + "/spool", tmp = root_ + "/tmp";
    for (const auto& d : {bin, spool, tmp})
        fs::create_directories(d);
    // The temporary stream is closed at the end of its statement, so the script is complete on
    // disk before it is made executable and run.
    const auto script = [&](const std::string& name, const std::string& body) {
        std::ofstream(bin + "/" + name) << "#!/bin/sh\n" << body;
        fs::permissions(bin + "/" + name, fs::perms::owner_all);
    };
    // Four names, an empty line and no useful order. The driver must skip the empty line and sort
    // the names: Alpha 1, beta 2, beta/draft 3, zeta 4. A name with a slash has to stay whole.
    script("lpstat", "printf 'zeta\\nAlpha\\n\\nbeta/draft\\nbeta\\n'\n");
    // Stands in for the spooler's command. It writes its arguments one to a line, then the empty
    // loop leaves the last of them, the document's path, in "last". The document is copied at once
    // because the driver must not leave its own file behind.
    script("lp", "[ -n \"$LP_FAILS\" ] && { echo 'lp: Unable to print' >&2; exit 1; }\n"
                 "printf '%s\\n' \"$@\" > \"$SPOOL/args\"\n"
                 "for last; do :; done\n"
                 "cp \"$last\" \"$SPOOL/job.pdf\"\n");
    // The scripts' folder comes first on PATH so that they are found before the system's commands;
    // the rest stays for the tools they call, such as cp. TMPDIR points to a folder of the test,
    // where a document left behind can be seen.
    const std::vector<std::string> env = {"PATH=" + bin + ":" + std::getenv("PATH"), "SPOOL=" + spool, "TMPDIR=" + tmp};

    struct Case {
        int printer;
        bool lpFails;
        std::string printerName; // empty: refused with `error`
        std::string error;
    } const cases[] = {
        {3, false, "beta/draft", ""},
        {1, false, "Alpha", ""},
        {5, false, "", "printer 5 is not installed (4 printers)"},
        {2, true, "", "beta: lp: Unable to print"},
    };
    for (const Case& c : cases) {
        // The spool is emptied before each case; otherwise the job.pdf of an earlier success would
        // fail the check that a refused page never reaches it.
        fs::remove_all(spool);
        fs::create_directories(spool);
        std::vector<std::string> runEnv = env;
        if (c.lpFails)
            runEnv.push_back("LP_FAILS=1");
        auto r = test::RunProgram(test::ToolPath("korvstore"),
                                  {"--data-root", root_, "print-test", "--printer", std::to_string(c.printer)}, runEnv);
        // Checked before the cases part ways, so the document must be gone after a failed lp as
        // well as after a good one.
        for (const auto& e : fs::directory_iterator(tmp))
            EXPECT_NE(e.path().extension(), ".pdf") << c.printer << ": the document is left behind";
        if (c.printerName.empty()) {
            EXPECT_EQ(r.exitCode, 1) << c.printer;
            EXPECT_NE(r.err.find(c.error), std::string::npos) << c.printer << ": " << r.err;
            EXPECT_FALSE(fs::exists(spool + "/job.pdf")) << c.printer;
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << c.printer << ": " << r.err;
        std::ifstream argsFile(spool + "/args");
        std::vector<std::string> args;
        for (std::string l; std::getline(argsFile, l);)
            args.push_back(l);
        // Five fixed arguments and the document's path. The path is left out of the comparison
        // because its name is chosen by the driver. The "--" ends the options, so lp cannot take
        // the path for one.
        ASSERT_EQ(args.size(), 6u) << c.printer;
        EXPECT_EQ(std::vector<std::string>(args.begin(), args.end() - 1),
                  (std::vector<std::string>{"-d", c.printerName, "-t", "Korvane print test", "--"}));
        auto pages = Pages(PdfText(spool + "/job.pdf"));
        ASSERT_EQ(pages.size(), 1u) << c.printer;
        auto lines = NonEmptyLines(pages[0]);
        ASSERT_EQ(lines.size(), 85u) << c.printer;
        EXPECT_NE(lines[6].find("Porte d'entr\xC3\xA9"
                                "e ouverte #7"),
                  std::string::npos)
            << lines[6];
    }
}

TEST_F(PrintPdfTest, LinesBeyondTheSheetGoOnTheNextSheet) {
    TPrintPage page;
    page.kind = TPrintKind::Test;
    page.pointSize = 11;
    page.letterPaper = true;
    // About 60 lines of 11 points fit on a Letter sheet.
    for (int i = 1; i <= 150; ++i)
        page.lines.push_back({{{"line " + std::to_string(i), 11}}});
    ASSERT_TRUE(output_->PrintPage(page).ok());
    auto files = Printed();
    ASSERT_EQ(files.size(), 1u);
    auto pages = Pages(PdfText(files[0]));
    // One call gives one file, however many sheets it needs: at about 60 lines to a sheet, 150
    // lines fill two and part of a third.
    ASSERT_EQ(pages.size(), 3u);
    // The sheets are joined in order and compared as one list, so a line lost, repeated or moved
    // where one sheet ends and the next begins is noticed.
    std::vector<std::string> all;
    for (const auto& p : pages)
        for (const auto& l : NonEmptyLines(p))
            all.push_back(l);
    ASSERT_EQ(all.size(), 150u);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(all[size_t(i)], "line " + std::to_string(i + 1));
}

TEST_F(PrintPdfTest, StationsSharingTheSpoolPrintEveryLineOnce) {
    // Three programs spool at once, each as its own computer; every page is full and no line is
    // printed twice or lost.
    std::vector<std::thread> runs;
    // Sized before the threads start, so each one writes to its own element and needs no lock. The
    // loop counter is captured by value because it changes while the threads run.
    std::vector<test::RunResult> results(3);
    for (int s = 0; s < 3; ++s) {
        runs.emplace_back([&, s] {
            results[size_t(s)] =
                test::RunProgram(test::ToolPath("korvstore"),
                                 {"--data-root", root_, "--computer", "ST" + std::to_string(s), "spool",
                                  std::to_string(s + 1) + "00", "E130 from station", "--count", "60", "--printer", "1"},
                                 {"KORV_PRINT_TO_PDF_DIR=" + pdfDir_});
        });
    }
    // All threads are joined before the first assertion. An ASSERT that returned earlier would
    // destroy a running std::thread, which ends the whole program.
    for (auto& t : runs)
        t.join();
    for (const auto& r : results)
        ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(pdfDir_))
        files.push_back(e.path().string());
    // Three times 60 is 180 lines: two full pages take 170, and 10 stay in the spool. Folder order
    // is not fixed, so the files are treated as a set and no sequence is expected.
    ASSERT_EQ(files.size(), 2u);
    // A multiset keeps repeats, so its size is the number of lines printed or waiting, whether or
    // not some are alike.
    std::multiset<std::string> lines;
    for (const auto& f : files) {
        auto pages = Pages(PdfText(f));
        ASSERT_EQ(pages.size(), 1u) << f;
        auto pageLines = NonEmptyLines(pages[0]);
        EXPECT_EQ(pageLines.size(), 85u) << f;
        lines.insert(pageLines.begin(), pageLines.end());
    }
    std::vector<TEventRecord> waiting;
    ASSERT_TRUE(ReadEventSpool(&waiting));
    EXPECT_EQ(waiting.size(), 10u);
    for (const auto& e : waiting)
        lines.insert(FormatEventLine(e));
    // Date and time are taken off so that one event printed twice, or both printed and still
    // waiting, falls together here. 180 lines in all and 180 different events mean that none was
    // doubled and none lost; either count alone would not show both.
    std::set<std::string> events;
    for (const auto& l : lines)
        events.insert(AfterDateAndTime(l));
    EXPECT_EQ(lines.size(), 180u);
    EXPECT_EQ(events.size(), 180u);
}

} // namespace
} // namespace korv
