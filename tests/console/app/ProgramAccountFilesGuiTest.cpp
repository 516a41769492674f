// Files from outside in the accounts module of the program as korvane builds it: the Import sheet
// that a client line without its number stops, and a PDF picked for an account, asked about after
// the dossier's save question wherever the account is left (Esc, the next account, a login that
// takes the right away) and looked at again each time the page shows it. The file dialogs are the
// only stand-ins: the picked file is handed to the page's command.
#include "accounts/AccountImport.h"
#include "accounts/AccountPictures.h"
#include "accounts/forms/Clients.h"
#include "accounts/forms/ImportSheet.h"
#include "accounts/forms/TabDevis.h"
#include "store/accounts/Clients.h"
#include "tests/util/Accounts.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/program/ProgramFixture.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace korv {
namespace {

using accounts::TSAccount;
using accounts::TTabDevis;
using Answer = platform::Prompter::Answer;

constexpr char kImportQuestion[] = "Import the PDF file to this account?";

class ProgramAccountFiles : public test::ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        for (const auto& [number, name] : {std::pair{"12", "Smith Hardware"}, std::pair{"13", "Jones Bakery"}}) {
            TClientRecord r;
            ClearClient(r);
            r.LoadedFlag = 1;
            r.Account = number;
            r.ClientName = name;
            ASSERT_GE(test::SaveClientNumber(r), 0);
        }
        ASSERT_NE(StartProgram(), nullptr);
        ASSERT_TRUE(LogIn());
        accounts_ = window().findChild<TSAccount*>(QStringLiteral("SAccount"));
        ASSERT_NE(accounts_, nullptr);
        Key(Qt::Key_F2);
        ASSERT_EQ(window().frontPage(), accounts_);
        prompter_.texts.clear();
    }

    template <class W> W* Child(const char* name) {
        auto* w = accounts_->findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // A Yes at the save question saves on the page's job: what follows the key is there once the
    // job has ended.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window().windowHandle(), key, modifiers);
        QApplication::processEvents();
        ASSERT_TRUE(WaitForPageWork()) << "the page's job did not end";
        QApplication::processEvents();
    }

    static void ClickTab(QTabWidget* tabs, int i) {
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        QApplication::processEvents();
        ASSERT_EQ(tabs->currentIndex(), i) << tabs->objectName().toStdString();
    }

    // The modify tab by a click, the number typed, Enter.
    void OpenDossier(const char* number) {
        auto* manage = Child<QTabWidget>("gestionClientTabWidget");
        ClickTab(manage, manage->indexOf(Child<QWidget>("gcModifierTab")));
        auto* edit = Child<QLineEdit>("searchNoLineEdit");
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClicks(edit, QString::fromLatin1(number));
        Key(Qt::Key_Return);
        ASSERT_TRUE(accounts_->dossierShown()) << number;
    }

    // The client's name typed on (the dossier opens on the client tab).
    void TypeIntoName(const char* text) {
        auto* name = Child<QLineEdit>("editCliNomLineEdit");
        ASSERT_TRUE(name->isVisible());
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClick(name, Qt::Key_End);
        QTest::keyClicks(name, QString::fromLatin1(text));
    }

    // The pictures tab and its PDF page, by clicks.
    TTabDevis* PdfPage() {
        auto* dossier = Child<QTabWidget>("pageClientTabWidget");
        ClickTab(dossier, static_cast<int>(TDossierTab::Pictures));
        auto* tab = accounts_->findChild<TTabDevis*>();
        EXPECT_NE(tab, nullptr);
        if (tab)
            ClickTab(tab->pages(), TTabDevis::kPdfPage);
        return tab;
    }

    // A one-page document outside the data folder.
    std::string MakePdf(const char* name) {
        const std::string path = station_ + "/" + name + ".pdf";
        QPdfWriter writer(QString::fromStdString(path));
        QPainter p(&writer);
        p.drawText(QRect(0, 0, 2000, 400), Qt::AlignLeft, QStringLiteral("Floor plan"));
        p.end();
        return path;
    }

    // Account 12 opened, ` Ltd` typed after its name when `typed`, and a PDF picked on its PDF page;
    // the page, and the picked file in *picked.
    TTabDevis* OpenAndPick(bool typed, std::string* picked) {
        OpenDossier("12");
        if (typed)
            TypeIntoName(" Ltd");
        TTabDevis* tab = PdfPage();
        if (!tab)
            return nullptr;
        *picked = MakePdf("plan");
        tab->PickPdf(QString::fromStdString(*picked));
        EXPECT_TRUE(tab->pdfImportEnabled());
        prompter_.texts.clear();
        return tab;
    }

    std::string StoredName(const char* number) {
        int32_t recno = -1;
        TClientRecord r;
        LoadClient(number, recno, r, Session::Station());
        return r.ClientName.str();
    }

    TSAccount* accounts_ = nullptr;
};

