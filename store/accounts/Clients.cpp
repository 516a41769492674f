#include "store/accounts/Clients.h"

#include "platform/FileError.h"
#include "platform/FileStamp.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/accounts/ClientIndexMap.h"
#include "store/accounts/ClientInternals.h"
#include "store/accounts/Installers.h"
#include "store/accounts/SearchCopies.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/base/ShownText.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korv {

// Lookups wait while another station reindexes, and while another station's dossier holds the
// reindex key around its reindex; once a file batch, whose files stay open from line to line. The
// batch's first look for a running reindex is the one its event writes make too (WaitForReindex).
void WaitForIndexReaders() {
    if (!TFileBatch::FirstLook("index readers"))
        return;
    for (bool first = true;; first = false) {
        if (first)
            WaitForReindex();
        else
            WaitForRunningReindex();
        if (!IsLockHeld(kGeneralLockFile, kLockKeyIndexReaders) ||
            !WaitWhileLockHeld(kGeneralLockFile, kLockKeyIndexReaders))
            break;
    }
    if (Status s = FinishNewClients(); !s.ok())
        platform::CurrentServices().notices->FileProblem(s);
}

// The account as the index and the record both hold it, whatever blanks or leading zeros a
// reindex or an older save left in one of them.
std::string SameAccountKey(std::string_view account) {
    std::string key(account);
    std::erase(key, ' ');
    StripLeadingZeros(key);
    return key;
}

// The telephone a save puts into TEL.INX: telephone 1 of the first partition that has one.
std::string FirstPartitionPhone(const TClientRecord& r) {
    for (const auto& p : r.Partitions)
        if (!p.PartitionPhone1.empty())
            return p.PartitionPhone1.str();
    return std::string();
}

static_assert(kServiceLineSize == 41 + 8 + 8 + 1 + 4);
static_assert(kPartitionBlockSize == 21 + 41 + 31 + 31 + 31 + 21 + 21 + 4 + 4 + 4 + 2 + 4 + 4 + 2);
static_assert(1367 + kPartitionCount * kPartitionBlockSize + 1 == kClientRecordSize);
static_assert(471 + kServiceLineCount * kServiceLineSize == 781);
static_assert(1223 + kGroupSlotsSize == 1367);
static_assert(kAccountEntrySize == kAccountNumberCapacity + 1, "the map of CLIENT.MDX reads such entries");

