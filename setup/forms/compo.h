// The installation type page: new, or an update from one of the older installations.
#pragma once

#include "setup/forms/SetupPage.h"

#include <QScopedPointer>

#include <array>
#include <utility>

class QRadioButton;

namespace Ui {
class TComponentForm;
}

namespace korv::setup {

class TComponentForm final : public TSetupPage {
    Q_OBJECT

public:
    TComponentForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent);
    ~TComponentForm() override;

protected:
    void Recaption() override;
    TWizardStep Next() override { return m_wizard.TypeNext(); }

private:
    void ShowInformation();

    const QScopedPointer<Ui::TComponentForm> m_ui;
    std::array<std::pair<QRadioButton*, InstallType>, 4> m_types; // top to bottom
};

} // namespace korv::setup
