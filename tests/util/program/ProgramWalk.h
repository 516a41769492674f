// The walk fixture the program-wide window tests share: the program as korvane builds it, keys and
// clicks through the window system, photographs into build/screenshots/korvane-walk-*.png, and
// the captions checked as tests/util/CaptionCheck.h does.
#pragma once

#include "tests/util/CaptionCheck.h"
#include "tests/util/program/ProgramFixture.h"
#include "ui/CaptionFit.h"
#include "ui/ColumnMenu.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace korv::test {

struct Language {
    uint8_t code;
    const char* tag;
};

inline std::string PrintLanguage(const testing::TestParamInfo<Language>& info) {
    return info.param.tag;
}

// The five languages every window is walked in: two alphabets, two other code pages, right to left.
inline auto WalkLanguages() {
    return testing::Values(Language{1, "English"}, Language{2, "French"}, Language{12, "Russian"},
                           Language{21, "Japanese"}, Language{33, "Arabic"});
}

// Qt's word for two actions on one key, caught from its message handler.
inline QStringList g_ambiguous;
inline QtMessageHandler g_previousHandler = nullptr;

inline void CatchAmbiguousShortcuts(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("Ambiguous shortcut overload")))
        g_ambiguous.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

class ProgramWalk : public ProgramFixture, public testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        g_ambiguous.clear();
        g_previousHandler = qInstallMessageHandler(CatchAmbiguousShortcuts);
        QDir().mkpath(KORV_SCREENSHOT_DIR);
    }
    void TearDown() override {
        qInstallMessageHandler(g_previousHandler);
        ProgramFixture::TearDown();
    }

    QString Shot(const QString& what) const {
        return QStringLiteral("%1/korvane-walk-%2-%3.png")
            .arg(QString::fromLatin1(KORV_SCREENSHOT_DIR), QString::fromLatin1(GetParam().tag), what);
    }
    void Photograph(QWidget& w, const QString& what) {
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(Shot(what), "PNG")) << what.toStdString();
    }

    QWindow* Handle() { return window().windowHandle(); }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(Handle(), key, modifiers);
        QApplication::processEvents();
    }

    // Esc until no page is in front (each after what the one before started has ended: the alarm
    // screen's park is written off the window's thread).
    void BackToMain(const char* page) {
        for (int i = 0; i < 4 && window().frontPage(); ++i) {
            Key(Qt::Key_Escape);
            ASSERT_TRUE(WaitForPageWork(20000)) << page << ": what Esc started never ended";
        }
        ASSERT_EQ(window().frontPage(), nullptr) << page << ": Esc does not leave it";
    }

    // The popup menu shown now, after `open` did what opens it.
    QMenu* OpenedMenu() {
        QMenu* menu = nullptr;
        for (int i = 0; i < 50 && !menu; ++i) {
            QTest::qWait(20);
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        }
        return menu;
    }
    void CloseMenu(QMenu* menu) {
        menu->close();
        QApplication::processEvents();
    }
    // Ctrl+Down, then a click on the item `name` of the menu that opened; false, with a failure
    // that says why, when it cannot be chosen.
    bool ChooseFromMenu(const char* name) {
        Key(Qt::Key_Down, Qt::ControlModifier);
        QMenu* menu = OpenedMenu();
        if (!menu) {
            ADD_FAILURE() << "Ctrl+Down opens no menu for " << name;
            return false;
        }
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name)) {
                EXPECT_TRUE(a->isVisible() && a->isEnabled()) << name << " is off";
                if (!a->isVisible() || !a->isEnabled())
                    break;
                QTest::mouseClick(menu, Qt::LeftButton, {}, ui::MenuItemRect(*menu, a).center());
                QApplication::processEvents();
                return true;
            }
        ADD_FAILURE() << "no item " << name << " in the menu";
        CloseMenu(menu);
        return false;
    }
    template <class T> T* Child(QObject* in, const char* name) {
        T* c = in->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // A place of the page where a right click reaches the page itself, not a field with a menu
    // of its own.
    QPoint PlainSpot(QWidget* page) {
        for (int y = 8; y < page->height(); y += 12)
            for (int x = 8; x < page->width(); x += 12) {
                QWidget* at = page->childAt(x, y);
                bool own = false;
                for (QWidget* w = at; w && w != page; w = w->parentWidget())
                    own = own || qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
                          qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
                          w->contextMenuPolicy() != Qt::DefaultContextMenu || w->inherits("QAbstractSpinBox") ||
                          w->inherits("QComboBox");
                if (!own)
                    return page->mapTo(&window(), QPoint(x, y));
            }
        return page->mapTo(&window(), QPoint(2, 2));
    }

    // Every tab of every tab widget of the page, one after the other (nested ones too).
    void WalkTabs(QWidget* page, const QString& name, CaptionCheck& check, int depth = 0) {
        check.Widgets(page);
        check.Placement(page);
        if (depth > 2)
            return;
        for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
            if (!tabs->isVisible() || tabs->parentWidget()->property("walked").toBool())
                continue;
            const int was = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                    continue;
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                const QString tabName = QStringLiteral("%1-%2-%3").arg(name, tabs->objectName()).arg(i);
                Photograph(window(), tabName);
                check.Widgets(tabs->widget(i));
                check.Placement(tabs->widget(i));
            }
            tabs->setCurrentIndex(was);
            QApplication::processEvents();
        }
    }
};

} // namespace korv::test
