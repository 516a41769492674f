// Station configuration: the company record and its working copy, the older 504-byte layout,
// the station settings file, the invoice items and the protected SMTP password.
#include "store/config/Config.h"
#include "store/config/InvoiceItems.h"
#include "store/config/StationSettings.h"

#include "platform/Paths.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace korv {
namespace {

// The explicit length keeps embedded zero bytes, so comparisons cover the whole record and do not
// stop at the first zero.
std::string Bytes(const uint8_t* p, size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}
// Gives the encoded record as a string, so that one comparison checks all 1925 bytes. The buffer
// starts uninitialised, so these comparisons hold only if EncodeCompanyConfig writes every byte,
// the unused tails of texts included.
std::string Image(const TCompanyConfig& c) {
    uint8_t b[kCompanyConfigSize];
    EncodeCompanyConfig(c, b);
    return Bytes(b, sizeof b);
}

// The record a fresh installation holds: every default at its offset, all else zero.
std::string DefaultImage() {
    // Built by hand and not through the encoder, so an offset that moves in the codec shows up as
    // a difference. The zero fill also gives empty texts, whose length byte is 0, and the high
    // bytes of the little-endian numbers.
    std::string b(kCompanyConfigSize, '\0');
    b.replace(0, 8, "\x07Korvane");
    b[385] = 1;        // print the company block
    b[386] = 1;        // tax 2 on tax 1
    b[387] = 1;        // next invoice number 1 (int32)
    b[395] = 30;       // default tolerance 00:30
    b[397] = 15;       // supervision slot 00:15
    b[399] = 1;        // automatic late check
    b[402] = 10;       // buzzer interval
    b[406] = char(99); // language code
    return b;
}

// Shared ground of the file tests: a temporary data root from the base class, a station folder
// below it, and the two structures that the calls under test fill.
class ConfigTest : public test::TempDataRoot {
protected:
    // The base runs first because root_ is needed for the station path. The variable only names
    // the folder and nothing creates it here; WritingStationSettingsMakesTheStationFolder depends
    // on its absence.
    void SetUp() override {
        TempDataRoot::SetUp();
        setenv("KORV_STATION_DIR", (root_ + "/station").c_str(), 1);
        config_ = TCompanyConfig{};
        settings_ = TStationSettings{};
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a value left behind would point later
        // tests at this test's folder.
        unsetenv("KORV_STATION_DIR");
        TempDataRoot::TearDown();
    }
    bool Exists(const std::string& name) { return std::filesystem::exists(platform::DataPath(name)); }

