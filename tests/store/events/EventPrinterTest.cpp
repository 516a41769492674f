// The event printer's logic: event lines, the shared spool and its 85-line pages, the service
// ticket's lines and the conditions under which nothing is printed. Pages go to a recording output.
#include "store/events/EventPrinter.h"
#include "store/accounts/Cities.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Security.h"
#include "store/config/StationSettings.h"
#include "store/text/LangueTable.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

namespace korv {
namespace {

// Exercises the event printer against a temporary data directory and an in-memory output, so each
// check reads either the captured pages or the raw spool file. Events enter through
// SpoolEventLine, wait in slots of the spool file, and leave as one 85-line page; service tickets
// skip the spool and are built and handed over in one call. The fixture's TPrinting ties output,
// settings and cancel flag together, and tests steer the printer by changing those members between
// calls. The helper here stamps every event with the same date and time, so events differ just by
// account and text.
TEventRecord Event(const std::string& account, const std::string& text) {
    TEventRecord e;
    ClearEvent(e);
    e.account = account;
    e.text = text;
    e.date = {2006, 12, 31, 0};
    e.time = {23, 59, 7, 0};
    return e;
}

// Keeps the pages and whether the spool was held while each was handed over; refuses them while
// `refuse` is set, as an output with no such printer does.
class RecordingOutput final : public PrinterOutput {
public:
    Status PrintPage(TPrintPage page) override {
        TRecordFile f;
        // Tries to open the spool once, without waiting: a result of 0 means nobody held it during
        // the hand-over. With retry on, the probe would wait for a file that the caller itself is
        // holding.
        spoolFreeAtPrint.push_back(TryOpenRecordFileWrite(f, kEventDumpFile, kEventDumpSize, false /*retry*/) == 0);
        if (f.IsOpen())
            (void)CloseRecordFile(f);
        // Checked after the probe and before the move, so a refused hand-over still leaves an
        // entry in spoolFreeAtPrint but adds nothing to pages.
        if (refuse)
            return Status::NotFound("no printer at that position");
        pages.push_back(std::move(page));
        return Status::OK();
    }
    std::vector<TPrintPage> pages;
    std::vector<bool> spoolFreeAtPrint;
    bool refuse = false;
};

class EventPrinterTest : public test::TempDataRoot {
protected:
    // The base class prepares the data directory first. The language table is loaded next because
    // the ticket lines are compared with fixed English wording.
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
    }
    void TearDown() override {
        // Drops the station name a test may have set, so that it can't leak into the lock
        // ownership of a later test.
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }

    // Spools events numbered from first upwards, using the number as account and in the text, so
    // Spool(1, 85) adds account "85" with "E130 zone 85". The ASSERTs leave just this helper on
    // failure; the calling test carries on.
    void Spool(int count, int first = 1) {
        for (int i = first; i < first + count; ++i) {
            bool spooled = false;
            ASSERT_TRUE(
                SpoolEventLine(printing_, Event(std::to_string(i), "E130 zone " + std::to_string(i)), &spooled).ok());
            ASSERT_TRUE(spooled);
        }
    }
    std::vector<TEventRecord> Waiting() {
        std::vector<TEventRecord> v;
        EXPECT_TRUE(ReadEventSpool(&v));
        return v;
    }

