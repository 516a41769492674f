/*
 * Stores the alarm code tables of an account's partitions as chains of fixed-size blocks and finds
 * the table entry that answers a received code. The codec turns blocks into their file image and
 * back; whole tables are loaded, saved, rewritten and released through the shared block chain
 * functions, described to them by kCodeChain. While a TCodeChainReads lives on a thread,
 * WalkCodeChain keeps the chains it reads there, and the functions here that write or release
 * blocks first drop what that thread kept. SearchCodeTable works on top of that walk: it matches
 * patterns, follows redirects into other tables and may fall back once to account "0". Functions
 * that take a client record change it only in memory, so the caller has to store it.
 */
#include "store/accounts/AlarmCodes.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/accounts/BlockChains.h"
#include "store/accounts/SideFiles.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"
#include "store/base/TextHelpers.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace korv {

// The terms are the field widths in file order, and the offsets in EncodeCodeEntry are their
// running sums: Procedure1 starts at 21 + 41 = 62, Procedure2 at 62 + 41 = 103, NoticeFlag at 103
// + 40 = 143. Changing a width moves every offset after it.
static_assert(kCodeEntrySize == 21 + 41 + 41 + 40 + 1 + 2 + 2 + 1 + 1 + 1 + 1 + 4 + 4);
static_assert(kCodeTableSize == 400 && kCodeBlockListSize == 41);

namespace codec {

// DecodeCodeEntry reads the same offsets, so the two must change together. The reserved field is
// carried through as well, which keeps its value when a block is read, changed and written back.
void EncodeCodeEntry(const TCodeEntry& e, uint8_t* p) {
    e.CodePattern.Store(p + 0);
    e.CodeDescription.Store(p + 21);
    e.Procedure1.Store(p + 62);
    e.Procedure2.Store(p + 103);
    PutU8(p + 143, e.NoticeFlag);
    PutI16(p + 144, e.WindowStart);
    PutI16(p + 146, e.WindowEnd);
    PutU8(p + 148, e.Delay);
    PutU8(p + 149, e.CodeType);
    PutU8(p + 150, e.Priority);
    PutU8(p + 151, e.TicketKind);
    PutI32(p + 152, e.Reserved152);
    PutI32(p + 156, e.NoteLink);
}

TCodeEntry DecodeCodeEntry(const uint8_t* p) {
    TCodeEntry e;
    e.CodePattern.Load(p + 0);
    e.CodeDescription.Load(p + 21);
    e.Procedure1.Load(p + 62);
    e.Procedure2.Load(p + 103);
    e.NoticeFlag = GetU8(p + 143);
    e.WindowStart = GetI16(p + 144);
    e.WindowEnd = GetI16(p + 146);
    e.Delay = GetU8(p + 148);
    e.CodeType = GetU8(p + 149);
    e.Priority = GetU8(p + 150);
    e.TicketKind = GetU8(p + 151);
    e.Reserved152 = GetI32(p + 152);
    e.NoteLink = GetI32(p + 156);
    return e;
}

// The header takes 11 + 1 + 1 + 4 + 4 = 21 bytes, and the entries follow it without gaps.
// NextBlock has to stay at byte 17, because the chain functions see only the raw image and find
// the link through kCodeChain.
void EncodeCodeBlock(const TCodeBlock& b, uint8_t* p) {
    b.Account.Store(p + 0);
    PutU8(p + 11, b.Partition);
    PutU8(p + 12, b.BlockNumber);
    PutI32(p + 13, b.Reserved13);
    PutI32(p + 17, b.NextBlock);
    for (int i = 0; i < kCodesPerBlock; ++i)
        EncodeCodeEntry(b.Entries[i], p + kCodeBlockHeaderSize + i * kCodeEntrySize);
}

TCodeBlock DecodeCodeBlock(const uint8_t* p) {
    TCodeBlock b;
    b.Account.Load(p + 0);
    b.Partition = GetU8(p + 11);
    b.BlockNumber = GetU8(p + 12);
    b.Reserved13 = GetI32(p + 13);
    b.NextBlock = GetI32(p + 17);
    for (int i = 0; i < kCodesPerBlock; ++i)
        b.Entries[i] = DecodeCodeEntry(p + kCodeBlockHeaderSize + i * kCodeEntrySize);
    return b;
}

} // namespace codec

