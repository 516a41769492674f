/*
 * Lets the user choose the installation type with radio buttons. The wizard alone holds the
 * choice: a click writes it there and renews the information lines, and Recaption sets the buttons
 * from it again.
 */
#include "setup/forms/compo.h"

#include "ui/QtText.h"

#include "ui_compo.h"

#include <QSignalBlocker>

namespace korv::setup {

TComponentForm::TComponentForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent)
    : TSetupPage(WizardPage::Type, wizard, host, parent), m_ui(new Ui::TComponentForm), m_types{} {
    m_ui->setupUi(this);
    BindButtons();
    // Filled only after setupUi, which creates the buttons.
    m_types = {{{m_ui->newRadioButton, InstallType::New},
                {m_ui->korv8RadioButton, InstallType::UpdateFromKorv8},
                {m_ui->korv10RadioButton, InstallType::UpdateFromKorv10},
                {m_ui->olderKorvaneRadioButton, InstallType::UpdateFromOlderKorvane}}};
    for (const auto& [button, type] : m_types)
        connect(button, &QRadioButton::toggled, this, [this, type = type](bool checked) {
            // One click can toggle two buttons, the one left and the one chosen. Only the chosen
            // one may set the type.
            if (!checked)
                return;
            m_wizard.SetType(type);
            ShowInformation();
        });
}

TComponentForm::~TComponentForm() = default;

void TComponentForm::Recaption() {
    const auto& t = Texts();
    m_ui->titleLabel->setText(ui::StationText(t.TxtSelectInstallationType.view()));
    m_ui->optionListLabel->setText(ui::StationText(t.TxtInTheOptionList.view()));
    m_ui->itemsLabel->setText(ui::StationText(t.TxtItemsYouWantTo.view()));
    m_ui->infoGroupBox->setTitle(ui::StationText(t.TxtInformation4.view()));
    for (const auto& [button, type] : m_types) {
        button->setText(ui::StationText(m_wizard.TypeCaption(type)));
        button->setVisible(m_wizard.TypeOffered(type));
        // The chosen type, or none (a type the application does not offer is no longer chosen).
        const QSignalBlocker block(button);
        // Qt does not let the checked button of an exclusive group be unchecked. With the
        // exclusion off, a type that matches no button clears all four.
        button->setAutoExclusive(false);
        button->setChecked(m_wizard.type() == type);
        button->setAutoExclusive(true);
    }
    ShowInformation();
}

void TComponentForm::ShowInformation() {
    // The lines set the loop's length, so TypeInfo may give no more than the four labels here.
    const auto lines = m_wizard.TypeInfo(m_wizard.type());
    QLabel* const labels[] = {m_ui->info1Label, m_ui->info2Label, m_ui->info3Label, m_ui->info4Label};
    for (size_t i = 0; i < lines.size(); ++i)
        labels[i]->setText(ui::StationText(lines[i]));
}

} // namespace korv::setup
