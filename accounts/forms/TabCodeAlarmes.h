// The dossier's alarm-codes tab (TabCodeAlarmes) with its five pages: the code grid and its action
// list, the type page (type, priority, delay, work order, notice flag, test-signal period, guard
// rounds), the action page (the two procedures, the second one's window, the key grid, the copy of
// actions), the code note, and the notice contact (Pager/E-Mail/SMS). Bound to TCodesTab and
// TNoticeTab.
#pragma once

#include "accounts/CodesTab.h"
#include "accounts/NoticeTab.h"
#include "accounts/forms/DossierTabPage.h"

#include <QPointer>
#include <QScopedPointer>
#include <QWidget>

#include <array>

class QAction;
class QLineEdit;
class QRadioButton;
class QTableWidgetItem;

namespace Ui {
class TTabCodeAlarmes;
}

namespace korv::accounts {

class TTabCodeAlarmes final : public QWidget, public DossierTabPage {
    Q_OBJECT

public:
    // REQUIRES: `session` outlives the tab.
    explicit TTabCodeAlarmes(TDossierSession& session, QWidget* parent = nullptr);
    ~TTabCodeAlarmes() override;

    TDossierTab Tab() const override { return TDossierTab::AlarmCodes; }
    QWidget* Widget() override { return this; }
    void InitLangue(const TLangueTable& texts) override;
    void Load(TDossierSession& session) override;
    void SetReadOnly(bool readOnly) override;
    QWidget* InnerPages() override;
    bool ClosePanel() override;

    // The dossier menu's "Copy codes" item, enabled with the tab's button.
    void SetCopyAction(QAction* action) { m_copyAction = action; }
    // The button and the menu item: shows or hides the account-number panel (only while the tab shows).
    void CopyCodesCommand();

    TCodesTab& logic() { return m_tab; }
    TNoticeTab& notice() { return m_notice; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_insertCodePushButton_clicked();
    void on_deleteCodePushButton_clicked();
    void on_copieCodePushButton_clicked();
    void on_copieCodeClinoLineEdit_returnPressed();
    void on_sendPageCheckBox_clicked(bool checked);
    void on_codesAlarmesPrioriteLineEdit_textEdited(const QString& text);
    void on_codesAlarmesDelaiLineEdit_textEdited(const QString& text);
    void on_codesAlarmesAutoTestHeuresLineEdit_textEdited(const QString& text);
    void on_codesAlarmesAutoTestMinutesLineEdit_textEdited(const QString& text);
    void on_dossierAlarmesAutotTestPermanentRadioButton_clicked();
    void on_dossierAlarmesAutoTestSynchroRadioButton_clicked();
    void on_copierDemarcheCodePushButton_clicked();
    void on_copierDemarchePrioritePushButton_clicked();
    void on_dossierClientEffacerCodeNotePushButton_clicked();
    void on_dossierAlarmeTabWidget_currentChanged(int index);
    void on_pagerTypeComboBox_activated(int index);
    void on_sendMessageWithCheckBox1_clicked(bool checked);
    void on_sendMessageWithCheckBox2_clicked(bool checked);

private:
    void ConnectTypeAndTicket();
    void SetUpOtherGrids(const TLangueTable& t);
    void ConnectProcedure();
    void ConnectNote();
    void ConnectNoticeContact();
    // InitGrilleCode, InitCodeInfo (with the action list) and InitCodeNote.
    void ShowGrid();
    void ShowCode();
    void ShowActions();
    void ShowNote();
    void ShowGuardRounds();
    void ShowWindow();
    void ShowPager();
    void SelectRow(int row);
    void CodeCellEdited(QTableWidgetItem* item);
    void GuardCellEdited(QTableWidgetItem* item);
    void ProcedureEdited(int which, const QString& text);
    void StepWindow(bool begin, int direction, int unit, bool byKey);
    void StepNoteDate(bool begin, int direction, int unit);
    void UpdateRowButtons();
    QLineEdit* NoteLine(int line) const;

    const QScopedPointer<Ui::TTabCodeAlarmes> m_ui;
    TDossierSession& m_session;
    TCodesTab m_tab;
    TNoticeTab m_notice;
    std::array<std::pair<QRadioButton*, uint8_t>, 6> m_types{};
    std::array<std::pair<QRadioButton*, uint8_t>, 4> m_tickets{};
    QPointer<QAction> m_copyAction;
    bool m_readOnly = false;
    bool m_showing = false;
};

} // namespace korv::accounts
