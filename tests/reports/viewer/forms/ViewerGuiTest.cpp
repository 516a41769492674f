// The report viewer's window, offscreen, driven by its keys as a window that holds its menu does:
// a report handed over, saved, printed to PDF (read back with pdftotext), handed to a composer, and
// left. The Screenshots cases run under Xvfb (see CMakeLists.txt).
#include "reports/viewer/EditorPrint.h"
#include "reports/viewer/LinePrinter.h"
#include "reports/viewer/ReportView.h"
#include "reports/viewer/ReportViewers.h"
#include "store/events/ReportFile.h"
#include "store/text/LangueTable.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/ReportIndexGate.h"
#include "tests/util/TempDataRoot.h"
#include "tests/util/WaitUntil.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korv::reports {
namespace {

using Answer = platform::Prompter::Answer;

// Text of a PDF by pdftotext -layout; every page ends with a form feed.
std::string PdfText(const std::string& pdf) {
    const std::string tool = test::FindOnPath("pdftotext");
    if (tool.empty()) {
        ADD_FAILURE() << "pdftotext is missing (poppler-utils; scripts/install-deps installs it)";
        return {};
    }
    const test::RunResult r = test::RunProgram(tool, {"-layout", pdf, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// The pages of pdftotext's text, each as its lines without trailing blanks, empty lines dropped.
std::vector<std::vector<std::string>> PdfPages(const std::string& text) {
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    auto endLine = [&] {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty())
            pages.back().push_back(line);
        line.clear();
    };
    for (char c : text) {
        if (c == '\n') {
            endLine();
        } else if (c == '\f') {
            endLine();
            pages.emplace_back();
        } else {
            line.push_back(c);
        }
    }
    endLine();
    pages.pop_back(); // after the last form feed
    return pages;
}

// A composer that records what it was given and opens and closes when told.
class FakeComposer final : public ReportComposer {
public:
    void Compose(TKvEditor* from, const TReportMailText& text) override {
        viewer = from;
        given = text;
        open = true;
        ++composed;
    }
    bool IsOpen() const override { return open; }
    QWidget* Widget() override { return &widget; }
    QMenu* Menu() override { return &menu; }
    void Close() {
        open = false;
        viewer->ComposerClosed();
    }

    QWidget widget;
    QMenu menu;
    TKvEditor* viewer = nullptr;
    TReportMailText given;
    bool open = false;
    int composed = 0;
};

class ViewerGuiTest : public test::TempDataRoot {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("viewer_forms_tests"); }

    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        config_ = std::make_shared<TCompanyConfig>();
        mailFile_ = std::make_unique<TMailReportFile>(root_ + "/station/KvReport.Rtf");
    }
    void TearDown() override {
        viewer_.reset();
        holder_.reset();
        TempDataRoot::TearDown();
    }

    // The viewer in a window that holds its menu, as the main window does.
    TKvEditor& Make(TKvEditor::Context c = {}) {
        if (!c.config)
            c.config = [this] { return std::shared_ptr<const TCompanyConfig>(config_); };
        c.mailFile = mailFile_.get();
        if (!c.composer)
            c.composer = [this]() -> ReportComposer* { return &composer_; };
        if (!c.alarmCommand)
            c.alarmCommand = [this] { ++alarms_; };
        holder_ = std::make_unique<QWidget>();
        holder_->resize(800, 440);
        viewer_ = std::make_unique<TKvEditor>(std::move(c), holder_.get());
        viewer_->move(7, 10);
        holder_->addActions(viewer_->PopEditor()->actions());
        holder_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(holder_.get()));
        return *viewer_;
    }

    // The key, and the end of the job it starts (Save and E-mail copy the report as the viewer's job).
    void Key(Qt::Key key) {
        QTest::keyClick(holder_.get(), key);
        QApplication::processEvents();
        if (viewer_ && viewer_->work()->Running()) {
            ASSERT_TRUE(test::WaitUntil([&] { return !viewer_->work()->Running(); }, 60000))
                << "the viewer's job did not end";
        }
    }