// A chain as one walk found it: its blocks in order, and how the walk ended.
struct ChainRead {
    struct Block {
        int32_t recno;
        TCodeBlock block;
        // False for a number past the end of the file; the block is then a cleared one and not
        // data from the file.
        bool read;
    };
    std::vector<Block> blocks;
    // Kept with the blocks so that a later walk from memory reports the same end as the walk that
    // read the file.
    Status ended;
};

namespace {

// CurrentPartition is used as an index into Partitions, so functions that index with it check it
// here first.
bool ValidPartition(const TClientRecord& client) {
    return client.CurrentPartition < kPartitionCount;
}

constexpr TBlockChainFile kCodeChain{kCodeBlockFile, kCodeFreeListFile, kCodeBlockSize, kCodeChainMaxBlocks, 17,
                                     "code"};

// Called for each block of a chain with its record number, the block and whether it was read from
// the file (a number past the end gives a cleared block that ends the chain). Returning false stops
// the walk.
using CodeBlockVisitor = std::function<bool(int32_t recno, const TCodeBlock& block, bool read)>;

// The chains read while a TCodeChainReads lives on this thread, by their first block.
struct ChainReads {
    std::unordered_map<int32_t, ChainRead> chains;
};
// Null means nothing is kept and each walk reads the file. Each thread has its own, so no lock is
// needed, but a write clears only what the writing thread has kept.
thread_local ChainReads* t_chainReads = nullptr;

// A code table is written: what was read of the chains may be stale.
void CodeChainsChanged() {
    // Everything goes, not just one chain, because a block's record number does not tell which
    // kept chains contain it.
    if (t_chainReads)
        t_chainReads->chains.clear();
}

Status WalkCodeChainInFile(int32_t first, const CodeBlockVisitor& visit) {
    return WalkBlockChain(kCodeChain, first, [&](int32_t recno, const uint8_t* image) {
        TCodeBlock block;
        if (image)
            block = codec::DecodeCodeBlock(image);
        else
            ClearCodeBlock(block);
        return visit(recno, block, image != nullptr);
    });
}

Status WalkCodeChain(int32_t first, const CodeBlockVisitor& visit) {
    // Without a TCodeChainReads on this thread the blocks are decoded as the walk reaches them and
    // none is kept.
    if (!t_chainReads)
        return WalkCodeChainInFile(first, visit);
    auto it = t_chainReads->chains.find(first);
    if (it == t_chainReads->chains.end()) {
        // The whole chain, whatever this walk needs of it: the next walk may need more.
        ChainRead chain;
        // Each block decoded where it is kept: a large batch keeps thousands of chains.
        chain.ended = WalkBlockChainUnkept(kCodeChain, first, [&](int32_t recno, const uint8_t* image) {
            // The block starts out value-initialised, which is what ClearCodeBlock would give, so
            // a missing image needs no further step.
            ChainRead::Block& b = chain.blocks.emplace_back(ChainRead::Block{recno, {}, image != nullptr});
            if (image)
                b.block = codec::DecodeCodeBlock(image);
            return true;
        });
        // A chain that ended in an error is kept too. Later walks get its blocks and the same
        // status without reading again, until a write or ForgetCodeChains drops it.
        it = t_chainReads->chains.emplace(first, std::move(chain)).first;
    }
    // A visitor that writes a code table must stop the walk by returning false, because
    // CodeChainsChanged destroys the very blocks this loop runs over.
    const ChainRead& chain = it->second; // a node: it stays where it is whatever is added meanwhile
    for (const ChainRead::Block& b : chain.blocks)
        if (!visit(b.recno, b.block, b.read))
            return Status::OK();
    // Only a walk that reaches the end learns of damage. A visitor that stopped earlier got OK,
    // even if the chain breaks further on.
    return chain.ended;
}

} // namespace

// --- Clearing ---

bool IsCodeType(long long value) {
    // The value is compared at full width, so 256 is refused and not cut down to the byte 0.
    for (uint8_t t : {kCodeTypeNone, kCodeTypeNoProcedure, kCodeTypeTestSignal, kCodeTypeGuardRound, kCodeTypeOpening,
                      kCodeTypeClosing})
        if (value == t)
            return true;
    return false;
}

