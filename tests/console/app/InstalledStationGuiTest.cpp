// korvane's windows on a data folder that the installer's own run made from the setup folder the
// build makes: what the setup folder ships is what the installed program needs, here the e-mail
// composer's animation, without which no report can be mailed.
#include "admin/forms/MailForms.h"
#include "history/forms/historic.h"
#include "platform/Paths.h"
#include "reports/viewer/ReportViewers.h"
#include "tests/util/FakeDesktop.h"
#include "tests/util/Intake.h"
#include "tests/util/program/ProgramFixture.h"
#include "tests/util/station/AlarmStation.h"
#include "ui/Animate.h"

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace korv {
namespace {

using Answer = platform::Prompter::Answer;

class InstalledStation : public test::ProgramFixture {
protected:
    // A new installation of korvane on `drive` by the installer, unattended, as an operator runs it.
    void Install(const std::string& drive) {
        std::filesystem::create_directories(drive);
        const test::RunResult r = test::RunProgram(std::string(KORV_SETUP_FOLDER) + "/korvane-setup",
                                                   {"--install", "--setup-folder", KORV_SETUP_FOLDER, "--drive", drive,
                                                    "--application", "korvane", "--type", "new"},
                                                   {"KORV_DRIVES=" + drive, "QT_QPA_PLATFORM=offscreen"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // The history page's detailed report, shown in the history viewer.
    reports::TKvEditor* ShowHistoryReport() {
        window().OpenModule(ModuleCode::History);
        auto* page = window().findChild<history::THistorique*>();
        if (!page)
            return nullptr;
        page->findChild<QRadioButton*>("detailleChronoRadioButton")->setChecked(true);
        page->findChild<QPushButton*>("listPrintPushButton")->click();
        reports::TKvEditor* viewer = program().pages()->viewers()->Viewer(reports::TReportModule::History);
        EXPECT_TRUE(QTest::qWaitFor([viewer] { return viewer->isVisible(); }, 30000));
        return viewer;
    }
};

TEST_F(InstalledStation, TheShippedAnimationLetsTheViewersMailOnceMailIsConfigured) {
    test::FakeDesktop desktop(root_);
    const std::string drive = root_ + "/drive";
    Install(drive);
    if (HasFatalFailure())
        return;
    const std::string shipped = test::ReadFileBytes(std::string(KORV_SETUP_FOLDER) + "/KORV/EMAIL.AVI");
    ASSERT_EQ(shipped.substr(0, 4), "RIFF");
    EXPECT_EQ(test::ReadFileBytes(drive + "/KORV/EMAIL.AVI"), shipped) << "the installed drive lacks the animation";

    // The installed data folder, with operators and the station's mail settings.
    platform::InitDataRoot(drive);
    WriteUsualOperators();
    TCompanyConfig config;
    (void)ReadCompanyConfig(kCompanyFile, &config);
    config.StationEmail = "station@example.com";
    config.SmtpServer = "127.0.0.1";
    WriteConfig(config);
    test::IntakeHarness harness;
    test::WriteAlarmStation(harness.config);
    ASSERT_EQ(test::InjectAt(harness.context, "1234 E130", 10, 20).stored, 1);

    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    reports::TKvEditor* viewer = ShowHistoryReport();
    ASSERT_NE(viewer, nullptr);
    auto* email = viewer->findChild<QAction*>("popemailAction");
    ASSERT_NE(email, nullptr);
    EXPECT_TRUE(email->isEnabled()) << "mail configured on an installed station, yet no e-mail item";

    // F4 opens the composer, which holds the installed animation to play.
    admin::TMail* composer = program().pages()->mails()->Composer(reports::TReportModule::History);
    EXPECT_TRUE(composer->animation()->open());
    prompter_.QueueAnswer(Answer::Yes);
    email->trigger();
    ASSERT_TRUE(WaitForPageWork());
    QApplication::processEvents();
    EXPECT_TRUE(composer->IsOpen());
}

} // namespace
} // namespace korv