    RecordingOutput output_;
    TStationSettings settings_;
    std::atomic<bool> cancelled_{false};
    // Built from the members above it, so keep it declared after them. Tests change settings_ and
    // cancelled_ after construction and rely on the printer seeing the new values.
    TPrinting printing_{&output_, settings_, cancelled_};
    Session session_;
};

TEST(EventLine, Layout) {
    // The columns are fixed: 2 blanks, date (10), 2 blanks, time (8), 1 blank, which is 23
    // characters, then the account padded to 13. An empty account still takes its 13 columns, so
    // the text starts at offset 36 in all three cases.
    EXPECT_EQ(FormatEventLine(Event("1234", "E130 Burglary")), "  2006/12/31  23:59:07 1234         E130 Burglary");
    EXPECT_EQ(FormatEventLine(Event("", "Login")), "  2006/12/31  23:59:07              Login");
    EXPECT_EQ(FormatEventLine(Event("ABCDEF0123", "x")), "  2006/12/31  23:59:07 ABCDEF0123   x");
}

TEST_F(EventPrinterTest, NothingIsSpooledWithoutAnAlarmPrinter) {
    // Starts as true so that the check below proves the call cleared it. Having no alarm printer
    // counts as success, and the spool file isn't even created.
    bool spooled = true;
    ASSERT_TRUE(SpoolEventLine(printing_, Event("1", "E130"), &spooled).ok());
    EXPECT_FALSE(spooled);
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath(kEventDumpFile)));
}

TEST_F(EventPrinterTest, The85thLinePrintsAPageAndEmptiesTheSpool) {
    settings_.AlarmPrinter = 3;
    Spool(84);
    EXPECT_TRUE(output_.pages.empty());
    EXPECT_EQ(Waiting().size(), 84u);

    Spool(1, 85);
    ASSERT_EQ(output_.pages.size(), 1u);
    const TPrintPage& page = output_.pages[0];
    EXPECT_EQ(page.kind, TPrintKind::EventPage);
    // The setting counts printers from 1 and the page's index from 0, so AlarmPrinter 3 becomes
    // index 2; this leaves 0 to mean no printer.
    EXPECT_EQ(page.printerIndex, 2);
    EXPECT_EQ(page.pointSize, 7);
    auto texts = page.Texts();
    ASSERT_EQ(texts.size(), 85u);
    for (int i = 0; i < 85; ++i)
        EXPECT_EQ(texts[size_t(i)],
                  FormatEventLine(Event(std::to_string(i + 1), "E130 zone " + std::to_string(i + 1))));
    EXPECT_TRUE(Waiting().empty());
    // The page is handed over while the spool is held, so that its slots are freed only once the
    // output took it; the output only takes it (no station waits for the printer).
    EXPECT_EQ(output_.spoolFreeAtPrint, std::vector<bool>{false});

    Spool(1, 86);
    EXPECT_EQ(output_.pages.size(), 1u);
    auto left = Waiting();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].account, "86");
}

TEST_F(EventPrinterTest, SpoolFileLayout) {
    settings_.AlarmPrinter = 1;
    Spool(2);
    std::string bytes = ReadDataFile("EVTDUMP.DAT");
    // 18000 bytes are 90 slots of 200, five more than a page needs. The file has its full size
    // after just two events.
    ASSERT_EQ(bytes.size(), 18000u);
    // Slot k holds a whole event record at 200 * (k - 1); unused slots are cleared events.
    TEventRecord cleared;
    ClearEvent(cleared);
    for (int slot = 0; slot < 90; ++slot) {
        TEventRecord e = codec::DecodeEvent(reinterpret_cast<const uint8_t*>(bytes.data()) + slot * 200);
        if (slot < 2) {
            EXPECT_EQ(e, Event(std::to_string(slot + 1), "E130 zone " + std::to_string(slot + 1))) << slot;
        } else {
            EXPECT_EQ(e, cleared) << slot;
        }
    }
}

TEST_F(EventPrinterTest, EmptiedSlotIsReusedBeforeSlot85) {
    settings_.AlarmPrinter = 1;
    Spool(3);
    // Another program emptied slot 2 (its account blank): the next event goes there.
    std::string bytes = ReadDataFile("EVTDUMP.DAT");
    // Byte 200 is the first byte of slot 2, as 200 * (2 - 1) = 200. The rest of the old record
    // stays in place, so a blank account alone marks a slot as free.
    bytes[200] = 0;
    WriteDataFile("EVTDUMP.DAT", bytes);
    Spool(1, 4);
    auto waiting = Waiting();
    ASSERT_EQ(waiting.size(), 3u);
    // Waiting events come back in slot order, not in order of arrival: account 4 arrived last but
    // sits between 1 and 3.
    EXPECT_EQ(waiting[1].account, "4");
}

