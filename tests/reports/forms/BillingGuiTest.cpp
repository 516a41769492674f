// The billing page, the invoice preview and the logo resize window, offscreen; the Screenshots
// cases photograph them under Xvfb into build/screenshots/korvane-billing-*.png.
#include "history/ReportContext.h"
#include "reports/billing/InvoiceLayout.h"
#include "reports/forms/Facturation.h"
#include "reports/forms/InvoicePreview.h"
#include "reports/forms/TailleForm.h"
#include "store/accounts/Groups.h"
#include "store/base/LockFiles.h"
#include "store/base/Money.h"
#include "store/text/LangueTable.h"
#include "tests/reports/billing/BillingFixture.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/WaitUntil.h"
#include "ui/PageWorkPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace korv::test {
namespace {

using forms::BillingMode;
using forms::TFacturation;
using platform::Prompter;

// Fills the boxes and presses the buttons as an operator would, then checks what reached the
// stored accounts, the journal, the prompter and the hooks. SetUp fixes the clock and the text
// table, MakePage builds and opens a page around the hooks a test hands it, and InvoicePage goes
// on to the invoice panel. The hooks answer for the printer dialog, the report writer and the
// alarm screen through locals of the test, which therefore have to outlive the page. Billing and
// report runs go on after the click returns, so their results are read once WaitUntil has seen
// them end.
class BillingGuiTest : public BillingFixture {
protected:
    void SetUp() override {
        // The application object comes first because Qt allows no widget to be built without one.
        EnsureGuiApplication("billing_gui");
        BillingFixture::SetUp();
        // The billing date box starts from this day, so the expected 2026/12/15 and the day after
        // it do not depend on when the test runs.
        clock_.Set(platform::LocalDateTime{2026, 12, 15, 9, 30, 0, 0});
        // This is a copy of the texts as they stand now; a later change to texts_ would not reach
        // a page.
        shared_ = std::make_shared<TLangueTable>(texts_);
    }

    // The text getter captures the fixture, so a page must be gone before the fixture is. Opened()
    // is called by hand after show(), and calling it again later is how a test plays the page
    // being shown a second time.
    std::unique_ptr<TFacturation> MakePage(forms::TBillingPageHooks hooks = {}) {
        auto page = std::make_unique<TFacturation>(
            session_, [this] { return std::shared_ptr<const TLangueTable>(shared_); }, prompter_, nullptr,
            std::move(hooks));
        page->show();
        page->Opened();
        return page;
    }

    // The page whose printer dialog prints into `pdf` when `*confirm`, on its automatic billing
    // panel (the tab's Print).
    std::unique_ptr<TFacturation> InvoicePage(const std::string& pdf, const bool* confirm) {
        forms::TBillingPageHooks hooks;
        // The file name is captured by value, but the answer is read through the pointer at each
        // call. A test can thus cancel one print and confirm the next on the same page, as long as
        // its bool outlives the page.
        hooks.askPrinter = [pdf, confirm](QPrinter& printer) {
            printer.setOutputFileName(QString::fromStdString(pdf));
            return *confirm;
        };
        auto page = MakePage(std::move(hooks));
        Child<QTabWidget>(*page, "PageFacture")->setCurrentIndex(1);
        QTest::mouseClick(Child<QPushButton>(*page, "BillingPrintButton"), Qt::LeftButton);
        return page;
    }

    // Widgets are found by object name, so renaming one in a form breaks the tests here. The check
    // is an EXPECT because a fatal assertion cannot be used in a function that returns a value; a
    // name not found is reported and null comes back.
    template <class W> static W* Child(QWidget& page, const char* name) {
        W* w = page.findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    static void Shoot(QWidget& w, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        // Pending layout and paint events are handled before the window is measured and grabbed,
        // or the picture could show it half laid out.
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    // A picture of width x height written as `path` (JPEG or BMP after its extension).
    static void WritePicture(const std::string& path, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(30, 90, 160));
        // A yellow line one pixel high crosses the blue at half the height.
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, height / 2, Qt::yellow);
        ASSERT_TRUE(image.save(QString::fromStdString(path)));
    }

