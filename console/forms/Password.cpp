/*
 * Carries what the operator types to the login logic and draws what the logic answers. Each
 * button, and Esc, hands the fields' text or a cancel to m_login, and the View that comes back
 * goes through Apply, which alone picks the panel, sets the focus and closes the dialog. Each
 * opening by the program starts afresh: captions in the current language, empty fields, then the
 * logic's Open.
 */
#include "console/forms/Password.h"

#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include "ui_Password.h"

#include <QKeyEvent>

namespace korv::console {

using ui::StationText;
using ui::ToStation;

TLoginForm::TLoginForm(Session& session, QWidget* parent, std::function<void(std::string_view)> setTitle)
    : QDialog(parent), m_ui(new Ui::TLoginForm), m_login(session, std::move(setTitle)) {
    m_ui->setupUi(this);
    // The title bar gets no close button: the operator leaves through the dialog's buttons or Esc,
    // and so through the logic.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_ui->newPasswordPanelFrame->hide();
    // Enter moves to the next field on the new-password panel (the password panel's Enter is its Ok).
    for (QWidget* w : {m_ui->oldPasswordEdit, m_ui->newPasswordEdit, m_ui->confirmPasswordEdit})
        w->installEventFilter(this);
}

TLoginForm::~TLoginForm() = default;

void TLoginForm::InitLangue() {
    const auto texts = CurrentLangue();
    const TLangueTable& t = *texts;
    setWindowTitle(StationText(t.TxtPassword.view()));
    m_ui->numberLabel->setText(StationText(t.TxtOperatorNumber.view()));
    m_ui->passwordLabel->setText(StationText(t.TxtPassword2.view()));
    m_ui->passwordOkButton->setText(StationText(t.TxtOk.view()));
    m_ui->newPasswordOkButton->setText(StationText(t.TxtOk.view()));
    m_ui->passwordEdit->setToolTip(StationText(t.TxtBlank3.view()));
    m_ui->oldPasswordLabel->setText(StationText(t.TxtOldPassword.view()));
    m_ui->newPasswordLabel->setText(StationText(t.TxtNewPassword.view()));
    m_ui->confirmPasswordLabel->setText(StationText(t.TxtEnterAgain.view()));
    m_ui->cancelButton->setText(StationText(t.TxtCancel.view()));
}

void TLoginForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimized window is restored;
    // going on would wipe the typed text and open the login again.
    if (event->spontaneous())
        return;
    InitLangue();
    for (QLineEdit* e : {m_ui->numberEdit, m_ui->passwordEdit, m_ui->oldPasswordEdit, m_ui->newPasswordEdit,
                         m_ui->confirmPasswordEdit})
        e->clear();
    Apply(m_login.Open());
}

bool TLoginForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is swallowed after the move, or QDialog would take Enter as a press of its
            // default button.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// textEdited comes from the operator's typing only, so the clear below does not call this slot
// again.
void TLoginForm::on_numberEdit_textEdited(const QString& text) {
    if (!m_login.NumberEdited(ToStation(text)))
        m_ui->numberEdit->clear();
}

void TLoginForm::on_passwordOkButton_clicked() {
    Apply(m_login.Ok(ToStation(m_ui->numberEdit->text()), ToStation(m_ui->passwordEdit->text())));
}

void TLoginForm::on_newPasswordOkButton_clicked() {
    Apply(m_login.OkNewPassword(ToStation(m_ui->oldPasswordEdit->text()), ToStation(m_ui->newPasswordEdit->text()),
                                ToStation(m_ui->confirmPasswordEdit->text())));
}

void TLoginForm::on_cancelButton_clicked() {
    Apply(m_login.Cancel());
}

// Esc arrives here. The base reject is not called: the dialog closes only if the logic's answer
// says closed.
void TLoginForm::reject() {
    Apply(m_login.Cancel());
}

void TLoginForm::Apply(const Login::View& view) {
    if (view.clearPassword)
        m_ui->passwordEdit->clear();
    const bool newPanel = view.panel == Login::Panel::NewPassword;
    m_ui->passwordPanelFrame->setVisible(!newPanel);
    m_ui->newPasswordPanelFrame->setVisible(newPanel);
    // The old password's row can be hidden within the panel; its text is still passed to
    // OkNewPassword.
    m_ui->oldPasswordLabel->setVisible(view.oldPasswordVisible);
    m_ui->oldPasswordEdit->setVisible(view.oldPasswordVisible);
    m_ui->passwordOkButton->setDefault(!newPanel);
    if (view.closed) {
        // The passwords typed do not stay in the fields of a closed dialog.
        for (QLineEdit* e :
             {m_ui->passwordEdit, m_ui->oldPasswordEdit, m_ui->newPasswordEdit, m_ui->confirmPasswordEdit})
            e->clear();
        // Accepted is given after a cancel too, so the result code does not tell whether a login
        // succeeded. The main window listens to finished and then reads the login state from its
        // model.
        done(QDialog::Accepted);
        return;
    }
    // Set last, since hiding the panel that holds the focus makes Qt move it elsewhere.
    switch (view.focus) {
    case Login::Focus::Number:
        m_ui->numberEdit->setFocus();
        break;
    case Login::Focus::Password:
        m_ui->passwordEdit->setFocus();
        break;
    case Login::Focus::OldPassword:
        m_ui->oldPasswordEdit->setFocus();
        break;
    case Login::Focus::NewPassword:
        m_ui->newPasswordEdit->setFocus();
        break;
    case Login::Focus::None:
        break;
    }
}

} // namespace korv::console