TEST_F(EventPrinterTest, SlotsAreNeverGivenTwiceAcrossThreads) {
    // Each thread's open is an open of its own, as another station's would be.
    settings_.AlarmPrinter = 1;
    // 4 threads times 50 events give 200 lines: two full pages (170 lines) and 30 left waiting.
    // Accounts are t * 1000 + i, from 0 to 3049, so no two events share one.
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &failures] {
            for (int i = 0; i < kEach; ++i)
                if (!SpoolEventLine(printing_, Event(std::to_string(t * 1000 + i), "x")).ok())
                    ++failures;
        });
    }
    // All threads must end before output_ and the spool are read below.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    std::multiset<std::string> seen;
    for (const auto& p : output_.pages) {
        EXPECT_EQ(p.lines.size(), 85u);
        // Cuts the 13-character account column out of the printed line, at offset 23. Accounts
        // still in the spool are padded to the same width below, so printed and waiting events can
        // be compared as equal strings.
        for (const auto& line : p.Texts())
            seen.insert(line.substr(23, 13));
    }
    for (const auto& e : Waiting())
        seen.insert(e.account.str() + std::string(13 - e.account.length(), ' '));
    EXPECT_EQ(output_.pages.size(), size_t(kThreads * kEach / 85));
    // The multiset keeps duplicates, so a total of 200 shows that no event was lost or added. The
    // set size then has to match it, which shows that no event turned up twice.
    EXPECT_EQ(seen.size(), size_t(kThreads * kEach));
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
}

TClientRecord TicketClient() {
    TClientRecord c;
    ClearClient(c);
    c.Account = "1234";
    c.ClientName = "Dupont Bakery";
    c.ClientAddress1 = "12 Main Street";
    c.ClientZip = "H2X 1Y4";
    // No city record is looked up with -1; the tests that build the sheet directly pass the city
    // name as an argument.
    c.CityNumber = -1;
    c.Partitions[0].PartitionPhone1 = "555-0101";
    c.Partitions[0].PartitionPhone2 = "555-0102";
    c.InstallationDate = {2004, 3, 7, 0};
    // Slots 0 and 4 are filled and the ones between left empty on purpose, as with the groups
    // below. The ticket prints empty information lines as blank rows but skips empty group slots.
    c.InstallationInfo[0] = "Panel in basement";
    c.InstallationInfo[4] = "Key at neighbour";
    c.ReceiverPhone = "555-9000";
    c.TransmitterPhone = "555-0199";
    c.GroupSlots.SetSlot(0, "NORTH");
    c.GroupSlots.SetSlot(3, "BAKERY");
    return c;
}

TCommentBlock TicketComment() {
    TCommentBlock c;
    ClearComment(c);
    c.lines[0] = "Window broken at back door";
    c.lines[3] = "Police called";
    // Index 3 is the last comment line the ticket shows; index 4 is filled to prove that it is
    // left out.
    c.lines[4] = "never printed";
    return c;
}

