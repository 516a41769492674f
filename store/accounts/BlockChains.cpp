/*
 * Follows, saves, releases and rewrites chains of fixed-size blocks linked by an int32 inside each
 * block. Walks go through WalkBlockChain, which replays a copy from a thread-local map while a
 * TChainReads lives and otherwise reads the file; saves and rewrites put their blocks through
 * WriteChainBlock, which drops that file's copies. ReadChainBlocks and VisitChainRead split a walk
 * in two: blocks of many chains are fetched in rounds, then each chain is checked and visited in
 * memory.
 */
#include "store/accounts/BlockChains.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korv {

namespace {

Status ChainFileError(const TBlockChainFile& chain, const char* what, int r) {
    return platform::FileStatus(r, platform::DataPath(chain.file), what);
}

std::string ChainName(const TBlockChainFile& chain, int32_t first) {
    return platform::DataPath(chain.file) + ": the " + std::string(chain.what) + " chain from block " +
           std::to_string(first);
}

// A chain as a walk read it: its blocks (an empty image for one not in the file) and its Status.
struct WalkedChain {
    // An empty image can only be the last entry, because the walk of the file ends at a block it
    // could not read.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> blocks;
    Status ended;
};
// The chains read while a TChainReads lives on this thread, by file and first block.
struct WalkedChains {
    // The file name is part of the key because chains of two files can start at the same block
    // number.
    std::map<std::pair<std::string, int32_t>, std::shared_ptr<const WalkedChain>> chains;
};
// Null while no TChainReads lives on this thread. A write drops only the copies of the thread it
// runs on.
thread_local WalkedChains* t_blockChainReads = nullptr;

// A block of the file is written: what was read of its chains may be stale.
void ChainFileWritten(const TBlockChainFile& chain) {
    if (!t_blockChainReads)
        return;
    // Every chain of the file goes, since a block number alone does not tell which chains hold the
    // block.
    std::erase_if(t_blockChainReads->chains, [&](const auto& c) { return c.first.first == chain.file; });
}

Status WalkChainInFile(const TBlockChainFile& chain, int32_t first, const TChainBlockVisitor& visit);

} // namespace

TChainReads::TChainReads() : outer_(t_blockChainReads == nullptr) {
    if (outer_)
        t_blockChainReads = new WalkedChains;
}

TChainReads::~TChainReads() {
    // An inner scope must leave the map alone: the outer one still uses it.
    if (outer_) {
        delete t_blockChainReads;
        t_blockChainReads = nullptr;
    }
}

Status WalkBlockChain(const TBlockChainFile& chain, int32_t first, const TChainBlockVisitor& visit) {
    if (!t_blockChainReads || first < 0)
        return WalkChainInFile(chain, first, visit);
    const auto key = std::make_pair(std::string(chain.file), first);
    std::shared_ptr<const WalkedChain> read;
    if (const auto it = t_blockChainReads->chains.find(key); it != t_blockChainReads->chains.end()) {
        read = it->second;
    } else {
        // The whole chain, whatever this walk needs of it: the next walk may need more.
        auto whole = std::make_shared<WalkedChain>();
        whole->ended = WalkChainInFile(chain, first, [&](int32_t recno, const uint8_t* image) {
            whole->blocks.emplace_back(recno, image ? std::vector<uint8_t>(image, image + chain.blockSize)
                                                    : std::vector<uint8_t>());
            return true;
        });
        read = whole;
        // A Corruption result is kept with the blocks, so later walks in the scope report it again
        // without reading the file.
        t_blockChainReads->chains.emplace(key, read);
    }
    // Held here: a visit that writes a block forgets the chain, not the walk's copy.
    for (const auto& [recno, image] : read->blocks)
        if (!visit(recno, image.empty() ? nullptr : image.data()) || image.empty())
            return Status::OK();
    // Reached only when each block was visited. A visitor that stops early gets OK even from a
    // damaged chain, just as in a walk of the file, where the damage lies further on.
    return read->ended;
}

Status WalkBlockChainUnkept(const TBlockChainFile& chain, int32_t first, const TChainBlockVisitor& visit) {
    return WalkChainInFile(chain, first, visit);
}

