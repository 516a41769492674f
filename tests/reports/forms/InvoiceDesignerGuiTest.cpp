// The invoice designer offscreen: labels dragged over the scrolled grid, its commands and keys,
// the billing page's F2, and a designed layout printed by an invoice run; the Screenshots case
// photographs it under Xvfb into build/screenshots/korvane-invoice-designer*.png.
#include "console/modules/forms/ModulePage.h"
#include "reports/billing/InvoiceDesign.h"
#include "reports/forms/BillingModule.h"
#include "reports/forms/Facturation.h"
#include "reports/forms/InvoiceGenerator.h"
#include "reports/forms/InvoicePreview.h"
#include "reports/forms/TailleForm.h"
#include "tests/reports/billing/BillingFixture.h"
#include "tests/reports/forms/PdfWords.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/WaitUntil.h"
#include "ui/ColumnMenu.h"
#include "ui/PageWorkPanel.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace korv::test {
namespace {

using billing::ColumnX;
using billing::LayoutCell;
using billing::RowY;
using forms::TInvoiceGeneratorForm;

// The main window as the designer and the billing page see it: it holds the front page's menu
// (its actions, so that the keys act) and counts the alarm command.
class TestHost final : public QWidget, public console::ModuleHost {
public:
    TestHost() : alarm(new QAction(this)) {
        connect(alarm, &QAction::triggered, this, [this] { ++alarms; });
    }
    void LeaveModule() override { ++leaves; }
    void LeaveAlarmScreen() override {}
    QAction* ModuleCommand(ModuleCode) override { return nullptr; }
    QAction* AlarmCommand() override { return alarm; }
    void PopupMenuChanged(console::ModulePage* page) override { Hold(page->PopupMenu()); }
    void Hold(QMenu* menu) {
        for (QAction* a : actions())
            removeAction(a);
        if (menu)
            addActions(menu->actions());
        held = menu;
    }
    QAction* alarm;
    QMenu* held = nullptr;
    int alarms = 0;
    int leaves = 0;
};

class InvoiceDesignerGuiTest : public BillingFixture {
protected:
    void SetUp() override {
        EnsureGuiApplication("invoice_designer_gui");
        BillingFixture::SetUp();
        clock_.Set(platform::LocalDateTime{2026, 12, 15, 9, 30, 0, 0});
        shared_ = std::make_shared<TLangueTable>(texts_);
        hostOwner_ = std::make_unique<TestHost>();
        host = hostOwner_.get();
    }
    void TearDown() override {
        hostOwner_.reset();
        BillingFixture::TearDown();
    }

    std::unique_ptr<TInvoiceGeneratorForm> MakeDesigner(forms::TInvoiceDesignerHooks hooks = {}) {
        auto d = std::make_unique<TInvoiceGeneratorForm>(
            [this] { return std::shared_ptr<const TLangueTable>(shared_); }, prompter_, host, std::move(hooks));
        d->resize(786, 420);
        d->show();
        host->Hold(d->PopupMenu());
        QApplication::processEvents();
        return d;
    }

    static QAction* Item(TInvoiceGeneratorForm& d, const char* name) {
        QAction* a = d.PopupMenu()->findChild<QAction*>(QLatin1String(name));
        if (!a)
            for (QAction* b : d.PopupMenu()->actions())
                if (b->objectName() == QLatin1String(name))
                    a = b;
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    // Drags `label` with the mouse so that its top-left corner comes to `target` in the viewport.
    static void Drag(TInvoiceGeneratorForm& d, QLabel* label, QPoint target) {
        QWidget* viewport = d.scrollArea()->viewport();
        const QPoint grip(5, 5);
        QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, grip);
        // Where the press left the label (the scroll snapped to a row), and the cursor in the viewport.
        const QPoint start = label->mapTo(viewport, QPoint(0, 0));
        const QPoint cursor = start + grip;
        // The grab keeps the press in its cell: the label's corner follows cursor - grip.
        const QPoint to = cursor + (target - start);
        QTest::mouseMove(label, label->mapFrom(viewport, to));
        QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, label->mapFrom(viewport, to));
    }

