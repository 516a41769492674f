// The account database: one TClientRecord per subscriber account in \KORV\CLIENT.MDC, addressed
// by a 0-based record number that never changes while the account exists, and its companions:
//   \KORV\CLIENT.MDX  11-byte TAccountNumber per record number (length 0 = free record number)
//   \KORV\CLIENT.MDP  sorted account list of the existing accounts
//   \KORV\CLI_BIN.MDA 1 byte per record number: 1 inactive, 0 active
//   \KORV\CLIENT.FL   free-record list of records the next reindex blanks (see AccountIndexes.h)
//   NOM.INX, ADD.INX, TEL.INX: the search copies (AccountIndexes.h)
//   CUSTOMER.TFT      billing export lines, in the station folder
//
// TClientRecord (3799 bytes, little-endian; str[n] = short string, length byte + n bytes):
//   off  size  type      field
//   0    1     u8        LoadedFlag        working flag: 1 read and visible, or new; 0 after ClearClient
//   1    11    str[10]   Account           TAccountNumber; empty = deleted record
//   12   1     u8        Reserved12        cleared to 0
//   13   3     bytes     Reserved13        kept as read
//   16   11    str[10]   Reserved16        cleared empty
//   27   41    str[40]   ClientName
//   68   11    bytes     Reserved68        kept as read
//   79   3x31  str[30]   ClientAddress1..3 (79, 110, 141)
//   172  2     i16       CityNumber        record in CITY.MDC; -1 none
//   174  21    str[20]   ClientZip
//   195  17    bytes     Reserved195       kept as read
//   212  4     i32       NoticeContact     byte position of the TPagerRecord in PAGER.DAT; -1 none
//   216  1     u8        Reserved216       cleared to 0
//   217  9     str[8]    AccountingNumber  general-ledger customer number
//   226  4     u32       LastSaved         TPackedDateTime of the last SaveClient (valid when LastSavedBy != 0xFF)
//   230  1     u8        Reserved230       cleared to 0
//   231  1     u8        Reserved231       cleared to 0
//   232  41    str[40]   BillingName
//   273  3x31  str[30]   BillingAddress1..3 (273, 304, 335)
//   366  41    str[40]   BillingCity
//   407  21    str[20]   BillingZip
//   428  41    str[40]   BillingAttention
//   469  1     u8        BillingExport     boolean: append a CUSTOMER.TFT line at each save
//   470  1     u8        PaymentsLeft      payments per year still to invoice
//   471  5x62  TServiceLine Services
//   781  21    str[20]   SecurityPhone     the security word the subscriber gives on the telephone
//   802  4x31  str[30]   PermanentMemo     note lines 1..4 (802, 833, 864, 895)
//   926  31    str[30]   ClientEmail
//   957  2     i16       ClientInstaller   record in INSTAL.MDC; -1 none
//   959  8     TDateRec  InstallationDate  all zero = none
//   967  5x41  str[40]   InstallationInfo  (967, 1008, 1049, 1090, 1131)
//   1172 21    str[20]   ReceiverPhone     the number the alarm panel dials
//   1193 21    str[20]   TransmitterPhone  the line of the alarm panel
//   1214 1     u8        LastSavedBy       low byte of the last saving operator's number; 0xFF never saved
//   1215 4     i32       GuardTourLink     record in GUARDIAN.DAT; -1 none
//   1219 4     i32       TestSignalLink    record in AUTOTEST.DAT; -1 none
//   1223 16x9  str[8]    GroupSlots        group names; empty = free slot
//   1367 11x221 TPartitionBlock Partitions partition 0 first
//   3798 1     u8        CurrentPartition  working byte 0..10; 0 after a read or a clear
//
// TServiceLine (62 bytes): 0 ServiceText str[40]; 41 Price f64; 49 Increase f64 (percentage when
//   IncreaseIsPercent is 1, else an amount); 57 IncreaseIsPercent u8 (1 when cleared); 58 GlNumber i32 (-1 none).
//
// TPartitionBlock (221 bytes):
//   0 PartitionName str[20]; 21 Reserved21 str[40]; 62 Reserved62 str[30]; 93 Reserved93 str[30];
//   124 Reserved124 str[30]; 155 PartitionPhone1 str[20]; 176 PartitionPhone2 str[20];
//   197 ScheduleLink i32 (CEDULE.CTN, -1 none); 201 FirstUserBlock i32 (USERID.DAC, -1 none);
//   205 Reserved205 i32 (-1); 209 Reserved209 i16 (0); 211 FirstCodeBlock i32 (CODE.DAC, -1 none);
//   215 Reserved215 i32 (-1); 219 Reserved219 i16 (0).
#pragma once

