// Each save of the configuration page and its group, city and installer tabs and of the operators
// page, through korvane's own start, while another station writes the same record: the field the
// operator did not touch keeps the other station's value, the field both changed keeps it too and is
// named with it, the operator's other change is stored, and the page shows what the file holds
// afterwards.
#include "admin/forms/Config.h"
#include "admin/forms/GroupTabs.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Installers.h"
#include "store/config/Config.h"
#include "store/config/InvoiceItems.h"
#include "store/config/Security.h"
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

// The helpers are public because the free functions below build lambdas that call Child through a
// reference to the running fixture.
class ProgramSharedSaves : public test::ProgramFixture {
public:
    // A missing widget is recorded with EXPECT, since gtest's ASSERT macros cannot be used in a
    // function that returns a value. The null pointer is still returned, and callers use the
    // result at once, so `name` must match the widget's object name exactly.
    template <typename T> T* Child(QObject* in, const char* name) {
        T* w = in->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The module's page (`name`, its tabs `tabsName`) with `tab` in front.
    QWidget* Page(ModuleCode module, const char* name, const char* tabsName, const char* tab) {
        window().OpenModule(module);
        // Pending Qt events are run before the page is looked up, and again after the tab change,
        // so that work queued by either step is done before a test types into the widgets.
        QApplication::processEvents();
        auto* page = window().findChild<QWidget*>(QString::fromLatin1(name));
        auto* tabs = Child<QTabWidget>(page, tabsName);
        tabs->setCurrentWidget(Child<QWidget>(page, tab));
        QApplication::processEvents();
        return page;
    }
    // A click and the save it starts, seen to its end.
    void Save(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        // The save outlasts the click, so reading the files right after it could still find the
        // old values. A failed ASSERT leaves only this helper; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(WaitForPageWork());
        QApplication::processEvents();
    }
};

// One place of a record: the operator's typing on the page, another station's write, the file's
// value and the page's.
struct Place {
    // May be left empty: the test types only into `mine` and `both`, so the groups case gives no
    // typing for its untouched place.
    std::function<void(QWidget*, const std::string&)> type;
    // Writes through the store functions and bypasses the page, which is how one process plays the
    // other station. The test calls it for `untouched` and `both`, not for `mine`.
    std::function<void(const std::string&)> elsewhere;
    std::function<std::string()> stored;
    // Reads the widget's present text, so comparing it with `stored` tells whether the page was
    // refreshed after the save.
    std::function<std::string(QWidget*)> shown;
};

// One page save: the field only the other station changes, the one only the operator changes, the
// one both change (named `caption` in the message), and the save's button.
struct SaveCase {
    const char* name;
    const char* tab;
    Place untouched, mine, both;
    // Must be the field's label as the message prints it, because the test looks for it followed
    // by a colon and the quoted value.
    std::string caption;
    std::function<QAbstractButton*(QWidget*)> button;
    // The page of another module than the configuration, and its tabs.
    ModuleCode module = ModuleCode::Configuration;
    // These defaults stay at the end of the struct so that the configuration cases can stop their
    // initialiser at `button`; only the operators case fills them in.
    const char* page = "Configuration";
    const char* tabs = "PageConfig";
};

// Reads the file anew on each call, so every caller starts from what is stored at that moment and
// not from an earlier copy.
TCompanyConfig Company() {
    TCompanyConfig c;
    EXPECT_TRUE(ReadCompanyConfig(kCompanyFile, &c).ok());
    return c;
}

// N is deduced from the member pointer, so fields of different lengths share this helper. The
// lambdas keep a reference to the fixture and the bare `edit` pointer; both must outlive the
// Place, which string literals and the running test do.
template <int N> Place CompanyText(ProgramSharedSaves& t, const char* edit, ShortString<N> TCompanyConfig::*field) {
    return {[&t, edit](QWidget* page, const std::string& v) {
                t.Child<QLineEdit>(page, edit)->setText(QString::fromStdString(v));
            },
            [field](const std::string& v) {
                // The whole record is read, one field changed and all of it written back. With
                // "x1" written to one field and then "y1" to another, the second call reads "x1"
                // first and so preserves it.
                TCompanyConfig c = Company();
                c.*field = v;
                ASSERT_TRUE(WriteCompanyConfig(c, kCompanyFile, false).ok());
            },
            [field] { return (Company().*field).str(); },
            [&t, edit](QWidget* page) { return t.Child<QLineEdit>(page, edit)->text().toStdString(); }};
}

// `row` serves both as the grid row and as the index in the items file, so the two must stay in
// the same order. Column 0 holds the description.
Place ServiceRow(ProgramSharedSaves& t, int row) {
    return {[&t, row](QWidget* page, const std::string& v) {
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
            [&t, row](QWidget* page) {
                return t.Child<QTableWidget>(page, "ConfigServiceList")->item(row, 0)->text().toStdString();
            }};
}

// A field of the city or installer tab (the first record selected) and its record field.
template <class Tab, class Record, int N>
Place RecordField(int edit, ShortString<N> Record::*field, std::function<Record()> read,
                  std::function<void(const Record&)> write) {
    // The tab is found by its type, not by an object name, and `edit` is the index its field()
    // takes. Callers must spell out Tab, which appears in no parameter, and Record, without which
    // plain functions such as City would not convert to std::function; N is deduced.
    return {[edit](QWidget* page, const std::string& v) {
                page->findChild<Tab*>()->field(edit)->setText(QString::fromStdString(v));
            },
            [field, read, write](const std::string& v) {
                Record r = read();
                r.*field = v;
                write(r);
            },
            [field, read] { return (read().*field).str(); },
            [edit](QWidget* page) { return page->findChild<Tab*>()->field(edit)->text().toStdString(); }};
}

// Uses index 0, as WriteFirstCity does, so that what the other station writes is the record read
// back afterwards.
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
    // The number is set before the read because ReadInstaller gets no separate index: the record
    // passed in says which installer is wanted and also receives it.
    i.InstallerNumber = 0;
    ReadInstaller(i);
    return i;
}
void WriteFirstInstaller(const TInstallerRecord& i) {
    ASSERT_TRUE(WriteInstaller(i, false).ok());
}

// Operator `number`'s name: its row of the operators grid and its entry of the security file (made
// with level B when another station names a new one).
Place OperatorName(int number) {
    // Captured by value in the lambdas below, because this local is gone by the time they run.
    const auto grid = [](QWidget* page) {
        return page->findChild<QTableWidget*>(QStringLiteral("SecuriteGestionOperateurList"));
    };
    return {[grid, number](QWidget* page, const std::string& v) {
                // Rows follow the operator number, counted from 1: operator 5 is row 4, with the
                // name in column 1. The slot in the security file is looked up separately and need
                // not match the row.
                grid(page)->item(number - 1, 1)->setText(QString::fromStdString(v));
            },
            [number](const std::string& v) {
                ASSERT_TRUE(UpdateSecurityFile([&](TSecurityRecord* r) {
                                int slot = -1;
                                FindOperatorEntry(number, *r, slot);
                                // A slot still at -1 means the file has no entry with this number.
                                // The second search, for number -1, then picks an unused entry,
                                // which gets its number, level and in-use mark before the name is
                                // set. An operator already there keeps its level and only the name
                                // changes.
                                if (slot < 0) {
                                    FindOperatorEntry(-1, *r, slot);
                                    r->Operators[static_cast<size_t>(slot)].Number = static_cast<int16_t>(number);
                                    r->Operators[static_cast<size_t>(slot)].Level = 'B';
                                    r->Operators[static_cast<size_t>(slot)].InUse = 1;
                                }
                                r->Operators[static_cast<size_t>(slot)].Name = v;
                                return Status::OK();
                            }).ok());
            },
            [number] {
                TSecurityRecord r;
                EXPECT_TRUE(ReadSecurityFile(r));
                int slot = -1;
                FindOperatorEntry(number, r, slot);
                // An operator not in the file reads as an empty name, which also keeps -1 from
                // being used as an index.
                return slot < 0 ? std::string() : r.Operators[static_cast<size_t>(slot)].Name.str();
            },
            [grid, number](QWidget* page) { return grid(page)->item(number - 1, 1)->text().toStdString(); }};
}

admin::TGroupsTab* Groups(QWidget* page) {
    return page->findChild<admin::TGroupsTab*>();
}

// Each case lists its places in the order untouched, mine, both. For the service items these are
// rows 1, 0 and 2, and the caption ends in 3 because the message counts rows from 1. The groups
// case mixes records: SOUTH's description is untouched here while NORTH's e-mail and description
// are edited, and the one description button must save both edits.
std::vector<SaveCase> Cases(ProgramSharedSaves& t) {
    // Most captions come from the language table, so the expected message follows the language in
    // use. They are copied into strings, and the cases do not depend on `texts` afterwards.
    const auto texts = CurrentLangue();
    return {
        {"monitoring and Internet", "TabInternet",
         CompanyText(t, "EventMessageSubject", &TCompanyConfig::MailEventSubject),
         CompanyText(t, "ModemPreDialNumber", &TCompanyConfig::DialPrefix),
         CompanyText(t, "ConfigCentralSMPT", &TCompanyConfig::SmtpServer), "Outgoing server (SMTP)",
         [&t](QWidget* page) { return t.Child<QPushButton>(page, "InternetSaveButton"); }},
        {"billing", "TabInfoFacture", CompanyText(t, "ConfigBillingCieVille", &TCompanyConfig::CompanyCity),
         CompanyText(t, "ConfigBillingCieTel1", &TCompanyConfig::CompanyPhone1),
         CompanyText(t, "ConfigBillingT1Nb", &TCompanyConfig::Tax1Number), texts->TxtTaxNumber.str(),
         [&t](QWidget* page) { return t.Child<QPushButton>(page, "ConfigBillingSaveButton"); }},
        {"service items", "TabdescFacture", ServiceRow(t, 1), ServiceRow(t, 0), ServiceRow(t, 2),
         texts->TxtDescription.str() + " 3",
         [&t](QWidget* page) { return t.Child<QPushButton>(page, "ConfigServiceSaveButton"); }},
        {"groups",
         "TabGroupe",
         // Another group's description, in the list.
         {{},
          [](const std::string& v) { ASSERT_TRUE(WriteGroupDescription("SOUTH", v).ok()); },
          [] { return ReadGroupDescription("SOUTH"); },
          [](QWidget* page) { return Groups(page)->list()->item(1, 1)->text().toStdString(); }},
         {[](QWidget* page, const std::string& v) { Groups(page)->email()->setText(QString::fromStdString(v)); },
          [](const std::string& v) { ASSERT_TRUE(WriteGroupEmail("NORTH", v).ok()); },
          [] { return ReadGroupEmail("NORTH"); },
          [](QWidget* page) { return Groups(page)->email()->text().toStdString(); }},
         {[](QWidget* page, const std::string& v) { Groups(page)->description()->setText(QString::fromStdString(v)); },
          [](const std::string& v) { ASSERT_TRUE(WriteGroupDescription("NORTH", v).ok()); },
          [] { return ReadGroupDescription("NORTH"); },
          [](QWidget* page) { return Groups(page)->description()->text().toStdString(); }},
         texts->TxtDescription.str(),
         [](QWidget* page) { return Groups(page)->descriptionSave(); }},
        {"cities", "TabVille",
         RecordField<admin::TCitiesTab, TCityRecord>(1, &TCityRecord::PolicePhone1, City, WriteFirstCity),
         RecordField<admin::TCitiesTab, TCityRecord>(4, &TCityRecord::FirePhone1, City, WriteFirstCity),
         RecordField<admin::TCitiesTab, TCityRecord>(7, &TCityRecord::AmbulancePhone1, City, WriteFirstCity),
         texts->TxtEmergency2.str() + " 1",
         [](QWidget* page) { return page->findChild<admin::TCitiesTab*>()->saveButton(); }},
        {"installers", "TabInstallateur",
         RecordField<admin::TInstallersTab, TInstallerRecord>(1, &TInstallerRecord::InstallerPhone1, Installer,
                                                              WriteFirstInstaller),
         RecordField<admin::TInstallersTab, TInstallerRecord>(3, &TInstallerRecord::InstallerPager, Installer,
                                                              WriteFirstInstaller),
         RecordField<admin::TInstallersTab, TInstallerRecord>(2, &TInstallerRecord::InstallerPhone2, Installer,
                                                              WriteFirstInstaller),
         texts->TxtPhoneNumber4.str() + " 2",
         [](QWidget* page) { return page->findChild<admin::TInstallersTab*>()->saveButton(); }},
        // A new operator named elsewhere, Night renamed here, Chief renamed on both.
        {"operators", "TabOperateur", OperatorName(5), OperatorName(2), OperatorName(1),
         texts->TxtOperatorSName.str() + " 1",
         [&t](QWidget* page) { return t.Child<QPushButton>(page, "SecuriteGestionOperateurSaveButton"); },
         ModuleCode::Security, "Securite", "PageSecurite"},
    };
}

TEST_F(ProgramSharedSaves, EachSaveKeepsTheOtherStationsWorkAndStoresTheOperatorsOtherEdits) {
    // ServiceRow's write starts by reading the items, so the file has to exist before any case
    // runs.
    ASSERT_TRUE(WriteInvoiceItems(TInvoiceItems{}).ok());
    TCityRecord city;
    ClearCity(city);
    city.CityName = "Riverside";
    // The city is added with index -1 and is afterwards read and written as index 0.
    ASSERT_TRUE(WriteCity(city, -1).ok());
    TInstallerRecord installer;
    ClearInstaller(installer);
    installer.InstallerName = "Alarmco";
    ASSERT_TRUE(AppendInstaller(installer).ok());
    // The groups case relies on NORTH being row 0 of the list and SOUTH row 1. All records are
    // stored before the program starts, so its pages find them when they open.
    for (const char* group : {"NORTH", "SOUTH"}) {
        ASSERT_TRUE(CreateGroup(group).ok());
        ASSERT_TRUE(WriteGroupDescription(group, std::string(group) + " shore").ok());
    }
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());

