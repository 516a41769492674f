// The icon bar: the Menu button, the exit, one button a module and the password button, in a strip
// whose width shows or hides buttons from the right and whose colour is the current page's.
#pragma once

#include <QFrame>
#include <QScopedPointer>

class QAbstractButton;

namespace Ui {
class TMenuIcon;
}

namespace korv::console {

class TMenuIcon final : public QFrame {
    Q_OBJECT

public:
    enum class Command { Menu, Exit, Alarm, Client, Billing, Event, Security, Setup, Password };

    explicit TMenuIcon(QWidget* parent = nullptr);
    ~TMenuIcon() override;

    QAbstractButton* Button(Command command) const;
    void SetColour(const QColor& colour);
    // Buttons that do not fit in `width` are hidden.
    void SetBarWidth(int width);

signals:
    void CommandClicked(korv::console::TMenuIcon::Command command);

private slots:
    void on_menuButton_clicked();
    void on_exitButton_clicked();
    void on_alarmButton_clicked();
    void on_clientButton_clicked();
    void on_billingButton_clicked();
    void on_eventButton_clicked();
    void on_securityButton_clicked();
    void on_setupButton_clicked();
    void on_passwordButton_clicked();

private:
    const QScopedPointer<Ui::TMenuIcon> m_ui;
};

} // namespace korv::console