    // Pages reach this table through the getter MakePage gives them, which hands out a pointer to
    // const.
    std::shared_ptr<TLangueTable> shared_;
};

TEST_F(BillingGuiTest, SetUpCaptionsGroupsAndKeepsTheSelection) {
    TGroupSlots groupSlots;
    // The groups are stored before the page opens, because opening is what fills the group boxes.
    ASSERT_TRUE(AddClientToGroup("NORTH", &groupSlots, "100"));
    ASSERT_TRUE(AddClientToGroup("SOUTH", &groupSlots, "100"));
    auto page = MakePage();
    auto* tabs = Child<QTabWidget>(*page, "PageFacture");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(1), "Automatic billing");
    auto* group2 = Child<QComboBox>(*page, "Group2");
    ASSERT_EQ(group2->count(), 3); // the empty first item, then the groups
    EXPECT_EQ(group2->itemText(0), "");
    EXPECT_EQ(group2->itemText(2), "SOUTH");
    // The group, the account and the tab are all moved off their starting values, so a second
    // Opened() that reset one of them would show.
    group2->setCurrentIndex(1);
    Child<QLineEdit>(*page, "FactClientDe")->setText("5");
    tabs->setCurrentIndex(2);
    page->Opened(); // shown again: the selection stays
    EXPECT_EQ(group2->currentIndex(), 1);
    EXPECT_EQ(Child<QLineEdit>(*page, "FactClientDe")->text(), "5");
    EXPECT_EQ(tabs->currentIndex(), 2);

    // Enter moves on like Tab.
    auto* from = Child<QLineEdit>(*page, "FactClientDe");
    from->setFocus();
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_FALSE(from->hasFocus());
}

TEST_F(BillingGuiTest, RefusedRangesAndGroupsRunNothing) {
    Store(MakeAccount("100"));
    int asked = 0;
    forms::TBillingPageHooks hooks;
    // The comma counts the call and then answers false, so even a call made by mistake would print
    // nothing.
    hooks.askPrinter = [&](QPrinter&) { return ++asked, false; };
    auto page = MakePage(std::move(hooks));
    Child<QLineEdit>(*page, "FactClientA")->setText("12");
    // Just the end of the range has been typed so far, which is the first refusal; the second has
    // a start, 1A, that lies after its end, 1.
    page->PrintSelectedBilling(BillingMode::Invoices, 0);
    Child<QLineEdit>(*page, "FactClientDe")->setText("1A");
    Child<QLineEdit>(*page, "FactClientA")->setText("1");
    page->PrintSelectedBilling(BillingMode::Invoices, 0);
    ASSERT_EQ(prompter_.texts.size(), 2u);
    EXPECT_EQ(prompter_.texts[0], "Invalid interval account");
    // One beep goes with each of the two refused ranges.
    EXPECT_EQ(prompter_.beeps, 2);

    TGroupSlots groupSlots;
    ASSERT_TRUE(AddClientToGroup("NORTH", &groupSlots, "100"));
    // No account 999 is stored, and account 100 is in NORTH alone. Asking for both groups at once
    // therefore leaves no account to bill.
    ASSERT_TRUE(AddClientToGroup("EMPTYGRP", &groupSlots, "999"));
    // Both groups were stored after the page had opened, so the boxes are filled again;
    // setCurrentText on a box that is not editable selects nothing unless the name is listed.
    page->SetUp(true);
    Child<QComboBox>(*page, "Group3")->setCurrentText("NORTH");
    Child<QComboBox>(*page, "Group5")->setCurrentText("EMPTYGRP");
    page->PrintSelectedBilling(BillingMode::Invoices, 0);
    EXPECT_EQ(prompter_.texts.back(), "No event for this account");
    EXPECT_EQ(asked, 0); // the printer was never asked for
}

