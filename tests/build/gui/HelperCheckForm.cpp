/*
 * Forwards the button's click as the form's own signal; the destructor sits here, where the Ui
 * class is complete.
 */
#include "tests/build/gui/HelperCheckForm.h"

#include "ui_HelperCheckForm.h"

namespace korv::test {

HelperCheckForm::HelperCheckForm(QWidget* parent) : QWidget(parent), m_ui(new Ui::HelperCheckForm) {
    m_ui->setupUi(this);
    connect(m_ui->pressButton, &QPushButton::clicked, this, &HelperCheckForm::pressed);
}

HelperCheckForm::~HelperCheckForm() = default;

} // namespace korv::test
