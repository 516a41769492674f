// The dossier's installation tab (TabInstallation): the installing company chosen from INSTAL.MDC
// with its telephones, the installation date, five note lines and the receiver's and transmitter's
// telephones. Choosing another installer moves the account between the installers' groups at once.
#pragma once

#include "accounts/forms/DossierTabPage.h"
#include "store/accounts/Installers.h"

#include <QWidget>

#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace korv::accounts {

class TTabInstallation final : public QWidget, public DossierTabPage {
    Q_OBJECT

public:
    // REQUIRES: `session` and `login` (who is logged in) outlive the tab.
    TTabInstallation(TDossierSession& session, const Session& login, QWidget* parent = nullptr);
    ~TTabInstallation() override;

    TDossierTab Tab() const override { return TDossierTab::Installation; }
    QWidget* Widget() override { return this; }
    void InitLangue(const TLangueTable& texts) override;
    void Load(TDossierSession& session) override;
    void SetReadOnly(bool readOnly) override;

    // The installer choice (the combo box's item index is the record number).
    void AssignInstallNo(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StepDate(int unit, int direction);

    TDossierSession& m_session;
    const Session& m_login;
    QLineEdit* m_number;
    QWidget* m_installerPanel;
    QComboBox* m_installer;
    QLineEdit* m_phone1;
    QLineEdit* m_phone2;
    QLineEdit* m_date;
    std::vector<QToolButton*> m_dateButtons;
    std::array<QLineEdit*, 5> m_info{};
    QLineEdit* m_receiver;
    QLineEdit* m_transmitter;
    std::array<QLabel*, 7> m_labels{};
    TInstallerRecord m_current;
    bool m_loading = false;
};

} // namespace korv::accounts