namespace codec {

void EncodeServiceLine(const TServiceLine& s, uint8_t* p) {
    s.ServiceText.Store(p + 0);
    PutF64(p + 41, s.Price);
    PutF64(p + 49, s.Increase);
    PutU8(p + 57, s.IncreaseIsPercent);
    PutI32(p + 58, s.GlNumber);
}

TServiceLine DecodeServiceLine(const uint8_t* p) {
    TServiceLine s;
    s.ServiceText.Load(p + 0);
    s.Price = GetF64(p + 41);
    s.Increase = GetF64(p + 49);
    s.IncreaseIsPercent = GetU8(p + 57);
    s.GlNumber = GetI32(p + 58);
    return s;
}

void EncodePartitionBlock(const TPartitionBlock& b, uint8_t* p) {
    b.PartitionName.Store(p + 0);
    b.Reserved21.Store(p + 21);
    b.Reserved62.Store(p + 62);
    b.Reserved93.Store(p + 93);
    b.Reserved124.Store(p + 124);
    b.PartitionPhone1.Store(p + 155);
    b.PartitionPhone2.Store(p + 176);
    PutI32(p + 197, b.ScheduleLink);
    PutI32(p + 201, b.FirstUserBlock);
    PutI32(p + 205, b.Reserved205);
    PutI16(p + 209, b.Reserved209);
    PutI32(p + 211, b.FirstCodeBlock);
    PutI32(p + 215, b.Reserved215);
    PutI16(p + 219, b.Reserved219);
}

TPartitionBlock DecodePartitionBlock(const uint8_t* p) {
    TPartitionBlock b;
    b.PartitionName.Load(p + 0);
    b.Reserved21.Load(p + 21);
    b.Reserved62.Load(p + 62);
    b.Reserved93.Load(p + 93);
    b.Reserved124.Load(p + 124);
    b.PartitionPhone1.Load(p + 155);
    b.PartitionPhone2.Load(p + 176);
    b.ScheduleLink = GetI32(p + 197);
    b.FirstUserBlock = GetI32(p + 201);
    b.Reserved205 = GetI32(p + 205);
    b.Reserved209 = GetI16(p + 209);
    b.FirstCodeBlock = GetI32(p + 211);
    b.Reserved215 = GetI32(p + 215);
    b.Reserved219 = GetI16(p + 219);
    return b;
}

void EncodeClientRecord(const TClientRecord& r, uint8_t* p) {
    PutU8(p + 0, r.LoadedFlag);
    r.Account.Store(p + 1);
    PutU8(p + 12, r.Reserved12);
    std::memcpy(p + 13, r.Reserved13.data(), r.Reserved13.size());
    r.Reserved16.Store(p + 16);
    r.ClientName.Store(p + 27);
    std::memcpy(p + 68, r.Reserved68.data(), r.Reserved68.size());
    r.ClientAddress1.Store(p + 79);
    r.ClientAddress2.Store(p + 110);
    r.ClientAddress3.Store(p + 141);
    PutI16(p + 172, r.CityNumber);
    r.ClientZip.Store(p + 174);
    std::memcpy(p + 195, r.Reserved195.data(), r.Reserved195.size());
    PutI32(p + 212, r.NoticeContact);
    PutU8(p + 216, r.Reserved216);
    r.AccountingNumber.Store(p + 217);
    PutPackedDateTime(p + 226, r.LastSaved);
    PutU8(p + 230, r.Reserved230);
    PutU8(p + 231, r.Reserved231);
    r.BillingName.Store(p + 232);
    r.BillingAddress1.Store(p + 273);
    r.BillingAddress2.Store(p + 304);
    r.BillingAddress3.Store(p + 335);
    r.BillingCity.Store(p + 366);
    r.BillingZip.Store(p + 407);
    r.BillingAttention.Store(p + 428);
    PutU8(p + 469, r.BillingExport);
    PutU8(p + 470, r.PaymentsLeft);
    for (int i = 0; i < kServiceLineCount; ++i)
        EncodeServiceLine(r.Services[i], p + 471 + i * kServiceLineSize);
    r.SecurityPhone.Store(p + 781);
    for (int i = 0; i < 4; ++i)
        r.PermanentMemo[i].Store(p + 802 + i * 31);
    r.ClientEmail.Store(p + 926);
    PutI16(p + 957, r.ClientInstaller);
    PutDateRec(p + 959, r.InstallationDate);
    for (int i = 0; i < 5; ++i)
        r.InstallationInfo[i].Store(p + 967 + i * 41);
    r.ReceiverPhone.Store(p + 1172);
    r.TransmitterPhone.Store(p + 1193);
    PutU8(p + 1214, r.LastSavedBy);
    PutI32(p + 1215, r.GuardTourLink);
    PutI32(p + 1219, r.TestSignalLink);
    r.GroupSlots.ToBytes(p + 1223);
    for (int i = 0; i < kPartitionCount; ++i)
        EncodePartitionBlock(r.Partitions[i], p + 1367 + i * kPartitionBlockSize);
    PutU8(p + 3798, r.CurrentPartition);
}

void DecodeClientRecord(const uint8_t* p, TClientRecord& r) {
    r.LoadedFlag = GetU8(p + 0);
    r.Account.Load(p + 1);
    r.Reserved12 = GetU8(p + 12);
    std::memcpy(r.Reserved13.data(), p + 13, r.Reserved13.size());
    r.Reserved16.Load(p + 16);
    r.ClientName.Load(p + 27);
    std::memcpy(r.Reserved68.data(), p + 68, r.Reserved68.size());
    r.ClientAddress1.Load(p + 79);
    r.ClientAddress2.Load(p + 110);
    r.ClientAddress3.Load(p + 141);
    r.CityNumber = GetI16(p + 172);
    r.ClientZip.Load(p + 174);
    std::memcpy(r.Reserved195.data(), p + 195, r.Reserved195.size());
    r.NoticeContact = GetI32(p + 212);
    r.Reserved216 = GetU8(p + 216);
    r.AccountingNumber.Load(p + 217);
    r.LastSaved = GetPackedDateTime(p + 226);
    r.Reserved230 = GetU8(p + 230);
    r.Reserved231 = GetU8(p + 231);
    r.BillingName.Load(p + 232);
    r.BillingAddress1.Load(p + 273);
    r.BillingAddress2.Load(p + 304);
    r.BillingAddress3.Load(p + 335);
    r.BillingCity.Load(p + 366);
    r.BillingZip.Load(p + 407);
    r.BillingAttention.Load(p + 428);
    r.BillingExport = GetU8(p + 469);
    r.PaymentsLeft = GetU8(p + 470);
    for (int i = 0; i < kServiceLineCount; ++i)
        r.Services[i] = DecodeServiceLine(p + 471 + i * kServiceLineSize);
    r.SecurityPhone.Load(p + 781);
    for (int i = 0; i < 4; ++i)
        r.PermanentMemo[i].Load(p + 802 + i * 31);
    r.ClientEmail.Load(p + 926);
    r.ClientInstaller = GetI16(p + 957);
    r.InstallationDate = GetDateRec(p + 959);
    for (int i = 0; i < 5; ++i)
        r.InstallationInfo[i].Load(p + 967 + i * 41);
    r.ReceiverPhone.Load(p + 1172);
    r.TransmitterPhone.Load(p + 1193);
    r.LastSavedBy = GetU8(p + 1214);
    r.GuardTourLink = GetI32(p + 1215);
    r.TestSignalLink = GetI32(p + 1219);
    r.GroupSlots = TGroupSlots::FromBytes(p + 1223);
    for (int i = 0; i < kPartitionCount; ++i)
        r.Partitions[i] = DecodePartitionBlock(p + 1367 + i * kPartitionBlockSize);
    r.CurrentPartition = GetU8(p + 3798);
}

} // namespace codec

void ClearClient(TClientRecord& r) {
    // Only the bytes that are never initialised (Reserved13, Reserved68, Reserved195) keep what they held.
    TClientRecord cleared;
    cleared.Reserved13 = r.Reserved13;
    cleared.Reserved68 = r.Reserved68;
    cleared.Reserved195 = r.Reserved195;
    r = std::move(cleared);
}

void ResetClientRecord(TClientRecord& r) {
    ClearClient(r);
}

bool operator==(const TClientRecord& a, const TClientRecord& b) {
    std::array<uint8_t, kClientRecordSize> x, y;
    codec::EncodeClientRecord(a, x.data());
    codec::EncodeClientRecord(b, y.data());
    return x == y;
}

namespace {

// Index entries read per block while scanning CLIENT.MDX.
constexpr int kIndexScanBlock = 100000;
// Lookups of one LoadClient while the index and the record disagree.
constexpr int kLoadAttempts = 3;

std::string AccountKey(std::string_view account) {
    return ShortString<kAccountNumberCapacity>(account).str();
}

// Scans an open CLIENT.MDX for the account. Returns the record number or -1; *freeSlot is the
// first empty entry met before the match or the end, else the entry count. An empty account
// matches nothing. False when the file could not be read.
bool ScanIndex(TRecordFile& f, std::string_view account, int32_t* found, int32_t* freeSlot) {
    *found = -1;
    *freeSlot = -1;
    if (!WithinRecordLimit(f, kMaxClientRecords))
        return false;
    const int64_t count = f.RecordCount();
    const size_t len = account.size();
    std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(count, kIndexScanBlock)) * kAccountEntrySize);
    for (int64_t start = 0; start < count; start += kIndexScanBlock) {
        const int n = static_cast<int>(std::min<int64_t>(count - start, kIndexScanBlock));
        if (!f.ReadAt(start, block.data(), n))
            return false;
        const uint8_t* e = block.data();
        for (int i = 0; i < n; ++i, e += kAccountEntrySize) {
            if (e[0] == 0) {
                if (*freeSlot < 0)
                    *freeSlot = static_cast<int32_t>(start + i);
            } else if (len != 0 && e[0] == len && std::memcmp(e + 1, account.data(), len) == 0) {
                *found = static_cast<int32_t>(start + i);
                if (*freeSlot < 0)
                    *freeSlot = static_cast<int32_t>(count);
                return true;
            }
        }
    }
    if (*freeSlot < 0)
        *freeSlot = static_cast<int32_t>(count);
    return true;
}

