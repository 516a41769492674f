// The chains of fixed-size blocks that hold a partition's alarm codes (CODE.DAC, AlarmCodes.h) and
// users (USERID.DAC, Users.h): one routine for both. A chain starts at the partition's first block;
// each block carries the record number of the next one (an int32 at the same offset in both
// layouts), -1 in the last. Released numbers go to the file's free-record list.
//
// Every walk stops after the chain's most blocks and at a block met twice, so that a damaged chain
// (a link that loops back) cannot hang a reader; such a chain is Corruption. The blocks are handed
// over as bytes: each layout's codec reads and writes them.
#pragma once

#include "platform/Status.h"
#include "store/base/FileAccess.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korv {

struct TBlockChainFile {
    std::string_view file;     // "\KORV\CODE.DAC"
    std::string_view freeList; // "\KORV\CODE.FL"
    int blockSize;
    int maxBlocks;         // the most blocks a chain has
    int nextOffset;        // where a block keeps the next block's number
    std::string_view what; // "code", "user": names the chain in messages
};

// Called for each block with its record number and its bytes, or nullptr when it is not in the
// file (a number past its end, or a read that failed): the walk ends after that block. Returning
// false stops the walk.
using TChainBlockVisitor = std::function<bool(int32_t recno, const uint8_t* image)>;

// Follows the chain from `first` (nothing when negative). The file stays open for reading during
// the walk (the intake walks a code chain for every code it receives).
[[nodiscard]] Status WalkBlockChain(const TBlockChainFile& chain, int32_t first, const TChainBlockVisitor& visit);

// WalkBlockChain from the file itself, the chain not kept for a TChainReads: for a caller that keeps
// what it makes of the blocks (the intake's decoded code chains), so that a chain is not held twice.
[[nodiscard]] Status WalkBlockChainUnkept(const TBlockChainFile& chain, int32_t first, const TChainBlockVisitor& visit);

// While one lives on this thread, a chain walked once (by its file and first block) is not read
// again: later walks are given its blocks as first read, until a block of its file is written
// through the routines below. The event intake keeps one for a batch of lines, many of which walk
// the same account's user chain; a block another station saves meanwhile is as if saved a moment
// after the batch. Scopes nest: an inner one joins the outer.
class TChainReads {
public:
    TChainReads();
    ~TChainReads();
    TChainReads(const TChainReads&) = delete;
    TChainReads& operator=(const TChainReads&) = delete;

private:
    bool outer_;
};

// Clears `list` (maxBlocks + 1 numbers) to -1, then follows the chain from `first`: each block's
// number goes into the list in order and `take` receives its place (0 first) and bytes (nullptr for
// a block not in the file, which ends the chain). The chain's Status.
[[nodiscard]] Status ListBlockChain(const TBlockChainFile& chain, int32_t first, std::span<int32_t> list,
                                    const std::function<void(int place, const uint8_t* image)>& take);

// Opens the file for update (created when missing, and the number then becomes 0). A negative
// number is replaced by one taken from the free list, or by the record count when that list is
// empty; a number past the end also becomes the record count. Writes the block there; `recno` says
// where.
[[nodiscard]] Status WriteChainBlock(const TBlockChainFile& chain, const uint8_t* image, int32_t& recno);

// Makes the block of place `place` (1..used) whose next block is `next` (-1 for the last).
using TChainBlockFiller = std::function<void(int place, int32_t next, uint8_t* image)>;

// Saves `used` blocks as the chain whose record numbers `list` holds (maxBlocks + 1 numbers, -1
// after the last block): the blocks of the list are reused in place, new ones come from the free
// list or are appended, from the last block down so that each links to the next one's number.
// The list's surplus blocks leave it first but are released into the free list only once every
// block is written: a failed save frees nothing that the old chain still links. *written tells
// whether every block was written (then list[0] is the chain's first block, -1 when `used` is 0, and
// a failed Status is a release that failed); when false, the old chain stands.
[[nodiscard]] Status SaveBlockChain(const TBlockChainFile& chain, std::span<int32_t> list, int used,
                                    const TChainBlockFiller& fill, bool* written);

// Releases every block of the chain from `first` into the free list (each block met once).
[[nodiscard]] Status ReleaseBlockChain(const TBlockChainFile& chain, int32_t first);

// Rewrites every block of the chain that the file holds, its bytes changed by `change`.
[[nodiscard]] Status RewriteBlockChain(const TBlockChainFile& chain, int32_t first,
                                       const std::function<void(uint8_t* image)>& change);

// Blocks of chains read together through `fd` (a file a batch holds open), into `rounds`: every
// chain's first block, then their next blocks, and so on, as far as the longest chain goes. Each
// block's bytes by its number (none when it could not be read). Any thread, while the batch lives.
using TChainBlocksRead = std::unordered_map<int32_t, const uint8_t*>;
TChainBlocksRead ReadChainBlocks(const TBlockChainFile& chain, int fd, std::span<const int32_t> firstBlocks,
                                 std::vector<TPieceBuffer>& rounds);
// Visits each block of the chain from `first` in `read` and answers true when the chain is sound
// there (every block read, none met twice, no more than the most blocks); false for any other, whose
// walk in the file finds and tells what it is (the visits made then count for nothing).
bool VisitChainRead(const TBlockChainFile& chain, int32_t first, const TChainBlocksRead& read,
                    const std::function<void(int32_t recno, const uint8_t* image)>& visit);

} // namespace korv
