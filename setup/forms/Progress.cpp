/*
 * Runs the installation job on the window's own thread and then offers the finish step. StartJob
 * starts a one-shot timer, whose timeout calls RunJob; the wizard does the work and reports its
 * steps through the progress bar's callback. After the job the result decides which finish choices
 * are open, and all problems are shown in one message.
 */
#include "setup/forms/Progress.h"

#include "platform/Services.h"
#include "ui/QtText.h"

#include "ui_Progress.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

namespace korv::setup {

TProgressForm::TProgressForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent)
    : TSetupPage(WizardPage::Progress, wizard, host, parent), m_ui(new Ui::TProgressForm),
      m_jobTimer(new QTimer(this)) {
    m_ui->setupUi(this);
    BindButtons();
    m_ui->backButton->setEnabled(false);
    m_ui->cancelButton->setEnabled(false);
    m_ui->finishButton->setEnabled(false);
    m_ui->completedLabel->hide();
    // Single shot, as the job must run once; the timer lets StartJob return to the event loop
    // before the job blocks it.
    m_jobTimer->setSingleShot(true);
    m_jobTimer->setInterval(kJobDelayMs);
    connect(m_jobTimer, &QTimer::timeout, this, &TProgressForm::RunJob);
    m_wizard.progressBar().stepped = [this] {
        ShowBar();
        m_ui->progressBar->repaint(); // the job runs on in this call
    };
    // May be clicked before or after the job: the wizard keeps an early choice until the copy is
    // whole and carries out a later one at once.
    connect(m_ui->runAtLogonCheckBox, &QCheckBox::clicked, this,
            [this](bool checked) { (void)m_wizard.SetRunAtLogon(checked); }); // a failure is not told
    connect(m_ui->finishButton, &QPushButton::clicked, this, [this] {
        TFinishResult result;
        // After a failed copy the finish step is skipped, and the button just ends the installer.
        if (m_wizard.installed())
            m_wizard.Finish(m_ui->launchCheckBox->isChecked(), &result);
        m_host.Go(TWizardStep{{}, std::nullopt, true});
    });
}

TProgressForm::~TProgressForm() {
    // The bar outlives this page in the wizard, so the callback that captured the page is taken
    // out.
    m_wizard.progressBar().stepped = nullptr;
}

void TProgressForm::Recaption() {
    const auto& t = Texts();
    m_ui->titleLabel->setText(ui::StationText(t.TxtInstallingKorvaneKorv.view()));
    m_ui->waitLabel->setText(ui::StationText(t.TxtPleaseWaitDuringThe.view()));
    m_ui->progressLabel->setText(ui::StationText(t.TxtProgress.view()));
    m_ui->completedLabel->setText(ui::StationText(t.TxtInstallationCompleted.view()));
    m_ui->launchCheckBox->setText(ui::StationText(t.TxtLaunchKorvaneKorv.view()));
    m_ui->runAtLogonCheckBox->setText(ui::StationText(t.TxtRunKorvaneKorvAfterReboot.view()));
    m_ui->finishButton->setText(ui::StationText(t.TxtFinish.view()));
    ShowBar();
}

void TProgressForm::ShowBar() {
    const TProgressBar& bar = m_wizard.progressBar();
    m_ui->progressBar->setRange(0, bar.maximum);
    m_ui->progressBar->setValue(bar.Shown());
}

void TProgressForm::StartJob() {
    // Further calls do nothing while the timer is waiting or once the job is done.
    if (!m_done && !m_jobTimer->isActive())
        m_jobTimer->start();
}

void TProgressForm::RunJob() {
    TJobResult result;
    m_wizard.RunJob(&result);
    // Set before the message box below, so that a StartJob arriving while the box is open cannot
    // run the job again.
    m_done = true;
    ShowBar();
    // Enabled after a failure too: Back and Cancel are off on this page, so this is its button for
    // leaving.
    m_ui->finishButton->setEnabled(true);
    // After a failed copy Finish only ends the installer: nothing to launch or run at logon.
    m_ui->completedLabel->setVisible(result.copied);
    m_ui->launchCheckBox->setEnabled(result.copied);
    m_ui->runAtLogonCheckBox->setEnabled(result.copied);
    // Gathers the failures, then the converter's message, then kNotInstalled, so that one box
    // tells everything in that order.
    std::vector<std::string> problems = result.failures;
    if (!result.converter.ok())
        problems.push_back(result.converter.message());
    if (!result.copied)
        problems.push_back(std::string(kNotInstalled));
    if (!problems.empty())
        platform::CurrentServices().prompter->Show(FailureSummary(problems));
    // The completion sound, where the computer has an audio output.
    const QString sound = QString::fromLocal8Bit(result.completionSound.c_str());
    if (result.copied && !QMediaDevices::audioOutputs().isEmpty()) {
        // Kept as a member because play() returns while the sound is still going; a local object
        // would cut it off. The page is its parent and deletes it.
        if (!m_sound)
            m_sound = new QSoundEffect(this);
        m_sound->setSource(QUrl::fromLocalFile(sound));
        m_sound->play();
    }
}

} // namespace korv::setup
