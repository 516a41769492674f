// Billing in the program as korvane builds it, on a fresh station: the invoice designer reached by
// the billing page's F2 makes, saves and reopens a layout from its menu (Ctrl+Down), and an invoice
// run of the billing page prints with it (to a PDF file, read back). The file and printer dialogs
// are the only stand-ins.
#include "reports/billing/InvoiceLayout.h"
#include "reports/forms/Facturation.h"
#include "reports/forms/InvoiceGenerator.h"
#include "store/accounts/Clients.h"
#include "tests/util/Accounts.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/program/ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>

namespace korv {
namespace {

class ProgramBilling : public test::ProgramFixture {
protected:
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window().windowHandle(), key, modifiers);
        QApplication::processEvents();
    }

    // Ctrl+Down, then a click on the item `name` of the menu that opened.
    void ChooseFromMenu(const char* name) {
        Key(Qt::Key_Down, Qt::ControlModifier);
        QMenu* menu = nullptr;
        for (int i = 0; i < 50 && !menu; ++i) {
            QTest::qWait(20);
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        }
        ASSERT_NE(menu, nullptr) << "Ctrl+Down opens no menu for " << name;
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name))
                item = a;
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isVisible() && item->isEnabled()) << name;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QApplication::processEvents();
    }

    // Drags `label` with the mouse so that its top-left corner comes to `target` in the viewport.
    static void Drag(forms::TInvoiceGeneratorForm& d, QLabel* label, QPoint target) {
        QWidget* viewport = d.scrollArea()->viewport();
        const QPoint grip(5, 5);
        QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, grip);
        const QPoint start = label->mapTo(viewport, QPoint(0, 0));
        const QPoint to = start + grip + (target - start);
        QTest::mouseMove(label, label->mapFrom(viewport, to));
        QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, label->mapFrom(viewport, to));
    }

    void StoreAccount(const std::string& account) {
        TClientRecord r;
        ClearClient(r);
        r.LoadedFlag = 1;
        r.Account = account;
        r.ClientName = "Client " + account;
        r.AccountingNumber = "C" + account;
        r.BillingName = "Billing " + account;
        r.PaymentsLeft = 3;
        r.Services[0].ServiceText = "Monitoring and maintenance";
        r.Services[0].Price = 15.50;
        ASSERT_GE(test::SaveClientNumber(r), 0);
    }
};

TEST_F(ProgramBilling, DesignerMakesSavesAndReopensALayoutThatTheInvoiceRunPrints) {
    const std::string pdftotext = test::FindOnPath("pdftotext");
    // A missing tool fails the test: scripts/install-deps installs it (poppler-utils).
    ASSERT_FALSE(pdftotext.empty()) << "pdftotext is missing";
    StoreAccount("100");
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    console::TMKorvane& w = window();
    auto* page = w.findChild<forms::TFacturation*>();
    auto* designer = w.findChild<forms::TInvoiceGeneratorForm*>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(designer, nullptr);

    // The dialogs answer as an operator would.
    const std::string layout = root_ + "/station-layout";
    std::string openName;
    forms::TInvoiceDesignerHooks designerHooks = designer->hooks();
    designerHooks.askSaveName = [&] { return layout; };
    designerHooks.askOpenName = [&] { return openName; };
    designer->SetHooks(designerHooks);
    const std::string pdf = root_ + "/invoice.pdf";
    forms::TBillingPageHooks pageHooks = page->hooks();
    pageHooks.askPrinter = [&](QPrinter& printer) {
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    page->SetHooks(pageHooks);

    Key(Qt::Key_F3);
    ASSERT_EQ(w.frontPage(), page);
    Key(Qt::Key_F2);
    ASSERT_TRUE(page->designerShown());
    ASSERT_EQ(w.frontPage(), designer);

    ChooseFromMenu("DNewInvoice");
    ChooseFromMenu("DAccountNumber");
    ChooseFromMenu("DTotal");
    ASSERT_TRUE(designer->ElementLabel(16)->isVisible());
    Drag(*designer, designer->ElementLabel(16), QPoint(billing::ColumnX(30), billing::RowY(6)));
    Drag(*designer, designer->ElementLabel(24), QPoint(billing::ColumnX(62), billing::RowY(20)));
    ChooseFromMenu("GsaveInvoice");
    const std::string saved = layout + ".INV";
    const billing::TInvoiceLayout made = designer->design().grid();
    const std::string bytes = test::ReadFileBytes(saved);
    ASSERT_EQ(bytes.size(), made.size());
    EXPECT_EQ(bytes[billing::LayoutCell(30, 6)], 16);
    EXPECT_EQ(bytes[billing::LayoutCell(62, 20)], 24);

    // A new layout empties the designer; Open brings the saved one back.
    prompter_.QueueAnswer(platform::Prompter::Answer::No);
    ChooseFromMenu("DNewInvoice");
    EXPECT_FALSE(designer->ElementLabel(16)->isVisible());
    openName = saved;
    ChooseFromMenu("GOpenInvoice");
    EXPECT_EQ(designer->design().grid(), made);
    EXPECT_TRUE(designer->ElementLabel(16)->isVisible());
    EXPECT_TRUE(designer->ElementLabel(24)->isVisible());

    // Esc brings the billing page back; its invoice run prints with the layout the designer opens.
    Key(Qt::Key_Escape);
    ASSERT_FALSE(page->designerShown());
    ASSERT_EQ(w.frontPage(), page);
    page->findChild<QTabWidget*>("PageFacture")->setCurrentIndex(1);
    QTest::mouseClick(page->findChild<QPushButton*>("BillingPrintButton"), Qt::LeftButton);
    prompter_.texts.clear();
    QTest::mouseClick(page->findChild<QPushButton*>("FactBillingPrintButton"), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntil([&] { return !page->running(); }, 20000)); // the run goes off the window's thread
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
    const test::RunResult text = test::RunProgram(pdftotext, {pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("C100"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("15.50"), std::string::npos) << text.out; // no tax configured
}

} // namespace
} // namespace korv
