// An account's dossier and the invoice designer walked as an operator walks them, in five languages:
// the program as korvane builds it, operator 1 logged in; F2, the find tab by a click, an account
// opened by its number and Enter, left by Esc, opened again by a click on OK; every tab of the
// dossier shown by a click on it, and every page of each tab's own tabs; then F3, F2 for the
// designer, elements shown from its menu (in sight, none over another) and one dragged with the
// mouse, its menu's three columns, and its logo resized with typed sizes. It fails where a visible
// caption is empty, wider than its room, holding undecoded bytes, reaching beyond its parent, under
// a scroll bar not its own, or a grid's column lies beyond a grid that cannot scroll to it. Each
// tab and the designer are photographed into build/screenshots/korvane-walk-<Language>-*.png. The
// same again after the language is chosen while the program runs, its windows built in another; and
// the read-only dossier that F4 shows over the alarm screen for an acknowledged alarm's account.
#include "accounts/forms/Clients.h"
#include "console/app/ModulePages.h"
#include "console/forms/AlarmAckBox.h"
#include "console/forms/GesAlarm.h"
#include "languages/LanguePacks.h"
#include "reports/billing/InvoiceLayout.h"
#include "reports/forms/Facturation.h"
#include "reports/forms/InvoiceGenerator.h"
#include "reports/forms/TailleForm.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Schedules.h"
#include "store/accounts/Users.h"
#include "store/base/DateTime.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/Intake.h"
#include "tests/util/program/ProgramWalk.h"
#include "ui/ColumnMenu.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace korv {
namespace {

using test::CaptionCheck;

class ProgramDossierWalk : public test::ProgramWalk {
protected:
    // Account 12 with rows in every grid of its dossier: codes, users, a schedule, groups, billed
    // services and events of the month.
    void StoreDressedAccount() {
        TClientRecord r;
        ClearClient(r);
        r.LoadedFlag = 1;
        r.Account = "12";
        r.ClientName = "Smith Hardware";
        r.ClientAddress1 = "12 Main Street";
        r.Partitions[0].PartitionPhone1 = "514 555-0112";
        r.AccountingNumber = "C12";
        r.BillingName = "Smith Hardware Inc.";
        r.Services[0].ServiceText = "Monitoring and maintenance";
        r.Services[0].Price = 15.50;
        ASSERT_TRUE(CreateGroup("NORTH").ok());
        ASSERT_TRUE(WriteGroupDescription("NORTH", "North shore accounts").ok());
        ASSERT_TRUE(AddClientToGroup("NORTH", &r.GroupSlots, "12"));
        // More groups than the grid shows at once.
        for (int g = 1; g <= 24; ++g)
            ASSERT_TRUE(CreateGroup("ZONE" + std::to_string(g)).ok());

        auto codes = std::make_unique<TCodeTable>();
        ClearCodeEntries(*codes);
        const char* const patterns[][2] = {
            {"E130", "Burglary front door"}, {"E110", "Fire, kitchen smoke detector"}, {"E301", "AC power loss"}};
        for (size_t i = 0; i < std::size(patterns); ++i) {
            (*codes)[i].CodePattern = patterns[i][0];
            (*codes)[i].CodeDescription = patterns[i][1];
            (*codes)[i].Priority = 3;
            (*codes)[i].Procedure1 = "0679";
        }
        TCodeBlockList codeBlocks;
        ClearCodeBlockList(codeBlocks);
        ASSERT_TRUE(SaveCodeTable(r, *codes, codeBlocks).ok());
        auto users = std::make_unique<TUserTable>();
        ClearUserEntries(*users);
        const char* const people[][3] = {{"Ann Smith", "514 555-0101", "Home"}, {"Al Jones", "514 555-0201", "Cell"}};
        for (size_t i = 0; i < std::size(people); ++i) {
            (*users)[i].UserName = people[i][0];
            (*users)[i].UserCode = std::to_string(i + 1);
            (*users)[i].UserPhone1 = people[i][1];
            (*users)[i].PhoneTitle1 = people[i][2];
        }
        TUserBlockList userBlocks;
        ClearUserBlockList(userBlocks);
        ASSERT_TRUE(SaveUserList(r, *users, userBlocks).ok());

        TScheduleRecord s;
        ClearSchedule(s, TCompanyConfig());
        s.Account = "12";
        s.Enabled[0] = s.InForce[0] = 1;
        for (size_t d = 1; d <= 6; ++d) {
            s.Days[d].Opening.Time[0] = 800;
            s.Days[d].Closing.Time[0] = 1700;
        }
        int32_t link = -1;
        ASSERT_TRUE(WriteSchedule(link, s).ok());
        r.Partitions[0].ScheduleLink = link;
        ASSERT_GE(test::SaveClientNumber(r), 0);

        TDateRec today;
        ReadLocalDate(today);
        test::IntakeHarness intake;
        InjectEvents(intake.context, today, TTimeRec{10, 0, 0, 0}, std::string_view("12 E130\r12 E301\r"));
    }

