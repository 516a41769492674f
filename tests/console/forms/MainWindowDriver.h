// What the alarm-screen GUI tests do to the main window before their own steps: fake module pages
// in every module's place, and an operator logged in through the login dialog as one types it.
#pragma once

#include "console/forms/Password.h"
#include "console/forms/korv.h"
#include "tests/console/forms/FakePage.h"

#include <QApplication>
#include <QColor>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <vector>

namespace korv::test {

inline void RegisterFakeModules(console::TMKorvane& w, std::vector<std::unique_ptr<FakePage>>& pages) {
    for (ModuleCode m : kAllModules) {
        pages.push_back(std::make_unique<FakePage>(w, "Module", QColor(0, 128, 128)));
        w.RegisterModule(m, pages.back().get());
    }
}

inline void LogInThroughDialog(console::TMKorvane& w, const QString& number, const QString& password) {
    w.LoginCommand();
    auto* login = w.loginForm();
    login->findChild<QLineEdit*>("numberEdit")->setText(number);
    login->findChild<QLineEdit*>("passwordEdit")->setText(password);
    login->findChild<QPushButton*>("passwordOkButton")->click();
    QApplication::processEvents();
}

} // namespace korv::test