TEST_F(EventPrinterTest, ServiceTicketLines) {
    bool complete = false;
    TPrintPage page = BuildAlarmSheet("E130 Burglary zone 3", TicketComment(), TicketClient(), {14, 5, 9, 0},
                                      {2006, 12, 31, 0}, "Alarmtech Inc.", "Montreal", 7, cancelled_, &complete);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(page.letterPaper);
    EXPECT_EQ(page.pointSize, 11);
    const std::string u8(8, '_'), u15(15, '_'), u42(42, '_'), u74(74, '_');
    // Headings are centred on 80 columns: "Work order" has 10 characters, so (80 - 10) / 2 = 35
    // blanks, and the 14 of the company name give 33. Each group name is followed by a comma and a
    // blank, the last one too.
    const std::vector<std::string> want = {
        std::string(35, ' ') + "Work order",
        std::string(33, ' ') + "Alarmtech Inc.",
        "",
        "Account : 1234" + std::string(19, ' ') + "Date : 2006/12/31" + std::string(17, ' ') + "Time : 14:05:09",
        "",
        "Dupont Bakery",
        "12 Main Street",
        "Montreal   H2X 1Y4   Phone : 555-0101   555-0102",
        "",
        "Installation date      : 2004/03/07",
        "",
        "Groups                 : NORTH, BAKERY, ",
        "",
        "Information            : Panel in basement",
        "                       : ",
        "                       : ",
        "                       : ",
        "                       : Key at neighbour",
        "",
        "Receiver phone num.    : 555-9000",
        "Transmitter phone num. : 555-0199",
        "",
        "Code : E130 Burglary zone 3",
        "",
        "Problem description :  (Operator 7)",
        "    Window broken at back door",
        "    ",
        "    ",
        "    Police called",
        std::string(80, '-'),
        "",
        "Technician : " + std::string(45, '_') + "   Date : " + u15,
        "",
        std::string(48, ' ') + "Time : " + u15,
        "",
        "Time worked : ________Hrs",
        "",
        "",
        "Parts used : ",
        "",
        "Quantity" + std::string(13, ' ') + "Part number" + std::string(19, ' ') + "Description",
        "",
        u8 + "     " + u15 + "    " + u42,
        "",
        u8 + "     " + u15 + "    " + u42,
        "",
        u8 + "     " + u15 + "    " + u42,
        "",
        "",
        "Work done : ",
        "",
        u74,
        "",
        u74,
        "",
        u74,
        "",
        "",
        "Signature : " + std::string(35, '_'),
    };
    auto texts = page.Texts();
    // Has to stop the test on a mismatch, because the loop below indexes texts by the 59 expected
    // lines.
    ASSERT_EQ(texts.size(), 59u);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(texts[i], want[i]) << "line " << i + 1;
    // The group names are in the small size, the rest of the line in the ticket's.
    ASSERT_EQ(page.lines[11].runs.size(), 2u);
    EXPECT_EQ(page.lines[11].runs[0].pointSize, 11);
    EXPECT_EQ(page.lines[11].runs[1].pointSize, 7);
}

TEST_F(EventPrinterTest, TicketCodeIsCutTo72AndCancelStopsAfterLine29) {
    // The flag is set before the call, yet 29 lines are still built: the sheet up to the last
    // comment line, without the dashed rule that follows. The caller learns from complete that the
    // page is partial.
    cancelled_ = true;
    bool complete = true;
    TPrintPage page = BuildAlarmSheet(std::string(100, 'x'), TicketComment(), TicketClient(), {14, 5, 9, 0},
                                      {2006, 12, 31, 0}, "", "", 0, cancelled_, &complete);
    EXPECT_FALSE(complete);
    auto texts = page.Texts();
    ASSERT_EQ(texts.size(), 29u);
    EXPECT_EQ(texts[22], "Code : " + std::string(72, 'x'));
}

TEST_F(EventPrinterTest, TicketGoesToTheServicePrinterWithTheCityName) {
    TCityRecord city;
    ClearCity(city);
    city.CityName = "Laval";
    uint8_t rec[kCityRecordSize];
    codec::EncodeCityRecord(city, rec);
    WriteDataFile("CITY.MDC", std::string(reinterpret_cast<char*>(rec), sizeof rec));
    TClientRecord client = TicketClient();
    // City numbers count from 0 here, so 0 picks the single record just written at the start of
    // the city file.
    client.CityNumber = 0;

    settings_.WorkOrderPrinter = 2;
    bool printed = false;
    ASSERT_TRUE(PrintAlarmSheet(printing_, session_, "E130", TicketComment(), client, {1, 2, 3, 0}, {2006, 1, 2, 0}, "",
                                &printed)
                    .ok());
    EXPECT_TRUE(printed);
    ASSERT_EQ(output_.pages.size(), 1u);
    EXPECT_EQ(output_.pages[0].kind, TPrintKind::ServiceTicket);
    EXPECT_EQ(output_.pages[0].printerIndex, 1);
    // The name is followed by three blanks before the postal code, hence the 8 characters
    // compared.
    EXPECT_EQ(output_.pages[0].Texts()[7].substr(0, 8), "Laval   ");
}