// The Import sheet reached by a click on its tab: a client line that begins with the separator
// stops the import with the word to mend the file, the accounts of the lines before it stored and
// none after; a clean import then says nothing about the log.
TEST_F(ProgramAccountFiles, TheImportSheetStopsAtAClientLineWithoutItsNumber) {
    auto write = [this](const char* name, const std::string& text) {
        const std::string path = station_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return QString::fromStdString(path);
    };
    auto* manage = Child<QTabWidget>("gestionClientTabWidget");
    ClickTab(manage, 5);
    auto* result = Child<QLabel>("importResultLabel");
    auto import = [&](const QString& clients, const QString& codes, const QString& users) {
        for (const auto& [box, file] : {std::pair{"clientsLineEdit", clients}, std::pair{"codesLineEdit", codes},
                                        std::pair{"usersLineEdit", users}}) {
            auto* edit = Child<QLineEdit>(box);
            edit->clear();
            QTest::keyClicks(edit, file);
        }
        QTest::mouseClick(Child<QPushButton>("importPushButton"), Qt::LeftButton);
        // The import runs as the sheet's job: its result is there once it has ended.
        console::TPageWork* work = Child<accounts::TImportSheet>("importSheet")->work();
        ASSERT_TRUE(test::WaitUntil([&] { return !work->Running(); }, 60000)) << "the job did not end";
        QApplication::processEvents();
    };

    import(write("client.txt", "700\tBefore\n\tNo number\n701\tAfter\n"), write("code.txt", "701\tE1\tx\t1\t1\n"),
           write("user.txt", "700\tAnn\n"));
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{import_text::kClientEmpty});
    EXPECT_EQ(StoredName("700"), "Before");
    EXPECT_EQ(FindClientRecord("701"), -1);
    EXPECT_EQ(CountClients(), 3);
    EXPECT_TRUE(result->isVisible());
    EXPECT_TRUE(result->text().contains(QStringLiteral("korvane_import_log.txt")));
    EXPECT_NE(test::ReadFileBytes(ImportLogPath()).find(std::string(import_text::kClientEmpty) + " (line 2)"),
              std::string::npos);
    EXPECT_EQ(Child<QLabel>("numberOfAccountImportLabel")->text(), "3 Accounts");

    prompter_.texts.clear();
    import(write("client2.txt", "701\tAfter\n"), write("code2.txt", "\n701\tE1\tx\t1\t1\n"),
           write("user2.txt", "701\tBob\n"));
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
    EXPECT_EQ(StoredName("701"), "After");
    EXPECT_EQ(test::ReadFileBytes(ImportLogPath()), "");
    EXPECT_FALSE(result->isVisible()) << "a clean import asks for a look at an empty log";
    EXPECT_EQ(Child<QLabel>("numberOfAccountImportLabel")->text(), "4 Accounts");
}

