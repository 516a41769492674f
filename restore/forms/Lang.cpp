/*
 * Builds the language page and keeps the selected language in step with its radio buttons.
 * Checking a button runs LangueClick, which selects the language and then has FormShow caption the
 * page anew from CurrentLangue(). The first show goes through the same path, so the page has no
 * captions before it. Next hides the page and calls the callback given to the constructor; Abort
 * rejects the dialog.
 */
#include "restore/forms/Lang.h"

#include "platform/Services.h"
#include "restore/Restore.h"
#include "restore/RestorePages.h"
#include "ui/QtText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace korv::restore {

TLangueForm::TLangueForm(std::span<const TLangueFillerEntry> packs, std::function<void()> next, QWidget* parent)
    : QDialog(parent), m_packs(packs), m_next(std::move(next)) {
    setObjectName(QStringLiteral("LangueForm"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    m_label3 = new QLabel(this);
    m_label3->setObjectName(QStringLiteral("Label3"));
    QFont title = m_label3->font();
    title.setPointSize(title.pointSize() + 4);
    title.setBold(true);
    m_label3->setFont(title);
    layout->addWidget(m_label3);
    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(m_label1);
    auto* grid = new QGridLayout;
    const auto choices = LanguageChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(choices[i].caption), this);
        button->setObjectName(QString::fromLatin1(choices[i].button));
        // Six buttons to a column: index 7 goes to row 1 of the second column.
        grid->addWidget(button, static_cast<int>(i % 6), static_cast<int>(i / 6));
        // A change of language toggles two buttons, the one left and the one taken. Only the
        // checked one counts, so the language is selected once.
        connect(button, &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked)
                LangueClick(static_cast<int>(i));
        });
        m_buttons.push_back(button);
    }
    layout->addLayout(grid);
    m_label2 = new QLabel(this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(m_label2);
    auto* row = new QHBoxLayout;
    row->addStretch();
    m_button2 = new QPushButton(this);
    m_button2->setObjectName(QStringLiteral("Button2"));
    m_button1 = new QPushButton(this);
    m_button1->setObjectName(QStringLiteral("Button1"));
    m_button1->setDefault(true);
    row->addWidget(m_button2);
    row->addWidget(m_button1);
    layout->addLayout(row);
    connect(m_button1, &QPushButton::clicked, this, &TLangueForm::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &QDialog::reject);
    // The page is at least 440 wide and 300 high, and larger where the layout asks for it; after
    // this the user cannot resize it.
    setFixedSize(sizeHint().expandedTo(QSize(440, 300)));
}

void TLangueForm::showEvent(QShowEvent* event) {
    // Checking the language's button runs its click, which fills the texts and captions the page.
    const int index = LanguageButtonOf(m_code);
    // setChecked on a button that is already checked emits no toggled signal, so the click is run
    // directly. On the first show m_code is 0, which gives the English button, and LangueClick
    // then sets m_code to 1.
    if (m_buttons[static_cast<size_t>(index)]->isChecked())
        LangueClick(index);
    else
        m_buttons[static_cast<size_t>(index)]->setChecked(true);
    m_buttons[static_cast<size_t>(index)]->setFocus();
    QDialog::showEvent(event);
}

void TLangueForm::LangueClick(int index) {
    m_code = LanguageChoices()[static_cast<size_t>(index)].code;
    // Selected before FormShow, which reads its captions from the current language.
    SelectLangue(m_code, m_packs);
    FormShow();
}

void TLangueForm::FormShow() {
    const auto texts = CurrentLangue();
    setWindowTitle(ui::StationText(TextOf(texts->TxtMakerContactOrIdentity)));
    m_label3->setText(ui::StationText(TextOf(texts->TxtKorvaneRestorationFromBackup)));
    m_label1->setText(ui::StationText(TextOf(texts->TxtSelectLanguage)));
    // The "&" makes the first letter of the caption its Alt shortcut in whatever language is
    // shown.
    m_button2->setText(QStringLiteral("&") + ui::StationText(TextOf(texts->TxtAbort)));
    m_button1->setText(QStringLiteral("&") + ui::StationText(TextOf(texts->TxtNext2)) + QStringLiteral(">>"));
}

void TLangueForm::Button1Click() {
    const auto texts = CurrentLangue();
    bool any = false;
    for (auto* b : m_buttons)
        any = any || b->isChecked();
    // Without a checked button the page stays open and the callback is not run.
    if (!any) {
        platform::CurrentServices().prompter->Show(TextOf(texts->TxtMakeAChoice5));
        return;
    }
    hide();
    m_next();
}

} // namespace korv::restore
