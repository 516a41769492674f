// Cities (CITY.MDC and the older CITY.DAT), installers (INSTAL.MDC) and the installer login filter.
#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Installers.h"
#include "store/config/Security.h"
#include "tests/util/Accounts.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace korv {
namespace {

// Sets only the name and the first police phone. The other phones stay as a new TCityRecord has
// them, so tests can compare whole records.
TCityRecord City(std::string_view name, std::string_view police = {}) {
    TCityRecord c;
    c.CityName = name;
    c.PolicePhone1 = police;
    return c;
}

// ClearInstaller runs first because it sets the number to -1 and empties the text fields. Called
// after the assignments, it would wipe them.
TInstallerRecord Installer(int16_t number, std::string_view name, std::string_view group = {}) {
    TInstallerRecord r;
    ClearInstaller(r);
    r.InstallerNumber = number;
    r.InstallerName = name;
    r.InstallerGroup = group;
    return r;
}

// The fixture holds one Session that the helpers share. Login writes the operator and the
// installer scope into it, AddAccount saves with it, and Visible reads through it, so what Visible
// returns depends on the latest Login.
class CitiesInstallersTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        Reset();
    }
    void TearDown() override {
        Reset();
        TempDataRoot::TearDown();
    }
    // A fresh Session drops the operator, the installer number and the group filter together, so
    // no scope is left from a login.
    void Reset() { session_ = Session{}; }
    // A login at this workstation: the operator's entry, then the installer scope of its name.
    void Login(std::string_view operatorName) {
        // Only these three operator fields are set here. The group filter and installer number
        // keep their former values until ApplyInstallerLogin replaces them, which
        // InstallerLoginNames relies on.
        session_.op.InUse = 1;
        session_.op.Number = 3;
        session_.op.Name = operatorName;
        ApplyInstallerLogin(session_);
    }
    // Saves an account that belongs to the given groups.
    void AddAccount(std::string_view account, std::initializer_list<const char*> groups) {
        auto r = std::make_unique<TClientRecord>();
        r->Account = account;
        r->ClientName = "Client " + std::string(account);
        for (const char* g : groups) {
            // Several accounts may name the same group, as "10" and "12" do with NORTH, so it is
            // created only the first time. A failed ASSERT here leaves this helper but not the
            // test that called it.
            if (!GroupExists(g)) {
                ASSERT_TRUE(CreateGroup(g).ok());
            }
            // The group is entered in the record's own slots, so this must come before the save
            // below. Otherwise the stored account would carry no group for the installer filter to
            // match.
            ASSERT_TRUE(AddClientToGroup(g, &r->GroupSlots, account));
        }
        ASSERT_GE(test::SaveClientNumber(*r, session_), 0);
    }
    // The accounts of records 0..n-1 that the logged-in operator may read.
    std::vector<std::string> Visible(int n) {
        // A record that is hidden and one that cannot be read both give false and are left out. A
        // case that expects the whole list therefore also shows that records 0..n-1 exist.
        std::vector<std::string> seen;
        for (int32_t recno = 0; recno < n; ++recno) {
            auto r = std::make_unique<TClientRecord>();
            if (ReadClientRecord(recno, *r, session_))
                seen.push_back(r->Account.str());
        }
        return seen;
    }

    Session session_;
};

