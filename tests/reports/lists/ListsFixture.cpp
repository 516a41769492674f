/*
 * Fills the store with accounts whose values the expected reports and the tests' figures depend
 * on, then prints a report and hands back its bytes. SetUp must come first, since it prepares the
 * configuration and captions that Environment lends to each run. The Build methods come next and
 * use separate account numbers, so one test can call all three. Run prints from what they saved;
 * ReportLines and ExpectedReport give the two sides a test compares. Changing a value in a Build
 * method means changing the golden files that show it.
 */
#include "tests/reports/lists/ListsFixture.h"
#include "tests/util/ReportFiles.h"

#include "platform/Paths.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Cities.h"
#include "store/accounts/CodeNotes.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Installers.h"
#include "store/accounts/Schedules.h"
#include "store/base/WholeFile.h"
#include "store/events/ReportFile.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace korv::test {

namespace {

// Phones and titles pair up by index, so titles[2] describes phones[2]. The entry is cleared
// first, so fields without a parameter, such as the absence dates, hold their cleared values.
TUserEntry User(const std::string& name, const std::string& passcard = {}, const std::string& code = {},
                std::array<std::string, 3> phones = {}, std::array<std::string, 3> titles = {}) {
    TUserEntry u;
    ClearUserEntry(u);
    u.UserName = name;
    u.Passcard = passcard;
    u.UserCode = code;
    u.UserPhone1 = phones[0];
    u.UserPhone2 = phones[1];
    u.UserPhone3 = phones[2];
    u.PhoneTitle1 = titles[0];
    u.PhoneTitle2 = titles[1];
    u.PhoneTitle3 = titles[2];
    return u;
}

// The weekday is computed from the date, so the two cannot disagree.
TDateRec Date(int y, int m, int d) {
    return TDateRec{static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d),
                    static_cast<uint16_t>(DayOfWeek(y, m, d))};
}

// Binary mode writes the "\r\n" in the texts unchanged on any platform.
void WriteDataText(const std::string& name, const std::string& bytes) {
    std::ofstream out(platform::DataPath(name), std::ios::binary);
    out << bytes;
}

} // namespace

// The brackets make blank lines and trailing spaces visible in a failure message: {"a ", ""}
// becomes "[a ]" and "[]".
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += "[" + l + "]\n";
    return out;
}

void ListsFixture::SetUp() {
    StationFixture::SetUp();
    config_.InstallationName = "Northwind Central";
    config_.CurrencySymbol = "$";
    WriteConfig(config_);
    // A copy, so that setting a caption below leaves the current table as it was.
    texts_ = std::make_shared<TLangueTable>(*CurrentLangue());
    // The billing captions come with the invoice captions; the lists print whatever the table holds.
    texts_->TxtTOTAL = "TOTAL";
}

// The environment holds bare pointers to the session, config_ and texts_, so the session passed in
// must outlive every use of the result.
TAccountListEnvironment ListsFixture::Environment(const Session& session) const {
    TAccountListEnvironment env;
    env.session = &session;
    env.config = &config_;
    env.texts = texts_.get();
    return env;
}

