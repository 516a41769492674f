// The e-mail composer against a real SMTP server on 127.0.0.1 (aiosmtpd), offscreen: a report
// handed over by its viewer (F4) and sent, the recipients, the subject and the attachments as a
// mail reader reads them; a refused login then a retry; a silent server that times out while the
// window goes on working; the address checks. The Screenshots case runs under Xvfb.
#include "admin/forms/MailForms.h"
#include "platform/Paths.h"
#include "store/events/ReportFile.h"
#include "store/text/LangueTable.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/TempDataRoot.h"
#include "tests/util/TypedRefusal.h"
#include "tests/util/smtp/SmtpTestServer.h"
#include "ui/Animate.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korv::admin {
namespace {

using Answer = platform::Prompter::Answer;
using reports::TKvEditor;
using reports::TReportModule;
using test::Header;
using test::HeaderCount;
using test::SmtpTestServer;
using test::Strings;

// The window that holds what is in front, as the main window does: the viewer, or the composer
// over it, with its menu's keys.
class Holder final : public QWidget {
public:
    // The holder is the context object of the connection, so the lambda, which uses this, is no
    // longer called once the holder is destroyed.
    void Follow(TKvEditor* viewer) {
        connect(viewer, &TKvEditor::frontChanged, this, [this, viewer] { Put(viewer); });
    }
    // Takes over the keys of whatever the viewer has in front: the old actions go first, then
    // those of FrontMenu come in, and of the holder's children just that front widget stays
    // visible. A closed viewer gives null, so the holder is left without actions and its children
    // are not touched.
    void Put(TKvEditor* viewer) {
        // actions() returns a list by value, so removing from the widget while walking the list is
        // allowed.
        for (QAction* a : actions())
            removeAction(a);
        QWidget* front = viewer->IsOpen() ? viewer->Front() : nullptr;
        if (front) {
            addActions(viewer->FrontMenu()->actions());
            // Children that are not widgets fail the cast and are passed over. The viewers and
            // composers are found here because Make made them direct children of the holder.
            for (QObject* child : children())
                if (auto* w = qobject_cast<QWidget*>(child))
                    w->setVisible(w == front);
            front->setFocus();
        }
    }
};

// Fixture with two modules' viewers and composers inside one Holder. A test sets config_, calls
// Make, then Compose to get the composer in front, then sends. Make has to come before Compose,
// Viewer, Mail, Item or Key, since they dereference what it creates.
class ComposerGuiTest : public test::TempDataRoot {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("admin_forms_tests"); }

    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        texts_ = CurrentLangue();
        // The tests change this object in place, while the viewers and composers get it as a
        // pointer to const. A change made after Make is seen too, as it is the same object.
        config_ = std::make_shared<TCompanyConfig>();
        config_->InstallationName = "Central Nord";
        config_->StationEmail = "station@example.com";
        config_->SmtpServer = "127.0.0.1";
        config_->MailReportHeader1 = "Monthly report";
        config_->MailReportFooter = "Central Nord, 24 h";
        // Four bytes that hold no frames, so by default the composer has no animation. A test that
        // wants one overwrites the file before Make.
        WriteDataFile("EMAIL.AVI", "RIFF");
    }
    // The mail forms were built on a reference to the viewers, so they go first. The holder goes
    // last: it is the Qt parent of the viewers and composers, and a dying parent deletes its
    // children, which must not happen while mails_ and viewers_ still stand.
    void TearDown() override {
        mails_.reset();
        viewers_.reset();
        holder_.reset();
        TempDataRoot::TearDown();
    }

    // Builds viewers, composers and holder from config_ and shows them. The ASSERT at the end
    // leaves just this function, so a test goes on after a failure here, with the failure
    // recorded.
    void Make(std::function<void(mail::SmtpSettings&)> adjust = {}) {
        const auto config = [this] { return std::shared_ptr<const TCompanyConfig>(config_); };
        TKvEditor::Context v;
        v.config = config;
        // The name matters: the report is written as 7IOREP.RTF, but the recipients are expected
        // to get it under the file name given here.
        viewers_ = std::make_unique<reports::ReportViewers>(std::move(v), root_ + "/station/KvReport.Rtf");
        TMail::Context m;
        m.config = config;
        m.alarmCommand = [this] { ++alarms_; };
        // Sets generous time-outs, then lets the test's own function run last so that its values
        // win. adjust is captured by value because this lambda is kept after Make returns; what
        // adjust itself refers to must live as long as messages are sent.
        m.adjustSettings = [adjust](mail::SmtpSettings& s) {
            s.connectTimeout = std::chrono::seconds(10);
            s.idleTimeout = std::chrono::seconds(20);
            if (adjust)
                adjust(s);
        };
        mails_ = std::make_unique<TMailForms>(std::move(m), *viewers_);
        viewers_->SelectModule(TReportModule::History);
        holder_ = std::make_unique<Holder>();
        holder_->resize(786, 420);
        // History is the module nearly every test works with; Billing is there for the case of a
        // second viewer that wants to mail while the first one is sending.
        for (TReportModule module : {TReportModule::History, TReportModule::Billing}) {
            viewers_->Viewer(module)->setParent(holder_.get());
            mails_->Composer(module)->setParent(holder_.get());
            holder_->Follow(viewers_->Viewer(module));
        }
        holder_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(holder_.get()));
    }

    TKvEditor* Viewer() const { return viewers_->KvEditorHistory(); }
    TMail* Mail() const { return mails_->MailHistory(); }

    // The history report shown, then F4 answered Yes: the composer is in front.
    std::string Compose(const std::string& address) {
        // Kept in a member because the silent server test shows the same file in the Billing
        // viewer later.
        report_ = root_ + "/7IOREP.RTF";
        std::atomic<bool> cancelled{false};
        EXPECT_EQ(WriteReportFileAt(report_, cancelled,
                                    [](TReportFile& f) {
                                        int left = 0;
                                        WriteReportParagraph(f, "                    CENTRAL NORD", left);
                                        // The last byte is a single \xE9, which is not valid UTF-8
                                        // by itself. A report converted as UTF-8 text on its way
                                        // would therefore fail the byte for byte comparison of the
                                        // attachment.
                                        WriteReportParagraph(
                                            f, "2006/12/31 23:59:07  1234  E130 Cambriolage zone 3 caf\xE9", left);
                                        WriteReportPageBreak(f);
                                    }),
                  0);
        EXPECT_TRUE(Viewer()->ShowReport(report_, 8, true).ok());
        Mail()->SetAddress(address);
        // Queued before the trigger, because the question is put while F4 is being handled.
        prompter_.QueueAnswer(Answer::Yes);
        ViewerItem("popemailAction")->trigger(); // F4
        QApplication::processEvents();
        // The viewer copies its report as its job; the composer opens at its end.
        for (int i = 0; i < 6000 && console::TPageWork::AnyRunning(); ++i)
            QTest::qWait(10);
        // The loop above gives up after 6000 turns of 10 ms, about a minute, so a copy that does
        // not end shows up here as a failure instead of a hang. EXPECT is used because ASSERT
        // cannot stand in a function that returns a value.
        EXPECT_TRUE(Mail()->IsOpen());
        EXPECT_TRUE(Mail()->isVisible());
        return report_;
    }

    // Sends the key to the holder, not to a field of the composer: the shortcuts belong to the
    // actions that Put added to the holder.
    void Key(Qt::Key key) {
        QTest::keyClick(holder_.get(), key);
        QApplication::processEvents();
    }

    // Send from the menu (it has no key); the outcome of the sending.
    bool SendAndWait() {
        // The spy must exist before the trigger, or an end signalled at once would be missed.
        QSignalSpy ended(Mail(), &TMail::sendingEnded);
        Item("popEnvoyerAction")->trigger();
        // Not sending right after the trigger means that nothing was started, for example because
        // an address was refused. Waiting for the signal would then just run into the time-out.
        if (!Mail()->sending())
            return false;
        EXPECT_TRUE(ended.wait(60000));
        // A time-out above is recorded but does not stop the function, so the list may still be
        // empty and front() must not be called on it. The signal's first argument tells whether
        // the message went out.
        return !ended.isEmpty() && ended.front().front().toBool();
    }

    // Looks up by object name and returns null for an unknown one; the callers dereference the
    // result at once.
    QAction* Item(const char* name) const { return Mail()->findChild<QAction*>(name); }
    QAction* ViewerItem(const char* name) const { return Viewer()->findChild<QAction*>(name); }
    template <class T> T* Field(const char* name) const { return Mail()->findChild<T*>(name); }

    std::shared_ptr<const TLangueTable> texts_;
    std::shared_ptr<TCompanyConfig> config_;
    std::unique_ptr<Holder> holder_;
    std::unique_ptr<reports::ReportViewers> viewers_;
    std::unique_ptr<TMailForms> mails_;
    std::string report_;
    // Counted up by the alarm command that Make installs, so a test can tell whether F1 got
    // through.
    int alarms_ = 0;
};

