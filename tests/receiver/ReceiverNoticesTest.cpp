// Notices of the events the receiver stores: e-mails through a real SMTP server on 127.0.0.1 with
// their outcomes recorded on the event, a silent server that holds up no port, mails given up at the
// end, the priority flags, the SMS queue and its bytes, and a page started by kvreceive.
#include "receiver/notices/ReceiverNotices.h"

#include "platform/Clock.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "receiver/core/ReceiverCore.h"
#include "receiver/notices/EventEmail.h"
#include "receiver/notices/SmsQueue.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/NoticeContacts.h"
#include "store/config/Config.h"
#include "store/config/StationSettings.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"
#include "store/text/LangueTable.h"
#include "tests/mock/FakeReceiverLine.h"
#include "tests/util/Accounts.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/CodeTables.h"
#include "tests/util/Processes.h"
#include "tests/util/PtyPeer.h"
#include "tests/util/TempDataRoot.h"
#include "tests/util/smtp/SmtpTestServer.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Header;
using test::HeaderCount;
using test::SmtpTestServer;
using test::Strings;

constexpr std::string_view kNoticesPeriod = "200603";
constexpr const char* kPassword = "Pa55-w0rd!secret";
const std::string kIndent(kActionTextIndent, ' ');

// Wednesday 15 March 2006, 10:20:30.
constexpr platform::LocalDateTime kNoticesNow{2006, 3, 15, 10, 20, 30, 0, 3};
const TDateRec kDate{2006, 3, 15, 3};
const TTimeRec kTime{10, 20, 30, 0};

TCodeEntry Code(std::string_view pattern, std::string_view description, uint8_t priority, uint8_t noticeFlag) {
    TCodeEntry e;
    ClearCodeEntry(e);
    e.CodePattern = pattern;
    e.CodeDescription = description;
    e.Priority = priority;
    e.NoticeFlag = noticeFlag;
    return e;
}

TPagerRecord Contact(uint8_t kind, std::string_view number, std::string_view identifier = {}, uint8_t flag1 = 0,
                     uint8_t flag2 = 0) {
    TPagerRecord c;
    c.Account = "1234";
    c.Kind = kind;
    c.Number = number;
    c.Identifier = identifier;
    c.MessageFlag1 = flag1;
    c.MessageFlag2 = flag2;
    return c;
}

