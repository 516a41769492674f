// Each save of the configuration page and its group, city and installer tabs, through korvane's own
// start, while another station writes the same record: the field the operator did not touch keeps
// the other station's value, the field both changed keeps it too and is named with it, the
// operator's other change is stored, and the page shows what the file holds afterwards.
#include "admin/forms/Config.h"
#include "admin/forms/GroupTabs.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Installers.h"
#include "store/config/Config.h"
#include "store/config/InvoiceItems.h"
#include "store/text/LangueTable.h"
#include "tests/util/program/ProgramFixture.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korv {
namespace {

class ProgramSharedSaves : public test::ProgramFixture {
public:
    template <typename T> T* Child(QObject* in, const char* name) {
        T* w = in->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The configuration page with `tab` in front.
    admin::TConfiguration* Page(const char* tab) {
        window().OpenModule(ModuleCode::Configuration);
        QApplication::processEvents();
        auto* page = window().findChild<admin::TConfiguration*>("Configuration");
        auto* tabs = Child<QTabWidget>(page, "PageConfig");
        tabs->setCurrentWidget(Child<QWidget>(page, tab));
        QApplication::processEvents();
        return page;
    }
    // A click and the save it starts, seen to its end.
    void Save(admin::TConfiguration* page, QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page->work()->Running(), 20000);
        QApplication::processEvents();
    }
};

// One place of a record: the operator's typing on the page, another station's write, the file's
// value and the page's.
struct Place {
    std::function<void(admin::TConfiguration*, const std::string&)> type;
    std::function<void(const std::string&)> elsewhere;
    std::function<std::string()> stored;
    std::function<std::string(admin::TConfiguration*)> shown;
};

// One page save: the field only the other station changes, the one only the operator changes, the
// one both change (named `caption` in the message), and the save's button.
struct SaveCase {
    const char* name;
    const char* tab;
    Place untouched, mine, both;
    std::string caption;
    std::function<QAbstractButton*(admin::TConfiguration*)> button;
};

TCompanyConfig Company() {
    TCompanyConfig c;
    EXPECT_TRUE(ReadCompanyConfig(kCompanyFile, &c).ok());
    return c;
}

template <int N> Place CompanyText(ProgramSharedSaves& t, const char* edit, ShortString<N> TCompanyConfig::*field) {
    return {[&t, edit](admin::TConfiguration* page, const std::string& v) {
                t.Child<QLineEdit>(page, edit)->setText(QString::fromStdString(v));
            },
            [field](const std::string& v) {
                TCompanyConfig c = Company();
                c.*field = v;
                ASSERT_TRUE(WriteCompanyConfig(c, kCompanyFile, false).ok());
            },
            [field] { return (Company().*field).str(); },
            [&t, edit](admin::TConfiguration* page) { return t.Child<QLineEdit>(page, edit)->text().toStdString(); }};
}

Place ServiceRow(ProgramSharedSaves& t, int row) {
    return {[&t, row](admin::TConfiguration* page, const std::string& v) {
                t.Child<QTableWidget>(page, "ConfigServiceList")->item(row, 0)->setText(QString::fromStdString(v));
            },
            [row](const std::string& v) {
                TInvoiceItems items;
                ASSERT_TRUE(ReadInvoiceItems(items));
                items[static_cast<size_t>(row)].Description = v;
                ASSERT_TRUE(WriteInvoiceItems(items).ok());
            },
            [row] {
                TInvoiceItems items;
                EXPECT_TRUE(ReadInvoiceItems(items));
                return items[static_cast<size_t>(row)].Description.str();
            },
            [&t, row](admin::TConfiguration* page) {
                return t.Child<QTableWidget>(page, "ConfigServiceList")->item(row, 0)->text().toStdString();
            }};
}

// A field of the city or installer tab (the first record selected) and its record field.
template <class Tab, class Record, int N>
Place RecordField(int edit, ShortString<N> Record::*field, std::function<Record()> read,
                  std::function<void(const Record&)> write) {
    return {[edit](admin::TConfiguration* page, const std::string& v) {
                page->findChild<Tab*>()->field(edit)->setText(QString::fromStdString(v));
            },
            [field, read, write](const std::string& v) {
                Record r = read();
                r.*field = v;
                write(r);
            },
            [field, read] { return (read().*field).str(); },
            [edit](admin::TConfiguration* page) { return page->findChild<Tab*>()->field(edit)->text().toStdString(); }};
}

TCityRecord City() {
    TCityRecord c;
    (void)ReadCity(c, 0);
    return c;
}
void WriteFirstCity(const TCityRecord& c) {
    ASSERT_TRUE(WriteCity(c, 0).ok());
}
TInstallerRecord Installer() {
    TInstallerRecord i;
    i.InstallerNumber = 0;
    ReadInstaller(i);
    return i;
}
void WriteFirstInstaller(const TInstallerRecord& i) {
    ASSERT_TRUE(WriteInstaller(i, false).ok());
}

admin::TGroupsTab* Groups(admin::TConfiguration* page) {
    return page->findChild<admin::TGroupsTab*>();
}

std::vector<SaveCase> Cases(ProgramSharedSaves& t) {
    const auto texts = CurrentLangue();
    return {
        {"monitoring and Internet", "TabInternet",
         CompanyText(t, "EventMessageSubject", &TCompanyConfig::MailEventSubject),
         CompanyText(t, "ModemPreDialNumber", &TCompanyConfig::DialPrefix),
         CompanyText(t, "ConfigCentralSMPT", &TCompanyConfig::SmtpServer), "Outgoing server (SMTP)",
         [&t](admin::TConfiguration* page) { return t.Child<QPushButton>(page, "InternetSaveButton"); }},
        {"billing", "TabInfoFacture", CompanyText(t, "ConfigBillingCieVille", &TCompanyConfig::CompanyCity),
         CompanyText(t, "ConfigBillingCieTel1", &TCompanyConfig::CompanyPhone1),
         CompanyText(t, "ConfigBillingT1Nb", &TCompanyConfig::Tax1Number), texts->TxtTaxNumber.str(),
         [&t](admin::TConfiguration* page) { return t.Child<QPushButton>(page, "ConfigBillingSaveButton"); }},
        {"service items", "TabdescFacture", ServiceRow(t, 1), ServiceRow(t, 0), ServiceRow(t, 2),
         texts->TxtDescription.str() + " 3",
         [&t](admin::TConfiguration* page) { return t.Child<QPushButton>(page, "ConfigServiceSaveButton"); }},
        {"groups",
         "TabGroupe",
         // Another group's description, in the list.
         {{},
          [](const std::string& v) { ASSERT_TRUE(WriteGroupDescription("SOUTH", v).ok()); },
          [] { return ReadGroupDescription("SOUTH"); },
          [](admin::TConfiguration* page) { return Groups(page)->list()->item(1, 1)->text().toStdString(); }},
         {[](admin::TConfiguration* page, const std::string& v) {
              Groups(page)->email()->setText(QString::fromStdString(v));
          },
          [](const std::string& v) { ASSERT_TRUE(WriteGroupEmail("NORTH", v).ok()); },
          [] { return ReadGroupEmail("NORTH"); },
          [](admin::TConfiguration* page) { return Groups(page)->email()->text().toStdString(); }},
         {[](admin::TConfiguration* page, const std::string& v) {
              Groups(page)->description()->setText(QString::fromStdString(v));
          },
          [](const std::string& v) { ASSERT_TRUE(WriteGroupDescription("NORTH", v).ok()); },
          [] { return ReadGroupDescription("NORTH"); },
          [](admin::TConfiguration* page) { return Groups(page)->description()->text().toStdString(); }},
         texts->TxtDescription.str(),
         [](admin::TConfiguration* page) { return Groups(page)->descriptionSave(); }},
        {"cities", "TabVille",
         RecordField<admin::TCitiesTab, TCityRecord>(1, &TCityRecord::PolicePhone1, City, WriteFirstCity),
         RecordField<admin::TCitiesTab, TCityRecord>(4, &TCityRecord::FirePhone1, City, WriteFirstCity),
         RecordField<admin::TCitiesTab, TCityRecord>(7, &TCityRecord::AmbulancePhone1, City, WriteFirstCity),
         texts->TxtEmergency2.str() + " 1",
         [](admin::TConfiguration* page) { return page->findChild<admin::TCitiesTab*>()->saveButton(); }},
        {"installers", "TabInstallateur",
         RecordField<admin::TInstallersTab, TInstallerRecord>(1, &TInstallerRecord::InstallerPhone1, Installer,
                                                              WriteFirstInstaller),
         RecordField<admin::TInstallersTab, TInstallerRecord>(3, &TInstallerRecord::InstallerPager, Installer,
                                                              WriteFirstInstaller),
         RecordField<admin::TInstallersTab, TInstallerRecord>(2, &TInstallerRecord::InstallerPhone2, Installer,
                                                              WriteFirstInstaller),
         texts->TxtPhoneNumber4.str() + " 2",
         [](admin::TConfiguration* page) { return page->findChild<admin::TInstallersTab*>()->saveButton(); }},
    };
}

TEST_F(ProgramSharedSaves, EachSaveKeepsTheOtherStationsWorkAndStoresTheOperatorsOtherEdits) {
    ASSERT_TRUE(WriteInvoiceItems(TInvoiceItems{}).ok());
    TCityRecord city;
    ClearCity(city);
    city.CityName = "Riverside";
    ASSERT_TRUE(WriteCity(city, -1).ok());
    TInstallerRecord installer;
    ClearInstaller(installer);
    installer.InstallerName = "Alarmco";
    ASSERT_TRUE(AppendInstaller(installer).ok());
    for (const char* group : {"NORTH", "SOUTH"}) {
        ASSERT_TRUE(CreateGroup(group).ok());
        ASSERT_TRUE(WriteGroupDescription(group, std::string(group) + " shore").ok());
    }
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());

