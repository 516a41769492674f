// How the module pages plug into the main window.
//
// A module page (accounts, billing, security, history, configuration; the alarm screen apart) is a
// widget shown in the main window's work area, one in front at a time. Its module implements
// ModulePage and hands it over once, at start, through the ModuleRegistry (ModuleContext.h tells how
// a module registers); until a module is registered its icon and menu item stay disabled with a
// tooltip that says so (kNotBuiltTip). While its module is current, the page's popup menu is the one
// the main window holds: the menu pops up with Ctrl+Down and the Menu button, and its shortcuts are
// the function keys. The page's exit command (its Esc item) calls ModuleHost::LeaveModule, which
// brings back the module opened before it, or the main menu.
//
// A library of the forms: the module codes and rights below it are display-free.
#pragma once

#include "console/modules/ModuleCode.h"
#include "console/modules/ModuleRights.h"

class QAction;
class QColor;
class QMenu;
class QWidget;

namespace korv::console {

class ModulePage;

// The text of an item whose module is not built yet.
inline constexpr char kNotBuiltTip[] = "Not available in this version";

// The main window as the pages see it.
class ModuleHost {
public:
    virtual ~ModuleHost();
    // The current page is left (the page's exit command).
    virtual void LeaveModule() = 0;
    // The alarm screen's own exit.
    virtual void LeaveAlarmScreen() = 0;
    // The main window's commands of the modules (F2, F3, F4, F5, F8) and of the alarm screen (F1), for
    // a page to put in its own menu: their enabled state follows the operator's rights.
    virtual QAction* ModuleCommand(ModuleCode module) = 0;
    virtual QAction* AlarmCommand() = 0;
    // `page` shows another face with another popup menu (the account dossier over the management
    // panel), or another front widget (its report viewer or e-mail composer): while it is current,
    // the main window puts its FrontWidget() in front and holds its PopupMenu() anew.
    virtual void PopupMenuChanged(ModulePage* page) = 0;
};

class ModulePage {
public:
    virtual ~ModulePage();
    // The widget in front while the module is current: the page, or the module's e-mail composer or
    // report viewer while one of those is open. Owned by the page; the main window places it in its
    // work area (reparenting it there) and shows it.
    virtual QWidget* FrontWidget() = 0;
    // The popup menu of what is in front. Its items carry the function keys; its Esc item is the exit.
    virtual QMenu* PopupMenu() = 0;
    // The page's colour: the icon bar takes it while the module is current.
    virtual QColor Colour() const = 0;
    // Each time the module is opened or comes back (the account dossier reloads its tabs then).
    virtual void Opened() {}
    // Before Opened: where the page opens (the alarm screen: 1 its selective list, 2 its pending box,
    // 0 its create tab).
    virtual void SetOpeningTag(int tag) { (void)tag; }
    // After every login: the rights of who is logged in (none for nobody).
    virtual void ApplyRights(const TModuleRights& rights) { (void)rights; }
};

} // namespace korv::console