    static void ShowActive(QWidget& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    static void Shoot(QWidget& w, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    std::shared_ptr<TLangueTable> shared_;
    std::unique_ptr<TestHost> hostOwner_;
    TestHost* host = nullptr;
};

TEST_F(InvoiceDesignerGuiTest, DragsLandOnTheCellUnderTheLabel) {
    auto d = MakeDesigner();
    Item(*d, "DInvoiceNumber")->trigger();
    QLabel* number = d->ElementLabel(12);
    ASSERT_TRUE(number->isVisible());
    EXPECT_EQ(number->text(), "[Invoice Number]");
    billing::TCell cell; // shown, not in the layout until dropped
    EXPECT_FALSE(d->design().CellOf(12, &cell));

    // Scrolled three rows (three steps of 18 pixels snap to 51): the top visible row is row 4.
    QScrollBar* bar = d->scrollArea()->verticalScrollBar();
    bar->setValue(54);
    Item(*d, "DTotal")->trigger(); // shown in sight at the current scroll
    QLabel* total = d->ElementLabel(24);
    Drag(*d, total, QPoint(ColumnX(12), 9));
    EXPECT_EQ(bar->value(), 51);
    ASSERT_TRUE(d->design().CellOf(24, &cell));
    EXPECT_EQ(cell, (billing::TCell{12, 4}));
    EXPECT_EQ(total->pos(), QPoint(ColumnX(12), RowY(4)));

    // Five rows lower and three columns on.
    Drag(*d, total, QPoint(ColumnX(15), 9 + 17 * 5));
    ASSERT_TRUE(d->design().CellOf(24, &cell));
    EXPECT_EQ(cell, (billing::TCell{15, 9}));
    EXPECT_EQ(d->design().grid()[LayoutCell(12, 4)], 0);

    // Past the bottom right corner of the page: the last cell, and nothing beyond the grid.
    bar->setValue(bar->maximum());
    Drag(*d, total, QPoint(d->scrollArea()->viewport()->width() + 200, d->scrollArea()->viewport()->height() + 300));
    ASSERT_TRUE(d->design().CellOf(24, &cell));
    EXPECT_EQ(cell, (billing::TCell{80, 60}));
    EXPECT_EQ(d->design().grid()[4799], 24);
    EXPECT_EQ(std::count(d->design().grid().begin(), d->design().grid().end(), 0), billing::kLayoutSize - 1);

    // Dropped on another element's cell, the other one leaves the layout.
    Drag(*d, number, total->mapTo(d->scrollArea()->viewport(), QPoint(0, 0)));
    EXPECT_FALSE(d->design().CellOf(24, &cell));
    ASSERT_TRUE(d->design().CellOf(12, &cell));
    EXPECT_EQ(cell, (billing::TCell{80, 60}));

    // Hidden through its item, an element leaves the layout; shown again it is not back until dropped.
    Item(*d, "DInvoiceNumber")->trigger();
    EXPECT_FALSE(number->isVisible());
    EXPECT_FALSE(d->design().CellOf(12, &cell));
    Item(*d, "DInvoiceNumber")->trigger();
    EXPECT_FALSE(d->design().CellOf(12, &cell));
}

TEST_F(InvoiceDesignerGuiTest, OpenSaveNewAndTheKeys) {
    // A layout file with the hidden terms element, the customer number twice and a byte that is no
    // element.
    billing::TInvoiceLayout g{};
    g[LayoutCell(5, 3)] = 15;
    g[LayoutCell(2, 2)] = 16;
    g[LayoutCell(40, 10)] = 16; // the later cell column by column places it
    g[LayoutCell(7, 7)] = 29;
    const std::string file = root_ + "/edited.INV";
    ASSERT_TRUE(billing::WriteInvoiceLayout(file, g).ok());

    std::string openName = file, saveName;
    forms::TInvoiceDesignerHooks hooks;
    hooks.askOpenName = [&] { return openName; };
    hooks.askSaveName = [&] { return saveName; };
    auto d = MakeDesigner(std::move(hooks));
    Item(*d, "GOpenInvoice")->trigger();
    EXPECT_EQ(d->windowTitle().toStdString(), file);
    EXPECT_TRUE(d->ElementLabel(15)->isVisible());
    EXPECT_FALSE(Item(*d, "DTerms")->isVisible());
    EXPECT_TRUE(Item(*d, "DTerms")->isChecked());
    EXPECT_EQ(d->ElementLabel(16)->pos(), QPoint(ColumnX(40), RowY(10)));
    EXPECT_FALSE(Item(*d, "STotal")->isChecked());
    EXPECT_FALSE(Item(*d, "StrechLogo1")->isEnabled());

    // Saved under a name without extension: ".INV" appended, the bytes as they came.
    saveName = root_ + "/copy";
    Item(*d, "GsaveInvoice")->trigger();
    EXPECT_EQ(d->windowTitle().toStdString(), root_ + "/copy.INV");
    EXPECT_EQ(ReadFileBytes(root_ + "/copy.INV"), ReadFileBytes(file));
    EXPECT_TRUE(prompter_.texts.empty());

    // A short file is refused and the layout stays.
    WriteDataFile("SHORT.INV", std::string(100, '\0'));
    openName = platform::DataPath("SHORT.INV");
    Item(*d, "GOpenInvoice")->trigger();
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_EQ(d->design().grid(), g);

    // New: "Save" answered No empties the designer.
    prompter_.QueueAnswer(platform::Prompter::Answer::No);
    Item(*d, "DNewInvoice")->trigger();
    EXPECT_EQ(prompter_.texts.back(), "Save");
    EXPECT_EQ(std::count(d->design().grid().begin(), d->design().grid().end(), 0), billing::kLayoutSize);
    EXPECT_FALSE(d->ElementLabel(15)->isVisible());
    EXPECT_EQ(d->windowTitle(), "Invoice Generator");

    // The keys of the menu held by the main window: F1 the alarm command, Esc the exit, which asks
    // about saving only after the menu showed or hid an element.
    bool closed = false;
    forms::TInvoiceDesignerHooks more = d->hooks();
    more.closed = [&] { closed = true; };
    d->SetHooks(more);
    ShowActive(*host);
    QTest::keyClick(host, Qt::Key_F1);
    EXPECT_EQ(host->alarms, 1);
    const size_t asked = prompter_.texts.size();
    QTest::keyClick(host, Qt::Key_Escape);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(prompter_.texts.size(), asked);
}

TEST_F(InvoiceDesignerGuiTest, BillingPageShowsTheDesignerAndPrintsItsLayout) {
    Store(MakeAccount("100"));
    const std::string pdf = root_ + "/designed.pdf";
    forms::TBillingPageHooks pageHooks;
    pageHooks.askPrinter = [&](QPrinter& printer) {
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    std::string openName;
    forms::TInvoiceDesignerHooks hooks;
    hooks.askOpenName = [&] { return openName; };
    hooks.askSaveName = [&] { return root_ + "/station-layout"; };
    auto d = MakeDesigner(hooks);
    d->hide();
    auto page = std::make_unique<forms::TFacturation>(
        session_, [this] { return std::shared_ptr<const TLangueTable>(shared_); }, prompter_, host, pageHooks);
    pageHooks.openLayout = [&](billing::TInvoiceLayout* layout, std::string* logo) {
        return d->LayoutForPrinting(layout, logo);
    };
    page->SetHooks(pageHooks);
    page->SetDesigner(d.get());
    page->show();
    page->Opened();
    host->Hold(page->PopupMenu());

    // With no layout in the designer and the open dialog cancelled, the run stops before the printer.
    page->PrintSelectedBilling(forms::BillingMode::Invoices, 0);
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_EQ(StoredNextNumber(), 1001);

    // F2 puts the designer in front with its menu.
    ShowActive(*host);
    QTest::keyClick(host, Qt::Key_F2);
    EXPECT_TRUE(page->designerShown());
    EXPECT_EQ(page->FrontWidget(), d.get());
    EXPECT_EQ(host->held, d->PopupMenu());

    // The customer number and the total placed by dragging, then saved.
    Item(*d, "DAccountNumber")->trigger();
    Item(*d, "DTotal")->trigger();
    Drag(*d, d->ElementLabel(16), QPoint(ColumnX(30), RowY(6)));
    Drag(*d, d->ElementLabel(24), QPoint(ColumnX(62), RowY(20)));
    Item(*d, "GsaveInvoice")->trigger();
    const std::string saved = root_ + "/station-layout.INV";
    EXPECT_EQ(ReadFileBytes(saved)[LayoutCell(30, 6)], 16);

    // Exit brings the billing page back with its own menu; just saved, it asks nothing.
    prompter_.texts.clear();
    QTest::keyClick(host, Qt::Key_Escape);
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
    EXPECT_FALSE(page->designerShown());
    EXPECT_EQ(host->held, page->PopupMenu());

    // The invoice run opens the saved layout through the designer and prints it.
    openName = saved;
    prompter_.texts.clear();
    page->PrintSelectedBilling(forms::BillingMode::Invoices, 0);
    ASSERT_TRUE(test::WaitUntil([] { return !console::TPageWork::AnyRunning(); }, 60000));
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
    EXPECT_EQ(StoredNextNumber(), 1002);
    const std::string bbox = Pdftotext({"-bbox", pdf, "-"});
    const WordBox customer = FindWord(bbox, "C100");
    EXPECT_NEAR(customer.xMin, ColumnX(30) * 0.75, 1.5) << bbox.substr(0, 2000);
    EXPECT_NEAR(customer.yMin, RowY(6) * 0.75, 3.5);
    const WordBox total = FindWord(bbox, "17.50"); // right-aligned in its 90 pixels
    EXPECT_NEAR(total.xMax, (ColumnX(62) + 90) * 0.75, 1.5);
    EXPECT_NEAR(total.yMin, RowY(20) * 0.75, 3.5);
    EXPECT_EQ(FindWord(bbox, "Invoice").xMin, -1); // what the layout does not place is not printed

    // The designer's printer test now shows the data of that invoice, not the element names.
    const std::string test = root_ + "/test-page.pdf";
    forms::TInvoiceDesignerHooks testHooks = d->hooks();
    testHooks.askPrinter = [&](QPrinter& printer) {
        printer.setOutputFileName(QString::fromStdString(test));
        return true;
    };
    d->SetHooks(testHooks);
    Item(*d, "PrinterTest1")->trigger();
    std::string words = Pdftotext({"-layout", test, "-"});
    EXPECT_NE(words.find("C100"), std::string::npos) << words;
    EXPECT_NE(words.find("17.50"), std::string::npos) << words;
    EXPECT_EQ(words.find("[Total]"), std::string::npos) << words;
    // Until the billing page is set up again: the names come back.
    page->SetUp(true /*force*/);
    Item(*d, "PrinterTest1")->trigger();
    words = Pdftotext({"-layout", test, "-"});
    EXPECT_NE(words.find("[Total]"), std::string::npos) << words;
    EXPECT_EQ(words.find("C100"), std::string::npos) << words;
}

// The menu's columns by the keys: Down into the first, Right across to the same height of the
// next, Return on an element's item shows that element.
TEST_F(InvoiceDesignerGuiTest, TheMenuColumnsAreWalkedByTheArrowKeys) {
    auto d = MakeDesigner();
    auto* menu = qobject_cast<ui::TColumnMenu*>(d->PopupMenu());
    ASSERT_NE(menu, nullptr);
    menu->popup(d->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    struct Step {
        Qt::Key key;
        const char* active;
    };
    const Step steps[] = {{Qt::Key_Down, "GGestionAlarme"},
                          {Qt::Key_Right, "SFacture"},
                          {Qt::Key_Down, "STerme"},
                          {Qt::Key_Right, "DInvoiceNumber"},
                          {Qt::Key_Up, "DDate"},
                          {Qt::Key_Up, "DMessage"},
                          {Qt::Key_Down, "DDate"}};
    for (const Step& s : steps) {
        QTest::keyClick(menu, s.key);
        ASSERT_NE(menu->activeItem(), nullptr) << s.active;
        EXPECT_EQ(menu->activeItem()->objectName(), QLatin1String(s.active));
    }
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(d->ElementLabel(11)->isVisible());
    EXPECT_TRUE(Item(*d, "DDate")->isChecked());
}

// A moved element is a change: Esc asks "Save"; a press and release in place is none, and a move
// saved since is none any more.
TEST_F(InvoiceDesignerGuiTest, EscAfterAMovedElementAsksToSave) {
    const std::string file = root_ + "/default.INV";
    ASSERT_TRUE(billing::WriteInvoiceLayout(file, billing::DefaultInvoiceLayout()).ok());
    forms::TInvoiceDesignerHooks hooks;
    hooks.askOpenName = [&] { return file; };
    hooks.askSaveName = [&] { return root_ + "/moved"; };
    auto d = MakeDesigner(hooks);
    struct Case {
        const char* what;
        QPoint to; // where the total's label goes, in the viewport
        bool asked;
        bool savedFirst = false;
    };
    const Case cases[] = {
        {"pressed and released in place", QPoint(ColumnX(62), RowY(32)), false},
        {"moved three columns on, then saved", QPoint(ColumnX(65), RowY(32)), false, true},
        {"moved three columns on", QPoint(ColumnX(65), RowY(32)), true},
    };
    for (const Case& c : cases) {
        Item(*d, "GOpenInvoice")->trigger();
        d->show();
        host->Hold(d->PopupMenu());
        ShowActive(*host);
        prompter_.texts.clear();
        prompter_.QueueAnswer(platform::Prompter::Answer::Yes);
        Drag(*d, d->ElementLabel(24), c.to);
        if (c.savedFirst)
            Item(*d, "GsaveInvoice")->trigger();
        QTest::keyClick(host, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible()) << c.what;
        if (!c.asked) {
            EXPECT_TRUE(prompter_.texts.empty()) << c.what;
            prompter_.answers.clear(); // not asked
            continue;
        }
        ASSERT_EQ(prompter_.texts.size(), 1u) << c.what;
        EXPECT_EQ(prompter_.texts[0], "Save");
        // Yes saved the move.
        billing::TInvoiceLayout saved{};
        ASSERT_TRUE(billing::ReadInvoiceLayout(root_ + "/moved.INV", &saved).ok());
        EXPECT_EQ(saved[LayoutCell(65, 32)], 24);
        EXPECT_EQ(saved[LayoutCell(62, 32)], 0);
    }
}

// Resize the logo, preview, save, reopen: the stretched copy is the layout's logo all the way.
TEST_F(InvoiceDesignerGuiTest, TheResizedLogoStaysTheLayoutsLogo) {
    const std::string logo = root_ + "/CIE.jpg";
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 160));
    ASSERT_TRUE(picture.save(QString::fromStdString(logo)));
    const std::string copy = root_ + "/CIE(strech).jpg";
    const std::string saved = root_ + "/with-logo.INV";

    std::unique_ptr<forms::TTailleForm> window;
    forms::TInvoiceDesignerHooks hooks;
    hooks.askPictureName = [&] { return logo; };
    hooks.askSaveName = [&] { return saved; };
    hooks.askOpenName = [&] { return saved; };
    hooks.showPreview = [](QPrintPreviewDialog* p) { delete p; };
    hooks.showLogoWindow = [&](const std::string& from, const std::string& layout,
                               std::function<void(const std::string&)> replaced) {
        window = std::make_unique<forms::TTailleForm>(texts_, prompter_);
        window->Open(from, layout, std::move(replaced));
    };
    auto d = MakeDesigner(hooks);
    Item(*d, "DCompanyLogo")->trigger();
    Drag(*d, d->ElementLabel(billing::kLogoElement), QPoint(ColumnX(3), RowY(2)));
    Item(*d, "GsaveInvoice")->trigger();

    Item(*d, "StrechLogo1")->trigger();
    ASSERT_NE(window, nullptr);
    window->findChild<QSpinBox*>("SpinEdit3")->setValue(50);
    QTest::mouseClick(window->findChild<QPushButton*>("Button3"), Qt::LeftButton);
    ASSERT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
    EXPECT_EQ(QImage(QString::fromStdString(copy)).size(), QSize(200, 100));
    EXPECT_EQ(d->design().logoPath(), copy);

    auto companion = [](const std::string& layout) {
        std::string path;
        EXPECT_TRUE(billing::ReadLogoCompanion(layout, &path).ok()) << layout;
        return path;
    };
    Item(*d, "DPrintPreview")->trigger();
    EXPECT_EQ(companion(billing::PreviewLayoutPath()), copy);
    EXPECT_EQ(d->design().logoPath(), copy);
    Item(*d, "GsaveInvoice")->trigger();
    EXPECT_EQ(companion(saved), copy);

    prompter_.QueueAnswer(platform::Prompter::Answer::No);
    Item(*d, "DNewInvoice")->trigger();
    EXPECT_EQ(d->design().logoPath(), "");
    Item(*d, "GOpenInvoice")->trigger();
    EXPECT_EQ(d->design().logoPath(), copy);
    billing::TInvoiceLayout layout{};
    std::string printedLogo;
    ASSERT_TRUE(d->LayoutForPrinting(&layout, &printedLogo));
    EXPECT_EQ(printedLogo, copy);
}

TEST_F(InvoiceDesignerGuiTest, PreviewGoesThroughTheStationCopyAndExports) {
    QPrintPreviewDialog* shown = nullptr;
    forms::TInvoiceDesignerHooks hooks;
    hooks.showPreview = [&](QPrintPreviewDialog* p) { shown = p; };
    auto d = MakeDesigner(hooks);
    Item(*d, "SFacture")->trigger();
    Drag(*d, d->ElementLabel(1), QPoint(ColumnX(10), RowY(2)));
    Item(*d, "DPrintPreview")->trigger();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), root_ + "/station/dummy.dum");
    EXPECT_EQ(d->design().fileName(), root_ + "/station/dummy.dum");
    EXPECT_EQ(ReadFileBytes(root_ + "/station/dummy.dum")[LayoutCell(10, 2)], 1);