std::string ListsFixture::Run(const TAccountListRequest& request, TAccountListStats* stats, const Session* session) {
    ReportContext context;
    // Without this, a run that sets no path would read back the previous run's report.
    reportPath_.clear();
    const Status s =
        PrintClientReport(request, Environment(session ? *session : session_), context, &reportPath_, stats);
    // EXPECT and not ASSERT, because a gtest ASSERT can only return from a void function.
    EXPECT_TRUE(s.ok()) << s.message();
    std::ifstream in(reportPath_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// SaveUserList gets no partition argument and takes it from CurrentPartition, which is set just
// before the call. It goes back to 0 before the client is saved, so the stored record does not
// keep the switch. The users must fit in TUserTable, as they are copied by index. A failed ASSERT
// leaves only this helper; the caller carries on.
void ListsFixture::SaveUsers(TClientRecord& client, int partition, const std::vector<TUserEntry>& users) {
    auto table = std::make_unique<TUserTable>();
    auto list = std::make_unique<TUserBlockList>();
    ClearUserEntries(*table);
    ClearUserBlockList(*list);
    for (size_t i = 0; i < users.size(); ++i)
        (*table)[i] = users[i];
    client.CurrentPartition = static_cast<uint8_t>(partition);
    ASSERT_TRUE(SaveUserList(client, *table, *list, TUserPlaces::KeepResponsibles).ok());
    client.CurrentPartition = 0;
    ASSERT_GE(SaveClientNumber(client), 0);
}

void ListsFixture::BuildTwentyThree() {
    TCityRecord city;
    ClearCity(city);
    city.CityName = "Montreal";
    city.PolicePhone1 = "514-280-2222";
    city.FirePhone1 = "514-872-3800";
    city.AmbulancePhone1 = "514-287-9911";
    ASSERT_TRUE(WriteCity(city, 0).ok());
    // Listed in the order the reports walk them, shorter numbers first: 2 accounts here and 21
    // below make the 23.
    std::vector<std::string> accounts = {"1A", "99"};
    for (int n = 100; n <= 120; ++n)
        accounts.push_back(std::to_string(n));
    for (size_t i = 0; i < accounts.size(); ++i) {
        const std::string& a = accounts[i];
        auto r = std::make_unique<TClientRecord>();
        ClearClient(*r);
        r->Account = a;
        r->ClientName = "Client " + a + " Enterprises";
        r->ClientAddress1 = std::to_string(100 + i) + " Main Street";
        // 99 is the one account without a city; the others point to record 0, written above.
        r->CityNumber = a == "99" ? -1 : 0;
        r->ClientZip = "H2X 1Y4";
        r->Partitions[0].PartitionPhone1 = a == "100" ? "1-800-555-0100 x2" : "514-555-" + std::to_string(1000 + i);
        // Even positions get a second telephone: 1A (i = 0) has 514-555-2000 and 100 (i = 2) has
        // 514-555-2002, while 99 and 101 have none.
        if (i % 2 == 0)
            r->Partitions[0].PartitionPhone2 = "514-555-" + std::to_string(2000 + i);
        ASSERT_GE(SaveClientNumber(*r), 0) << a;
        // Only 100 and 1A get users. The reminder test counts on this: 99 lies between them and
        // must print no letter.
        if (a == "100")
            SaveUsers(*r, 0, {User("Anne Leblanc", "sun-41"), User("Bob Martin"), User("Carl Roy", "moon")});
        if (a == "1A")
            SaveUsers(*r, 0, {User("Dina Kay", "star")});
    }
}

void ListsFixture::BuildDossier() {
    TCityRecord city;
    ClearCity(city);
    city.CityName = "Montreal";
    city.PolicePhone1 = "514-280-2222";
    city.FirePhone1 = "514-872-3800";
    city.AmbulancePhone1 = "514-287-9911";
    // The same record 0 with the same values as in BuildTwentyThree, so the two builders can run
    // in either order.
    ASSERT_TRUE(WriteCity(city, 0).ok());
    TInstallerRecord installer;
    ClearInstaller(installer);
    installer.InstallerNumber = 0;
    installer.InstallerName = "Alarmes Nord Inc";
    ASSERT_TRUE(WriteInstaller(installer, false).ok());
    for (const char* g : {"NORTH", "DOCKS", "VIP", "EAST", "NIGHT", "WEEKEND"})
        ASSERT_TRUE(CreateGroup(g).ok()) << g;

    auto r = std::make_unique<TClientRecord>();
    TClientRecord& c = *r;
    ClearClient(c);
    c.Account = "500";
    c.ClientName = "Harbour Storage Ltd";
    c.ClientAddress1 = "88 Quay Road";
    c.ClientAddress2 = "Unit 7";
    c.CityNumber = 0;
    c.ClientZip = "H3C 2N5";
    c.SecurityPhone = "BLUEBIRD";
    c.PermanentMemo[0] = "Keys at the guard house";
    c.PermanentMemo[1] = "Dog on site";
    c.ClientEmail = "ops@harbour.example";
    c.ClientInstaller = 0;
    c.InstallationDate = Date(2004, 3, 9);
    c.InstallationInfo[0] = "Panel model 1832";
    c.InstallationInfo[1] = "Zones 1 to 8";
    c.InstallationInfo[4] = "Serviced yearly";
    c.ReceiverPhone = "514-555-0900";
    c.TransmitterPhone = "514-555-0901";
    // Slot 1 holds the single byte FE and slot 2 an empty name, so the six group names do not lie
    // side by side.
    const char* slots[] = {"NORTH", "\xFE", "", "DOCKS", "VIP", "EAST", "NIGHT", "WEEKEND"};
    for (int i = 0; i < 8; ++i)
        c.GroupSlots.SetSlot(i, slots[i]);
    c.Partitions[0].PartitionName = "Main floor";
    c.Partitions[0].PartitionPhone1 = "514-555-0500";
    c.Partitions[0].PartitionPhone2 = "514-555-0501";
    c.Partitions[1].PartitionName = "Warehouse";
    c.Partitions[1].PartitionPhone1 = "514-555-0510";
    c.Partitions[2].PartitionName = "Office";
    c.Partitions[3].PartitionName = "Yard";
    ASSERT_GE(SaveClientNumber(c), 0);

    // Users: ten responsibles (the third with a passcard and only a third telephone, the seventh
    // without a name), a guard with a number only, a name without passcard or number.
    std::vector<TUserEntry> users;
    for (int n = 1; n <= 10; ++n)
        users.push_back(User("Responsible " + std::to_string(n), "pw" + std::to_string(n), "R" + std::to_string(n),
                             {"514-555-" + std::to_string(3000 + n), "514-555-" + std::to_string(4000 + n), ""},
                             {"Home", "Cell", ""}));
    users[2] = User("Passcard Only", "only3", "", {"", "", "514-555-3333"}, {"", "", "Pager"});
    // The absence spans 15 December 2006, the day the reports are run on.
    users[4].AbsenceBegin = Date(2006, 12, 10);
    users[4].AbsenceEnd = Date(2006, 12, 24);
    users[4].UserPhone3 = "514-555-5555";
    users[4].PhoneTitle3 = "Work";
    users[6] = User("", "", "", {"514-555-7777", "", ""}, {"Home", "", ""});
    users.push_back(User("Guard Eleven", "", "11"));
    users.push_back(User("Name Without Codes"));
    SaveUsers(c, 0, users);
    SaveUsers(c, 1, {User("Warehouse Boss", "", "", {"", "514-555-6000", ""}, {"", "Cell", ""})});

    // Codes: 46 in partition 0, the first ten with notes; one in partition 1.
    const auto saveCodes = [&](int partition, const std::vector<TCodeEntry>& codes) {
        auto table = std::make_unique<TCodeTable>();
        auto list = std::make_unique<TCodeBlockList>();
        ClearCodeEntries(*table);
        ClearCodeBlockList(*list);
        for (size_t i = 0; i < codes.size(); ++i)
            (*table)[i] = codes[i];
        // The partition is switched and restored around the save as in SaveUsers.
        c.CurrentPartition = static_cast<uint8_t>(partition);
        ASSERT_TRUE(SaveCodeTable(c, *table, *list).ok());
        c.CurrentPartition = 0;
        ASSERT_GE(SaveClientNumber(c), 0);
    };
    std::vector<TCodeEntry> codes;
    for (int n = 0; n < 46; ++n) {
        TCodeEntry e;
        ClearCodeEntry(e);
        e.CodePattern = "E" + std::to_string(100 + n);
        e.CodeDescription = "Zone " + std::to_string(n + 1) + " burglary";
        e.Procedure1 = "0236";
        if (n < 10) {
            TCodeNote note;
            ClearCodeNote(note);
            note.Account = "500";
            note.CodePattern = e.CodePattern.view();
            note.NoteLines[0] = "Call " + std::to_string(n) + " first";
            note.NoteLines[1] = "then guard";
            note.NoteLines[2] = "Check cam " + std::to_string(n);
            note.NoteLines[4] = "Gate code 44";
            note.NoteLines[5] = "ask ID";
            // Note 2 has no begin date and note 3 no end date. The begin day runs from 1 to 9 and
            // wraps: n = 8 gives 9 January, n = 9 gives 1 January again.
            if (n != 2)
                note.NoteBegin = Date(2006, 1, n % 9 + 1);
            if (n != 3)
                note.NoteEnd = Date(2007, 6, 30);
            int32_t recno = -1;
            ASSERT_TRUE(WriteCodeNote(recno, note).ok());
            // The note has to be written first, because its record number is known only then, and
            // the entry is copied into codes just after.
            e.NoteLink = recno;
        }
        codes.push_back(e);
    }
    saveCodes(0, codes);
    TCodeEntry fire;
    ClearCodeEntry(fire);
    fire.CodePattern = "F1";
    fire.CodeDescription = "Fire warehouse";
    fire.Procedure1 = "02";
    saveCodes(1, {fire});

    // Schedules: partition 0 weekdays 08:00-17:30 (period 1, active and marked) and Saturday
    // 09:00-13:00 (period 2, active only); 1 every day 07:00-19:00; 2 weekdays 08:30-16:30; 3 nothing.
    const auto saveSchedule = [&](int partition, const TScheduleRecord& s) {
        int32_t recno = -1;
        ASSERT_TRUE(WriteSchedule(recno, s).ok());
        // The link is set in memory only; the save after the four schedules stores them all.
        c.Partitions[static_cast<size_t>(partition)].ScheduleLink = recno;
    };
    const auto schedule = [&](int partition) {
        TScheduleRecord s;
        ClearSchedule(s, config_);
        s.Account = "500";
        s.Partition = static_cast<uint8_t>(partition);
        return s;
    };
    // Times are hours and minutes in one number, 1730 for 17:30, and days count from 0 for Sunday.
    // Only the first period is filled.
    const auto simple = [&](int partition, int16_t open, int16_t close, int firstDay, int lastDay) {
        TScheduleRecord s = schedule(partition);
        for (int d = firstDay; d <= lastDay; ++d) {
            s.Days[static_cast<size_t>(d)].Opening.Time[0] = open;
            s.Days[static_cast<size_t>(d)].Closing.Time[0] = close;
        }
        s.Enabled[0] = 1;
        s.InForce[0] = 1;
        return s;
    };
    TScheduleRecord s0 = simple(0, 800, 1730, 1, 5);
    s0.Days[6].Opening.Time[1] = 900;
    s0.Days[6].Closing.Time[1] = 1300;
    // InForce[1] is left as cleared, which makes the Saturday period active but not marked.
    s0.Enabled[1] = 1;
    saveSchedule(0, s0);
    saveSchedule(1, simple(1, 700, 1900, 0, 6));
    saveSchedule(2, simple(2, 830, 1630, 1, 5));
    saveSchedule(3, schedule(3));
    ASSERT_GE(SaveClientNumber(c), 0);

    // The file number is one above the partition index: P1 belongs to Main floor (0), P4 to Yard
    // (3). The two partitions between have no text.
    WriteDataText("\\KORV\\500.P1", "Front door: steel, two locks\r\nCamera above the loading bay\r\n");
    WriteDataText("\\KORV\\500.P4", "Yard gate chained at night\r\n");
}

// The prices are chosen for rounding. 0.125 and -1.125 are exact in binary, but 2.675 is stored
// slightly below the half cent, so rounding the stored value plainly would give 2.67 where the
// tests expect 2.68. Ledger 12 is on Monitoring alone, which the ledger filter test relies on.
void ListsFixture::BuildBilling() {
    struct Service {
        const char* text;
        double price, increase;
        uint8_t percent;
        int32_t gl;
    };
    const auto add = [&](const char* account, const char* name, uint8_t left, std::vector<Service> services) {
        auto r = std::make_unique<TClientRecord>();
        ClearClient(*r);
        r->Account = account;
        r->ClientName = name;
        // The payment lists multiply by this: 3 left at -1.13 gives -3.39 for the refund.
        r->PaymentsLeft = left;
        for (size_t i = 0; i < services.size(); ++i) {
            TServiceLine& s = r->Services[i];
            s.ServiceText = services[i].text;
            s.Price = services[i].price;
            s.Increase = services[i].increase;
            s.IncreaseIsPercent = services[i].percent;
            s.GlNumber = services[i].gl;
        }
        ASSERT_GE(SaveClientNumber(*r), 0) << account;
    };
    add("300", "Rounding Test One", 1, {{"Monitoring", 0.125, 1.005, 1, 12}, {"Keyholding", 2.675, 0.0, 0, -1}});
    // The empty first line puts Refund at index 1 and Service call at index 2. A test clears
    // Services[2] to leave a negative total, so the order matters.
    add("301", "Rounding Test Two", 3,
        {{"", 0, 0, 1, -1}, {"Refund", -1.125, 2.675, 1, 40}, {"Service call", 12.5, -1.125, 0, 7}});
    add("302", "No Services", 2, {});
}

std::vector<std::string> ListsFixture::ReportLines(const std::string& rtf) {
    return ReportFileLines(rtf);
}

// The golden text is turned into report bytes, so a test can compare whole files and not just
// their lines.
std::string ListsFixture::ExpectedReport(const std::string& goldenName) {
    return ReportFileFromText(std::string(KORV_LISTS_GOLDEN_DIR) + "/" + goldenName);
}

} // namespace korv::test
