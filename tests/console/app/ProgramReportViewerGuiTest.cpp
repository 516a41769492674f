// The report viewer in the program as korvane builds it: Accounts › Lists summary shown, then the
// operator's report file written again by the next report: the viewer still shows, saves (F2),
// prints (F3) and mails (F4) the report it was given. Its text is selected with the mouse and the
// keyboard and copied with Ctrl+C. The file, printer and e-mail dialogs answer as an operator would.
#include "accounts/forms/Clients.h"
#include "accounts/forms/ListsTab.h"
#include "console/forms/GesAlarm.h"
#include "platform/Paths.h"
#include "reports/viewer/ReportView.h"
#include "reports/viewer/ReportViewers.h"
#include "store/accounts/Clients.h"
#include "store/events/ReportFile.h"
#include "tests/util/Accounts.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/program/PageBoxAnswers.h"
#include "tests/util/program/ProgramFixture.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace korv {
namespace {

// The text without any blank or line end: a printed line broken at the sheet's edge reads the same.
std::string Squeezed(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\f'; }),
               text.end());
    return text;
}

class ProgramReportViewer : public test::ProgramFixture {
protected:
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window().windowHandle(), key, modifiers);
        QApplication::processEvents();
        // The viewer's Save and E-mail copy the report as its job: their result is there at its end.
        ASSERT_TRUE(test::WaitUntil([&] { return !console::TPageWork::AnyRunning(); }, 60000))
            << "the viewer's job did not end";
    }

    void StoreAccount(const std::string& account, const std::string& name) {
        TClientRecord r;
        ClearClient(r);
        r.LoadedFlag = 1;
        r.Account = account;
        r.ClientName = name;
        ASSERT_GE(test::SaveClientNumber(r), 0);
    }

    // A station that mails reports, with three accounts; the program started, operator 1 logged in,
    // and Accounts › Lists summary of the three (F2, the list printing tab, Summary, 12 to 14, OK)
    // shown in the accounts module's viewer.
    reports::TKvEditor* ShowSummary() {
        TCompanyConfig config;
        (void)ReadCompanyConfig(kCompanyFile, &config); // the defaults when there is none yet
        config.StationEmail = "station@example.com";
        config.SmtpServer = "127.0.0.1";
        WriteConfig(config);
        WriteDataFile("EMAIL.AVI", "RIFF");
        StoreAccount("12", "Smith Hardware");
        StoreAccount("13", "Jones Bakery");
        StoreAccount("14", "Miller\tand Sons");
        if (!StartProgram() || !LogIn())
            return nullptr;
        Key(Qt::Key_F2);
        auto* page = dynamic_cast<accounts::TSAccount*>(window().frontPage());
        if (!page) {
            ADD_FAILURE() << "F2 opens no accounts page";
            return nullptr;
        }
        auto* tabs = page->findChild<QTabWidget*>(QStringLiteral("gestionClientTabWidget"));
        auto* listsTab = page->findChild<QWidget*>(QStringLiteral("gcImprimerTab"));
        if (!tabs || !listsTab) {
            ADD_FAILURE() << "the accounts page has no list printing tab";
            return nullptr;
        }
        tabs->setCurrentWidget(listsTab);
        QApplication::processEvents();
        accounts::TListsTab& lists = *page->listsTab();
        lists.kindButton(TListKind::Summary)->click();
        lists.fromEdit()->setText(QStringLiteral("12"));
        lists.toEdit()->setText(QStringLiteral("14"));
        QTest::mouseClick(lists.okButton(), Qt::LeftButton);
        // The list is written off the window's thread; the viewer opens once it is done.
        if (!WaitForPageWork()) {
            ADD_FAILURE() << "the summary is still being written";
            return nullptr;
        }
        reports::TKvEditor* viewer = program().pages()->viewers()->KvEditorAccounts();
        if (!viewer->IsOpen()) {
            ADD_FAILURE() << "the summary is not shown";
            return nullptr;
        }
        return viewer;
    }

    // F3 on the viewer in front, printed into a new PDF file: its text, Squeezed; empty (with a
    // failure) when nothing was printed.
    std::string PrintedText() {
        const std::string pdftotext = test::FindOnPath("pdftotext");
        if (pdftotext.empty()) {
            ADD_FAILURE() << "pdftotext is missing (poppler-utils; scripts/install-deps installs it)";
            return {};
        }
        const std::string pdfDir = root_ + "/pdf";
        std::filesystem::remove_all(pdfDir);
        setenv("KORV_PRINT_TO_PDF_DIR", pdfDir.c_str(), 1);
        Key(Qt::Key_F3);
        unsetenv("KORV_PRINT_TO_PDF_DIR");
        const std::string pdf = pdfDir + "/report-0001.pdf";
        if (!std::filesystem::exists(pdf)) {
            ADD_FAILURE() << "F3 printed nothing " << (prompter_.texts.empty() ? "" : prompter_.texts.back());
            return {};
        }
        const test::RunResult printed = test::RunProgram(pdftotext, {"-layout", pdf, "-"});
        EXPECT_EQ(printed.exitCode, 0) << printed.err;
        return Squeezed(printed.out);
    }

    // Every line of the viewer's report, read from its file again (no line kept from before).
    static QStringList ReadAgain(const reports::TKvEditor& viewer) {
        QStringList lines;
        EXPECT_TRUE(viewer.report()
                        .ForEachLine([&](const QString& line, bool) {
                            lines.append(line);
                            return Status::OK();
                        })
                        .ok());
        return lines;
    }

    // The middle of the character `column` of the report's line `line`, in the view's viewport.
    static QPoint PointOf(const reports::TReportView& view, int64_t line, int column) {
        const QFontMetrics metrics(view.font());
        const int width = metrics.horizontalAdvance(QLatin1Char(' '));
        return QPoint(reports::TReportView::kTextLeft + column * width + width / 3,
                      static_cast<int>(line - view.firstVisibleLine()) * metrics.lineSpacing() +
                          metrics.lineSpacing() / 2);
    }
};

