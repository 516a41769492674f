// The dossier's groups and pictures tabs, offscreen with the scripted prompter: a group ticked from
// the keyboard and the save question, pictures added and removed, a PDF picked, imported and removed,
// the quote page that keeps typed text, and the same pages read-only in the alarm screen's viewer.
// The Screenshots cases run under Xvfb and write build/screenshots/korvane-accounts-*.png.
#include "accounts/AccountImport.h"
#include "accounts/AccountPictures.h"
#include "accounts/forms/Clients.h"
#include "accounts/forms/ImportSheet.h"
#include "accounts/forms/TabDevis.h"
#include "accounts/forms/TabGroupes.h"
#include "store/base/SortedLists.h"
#include "store/text/LangueTable.h"
#include "tests/accounts/AccountFixture.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <fstream>

namespace korv {
namespace {

using accounts::TSAccount;
using accounts::TTabDevis;
using accounts::TTabGroupes;
using platform::Prompter;

// The sheet's import runs as its job: the result is shown once the job has ended.
void ImportAndWait(accounts::TImportSheet& sheet) {
    sheet.Import();
    if (sheet.work()->Running()) {
        QSignalSpy ended(sheet.work(), &console::TPageWork::finished);
        ASSERT_TRUE(ended.wait(120000));
    }
}

class PicturesGroupsGuiTest : public test::AccountFixture {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("accounts_forms_tests"); }

    void SetUp() override {
        AccountFixture::SetUp();
        full_ = MakeFullAccount("12", "Smith Hardware");
        // The fixture's picture and document files are placeholders: real ones replace them.
        ASSERT_TRUE(DeletePicture("12", 1).ok());
        ASSERT_TRUE(DeletePicture("12", 3).ok());
        ASSERT_TRUE(RemovePdf("12").ok());
        for (const char* g : {"SOUTH", "WEST"})
            ASSERT_TRUE(CreateGroup(g).ok());
        ASSERT_TRUE(WriteGroupDescription("SOUTH", "South shore patrol").ok());
        TGroupPeriod period;
        period.begin = {2006, 12, 1, 5};
        period.end = {2007, 1, 31, 3};
        ASSERT_TRUE(WriteGroupPeriod("SOUTH", period).ok());
        dossier_ = std::make_unique<TDossierSession>(
            session_, [this] { return std::make_shared<const TCompanyConfig>(config_); });
    }
    void TearDown() override {
        viewer_.reset();
        dossier_.reset();
        AccountFixture::TearDown();
    }

    void Open(const char* number) {
        ASSERT_EQ(dossier_->Find({number, "", "", "", ""}), TBrowseResult::Found);
        dossier_->Prepare(TDossierTab::Groups);
    }

    // A picture of the premises: a coloured JPEG with a mark, written outside the data folder.
    QString MakeJpeg(const QString& name, QColor colour) {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(colour);
        QPainter p(&image);
        p.setPen(Qt::white);
        p.drawRect(20, 20, 280, 160);
        p.drawText(image.rect(), Qt::AlignCenter, name);
        p.end();
        const QString path = QString::fromStdString(station_) + "/" + name + ".jpg";
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }
    // A one-page document written with Qt's PDF writer.
    QString MakePdf(const QString& name) {
        const QString path = QString::fromStdString(station_) + "/" + name + ".pdf";
        QPdfWriter writer(path);
        writer.setResolution(72);
        QPainter p(&writer);
        QFont f = p.font();
        f.setPointSize(28);
        p.setFont(f);
        p.drawText(QRect(40, 40, 500, 80), "Floor plan, 12 Main St");
        p.drawRect(40, 160, 480, 300);
        p.drawText(QRect(60, 180, 300, 40), "Keypad at back door");
        p.end();
        return path;
    }

    static void Photograph(QWidget& w, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        // The document's pages are drawn on a thread of their own: let them arrive for the picture.
        QTest::qWait(800);
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    std::vector<std::string> Members(const std::string& group) {
        std::vector<std::string> keys;
        ReadSortedList(GroupFileName(group, ".GRP"), &keys);
        return keys;
    }

    test::FullAccount full_;
    std::unique_ptr<TDossierSession> dossier_;
    std::unique_ptr<TSAccount> viewer_;
};

// Enter on SOUTH ticks it; No at the save leaves the files; ticking again and Yes writes the member
// file and the slot. A letter jumps to its group.
TEST_F(PicturesGroupsGuiTest, AGroupTickedFromTheKeyboardWaitsForTheSave) {
    Open("12");
    TTabGroupes tab(*dossier_);
    tab.InitLangue(*CurrentLangue());
    tab.Load(*dossier_);
    tab.show();
    QTableWidget* grid = tab.grid();
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 0)->text(), " + "); // NORTH
    EXPECT_EQ(grid->item(1, 2)->text(), "South shore patrol");
    EXPECT_EQ(grid->item(1, 3)->text(), "2006/12/01");
    const std::string southBefore = ReadDataFile("SOUTH.GRP");

