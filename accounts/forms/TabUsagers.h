// The dossier's users tab (TabUsagers): the 290 users of the partition, the first ten the
// responsibles the procedures call, with their codes, telephones, days, absence and keypad code,
// bound to TUsersTab.
#pragma once

#include "accounts/UsersTab.h"
#include "accounts/forms/DossierTabPage.h"

#include <QScopedPointer>
#include <QWidget>

class QTableWidgetItem;

namespace Ui {
class TTabUsagers;
}

namespace korv::accounts {

class TTabUsagers final : public QWidget, public DossierTabPage {
    Q_OBJECT

public:
    // REQUIRES: `session` outlives the tab.
    explicit TTabUsagers(TDossierSession& session, QWidget* parent = nullptr);
    ~TTabUsagers() override;

    TDossierTab Tab() const override { return TDossierTab::Users; }
    QWidget* Widget() override { return this; }
    void InitLangue(const TLangueTable& texts) override;
    void Load(TDossierSession& session) override;
    void SetReadOnly(bool readOnly) override;
    QWidget* InnerPages() override;
    bool ClosePanel() override;

    TUsersTab& logic() { return m_tab; }

private slots:
    void on_insertUserPushButton_clicked();
    void on_deleteUserPushButton_clicked();
    void on_copieUserPushButton_clicked();
    void on_copieUserClinoLineEdit_returnPressed();
    void on_dossierUserHotCheckBox_clicked(bool checked);

private:
    // InitGrilleUser and InitUserInfo.
    void ShowGrid();
    void ShowUser();
    void NameEdited(QTableWidgetItem* item);
    void StepAbsence(bool begin, int direction, int unit);

    const QScopedPointer<Ui::TTabUsagers> m_ui;
    TDossierSession& m_session;
    TUsersTab m_tab;
    bool m_readOnly = false;
    bool m_showing = false;
};

} // namespace korv::accounts