TEST_F(ProgramReportViewer, AViewerKeepsItsReportWhenTheOperatorsFileIsWrittenAgain) {
    reports::TKvEditor* viewer = ShowSummary();
    ASSERT_NE(viewer, nullptr);
    const std::string path = viewer->fileName();
    EXPECT_EQ(path, platform::DataPath("\\KORV\\1IOREP.RTF"));
    const std::string first = test::ReadFileBytes(path);
    ASSERT_NE(first.find("Jones Bakery"), std::string::npos) << first;
    const QStringList firstLines = ReadAgain(*viewer);
    const QStringList firstScreen = viewer->editor()->VisibleText();
    ASSERT_FALSE(firstScreen.isEmpty());

    // The operator's next report (a history report here), longer than the first, into the same file.
    std::string second;
    std::atomic<bool> cancelled{false};
    ASSERT_EQ(WriteReportFileAt(path, cancelled,
                                [](TReportFile& f) {
                                    int left = 0;
                                    for (int i = 0; i < 2000; ++i)
                                        WriteReportParagraph(f, "2006/12/15 10:30:00  9999  E130 NEXT REPORT", left);
                                }),
              0);
    second = test::ReadFileBytes(path);
    ASSERT_NE(second, first);

    // The screen, read again from the viewer's file.
    EXPECT_EQ(ReadAgain(*viewer), firstLines);
    viewer->editor()->verticalScrollBar()->setValue(0);
    EXPECT_EQ(viewer->editor()->VisibleText(), firstScreen);

    // F2: the save dialog answered with a new file's name.
    const std::string saved = root_ + "/saved.RTF";
    QTimer::singleShot(0, [&saved] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "F2 opens no save dialog";
        dialog->selectFile(QString::fromStdString(saved));
        static_cast<QDialog*>(dialog)->accept();
    });
    Key(Qt::Key_F2);
    EXPECT_EQ(test::ReadFileBytes(saved), first);
    // Offscreen, no window manager gives the main window back its activation when the dialog goes.
    window().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));

    // F3: printed to a PDF file.
    const std::string printed = PrintedText();
    // Every line but the last, a page mark's line as a new page.
    std::string expected;
    for (qsizetype i = 0; i + 1 < firstLines.size(); ++i)
        if (!firstLines[i].contains(QStringLiteral("\\page")))
            expected += reports::ExpandTabs(firstLines[i]).toStdString();
    EXPECT_EQ(printed, Squeezed(expected));

    // F4: the e-mail's attachment.
    prompter_.QueueAnswer(platform::Prompter::Answer::Yes);
    Key(Qt::Key_F4);
    EXPECT_EQ(test::ReadFileBytes(program().pages()->viewers()->mailFile().path()), first);
    EXPECT_EQ(program().pages()->viewers()->mailFile().path(), platform::StationPath("KvReport.Rtf"));
    EXPECT_NE(viewer->Front(), viewer) << "the composer is in front";
}