TEST_F(BillingGuiTest, InvoiceRunPrintsOnlyAfterThePrinterDialogIsConfirmed) {
    // The 2 is the number of payments left, which a printed invoice brings down to 1 and a
    // cancelled dialog leaves alone.
    Store(MakeAccount("100", 2));
    Store(MakeAccount("101", 2));
    const std::string pdf = root_ + "/run.pdf";
    bool confirm = false;
    auto page = InvoicePage(pdf, &confirm);
    EXPECT_TRUE(Child<QWidget>(*page, "FactBillingPanel")->isVisible());
    EXPECT_EQ(Child<QLineEdit>(*page, "FacBillingDate")->text(), "2026/12/15");
    // The billing date is moved one day past the clock's, so that the journal can be seen to take
    // its date from this box and not from today.
    QTest::mouseClick(Child<QWidget>(*page, "FactBillingDateDayUp"), Qt::LeftButton);
    EXPECT_EQ(Child<QLineEdit>(*page, "FacBillingDate")->text(), "2026/12/16");
    Child<QCheckBox>(*page, "Exportation")->setChecked(true);
    Child<QLineEdit>(*page, "Description")->setText("Annual monitoring");

    QTest::mouseClick(Child<QPushButton>(*page, "FactBillingPrintButton"), Qt::LeftButton);
    EXPECT_EQ(StoredNextNumber(), 1001); // cancelled dialog: nothing numbered, counted down, journalled
    EXPECT_EQ(Load("100").PaymentsLeft, 2);
    EXPECT_EQ(Journal(), "");

    confirm = true;
    QTest::mouseClick(Child<QPushButton>(*page, "FactBillingPrintButton"), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntil([&] { return !page->running(); }, 20000)); // the run goes off the window's thread
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
    // Two invoices took the numbers 1001 and 1002, so the next one stored is 1003.
    EXPECT_EQ(StoredNextNumber(), 1003);
    EXPECT_EQ(Load("101").PaymentsLeft, 1);
    const std::string journal = Journal();
    // The journal gets one line for each invoice.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 2);
    EXPECT_EQ(journal.substr(0, 10), "2026/12/16");
    EXPECT_EQ(page->lastSums().invoices, 2);
    // The sums are those of the whole run, not of its last invoice.
    EXPECT_EQ(page->lastSums().tax2, 244);
    EXPECT_FALSE(page->running());
    EXPECT_TRUE(Child<QWidget>(*page, "FacturationMain")->isVisible());
    // This shows that pages were written to the file, not what is on them.
    EXPECT_GT(ReadFileBytes(pdf).size(), 1000u);

    // Cancel brings back the selection with an empty range and the first tab.
    QTest::mouseClick(Child<QPushButton>(*page, "FactBillingAnnulButton"), Qt::LeftButton);
    EXPECT_TRUE(Child<QWidget>(*page, "FactInfoPanel")->isVisible());
    EXPECT_FALSE(Child<QWidget>(*page, "FactBillingPanel")->isVisible());
    EXPECT_EQ(Child<QTabWidget>(*page, "PageFacture")->currentIndex(), 0);
}