// Pins the byte layout of both city records. In the new one the name takes 41 bytes, a length byte
// and 40 characters, and nine phones follow at steps of 21: 41, 62, 83 and so on to 209.
TEST(CityCodec, NewAndOldRecordBytes) {
    TCityRecord c = City("Lyon", "17");
    c.PolicePhone3 = "P3";
    c.FirePhone1 = "18";
    c.FirePhone2 = "F2";
    c.AmbulancePhone1 = "15";
    c.AmbulancePhone3 = "A3";
    std::array<uint8_t, kCityRecordSize> image{};
    codec::EncodeCityRecord(c, image.data());
    // Only the listed bytes are compared at an offset. A closing 0 checks the byte after the text,
    // and a lone 0 is an empty phone's length. Offset 229 is the last byte of the ninth phone, 209
    // + 20.
    struct Field {
        int offset;
        std::vector<uint8_t> bytes;
    } golden[] = {
        {0, {4, 'L', 'y', 'o', 'n', 0}},
        {41, {2, '1', '7', 0}},
        {62, {0}},
        {83, {2, 'P', '3', 0}},
        {104, {2, '1', '8', 0}},
        {125, {2, 'F', '2'}},
        {146, {0}},
        {167, {2, '1', '5'}},
        {188, {0}},
        {209, {2, 'A', '3', 0}},
        {229, {0}},
    };
    for (const auto& f : golden)
        EXPECT_EQ(std::memcmp(image.data() + f.offset, f.bytes.data(), f.bytes.size()), 0) << "offset " << f.offset;
    EXPECT_EQ(codec::DecodeCityRecord(image.data()), c);

    // The old record has one phone for each service at the same step of 21, so the three lengths
    // stand at 41, 62 and 83. The digits of the last begin one byte later, at 84.
    TOldCityRecord old;
    old.CityName = "Metz";
    old.PolicePhone = "1";
    old.FirePhone = "22";
    old.AmbulancePhone = "333";
    std::array<uint8_t, kOldCityRecordSize> o{};
    codec::EncodeOldCityRecord(old, o.data());
    EXPECT_EQ(o[0], 4);
    EXPECT_EQ(o[41], 1);
    EXPECT_EQ(o[42], '1');
    EXPECT_EQ(o[62], 2);
    EXPECT_EQ(o[83], 3);
    EXPECT_EQ(std::memcmp(o.data() + 84, "333", 3), 0);
    EXPECT_EQ(codec::DecodeOldCityRecord(o.data()), old);
}

TEST_F(CitiesInstallersTest, ReadAndWriteCities) {
    // The record starts filled so that the failed read below is seen to empty it, not just to
    // return false.
    TCityRecord c = City("stale", "1");
    EXPECT_FALSE(ReadCity(c, 0)); // no file
    EXPECT_EQ(c, TCityRecord{});
    EXPECT_EQ(GetLastCityNumber(), -1);

    int32_t at = -5;
    // Number 7 is asked for, but with no file yet the city becomes number 0. Callers must take the
    // number from the third argument, not from the one they passed.
    ASSERT_TRUE(WriteCity(City("First"), 7, &at).ok());
    EXPECT_EQ(at, 0); // the file was created: number 0
    for (int i = 1; i < 12; ++i)
        ASSERT_TRUE(WriteCity(City("C" + std::to_string(i)), -1).ok());
    EXPECT_EQ(GetLastCityNumber(), 11);
    // The number -1 appends. Cities 0 to 11 exist by now, so this one becomes 12.
    ASSERT_TRUE(WriteCity(City("Twelfth", "112"), -1, &at).ok());
    EXPECT_EQ(at, 12);
    // An existing number is overwritten in place, and -2 is refused. Neither adds a record, so the
    // file still holds 13, numbers 0 to 12.
    ASSERT_TRUE(WriteCity(City("Third again"), 3, &at).ok());
    EXPECT_EQ(at, 3);
    EXPECT_FALSE(WriteCity(City("x"), -2).ok());
    EXPECT_EQ(ReadDataFile("CITY.MDC").size(), 13u * kCityRecordSize);

    struct Case {
        int32_t recno;
        const char* name;
    } cases[] = {{-1, ""}, {0, "First"}, {3, "Third again"}, {12, "Twelfth"}, {13, ""}};
    // An empty expected name also means that the read must fail. Numbers -1 and 13 lie just
    // outside the file's 0 to 12, and both must clear the "stale" name.
    for (const auto& k : cases) {
        TCityRecord r = City("stale");
        EXPECT_EQ(ReadCity(r, k.recno), *k.name != 0) << k.recno;
        EXPECT_EQ(r.CityName, k.name) << k.recno;
    }
    TCityRecord twelfth;
    ReadCity(twelfth, 12);
    EXPECT_EQ(twelfth.PolicePhone1, "112");
}

