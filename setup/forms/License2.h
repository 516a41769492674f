// The agreement page: the agreement text of the chosen language, accepted before Next.
#pragma once

#include "setup/forms/SetupPage.h"

#include <QScopedPointer>

namespace Ui {
class TLicense2Form;
}

namespace korv::setup {

class TLicense2Form final : public TSetupPage {
    Q_OBJECT

public:
    TLicense2Form(TSetupWizard& wizard, TWizardHost& host, QWidget* parent);
    ~TLicense2Form() override;

protected:
    void Recaption() override;
    TWizardStep Next() override { return TWizardStep{{}, WizardPage::Type, false}; }

private:
    const QScopedPointer<Ui::TLicense2Form> m_ui;
};

} // namespace korv::setup