// The text body split at its line ends, which must all be CRLF.
std::vector<std::string> BodyLines(const QJsonObject& msg) {
    std::vector<std::string> lines;
    const std::string body = msg["body"].toString().toStdString();
    for (size_t pos = 0; pos < body.size();) {
        size_t end = body.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "body not ended by CRLF: " << body.substr(pos);
            end = body.size();
        }
        lines.push_back(body.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Runs the event loop (where the outcomes of e-mails are recorded) until `done` or the deadline.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The pages of a Burglary event that the pager sender recorded in `pages`.
int PageLines(const std::string& pages) {
    std::ifstream in(pages);
    int n = 0;
    for (std::string l; std::getline(in, l);)
        n += l.find("Burglary") != std::string::npos ? 1 : 0;
    return n;
}

class ReceiverNoticesTest : public test::TempDataRoot {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "receiver_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    void SetUp() override {
        TempDataRoot::SetUp();
        setenv("KORV_STATION_DIR", (root_ + "/station").c_str(), 1);
        clock_.Set(kNoticesNow);
        LoadLangueAng();
        config_ = TCompanyConfig{};
        settings_ = TStationSettings{};
    }
    void TearDown() override {
        core_.reset();
        intake_.reset();
        notices_.reset();
        unsetenv("KORV_STATION_DIR");
        TempDataRoot::TearDown();
    }

    // A new data folder and settings, for the next case of a table.
    void Fresh() {
        TearDown();
        SetUp();
        reports_.clear();
    }

    // Notices (with the time-outs given) behind an intake of their own.
    void StartNotices(std::chrono::milliseconds idleTimeout = 10s) {
        ReceiverNoticesOptions o;
        o.connectTimeout = std::min<std::chrono::milliseconds>(idleTimeout, 5s);
        o.idleTimeout = idleTimeout;
        o.report = [this](const std::string& text) { reports_.push_back(text); };
        o.outboxCompactBytes = compactBytes_;
        o.pagerProgram = pagerProgram_;
        if (!caFile_.empty())
            // The test server's certificate is the authority its STARTTLS is checked against.
            o.sender = [ca = caFile_](const mail::SmtpSettings& s, const mail::MailMessage& m,
                                      const std::atomic<bool>& cancel) {
                mail::SmtpSettings withCa = s;
                withCa.caFile = ca;
                return mail::SendMail(withCa, m, &cancel);
            };
        notices_ = std::make_unique<ReceiverNotices>(std::move(o));
        intake_ = std::make_unique<ReceiverIntake>(snapshot_, printing_);
        intake_->SetNoticeHook(notices_.get());
    }
    // The configuration as the test set it, installed as a program installs a reloaded one.
    std::vector<LineFate> Inject(const std::string& lines) {
        snapshot_.Replace(std::make_shared<const TCompanyConfig>(config_));
        std::vector<TJournalLine> batch;
        for (size_t from = 0, cr; (cr = lines.find('\r', from)) != std::string::npos; from = cr + 1) {
            TJournalLine l;
            l.port = 1;
            l.date = kDate;
            l.time = kTime;
            l.line = lines.substr(from, cr - from);
            batch.push_back(std::move(l));
        }
        std::vector<LineFate> fates;
        Status why;
        intake_->Store(batch, &fates, &why);
        return fates;
    }
    // The context a direct dispatch runs in, as the intake's would be.
    TIntakeContext Context() { return TIntakeContext{config_, printing_, hooks_}; }

    // The contact's offset in PAGER.DAT.
    int32_t SaveContact(const TPagerRecord& c) {
        int32_t offset = -1;
        EXPECT_TRUE(WritePagerContact(c, offset, true /*keep*/).ok());
        return offset;
    }
    // Account 1234 with one code "E" and the notice contact at `link`.
    int32_t SaveAccount(int32_t link, const TCodeEntry& code = Code("E", "Burglary", 3, 1)) {
        auto client = std::make_unique<TClientRecord>();
        client->Account = "1234";
        client->ClientName = "ACME STORES";
        client->ClientAddress1 = "12 Main Street";
        client->ClientAddress3 = "Suite 4";
        client->NoticeContact = link;
        test::SaveTables(*client, {{0, {code}}});
        return test::SaveClientNumber(*client);
    }
    // The station's mail settings for a server on 127.0.0.1.
    static void MailSettings(TCompanyConfig& c, int port, bool login) {
        c.SmtpServer = "127.0.0.1:" + std::to_string(port);
        c.StationEmail = "station@example.com";
        c.InstallationName = "Central Nord";
        c.MailEventSubject = "Alarm at the station";
        c.MailEventHeader1 = "Header one";
        c.MailEventHeader2 = "Header two";
        c.MailEventFooter = "Footer line";
        if (login) {
            c.SmtpUser = "korv";
            std::string stored;
            ASSERT_TRUE(ProtectSecret(kPassword, 30, &stored));
            c.SmtpPassword = stored;
        }
    }

    std::vector<TActionRecord> Actions(int32_t eventNumber) {
        std::vector<TActionRecord> actions;
        int count = 0;
        FindEventActions(actions, kNoticesPeriod, eventNumber, count);
        actions.erase(actions.begin());
        return actions;
    }
    std::vector<std::string> ActionTexts(int32_t eventNumber) {
        std::vector<std::string> texts;
        for (const auto& a : Actions(eventNumber))
            texts.push_back(a.text.str());
        return texts;
    }
    TEventRecord Event(int32_t number) {
        TEventRecord e;
        EXPECT_TRUE(ReadEvent(kNoticesPeriod, e, number)) << number;
        return e;
    }
    std::string SmsQueue() { return ReadDataFile(std::string(kNoticesPeriod) + ".EVT/SMS.STK"); }

    TCompanyConfig config_;     // the receiver's configuration as the test sets it
    TStationSettings settings_; // this computer's settings
    std::atomic<bool> cancelled_{false};
    TPrinting printing_{nullptr, settings_, cancelled_};
    TSnapshot<TCompanyConfig> snapshot_;
    TIntakeHooks hooks_;
    std::vector<std::string> reports_;
    int64_t compactBytes_ = NoticeOutbox::kDefaultCompactBytes;
    std::string caFile_;
    std::string pagerProgram_; // empty: the one beside the test program
    std::unique_ptr<ReceiverNotices> notices_;
    std::unique_ptr<ReceiverIntake> intake_;
    test::FakeLineHub hub_; // the core's lines, closed with it
    std::unique_ptr<ReceiverCore> core_;
};

TEST_F(ReceiverNoticesTest, TwoAddressesGiveTwoMailsInOrderAndTwoActions) {
    struct Case {
        const char* what;
        bool login;
        bool settingsInCompanyFileOnly;
    };
    const Case cases[] = {
        {"no login", false, false},
        {"login", true, false},
        // The receiver's copy has no server: the company file is read again for the settings.
        {"settings from the company file", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        SmtpTestServer::Options serverOptions;
        if (c.login) {
            serverOptions.user = "korv";
            serverOptions.password = kPassword;
            serverOptions.starttls = true; // the login goes only over an encrypted connection
        }
        SmtpTestServer server(serverOptions);
        ASSERT_TRUE(server.started());
        caFile_ = c.login ? server.certificate() : std::string();
        MailSettings(config_, server.port(), c.login);
        if (c.settingsInCompanyFileOnly) {
            ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, true /*companyFileOnly*/).ok());
            config_.SmtpServer = "";
            config_.StationEmail = "";
            config_.InstallationName = "";
            config_.MailEventSubject = "";
            config_.MailEventHeader1 = "";
            config_.MailEventHeader2 = "";
        }
        StartNotices();
        SaveAccount(SaveContact(Contact(kNoticeEmail, "first@example.com", "second@example.net", 1, 0)));
        Inject("1234 E\r");
        const TEventRecord event = Event(0);
        ASSERT_EQ(event.text, "      E > Burglary");
        EXPECT_EQ(notices_->mailsInFlight() + static_cast<int>(notices_->pendingRecords()) +
                      static_cast<int>(Actions(0).size()),
                  2)
            << "both e-mails handed over";

        ASSERT_TRUE(PumpUntil([&] { return Actions(0).size() == 2; }, 20s)) << testing::PrintToString(reports_);
        const auto msgs = server.Messages();
        ASSERT_EQ(msgs.size(), 2u);

        // With message: subject, header lines and footer around the event.
        EXPECT_EQ(msgs[0]["mail_from"].toString(), "station@example.com");
        EXPECT_EQ(Strings(msgs[0], "rcpt_tos"), (std::vector<std::string>{"first@example.com", "station@example.com"}));
        EXPECT_EQ(Header(msgs[0], "From"), "Central Nord <station@example.com>");
        EXPECT_EQ(Header(msgs[0], "To"), "first@example.com");
        EXPECT_EQ(Header(msgs[0], "Cc"), "station@example.com");
        EXPECT_EQ(Header(msgs[0], "Subject"), "Alarm at the station");
        EXPECT_EQ(BodyLines(msgs[0]),
                  (std::vector<std::string>{"", "Header one", "Header two", "", "ACME STORES", "12 Main Street",
                                            "Suite 4", "10:20:30", "E > Burglary", "", "Footer line"}));
        // Without message: the event's text as subject (not the one before), the event alone.
        EXPECT_EQ(Strings(msgs[1], "rcpt_tos"),
                  (std::vector<std::string>{"second@example.net", "station@example.com"}));
        EXPECT_EQ(Header(msgs[1], "To"), "second@example.net");
        EXPECT_EQ(Header(msgs[1], "Cc"), "station@example.com");
        EXPECT_EQ(HeaderCount(msgs[1], "Subject"), 1);
        EXPECT_EQ(Header(msgs[1], "Subject"), "E > Burglary");
        EXPECT_EQ(BodyLines(msgs[1]),
                  (std::vector<std::string>{"ACME STORES", "12 Main Street", "Suite 4", "10:20:30", "E > Burglary"}));
        for (const auto& msg : msgs) {
            EXPECT_EQ(msg["mechanism"].toString().toStdString(), c.login ? "LOGIN" : "");
            EXPECT_EQ(msg["login"].toString().toStdString(), c.login ? "korv" : "");
        }
        const auto commands = server.Commands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "AUTH"), c.login ? 2 : 0);

        const auto actions = Actions(0);
        ASSERT_EQ(actions.size(), 2u);
        EXPECT_EQ(actions[0].text, kIndent + "E-mail has been sent to: first@example.com");
        EXPECT_EQ(actions[1].text, kIndent + "E-mail has been sent to: second@example.net");
        for (const auto& a : actions) {
            EXPECT_EQ(a.eventNumber, 0);
            EXPECT_EQ(a.time, event.time);
            EXPECT_EQ(a.account, "");
            EXPECT_EQ(a.operatorNumber, -1);
        }
        EXPECT_TRUE(reports_.empty()) << testing::PrintToString(reports_);
    }
}

