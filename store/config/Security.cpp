/*
 * Stores operators and the rights of their levels in one fixed-size file, and checks and hashes
 * their passwords. Reading decodes the image into a scratch record, tests it and only then hands
 * it to the caller, so a failed read leaves the defaults, in which nobody is an operator. The
 * guarded saves read, compare or change, and write through one open file, so that no other station
 * writes in between. A login reads the record, finds the slot and calls CheckOperatorPassword,
 * which may write the file itself when it meets a plain password.
 */
#include "store/config/Security.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/base/CodePage.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/TextHelpers.h"
#include "store/base/WholeFile.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>

namespace korv {

using namespace codec;

namespace {

constexpr int kSaltSize = 4;
constexpr int kHashSize = 5;
static_assert(1 + kSaltSize + kHashSize == 10, "the hash fills the password field");

// Adds `shift` to each byte of the text of a short-string image (not to its length byte).
void ShiftText(uint8_t* image, int capacity, uint8_t shift) {
    // A damaged length byte is held to the field's capacity, so the shift cannot run into the
    // fields behind it.
    int len = image[0] > capacity ? capacity : image[0];
    for (int i = 1; i <= len; ++i)
        image[i] = static_cast<uint8_t>(image[i] + shift);
}

// Slot 0 gives 93 and slot 99 gives 192, so the sum fits a byte for each slot. Because the shift
// depends on the index, a file image cannot be moved to another slot without decoding and encoding
// it again.
uint8_t SlotShift(int slot) {
    return static_cast<uint8_t>(kScrambleBase + slot);
}

} // namespace

void EncodeOperatorEntry(const TOperatorEntry& e, uint8_t* p) {
    PutU8(p + 0, e.InUse);
    e.Name.Store(p + 1);
    PutI16(p + 22, e.Number);
    e.Password.Store(p + 24);
    PutU8(p + 35, static_cast<uint8_t>(e.Level));
}

void DecodeOperatorEntry(const uint8_t* p, TOperatorEntry* e) {
    e->InUse = GetU8(p + 0);
    e->Name.Load(p + 1);
    e->Number = GetI16(p + 22);
    e->Password.Load(p + 24);
    e->Level = static_cast<char>(GetU8(p + 35));
}

void EncodeSecurityRecord(const TSecurityRecord& r, uint8_t* out) {
    for (int k = 0; k < kOperatorSlots; ++k) {
        uint8_t* p = out + k * kOperatorEntrySize;
        EncodeOperatorEntry(r.Operators[k], p);
        // Works on the encoded image, so `r` itself stays plain. The length bytes at 1 and 24 are
        // not shifted, since decoding needs them to know how many characters to shift back. In
        // slot 2 the shift is 93 + 2 = 95, so "A" (65) is stored as 160.
        ShiftText(p + 1, 20, SlotShift(k));
        ShiftText(p + 24, 10, SlotShift(k));
    }
    for (int right = 0; right < kRightCount; ++right)
        std::memcpy(out + kRightsOffset + right * kLevelCount, r.Rights[right].data(), kLevelCount);
}

void DecodeSecurityRecord(const uint8_t* in, TSecurityRecord* r) {
    uint8_t slot[kOperatorEntrySize];
    for (int k = 0; k < kOperatorSlots; ++k) {
        // The shift works in place and `in` is const, so each slot is unscrambled in a copy.
        std::memcpy(slot, in + k * kOperatorEntrySize, kOperatorEntrySize);
        // Adding the negated shift modulo 256 takes it off again: slot 2 adds 161, and 160 + 161 =
        // 321 wraps to 65, the "A" that was encoded.
        ShiftText(slot + 1, 20, static_cast<uint8_t>(-SlotShift(k)));
        ShiftText(slot + 24, 10, static_cast<uint8_t>(-SlotShift(k)));
        DecodeOperatorEntry(slot, &r->Operators[k]);
    }
    for (int right = 0; right < kRightCount; ++right)
        std::memcpy(r->Rights[right].data(), in + kRightsOffset + right * kLevelCount, kLevelCount);
}

void ClearOperatorEntry(TOperatorEntry& e) {
    e = TOperatorEntry{};
}

void SetDefaultSecurityRecord(TSecurityRecord& r) {
    for (auto& e : r.Operators)
        ClearOperatorEntry(e);
    for (auto& row : r.Rights) {
        row.fill(0);
        row[0] = 1; // level "A"
    }
}

void SetDefaultOperator(TOperatorEntry& e) {
    ClearOperatorEntry(e);
    e.InUse = 1;
    e.Name = "Korvane";
    e.Number = 1;
    e.Level = 'A';
    SetOperatorPassword(e, DefaultOperatorPassword());
}

void FindOperatorEntry(int number, const TSecurityRecord& r, int& index) {
    index = -1;
    for (int k = 0; k < kOperatorSlots; ++k) {
        if (r.Operators[k].Number == number) {
            index = k;
            return;
        }
    }
}

namespace {

// Reads the file's record. Returns the open or read result.
int ReadSecurityImage(uint8_t* buf, int64_t* size) {
    TRecordFile f;
    int r = OpenRecordFileRead(f, kSecurityFile, kSecurityRecordSize);
    if (r != 0)
        return r;
    *size = platform::FileSize(f.fd());
    // A file of another size is not read and still gives result 0, with `buf` unfilled. Callers
    // must therefore compare `*size` with kSecurityRecordSize before they decode. When the open
    // fails, `*size` is not touched.
    if (*size == kSecurityRecordSize && !f.ReadAt(0, buf))
        r = f.ioResult();
    int c = CloseRecordFile(f);
    return r != 0 ? r : c;
}

// What makes a read record unusable, said with the file's path: a size no security file has, a
// slot marked neither free nor in use (random bytes), or no operator at all (a zeroed file). Such a
// file is kept as it is (a backup may be restored over it): it is told.
Status CheckSecurityRecord(int64_t size, const TSecurityRecord& r) {
    const std::string path = platform::DataPath(kSecurityFile);
    const std::string nobody = "; nobody can log in until it is restored";
    // The size is tested first: when it is wrong, the caller has decoded nothing and `r` holds no
    // data of the file.
    if (size != kSecurityRecordSize)
        return Status::Corruption(path + ": damaged: " + std::to_string(size) + " bytes instead of " +
                                  std::to_string(kSecurityRecordSize) + nobody);
    bool anyone = false;
    for (size_t i = 0; i < r.Operators.size(); ++i) {
        if (r.Operators[i].InUse > 1)
            return Status::Corruption(path + ": damaged: operator slot " + std::to_string(i + 1) +
                                      " is neither free nor in use" + nobody);
        anyone = anyone || r.Operators[i].InUse == 1;
    }
    if (!anyone)
        return Status::Corruption(path + ": damaged: no operator in it" + nobody);
    return Status::OK();
}

} // namespace

bool ReadSecurityFile(TSecurityRecord& r, Status* why) {
    SetDefaultSecurityRecord(r);
    uint8_t buf[kSecurityRecordSize];
    int64_t size = -1;
    int res = ReadSecurityImage(buf, &size);
    // Only a missing file leads to a new one. Any other failure goes on to the error return below,
    // so a busy or unreadable file is not taken for a first start.
    if (res == platform::kResultFileNotFound) {
        TSecurityRecord def;
        SetDefaultSecurityRecord(def);
        SetDefaultOperator(def.Operators[0]);
        EncodeSecurityRecord(def, buf);
        // Created whole and only when still missing, so a station never overwrites the file another just made.
        res = CreateWholeFile(platform::DataPath(kSecurityFile),
                              std::string_view(reinterpret_cast<const char*>(buf), sizeof buf));
        if (res == 0) {
            r = def;
            return true;
        }
        // Another station created the file between the failed open and the creation here. Its
        // record is the valid one, so it is read in place of the defaults, and the size is set
        // anew.
        if (res == kResultFileExists)
            res = ReadSecurityImage(buf, &size);
    }
    if (res != 0) {
        if (why)
            *why = platform::FileStatus(res, platform::DataPath(kSecurityFile), "read");
        return false;
    }
    // Decoded apart from `r`, which keeps its defaults, without an operator, unless the check
    // below passes.
    TSecurityRecord read;
    if (size == kSecurityRecordSize)
        DecodeSecurityRecord(buf, &read);
    // A damaged record is also announced through the notices service, while a failed open or read
    // above is told only through `why`.
    if (Status s = CheckSecurityRecord(size, read); !s.ok()) {
        platform::CurrentServices().notices->FileProblem(s);
        if (why)
            *why = s;
        return false;
    }
    r = read;
    return true;
}

Status ReadExistingSecurityFile(TSecurityRecord& r) {
    SetDefaultSecurityRecord(r);
    uint8_t buf[kSecurityRecordSize];
    int64_t size = -1;
    const int res = ReadSecurityImage(buf, &size);
    if (res != 0)
        return platform::FileStatus(res, platform::DataPath(kSecurityFile), "read");
    TSecurityRecord read;
    if (size == kSecurityRecordSize)
        DecodeSecurityRecord(buf, &read);
    if (Status s = CheckSecurityRecord(size, read); !s.ok()) {
        platform::CurrentServices().notices->FileProblem(s);
        return s;
    }
    r = read;
    return Status::OK();
}

Status WriteSecurityFile(const TSecurityRecord& r) {
    uint8_t buf[kSecurityRecordSize];
    EncodeSecurityRecord(r, buf);
    return WriteRecordZero(kSecurityFile, kSecurityRecordSize, buf);
}

bool SameSecurityRecord(const TSecurityRecord& a, const TSecurityRecord& b) {
    for (int k = 0; k < kOperatorSlots; ++k) {
        const TOperatorEntry& x = a.Operators[k];
        const TOperatorEntry& y = b.Operators[k];
        // Hashed passwords are compared as stored, salt included, so setting the same password
        // again normally counts as a change.
        if (x.InUse != y.InUse || x.Number != y.Number || x.Level != y.Level || x.Name.view() != y.Name.view() ||
            x.Password.view() != y.Password.view())
            return false;
    }
    return a.Rights == b.Rights;
}

namespace {

// Writes `r` over the record of the security file held by `f`, then lets the file go.
Status WriteHeldSecurityFile(TRecordFile& f, const TSecurityRecord& r) {
    uint8_t out[kSecurityRecordSize];
    EncodeSecurityRecord(r, out);
    // `f` must already be open for update. It is closed whether or not the write succeeded, and a
    // write error is reported ahead of a close error.
    const int w = f.WriteAt(0, out) ? 0 : f.ioResult();
    const int c = CloseRecordFile(f);
    if (w != 0)
        return platform::FileStatus(w, platform::DataPath(kSecurityFile), "write");
    if (c != 0)
        return platform::FileStatus(c, platform::DataPath(kSecurityFile), "close");
    return Status::OK();
}

} // namespace

Status WriteSecurityFileIfUnchanged(const TSecurityRecord& base, const TSecurityRecord& r) {
    TRecordFile f;
    const int opened = OpenRecordFileWrite(f, kSecurityFile, kSecurityRecordSize);
    if (opened == platform::kResultFileNotFound)
        return Status::Refused(kSecurityChangedMessage);
    if (opened != 0)
        return platform::FileStatus(opened, platform::DataPath(kSecurityFile), "update open");
    uint8_t current[kSecurityRecordSize];
    bool same = false;
    // A file of the wrong size or one that cannot be read leaves `same` false, so the save is
    // refused just as for a changed record.
    if (platform::FileSize(f.fd()) == kSecurityRecordSize && f.ReadAt(0, current)) {
        TSecurityRecord read;
        DecodeSecurityRecord(current, &read);
        same = SameSecurityRecord(read, base);
    }
    if (!same) {
        (void)CloseRecordFile(f);
        return Status::Refused(kSecurityChangedMessage);
    }
    // Written through the handle that was just compared. Closing and reopening here would let
    // another station save between the comparison and the write.
    return WriteHeldSecurityFile(f, r);
}

Status UpdateSecurityFile(const std::function<Status(TSecurityRecord*)>& change, TSecurityRecord* saved) {
    TRecordFile f;
    const int opened = OpenRecordFileWrite(f, kSecurityFile, kSecurityRecordSize);
    if (opened != 0)
        return platform::FileStatus(opened, platform::DataPath(kSecurityFile), "update open");
    uint8_t current[kSecurityRecordSize];
    if (platform::FileSize(f.fd()) != kSecurityRecordSize || !f.ReadAt(0, current)) {
        (void)CloseRecordFile(f);
        return Status::IOError(platform::DataPath(kSecurityFile) + ": cannot be read whole");
    }
    TSecurityRecord r;
    DecodeSecurityRecord(current, &r);
    // Runs while the file is held, so other stations wait to write for as long as `change` takes.
    // A failure leaves the file untouched, since only the copy in memory was altered.
    if (Status s = change(&r); !s.ok()) {
        (void)CloseRecordFile(f);
        return s;
    }
    if (Status s = WriteHeldSecurityFile(f, r); !s.ok())
        return s;
    // Filled only after both write and close succeeded, so a failed save leaves the caller's
    // record as it was.
    if (saved)
        *saved = r;
    return Status::OK();
}

bool LevelHasRight(const TSecurityRecord& r, char level, int right) {
    if (level < 'A' || level > 'M' || right < 1 || right > kRightCount)
        return false;
    // Right 20 of level "M" reads Rights[19][12], the last cell, which is byte 3600 + 19 * 13 + 12
    // = 3859 of the file.
    return r.Rights[right - 1][level - 'A'] != 0;
}

std::string DefaultOperatorPassword() {
    const char* v = std::getenv(kDefaultOperatorPasswordSetting);
    if (v && *v)
        return v;
    return std::string(kShippedDefaultOperatorPassword);
}

std::string FoldPassword(std::string_view typed) {
    return FoldPassword(typed, StationCodePage());
}

std::string FoldPassword(std::string_view typed, int codePage) {
    std::string s(typed);
    std::erase(s, ' ');
    FoldAccents(s, codePage);
    return s;
}

namespace {

// `out` may be used only when this returns true. The iteration count, digest and key size are part
// of what a stored hash means: changing one of them makes existing hashes stop matching.
bool DeriveKey(std::string_view folded, const uint8_t* salt, uint8_t* out) {
    return PKCS5_PBKDF2_HMAC(folded.data(), static_cast<int>(folded.size()), salt, kSaltSize, kPasswordHashIterations,
                             EVP_sha256(), kHashSize, out) == 1;
}

} // namespace

void SetOperatorPassword(TOperatorEntry& e, std::string_view newPassword) {
    std::string kept(newPassword);
    FoldAccents(kept);
    // The cut comes before the blanks go, so blanks use up places: "AB CD EFGHIJ" is cut to "AB CD
    // EFGH" and hashed as "ABCDEFGH".
    CutText(kept, 10);
    std::string folded = FoldPassword(kept);

    uint8_t field[10];
    field[0] = kPasswordHashMark;
    // The key is derived only when the random salt was obtained. It lands in field[5] to field[9],
    // right behind the four salt bytes.
    bool ok = RAND_bytes(field + 1, kSaltSize) == 1 && DeriveKey(folded, field + 1, field + 1 + kSaltSize);
    // Wipes the readable copies before their memory is released; OPENSSL_cleanse is not optimized
    // away as a plain memset could be.
    OPENSSL_cleanse(kept.data(), kept.size());
    OPENSSL_cleanse(folded.data(), folded.size());
    // Without a hash nothing is stored: an empty password makes the operator choose one at the next login.
    if (!ok) {
        e.Password.Clear();
        return;
    }
    // The length is given explicitly because salt and key are binary and may contain zero bytes.
    e.Password = std::string_view(reinterpret_cast<const char*>(field), sizeof field);
}

bool IsHashedPassword(const ShortString<10>& stored) {
    // Both tests are needed: a plain password can also be 10 characters long, and only the mark
    // tells it from a hash.
    return stored.length() == 10 && static_cast<uint8_t>(stored[0]) == kPasswordHashMark;
}

bool MatchOperatorPassword(const TOperatorEntry& e, std::string_view typed) {
    // Without this test an empty field would go on to the plain comparison below.
    if (e.Password.empty())
        return false;
    if (!IsHashedPassword(e.Password))
        return MatchFoldedText(typed, e.Password.view());
    // The image starts with the length byte, so `field` points at the mark, with the salt at field
    // + 1 and the key at field + 5.
    const uint8_t* field = e.Password.image() + 1;
    // The station's folding first, then the DOS table that hashes of earlier versions were made with.
    for (int codePage : {StationCodePage(), kOlderDataCodePage}) {
        std::string folded = FoldPassword(typed, codePage);
        uint8_t key[kHashSize];
        bool ok = DeriveKey(folded, field + 1, key);
        OPENSSL_cleanse(folded.data(), folded.size());
        // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how
        // much of the key matched.
        if (ok && CRYPTO_memcmp(key, field + 1 + kSaltSize, kHashSize) == 0)
            return true;
    }
    return false;
}

bool CheckOperatorPassword(TSecurityRecord& r, int index, std::string_view typed) {
    if (index < 0 || index >= kOperatorSlots)
        return false;
    TOperatorEntry& e = r.Operators[index];
    if (!MatchOperatorPassword(e, typed))
        return false;
    if (IsHashedPassword(e.Password))
        return true;

    // Copied before SetOperatorPassword overwrites the field: the old text is both the input of
    // the hash and what the file's entry is compared with below.
    const ShortString<10> old = e.Password;
    SetOperatorPassword(e, old.view());
    TSecurityRecord fresh;
    if (ReadSecurityFile(fresh)) {
        TOperatorEntry& f = fresh.Operators[index];
        // The slot is rewritten only while it still holds the same operator with the same plain
        // password. If another station has reassigned the slot or changed the password, its entry
        // stays.
        if (f.Number == e.Number && f.Password == old) {
            f.Password = e.Password;
            // The login stands either way: a plain entry that could not be rewritten is hashed at
            // its next login.
            (void)WriteSecurityFile(fresh);
        }
    }
    return true;
}

} // namespace korv