// True when a record's account is the one looked up (leading zeros aside: older saves kept them
// in the index only).
bool SameAccount(std::string_view stored, std::string_view asked) {
    std::string a(stored), b(asked);
    StripLeadingZeros(a);
    StripLeadingZeros(b);
    return a == b;
}

void TellDamagedRecord(int32_t recno, std::string_view holds, std::string_view asked) {
    platform::CurrentServices().notices->FileProblem(
        Status::Corruption(platform::DataPath(kClientDataFile) + ": damaged: record " + std::to_string(recno) +
                           " holds account \"" + ShownStationText(holds) + "\", not " + ShownStationText(asked) +
                           " as " + platform::DataPath(kClientIndexFile) + " says (a reindex rebuilds the indexes)"));
}

// Whether the record at `recno` may be written for `account`: past the end of CLIENT.MDC, a record
// without account, or the account's own record. An index that gives an account another customer's
// record is damaged; writing there would lose that customer. An empty `account` asks for a free record.
Status CheckRecordFor(int32_t recno, std::string_view account) {
    TRecordFile f;
    int r = OpenRecordFileRead(f, kClientDataFile, kClientRecordSize);
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound)
        return Status::OK();
    if (r != 0)
        return platform::FileStatus(r, platform::DataPath(kClientDataFile), "open");
    Status s;
    if (recno < f.RecordCount()) {
        std::array<uint8_t, kClientRecordSize> img;
        if (!f.ReadAt(recno, img.data())) {
            s = RecordFileStatus(f, "read");
        } else {
            const TAccountNumber held = TAccountNumber::FromImage(img.data() + 1);
            if (!held.empty() && (account.empty() || !SameAccount(held.view(), account)))
                s = Status::Refused(
                    platform::DataPath(kClientIndexFile) + ": entry " + std::to_string(recno) + " is " +
                    (account.empty() ? std::string("free") : "account " + ShownStationText(account) + "'s") +
                    " but record " + std::to_string(recno) + " of " + f.path() + " holds account " +
                    ShownStationText(held.view()) + ": the account indexes are damaged and need a reindex");
        }
    }
    CloseRecordFile(f);
    return s;
}

// Removes a key of CLIENT.MDP left without an index entry; true when the list lost it (an
// out-of-order list may not find it, and keeps it).
bool PruneListKey(const std::string& key) {
    bool removed = false;
    return SortedListDelete(kClientListFile, key, &removed).ok() && removed;
}

enum class Lookup { Found, Missing, Unreadable };

// FindClientRecordAndSlot that tells a missing account from an index that cannot be read. Answered
// through this process's map of CLIENT.MDX (ClientIndexMap.h); `freeSlot` is exact only when given.
Lookup LookUpAccount(std::string_view account, int32_t* recno, int32_t* freeSlot = nullptr) {
    *recno = -1;
    if (freeSlot)
        *freeSlot = 0;
    WaitForIndexReaders();
    TRecordFile f;
    if (OpenRecordFileRead(f, kClientIndexFile, kAccountEntrySize) != 0) {
        CloseRecordFile(f);
        return Lookup::Unreadable;
    }
    TClientIndexAnswer answer;
    const bool ok = LookUpClientIndex(f, AccountKey(account), freeSlot != nullptr, kMaxClientRecords, &answer);
    CloseRecordFile(f);
    if (!ok)
        return Lookup::Unreadable;
    *recno = answer.recno;
    if (freeSlot)
        *freeSlot = answer.freeSlot;
    return *recno >= 0 ? Lookup::Found : Lookup::Missing;
}

enum class RecordRead { Read, Missing, Failed };

// Reads record `recno` of CLIENT.MDC as it is, telling a number past the end from a read that failed.
RecordRead ReadClientImage(int32_t recno, TClientRecord& r) {
    if (recno < 0)
        return RecordRead::Missing;
    TRecordFile f;
    if (OpenRecordFileRead(f, kClientDataFile, kClientRecordSize) != 0) {
        CloseRecordFile(f);
        return RecordRead::Failed;
    }
    std::array<uint8_t, kClientRecordSize> img;
    RecordRead result = RecordRead::Read;
    // Past the end (or only part of the record there) reads as the end of the file.
    if (!f.ReadAt(recno, img.data()))
        result = f.ioResult() == platform::kResultEndOfFile ? RecordRead::Missing : RecordRead::Failed;
    CloseRecordFile(f);
    if (result == RecordRead::Read)
        codec::DecodeClientRecord(img.data(), r);
    return result;
}

void DecodeClientHead(const uint8_t* p, TClientHead& h) {
    h.LoadedFlag = codec::GetU8(p + 0);
    h.Account.Load(p + 1);
    h.ClientName.Load(p + 27);
    h.AccountingNumber.Load(p + 217);
    h.ClientInstaller = codec::GetI16(p + 957);
    h.GroupSlots = TGroupSlots::FromBytes(p + 1223);
}

// ReadClientImage of the record's head alone.
RecordRead ReadClientHeadImage(int32_t recno, TClientHead& h) {
    if (recno < 0)
        return RecordRead::Missing;
    TRecordFile f; // of bytes: the head is read where the record begins
    if (OpenRecordFileRead(f, kClientDataFile, 1) != 0) {
        CloseRecordFile(f);
        return RecordRead::Failed;
    }
    std::array<uint8_t, kClientHeadSize> img;
    RecordRead result = RecordRead::Read;
    if (!f.ReadAt(int64_t{recno} * kClientRecordSize, img.data(), kClientHeadSize))
        result = f.ioResult() == platform::kResultEndOfFile ? RecordRead::Missing : RecordRead::Failed;
    CloseRecordFile(f);
    if (result == RecordRead::Read)
        DecodeClientHead(img.data(), h);
    return result;
}

