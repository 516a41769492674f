// The ready page: Install starts the run.
#pragma once

#include "setup/forms/SetupPage.h"

#include <QScopedPointer>

namespace Ui {
class TReadyForm;
}

namespace korv::setup {

class TReadyForm final : public TSetupPage {
    Q_OBJECT

public:
    TReadyForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent);
    // Defined in ready.cpp, where Ui::TReadyForm is a complete type; the scoped pointer needs that
    // to delete the form.
    ~TReadyForm() override;

protected:
    void Recaption() override;
    TWizardStep Next() override { return m_wizard.Install(); }

private:
    const QScopedPointer<Ui::TReadyForm> m_ui;
};

} // namespace korv::setup
