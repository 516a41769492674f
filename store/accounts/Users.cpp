/*
 * Stores the users of a client's partitions as chains of fixed-size blocks in one record file,
 * converts the records between structs and bytes, and looks users up by number or password. A
 * chain starts at the partition's FirstUserBlock and goes on through NextBlock until -1. Loading
 * spreads the blocks over a flat user table; saving packs the table into blocks again and puts the
 * new start into the client record in memory, which the caller must still store. The functions
 * that walk, save, release or rewrite chains share the kUserChain description and add the
 * user-block encoding to the generic block-chain code. Saving, renumbering and the search by
 * number work on the client's CurrentPartition, while deleting and renaming go through its whole
 * partition array.
 */
#include "store/accounts/Users.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/accounts/BlockChains.h"
#include "store/base/CodePage.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"
#include "store/base/TextHelpers.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace korv {

// The terms follow the field order of EncodeUserEntry, a string taking its capacity plus a length
// byte: 109 bytes up to the keypad code, 48 of phone titles and 63 of phones make 220.
static_assert(kUserEntrySize == 41 + 16 + 21 + 7 + 8 + 8 + 1 + 7 + 3 * 16 + 3 * 21);
static_assert(kUserCallRowSize == 41 + 3 * (21 + 16) + 2 * kDateRecSize);
static_assert(kUserTableSize == 290 && kUserBlockListSize == 30);

namespace codec {

// The offsets are the file format and must match DecodeUserEntry. The three titles stand together
// before the three phones, unlike the call row, where each phone is followed by its title.
void EncodeUserEntry(const TUserEntry& u, uint8_t* p) {
    u.UserName.Store(p + 0);
    u.Passcard.Store(p + 41);
    u.UserCode.Store(p + 57);
    for (int d = 0; d < 7; ++d)
        PutU8(p + 78 + d, u.AuthorisedDays[d]);
    PutDateRec(p + 85, u.AbsenceBegin);
    PutDateRec(p + 93, u.AbsenceEnd);
    PutU8(p + 101, u.HotUser);
    u.KeypadCode.Store(p + 102);
    u.PhoneTitle1.Store(p + 109);
    u.PhoneTitle2.Store(p + 125);
    u.PhoneTitle3.Store(p + 141);
    u.UserPhone1.Store(p + 157);
    u.UserPhone2.Store(p + 178);
    u.UserPhone3.Store(p + 199);
}

TUserEntry DecodeUserEntry(const uint8_t* p) {
    TUserEntry u;
    u.UserName.Load(p + 0);
    u.Passcard.Load(p + 41);
    u.UserCode.Load(p + 57);
    for (int d = 0; d < 7; ++d)
        u.AuthorisedDays[d] = GetU8(p + 78 + d);
    u.AbsenceBegin = GetDateRec(p + 85);
    u.AbsenceEnd = GetDateRec(p + 93);
    u.HotUser = GetU8(p + 101);
    u.KeypadCode.Load(p + 102);
    u.PhoneTitle1.Load(p + 109);
    u.PhoneTitle2.Load(p + 125);
    u.PhoneTitle3.Load(p + 141);
    u.UserPhone1.Load(p + 157);
    u.UserPhone2.Load(p + 178);
    u.UserPhone3.Load(p + 199);
    return u;
}

// The header holds account, partition, place, a reserved number and the link; entry i follows at
// kUserBlockHeaderSize + i * 220.
void EncodeUserBlock(const TUserBlock& b, uint8_t* p) {
    b.Account.Store(p + 0);
    PutU8(p + 11, b.Partition);
    PutU8(p + 12, b.Place);
    PutI32(p + 13, b.Reserved13);
    PutI32(p + 17, b.NextBlock);
    for (int i = 0; i < kUsersPerBlock; ++i)
        EncodeUserEntry(b.Users[i], p + kUserBlockHeaderSize + i * kUserEntrySize);
}

TUserBlock DecodeUserBlock(const uint8_t* p) {
    TUserBlock b;
    b.Account.Load(p + 0);
    b.Partition = GetU8(p + 11);
    b.Place = GetU8(p + 12);
    b.Reserved13 = GetI32(p + 13);
    b.NextBlock = GetI32(p + 17);
    for (int i = 0; i < kUsersPerBlock; ++i)
        b.Users[i] = DecodeUserEntry(p + kUserBlockHeaderSize + i * kUserEntrySize);
    return b;
}

// Name (41 bytes), three pairs of phone (21) and title (16), then two dates: the pairs start at
// 41, 78 and 115 and the dates at 152 and 160, 168 bytes in all.
void EncodeUserCallRow(const TUserCallRow& r, uint8_t* p) {
    r.Name.Store(p + 0);
    r.Phone1.Store(p + 41);
    r.Title1.Store(p + 62);
    r.Phone2.Store(p + 78);
    r.Title2.Store(p + 99);
    r.Phone3.Store(p + 115);
    r.Title3.Store(p + 136);
    PutDateRec(p + 152, r.AbsenceBegin);
    PutDateRec(p + 160, r.AbsenceEnd);
}

TUserCallRow DecodeUserCallRow(const uint8_t* p) {
    TUserCallRow r;
    r.Name.Load(p + 0);
    r.Phone1.Load(p + 41);
    r.Title1.Load(p + 62);
    r.Phone2.Load(p + 78);
    r.Title2.Load(p + 99);
    r.Phone3.Load(p + 115);
    r.Title3.Load(p + 136);
    r.AbsenceBegin = GetDateRec(p + 152);
    r.AbsenceEnd = GetDateRec(p + 160);
    return r;
}

} // namespace codec