void ClearCodeEntry(TCodeEntry& entry) {
    entry = TCodeEntry{};
}

void ClearCodeEntries(TCodeTable& entries) {
    for (TCodeEntry& e : entries)
        ClearCodeEntry(e);
}

void ClearCodeBlock(TCodeBlock& block) {
    block = TCodeBlock{};
}

void ClearCodeBlockList(TCodeBlockList& list) {
    // Record number 0 is a real block, so only a negative number can stand for no block.
    list.fill(-1);
}

bool IsCodeEntryEmpty(const TCodeEntry& entry) {
    // Only these three fields count. An entry that has nothing but procedures, times or a priority
    // is empty by this test, and SaveCodeTable leaves it out.
    return entry.CodePattern.empty() && entry.CodeDescription.empty() && entry.CodeType == kCodeTypeNone;
}

// --- Blocks ---

TCodeChainReads::TCodeChainReads() : outer_(t_chainReads == nullptr) {
    // Only the first object on a thread creates the store. Nested ones share it, so an inner scope
    // neither hides nor ends what the outer one has read.
    if (outer_)
        t_chainReads = new ChainReads;
}

TCodeChainReads::~TCodeChainReads() {
    // The objects must go in reverse order on the thread that made them, since the outermost one
    // takes the store away from all the others.
    if (outer_) {
        delete t_chainReads;
        t_chainReads = nullptr;
    }
}

// What a TCodeChainsRead read: the sound chains decoded, by their first block, and the first
// blocks of the others.
struct TCodeChainsRead::Chains {
    std::vector<std::pair<int32_t, ChainRead>> sound;
    std::vector<int32_t> others;
};

TCodeChainsRead::TCodeChainsRead() = default;
TCodeChainsRead::~TCodeChainsRead() = default;

// Has to succeed before Read, which works on the descriptor obtained here. It also drops the
// result of an earlier Read that was not handed to Keep.
bool TCodeChainsRead::Prepare() {
    chains_.reset();
    fd_ = TFileBatch::ReadingOpen(kCodeBlockFile, kCodeBlockSize);
    return fd_ >= 0;
}

// Fills only this object's own result; the thread's kept chains stay untouched until Keep.
void TCodeChainsRead::Read(std::span<const int32_t> firstBlocks) {
    chains_ = std::make_unique<Chains>();
    const TChainBlocksRead read = ReadChainBlocks(kCodeChain, fd_, firstBlocks, rounds_);
    // Thousands of chains in a large batch: each decoded once, checked as it is decoded.
    std::unordered_set<int32_t> listed;
    for (int32_t first : firstBlocks) {
        // Partitions without a table and repeated chains are passed over: 5, -1, 5, 9 reads the
        // chains at 5 and 9 once each.
        if (first < 0 || !listed.insert(first).second)
            continue;
        // If the visit fails midway, the blocks decoded so far vanish with this local, and only
        // the chain's first block is remembered.
        ChainRead chain;
        // Each block decoded where it is kept: a large batch keeps thousands of chains.
        if (VisitChainRead(kCodeChain, first, read, [&](int32_t recno, const uint8_t* image) {
                chain.blocks.emplace_back(ChainRead::Block{recno, {}, true}).block = codec::DecodeCodeBlock(image);
            }))
            chains_->sound.emplace_back(first, std::move(chain));
        else
            chains_->others.push_back(first);
    }
}

void TCodeChainsRead::Keep() {
    // Without a TCodeChainReads on the calling thread there is nowhere to put the chains, and the
    // result stays in this object.
    if (!t_chainReads || !chains_)
        return;
    // A chain that is already kept wins over the one read here; try_emplace then leaves both
    // alone.
    for (auto& [first, chain] : chains_->sound)
        t_chainReads->chains.try_emplace(first, std::move(chain));
    // The remaining chains take the ordinary walk, which keeps their blocks together with the way
    // they end. The status can be dropped here because each later walk to the end returns it
    // again.
    for (int32_t first : chains_->others)
        if (!t_chainReads->chains.contains(first))
            (void)WalkCodeChain(first, [](int32_t, const TCodeBlock&, bool) { return true; });
    chains_.reset();
}