TEST_F(ComposerGuiTest, TheReportGoesToEveryRecipientWithItsSubjectBodyAndAttachments) {
    SmtpTestServer server;
    ASSERT_TRUE(server.started());
    // The test server's port is known once it has started, so the address is completed here, in
    // the host:port form, before Make.
    config_->SmtpServer = "127.0.0.1:" + std::to_string(server.port());
    Make();
    WriteDataFile("1234.TXT", "Quote of account 1234\r\n");
    // The explicit length 20 takes in the literal's closing zero: 9 bytes up to the line feed, 3
    // control and high bytes, 7 for the space and the word, then the zero. The attachment thus
    // holds a zero byte, which would cut short anything treated as a C string.
    WriteDataFile("PDF/1234.PDF", std::string("%PDF-1.4\n\x01\x02\xFF binary", 20));
    mails_->SetAccountDocuments("1234");
    // The comma inside the quotes belongs to the name, so this makes two recipients and not three.
    const std::string report = Compose("\"Roy, Marc\" <marc@example.com>, second@example.net");

    EXPECT_EQ(Field<QLineEdit>("emailSubjectEdit")->text(), "Korvane report");
    // The opening text is built from MailReportHeader1 and MailReportFooter as SetUp filled them.
    EXPECT_EQ(Field<QPlainTextEdit>("emailMemoEdit")->toPlainText(), "\nMonthly report\n\n\nCentral Nord, 24 h");
    // setChecked works on a disabled box as well, so the enabled state has to be checked by
    // itself.
    ASSERT_TRUE(Field<QCheckBox>("textCheckBox")->isEnabled());
    ASSERT_TRUE(Field<QCheckBox>("pdfCheckBox")->isEnabled());
    Field<QCheckBox>("textCheckBox")->setChecked(true);
    Field<QCheckBox>("pdfCheckBox")->setChecked(true);
    Field<QLineEdit>("emailSubjectEdit")->setText(QString::fromUtf8("Rapport été"));

    ASSERT_TRUE(SendAndWait());
    EXPECT_TRUE(prompter_.texts.size() == 1) << "only the connection question; no message on success";
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const QJsonObject& m = messages[0];
    // The envelope carries bare addresses, while the To header checked below keeps the name and
    // its quotes.
    EXPECT_EQ(Strings(m, "rcpt_tos"), (std::vector<std::string>{"marc@example.com", "second@example.net"}));
    EXPECT_EQ(m["mail_from"].toString(), "station@example.com");
    EXPECT_EQ(Header(m, "To"), "\"Roy, Marc\" <marc@example.com>, second@example.net");
    // Made of InstallationName and StationEmail.
    EXPECT_EQ(Header(m, "From"), "Central Nord <station@example.com>");
    EXPECT_EQ(Header(m, "Subject"), "Rapport été");
    EXPECT_NE(m["raw"].toString().indexOf("Subject: =?UTF-8?B?"), -1) << "an encoded word, the subject not being ASCII";
    EXPECT_EQ(HeaderCount(m, "Cc"), 0);
    // The memo's line feeds arrive as CR LF, the line end of SMTP, and the last line, which had
    // none, is ended too.
    EXPECT_EQ(m["body"].toString().toStdString(), "\r\nMonthly report\r\n\r\n\r\nCentral Nord, 24 h\r\n");
    EXPECT_TRUE(m["defects"].toArray().isEmpty());

    const QJsonArray attachments = m["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 3);
    // The order counts: the report, then the text, then the PDF. The names come without their
    // folder, so PDF/1234.PDF is received as 1234.PDF, and the report is compared with the bytes
    // of the file that was shown.
    const std::pair<const char*, std::string> expected[] = {{"KvReport.Rtf", test::ReadFileBytes(report)},
                                                            {"1234.TXT", ReadDataFile("1234.TXT")},
                                                            {"1234.PDF", ReadDataFile("PDF/1234.PDF")}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject a = attachments[i].toObject();
        EXPECT_EQ(a["filename"].toString().toStdString(), expected[i].first);
        // The server hands the data over as base64, so zero and high bytes survive the JSON.
        const QByteArray data = QByteArray::fromBase64(a["data"].toString().toLatin1());
        EXPECT_EQ(data.toStdString(), expected[i].second) << expected[i].first << " byte for byte";
    }

    // The end of the sending closes the composer and gives the viewer back, its item too.
    EXPECT_FALSE(Mail()->IsOpen());
    EXPECT_TRUE(Viewer()->isVisible());
    EXPECT_EQ(Viewer()->Front(), Viewer());
    EXPECT_TRUE(ViewerItem("popemailAction")->isEnabled());
    EXPECT_EQ(ViewerItem("popemailAction")->text(), "E-Mail");
    EXPECT_TRUE(Item("popAlarmeAction")->isEnabled());
    EXPECT_TRUE(Field<QStatusBar>("statusBar")->currentMessage().isEmpty());
}

TEST_F(ComposerGuiTest, TypedTextNeverAddsAHeaderAndMissingDocumentsAreLeftOut) {
    SmtpTestServer server;
    ASSERT_TRUE(server.started());
    config_->SmtpServer = "127.0.0.1:" + std::to_string(server.port());
    config_->SmtpPassword = "set but no user";
    Make();
    mails_->SetAccountDocuments("1234"); // named, but neither file exists
    Compose("first@example.com");
    Field<QCheckBox>("textCheckBox")->setChecked(true);
    Field<QCheckBox>("pdfCheckBox")->setChecked(true);
    // If the CR LF went into the message as typed, the rest would begin a header line of its own.
    // The checks below look at three places: the envelope still has its one recipient, no Bcc
    // header exists, and Subject occurs once.
    Field<QLineEdit>("emailSubjectEdit")->setText("Report\r\nBcc: evil@example.org");
    ASSERT_TRUE(SendAndWait());
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Strings(messages[0], "rcpt_tos"), (std::vector<std::string>{"first@example.com"}));
    EXPECT_EQ(HeaderCount(messages[0], "Bcc"), 0);
    EXPECT_EQ(HeaderCount(messages[0], "Subject"), 1);
    EXPECT_EQ(messages[0]["attachments"].toArray().size(), 1) << "the report only";
    EXPECT_TRUE(server.Commands().empty()) << "no user set: no login, whatever the password";
}