    TCompanyConfig config_;     // what the reads fill, as a program's configuration
    TStationSettings settings_; // this computer's settings, as a program holds them
    std::string StationFile() { return ReadFileAt(StationSettingsPath()); }
    // A file that cannot be opened gives an empty string, the same as an empty file. Tests that
    // must tell the two apart ask the file system as well.
    static std::string ReadFileAt(const std::string& path) {
        std::string out;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                out.append(buf, n);
            std::fclose(f);
        }
        return out;
    }
    // Opening with "wb" cuts the file to nothing first, so a short form written after a longer one
    // keeps no tail of it. The folder has to be made here because SetUp only names it.
    void WriteStationFile(const std::string& bytes) {
        std::filesystem::create_directories(platform::StationFolder());
        FILE* f = std::fopen(StationSettingsPath().c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

TEST(CompanyConfigCodec, DefaultsAtTheirOffsets) {
    EXPECT_EQ(Image(TCompanyConfig{}), DefaultImage());
}

// Gives the fields recognisable values, encodes them once and looks for the bytes at fixed
// offsets, then decodes and encodes again. Flags that default to 1 are set to 0 here, so a setting
// the encoder ignores cannot pass by luck.
TEST(CompanyConfigCodec, EveryFieldAtItsOffset) {
    TCompanyConfig c;
    c.InstallationName = "Central";
    c.CompanyName = "Guard Co";
    c.CompanyAddress1 = "1 Main";
    c.CompanyAddress2 = "Suite 2";
    c.CompanyAddress3 = "Floor 3";
    c.CompanyCity = "Lakeside";
    c.CompanyZip = "H0H0H0";
    c.CompanyPhone1 = "555-0101";
    c.CompanyPhone2 = "555-0102";
    // Each reserved block gets its own fill byte, so two blocks that change places or overlap are
    // noticed.
    c.Reserved279.fill(0xA1);
    c.AutoSaveAllEvents = 1;
    c.Unused318 = 0xB2;
    c.Reserved319.fill(0xC3);
    c.Tax1Percent = 5.0;
    c.Tax2Percent = 9.975;
    c.Tax1Number = "T1";
    c.Tax2Number = "T2";
    c.PrintCompanyName = 0;
    c.Tax2OnTax1 = 0;
    // Four different bytes make the byte order visible: the record must hold 04 03 02 01 from
    // offset 387 on.
    c.NextInvoiceNumber = 0x01020304;
    c.Reserved391.fill(0xD4);
    // Times are hhmm numbers in 16 bits: 01:45 is 145, stored as 91 00, and 01:00 is 100, stored
    // as 64 00.
    c.DefaultOpenCloseDelay = 145;
    c.SupervisionInterval = 100;
    c.AutoLateCheck = 0;
    c.ShowLateOpening = 1;
    c.AutoSaveSamePriority = 1;
    c.BuzzerInterval = 42;
    c.AutoSaveInvalidAccount = 1;
    c.FastSaveEvent = 1;
    c.Reserved405 = 0xE5;
    c.LanguageCode = 13;
    c.SmtpServer = "smtp.example";
    c.StationEmail = "desk@example";
    c.MailEventSubject = "ES";
    c.MailEventHeader1 = "EH1";
    c.MailEventHeader2 = "EH2";
    c.MailEventFooter = "EF";
    c.MailReportSubject = "RS";
    c.MailReportHeader1 = "RH1";
    c.MailReportHeader2 = "RH2";
    c.MailReportFooter = "RF";
    c.CurrencySymbol = "EUR";
    c.SmtpUser = "mailer";
    // The codec stores the text as it is given. Protecting the password is a separate step, done
    // with ProtectSecret before the field is filled.
    c.SmtpPassword = "pw";
    c.DialPrefix = "9,";
    c.NoticePriorities = "100000001";
    c.BackupFolder = "/backup";
    c.FtpAddress = "ftp.example";
    c.FtpUser = "fu";
    c.FtpPassword = "fp";
    c.FtpPort = "21";
    c.AutoBackup = 1;
    c.AutoBackupHour = 23;
    c.FtpRemoteFolder = "/remote";
    c.FullBackup = 1;
    c.Unused1260.fill(0xF6);

    const std::string img = Image(c);
    ASSERT_EQ(img.size(), 1925u);
    // Texts are a length byte followed by the characters. Many literals are split after the length
    // because a hex escape takes in every hex digit that follows: "\x07Central" would read the C
    // as part of the number. Rows holding zero bytes give their size explicitly, or the string
    // would end at the first zero.
    const struct {
        int offset;
        std::string bytes;
    } cases[] = {
        {0, "\x07"
            "Central"},
        {41, "\x08"
             "Guard Co"},
        {82, "\x06"
             "1 Main"},
        {113, "\x07"
              "Suite 2"},
        {144, "\x07"
              "Floor 3"},
        {175, "\x08"
              "Lakeside"},
        {216, "\x06"
              "H0H0H0"},
        {237, "\x08"
              "555-0101"},
        {258, "\x08"
              "555-0102"},
        {279, std::string(38, '\xA1')},
        {317, std::string("\x01\xB2", 2)},
        {319, std::string(8, '\xC3')},
        {327, std::string("\0\0\0\0\0\0\x14\x40", 8)},
        {343, "\x02T1"},
        {364, "\x02T2"},
        {385, std::string("\0\0\x04\x03\x02\x01", 6)},
        {391, std::string(4, '\xD4')},
        {395, std::string("\x91\x00\x64\x00", 4)},
        {399, std::string("\x00\x01\x01\x2A\x01\x01\xE5\x0D", 8)},
        {407, "\x0Csmtp.example"},
        {468, "\x0C"
              "desk@example"},
        {529, "\x02"
              "ES"},
        {560, "\x03"
              "EH1"},
        {611, "\x03"
              "EH2"},
        {662, "\x02"
              "EF"},
        {713, "\x02"
              "RS"},
        {744, "\x03"
              "RH1"},
        {795, "\x03"
              "RH2"},
        {846, "\x02"
              "RF"},
        {897, "\x03"
              "EUR"},
        {901, "\x06mailer"},
        {932, "\x02pw"},
        {963, "\x02"
              "9,"},
        {984, "\x09"
              "100000001"},
        {994, "\x07/backup"},
        {1075, "\x0B"
               "ftp.example"},
        {1100, "\x02"
               "fu"},
        {1125, "\x02"
               "fp"},
        {1150, "\x02"
               "21"},
        {1175, std::string("\x01\x17\x00", 3)},
        {1178, "\x07/remote"},
        {1259, "\x01"},
        {1260, std::string(665, '\xF6')},
    };
    for (const auto& k : cases)
        EXPECT_EQ(img.substr(k.offset, k.bytes.size()), k.bytes) << "offset " << k.offset;

    // The second encoding is compared over the whole record, so a field that the decoder drops is
    // found even where the table above has no row for it.
    TCompanyConfig back;
    DecodeCompanyConfig(reinterpret_cast<const uint8_t*>(img.data()), &back);
    EXPECT_EQ(Image(back), img);
    // Tax2Percent has no row in the offset table and is checked here by value. Exact equality is
    // right because the eight bytes of the double are copied without rounding.
    EXPECT_EQ(back.Tax2Percent, 9.975);
    EXPECT_EQ(back.NoticePriorities.view(), "100000001");
}

// A file of the older 504-byte layout, built byte by byte.
std::string OldCompanyFile() {
    std::string b(kOldCompanyConfigSize, '\0');
    // Overwrites in place, so the size stays 504. A plain literal turned into a string_view ends
    // at its first zero byte, which is why values containing zeros are passed as a std::string
    // with a length.
    auto put = [&](int off, std::string_view s) { b.replace(off, s.size(), s); };
    put(0, "\x06Oldcie");
    put(41, "\x05NOISE"); // not part of the mapping
    put(82, "\x06"
            "12 Elm");
    put(113, "\x09Riverdale");
    put(154, "\x07H2X1Y3Z");
    // The old layout has 34 bytes for this block and the new one 38, so after the mapping the last
    // four must be zero.
    put(162, std::string(34, '\x5A'));
    b[196] = 1;
    b[197] = 2;
    put(198, "\x08mail.old");
    put(239, "\x0Bops@old.org");
    b[416] = 2;
    b[417] = 1;
    put(418, "\x11\x12\x13\x14\x15\x16\x17\x18");
    b[426] = 1;
    b[427] = 25;
    // Little-endian hhmm values: 0x2D is 45 and 0x14 is 20. Both differ from the defaults 30 and
    // 15, so a time that is not mapped would be noticed.
    put(492, std::string("\x2D\x00\x14\x00", 4)); // 00:45, 00:20
    // Already zero from the fill, but written out because the default of this flag is 1: the
    // file's 0 has to win over it.
    b[496] = 0;
    b[497] = 1;
    b[498] = 1;
    b[499] = 0x77;
    return b;
}

// Reads a 504-byte file, checks each mapped field, then saves and checks that the same file now
// has the 1925-byte layout.
TEST_F(ConfigTest, OlderLayoutIsMappedAndSavedInTheNewOne) {
    WriteDataFile("KVCIE.DTA", OldCompanyFile());
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &config_).ok());
    const TCompanyConfig& c = config_;
    EXPECT_EQ(c.InstallationName.view(), "Oldcie");
    EXPECT_EQ(c.CompanyAddress1.view(), "12 Elm");
    EXPECT_EQ(c.CompanyCity.view(), "Riverdale");
    EXPECT_EQ(c.CompanyZip.view(), "H2X1Y3Z");
    EXPECT_EQ(c.Reserved279[0], 0x5A);
    EXPECT_EQ(c.Reserved279[33], 0x5A);
    // First byte past the 34 that the old file supplies.
    EXPECT_EQ(c.Reserved279[34], 0);
    EXPECT_EQ(c.AutoSaveAllEvents, 1);
    EXPECT_EQ(c.Unused318, 2);
    EXPECT_EQ(c.SmtpServer.view(), "mail.old");
    EXPECT_EQ(c.StationEmail.view(), "ops@old.org");
    EXPECT_EQ(c.LanguageCode, 2);
    EXPECT_EQ(c.AutoSaveInvalidAccount, 1);
    EXPECT_EQ(c.Reserved319[0], 0x11);
    EXPECT_EQ(c.Reserved319[7], 0x18);
    EXPECT_EQ(c.AutoSaveSamePriority, 1);
    EXPECT_EQ(c.BuzzerInterval, 25);
    EXPECT_EQ(c.DefaultOpenCloseDelay, 45);
    EXPECT_EQ(c.SupervisionInterval, 20);
    EXPECT_EQ(c.AutoLateCheck, 0);
    EXPECT_EQ(c.ShowLateOpening, 1);
    EXPECT_EQ(c.FastSaveEvent, 1);
    EXPECT_EQ(c.Reserved405, 0x77);
    // What the old layout lacks keeps its default.
    EXPECT_TRUE(c.CompanyName.empty());
    EXPECT_EQ(c.NextInvoiceNumber, 1);
    EXPECT_EQ(c.PrintCompanyName, 1);
    EXPECT_EQ(c.Tax2OnTax1, 1);
    // The reader leaves the old file alone and makes no working copy from it.
    EXPECT_EQ(ReadDataFile("KVCIE.DTA"), OldCompanyFile());
    EXPECT_FALSE(Exists("KVCONFIG.DTA"));

    // The save replaces the old layout under the same file name. The city, for example, moves from
    // offset 113 to 175 and the postal code from 154 to 216.
    ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, false).ok());
    const std::string saved = ReadDataFile("KVCIE.DTA");
    ASSERT_EQ(saved.size(), 1925u);
    EXPECT_EQ(saved.substr(175, 10), "\x09Riverdale");
    EXPECT_EQ(saved.substr(216, 8), "\x07H2X1Y3Z");
    EXPECT_EQ(saved.substr(395, 4), std::string("\x2D\x00\x14\x00", 4));
    EXPECT_EQ(saved[406], 2);
    EXPECT_EQ(saved, Image(config_));
}