namespace {

// 17 is the offset at which EncodeUserBlock stores NextBlock, so moving that field means changing
// both places.
constexpr TBlockChainFile kUserChain{kUserBlockFile, kUserFreeListFile, kUserBlockSize, kUserChainMaxBlocks, 17,
                                     "user"};

// Called for each block of a chain with its record number, the block and whether it was read from
// the file (a number past the end gives a cleared block that ends the chain). Returning false stops
// the walk.
using UserBlockVisitor = std::function<bool(int32_t recno, const TUserBlock& block, bool read)>;

Status WalkUserChain(int32_t first, const UserBlockVisitor& visit) {
    return WalkBlockChain(kUserChain, first, [&](int32_t recno, const uint8_t* image) {
        TUserBlock block;
        if (image)
            block = codec::DecodeUserBlock(image);
        else
            ClearUserBlock(block);
        return visit(recno, block, image != nullptr);
    });
}

// The backslash of the punctuation is also the trail byte of many double-byte characters.
void RemoveChars(std::string& text, std::string_view chars) {
    RemoveCharacters(text, chars, StationCodePage());
}

// The pass-word form both sides are compared in, after the leading blanks are counted.
constexpr std::string_view kPasswordPunctuation = ".-/\\,";

// Must hold before CurrentPartition is used as an index into client.Partitions.
bool ValidPartition(const TClientRecord& client) {
    return client.CurrentPartition < kPartitionCount;
}

} // namespace

// --- Clearing ---

void ClearUserEntry(TUserEntry& user) {
    user = TUserEntry{};
    // A cleared user is authorised on all seven days, so a cleared entry is not all zero bytes.
    user.AuthorisedDays.fill(1);
}

void ClearUserEntries(TUserTable& users) {
    for (TUserEntry& u : users)
        ClearUserEntry(u);
}

void ClearUserBlock(TUserBlock& block) {
    block.Account.Clear();
    block.Partition = 0;
    block.Place = 0;
    block.Reserved13 = -1;
    // -1 means no next block, so a cleared block also ends a chain.
    block.NextBlock = -1;
    for (TUserEntry& u : block.Users)
        ClearUserEntry(u);
}