    for (const SaveCase& c : Cases(*this)) {
        SCOPED_TRACE(c.name);
        admin::TConfiguration* page = Page(c.tab);
        if (std::string(c.tab) == "TabGroupe") {
            Groups(page)->list()->selectRow(0); // NORTH
            Groups(page)->sheets()->setCurrentIndex(1);
        }
        prompter_.texts.clear();
        c.mine.type(page, "m1");
        c.both.type(page, "b1");
        c.untouched.elsewhere("x1");
        c.both.elsewhere("y1");
        Save(page, c.button(page));

        EXPECT_EQ(c.untouched.stored(), "x1") << "(a) the other station's change is kept";
        EXPECT_EQ(c.mine.stored(), "m1") << "(b) the operator's other edit is stored";
        EXPECT_EQ(c.both.stored(), "y1") << "(b) the field both changed keeps the other's value";
        ASSERT_EQ(prompter_.texts.size(), 1u);
        EXPECT_NE(prompter_.texts[0].find(c.caption + ": \"y1\""), std::string::npos) << prompter_.texts[0];
        for (const Place* p : {&c.untouched, &c.mine, &c.both})
            EXPECT_EQ(p->shown(page), p->stored()) << "(c) the page shows the file";
    }
}

} // namespace
} // namespace korv
