// A module that makes reports in the main window, offscreen: its report viewer and e-mail composer
// come in front of its page while they are open, with their menus' keys, also when the module is
// opened again; leaving them brings the page back.
#include "admin/forms/MailForms.h"
#include "admin/forms/ReportingModule.h"
#include "console/forms/korv.h"
#include "store/events/ReportFile.h"
#include "tests/console/forms/FakePage.h"
#include "tests/console/forms/MainWindowDriver.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/station/StationFixture.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace korv::admin {
namespace {

using console::TMKorvane;
using platform::Prompter;
using reports::TKvEditor;
using reports::TReportModule;

class ReportingModuleGuiTest : public test::StationFixture {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("admin_forms_tests"); }
    void SetUp() override {
        StationFixture::SetUp();
        WriteUsualOperators();
        TCompanyConfig config;
        config.StationEmail = "station@example.com";
        config.SmtpServer = "127.0.0.1";
        WriteConfig(config);
        WriteDataFile("EMAIL.AVI", "RIFF");
    }
    void TearDown() override {
        window_.reset();
        pages_.clear();
        mails_.reset();
        viewers_.reset();
        StationFixture::TearDown();
    }

    // The main window with the accounts module made of a plain page, its viewer and composer; the
    // other modules and the alarm screen plain pages; operator 1 logged in.
    TMKorvane& Make() {
        window_ = std::make_unique<TMKorvane>(TMKorvane::Options{});
        TMKorvane& w = *window_;
        EXPECT_EQ(w.Create(TStartEnvironment()), StartRefusal::None);
        const auto config = [&w] { return w.model().config(); };
        TKvEditor::Context v;
        v.config = config;
        v.alarmCommand = [&w] { w.AlarmCommand()->trigger(); };
        viewers_ = std::make_unique<reports::ReportViewers>(std::move(v), root_ + "/station/KvReport.Rtf");
        TMail::Context m;
        m.config = config;
        mails_ = std::make_unique<TMailForms>(std::move(m), *viewers_);

        module_ = new TReportingModule(
            w, *viewers_->KvEditorAccounts(), *mails_->MailAccounts(),
            [this] { viewers_->SelectModule(TReportModule::Accounts); }, &w);
        pages_.push_back(std::make_unique<test::FakePage>(*module_, "Accounts", QColor(0, 0, 160)));
        page_ = pages_.back().get();
        module_->SetPage(page_);
        w.RegisterModule(ModuleCode::Accounts, module_);
        for (ModuleCode code :
             {ModuleCode::Billing, ModuleCode::Security, ModuleCode::History, ModuleCode::Configuration}) {
            pages_.push_back(std::make_unique<test::FakePage>(w, "Other", QColor(0, 128, 128)));
            w.RegisterModule(code, pages_.back().get());
        }
        pages_.push_back(std::make_unique<test::FakePage>(w, "Alarm", QColor(160, 0, 0)));
        alarm_ = pages_.back().get();
        w.RegisterAlarmScreen(alarm_);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        test::LogInThroughDialog(w, "1", "secret");
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }

    std::string Report() {
        const std::string path = root_ + "/1IOREP.RTF";
        std::atomic<bool> cancelled{false};
        EXPECT_EQ(WriteReportFileAt(path, cancelled,
                                    [](TReportFile& f) {
                                        int left = 0;
                                        WriteReportParagraph(f, "1234  Dupuis Hardware", left);
                                    }),
                  0);
        return path;
    }

    void Key(Qt::Key key) {
        QTest::keyClick(window_->focusWidget() ? window_->focusWidget() : window_.get(), key);
        QApplication::processEvents();
        // The viewer's Save and E-mail copy the report as its job: their result is there at its end.
        ASSERT_TRUE(test::WaitUntil([&] { return !console::TPageWork::AnyRunning(); }, 60000))
            << "the viewer's job did not end";
    }

    std::unique_ptr<reports::ReportViewers> viewers_;
    std::unique_ptr<TMailForms> mails_;
    std::unique_ptr<TMKorvane> window_;
    std::vector<std::unique_ptr<test::FakePage>> pages_;
    TReportingModule* module_ = nullptr;
    test::FakePage* page_ = nullptr;
    test::FakePage* alarm_ = nullptr;
};

TEST_F(ReportingModuleGuiTest, TheViewerAndTheComposerComeInFrontOfThePageAndLeaveBackToIt) {
    TMKorvane& w = Make();
    w.OpenModule(ModuleCode::Accounts);
    EXPECT_EQ(viewers_->Current(), viewers_->KvEditorAccounts()) << "the module's viewer is the current one";
    EXPECT_EQ(mails_->Current(), mails_->MailAccounts());
    EXPECT_EQ(w.frontPage(), page_->FrontWidget());
    EXPECT_EQ(page_->opened, 1);

    TKvEditor* viewer = viewers_->KvEditorAccounts();
    ASSERT_TRUE(viewer->ShowReport(Report(), 11, true).ok());
    EXPECT_EQ(w.frontPage(), viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(page_->FrontWidget()->isVisible());
    EXPECT_EQ(w.heldMenu(), viewer->PopEditor());

    // F4: the composer over the viewer, with its menu; Esc: the viewer again.
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    Key(Qt::Key_F4);
    TMail* mail = mails_->MailAccounts();
    ASSERT_TRUE(mail->IsOpen());
    EXPECT_EQ(w.frontPage(), mail);
    EXPECT_EQ(w.heldMenu(), mail->PopEmail());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(mail->IsOpen());
    EXPECT_EQ(w.frontPage(), viewer);
    EXPECT_EQ(w.heldMenu(), viewer->PopEditor());

    // F1 and back: the module comes back with its viewer in front, not its page.
    Key(Qt::Key_F1);
    EXPECT_EQ(w.frontPage(), alarm_->FrontWidget());
    w.LeaveAlarmScreen();
    EXPECT_EQ(w.frontPage(), viewer);
    EXPECT_EQ(page_->opened, 1) << "the page itself did not come back";

    // Esc leaves the viewer for the page and its menu; Esc there leaves the module.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(viewer->IsOpen());
    EXPECT_EQ(w.frontPage(), page_->FrontWidget());
    EXPECT_EQ(w.heldMenu(), page_->PopupMenu());
    Key(Qt::Key_Escape);
    EXPECT_EQ(w.frontPage(), nullptr);
    EXPECT_EQ(w.heldMenu(), w.mainMenu());
}

} // namespace
} // namespace korv::admin