    // A report written by the store's writer into `name` of the temporary root.
    std::string WriteReport(const std::string& name, const std::function<void(TReportFile&)>& body) {
        const std::string path = root_ + "/" + name;
        std::atomic<bool> cancelled{false};
        EXPECT_EQ(WriteReportFileAt(path, cancelled, body), 0);
        return path;
    }

    QStringList Shown() const {
        QStringList lines;
        TPagedReport& report = *viewer_->editor()->report();
        EXPECT_TRUE(report.Lines(0, report.lineCount(), &lines).ok());
        return lines;
    }

    QAction* Item(const char* name) const { return viewer_->findChild<QAction*>(name); }

    std::shared_ptr<TCompanyConfig> config_;
    std::unique_ptr<TMailReportFile> mailFile_;
    FakeComposer composer_;
    std::unique_ptr<QWidget> holder_;
    std::unique_ptr<TKvEditor> viewer_;
    int alarms_ = 0;
};

// A history-like report of three pages written by the store's writer: a heading, event lines, an
// over-wide line on the second page, a last line on the third and a closing page mark. What is
// written right after a page mark joins its line, which prints as the page feed alone.
std::string kWideLine() {
    std::string s;
    for (int i = 0; s.size() < 230; ++i)
        s += "W" + std::to_string(i % 10) + "-abcdefghij ";
    return s.substr(0, 230);
}

void ThreePages(TReportFile& f) {
    int left = 0;
    WriteReportParagraph(f, "FIRST LINE Central station history", left);
    for (int i = 1; i <= 20; ++i)
        WriteReportParagraph(
            f, "2006/12/31 23:59:" + std::to_string(10 + i) + "  1234  E130 Burglary zone " + std::to_string(i), left);
    WriteReportPageBreak(f);
    WriteReportParagraph(f, "JOINED TO THE MARK", left);
    WriteReportParagraph(f, "Second page", left);
    WriteReportParagraph(f, kWideLine(), left);
    WriteReportParagraph(f, "after the wide line", left);
    WriteReportPageBreak(f);
    WriteReportBlankLines(f, left, 1);
    WriteReportParagraph(f, "Third page", left);
    WriteReportParagraph(f, "LAST LINE of the report", left);
    WriteReportPageBreak(f);
}

TEST_F(ViewerGuiTest, AReportHandedOverIsShownInItsFontAndNamedAfterItsFile) {
    TKvEditor& v = Make();
    QSignalSpy front(&v, &TKvEditor::frontChanged);
    const std::string path = WriteReport("7IOREP.RTF", [](TReportFile& f) {
        int left = 0;
        WriteReportParagraph(f, "caf\xE9 {x}", left);
        WriteReportPageBreak(f);
        WriteReportParagraph(f, "next", left);
    });
    ASSERT_TRUE(v.ShowReport(path, 8, true).ok());
    EXPECT_TRUE(v.IsOpen());
    EXPECT_EQ(front.count(), 1);
    EXPECT_EQ(v.Front(), &v);
    EXPECT_EQ(v.FrontMenu(), v.PopEditor());
    EXPECT_EQ(v.fileName(), path);
    EXPECT_EQ(v.windowTitle(), "7IOREP.RTF - " + QCoreApplication::applicationName());
    EXPECT_EQ(Shown(), (QStringList{QString::fromUtf8("café {x}"), "\\pagenext", ""}));
    EXPECT_EQ(v.GetTextAttributes(), (TTextAttributes{"Courier New", 8, true, true}));
    EXPECT_EQ(v.editor()->font().family(), "Liberation Mono");
    EXPECT_EQ(v.editor()->font().pointSize(), 8);
    // Typing changes nothing: the text is read-only.
    QTest::keyClicks(v.editor(), "typed");
    EXPECT_EQ(Shown(), (QStringList{QString::fromUtf8("café {x}"), "\\pagenext", ""}));

    // A report that cannot be read keeps the one shown; the error names the file.
    v.PrintExitButtonClick();
    const Status s = v.ShowReport(root_ + "/gone.rtf", 11, false);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find("gone.rtf"), std::string::npos);
    EXPECT_FALSE(v.IsOpen());
    EXPECT_EQ(v.fileName(), path);
    EXPECT_EQ(Shown().first(), QString::fromUtf8("café {x}"));
}