void ReadCodeChainsAhead(std::span<const int32_t> firstBlocks) {
    // Reading ahead only saves time. Whenever this function returns early, WalkCodeChain reads
    // each chain when it is first needed.
    if (!t_chainReads || !TFileBatch::Active())
        return;
    std::vector<int32_t> firsts;
    for (int32_t first : firstBlocks)
        if (!t_chainReads->chains.contains(first))
            firsts.push_back(first);
    TCodeChainsRead read;
    if (firsts.empty() || !read.Prepare())
        return;
    read.Read(firsts);
    read.Keep();
}

void ForgetCodeChains(std::span<const int32_t> firstBlocks) {
    // Only the memory of this thread is affected; the next walk of these chains reads the file
    // again.
    if (t_chainReads)
        for (int32_t first : firstBlocks)
            t_chainReads->chains.erase(first);
}

bool ReadCodeBlock(int32_t recno, TCodeBlock& block) {
    // Cleared first so that on failure the caller holds an empty block and not the previous one.
    // The read goes straight to the file, past any kept chains.
    ClearCodeBlock(block);
    if (recno < 0)
        return false;
    TRecordFile f;
    std::array<uint8_t, kCodeBlockSize> image;
    // A block past the end reads as the end of the file.
    const bool ok = OpenRecordFileRead(f, kCodeBlockFile, kCodeBlockSize) == 0 && f.ReadAt(recno, image.data());
    CloseRecordFile(f);
    if (ok)
        block = codec::DecodeCodeBlock(image.data());
    return ok;
}

Status WriteCodeBlock(const TCodeBlock& block, int32_t& recno) {
    // Dropped before the write, so that nothing stale remains even if the write fails partway.
    CodeChainsChanged();
    std::array<uint8_t, kCodeBlockSize> image;
    codec::EncodeCodeBlock(block, image.data());
    return WriteChainBlock(kCodeChain, image.data(), recno);
}

// --- Whole tables ---

int LoadCodeTable(TCodeTable& entries, TCodeBlockList& list, int32_t firstBlock, Status* chain) {
    // Slots beyond the blocks that are read stay cleared, so a shorter table leaves nothing behind
    // from what the caller had in the array.
    ClearCodeEntries(entries);
    int count = 0;
    Status s = ListBlockChain(kCodeChain, firstBlock, list, [&](int place, const uint8_t* image) {
        TCodeBlock block;
        if (image)
            block = codec::DecodeCodeBlock(image);
        else
            ClearCodeBlock(block);
        // The place counts from 0 here: block 0 fills the slots from 0 on, block 1 those from
        // kCodesPerBlock on.
        std::copy(block.Entries.begin(), block.Entries.end(), entries.begin() + place * kCodesPerBlock);
        count = place + 1;
    });
    // The blocks read before a damaged link stay in the table, and only a caller that passes
    // `chain` learns that it is incomplete.
    if (chain)
        *chain = s;
    // Counts the slots of all blocks read, empty ones included, and not the entries in use.
    return count * kCodesPerBlock;
}

Status SaveCodeTable(TClientRecord& client, const TCodeTable& entries, TCodeBlockList& list) {
    CodeChainsChanged();
    if (!ValidPartition(client))
        return Status::InvalidArgument("partition out of range");
    // Empty entries are closed up while the others keep their order, which matters because
    // SearchCodeTable takes the first match. The pointers refer into `entries`, which outlives
    // them.
    std::vector<const TCodeEntry*> kept;
    for (const TCodeEntry& e : entries)
        if (!IsCodeEntryEmpty(e))
            kept.push_back(&e);
    // Rounded up: no entries need 0 blocks, one entry needs 1, and one more than a block holds
    // needs 2.
    const int used = static_cast<int>((kept.size() + kCodesPerBlock - 1) / kCodesPerBlock);
    bool written = false;
    Status s = SaveBlockChain(
        kCodeChain, list, used,
        [&](int place, int32_t next, uint8_t* image) {
            TCodeBlock block;
            block.Account = client.Account;
            block.Partition = client.CurrentPartition;
            block.BlockNumber = static_cast<uint8_t>(place);
            block.NextBlock = next;
            for (int i = 0; i < kCodesPerBlock; ++i) {
                // The place counts from 1 here, unlike in LoadCodeTable, so block 1 takes the kept
                // entries from 0 on. Slots past the last kept entry stay blank.
                size_t k = static_cast<size_t>((place - 1) * kCodesPerBlock + i);
                if (k < kept.size())
                    block.Entries[i] = *kept[k];
            }
            codec::EncodeCodeBlock(block, image);
        },
        &written);
    // This flag and not the status decides: once the new chain is written the record must point to
    // it, even if a later step failed and its error is returned below.
    if (!written)
        return s;
    TPartitionBlock& partition = client.Partitions[client.CurrentPartition];
    partition.FirstCodeBlock = list[0];
    partition.Reserved219 = 0;
    return s;
}

