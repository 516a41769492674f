// Alarm codes: each partition (0..10) of an account has a table of up to 400 codes that a received
// code is matched against, kept as a chain of blocks of ten entries in \KORV\CODE.DAC. The partition
// block of the client record holds the first block's number (FirstCodeBlock); released block
// numbers go to the free-record list \KORV\CODE.FL.
//
// TCodeEntry (160 bytes, little-endian; str[n] = short string, length byte + n bytes):
//   off  size  type      field            ClearCodeEntry
//   0    21    str[20]   CodePattern      ""    grammar under MatchCodePattern
//   21   41    str[40]   CodeDescription  ""    the event text; "#" or "*" first = a redirect
//   62   41    str[40]   Procedure1       ""    step codes, one per call row
//   103  40    str[39]   Procedure2       ""    step codes used inside the time window
//   143  1     u8        NoticeFlag       0     not 0: events of the code carry the notice contact
//   144  2     i16       WindowStart      -1    hhmm start of procedure 2's window; -1 none
//   146  2     i16       WindowEnd        -1    hhmm
//   148  1     u8        Delay            0     minutes
//   149  1     u8        CodeType         255   255 none, 1 no procedure, 2 test signal,
//                                               3 guard round, 4 opening, 5 closing
//   150  1     u8        Priority         0     0..9
//   151  1     u8        TicketKind       255   255 none, 1 service, 2 medical, 3 follow-up
//   152  4     i32       Reserved152      -1
//   156  4     i32       NoteLink         -1    record number in CO_NOTE.DAC (CodeNotes.h)
//
// TCodeBlock (1621 bytes), the records of CODE.DAC:
//   0    11    str[10]   Account
//   11   1     u8        Partition        0..10
//   12   1     u8        BlockNumber      1..40, the block's place in its chain
//   13   4     i32       Reserved13       -1
//   17   4     i32       NextBlock        record number of the chain's next block; -1 = last
//   21   1600  10 x TCodeEntry
//
// In memory a partition's table is 400 entries (codes 1..400 at indexes 0..399) and a block list
// of 41 record numbers: the chain's blocks in order, then -1.
//
// Every walk along a chain stops after 40 blocks and at a block met twice, so that a damaged chain
// (a link that loops back) cannot hang the intake; such a chain is reported as Corruption.
//
// The code files are read without locks; the dossier writes them while it holds the account in
// \KORV\CLIENT.LCK.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Clients.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/base/ShortString.h"
#include "store/base/TextHelpers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr int kCodeEntrySize = 160;
inline constexpr int kCodesPerBlock = 10;
inline constexpr int kCodeBlockHeaderSize = 21;
inline constexpr int kCodeBlockSize = kCodeBlockHeaderSize + kCodesPerBlock * kCodeEntrySize;
static_assert(kCodeBlockSize == 1621, "a code block is 1621 bytes");
inline constexpr int kCodeChainMaxBlocks = 40;
inline constexpr int kCodeTableSize = kCodeChainMaxBlocks * kCodesPerBlock; // 400
inline constexpr int kCodeBlockListSize = kCodeChainMaxBlocks + 1;          // 41: the blocks, then -1

inline constexpr char kCodeBlockFile[] = "\\KORV\\CODE.DAC";
inline constexpr char kCodeFreeListFile[] = "\\KORV\\CODE.FL";

// Values of CodeType (they are the event types of the same meaning) and of TicketKind.
inline constexpr uint8_t kCodeTypeNone = 255;
inline constexpr uint8_t kCodeTypeNoProcedure = 1;
inline constexpr uint8_t kCodeTypeTestSignal = 2;
inline constexpr uint8_t kCodeTypeGuardRound = 3;
inline constexpr uint8_t kCodeTypeOpening = 4;
inline constexpr uint8_t kCodeTypeClosing = 5;
inline constexpr uint8_t kTicketNone = 255;
// The priorities a code may carry: its events are stacked with it, and the pick takes 0..9 only.
inline constexpr int kCodePriorityMax = 9;