#include "platform/FileStamp.h"
#include "store/accounts/Groups.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/base/ShortString.h"
#include "store/config/Session.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr int kClientRecordSize = 3799;
inline constexpr int kServiceLineSize = 62;
inline constexpr int kPartitionBlockSize = 221;
inline constexpr int kAccountEntrySize = 11; // CLIENT.MDX and CLIENT.MDP entries
inline constexpr int kPartitionCount = 11;
inline constexpr int kServiceLineCount = 5;
// More records than any station holds: an index (CLIENT.MDX) of more entries is damaged (a runaway
// or sparse file) and refused before it is walked.
inline constexpr int64_t kMaxClientRecords = int64_t{1} << 24;

inline constexpr char kClientDataFile[] = "\\KORV\\CLIENT.MDC";
inline constexpr char kClientIndexFile[] = "\\KORV\\CLIENT.MDX";
inline constexpr char kClientListFile[] = "\\KORV\\CLIENT.MDP";
inline constexpr char kClientInactiveFile[] = "\\KORV\\CLI_BIN.MDA";
inline constexpr char kClientFreeListFile[] = "\\KORV\\CLIENT.FL";
inline constexpr char kCustomerExportFile[] = "CUSTOMER.TFT"; // station folder

// Texts are kept as whole short-string images, so that a record read and written back, or two
// records compared, see the bytes past each text's length as the file holds them.
struct TServiceLine {
    ShortString<40> ServiceText; // empty: the line is not billed
    double Price = 0;
    double Increase = 0;
    uint8_t IncreaseIsPercent = 1;
    int32_t GlNumber = -1;
};

struct TPartitionBlock {
    ShortString<20> PartitionName;
    ShortString<40> Reserved21;
    ShortString<30> Reserved62;
    ShortString<30> Reserved93;
    ShortString<30> Reserved124;
    ShortString<20> PartitionPhone1; // the first partition that has one feeds TEL.INX
    ShortString<20> PartitionPhone2;
    int32_t ScheduleLink = -1;
    int32_t FirstUserBlock = -1;
    int32_t Reserved205 = -1;
    int16_t Reserved209 = 0;
    int32_t FirstCodeBlock = -1;
    int32_t Reserved215 = -1;
    int16_t Reserved219 = 0;
};

// A default-constructed record is a cleared record whose reserved bytes are zero.
struct TClientRecord {
    uint8_t LoadedFlag = 0;
    ShortString<10> Account;
    uint8_t Reserved12 = 0;
    std::array<uint8_t, 3> Reserved13{};
    ShortString<10> Reserved16;
    ShortString<40> ClientName;
    std::array<uint8_t, 11> Reserved68{};
    ShortString<30> ClientAddress1, ClientAddress2, ClientAddress3;
    int16_t CityNumber = -1;
    ShortString<20> ClientZip;
    std::array<uint8_t, 17> Reserved195{};
    int32_t NoticeContact = -1;
    uint8_t Reserved216 = 0;
    ShortString<8> AccountingNumber;
    TPackedDateTime LastSaved = 0;
    uint8_t Reserved230 = 0;
    uint8_t Reserved231 = 0;
    ShortString<40> BillingName;
    ShortString<30> BillingAddress1, BillingAddress2, BillingAddress3;
    ShortString<40> BillingCity;
    ShortString<20> BillingZip;
    ShortString<40> BillingAttention;
    uint8_t BillingExport = 0;
    uint8_t PaymentsLeft = 0;
    std::array<TServiceLine, kServiceLineCount> Services{};
    ShortString<20> SecurityPhone;
    std::array<ShortString<30>, 4> PermanentMemo{};
    ShortString<30> ClientEmail;
    int16_t ClientInstaller = -1;
    TDateRec InstallationDate{};
    std::array<ShortString<40>, 5> InstallationInfo{};
    ShortString<20> ReceiverPhone;
    ShortString<20> TransmitterPhone;
    uint8_t LastSavedBy = 0xFF;
    int32_t GuardTourLink = -1;
    int32_t TestSignalLink = -1;
    TGroupSlots GroupSlots;
    std::array<TPartitionBlock, kPartitionCount> Partitions{};
    uint8_t CurrentPartition = 0;
};

