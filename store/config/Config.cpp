/*
 * Loads, checks, converts and saves the company configuration, which lives in a company file and a
 * working copy of it. A load judges a file by its size first: the old form is converted, the
 * current one is decoded, another size is refused. When both files are whole, most settings come
 * from the working copy and a few fields from the company file. Decoded values pass through one
 * check that puts defaults in place of impossible ones. The secret functions at the end turn a
 * text into its stored form and back.
 */
#include "store/config/Config.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/StationLog.h"
#include "store/base/WholeFile.h"

#include <openssl/evp.h>

#include <cstring>

namespace korv {

using namespace codec;

// Ties the last field to the record size. It checks the tail alone: a wrong offset further up
// would still compile.
static_assert(1260 + std::tuple_size_v<decltype(TCompanyConfig::Unused1260)> == kCompanyConfigSize);

namespace {

template <size_t N> void GetBytes(const uint8_t* p, std::array<uint8_t, N>& a) {
    std::memcpy(a.data(), p, N);
}
template <size_t N> void PutBytes(uint8_t* p, const std::array<uint8_t, N>& a) {
    std::memcpy(p, a.data(), N);
}

} // namespace

// These offsets are the file format and must match DecodeCompanyConfig line for line. A short
// string takes one byte more than its capacity, for its length: CompanyName runs from 41 to 81 and
// the next field starts at 82.
void EncodeCompanyConfig(const TCompanyConfig& c, uint8_t* p) {
    // Callers hand in an uninitialized buffer; clearing it keeps bytes that no field writes from
    // reaching the file as leftover memory.
    std::memset(p, 0, kCompanyConfigSize);
    c.InstallationName.Store(p + 0);
    c.CompanyName.Store(p + 41);
    c.CompanyAddress1.Store(p + 82);
    c.CompanyAddress2.Store(p + 113);
    c.CompanyAddress3.Store(p + 144);
    c.CompanyCity.Store(p + 175);
    c.CompanyZip.Store(p + 216);
    c.CompanyPhone1.Store(p + 237);
    c.CompanyPhone2.Store(p + 258);
    PutBytes(p + 279, c.Reserved279);
    PutU8(p + 317, c.AutoSaveAllEvents);
    PutU8(p + 318, c.Unused318);
    PutBytes(p + 319, c.Reserved319);
    // Numbers go through the codec because they lie at odd offsets such as 327; the struct cannot
    // simply be copied over the record.
    PutF64(p + 327, c.Tax1Percent);
    PutF64(p + 335, c.Tax2Percent);
    c.Tax1Number.Store(p + 343);
    c.Tax2Number.Store(p + 364);
    PutU8(p + 385, c.PrintCompanyName);
    PutU8(p + 386, c.Tax2OnTax1);
    PutI32(p + 387, c.NextInvoiceNumber);
    PutBytes(p + 391, c.Reserved391);
    PutI16(p + 395, c.DefaultOpenCloseDelay);
    PutI16(p + 397, c.SupervisionInterval);
    PutU8(p + 399, c.AutoLateCheck);
    PutU8(p + 400, c.ShowLateOpening);
    PutU8(p + 401, c.AutoSaveSamePriority);
    PutU8(p + 402, c.BuzzerInterval);
    PutU8(p + 403, c.AutoSaveInvalidAccount);
    PutU8(p + 404, c.FastSaveEvent);
    PutU8(p + 405, c.Reserved405);
    PutU8(p + 406, c.LanguageCode);
    c.SmtpServer.Store(p + 407);
    c.StationEmail.Store(p + 468);
    c.MailEventSubject.Store(p + 529);
    c.MailEventHeader1.Store(p + 560);
    c.MailEventHeader2.Store(p + 611);
    c.MailEventFooter.Store(p + 662);
    c.MailReportSubject.Store(p + 713);
    c.MailReportHeader1.Store(p + 744);
    c.MailReportHeader2.Store(p + 795);
    c.MailReportFooter.Store(p + 846);
    c.CurrencySymbol.Store(p + 897);
    c.SmtpUser.Store(p + 901);
    c.SmtpPassword.Store(p + 932);
    c.DialPrefix.Store(p + 963);
    c.NoticePriorities.Store(p + 984);
    c.BackupFolder.Store(p + 994);
    c.FtpAddress.Store(p + 1075);
    c.FtpUser.Store(p + 1100);
    c.FtpPassword.Store(p + 1125);
    c.FtpPort.Store(p + 1150);
    PutU8(p + 1175, c.AutoBackup);
    PutI16(p + 1176, c.AutoBackupHour);
    c.FtpRemoteFolder.Store(p + 1178);
    PutU8(p + 1259, c.FullBackup);
    PutBytes(p + 1260, c.Unused1260);
}

namespace {

// A setting read from a record takes effect only with a value it can have; anything else (a damaged
// or foreign file) is its default, so that random bytes never switch on, say, the automatic end of
// processing of every event.
void KeepValidSettings(TCompanyConfig* c) {
    // A fresh struct supplies the defaults, so changing an initial value there also changes what a
    // damaged setting falls back to. Fields not named below, such as BuzzerInterval, LanguageCode
    // and the tax rates, stay as read.
    const TCompanyConfig defaults;
    // Flags are stored as 0 or 1; a byte from 2 to 255 gives the default.
    auto flag = [](uint8_t& v, uint8_t def) {
        if (v > 1)
            v = def;
    };
    flag(c->AutoSaveAllEvents, defaults.AutoSaveAllEvents);
    flag(c->PrintCompanyName, defaults.PrintCompanyName);
    flag(c->Tax2OnTax1, defaults.Tax2OnTax1);
    flag(c->AutoLateCheck, defaults.AutoLateCheck);
    flag(c->ShowLateOpening, defaults.ShowLateOpening);
    flag(c->AutoSaveSamePriority, defaults.AutoSaveSamePriority);
    flag(c->AutoSaveInvalidAccount, defaults.AutoSaveInvalidAccount);
    flag(c->FastSaveEvent, defaults.FastSaveEvent);
    flag(c->AutoBackup, defaults.AutoBackup);
    flag(c->FullBackup, defaults.FullBackup);
    // Durations kept as hhmm: a time of day's digits.
    auto hhmm = [](int16_t& v, int16_t def) {
        // 130 means 1 hour 30 and passes; 175 fails on its 75 minutes and 2400 on its 24 hours.
        // The sign needs its own test, since -130 divided by 100 is -1 and would pass the hour
        // limit.
        if (v < 0 || v / 100 > 23 || v % 100 > 59)
            v = def;
    };
    hhmm(c->DefaultOpenCloseDelay, defaults.DefaultOpenCloseDelay);
    hhmm(c->SupervisionInterval, defaults.SupervisionInterval);
    // A plain hour from 0 to 23, not hhmm like the two durations above.
    if (c->AutoBackupHour < 0 || c->AutoBackupHour > 23)
        c->AutoBackupHour = defaults.AutoBackupHour;
}

} // namespace

void DecodeCompanyConfig(const uint8_t* p, TCompanyConfig* c) {
    c->InstallationName.Load(p + 0);
    c->CompanyName.Load(p + 41);
    c->CompanyAddress1.Load(p + 82);
    c->CompanyAddress2.Load(p + 113);
    c->CompanyAddress3.Load(p + 144);
    c->CompanyCity.Load(p + 175);
    c->CompanyZip.Load(p + 216);
    c->CompanyPhone1.Load(p + 237);
    c->CompanyPhone2.Load(p + 258);
    GetBytes(p + 279, c->Reserved279);
    c->AutoSaveAllEvents = GetU8(p + 317);
    c->Unused318 = GetU8(p + 318);
    GetBytes(p + 319, c->Reserved319);
    c->Tax1Percent = GetF64(p + 327);
    c->Tax2Percent = GetF64(p + 335);
    c->Tax1Number.Load(p + 343);
    c->Tax2Number.Load(p + 364);
    c->PrintCompanyName = GetU8(p + 385);
    c->Tax2OnTax1 = GetU8(p + 386);
    c->NextInvoiceNumber = GetI32(p + 387);
    GetBytes(p + 391, c->Reserved391);
    c->DefaultOpenCloseDelay = GetI16(p + 395);
    c->SupervisionInterval = GetI16(p + 397);
    c->AutoLateCheck = GetU8(p + 399);
    c->ShowLateOpening = GetU8(p + 400);
    c->AutoSaveSamePriority = GetU8(p + 401);
    c->BuzzerInterval = GetU8(p + 402);
    c->AutoSaveInvalidAccount = GetU8(p + 403);
    c->FastSaveEvent = GetU8(p + 404);
    c->Reserved405 = GetU8(p + 405);
    c->LanguageCode = GetU8(p + 406);
    c->SmtpServer.Load(p + 407);
    c->StationEmail.Load(p + 468);
    c->MailEventSubject.Load(p + 529);
    c->MailEventHeader1.Load(p + 560);
    c->MailEventHeader2.Load(p + 611);
    c->MailEventFooter.Load(p + 662);
    c->MailReportSubject.Load(p + 713);
    c->MailReportHeader1.Load(p + 744);
    c->MailReportHeader2.Load(p + 795);
    c->MailReportFooter.Load(p + 846);
    c->CurrencySymbol.Load(p + 897);
    c->SmtpUser.Load(p + 901);
    c->SmtpPassword.Load(p + 932);
    c->DialPrefix.Load(p + 963);
    c->NoticePriorities.Load(p + 984);
    c->BackupFolder.Load(p + 994);
    c->FtpAddress.Load(p + 1075);
    c->FtpUser.Load(p + 1100);
    c->FtpPassword.Load(p + 1125);
    c->FtpPort.Load(p + 1150);
    c->AutoBackup = GetU8(p + 1175);
    c->AutoBackupHour = GetI16(p + 1176);
    c->FtpRemoteFolder.Load(p + 1178);
    c->FullBackup = GetU8(p + 1259);
    GetBytes(p + 1260, c->Unused1260);
    // Comes last because it works on the decoded fields. Encoding has no such check, so an
    // impossible value can be written and is replaced only when it is read again.
    KeepValidSettings(c);
}

// Older company file (504 bytes):
//   old off  old field                 new field
//     0      string[40] installation   InstallationName (0)
//    82      string[30] address        CompanyAddress1 (82)
//   113      string[40] city           CompanyCity (175)
//   154      string[7]  postal code    CompanyZip (216)
//   162..195 reserved (34 bytes)       Reserved279 (279..), the rest zero
//   196      byte                      AutoSaveAllEvents (317)
//   197      byte                      Unused318 (318)
//   198      string[40] SMTP server    SmtpServer (407)
//   239      string[60] sender address StationEmail (468)
//   416      byte language code        LanguageCode (406)
//   417      byte                      AutoSaveInvalidAccount (403)
//   418      8 bytes reserved          Reserved319 (319..326)
//   426      byte                      AutoSaveSamePriority (401)
//   427      byte                      BuzzerInterval (402)
//   492      int16                     DefaultOpenCloseDelay (395)
//   494      int16                     SupervisionInterval (397)
//   496      byte                      AutoLateCheck (399)
//   497      byte                      ShowLateOpening (400)
//   498      byte                      FastSaveEvent (404)
//   499      byte reserved             Reserved405 (405)
void ConvertOldCompanyConfig(const uint8_t* p, TCompanyConfig* c) {
    // Fields the old record lacks are not touched here, such as CompanyName and the tax rates. The
    // caller must pass a config already set to defaults, as ReadCompanyConfig does.
    c->InstallationName = GetShortString(p + 0, 40);
    c->CompanyAddress1 = GetShortString(p + 82, 30);
    c->CompanyCity = GetShortString(p + 113, 40);
    c->CompanyZip = GetShortString(p + 154, 7);
    // The old record has only 34 of these bytes; filling first leaves the rest of the longer field
    // zero.
    c->Reserved279.fill(0);
    std::memcpy(c->Reserved279.data(), p + 162, 34);
    c->AutoSaveAllEvents = GetU8(p + 196);
    c->Unused318 = GetU8(p + 197);
    c->SmtpServer = GetShortString(p + 198, 40);
    c->StationEmail = GetShortString(p + 239, 60);
    c->LanguageCode = GetU8(p + 416);
    c->AutoSaveInvalidAccount = GetU8(p + 417);
    std::memcpy(c->Reserved319.data(), p + 418, 8);
    c->AutoSaveSamePriority = GetU8(p + 426);
    c->BuzzerInterval = GetU8(p + 427);
    c->DefaultOpenCloseDelay = GetI16(p + 492);
    c->SupervisionInterval = GetI16(p + 494);
    c->AutoLateCheck = GetU8(p + 496);
    c->ShowLateOpening = GetU8(p + 497);
    c->FastSaveEvent = GetU8(p + 498);
    c->Reserved405 = GetU8(p + 499);
    // Old records get the same check as current ones, so both paths hand out values within the
    // same limits.
    KeepValidSettings(c);
}

namespace {

// Reads `size` bytes from the start of a data-folder file.
Status ReadWhole(std::string_view name, int size, uint8_t* out) {
    TRecordFile f;
    int r = OpenRecordFileRead(f, name, size);
    if (r != 0)
        return platform::FileStatus(r, platform::DataPath(name), "open");
    if (!f.ReadAt(0, out))
        r = f.ioResult();
    // The file is closed after a failed read too. The read's own result was taken before, and it
    // is reported ahead of a failed close, being the earlier cause.
    const int c = CloseRecordFile(f);
    if (r != 0)
        return platform::FileStatus(r, f.path(), "read");
    if (c != 0)
        return platform::FileStatus(c, f.path(), "close");
    return Status::OK();
}

// Writes one full record in the current form. An old file of 504 bytes is simply written over, as
// the new record is longer and covers it whole; a missing or empty file needs no setting aside.
Status WriteWhole(std::string_view name, const uint8_t* rec) {
    std::string path = platform::DataPath(name);
    int64_t size = FileSizeAt(path);
    // Writing over a file of a size no version wrote would leave its tail behind, and lose it.
    if (size > 0 && size != kCompanyConfigSize && size != kOldCompanyConfigSize)
        SetAsideFile(path);
    return WriteRecordZero(name, kCompanyConfigSize, rec);
}

} // namespace

Status ReadCompanyConfig(std::string_view companyFile, TCompanyConfig* config) {
    *config = TCompanyConfig{};
    // The company file is examined first and decides whether there is a configuration at all; a
    // working copy without it is never used.
    const std::string companyPath = platform::DataPath(companyFile);
    int found = 0;
    // A size of -1 stands for both a missing file and an unusable one. The result number tells
    // them apart, so that only a missing file is reported as not found.
    int64_t size = FileSizeAt(companyPath, &found);
    if (found != platform::kResultOk && found != platform::kResultFileNotFound &&
        found != platform::kResultPathNotFound)
        return platform::FileStatus(found, companyPath, "open");
    if (size < 0)
        return Status::NotFound(companyPath + ": no configuration file");
    // The old form is converted in memory only: the file stays as it is, and the working copy is
    // neither read nor made.
    if (size == kOldCompanyConfigSize) {
        uint8_t old[kOldCompanyConfigSize];
        if (Status s = ReadWhole(companyFile, kOldCompanyConfigSize, old); !s.ok())
            return s;
        ConvertOldCompanyConfig(old, config);
        return Status::OK();
    }
    if (size != kCompanyConfigSize)
        return Status::Corruption(companyPath + ": " + std::to_string(size) + " bytes, a size no version wrote");

    // Read even when a working copy exists: some fields are taken from it below, and a missing
    // copy is made from these bytes.
    uint8_t company[kCompanyConfigSize];
    if (Status s = ReadWhole(companyFile, kCompanyConfigSize, company); !s.ok())
        return s;

    const std::string workPath = platform::DataPath(kWorkingConfigFile);
    int workFound = 0;
    int64_t workSize = FileSizeAt(workPath, &workFound);
    // A working copy that is there but cannot be used is not replaced: the load fails with it.
    if (workFound != platform::kResultOk && workFound != platform::kResultFileNotFound &&
        workFound != platform::kResultPathNotFound)
        return platform::FileStatus(workFound, workPath, "open");
    // Size 0 is left out on purpose, since another station may be creating the copy at this
    // moment; it is neither set aside nor logged.
    if (workSize > 0 && workSize != kCompanyConfigSize) {
        // A damaged working copy would fail every load; the company file still holds the record.
        if (const std::string aside = SetAsideFile(workPath); !aside.empty()) {
            AppendStationLog(workPath + ": damaged (" + std::to_string(workSize) +
                             " bytes, a size no version wrote); set aside as " + aside + " and made again from " +
                             companyPath);
            // Treated as missing from here on, so the step below makes a new copy. If the file
            // could not be set aside, the size stays as it was: no copy is made, and the company
            // file serves this load.
            workSize = -1;
        }
    }
    // Without a whole working copy (missing, or an empty one being created right now) the company file is read.
    if (workSize != kCompanyConfigSize) {
        // The copy is a convenience of the next load: made whole or not at all, and another
        // station may just have made it (kResultFileExists). The record read stands either way.
        if (workSize < 0)
            (void)CreateWholeFile(workPath, std::string_view(reinterpret_cast<char*>(company), sizeof company));
        DecodeCompanyConfig(company, config);
        return Status::OK();
    }

    uint8_t work[kCompanyConfigSize];
    if (Status s = ReadWhole(kWorkingConfigFile, kCompanyConfigSize, work); !s.ok())
        return s;
    // The working copy supplies the settings, then the installation name and the three reserved
    // fields are put back from the company file. A change to one of these four in the working copy
    // alone therefore has no effect.
    DecodeCompanyConfig(work, config);
    TCompanyConfig fromCompany;
    DecodeCompanyConfig(company, &fromCompany);
    config->InstallationName = fromCompany.InstallationName;
    config->Reserved279 = fromCompany.Reserved279;
    config->Reserved319 = fromCompany.Reserved319;
    config->Reserved405 = fromCompany.Reserved405;
    return Status::OK();
}

Status ReadCompanyConfigOlderFirst(TCompanyConfig* config) {
    // Whatever stops the older file from loading, missing or damaged, leads to the current one,
    // and that first status is dropped. The second call resets the config, so nothing of a failed
    // first attempt remains.
    if (ReadCompanyConfig(kOlderCompanyFile, config).ok())
        return Status::OK();
    return ReadCompanyConfig(kCompanyFile, config);
}

Status WriteCompanyConfig(const TCompanyConfig& config, std::string_view fileName, bool companyFileOnly) {
    uint8_t rec[kCompanyConfigSize];
    EncodeCompanyConfig(config, rec);
    // The company file goes first, and if it fails the working copy is left alone, so the copy
    // never gets settings that the company file did not take.
    if (Status s = WriteWhole(fileName, rec); !s.ok() || companyFileOnly)
        return s;
    const std::string workPath = platform::DataPath(kWorkingConfigFile);
    // A copy that exists must be brought up to date, because loads prefer its settings and would
    // go on showing the old ones. One that is missing is left to the next load to create. The path
    // comparison avoids writing the same file twice.
    if (workPath == platform::DataPath(fileName) || FileSizeAt(workPath) < 0)
        return Status::OK();
    return WriteWhole(kWorkingConfigFile, rec);
}

Status LoadCompanyConfigAtStart(TCompanyConfig* config, std::string* replaced) {
    if (replaced)
        replaced->clear();
    Status s = ReadCompanyConfig(kCompanyFile, config);
    if (s.ok())
        return s;
    const std::string path = platform::DataPath(kCompanyFile);
    // Measured again because the failed status does not tell whether the company file itself was
    // at fault: an unusable working copy fails the load too, and then a company file of a valid
    // size must stay.
    int64_t size = FileSizeAt(path);
    // A valid company file that could not be read this time is kept: defaults would replace the station's settings.
    if (size == kCompanyConfigSize || size == kOldCompanyConfigSize)
        return s;
    // Size 0 belongs here as well: an empty company file is set aside and reported like a damaged
    // one. With a size of -1 the defaults are written without a message, and the replaced text
    // stays empty.
    if (size >= 0) {
        // The station's settings are gone with it (company name, mail server): said, not swallowed.
        const std::string aside = SetAsideFile(path);
        if (replaced)
            *replaced = path + ": damaged (" + std::to_string(size) + " bytes, a size no version wrote)" +
                        (aside.empty() ? std::string() : "; set aside as " + aside) +
                        "; the default configuration replaces it: enter the station's settings again";
    }
    *config = TCompanyConfig{};
    // Only the company file gets the defaults; a working copy that is there is not overwritten
    // with them.
    if (Status w = WriteCompanyConfig(*config, kCompanyFile, true /*companyFileOnly*/); !w.ok())
        return w;
    // Reads back through the normal path, which also makes the working copy if there is none, so
    // the caller gets what a later load would give.
    return ReadCompanyConfig(kCompanyFile, config);
}

namespace {

// First byte of a stored secret in protected form; a stored text without it is taken as plain.
constexpr uint8_t kSecretMark = 0x01;

// The key stream of the protected form: SHA-256 of a constant of the program.
void SecretStream(uint8_t out[32]) {
    // Changing one character of this text changes the whole stream, and secrets already stored
    // could no longer be read back. The digest leaves out the closing zero byte, hence the size
    // minus 1.
    static constexpr char kKey[] = "Korvane station secret stream, form 1";
    unsigned int len = 0;
    EVP_Digest(kKey, sizeof kKey - 1, out, &len, EVP_sha256(), nullptr);
}

} // namespace

bool IsProtectedSecret(std::string_view stored) {
    return !stored.empty() && static_cast<uint8_t>(stored[0]) == kSecretMark;
}

bool ProtectSecret(std::string_view plain, int capacity, std::string* stored) {
    // An empty secret is stored as an empty text without the mark, so a setting that was never
    // filled in still looks empty.
    if (plain.empty()) {
        stored->clear();
        return true;
    }
    // The mark takes one byte of the field: a capacity of 30 holds a secret of at most 29 bytes.
    // The limit of 31 keeps the index inside the 32-byte stream. On refusal the stored text is
    // left unchanged.
    if (plain.size() + 1 > static_cast<size_t>(capacity) || plain.size() > 31)
        return false;
    uint8_t ks[32];
    SecretStream(ks);
    std::string out(1, static_cast<char>(kSecretMark));
    // Each byte is combined by exclusive or with the stream byte at its position; doing the same
    // again gives the plain byte back, which is how RevealSecret works.
    for (size_t i = 0; i < plain.size(); ++i)
        out.push_back(static_cast<char>(static_cast<uint8_t>(plain[i]) ^ ks[i]));
    *stored = std::move(out);
    return true;
}

std::string RevealSecret(std::string_view stored) {
    // A text without the mark is returned unchanged, so a field that holds a plain password still
    // works.
    if (!IsProtectedSecret(stored))
        return std::string(stored);
    uint8_t ks[32];
    SecretStream(ks);
    std::string out;
    // Starts behind the mark, so stored byte 1 pairs with stream byte 0 as it did when it was
    // written. The bound of 32 stops an overlong text from reading past the stream; further bytes
    // are dropped.
    for (size_t i = 1; i < stored.size() && i <= 32; ++i)
        out.push_back(static_cast<char>(static_cast<uint8_t>(stored[i]) ^ ks[i - 1]));
    return out;
}

} // namespace korv
