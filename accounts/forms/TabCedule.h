// The dossier's work-schedule tab (TabCedule): opening/closing control, the five periods' times per
// weekday and their own tolerances, the general tolerances, the display flags and the expiry of the
// temporary schedule, bound to TScheduleTab.
#pragma once

#include "accounts/ScheduleTab.h"
#include "accounts/forms/DossierTabPage.h"

#include <QScopedPointer>
#include <QWidget>

class QCheckBox;
class QTableWidget;
class QTableWidgetItem;

namespace Ui {
class TTabCedule;
}

namespace korv::accounts {

class TTabCedule final : public QWidget, public DossierTabPage {
    Q_OBJECT

public:
    // REQUIRES: `session` outlives the tab.
    explicit TTabCedule(TDossierSession& session, QWidget* parent = nullptr);
    ~TTabCedule() override;

    TDossierTab Tab() const override { return TDossierTab::Schedule; }
    QWidget* Widget() override { return this; }
    void InitLangue(const TLangueTable& texts) override;
    void Load(TDossierSession& session) override;
    void SetReadOnly(bool readOnly) override;
    QWidget* InnerPages() override;

    TScheduleTab& logic() { return m_tab; }

private slots:
    void on_ceduleActifCheckBox_clicked(bool checked);
    void on_entreeNormalCheckBox_clicked(bool checked);
    void on_sortieNormalCheckBox_clicked(bool checked);
    void on_entreeSortieNormalCheckBox_clicked(bool checked);

private:
    // ShowAccountSchedule: both grids, the period boxes, the tolerances, the flags, the expiry.
    void ShowSchedule();
    void CellEdited(QTableWidgetItem* item, bool delays);
    void StepExpiry(int direction, int unit);
    QCheckBox* PeriodBox(int period) const;
    // The grids' size for every cell to show, with the row titles of the language of the moment.
    void SizeGrids();

    const QScopedPointer<Ui::TTabCedule> m_ui;
    TDossierSession& m_session;
    TScheduleTab m_tab;
    bool m_readOnly = false;
};

} // namespace korv::accounts