// Conversion keeps the order of the old records, so city numbers stay valid, and puts each single
// phone in the first of the three places for its service.
TEST_F(CitiesInstallersTest, ConvertOldCityFile) {
    std::string old;
    for (auto [name, police, fire, ambulance] :
         {std::tuple{"Metz", "17", "18", "15"}, {"Nancy", "1", "2", "3"}, {"Toul", "", "999", ""}}) {
        TOldCityRecord o;
        o.CityName = name;
        o.PolicePhone = police;
        o.FirePhone = fire;
        o.AmbulancePhone = ambulance;
        // The image has the full old record size, zero-filled, so joining the images puts record n
        // at n * kOldCityRecordSize.
        std::string image(kOldCityRecordSize, '\0');
        codec::EncodeOldCityRecord(o, reinterpret_cast<uint8_t*>(image.data()));
        old += image;
    }
    WriteDataFile("CITY.DAT", old);
    ASSERT_TRUE(ConvertCityFile().ok());
    EXPECT_EQ(ReadDataFile("CITY.MDC").size(), 3u * kCityRecordSize);
    EXPECT_EQ(ReadDataFile("CITY.DAT"), old); // left in place
    TCityRecord c;
    ASSERT_TRUE(ReadCity(c, 1));
    EXPECT_EQ(c.CityName, "Nancy");
    EXPECT_EQ(c.PolicePhone1, "1");
    EXPECT_EQ(c.FirePhone1, "2");
    EXPECT_EQ(c.AmbulancePhone1, "3");
    // The old file has no second or third phones, so these six must come out empty in the
    // converted records.
    for (int32_t n = 0; n < 3; ++n) {
        ASSERT_TRUE(ReadCity(c, n));
        for (const auto* phone :
             {&c.PolicePhone2, &c.PolicePhone3, &c.FirePhone2, &c.FirePhone3, &c.AmbulancePhone2, &c.AmbulancePhone3})
            EXPECT_TRUE(phone->empty()) << n;
    }

    // Once CITY.MDC exists the old file is never read again.
    ASSERT_TRUE(WriteCity(City("Added"), -1).ok());
    ASSERT_TRUE(ConvertCityFile().ok());
    // Three converted cities and the added one make 0 to 3. Rebuilding from the old file would
    // give 2 here, and appending it again would give 6.
    EXPECT_EQ(GetLastCityNumber(), 3);
}

