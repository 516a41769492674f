// The delay panel (GADelaiSuiviPanel) in the bottom place of the alarm screen's event page (F6):
// the due date and time with their steppers, Ok (the event closed with a closing delay or a
// follow-up) and Delete (the partition's closing delay erased). The values are console/DelayPanel.h;
// the closing is the alarm session's.
#pragma once

#include "console/DelayPanel.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korv {
class AlarmSession;
}

namespace korv::console {

class AlarmStepper;

class AlarmDelayPanel final : public QWidget {
    Q_OBJECT

public:
    // REQUIRES: `session` outlives the panel. `changed` redraws the alarm screen.
    AlarmDelayPanel(AlarmSession& session, std::function<void()> changed, QWidget* parent);

    // F6: the panel in the bottom place, its values kept while a date is being edited.
    void Open();
    // A new event on the screen: the next opening reads the partition's closing delay again.
    void Reset() { m_values.Reset(); }
    void InitLangue();

    const DelayPanel& values() const { return m_values; }
    QLineEdit* dateEdit() const { return m_date; }
    QLineEdit* timeEdit() const { return m_time; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* deleteButton() const { return m_delete; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Draw();
    void Ok();
    void Delete();
    void StepDate(int unit, bool up);
    void StepTime(int unit, bool up);

    AlarmSession& m_session;
    std::function<void()> m_changed;
    DelayPanel m_values;
    QLabel* const m_dateLabel;
    QLineEdit* const m_date;
    AlarmStepper* const m_year;
    AlarmStepper* const m_month;
    AlarmStepper* const m_day;
    QLabel* const m_timeLabel;
    QLineEdit* const m_time;
    AlarmStepper* const m_hour;
    AlarmStepper* const m_minute;
    QPushButton* const m_ok;
    QPushButton* const m_delete;
};

} // namespace korv::console
