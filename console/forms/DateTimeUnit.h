// The clock panel: today's date and the time, over the top of the main window. The main window's
// 250-ms timer writes it. (A child of the main window here, so it moves with it.)
#pragma once

#include <QFrame>
#include <QScopedPointer>

namespace Ui {
class TDateTimeForm;
}

namespace korv::console {

class TDateTimeForm final : public QFrame {
    Q_OBJECT

public:
    explicit TDateTimeForm(QWidget* parent = nullptr);
    ~TDateTimeForm() override;

    void Show(const QString& date, const QString& time);
    QString dateText() const;
    QString timeText() const;

private:
    const QScopedPointer<Ui::TDateTimeForm> m_ui;
};

} // namespace korv::console
