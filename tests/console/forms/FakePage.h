// A module page as the later subsystems will plug theirs in: a coloured widget with a title, and a
// popup menu that carries the main window's module keys and its own exit on Esc.
#pragma once

#include "console/modules/forms/ModulePage.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace korv::test {

class FakePage final : public console::ModulePage {
public:
    FakePage(console::ModuleHost& host, const QString& title, QColor colour) : m_colour(colour) {
        m_widget = new QWidget;
        m_widget->setObjectName(title + "Page");
        m_widget->setAutoFillBackground(true);
        QPalette p = m_widget->palette();
        p.setColor(QPalette::Window, colour.lighter(170));
        p.setColor(QPalette::WindowText, Qt::black);
        m_widget->setPalette(p);
        auto* layout = new QVBoxLayout(m_widget);
        layout->addWidget(new QLabel(title, m_widget));
        m_menu = new QMenu(m_widget);
        m_menu->addAction(host.AlarmCommand());
        for (ModuleCode m : kAllModules)
            m_menu->addAction(host.ModuleCommand(m));
        m_exit = m_menu->addAction("Exit " + title);
        m_exit->setShortcut(QKeySequence(Qt::Key_Escape));
        QObject::connect(m_exit, &QAction::triggered, m_widget, [&host] { host.LeaveModule(); });
    }
    ~FakePage() override { delete m_widget.data(); }

    QWidget* FrontWidget() override { return m_widget; }
    QMenu* PopupMenu() override { return m_menu; }
    QColor Colour() const override { return m_colour; }
    void Opened() override { ++opened; }
    void ApplyRights(const TModuleRights& rights) override { lastRights = rights; }

    QAction* exitAction() const { return m_exit; }
    int opened = 0;
    TModuleRights lastRights;

private:
    QPointer<QWidget> m_widget;
    QMenu* m_menu;
    QAction* m_exit;
    QColor m_colour;
};

} // namespace korv::test