// The first read makes the working copy from the company file. Later reads take the settings from
// the working copy, but the installation name and the reserved blocks still come from the company
// file.
TEST_F(ConfigTest, WorkingCopyIsMadeOnceThenReadWithCompanyIdentity) {
    TCompanyConfig company;
    company.InstallationName = "Head office";
    company.Reserved279.fill(7);
    company.Reserved319.fill(8);
    company.Reserved405 = 9;
    company.LanguageCode = 1;
    WriteDataFile("KVCIE.DTA", Image(company));

    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &config_).ok());
    // With no working copy present, the read itself creates one, byte for byte equal to the
    // company record.
    EXPECT_EQ(ReadDataFile("KVCONFIG.DTA"), Image(company));

    TCompanyConfig work = company;
    // Each value differs from its counterpart in the company file, so the checks below show which
    // file a field was taken from.
    work.InstallationName = "Branch";
    work.Reserved279.fill(1);
    work.Reserved319.fill(2);
    work.Reserved405 = 3;
    work.LanguageCode = 13;
    work.SmtpServer = "mail.branch";
    WriteDataFile("KVCONFIG.DTA", Image(work));

    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &config_).ok());
    EXPECT_EQ(config_.LanguageCode, 13);
    EXPECT_EQ(config_.SmtpServer.view(), "mail.branch");
    EXPECT_EQ(config_.InstallationName.view(), "Head office");
    EXPECT_EQ(config_.Reserved279, company.Reserved279);
    EXPECT_EQ(config_.Reserved319, company.Reserved319);
    EXPECT_EQ(config_.Reserved405, 9);
}

