// What the installer's pages share: the window caption, the Back, Next and Cancel buttons, and the
// host (the backdrop) that shows the page a button asks for. A page only shows what the wizard
// (setup/SetupWizard.h) holds and hands it each click.
#pragma once

#include "setup/SetupWizard.h"

#include <QDialog>

class QPushButton;

namespace korv::setup {

class TWizardHost {
public:
    virtual ~TWizardHost() = default;
    // Shows the step's message, then its page, or ends the installer.
    virtual void Go(const TWizardStep& step) = 0;
};

class TSetupPage : public QDialog {
    Q_OBJECT

public:
    TSetupPage(WizardPage page, TSetupWizard& wizard, TWizardHost& host, QWidget* parent);
    WizardPage page() const { return m_page; }
    // Sets every caption again (each show, and after a language change).
    void Refresh();

protected:
    // Binds the buttons named backButton, nextButton (when the page has one) and cancelButton.
    // REQUIRES: called by the page's constructor after setupUi.
    void BindButtons();
    virtual void Recaption() = 0;
    // What Next does on this page.
    virtual TWizardStep Next() = 0;
    const TLangueTable& Texts() const { return *m_texts; }
    void showEvent(QShowEvent* event) override;

    TSetupWizard& m_wizard;
    TWizardHost& m_host;

private:
    const WizardPage m_page;
    std::shared_ptr<const TLangueTable> m_texts;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace korv::setup