TEST_F(ComposerGuiTest, ARefusedLoginAsksAndTheRetryGoesThrough) {
    SmtpTestServer::Options o;
    o.user = "korv";
    o.password = "Pa55-w0rd!secret";
    // The first login is refused and the second accepted, so a single Retry is enough to get
    // through.
    o.refuseLogins = 1;
    o.starttls = true; // the login goes only over an encrypted connection
    SmtpTestServer server(o);
    ASSERT_TRUE(server.started());
    config_->SmtpServer = "127.0.0.1:" + std::to_string(server.port());
    config_->SmtpUser = "korv";
    std::string stored;
    // The configuration holds the password in its protected form while the server expects the
    // plain one. The login that succeeds at the end shows that it was turned back correctly.
    ASSERT_TRUE(ProtectSecret(o.password, 30, &stored));
    config_->SmtpPassword = stored;
    // Gives the sending the test server's own certificate to check the encrypted connection
    // against. The server is captured by reference, which holds because it lives to the end of the
    // test body.
    Make([&server](mail::SmtpSettings& s) { s.caFile = server.certificate(); });
    Compose("first@example.com");
    // Drops the connection question that Compose answered, so that the count below covers the
    // sending alone.
    prompter_.texts.clear();
    prompter_.QueueAnswer(Answer::Retry);
    ASSERT_TRUE(SendAndWait());

    ASSERT_EQ(prompter_.texts.size(), 1u);
    const std::string& question = prompter_.texts[0];
    // rfind with position 0 tests for a match at the very start, so the message must begin with
    // this line.
    EXPECT_EQ(question.rfind("Impossible to send an e-mail\n", 0), 0u) << question;
    EXPECT_NE(question.find("refused the login"), std::string::npos) << question;
    EXPECT_EQ(question.find(o.password), std::string::npos) << "the password is never shown";
    // STARTTLS comes twice because the retry starts again with a new connection instead of
    // repeating the login on the old one.
    EXPECT_EQ(server.Commands(), (std::vector<std::string>{"STARTTLS", "AUTH", "STARTTLS", "AUTH"}));
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u) << "one e-mail, once";
    EXPECT_EQ(messages[0]["login"].toString(), "korv");
    EXPECT_FALSE(Mail()->IsOpen());
}