// The boxes as korvane shows them, over the page in front.
class ProgramReportViewerBoxes : public ProgramReportViewer, protected test::PageBoxAnswers {
protected:
    void SetUp() override {
        ProgramReportViewer::SetUp();
        ShowBoxesThrough(prompter());
    }
    app::MainProgram::Options ProgramOptions() override { return Options(); }
};

// The account note printed on the alarm screen's manual page (F10, F3) shows in the viewer over the
// screen: its F4 mails it as from any page. Its question is seen, over the viewer, and answered; then
// KvReport.Rtf holds the report and the composer is in front.
TEST_F(ProgramReportViewerBoxes, TheViewersF4OverTheAlarmScreenMailsItsReport) {
    TCompanyConfig config;
    (void)ReadCompanyConfig(kCompanyFile, &config);
    config.StationEmail = "station@example.com";
    config.SmtpServer = "127.0.0.1";
    WriteConfig(config);
    WriteDataFile("EMAIL.AVI", "RIFF");
    StoreAccount("12", "Smith Hardware");
    ASSERT_TRUE(StartProgram() && LogIn());
    Key(Qt::Key_F1);
    QWidget* screen = program().alarmScreen();
    ASSERT_EQ(window().frontPage(), program().alarmScreen()) << "F1 opens no alarm screen";
    auto* number = screen->findChild<QLineEdit*>(QStringLiteral("gaCliNoLineEdit"));
    ASSERT_NE(number, nullptr);
    number->setFocus();
    QTest::keyClicks(number, "12");
    QTest::keyClick(number, Qt::Key_Return);
    ASSERT_TRUE(WaitForPageWork());
    Key(Qt::Key_F10);
    auto* memo = screen->findChild<QPlainTextEdit*>(QStringLiteral("noteMemo"));
    ASSERT_NE(memo, nullptr);
    ASSERT_TRUE(memo->isVisible()) << "F10 opens no note";
    QTest::keyClicks(memo, "Dog in the yard");
    Key(Qt::Key_F1);
    ASSERT_TRUE(WaitForPageWork());
    Key(Qt::Key_F3);
    reports::TKvEditor* viewer = program().pages()->viewers()->CurrentOrAccounts();
    ASSERT_TRUE(viewer->IsOpen()) << "F3 shows no report";
    const std::string report = test::ReadFileBytes(viewer->fileName());
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(window().heldMenu(), viewer->PopEditor());

    int asked = 0;
    answer_ = [&](QMessageBox& box) -> int {
        ++asked;
        // In front, where the operator looks: the widget under its middle is the box's.
        const QPoint middle = window().mapFromGlobal(box.mapToGlobal(box.rect().center()));
        QWidget* under = window().childAt(middle);
        EXPECT_TRUE(under == &box || box.isAncestorOf(under))
            << "the question lies under " << (under ? under->objectName().toStdString() : "nothing");
        return QMessageBox::Yes;
    };
    Key(Qt::Key_F4);
    answer_ = nullptr;
    EXPECT_EQ(asked, 1) << "no question";
    const std::string mailed = program().pages()->viewers()->mailFile().path();
    EXPECT_EQ(mailed, platform::StationPath("KvReport.Rtf"));
    EXPECT_EQ(test::ReadFileBytes(mailed), report);
    EXPECT_NE(viewer->Front(), viewer) << "the composer is in front";
}

