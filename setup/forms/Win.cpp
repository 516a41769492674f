/*
 * Keeps one installer page at a time in view over the backdrop and carries out the steps the pages
 * hand over. The constructor makes the pages and gives them this window as their host; after
 * Start, the timer shows the first one. From then on button clicks arrive in Go, which tells the
 * step's message and then ends or changes the page. A step that ends and a closed window both lead
 * to End, which does its work once.
 */
#include "setup/forms/Win.h"

#include "platform/Services.h"
#include "setup/forms/Dest.h"
#include "setup/forms/Lang.h"
#include "setup/forms/License.h"
#include "setup/forms/License2.h"
#include "setup/forms/Progress.h"
#include "setup/forms/compo.h"
#include "setup/forms/ready.h"

#include "ui_Win.h"

#include <QCloseEvent>
#include <QTimer>

namespace korv::setup {

TMainForm::TMainForm(TSetupWizard& wizard, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TMainForm), m_wizard(wizard), m_timer(new QTimer(this)) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The pages in the order of the wizard, each made once.
    m_pages[WizardPage::Language] = new TLangueForm(wizard, *this, this);
    m_pages[WizardPage::Welcome] = new TLicenseForm(wizard, *this, this);
    m_pages[WizardPage::Agreement] = new TLicense2Form(wizard, *this, this);
    m_pages[WizardPage::Type] = new TComponentForm(wizard, *this, this);
    m_pages[WizardPage::Destination] = new TDestinationForm(wizard, *this, this);
    m_pages[WizardPage::Ready] = new TReadyForm(wizard, *this, this);
    m_progress = new TProgressForm(wizard, *this, this);
    m_pages[WizardPage::Progress] = m_progress;
    // Without single shot the language page would come back every second.
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { ShowPage(WizardPage::Language); });
}

TMainForm::~TMainForm() = default;

void TMainForm::Start() {
    showMaximized();
    m_timer->start();
}

// An end takes precedence over a page to show, and a step with neither leaves the current page in
// place.
void TMainForm::Go(const TWizardStep& step) {
    if (!step.message.empty())
        platform::CurrentServices().prompter->Show(step.message);
    if (step.end)
        End();
    else if (step.show)
        ShowPage(*step.show);
}

void TMainForm::ShowPage(WizardPage which) {
    TSetupPage* next = m_pages.at(which);
    if (m_current && m_current != next)
        m_current->hide();
    m_current = next;
    next->show();
    next->raise();
    next->activateWindow();
    // The job is started after the page is up, and through m_progress because StartJob is not part
    // of TSetupPage.
    if (which == WizardPage::Progress)
        m_progress->StartJob();
}

void TMainForm::End() {
    if (m_ended)
        return;
    // Set before the pages hide and Ended goes out, so a call that comes back here meanwhile
    // returns at once.
    m_ended = true;
    for (auto& [which, p] : m_pages)
        p->hide();
    m_current = nullptr;
    hide();
    emit Ended();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Closed before the end: nothing the wizard made for an installation that did not come stays.
    if (!m_ended)
        m_wizard.Abandon();
    End();
    event->accept();
}

} // namespace korv::setup