// A report of tens of MB is saved as the viewer's job: the window's timers go on meanwhile and the
// panel shows the parts copied; the copy is the report file's bytes. Cancelled, the file that was
// there stays as it was and nothing else is left in its folder.
TEST_F(ViewerGuiTest, F2CopiesABigReportWhileTheWindowGoesOn) {
    std::string chosen;
    TKvEditor::Context c;
    c.chooseSaveName = [&chosen](QWidget*) -> std::optional<std::string> { return chosen; };
    TKvEditor& v = Make(std::move(c));
    const std::string path = WriteReport("BIG.RTF", [](TReportFile& f) {
        int left = 60;
        for (int n = 0; n < 300000; ++n) {
            WriteReportParagraph(
                f, " 2006/03/04 12:00:00  " + std::to_string(100000 + n) + "  130 > Burglary zone 3   Police sent",
                left);
            if (left <= 0) {
                WriteReportPageBreak(f);
                left = 60;
            }
        }
    });
    ASSERT_GT(std::filesystem::file_size(path), 20u << 20);
    ASSERT_TRUE(v.ShowReport(path, 8, true).ok());
    const std::string folder = root_ + "/saved";
    std::filesystem::create_directories(folder);
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "let run");
        chosen = folder + "/copy.rtf";
        std::ofstream(chosen) << "old";
        prompter_.texts.clear();
        prompter_.QueueAnswer(Answer::Yes);
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(5);
        QTest::keyClick(holder_.get(), Qt::Key_F2);
        ASSERT_TRUE(v.work()->Running()) << "the copy runs as the viewer's job";
        if (cancel) {
            QTest::mouseClick(v.work()->cancelButton(), Qt::LeftButton);
        } else {
            ASSERT_TRUE(
                test::WaitUntil([&] { return v.work()->progressBar()->isVisible() || !v.work()->Running(); }, 30000))
                << "no progress shown";
        }
        ASSERT_TRUE(test::WaitUntil([&] { return !v.work()->Running(); }, 120000)) << "the viewer's job did not end";
        EXPECT_GT(ticks, 0) << "the window's timers went on";
        if (cancel) {
            EXPECT_EQ(test::ReadFileBytes(chosen), "old");
            EXPECT_EQ(v.fileName(), path);
            EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Save " + chosen}) << "the question, and no error";
        } else {
            EXPECT_TRUE(test::ReadFileBytes(chosen) == test::ReadFileBytes(path)) << "the report file's own bytes";
            EXPECT_EQ(v.fileName(), chosen);
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
            << "nothing left beside the file";
    }
}

