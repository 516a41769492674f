// The receiver program's window (ComMain): the port list and the setup box of the shown port, the
// setup lock with its password panel, the alarm-printer list, Minimize, the sixteen traffic memos
// (the shown port's in front), the sign of life and the progress line. Every decision is the
// model's (receiver/program/ComMainModel.h); this class binds the controls to it and shows what it
// reports.
#pragma once

#include "receiver/program/ComMainModel.h"

#include <QScopedPointer>
#include <QWidget>

#include <memory>

class QPlainTextEdit;

namespace Ui {
class TComMain;
}

namespace korv {

class PendingSound;
class TPortSettingsDialog;

class TComMain final : public QWidget, public ComMainView {
    Q_OBJECT

public:
    // Creates the window and its model, and starts the receiver (FormCreate).
    explicit TComMain(ComMainOptions options, QWidget* parent = nullptr);
    ~TComMain() override; // FormDestroy

    ComMainModel& model() { return *m_model; }
    QPlainTextEdit* trafficMemo(int port) const;
    // The port settings dialog while it is open, else nullptr.
    TPortSettingsDialog* portSettingsDialog() const;
    const PendingSound& pendingSound() const { return *m_sound; }

    // ComMainView
    void ShowSetupLock(bool unlocked) override;
    void ShowPasswordPanel() override;
    void HidePasswordPanel() override;
    void EnablePasswordEntry(bool enabled) override;
    void ShowTraffic(int port, std::string_view text) override;
    void ShowProgress(std::string_view text) override;
    void ShowSetupBox(const TSetupBox& box) override;
    void BringTrafficToFront(int port) override;
    void FocusPrefix() override;
    void ShowSignOfLife(int position) override;
    bool PlayPendingSound(const std::string& path) override;
    void ShowCaptions() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_portComboBox_activated(int index);
    void on_portSettingsButton_clicked();
    void on_saveButton_clicked();
    void on_setupButton_clicked();
    void on_passwordButton_clicked();
    void on_passwordEdit_returnPressed();
    void on_alarmPrinterComboBox_activated(int index);
    void on_minimizeButton_clicked();

private:
    void ApplyCaptions();
    void FillLists();
    void ApplyListFont();
    // The progress line's text cut to its width.
    void ElideProgress();

    const QScopedPointer<Ui::TComMain> m_ui;
    TComMainCaptions m_captions;
    PendingSound* const m_sound;
    TPortSettingsDialog* m_portSettings = nullptr;
    bool m_shown = false;
    QString m_progress;                    // the progress line's whole text
    std::unique_ptr<ComMainModel> m_model; // last: it reports to the widgets above until it goes
};

} // namespace korv
