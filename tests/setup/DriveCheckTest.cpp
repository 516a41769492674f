// The installer's choices and the destination page's drive check, with the English texts.
#include "setup/DriveCheck.h"
#include "setup/SetupChoices.h"
#include "tests/setup/SetupFixture.h"

#include <gtest/gtest.h>

namespace korv::setup::test {
namespace {

// LanguageButtonOf turns a language code into an index into SetupLanguages(), and the caption
// found there is compared. Several codes may share a button, as 20 and 32 both give Chinese. A
// code without a button of its own falls back to English, so 0, 5 and 99 still give a valid index.
TEST(SetupChoices, LanguageCodesCheckTheirButtons) {
    struct Case {
        uint8_t code;
        const char* caption;
    } cases[] = {
        {1, "English"},  {31, "English"},  {99, "English"}, {0, "English"},   {5, "English"}, // Turkish: not offered
        {2, "Francais"}, {3, "Portugues"}, {4, "Espanol"},  {6, "Greek"},     {12, "Russian"},
        {13, "Deutsch"}, {20, "Chinese"},  {32, "Chinese"}, {21, "Japanese"}, {33, "Arabic"},
        {34, "Italian"}, {35, "English"},  {36, "English"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(SetupLanguages()[static_cast<size_t>(LanguageButtonOf(c.code))].caption, c.caption) << int(c.code);
    // The agreement texts: three languages of their own, Italian, and English for the others.
    std::string files;
    // Joining the names in table order pins the order of the buttons as well as the files: French
    // has to stay second, Spanish fourth and Italian last of the eleven. The space after each
    // name, the last one included, is part of the expected string.
    for (const auto& l : SetupLanguages())
        files += std::string(l.agreementFile) + " ";
    EXPECT_EQ(files, "ang.txt fr.txt ang.txt es.txt ang.txt ang.txt ang.txt ang.txt ang.txt ang.txt Ita.txt ");
}

// A drive may be given with or without its closing slash, and "/" is a drive too. The folder name
// is joined with exactly one slash in each case, so "/srv/d" and "/srv/d/" give the same path and
// "/" does not give "//KORV".
TEST(SetupChoices, PlacesOnADrive) {
    EXPECT_EQ(InstallFolder("/srv/d"), "/srv/d/KORV");
    EXPECT_EQ(InstallFolder("/srv/d/"), "/srv/d/KORV");
    EXPECT_EQ(InstallFolder("/"), "/KORV");
    EXPECT_EQ(OldDataFolder("/"), "/KORV.DTA");
    EXPECT_EQ(BackupFolder("/srv/d", 3), "/srv/d/KORVBK3");
    EXPECT_EQ(UninstalledFolder("/", 12), "/korvbu12");
    EXPECT_EQ(InstalledProgram("/srv/d", Application::Korvane), "/srv/d/KORV/korvane");
    EXPECT_EQ(InstalledProgram("/srv/d", Application::Korv10), "/srv/d/KORV/korv");
    // The closing slash is dropped from the argument, but "/" has to stay "/", since dropping its
    // only slash would leave an empty data root.
    EXPECT_EQ(InstalledProgramArgs("/srv/d/"), (std::vector<std::string>{"--data-root", "/srv/d"}));
    EXPECT_EQ(InstalledProgramArgs("/"), (std::vector<std::string>{"--data-root", "/"}));
    EXPECT_EQ(InstalledUninstaller("/srv/d"), "/srv/d/KORV/korvane-uninstall");
}

// The texts are compared whole, so their line breaks and odd spaces count.
constexpr const char* kReady =
    "Drive is ready.\r\nClick Next to continue.\r\nor click Abort to cancel installation process.";
// Begins with its own line break because it is appended straight after the refusal texts below,
// none of which ends in one.
constexpr const char* kSupport = "\r\nFor assistance, please call\r\nVELT technical support.";
constexpr const char* kUpdate =
    "Before proceeding with the upgrade, VELT\r\nstrongly recommends to perform a complete \r\n"
    "backup of your KORV directory.\r\nor click Abort to cancel installation process.\r\n"
    "Should you decide to continue, the installer\r\nwill make a backup on the current "
    "selected drive.";

// CheckDrive gets the folder state as a value, so this table needs no real folders. New is refused
// when an installation folder exists, while old data alone does not matter. UpdateFromKorv8 needs
// the old data and no installation folder, and is the one type here that asks for the folder to be
// created. The other updates need the installation folder and ask for a backup.
TEST(DriveCheck, EachTypeOnEachDrive) {
    LoadLangueAng();
    const auto& t = *CurrentLangue();
    using A = Application;
    using T = InstallType;
    // The first flag is the installation folder, the second the old data folder.
    const TDriveState none{false, false}, korv{true, false}, old{false, true}, both{true, true};
    struct Case {
        T type;
        A app;
        // The language code moves line breaks within the text, while the words still come from t.
        // That is why the rows with 13 and 21 expect other breaks with the English texts loaded.
        uint8_t code;
        TDriveState state;
        std::string info;
        bool next, backup, create;
    } cases[] = {
        {T::New, A::Korvane, 1, none, kReady, true, false, false},
        {T::New, A::Korv10, 1, old, kReady, true, false, false},
        {T::New, A::Korvane, 1, korv,
         std::string("The installer has detected a possible installation of Korvane on\r\nthe selected drive. Either "
                     "select another drive or click Abort to\r\ncancel installation process.") +
             kSupport,
         false, false, false},
        {T::New, A::Korv10, 1, both,
         std::string("The installer has detected a possible installation of KORV 10 \r\nthe selected drive. Either "
                     "select another drive \r\nor click Abort to cancel installation process.") +
             kSupport,
         false, false, false},
        {T::UpdateFromKorv8, A::Korvane, 1, old, kReady, true, false, true},
        {T::UpdateFromKorv8, A::Korv10, 1, old, kReady, true, false, true},
        {T::UpdateFromKorv8, A::Korvane, 1, both,
         std::string("This installer can not find an installed KORV 8 or  Korvane already\r\nexists on the selected "
                     "drive. Either select another drive or click \r\nAbort to cancel installation process.") +
             kSupport,
         false, false, false},
        // Greek, German and Japanese break the first line earlier.
        {T::UpdateFromKorv8, A::Korvane, 13, none,
         std::string("This installer can not find an installed KORV 8 or \r\n Korvane alreadyexists on the selected "
                     "drive. Either select another drive or click \r\nAbort to cancel installation process.") +
             kSupport,
         false, false, false},
        {T::UpdateFromKorv8, A::Korv10, 21, korv,
         std::string("This installer can not find an installed KORV 8 or  KORV 10 \r\nalready exists the selected "
                     "drive. Either select another drive \r\nor click Abort to cancel installation process.") +
             kSupport,
         false, false, false},
        {T::UpdateFromKorv10, A::Korvane, 1, korv, kUpdate, true, true, false},
        {T::UpdateFromOlderKorvane, A::Korvane, 1, both, kUpdate, true, true, false},
        {T::UpdateFromKorv10, A::Korv10, 1, korv, kUpdate, true, true, false},
        {T::UpdateFromOlderKorvane, A::Korvane, 1, old,
         std::string("There is no  Korvane installed on the selected drive.\r\nUpgrade can not be performed.\r\n"
                     "Either click Back to select another drive\r\nor click Abort to cancel installation process.") +
             kSupport,
         false, false, false},
        {T::UpdateFromKorv10, A::Korv10, 1, none,
         std::string("There is no  KORV 10 \r\ninstalled on the selected drive.\r\nUpgrade can not be performed.\r\n"
                     "Either click Back to select another drive\r\nor click Abort to cancel installation process.") +
             kSupport,
         false, false, false},
    };
    for (const auto& c : cases) {
        const TDriveCheck r = CheckDrive(c.type, c.app, c.code, c.state, t);
        // The label shows the two folder flags as digits: "state 10" is an installation folder
        // without old data, "state 01" the reverse.
        const std::string what = "type " + std::to_string(int(c.type)) + " app " + std::to_string(int(c.app)) +
                                 " state " + std::to_string(c.state.installFolder) +
                                 std::to_string(c.state.oldDataFolder);
        EXPECT_EQ(r.info, c.info) << what;
        EXPECT_EQ(r.nextEnabled, c.next) << what;
        EXPECT_EQ(r.backupWanted, c.backup) << what;
        EXPECT_EQ(r.createInstallFolder, c.create) << what;
    }
}

class DriveStateTest : public SetupFixture {};

// ReadDriveState looks at real folders here. A plain file named KORV does not count as an
// installation, though a folder of that name does, even an empty one.
TEST_F(DriveStateTest, FoldersThatCanBeEntered) {
    EXPECT_FALSE(ReadDriveState(drive_).installFolder);
    Write(drive_ + "/KORV", "a file, not an installation");
    Write(drive_ + "/KORV.DTA/DATA.DAT", "x");
    TDriveState s = ReadDriveState(drive_);
    EXPECT_FALSE(s.installFolder);
    EXPECT_TRUE(s.oldDataFolder);
    // The file has to go first, because create_directory cannot make a folder where a file has the
    // name.
    fs::remove(drive_ + "/KORV");
    fs::create_directory(drive_ + "/KORV");
    EXPECT_TRUE(ReadDriveState(drive_).installFolder);
    // Names are exact: a lower-case folder is no installation.
    fs::remove_all(drive_ + "/KORV.DTA");
    // Needs a file system that tells upper from lower case; elsewhere this would be the same
    // folder as KORV.DTA.
    fs::create_directory(drive_ + "/korv.dta");
    EXPECT_FALSE(ReadDriveState(drive_).oldDataFolder);
}

} // namespace
} // namespace korv::setup::test