    void Click(QWidget* w, QPoint at) {
        QTest::mouseClick(Handle(), Qt::LeftButton, {}, w->mapTo(&window(), at));
        QApplication::processEvents();
    }
    void Click(QWidget* w) { Click(w, w->rect().center()); }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(Handle(), *c);
        QApplication::processEvents();
    }

    // Tab `i` of `tabs` by a click on it; by the widget when the bar does not show it (the caption
    // check tells that fault).
    void ClickTab(QTabWidget* tabs, int i) {
        QTabBar* bar = tabs->tabBar();
        const QRect r = bar->tabRect(i);
        if (bar->rect().contains(r.center())) {
            Click(bar, r.center());
            EXPECT_EQ(tabs->currentIndex(), i) << "a click on tab " << i << " of " << tabs->objectName().toStdString();
        }
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
    }

    void Look(CaptionCheck& check, QWidget* w, const QString& what) {
        QApplication::processEvents();
        check.Widgets(w);
        check.Placement(w);
        Photograph(window(), what);
    }

    // Every tab of `dossier`, and every page of the tab widgets each tab holds, photographed as
    // `what`-<tab>.
    void WalkDossier(QTabWidget* dossier, CaptionCheck& check, const QString& what = QStringLiteral("dossier")) {
        for (int i = 0; i < dossier->count(); ++i) {
            if (!dossier->isTabVisible(i) || !dossier->isTabEnabled(i))
                continue;
            ClickTab(dossier, i);
            QWidget* tab = dossier->widget(i);
            const QString name = QStringLiteral("%1%2-%3").arg(prefix_, what).arg(i);
            Look(check, tab, name);
            for (QTabWidget* inner : tab->findChildren<QTabWidget*>()) {
                if (!inner->isVisible())
                    continue;
                const int was = inner->currentIndex();
                for (int j = 0; j < inner->count(); ++j)
                    if (inner->isTabVisible(j) && inner->isTabEnabled(j) && j != was) {
                        ClickTab(inner, j);
                        Look(check, inner->widget(j), QStringLiteral("%1-%2-%3").arg(name, inner->objectName()).arg(j));
                    }
                ClickTab(inner, was);
            }
        }
    }

