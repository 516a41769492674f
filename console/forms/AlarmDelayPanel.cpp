/*
 * Lets the operator choose a date and time for a delay by steps, then save or delete it. The
 * steppers and the keys both go through StepDate and StepTime, which change m_values; Draw then
 * copies m_values to the fields, so the fields are output only. Open must load m_values for the
 * current client and partition before the panel is used. Ok and Delete hand m_values to the
 * session's delays and call m_changed so that the owner can follow the new state.
 */
#include "console/forms/AlarmDelayPanel.h"

#include "console/AlarmSession.h"
#include "console/forms/AlarmSteppers.h"
#include "platform/Services.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korv::console {

using ui::StationText;

AlarmDelayPanel::AlarmDelayPanel(AlarmSession& session, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), m_session(session), m_changed(std::move(changed)), m_dateLabel(new QLabel(this)),
      m_date(new QLineEdit(this)), m_year(new AlarmStepper(
                                       "delayYearStepper", "Year", [this](bool up) { StepDate(kStepYear, up); }, this)),
      m_month(new AlarmStepper(
          "delayMonthStepper", "Month", [this](bool up) { StepDate(kStepMonth, up); }, this)),
      m_day(new AlarmStepper(
          "delayDayStepper", "Day", [this](bool up) { StepDate(kStepDay, up); }, this)),
      m_timeLabel(new QLabel(this)), m_time(new QLineEdit(this)),
      m_hour(new AlarmStepper(
          "delayHourStepper", QString(), [this](bool up) { StepTime(kStepHour, up); }, this)),
      m_minute(new AlarmStepper(
          "delayMinuteStepper", QString(), [this](bool up) { StepTime(kStepMinute, up); }, this)),
      m_ok(new QPushButton(this)), m_delete(new QPushButton(this)) {
    setObjectName("GADelaiSuiviPanel");
    m_date->setObjectName("delayDateEdit");
    m_time->setObjectName("delayTimeEdit");
    m_ok->setObjectName("delayOkButton");
    m_delete->setObjectName("delayDeleteButton");
    // The fields are read-only, so no text has to be parsed or checked; the event filter turns
    // their keys into steps.
    for (QLineEdit* e : {m_date, m_time}) {
        e->setReadOnly(true);
        e->installEventFilter(this);
        e->setStyleSheet("QLineEdit { background: white; color: black; }");
    }
    m_date->setFixedWidth(100);
    m_time->setFixedWidth(60);
    for (QLabel* l : {m_dateLabel, m_timeLabel}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(p);
    }
    m_ok->setDefault(true);
    m_ok->setMinimumWidth(80);
    m_delete->setMinimumWidth(80);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->addWidget(m_dateLabel);
    layout->addWidget(m_date);
    layout->addWidget(m_year);
    layout->addWidget(m_month);
    layout->addWidget(m_day);
    layout->addSpacing(24);
    layout->addWidget(m_timeLabel);
    layout->addWidget(m_time);
    layout->addWidget(m_hour);
    layout->addWidget(m_minute);
    layout->addStretch(1);
    layout->addWidget(m_ok);
    layout->addWidget(m_delete);
    connect(m_ok, &QPushButton::clicked, this, &AlarmDelayPanel::Ok);
    connect(m_delete, &QPushButton::clicked, this, &AlarmDelayPanel::Delete);
    // Comes last because it writes to the labels, steppers and buttons made above.
    InitLangue();
}

void AlarmDelayPanel::InitLangue() {
    const auto texts = CurrentLangue();
    m_dateLabel->setText(StationText(texts->TxtDate3.view()));
    m_timeLabel->setText(StationText(texts->TxtTime2.view()));
    m_hour->SetTip(StationText(texts->TxtHour));
    m_minute->SetTip(StationText(texts->TxtMinute));
    m_ok->setText(StationText(texts->TxtOk.view()));
    m_delete->setText(StationText(texts->TxtDelete3.view()));
}

void AlarmDelayPanel::Open() {
    m_session.delays().ShowDelayPanel();
    // The session decides whether the panel may open. Its state is tested afterwards, and the
    // client is read only once the panel is known to be Delay.
    if (m_session.state().panel != TEventPanel::Delay)
        return;
    m_values.Open(m_session.state().client->Account.view(), m_session.state().currentPartition());
    Draw();
    if (m_changed)
        m_changed();
    // With the focus on the time, the arrow keys step the minutes at once.
    m_time->setFocus();
}

// Has to follow each change of m_values that should show, as it also decides whether Delete can be
// pressed.
void AlarmDelayPanel::Draw() {
    m_date->setText(StationText(m_values.dateText()));
    m_time->setText(StationText(m_values.timeText()));
    m_delete->setEnabled(m_values.deleteEnabled());
}

void AlarmDelayPanel::Ok() {
    // The values are reset only when the save succeeds; after a refusal they stay as chosen for
    // another try. m_changed is called in both cases.
    if (m_session.delays().SaveWithDelay(m_values))
        m_values.Reset();
    if (m_changed)
        m_changed();
}

void AlarmDelayPanel::Delete() {
    // Off the window's thread, as the screen's other writes: the marker may be held at another station.
    m_session.delays().DeleteClosingDelay(m_values, [this] {
        Draw();
        if (m_changed)
            m_changed();
    });
    if (m_changed)
        m_changed();
}

void AlarmDelayPanel::StepDate(int unit, bool up) {
    m_values.StepDate(up ? kStepUp : kStepDown, unit);
    Draw();
}

void AlarmDelayPanel::StepTime(int unit, bool up) {
    m_values.StepTime(up ? kStepUp : kStepDown, unit);
    Draw();
}

// Up and Down step the smaller unit, Page Up and Page Down the larger one: Page Up in the date
// field calls StepDate(kStepMonth, true), and Down in the time field calls StepTime(kStepMinute,
// false). The year has no key, only its stepper.
bool AlarmDelayPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != m_date && watched != m_time))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool date = watched == m_date;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        date ? StepDate(kStepDay, key->key() == Qt::Key_Up) : StepTime(kStepMinute, key->key() == Qt::Key_Up);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        date ? StepDate(kStepMonth, key->key() == Qt::Key_PageUp) : StepTime(kStepHour, key->key() == Qt::Key_PageUp);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter saves from either field. Returning true ends the key's journey here, so it does
        // not go on to the field or a parent widget.
        Ok();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace korv::console
