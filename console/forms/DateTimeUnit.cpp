/*
 * Shows the date and time strings it is given, unchanged, in two labels of the form and reads them
 * back from those labels, keeping no copy elsewhere.
 */
#include "console/forms/DateTimeUnit.h"

#include "ui_DateTimeUnit.h"

namespace korv::console {

TDateTimeForm::TDateTimeForm(QWidget* parent) : QFrame(parent), m_ui(new Ui::TDateTimeForm) {
    m_ui->setupUi(this);
    // Black on white, whatever palette the parent hands down.
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
}

TDateTimeForm::~TDateTimeForm() = default;

void TDateTimeForm::Show(const QString& date, const QString& time) {
    m_ui->dateLabel->setText(date);
    m_ui->timeLabel->setText(time);
}

QString TDateTimeForm::dateText() const {
    return m_ui->dateLabel->text();
}
QString TDateTimeForm::timeText() const {
    return m_ui->timeLabel->text();
}

} // namespace korv::console
