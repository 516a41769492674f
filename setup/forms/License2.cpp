/*
 * Shows the agreement and keeps Next disabled until it is accepted. The answer is stored in the
 * wizard, and Recaption sets Next from it again, so changing the texts does not lose it.
 */
#include "setup/forms/License2.h"

#include "platform/Services.h"
#include "ui/QtText.h"

#include "ui_License2.h"

namespace korv::setup {

TLicense2Form::TLicense2Form(TSetupWizard& wizard, TWizardHost& host, QWidget* parent)
    : TSetupPage(WizardPage::Agreement, wizard, host, parent), m_ui(new Ui::TLicense2Form) {
    m_ui->setupUi(this);
    BindButtons();
    m_ui->nextButton->setEnabled(false);
    auto choose = [this](bool accepted) {
        m_wizard.SetAccepted(accepted);
        m_ui->nextButton->setEnabled(accepted);
    };
    // clicked reports the user's own click and not a check set by code, so acceptance comes from
    // the user.
    connect(m_ui->acceptRadioButton, &QRadioButton::clicked, this, [choose] { choose(true); });
    connect(m_ui->declineRadioButton, &QRadioButton::clicked, this, [choose] { choose(false); });
}

TLicense2Form::~TLicense2Form() = default;

void TLicense2Form::Recaption() {
    const auto& t = Texts();
    m_ui->titleLabel->setText(ui::StationText(t.TxtLicenseAgreement.view()));
    m_ui->declineRadioButton->setText(ui::StationText(t.TxtIDoNotAccept.view()));
    m_ui->acceptRadioButton->setText(ui::StationText(t.TxtIAcceptTheLicense.view()));
    m_ui->nextButton->setEnabled(m_wizard.accepted());
    std::string text;
    // On failure the text box keeps what it showed. The message is captured by value because `s`
    // is gone when the queued call runs; with `this` as its context, the call is dropped if the
    // page is destroyed first.
    if (Status s = m_wizard.LoadAgreement(&text); s.ok())
        m_ui->agreementPlainTextEdit->setPlainText(ui::StationText(text));
    else // after the page shows, as the platform's box for a file that cannot be opened
        QMetaObject::invokeMethod(
            this, [message = s.message()] { platform::CurrentServices().prompter->Show(message); },
            Qt::QueuedConnection);
}

} // namespace korv::setup