// What LoadClientHead gives of a head read that holds the account: as ShowClientRecord and
// DropMissingGroups make of the whole record.
void ShowClientHead(const TClientHead& image, const Session& session, TClientHead& head) {
    head = TClientHead();
    if (ClientVisibleToOperator(session, image.GroupSlots)) {
        head = image;
        head.LoadedFlag = 1;
        DropMissingGroups(&head.GroupSlots);
    } else {
        head.Account = image.Account;
    }
}

// LoadClient's lookup of the account `acc` (its key) and read of its record by `read` into `image`:
// true once a record holding the account is read. Otherwise `recno` is -1 for an account without
// its own record (one whose record holds another account told as damaged), or stands for a record
// that could not be read.
template <class Image>
bool LookUpAndReadClient(const std::string& acc, int32_t& recno, Image& image, RecordRead (*read)(int32_t, Image&)) {
    // The index and the record are two files that another station changes one after the other:
    // a record that does not hold the account the index gave it to is being saved, deleted or
    // renumbered right now. The lookup is made again; an account still without its own record
    // after that is not there yet (or any more), and a record that still holds another account
    // (or none) is damaged and told. Either way no number is given.
    const std::string wanted = SameAccountKey(acc);
    bool otherAccount = false;
    for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
        LookUpAccount(acc, &recno);
        if (recno < 0)
            break;
        const RecordRead got = read(recno, image);
        if (got == RecordRead::Failed)
            return false; // an unreadable record: the number stands
        if (got == RecordRead::Read && SameAccountKey(image.Account.view()) == wanted)
            return true;
        otherAccount = got == RecordRead::Read;
    }
    if (recno >= 0 && otherAccount)
        TellDamagedRecord(recno, image.Account.view(), acc);
    recno = -1;
    return false;
}

// Keeps what the session may see of a record just read: the current partition becomes 0; a record
// hidden from the session keeps only its account.
bool ShowClientRecord(TClientRecord& r, const Session& session) {
    r.CurrentPartition = 0;
    if (ClientVisibleToOperator(session, r.GroupSlots)) {
        r.LoadedFlag = 1;
        return true;
    }
    ShortString<kAccountNumberCapacity> account = r.Account;
    ClearClient(r);
    r.Account = account;
    return false;
}

Status WriteClientAt(int32_t recno, const TClientRecord& r) {
    TRecordFile f;
    if (int o = OpenOrCreateRecordFileWrite(f, kClientDataFile, kClientRecordSize); o != 0) {
        CloseRecordFile(f);
        return platform::FileStatus(o, platform::DataPath(kClientDataFile), "update open");
    }
    std::array<uint8_t, kClientRecordSize> img;
    codec::EncodeClientRecord(r, img.data());
    Status s = f.WriteAt(recno, img.data()) ? Status::OK() : RecordFileStatus(f, "write");
    if (int c = CloseRecordFile(f); c != 0 && s.ok())
        s = platform::FileStatus(c, f.path(), "close");
    return s;
}

Status WriteInactiveByte(int32_t recno, uint8_t value) {
    if (recno < 0)
        return Status::InvalidArgument("no record number");
    TRecordFile f;
    if (int o = OpenOrCreateRecordFileWrite(f, kClientInactiveFile, 1); o != 0) {
        CloseRecordFile(f);
        return platform::FileStatus(o, platform::DataPath(kClientInactiveFile), "update open");
    }
    Status s = f.WriteAt(recno, &value) ? Status::OK() : RecordFileStatus(f, "write");
    if (int c = CloseRecordFile(f); c != 0 && s.ok())
        s = platform::FileStatus(c, f.path(), "close");
    return s;
}

// UpdateClientIndex, with `beforeFreeing` run for a removed account while its entry still holds it
// and CLIENT.MDX is still held: what it writes at that number cannot reach an account that another
// station saves into the freed entry next. Its status goes to *problem (the first failure).
int32_t EditClientIndex(std::string_view account, bool remove, const std::function<Status(int32_t)>& beforeFreeing,
                        Status* problem) {
    const std::string acc = AccountKey(account);
    if (acc.empty())
        return -1;
    WaitForIndexReaders();
    // The record number is chosen under this update open, so two stations adding at once cannot
    // take the same entry; CLIENT.MDP is changed under it too, so both files change together.
    TRecordFile f;
    if (OpenOrCreateRecordFileWrite(f, kClientIndexFile, kAccountEntrySize) != 0) {
        CloseRecordFile(f);
        return -1;
    }
    Status listed;
    int32_t found = -1, freeSlot = 0;
    int32_t result = -1;
    if (ScanIndex(f, acc, &found, &freeSlot)) {
        if (remove) {
            if (found >= 0 && !(listed = CheckRecordFor(found, acc)).ok()) {
                // Another customer's record: neither retired nor unlisted until a reindex.
                found = -1;
            } else if (found >= 0) {
                if (beforeFreeing)
                    listed = beforeFreeing(found);
                uint8_t blank[kAccountEntrySize] = {};
                if (f.WriteAt(found, blank))
                    result = found;
            }
            if (listed.ok() || found >= 0) {
                if (Status d = SortedListDelete(kClientListFile, acc); listed.ok())
                    listed = d;
            }
        } else if (found >= 0) {
            if (Status own = CheckRecordFor(found, acc); !own.ok())
                listed = own;
            else
                result = found;
        } else if (Status free = CheckRecordFor(freeSlot, {}); !free.ok()) {
            // Never over an existing customer's record: the indexes are refused until a reindex.
            listed = free;
        } else {
            uint8_t entry[kAccountEntrySize];
            codec::PutShortString(entry, kAccountNumberCapacity, acc);
            if (f.WriteAt(freeSlot, entry)) {
                result = freeSlot;
                listed = SetClientActive(freeSlot);
                if (Status s = SortedListInsert(kClientListFile, acc); listed.ok())
                    listed = s;
            }
        }
    }
    if (CloseRecordFile(f) != 0)
        result = -1;
    if (problem)
        *problem = listed;
    return result;
}

} // namespace

