// The welcome page: what is installed, and the advice to end the other programs first.
#pragma once

#include "setup/forms/SetupPage.h"

#include <QScopedPointer>

namespace Ui {
class TLicenseForm;
}

namespace korv::setup {

class TLicenseForm final : public TSetupPage {
    Q_OBJECT

public:
    TLicenseForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent);
    ~TLicenseForm() override;

protected:
    void Recaption() override;
    TWizardStep Next() override { return TWizardStep{{}, WizardPage::Agreement, false}; }

private:
    const QScopedPointer<Ui::TLicenseForm> m_ui;
};

} // namespace korv::setup
