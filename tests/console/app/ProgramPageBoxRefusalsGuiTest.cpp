// A page's question waits over it: the main window's F6 (exit), F7 (login) and its close box are
// refused, each saying why over that page, and nothing ends or opens under the question.
#include "accounts/forms/Clients.h"
#include "console/forms/Password.h"
#include "store/accounts/Clients.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/program/PageBoxAnswers.h"
#include "tests/util/program/ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korv {
namespace {

// Drives the whole program through one account edit. The fixture joins the program's start and
// login with a box helper, whose answer callback runs while the page's question is still open. The
// exit action therefore does not return until that callback has tried the keys and the close box
// from inside it. The callback only notes what happened in locals and in the helper's list of
// texts, and the test checks these once the question is answered.
constexpr char kAccount[] = "5802";

class ProgramPageBoxRefusals : public test::ProgramFixture, protected test::PageBoxAnswers {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        ShowBoxesThrough(prompter());
    }
    app::MainProgram::Options ProgramOptions() override { return Options(); }
    // A missing child is recorded as a failure under its name and null is returned, since a fatal
    // assertion cannot be used in a function that returns a value.
    template <typename T> T* Child(QObject* in, const char* name) {
        T* w = in->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(ProgramPageBoxRefusals, F6F7AndTheCloseBoxSayWhyTheyAreRefused) {
    TClientRecord r;
    ClearClient(r);
    r.LoadedFlag = 1;
    r.Account = kAccount;
    r.ClientName = "Smith Hardware";
    ASSERT_GE(test::SaveClientNumber(r), 0);
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());

    // The account's dossier, its name changed, then Esc: the save question waits over the page.
    window().OpenModule(ModuleCode::Accounts);
    QApplication::processEvents();
    auto* page = window().findChild<accounts::TSAccount*>("SAccount");
    ASSERT_NE(page, nullptr);
    auto* manage = Child<QTabWidget>(page, "gestionClientTabWidget");
    manage->setCurrentWidget(Child<QWidget>(page, "gcModifierTab"));
    Child<QLineEdit>(page, "searchNoLineEdit")->setText(kAccount);
    QTest::mouseClick(Child<QPushButton>(page, "clientModifierOkPushButton"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(page->dossierShown());
    auto* name = Child<QLineEdit>(page, "editCliNomLineEdit");
    // With the old name selected, typing replaces it: "Smith Hardware" becomes "Jones", a change
    // for the exit to ask about.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Jones"));

    bool asked = false;
    bool exited = false;
    const QMetaObject::Connection exit =
        QObject::connect(&window(), &console::TMKorvane::ExitRequested, [&exited] { exited = true; });
    // Set before the action is triggered, as the question is answered within that call; the locals
    // captured by reference are still alive then.
    answer_ = [&](QMessageBox&) -> int {
        asked = true;
        EXPECT_EQ(window().heldMenu()->objectName(), "pageBoxMenu");
        for (const Qt::Key key : {Qt::Key_F6, Qt::Key_F7}) {
            QTest::keyClick(window().windowHandle(), key);
            QApplication::processEvents();
        }
        window().close();
        QApplication::processEvents();
        EXPECT_TRUE(window().isVisible()) << "the window closed under the question";
        EXPECT_FALSE(window().loginForm()->isVisible()) << "the login opened under the question";
        return QMessageBox::No;
    };
    questionPage_ = page;
    Child<QAction>(page, "popClientDossierSortirAction")->trigger();
    // The handler writes to a local, so it must be gone before the test body ends.
    QObject::disconnect(exit);
    // Without this, a question that never came would skip the callback's checks unnoticed.
    ASSERT_TRUE(asked);
    EXPECT_FALSE(exited) << "the program ended under the question";
    const std::string why = CurrentLangue()->TxtWorkStillRunning;
    // Three equal texts, one per attempt: a silent refusal would leave the list short.
    EXPECT_EQ(overTheSamePage_, (std::vector<std::string>{why, why, why})) << "F6, F7 and the close box";
    ASSERT_TRUE(WaitForPageWork());
    EXPECT_EQ(window().heldMenu(), page->PopupMenu()) << "the page's keys are back";
}

} // namespace
} // namespace korv