// --- Visibility ---

bool ClientVisibleToOperator(const Session& session, const TGroupSlots& slots) {
    return AccountVisibleToInstaller(session, slots) && PassesGroupFilter(session.groupFilter, slots);
}

// --- Record operations ---

bool ReadClientRecord(int32_t recno, TClientRecord& r, const Session& session) {
    if (ReadClientImage(recno, r) != RecordRead::Read)
        return false;
    // Hidden from this operator: nothing but the account number reaches the caller.
    return ShowClientRecord(r, session);
}

bool ReadClientRecordOf(std::string_view account, int32_t recno, TClientRecord& r, const Session& session) {
    if (!ReadClientRecord(recno, r, session))
        return false;
    if (SameAccount(r.Account.view(), account))
        return true;
    TellDamagedRecord(recno, r.Account.view(), account);
    ClearClient(r);
    r.Account = AccountKey(account);
    return false;
}

void LoadClient(std::string_view account, int32_t& recno, TClientRecord& r, const Session& session) {
    std::string acc = AccountKey(account);
    if (!acc.empty() && acc[0] == '-') {
        acc.erase(0, 1);
        ClearClient(r);
        NextFreeAccount(acc);
        r.Account = acc;
        return;
    }
    ClearClient(r);
    // Read in place (a batch loads thousands of accounts): a record that is not the account's is
    // cleared again with the bytes kept as they were.
    const auto reserved13 = r.Reserved13;
    const auto reserved68 = r.Reserved68;
    const auto reserved195 = r.Reserved195;
    if (LookUpAndReadClient(acc, recno, r, ReadClientImage)) {
        if (ShowClientRecord(r, session))
            DropMissingGroups(&r.GroupSlots);
        return;
    }
    r.Reserved13 = reserved13;
    r.Reserved68 = reserved68;
    r.Reserved195 = reserved195;
    ClearClient(r);
    if (recno < 0) // else an unreadable record: the number stands, the record stays cleared
        r.Account = acc;
}

void LoadClientHead(std::string_view account, int32_t& recno, TClientHead& head, const Session& session) {
    const std::string acc = AccountKey(account);
    head = TClientHead();
    TClientHead image;
    if (LookUpAndReadClient(acc, recno, image, ReadClientHeadImage)) {
        ShowClientHead(image, session, head);
        return;
    }
    if (recno < 0)
        head.Account = acc;
}

namespace {

// Reads of accounts that find an import's batch begun meanwhile are made again, up to this many.
constexpr int kMostClientReads = 4;

// The start of each read of accounts' records: an import's batch left off waited for (or put
// back), its mark's stamp then (an import begun meanwhile changes it: what was read may be
// half-stored), and the entries the lookups' map gives `keys`. False when the index cannot be read.
bool BeginClientReads(std::span<const std::string> keys, platform::FileStamp* before, std::vector<int32_t>* entries) {
    if (Status s = FinishNewClients(); !s.ok())
        platform::CurrentServices().notices->FileProblem(s);
    *before = NewClientsMarkStamp();
    TRecordFile f;
    const bool mapped = OpenRecordFileRead(f, kClientIndexFile, kAccountEntrySize) == 0 &&
                        ClientIndexEntries(f, keys, kMaxClientRecords, entries);
    CloseRecordFile(f);
    return mapped;
}

std::vector<std::string> AccountKeys(std::span<const std::string> accounts) {
    std::vector<std::string> keys;
    keys.reserve(accounts.size());
    for (const std::string& account : accounts)
        keys.push_back(AccountKey(account));
    return keys;
}

// One read of the accounts' index entries, then of the records of the entries that hold them, both
// held by the batch for the lookups that follow; false when the index cannot be read, else
// *settled tells whether no import's batch began meanwhile.
bool ReadClientRecordsAheadOnce(const std::vector<std::string>& keys, bool* settled) {
    platform::FileStamp before;
    std::vector<int32_t> entries;
    if (!BeginClientReads(keys, &before, &entries))
        return false;
    std::vector<TFileBatch::Record> indexed;
    std::vector<size_t> held; // the account of each entry
    for (size_t i = 0; i < keys.size(); ++i)
        if (entries[i] >= 0) {
            indexed.push_back({kClientIndexFile, kAccountEntrySize, entries[i]});
            held.push_back(i);
        }
    TFileBatch::ReadAhead(indexed);
    // A record is read where its entry holds the account; a lookup that finds otherwise reads anew.
    std::vector<TFileBatch::Record> records;
    for (size_t i = 0; i < indexed.size(); ++i)
        if (indexed[i].bytes && ClientIndexEntryHolds(indexed[i].bytes, keys[held[i]]))
            records.push_back({kClientDataFile, kClientRecordSize, indexed[i].recno});
    TFileBatch::ReadAhead(records);
    *settled = NewClientsMarkStamp() == before;
    return true;
}

// Reads in steps, up to the most reads while an import's batch began meanwhile.
template <class Steps> void ReadInSteps(Steps& read, std::span<const std::string> accounts) {
    for (int reads = 1; read.Prepare(accounts); ++reads) {
        read.Read();
        if (read.Settled() || reads == kMostClientReads)
            break;
    }
}

} // namespace

void ReadClientsAhead(std::span<const std::string> accounts) {
    if (!TFileBatch::Active() || accounts.empty())
        return;
    WaitForIndexReaders();
    const std::vector<std::string> keys = AccountKeys(accounts);
    // An import's batch begun while the accounts were read makes them be read again once it is
    // over: its accounts are never read half-stored.
    bool settled = false;
    for (int reads = 1; ReadClientRecordsAheadOnce(keys, &settled) && !settled && reads < kMostClientReads; ++reads)
        TFileBatch::ForgetReadAhead();
}