TEST_F(ConfigTest, SavingWritesTheWholeRecordToBothFiles) {
    // With no files there yet, the start-up load succeeds and creates them, while
    // ReadCompanyConfig reports a missing company file as a failure.
    ASSERT_TRUE(LoadCompanyConfigAtStart(&config_).ok());
    ASSERT_TRUE(Exists("KVCONFIG.DTA"));
    config_.NextInvoiceNumber = 1234;
    config_.SmtpServer = "smtp.station";
    ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, false).ok());
    EXPECT_EQ(ReadDataFile("KVCIE.DTA"), Image(config_));
    EXPECT_EQ(ReadDataFile("KVCONFIG.DTA"), Image(config_));

    // Kept to prove that the save limited to the company file leaves the working copy at invoice
    // number 1234 while the company file goes on to 1235.
    const std::string before = ReadDataFile("KVCONFIG.DTA");
    config_.NextInvoiceNumber = 1235;
    ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, true /*companyFileOnly*/).ok());
    EXPECT_EQ(ReadDataFile("KVCIE.DTA"), Image(config_));
    EXPECT_EQ(ReadDataFile("KVCONFIG.DTA"), before);

    // Without a working copy only the named file is written.
    std::filesystem::remove(platform::DataPath("KVCONFIG.DTA"));
    ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, false).ok());
    EXPECT_FALSE(Exists("KVCONFIG.DTA"));
    // The page's second save names the working copy and creates it.
    ASSERT_TRUE(WriteCompanyConfig(config_, kWorkingConfigFile, false).ok());
    EXPECT_EQ(ReadDataFile("KVCONFIG.DTA"), Image(config_));
}

TEST_F(ConfigTest, MissingOrMalformedCompanyFileGivesDefaults) {
    // A value other than the default, so the check shows that a failed read resets the whole
    // structure and does not leave the caller's old values in it.
    config_.LanguageCode = 5;
    EXPECT_FALSE(ReadCompanyConfig(kCompanyFile, &config_).ok());
    EXPECT_EQ(Image(config_), DefaultImage());

    // 1000 bytes is neither the 504 of the old layout nor the 1925 of the current one, so the size
    // alone rules the file out.
    const std::string odd(1000, 'x');
    WriteDataFile("KVCIE.DTA", odd);
    config_.LanguageCode = 5;
    EXPECT_FALSE(ReadCompanyConfig(kCompanyFile, &config_).ok());
    EXPECT_EQ(Image(config_), DefaultImage());
    EXPECT_EQ(ReadDataFile("KVCIE.DTA"), odd); // the reader never changes it
}