    for (const Prompter::Answer answer : {Prompter::Answer::No, Prompter::Answer::Yes}) {
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_S);
        ASSERT_EQ(grid->currentRow(), 1);
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(grid->item(1, 0)->text(), " + ");
        EXPECT_EQ(ReadDataFile("SOUTH.GRP"), southBefore);
        prompter_.QueueAnswer(answer);
        ASSERT_TRUE(dossier_->AskToSave());
        tab.Load(*dossier_);
        if (answer == Prompter::Answer::No) {
            EXPECT_EQ(ReadDataFile("SOUTH.GRP"), southBefore);
            EXPECT_EQ(grid->item(1, 0)->text(), "");
        }
    }
    EXPECT_EQ(Members("SOUTH"), std::vector<std::string>{"12"});
    TClientRecord r;
    int32_t recno = -1;
    LoadClient("12", recno, r, session_);
    EXPECT_TRUE(HasGroupSlot("SOUTH", r.GroupSlots));
}

// Pictures are stored at once as JPEG, deleted after the question; a PDF picked is shown, imported
// with the menu's command and removed, and the picked file is never erased.
TEST_F(PicturesGroupsGuiTest, PicturesAndTheDocument) {
    Open("12");
    TTabDevis tab(*dossier_);
    tab.InitLangue(*CurrentLangue());
    tab.Load(*dossier_);
    tab.resize(760, 420);
    tab.show();
    EXPECT_FALSE(tab.pictureShown(2));
    ASSERT_TRUE(tab.AddPicture(2, MakeJpeg("front", Qt::darkGreen)));
    EXPECT_TRUE(tab.pictureShown(2));
    const std::string stored = test::ReadFileBytes(PicturePath("12", 2));
    ASSERT_GE(stored.size(), 3u);
    EXPECT_EQ(stored.substr(0, 3), "\xFF\xD8\xFF"); // written as JPEG
    EXPECT_FALSE(tab.AddPicture(3, QString::fromStdString(station_) + "/missing.jpg"));
    EXPECT_FALSE(HasPicture("12", 3));

    for (const Prompter::Answer answer : {Prompter::Answer::No, Prompter::Answer::Yes}) {
        prompter_.QueueAnswer(answer);
        tab.DeletePictureCommand(2);
        EXPECT_EQ(HasPicture("12", 2), answer == Prompter::Answer::No);
        EXPECT_EQ(tab.pictureShown(2), answer == Prompter::Answer::No);
    }

    tab.pages()->setCurrentIndex(TTabDevis::kPdfPage);
    EXPECT_TRUE(tab.invitationShown());
    const QString picked = MakePdf("plan");
    tab.PickPdf(picked);
    EXPECT_FALSE(tab.invitationShown());
    EXPECT_EQ(tab.document()->status(), QPdfDocument::Status::Ready);
    EXPECT_FALSE(HasPdf("12"));
    tab.ImportPdfCommand();
    ASSERT_TRUE(HasPdf("12"));
    EXPECT_EQ(test::ReadFileBytes(PdfPath("12")), test::ReadFileBytes(picked.toStdString()));
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    tab.RemovePdfCommand();
    EXPECT_FALSE(HasPdf("12"));
    EXPECT_TRUE(QFile::exists(picked));
    EXPECT_TRUE(tab.invitationShown());
}