// Plain byte comparison of the two record images (bytes past a text's length count).
bool operator==(const TClientRecord& a, const TClientRecord& b);

namespace codec {

// Every byte is written as held: texts as their whole images.
void EncodeClientRecord(const TClientRecord& r, uint8_t* out);
void DecodeClientRecord(const uint8_t* in, TClientRecord& r);

void EncodeServiceLine(const TServiceLine& s, uint8_t* out);
TServiceLine DecodeServiceLine(const uint8_t* in);
void EncodePartitionBlock(const TPartitionBlock& p, uint8_t* out);
TPartitionBlock DecodePartitionBlock(const uint8_t* in);

} // namespace codec

// --- Record operations ---

// Sets the cleared state: texts empty, links -1, flags as the layout says; the bytes kept as read stay.
void ClearClient(TClientRecord& r);
// The same operation under the name the intake, the alarm screen, the dossier and the import use.
void ResetClientRecord(TClientRecord& r);

// The reads below apply the visibility rules of `session` (its group filter and installer scope);
// the work the station does on its own (the event intake) passes Session::Station(), which sees
// every account whoever is logged in on the workstation.

// Reads record `recno` of CLIENT.MDC; false for a negative number, one past the end, or an
// unreadable file. The current partition becomes 0. A record the session may not see
// (ClientVisibleToOperator) gives false with the loaded flag 0, and only its account is kept: the
// rest is cleared so that no hidden data reaches the caller.
bool ReadClientRecord(int32_t recno, TClientRecord& r, const Session& session);

// ReadClientRecord of the record an index gave for `account`: a record that carries another account
// is damaged, not an answer. It is told as a file problem (NoticeSink::FileProblem) and gives false,
// the record cleared but for the account asked for, the loaded flag 0.
bool ReadClientRecordOf(std::string_view account, int32_t recno, TClientRecord& r, const Session& session);

// Loads an account by number (cut to 10 characters). "-" in front asks for a new account: the
// record is cleared and given the first number from the account on that is not in CLIENT.MDP;
// `recno` is left as it was. Otherwise `recno` is the account's record number (-1 when it does
// not exist, and the cleared record then carries the account). Only a record that holds the
// account is given (blanks and leading zeros aside): while another station saves, deletes or
// renumbers it, the index and the record may disagree for a moment; the lookup is made again, and
// an account whose record still holds another one (or none) counts as missing, the record told as
// damaged (as ReadClientRecordOf tells it). A record that cannot be read leaves the number with a
// cleared record.
void LoadClient(std::string_view account, int32_t& recno, TClientRecord& r, const Session& session);

// Within a file batch: reads ahead, together, what LoadClient reads of `accounts` (none of them
// asking for a new number): the index entries the lookups' map gives them, then the records of the
// entries that hold them (TFileBatch::ReadAhead). Each LoadClient that follows still looks up,
// reads and checks as always; its reads take what was read here.
void ReadClientsAhead(std::span<const std::string> accounts);

// LoadClient of each of `accounts` (none of them asking for a new number); within a file batch
// their index entries and records read together first (ReadClientsAhead), each record that holds
// its account taken as read, the others loaded one by one.
struct TLoadedClient {
    int32_t recno = -1;
    std::unique_ptr<TClientRecord> record;
};
std::vector<TLoadedClient> LoadClients(std::span<const std::string> accounts, const Session& session);