TEST_F(ConfigTest, StartUpSetsAsideAMalformedCompanyFileBeforeTheDefaultsReplaceIt) {
    const std::string odd(1000, 'x');
    WriteDataFile("KVCIE.DTA", odd);
    std::string replaced;
    // The load still succeeds when it had to put defaults in place of a bad file. The replacement
    // is reported only through the second argument, so a caller that leaves it out is not told.
    ASSERT_TRUE(LoadCompanyConfigAtStart(&config_, &replaced).ok());
    EXPECT_EQ(ReadDataFile("KVCIE.DTA"), DefaultImage());
    EXPECT_EQ(ReadDataFile("KVCIE.DTA.BAD"), odd);
    // The station's settings went with it: the program has this to tell.
    EXPECT_NE(replaced.find("KVCIE.DTA: damaged (1000 bytes"), std::string::npos) << replaced;
    EXPECT_NE(replaced.find("KVCIE.DTA.BAD"), std::string::npos) << replaced;
    // The same string is passed again with the earlier message still in it: a load that replaces
    // nothing must clear it.
    ASSERT_TRUE(LoadCompanyConfigAtStart(&config_, &replaced).ok());
    EXPECT_TRUE(replaced.empty()) << "nothing replaced: nothing to tell";

    // A second bad file never overwrites the first one set aside.
    const std::string odd2(3000, 'y');
    // KVCIE.DTA.BAD is taken by the first file, so this one must get the next free name,
    // KVCIE.DTA.BAD2.
    WriteDataFile("KVCIE.DTA", odd2);
    ASSERT_TRUE(LoadCompanyConfigAtStart(&config_).ok());
    EXPECT_EQ(ReadDataFile("KVCIE.DTA.BAD"), odd);
    EXPECT_EQ(ReadDataFile("KVCIE.DTA.BAD2"), odd2);
    EXPECT_EQ(ReadDataFile("KVCIE.DTA").size(), 1925u);
}

TEST_F(ConfigTest, DamagedWorkingCopyIsSetAsideAndMadeAgain) {
    TCompanyConfig company;
    company.LanguageCode = 4;
    WriteDataFile("KVCIE.DTA", Image(company));
    // Unlike a bad company file, which the reader leaves alone, a working copy of the wrong size
    // is set aside by the read itself and made again from the company record.
    WriteDataFile("KVCONFIG.DTA", std::string(100, 'z'));
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &config_).ok());
    EXPECT_EQ(config_.LanguageCode, 4);
    EXPECT_EQ(ReadDataFile("KVCONFIG.DTA"), Image(company));
    EXPECT_EQ(ReadDataFile("KVCONFIG.DTA.BAD"), std::string(100, 'z'));
}

// A record of random bytes in a valid size: every flag and hhmm time outside its values reads as its
// default (a non-zero byte at 317 would have ended the processing of every event at once).
TEST(CompanyConfigCodec, SettingsTakeEffectOnlyWithTheirValidValues) {
    std::string img(kCompanyConfigSize, '\0');
    // The fixed seed makes the bytes the same on every run, and the test needs that. Two bytes of
    // 2 or more can still form a valid time: 0x0202 is 514, or 05:14. Changing the seed or the
    // formula can therefore make the time checks fail, while flags stay invalid with any seed.
    uint32_t x = 12345;
    for (char& c : img) {
        x = x * 1103515245u + 12345u;
        // The remainder is 0 to 239, so the bytes run from 2 to 241. The shift takes the upper
        // bits because the low bits of such a generator repeat after a short period.
        c = static_cast<char>(0x02 + (x >> 16) % 0xF0); // never 0 or 1
    }
    TCompanyConfig read;
    DecodeCompanyConfig(reinterpret_cast<const uint8_t*>(img.data()), &read);
    const TCompanyConfig d;
    EXPECT_EQ(read.AutoSaveAllEvents, d.AutoSaveAllEvents);
    EXPECT_EQ(read.AutoSaveSamePriority, d.AutoSaveSamePriority);
    EXPECT_EQ(read.AutoSaveInvalidAccount, d.AutoSaveInvalidAccount);
    EXPECT_EQ(read.ShowLateOpening, d.ShowLateOpening);
    EXPECT_EQ(read.AutoLateCheck, d.AutoLateCheck);
    EXPECT_EQ(read.FastSaveEvent, d.FastSaveEvent);
    EXPECT_EQ(read.PrintCompanyName, d.PrintCompanyName);
    EXPECT_EQ(read.Tax2OnTax1, d.Tax2OnTax1);
    EXPECT_EQ(read.AutoBackup, d.AutoBackup);
    EXPECT_EQ(read.FullBackup, d.FullBackup);
    // The hour takes two bytes, each at least 2. Read as a number that is 514 or more, or
    // negative, and so outside the hours of a day.
    EXPECT_EQ(read.AutoBackupHour, d.AutoBackupHour);
    EXPECT_EQ(read.DefaultOpenCloseDelay, d.DefaultOpenCloseDelay);
    EXPECT_EQ(read.SupervisionInterval, d.SupervisionInterval);

    // Valid values are taken as they are.
    img[317] = 1;
    // Zero is as valid as one for a flag. It is tested on this one because its default is 1, so
    // the result cannot be mistaken for the default.
    img[399] = 0;
    img[395] = static_cast<char>(45); // 00:45
    // The high byte must be cleared as well, or the random value left there would turn 45 into
    // another number.
    img[396] = 0;
    DecodeCompanyConfig(reinterpret_cast<const uint8_t*>(img.data()), &read);
    EXPECT_EQ(read.AutoSaveAllEvents, 1);
    EXPECT_EQ(read.AutoLateCheck, 0);
    EXPECT_EQ(read.DefaultOpenCloseDelay, 45);
}