TEST_F(ReceiverNoticesTest, NoAddressOrNoServerIsRecordedAsMissing) {
    struct Case {
        const char* what;
        TPagerRecord contact;
        std::function<void()> settings;
        std::vector<std::string> want;
    };
    const std::string missing = kIndent + "E-mail address is missing.";
    // A missing server is the same action; the report tells it apart.
    const std::string noServer = missing;
    const Case cases[] = {
        {"both addresses empty",
         Contact(kNoticeEmail, "", "", 1, 1),
         [this] { MailSettings(config_, 25, false); },
         {missing}},
        {"no server in memory nor in the company file",
         Contact(kNoticeEmail, "a@example.com", "b@example.com"),
         [] {},
         {noServer, noServer}},
        {"no server in memory, a company file of a size no version wrote",
         Contact(kNoticeEmail, "a@example.com", ""),
         [this] {
             MailSettings(config_, 25, false);
             ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, true).ok());
             fs::resize_file(platform::DataPath(kCompanyFile), 1000);
             config_.SmtpServer = "";
         },
         {noServer}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        c.settings();
        StartNotices();
        SaveAccount(SaveContact(c.contact));
        Inject("1234 E\r");
        EXPECT_EQ(notices_->mailsInFlight(), 0);
        EXPECT_EQ(ActionTexts(0), c.want);
        const bool serverSaid = std::any_of(reports_.begin(), reports_.end(), [](const std::string& r) {
            return r.find("no outgoing server (SMTP) is set") != std::string::npos;
        });
        EXPECT_EQ(serverSaid, c.contact.Number.str() == "a@example.com");
    }
}

TEST_F(ReceiverNoticesTest, EachFailureLeavesItsActionAndATextWithoutThePassword) {
    test::ClosedPort closed;
    SmtpTestServer::Options refusing;
    refusing.refusePrefix = "nobody";
    SmtpTestServer refusingServer(refusing);
    SmtpTestServer::Options login;
    login.user = "korv";
    login.password = "another password";
    login.starttls = true;
    SmtpTestServer loginServer(login);
    // Login offered without any encryption: the password is not sent.
    login.starttls = false;
    SmtpTestServer plainLoginServer(login);
    ASSERT_TRUE(refusingServer.started() && loginServer.started() && plainLoginServer.started());

    struct Case {
        const char* what;
        int port;
        bool login;
        std::string address;
        std::string want;
        std::string reported;
        std::string ca;
    };
    const Case cases[] = {
        {"connection refused", closed.port(), false, "first@example.com", "Cannot connect to e-mail server.",
         "Cannot connect", ""},
        {"recipient refused", refusingServer.port(), false, "nobody@example.com", "Cannot send e-mail time out.",
         "refused", ""},
        {"login refused", loginServer.port(), true, "first@example.com", "Cannot send e-mail time out.",
         "refused the login", loginServer.certificate()},
        {"no encrypted login", plainLoginServer.port(), true, "first@example.com",
         "E-mail not sent: the server offers no encrypted login.", "offers no encrypted connection (STARTTLS)", ""},
        {"address not valid", refusingServer.port(), false, "first example.com", "Cannot send e-mail time out.",
         "is not valid", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        MailSettings(config_, c.port, c.login);
        caFile_ = c.ca;
        StartNotices();
        SaveAccount(SaveContact(Contact(kNoticeEmail, c.address)));
        Inject("1234 E\r");
        ASSERT_TRUE(PumpUntil([&] { return Actions(0).size() == 1; }, 20s));
        EXPECT_EQ(ActionTexts(0), std::vector<std::string>{kIndent + c.want});
        ASSERT_EQ(reports_.size(), 1u) << testing::PrintToString(reports_);
        EXPECT_NE(reports_[0].find("event 0 of 200603"), std::string::npos) << reports_[0];
        EXPECT_NE(reports_[0].find(c.reported), std::string::npos) << reports_[0];
        EXPECT_EQ(reports_[0].find(kPassword), std::string::npos) << reports_[0];
    }
    EXPECT_TRUE(plainLoginServer.Commands().empty()) << "no AUTH without encryption";
    EXPECT_TRUE(plainLoginServer.Messages().empty());
}

TEST_F(ReceiverNoticesTest, SilentServerTimesOutWhileOtherPortsAreAcknowledged) {
    test::SilentServer silent;
    MailSettings(config_, silent.port(), false);
    ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, true).ok());
    SaveAccount(SaveContact(Contact(kNoticeEmail, "first@example.com")));

    constexpr auto kTimeout = 5s; // longer than the acknowledgements take on a loaded machine
    ReceiverNoticesOptions o;
    o.connectTimeout = kTimeout;
    o.idleTimeout = kTimeout;
    notices_ = std::make_unique<ReceiverNotices>(std::move(o));
    std::array<TReceiverPortSetup, kReceiverPortCount> setups;
    for (auto& s : setups)
        DefaultPortSetup(s);
    setups[0].ReceiverModel = setups[1].ReceiverModel = 1;
    ASSERT_TRUE(WritePortSetups(setups).ok());
    ReceiverCoreOptions options;
    options.makeLine = hub_.Factory();
    core_ = std::make_unique<ReceiverCore>(nullptr, std::move(options));
    core_->SetNoticeHook(notices_.get());
    (void)core_->Start();
    ASSERT_TRUE(hub_.Line(1) && hub_.Line(2));
    const std::string stamp = "10:20  03/15  11 ";
    hub_.Line(1)->Receive("x\r");
    hub_.Line(2)->Receive("x\r");

    hub_.Line(1)->Receive(stamp + "1234 E\r");
    EXPECT_EQ(hub_.log, std::vector<std::string>{"COM1 wrote \x06"});
    EXPECT_EQ(notices_->mailsInFlight(), 1);
    ASSERT_TRUE(silent.WaitForConnection(20000)) << "the mail never reached the server";
    // While the mail waits for the server, the other port's frames are decoded and acknowledged:
    // before the mail has ended, which a port held by it would have waited for.
    for (int i = 0; i < 3; ++i) {
        hub_.Line(2)->Receive(stamp + "200" + std::to_string(i) + " E\r");
        ASSERT_EQ(hub_.log.back(), "COM2 wrote \x06") << i;
    }
    EXPECT_EQ(notices_->mailsInFlight(), 1);
    EXPECT_TRUE(Actions(0).empty()) << "the acknowledgements came after the mail";
    EXPECT_EQ(core_->counters(2).acknowledgements, 3);

    ASSERT_TRUE(PumpUntil([&] { return Actions(0).size() == 1; }, kTimeout + 20s));
    EXPECT_EQ(ActionTexts(0), std::vector<std::string>{kIndent + "Cannot send e-mail time out."});
    EXPECT_EQ(notices_->mailsInFlight(), 0);
    EXPECT_NE(Event(3).text.str().find("2002"), std::string::npos) << "the other port's events were stored meanwhile";
}