TEST_F(ViewerGuiTest, F2SavesUnderTheChosenNameAndEscLeaves) {
    std::string chosen;
    TKvEditor::Context c;
    c.chooseSaveName = [&chosen](QWidget*) -> std::optional<std::string> {
        if (chosen.empty())
            return std::nullopt;
        return chosen;
    };
    TKvEditor& v = Make(std::move(c));
    const std::string path = WriteReport("7IOREP.RTF", ThreePages);
    ASSERT_TRUE(v.ShowReport(path, 8, true).ok());

    Key(Qt::Key_F2); // cancelled
    EXPECT_EQ(v.fileName(), path);

    chosen = root_ + "/copy.TXT";
    Key(Qt::Key_F2);
    EXPECT_EQ(test::ReadFileBytes(chosen), test::ReadFileBytes(path))
        << "the report file's own bytes, whatever the name";
    EXPECT_EQ(v.fileName(), chosen);

    // An existing file: No leaves it as it was.
    std::ofstream(root_ + "/old.rtf") << "old";
    chosen = root_ + "/old.rtf";
    prompter_.QueueAnswer(Answer::No);
    Key(Qt::Key_F2);
    EXPECT_EQ(test::ReadFileBytes(chosen), "old");
    EXPECT_EQ(v.fileName(), root_ + "/copy.TXT");

    QSignalSpy left(&v, &TKvEditor::left);
    Key(Qt::Key_F1);
    EXPECT_EQ(alarms_, 1);
    Key(Qt::Key_Escape);
    EXPECT_EQ(left.count(), 1);
    EXPECT_FALSE(v.IsOpen());
    EXPECT_TRUE(v.isHidden());
}

// Print to PDF of a three-page report: three pages, the first and last lines, the over-wide line
// broken onto the next line, the closing page mark making no fourth page.
TEST_F(ViewerGuiTest, F3PrintsTheThreePageReportToPdf) {
    const std::string pdfDir = root_ + "/pdf";
    setenv("KORV_PRINT_TO_PDF_DIR", pdfDir.c_str(), 1);
    TKvEditor& v = Make();
    ASSERT_TRUE(v.ShowReport(WriteReport("7IOREP.RTF", ThreePages), 8, true).ok());
    Key(Qt::Key_F3);
    unsetenv("KORV_PRINT_TO_PDF_DIR");
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();

    const std::string pdf = pdfDir + "/report-0001.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string text = PdfText(pdf);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3) << text;
    const auto pages = PdfPages(text);
    ASSERT_EQ(pages.size(), 3u) << text;
    EXPECT_EQ(pages[0].front(), "FIRST LINE Central station history");
    EXPECT_NE(pages[0].back().find("Burglary zone 20"), std::string::npos);
    EXPECT_EQ(pages[1].front(), "Second page");
    EXPECT_EQ(pages[2].front(), "Third page");
    EXPECT_EQ(pages[2].back(), "LAST LINE of the report");
    for (const auto& page : pages)
        for (const std::string& line : page)
            EXPECT_TRUE(line.find("\\page") == std::string::npos && line.find("JOINED") == std::string::npos)
                << "a page mark's line is never printed: " << line;

    // The wide line comes out whole, in two lines, the second going on where the first stopped.
    const auto squeeze = [](std::string t) {
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        return t;
    };
    ASSERT_GE(pages[1].size(), 4u);
    const std::string head = squeeze(pages[1][1]);
    const std::string tail = squeeze(pages[1][2]);
    EXPECT_FALSE(tail.empty());
    EXPECT_EQ(head + tail, squeeze(kWideLine()));
    EXPECT_EQ(pages[1][3], "after the wide line");
}

// A page fuller than the sheet goes on onto the next sheet: every line once, in order.
TEST_F(ViewerGuiTest, APageLongerThanTheSheetGoesOnOntoTheNext) {
    QStringList lines;
    for (int i = 1; i <= 250; ++i)
        lines.append(QStringLiteral("line %1").arg(i, 3, 10, QLatin1Char('0')));
    lines.append(QString());
    const std::string pdf = root_ + "/long.pdf";
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        ASSERT_TRUE(PrintReport(PrintSteps(lines), ReportFont({"Courier New", 11, false, true}), printer).ok());
    }
    const auto pages = PdfPages(PdfText(pdf));
    ASSERT_GE(pages.size(), 3u);
    std::vector<std::string> printed;
    for (const auto& page : pages) {
        EXPECT_FALSE(page.empty()) << "no blank sheet";
        printed.insert(printed.end(), page.begin(), page.end());
    }
    ASSERT_EQ(printed.size(), 250u);
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(printed[static_cast<size_t>(i)], lines[i].toStdString());
}

