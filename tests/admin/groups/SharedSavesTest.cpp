// The city, installer and group saves while another station changes the same files: a field of
// another record, a field of the same record that the operator did not touch, the very field the
// operator changed. The first two are kept, the third refuses the save naming the field.
#include "admin/groups/CitiesTab.h"
#include "admin/groups/GroupsTab.h"
#include "languages/LanguePacks.h"
#include "platform/Paths.h"
#include "store/base/CodePage.h"
#include "store/base/FileAccess.h"
#include "tests/admin/groups/GroupsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace korv::groups {
namespace {

// The tests build a tab model as this station and change the files behind it through the store
// functions, which stands in for the other station within one process.
class SharedSavesTest : public test::GroupsFixture {
protected:
    // Two records of each kind are needed: number 0 is the one the operator edits, and number 1 is
    // the other record that must survive his save. Groups are found by name instead, with NORTH on
    // row 0 and SOUTH on row 1.
    void SetUp() override {
        GroupsFixture::SetUp();
        for (const char* name : {"Laval", "Quebec"}) {
            TCityRecord city;
            city.CityName = name;
            city.PolicePhone1 = "911";
            // Record number -1 adds a new city, so the two land in records 0 and 1, the numbers
            // City and ChangeCity are called with.
            ASSERT_TRUE(WriteCity(city, -1).ok());
        }
        for (const char* name : {"Alarmco", "Guardian"}) {
            TInstallerRecord installer;
            ClearInstaller(installer);
            installer.InstallerName = name;
            ASSERT_TRUE(AppendInstaller(installer).ok());
        }
        for (const char* group : {"NORTH", "SOUTH"}) {
            ASSERT_TRUE(CreateGroup(group).ok());
            ASSERT_TRUE(WriteGroupDescription(group, std::string(group) + " shore").ok());
        }
    }
    static TCityRecord City(int r) {
        TCityRecord c;
        (void)ReadCity(c, r);
        return c;
    }
    // Reads the record again just before writing it, so a change made here keeps what earlier
    // steps stored in the other fields. It goes past the tab, which therefore still holds what it
    // showed before.
    static void ChangeCity(int r, const std::function<void(TCityRecord&)>& change) {
        TCityRecord c = City(r);
        change(c);
        ASSERT_TRUE(WriteCity(c, r).ok());
    }
    // The number is set first because ReadInstaller takes the record to read from the structure it
    // fills.
    static TInstallerRecord Installer(int r) {
        TInstallerRecord i;
        i.InstallerNumber = static_cast<int16_t>(r);
        ReadInstaller(i);
        return i;
    }
    static void ChangeInstaller(int r, const std::function<void(TInstallerRecord&)>& change) {
        TInstallerRecord i = Installer(r);
        change(i);
        ASSERT_TRUE(WriteInstaller(i, false).ok());
    }
};

TEST_F(SharedSavesTest, ASaveWritesOnlyWhatTheOperatorChanged) {
    // What the other station changes, and where it reads back.
    struct Place {
        // In each Place, change writes "X1" through the store and read fetches the same field from
        // the file again, so the checks see what was stored and not what a tab holds.
        std::function<void()> change; // sets "X1"
        std::function<std::string()> read;
    };
    struct Case {
        const char* save;
        // The field of another record, a field of the edited record that the operator leaves
        // alone, and the field he edits himself.
        Place otherRecord, untouched, mine;
        std::string caption;
        // Shows the record, lets `meanwhile` run, saves the operator's change of `mine` to `op`.
        std::function<Status(const std::function<void()>& meanwhile, const std::string& op)> run;
    };
    const Case cases[] = {
        {"city",
         {[] { ChangeCity(1, [](TCityRecord& c) { c.PolicePhone1 = "X1"; }); },
          [] { return City(1).PolicePhone1.str(); }},
         {[] { ChangeCity(0, [](TCityRecord& c) { c.PolicePhone1 = "X1"; }); },
          [] { return City(0).PolicePhone1.str(); }},
         {[] { ChangeCity(0, [](TCityRecord& c) { c.FirePhone2 = "X1"; }); }, [] { return City(0).FirePhone2.str(); }},
         "Fire Dept. 2",
         [](const std::function<void()>& meanwhile, const std::string& op) {
             TCitiesModel tab;
             tab.Fill();
             // The record as shown is kept unchanged beside the edited copy. Save gets both, so
             // their difference tells what the operator changed: here FirePhone2 and nothing else.
             const TCityRecord shown = tab.Select(0);
             TCityRecord city = shown;
             city.FirePhone2 = op;
             // This must come after the record was shown and before Save. Run earlier, the tab
             // would already show "X1" and there would be no conflict to detect.
             meanwhile();
             return tab.Save(0, shown, city);
         }},
        {"installer",
         {[] { ChangeInstaller(1, [](TInstallerRecord& i) { i.InstallerPhone1 = "X1"; }); },
          [] { return Installer(1).InstallerPhone1.str(); }},
         {[] { ChangeInstaller(0, [](TInstallerRecord& i) { i.InstallerPhone1 = "X1"; }); },
          [] { return Installer(0).InstallerPhone1.str(); }},
         {[] { ChangeInstaller(0, [](TInstallerRecord& i) { i.InstallerPager = "X1"; }); },
          [] { return Installer(0).InstallerPager.str(); }},
         "Pager",
         [](const std::function<void()>& meanwhile, const std::string& op) {
             TInstallersModel tab(Session::Station());
             tab.Fill();
             int group = -1;
             // As with the city, the shown record is the base for the comparison and the copy
             // differs from it in InstallerPager alone.
             const TInstallerRecord shown = tab.Select(0, &group);
             TInstallerRecord installer = shown;
             installer.InstallerPager = op;
             meanwhile();
             return tab.Save(0, shown, installer);
         }},
        {"group description",
         {[] { ASSERT_TRUE(WriteGroupDescription("SOUTH", "X1").ok()); }, [] { return ReadGroupDescription("SOUTH"); }},
         {[] { ASSERT_TRUE(WriteGroupEmail("NORTH", "X1").ok()); }, [] { return ReadGroupEmail("NORTH"); }},
         {[] { ASSERT_TRUE(WriteGroupDescription("NORTH", "X1").ok()); }, [] { return ReadGroupDescription("NORTH"); }},
         "Description",
         [this](const std::function<void()>& meanwhile, const std::string& op) {
             TGroupsModel tab(config_, Session::Station());
             tab.Fill();
             const int row = 0; // NORTH
             // ASSERT cannot be used in a lambda that returns a Status, so a wrong row is reported
             // here and the save still runs.
             EXPECT_EQ(tab.rows()[row].name, "NORTH");
             // The address is passed back just as it was shown. In the untouched case the file
             // holds "X1" by the time of the save, and that value must win over this older one.
             const std::string email = tab.Email(row);
             meanwhile();
             return tab.SaveDescription(row, op, email);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        // The three runs build on each other's files: the edited field holds "op1" after this one,
        // "op2" after the next, and each run opens a new tab that shows the value of the run
        // before.
        ASSERT_TRUE(c.run(c.otherRecord.change, "op1").ok());
        EXPECT_EQ(c.otherRecord.read(), "X1") << "(a) another record's field is kept";
        EXPECT_EQ(c.mine.read(), "op1");

        ASSERT_TRUE(c.run(c.untouched.change, "op2").ok());
        EXPECT_EQ(c.untouched.read(), "X1") << "(b) an untouched field of the record is kept";
        EXPECT_EQ(c.mine.read(), "op2");

        // Shown is "op2", the other station stores "X1" and the operator wants "op3". All three
        // differ, so neither change can be kept without losing the other, and the file stays at
        // "X1".
        const Status s = c.run(c.mine.change, "op3");
        EXPECT_TRUE(s.IsRefused()) << "(c) both changed the field: " << s.ToString();
        EXPECT_NE(s.message().find(c.caption), std::string::npos) << s.message();
        EXPECT_NE(s.message().find("\"X1\""), std::string::npos) << "the other's value: " << s.message();
        EXPECT_EQ(c.mine.read(), "X1") << "nothing written";
    }
}

// A group that another station deleted while its description was open is not made again.
TEST_F(SharedSavesTest, ADescriptionSaveDoesNotBringBackADeletedGroup) {
    TGroupsModel tab(config_, Session::Station());
    tab.Fill();
    ASSERT_EQ(tab.rows()[1].name, "SOUTH");
    // Deleted through the store after Fill, so the tab still lists SOUTH on row 1 when its
    // description is saved.
    ASSERT_TRUE(DeleteGroup("SOUTH").ok());
    const Status s = tab.SaveDescription(1, "Changed", "s@example.com");
    EXPECT_TRUE(s.IsRefused()) << s.ToString();
    EXPECT_FALSE(GroupExists("SOUTH"));
    EXPECT_TRUE(ReadGroupDescription("SOUTH").empty());
    EXPECT_TRUE(ReadGroupEmail("SOUTH").empty());
    EXPECT_EQ(tab.rows().size(), 2u) << "the list is filled again: NORTH and the add row";
}

// The group's description and address are read again and written with both files held: another
// station's write of either waits for the save (a busy open meanwhile), so none is lost between.
TEST_F(SharedSavesTest, TheGroupTextsAreHeldFromTheirReadToTheirWrite) {
    ASSERT_TRUE(WriteGroupEmail("NORTH", "n@example.com").ok());
    std::vector<int> opens;
    // The callback gets the texts as just read and edits them in place; they are written after it
    // returns OK. Its body thus runs exactly in the span in which both files must be held.
    const Status s = UpdateGroupTexts("NORTH", [&](std::string* description, std::string* email) {
        for (const char* extension : {".GRG", ".GRE"}) {
            TRecordFile other;
            // The codes are gathered here and compared after the update, which keeps the two
            // probes independent: a first file found free does not stop the second from being
            // tried.
            opens.push_back(TryOpenRecordFileWrite(other, GroupFileName("NORTH", extension), 1, false));
            // An open that succeeded by mistake is closed again, so that the probe itself does not
            // stand in the way of the write that follows.
            if (other.IsOpen())
                (void)CloseRecordFile(other);
        }
        EXPECT_EQ(*description, "NORTH shore");
        EXPECT_EQ(*email, "n@example.com");
        *description = "North bank";
        email->clear();
        return Status::OK();
    });
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(opens, (std::vector<int>{32, 32})) << "another station could write between the read and the write";
    EXPECT_EQ(ReadGroupDescription("NORTH"), "North bank");
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath(GroupFileName("NORTH", ".GRE"))))
        << "an empty address leaves no file";
    // A group that is gone is not made again, nor given files.
    const Status gone = UpdateGroupTexts("GHOST", [](std::string*, std::string*) { return Status::OK(); });
    // The callback given for GHOST returns OK, so the NotFound comes from UpdateGroupTexts itself.
    EXPECT_TRUE(gone.IsNotFound()) << gone.ToString();
    for (const char* extension : {".GRG", ".GRE", ".GRP"})
        EXPECT_FALSE(std::filesystem::exists(platform::DataPath(GroupFileName("GHOST", extension)))) << extension;
}

// The group and installer tabs' questions and refusals speak the station's language.
TEST_F(SharedSavesTest, QuestionsAndRefusalsInTheStationsLanguage) {
    uint8_t french = 2;
    SelectLangue(french, LangueFillers());
    AddMember("1234", "NORTH");
    TGroupsModel groups(config_, Session::Station());
    groups.Fill();
    // The messages are in the station's code page, while the expected texts are UTF-8, hence the
    // conversion before each comparison.
    const std::string question = StationToUtf8(groups.DeleteQuestion(0));
    EXPECT_NE(question.find("1 compte(s) appartiennent au groupe NORTH (1234). Retirer le groupe"), std::string::npos)
        << question;
    // The groups model was filled before this, so its row 1 still names SOUTH and the save meets a
    // group that is gone.
    ASSERT_TRUE(DeleteGroup("SOUTH").ok());
    const std::string deleted = StationToUtf8(groups.SaveDescription(1, "Changed", "").message());
    EXPECT_EQ(deleted, "Le groupe SOUTH a \xC3\xA9t\xC3\xA9 supprim\xC3\xA9 \xC3\xA0 un autre poste : rien n'est "
                       "enregistr\xC3\xA9.");

    TInstallersModel installers(Session::Station());
    installers.Fill();
    TInstallerRecord added;
    ClearInstaller(added);
    added.InstallerName = "Alarmco 2";
    std::string warning;
    int row = -1;
    // A missing group does not refuse the save: the installer is stored and the remark comes back
    // in warning.
    ASSERT_TRUE(installers.Save(installers.addRow(), added, added, &row, &warning).ok());
    EXPECT_EQ(StationToUtf8(warning).rfind("L'installateur Alarmco 2 n'a pas de groupe", 0), 0u) << warning;
    // The search is case-sensitive and the words are picked to fit: "Group" with its capital does
    // not match the French "groupe", and "Installer" does not match "installateur".
    for (const std::string& text : {question, deleted, StationToUtf8(warning)})
        for (const char* english : {"account", "Group", "station", "Installer", "group is given"})
            EXPECT_EQ(text.find(english), std::string::npos) << english << " in " << text;

    // Nothing selected, in each tab.
    TCitiesModel cities;
    cities.Fill();
    // Read while the city file is still in order; the failing save further down needs a record
    // that was properly shown.
    TCityRecord city = cities.Select(0);
    const std::string noGroup = "Aucun groupe n'est s\xC3\xA9lectionn\xC3\xA9.";
    EXPECT_EQ(StationToUtf8(groups.SaveDescription(-1, "x", "").message()), noGroup);
    EXPECT_EQ(StationToUtf8(groups.SavePeriod(-1).message()), noGroup);
    EXPECT_EQ(StationToUtf8(groups.DeletePeriod(-1).message()), noGroup);
    EXPECT_EQ(StationToUtf8(cities.Save(-1, city, city, &row).message()), "Aucune ville n'est s\u00E9lectionn\u00E9e.");
    EXPECT_EQ(StationToUtf8(installers.Save(-1, added, added, &row, &warning).message()),
              "Aucun installateur n'est s\xC3\xA9lectionn\xC3\xA9.");

    // A file that cannot be written: the tab's words, then the file's own message.
    const std::string cityFile = platform::DataPath(kCityFile);
    std::filesystem::remove(cityFile);
    // A directory under the file's name makes the file impossible to open for writing.
    std::filesystem::create_directory(cityFile);
    TCityRecord edited = city;
    // The number differs from the "911" shown, so the save has a change to write and must go to
    // the file.
    edited.PolicePhone1 = "912";
    const Status failed = cities.Save(0, city, edited, &row);
    const std::string told = StationToUtf8(failed.message());
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(told.rfind("La ville n'a pas pu \u00EAtre enregistr\u00E9e : ", 0), 0u) << told;
    EXPECT_NE(told.find("CITY.MDC"), std::string::npos) << told;
    // Removes the directory, which is empty, so that nothing is left in the place of the city
    // file.
    std::filesystem::remove(cityFile);
    uint8_t english = 1;
    SelectLangue(english, LangueFillers());
}

} // namespace
} // namespace korv::groups
