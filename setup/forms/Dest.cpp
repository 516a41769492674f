/*
 * Shows the wizard's drive list and passes the choice to TSetupWizard::ChooseDrive, whose result
 * sets the information text and the Next button. Next runs the backup inside DestinationNext, and
 * the wizard's backup bar calls back into this page to draw its steps. The choice and the check's
 * outcome are held by the wizard, not here.
 */
#include "setup/forms/Dest.h"

#include "ui/QtText.h"

#include "ui_Dest.h"

namespace korv::setup {

TDestinationForm::TDestinationForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent)
    : TSetupPage(WizardPage::Destination, wizard, host, parent), m_ui(new Ui::TDestinationForm) {
    m_ui->setupUi(this);
    BindButtons();
    // The list is made once, when the page is.
    for (const auto& drive : m_wizard.drives())
        m_ui->driveComboBox->addItem(QString::fromLocal8Bit(drive.c_str()));
    // Adding items can select the first one; -1 leaves none chosen, as in the wizard, and lets the
    // placeholder show.
    m_ui->driveComboBox->setCurrentIndex(-1);
    m_ui->backupLabel->hide();
    m_ui->backupProgressBar->hide();
    // activated comes from the user's choice and not from setCurrentIndex, so the line above
    // starts no drive check.
    connect(m_ui->driveComboBox, &QComboBox::activated, this, &TDestinationForm::ChooseDrive);
    m_wizard.backupBar().stepped = [this] {
        const TProgressBar& bar = m_wizard.backupBar();
        m_ui->backupProgressBar->setRange(0, bar.maximum);
        m_ui->backupProgressBar->setValue(bar.Shown());
        // The copy runs on in this call: the bar is painted now.
        m_ui->backupProgressBar->repaint();
    };
}

TDestinationForm::~TDestinationForm() {
    // The bar belongs to the wizard; a callback left in it would call into a destroyed page.
    m_wizard.backupBar().stepped = nullptr;
}

void TDestinationForm::Recaption() {
    const auto& t = Texts();
    m_ui->titleLabel->setText(ui::StationText(t.TxtDestinationFolder.view()));
    m_ui->driveGroupBox->setTitle(ui::StationText(t.TxtSelectDrive.view()));
    m_ui->selectDriveLabel->setText(ui::StationText(t.TxtSelectADriveFor.view()));
    m_ui->driveComboBox->setPlaceholderText(ui::StationText(t.TxtMakeAChoice.view()));
    m_ui->infoGroupBox->setTitle(ui::StationText(t.TxtInformation3.view()));
    m_ui->infoLabel->clear();
    m_ui->nextButton->setEnabled(m_wizard.destinationNextEnabled());
}

void TDestinationForm::ChooseDrive(int index) {
    const TWizardStep step = m_wizard.ChooseDrive(index);
    m_ui->infoLabel->setText(ui::StationText(m_wizard.driveInfo()));
    m_ui->nextButton->setEnabled(m_wizard.destinationNextEnabled());
    // An ordinary check changes just the label and the button; the host is needed for a message or
    // the end.
    if (!step.message.empty() || step.end)
        m_host.Go(step);
}

TWizardStep TDestinationForm::Next() {
    // Shown beforehand because DestinationNext returns only after the backup is done.
    if (m_wizard.backupWanted() && m_wizard.destinationNextEnabled()) {
        m_ui->backupLabel->show();
        m_ui->backupProgressBar->show();
    }
    return m_wizard.DestinationNext();
}

} // namespace korv::setup