// A report of many lines, written by the store's writer: `lines` event lines, a page mark every 60.
void ManyLines(TReportFile& f, int lines) {
    int left = 60;
    for (int i = 0; i < lines; ++i) {
        WriteReportParagraph(f,
                             "2006/12/31 10:10:07  " + std::to_string(1000 + i) + "  E130 Burglary zone " +
                                 std::to_string(i % 9 + 1) + "   Police sent",
                             left);
        if (left <= 0) {
            WriteReportPageBreak(f);
            left = 60;
        }
    }
}

// While the index is read the first screen is there; the lines read meanwhile come into the view.
TEST_F(ViewerGuiTest, TheFirstScreenShowsWhileTheRestIsRead) {
    const std::string path = WriteReport("7IOREP.RTF", [](TReportFile& f) { ManyLines(f, 3000); });
    TKvEditor& v = Make();
    ASSERT_TRUE(v.ShowReport(path, 8, true).ok());
    const QStringList whole = Shown();
    ASSERT_GT(whole.size(), 3000);

    std::shared_ptr<TPagedReport> report;
    // After the report: its end opens the index before the report is destroyed.
    test::IndexGate gate;
    ASSERT_TRUE(TPagedReport::Open(path, 1252, &report, kMaxPagedReportBytes, 512, gate.Step()).ok());
    TReportView& view = *v.editor();
    view.SetReport(report);
    ASSERT_FALSE(report->indexed());
    const QStringList first = view.VisibleText();
    ASSERT_FALSE(first.isEmpty());
    for (qsizetype i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], ExpandTabs(whole[i]));
    EXPECT_LT(view.verticalScrollBar()->maximum(), whole.size() - view.visibleLines());

    gate.Open();
    ASSERT_TRUE(test::WaitUntil(
        [&] { return view.verticalScrollBar()->maximum() == whole.size() - view.visibleLines(); }, 30000))
        << "the lines read are not in the view";
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_EQ(view.VisibleText().first(), ExpandTabs(whole[whole.size() - view.visibleLines()]));
}

// Cancel stops a print between two parts: fewer pages than the whole report's, and no error told.
TEST_F(ViewerGuiTest, APrintIsCancelledBetweenParts) {
    const std::string path = WriteReport("7IOREP.RTF", [](TReportFile& f) { ManyLines(f, 600); });
    std::shared_ptr<TPagedReport> report;
    ASSERT_TRUE(TPagedReport::Open(path, 1252, &report, kMaxPagedReportBytes, 2048).ok());
    const auto pagesOf = [&](const std::string& pdf, const TPagedReport::PartStep& step) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        const Status s = PrintReport(*report, ReportFont({"Courier New", 8, true, true}), printer, step);
        return std::make_pair(s, PdfPages(PdfText(pdf)).size());
    };
    const auto [wholeStatus, wholePages] = pagesOf(root_ + "/whole.pdf", {});
    ASSERT_TRUE(wholeStatus.ok());
    ASSERT_EQ(wholePages, 10u);
    int parts = 0;
    const auto [cut, cutPages] = pagesOf(root_ + "/cut.pdf", [&parts](int64_t, int64_t) {
        return ++parts > 2 ? Status::Refused("cancelled") : Status::OK();
    });
    EXPECT_FALSE(cut.ok());
    EXPECT_LT(cutPages, wholePages);

    // F3 and the panel's Cancel at once: the job ends, nothing is told.
    const std::string pdfDir = root_ + "/pdf";
    setenv("KORV_PRINT_TO_PDF_DIR", pdfDir.c_str(), 1);
    TKvEditor& v = Make();
    ASSERT_TRUE(v.ShowReport(path, 8, true).ok());
    QTest::keyClick(holder_.get(), Qt::Key_F3);
    unsetenv("KORV_PRINT_TO_PDF_DIR");
    ASSERT_TRUE(v.work()->Running()) << "the print runs as the viewer's job";
    v.work()->cancelButton()->click();
    ASSERT_TRUE(test::WaitUntil([&] { return !v.work()->Running(); }, 60000));
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
}

