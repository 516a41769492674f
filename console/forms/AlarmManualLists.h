// The lists on the alarm screen's manual page: the pending and work-order boxes, the selective
// list, the follow-up list and the armed and disarmed partitions. Each tab is filled when it is
// shown (and on Refresh); a double click or Enter on a row takes its event back through the lists'
// logic (console/BoxPage.h, console/AlarmLists.h) and hands it to the alarm session, which shows it
// on the event page. A refused take tells why and refreshes the tab.
#pragma once

#include "console/AlarmLists.h"
#include "console/BoxPage.h"

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace korv {
class AlarmSession;
struct Session;
} // namespace korv

namespace korv::console {

class AlarmManualLists final : public QObject {
    Q_OBJECT

public:
    struct Tabs {
        QTabWidget* pages; // the manual page's tabs
        QWidget* pending;
        QWidget* workOrder;
        QWidget* selective;
        QWidget* followUp;
        QWidget* armed;
    };
    // REQUIRES: the tabs, `session` and `login` outlive this. `changed` redraws the alarm screen.
    AlarmManualLists(const Tabs& tabs, AlarmSession& session, const Session& login, std::function<void()> changed,
                     QObject* parent);

    // Fills the tab shown (F1 of the lists' menu).
    void Refresh();
    // The lists' menu (Refresh F1, then `exit`), held while one of the lists' tabs is shown.
    QMenu* menu() const { return m_menu; }
    bool HoldsMenu() const;
    // The lists of waiting events (boxes, selective list, follow-ups) only where the login has the
    // event page.
    void ShowWaitingLists(bool shown);
    void AddExit(QAction* exit);
    // The captions and headings of the language.
    void InitLangue();

    QTableWidget* pendingGrid() const { return m_pendingGrid; }
    QTableWidget* workOrderGrid() const { return m_workOrderGrid; }
    QTableWidget* selectiveGrid() const { return m_selectiveGrid; }
    QTableWidget* followUpGrid() const { return m_followUpGrid; }
    QTableWidget* armedGrid() const { return m_armedGrid; }
    QTableWidget* disarmedGrid() const { return m_disarmedGrid; }
    QTabWidget* armedTabs() const { return m_armedTabs; }
    QPushButton* armedPrintButton() const { return m_armedPrint; }
    QPushButton* disarmedPrintButton() const { return m_disarmedPrint; }
    // The Print buttons: the armed (`armed`) or disarmed list on Letter paper; a failure is said.
    void PrintList(bool armed);

private:
    void TabChanged(int index);
    void FillBox(int kind);
    void FillSelective();
    void FillFollowUps();
    void FillArmed();
    void TakeBox(int kind, int row);
    void TakeSelective(int row);
    void TakeFollowUp(int row);
    // A parked event its month no longer gives back: the operator may remove it from its box.
    void OfferRemoval(int kind, const TBoxRow& row, const std::string& message);
    // Shows a taken event, or tells why nothing was taken and fills the tab again.
    void Taken(TTakeOutcome outcome, TTakenEvent& taken, const std::string& message);

    Tabs m_tabs;
    AlarmSession& m_session;
    const Session& m_login;
    std::function<void()> m_changed;
    QTableWidget* const m_pendingGrid;
    QTableWidget* const m_workOrderGrid;
    QTableWidget* const m_selectiveGrid;
    QTableWidget* const m_followUpGrid;
    QTabWidget* const m_armedTabs;
    QWidget* const m_armedPage;
    QWidget* const m_disarmedPage;
    QTableWidget* const m_armedGrid;
    QTableWidget* const m_disarmedGrid;
    QPushButton* const m_armedPrint;
    QMenu* const m_menu;
    QAction* const m_refreshAction;
    std::vector<TBoxRow> m_pendingRows;
    std::vector<TBoxRow> m_workOrderRows;
    std::vector<TSelectiveRow> m_selectiveRows;
    std::vector<std::string> m_followUpAccounts;
    QPushButton* m_disarmedPrint = nullptr;
};

} // namespace korv::console