// What the reports print of an account and judge its visibility by, from the part of its record
// before the partition blocks (its first kClientHeadSize bytes), read without the rest.
constexpr int kClientHeadSize = 1367;
struct TClientHead {
    uint8_t LoadedFlag = 0;
    ShortString<10> Account;
    ShortString<40> ClientName;
    ShortString<8> AccountingNumber;
    int16_t ClientInstaller = -1;
    TGroupSlots GroupSlots;
};

// LoadClient of what TClientHead holds (no account asking for a new number): the same lookups,
// checks and visibility (a hidden account keeps only its account, the loaded flag 0), reading only
// the head of the record. A record cut short within its partition blocks reads as there.
void LoadClientHead(std::string_view account, int32_t& recno, TClientHead& head, const Session& session);

// LoadClientHead of each of `accounts`; within a file batch their index entries, then the heads of
// their records, read together first (as ReadClientsAhead reads), each head that holds its account
// taken as read, the others looked up one by one.
struct TLoadedClientHead {
    int32_t recno = -1;
    TClientHead head;
};
std::vector<TLoadedClientHead> LoadClientHeads(std::span<const std::string> accounts, const Session& session);

// A read of accounts in steps, so that its reads may run on another thread while the caller goes
// on (LoadClients, LoadClientHeads).
class TClientReadSteps {
public:
    // On a thread with a file batch: the looks every read of accounts makes first (a reindex, an
    // import's batch), the index entries of `accounts`, their files opened through the batch. False
    // outside a batch, or when the index cannot be read: Load then looks each account up alone.
    bool Prepare(std::span<const std::string> accounts);
    // Back on the batch's thread once Read is over: false when an import's batch began since
    // Prepare, so that what was read may be half-stored.
    bool Settled() const;

protected:
    // After Prepare, on any one thread while the batch lives: reads the index entries, then the
    // first `length` bytes of the records where an entry holds its account (else no bytes), into
    // the buffers of this read. Touches nothing of the file layer.
    std::vector<TPieceRead> ReadRecords(int64_t length);

    std::vector<std::string> accounts_, keys_;
    std::vector<int32_t> entries_;

private:
    int indexFd_ = -1, dataFd_ = -1;
    platform::FileStamp before_;
    TPieceBuffer entryBytes_, recordBytes_;
};

// LoadClients in steps: Prepare, Read (on any one thread), Settled, then Load.
class TClientRecordsRead : public TClientReadSteps {
public:
    bool Prepare(std::span<const std::string> accounts);
    // Reads and decodes the records; touches nothing but its own buffers.
    void Read();
    // After Read: the record read of the i-th account when it holds the account, else none.
    const TClientRecord* Record(size_t i) const;
    // LoadClients's answer for the accounts of Prepare (any batch, or none): each record read that
    // holds its account taken as read, the others loaded one by one. Once: the records go with it.
    std::vector<TLoadedClient> Load(const Session& session);

private:
    std::vector<std::unique_ptr<TClientRecord>> records_; // as read, where they hold their account
};

// LoadClientHeads in steps: Prepare, Read (on any one thread), Settled, then Load.
class TClientHeadsRead : public TClientReadSteps {
public:
    bool Prepare(std::span<const std::string> accounts);
    // Reads and decodes the heads; touches nothing but its own buffers.
    void Read();
    // LoadClientHeads's answer for the accounts of Prepare (any batch, or none): each head read that
    // holds its account as read, the others looked up one by one.
    std::vector<TLoadedClientHead> Load(const Session& session) const;

private:
    std::vector<TClientHead> heads_; // as read
    std::vector<uint8_t> holds_;     // whether heads_ holds its account (read, and of that account)
};

// Writes the record under its account (leading zeros removed first, in the record and in the
// indexes alike), signed by the session's operator and stamped now, its search copies and its
// billing export line, which begins with `exportPrefix` (up to 30 bytes: account renumbering gives
// "<old>><new>"). *recno (when given) receives the record number. Fails with the reason: an empty
// account (InvalidArgument), an index or record file that could not be written, a search copy or
// an export line that could not be written (the record is stored then, and *recno is set).
[[nodiscard]] Status SaveClient(TClientRecord& r, const Session& session, int32_t* recno = nullptr,
                                std::string_view exportPrefix = {});