// True when `value` is one of the code types above: what the intake and the dossier read.
bool IsCodeType(long long value);

// Every partition and responsible telephone, in calling order: the procedure of an unknown code.
inline constexpr std::string_view kAllProcedureSteps = "016789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

struct TCodeEntry {
    ShortString<20> CodePattern;
    ShortString<40> CodeDescription;
    ShortString<40> Procedure1;
    ShortString<39> Procedure2;
    uint8_t NoticeFlag = 0;
    int16_t WindowStart = -1;
    int16_t WindowEnd = -1;
    uint8_t Delay = 0;
    uint8_t CodeType = kCodeTypeNone;
    uint8_t Priority = 0;
    uint8_t TicketKind = kTicketNone;
    int32_t Reserved152 = -1;
    int32_t NoteLink = -1;

    bool operator==(const TCodeEntry&) const = default;
};

struct TCodeBlock {
    TAccountNumber Account;
    uint8_t Partition = 0;
    uint8_t BlockNumber = 0;
    int32_t Reserved13 = -1;
    int32_t NextBlock = -1;
    std::array<TCodeEntry, kCodesPerBlock> Entries{};

    bool operator==(const TCodeBlock&) const = default;
};

using TCodeTable = std::array<TCodeEntry, kCodeTableSize>;
using TCodeBlockList = std::array<int32_t, kCodeBlockListSize>;

namespace codec {

void EncodeCodeEntry(const TCodeEntry& e, uint8_t* out);
TCodeEntry DecodeCodeEntry(const uint8_t* in);
void EncodeCodeBlock(const TCodeBlock& b, uint8_t* out);
TCodeBlock DecodeCodeBlock(const uint8_t* in);

} // namespace codec

// --- Clearing ---

// Texts empty, window -1..-1, delay 0, type 255, priority 0, ticket 255, links -1, notice flag 0.
void ClearCodeEntry(TCodeEntry& entry);
void ClearCodeEntries(TCodeTable& entries);
// Empty account, partition 0, block number 0, both int32 fields -1, ten cleared entries.
void ClearCodeBlock(TCodeBlock& block);
// All 41 numbers -1.
void ClearCodeBlockList(TCodeBlockList& list);
// Pattern and description empty and type 255: the entry is dropped when the table is saved.
bool IsCodeEntryEmpty(const TCodeEntry& entry);

// --- Blocks ---

// While one lives on this thread, each code table's chain is read once: the searches of codes
// (SearchCodeTable, FindFirstCodeOfType) take the blocks as first read, until a code table is
// written through this file's routines. The event intake keeps one for a batch of lines, many of
// which search the same account's table. Scopes nest: an inner one joins the outer.
class TCodeChainReads {
public:
    TCodeChainReads();
    ~TCodeChainReads();
    TCodeChainReads(const TCodeChainReads&) = delete;
    TCodeChainReads& operator=(const TCodeChainReads&) = delete;

private:
    bool outer_;
};

// Within a file batch and a TCodeChainReads: reads the chains from `firstBlocks` ahead, every
// chain's first block together, then their next blocks together, and so on (TFileBatch::ReadAhead),
// then walks each as a search would, so that the searches find it among the chains read.
void ReadCodeChainsAhead(std::span<const int32_t> firstBlocks);
// ReadCodeChainsAhead in steps, so that its reads may run on another thread while the caller goes on.
class TCodeChainsRead {
public:
    TCodeChainsRead();
    ~TCodeChainsRead();
    TCodeChainsRead(const TCodeChainsRead&) = delete;
    TCodeChainsRead& operator=(const TCodeChainsRead&) = delete;

    // On a thread with a file batch: the code block file opened through the batch. False outside a
    // batch, or when the file cannot be opened.
    bool Prepare();
    // After Prepare, on any one thread while the batch lives: the blocks of the chains from
    // `firstBlocks`, every chain's first block together, then their next blocks, and so on, and
    // the sound chains decoded. Touches nothing but its own buffers.
    void Read(std::span<const int32_t> firstBlocks);
    // On the batch's thread within a TCodeChainReads, once Read is over: each sound chain kept as
    // read; any other (a block not read, a loop, one too long) walked in the file, which tells it.
    // Once: the chains go with it.
    void Keep();

private:
    struct Chains;
    int fd_ = -1;
    std::vector<TPieceBuffer> rounds_; // each round's bytes
    std::unique_ptr<Chains> chains_;
};