// A name typed and a PDF picked on account 12, then the account left: the save question comes
// first, the document's after it; Cancel at either keeps the dossier, its edits as the answers left
// them, and the picked file.
TEST_F(ProgramAccountFiles, LeavingTheAccountAsksTheSaveQuestionBeforeTheDocumentsAndCancelKeepsBoth) {
    struct Case {
        const char* what;
        bool next;                   // Ctrl+PgDown, else Esc
        std::vector<Answer> answers; // to the save question, then the document's
        const char* shownAfter;      // the account the dossier shows then; "" when it was left
        bool saved;                  // the typed name stored
        bool imported;               // the picked file became the account's document
    };
    const std::vector<Case> cases{
        {"Esc, Cancel at the save question", false, {Answer::Cancel}, "12", false, false},
        {"Esc, No, then Cancel at the document's", false, {Answer::No, Answer::Cancel}, "12", false, false},
        {"Esc, Yes and Yes", false, {Answer::Yes, Answer::Yes}, "", true, true},
        {"next account, No and No", true, {Answer::No, Answer::No}, "13", false, false},
        {"next account, Yes, then Cancel at the document's", true, {Answer::Yes, Answer::Cancel}, "12", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = StoredName("12");
        std::string picked;
        TTabDevis* tab = OpenAndPick(true, &picked);
        ASSERT_NE(tab, nullptr);
        for (Answer a : c.answers)
            prompter_.QueueAnswer(a);

        Key(c.next ? Qt::Key_PageDown : Qt::Key_Escape, c.next ? Qt::ControlModifier : Qt::NoModifier);

        std::vector<std::string> asked{"Save"};
        if (c.answers.size() > 1)
            asked.emplace_back(kImportQuestion);
        EXPECT_EQ(prompter_.texts, asked);
        EXPECT_TRUE(prompter_.answers.empty());
        EXPECT_EQ(accounts_->dossierShown(), *c.shownAfter != '\0');
        if (accounts_->dossierShown()) {
            EXPECT_EQ(accounts_->dossier().client().Account.str(), c.shownAfter);
        }
        EXPECT_EQ(StoredName("12"), c.saved ? name + " Ltd" : name);
        EXPECT_EQ(HasPdf("12"), c.imported);
        if (c.imported) {
            EXPECT_EQ(test::ReadFileBytes(PdfPath("12")), test::ReadFileBytes(picked));
        }
        if (std::string(c.shownAfter) == "12") {
            // Still there: what the answers kept, and the file still picked.
            const std::string shownName = Child<QLineEdit>("editCliNomLineEdit")->text().toStdString();
            EXPECT_EQ(shownName, c.answers[0] == Answer::Cancel ? name + " Ltd" : StoredName("12"));
            EXPECT_TRUE(tab->pdfImportEnabled());
            EXPECT_FALSE(tab->invitationShown());
            // Left without the edits or the file.
            prompter_.answers.clear();
            prompter_.QueueAnswer(Answer::No);
            prompter_.QueueAnswer(Answer::No);
            Key(Qt::Key_Escape);
            prompter_.answers.clear();
        } else if (accounts_->dossierShown()) {
            Key(Qt::Key_Escape);
        }
        ASSERT_FALSE(accounts_->dossierShown());
        ASSERT_TRUE(RemovePdf("12").ok());
    }
}

// A login that takes the modify right away leaves the dossier with both questions, in that order.
TEST_F(ProgramAccountFiles, ALoginWithoutTheRightAsksAboutThePickedDocumentToo) {
    std::string picked;
    TTabDevis* tab = OpenAndPick(true, &picked);
    ASSERT_NE(tab, nullptr);
    prompter_.QueueAnswer(Answer::Yes);
    prompter_.QueueAnswer(Answer::Yes);

    ASSERT_TRUE(LogIn(QStringLiteral("2"), QStringLiteral("owl")));
    // The save runs on the page's job; the dossier is left once it has ended.
    ASSERT_TRUE(WaitForPageWork());

    const auto save = std::find(prompter_.texts.begin(), prompter_.texts.end(), "Save");
    const auto document = std::find(prompter_.texts.begin(), prompter_.texts.end(), kImportQuestion);
    ASSERT_NE(save, prompter_.texts.end());
    ASSERT_NE(document, prompter_.texts.end()) << "the picked document is dropped without a word";
    EXPECT_LT(save, document);
    EXPECT_FALSE(accounts_->dossierShown());
    EXPECT_EQ(StoredName("12"), "Smith Hardware Ltd");
    ASSERT_TRUE(HasPdf("12"));
    EXPECT_EQ(test::ReadFileBytes(PdfPath("12")), test::ReadFileBytes(picked));
}

// The picked file is replaced outside while the dossier is open: shown again, it is looked at again,
// told and forgotten, and leaving asks nothing about it.
TEST_F(ProgramAccountFiles, APickedFileReplacedOutsideIsLookedAtAgainWhenShownAgain) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> replace;
        std::string said; // a part of the message
    };
    const std::vector<Case> cases{
        {"no PDF",
         [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc) << "%PDF-1.4\n"; },
         "cannot be shown: it is no PDF document, or a damaged one"},
        {"gone", [](const std::string& path) { std::filesystem::remove(path); }, "plan.pdf"},
        // Last: a viewer that opened it unlooked would wait for a writer.
        {"a FIFO",
         [](const std::string& path) {
             std::filesystem::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         "is a pipe (FIFO), not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string picked;
        TTabDevis* tab = OpenAndPick(false, &picked);
        ASSERT_NE(tab, nullptr);
        c.replace(picked);

        ClickTab(tab->pages(), TTabDevis::kJpegPage);
        ClickTab(tab->pages(), TTabDevis::kPdfPage);

        ASSERT_EQ(prompter_.texts.size(), 1u);
        EXPECT_NE(prompter_.texts[0].find(c.said), std::string::npos) << prompter_.texts[0];
        EXPECT_FALSE(tab->pdfImportEnabled());
        EXPECT_TRUE(tab->invitationShown());
        prompter_.texts.clear();
        Key(Qt::Key_Escape);
        EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
        EXPECT_FALSE(accounts_->dossierShown());
        EXPECT_FALSE(HasPdf("12"));
        std::filesystem::remove(picked);
    }
}

} // namespace
} // namespace korv