TEST_F(ComposerGuiTest, ASilentServerTimesOutWhileTheWindowGoesOnWorking) {
    test::SilentServer silent;
    config_->SmtpServer = "127.0.0.1:" + std::to_string(silent.port());
    Make([](mail::SmtpSettings& s) {
        // Replaces the 10 and 20 seconds set in Make, as this function runs after them. The 2 also
        // appears in the message checked near the end.
        s.connectTimeout = std::chrono::seconds(2);
        s.idleTimeout = std::chrono::seconds(2);
    });
    Compose("first@example.com");

    // Counts timer ticks during the sending. A tick every 20 ms over a 2 second time-out leaves
    // room for about 100, but just 2 are demanded, so a slow machine still passes. If the sending
    // blocked the window's thread, there would be none.
    int ticksWhileSending = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (Mail()->sending())
            ++ticksWhileSending;
    });
    timer.start();

    // While it sends, another viewer's report cannot replace the one being sent.
    QSignalSpy ended(Mail(), &TMail::sendingEnded);
    // Triggered directly instead of through SendAndWait, which would return after the end, when
    // the states checked here are gone.
    Item("popEnvoyerAction")->trigger();
    ASSERT_TRUE(Mail()->sending());
    EXPECT_FALSE(Item("popEnvoyerAction")->isEnabled());
    EXPECT_FALSE(Item("popSortirAction")->isEnabled());
    EXPECT_FALSE(ViewerItem("popemailAction")->isEnabled());
    EXPECT_EQ(ViewerItem("popemailAction")->text(), "Email is in progress");
    EXPECT_EQ(Field<QStatusBar>("statusBar")->currentMessage(), "Connecting");
    // What the mail file holds during the sending, to compare after the other viewer's attempt.
    const std::string sent = test::ReadFileBytes(viewers_->mailFile().path());
    TKvEditor* other = viewers_->KvEditorBilling();
    ASSERT_TRUE(other->ShowReport(report_, 8, true).ok());
    config_->SmtpServer = "127.0.0.1:" + std::to_string(silent.port());
    prompter_.texts.clear();
    prompter_.QueueAnswer(Answer::Yes);
    // Switched on by hand, so that a greyed item cannot be what stops this attempt.
    other->findChild<QAction*>("popemailAction")->setEnabled(true);
    other->EmailButtonClick();
    // The first text is the question answered Yes above, the second the refusal.
    ASSERT_EQ(prompter_.texts.size(), 2u);
    EXPECT_EQ(prompter_.texts[1], "email is in progress, please try again later.");
    EXPECT_EQ(test::ReadFileBytes(viewers_->mailFile().path()), sent);

    prompter_.texts.clear();
    // Must be queued before the wait: the failure question comes up while ended.wait runs the
    // event loop.
    prompter_.QueueAnswer(Answer::Cancel);
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_FALSE(ended.front().front().toBool());
    EXPECT_GE(ticksWhileSending, 2) << "the window's timers went on while the server kept silent";
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_NE(prompter_.texts[0].find("did not answer within 2 s (the connect time-out)"), std::string::npos)
        << prompter_.texts[0];
    EXPECT_FALSE(Mail()->IsOpen()) << "Cancel gives up and closes the composer";
    // A mail file still marked as sending would make the next F4 fail with the message the Billing
    // viewer got above.
    EXPECT_FALSE(viewers_->mailFile().sending());
    EXPECT_TRUE(ViewerItem("popemailAction")->isEnabled());
}

