// The destination page: the drive to install on, its check, and the backup of an installation
// that an update replaces.
#pragma once

#include "setup/forms/SetupPage.h"

#include <QScopedPointer>

namespace Ui {
class TDestinationForm;
}

namespace korv::setup {

class TDestinationForm final : public TSetupPage {
    Q_OBJECT

public:
    TDestinationForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent);
    ~TDestinationForm() override;

protected:
    void Recaption() override;
    TWizardStep Next() override;

private:
    void ChooseDrive(int index);

    const QScopedPointer<Ui::TDestinationForm> m_ui;
};

} // namespace korv::setup