void ClearUserBlockList(TUserBlockList& list) {
    list.fill(-1);
}

// The other fields do not count: an entry with just a phone or a passcard is empty here, and
// SaveUserList can drop it.
bool IsUserEmpty(const TUserEntry& user) {
    return user.UserCode.empty() && user.UserName.empty();
}

// --- Blocks ---

bool ReadUserBlock(int32_t recno, TUserBlock& block) {
    // Clearing first means that a caller who ignores the result still gets blank users, as
    // LoadUserCallList does. A negative number, the mark of a partition without users, is answered
    // without opening the file.
    ClearUserBlock(block);
    if (recno < 0)
        return false;
    TRecordFile f;
    bool ok = false;
    std::array<uint8_t, kUserBlockSize> image;
    if (OpenRecordFileRead(f, kUserBlockFile, kUserBlockSize) == 0)
        ok = recno < f.RecordCount() && f.ReadAt(recno, image.data());
    CloseRecordFile(f);
    if (ok)
        block = codec::DecodeUserBlock(image.data());
    return ok;
}

Status WriteUserBlock(const TUserBlock& block, int32_t& recno) {
    std::array<uint8_t, kUserBlockSize> image;
    codec::EncodeUserBlock(block, image.data());
    return WriteChainBlock(kUserChain, image.data(), recno);
}

// --- Whole lists ---

Status LoadUserList(TUserTable& users, TUserBlockList& list, int32_t firstBlock) {
    // Places that no block of the chain covers stay blank because the whole table is cleared
    // first.
    ClearUserEntries(users);
    return ListBlockChain(kUserChain, firstBlock, list, [&](int place, const uint8_t* image) {
        TUserBlock block;
        if (image)
            block = codec::DecodeUserBlock(image);
        else
            ClearUserBlock(block);
        // Places count from 0 here, so place 2 fills the table from index 2 * kUsersPerBlock on.
        // SaveUserList's callback counts from 1.
        std::copy(block.Users.begin(), block.Users.end(), users.begin() + place * kUsersPerBlock);
    });
}

// Packs the non-empty users into as few blocks as they need. With KeepResponsibles the users of
// the first block keep their positions, and just the later ones close up.
Status SaveUserList(TClientRecord& client, const TUserTable& users, TUserBlockList& list, TUserPlaces places) {
    if (!ValidPartition(client))
        return Status::InvalidArgument("partition out of range");
    std::vector<const TUserEntry*> kept;
    for (const TUserEntry& u : users)
        if (!IsUserEmpty(u))
            kept.push_back(&u);
    // LoadUserCallList finds the responsibles by their position in the first block, so gaps there
    // must survive the save. A table without any user skips this step; otherwise its blank first
    // places would take up a block.
    if (places == TUserPlaces::KeepResponsibles && !kept.empty()) {
        kept.clear();
        for (int i = 0; i < kUserTableSize; ++i)
            if (i < kUsersPerBlock || !IsUserEmpty(users[static_cast<size_t>(i)]))
                kept.push_back(&users[static_cast<size_t>(i)]);
    }
    // Rounds up: no users need 0 blocks, kUsersPerBlock users need 1, and one more needs 2.
    const int used = static_cast<int>((kept.size() + kUsersPerBlock - 1) / kUsersPerBlock);
    bool written = false;
    Status s = SaveBlockChain(
        kUserChain, list, used,
        [&](int place, int32_t next, uint8_t* image) {
            TUserBlock block;
            ClearUserBlock(block);
            block.Account = client.Account;
            block.Partition = client.CurrentPartition;
            block.Place = static_cast<uint8_t>(place);
            block.NextBlock = next;
            for (int i = 0; i < kUsersPerBlock; ++i) {
                // Places count from 1 here, so place 1 takes kept[0] onwards. Positions past the
                // end of kept stay as ClearUserBlock left them.
                size_t k = static_cast<size_t>((place - 1) * kUsersPerBlock + i);
                if (k < kept.size())
                    block.Users[i] = *kept[k];
            }
            codec::EncodeUserBlock(block, image);
        },
        &written);
    // Unless SaveBlockChain reports the chain as written, the client record keeps its old start.
    // Once it is written, the start is updated even if the status is an error, so the caller must
    // look at both.
    if (!written)
        return s;
    TPartitionBlock& partition = client.Partitions[client.CurrentPartition];
    partition.FirstUserBlock = list[0];
    partition.Reserved209 = 0;
    return s;
}