// The run's panel counts the accounts done of the selection's; while the second account's key is
// held at another station the panel names the wait beside that count.
TEST_F(BillingGuiTest, TheInvoiceRunShowsItsAccountsDoneInThePanel) {
    Store(MakeAccount("100", 2));
    Store(MakeAccount("101", 2));
    // The file is given one entry, with the station's name and the account it holds. It has to be
    // there before the print button is pressed, or the run could pass account 101 before the key
    // was taken.
    TLockEntry held;
    held.computerName = "DESK-7";
    held.key = "101";
    uint8_t entry[kLockEntrySize];
    EncodeLockEntry(held, entry);
    WriteDataFile("CLIENT.LCK", std::string(reinterpret_cast<char*>(entry), kLockEntrySize));
    // The page keeps a pointer to this value, so it is declared before the page and destroyed
    // after it.
    const bool confirm = true;
    auto page = InvoicePage(root_ + "/run.pdf", &confirm);
    QTest::mouseClick(Child<QPushButton>(*page, "FactBillingPrintButton"), Qt::LeftButton);
    console::TPageWork* work = page->work();
    // All three are awaited together, since the panel may be up for account 100 before the wait
    // for 101 is named in it. If time runs out, the label's text is printed to show how far the
    // run came.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            return work->panel()->isVisible() && work->progressBar()->isVisible() &&
                   work->label()->text().contains(QStringLiteral("DESK-7"));
        },
        20000))
        << work->label()->text().toStdString();
    // Account 100 is done and 101 is held, so the bar reads 1 of 2, with the word between the
    // numbers taken from the current language.
    EXPECT_EQ(work->progressBar()->text().toStdString(), "1" + std::string(CurrentLangue()->TxtWaitOf) + "2");
    EXPECT_EQ(work->progressBar()->maximum(), 2);

    // An entry of zero bytes holds no key. The file keeps its length, and the waiting run goes on
    // to bill the second account by itself.
    WriteDataFile("CLIENT.LCK", std::string(kLockEntrySize, '\0'));
    ASSERT_TRUE(test::WaitUntil([&] { return !page->running(); }, 20000));
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
    EXPECT_EQ(page->lastSums().invoices, 2);
}

TEST_F(BillingGuiTest, ListRunsGoThroughTheHooks) {
    Store(MakeAccount("7"));
    forms::TBillingPageHooks hooks;
    std::vector<std::pair<int, std::string>> shown;
    forms::TBillingReportRequest got;
    // The hook is handed the request and returns the function that does the writing; the request
    // is copied here to be checked at the end.
    hooks.writeReport = [&](const forms::TBillingReportRequest& r) -> forms::TBillingReportRun {
        got = r;
        return [](ReportContext&, std::string* path) {
            *path = "/tmp/report.txt";
            return Status::OK();
        };
    };
    // The pair is stored as size and then path, the reverse of the arguments.
    hooks.showReport = [&](const std::string& path, int size) { shown.emplace_back(size, path); };
    // Written while the alarm screen is shown, the report waits for the screen to go.
    bool alarmScreen = true;
    int asked = 0;
    // The page asks this again and again while a written report waits, and the count lets the test
    // see that it does.
    hooks.alarmScreenVisible = [&] {
        ++asked;
        return alarmScreen;
    };
    auto page = MakePage(std::move(hooks));
    Child<QTabWidget>(*page, "PageFacture")->setCurrentIndex(2);
    QTest::mouseClick(Child<QPushButton>(*page, "SommairePrintButton"), Qt::LeftButton);
    // This waits for the work to end, not for the page: page->running() stays true until the
    // report has been shown, which cannot happen while alarmScreen is true.
    ASSERT_TRUE(test::WaitUntil([&] { return !page->work()->Running(); }, 20000));
    // The page has looked at the alarm screen twice since the report was written, and found it shown.
    const int askedOnceWritten = asked;
    EXPECT_TRUE(test::WaitUntil([&] { return asked >= askedOnceWritten + 2; }, 20000)) << "it never looks again";
    EXPECT_TRUE(shown.empty()) << "shown over the alarm screen";
    EXPECT_TRUE(page->running()) << "the wait panel went before the report was shown";
    alarmScreen = false;
    ASSERT_TRUE(test::WaitUntil([&] { return !shown.empty(); }, 20000));
    EXPECT_FALSE(page->running());
    ASSERT_EQ(shown.size(), 1u);
    // This 7 is the size given to showReport and has nothing to do with account 7, which is the
    // end of the selection below.
    EXPECT_EQ(shown[0].first, 7);
    EXPECT_EQ(got.mode, BillingMode::Summary);
    // No range was typed, and the request runs from 0 to the one account stored.
    EXPECT_EQ(got.selection.first, "0");
    EXPECT_EQ(got.selection.last, "7");
}

