// The backup page's Save on a company file that other stations write meanwhile: only the fields the
// operator changed are written, every other station's change (the invoice counter above all) stays.
#include "admin/backup/BackupOptions.h"
#include "languages/LanguePacks.h"
#include "platform/Paths.h"
#include "store/base/CodePage.h"
#include "store/config/Config.h"
#include "store/config/ConfigUpdate.h"
#include "store/text/LangueTable.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace korv::backup {
namespace {

// Every test follows one path: read the company file, let LoadBackupPage turn it into `filled`,
// edit a copy, change the file through UpdateCompanyConfig where another station plays a part,
// then call SaveBackupPage with both sets of fields. The difference between `filled` and `edited`
// tells what the operator changed; the file as it stands then tells what others changed.
class BackupOptionsSave : public test::TempDataRoot {
protected:
    // The base SetUp must run first because folder_ is built on root_. The folder has to exist on
    // disk: a stored folder that does not exist is shown as empty by the page, and the tests that
    // expect it to be kept or cleared need it shown.
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        folder_ = root_ + "/BK";
        std::filesystem::create_directories(folder_);
        WriteBase();
    }
    // Replaces the whole file, so calling it again puts the invoice number back to 100 whatever
    // the case before did. An ASSERT that fails here leaves this helper only; the test that called
    // it goes on.
    void WriteBase() {
        TCompanyConfig c;
        c.CompanyName = "North Guard";
        c.NextInvoiceNumber = 100;
        c.BackupFolder = folder_;
        c.AutoBackupHour = 3;
        c.FtpUser = "ann";
        ASSERT_TRUE(WriteCompanyConfig(c, kCompanyFile, false).ok());
    }
    std::string folder_;
};