    EXPECT_NE(shown->findChild<QAction*>(QStringLiteral("PreviewExport")), nullptr);
    delete shown;

    // The preview's Save: text, HTML or PDF after the name.
    const billing::TInvoicePage sheet = forms::LayoutPreviewPage(d->design().grid(), "", texts_);
    for (const char* name : {"/sheet.txt", "/sheet.html", "/sheet.pdf"})
        ASSERT_TRUE(forms::ExportInvoicePage(sheet, root_ + name).ok()) << name;
    EXPECT_EQ(ReadFileBytes(root_ + "/sheet.txt"), "\r\n" + std::string(ColumnX(10) / 9, ' ') + "Invoice\r\n");
    EXPECT_NE(ReadFileBytes(root_ + "/sheet.html").find("left: 112px; top: 26px;\">Invoice</div>"), std::string::npos);
    const WordBox word = FindWord(Pdftotext({"-bbox", root_ + "/sheet.pdf", "-"}), "Invoice");
    EXPECT_NEAR(word.xMin, ColumnX(10) * 0.75, 1.5);
}

class InvoiceDesignerScreenshots : public InvoiceDesignerGuiTest {};

TEST_F(InvoiceDesignerScreenshots, DesignerWithLabelsAndItsPreview) {
    const std::string file = root_ + "/default.INV";
    ASSERT_TRUE(billing::WriteInvoiceLayout(file, billing::DefaultInvoiceLayout()).ok());
    QPrintPreviewDialog* shown = nullptr;
    forms::TInvoiceDesignerHooks hooks;
    hooks.askOpenName = [&] { return file; };
    hooks.showPreview = [&](QPrintPreviewDialog* p) { shown = p; };
    auto d = MakeDesigner(hooks);
    Item(*d, "GOpenInvoice")->trigger();
    d->scrollArea()->verticalScrollBar()->setValue(0);
    Shoot(*d, "korvane-invoice-designer.png");
    Item(*d, "DPrintPreview")->trigger();
    ASSERT_NE(shown, nullptr);
    shown->resize(1000, 740);
    shown->show();
    QTest::qWait(200);
    Shoot(*shown, "korvane-invoice-designer-preview.png");
    shown->close();
}

} // namespace
} // namespace korv::test