TEST_F(BillingGuiTest, LogoWindowKeepsProportionsAndWritesTheCopy) {
    const std::string logo = root_ + "/logos/CIE.jpg";
    // QImage::save does not create folders, so the picture's folder is made first.
    QDir().mkpath(QString::fromStdString(root_ + "/logos"));
    WritePicture(logo, 400, 200);
    const std::string layout = root_ + "/KORV/DEFAULT.INV";
    forms::TTailleForm window(texts_, prompter_);
    window.Open(logo, layout);
    auto* width = window.findChild<QSpinBox*>("SpinEdit1");
    auto* height = window.findChild<QSpinBox*>("SpinEdit2");
    auto* percent = window.findChild<QSpinBox*>("SpinEdit3");
    ASSERT_TRUE(width && height && percent);
    EXPECT_EQ(width->value(), 400);
    EXPECT_EQ(window.findChild<QLabel*>("Label5")->text(), "(400 , 200)");
    // Each box drives the other two from the source's 400 by 200. 50 percent gives 200 by 100; a
    // height of 150 is then 75 percent of 200, and the width follows as 75 percent of 400, which
    // is 300.
    percent->setValue(50);
    EXPECT_EQ(width->value(), 200);
    EXPECT_EQ(height->value(), 100);
    height->setValue(150);
    EXPECT_EQ(width->value(), 300);
    EXPECT_EQ(percent->value(), 75);

    QTest::mouseClick(window.findChild<QPushButton*>("Button3"), Qt::LeftButton);
    EXPECT_TRUE(prompter_.texts.empty());
    // The copy lies beside the source, with its mark placed before the extension and spelled as
    // the code spells it.
    const QImage copy(QString::fromStdString(root_ + "/logos/CIE(strech).jpg"));
    EXPECT_EQ(copy.size(), QSize(300, 150));
    std::string written;
    // The layout's companion now names the resized copy, not the picture the window was opened
    // with.
    ASSERT_TRUE(billing::ReadLogoCompanion(layout, &written).ok());
    EXPECT_EQ(written, root_ + "/logos/CIE(strech).jpg");
    EXPECT_FALSE(window.isVisible());

    // A missing source is told and the window stays open.
    forms::TTailleForm other(texts_, prompter_);
    other.Open(root_ + "/logos/none.bmp", layout);
    // The prompter had no text up to here, so whatever it holds afterwards comes from this second
    // window.
    other.CloseWindow();
    EXPECT_FALSE(prompter_.texts.empty());
    EXPECT_TRUE(other.isVisible());
}