// Files picked from outside: a FIFO, a link to a device, an oversized file and a damaged PDF are refused
// with a word before anything is read whole, the window goes on, and none can be imported. A good
// PDF is copied whole, and leaving the account with it picked asks whether to import it.
TEST_F(PicturesGroupsGuiTest, PickedFilesFromOutsideAreLookedAtFirst) {
    Open("12");
    TTabDevis tab(*dossier_);
    tab.InitLangue(*CurrentLangue());
    tab.Load(*dossier_);
    tab.show();
    tab.pages()->setCurrentIndex(TTabDevis::kPdfPage);
    const std::string dir = station_;
    const std::string fifo = dir + "/pipe.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = dir + "/zero.pdf";
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    const std::string huge = dir + "/huge.pdf";
    std::filesystem::copy_file(MakePdf("big").toStdString(), huge);
    std::filesystem::resize_file(huge, kPdfMaxBytes + 1); // sparse
    const std::string damaged = dir + "/damaged.pdf";
    std::ofstream(damaged, std::ios::binary) << "%PDF-1.4\n% nothing more\n";
    struct Case {
        std::string file;
        std::string said; // a part of the message
    };
    const std::vector<Case> cases{
        {fifo, "is a pipe (FIFO), not a file"},
        {device, "is a device, not a file"},
        {huge, "is larger than " + std::to_string(kPdfMaxBytes) + " bytes"},
        {damaged, "cannot be shown: it is no PDF document, or a damaged one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        prompter_.texts.clear();
        tab.PickPdf(QString::fromStdString(c.file));
        ASSERT_EQ(prompter_.texts.size(), 1u);
        EXPECT_NE(prompter_.texts[0].find(c.said), std::string::npos) << prompter_.texts[0];
        EXPECT_TRUE(tab.invitationShown());
        EXPECT_FALSE(tab.pdfImportEnabled());
        tab.ImportPdfCommand();
        EXPECT_FALSE(HasPdf("12"));
        // Imported behind the page's back, the store refuses it the same way (the damaged one aside,
        // which is a regular file of a fitting size).
        if (c.file != damaged) {
            EXPECT_FALSE(ImportPdf("12", c.file).ok());
        }
        EXPECT_FALSE(tab.AddPicture(4, QString::fromStdString(c.file)) && c.file != damaged);
        EXPECT_FALSE(HasPicture("12", 4));
    }

    // A good PDF picked and left: the question, Yes imports it whole.
    const QString picked = MakePdf("plan");
    prompter_.texts.clear();
    tab.PickPdf(picked);
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_TRUE(tab.pdfImportEnabled());
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    tab.LeaveAccount();
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Import the PDF file to this account?"});
    ASSERT_TRUE(HasPdf("12"));
    EXPECT_EQ(test::ReadFileBytes(PdfPath("12")), test::ReadFileBytes(picked.toStdString()));
}

// The quote page read again when shown keeps text typed since the last save.
TEST_F(PicturesGroupsGuiTest, TheQuotePageKeepsTypedText) {
    Open("12");
    TTabDevis tab(*dossier_);
    tab.Load(*dossier_);
    tab.show();
    const QString loaded = tab.quoteBox()->toPlainText();
    tab.quoteBox()->setPlainText(loaded + "\nSecond key with the neighbour");
    tab.pages()->setCurrentIndex(TTabDevis::kJpegPage);
    tab.pages()->setCurrentIndex(TTabDevis::kTextPage);
    EXPECT_EQ(tab.quoteBox()->toPlainText(), loaded + "\nSecond key with the neighbour");
    EXPECT_TRUE(dossier_->Changes().quote);
}

// The import sheet: all three files are needed; with the comma chosen and then the tab again,
// tab-separated files are read; the result gives the account count, and names the log when it
// holds something.
TEST_F(PicturesGroupsGuiTest, TheImportSheet) {
    accounts::TImportSheet sheet(session_);
    sheet.InitLangue(*CurrentLangue());
    sheet.show();
    ASSERT_EQ(sheet.separatorBox()->count(), 3);
    EXPECT_EQ(sheet.separatorBox()->itemText(1), "[comma]");
    auto write = [this](const char* name, const std::string& text) {
        const std::string path = station_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return QString::fromStdString(path);
    };
    sheet.clientsBox()->setText(write("client.txt", "500\tTab Store\tMain St\n"));
    sheet.codesBox()->setText(write("code.txt", "500\tE130\tBurglary\t255\t2\n"));
    ImportAndWait(sheet);
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{import_text::kSelectAll});
    EXPECT_EQ(CountClients(), 1);
    sheet.usersBox()->setText(write("user.txt", "500\tAnn\n"));
    sheet.separatorBox()->setCurrentIndex(1);
    sheet.separatorBox()->setCurrentIndex(0);
    ImportAndWait(sheet);
    TClientRecord r;
    int32_t recno = -1;
    LoadClient("500", recno, r, session_);
    ASSERT_GE(recno, 0);
    EXPECT_EQ(r.ClientName.str(), "Tab Store");
    // Nothing logged: no word about the log.
    EXPECT_FALSE(sheet.resultLabel()->isVisible());
    EXPECT_EQ(sheet.findChild<QLabel*>("numberOfAccountImportLabel")->text(), "2 Accounts");
    // The same files again: the duplicate is logged, and the log named.
    ImportAndWait(sheet);
    EXPECT_TRUE(sheet.resultLabel()->isVisible());
    EXPECT_TRUE(sheet.resultLabel()->text().contains("korvane_import_log.txt"));
    EXPECT_EQ(sheet.findChild<QLabel*>("numberOfAccountImportLabel")->text(), "2 Accounts");
}

class PicturesScreenshots : public PicturesGroupsGuiTest {};