bool TClientReadSteps::Prepare(std::span<const std::string> accounts) {
    accounts_.assign(accounts.begin(), accounts.end());
    keys_.clear();
    entries_.clear();
    indexFd_ = dataFd_ = -1;
    if (!TFileBatch::Active() || accounts.empty())
        return false;
    WaitForIndexReaders();
    keys_ = AccountKeys(accounts);
    if (!BeginClientReads(keys_, &before_, &entries_)) {
        entries_.clear();
        return false;
    }
    indexFd_ = TFileBatch::ReadingOpen(kClientIndexFile, kAccountEntrySize);
    dataFd_ = TFileBatch::ReadingOpen(kClientDataFile, kClientRecordSize);
    return true;
}

std::vector<TPieceRead> TClientReadSteps::ReadRecords(int64_t length) {
    std::vector<TPieceRead> entries(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i] >= 0)
            entries[i] = {indexFd_, int64_t{entries_[i]} * kAccountEntrySize, kAccountEntrySize};
    ReadPiecesTogether(entries, entryBytes_);
    // A record is read where its entry holds the account; a lookup that finds otherwise reads anew.
    std::vector<TPieceRead> records(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries[i].bytes && ClientIndexEntryHolds(entries[i].bytes, keys_[i]))
            records[i] = {dataFd_, int64_t{entries_[i]} * kClientRecordSize, length};
    ReadPiecesTogether(records, recordBytes_);
    return records;
}

bool TClientReadSteps::Settled() const {
    return NewClientsMarkStamp() == before_;
}

bool TClientRecordsRead::Prepare(std::span<const std::string> accounts) {
    records_.clear();
    return TClientReadSteps::Prepare(accounts);
}

void TClientRecordsRead::Read() {
    const std::vector<TPieceRead> read = ReadRecords(kClientRecordSize);
    records_.clear();
    records_.resize(read.size());
    for (size_t i = 0; i < read.size(); ++i)
        if (read[i].bytes) {
            auto r = std::make_unique<TClientRecord>();
            ClearClient(*r);
            codec::DecodeClientRecord(read[i].bytes, *r);
            if (SameAccountKey(r->Account.view()) == SameAccountKey(keys_[i]))
                records_[i] = std::move(r);
        }
}

const TClientRecord* TClientRecordsRead::Record(size_t i) const {
    return i < records_.size() ? records_[i].get() : nullptr;
}

std::vector<TLoadedClient> TClientRecordsRead::Load(const Session& session) {
    std::vector<TLoadedClient> loaded(accounts_.size());
    for (size_t i = 0; i < accounts_.size(); ++i) {
        TLoadedClient& l = loaded[i];
        // A record read that holds the account is LoadClient's first answer, taken as read; the
        // others are loaded as LoadClient loads them.
        if (i < records_.size() && records_[i]) {
            l.recno = entries_[i];
            l.record = std::move(records_[i]);
            if (ShowClientRecord(*l.record, session))
                DropMissingGroups(&l.record->GroupSlots);
        } else {
            l.record = std::make_unique<TClientRecord>();
            LoadClient(accounts_[i], l.recno, *l.record, session);
        }
    }
    records_.clear();
    return loaded;
}

std::vector<TLoadedClient> LoadClients(std::span<const std::string> accounts, const Session& session) {
    TClientRecordsRead read;
    ReadInSteps(read, accounts);
    return read.Load(session);
}

bool TClientHeadsRead::Prepare(std::span<const std::string> accounts) {
    heads_.clear();
    holds_.clear();
    return TClientReadSteps::Prepare(accounts);
}

void TClientHeadsRead::Read() {
    const std::vector<TPieceRead> read = ReadRecords(kClientHeadSize);
    heads_.assign(read.size(), TClientHead());
    holds_.assign(read.size(), 0);
    for (size_t i = 0; i < read.size(); ++i)
        if (read[i].bytes) {
            DecodeClientHead(read[i].bytes, heads_[i]);
            holds_[i] = SameAccountKey(heads_[i].Account.view()) == SameAccountKey(keys_[i]);
        }
}

std::vector<TLoadedClientHead> TClientHeadsRead::Load(const Session& session) const {
    std::vector<TLoadedClientHead> loaded(accounts_.size());
    for (size_t i = 0; i < accounts_.size(); ++i) {
        TLoadedClientHead& l = loaded[i];
        // A head read that holds the account is LoadClientHead's first answer; the others are
        // looked up as LoadClientHead looks them up.
        if (i < holds_.size() && holds_[i]) {
            l.recno = entries_[i];
            ShowClientHead(heads_[i], session, l.head);
        } else {
            LoadClientHead(accounts_[i], l.recno, l.head, session);
        }
    }
    return loaded;
}

std::vector<TLoadedClientHead> LoadClientHeads(std::span<const std::string> accounts, const Session& session) {
    TClientHeadsRead read;
    ReadInSteps(read, accounts);
    return read.Load(session);
}

int32_t UpdateClientIndex(std::string_view account, bool remove, Status* problem) {
    return EditClientIndex(account, remove, {}, problem);
}

