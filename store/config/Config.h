// The station's configuration record, shared by every workstation through the data folder.
//
// Files: "\KORV\KVCIE.DTA" (the company file) and "\KORV\KvConfig.dta" (the working copy), one
// TCompanyConfig each. Little-endian; string[n] is a short string of capacity n (n + 1 bytes).
//
// TCompanyConfig, 1925 bytes (default = the value before any file is read):
//   off  size type        field                    default  meaning
//     0   41  string[40]  InstallationName         "Korvane" always taken from the company file
//    41   41  string[40]  CompanyName              ""       billing company (ConfigBillingCieNom)
//    82   31  string[30]  CompanyAddress1          ""       (ConfigBillingCieAdd)
//   113   31  string[30]  CompanyAddress2          ""       printed on invoices, no page edits it
//   144   31  string[30]  CompanyAddress3          ""       as above
//   175   41  string[40]  CompanyCity              ""       (ConfigBillingCieVille)
//   216   21  string[20]  CompanyZip               ""       (ConfigBillingCieZip)
//   237   21  string[20]  CompanyPhone1            ""       (ConfigBillingCieTel1)
//   258   21  string[20]  CompanyPhone2            ""       (ConfigBillingCieTel2)
//   279   38  bytes       Reserved279              0        taken from the company file on load
//   317    1  byte 0/1    AutoSaveAllEvents        0        (ConfigCentralSaveAll)
//   318    1  byte        Unused318                0
//   319    8  bytes       Reserved319              0        taken from the company file on load
//   327    8  float64     Tax1Percent              0        (ConfigBillingTax1)
//   335    8  float64     Tax2Percent              0        (ConfigBillingTax2)
//   343   21  string[20]  Tax1Number               ""       (ConfigBillingT1Nb)
//   364   21  string[20]  Tax2Number               ""       (ConfigBillingT2Nb)
//   385    1  byte 0/1    PrintCompanyName         1        (ConfigBillingPrintCie)
//   386    1  byte 0/1    Tax2OnTax1               1        (ConfigBillingT2OnT1)
//   387    4  int32       NextInvoiceNumber        1        (ConfigBillingNoInvoice)
//   391    4  bytes       Reserved391              0
//   395    2  int16 hhmm  DefaultOpenCloseDelay    30       (ConfigESDefaut)
//   397    2  int16 hhmm  SupervisionInterval      15       (ConfigIntervalleSort)
//   399    1  byte 0/1    AutoLateCheck            1        (ConfigCentralAutoSort)
//   400    1  byte 0/1    ShowLateOpening          0        (ConfigCentralRetardIn)
//   401    1  byte 0/1    AutoSaveSamePriority     0        (ConfigCentralSavePriorite)
//   402    1  byte        BuzzerInterval           10       seconds (ConfigIntervalleBip)
//   403    1  byte 0/1    AutoSaveInvalidAccount   0        (ConfigCentralSaveInvalid)
//   404    1  byte 0/1    FastSaveEvent            0        (ConfigCentralFastSaveEvt)
//   405    1  byte        Reserved405              0        taken from the company file on load
//   406    1  byte        LanguageCode             99
//   407   61  string[60]  SmtpServer               ""       (ConfigCentralSMPT)
//   468   61  string[60]  StationEmail             ""       (configCentralCourriel)
//   529   31  string[30]  MailEventSubject         ""       (EventMessageSubject)
//   560   51  string[50]  MailEventHeader1         ""       (EventMessageHeader1)
//   611   51  string[50]  MailEventHeader2         ""       (EventMessageHeader2)
//   662   51  string[50]  MailEventFooter          ""       (EventMessageFooter)
//   713   31  string[30]  MailReportSubject        ""       (ReportMessageSubject)
//   744   51  string[50]  MailReportHeader1        ""       (ReportMessageHeader1)
//   795   51  string[50]  MailReportHeader2        ""       (ReportMessageHeader2)
//   846   51  string[50]  MailReportFooter         ""       (ReportMessageFooter)
//   897    4  string[3]   CurrencySymbol           ""       (Edit_currency)
//   901   31  string[30]  SmtpUser                 ""       empty = no SMTP login (Edit_userid)
//   932   31  string[30]  SmtpPassword             ""       protected form, see ProtectSecret (Edit_pass)
//   963   21  string[20]  DialPrefix               ""       (ModemPreDialNumber)
//   984   10  string[9]   NoticePriorities         ""       char k = "1": e-mail events of priority k
//   994   81  string[80]  BackupFolder             ""       (Edit_folder)
//  1075   25  string[24]  FtpAddress               ""       stored only (Edit_add)
//  1100   25  string[24]  FtpUser                  ""       stored only (Edit_ID)
//  1125   25  string[24]  FtpPassword              ""       stored only, protected form
//  1150   25  string[24]  FtpPort                  ""       stored only (Edit_port)
//  1175    1  byte 0/1    AutoBackup               0        (autobackup)
//  1176    2  int16       AutoBackupHour           0        (Edit_hour)
//  1178   81  string[80]  FtpRemoteFolder          ""       stored only (Edit_remotedir)
//  1259    1  byte 0/1    FullBackup               0        (fullbk)
//  1260  665  bytes       Unused1260               0
//
// The older company file (504 bytes) is mapped into a record of defaults by ConvertOldCompanyConfig;
// its table is in Config.cpp.
#pragma once

#include "platform/Status.h"
#include "store/base/ShortString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kCompanyConfigSize = 1925;
inline constexpr int kOldCompanyConfigSize = 504;

inline constexpr std::string_view kCompanyFile = "\\KORV\\KVCIE.DTA";
inline constexpr std::string_view kWorkingConfigFile = "\\KORV\\KvConfig.dta";
// Tried before the company file by the receiver program and the uninstaller.
inline constexpr std::string_view kOlderCompanyFile = "\\KORV\\CIE.DTC";

