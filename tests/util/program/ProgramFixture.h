// The main program as korvane builds it (app::MainProgram: the text table, the main window with every
// real module page, the backup page and the alarm screen, in the program's start order) on a fixture
// station (StationFixture: operator 1 "Chief" of level A with the password "secret", operator 2
// "Night" of level B with "owl"), shown, with an operator logged in through the login dialog. For
// any GUI test that drives the windows as an operator reaches them.
#pragma once

#include "console/app/MainProgram.h"
#include "console/forms/korv.h"
#include "platform/Services.h"
#include "tests/util/station/StationFixture.h"

#include <QString>

class QTableWidget;

#include <memory>
#include <optional>

namespace korv::test {

class ProgramFixture : public StationFixture {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts the program as korvane's main does, on ProgramServices(), and shows its windows (the
    // configuration's language, as written before); nullptr, with a test failure, when the start is
    // refused. A program started before ends first.
    console::TMKorvane* StartProgram();
    // The services the program is built from: the test's own (TempDataRoot), unless a test hands
    // others.
    virtual const platform::Services& ProgramServices();
    // The program's options as the test hands them (none by default).
    virtual app::MainProgram::Options ProgramOptions() { return {}; }
    // The program's boxes, and those of the code it calls, go through `prompter` instead of the
    // station's scripted one (a test's SetUp calls it). REQUIRES: `prompter` outlives the test.
    void ShowBoxesThrough(platform::Prompter& prompter);
    // Types `number` and `password` into the login dialog (F7's) and confirms; true when that
    // operator is logged in then.
    bool LogIn(const QString& number = QStringLiteral("1"), const QString& password = QStringLiteral("secret"));
    // Runs the event loop until no page's action runs off the window's thread any more (a save
    // that waited, an invoice run, a report's copy) and its result has been shown; false when it
    // still runs after `timeoutMs`.
    static bool WaitForPageWork(int timeoutMs = 60000);

    console::TMKorvane& window() { return program_->window(); }
    // The rows of `grid` (the last events) that name `account` in a cell.
    static int RowsNaming(const QTableWidget& grid, const char* account);
    app::MainProgram& program() { return *program_; }

    std::unique_ptr<app::MainProgram> program_;

private:
    std::optional<platform::Services> boxServices_;
    std::optional<platform::ServicesScope> boxScope_;
};

} // namespace korv::test
