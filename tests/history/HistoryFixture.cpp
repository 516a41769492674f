/*
 * Fills a test station's data files and runs reports over them. StoreEvent writes one event
 * through the store and returns the number that AddActionTo needs; it looks the account up, so
 * accounts are added first. WriteBulkMonth goes round the store and encodes a month's files in
 * memory. RunReport gathers session, company configuration and texts, prints the report to a file
 * and returns its bytes, which a test compares with ExpectedReport or splits with ReportLines.
 */
#include "tests/history/HistoryFixture.h"
#include "tests/util/ReportFiles.h"

#include "platform/Paths.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Installers.h"
#include "store/base/SortedLists.h"
#include "store/config/Config.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace korv::test {

void HistoryFixture::SetUp() {
    StationFixture::SetUp();
    clock_.Set(platform::LocalDateTime{2006, 4, 10, 10, 0, 0, 0, 1});
    // The configuration has to be on disk before a report runs, because RunReport reads it back
    // from the company file.
    TCompanyConfig config;
    config.InstallationName = "Northwind Central";
    WriteConfig(config);
}

int32_t HistoryFixture::AddAccount(const std::string& account, const std::string& name, const std::string& accounting,
                                   int16_t installer) {
    TClientRecord r;
    ClearClient(r);
    r.Account = account;
    r.ClientName = name;
    r.AccountingNumber = accounting;
    r.ClientInstaller = installer;
    const int32_t recno = SaveClientNumber(r);
    EXPECT_GE(recno, 0) << account;
    return recno;
}

int32_t HistoryFixture::StoreEvent(const FixtureEvent& s) {
    TEventRecord e;
    ClearEvent(e);
    e.account = s.account;
    e.text = s.text;
    e.type = s.type;
    e.priority = s.priority;
    e.partition = s.partition;
    e.date = TDateRec{static_cast<uint16_t>(s.year), static_cast<uint16_t>(s.month), static_cast<uint16_t>(s.day),
                      static_cast<uint16_t>(DayOfWeek(s.year, s.month, s.day))};
    e.time = TTimeRec{static_cast<uint16_t>(s.hour), static_cast<uint16_t>(s.minute), 0, 0};
    // 0 is a delay mark, 255 means no mark.
    e.followUpMark = s.delayMark ? 0 : 255;
    e.ticketKind = s.ticket;
    e.dialled = s.emergencyDialled ? 1 : 0;
    // Negative when the account has no record; the event is then still written, but no activity is
    // marked, since that goes by record number.
    e.clientRecord = FindClientRecord(s.account);
    TCommentBlock comment;
    ClearComment(comment);
    // Lines past the block's capacity are dropped, and those not given stay cleared.
    for (size_t i = 0; i < s.comment.size() && i < comment.lines.size(); ++i)
        comment.lines[i] = s.comment[i];
    int32_t number = -1;
    EXPECT_TRUE(WriteEvent(e, comment, s.account, number).ok());
    if (e.clientRecord >= 0) {
        EXPECT_TRUE(SetAccountActivity(e.clientRecord, MakePeriodName(e.date), 1).ok());
    }
    return number;
}

// Event numbers start again at 0 in each month, so the period and the number together name the
// event. When the ASSERT fails it leaves only this helper; the calling test goes on.
void HistoryFixture::AddActionTo(const std::string& period, int32_t eventNumber, const std::string& account, int hour,
                                 int minute, int16_t op, const std::string& text, const std::string& comment) {
    TActionRecord a;
    ClearAction(a);
    a.account = account;
    a.eventNumber = eventNumber;
    a.operatorNumber = op;
    a.text = text;
    a.comment = comment;
    a.time = TTimeRec{static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), 0, 0};
    ASSERT_TRUE(AddAction(a, period).ok());
}

void HistoryFixture::BuildThreeMonths() {
    // The installer is written before the accounts that refer to it by its number 0; account 99
    // keeps the default of -1.
    TInstallerRecord installer;
    ClearInstaller(installer);
    installer.InstallerNumber = 0;
    installer.InstallerName = "Alarmtech Installations";
    ASSERT_TRUE(WriteInstaller(installer, false).ok());
    AddAccount("99", "Corner Pharmacy", "AC099");
    AddAccount("101", "Dupont Bakery", "AC101", 0);
    AddAccount("102", "Lemieux Garage", "AC102", 0);

    // Event numbers follow the order of the calls within a month, so moving a call changes the
    // numbers that the described station and its actions rely on.
    FixtureEvent burglary{
        "101", 2006, 1, 5, 8, 15, "    130 > Burglary zone 3", kEventNone, 1, 0, {"Police sent", "", "Owner on site"}};
    const int32_t first = StoreEvent(burglary);
    AddActionTo("200601", first, "101", 9, 0, 1, "Called owner", "no answer");
    AddActionTo("200601", first, "101", 9, 5, 2, "Called police", "unit 12");
    StoreEvent({"102", 2006, 1, 5, 9, 30, "    401 > Opening {user 3}", kEventOpening, 0, 1});
    StoreEvent({"101", 2006, 1, 5, 17, 45, "    402 > Closing", kEventClosing, 0, 0});
    StoreEvent({"99", 2006, 1, 20, 11, 0, "     99 > Test", kEventTestSignal, 0, 0});
    FixtureEvent again{"101", 2006, 1, 21, 12, 0, "    130 > Burglary zone 3", kEventNone, 1, 1};
    again.delayMark = true;
    StoreEvent(again);

    const int32_t fire = StoreEvent({"101", 2006, 2, 2, 10, 0, "    150 > Fire", kEventNone, 1, 2});
    AddActionTo("200602", fire, "101", 10, 2, 1, "Called fire dept", "");
    StoreEvent({"102", 2006, 2, 14, 23, 10, "    402 > Closing", kEventClosing, 0, 1});

    StoreEvent({"101", 2006, 3, 1, 7, 0, "    401 > Opening", kEventOpening, 0, 0});
    StoreEvent({"102", 2006, 3, 3, 6, 30, "    401 > Opening", kEventOpening, 0, 1});
}