Status DeleteCodeTables(TClientRecord& client) {
    CodeChainsChanged();
    Status s;
    // A failure does not stop the loop. Each partition loses its link whether or not its blocks
    // could be released, and the first error is the one returned.
    for (TPartitionBlock& partition : client.Partitions) {
        Status r = ReleaseBlockChain(kCodeChain, partition.FirstCodeBlock);
        partition.FirstCodeBlock = -1;
        if (s.ok())
            s = r;
    }
    return s;
}

namespace {

// Rewrites every block of the chain that the file holds, changed by `change`.
Status RewriteCodeChain(int32_t first, const std::function<void(TCodeBlock&)>& change) {
    CodeChainsChanged();
    return RewriteBlockChain(kCodeChain, first, [&](uint8_t* image) {
        // The whole block passes through the codec, so whatever `change` leaves alone is written
        // back with the value it had.
        TCodeBlock block = codec::DecodeCodeBlock(image);
        change(block);
        codec::EncodeCodeBlock(block, image);
    });
}

} // namespace

// The record must already hold the new account number. All partitions are tried even after a
// failure, and the first error is returned.
Status RenameCodeTablesAccount(const TClientRecord& client) {
    Status s;
    for (const TPartitionBlock& partition : client.Partitions) {
        Status r = RewriteCodeChain(partition.FirstCodeBlock, [&](TCodeBlock& b) { b.Account = client.Account; });
        if (s.ok())
            s = r;
    }
    return s;
}

// CurrentPartition must already be the new number, and the chain must already hang at that index
// of Partitions.
Status RenumberCodeTableArea(const TClientRecord& client) {
    if (!ValidPartition(client))
        return Status::InvalidArgument("partition out of range");
    return RewriteCodeChain(client.Partitions[client.CurrentPartition].FirstCodeBlock,
                            [&](TCodeBlock& b) { b.Partition = client.CurrentPartition; });
}

// --- Matching a received code ---

namespace {

struct TCodePattern {
    bool hasRange = false;
    std::string low, high;
    bool hasList = false;
    // Always all three are filled when there is a list; shorter lists repeat their last value, so
    // matching needs no count.
    std::array<std::string, 3> values;
};

// A pattern is a list, a range, or both in either order with a colon between. "100..199:305,7"
// gives the range 100 to 199 and the values 305, 7 and 7. Spaces are ignored.
TCodePattern ParseCodePattern(std::string_view text) {
    std::string pattern(text);
    std::erase(pattern, ' ');
    std::string listPart, rangePart;
    // Stays true for an empty pattern, which gives three empty values that only an empty code
    // equals.
    bool haveList = true;
    const size_t colon = pattern.find(':');
    if (colon != std::string::npos) {
        std::string first = pattern.substr(0, colon), second = pattern.substr(colon + 1);
        if (first.find("..") != std::string::npos) {
            rangePart = first;
            listPart = second;
        } else {
            // The second half counts only if it contains "..": "5:6" has no range and matches just
            // as "5" does.
            listPart = first;
            rangePart = second;
        }
    } else if (pattern.find("..") != std::string::npos) {
        rangePart = pattern;
        haveList = false;
    } else {
        listPart = pattern;
    }

    TCodePattern p;
    const size_t dots = rangePart.find("..");
    if (dots != std::string::npos) {
        p.hasRange = true;
        p.low = rangePart.substr(0, dots);
        p.high = rangePart.substr(dots + 2);
        StripLeadingZeros(p.low);
        StripLeadingZeros(p.high);
    }
    if (haveList) {
        p.hasList = true;
        const size_t c1 = listPart.find(',');
        if (c1 == std::string::npos) {
            p.values = {listPart, listPart, listPart};
        } else {
            p.values[0] = listPart.substr(0, c1);
            const size_t c2 = listPart.find(',', c1 + 1);
            p.values[1] = listPart.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
            // Everything after the second comma belongs to the third value, so "1,2,3,4" ends with
            // the value "3,4".
            p.values[2] = c2 == std::string::npos ? p.values[1] : listPart.substr(c2 + 1);
        }
        for (std::string& v : p.values)
            StripLeadingZeros(v);
    }
    return p;
}

} // namespace

