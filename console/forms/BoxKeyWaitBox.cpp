/*
 * Lays out an application-modal box with an icon, a wrapped text and one centred Cancel button,
 * whose click rejects the dialog. Title, text and button caption stay empty until SetText is
 * called, so that call comes before the box is opened.
 */
#include "console/forms/BoxKeyWaitBox.h"

#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace korv::console {

TBoxKeyWaitBox::TBoxKeyWaitBox(QWidget* parent)
    : QDialog(parent), m_label(new QLabel(this)), m_cancel(new QPushButton(this)) {
    setObjectName("boxKeyWaitBox");
    // Asking for the title alone leaves out the close button, so the operator leaves by Cancel or
    // Esc.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowModality(Qt::ApplicationModal);
    m_label->setObjectName("boxKeyWaitLabel");
    m_cancel->setObjectName("boxKeyWaitCancelButton");
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* text = new QHBoxLayout;
    text->addWidget(icon, 0, Qt::AlignTop);
    text->addWidget(m_label, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(text);
    layout->addLayout(buttons);
    m_label->setMinimumWidth(280);
    m_label->setWordWrap(true);
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TBoxKeyWaitBox::SetText(const std::string& text) {
    setWindowTitle(QApplication::applicationName());
    m_label->setText(ui::StationText(text));
    // The caption is read at each call, so a change of language shows the next time the text is
    // set.
    m_cancel->setText(ui::StationText(CurrentLangue()->TxtCancel.view()));
}

} // namespace korv::console