TEST_F(ReceiverNoticesTest, MailsNotSentWhenTheNoticesStopAreRecordedAsNotSent) {
    test::SilentServer silent;
    MailSettings(config_, silent.port(), false);
    StartNotices(30s);
    SaveAccount(SaveContact(Contact(kNoticeEmail, "first@example.com", "second@example.net")));
    Inject("1234 E\r1234 E\r");
    EXPECT_EQ(notices_->mailsInFlight(), 4);

    const auto start = std::chrono::steady_clock::now();
    notices_->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    const std::vector<std::string> notSent(2, kIndent + "Cannot send e-mail time out.");
    EXPECT_EQ(ActionTexts(0), notSent);
    EXPECT_EQ(ActionTexts(1), notSent);
    EXPECT_EQ(notices_->mailsInFlight(), 0);
    EXPECT_EQ(notices_->pendingRecords(), 0u);
}

TEST_F(ReceiverNoticesTest, PriorityFlagsDecideWhetherTheAccountsContactIsUsed) {
    struct Case {
        const char* what;
        uint8_t priority;
        uint8_t noticeFlag;
        std::string flags;
        bool queued;
    };
    const Case cases[] = {
        {"priority flag 0, code without notice flag", 3, 0, "000000000", false},
        {"priority flag 1, code without notice flag", 3, 0, "001000000", true},
        {"no priority flags, code with notice flag", 3, 1, "", true},
        {"priority 0 has no flag", 0, 0, "111111111", false},
        {"flags shorter than the priority", 5, 0, "1111", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        settings_.SmsModemPort = "COM3";
        config_.NoticePriorities = c.flags;
        StartNotices();
        SaveAccount(SaveContact(Contact(kNoticeSms, "5551234")), Code("E", "Burglary", c.priority, c.noticeFlag));
        Inject("1234 E\r");
        EXPECT_EQ(SmsQueue().size(), c.queued ? static_cast<size_t>(kSmsQueueRecordSize) : 0u);
    }

    // The event's own link gives way to the account's when the priority is flagged.
    Fresh();
    settings_.SmsModemPort = "COM3";
    StartNotices();
    const int32_t own = SaveContact(Contact(kNoticeSms, "5550001"));
    const int32_t accounts = SaveContact(Contact(kNoticeSms, "5550002"));
    SaveAccount(accounts, Code("E", "Burglary", 3, 0));
    Inject("1234 E\r"); // creates the period; no notice
    TClientRecord client;
    client.NoticeContact = accounts;
    TEventRecord event = Event(0);
    event.noticeOffset = own;
    struct LinkCase {
        std::string flags;
        int32_t accountLink;
        std::string telephone;
    };
    for (const LinkCase& l :
         {LinkCase{"001", accounts, "5550002"}, LinkCase{"000", accounts, "5550001"}, LinkCase{"001", -1, "5550001"}}) {
        config_.NoticePriorities = l.flags;
        client.NoticeContact = l.accountLink;
        fs::remove(platform::DataPath(std::string(kNoticesPeriod) + ".EVT/SMS.STK"));
        notices_->DispatchEventNotice(Context(), client, 0, event);
        const std::string queue = SmsQueue();
        ASSERT_EQ(queue.size(), static_cast<size_t>(kSmsQueueRecordSize)) << l.flags << " " << l.accountLink;
        EXPECT_EQ(codec::DecodeSmsQueueRecord(reinterpret_cast<const uint8_t*>(queue.data())).Telephone, l.telephone)
            << l.flags << " " << l.accountLink;
    }
}

// The bytes of one queue record, laid out field by field.
std::string SmsBytes(int32_t status, int32_t eventNumber, const std::string& telephone, const std::string& text,
                     const std::string& period) {
    auto i32 = [](int32_t v) {
        std::string b(4, '\0');
        for (int k = 0; k < 4; ++k)
            b[k] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
        return b;
    };
    auto str = [](const std::string& s, size_t capacity) {
        return std::string(1, static_cast<char>(s.size())) + s + std::string(capacity - s.size(), '\0');
    };
    return i32(status) + i32(eventNumber) + str(telephone, 60) + str(text, 110) + str(period, 10);
}

TEST(SmsQueueRecord, EncodingOutputAndRoundTrip) {
    TSmsQueueRecord r;
    r.EventNumber = 0x01020304;
    r.Telephone = "9,5551234";
    r.Text = "1234    E > Burglary";
    r.Period = "200603";
    uint8_t bytes[kSmsQueueRecordSize];
    codec::EncodeSmsQueueRecord(r, bytes);
    const std::string want = SmsBytes(-1, 0x01020304, "9,5551234", "1234    E > Burglary", "200603");
    ASSERT_EQ(want.size(), static_cast<size_t>(kSmsQueueRecordSize));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), want);
    EXPECT_EQ(codec::DecodeSmsQueueRecord(bytes), r);

    // Full fields, and a length byte above the capacity read clamped.
    r.Status = INT32_MIN;
    r.EventNumber = INT32_MAX;
    r.Telephone = std::string(60, '7');
    r.Text = std::string(110, 'x');
    r.Period = "2147483647";
    codec::EncodeSmsQueueRecord(r, bytes);
    EXPECT_EQ(codec::DecodeSmsQueueRecord(bytes), r);
    bytes[codec::kSmsPeriod] = 200;
    EXPECT_EQ(codec::DecodeSmsQueueRecord(bytes).Period.view(), "2147483647");
}