TEST_F(ProgramReportViewer, TextIsSelectedByMouseAndKeysAndCopied) {
    reports::TKvEditor* viewer = ShowSummary();
    ASSERT_NE(viewer, nullptr);
    reports::TReportView& view = *viewer->editor();
    const QStringList lines = ReadAgain(*viewer);
    const auto lineOf = [&lines](const char* text) {
        return static_cast<int64_t>(
            std::find_if(lines.begin(), lines.end(), [text](const QString& l) { return l.contains(text); }) -
            lines.begin());
    };
    const int64_t smith = lineOf("Smith Hardware");
    const int64_t miller = lineOf("Miller");
    ASSERT_LT(smith, miller);
    ASSERT_LT(miller, lines.size());
    const int smithAt = static_cast<int>(lines[smith].indexOf(QStringLiteral("Smith")));
    const int millerAt = static_cast<int>(lines[miller].indexOf(QStringLiteral("Miller")));
    QWidget* viewport = view.viewport();
    QClipboard* clipboard = QGuiApplication::clipboard();

    // A drag from "Smith" to the end of "Miller": the lines between come whole, a tab as a tab.
    clipboard->setText(QStringLiteral("before"));
    QTest::mousePress(viewport, Qt::LeftButton, {}, PointOf(view, smith, smithAt));
    QTest::mouseMove(viewport, PointOf(view, miller, millerAt + 3));
    QTest::mouseMove(viewport, PointOf(view, miller, millerAt + 6));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, PointOf(view, miller, millerAt + 6));
    QStringList dragged = lines.mid(smith, miller - smith + 1);
    dragged.back().truncate(millerAt + 6);
    dragged.front().remove(0, smithAt);
    const QString draggedText = dragged.join(u'\n');
    ASSERT_TRUE(draggedText.contains(QStringLiteral("Jones Bakery")));
    EXPECT_EQ(view.SelectedText(), draggedText);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), draggedText);

    // A click takes the selection away; Shift and the arrows make one from there.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, PointOf(view, smith, 0));
    EXPECT_FALSE(view.hasSelection());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), draggedText) << "nothing selected: the clipboard keeps what it held";
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    QStringList keyed = lines.mid(smith, 3);
    keyed.back().truncate(1);
    const QString keyedText = keyed.join(u'\n');
    EXPECT_EQ(view.SelectedText().toStdString(), keyedText.toStdString()) << lines.join("|").toStdString();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), keyedText);
    // What the operator sees: the selection highlighted (build/screenshots/).
    QDir().mkpath(QStringLiteral(KORV_SCREENSHOT_DIR));
    EXPECT_TRUE(viewer->grab().save(QStringLiteral(KORV_SCREENSHOT_DIR "/korvane-viewer-selection.png")));
    // The viewer's keys still act on the report while text is selected.
    EXPECT_TRUE(viewer->IsOpen());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(viewer->IsOpen());
}

// A report as the store's writer writes it whose last line holds text (the report korvane's first
// argument names, shown in the viewer in place of the summary): F3 prints every line but that last
// one.
class ProgramReportViewerOfAFile : public ProgramReportViewer {
protected:
    void SetUp() override {
        ProgramReportViewer::SetUp();
        reportFile_ = root_ + "/ending.rtf";
        std::atomic<bool> cancelled{false};
        ASSERT_EQ(WriteReportFileAt(reportFile_, cancelled,
                                    [](TReportFile& f) {
                                        int left = 0;
                                        for (const char* line : {"FIRST LINE", "MIDDLE LINE", "LAST LINE"})
                                            WriteReportParagraph(f, line, left);
                                    }),
                  0);
    }
    app::MainProgram::Options ProgramOptions() override {
        app::MainProgram::Options options;
        options.reportFile = reportFile_;
        return options;
    }
    std::string reportFile_;
};

TEST_F(ProgramReportViewerOfAFile, APrintLeavesOutTheReportsOwnLastLine) {
    reports::TKvEditor* viewer = ShowSummary();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->fileName(), reportFile_);
    EXPECT_EQ(PrintedText(), "FIRSTLINEMIDDLELINE");
}

} // namespace
} // namespace korv
