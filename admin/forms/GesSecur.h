// The operators-and-rights page TSecurite, a module page of the main window (ModuleCode::Security):
// the operators tab (names and levels of operators 1..99), the rights tab (20 rights by the levels
// "A".."L", Space or a double click toggles a cell) and the operator's message tab (a note of five
// lines for one operator or all). The widgets are bound to TSecurityPageModel
// (admin/security/SecurityPage.h); messages and questions go through the program's prompter.
#pragma once

#include "admin/security/SecurityPage.h"
#include "console/modules/forms/ModulePage.h"

#include <QWidget>

#include <array>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace korv {
struct Session;
}

namespace korv::console {
class TPageWork;
}

namespace korv::admin {

class TSecurite final : public QWidget, public console::ModulePage {
    Q_OBJECT

public:
    // REQUIRES: `session` (the main window's login) and `host` outlive the page.
    TSecurite(const Session& session, console::ModuleHost* host, QWidget* parent = nullptr);
    ~TSecurite() override;

    // --- ModulePage ---
    QWidget* FrontWidget() override { return this; }
    QMenu* PopupMenu() override { return m_menu; }
    QColor Colour() const override;
    void Opened() override;
    void ApplyRights(const TModuleRights& rights) override;

    TSecurityPageModel& model() { return m_model; }
    console::TPageWork* work() const { return m_work; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildOperatorsTab();
    void BuildMessageTab();
    void BuildRightsTab();
    void BuildMenu();
    void PreparePage();
    void Caption();
    void TabShown(int index);
    void FillOperatorGrid();
    // The grid from the model, the file not read again.
    void ShowOperatorGrid();
    void SaveOperators();
    void FillRightsGrid();
    void ShowRightsGrid();
    void ToggleCurrentRight();
    void ToggleRightAt(int row, int column);
    void SaveRights();
    void FillMessageList();
    void RecipientClicked(int row);
    void ShowNote();
    void SaveOperNote();
    void DeleteNoteClick();
    void FocusChanged(QWidget* old, QWidget* now);
    void ExitCommand();
    void Tell(const Status& s);

    const Session& m_session;
    console::ModuleHost* const m_host;
    TSecurityPageModel m_model;
    QMenu* const m_menu;
    // The saves, which may wait for the security file another station holds, run here.
    console::TPageWork* const m_work;
    QAction* m_alarmAction = nullptr;
    QAction* m_menuAction = nullptr;
    QAction* m_exitAction = nullptr;
    QFrame* m_panel = nullptr;
    QTabWidget* m_pages = nullptr;
    QWidget* m_tabOperators = nullptr;
    QWidget* m_tabMessage = nullptr;
    QWidget* m_tabRights = nullptr;
    QTableWidget* m_operatorGrid = nullptr;
    QPushButton* m_operatorSave = nullptr;
    QTableWidget* m_operList = nullptr;
    QFrame* m_notePanel = nullptr;
    std::array<QLineEdit*, kOperatorNotesLines> m_noteLines{};
    QPushButton* m_saveNote = nullptr;
    QPushButton* m_deleteNote = nullptr;
    QLabel* m_accessLabel = nullptr;
    std::array<QLabel*, kRightCount> m_rightLabels{};
    QTableWidget* m_rightsGrid = nullptr;
    QPushButton* m_rightsSave = nullptr;
    bool m_captionsSet = false;
    bool m_filling = false;
    bool m_asking = false;
};

} // namespace korv::admin