// Lets go of what the walks kept of the chains from `firstBlocks` (a later walk reads them again).
void ForgetCodeChains(std::span<const int32_t> firstBlocks);

// Clears the block, then reads block `recno` when 0 <= recno < the record count of CODE.DAC.
// True when the block was read from the file.
bool ReadCodeBlock(int32_t recno, TCodeBlock& block);

// Opens CODE.DAC for update, creating it when missing (the block then goes to record 0). A
// negative number takes a number from CODE.FL, else the record count (append); a number past the
// end also becomes the record count (BlockChains.h). Writes the block there; `recno` says where.
[[nodiscard]] Status WriteCodeBlock(const TCodeBlock& block, int32_t& recno);

// --- Whole tables ---

// Clears the table and the block list, then follows the chain from `firstBlock`: each block's
// number goes into the list and its ten entries into the next ten places. Returns the number of
// entries filled (ten per block). A chain longer than 40 blocks is cut there and one that comes
// back to a block already met is cut before it; `chain` (when given) then says Corruption.
int LoadCodeTable(TCodeTable& entries, TCodeBlockList& list, int32_t firstBlock, Status* chain = nullptr);

// Saves the table as the chain of the client's current partition: the entries that are not empty
// close up into as few blocks as they need, blocks of the list are reused in place, new ones come
// from CODE.FL or are appended, and the list's surplus blocks are released into CODE.FL. Then the
// partition's FirstCodeBlock is the first block (-1 when no code remains) and its reserved int16
// at 219 is 0; the caller saves the client record. On a write failure the client record is left
// as it was and no block is released.
[[nodiscard]] Status SaveCodeTable(TClientRecord& client, const TCodeTable& entries, TCodeBlockList& list);

// For each of the 11 partitions: releases every block of its chain into CODE.FL and sets its
// FirstCodeBlock to -1 (the caller saves the client record).
[[nodiscard]] Status DeleteCodeTables(TClientRecord& client);
// Writes the client's account into every block of all 11 chains.
[[nodiscard]] Status RenameCodeTablesAccount(const TClientRecord& client);
// Writes the client's current partition number into every block of that partition's chain.
[[nodiscard]] Status RenumberCodeTableArea(const TClientRecord& client);

// --- Matching a received code ---

// The code pattern grammar. Blanks of the pattern are ignored. A ":" splits it into a range (the
// part holding "..") and a list (the other part); without ":" a pattern holding ".." is a range and
// any other a list. List: up to three values split at "," (a, b gives a, b, b; one value stands
// for all three; from the fourth on the rest is the third value). Range: low..high. Leading zeros
// are removed from the code and every value (one character stays). The code matches
//   - a range when length(low) <= length(code) <= length(high) and low <= code <= high in byte
//     order (so 1..20 does not match 5);
//   - a list value it equals exactly;
//   - when it has exactly seven characters, a non-empty list value that is its prefix.
// A range part without ".." (a ":" between two lists) is no range: only the first part is listed.
bool MatchCodePattern(std::string_view pattern, std::string_view code);

// --- Interpreting a received code ---

// What the interpretation asks of records it does not keep itself: the partition's schedule, the
// test-signal and guard-tour records and the armed state. The event intake supplies them with the
// schedule record it read for the client's current partition. The defaults change nothing but the
// closing-delay marker (a dry run, as the store driver's interpret verb makes).
class TCodeInterpretHooks {
public:
    virtual ~TCodeInterpretHooks() = default;