namespace {

// `seen` gives both the length so far and the blocks already met. With maxBlocks 3, the links 5,
// 9, 2, 7 visit 5, 9 and 2 and end as Corruption at 7, while 5, 9, 5 ends at the second 5. The
// visitor gets a buffer that the next block overwrites, so it must copy what it wants to keep.
Status WalkChainInFile(const TBlockChainFile& chain, int32_t first, const TChainBlockVisitor& visit) {
    std::vector<int32_t> seen;
    seen.reserve(static_cast<size_t>(chain.maxBlocks));
    std::vector<uint8_t> image(static_cast<size_t>(chain.blockSize));
    TRecordFile f;
    // The result is not looked at: with no open file the visitor gets nullptr for `first` and the
    // walk ends with OK.
    if (first >= 0)
        OpenRecordFileRead(f, chain.file, chain.blockSize);
    Status s;
    for (int32_t recno = first; recno >= 0;) {
        if (static_cast<int>(seen.size()) == chain.maxBlocks) {
            s = Status::Corruption(ChainName(chain, first) + " is longer than " + std::to_string(chain.maxBlocks) +
                                   " blocks");
            break;
        }
        if (std::find(seen.begin(), seen.end(), recno) != seen.end()) {
            s = Status::Corruption(ChainName(chain, first) + " comes back to block " + std::to_string(recno));
            break;
        }
        seen.push_back(recno);
        // A block past the end of the file reads short: the walk ends there, as at a damaged link.
        const bool read = f.IsOpen() && f.ReadAt(recno, image.data());
        if (!visit(recno, read ? image.data() : nullptr) || !read)
            break;
        // The link comes from the walk's own buffer, so a visitor that rewrites the block in the
        // file does not change the path.
        recno = codec::GetI32(image.data() + chain.nextOffset);
    }
    if (f.IsOpen())
        CloseRecordFile(f);
    return s;
}

} // namespace

// A block that could not be read still has its number in the list, so a SaveBlockChain given this
// list writes to that number again, or appends when it lies past the end.
Status ListBlockChain(const TBlockChainFile& chain, int32_t first, std::span<int32_t> list,
                      const std::function<void(int place, const uint8_t* image)>& take) {
    std::fill(list.begin(), list.end(), -1);
    int count = 0;
    return WalkBlockChain(chain, first, [&](int32_t recno, const uint8_t* image) {
        // The walk stops at the chain's most blocks, which the list holds with its -1 after them.
        if (static_cast<size_t>(count) < list.size())
            list[static_cast<size_t>(count)] = recno;
        take(count++, image);
        return true;
    });
}

Status WriteChainBlock(const TBlockChainFile& chain, const uint8_t* image, int32_t& recno) {
    // Done before the write, so that a write that fails partway leaves no old copy to replay
    // either.
    ChainFileWritten(chain);
    TRecordFile f;
    // The create-if-missing open never truncates, so an empty file is how a file this call
    // created looks: its first block is record 0.
    if (int r = OpenOrCreateRecordFileWrite(f, chain.file, chain.blockSize); r != 0) {
        CloseRecordFile(f);
        return ChainFileError(chain, "update open", r);
    }
    const int64_t count = f.RecordCount();
    if (count == 0) {
        recno = 0;
    } else {
        // With 10 records (0 to 9), number 4 stays 4, 14 becomes 10, and -1 becomes a freed number
        // or, when there is none, 10.
        if (recno < 0)
            recno = FreeListTake(chain.freeList);
        // A number past the end (a damaged free list) would leave a hole: the block is appended.
        if (recno < 0 || recno > count)
            recno = static_cast<int32_t>(count);
    }
    Status s;
    if (!f.WriteAt(recno, image))
        s = ChainFileError(chain, "write", f.ioResult());
    const int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = ChainFileError(chain, "close", c);
    return s;
}

Status SaveBlockChain(const TBlockChainFile& chain, std::span<int32_t> list, int used, const TChainBlockFiller& fill,
                      bool* written) {
    *written = false;
    const int most = chain.maxBlocks;
    // The extra list entry is needed because the block of place `used` takes its link from
    // list[used], which is list[maxBlocks] for a full chain.
    if (used < 0 || used > most || list.size() != static_cast<size_t>(most) + 1)
        return Status::InvalidArgument(ChainName(chain, list.empty() ? -1 : list[0]) + ": a save of " +
                                       std::to_string(used) + " blocks does not fit");
    std::vector<int32_t> surplus;
    // For maxBlocks 3, a list of 7, 3, 9, -1 and `used` 2, block 9 becomes surplus, place 2 is
    // written to block 3 with link -1, then place 1 to block 7 with link 3, and last 9 is
    // released.
    for (int place = most; place > used; --place) {
        if (list[static_cast<size_t>(place - 1)] >= 0)
            surplus.push_back(list[static_cast<size_t>(place - 1)]);
        list[static_cast<size_t>(place - 1)] = -1;
    }
    list[static_cast<size_t>(most)] = -1;
    std::vector<uint8_t> image(static_cast<size_t>(chain.blockSize));
    for (int place = used; place >= 1; --place) {
        // Cleared each time, so bytes the filler leaves alone do not carry over from the block
        // written before.
        std::fill(image.begin(), image.end(), uint8_t{0});
        fill(place, list[static_cast<size_t>(place)], image.data());
        int32_t recno = list[static_cast<size_t>(place - 1)];
        if (Status s = WriteChainBlock(chain, image.data(), recno); !s.ok())
            return s;
        // The next turn hands this number to the filler as its link, so it must be the one
        // actually written to.
        list[static_cast<size_t>(place - 1)] = recno;
    }
    *written = true;
    Status s;
    for (int32_t recno : surplus) {
        // A failed release does not stop the others; the first failure is the one returned.
        Status r = FreeListRelease(chain.freeList, recno);
        if (s.ok())
            s = r;
    }
    return s;
}