// Two pictures and a PDF in the alarm screen's viewer, read-only: nothing can be added or removed.
TEST_F(PicturesScreenshots, ViewerPicturesAndDocument) {
    ASSERT_TRUE(ImportPdf("12", MakePdf("plan").toStdString()).ok());
    {
        Open("12");
        TTabDevis tab(*dossier_);
        ASSERT_TRUE(tab.AddPicture(1, MakeJpeg("Front door", QColor(40, 90, 140))));
        ASSERT_TRUE(tab.AddPicture(3, MakeJpeg("Back yard", QColor(60, 120, 60))));
        dossier_->Close();
    }
    viewer_ = std::make_unique<TSAccount>(
        TSAccount::Mode::Viewer, session_, [] { return std::make_shared<const TCompanyConfig>(); }, nullptr);
    ASSERT_TRUE(viewer_->ShowAccount("12", 0));
    viewer_->resize(1000, 700);
    auto* tabs = viewer_->findChild<QTabWidget*>("pageClientTabWidget");
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(static_cast<int>(TDossierTab::Pictures));
    auto* pages = viewer_->findChild<TTabDevis*>();
    ASSERT_NE(pages, nullptr);
    pages->pages()->setCurrentIndex(TTabDevis::kJpegPage);
    EXPECT_TRUE(pages->pictureShown(1));
    EXPECT_TRUE(pages->pictureShown(3));
    EXPECT_FALSE(pages->AddPicture(2, MakeJpeg("x", Qt::red)));
    Photograph(*viewer_, "korvane-accounts-viewer-pictures.png");
    pages->pages()->setCurrentIndex(TTabDevis::kPdfPage);
    EXPECT_EQ(pages->document()->status(), QPdfDocument::Status::Ready);
    EXPECT_FALSE(pages->invitationShown());
    Photograph(*viewer_, "korvane-accounts-viewer-pdf.png");
    tabs->setCurrentIndex(static_cast<int>(TDossierTab::Groups));
    Photograph(*viewer_, "korvane-accounts-viewer-groups.png");
}

TEST_F(PicturesScreenshots, TheImportSheet) {
    accounts::TImportSheet sheet(session_);
    sheet.InitLangue(*CurrentLangue());
    sheet.resize(760, 360);
    sheet.show();
    const std::string path = station_ + "/client.txt";
    std::ofstream(path, std::ios::binary) << "500\tTab Store\nX1\tBad\n";
    sheet.clientsBox()->setText(QString::fromStdString(path));
    sheet.codesBox()->setText(QString::fromStdString(path));
    sheet.usersBox()->setText(QString::fromStdString(path));
    ImportAndWait(sheet);
    Photograph(sheet, "korvane-accounts-import.png");
}

// The same pages in the editable dossier's tabs.
TEST_F(PicturesScreenshots, DossierPicturesDocumentAndGroups) {
    ASSERT_TRUE(ImportPdf("12", MakePdf("plan").toStdString()).ok());
    Open("12");
    QTabWidget frame;
    frame.resize(1000, 600);
    auto* pictures = new TTabDevis(*dossier_);
    auto* groups = new TTabGroupes(*dossier_);
    frame.addTab(groups, "Groups");
    frame.addTab(pictures, "Pictures");
    pictures->InitLangue(*CurrentLangue());
    groups->InitLangue(*CurrentLangue());
    pictures->Load(*dossier_);
    groups->Load(*dossier_);
    frame.show();
    ASSERT_TRUE(pictures->AddPicture(1, MakeJpeg("Front door", QColor(40, 90, 140))));
    ASSERT_TRUE(pictures->AddPicture(2, MakeJpeg("Alarm panel", QColor(120, 60, 40))));
    frame.setCurrentIndex(0);
    groups->grid()->setFocus();
    Photograph(frame, "korvane-accounts-dossier-groups.png");
    frame.setCurrentIndex(1);
    pictures->pages()->setCurrentIndex(TTabDevis::kJpegPage);
    Photograph(frame, "korvane-accounts-dossier-pictures.png");
    pictures->pages()->setCurrentIndex(TTabDevis::kPdfPage);
    Photograph(frame, "korvane-accounts-dossier-pdf.png");
    // The enlarged window, photographed while it runs, shrinks back by its own button.
    bool shrunk = false;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        window->resize(783, 561);
        Photograph(*window, "korvane-accounts-dossier-pdf-enlarged.png");
        auto* shrink = window->findChild<QPushButton*>("min_pdf");
        ASSERT_NE(shrink, nullptr);
        EXPECT_EQ(shrink->text(), "__");
        QTest::mouseClick(shrink, Qt::LeftButton);
        shrunk = true;
    });
    QTest::mouseClick(frame.findChild<QPushButton*>("resizePushButton"), Qt::LeftButton);
    EXPECT_TRUE(shrunk);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    pictures->pages()->setCurrentIndex(TTabDevis::kTextPage);
    Photograph(frame, "korvane-accounts-dossier-quote.png");
}

} // namespace
} // namespace korv
