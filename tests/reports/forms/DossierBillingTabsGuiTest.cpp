// The dossier's installation and billing tabs, offscreen; their Screenshots case writes
// build/screenshots/korvane-accounts-installation.png and korvane-accounts-billing.png.
#include "accounts/DossierSession.h"
#include "accounts/forms/TabFacturation.h"
#include "accounts/forms/TabInstallation.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Installers.h"
#include "store/base/Money.h"
#include "store/text/LangueTable.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/TempDataRoot.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace korv::test {
namespace {

// Types into the dossier's installation and billing tabs and checks that the edits land in the
// client record held by the dossier session. SetUp writes two installers and an invoice item file
// under a temporary data root, then fills that record in memory. Each test builds a tab on the
// session, gives it its texts, loads it and shows it, in that order. Many edits reach the record
// as they are made, while the service text is checked after Store.
class DossierBillingTabs : public TempDataRoot {
protected:
    void SetUp() override {
        EnsureGuiApplication("dossier_tabs");
        // The data root has to be in place before the installers and the item file are written,
        // since they go under it.
        TempDataRoot::SetUp();
        FillLangueAng(texts_);
        const std::pair<const char*, const char*> installers[] = {{"Alpha Alarms", "GA"}, {"Gamma Security", "GB"}};
        // The number n is also the last digit of both telephones, so 555-0101 and 555-0201 belong
        // to installer 1. A test can tell from the telephone which installer is shown.
        for (int16_t n = 0; n < 2; ++n) {
            TInstallerRecord r;
            r.InstallerNumber = n;
            r.InstallerName = installers[n].first;
            r.InstallerGroup = installers[n].second;
            r.InstallerPhone1 = "555-010" + std::to_string(n);
            r.InstallerPhone2 = "555-020" + std::to_string(n);
            ASSERT_TRUE(WriteInstaller(r, false).ok());
        }
        TInvoiceItems items{};
        items[0].Description = "Monitoring";
        // This ledger account differs from the 4300 on the client's own service, so choosing the
        // item makes a change that can be seen.
        items[0].GlNumber = 4100;
        uint8_t bytes[kInvoiceItemsFileSize];
        EncodeInvoiceItems(items, bytes);
        WriteDataFile("INVOICE.DAC", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
        TClientRecord& c = dossier_.client();
        // The record is cleared first, so a field not set below starts out blank.
        ClearClient(c);
        c.LoadedFlag = 1;
        c.Account = "500";
        c.BillingName = "Jane Roe";
        c.BillingAddress1 = "PO Box 7";
        c.BillingZip = "PO1 2AB";
        c.PaymentsLeft = 12;
        c.Services[0].ServiceText = "Yearly service";
        c.Services[0].Price = 120.5;
        c.Services[0].GlNumber = 4300;
        // This is the InstallerNumber of Alpha Alarms, whose group is GA.
        c.ClientInstaller = 0;
        c.InstallationDate = TDateRec{2024, 3, 9, 6};
        c.InstallationInfo[0] = "Panel in the basement";
        c.ReceiverPhone = "555-0199";
    }
    template <class W> static W* Child(QWidget& w, const char* name) {
        W* c = w.findChild<W*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void Shoot(QWidget& w, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        ASSERT_TRUE(w.grab().save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    TLangueTable texts_;
    // The dossier session is built from the login, and members are initialised in the order they
    // are declared, so the login has to stand before it.
    Session login_ = Session::Station();
    TDossierSession dossier_{login_, [] { return std::make_shared<const TCompanyConfig>(); }};
};

TEST_F(DossierBillingTabs, BillingTabEditsTheWorkingCopy) {
    accounts::TTabFacturation tab(dossier_);
    tab.InitLangue(texts_);
    tab.Load(dossier_);
    tab.show();
    EXPECT_EQ(Child<QLineEdit>(tab, "FacturationNom")->text(), "Jane Roe");
    EXPECT_EQ(Child<QLineEdit>(tab, "FactPrix1")->text(), "120.50");
    EXPECT_EQ(Child<QLineEdit>(tab, "FactGL1")->text(), "4300");
    EXPECT_EQ(Child<QLineEdit>(tab, "FactGL2")->text(), "");
    EXPECT_EQ(Child<QLineEdit>(tab, "FactGenre1")->text(), "%");
    auto* service = Child<QComboBox>(tab, "FactService1Box");
    // Item 0 is the account's own service text and item 1 the first configured one, which leaves
    // ten entries after the account's own.
    ASSERT_EQ(service->count(), 11);
    EXPECT_EQ(service->itemText(0), "Yearly service");

    auto* price = Child<QLineEdit>(tab, "FactPrix2");
    price->clear();
    QTest::keyClicks(price, "12,5 $");
    // The digits alone count, and the last two are cents: "12,5 $" leaves 125, which becomes 1.25.
    QTest::keyClick(price, Qt::Key_Return); // the box is done with: read as cents
    EXPECT_EQ(price->text(), "1.25");
    EXPECT_EQ(dossier_.client().Services[1].Price, 1.25);
    // The keys that would not fit type nothing: the box once kept the last fifteen digits.
    price->clear();
    QTest::keyClicks(price, "12345678901234567");
    // Seventeen digits are typed and the first fifteen stay; the final 6 and 7 are dropped.
    EXPECT_EQ(price->text(), "123456789012345");
    QTest::keyClick(price, Qt::Key_Return);
    EXPECT_EQ(price->text(), "1234567890123.45");
    // The price is compared in whole cents, not as a floating-point number. Fifteen significant
    // digits are what a double can be relied on to give back unchanged.
    EXPECT_EQ(RoundToCents(dossier_.client().Services[1].Price), 123456789012345);

    // The letter itself is not entered: the key switches the box from percent to an amount, and
    // the record follows at once.
    QTest::keyClick(Child<QLineEdit>(tab, "FactGenre1"), Qt::Key_X);
    EXPECT_EQ(Child<QLineEdit>(tab, "FactGenre1")->text(), "$");
    EXPECT_EQ(dossier_.client().Services[0].IncreaseIsPercent, 0);

    // Qt sends activated when a user picks an item, not when code calls setCurrentIndex, so the
    // signal is sent by hand. The box still shows item 0 until the index is set below, and Store
    // then takes the service text from it.
    service->activated(1); // a configured service with a ledger account
    EXPECT_EQ(Child<QLineEdit>(tab, "FactGL1")->text(), "4100");
    EXPECT_EQ(dossier_.client().Services[0].GlNumber, 4100);
    service->setCurrentIndex(1);
    tab.Store(dossier_);
    EXPECT_EQ(dossier_.client().Services[0].ServiceText.str(), "Monitoring");

    auto* payments = Child<QLineEdit>(tab, "FacturationVersements");
    // With the old 12 selected, the 4 replaces it instead of making 124.
    payments->selectAll();
    QTest::keyClicks(payments, "4");
    EXPECT_EQ(dossier_.client().PaymentsLeft, 4);
    QTest::keyClicks(Child<QLineEdit>(tab, "FacturationCodePostal"), "k");
    // The letter typed in lower case is added at the end as a capital.
    EXPECT_EQ(dossier_.client().BillingZip.str(), "PO1 2ABK");
}

TEST_F(DossierBillingTabs, InstallationTabMovesTheAccountBetweenGroups) {
    TGroupSlots& groupSlots = dossier_.client().GroupSlots;
    // The account starts in its present installer's group, so that the change of installer has a
    // membership to move.
    ASSERT_TRUE(AddClientToGroup("GA", &groupSlots, "500"));
    accounts::TTabInstallation tab(dossier_, login_);
    tab.InitLangue(texts_);
    tab.Load(dossier_);
    tab.show();
    auto* installer = Child<QComboBox>(tab, "InstallatorComboBox");
    ASSERT_EQ(installer->count(), 2);
    EXPECT_EQ(installer->currentIndex(), 0);
    EXPECT_EQ(Child<QLineEdit>(tab, "InstallationInstallateurTel1")->text(), "555-0100");
    EXPECT_EQ(Child<QLineEdit>(tab, "InstallationDate")->text(), "2024/03/09");
    // One choice changes the installer number, moves the account from GA to GB and shows the new
    // installer's telephones.
    installer->setCurrentIndex(1);
    EXPECT_EQ(dossier_.client().ClientInstaller, 1);
    EXPECT_FALSE(IsClientInGroup(dossier_.client().GroupSlots, "GA"));
    EXPECT_TRUE(IsClientInGroup(dossier_.client().GroupSlots, "GB"));
    EXPECT_EQ(Child<QLineEdit>(tab, "InstallationInstallateurTel2")->text(), "555-0201");

    auto* date = Child<QLineEdit>(tab, "InstallationDate");
    // Page Up goes one month on and keeps the day, and Down goes one day back: 03/09 becomes 04/09
    // and then 04/08.
    QTest::keyClick(date, Qt::Key_PageUp);
    EXPECT_EQ(date->text(), "2024/04/09");
    QTest::keyClick(date, Qt::Key_Down);
    EXPECT_EQ(date->text(), "2024/04/08");
    EXPECT_EQ(dossier_.client().InstallationDate.month, 4);
    QTest::keyClicks(Child<QLineEdit>(tab, "InstallationInfo2"), "Key box by the door");
    EXPECT_EQ(dossier_.client().InstallationInfo[1].str(), "Key box by the door");
}

// The pictures have a suite of their own, so they can be run or left out by name.
class DossierBillingTabsScreenshots : public DossierBillingTabs {};

TEST_F(DossierBillingTabsScreenshots, BothTabs) {
    accounts::TTabInstallation installation(dossier_, login_);
    installation.InitLangue(texts_);
    installation.Load(dossier_);
    installation.resize(760, 380);
    installation.show();
    Shoot(installation, "korvane-accounts-installation.png");
    accounts::TTabFacturation billing(dossier_);
    billing.InitLangue(texts_);
    billing.Load(dossier_);
    billing.resize(760, 380);
    billing.show();
    Shoot(billing, "korvane-accounts-billing.png");
    // The billing tab has pages of its own; the second one is photographed separately because the
    // first picture does not show it.
    Child<QTabWidget>(billing, "DossierBillingPages")->setCurrentIndex(1);
    Shoot(billing, "korvane-accounts-billing-services.png");
}

} // namespace
} // namespace korv::test