TEST_F(ReceiverNoticesTest, SmsOfAMarchEventIsAppendedToThatMonthsQueue) {
    settings_.SmsModemPort = "COM3";
    config_.DialPrefix = "9,";
    StartNotices();
    SaveAccount(SaveContact(Contact(kNoticeSms, "5551234")));
    // The receiver's bytes after the code reach the event text, but its control bytes: they reach
    // neither the stored event nor the SMS.
    Inject("1234 E\r1234 E \x01Zone\x1F 4\x7F\r");
    const std::string first = SmsBytes(-1, 0, "9,5551234", "1234       E > Burglary", "200603");
    const std::string second = SmsBytes(-1, 1, "9,5551234", "1234       E > BurglaryZone 4", "200603");
    EXPECT_EQ(Event(1).text, "      E > BurglaryZone 4");
    EXPECT_EQ(SmsQueue(), first + second);

    // Without this computer's SMS port, or without a number, nothing is queued.
    const int32_t noNumber = SaveContact(Contact(kNoticeSms, ""));
    auto client = std::make_unique<TClientRecord>();
    client->NoticeContact = noNumber;
    TEventRecord event = Event(0);
    event.noticeOffset = noNumber;
    notices_->DispatchEventNotice(Context(), *client, 0, event);
    settings_.SmsModemPort = "";
    Inject("1234 E\r");
    EXPECT_EQ(SmsQueue(), first + second);
    EXPECT_TRUE(reports_.empty()) << testing::PrintToString(reports_);
}

TEST_F(ReceiverNoticesTest, BusyQueueFileIsWrittenOnceFree) {
    settings_.SmsModemPort = "COM3";
    StartNotices();
    SaveAccount(SaveContact(Contact(kNoticeSms, "5551234")));
    Inject("1234 E\r");
    const std::string path = platform::DataPath(std::string(kNoticesPeriod) + ".EVT/SMS.STK");
    {
        // Another program holds the queue for update.
        platform::FileHandle held;
        ASSERT_TRUE(
            platform::TryOpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, false, &held) == 0);
        Inject("1234 E\r");
        EXPECT_EQ(notices_->pendingRecords(), 1u);
        EXPECT_EQ(SmsQueue().size(), static_cast<size_t>(kSmsQueueRecordSize));
    }
    ASSERT_TRUE(PumpUntil([&] { return notices_->pendingRecords() == 0; }, 5s));
    const std::string queue = SmsQueue();
    ASSERT_EQ(queue.size(), 2u * kSmsQueueRecordSize);
    EXPECT_EQ(
        codec::DecodeSmsQueueRecord(reinterpret_cast<const uint8_t*>(queue.data()) + kSmsQueueRecordSize).EventNumber,
        1);
    ASSERT_EQ(reports_.size(), 2u) << testing::PrintToString(reports_);
    EXPECT_NE(reports_[0].find("kept"), std::string::npos) << reports_[0];
}

// kvreceive run from a program folder of its own, beside a stand-in pager sender that writes its
// working folder and arguments (one a line) to kvpager.args.
TEST_F(ReceiverNoticesTest, KvreceiveStartsThePagerSenderWithAnArgumentList) {
    const std::string bin = test::MakeTempDir("korv-bin");
    fs::copy_file(test::ToolPath("kvreceive"), bin + "/kvreceive");
    {
        std::ofstream(bin + "/kvpager") << "#!/bin/sh\n"
                                           "out=\"$(dirname \"$0\")/kvpager.args\"\n"
                                           "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\"\n"
                                           "mv \"$out.part\" \"$out\"\n";
    }
    chmod((bin + "/kvpager").c_str(), 0755);

    SaveContact(Contact(kNoticeSms, "5550001"));
    const int32_t pager = SaveContact(Contact(kNoticeAlphaPager, "5550002", "77"));
    ASSERT_EQ(pager, kPagerRecordSize);
    SaveAccount(pager, Code("E", "Door 3\x07; rm -rf / \"open\"", 3, 1));
    test::PtyPeer line;
    ASSERT_TRUE(line.Open());
    fs::create_directories(root_ + "/station");
    std::ofstream(root_ + "/station/portmap.txt") << "COM1=" << line.slavePath() << "\n";
    std::array<TReceiverPortSetup, kReceiverPortCount> setups;
    for (auto& s : setups)
        DefaultPortSetup(s);
    setups[0].ReceiverModel = 1;
    ASSERT_TRUE(WritePortSetups(setups).ok());

    test::ChildProgram receiver;
    ASSERT_TRUE(receiver.Start(bin + "/kvreceive", {"--data-root", root_, "--now", "2006-03-15T10:20:30",
                                                    "--until-closed", "--seconds", "20"}));
    auto opened = receiver.ReadLine(10000);
    ASSERT_TRUE(opened.has_value()) << receiver.err();
    EXPECT_EQ(opened->rfind("COM1 open", 0), 0u) << *opened;
    ASSERT_TRUE(line.Write("x\r10:20  03/15  11 1234 E\r"));
    EXPECT_EQ(line.Read(1, 5000), "\x06");

    const std::string args = bin + "/kvpager.args";
    for (int i = 0; i < 500 && !fs::exists(args); ++i)
        std::this_thread::sleep_for(10ms);
    std::vector<std::string> lines;
    std::ifstream in(args);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    EXPECT_EQ(lines,
              (std::vector<std::string>{fs::canonical(root_).string(), "158", "______E_>_Door_3;_rm_-rf_/_\"open\""}));

    line.CloseMaster();
    EXPECT_EQ(receiver.Finish(20000), 0) << receiver.err();
    EXPECT_EQ(receiver.err(), "");
    test::RemoveTree(bin);
}

