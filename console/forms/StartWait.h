// The wait before the main window shows, while another workstation holds key "6" of GENERAL.LCK: a
// window that says which computer holds it, looks again every half second, and offers Exit.
#pragma once

#include <QScopedPointer>
#include <QTimer>
#include <QWidget>

namespace Ui {
class TStartWaitForm;
}

namespace korv::console {

class TStartWaitForm final : public QWidget {
    Q_OBJECT

public:
    explicit TStartWaitForm(QWidget* parent = nullptr);
    ~TStartWaitForm() override;

    // Looks at the key: false when it is free (the wait is over at once), else shows the window and
    // looks again until it is free (Free) or the operator exits (Abandoned).
    bool Begin();

signals:
    void Free();
    void Abandoned();

private slots:
    void on_exitButton_clicked();

private:
    void Look();

    const QScopedPointer<Ui::TStartWaitForm> m_ui;
    QTimer* const m_timer;
};

} // namespace korv::console
