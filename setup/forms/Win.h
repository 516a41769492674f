// The installer's backdrop, its main window: a maximised window in the desktop's colour over which
// the pages show one at a time. A second after it shows, the language page comes; closing it ends
// the installer (without the run's finish step).
#pragma once

#include "setup/forms/SetupPage.h"

#include <QScopedPointer>
#include <QWidget>

#include <map>

class QTimer;

namespace Ui {
class TMainForm;
}

namespace korv::setup {

class TProgressForm;

class TMainForm final : public QWidget, public TWizardHost {
    Q_OBJECT

public:
    explicit TMainForm(TSetupWizard& wizard, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Shows the backdrop maximised; its timer brings the language page after a second.
    void Start();
    void Go(const TWizardStep& step) override;
    void ShowPage(WizardPage page);

    TSetupPage* page(WizardPage page) const { return m_pages.at(page); }
    // The page shown now; nullptr before the first and after the end.
    TSetupPage* currentPage() const { return m_current; }
    bool ended() const { return m_ended; }

signals:
    // The installer is to end.
    void Ended();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void End();

    const QScopedPointer<Ui::TMainForm> m_ui;
    TSetupWizard& m_wizard;
    QTimer* const m_timer;
    std::map<WizardPage, TSetupPage*> m_pages;
    TProgressForm* m_progress = nullptr;
    TSetupPage* m_current = nullptr;
    bool m_ended = false;
};

} // namespace korv::setup
