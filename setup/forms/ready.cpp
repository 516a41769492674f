/*
 * Fills the four labels of the page shown before the installation, in the wizard's current
 * language, and leaves the buttons to the shared page code.
 */
#include "setup/forms/ready.h"

#include "ui/QtText.h"

#include "ui_ready.h"

namespace korv::setup {

TReadyForm::TReadyForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent)
    : TSetupPage(WizardPage::Ready, wizard, host, parent), m_ui(new Ui::TReadyForm) {
    m_ui->setupUi(this);
    // Must follow setupUi, since the buttons are looked up by the names it gives them.
    BindButtons();
}

TReadyForm::~TReadyForm() = default;

void TReadyForm::Recaption() {
    const auto& t = Texts();
    m_ui->titleLabel->setText(ui::StationText(t.TxtReadyToInstall.view()));
    m_ui->readyLabel->setText(ui::StationText(t.TxtYouAreNowReady.view()));
    m_ui->clickInstallLabel->setText(ui::StationText(t.TxtClickOnInstallButton.view()));
    m_ui->backReenterLabel->setText(ui::StationText(t.TxtBackButtonToReenter.view()));
}

} // namespace korv::setup
