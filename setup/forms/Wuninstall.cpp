/*
 * Shows the uninstaller's window and does the work of its two buttons. The texts are set at each
 * show from the language selected by then. Finish uninstalls within the click, reports and closes,
 * while Cancel only closes. The outcome stays in m_result, where result() can still read it after
 * the window has closed.
 */
#include "setup/forms/Wuninstall.h"

#include "platform/Services.h"
#include "setup/SetupTexts.h"
#include "setup/SetupWizard.h"
#include "ui/QtText.h"

#include "ui_Wuninstall.h"

#include <QPushButton>

namespace korv::setup {

Tremoveform::Tremoveform(std::vector<std::string> drives, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::Tremoveform), m_drives(std::move(drives)) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    connect(m_ui->finishButton, &QPushButton::clicked, this, &Tremoveform::Finish);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QWidget::close);
}

Tremoveform::~Tremoveform() = default;

void Tremoveform::showEvent(QShowEvent* event) {
    const auto texts = CurrentLangue();
    setWindowTitle(ui::StationText(Join(texts->TxtUninstallKorvane, " 1.0")));
    m_ui->finishButton->setText(ui::StationText(texts->TxtFinish.view()));
    m_ui->cancelButton->setText(ui::StationText(texts->TxtCancel.view()));
    m_ui->messagePlainTextEdit->setPlainText(ui::StationText(texts->TxtYouAreNowReady2));
    QWidget::showEvent(event);
}

void Tremoveform::Finish() {
    RunUninstall(m_drives, *CurrentLangue(), &m_result);
    auto& prompter = *platform::CurrentServices().prompter;
    // What failed, in one message.
    if (!m_result.problems.empty())
        prompter.Show(FailureSummary(m_result.problems));
    if (!m_result.summary.empty())
        prompter.Show(m_result.summary);
    close();
}

} // namespace korv::setup