// Leading zeros are stripped from the code as they are from the pattern's parts, so both sides
// compare in the same form.
bool MatchCodePattern(std::string_view pattern, std::string_view receivedCode) {
    std::string code(receivedCode);
    StripLeadingZeros(code);
    // A range checks the length as well as the text order. With 100..199 the code 150 matches,
    // while 1500 sorts between the two ends but is too long.
    const TCodePattern p = ParseCodePattern(pattern);
    // std::string compares as unsigned bytes: the byte order of the stored texts.
    if (p.hasRange && p.low.size() <= code.size() && code.size() <= p.high.size() && p.low <= code && code <= p.high)
        return true;
    if (!p.hasList)
        return false;
    for (const std::string& v : p.values) {
        if (v == code)
            return true;
        // A seven-character code also matches by its beginning: the value E13 answers E130001.
        // Empty values are excluded because every code begins with them.
        if (code.size() == 7 && !v.empty() && code.starts_with(v))
            return true;
    }
    return false;
}

// --- Interpreting a received code ---

namespace {

constexpr int kDeactivationMarkerSize = 21;
constexpr int kDeactivationPatternCapacity = 20;
bool IsCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

// Seven characters, or three to six beginning with two capitals, may be looked up in account "0".
bool FallbackAllowed(std::string_view code) {
    return code.size() == 7 || (code.size() >= 3 && code.size() <= 6 && IsCapital(code[0]) && IsCapital(code[1]));
}

// "ACCOUNT" or "ACCOUNT,PARTITION" (up to three digits); without a partition, `current`. False when
// the partition is no number of up to three digits or lies above 10, or the account is empty or
// asks for a new number ("-" first).
bool ParseRedirectTarget(std::string_view text, int current, std::string& account, int& partition, std::string* why) {
    // `why` is set only for a bad partition. An empty account or one beginning with "-" fails
    // without a reason, and the caller then reports no problem.
    const size_t comma = text.find(',');
    account = std::string(text.substr(0, comma));
    partition = current;
    if (comma != std::string_view::npos) {
        std::string_view digits = text.substr(comma + 1);
        // With at most three digits and nothing else let through, the stoi below can neither throw
        // nor overflow.
        if (digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            *why = "a redirect to partition \"" + std::string(digits) + "\" is not followed";
            return false;
        }
        partition = std::stoi(std::string(digits));
        if (partition >= kPartitionCount) {
            *why = "a redirect to partition " + std::to_string(partition) + " is not followed";
            return false;
        }
    }
    return !account.empty() && account[0] != '-';
}

using TTableKey = std::pair<std::string, int>;

// Account 1234 with partition text 2 gives "1234.Z2".
std::string DeactivationMarkerName(std::string_view account, std::string_view partitionText) {
    return std::string(account) + ".Z" + std::string(partitionText);
}

} // namespace

void TCodeInterpretHooks::EraseClosingDelay(std::string_view account, int partition) {
    const std::string extension = ClosingDelayExtension(partition);
    if (extension.empty() || !IsSideFileAccount(account))
        return;
    // A marker that stays is judged again by the supervision pass; the closing is stored all the same.
    (void)EraseAccountFile(account, extension);
}