// A configuration file that is there but cannot be used (a FIFO, a folder, a link) fails the load
// with its path: it is neither taken for a missing one nor replaced.
TEST_F(ConfigTest, AConfigurationFileThatCannotBeUsedFailsTheLoad) {
    TCompanyConfig company;
    company.LanguageCode = 4;
    struct Case {
        const char* file;
        std::function<void(const std::string&)> make;
    };
    // The first two cases spoil the working copy beside a good company file, the last two the
    // company file itself. Opening a FIFO for reading normally waits for a writer, so a reader
    // that opened it like a plain file would hang this test.
    const Case cases[] = {
        {"KVCONFIG.DTA", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"KVCONFIG.DTA", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"KVCIE.DTA", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"KVCIE.DTA",
         [this](const std::string& p) {
             // The target has the valid size of 1925 bytes, so only the link itself can be the
             // reason for refusing the file.
             std::ofstream(root_ + "/elsewhere.dta", std::ios::binary) << std::string(1925, '\0');
             std::filesystem::create_symlink(root_ + "/elsewhere.dta", p);
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty data folder, so no working copy or file set aside by the
        // previous round can affect the result.
        std::filesystem::remove_all(root_ + "/KORV");
        std::filesystem::create_directories(root_ + "/KORV");
        WriteDataFile("KVCIE.DTA", Image(company));
        const std::string path = platform::DataPath(c.file);
        // For KVCONFIG.DTA there is nothing to remove yet, which std::filesystem::remove does not
        // treat as an error.
        std::filesystem::remove(path);
        c.make(path);
        const Status s = ReadCompanyConfig(kCompanyFile, &config_);
        EXPECT_FALSE(s.ok()) << c.file;
        EXPECT_NE(s.message().find(path), std::string::npos) << s.ToString();
        EXPECT_FALSE(LoadCompanyConfigAtStart(&config_).ok()) << c.file;
        // symlink_status looks at the link and not at its target. Following it would find a
        // regular file and fail the check although the link is still in place.
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << "left in place";
    }
}

// Without CIE.DTC the call falls back to KVCIE.DTA. Once both exist, CIE.DTC decides.
TEST_F(ConfigTest, OlderCompanyFileIsTriedFirst) {
    TCompanyConfig dtc, cie;
    dtc.LanguageCode = 6;
    cie.LanguageCode = 12;
    WriteDataFile("KVCIE.DTA", Image(cie));
    ASSERT_TRUE(ReadCompanyConfigOlderFirst(&config_).ok());
    EXPECT_EQ(config_.LanguageCode, 12);

    // A working copy with language 12 left from the first read would supply its own settings and
    // hide which company file was chosen.
    std::filesystem::remove(platform::DataPath("KVCONFIG.DTA"));
    WriteDataFile("CIE.DTC", Image(dtc));
    ASSERT_TRUE(ReadCompanyConfigOlderFirst(&config_).ok());
    EXPECT_EQ(config_.LanguageCode, 6);
}

TEST(ProtectedSecret, RoundTripsAndHidesTheSecret) {
    std::string stored;
    // 30 is the capacity of the password field: its 31 bytes from offset 932 to 962 hold a length
    // byte and 30 characters.
    ASSERT_TRUE(ProtectSecret("s3cret!", 30, &stored));
    EXPECT_TRUE(IsProtectedSecret(stored));
    // Seven characters plus the one byte that the protected form adds.
    EXPECT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_EQ(RevealSecret(stored), "s3cret!");

    // A plain value of an earlier installation reads as it is.
    EXPECT_EQ(RevealSecret("plainpass"), "plainpass");
    EXPECT_FALSE(IsProtectedSecret("plainpass"));

    // The protected form takes one byte more: a secret that fills the field is refused, not cut.
    std::string kept = "unchanged";
    // 30 characters would need 31 bytes. The call returns false and leaves the output untouched,
    // so a caller can keep the old password.
    EXPECT_FALSE(ProtectSecret(std::string(30, 'a'), 30, &kept));
    EXPECT_EQ(kept, "unchanged");
    // The longest secret that fits: 29 characters and one byte more fill the field exactly.
    ASSERT_TRUE(ProtectSecret(std::string(29, 'a'), 30, &kept));
    EXPECT_EQ(RevealSecret(kept), std::string(29, 'a'));
    // An empty secret is stored as an empty text, without the additional byte, so an unset
    // password stays recognisable as such.
    ASSERT_TRUE(ProtectSecret("", 30, &kept));
    EXPECT_TRUE(kept.empty());
}

TEST_F(ConfigTest, StationSettingsInEveryForm) {
    // Two printer bytes, two port texts of six bytes each (a length and five characters), then the
    // delay 0x1E, which is 30. The 129 zeros bring the record to 144 bytes.
    const std::string full = std::string("\x02\x03\x04"
                                         "COM1\0\x04"
                                         "COM2\0\x1E",
                                         15) +
                             std::string(129, '\0');
    const struct {
        std::string file;
        int alarm, service;
        const char* dial;
        const char* sms;
        int delay;
    } cases[] = {
        {full, 2, 3, "COM1", "COM2", 30},
        {full.substr(0, 14), 2, 3, "COM1", "COM2", 0},
        {full.substr(0, 8), 2, 3, "COM1", "", 0},
    };
    // The cases share settings_ and go from the longest form to the shortest, so values that a
    // shorter file lacks must be reset: the delay of 30 has to become 0 and COM2 has to disappear.
    for (const auto& k : cases) {
        WriteStationFile(k.file);
        EXPECT_TRUE(ReadStationSettings(&settings_)) << k.file.size();
        EXPECT_EQ(settings_.AlarmPrinter, k.alarm) << k.file.size();
        EXPECT_EQ(settings_.WorkOrderPrinter, k.service) << k.file.size();
        EXPECT_EQ(settings_.DialModemPort.view(), k.dial) << k.file.size();
        EXPECT_EQ(settings_.SmsModemPort.view(), k.sms) << k.file.size();
        EXPECT_EQ(settings_.SmsDelay, k.delay) << k.file.size();
    }

    // Saved back as one 144-byte record.
    WriteStationFile(full.substr(0, 8));
    // Starts from the 8-byte form to show that a save always writes the full length, whatever form
    // was read.
    ASSERT_TRUE(ReadStationSettings(&settings_));
    settings_.SmsModemPort = "COM7";
    settings_.SmsDelay = 10;
    ASSERT_TRUE(WriteStationSettings(settings_).ok());
    EXPECT_EQ(StationFile(), std::string("\x02\x03\x04"
                                         "COM1\0\x04"
                                         "COM7\0\x0A",
                                         15) +
                                 std::string(129, '\0'));
}

TEST_F(ConfigTest, StationSettingsOfAnotherLengthAreSetAsideNotErased) {
    EXPECT_FALSE(ReadStationSettings(&settings_)); // missing: defaults
    EXPECT_EQ(settings_.AlarmPrinter, 0);

    // 20 bytes matches none of the accepted lengths 8, 14 and 144.
    const std::string odd(20, '\x01');
    WriteStationFile(odd);
    settings_.AlarmPrinter = 9;
    EXPECT_FALSE(ReadStationSettings(&settings_));
    EXPECT_EQ(settings_.AlarmPrinter, 0);
    EXPECT_TRUE(settings_.DialModemPort.empty());
    // The file is moved and not copied: its old name is free again and the content is found under
    // .BAD.
    EXPECT_FALSE(std::filesystem::exists(StationSettingsPath()));
    EXPECT_EQ(ReadFileAt(StationSettingsPath() + ".BAD"), odd);
}

TEST_F(ConfigTest, WritingStationSettingsMakesTheStationFolder) {
    // Guards the premise of the test: if the folder existed already, the write below would prove
    // nothing about creating it.
    ASSERT_FALSE(std::filesystem::exists(platform::StationFolder()));
    settings_.DialModemPort = "COM3";
    ASSERT_TRUE(WriteStationSettings(settings_).ok());
    EXPECT_EQ(StationFile().size(), 144u);
    EXPECT_EQ(StationFile().substr(2, 5), "\x04"
                                          "COM3");
}

TEST_F(ConfigTest, InvoiceItemsDefaultsAndCreation) {
    TInvoiceItems items;
    // Must be gone after the failed read: a missing file resets all items to an empty text and
    // number -1.
    items[0].Description = "stale";
    EXPECT_FALSE(ReadInvoiceItems(items));
    for (const auto& it : items) {
        EXPECT_TRUE(it.Description.empty());
        EXPECT_EQ(it.GlNumber, -1);
    }

    items[0].Description = "Monitoring";
    items[0].GlNumber = 4100;
    items[9].Description = "Service call";
    items[9].GlNumber = 4200;
    ASSERT_TRUE(WriteInvoiceItems(items).ok());
    const std::string file = ReadDataFile("INVOICE.DAC");
    // Ten items of 43 bytes: a length byte, 40 characters and a 16-bit number at offset 41 of each
    // item.
    ASSERT_EQ(file.size(), 430u);
    EXPECT_EQ(file.substr(0, 11), "\x0AMonitoring");
    // 4100 is 0x1004, stored low byte first. In the same way -1 gives FF FF and 4200, or 0x1068,
    // gives 68 10.
    EXPECT_EQ(file.substr(41, 2), "\x04\x10");
    EXPECT_EQ(file.substr(43 + 41, 2), "\xFF\xFF");
    EXPECT_EQ(file.substr(9 * 43, 13), "\x0CService call");
    EXPECT_EQ(file.substr(9 * 43 + 41, 2), "\x68\x10");

    TInvoiceItems back;
    ASSERT_TRUE(ReadInvoiceItems(back));
    EXPECT_EQ(back[9].Description.view(), "Service call");
    EXPECT_EQ(back[9].GlNumber, 4200);
    EXPECT_EQ(back[5].GlNumber, -1);
}

using KorvstoreConfigTest = test::TempDataRoot;

TEST_F(KorvstoreConfigTest, InitMakesTheConfigurationAndSecurityFiles) {
    auto r = Korvstore({"init"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Prints one size per line in the order of the arguments, so a single comparison checks that
    // the three files exist and have the right lengths.
    auto st = test::RunProgram("/usr/bin/stat", {"-c", "%s", root_ + "/KORV/KVCIE.DTA", root_ + "/KORV/KVCONFIG.DTA",
                                                 root_ + "/KORV/SECURITE.MDA"});
    EXPECT_EQ(st.out, "1925\n1925\n3860\n");
    EXPECT_EQ(ReadDataFile("KVCIE.DTA"), DefaultImage());
    EXPECT_EQ(ReadDataFile("KVCONFIG.DTA"), DefaultImage());

    // A second init keeps what is there.
    TCompanyConfig c;
    // Differs from the default 99, so an init that wrote the defaults again would be noticed.
    c.LanguageCode = 13;
    WriteDataFile("KVCIE.DTA", Image(c));
    WriteDataFile("KVCONFIG.DTA", Image(c));
    r = Korvstore({"init"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadDataFile("KVCIE.DTA"), Image(c));
}

TEST_F(KorvstoreConfigTest, ConfigShowNeverPrintsTheSmtpPassword) {
    ASSERT_EQ(Korvstore({"init"}).exitCode, 0);
    TCompanyConfig c;
    c.SmtpServer = "mail.station";
    c.SmtpUser = "desk";
    std::string stored;
    ASSERT_TRUE(ProtectSecret("Hunter2pw", 30, &stored));
    c.SmtpPassword = stored;
    // Stored as plain text, so any output of this field would show it directly.
    c.FtpPassword = "ftpplain";
    WriteDataFile("KVCIE.DTA", Image(c));
    WriteDataFile("KVCONFIG.DTA", Image(c));

    auto text = Korvstore({"config", "show"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("smtp server: mail.station\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("smtp password: set\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("supervision interval: 00:15\n"), std::string::npos) << text.out;
    auto json = Korvstore({"config", "show", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"language_code\":99"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"smtp_password_set\":true"), std::string::npos) << json.out;
    // Standard error is searched together with the normal output, since a message there would
    // reveal a password just as well.
    for (const auto& out : {text.out + text.err, json.out + json.err}) {
        EXPECT_EQ(out.find("Hunter2pw"), std::string::npos);
        // The search leaves out the first byte of the stored form, so output that drops or changes
        // that byte is still found.
        EXPECT_EQ(out.find(stored.substr(1)), std::string::npos);
        EXPECT_EQ(out.find("ftpplain"), std::string::npos);
    }

    // Exit code 2 stands for a command without its subcommand, 1 for a valid command that finds no
    // configuration to show.
    EXPECT_EQ(Korvstore({"config"}).exitCode, 2);
    std::filesystem::remove_all(root_ + "/KORV");
    EXPECT_EQ(Korvstore({"config", "show"}).exitCode, 1);
}

} // namespace
} // namespace korv
