/*
 * Runs the mail composer: a viewer's report fills the fields, the addresses are checked, and the
 * message goes to a worker thread. A sending passes from SendEmailButtonClick through Post to
 * Ended, which is queued back onto the window's thread; a Retry answer returns to Post with the
 * same stored settings and message. m_sending covers that whole stretch, while m_open tells
 * whether the composer still has to be closed at its end. The start of a sending marks the mail
 * file and the viewer as busy, and Ended releases both.
 */
#include "admin/forms/email.h"

#include "ui_email.h"

#include "admin/mail/MailConfig.h"
#include "admin/mail/ReportMail.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/text/LangueTable.h"
#include "ui/Animate.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include <QMenu>
#include <QStatusBar>

namespace korv::admin {

namespace {

platform::Prompter& Prompter() {
    return *platform::CurrentServices().prompter;
}

// The frames played while a message is sent, and how many times over.
constexpr int kAnimationFirst = 1;
constexpr int kAnimationLast = 20;
constexpr int kAnimationRepeat = 50;

} // namespace

TMail::TMail(Context context, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TMail), m_context(std::move(context)), m_popEmail(new QMenu(this)),
      m_animateEmail(new ui::TAnimate) {
    m_ui->setupUi(this);
    // The e-mail goes out in the station's code page: what it cannot hold is refused as it is typed,
    // as in every field, rather than sent as "?".
    ui::LimitEditToStationBytes(m_ui->emailAdressEdit);
    ui::LimitEditToStationBytes(m_ui->emailSubjectEdit);
    ui::LimitTextToStation(m_ui->emailMemoEdit);
    // In the header's free room right of the subject, where the operator sees it play.
    m_animateEmail->setParent(m_ui->mailMenuFrame);
    m_animateEmail->setObjectName(QStringLiteral("animateEmail"));
    m_animateEmail->setGeometry(600, 38, 60, 34);
    setObjectName(QStringLiteral("Mail"));
    m_popEmail->setObjectName(QStringLiteral("popEmailMenu"));
    m_popEmail->addAction(m_ui->popAlarmeAction);
    m_popEmail->addSeparator();
    m_popEmail->addAction(m_ui->popEnvoyerAction);
    m_popEmail->addSeparator();
    m_popEmail->addAction(m_ui->popSortirAction);

    // The command is looked up when the action fires, so a context without an alarm command leaves
    // the action without effect.
    connect(m_ui->popAlarmeAction, &QAction::triggered, this, [this] {
        if (m_context.alarmCommand)
            m_context.alarmCommand();
    });
    connect(m_ui->popEnvoyerAction, &QAction::triggered, this, &TMail::SendEmailButtonClick);
    connect(m_ui->popSortirAction, &QAction::triggered, this, &TMail::CancelEmaiNuttonClick);
    InitMailForm();
}

TMail::~TMail() {
    // A sending in progress is given up; its outcome comes to nobody.
    m_worker.reset();
}

// Without a text table only the size is set: the captions stay as the form has them and the
// animation is not opened. A later call sets the captions again but leaves an animation that is
// already open alone.
void TMail::InitMailForm() {
    resize(786, 420);
    const auto texts = CurrentLangue();
    if (!texts)
        return;
    m_ui->mailCourrielaLabel->setText(ui::StationText(texts->TxtSendTo.view()));
    m_ui->popAlarmeAction->setText(ui::StationText(texts->TxtMonitoring.view()));
    m_ui->popEnvoyerAction->setText(ui::StationText(texts->TxtSend.view()));
    m_ui->popSortirAction->setText(ui::StationText(texts->TxtCancel.view()));
    m_ui->mailSujetLabel->setText(ui::StationText(texts->TxtSubject.view()));
    // A missing or unreadable animation leaves the composer without one; the sending goes on.
    if (!m_animateEmail->open())
        (void)m_animateEmail->Open(platform::DataPath("EMAIL.AVI"));
}

// One composer serves several viewers in turn, so a different viewer that held it before is told
// it is closed before the new one takes over. The same viewer composing again gets no such call.
// The address field is not touched here.
void TMail::Compose(reports::TKvEditor* viewer, const reports::TReportMailText& text) {
    if (m_viewer && m_viewer != viewer)
        m_viewer->ComposerClosed();
    m_viewer = viewer;
    // A sending may still be going on, and then both commands stay off until Ended. The new
    // subject and body do not reach m_message, so a retry still sends the earlier text.
    m_ui->popEnvoyerAction->setEnabled(!m_sending);
    m_ui->popSortirAction->setEnabled(!m_sending);
    m_ui->emailSubjectEdit->setText(ui::StationText(text.subject));
    QStringList lines;
    for (const std::string& line : text.bodyLines)
        lines.append(ui::StationText(line));
    m_ui->emailMemoEdit->setPlainText(lines.join(u'\n'));
    m_open = true;
    // Called here as well as from showEvent, because a composer that is already visible gets no
    // new show event and its document boxes would keep their old state.
    FormShow();
}

void TMail::SetAddress(std::string_view address) {
    m_ui->emailAdressEdit->setText(ui::StationText(address));
}

std::string TMail::address() const {
    return ui::ToStation(m_ui->emailAdressEdit->text());
}

void TMail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
    // The address is the one field Compose leaves as it was, so typing starts there.
    m_ui->emailAdressEdit->setFocus();
}

// Only the enabled state follows the documents; a tick set earlier stays, and SendEmailButtonClick
// passes each tick along with its document's text.
void TMail::FormShow() {
    m_ui->textCheckBox->setEnabled(m_context.documents && !m_context.documents->text.empty());
    m_ui->pdfCheckBox->setEnabled(m_context.documents && !m_context.documents->pdf.empty());
}