TEST_F(ViewerGuiTest, F4HandsTheReportToTheComposerWhenTheStationCanMail) {
    const std::string path = WriteReport("7IOREP.RTF", ThreePages);
    TKvEditor& v = Make();
    ASSERT_TRUE(v.ShowReport(path, 8, true).ok());
    v.hide();
    v.show(); // each showing looks at the configuration again
    EXPECT_FALSE(Item("popemailAction")->isEnabled()) << "no station address, server nor animation";

    config_->StationEmail = "station@example.com";
    config_->SmtpServer = "127.0.0.1";
    config_->MailReportHeader1 = "Dear customer,";
    WriteDataFile("EMAIL.AVI", "RIFF");
    v.hide();
    v.show();
    ASSERT_TRUE(Item("popemailAction")->isEnabled());

    prompter_.QueueAnswer(Answer::No);
    Key(Qt::Key_F4);
    EXPECT_EQ(composer_.composed, 0) << "not connected: nothing happens";
    EXPECT_FALSE(std::filesystem::exists(mailFile_->path()));

    QSignalSpy front(&v, &TKvEditor::frontChanged);
    prompter_.QueueAnswer(Answer::Yes);
    Key(Qt::Key_F4);
    ASSERT_EQ(composer_.composed, 1);
    EXPECT_EQ(composer_.viewer, &v);
    EXPECT_EQ(composer_.given.subject, "Korvane report");
    EXPECT_EQ(composer_.given.bodyLines, (std::vector<std::string>{"", "Dear customer,", "", "", ""}));
    EXPECT_EQ(test::ReadFileBytes(mailFile_->path()), test::ReadFileBytes(path))
        << "the mailed report is the report file's bytes";
    EXPECT_EQ(front.count(), 1);
    EXPECT_EQ(v.Front(), &composer_.widget);
    EXPECT_EQ(v.FrontMenu(), &composer_.menu);

    // While the composer sends, the item says so; another viewer cannot rewrite the file meanwhile.
    v.SetMailInProgress(true);
    mailFile_->BeginSending();
    EXPECT_FALSE(Item("popemailAction")->isEnabled());
    EXPECT_EQ(Item("popemailAction")->text(), "Email is in progress");
    v.hide();
    v.show();
    EXPECT_FALSE(Item("popemailAction")->isEnabled()) << "showing again does not give it back while sending";
    mailFile_->EndSending();
    v.SetMailInProgress(false);
    EXPECT_TRUE(Item("popemailAction")->isEnabled());
    EXPECT_EQ(Item("popemailAction")->text(), "E-Mail");

    composer_.Close();
    EXPECT_EQ(front.count(), 2);
    EXPECT_EQ(v.Front(), &v);
}

TEST_F(ViewerGuiTest, TheProgramsFirstArgumentIsShownEachTimeAViewerIsShown) {
    const std::string argument = WriteReport("argument.rtf", [](TReportFile& f) {
        int left = 0;
        WriteReportParagraph(f, "from the command line", left);
    });
    TKvEditor::Context c;
    c.commandLineFile = argument;
    TKvEditor& v = Make(std::move(c));
    ASSERT_TRUE(v.ShowReport(WriteReport("7IOREP.RTF", ThreePages), 8, true).ok());
    v.hide();
    v.show();
    EXPECT_EQ(v.fileName(), argument);
    EXPECT_EQ(Shown().first(), "from the command line");
}