struct TCompanyConfig {
    ShortString<40> InstallationName{"Korvane"};
    ShortString<40> CompanyName;
    ShortString<30> CompanyAddress1;
    ShortString<30> CompanyAddress2;
    ShortString<30> CompanyAddress3;
    ShortString<40> CompanyCity;
    ShortString<20> CompanyZip;
    ShortString<20> CompanyPhone1;
    ShortString<20> CompanyPhone2;
    std::array<uint8_t, 38> Reserved279{};
    uint8_t AutoSaveAllEvents = 0;
    uint8_t Unused318 = 0;
    std::array<uint8_t, 8> Reserved319{};
    double Tax1Percent = 0;
    double Tax2Percent = 0;
    ShortString<20> Tax1Number;
    ShortString<20> Tax2Number;
    uint8_t PrintCompanyName = 1;
    uint8_t Tax2OnTax1 = 1;
    int32_t NextInvoiceNumber = 1;
    std::array<uint8_t, 4> Reserved391{};
    int16_t DefaultOpenCloseDelay = 30;
    int16_t SupervisionInterval = 15;
    uint8_t AutoLateCheck = 1;
    uint8_t ShowLateOpening = 0;
    uint8_t AutoSaveSamePriority = 0;
    uint8_t BuzzerInterval = 10;
    uint8_t AutoSaveInvalidAccount = 0;
    uint8_t FastSaveEvent = 0;
    uint8_t Reserved405 = 0;
    uint8_t LanguageCode = 99;
    ShortString<60> SmtpServer;
    ShortString<60> StationEmail;
    ShortString<30> MailEventSubject;
    ShortString<50> MailEventHeader1;
    ShortString<50> MailEventHeader2;
    ShortString<50> MailEventFooter;
    ShortString<30> MailReportSubject;
    ShortString<50> MailReportHeader1;
    ShortString<50> MailReportHeader2;
    ShortString<50> MailReportFooter;
    ShortString<3> CurrencySymbol;
    ShortString<30> SmtpUser;
    ShortString<30> SmtpPassword; // stored form: RevealSecret gives the password
    ShortString<20> DialPrefix;
    ShortString<9> NoticePriorities;
    ShortString<80> BackupFolder;
    ShortString<24> FtpAddress;
    ShortString<24> FtpUser;
    ShortString<24> FtpPassword; // stored form, as SmtpPassword
    ShortString<24> FtpPort;
    uint8_t AutoBackup = 0;
    int16_t AutoBackupHour = 0;
    ShortString<80> FtpRemoteFolder;
    uint8_t FullBackup = 0;
    std::array<uint8_t, 665> Unused1260{};
};

// The record image of a configuration and back. REQUIRES: `out` and `in` hold 1925 bytes.
void EncodeCompanyConfig(const TCompanyConfig& c, uint8_t* out);
void DecodeCompanyConfig(const uint8_t* in, TCompanyConfig* c);
// Maps the 504-byte layout of older installations over `c` (fields it lacks are left as they are).
void ConvertOldCompanyConfig(const uint8_t* in, TCompanyConfig* c);

// A program reads the configuration into a TCompanyConfig of its own, then keeps it as an immutable
// snapshot (std::shared_ptr<const TCompanyConfig>, swapped whole by TSnapshot of store/base/Snapshot.h
// when the configuration is saved or reloaded) and passes it to what needs it; nothing reads a
// configuration that another thread is changing.
using TConfigSnapshot = std::shared_ptr<const TCompanyConfig>;

// Loads *config from `companyFile` (a data-folder name such as kCompanyFile), through the working
// copy "\KORV\KvConfig.dta" when it exists. Sets the defaults first. Fails when nothing was loaded:
// a missing file (NotFound), a size other than 1925 or 504 (Corruption), or the read error. A
// working copy of a wrong size is set aside and made again from the company file.
[[nodiscard]] Status ReadCompanyConfig(std::string_view companyFile, TCompanyConfig* config);

// The load of the receiver program and the uninstaller: "\KORV\CIE.DTC" first, then the company file.
[[nodiscard]] Status ReadCompanyConfigOlderFirst(TCompanyConfig* config);

// Saves `config` whole to `fileName`, creating it when missing; then, unless `companyFileOnly`, to
// the working copy as well when that exists. A file of a size that no version wrote is set aside
// (SetAsideFile) before it is replaced. Fails with the reason.
[[nodiscard]] Status WriteCompanyConfig(const TCompanyConfig& config, std::string_view fileName, bool companyFileOnly);

// Start-up load: ReadCompanyConfig of the company file; when the company file is missing or malformed,
// saves the defaults to it and loads again. A company file that exists in a valid size but could not be
// read is never replaced by defaults. A malformed one is set aside first, and *replaced (when given)
// receives what the program is to tell the operator (empty when nothing was replaced). Fails when no
// record was loaded.
[[nodiscard]] Status LoadCompanyConfigAtStart(TCompanyConfig* config, std::string* replaced = nullptr);

// Secrets that must be replayed (SMTP and FTP passwords) are stored in a protected form: a mark byte,
// then the bytes of the secret masked with a key stream of the program. This keeps them from being read
// off the file or a listing; it is no protection against someone who has the program. A value without
// the mark is a plain value written by an earlier installation and is read as it is.
// Protects `plain` for a field of `capacity`; false (and *stored unchanged) when it does not fit
// (the protected form takes one byte more than the secret). An empty secret stays empty.
bool ProtectSecret(std::string_view plain, int capacity, std::string* stored);
std::string RevealSecret(std::string_view stored);
bool IsProtectedSecret(std::string_view stored);

} // namespace korv
