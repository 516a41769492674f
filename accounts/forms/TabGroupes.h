// The dossier's groups tab (TabGroupes): every group of the station, a " + " on those the account
// belongs to, each group's description and the period of its automatic schedule. Enter or a double
// click joins or leaves the current row's group in the dossier's working copy (the member files
// follow at the save); a letter or a digit jumps to the first group beginning with it. Read-only in
// the alarm screen's viewer.
#pragma once

#include "accounts/GroupsTab.h"
#include "accounts/forms/DossierTabPage.h"

#include <QWidget>

#include <vector>

class QLabel;
class QTableWidget;

namespace korv::accounts {

class TTabGroupes final : public QWidget, public DossierTabPage {
    Q_OBJECT

public:
    // REQUIRES: `session` outlives the tab.
    explicit TTabGroupes(TDossierSession& session, QWidget* parent = nullptr);

    TDossierTab Tab() const override { return TDossierTab::Groups; }
    QWidget* Widget() override { return this; }
    void InitLangue(const TLangueTable& texts) override;
    void Load(TDossierSession& session) override;
    void SetReadOnly(bool readOnly) override { m_readOnly = readOnly; }

    QTableWidget* grid() const { return m_grid; }
    // Enter or a double click on the current row.
    void ToggleCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Fill();

    TDossierSession& m_session;
    QLabel* m_scheduleLabel;
    QTableWidget* m_grid;
    std::vector<TGroupRow> m_rows;
    bool m_readOnly = false;
};

} // namespace korv::accounts