TEST_F(BackupOptionsSave, KeepsOtherStationsChangesAndRefusesOnlyFieldsBothChanged) {
    const TLangueTable& t = *CurrentLangue();
    // `other` runs inside the same update as the rename and the invoice, `edit` on the copy of the
    // page, and `holds` on the file read back after the Save.
    struct Case {
        const char* what;
        std::function<void(TCompanyConfig*)> other; // besides the new company name and an invoice printed
        std::function<void(TBackupPageFields*)> edit;
        bool refused;
        std::vector<std::string> named;    // in the refusal
        std::vector<std::string> notNamed; // never in the refusal
        std::function<void(const TCompanyConfig&)> holds;
    } cases[] = {
        {"automatic backup at 5",
         [](TCompanyConfig*) {},
         [](TBackupPageFields* f) {
             // The stored hour is 3 and the other station leaves it alone, so the operator's 5 is
             // written without a conflict. The folder was not edited and must come out unchanged.
             f->autoBackup = true;
             f->hour = 5;
         },
         false,
         {},
         {},
         [&](const TCompanyConfig& c) {
             EXPECT_EQ(c.AutoBackup, 1);
             EXPECT_EQ(c.AutoBackupHour, 5);
             EXPECT_EQ(c.BackupFolder.str(), folder_);
         }},
        {"both changed the hour; the full backup box is still stored",
         [](TCompanyConfig* c) {
             // The hour was 3 when the page was filled, the file now says 7 and the operator wants
             // 5: the Save is refused, names the field and its stored value, and 7 stays.
             // AutoBackup was set to the same value on both sides. The full backup box changed
             // only here, so it is stored in spite of the refusal.
             c->AutoBackup = 1;
             c->AutoBackupHour = 7;
         },
         [](TBackupPageFields* f) {
             f->autoBackup = true;
             f->hour = 5;
             f->fullBackup = true;
         },
         true,
         {t.TxtStartTime, "7"},
         {},
         [](const TCompanyConfig& c) {
             EXPECT_EQ(c.AutoBackup, 1);
             EXPECT_EQ(c.AutoBackupHour, 7);
             EXPECT_EQ(c.FullBackup, 1);
         }},
        {"the other station moved to FTP; the operator ticked full backup",
         [](TCompanyConfig* c) {
             // The page still shows the folder that this station has just cleared. Writing back
             // every shown field would restore it beside the new FTP address; only the ticked box
             // may reach the file.
             c->FtpAddress = "ftp.south.example";
             c->BackupFolder.Clear();
         },
         [](TBackupPageFields* f) { f->fullBackup = true; },
         false,
         {},
         {},
         [](const TCompanyConfig& c) {
             EXPECT_EQ(c.FtpAddress.str(), "ftp.south.example");
             EXPECT_TRUE(c.BackupFolder.empty());
             EXPECT_EQ(c.FullBackup, 1);
         }},
        {"both changed the FTP user and password; the port is stored, the password never shown",
         [](TCompanyConfig* c) {
             c->FtpAddress = "ftp.north.example";
             c->FtpUser = "bob";
             std::string p;
             // The file keeps the password in a protected form, so the check further down compares
             // it through RevealSecret and not as stored text.
             ASSERT_TRUE(ProtectSecret("hush-bob", 24, &p));
             c->FtpPassword = p;
         },
         [](TBackupPageFields* f) {
             f->ftp = true;
             f->folderEnabled = false;
             f->ftpAddress = "ftp.north.example";
             f->ftpUser = "carl";
             // Both stations' passwords begin with "hush", so one forbidden word in the refusal
             // covers the operator's password and the stored one.
             f->ftpPassword = "hush-carl";
             f->ftpPort = "2121";
         },
         true,
         {"FTP user", "\"bob\"", "FTP password"},
         {"hush"},
         [](const TCompanyConfig& c) {
             EXPECT_EQ(c.FtpUser.str(), "bob");
             EXPECT_EQ(RevealSecret(c.FtpPassword.view()), "hush-bob");
             // The port was edited on this side only and is written, although the user and the
             // password beside it are refused: conflicts are settled field by field, not for the
             // FTP settings as a group.
             EXPECT_EQ(c.FtpPort.str(), "2121");
             EXPECT_EQ(c.FtpAddress.str(), "ftp.north.example");
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts again from the same file, which is what lets the invoice check below
        // expect exactly 101.
        WriteBase();
        TCompanyConfig base;
        ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &base).ok());
        const TBackupPageFields filled = LoadBackupPage(base).fields;
        // `filled` stays const and untouched: it is the common starting point of both stations'
        // changes, and without it an old value on the page could not be told from an edit.
        TBackupPageFields edited = filled;
        k.edit(&edited);
        // Meanwhile another station renames the company and prints an invoice.
        ASSERT_TRUE(UpdateCompanyConfig(
                        [&](TCompanyConfig* c) {
                            c->CompanyName = "South Guard";
                            // 100 becomes 101 after the page was read. A Save that wrote its own
                            // copy of the whole configuration would bring 100 back, and the next
                            // invoice would repeat a number already printed.
                            c->NextInvoiceNumber += 1;
                            k.other(c);
                            return Status::OK();
                        },
                        false)
                        .ok());

        std::optional<TCompanyConfig> saved;
        const Status s = SaveBackupPage(filled, edited, t, &saved);
        EXPECT_EQ(s.IsRefused(), k.refused) << s.ToString();
        for (const std::string& n : k.named)
            EXPECT_NE(s.message().find(n), std::string::npos) << n << " in " << s.message();
        for (const std::string& n : k.notNamed)
            EXPECT_EQ(s.message().find(n), std::string::npos) << n << " in " << s.message();

        TCompanyConfig file;
        // Read from disk again and not taken from `saved`, so the checks see what the next station
        // would read. They hold for the refused cases too.
        ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &file).ok());
        EXPECT_EQ(file.CompanyName.str(), "South Guard");
        EXPECT_EQ(file.NextInvoiceNumber, 101) << "an invoice number would be given twice";
        k.holds(file);
        // What the page fills again from is what the file holds.
        ASSERT_TRUE(saved.has_value());
        // Comparing the encoded records covers the stored fields at once, also those that no case
        // names. The strings are built from begin and end pointers, so zero bytes inside the
        // record count in the comparison.
        uint8_t a[kCompanyConfigSize], b[kCompanyConfigSize];
        EncodeCompanyConfig(*saved, a);
        EncodeCompanyConfig(file, b);
        EXPECT_EQ(std::string(a, a + sizeof a), std::string(b, b + sizeof b));
    }
}

