// What the main program hands each of its modules, and how a module registers.
//
// A module lives in its own folder: its display-free logic (e.g. `billing/`, on the store) and its
// forms (`billing/forms/`, a GUI library on its logic, this library and `ui/`; never on the main
// window's or the alarm screen's forms). What has no widget (module codes, rights, the account
// viewer) is console/modules', below the main program's logic. Its forms offer one function,
//
//     void RegisterBillingModule(const console::ModuleContext& context, console::ModuleRegistry& registry);
//
// that builds the module's page (and whatever else it offers the program) from `context` and hands
// it to `registry`. The composition root, console/app/ModulePages.cpp, calls that function, one line a
// module, and the program's CMakeLists (console/app) links the module's forms library. Nothing
// else in the main window changes: a registered page enables its icon and menu item.
#pragma once

#include "console/modules/AccountViewer.h"
#include "console/modules/ModuleCode.h"
#include "platform/Services.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/events/EventPrinter.h"
#include "store/text/LangueTable.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace korv::console {

class ModuleHost;
class ModulePage;

// The configuration of the moment: each call gives the snapshot in force (the main window reads it
// again after a change), so a module never keeps one across a user's action.
using ConfigSource = std::function<std::shared_ptr<const TCompanyConfig>()>;

// REQUIRES: everything referred to outlives the module pages built from it (the program's main
// owns them all).
struct ModuleContext {
    // Who is logged in; it changes with each login (ModulePage::ApplyRights follows it).
    const Session& session;
    ConfigSource config;
    // This program's printer output, this computer's printers and the prints' cancel flag.
    const TPrinting& printing;
    // The main window as a page sees it.
    ModuleHost& host;
    // The program's clock, prompter, wait reporter and notice sink.
    const platform::Services& services;
    // The parent of the pages' widgets (the main window, which reparents a page into its work area).
    QWidget* parent;
    // The folder that holds the data folder KORV/, and this computer's own settings folder, as the
    // program was started; data files are still named through the path builder (platform/Paths.h).
    std::string dataRoot;
    std::string stationFolder;
    // The station's texts in the language of the moment (changed by the configuration module).
    std::function<std::shared_ptr<const TLangueTable>()> texts = CurrentLangue;
};

// Where a module hands what it built. Each registered object is owned by its widget parent and
// outlives the main window's use of it.
class ModuleRegistry {
public:
    virtual ~ModuleRegistry() = default;
    // The page of one of the main window's modules (F2, F3, F4, F5, F8).
    virtual void AddModulePage(ModuleCode module, ModulePage* page) = 0;
    // The read-only account viewer that the alarm screen shows over itself, and the page that shows
    // it (its front widget placed over the alarm screen, its popup menu held meanwhile).
    virtual void AddAccountViewer(AccountViewer* viewer, ModulePage* page) = 0;
    // The backup settings dialog of the main menu (shown without waiting).
    virtual void AddBackupSettings(QWidget* dialog) = 0;
};

} // namespace korv::console