// The number 0x0102 has two different bytes, so the expected 02 01 shows the low byte first. The
// name follows at offset 2 and takes 41 bytes, which puts the first phone at 43.
TEST(InstallerCodec, RecordBytes) {
    TInstallerRecord r = Installer(0x0102, "Alarmco", "NORTH");
    r.InstallerPhone1 = "555";
    r.InstallerPhone2 = "666";
    r.InstallerPager = "777";
    r.Reserved142 = {1, 2, 3, 4, 5, 6, 7, 8};
    std::array<uint8_t, kInstallerRecordSize> image{};
    codec::EncodeInstallerRecord(r, image.data());
    // The last row runs across three fields: the group in 132 to 140, the single byte 141, and the
    // eight reserved bytes from 142. The 3 at 141 is not set by this test; it is already in the
    // record the helper returns.
    struct Field {
        int offset;
        std::vector<uint8_t> bytes;
    } golden[] = {
        {0, {0x02, 0x01, 7, 'A', 'l', 'a', 'r', 'm', 'c', 'o', 0}},
        {43, {3, '5', '5', '5', 0}},
        {64, {3, '6', '6', '6', 0}},
        {85, {0}},
        {111, {3, '7', '7', '7', 0}},
        {132, {5, 'N', 'O', 'R', 'T', 'H', 0, 0, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& f : golden)
        EXPECT_EQ(std::memcmp(image.data() + f.offset, f.bytes.data(), f.bytes.size()), 0) << "offset " << f.offset;
    EXPECT_EQ(codec::DecodeInstallerRecord(image.data()), r);

    // Clearing keeps the bytes nobody reads.
    ClearInstaller(r);
    EXPECT_EQ(r.InstallerNumber, -1);
    EXPECT_TRUE(r.InstallerName.empty() && r.InstallerGroup.empty() && r.InstallerPager.empty());
    EXPECT_EQ(r.Reserved141, 3);
    EXPECT_EQ(r.Reserved142[7], 8);
}

TEST_F(CitiesInstallersTest, ReadAndWriteInstallers) {
    TInstallerRecord r = Installer(0, "stale", "G");
    // InstallerNumber works both ways: it goes in as the position to read and comes back as the
    // number stored there, or as a negative value when there is no installer to give.
    ReadInstaller(r);
    EXPECT_EQ(r.InstallerNumber, kInstallerNotFound); // no file
    EXPECT_TRUE(r.InstallerName.empty());

    // The position and the stored number can differ. Number 4 lands at position 0 because the file
    // is new, and keeps 4 in its record, so reading position 0 below gives 4.
    ASSERT_TRUE(WriteInstaller(Installer(4, "First"), false).ok()); // a new file: position 0
    ASSERT_TRUE(WriteInstaller(Installer(1, "Second", "EAST"), false).ok());
    ASSERT_TRUE(WriteInstaller(Installer(2, "Third"), false).ok());
    // Erasing keeps the record's place, so the size below stays at three records and later
    // positions do not shift.
    ASSERT_TRUE(WriteInstaller(Installer(2, "Third"), true /*erase*/).ok());
    EXPECT_FALSE(WriteInstaller(Installer(-1, "none"), false).ok());
    EXPECT_EQ(ReadDataFile("INSTAL.MDC").size(), 3u * kInstallerRecordSize);

    // An erased position reads as -1 and one past the end as -2. Asking for -1 gives -1 back, not
    // -2, so -1 alone does not prove that a record was erased.
    struct Case {
        int16_t number;
        int16_t numberRead;
        const char* name;
        const char* group;
    } cases[] = {
        {-1, -1, "", ""}, {0, 4, "First", ""}, {1, 1, "Second", "EAST"},
        {2, -1, "", ""},  {3, -2, "", ""},     {-2, -2, "", ""},
    };
    for (const auto& k : cases) {
        TInstallerRecord got = Installer(k.number, "stale", "STALE");
        ReadInstaller(got);
        EXPECT_EQ(got.InstallerNumber, k.numberRead) << k.number;
        EXPECT_EQ(got.InstallerName, k.name) << k.number;
        EXPECT_EQ(got.InstallerGroup, k.group) << k.number;
    }
}

TEST_F(CitiesInstallersTest, InstallerLoginNames) {
    // Written in order from 0, so position and number agree. Only 7 and 12 get a group, which lets
    // number 3 stand for an installer without one.
    for (int16_t n = 0; n < 13; ++n) {
        std::string group = n == 7 ? "SEVEN" : n == 12 ? "TWELVE" : "";
        ASSERT_TRUE(WriteInstaller(Installer(n, "Inst " + std::to_string(n), group), false).ok());
    }
    // The expected names fit a cut of five characters from the "<", whatever the number's length:
    // "<7>xy" leaves "BobZ", "<12> " leaves "Jones", and "<99>a" leaves "bc".
    struct Case {
        const char* operatorName;
        const char* nameAfter;
        int16_t number;
        const char* filter;
    } cases[] = {
        {"Bob<7>xyZ", "BobZ", 7, "SEVEN"},     // "<", 7, ">" and the two characters after them go
        {"<12> Jones", "Jones", 12, "TWELVE"}, // a two-digit number and a blank
        {"Ann<x>", "Ann<x>", -1, ""},          // not a number: no installer login
        {"Plain", "Plain", -1, ""},
        {"a>b<3", "a>b<3", -1, ""}, // no ">" after the "<"
        {"<3>", "", 3, ""},         // an installer without a group
        {"<99>abc", "bc", -2, ""},  // no such installer
        {"<-1>", "", -2, ""},
    };
    for (const auto& c : cases) {
        // Old values are planted before each login to show that both fields are replaced even when
        // the name holds no installer number. Otherwise a plain operator would inherit the scope
        // of the login before.
        session_.groupFilter = "LEFTOVER";
        session_.installerLogin = 55;
        Login(c.operatorName);
        EXPECT_EQ(session_.op.Name, c.nameAfter) << c.operatorName;
        EXPECT_EQ(session_.installerLogin, c.number) << c.operatorName;
        EXPECT_EQ(session_.groupFilter, c.filter) << c.operatorName;
    }
}

TEST_F(CitiesInstallersTest, InstallerLoginSeesExactlyTheAccountsOfItsGroup) {
    AddAccount("10", {"NORTH"});
    AddAccount("11", {"SOUTH"});
    AddAccount("12", {"SOUTH", "NORTH"});
    AddAccount("13", {});
    // The group is given in lower case, yet it must match the accounts in NORTH.
    ASSERT_TRUE(WriteInstaller(Installer(0, "North alarms", "north"), false).ok());
    ASSERT_TRUE(WriteInstaller(Installer(1, "No group"), false).ok());
    ASSERT_TRUE(WriteInstaller(Installer(2, "Gone", "NORTH"), false).ok());
    ASSERT_TRUE(WriteInstaller(Installer(2, "Gone"), true /*erase*/).ok());

    // An empty filter has two meanings, told apart by the installer number. With an installer
    // login it hides all four accounts, while for the plain operator, whose number is -1, it hides
    // none.
    struct Case {
        const char* operatorName;
        std::vector<std::string> visible;
    } cases[] = {
        {"Jo<0> Smith", {"10", "12"}},
        {"Jo<1> Smith", {}}, // the installer has no group
        {"Jo<2> Smith", {}}, // the installer was erased
        {"Jo<9> Smith", {}}, // there is no such installer
        {"Jo Smith", {"10", "11", "12", "13"}},
    };
    for (const auto& c : cases) {
        Login(c.operatorName);
        EXPECT_EQ(Visible(4), c.visible) << c.operatorName;
    }
    // The rule itself, as the account browse asks it.
    TGroupSlots north;
    // Slot 3 is filled and the others are left alone, so a match must not depend on the first
    // slot.
    north.SetSlot(3, "NORTH");
    Login("<0>");
    EXPECT_TRUE(AccountVisibleToInstaller(session_, north));
    EXPECT_FALSE(AccountVisibleToInstaller(session_, TGroupSlots{}));
    Login("<9>");
    EXPECT_FALSE(AccountVisibleToInstaller(session_, north));
    Login("Admin");
    EXPECT_TRUE(AccountVisibleToInstaller(session_, TGroupSlots{}));
}

TEST_F(CitiesInstallersTest, CityAndInstallerVerbs) {
    // A repeated --police fills the next police phone, so the list below shows 17, 170 and an
    // empty third.
    auto add =
        Korvstore({"city", "add", "Lyon", "--police", "17", "--police", "170", "--fire", "18", "--ambulance", "15"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    EXPECT_EQ(add.out, "city 0 written\n");
    ASSERT_EQ(Korvstore({"city", "add", "Metz"}).exitCode, 0);
    auto cities = Korvstore({"city", "list", "--json"});
    ASSERT_EQ(cities.exitCode, 0) << cities.err;
    EXPECT_NE(cities.out.find("\"police\":[\"17\",\"170\",\"\"]"), std::string::npos) << cities.out;
    EXPECT_NE(cities.out.find("\"number\":1,\"name\":\"Metz\""), std::string::npos) << cities.out;
    // A fourth --police has no place to go and ends with exit code 2, while the bad group name
    // further down ends with 1.
    EXPECT_EQ(
        Korvstore({"city", "add", "x", "--police", "1", "--police", "2", "--police", "3", "--police", "4"}).exitCode,
        2);

    AddAccount("20", {"WEST"});
    AddAccount("21", {});
    ASSERT_EQ(Korvstore({"installer", "add", "West alarms", "--group", "WEST", "--phone1", "555"}).exitCode, 0);
    ASSERT_EQ(Korvstore({"installer", "add", "Spare"}).exitCode, 0);
    EXPECT_EQ(Korvstore({"installer", "add", "Bad", "--group", "../x"}).exitCode, 1);
    ASSERT_EQ(Korvstore({"installer", "erase", "1"}).exitCode, 0);
    auto list = Korvstore({"installer", "list"});
    // One row shows two things: the erased "Spare" is left out, and the refused "Bad" was not
    // stored.
    EXPECT_EQ(list.out, "0\tWest alarms\t555\tWEST\n");

    auto login = Korvstore({"installer", "login", "Al<0>xy", "--json"});
    ASSERT_EQ(login.exitCode, 0) << login.err;
    EXPECT_EQ(login.out, "{\"operator\":\"Al\",\"installer\":0,\"group\":\"WEST\",\"accounts\":[\"20\"]}\n");
    auto missing = Korvstore({"installer", "login", "Al<1>xy", "--json"});
    // Position 1 was erased and would read as -1, but the login reports -2. That keeps it apart
    // from -1, no installer login, which would show both accounts.
    EXPECT_EQ(missing.out, "{\"operator\":\"Al\",\"installer\":-2,\"group\":\"\",\"accounts\":[]}\n");
}

} // namespace
} // namespace korv