// The e-mail goes out in the station's code page: its address, subject and text refuse, key by key,
// what that code page cannot hold, with the tip that names it, and keep the rest.
TEST_F(ComposerGuiTest, TheAddressSubjectAndTextRefuseWhatTheCodePageCannotHold) {
    Make();
    Compose("");
    for (const test::TypedCase& c : test::TypedCases()) {
        SCOPED_TRACE(std::string(c.station) + ": " + c.typed);
        test::UseStationOf(c);
        // The memo is not a line edit and so is not among the 2; it is typed into separately
        // below.
        EXPECT_EQ(test::TypeIntoEveryHeldEdit(Mail(), c), 2) << "the address and the subject";
        auto* memo = Field<QPlainTextEdit>("emailMemoEdit");
        // The memo opens with the report's header and footer, which would spoil the comparison
        // with the kept text.
        memo->clear();
        const QString tip = test::TypeKeys(memo, c);
        EXPECT_EQ(memo->toPlainText().toStdString(), c.kept);
        EXPECT_TRUE(test::NamesRefused(tip, c));
    }
    // Puts back the English that SetUp loaded, after the stations the cases switched to.
    LoadLangueAng();
}

TEST_F(ComposerGuiTest, AddressesAreCheckedBeforeAnythingIsSent) {
    Make();
    // An empty address does not keep the composer from opening; it is refused at Send.
    Compose("");
    struct Case {
        const char* address;
        std::string message;
    };
    // From nothing at all, through no @ and an @ with nothing around its dot, to a list whose
    // first address is good and whose second is not. That last message names just the bad entry.
    const Case cases[] = {
        {"", "Write e-mail address to send message"},
        {"nobody", "E-mail address does not exist"},
        {"@.", "E-mail address does not exist: @."},
        {"first@example.com, second at example.org", "E-mail address does not exist: second at example.org"},
    };
    for (const Case& c : cases) {
        prompter_.texts.clear();
        Mail()->SetAddress(c.address);
        Item("popEnvoyerAction")->trigger();
        ASSERT_EQ(prompter_.texts.size(), 1u) << c.address;
        EXPECT_EQ(prompter_.texts[0], c.message);
        EXPECT_FALSE(Mail()->sending()) << c.address;
        EXPECT_TRUE(Mail()->IsOpen()) << c.address;
        EXPECT_TRUE(Item("popEnvoyerAction")->isEnabled()) << c.address;
        EXPECT_FALSE(Item("popAlarmeAction")->isEnabled()) << "until the composer closes";
        EXPECT_TRUE(ViewerItem("popemailAction")->isEnabled()) << c.address;
    }
    EXPECT_FALSE(std::filesystem::exists(root_ + "/station/commands"));

    // F1 is off after a Send; Esc closes the composer and brings it back.
    Key(Qt::Key_F1);
    // The item is disabled at this point, and a disabled action does not answer its shortcut.
    EXPECT_EQ(alarms_, 0);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Mail()->IsOpen());
    EXPECT_TRUE(Viewer()->isVisible());
    EXPECT_TRUE(Item("popAlarmeAction")->isEnabled());
    EXPECT_EQ(Mail()->address(), "first@example.com, second at example.org") << "the fields keep their text";
}

