/*
 * Offers the languages and the two applications as radio buttons and hands each choice to the
 * wizard. A language click changes the wizard's texts, then the page is refreshed in them.
 * Recaption sets the checks from checkedLanguage(), so the wizard's state decides which language
 * button is on.
 */
#include "setup/forms/Lang.h"

#include "ui/QtText.h"

#include "ui_Lang.h"

#include <QSignalBlocker>

namespace korv::setup {

TLangueForm::TLangueForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent)
    : TSetupPage(WizardPage::Language, wizard, host, parent), m_ui(new Ui::TLangueForm) {
    m_ui->setupUi(this);
    BindButtons();
    m_ui->backButton->setEnabled(false);
    const auto languages = SetupLanguages();
    // The buttons are found by the names in SetupLanguages(). The index i is thus the same in that
    // list, in m_languages and in ClickLanguage.
    for (size_t i = 0; i < languages.size(); ++i) {
        auto* button = findChild<QRadioButton*>(QString::fromLatin1(languages[i].button));
        m_languages.push_back(button);
        // toggled also fires for the button that loses its check; without the test below, the old
        // language would be clicked again.
        connect(button, &QRadioButton::toggled, this, [this, i](bool checked) {
            if (!checked)
                return;
            m_wizard.ClickLanguage(static_cast<int>(i));
            Refresh();
        });
    }
    connect(m_ui->korvaneRadioButton, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            m_wizard.SetApplication(Application::Korvane);
    });
    connect(m_ui->korvRadioButton, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            m_wizard.SetApplication(Application::Korv10);
    });
}

TLangueForm::~TLangueForm() = default;

// The wizard settles the checked language before the base class handles the event.
void TLangueForm::showEvent(QShowEvent* event) {
    // The page is always in the language of its checked button.
    m_wizard.ShowLanguagePage();
    TSetupPage::showEvent(event);
}

void TLangueForm::Recaption() {
    const auto& t = Texts();
    const int checked = m_wizard.checkedLanguage();
    for (size_t i = 0; i < m_languages.size(); ++i) {
        // Without the blocker, setChecked would signal a click on the language and refresh the
        // page from within its own Recaption. A button unchecked by another one's check may still
        // signal, but with false, which the handler ignores. When checkedLanguage() is -1 no
        // button matches.
        const QSignalBlocker block(m_languages[i]);
        m_languages[i]->setChecked(static_cast<int>(i) == checked);
    }
    m_ui->welcomeLabel->setText(ui::StationText(t.TxtWelcomeToKorvaneKorv.view()));
    m_ui->chooseLanguageLabel->setText(ui::StationText(t.TxtChooseInstallationLanguage.view()));
    m_ui->chooseApplicationLabel->setText(ui::StationText(t.TxtChooseAnApplicationTo.view()));
    m_ui->korvaneRadioButton->setText(ui::StationText(m_wizard.ApplicationButtonCaption(Application::Korvane)));
    m_ui->korvRadioButton->setText(ui::StationText(m_wizard.ApplicationButtonCaption(Application::Korv10)));
}

TWizardStep TLangueForm::Next() {
    return m_wizard.LanguageNext();
}

} // namespace korv::setup