    // A "*" redirect gave the event to another account: `client` is that account now, with the
    // redirect's partition current; the schedule record must follow it.
    virtual void ClientMoved(const TClientRecord& /*client*/, int32_t /*clientRecordNumber*/) {}
    // IsScheduleActive of the schedule held for the client's current partition.
    virtual bool IsScheduleActive(const TClientRecord& /*client*/) { return false; }
    // EvaluateScheduleEvent of that schedule for an opening (true) or a closing arriving now. It may
    // turn `eventType` into 12 or 13, and sets `weekday` (0 = Sunday) to the day that decided.
    virtual void EvaluateScheduleEvent(const TClientRecord& /*client*/, bool /*opening*/, uint8_t& /*eventType*/,
                                       int& /*weekday*/) {}
    // A test signal arrived: record `testSignalLink` (0 or more) of AUTOTEST.DAT gets the current
    // packed date-time as its last test, when the link lies within the file.
    virtual void RestampAutoTest(int32_t /*testSignalLink*/) {}
    // A guard round arrived: CheckGuardRoundEvent of the guard tour, which may change the type.
    virtual void CheckGuardRoundEvent(int32_t /*guardTourLink*/, uint8_t& /*eventType*/) {}
    // The partition was opened (disarmed) or closed (armed) at the event's date and time.
    virtual void SetAreaDisarmed(std::string_view /*account*/, int /*partition*/, const TDateRec& /*date*/,
                                 const TTimeRec& /*time*/) {}
    virtual void SetAreaArmed(std::string_view /*account*/, int /*partition*/, const TDateRec& /*date*/,
                              const TTimeRec& /*time*/) {}
    // A closing ends the partition's closing delay: erases the marker <account>.R<partition>.
    virtual void EraseClosingDelay(std::string_view account, int partition);
};

// Redirects followed in one search at most; a longer path is a configuration loop.
inline constexpr int kMaxCodeRedirects = 8;

// What a search found, and where.
struct TCodeSearchResult {
    bool found = false;
    // The matched entry; its description is the event text (a redirect that could not be followed
    // has lost its mark: it names the target).
    TCodeEntry entry;
    TAccountNumber tableAccount; // whose table held the entry
    int tablePartition = -1;
    int32_t block = -1;        // the entry's block in CODE.DAC
    int index = -1;            // its place in that block, 0..9
    bool fallbackUsed = false; // the table of account "0" was searched
    int redirects = 0;         // redirects followed
    // The first damage met on the way: a chain cut (Corruption) or a redirect refused (a loop, a
    // partition above 10, too many steps). The search still ends with an answer.
    Status problem;
};

// Looks the code (leading zeros already removed) up in the table of the client's current partition,
// following redirects: a description "#ACCOUNT[,PARTITION]" continues in that account's table (the
// event stays with the client), "*ACCOUNT[,PARTITION]" moves the event to that account (client,
// its current partition and `clientRecordNumber` become the target's; `hooks.ClientMoved` is told).
// Redirect targets are read as the station reads them (Session::Station), whoever is logged in.
// A target that does not exist, names a partition above 10, names a table already searched or comes
// after kMaxCodeRedirects steps is not followed: the entry matches with its mark removed. At the end
// of a chain, a code of seven characters, or of three to six beginning with two capitals A-Z, is
// looked up once in account "0"'s table of the current partition (or of partition 0, which then
// becomes the client's current partition, when account "0" has none for it).
bool SearchCodeTable(TClientRecord& client, int32_t& clientRecordNumber, std::string_view code,
                     TCodeSearchResult& result, TCodeInterpretHooks& hooks);

// Reads the deactivation marker <account>.Z<partitionText>: true and its pattern (capacity 20;
// empty = the whole partition is in test mode) when the file holds one 21-byte record. A marker of
// any other size is erased and counts as absent.
bool ReadCodeDeactivation(std::string_view account, std::string_view partitionText, std::string& pattern);

// True when the deactivation marker <account>.Z<partitionText> exists, whatever it holds.
bool CodeDeactivationExists(std::string_view account, std::string_view partitionText);

// The first entry of the chain from `firstBlock` whose type is `type` and whose procedure 1 is not
// blank; false when there is none.
bool FindFirstCodeOfType(int32_t firstBlock, uint8_t type, TCodeEntry& entry);

} // namespace korv