// Releases the chains of all partitions. A failure does not stop the others, the first error is
// the one returned, and each start becomes -1 even when its release failed.
Status DeleteUserLists(TClientRecord& client) {
    Status s;
    for (TPartitionBlock& partition : client.Partitions) {
        Status r = ReleaseBlockChain(kUserChain, partition.FirstUserBlock);
        partition.FirstUserBlock = -1;
        if (s.ok())
            s = r;
    }
    return s;
}

namespace {

// Rewrites every block of the chain that the file holds, changed by `change`.
Status RewriteUserChain(int32_t first, const std::function<void(TUserBlock&)>& change) {
    // Decoding and encoding the whole block keeps the fields that `change` leaves alone, the link
    // included.
    return RewriteBlockChain(kUserChain, first, [&](uint8_t* image) {
        TUserBlock block = codec::DecodeUserBlock(image);
        change(block);
        codec::EncodeUserBlock(block, image);
    });
}

} // namespace

// The client must already carry the new account number. A failing partition does not keep the next
// ones from being rewritten, and the first error is returned.
Status RenameUserListsAccount(const TClientRecord& client) {
    Status s;
    for (const TPartitionBlock& partition : client.Partitions) {
        Status r = RewriteUserChain(partition.FirstUserBlock, [&](TUserBlock& b) { b.Account = client.Account; });
        if (s.ok())
            s = r;
    }
    return s;
}

// The partition entry must already stand at its new index: both the chain's start and the number
// written into its blocks come from CurrentPartition.
Status RenumberUserListArea(const TClientRecord& client) {
    if (!ValidPartition(client))
        return Status::InvalidArgument("partition out of range");
    return RewriteUserChain(client.Partitions[client.CurrentPartition].FirstUserBlock,
                            [&](TUserBlock& b) { b.Partition = client.CurrentPartition; });
}

// --- The responsibles ---

void LoadUserCallList(int32_t firstBlock, TUserCallList& rows) {
    rows.fill(TUserCallRow{});
    TUserBlock block;
    // The result can be ignored, since a failed read leaves a cleared block and so gives blank
    // rows.
    ReadUserBlock(firstBlock, block);
    for (int i = 0; i < kUserCallRows; ++i) {
        const TUserEntry& u = block.Users[i];
        TUserCallRow& row = rows[i];
        row.Name = u.UserName.view();
        row.Phone1 = u.UserPhone1.view();
        row.Title1 = u.PhoneTitle1.view();
        row.Phone2 = u.UserPhone2.view();
        row.Title2 = u.PhoneTitle2.view();
        row.Phone3 = u.UserPhone3.view();
        row.Title3 = u.PhoneTitle3.view();
        row.AbsenceBegin = u.AbsenceBegin;
        row.AbsenceEnd = u.AbsenceEnd;
    }
}

// Both dates empty means never absent; one empty date leaves that side open.
bool IsUserAbsent(const TDateRec& begin, const TDateRec& end, const TDateRec& today) {
    const bool noBegin = IsDateEmpty(begin), noEnd = IsDateEmpty(end);
    if (noBegin && noEnd)
        return false;
    const int be = CompareDates(begin, end), bt = CompareDates(begin, today), te = CompareDates(today, end);
    // With begin up to end, both days count as absent. With begin after end the absence lies
    // outside the gap between them: for 20 December to 5 January of one year, 25 December and 3
    // January are absent and 1 June is not. The last two terms handle a missing begin or end, with
    // the day that is given included.
    return (be <= 0 && bt <= 0 && te <= 0) || (be > 0 && (bt < 0 || te < 0)) || (noBegin && te <= 0) ||
           (noEnd && bt <= 0);
}