// Unlike a conflict, which still lets the other fields through, a field that is not valid in
// itself stops the whole Save. No station writes in between here, so one `filled` serves all the
// cases.
TEST_F(BackupOptionsSave, ARefusedFieldWritesNothing) {
    const TLangueTable& t = *CurrentLangue();
    TCompanyConfig base;
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &base).ok());
    const TBackupPageFields filled = LoadBackupPage(base).fields;
    struct Case {
        const char* what;
        std::function<void(TBackupPageFields*)> edit;
        std::string message;
    } cases[] = {
        {"no destination", [](TBackupPageFields* f) { f->folder.clear(); }, t.TxtThereIsNoDestination},
        {"a folder longer than the field", [](TBackupPageFields* f) { f->folder = "/" + std::string(90, 'f'); },
         t.TxtNothingWasSelectedOr},
        {"an FTP password too long",
         [](TBackupPageFields* f) {
             f->ftp = true;
             f->ftpAddress = "ftp.example";
             f->ftpPassword = std::string(30, 'p');
             // This edit would be valid alone. It is here to show that the overlong password keeps
             // it out of the file as well.
             f->autoBackup = true;
         },
         "password"},
    };
    // The raw bytes are taken once before the loop, so even a rewrite of a field that no case
    // looks at would show.
    const std::string before = ReadDataFile("KVCIE.DTA");
    for (const Case& k : cases) {
        TBackupPageFields edited = filled;
        k.edit(&edited);
        std::optional<TCompanyConfig> saved;
        const Status s = SaveBackupPage(filled, edited, t, &saved);
        EXPECT_FALSE(s.ok()) << k.what;
        EXPECT_NE(s.message().find(k.message), std::string::npos) << k.what << ": " << s.message();
        // An empty `saved` tells the caller that there is no new configuration to fill the page
        // from.
        EXPECT_FALSE(saved.has_value()) << k.what;
        EXPECT_EQ(ReadDataFile("KVCIE.DTA"), before) << k.what;
    }
}