TEST_F(ComposerGuiTest, EachModuleHasItsComposerAndTheAccountDocumentsAreOfferedToAll) {
    Make();
    EXPECT_EQ(mails_->Current(), mails_->MailHistory());
    viewers_->SelectModule(TReportModule::Billing);
    EXPECT_EQ(mails_->Current(), mails_->MailBilling());
    mails_->SetAccountDocuments("../etc");
    EXPECT_TRUE(mails_->documents().text.empty()) << "no path from a name that is not one";
    // Neither file exists in this test: the paths are formed from the name alone, and a missing
    // file is dealt with at the sending.
    mails_->SetAccountDocuments("1234");
    EXPECT_EQ(mails_->documents().text, platform::DataPath("1234.TXT"));
    EXPECT_EQ(mails_->documents().pdf, platform::DataPath("PDF/1234.PDF"));
    // An empty name withdraws the documents offered before.
    mails_->SetAccountDocuments("");
    EXPECT_TRUE(mails_->documents().pdf.empty());
}

// The animation the setup folder ships plays while a message is sent, and stops with the sending;
// a file that is no animation leaves the composer without one, sending all the same.
TEST_F(ComposerGuiTest, TheShippedAnimationPlaysWhileAMessageIsSent) {
    SmtpTestServer server;
    ASSERT_TRUE(server.started());
    config_->SmtpServer = "127.0.0.1:" + std::to_string(server.port());
    // Written before Make, because the composer reads the animation when it is built.
    WriteDataFile("EMAIL.AVI", test::ReadFileBytes(KORV_EMAIL_ANIMATION));
    Make();
    const ui::TAnimate* animation = Mail()->animation();
    ASSERT_TRUE(animation->open());
    EXPECT_FALSE(animation->isHidden());
    EXPECT_GE(animation->frameCount(), 20) << "the composer plays frames 1 to 20";
    EXPECT_FALSE(animation->playing());
    Compose("first@example.com");

    QSignalSpy ended(Mail(), &TMail::sendingEnded);
    Item("popEnvoyerAction")->trigger();
    ASSERT_TRUE(Mail()->sending());
    EXPECT_TRUE(animation->playing());
    const int first = animation->currentFrame();
    // The local server may take the message before a single frame has passed, so the end of the
    // sending also ends this wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return animation->currentFrame() != first || !ended.isEmpty(); }, 60000));
    // QSignalSpy::wait waits for a new signal; called after the end had already been signalled, it
    // would run the full minute and fail.
    if (ended.isEmpty()) {
        ASSERT_TRUE(ended.wait(60000));
    }
    EXPECT_TRUE(ended.front().front().toBool());
    EXPECT_FALSE(animation->playing()) << "the sending's end stops it";
    EXPECT_EQ(server.Messages().size(), 1u);

    // The same order as in TearDown, for the same reasons. The composer has to be built again to
    // read the changed file, and the pointer held in animation must not be used from here on.
    mails_.reset();
    viewers_.reset();
    holder_.reset();
    WriteDataFile("EMAIL.AVI", "RIFF");
    Make();
    EXPECT_FALSE(Mail()->animation()->open());
    EXPECT_TRUE(Mail()->animation()->isHidden()) << "no empty box where the animation would be";
    Compose("first@example.com");
    EXPECT_TRUE(SendAndWait());
    // The server is the one from the first half, so its count goes on from 1.
    EXPECT_EQ(server.Messages().size(), 2u);
}

// A suite name of its own lets the run under Xvfb pick this case by filter.
class ComposerScreenshots : public ComposerGuiTest {};

TEST_F(ComposerScreenshots, TheComposerOverItsReport) {
    WriteDataFile("EMAIL.AVI", test::ReadFileBytes(KORV_EMAIL_ANIMATION));
    Make();
    mails_->SetAccountDocuments("1234");
    Compose("\"Roy, Marc\" <marc@example.com>, second@example.net");
    QApplication::processEvents();
    // Saving a picture does not create its folder.
    QDir().mkpath(KORV_SCREENSHOT_DIR);
    ::korv::test::ExpectShownWhole(*holder_, "the composer");
    const QPixmap shot = holder_->grab();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/korvane-composer.png", "PNG"));
}

} // namespace
} // namespace korv::admin