// Each round of the loop searches one table; a redirect or the fallback sets the table for the
// next round. `problem` keeps the first trouble met and can be set even when an entry is found.
// The caller's record may come back changed although nothing was found: a '*' redirect replaces
// it, and the fallback may set its partition to 0.
bool SearchCodeTable(TClientRecord& client, int32_t& clientRecordNumber, std::string_view code,
                     TCodeSearchResult& result, TCodeInterpretHooks& hooks) {
    result = TCodeSearchResult{};
    if (!ValidPartition(client)) {
        result.problem = Status::InvalidArgument("partition out of range");
        return false;
    }
    const bool fallbackAllowed = FallbackAllowed(code);
    // Every table entered so far, so that redirects leading back are refused and the search cannot
    // circle.
    std::vector<TTableKey> searched;
    TAccountNumber tableAccount = client.Account;
    int tablePartition = client.CurrentPartition;
    int32_t first = client.Partitions[tablePartition].FirstCodeBlock;
    searched.emplace_back(tableAccount.str(), tablePartition);
    // Made only for a redirect or the fallback: most codes are found in the account's own table.
    std::unique_ptr<TClientRecord> target;

    auto note = [&](Status s) {
        if (result.problem.ok())
            result.problem = std::move(s);
    };
    // Tries to follow a redirect; true when the walk is to go on in another table.
    auto follow = [&](char mark, std::string_view text) {
        if (result.redirects >= kMaxCodeRedirects) {
            note(Status::Refused("more than " + std::to_string(kMaxCodeRedirects) + " redirects"));
            return false;
        }
        std::string account, why;
        int partition = 0;
        // A target without a partition means the client's current partition, not that of the table
        // being searched; the two differ after a '#' redirect to another partition.
        if (!ParseRedirectTarget(text, client.CurrentPartition, account, partition, &why)) {
            if (!why.empty())
                note(Status::Refused(why));
            return false;
        }
        // Stays negative when no such account is loaded, which is what the test below relies on.
        int32_t recno = -1;
        if (!target)
            target = std::make_unique<TClientRecord>();
        // Interpreting a received code is the station's work: a redirect reaches every account.
        LoadClient(account, recno, *target, Session::Station());
        if (recno < 0)
            return false;
        // Built from the loaded record and not from the redirect's text, so the key is the account
        // number as stored.
        const TTableKey key(target->Account.str(), partition);
        if (std::find(searched.begin(), searched.end(), key) != searched.end()) {
            note(Status::Refused("a redirect comes back to account " + key.first + " partition " +
                                 std::to_string(partition)));
            return false;
        }
        // The redirect is taken from here on. The refusals above changed neither the client nor
        // the current table, so the walk can go on with the same entry.
        searched.push_back(key);
        ++result.redirects;
        tableAccount = target->Account;
        tablePartition = partition;
        first = target->Partitions[partition].FirstCodeBlock;
        // With '*' the client itself becomes the target account and the hooks are told; with '#'
        // only the table is borrowed and the client stays.
        if (mark == '*') {
            client = *target;
            // The copied record brings its own current partition, so the redirect's partition must
            // be set after the copy.
            client.CurrentPartition = static_cast<uint8_t>(partition);
            clientRecordNumber = recno;
            hooks.ClientMoved(client, clientRecordNumber);
        }
        return true;
    };

    // The rounds are bounded: each further one needs either a redirect, limited by
    // kMaxCodeRedirects, or the fallback, which is used once.
    for (;;) {
        bool found = false, redirected = false;
        Status walk = WalkCodeChain(first, [&](int32_t recno, const TCodeBlock& block, bool) {
            for (int i = 0; i < kCodesPerBlock; ++i) {
                const TCodeEntry& e = block.Entries[i];
                if (!MatchCodePattern(e.CodePattern.view(), code))
                    continue;
                // Worked on as a copy, since marks are removed from it. For "#55,2" the mark is
                // '#' and the target "55,2"; if that cannot be followed, the entry counts as found
                // with the description "55,2".
                std::string description = e.CodeDescription.str();
                // A redirect that cannot be followed is examined again without its mark.
                while (!description.empty() && (description[0] == '#' || description[0] == '*')) {
                    const char mark = description[0];
                    description.erase(0, 1);
                    if (follow(mark, description)) {
                        redirected = true;
                        return false;
                    }
                }
                found = true;
                result.entry = e;
                result.entry.CodeDescription = description;
                result.tableAccount = tableAccount;
                result.tablePartition = tablePartition;
                // The block's record number and the index within it locate the entry in the file,
                // which may be in another account's table.
                result.block = recno;
                result.index = i;
                return false;
            }
            return true;
        });
        // Damage is noted but does not end the search; the fallback may still find an entry.
        if (!walk.ok())
            note(walk);
        if (found) {
            result.found = true;
            return true;
        }
        if (redirected)
            continue;
        if (!fallbackAllowed || result.fallbackUsed)
            return false;
        result.fallbackUsed = true;
        int32_t recno = -1;
        if (!target)
            target = std::make_unique<TClientRecord>();
        LoadClient("0", recno, *target, Session::Station());
        if (recno < 0)
            return false;
        // Without a table of its own in this partition, account "0" is searched in partition 0.
        // The client's partition changes with it, so later redirects without a partition also mean
        // 0.
        if (target->Partitions[client.CurrentPartition].FirstCodeBlock < 0)
            client.CurrentPartition = 0;
        const TTableKey key(target->Account.str(), client.CurrentPartition);
        // Reached, for example, when the client is account "0" itself and its table has just been
        // searched.
        if (std::find(searched.begin(), searched.end(), key) != searched.end())
            return false;
        searched.push_back(key);
        tableAccount = target->Account;
        tablePartition = client.CurrentPartition;
        first = target->Partitions[tablePartition].FirstCodeBlock;
    }
}