// Notices kept in the outbox when the notices stop with e-mails not sent (a silent server) go at
// the next start, once; those settled before do not go again.
TEST_F(ReceiverNoticesTest, NoticesNotSentWhenTheyStopGoAtTheNextStartOnce) {
    SmtpTestServer server;
    ASSERT_TRUE(server.started());
    test::SilentServer silent;
    MailSettings(config_, silent.port(), false);
    ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, true).ok());
    StartNotices(30s);
    ASSERT_TRUE(notices_->Start().ok());
    SaveAccount(SaveContact(Contact(kNoticeEmail, "first@example.com", "second@example.net")));
    Inject("1234 E\r");
    EXPECT_EQ(notices_->mailsInFlight(), 2);
    notices_->Stop();
    EXPECT_TRUE(ActionTexts(0).empty()) << "not recorded as not sent: they wait for the next start";

    // The server answers now.
    MailSettings(config_, server.port(), false);
    ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, true).ok());
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the next start" : "the one after");
        StartNotices();
        ASSERT_TRUE(notices_->Start().ok());
        ASSERT_TRUE(PumpUntil([&] { return notices_->mailsInFlight() == 0 && notices_->pendingRecords() == 0; }, 20s));
        EXPECT_EQ(server.Messages().size(), 2u);
        EXPECT_EQ(ActionTexts(0), (std::vector<std::string>{kIndent + "E-mail has been sent to: first@example.com",
                                                            kIndent + "E-mail has been sent to: second@example.net"}));
        notices_->Stop();
    }
}