Status ReleaseBlockChain(const TBlockChainFile& chain, int32_t first) {
    Status released;
    Status walk = WalkBlockChain(chain, first, [&](int32_t recno, const uint8_t*) {
        Status r = FreeListRelease(chain.freeList, recno);
        if (released.ok())
            released = r;
        return true;
    });
    // A walk error comes before a release error, as it tells that the chain itself is damaged and
    // may not have been followed to its end.
    return walk.ok() ? released : walk;
}

Status RewriteBlockChain(const TBlockChainFile& chain, int32_t first,
                         const std::function<void(uint8_t* image)>& change) {
    Status w;
    std::vector<uint8_t> changed(static_cast<size_t>(chain.blockSize));
    Status walk = WalkBlockChain(chain, first, [&](int32_t recno, const uint8_t* image) {
        if (!image)
            return true;
        // The change is made on a copy, so the walk goes on by the link the block had before,
        // whatever `change` does to it.
        std::copy(image, image + chain.blockSize, changed.begin());
        change(changed.data());
        int32_t at = recno;
        w = WriteChainBlock(chain, changed.data(), at);
        return w.ok();
    });
    // A walk stopped by its visitor returns OK, so the write's own Status has to be looked at
    // first.
    return w.ok() ? walk : w;
}

TChainBlocksRead ReadChainBlocks(const TBlockChainFile& chain, int fd, std::span<const int32_t> firstBlocks,
                                 std::vector<TPieceBuffer>& rounds) {
    TChainBlocksRead read;
    std::vector<int32_t> next;
    for (int32_t first : firstBlocks)
        if (first >= 0 && read.try_emplace(first, nullptr).second)
            next.push_back(first);
    for (size_t round = 0; static_cast<int>(round) < chain.maxBlocks && !next.empty(); ++round) {
        std::vector<TPieceRead> blocks;
        // In round 0 the numbers are already in the map from the loop above. Later a number found
        // there is skipped, which ends loops and reads a shared block once. For first blocks 2 and
        // 5 with links 2 to 8 and 5 to -1, round 0 reads 2 and 5, and round 1 reads 8.
        for (int32_t recno : next)
            if (round == 0 || read.try_emplace(recno, nullptr).second)
                blocks.push_back({fd, int64_t{recno} * chain.blockSize, chain.blockSize});
        // Each round has its own buffer because the result keeps pointing at the bytes of earlier
        // rounds; `rounds` must outlive the returned map.
        if (rounds.size() <= round)
            rounds.emplace_back();
        ReadPiecesTogether(blocks, rounds[round]);
        next.clear();
        for (const TPieceRead& b : blocks)
            if (b.bytes) {
                // The offset was made as number times blockSize, so the division gives the number
                // back exactly. A block without bytes keeps its nullptr, which VisitChainRead
                // takes as unsound.
                read[static_cast<int32_t>(b.offset / chain.blockSize)] = b.bytes;
                if (const int32_t link = codec::GetI32(b.bytes + chain.nextOffset); link >= 0)
                    next.push_back(link);
            }
    }
    return read;
}

// A negative `first` is a sound, empty chain. Since false can come after some visits, a caller
// must be able to discard what these gave it.
bool VisitChainRead(const TBlockChainFile& chain, int32_t first, const TChainBlocksRead& read,
                    const std::function<void(int32_t recno, const uint8_t* image)>& visit) {
    std::vector<int32_t> seen;
    for (int32_t recno = first; recno >= 0;) {
        const auto it = read.find(recno);
        if (it == read.end() || !it->second || static_cast<int>(seen.size()) == chain.maxBlocks ||
            std::find(seen.begin(), seen.end(), recno) != seen.end())
            return false;
        seen.push_back(recno);
        visit(recno, it->second);
        recno = codec::GetI32(it->second + chain.nextOffset);
    }
    return true;
}

} // namespace korv