// Absent users keep their row, name and titles and lose just the phone numbers. The date is read
// once, so all rows are judged against the same day.
void FilterUserCallList(TUserCallList& rows) {
    TDateRec today;
    ReadLocalDate(today);
    for (TUserCallRow& row : rows) {
        if (!IsUserAbsent(row.AbsenceBegin, row.AbsenceEnd, today))
            continue;
        row.Phone1.Clear();
        row.Phone2.Clear();
        row.Phone3.Clear();
    }
}

// --- Lookups ---

bool FindUserByCode(const TClientRecord& client, std::string_view userNumber, TUserEntry& user) {
    ClearUserEntry(user);
    if (!ValidPartition(client))
        return false;
    std::string number(userNumber);
    // A seven-character number is reduced to its last three: "1234007" is searched as "007". Other
    // lengths are compared whole.
    if (number.size() == 7)
        number.erase(0, 4);
    bool found = false;
    // A damaged chain ends the search at the blocks read so far.
    (void)WalkUserChain(client.Partitions[client.CurrentPartition].FirstUserBlock, [&](int32_t, const TUserBlock& block,
                                                                                       bool) {
        for (const TUserEntry& u : block.Users) {
            std::string code = u.UserCode.str();
            // A user may hold two numbers separated by a comma. Blanks go before the split, so
            // "007, 12" gives "007" and "12"; without a comma the second is empty.
            RemoveChars(code, " ");
            size_t comma = code.find(',');
            std::string first = code.substr(0, comma);
            std::string second = comma == std::string::npos ? std::string() : code.substr(comma + 1);
            CutText(first, kAccountNumberCapacity);
            CutText(second, kAccountNumberCapacity);
            if (CompareUserNumbers(first, number) == kSortsEqual || CompareUserNumbers(second, number) == kSortsEqual) {
                user = u;
                found = true;
                // Stops the walk, so the first match in chain order wins.
                return false;
            }
        }
        return true;
    });
    return found;
}

// On a match `password` is replaced by the passcard as stored and `name` is set; otherwise both
// stay as they were.
bool FindUserByPassword(int32_t firstBlock, std::string& password, std::string& name) {
    std::string typed = password;
    RemoveChars(typed, kPasswordPunctuation);
    FoldAccents(typed);
    // Counted after the punctuation is gone but before the blanks are removed, or the count would
    // be lost. For input of nothing but blanks the search gives npos, which min turns into the
    // length.
    const size_t leading = std::min(typed.find_first_not_of(' '), typed.size());
    RemoveChars(typed, " ");
    // Without this, an empty entry would equal the blank passcard of any user who has none.
    if (typed.empty())
        return false;
    bool found = false;
    // A damaged chain ends the search at the blocks read so far.
    (void)WalkUserChain(firstBlock, [&](int32_t, const TUserBlock& block, bool) {
        for (const TUserEntry& u : block.Users) {
            std::string stored = u.Passcard.str();
            // Each leading blank typed stands for one stored character, whatever it is: two blanks
            // and "4711" match the passcard "AB4711". The characters are dropped before
            // punctuation is removed, so a stored '-' among them counts as one.
            stored.erase(0, std::min(leading, stored.size()));
            RemoveChars(stored, " ");
            RemoveChars(stored, kPasswordPunctuation);
            FoldAccents(stored);
            if (stored == typed) {
                name = u.UserName.str();
                password = u.Passcard.str();
                found = true;
                return false;
            }
        }
        return true;
    });
    return found;
}

} // namespace korv