// kvreceive killed after it acknowledged three frames whose events send an e-mail, an SMS record and
// a page, at each step from the events' write to the notices' records: once started again, each has
// gone exactly once.
TEST_F(ReceiverNoticesTest, KvreceiveKilledAfterTheAcknowledgementSendsEachNoticeOnce) {
    SmtpTestServer server;
    ASSERT_TRUE(server.started());
    MailSettings(config_, server.port(), false);
    config_.AutoLateCheck = 0;
    ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, true).ok());
    settings_.SmsModemPort = "COM9";
    ASSERT_TRUE(WriteStationSettings(settings_).ok());
    const std::string bin = test::MakeTempDir("korv-bin");
    fs::copy_file(test::ToolPath("kvreceive"), bin + "/kvreceive");
    fs::copy_file(KORV_KVPAGER, bin + "/kvpager");
    const std::string pages = root_ + "/pages.txt";
    setenv("KORV_PAGER_BACKEND", ("record:" + pages).c_str(), 1);

    const std::pair<const char*, TPagerRecord> contacts[] = {
        {"1201", Contact(kNoticeEmail, "ops@example.com", "", 1, 0)},
        {"1202", Contact(kNoticeSms, "5550001")},
        {"1203", Contact(kNoticeAlphaPager, "5550002", "77")},
    };
    for (const auto& [account, contact] : contacts) {
        auto client = std::make_unique<TClientRecord>();
        client->Account = account;
        client->ClientName = "ACME STORES";
        client->NoticeContact = SaveContact(contact);
        test::SaveTables(*client, {{0, {Code("E", "Burglary", 3, 1)}}});
        ASSERT_GE(test::SaveClientNumber(*client), 0);
    }
    auto ReadText = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto smsRecords = [&] {
        const std::string queue = SmsQueue();
        return static_cast<int>(queue.size() / kSmsQueueRecordSize);
    };
    auto pageLines = [&] { return PageLines(pages); };
    auto events = [&] {
        int n = 0;
        TEventRecord e;
        for (int32_t i = 0; ReadEvent(kNoticesPeriod, e, i); ++i)
            n += e.account.str() != "0" ? 1 : 0;
        return n;
    };
    std::array<TReceiverPortSetup, kReceiverPortCount> setups;
    for (auto& s : setups)
        DefaultPortSetup(s);
    setups[0].ReceiverModel = 1;
    ASSERT_TRUE(WritePortSetups(setups).ok());
    auto start = [&](std::vector<std::string> extra) {
        auto receiver = std::make_unique<test::ChildProgram>();
        std::vector<std::string> args{"--data-root", root_, "--now", "2006-03-15T10:20:30"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_TRUE(receiver->Start(bin + "/kvreceive", args));
        return receiver;
    };

    // The points after the acknowledgement: the batch's events written, the entries pushed, the
    // notices of the first and of the second event recorded in the outbox, the SMS record written.
    // (Killed once the server took an e-mail, the next start sends it again with the same
    // Message-ID: NoticesKilledAtEachStepGoOnceAtTheNextStart.)
    const char* const points[] = {"event.before-write", "intake.before-push", "stack.written",
                                  "notices.recorded:1", "notices.recorded:2", "notice.record-written"};
    int row = 0;
    for (const char* point : points) {
        SCOPED_TRACE(std::string("killed at ") + point);
        ++row;
        test::PtyPeer line;
        ASSERT_TRUE(line.Open());
        std::ofstream(root_ + "/station/portmap.txt") << "COM1=" << line.slavePath() << "\n";
        auto receiver = start({"--kill-at", point, "--traffic"});
        // The next line that begins with `prefix` (the traffic's lines come between), within 10 s.
        auto lineWith = [&](const std::string& prefix) {
            for (auto said = receiver->ReadLine(10000); said; said = receiver->ReadLine(10000)) {
                if (said->rfind(prefix, 0) == 0)
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(lineWith("COM1 open")) << receiver->err();
        // The first frame only synchronises: the frames go once it has been read.
        ASSERT_TRUE(line.Write("x\r"));
        ASSERT_TRUE(lineWith("COM1 | x")) << receiver->err();
        ASSERT_TRUE(line.Write("10:20  03/15  11 1201 E\r10:20  03/15  11 1202 E\r10:20  03/15  11 1203 E\r"));
        ASSERT_EQ(line.Read(1, 5000), "\x06");
        // Nothing else ends it: it runs until told to stop.
        const auto ended = std::chrono::steady_clock::now() + 30s;
        while (receiver->Signal(0) && std::chrono::steady_clock::now() < ended)
            receiver->Pump(50);
        ASSERT_FALSE(receiver->Signal(0)) << "not killed at its point: " << receiver->err();
        receiver->Finish(10000);

        auto again = start({"--seconds", "4"});
        EXPECT_EQ(again->Finish(30000), 0) << again->err();
        EXPECT_EQ(events(), 3 * row) << "each frame stored once";
        const auto sent = std::chrono::steady_clock::now() + 10s;
        while (static_cast<int>(server.Messages().size()) < row && std::chrono::steady_clock::now() < sent)
            std::this_thread::sleep_for(50ms);
        EXPECT_EQ(static_cast<int>(server.Messages().size()), row) << "the e-mail, once";
        EXPECT_EQ(smsRecords(), row) << "the SMS record, once";
        // The pager sender settles the page itself as it pages: started again after the kill, or
        // twice, it pages once.
        for (int i = 0; i < 50 && pageLines() < row; ++i)
            std::this_thread::sleep_for(100ms);
        EXPECT_EQ(pageLines(), row) << "the page, once: " << again->err() << "\n" << ReadText(pages);
    }
    unsetenv("KORV_PAGER_BACKEND");
    test::RemoveTree(bin);
}

// The notices of one batch (account 1234: an e-mail contact with two addresses; account 1202: an SMS)
// in a program killed at each step: between the events' outbox records, once the server took an
// e-mail and before it was settled, after a record was written and before it was settled, and in the
// outbox's compaction. Started again, with the batch's lines still in the journal (their events
// handed to the notices as the intake does), every notice has gone once: each address has its
// e-mail, once, or a second time with the Message-ID and Date of the first; each action is on the
// event once, two of one text included; the SMS is queued once.
TEST_F(ReceiverNoticesTest, NoticesKilledAtEachStepGoOnceAtTheNextStart) {
    SmtpTestServer server;
    ASSERT_TRUE(server.started());
    struct Case {
        const char* point;
        int pass;
        bool noServer = false;       // both e-mails are "address missing": two actions of one text
        bool compact = false;        // the outbox is compacted as soon as nothing waits
        const char* again = nullptr; // the address whose e-mail the server took before the kill
    };
    const Case cases[] = {
        {"notices.recorded", 1},
        {"notices.recorded", 2},
        {"notice.email-accepted", 1, false, false, "first@example.com"},
        {"notice.email-accepted", 2, false, false, "second@example.net"},
        {"notice.record-written", 1}, // the SMS
        {"notice.record-written", 2}, // the first e-mail's action
        {"notice.record-written", 3},
        {"notice.record-written", 1, true},
        {"notice.record-written", 2, true},
        {"outbox.compact-written", 1, false, true},
        {"outbox.compact-renamed", 1, false, true},
    };
    const std::string sentFirst = kIndent + "E-mail has been sent to: first@example.com";
    const std::string sentSecond = kIndent + "E-mail has been sent to: second@example.net";
    const std::string missing = kIndent + "E-mail address is missing.";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " pass " + std::to_string(c.pass) + (c.noServer ? ", no server" : ""));
        Fresh();
        if (!c.noServer) {
            MailSettings(config_, server.port(), false);
            ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, true).ok());
        }
        settings_.SmsModemPort = "COM9";
        SaveAccount(SaveContact(Contact(kNoticeEmail, "first@example.com", "second@example.net", 1, 0)));
        auto sms = std::make_unique<TClientRecord>();
        sms->Account = "1202";
        sms->ClientName = "CORNER SHOP";
        sms->NoticeContact = SaveContact(Contact(kNoticeSms, "5550001"));
        test::SaveTables(*sms, {{0, {Code("E", "Burglary", 3, 1)}}});
        ASSERT_GE(test::SaveClientNumber(*sms), 0);
        const size_t before = server.Messages().size();

        compactBytes_ = c.compact ? 1 : NoticeOutbox::kDefaultCompactBytes;
        const pid_t child = test::ForkChild([&] {
            platform::ArmKillPoint(c.point, c.pass);
            StartNotices();
            if (!notices_->Start().ok())
                return 2;
            Inject("1234 E\r1202 E\r");
            if (!PumpUntil([&] { return notices_->mailsInFlight() == 0 && notices_->pendingRecords() == 0; }, 20s))
                return 3;
            notices_->Stop();
            return 0;
        });
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed at its point: " << status;

        compactBytes_ = NoticeOutbox::kDefaultCompactBytes;
        StartNotices();
        ASSERT_TRUE(notices_->Start().ok());
        for (int32_t n : {0, 1})
            notices_->EventStoredBefore(Context(), Event(n));
        ASSERT_TRUE(PumpUntil([&] { return notices_->mailsInFlight() == 0 && notices_->pendingRecords() == 0; }, 20s));
        notices_->Stop();

        const auto all = server.Messages();
        const std::vector<QJsonObject> msgs(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        for (const char* address : {"first@example.com", "second@example.net"}) {
            std::vector<QJsonObject> mine;
            std::copy_if(msgs.begin(), msgs.end(), std::back_inserter(mine),
                         [&](const QJsonObject& m) { return Header(m, "To") == address; });
            const size_t want = c.noServer ? 0 : (c.again && std::string(c.again) == address ? 2 : 1);
            ASSERT_EQ(mine.size(), want) << address;
            for (const QJsonObject& m : mine) {
                EXPECT_EQ(Header(m, "Message-ID"), Header(mine[0], "Message-ID")) << address;
                EXPECT_EQ(Header(m, "Date"), Header(mine[0], "Date")) << address;
            }
        }
        if (msgs.size() == 2) {
            EXPECT_NE(Header(msgs[0], "Message-ID"), Header(msgs[1], "Message-ID"));
        }
        auto actions = ActionTexts(0);
        std::sort(actions.begin(), actions.end());
        const std::vector<std::string> want =
            c.noServer ? std::vector<std::string>{missing, missing} : std::vector<std::string>{sentFirst, sentSecond};
        EXPECT_EQ(actions, want);
        EXPECT_TRUE(ActionTexts(1).empty());
        EXPECT_EQ(SmsQueue().size(), static_cast<size_t>(kSmsQueueRecordSize)) << "the SMS, once";
    }
}

