/*
 * Gives an installer page its window, its buttons and its captions. A page's constructor builds
 * its form and then calls BindButtons, which links the clicks to the host. Each show reads the
 * wizard's current text table and sets the shared captions, then the page's own through Recaption.
 */
#include "setup/forms/SetupPage.h"

#include "ui/QtText.h"

#include <QPushButton>

namespace korv::setup {

TSetupPage::TSetupPage(WizardPage page, TSetupWizard& wizard, TWizardHost& host, QWidget* parent)
    : QDialog(parent), m_wizard(wizard), m_host(host), m_page(page), m_texts(wizard.texts()) {
    // Above the other windows, centred over the backdrop; its close box only hides it.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    setModal(false);
}

void TSetupPage::BindButtons() {
    // Fixes the page at the size its form gave it, so setupUi must have run before.
    setFixedSize(size());
    m_back = findChild<QPushButton*>(QStringLiteral("backButton"));
    m_next = findChild<QPushButton*>(QStringLiteral("nextButton"));
    m_cancel = findChild<QPushButton*>(QStringLiteral("cancelButton"));
    // Back and Cancel are used without a null check, here and in Refresh, so a page's form must
    // have both; only Next may be missing.
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_host.Go(TWizardStep{{}, m_wizard.Previous(m_page), false});
    });
    if (m_next)
        connect(m_next, &QPushButton::clicked, this, [this] { m_host.Go(Next()); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_host.Go(m_wizard.Cancel(m_page)); });
}

void TSetupPage::Refresh() {
    // Replaced before Recaption runs, because the pages read this table through Texts().
    m_texts = m_wizard.texts();
    const auto& t = *m_texts;
    setWindowTitle(ui::StationText(t.TxtMakerContactOrIdentity.view()));
    m_back->setText(ui::StationText(BackCaption(t)));
    if (m_next)
        m_next->setText(ui::StationText(NextCaption(t)));
    m_cancel->setText(ui::StationText(CancelCaption(t)));
    Recaption();
}

void TSetupPage::showEvent(QShowEvent* event) {
    Refresh();
    QDialog::showEvent(event);
}

} // namespace korv::setup
