// The login dialog: operator number and password, or the new-password panel. Binds its fields to the
// login logic (console/Login.h); opening the dialog ends the current login.
#pragma once

#include "console/Login.h"

#include <QDialog>
#include <QScopedPointer>

#include <functional>
#include <string_view>

namespace Ui {
class TLoginForm;
}

namespace korv::console {

class TLoginForm final : public QDialog {
    Q_OBJECT

public:
    // `session` is the workstation's login; `setTitle` receives the application title while operator
    // notes are shown. REQUIRES: `session` outlives the dialog.
    explicit TLoginForm(Session& session, QWidget* parent = nullptr,
                        std::function<void(std::string_view)> setTitle = {});
    ~TLoginForm() override;

    const Login& logic() const { return m_login; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_numberEdit_textEdited(const QString& text);
    void on_passwordOkButton_clicked();
    void on_newPasswordOkButton_clicked();
    void on_cancelButton_clicked();

private:
    void InitLangue();
    void Apply(const Login::View& view);
    void reject() override;

    const QScopedPointer<Ui::TLoginForm> m_ui;
    Login m_login;
};

} // namespace korv::console