    for (const SaveCase& c : Cases(*this)) {
        SCOPED_TRACE(c.name);
        QWidget* page = Page(c.module, c.page, c.tabs, c.tab);
        // The group must be selected before anything is typed, since the selection decides which
        // group the e-mail and description belong to.
        if (std::string(c.tab) == "TabGroupe") {
            Groups(page)->list()->selectRow(0); // NORTH
            Groups(page)->sheets()->setCurrentIndex(1);
        }
        // Drops messages left from login or an earlier case, so that the count below covers this
        // save alone.
        prompter_.texts.clear();
        // The order makes the conflict: the page has loaded the old values and holds the
        // operator's typing before the other station writes, so the save meets a file that differs
        // from what the page read. Opening the page after those writes would leave nothing to
        // reconcile.
        c.mine.type(page, "m1");
        c.both.type(page, "b1");
        c.untouched.elsewhere("x1");
        c.both.elsewhere("y1");
        Save(c.button(page));

        EXPECT_EQ(c.untouched.stored(), "x1") << "(a) the other station's change is kept";
        EXPECT_EQ(c.mine.stored(), "m1") << "(b) the operator's other edit is stored";
        // The file must hold "y1" and not the typed "b1", although "m1" from the same save was
        // stored: one conflicting field does not reject the others.
        EXPECT_EQ(c.both.stored(), "y1") << "(b) the field both changed keeps the other's value";
        // Exactly one message is expected although two fields changed elsewhere. ASSERT is needed
        // because the next line reads the first element.
        ASSERT_EQ(prompter_.texts.size(), 1u);
        EXPECT_NE(prompter_.texts[0].find(c.caption + ": \"y1\""), std::string::npos) << prompter_.texts[0];
        // The untouched field must now show "x1" without having been typed into, and the contested
        // one must have replaced "b1" with "y1".
        for (const Place* p : {&c.untouched, &c.mine, &c.both})
            EXPECT_EQ(p->shown(page), p->stored()) << "(c) the page shows the file";
    }
}

} // namespace
} // namespace korv
