// The station's own name, typed on the configuration page's billing tab as an operator types it:
// it heads the reports and signs the reports mailed from the station, at once, without a restart.
#include "admin/forms/Config.h"
#include "admin/forms/MailForms.h"
#include "history/forms/historic.h"
#include "reports/viewer/ReportPages.h"
#include "reports/viewer/ReportViewers.h"
#include "tests/util/Intake.h"
#include "tests/util/program/ProgramFixture.h"
#include "tests/util/smtp/SmtpTestServer.h"
#include "tests/util/station/AlarmStation.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace korv {
namespace {

using Answer = platform::Prompter::Answer;

// Follows one typed name through the whole running program: from a field on the configuration page
// into the company file, then into the heading of the history report and the From header of a
// mailed report. The settings, a data file and one stored alarm are prepared before the program
// starts, and a local mail server receives what it sends. Each stage leans on the one before it:
// the report is made after the name is saved, and the mail is sent from the viewer that shows that
// report.
class ProgramInstallationName : public test::ProgramFixture {};

TEST_F(ProgramInstallationName, TheTypedNameHeadsTheReportsAndSignsTheMailedOnes) {
    test::SmtpTestServer server;
    ASSERT_TRUE(server.started());
    TCompanyConfig config;
    (void)ReadCompanyConfig(kCompanyFile, &config);
    config.StationEmail = "station@example.com";
    // The port is read from the running server, so this has to come after the check that the
    // server started.
    config.SmtpServer = "127.0.0.1:" + std::to_string(server.port());
    config.CompanyName = "Guard Co";
    WriteConfig(config);
    WriteDataFile("EMAIL.AVI", "RIFF");
    test::IntakeHarness harness;
    test::WriteAlarmStation(harness.config);
    // One stored event gives the history report something to list.
    ASSERT_EQ(test::InjectAt(harness.context, "1234 E130", 10, 20).stored, 1);
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());

    // Typed into its field on the billing tab, and saved.
    window().OpenModule(ModuleCode::Configuration);
    auto* page = window().findChild<admin::TConfiguration*>();
    ASSERT_NE(page, nullptr);
    page->findChild<QTabWidget*>("PageConfig")->setCurrentWidget(page->findChild<QWidget*>("TabInfoFacture"));
    auto* name = page->findChild<QLineEdit*>("ConfigBillingInstallation");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Korvane");
    EXPECT_EQ(name->maxLength(), 40);
    name->setFocus();
    // The first key typed replaces the selected "Korvane"; without the selection the old name
    // would stay in the field beside the new one.
    name->selectAll();
    QTest::keyClicks(name, QString::fromUtf8("Centrale Étoile"));
    QTest::mouseClick(page->findChild<QPushButton*>("ConfigBillingSaveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            TCompanyConfig c;
            // The file keeps one byte for the accented letter, C9, while the typed literal is
            // UTF-8 and uses two. The record is read anew at each poll until the save has reached
            // the file.
            return ReadCompanyConfig(kCompanyFile, &c).ok() && c.InstallationName.str() == "Centrale \xC9toile";
        },
        30000))
        << "the name is not saved";
    ASSERT_TRUE(WaitForPageWork());
    TCompanyConfig saved;
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &saved).ok());
    EXPECT_EQ(saved.CompanyName.str(), "Guard Co") << "the billing company's name is another field";

    // The history report's heading.
    window().OpenModule(ModuleCode::History);
    auto* history = window().findChild<history::THistorique*>();
    ASSERT_NE(history, nullptr);
    history->findChild<QRadioButton*>("detailleChronoRadioButton")->setChecked(true);
    history->findChild<QPushButton*>("listPrintPushButton")->click();
    reports::TKvEditor* viewer = program().pages()->viewers()->Viewer(reports::TReportModule::History);
    ASSERT_TRUE(QTest::qWaitFor([viewer] { return viewer->isVisible(); }, 30000));
    QStringList heading;
    ASSERT_TRUE(viewer->report()
                    .ForEachLine([&heading](const QString& line, bool) {
                        // Only the first five lines are kept, but the rest still return OK, so the
                        // final check covers the walk through the whole report.
                        if (heading.size() < 5)
                            heading.append(line);
                        return Status::OK();
                    })
                    .ok());
    EXPECT_TRUE(heading.filter(QString::fromUtf8("Centrale Étoile")).size() == 1) << heading.join(u'\n').toStdString();

    // Mailed from the viewer: the sender's name.
    admin::TMail* composer = program().pages()->mails()->Composer(reports::TReportModule::History);
    composer->SetAddress("chief@example.com");
    prompter_.QueueAnswer(Answer::Yes);
    viewer->findChild<QAction*>("popemailAction")->trigger();
    ASSERT_TRUE(WaitForPageWork());
    QApplication::processEvents();
    ASSERT_TRUE(composer->IsOpen());
    // The spy is made before the trigger because the sending may end inside it; wait() sees only
    // later signals and would then time out, hence the isEmpty() test.
    QSignalSpy ended(composer, &admin::TMail::sendingEnded);
    composer->findChild<QAction*>("popEnvoyerAction")->trigger();
    if (ended.isEmpty()) {
        ASSERT_TRUE(ended.wait(60000));
    }
    ASSERT_TRUE(ended.front().front().toBool());
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(test::Header(messages[0], "From"), "Centrale Étoile <station@example.com>");
}

} // namespace
} // namespace korv