// A pager sender that dies while the notices run: before it took its outbox entry, once it took it
// (its page not gone yet), and once its page went and was settled. The running notices start a
// sender that died before its page went again; each page goes once, without a restart, and the
// outbox holds no page to send. A sender that dies every time is started a few times only, and its
// page goes at the next start, once.
TEST_F(ReceiverNoticesTest, APageWhoseSenderDiedGoesOnceWhileTheNoticesRun) {
    struct Case {
        const char* point;
        bool startedAgain;
        bool diesEveryTime = false;
    };
    const Case cases[] = {
        {"pager.started", true},
        {"pager.entry-taken", true},
        {"pager.settled", false},
        {"pager.entry-taken", true, true},
    };
    const std::string againReport = "ended without settling its page: started again";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.point) + (c.diesEveryTime ? ", every time" : ""));
        Fresh();
        const std::string pages = root_ + "/pages.txt";
        setenv("KORV_PAGER_BACKEND", ("record:" + pages).c_str(), 1);
        auto pageLines = [&] { return PageLines(pages); };
        auto told = [&] {
            std::string all;
            for (const std::string& r : reports_)
                all += r + "\n";
            return all;
        };
        auto said = [&](const std::string& text) {
            return std::count_if(reports_.begin(), reports_.end(),
                                 [&](const std::string& r) { return r.find(text) != std::string::npos; });
        };
        pagerProgram_ = KORV_KVPAGER;
        StartNotices();
        ASSERT_TRUE(notices_->Start().ok());
        SaveAccount(SaveContact(Contact(kNoticeAlphaPager, "5550002", "77")));
        setenv(platform::kKillAtVariable, c.point, 1);
        Inject("1234 E\r");
        // The senders started from now on run to their end, unless every one is to die.
        if (!c.diesEveryTime)
            unsetenv(platform::kKillAtVariable);
        ASSERT_TRUE(PumpUntil([&] { return notices_->pagesWatched() == 0; }, 120s)) << told();
        unsetenv(platform::kKillAtVariable);
        EXPECT_EQ(said(againReport), c.diesEveryTime ? kPageSenderStarts - 1 : c.startedAgain ? 1 : 0) << told();
        if (c.diesEveryTime) {
            EXPECT_EQ(said("times without settling its page"), 1) << told();
            EXPECT_EQ(pageLines(), 0);
            notices_->Stop();
            StartNotices();
            ASSERT_TRUE(notices_->Start().ok());
            ASSERT_TRUE(PumpUntil([&] { return notices_->pagesWatched() == 0; }, 120s)) << told();
        }
        EXPECT_EQ(pageLines(), 1) << "the page, once";
        notices_->Stop();
        notices_.reset();
        NoticeOutbox outbox;
        ASSERT_TRUE(outbox.Open(root_ + "/station/" + kNoticeOutboxFileName).ok());
        EXPECT_TRUE(outbox.Unsettled().empty()) << "no page left to send";
        EXPECT_EQ(pageLines(), 1) << "the page, once";
        unsetenv("KORV_PAGER_BACKEND");
    }
}

// A sync of the outbox that fails keeps the batch's lines in the receive journal and is told; the
// next batch, synced, lets its lines go.
TEST_F(ReceiverNoticesTest, AFailedSyncOfTheOutboxKeepsTheLinesInTheJournal) {
    settings_.SmsModemPort = "COM9";
    SaveAccount(SaveContact(Contact(kNoticeSms, "5550001")));
    StartNotices();
    ASSERT_TRUE(notices_->Start().ok());
    NoticeOutbox::SetSyncHookForTests([](int) { return EIO; });
    EXPECT_EQ(Inject("1234 E\r1234 E\r"), (std::vector<LineFate>{LineFate::ListsLater, LineFate::ListsLater}));
    EXPECT_TRUE(std::any_of(reports_.begin(), reports_.end(), [](const std::string& r) {
        return r.find("stay in the receive journal") != std::string::npos;
    })) << testing::PrintToString(reports_);
    NoticeOutbox::SetSyncHookForTests({});
    EXPECT_EQ(Inject("1234 E\r"), (std::vector<LineFate>{LineFate::Stored}));
}

// An outbox whose records stand alone and carry no time, as a station may hold one: its e-mail goes
// at the start, once, with the Message-ID of its entry (its time written first), and is settled.
TEST_F(ReceiverNoticesTest, AnEmailOfAnOutboxWithoutGroupsGoesOnce) {
    SmtpTestServer server;
    ASSERT_TRUE(server.started());
    MailSettings(config_, server.port(), false);
    ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, true).ok());
    SaveAccount(-1); // stored without a notice
    StartNotices();
    Inject("1234 E\r");
    ASSERT_EQ(Event(0).account, "1234");

    TOutboxNotice mail;
    mail.what = 'E';
    mail.withMessage = true;
    mail.id = 7;
    mail.period = std::string(kNoticesPeriod);
    mail.eventNumber = 0;
    mail.time = kTime;
    mail.text = "first@example.com";
    std::string record(kNoticeOutboxRecordSize, '\0');
    codec::EncodeOutboxRecord('Q', mail, reinterpret_cast<uint8_t*>(record.data()));
    const std::string path = root_ + "/station/" + kNoticeOutboxFileName;
    fs::create_directories(root_ + "/station");
    std::ofstream(path, std::ios::binary) << record;

    StartNotices();
    ASSERT_TRUE(notices_->Start().ok());
    ASSERT_TRUE(PumpUntil([&] { return notices_->mailsInFlight() == 0 && notices_->pendingRecords() == 0; }, 20s));
    notices_->Stop();
    const auto msgs = server.Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(Header(msgs[0], "To"), "first@example.com");
    EXPECT_NE(Header(msgs[0], "Message-ID").find(".200603.0.8@example.com>"), std::string::npos)
        << Header(msgs[0], "Message-ID") << ": the entry its time was written with";
    EXPECT_EQ(ActionTexts(0), std::vector<std::string>{kIndent + "E-mail has been sent to: first@example.com"});
    notices_.reset(); // lets go of the outbox
    NoticeOutbox outbox;
    ASSERT_TRUE(outbox.Open(path).ok());
    EXPECT_TRUE(outbox.Unsettled().empty());
}

} // namespace
} // namespace korv