bool ReadCodeDeactivation(std::string_view account, std::string_view partitionText, std::string& pattern) {
    // Emptied first, so every false return leaves no pattern behind.
    pattern.clear();
    const std::string name = DeactivationMarkerName(account, partitionText);
    if (!platform::IsSafeFileComponent(name))
        return false;
    // Looked for with every code received, and nearly always missing.
    TRecordFile f;
    if (OpenOptionalRecordFileRead(f, "\\KORV\\" + name, kDeactivationMarkerSize) != 0) {
        CloseRecordFile(f);
        return false;
    }
    // A marker of any other length is not read but removed, after the file is closed. The error
    // code overload keeps a failed removal from throwing.
    if (platform::FileSize(f.fd()) != kDeactivationMarkerSize) {
        CloseRecordFile(f);
        std::error_code ec;
        std::filesystem::remove(platform::DataPath("\\KORV\\" + name), ec);
        return false;
    }
    std::array<uint8_t, kDeactivationMarkerSize> image;
    const bool ok = f.ReadAt(0, image.data());
    CloseRecordFile(f);
    if (ok)
        pattern = codec::GetShortString(image.data(), kDeactivationPatternCapacity);
    return ok;
}

bool CodeDeactivationExists(std::string_view account, std::string_view partitionText) {
    const std::string name = DeactivationMarkerName(account, partitionText);
    if (!platform::IsSafeFileComponent(name))
        return false;
    TRecordFile f;
    const int r = OpenOptionalRecordFileRead(f, "\\KORV\\" + name, kDeactivationMarkerSize);
    CloseRecordFile(f);
    // Any result other than not found counts as existing, so a marker that cannot be opened still
    // reports true, while ReadCodeDeactivation returns false for it.
    return r != platform::kResultFileNotFound && r != platform::kResultPathNotFound;
}

// Returns the first entry in chain order that has the type and a Procedure1 with more than spaces
// in it; otherwise `entry` is left as it was.
bool FindFirstCodeOfType(int32_t firstBlock, uint8_t type, TCodeEntry& entry) {
    bool found = false;
    // A damaged chain ends the search at the blocks read so far; the caller falls back to every step.
    (void)WalkCodeChain(firstBlock, [&](int32_t, const TCodeBlock& block, bool) {
        for (const TCodeEntry& e : block.Entries) {
            if (e.CodeType != type)
                continue;
            std::string steps = e.Procedure1.str();
            std::erase(steps, ' ');
            if (steps.empty())
                continue;
            entry = e;
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

} // namespace korv