TEST_F(ViewerGuiTest, TheSetSelectsTheModulesViewerAndComposer) {
    ReportViewers set({});
    FakeComposer accounts, history;
    set.SetComposer(TReportModule::Accounts, &accounts);
    set.SetComposer(TReportModule::History, &history);
    EXPECT_EQ(set.Current(), nullptr);
    EXPECT_EQ(set.CurrentOrAccounts(), set.KvEditorAccounts());
    EXPECT_EQ(set.CurrentComposer(), &accounts);
    set.SelectModule(TReportModule::History);
    EXPECT_EQ(set.Current(), set.KvEditorHistory());
    EXPECT_EQ(set.CurrentOrAccounts(), set.KvEditorHistory());
    EXPECT_EQ(set.CurrentComposer(), &history);
    set.SelectModule(TReportModule::Billing);
    EXPECT_EQ(set.Current(), set.KvEditorBilling());
    EXPECT_EQ(set.CurrentComposer(), nullptr);
    for (TKvEditor* v : {set.KvEditorAccounts(), set.KvEditorHistory(), set.KvEditorBilling()})
        EXPECT_EQ(v->GetTextAttributes().name, "Courier New");
}

// Under Xvfb: the viewer as an operator sees a history report (8 points, bold).
class ViewerScreenshots : public ViewerGuiTest {};

TEST_F(ViewerScreenshots, AHistoryReport) {
    TKvEditor& v = Make();
    const std::string path = WriteReport("7IOREP.RTF", [](TReportFile& f) {
        int left = 0;
        WriteReportBlankLines(f, left, 1);
        WriteReportParagraph(f, std::string(30, ' ') + "CENTRAL STATION NORTH", left);
        WriteReportParagraph(f, std::string(30, ' ') + "Event history 2006/12/31", left);
        WriteReportBlankLines(f, left, 1);
        WriteReportParagraph(f, "Date       Time      Account  Event", left);
        WriteReportChars(f, '-', 79);
        WriteReportBlankLines(f, left, 1);
        const char* texts[] = {"E130 Burglary zone 3",           "R130 Burglary restore zone 3", "E401 Opening user 2",
                               "E110 Fire zone 1 - caf\xE9 Roy", "E602 Periodic test",           "R401 Closing user 2"};
        for (int i = 0; i < 24; ++i)
            WriteReportParagraph(f,
                                 "2006/12/31 " + std::to_string(10 + i / 3) + ":" + std::to_string(10 + i) + ":07  " +
                                     std::to_string(1200 + i % 4) + "     " + texts[i % 6],
                                 left);
        WriteReportPageBreak(f);
    });
    ASSERT_TRUE(v.ShowReport(path, 8, true).ok());
    QApplication::processEvents();
    QDir().mkpath(KORV_SCREENSHOT_DIR);
    ::korv::test::ExpectShownWhole(v, "the viewer");
    const QPixmap shot = v.grab();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/korvane-viewer-history.png", "PNG"));
}

// Under Xvfb: a big report's first screen while the rest of it is still being read.
TEST_F(ViewerScreenshots, ABigReportWhileItIsRead) {
    TKvEditor& v = Make();
    const std::string path = WriteReport("7IOREP.RTF", [](TReportFile& f) { ManyLines(f, 3000); });
    ASSERT_TRUE(v.ShowReport(path, 8, true).ok());
    std::shared_ptr<TPagedReport> report;
    // After the report: its end opens the index before the report is destroyed.
    test::IndexGate gate;
    ASSERT_TRUE(TPagedReport::Open(path, 1252, &report, kMaxPagedReportBytes, 4096, gate.Step()).ok());
    v.editor()->SetReport(report);
    QApplication::processEvents();
    ASSERT_FALSE(report->indexed());
    QDir().mkpath(KORV_SCREENSHOT_DIR);
    ASSERT_TRUE(v.grab().save(QString(KORV_SCREENSHOT_DIR) + "/korvane-viewer-while-read.png", "PNG"));
    gate.Open();
}

} // namespace
} // namespace korv::reports