// A stored folder that no longer exists on this computer (a drive gone): the page shows none, a folder
// chosen replaces it and a Save that leaves the folder as shown keeps it; either way another
// station's changes meanwhile stay, and no conflict is made of the folder the page did not show.
TEST_F(BackupOptionsSave, AStoredFolderThatIsGoneIsReplacedOrKept) {
    const TLangueTable& t = *CurrentLangue();
    const std::string gone = root_ + "/gone-drive/BK";
    const std::string chosen = root_ + "/NEW";
    // `chosen` is created and `gone` never is; the two cases turn on that difference.
    std::filesystem::create_directories(chosen);
    struct Case {
        const char* what;
        std::function<void(TBackupPageFields*)> edit;
        std::string folder; // stored after the Save
    } cases[] = {
        {"a new folder chosen", [&](TBackupPageFields* f) { f->folder = chosen; }, chosen},
        {"the folder left as shown", [](TBackupPageFields* f) { f->fullBackup = true; }, gone},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Resets only the fields the cases depend on, the folder first of all, since the first
        // case replaces it. The invoice number is not reset and runs on from 100 to 101 and then
        // 102, so the expected number is read from the file below.
        ASSERT_TRUE(UpdateCompanyConfig(
                        [&](TCompanyConfig* c) {
                            c->BackupFolder = gone;
                            c->CompanyName = "North Guard";
                            c->FullBackup = 0;
                            return Status::OK();
                        },
                        false)
                        .ok());
        TCompanyConfig base;
        ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &base).ok());
        const TBackupPageFields filled = LoadBackupPage(base).fields;
        // Page and file differ here without anybody's edit: the page shows "" while the file holds
        // `gone`. When the operator leaves it so, `edited` equals `filled` and the stored folder
        // must survive; when he chooses a folder, "" to `chosen` is an ordinary edit.
        EXPECT_EQ(filled.folder, "") << "a folder that does not exist is not shown";
        TBackupPageFields edited = filled;
        k.edit(&edited);
        // Meanwhile another station renames the company, prints an invoice and names an FTP user.
        ASSERT_TRUE(UpdateCompanyConfig(
                        [](TCompanyConfig* c) {
                            c->CompanyName = "South Guard";
                            c->NextInvoiceNumber += 1;
                            c->FtpUser = "zed";
                            return Status::OK();
                        },
                        false)
                        .ok());
        const int32_t invoice = [] {
            TCompanyConfig c;
            // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns
            // void and this lambda returns the number.
            EXPECT_TRUE(ReadCompanyConfig(kCompanyFile, &c).ok());
            return c.NextInvoiceNumber;
        }();
        std::optional<TCompanyConfig> saved;
        const Status s = SaveBackupPage(filled, edited, t, &saved);
        // An empty folder passes here, while clearing a shown folder is refused in the test
        // before: there the operator emptied it, here it was empty from the start.
        ASSERT_TRUE(s.ok()) << s.ToString();
        TCompanyConfig file;
        ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &file).ok());
        EXPECT_EQ(file.BackupFolder.str(), k.folder);
        EXPECT_EQ(file.CompanyName.str(), "South Guard");
        EXPECT_EQ(file.NextInvoiceNumber, invoice);
        EXPECT_EQ(file.FtpUser.str(), "zed");
    }
}

// The conflict names and the FTP password's refusal speak the station's language.
TEST_F(BackupOptionsSave, ConflictNamesInTheStationsLanguage) {
    uint8_t french = 2;
    SelectLangue(french, LangueFillers());
    // The table is taken after the language is selected, so the words given to SaveBackupPage are
    // those of the new language.
    const TLangueTable& t = *CurrentLangue();
    TCompanyConfig base;
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &base).ok());
    const TBackupPageFields filled = LoadBackupPage(base).fields;
    TBackupPageFields edited = filled;
    edited.ftp = true;
    edited.folderEnabled = false;
    edited.ftpAddress = "ftp.north.example";
    edited.ftpUser = "carl";
    ASSERT_TRUE(UpdateCompanyConfig(
                    [](TCompanyConfig* c) {
                        c->FtpAddress = "ftp.south.example";
                        c->FtpUser = "bob";
                        return Status::OK();
                    },
                    false)
                    .ok());
    std::optional<TCompanyConfig> saved;
    Status s = SaveBackupPage(filled, edited, t, &saved);
    // The message comes in the station's code page, while the expected words are UTF-8, so it is
    // converted before the search.
    const std::string message = StationToUtf8(s.message());
    for (const char* word : {"Adresse FTP", "Utilisateur FTP"})
        EXPECT_NE(message.find(word), std::string::npos) << word << " in " << message;
    for (const char* english : {"FTP address", "FTP user", "Another station"})
        EXPECT_EQ(message.find(english), std::string::npos) << english << " in " << message;

    // `filled` is now older than the file, whose FTP address another station has changed, and this
    // edit changes the address too. The whole message is still the password's, so its length is
    // refused before any conflict is told.
    edited = filled;
    edited.ftp = true;
    edited.ftpAddress = "ftp.example";
    edited.ftpPassword = std::string(30, 'p');
    s = SaveBackupPage(filled, edited, t, &saved);
    EXPECT_EQ(StationToUtf8(s.message()), "Le mot de passe FTP est trop long.");
    uint8_t english = 1;
    // The selected language is not held by the fixture, so it is put back by hand.
    SelectLangue(english, LangueFillers());
}

} // namespace
} // namespace korv::backup