namespace {

// Writes `r` at `recno` over the record as it stands, after `merge` put `r`'s changes into it; the
// account, the stamps and the working bytes are `r`'s.
Status MergeClientAt(int32_t recno, TClientRecord& r, const std::function<Status(TClientRecord*)>& merge) {
    TRecordFile f;
    if (int o = OpenOrCreateRecordFileWrite(f, kClientDataFile, kClientRecordSize); o != 0) {
        CloseRecordFile(f);
        return platform::FileStatus(o, platform::DataPath(kClientDataFile), "update open");
    }
    std::array<uint8_t, kClientRecordSize> img;
    TClientRecord out = r;
    Status s;
    if (recno < f.RecordCount()) {
        if (!f.ReadAt(recno, img.data())) {
            s = RecordFileStatus(f, "read");
        } else {
            TClientRecord stored;
            codec::DecodeClientRecord(img.data(), stored);
            // A record of another account (or none) is no earlier state of this one.
            if (SameAccount(stored.Account.view(), r.Account.view())) {
                s = merge(&stored);
                stored.LoadedFlag = r.LoadedFlag;
                stored.Account = r.Account;
                stored.LastSaved = r.LastSaved;
                stored.LastSavedBy = r.LastSavedBy;
                stored.CurrentPartition = r.CurrentPartition;
                out = stored;
            }
        }
    }
    if (s.ok()) {
        codec::EncodeClientRecord(out, img.data());
        s = f.WriteAt(recno, img.data()) ? Status::OK() : RecordFileStatus(f, "write");
    }
    if (int c = CloseRecordFile(f); c != 0 && s.ok())
        s = platform::FileStatus(c, f.path(), "close");
    if (s.ok())
        r = out;
    return s;
}

Status SaveClientWith(TClientRecord& r, const std::function<Status(TClientRecord*)>* merge, const Session& session,
                      int32_t* recno, std::string_view exportPrefix) {
    // Leading zeros go before the index entry is written, so the entry equals the stored account.
    std::string acc = r.Account.str();
    StripLeadingZeros(acc);
    if (acc.empty())
        return Status::InvalidArgument("the account has no number");
    r.Account = acc;

    Status s;
    const int32_t n = UpdateClientIndex(acc, false, &s);
    if (n < 0)
        return !s.ok() ? s
                       : Status::IOError(platform::DataPath(kClientIndexFile) + ": no index entry for account " + acc);

    r.LastSavedBy = static_cast<uint8_t>(session.op.Number & 0xFF);
    TDateRec date;
    TTimeRec time;
    ReadLocalDate(date);
    ReadLocalTime(time);
    r.LastSaved = PackDateTime(date, time);
    if (Status w = merge ? MergeClientAt(n, r, *merge) : WriteClientAt(n, r); !w.ok())
        return w;
    if (recno)
        *recno = n;

    auto note = [&s](Status w) {
        if (!w.ok() && s.ok())
            s = w;
    };
    note(WriteIndexEntry(kNameIndexFile, n, r.ClientName.view(), kNameIndexEntrySize));
    note(WriteIndexEntry(kPhoneIndexFile, n, FirstPartitionPhone(r), kPhoneIndexEntrySize));
    note(WriteIndexEntry(kAddressIndexFile, n, r.ClientAddress1.view(), kAddressIndexEntrySize));
    if (r.BillingExport) {
        if (Status e = WriteCustomerExportLine(r, exportPrefix); s.ok())
            s = e;
    }
    return s;
}

} // namespace

Status SaveClient(TClientRecord& r, const Session& session, int32_t* recno, std::string_view exportPrefix) {
    return SaveClientWith(r, nullptr, session, recno, exportPrefix);
}

Status SaveClientMerged(TClientRecord& r, const std::function<Status(TClientRecord* stored)>& merge,
                        const Session& session, int32_t* recno) {
    return SaveClientWith(r, &merge, session, recno, {});
}

Status DeleteClient(TClientRecord& r, int32_t* recnoOut) {
    const std::string acc = r.Account.str();
    if (acc.empty())
        return Status::NotFound("the record has no account");
    Status s;
    // The record (written back with an empty account, the rest of it kept) and its search copies are
    // retired before the entry is freed: written after, they could land on the record of an account
    // that another station saved into the freed entry meanwhile.
    auto retire = [&r](int32_t recno) {
        auto blanked = std::make_unique<TClientRecord>(r);
        blanked->Account = "";
        Status w = WriteClientAt(recno, *blanked);
        // Each copy is marked whatever became of the others.
        for (Status m : {WriteIndexDeletionMark(kNameIndexFile, recno, kNameIndexEntrySize),
                         WriteIndexDeletionMark(kPhoneIndexFile, recno, kPhoneIndexEntrySize),
                         WriteIndexDeletionMark(kAddressIndexFile, recno, kAddressIndexEntrySize)})
            if (!m.ok() && w.ok())
                w = m;
        return w;
    };
    Status retired;
    const int32_t recno = EditClientIndex(acc, true, retire, &retired);
    if (recno < 0 && retired.IsRefused())
        return retired; // the index gives the account another customer's record: nothing is touched
    s = retired;
    // The note file is named after the account; a name that is no plain file name is never used as one.
    if (platform::IsSafeFileComponent(acc)) {
        const std::string note = platform::DataPath("\\KORV\\" + acc + ".BNC");
        if (::unlink(note.c_str()) != 0 && errno != ENOENT && s.ok())
            s = platform::ErrnoStatus(errno, note, "erase");
    }
    // The record keeps its slots on disk; only the member lists lose the account.
    TGroupSlots slots = r.GroupSlots;
    for (int i = 0; i < kGroupSlotCount; ++i) {
        const std::string group = r.GroupSlots.Slot(i);
        if (group.empty())
            continue;
        if (Status g = RemoveClientFromGroup(group, &slots, acc); !g.ok() && s.ok())
            s = g;
    }
    r.Account = "";
    if (recno < 0)
        return Status::NotFound("account " + acc + " is not in " + platform::DataPath(kClientIndexFile));
    if (recnoOut)
        *recnoOut = recno;
    return s;
}

// --- Lookups ---

int32_t FindClientRecord(std::string_view account) {
    int32_t recno = -1;
    LookUpAccount(account, &recno);
    return recno;
}

int32_t FindClientRecordAndSlot(std::string_view account, int32_t& freeSlot) {
    int32_t recno = -1;
    LookUpAccount(account, &recno, &freeSlot);
    return recno;
}

int32_t CountClients() {
    WaitForIndexReaders();
    TRecordFile f;
    int32_t n = 0;
    if (OpenRecordFileRead(f, kClientListFile, kAccountEntrySize) == 0)
        n = static_cast<int32_t>(f.RecordCount());
    CloseRecordFile(f);
    return n;
}

