// The captions of the program as korvane builds it: the report viewers and e-mail composers take
// the station's language at start (they are made after the text table), and every page, viewer and
// composer follows a language chosen later at once, shown or not.
#include "admin/config/Langues.h"
#include "admin/forms/LangueChoix.h"
#include "admin/forms/MailForms.h"
#include "history/forms/historic.h"
#include "languages/LanguePacks.h"
#include "reports/viewer/ReportViewers.h"
#include "store/text/LangueTable.h"
#include "tests/util/program/ProgramFixture.h"
#include "ui/QtText.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace korv {
namespace {

// Checks that captions on pages, viewers, composers and message boxes follow the language in
// force, mostly by comparing them with the table that CurrentLangue() returns. The language is set
// in one of three ways: by WriteLanguage before the program starts, by WriteLanguage, SelectLangue
// and LanguageChanged in that order while it runs, or through the configuration page's own dialog.
// The shared caption check also reads the history page, so its callers open that module first.
constexpr uint8_t kFrench = 2;
// The caption check uses both the viewer and the composer of each module listed, so a module added
// here needs both.
constexpr reports::TReportModule kReportModules[] = {reports::TReportModule::Accounts, reports::TReportModule::History,
                                                     reports::TReportModule::Billing};

class ProgramLanguage : public test::ProgramFixture {
protected:
    // Table fields hold station text, so they are converted before being compared with a widget's
    // QString.
    static QString Text(std::string_view field) { return ui::StationText(field); }

    static QString ActionText(QWidget* owner, const char* name) {
        for (QAction* a : owner->findChildren<QAction*>())
            if (a->objectName() == QLatin1String(name))
                return a->text();
        // A missing action is recorded as a failure and gives an empty text, so the remaining
        // captions are still checked.
        ADD_FAILURE() << name;
        return {};
    }

    // Every viewer and composer, and the history page, in the language of the moment.
    void ExpectCaptionsOfTheLanguageNow() {
        // One table is taken for the whole check, so all captions are held against the same
        // language.
        const auto texts = CurrentLangue();
        const TLangueTable& t = *texts;
        app::ModulePages& pages = *program().pages();
        for (const reports::TReportModule m : kReportModules) {
            SCOPED_TRACE(static_cast<int>(m));
            admin::TMail* composer = pages.mails()->Composer(m);
            EXPECT_EQ(composer->findChild<QLabel*>("mailCourrielaLabel")->text(), Text(t.TxtSendTo.view()));
            EXPECT_EQ(composer->findChild<QLabel*>("mailSujetLabel")->text(), Text(t.TxtSubject.view()));
            EXPECT_EQ(ActionText(composer, "popEnvoyerAction"), Text(t.TxtSend.view()));
            EXPECT_EQ(ActionText(composer, "popSortirAction"), Text(t.TxtCancel.view()));
            EXPECT_EQ(ActionText(composer, "popAlarmeAction"), Text(t.TxtMonitoring.view()));
            reports::TKvEditor* viewer = pages.viewers()->Viewer(m);
            EXPECT_EQ(ActionText(viewer, "popImprimerAction"), Text(t.TxtPrint.view()));
            EXPECT_EQ(ActionText(viewer, "popSortirAction"), Text(t.TxtExit3.view()));
        }
        auto* history = window().findChild<history::THistorique*>();
        // A failure here leaves only this helper: the calling test is marked as failed but runs
        // on.
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->findChild<QPushButton*>("listPrintPushButton")->text(), Text(t.TxtPrint.view()));
    }
};

TEST_F(ProgramLanguage, ViewersAndComposersStartInTheStationsLanguage) {
    WriteLanguage(kFrench);
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    // Shows that the table really is not English; otherwise captions and table could agree in the
    // wrong language and the check below would still pass.
    EXPECT_NE(CurrentLangue()->TxtSendTo.str(), "Send to");
    window().OpenModule(ModuleCode::History);
    // The page is left again, so its caption is checked while it is not in front.
    window().LeaveModule();
    ExpectCaptionsOfTheLanguageNow();
}

TEST_F(ProgramLanguage, ALanguageChosenLaterReachesEveryPageViewerAndComposerAtOnce) {
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    // The history page prepared in English, then French chosen as the language dialog does it.
    window().OpenModule(ModuleCode::History);
    window().LeaveModule();
    ExpectCaptionsOfTheLanguageNow();
    WriteLanguage(kFrench);
    uint8_t code = kFrench;
    SelectLangue(code, LangueFillers());
    // Comes after SelectLangue, so that the captions are renewed from the newly chosen table.
    program().pages()->LanguageChanged();
    EXPECT_NE(CurrentLangue()->TxtPrint.str(), "Print");
    ExpectCaptionsOfTheLanguageNow();
}