TEST_F(EventPrinterTest, NoTicketWithoutPrinterWhenCancelledOrWhileKey8IsHeld) {
    auto print = [&] {
        // Starts as true so that a false result must come from the call. The status is expected to
        // be OK in every case: not printing for one of these reasons isn't an error.
        bool printed = true;
        Status s = PrintAlarmSheet(printing_, session_, "E130", TicketComment(), TicketClient(), {1, 2, 3, 0},
                                   {2006, 1, 2, 0}, "", &printed);
        EXPECT_TRUE(s.ok()) << s.ToString();
        return printed;
    };
    EXPECT_FALSE(print()); // no service printer

    settings_.WorkOrderPrinter = 1;
    cancelled_ = true;
    EXPECT_FALSE(print());
    // Each step lifts the previous obstacle before adding the next, so that just one condition can
    // be what stops the ticket.
    cancelled_ = false;

    // The lock is taken under another station's name and the print tried under this one, so the
    // printer meets a lock it doesn't own. The name is switched back for the release, since the
    // lock belongs to that station.
    platform::SetComputerName("OTHER");
    ASSERT_TRUE(AcquireLock(kGeneralLockFile, kLockKeySheetPrint, TLockOwner::Station()));
    platform::SetComputerName("HERE");
    EXPECT_FALSE(print());
    EXPECT_TRUE(output_.pages.empty());

    platform::SetComputerName("OTHER");
    ReleaseLock(kGeneralLockFile, kLockKeySheetPrint);
    platform::SetComputerName("HERE");
    // The same call now prints, which shows that the held lock was what stopped it before.
    EXPECT_TRUE(print());
    EXPECT_EQ(output_.pages.size(), 1u);
}

TEST_F(EventPrinterTest, MissingPrinterOutputIsAnErrorNotASilentLoss) {
    printing_.output = nullptr;
    settings_.AlarmPrinter = 1;
    // The first 84 lines succeed without any output, because it is needed only once a page is
    // full.
    Spool(84);
    EXPECT_FALSE(SpoolEventLine(printing_, Event("85", "x")).ok());
    EXPECT_EQ(Waiting().size(), 85u) << "the page's lines stay in the spool";
}

// A page the printer output refuses keeps its 85 lines, and the failure is reported; the next line
// hands that page over first, and is spooled once it went.
TEST_F(EventPrinterTest, APageThatCannotBeHandedOverKeepsItsLines) {
    settings_.AlarmPrinter = 2;
    Spool(84);
    output_.refuse = true;
    bool spooled = false;
    Status s = SpoolEventLine(printing_, Event("85", "E130 zone 85"), &spooled);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(spooled);
    EXPECT_NE(s.message().find("stay in the spool"), std::string::npos) << s.ToString();
    EXPECT_EQ(Waiting().size(), 85u);
    // Still refused: the page stays, the new line is not spooled (and said so).
    s = SpoolEventLine(printing_, Event("86", "E130 zone 86"), &spooled);
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(spooled);
    // The count stays at 85 although the file has 90 slots: a full page has to leave before
    // another line is accepted.
    EXPECT_EQ(Waiting().size(), 85u);
    EXPECT_TRUE(output_.pages.empty());

    output_.refuse = false;
    ASSERT_TRUE(SpoolEventLine(printing_, Event("87", "E130 zone 87"), &spooled).ok());
    EXPECT_TRUE(spooled);
    ASSERT_EQ(output_.pages.size(), 1u);
    const auto texts = output_.pages[0].Texts();
    ASSERT_EQ(texts.size(), 85u);
    EXPECT_EQ(texts.back(), FormatEventLine(Event("85", "E130 zone 85")));
    const auto left = Waiting();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].account, "87");
}

} // namespace
} // namespace korv
