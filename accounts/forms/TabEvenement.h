// The dossier's events tab (TabEvenement): the account's handled events month by month. A month
// list (newest first behind the "(Events)" heading), the month's events in the summary grid, and for
// the selected event its ten comment lines and the operator actions taken on it. Filled through the
// period lists of history/PeriodLists.h each time the tab is shown; nothing on it can be edited.
#pragma once

#include "accounts/forms/DossierTabPage.h"
#include "history/PeriodLists.h"

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class TTabEvenement;
}

namespace korv::accounts {

class TTabEvenement final : public QWidget, public DossierTabPage {
    Q_OBJECT

public:
    // REQUIRES: `session` outlives the tab.
    explicit TTabEvenement(TDossierSession& session, QWidget* parent = nullptr);
    ~TTabEvenement() override;

    TDossierTab Tab() const override { return TDossierTab::Events; }
    QWidget* Widget() override { return this; }
    void InitLangue(const TLangueTable& texts) override;
    // Clears the grids and puts the month list on its heading; fills the tab when it is on view.
    void Load(TDossierSession& session) override;
    void SetReadOnly(bool) override {}
    QWidget* InnerPages() override;

    // The event the summary grid selects when the tab is filled (the alarm screen's event; -1 none).
    void SetShownEvent(int32_t eventNumber) { m_shownEvent = eventNumber; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // TabEvenementShow: the month lists rebuilt, the current month shown.
    void Fill();
    // ShowAccountEvents and ClearAccountEvents.
    void ShowMonth(int32_t position);
    void ClearEvents();
    // CheckEvtInList: the selected event's comment and actions.
    void ShowDetail();
    void MonthChosen(int index);

    const QScopedPointer<Ui::TTabEvenement> m_ui;
    TDossierSession& m_session;
    TPeriodLists m_lists;
    int32_t m_shownEvent = -1;
    // The month the grid lists (its position in the period lists).
    int32_t m_shownMonth = -1;
    bool m_filled = false;
    bool m_filling = false;
};

} // namespace korv::accounts