void HistoryFixture::WriteBulkMonth(int year, int month, const std::string& account, int count) {
    WriteBulkMonth(
        year, month, [&](int) { return account; }, count);
}

// Works on whole files in memory: record n of either file starts at n times its record size, in a
// buffer filled with zeros. Unlike StoreEvent, it marks no account activity.
void HistoryFixture::WriteBulkMonth(int year, int month, const std::function<std::string(int)>& accountOf, int count) {
    const std::string period =
        MakePeriodName(TDateRec{static_cast<uint16_t>(year), static_cast<uint16_t>(month), 1, 0});
    std::string events(static_cast<size_t>(count) * kEventRecordSize, '\0');
    std::string index(static_cast<size_t>(count) * kEventIndexRecordSize, '\0');
    for (int n = 0; n < count; ++n) {
        // Spread in order over the first 28 days.
        const int64_t at = int64_t{n} * 28 * 86400 / count;
        // The offset in seconds is worked out in 64 bits, since n * 28 * 86400 passes the 32-bit
        // limit from n = 888. With 12288 events the step is 196.875 seconds: event 1 falls on day
        // 1 at 00:03:16 and the last, 12287, on day 28 at 23:56:43.
        const int day = 1 + static_cast<int>(at / 86400);
        const int second = static_cast<int>(at % 86400);
        const std::string account = accountOf(n);
        TEventRecord e;
        ClearEvent(e);
        e.account = account;
        e.text = "    130 > Burglary " + std::to_string(n);
        e.priority = 1;
        e.eventNumber = n;
        e.date = TDateRec{static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day),
                          static_cast<uint16_t>(DayOfWeek(year, month, day))};
        e.time = TTimeRec{static_cast<uint16_t>(second / 3600), static_cast<uint16_t>(second / 60 % 60),
                          static_cast<uint16_t>(second % 60), 0};
        codec::EncodeEvent(e, reinterpret_cast<uint8_t*>(events.data()) + static_cast<size_t>(n) * kEventRecordSize);
        // The index holds just the account; the capacity is one less than the record, which leaves
        // room for the length byte.
        codec::PutShortString(reinterpret_cast<uint8_t*>(index.data()) + static_cast<size_t>(n) * kEventIndexRecordSize,
                              kEventIndexRecordSize - 1, account);
    }
    // Folder first, then the two files, and the period is listed last, once there is something to
    // find under it.
    std::filesystem::create_directories(platform::DataPath(PeriodFolderName(period)));
    WriteDataFile(period + ".EVT/EVENT.MDC", events);
    WriteDataFile(period + ".EVT/EVENT.MDX", index);
    ASSERT_TRUE(SortedListInsert(kPeriodIndexFile, period).ok());
}

THistoryRequest HistoryFixture::ThreeMonths(THistoryKind kind) {
    THistoryRequest r;
    r.kind = kind;
    r.beginDate = TDateRec{2006, 1, 1, 0};
    r.endDate = TDateRec{2006, 3, 31, 5};
    r.beginTime = 0;
    r.endTime = 2359;
    // Accounts compare by length first, so 0 to 102 takes in 99.
    r.startAccount = "0";
    r.endAccount = "102";
    return r;
}

std::string HistoryFixture::RunReport(const THistoryRequest& request, THistoryStats* stats, const Session* session) {
    ReportContext context;
    return RunReport(request, context, stats, session);
}

std::string HistoryFixture::RunReport(const THistoryRequest& request, ReportContext& context, THistoryStats* stats,
                                      const Session* session) {
    THistoryEnvironment env;
    env.session = session ? session : &session_;
    const TCompanyConfig config = [] {
        TCompanyConfig c;
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(ReadCompanyConfig(kCompanyFile, &c).ok());
        return c;
    }();
    env.config = &config;
    // The environment holds a plain pointer, so this shared one has to live until the report is
    // done.
    const auto texts = CurrentLangue();
    env.texts = texts.get();
    std::string path;
    const Status s = PrintEventHistory(request, env, context, &path, stats);
    EXPECT_TRUE(s.ok()) << s.ToString();
    // Binary, so the line ends arrive as written and the bytes can be compared exactly.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> HistoryFixture::ReportLines(const std::string& rtf) {
    return ReportFileLines(rtf);
}

std::string HistoryFixture::ExpectedReport(const std::string& goldenName) {
    return ReportFileFromText(std::string(KORV_HISTORY_GOLDEN_DIR) + "/" + goldenName);
}

} // namespace korv::test