// Whatever can refuse the sending comes before m_sending is set, so an early return leaves no busy
// mark on the viewer or the mail file. From BeginSending on there is no return before Post, which
// keeps it paired with EndSending in Ended.
void TMail::SendEmailButtonClick() {
    // The method is public and need not be reached through the menu, so it checks for itself that
    // no sending runs and that the command is enabled.
    if (m_sending || !m_ui->popEnvoyerAction->isEnabled())
        return;
    const auto texts = CurrentLangue();
    const auto config = m_context.config ? m_context.config() : nullptr;
    if (!texts || !config || !m_context.mailFile)
        return;
    // The alarm command stays off until the composer closes.
    m_ui->popAlarmeAction->setEnabled(false);

    mail::TRecipients recipients = mail::CheckRecipients(address());
    switch (recipients.check) {
    case mail::TRecipientCheck::kEmpty:
        Prompter().Show(texts->TxtWriteEMailAddress.view());
        return;
    case mail::TRecipientCheck::kNoAtOrDot:
        Prompter().Show(texts->TxtEMailAddressDoes.view());
        return;
    case mail::TRecipientCheck::kNotValid:
        Prompter().Show(texts->TxtEMailAddressDoes.str() + ": " + recipients.bad);
        return;
    case mail::TRecipientCheck::kOk:
        break;
    }

    // Stands in for a null documents pointer, giving empty texts; it must live as long as the
    // reference below.
    const TAccountDocuments none;
    const TAccountDocuments& documents = m_context.documents ? *m_context.documents : none;
    std::vector<std::string> bodyLines;
    // Undoes the join in Compose. Blank lines are kept: "a", an empty line and "b" give three
    // entries, and an empty memo gives one empty entry.
    for (const QString& line : m_ui->emailMemoEdit->toPlainText().split(u'\n'))
        bodyLines.push_back(ui::ToStation(line));
    m_message = mail::BuildReportMessage(
        *config, std::move(recipients.list), ui::ToStation(m_ui->emailSubjectEdit->text()), std::move(bodyLines),
        mail::ReportAttachments(m_context.mailFile->path(), documents.text, m_ui->textCheckBox->isChecked(),
                                documents.pdf, m_ui->pdfCheckBox->isChecked()));
    // Settings and message are kept in members because a retry posts them again without reading
    // the fields. The context's adjustment comes last, so it overrides the configuration.
    m_settings = mail::SmtpSettingsFromConfig(*config);
    if (m_context.adjustSettings)
        m_context.adjustSettings(m_settings);

    m_animateEmail->Play(kAnimationFirst, kAnimationLast, kAnimationRepeat);
    m_sending = true;
    m_context.mailFile->BeginSending();
    m_ui->popEnvoyerAction->setEnabled(false);
    m_ui->popSortirAction->setEnabled(false);
    if (m_viewer)
        m_viewer->SetMailInProgress(true);
    m_ui->statusBar->showMessage(ui::StationText(texts->TxtConnecting.view()));
    Post();
}

void TMail::Post() {
    if (!m_worker)
        m_worker = std::make_unique<mail::MailWorker>();
    // The outcome comes back on this window's thread; a composer gone by then stopped its worker first.
    m_worker->Post(m_settings, m_message, [this](const mail::MailResult& result) {
        // Ended touches widgets, so it must run on the window's thread. The result is captured by
        // copy because the reference may be gone when the queued call runs; Qt drops the call if
        // the composer is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, result] { Ended(result); }, Qt::QueuedConnection);
    });
}

// Only Retry keeps the sending alive: it posts again and returns with the animation, the disabled
// commands and the busy marks as they are, so BeginSending is not repeated. OK and Cancel both end
// it just as a success does.
void TMail::Ended(const mail::MailResult& result) {
    if (!result.ok()) {
        const auto texts = CurrentLangue();
        const std::string question = texts->TxtImpossibleToSendAn.str() + "\n" + result.message;
        if (Prompter().Ask(question, platform::Prompter::Buttons::OkCancelRetry, platform::Prompter::Answer::Cancel) ==
            platform::Prompter::Answer::Retry) {
            Post();
            return;
        }
    }
    m_animateEmail->Stop();
    m_ui->statusBar->clearMessage();
    m_sending = false;
    m_context.mailFile->EndSending();
    m_ui->popEnvoyerAction->setEnabled(true);
    m_ui->popSortirAction->setEnabled(true);
    if (m_viewer)
        m_viewer->SetMailInProgress(false);
    // Emitted once the state is reset, so a directly connected slot finds sending() false, but
    // before the composer closes.
    emit sendingEnded(result.ok());
    // CancelEmaiNuttonClick can close the composer while a sending runs; the viewer was then told
    // already and is not told twice.
    if (m_open)
        CloseComposer();
}

// Closing does not stop a sending. Until Ended the two commands stay off, as they follow
// m_sending.
void TMail::CancelEmaiNuttonClick() {
    m_ui->popEnvoyerAction->setEnabled(!m_sending);
    m_ui->popSortirAction->setEnabled(!m_sending);
    CloseComposer();
}

// m_open falls first, so a viewer asking IsOpen from within ComposerClosed gets false. m_viewer is
// kept, because Ended may still have to lift its busy mark.
void TMail::CloseComposer() {
    m_open = false;
    hide();
    m_ui->popAlarmeAction->setEnabled(true);
    if (m_viewer)
        m_viewer->ComposerClosed();
}

} // namespace korv::admin
