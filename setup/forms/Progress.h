// The progress page: the chosen job runs 2 s after the page shows, then Finish makes the shortcuts
// (and starts the program when asked) and ends the installer. The run-at-logon box writes or
// removes its entry at each click. There is no way back and no cancel here.
#pragma once

#include "setup/forms/SetupPage.h"

#include <QScopedPointer>

class QSoundEffect;
class QTimer;

namespace Ui {
class TProgressForm;
}

namespace korv::setup {

// The wait between the page's show and its job.
inline constexpr int kJobDelayMs = 2000;

class TProgressForm final : public TSetupPage {
    Q_OBJECT

public:
    TProgressForm(TSetupWizard& wizard, TWizardHost& host, QWidget* parent);
    ~TProgressForm() override;

    // Starts the job's timer (once; Install on the ready page).
    void StartJob();
    // Whether the job has ended (Finish is then available).
    bool jobDone() const { return m_done; }

protected:
    void Recaption() override;
    TWizardStep Next() override { return {}; }

private:
    void RunJob();
    void ShowBar();

    const QScopedPointer<Ui::TProgressForm> m_ui;
    QTimer* const m_jobTimer;
    QSoundEffect* m_sound = nullptr;
    bool m_done = false;
};

} // namespace korv::setup
