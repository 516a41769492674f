/*
 * Fills the welcome page with the current language's texts; the title comes from the wizard and
 * the other labels from the language table. The page makes no choice, and its Next leads straight
 * to the agreement.
 */
#include "setup/forms/License.h"

#include "ui/QtText.h"

#include "ui_License.h"

namespace korv::setup {

TLicenseForm::TLicenseForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent)
    : TSetupPage(WizardPage::Welcome, wizard, host, parent), m_ui(new Ui::TLicenseForm) {
    m_ui->setupUi(this);
    BindButtons();
}

// Defined here because the QScopedPointer needs the complete Ui class to delete it, which the
// header only declares.
TLicenseForm::~TLicenseForm() = default;

void TLicenseForm::Recaption() {
    const auto& t = Texts();
    m_ui->titleLabel->setText(ui::StationText(m_wizard.WelcomeTitle()));
    m_ui->onComputerLabel->setText(ui::StationText(t.TxtOnYourComputer.view()));
    m_ui->recommendLabel->setText(ui::StationText(t.TxtItIsStronglyRecommended));
    m_ui->programsLabel->setText(ui::StationText(t.TxtProgramsBeforeRunningThis.view()));
    m_ui->cancelQuitLabel->setText(ui::StationText(t.TxtClickCancelToQuit));
    m_ui->continueLabel->setText(ui::StationText(t.TxtHaveRunningClickNext));
    m_ui->programLabel->setText(ui::StationText(t.TxtProgram.view()));
}

} // namespace korv::setup
