/*
 * Ties one SmsSession to a window. Start and Refuse both go through MakeSession, which hooks the
 * session's label updates to ApplyLabel and starts the timer. Each tick looks at the outcome and
 * may close the window, and closeEvent then shuts the session too.
 */
#include "senders/forms/SmsWindow.h"

#include <QCloseEvent>
#include <QLabel>

namespace korv::senders {

SmsWindow::SmsWindow(QWidget* parent) : QWidget(parent), m_timer1(new QTimer(this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &SmsWindow::Timer1Timer);
}

SmsWindow::~SmsWindow() = default;

void SmsWindow::BindLabels(const std::array<QLabel*, 6>& labels) {
    m_labels = labels;
}

// The session is stored before Start or Refuse runs it, so outcome() already answers from it when
// a hook fires.
void SmsWindow::MakeSession(SmsPlan plan, std::function<void(std::string_view)> status) {
    SmsSession::Hooks hooks;
    hooks.label = [this](const LabelUpdate& u) { ApplyLabel(u); };
    hooks.status = std::move(status);
    m_session = std::make_unique<SmsSession>(std::move(plan), std::move(hooks));
    m_timer1->start();
}

void SmsWindow::Start(SmsPlan plan, std::function<void(std::string_view)> status) {
    MakeSession(std::move(plan), std::move(status));
    m_session->Start();
}

void SmsWindow::Refuse(std::string_view why, std::function<void(std::string_view)> status) {
    MakeSession(SmsPlan(), std::move(status));
    m_session->Refuse(why);
}

SmsSession::Outcome SmsWindow::outcome() const {
    return m_session ? m_session->outcome() : SmsSession::Outcome::Failed;
}

// Labels count from 1, so label 1 is m_labels[0]; a number outside 1 to 6 or an unbound label is
// ignored.
void SmsWindow::ApplyLabel(const LabelUpdate& u) {
    if (u.label < 1 || u.label > static_cast<int>(m_labels.size()) || !m_labels[static_cast<size_t>(u.label - 1)])
        return;
    QLabel* l = m_labels[static_cast<size_t>(u.label - 1)];
    l->setText(QString::fromUtf8(u.text.data(), static_cast<qsizetype>(u.text.size())));
    // A false `show` leaves the label as it is; it never hides one.
    if (u.show)
        l->setVisible(true);
}

void SmsWindow::Timer1Timer() {
    const SmsSession::Outcome o = outcome();
    // Ticks are counted only while failed with a limit set. With a limit of 30 the 31st tick
    // closes, as the first may come less than a second after the error.
    const bool errorShownLongEnough =
        o == SmsSession::Outcome::Failed && m_closeAfterError >= 0 && ++m_errorShown > m_closeAfterError;
    if (o == SmsSession::Outcome::Sent || errorShownLongEnough) {
        m_timer1->stop();
        close();
    }
}

void SmsWindow::closeEvent(QCloseEvent* event) {
    if (m_session)
        m_session->Close();
    m_timer1->stop();
    event->accept();
}

} // namespace korv::senders
