// Billing in the program as korvane builds it, on a fresh station: the invoice designer reached by
// the billing page's F2 makes, saves (then Esc asks nothing) and reopens a layout from its menu
// (Ctrl+Down), and an invoice run of the billing page prints with it (to a PDF file, read back).
// The file and printer dialogs are the only stand-ins.
#include "reports/billing/InvoiceLayout.h"
#include "reports/forms/Facturation.h"
#include "reports/forms/InvoiceGenerator.h"
#include "store/accounts/Clients.h"
#include "tests/util/Accounts.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/program/ProgramFixture.h"
#include "ui/ColumnMenu.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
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
        QTest::mouseClick(menu, Qt::LeftButton, {}, ui::MenuItemRect(*menu, item).center());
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

    // Starts the program and logs in; the dialogs answer as an operator would: the save dialog
    // with layout_, the open dialog with openName_ as it is then, the printer with the file pdf_.
    void StartBilling() {
        ASSERT_NE(StartProgram(), nullptr);
        ASSERT_TRUE(LogIn());
        page_ = window().findChild<forms::TFacturation*>();
        designer_ = window().findChild<forms::TInvoiceGeneratorForm*>();
        ASSERT_NE(page_, nullptr);
        ASSERT_NE(designer_, nullptr);
        layout_ = root_ + "/station-layout";
        pdf_ = root_ + "/invoice.pdf";
        forms::TInvoiceDesignerHooks designerHooks = designer_->hooks();
        designerHooks.askSaveName = [this] { return layout_; };
        designerHooks.askOpenName = [this] { return openName_; };
        designer_->SetHooks(designerHooks);
        forms::TBillingPageHooks pageHooks = page_->hooks();
        pageHooks.askPrinter = [this](QPrinter& printer) {
            printer.setOutputFileName(QString::fromStdString(pdf_));
            return true;
        };
        page_->SetHooks(pageHooks);
    }

    void StoreAccount(const std::string& account, bool billed = true) {
        TClientRecord r;
        ClearClient(r);
        r.LoadedFlag = 1;
        r.Account = account;
        r.ClientName = "Client " + account;
        r.AccountingNumber = "C" + account;
        r.BillingName = "Billing " + account;
        r.PaymentsLeft = 3;
        if (billed) {
            r.Services[0].ServiceText = "Monitoring and maintenance";
            r.Services[0].Price = 15.50;
        }
        ASSERT_GE(test::SaveClientNumber(r), 0);
    }

    forms::TFacturation* page_ = nullptr;
    forms::TInvoiceGeneratorForm* designer_ = nullptr;
    std::string layout_;
    std::string openName_;
    std::string pdf_;
};

TEST_F(ProgramBilling, DesignerMakesSavesAndReopensALayoutThatTheInvoiceRunPrints) {
    const std::string pdftotext = test::FindOnPath("pdftotext");
    // A missing tool fails the test: scripts/install-deps installs it (poppler-utils).
    ASSERT_FALSE(pdftotext.empty()) << "pdftotext is missing";
    StoreAccount("100");
    ASSERT_NO_FATAL_FAILURE(StartBilling());
    console::TMKorvane& w = window();
    auto* page = page_;
    auto* designer = designer_;
    const std::string& layout = layout_;
    std::string& openName = openName_;
    const std::string& pdf = pdf_;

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
    ASSERT_TRUE(WaitForPageWork()) << "the save ends";
    const std::string saved = layout + ".INV";
    const billing::TInvoiceLayout made = designer->design().grid();
    const std::string bytes = test::ReadFileBytes(saved);
    ASSERT_EQ(bytes.size(), made.size());
    EXPECT_EQ(bytes[billing::LayoutCell(30, 6)], 16);
    EXPECT_EQ(bytes[billing::LayoutCell(62, 20)], 24);

    // Saved: leaving asks nothing more; F2 shows the designer again.
    prompter_.texts.clear();
    Key(Qt::Key_Escape);
    EXPECT_TRUE(prompter_.texts.empty()) << "leaving right after a save asks " << prompter_.texts.front();
    ASSERT_FALSE(page->designerShown());
    Key(Qt::Key_F2);
    ASSERT_TRUE(page->designerShown());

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

// An invoice run that prints nothing tells the operator that no account was invoiced, and why.
TEST_F(ProgramBilling, AnInvoiceRunWithNothingToPrintSaysWhy) {
    StoreAccount("100", false /*billed*/);
    ASSERT_NO_FATAL_FAILURE(StartBilling());
    console::TMKorvane& w = window();
    auto* page = page_;
    openName_ = layout_ + ".INV";
    ASSERT_TRUE(billing::WriteInvoiceLayout(openName_, billing::DefaultInvoiceLayout()).ok());

    Key(Qt::Key_F3);
    ASSERT_EQ(w.frontPage(), page);
    struct Case {
        const char* from; // typed in the first account field
        std::string told;
    };
    const Case cases[] = {
        {"", "No account was invoiced: none of the selected accounts has a service to bill.\r\n100."},
        {"999", "No account was invoiced: the selection holds no active account."},
    };
    for (const Case& c : cases) {
        auto* from = page->findChild<QLineEdit*>(QStringLiteral("FactClientDe"));
        ASSERT_NE(from, nullptr);
        from->clear();
        QTest::keyClicks(from, QLatin1String(c.from));
        page->findChild<QTabWidget*>("PageFacture")->setCurrentIndex(1);
        QTest::mouseClick(page->findChild<QPushButton*>("BillingPrintButton"), Qt::LeftButton);
        prompter_.texts.clear();
        QTest::mouseClick(page->findChild<QPushButton*>("FactBillingPrintButton"), Qt::LeftButton);
        ASSERT_TRUE(WaitForPageWork()) << "from " << c.from;
        EXPECT_EQ(prompter_.texts, std::vector<std::string>{c.told}) << "from " << c.from;
        page->findChild<QTabWidget*>("PageFacture")->setCurrentIndex(0);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf_))) << "a run with nothing to print printed";
}

} // namespace
} // namespace korv