// A size typed into the logo window counts once it is entered (Enter, or a button pressed), never
// digit by digit: "300" passes through 3 and 30 on its way. The window lies over the window that
// opened it.
TEST_F(BillingGuiTest, LogoSizesTypedCountOnceEntered) {
    const std::string logo = root_ + "/CIE.jpg";
    WritePicture(logo, 400, 200);
    QWidget designer;
    designer.setGeometry(120, 90, 786, 420);
    designer.show();
    forms::TTailleForm window(texts_, prompter_, &designer);
    window.Open(logo, root_ + "/KORV/DEFAULT.INV");
    // The window's corner is matched with the designer's client area, not with its frame.
    EXPECT_EQ(window.geometry().topLeft(), designer.mapToGlobal(QPoint(0, 0)));
    auto* width = window.findChild<QSpinBox*>("SpinEdit1");
    auto* height = window.findChild<QSpinBox*>("SpinEdit2");
    auto* percent = window.findChild<QSpinBox*>("SpinEdit3");
    ASSERT_TRUE(width && height && percent);
    // The three boxes are read together, so one comparison shows both the value typed and the two
    // that follow from it.
    auto sizes = [&] { return std::vector<int>{width->value(), height->value(), percent->value()}; };

    // Selecting everything first makes the digits replace the old 400 instead of joining it.
    QTest::keyClick(width, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(width, "300");
    EXPECT_EQ(sizes(), (std::vector<int>{400, 200, 100}));
    QTest::keyClick(width, Qt::Key_Return);
    // 300 is 75 percent of 400, and 75 percent of 200 gives the height of 150.
    EXPECT_EQ(sizes(), (std::vector<int>{300, 150, 75}));

    // Typed and not entered, then the preview: the typed height is the one previewed.
    QTest::keyClick(height, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(height, "100");
    QTest::mouseClick(window.findChild<QPushButton*>("Button5"), Qt::LeftButton);
    EXPECT_EQ(sizes(), (std::vector<int>{200, 100, 50}));
    // The preview already writes the resized copy to disk, before the window is closed.
    EXPECT_EQ(QImage(QString::fromStdString(root_ + "/CIE(strech).jpg")).size(), QSize(200, 100));
    EXPECT_TRUE(prompter_.texts.empty());
}

TEST_F(BillingGuiTest, PreviewPaintsTheLayout) {
    // QPrintPreviewDialog does not own the printer it is given, so the printer is declared first
    // and outlives the dialog.
    QPrinter printer(QPrinter::HighResolution);
    const billing::TInvoicePage page = forms::LayoutPreviewPage(billing::DefaultInvoiceLayout(), "", texts_);
    // With no account to fill it, a label shows its caption in brackets.
    EXPECT_EQ(page.Caption("DTotalLabel"), "[Total]");
    EXPECT_TRUE(page.Find("DTotalLabel")->on);
    QPrintPreviewDialog* dialog = forms::MakeInvoicePreview(page, printer, nullptr);
    dialog->show();
    QApplication::processEvents();
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
    dialog->close();
}

// A suite of its own inherits the fixture but not its tests, so a filter on the suite name runs
// the pictures alone.
class BillingScreenshots : public BillingGuiTest {};

TEST_F(BillingScreenshots, PagePreviewAndLogoWindow) {
    TGroupSlots groupSlots;
    ASSERT_TRUE(AddClientToGroup("NORTH", &groupSlots, "100"));
    Store(MakeAccount("100"));
    auto page = MakePage();
    page->resize(786, 420);
    Child<QComboBox>(*page, "Group1")->setCurrentText("NORTH");
    Child<QLineEdit>(*page, "FactClientDe")->setText("100");
    Shoot(*page, "korvane-billing-page.png");
    Child<QTabWidget>(*page, "PageFacture")->setCurrentIndex(1);
    page->OpenBillingPanel();
    Child<QLineEdit>(*page, "Description")->setText("Annual monitoring 2027");
    Child<QLineEdit>(*page, "Message1")->setText("Thank you for your business");
    Shoot(*page, "korvane-billing-invoice-options.png");

    // The preview of an invoice as it prints.
    TClientRecord account = MakeAccount("100");
    // The page is built in steps: the captions from the texts, the places from the layout, then
    // the values of an invoice composed directly with number 1001. No billing run is involved.
    billing::TInvoicePage invoice;
    billing::LoadReportLabels(invoice, texts_);
    billing::PlaceLayout(billing::DefaultInvoiceLayout(), "", invoice);
    billing::FillInvoicePage(billing::ComposeInvoice(account, config_, texts_, options_, 1001, "Portsmouth"), invoice);
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog* preview = forms::MakeInvoicePreview(invoice, printer, nullptr);
    preview->resize(1000, 740);
    preview->show();
    // The event loop runs for a fifth of a second so that the preview can lay out and paint its
    // page before it is photographed.
    QTest::qWait(200);
    Shoot(*preview, "korvane-billing-preview.png");
    preview->close();

    const std::string logo = root_ + "/CIE.jpg";
    WritePicture(logo, 320, 120);
    forms::TTailleForm window(texts_, prompter_);
    window.Open(logo, root_ + "/KORV/DEFAULT.INV");
    window.findChild<QSpinBox*>("SpinEdit3")->setValue(50);
    // Preview is called directly here because it returns whether it worked; at 50 percent the 320
    // by 120 picture becomes 160 by 60.
    ASSERT_TRUE(window.Preview());
    Shoot(window, "korvane-billing-logo.png");
}

} // namespace
} // namespace korv::test