    // Ctrl+Down, the menu's captions checked, then a click on its item `name`.
    void ChooseFromMenu(CaptionCheck& check, const char* name) {
        Key(Qt::Key_Down, Qt::ControlModifier);
        QMenu* menu = OpenedMenu();
        ASSERT_NE(menu, nullptr) << "Ctrl+Down opens no menu for " << name;
        check.Menu(menu);
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name))
                item = a;
        ASSERT_NE(item, nullptr) << name;
        QTest::mouseClick(menu, Qt::LeftButton, {}, ui::MenuItemRect(*menu, item).center());
        QApplication::processEvents();
    }

    // F2, account 12 opened by its number and Enter, left by Esc, opened again by a click on OK, every
    // tab walked; then F3, F2 for the designer, elements shown from its menu and one dragged. With
    // `check`, the caption faults fail the test; `tag` marks the photographs.
    void WalkDossierAndDesigner(const QString& tag, bool check = true) {
        console::TMKorvane& w = window();
        auto* accounts = w.findChild<accounts::TSAccount*>(QStringLiteral("SAccount"));
        ASSERT_NE(accounts, nullptr);
        const QString prefix = tag.isEmpty() ? QString() : tag + QLatin1Char('-');
        CaptionCheck dossierCheck(prefix + QStringLiteral("dossier"));
        CaptionCheck designerCheck(prefix + QStringLiteral("designer"));
        prefix_ = prefix;
        Dossier(*accounts, dossierCheck);
        Designer(designerCheck);
        if (!check)
            return;
        ExpectWhole({&dossierCheck, &designerCheck});
    }

    static void ExpectWhole(std::initializer_list<const CaptionCheck*> checks) {
        std::string all;
        size_t count = 0;
        for (const CaptionCheck* c : checks)
            for (const std::string& f : c->faults()) {
                all += f + "\n";
                ++count;
            }
        EXPECT_TRUE(all.empty()) << count << " caption faults:\n" << all;
    }

    void Dossier(accounts::TSAccount& accounts, CaptionCheck& check) {
        console::TMKorvane& w = window();
        Key(Qt::Key_F2);
        ASSERT_EQ(w.frontPage(), &accounts);
        auto* manage = accounts.findChild<QTabWidget*>(QStringLiteral("gestionClientTabWidget"));
        WalkDossier(manage, check, QStringLiteral("management"));
        ClickTab(manage, manage->indexOf(accounts.findChild<QWidget*>(QStringLiteral("gcModifierTab"))));
        auto* number = accounts.findChild<QLineEdit*>(QStringLiteral("searchNoLineEdit"));
        Click(number);
        Type("12");
        Key(Qt::Key_Return);
        ASSERT_TRUE(accounts.dossierShown()) << "Enter on the account's number opens no dossier";
        EXPECT_EQ(accounts.dossier().client().Account.str(), "12");
        Key(Qt::Key_Escape);
        ASSERT_FALSE(accounts.dossierShown()) << "Esc does not leave the dossier";
        Click(number);
        Type("12");
        Click(accounts.findChild<QPushButton*>(QStringLiteral("clientModifierOkPushButton")));
        ASSERT_TRUE(accounts.dossierShown()) << "a click on OK opens no dossier";

        WalkDossier(accounts.findChild<QTabWidget*>(QStringLiteral("pageClientTabWidget")), check);
        Key(Qt::Key_Down, Qt::ControlModifier);
        QMenu* menu = OpenedMenu();
        ASSERT_NE(menu, nullptr) << "Ctrl+Down opens no menu over the dossier";
        check.Menu(menu);
        Photograph(*menu, prefix_ + QStringLiteral("dossier-menu"));
        CloseMenu(menu);
        Key(Qt::Key_Escape);
        EXPECT_FALSE(accounts.dossierShown());
        BackToMain("accounts");
    }

    void Designer(CaptionCheck& check) {
        console::TMKorvane& w = window();
        auto* billing = w.findChild<forms::TFacturation*>();
        auto* designer = w.findChild<forms::TInvoiceGeneratorForm*>();
        ASSERT_NE(billing, nullptr);
        ASSERT_NE(designer, nullptr);
        Key(Qt::Key_F3);
        ASSERT_EQ(w.frontPage(), billing);
        Key(Qt::Key_F2);
        ASSERT_EQ(w.frontPage(), designer);
        Look(check, designer, prefix_ + QStringLiteral("designer"));
        for (const char* item : {"DAccountNumber", "DTotal", "STotal", "DServicesColunm"})
            ChooseFromMenu(check, item);
        QWidget* viewport = designer->scrollArea()->viewport();
        // Shown from the menu: left of the grid, the first as far down the sheet in sight as the
        // window is from the screen's top, each in sight and none laid over one not dropped yet.
        std::vector<QRect> shown;
        for (int id : {16, 24, 10, 19}) {
            QLabel* l = designer->ElementLabel(id);
            ASSERT_TRUE(l->isVisible()) << id;
            const QRect at(l->mapTo(viewport, QPoint(0, 0)), l->size());
            EXPECT_EQ(l->x(), 35) << id;
            // Silver and out of the layout until it is dropped.
            EXPECT_EQ(l->palette().color(QPalette::Window), QColor(192, 192, 192)) << id;
            int column = 0, row = 0;
            EXPECT_FALSE(billing::FindElementCell(designer->design().grid(), id, &column, &row))
                << id << " entered the layout at " << column << "," << row << " without a drop";
            EXPECT_TRUE(viewport->rect().contains(at)) << id << " shown out of sight";
            for (const QRect& before : shown)
                EXPECT_FALSE(before.intersects(at)) << id << " lies over an element shown before it";
            shown.push_back(at);
        }
        EXPECT_EQ(shown.front().top(), std::min(designer->mapToGlobal(QPoint(0, 0)).y(),
                                                viewport->height() - designer->ElementLabel(16)->height()));
        QLabel* label = designer->ElementLabel(16);
        const QPoint middle(viewport->width() / 2, viewport->height() / 2);
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(label, label->mapFrom(viewport, middle));
        auto* coordinates = designer->findChild<QLabel*>(QStringLiteral("Coordonate"));
        ASSERT_NE(coordinates, nullptr);
        EXPECT_TRUE(coordinates->isVisible()) << "a drag shows no cell";
        const QRect sheet = designer->scrollArea()->widget()->geometry() & viewport->rect();
        EXPECT_TRUE(sheet.contains(coordinates->geometry())) << "the cell is not shown on the sheet in sight";
        Look(check, designer, prefix_ + QStringLiteral("designer-drag"));
        QTest::mouseRelease(label, Qt::LeftButton, {}, label->mapFrom(viewport, middle));
        Key(Qt::Key_Down, Qt::ControlModifier);
        QMenu* menu = OpenedMenu();
        ASSERT_NE(menu, nullptr) << "Ctrl+Down opens no menu over the designer";
        Photograph(*menu, prefix_ + QStringLiteral("designer-menu"));
        DesignerMenuColumns(*menu);
        CloseMenu(menu);
        LogoSizes(*designer, check);
        // Esc asks whether to save the layout; no.
        prompter_.QueueAnswer(platform::Prompter::Answer::No);
        Key(Qt::Key_Escape);
        EXPECT_EQ(w.frontPage(), billing);
        BackToMain("billing");
    }

    // The designer's menu in three columns side by side: the commands, the static elements, the
    // data elements, each in its order, top down.
    void DesignerMenuColumns(QMenu& menu) {
        auto* columns = qobject_cast<ui::TColumnMenu*>(&menu);
        ASSERT_NE(columns, nullptr) << "the designer's menu is one list";
        const std::vector<std::vector<const char*>> expected = {
            {"GGestionAlarme", "GOpenInvoice", "GsaveInvoice", "DNewInvoice", "DPrintPreview", "PrinterTest1",
             "StrechLogo1", "GExit"},
            {"SFacture", "STerme", "SClient", "SFacturerA", "SAdresseProteger", "SDescription", "SPrix", "SSousTotal",
             "STotal", "STaxe", "SLine1", "SLine2", "SLine3", "SLine4", "SLine5"},
            {"DDate", "DInvoiceNumber", "DCompanyName", "DCompanyLogo", "DAccountNumber", "DAccountName",
             "DProtectedAddress", "DServicesColunm", "DPriceColunm", "DTaxe", "DTaxeNumber", "DSubTotal", "DTotal",
             "InvoiceDescription", "DMessage"}};
        EXPECT_EQ(columns->columnCount(), 3);
        const bool rtl = menu.layoutDirection() == Qt::RightToLeft;
        QRect previousColumn;
        for (size_t c = 0; c < expected.size(); ++c) {
            QRect column, above;
            for (const char* name : expected[c]) {
                auto* item = menu.findChild<QAction*>(QLatin1String(name));
                ASSERT_NE(item, nullptr) << name;
                EXPECT_EQ(columns->ColumnOf(item), static_cast<int>(c)) << name;
                const QRect at = columns->ItemRect(item);
                EXPECT_TRUE(menu.rect().contains(at)) << name << " is cut by the menu";
                if (!above.isNull()) {
                    EXPECT_GE(at.top(), above.bottom()) << name << " is not below the item before it";
                }
                above = at;
                column |= at;
            }
            if (!previousColumn.isNull()) {
                EXPECT_TRUE(rtl ? column.right() < previousColumn.left() : column.left() > previousColumn.right())
                    << "column " << c + 1 << " is not beside column " << c;
            }
            previousColumn = column;
        }
        EXPECT_EQ(columns->ColumnOf(menu.findChild<QAction*>(QStringLiteral("DTerms"))), -1);
        const QRect screen = menu.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(menu.geometry())) << "the menu reaches beyond the screen";
    }

    // The logo of a 400 x 200 picture resized with typed sizes: each counts once entered, not at
    // each digit, and keeps the picture's proportions; the window lies over the designer.
    void LogoSizes(forms::TInvoiceGeneratorForm& designer, CaptionCheck& check) {
        const QString picture = QString::fromStdString(root_) + QStringLiteral("/CIE.jpg");
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        ASSERT_TRUE(image.save(picture, "JPEG"));
        forms::TInvoiceDesignerHooks hooks = designer.hooks();
        hooks.askPictureName = [picture] { return picture.toStdString(); };
        designer.SetHooks(hooks);
        ChooseFromMenu(check, "DCompanyLogo");
        ChooseFromMenu(check, "StrechLogo1");
        forms::TTailleForm* window = nullptr;
        for (auto* w : designer.findChildren<forms::TTailleForm*>())
            if (w->isVisible())
                window = w;
        ASSERT_NE(window, nullptr) << "StrechLogo1 shows no resize window";
        EXPECT_EQ(window->geometry().topLeft(), designer.mapToGlobal(QPoint(0, 0))) << "not over the designer";
        auto* width = window->findChild<QSpinBox*>(QStringLiteral("SpinEdit1"));
        auto* height = window->findChild<QSpinBox*>(QStringLiteral("SpinEdit2"));
        auto* percent = window->findChild<QSpinBox*>(QStringLiteral("SpinEdit3"));
        ASSERT_TRUE(width && height && percent);
        EXPECT_EQ(std::vector<int>({width->value(), height->value(), percent->value()}),
                  std::vector<int>({400, 200, 100}));
        struct Typed {
            QSpinBox* field;
            const char* text;
            std::vector<int> sizes; // width, height, percentage once entered
        };
        const Typed typed[] = {{width, "300", {300, 150, 75}},
                               {width, "200", {200, 100, 50}},
                               {height, "150", {300, 150, 75}},
                               {percent, "50", {200, 100, 50}}};
        for (const Typed& t : typed) {
            const std::vector<int> before = {width->value(), height->value(), percent->value()};
            QTest::keyClick(t.field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(t.field, QLatin1String(t.text));
            EXPECT_EQ(std::vector<int>({width->value(), height->value(), percent->value()}), before)
                << t.text << " moved the sizes before it was entered";
            QTest::keyClick(t.field, Qt::Key_Return);
            EXPECT_EQ(std::vector<int>({width->value(), height->value(), percent->value()}), t.sizes)
                << t.field->objectName().toStdString() << " " << t.text;
        }
        ASSERT_TRUE(window->Preview());
        Photograph(*window, prefix_ + QStringLiteral("logo"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(QImage(QString::fromStdString(root_) + QStringLiteral("/CIE(strech).jpg")).size(), QSize(200, 100));

        // Closed from its title bar instead: the size chosen is kept as by the button.
        ChooseFromMenu(check, "StrechLogo1");
        QPointer<forms::TTailleForm> again;
        for (auto* w : designer.findChildren<forms::TTailleForm*>())
            if (w->isVisible())
                again = w;
        ASSERT_FALSE(again.isNull()) << "StrechLogo1 shows no resize window the second time";
        auto* quarter = again->findChild<QSpinBox*>(QStringLiteral("SpinEdit3"));
        QTest::keyClick(quarter, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(quarter, QStringLiteral("25"));
        QTest::keyClick(quarter, Qt::Key_Return);
        const QSize chosen(again->findChild<QSpinBox*>(QStringLiteral("SpinEdit1"))->value(),
                           again->findChild<QSpinBox*>(QStringLiteral("SpinEdit2"))->value());
        const QString target = QString::fromStdString(again->targetName());
        QFile::remove(target);
        again->close();
        EXPECT_TRUE(again.isNull() || !again->isVisible());
        EXPECT_EQ(QImage(target).size(), chosen) << "the title bar's close dropped the size";
    }

    QString prefix_;
};

TEST_P(ProgramDossierWalk, EveryDossierTabAndTheInvoiceDesignerCaptionsWhole) {
    StoreDressedAccount();
    WriteLanguage(GetParam().code);
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    WalkDossierAndDesigner(QString());
}

TEST_P(ProgramDossierWalk, ALanguageChosenLaterFitsThemToo) {
    // The dossier and the designer shown in another language first, then the walk's chosen as the
    // language dialog does it.
    StoreDressedAccount();
    const uint8_t first = GetParam().code == 1 ? 33 : 1;
    WriteLanguage(first);
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    WalkDossierAndDesigner(QStringLiteral("before"), false);
    WriteLanguage(GetParam().code);
    uint8_t code = GetParam().code;
    SelectLangue(code, LangueFillers());
    program().pages()->LanguageChanged();
    WalkDossierAndDesigner(QStringLiteral("later"));
}

TEST_P(ProgramDossierWalk, TheReadOnlyDossierOverTheAlarmScreen) {
    // The account's alarm taken on the alarm screen (F1) and acknowledged, then its dossier by F4.
    StoreDressedAccount();
    WriteLanguage(GetParam().code);
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    auto* alarm = window().findChild<console::TGestionAlarme*>();
    auto* viewer = window().findChild<accounts::TSAccount*>(QStringLiteral("SAccountView"));
    ASSERT_NE(alarm, nullptr);
    ASSERT_NE(viewer, nullptr);
    Key(Qt::Key_F1);
    auto* pages = alarm->findChild<QTabWidget*>(QStringLiteral("pageAlarmeTabWidget"));
    ClickTab(pages, pages->indexOf(alarm->findChild<QWidget*>(QStringLiteral("autoTab"))));
    QPushButton* ack = nullptr;
    for (int i = 0; i < 100 && !(ack && ack->isVisible()); ++i) {
        QTest::qWait(50);
        ack = alarm->acknowledgementBox()->findChild<QPushButton*>(QStringLiteral("ackOkButton"));
    }
    ASSERT_TRUE(ack && ack->isVisible()) << "no alarm comes to the alarm screen";
    QTest::mouseClick(ack, Qt::LeftButton);
    QAction* display = alarm->findChild<QAction*>(QStringLiteral("accountDisplayAction"));
    ASSERT_NE(display, nullptr);
    for (int i = 0; i < 100 && (ack->window()->isVisible() || !display->isEnabled()); ++i)
        QTest::qWait(20);
    ASSERT_TRUE(display->isEnabled()) << "the acknowledged alarm gives no dossier";
    window().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
    Key(Qt::Key_F4);
    for (int i = 0; i < 50 && !viewer->isVisible(); ++i)
        QTest::qWait(20);
    ASSERT_TRUE(viewer->isVisible()) << "F4 shows no dossier";
    prefix_ = QStringLiteral("viewer-");
    CaptionCheck check(QStringLiteral("viewer"));
    WalkDossier(viewer->findChild<QTabWidget*>(QStringLiteral("pageClientTabWidget")), check);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible()) << "Esc does not close the dossier";
    ExpectWhole({&check});
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramDossierWalk, test::WalkLanguages(), test::PrintLanguage);

} // namespace
} // namespace korv
