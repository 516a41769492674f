// The language and application page: the language of every text, and the application to install.
#pragma once

#include "setup/forms/SetupPage.h"

#include <QScopedPointer>

#include <vector>

class QRadioButton;

namespace Ui {
class TLangueForm;
}

namespace korv::setup {

class TLangueForm final : public TSetupPage {
    Q_OBJECT

public:
    TLangueForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent);
    ~TLangueForm() override;

protected:
    void showEvent(QShowEvent* event) override;
    void Recaption() override;
    TWizardStep Next() override;

private:
    const QScopedPointer<Ui::TLangueForm> m_ui;
    std::vector<QRadioButton*> m_languages; // in the order of SetupLanguages()
};

} // namespace korv::setup