// SaveClient for a record edited since it was read: CLIENT.MDC is held for update while the
// account's record is read again and `merge` puts into it what the editor changed, so that another
// station's change of the other fields stands; the record is then written as it stands (signed and
// stamped as SaveClient does) and `r` becomes it. A record not stored yet (a new account) is written
// as `r` holds it. Nothing is written when `merge` is not ok.
[[nodiscard]] Status SaveClientMerged(TClientRecord& r, const std::function<Status(TClientRecord* stored)>& merge,
                                      const Session& session, int32_t* recno = nullptr);

// Retires an account: note file erased, index entry freed, list entry removed, search copies
// marked deleted, group memberships removed, record written back with an empty account.
// *recno (when given) receives the record number that was freed. NotFound when the account is not
// in CLIENT.MDX (or empty); the first failure of the other steps otherwise (all are tried).
[[nodiscard]] Status DeleteClient(TClientRecord& r, int32_t* recno = nullptr);

// Under one update open of CLIENT.MDX: with `remove`, frees the account's entry and removes it from
// CLIENT.MDP; otherwise gives an account that has no entry the first free one (else the next number
// at the end), marks it active and inserts it into CLIENT.MDP. Returns the record number, -1 when
// the account is empty, missing (remove) or CLIENT.MDX cannot be opened. A free entry is taken only
// when the record of CLIENT.MDC at its number is free too (past the end, or without account): an
// index that offers a used record is damaged, and the add is refused (-1, the reason in *problem)
// until a reindex rebuilds the indexes, rather than writing over another customer's record. A list or active flag
// that could not be updated is told in *problem (when given); the entry is made all the same, and
// the next reindex rebuilds the list.
int32_t UpdateClientIndex(std::string_view account, bool remove, Status* problem = nullptr);

// --- Lookups (each waits first while another station reindexes) ---
// They go through this process's map of CLIENT.MDX (ClientIndexMap.h), which never answers with an
// entry that no longer holds the account.

// Record number of the account (exact match of length and bytes, account cut to 10), or -1.
int32_t FindClientRecord(std::string_view account);
// As FindClientRecord; `freeSlot` is the first empty entry before the match or the end, else the entry count.
int32_t FindClientRecordAndSlot(std::string_view account, int32_t& freeSlot);
// Number of accounts in CLIENT.MDP; 0 when it cannot be opened.
int32_t CountClients();
// The last account of CLIENT.MDP; empty when the list is missing or empty.
void ReadHighestAccount(std::string& account);
// Replaces the account by its hexadecimal successor while it is in CLIENT.MDP.
void NextFreeAccount(std::string& account);

// --- Browsing in CLIENT.MDP order (position -1 = none yet) ---

// Next active account after the record's account; with `repair`, keys without a CLIENT.MDX entry
// are removed from CLIENT.MDP on the way (a reader that must not write passes false). A record that
// does not carry its key is damaged: told and passed over. False at the end of the list, or when
// the account found is hidden. The walk ends on any list, sorted or not.
bool ReadNextClient(TClientRecord& r, int32_t& position, int32_t& recno, const Session& session, bool repair = true);
// The same towards the start of the list.
bool ReadPreviousClient(TClientRecord& r, int32_t& position, const Session& session, bool repair = true);

// --- Inactive flags (CLI_BIN.MDA) ---

[[nodiscard]] Status SetClientInactive(int32_t recno);
// Writes 0, creating CLI_BIN.MDA when it is missing.
[[nodiscard]] Status SetClientActive(int32_t recno);
// The stored byte; 0 when it cannot be read.
uint8_t IsClientInactive(int32_t recno);

// --- Billing export ---

// Appends `prefix` (cut to 30 bytes), then 0xFE + each billing field and partition 0's telephone 1,
// then CR LF, to CUSTOMER.TFT in the station folder.
[[nodiscard]] Status WriteCustomerExportLine(const TClientRecord& r, std::string_view prefix);

// --- Visibility ---

// True when the session may see an account with these group slots: its group filter passes, and
// for an installer login, AccountVisibleToInstaller (Installers.h).
bool ClientVisibleToOperator(const Session& session, const TGroupSlots& slots);

} // namespace korv