// The configuration page's tabs: each caption whole within its tab, in the size of the bar's font.
std::vector<std::string> CutTabs(const QTabBar* bar) {
    std::vector<std::string> cut;
    // A tab counts as cut when its caption plus 4 pixels is wider than the tab, or when the tab
    // runs past the end of the bar. A caption 97 pixels wide needs a tab of 101; one of 100 is
    // reported.
    for (int i = 0; i < bar->count(); ++i)
        if (bar->fontMetrics().horizontalAdvance(bar->tabText(i)) + 4 > bar->tabRect(i).width() ||
            bar->tabRect(i).right() > bar->width())
            cut.push_back(bar->tabText(i).toStdString());
    return cut;
}

TEST_F(ProgramLanguage, TheConfigurationTabsFitEachLanguageChosenOnThePage) {
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    window().OpenModule(ModuleCode::Configuration);
    QWidget* page = window().frontPage();
    ASSERT_NE(page, nullptr);
    auto* tabs = page->findChild<QTabWidget*>(QStringLiteral("PageConfig"));
    ASSERT_NE(tabs, nullptr);
    QTabBar* bar = tabs->tabBar();
    // Kept before any switch, to be compared once English is chosen again.
    const QFont english = bar->font();
    EXPECT_TRUE(CutTabs(bar).empty());
    // Chosen as the operator does: the page menu's item, a language's button and Ok.
    auto choose = [&](uint8_t code) {
        QAction* item = nullptr;
        for (QAction* a : page->findChildren<QAction*>())
            if (a->objectName() == QLatin1String("PopLangue"))
                item = a;
        // The assertions in this lambda return from the lambda only; the test goes on, marked as
        // failed.
        ASSERT_NE(item, nullptr);
        item->trigger();
        auto* dialog = page->window()->findChild<admin::TLangueChoix*>();
        ASSERT_TRUE(dialog && dialog->isVisible());
        const auto choices = admin::LangueChoices();
        QRadioButton* button = nullptr;
        // Finds the radio button by way of the list of choices, which pairs each language code
        // with a button's object name. A code not in the list leaves the pointer null for the
        // assertion below.
        for (size_t i = 0; i < choices.size(); ++i)
            if (choices[i].code == code)
                button = dialog->findChild<QRadioButton*>(QString::fromLatin1(choices[i].button));
        ASSERT_NE(button, nullptr);
        button->click();
        dialog->okButton()->click();
        // The tabs are measured after this call, so the work started by Ok and the pending events
        // must be finished first.
        ASSERT_TRUE(WaitForPageWork());
        QApplication::processEvents();
    };
    choose(kFrench);
    ASSERT_EQ(tabs->tabText(0), Text(CurrentLangue()->TxtMonitoringInformation.view()));
    const std::vector<std::string> cut = CutTabs(bar);
    EXPECT_TRUE(cut.empty()) << "cut in French: " << (cut.empty() ? "" : cut.front());
    choose(1);
    ASSERT_EQ(tabs->tabText(0), QStringLiteral("Monitoring information"));
    // The bar's font may change to fit longer captions, so returning to English has to bring back
    // the starting font as well as the words.
    EXPECT_EQ(bar->font(), english) << "English keeps the size French took";
    EXPECT_TRUE(CutTabs(bar).empty());
}

// The message boxes' buttons, the window toolkit's own words, switch with the station's language.
TEST_F(ProgramLanguage, MessageBoxButtonsFollowTheLanguageChosen) {
    auto yesNo = [] {
        // A new box is built at each call, so its buttons take the words in force at that moment.
        // The ampersand marking a shortcut letter is removed, so "&Yes" compares as "Yes".
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text().remove(u'&') + "/" +
               box.button(QMessageBox::No)->text().remove(u'&');
    };
    WriteLanguage(kFrench);
    ASSERT_NE(StartProgram(), nullptr);
    EXPECT_EQ(yesNo(), "Oui/Non");
    struct Case {
        uint8_t code;
        const char* words;
    };
    // The program starts in French, and each case differs from the language before it, so words
    // left over from the previous step would fail the comparison. French comes last to show that
    // it can be chosen again.
    const Case cases[] = {{12, "\u0414\u0430/\u041D\u0435\u0442"}, {1, "Yes/No"}, {kFrench, "Oui/Non"}};
    for (const Case& c : cases) {
        WriteLanguage(c.code);
        uint8_t code = c.code;
        SelectLangue(code, LangueFillers());
        program().pages()->LanguageChanged();
        EXPECT_EQ(yesNo(), QString::fromUtf8(c.words)) << int(c.code);
    }
}

} // namespace
} // namespace korv
