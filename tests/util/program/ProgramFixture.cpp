/*
 * Runs the whole main program on a prepared station so that tests can work its windows.
 * StartProgram builds it from the services and options in force at that moment, and LogIn then
 * fills in its login dialog, so a start has to come before a login. A prompter reaches the
 * program's construction only when ShowBoxesThrough is called before the start.
 */
#include "tests/util/program/ProgramFixture.h"

#include "console/forms/Password.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/WaitUntil.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace korv::test {

void ProgramFixture::SetUpTestSuite() {
    EnsureGuiApplication("korvane");
}

void ProgramFixture::SetUp() {
    StationFixture::SetUp();
    WriteUsualOperators();
}

void ProgramFixture::TearDown() {
    // Taken down against the order of setup: the program, the scope of the boxes' services, then
    // the station beneath them. A test that started no program has none to shut down.
    if (program_) {
        program_->Shutdown();
        program_->WaitForBackup();
    }
    program_.reset();
    boxScope_.reset();
    StationFixture::TearDown();
}

void ProgramFixture::ShowBoxesThrough(platform::Prompter& prompter) {
    const platform::Services& current = platform::CurrentServices();
    // An earlier scope ends before the services it was given are overwritten. Only the prompter
    // changes; the other three carry over.
    boxScope_.reset();
    boxServices_.emplace(platform::Services{current.clock, &prompter, current.waits, current.notices});
    boxScope_.emplace(*boxServices_);
}

console::TMKorvane* ProgramFixture::StartProgram() {
    // Without this, make_unique would build the new program while the old one still exists.
    program_.reset();
    program_ = std::make_unique<app::MainProgram>(ProgramServices(), ProgramOptions());
    if (const app::MainProgram::Started started = program_->Start(); !started.running) {
        ADD_FAILURE() << "the program refused to start: " << static_cast<int>(started.refusal) << ", status "
                      << started.exitStatus;
        return nullptr;
    }
    console::TMKorvane& w = program_->window();
    w.show();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
    return &w;
}

const platform::Services& ProgramFixture::ProgramServices() {
    return boxServices_ ? *boxServices_ : services_.services;
}

bool ProgramFixture::WaitForPageWork(int timeoutMs) {
    return WaitUntil([] { return !console::TPageWork::AnyRunning(); }, timeoutMs);
}

bool ProgramFixture::LogIn(const QString& number, const QString& password) {
    console::TMKorvane& w = program_->window();
    w.LoginCommand();
    console::TLoginForm* d = w.loginForm();
    auto* numberEdit = d->findChild<QLineEdit*>("numberEdit");
    auto* passwordEdit = d->findChild<QLineEdit*>("passwordEdit");
    auto* ok = d->findChild<QPushButton*>("passwordOkButton");
    if (!numberEdit || !passwordEdit || !ok)
        return false;
    numberEdit->setText(number);
    passwordEdit->setText(password);
    ok->click();
    QApplication::processEvents();
    // A hidden dialog alone is not enough: the model has to hold a login too.
    return !d->isVisible() && w.model().loggedIn();
}

int ProgramFixture::RowsNaming(const QTableWidget& grid, const char* account) {
    int n = 0;
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int col = 0; col < grid.columnCount(); ++col)
            if (grid.item(r, col) && grid.item(r, col)->text().trimmed() == QLatin1String(account)) {
                ++n;
                // A row counts once even when two of its cells hold the account. Whole trimmed
                // texts are compared, so 1234 does not find 12345.
                break;
            }
    return n;
}

} // namespace korv::test
