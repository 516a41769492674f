// The program walked as an operator walks it, in five languages: the main window as korvane builds it,
// operator 1 logged in through the login dialog; every module page opened by its function key and
// by a click on its icon-bar button (at the button's place in the window, through the window
// system), each page's menu by Ctrl+Down and by the right button, every tab of every page shown.
// It fails on an ambiguous shortcut, a page or menu that does not open, a visible caption that is
// empty, wider than its room (the widget's own font metrics) or holding bytes its code page does
// not decode. Every page, tab and menu is photographed into build/screenshots/korvane-walk-*.png.
#include "console/forms/MenuIconUnit.h"
#include "tests/util/program/ProgramWalk.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

using console::TMenuIcon;
using test::CaptionCheck;
using test::Language;
using test::ProgramWalk;

// The pages of the walk: the alarm screen and the module pages, with their key and icon.
struct Stop {
    const char* name;
    Qt::Key key;
    TMenuIcon::Command button;
};
const Stop kStops[] = {
    {"alarm", Qt::Key_F1, TMenuIcon::Command::Alarm},     {"accounts", Qt::Key_F2, TMenuIcon::Command::Client},
    {"billing", Qt::Key_F3, TMenuIcon::Command::Billing}, {"security", Qt::Key_F4, TMenuIcon::Command::Security},
    {"history", Qt::Key_F5, TMenuIcon::Command::Event},   {"configuration", Qt::Key_F8, TMenuIcon::Command::Setup},
};

TEST_P(ProgramWalk, EveryPageByKeyAndIconEveryMenuByKeyAndMouseCaptionsWhole) {
    WriteLanguage(GetParam().code);
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    console::TMKorvane& w = window();
    QTest::qWait(200);
    Photograph(w, QStringLiteral("main"));
    std::vector<std::string> faults;
    auto collect = [&faults](const CaptionCheck& c) {
        faults.insert(faults.end(), c.faults().begin(), c.faults().end());
    };

    {
        CaptionCheck main(QStringLiteral("main window"));
        main.Widgets(&w);
        Key(Qt::Key_Down, Qt::ControlModifier);
        QMenu* menu = OpenedMenu();
        ASSERT_NE(menu, nullptr) << "Ctrl+Down opens no menu over the main window";
        main.Menu(menu);
        Photograph(*menu, QStringLiteral("main-menu"));
        CloseMenu(menu);
        collect(main);
    }

    for (const Stop& stop : kStops) {
        SCOPED_TRACE(stop.name);
        const QString name = QString::fromLatin1(stop.name);
        CaptionCheck check(name);
        // By its key.
        Key(stop.key);
        QWidget* page = w.frontPage();
        ASSERT_NE(page, nullptr) << stop.name << ": its key opens nothing";
        ASSERT_TRUE(page->isVisible());
        Photograph(w, name);
        WalkTabs(page, name, check);

        // Its menu by Ctrl+Down, then by the right button.
        Key(Qt::Key_Down, Qt::ControlModifier);
        QMenu* menu = OpenedMenu();
        EXPECT_NE(menu, nullptr) << stop.name << ": Ctrl+Down opens no menu";
        if (menu) {
            check.Menu(menu);
            Photograph(*menu, name + QStringLiteral("-menu"));
            CloseMenu(menu);
        }
        QTest::mouseClick(Handle(), Qt::RightButton, {}, PlainSpot(page));
        menu = OpenedMenu();
        EXPECT_NE(menu, nullptr) << stop.name << ": the right button opens no menu";
        if (menu)
            CloseMenu(menu);
        BackToMain(stop.name);

        // By a click on its icon-bar button, where the button shows in the window.
        QAbstractButton* button = w.iconBar()->Button(stop.button);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << stop.name;
        QTest::mouseClick(Handle(), Qt::LeftButton, {}, button->mapTo(&w, button->rect().center()));
        QApplication::processEvents();
        EXPECT_EQ(w.frontPage(), page) << stop.name << ": a click on its icon opens nothing";
        BackToMain(stop.name);
        collect(check);
    }

    EXPECT_TRUE(test::g_ambiguous.isEmpty()) << test::g_ambiguous.join(QLatin1Char('\n')).toStdString();
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " caption faults:\n" << all;
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramWalk, test::WalkLanguages(), test::PrintLanguage);

} // namespace
} // namespace korv