void ReadHighestAccount(std::string& account) {
    int32_t position = -1;
    if (!SortedListReadLast(kClientListFile, &account, &position))
        account.clear();
}

void NextFreeAccount(std::string& account) {
    int32_t position = -1, count = 0;
    while (!account.empty() && SortedListFind(kClientListFile, account, &position, &count)) {
        if (!IncrementHexNumber(account))
            break;
    }
}

// --- Browsing ---

namespace {

// The record a browse met under `key`: whether the operator may see it, or nothing when it does not
// carry the key (another account, none, or none at all): such a record is damaged, told and passed
// over, never an answer; `r` then holds the key alone (an empty account would start the walk over).
std::optional<bool> ReadWalkedRecord(int32_t n, const std::string& key, TClientRecord& r, const Session& session) {
    ClearClient(r);
    const bool visible = ReadClientRecord(n, r, session);
    if (SameAccount(r.Account.view(), key))
        return visible;
    TellDamagedRecord(n, r.Account.view(), key);
    ClearClient(r);
    r.Account = key;
    return std::nullopt;
}

} // namespace

bool ReadNextClient(TClientRecord& r, int32_t& position, int32_t& recno, const Session& session, bool repair) {
    if (r.Account.empty()) {
        position = -1;
    } else if (position == -1) {
        int32_t count = 0;
        SortedListFind(kClientListFile, r.Account.view(), &position, &count);
    }
    for (;;) {
        std::string key;
        SortedListReadNext(kClientListFile, &position, &key);
        if (key.empty())
            return false;
        int32_t n = -1;
        Lookup l = LookUpAccount(key, &n);
        if (l == Lookup::Unreadable)
            return false; // never prune the list against an index we cannot read
        if (l == Lookup::Missing) {
            // A key left without an index entry is repair work; a failed repair is met again later.
            // The key after it moves into its place only when the list really lost it (an
            // out-of-order list may not find it): the walk never reads one place twice for ever.
            if (repair && PruneListKey(key))
                --position;
            continue;
        }
        if (IsClientInactive(n))
            continue;
        const std::optional<bool> visible = ReadWalkedRecord(n, key, r, session);
        if (!visible)
            continue;
        recno = n;
        return *visible;
    }
}

bool ReadPreviousClient(TClientRecord& r, int32_t& position, const Session& session, bool repair) {
    if (r.Account.empty()) {
        position = -1;
    } else if (position == -1) {
        int32_t count = 0;
        // Not found: the position is the last key below the account; step past it so that the
        // first key read is that one.
        if (!SortedListFind(kClientListFile, r.Account.view(), &position, &count))
            ++position;
    }
    for (;;) {
        std::string key;
        SortedListReadPrevious(kClientListFile, &position, &key);
        if (key.empty())
            return false;
        int32_t n = -1;
        Lookup l = LookUpAccount(key, &n);
        if (l == Lookup::Unreadable)
            return false;
        if (l == Lookup::Missing) {
            // As in ReadNextClient: repair work that is tried again next time.
            if (repair)
                (void)PruneListKey(key);
            continue;
        }
        if (IsClientInactive(n))
            continue;
        const std::optional<bool> visible = ReadWalkedRecord(n, key, r, session);
        if (!visible)
            continue;
        return *visible;
    }
}

// --- Inactive flags ---

Status SetClientInactive(int32_t recno) {
    return WriteInactiveByte(recno, 1);
}

Status SetClientActive(int32_t recno) {
    return WriteInactiveByte(recno, 0);
}

Status SetClientsActive(const std::vector<int32_t>& recnos) {
    if (recnos.empty())
        return Status::OK();
    TRecordFile f;
    if (int o = OpenOrCreateRecordFileWrite(f, kClientInactiveFile, 1); o != 0) {
        CloseRecordFile(f);
        return platform::FileStatus(o, platform::DataPath(kClientInactiveFile), "update open");
    }
    Status s;
    const std::vector<uint8_t> zeros(recnos.size(), 0);
    for (size_t i = 0; i < recnos.size();) {
        size_t end = i + 1;
        while (end < recnos.size() && recnos[end] == recnos[end - 1] + 1)
            ++end;
        if (recnos[i] < 0) {
            s = Status::InvalidArgument("no record number");
        } else if (!f.WriteAt(recnos[i], zeros.data(), static_cast<int>(end - i)) && s.ok()) {
            s = RecordFileStatus(f, "write");
        }
        i = end;
    }
    if (int c = CloseRecordFile(f); c != 0 && s.ok())
        s = platform::FileStatus(c, f.path(), "close");
    return s;
}

uint8_t IsClientInactive(int32_t recno) {
    if (recno < 0)
        return 0;
    TRecordFile f;
    uint8_t value = 0;
    if (OpenOptionalRecordFileRead(f, kClientInactiveFile, 1) == 0 && !f.ReadAt(recno, &value))
        value = 0;
    CloseRecordFile(f);
    return value;
}

// --- Billing export ---

Status WriteCustomerExportLine(const TClientRecord& r, std::string_view prefix) {
    std::string line = ShortString<30>(prefix).str();
    const std::string_view fields[] = {
        r.BillingName.view(),     r.BillingAttention.view(),
        r.BillingAddress1.view(), r.BillingAddress2.view(),
        r.BillingAddress3.view(), r.BillingCity.view(),
        r.BillingZip.view(),      r.Partitions[0].PartitionPhone1.view(),
    };
    for (std::string_view f : fields) {
        line += '\xFE';
        line += f;
    }
    line += "\r\n";
    const std::string path = platform::StationPath(kCustomerExportFile);
    if (int made = platform::MakeFolders(platform::StationFolder()); made != 0)
        return platform::FileStatus(made, platform::StationFolder(), "making the station folder");
    // Busy is waited for like any shared file; the line goes in one write at the end.
    platform::RetryPause pause;
    int result;
    while (platform::IsBusyResult(result = platform::AppendShared(path, line)))
        pause.Wait();
    if (result != 0)
        return platform::FileStatus(result, path, "appending the export line");
    return Status::OK();
}

} // namespace korv
