// The panel a page's job shows at its foot: a text longer than the panel holds is wrapped and cut
// with an ellipsis inside the panel (kept whole in the label and its tooltip), the bar is wide
// enough for its count, and nothing lies over anything else. The Screenshots case photographs it.
#include "store/text/LangueTable.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/TempDataRoot.h"
#include "tests/util/WaitUntil.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace korv::console {
namespace {

class PageWorkPanelGuiTest : public test::TempDataRoot {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("console_forms_tests"); }
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
    }

    // A page of the given width whose job runs, its progress told, until released.
    TPageWork& StartLongJob(int width, const std::string& what) {
        page_ = std::make_unique<QWidget>();
        page_->resize(width, 300);
        page_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
        work_ = new TPageWork(page_.get());
        EXPECT_TRUE(work_->Start(what, [this](TWorkControl& control) {
            control.Progress(1234, 98765);
            while (!release_)
                QThread::msleep(5);
            return TPageWork::Finish();
        }));
        EXPECT_TRUE(
            test::WaitUntil([&] { return work_->panel()->isVisible() && work_->progressBar()->isVisible(); }, 10000));
        QApplication::processEvents();
        return *work_;
    }
    void TearDown() override {
        release_ = true;
        if (work_) {
            EXPECT_TRUE(test::WaitUntil([&] { return !work_->Running(); }, 10000));
        }
        page_.reset();
        TempDataRoot::TearDown();
    }

    std::unique_ptr<QWidget> page_;
    TPageWork* work_ = nullptr;
    std::atomic<bool> release_{false};
};

const std::string kLongWhat =
    "Invoices of the accounts 1000 to 99999 of the groups North, South, East and West, with the "
    "yearly increase, written to the journal and printed on the office printer in the back room";

TEST_F(PageWorkPanelGuiTest, ALongTextFitsThePanelAndTheCountFitsTheBar) {
    for (const int width : {786, 420}) {
        TPageWork& work = StartLongJob(width, kLongWhat);
        const QRect panel = work.panel()->rect();
        QLabel* text = work.label();
        QProgressBar* bar = work.progressBar();
        QPushButton* cancel = work.cancelButton();
        const std::string what = std::to_string(width) + " px";
        EXPECT_TRUE(panel.contains(text->geometry())) << what;
        EXPECT_TRUE(panel.contains(bar->geometry())) << what;
        EXPECT_TRUE(panel.contains(cancel->geometry())) << what;
        EXPECT_FALSE(text->geometry().intersects(bar->geometry())) << what;
        EXPECT_FALSE(bar->geometry().intersects(cancel->geometry())) << what;
        // The whole text stays, for the tooltip and whoever reads it.
        EXPECT_TRUE(text->text().endsWith(QString::fromStdString(kLongWhat.substr(kLongWhat.size() - 20)))) << what;
        EXPECT_EQ(text->toolTip(), text->text()) << what;
        // The bar's count, at its widest, within the bar.
        EXPECT_EQ(bar->text(), QStringLiteral("1234 of 98765")) << what;
        EXPECT_GE(bar->width(), QFontMetrics(bar->font()).horizontalAdvance(QStringLiteral("98765 of 98765"))) << what;
        release_ = true;
        ASSERT_TRUE(test::WaitUntil([&] { return !work.Running(); }, 10000));
        release_ = false;
        work_ = nullptr;
    }
}

// Under Xvfb: the panel of an invoice run with a long text, at the foot of a page.
class PageWorkPanelScreenshots : public PageWorkPanelGuiTest {};

TEST_F(PageWorkPanelScreenshots, ALongText) {
    TPageWork& work = StartLongJob(786, kLongWhat);
    QDir().mkpath(KORV_SCREENSHOT_DIR);
    ASSERT_TRUE(work.panel()->grab().save(QString(KORV_SCREENSHOT_DIR) + "/korvane-page-work-long-text.png", "PNG"));
}

} // namespace
} // namespace korv::console
