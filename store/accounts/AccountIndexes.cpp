#include "store/accounts/AccountIndexes.h"

#include "platform/DurableFile.h"
#include "platform/FileError.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/accounts/ClientInternals.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"
#include "store/base/LockFiles.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

namespace korv {

namespace {

// Entries read per block by the searches.
constexpr int kNameSearchBlock = 400;
constexpr int kAddressSearchBlock = 600;
constexpr int kPhoneSearchBlock = 900;
// Records read per block by the reindex.
constexpr int kReindexBlock = 435;

struct IndexKind {
    const char* file;
    int entrySize;
    int block;
};

bool KindOf(int kind, IndexKind* k) {
    switch (kind) {
    case kSearchByName:
        *k = {kNameIndexFile, kNameIndexEntrySize, kNameSearchBlock};
        return true;
    case kSearchByAddress:
        *k = {kAddressIndexFile, kAddressIndexEntrySize, kAddressSearchBlock};
        return true;
    case kSearchByPhone:
        *k = {kPhoneIndexFile, kPhoneIndexEntrySize, kPhoneSearchBlock};
        return true;
    default:
        return false;
    }
}

// True when the entry's text (within its length byte) contains `needle` at a character's start (a
// typed letter must not match the trail byte of a double-byte character). The deletion mark is
// never a match: a typed 0xFE must not bring back deleted records. The entry is folded again, so
// that copies written before the station's code page was folded are found too (folding a folded
// copy changes nothing).
bool EntryMatches(const uint8_t* e, int entrySize, std::string_view needle, std::string& scratch) {
    int len = std::min<int>(e[0], entrySize - 1);
    std::string_view text(reinterpret_cast<const char*>(e + 1), static_cast<size_t>(len));
    if (text == kIndexDeletionMark)
        return false;
    scratch.assign(text);
    FoldAccents(scratch);
    return FindText(scratch, needle) != std::string::npos;
}

// --- Reindex helpers ---

// A file written aside under a temporary name and moved over its real name when complete.
struct AsideFile {
    std::string name;  // data-folder name of the real file
    std::string aside; // data-folder name of the file being built
    TRecordFile file;
};

std::string AsideName(std::string_view name) {
    return std::string(name) + ".NEW";
}

int OpenAside(AsideFile& a, std::string_view name, int recordSize) {
    a.name = std::string(name);
    a.aside = AsideName(name);
    return RewriteRecordFile(a.file, a.aside, recordSize);
}

void DiscardAside(AsideFile& a) {
    CloseRecordFile(a.file);
    if (a.aside.empty())
        return;
    std::error_code ec;
    std::filesystem::remove(platform::DataPath(a.aside), ec);
}

// Erases every other file of the data folder whose extension is .MDX (any case).
void EraseOtherIndexFiles() {
    std::error_code ec;
    const std::string keep = platform::DataPath(kClientIndexFile);
    for (const auto& e : std::filesystem::directory_iterator(platform::DataFolder(), ec)) {
        if (!e.is_regular_file(ec))
            continue;
        std::string ext = platform::UpperName(e.path().extension().string());
        if (ext == ".MDX" && e.path().string() != keep)
            std::filesystem::remove(e.path(), ec);
    }
}

void EraseDataFile(std::string_view name) {
    std::error_code ec;
    std::filesystem::remove(platform::DataPath(name), ec);
}

// A database without CLIENT.MDC becomes one empty record with one empty index entry.
Status CreateEmptyDatabase() {
    AsideFile mdx;
    uint8_t entry[kAccountEntrySize] = {};
    int r = OpenAside(mdx, kClientIndexFile, kAccountEntrySize);
    bool ok = r == 0 && mdx.file.Write(entry) && mdx.file.Flush();
    if (CloseRecordFile(mdx.file) != 0)
        ok = false;
    Status s = ok ? platform::CommitStagedFiles({{platform::DataPath(mdx.aside), platform::DataPath(mdx.name)}})
                  : Status::IOError("cannot write " + platform::DataPath(kClientIndexFile));
    DiscardAside(mdx);
    if (!s.ok())
        return s;
    TRecordFile mdc;
    if (OpenOrCreateRecordFileWrite(mdc, kClientDataFile, kClientRecordSize) != 0) {
        CloseRecordFile(mdc);
        return Status::IOError("cannot create " + platform::DataPath(kClientDataFile));
    }
    // Another station may have created it meanwhile: only an empty file gets the record.
    ok = true;
    if (mdc.RecordCount() == 0) {
        TClientRecord blank;
        std::array<uint8_t, kClientRecordSize> img;
        codec::EncodeClientRecord(blank, img.data());
        ok = mdc.WriteAt(0, img.data());
    }
    if (CloseRecordFile(mdc) != 0 || !ok)
        return Status::IOError("cannot write " + platform::DataPath(kClientDataFile));
    EraseDataFile(kClientFreeListFile);
    EraseOtherIndexFiles();
    return Status::OK();
}

// Ends the run whatever happened: the key, the panel, the progress file and the running flag.
class ReindexRun {
public:
    ReindexRun(int64_t recordCount) {
        platform::WaitReporter& rep = platform::Waits();
        rep.ShowReindexPanel(static_cast<int>(recordCount < 11 ? recordCount : recordCount / 10), 0);
        panelShown_ = true;
    }
    ~ReindexRun() {
        EndKey();
        if (progressCreated_) {
            CloseRecordFile(progress_);
            if (leaveProgress_)
                return;
            // Other stations wait for this file to go; an erase that fails is tried again a few times.
            for (int i = 0; i < 50; ++i) {
                std::error_code ec;
                std::filesystem::remove(platform::DataPath(kProgressLockFile), ec);
                if (!ec)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    // Key "15" (until CLIENT.MDC is read) and the progress file (until the new files are in place),
    // taken before the new files are made. Only the holder of the progress file commits these files
    // or finishes a commit of them (a reader that finds one left marked takes both first), so a run
    // that cannot make it is refused before it changes anything.
    Status Start() {
        keyTaken_ = AcquireLock(kGeneralLockFile, kLockKeyReindex, TLockOwner::Station());
        const int r = RewriteRecordFile(progress_, kProgressLockFile, 1);
        progressCreated_ = r == 0;
        if (!progressCreated_)
            return platform::FileStatus(r, platform::DataPath(kProgressLockFile), "create");
        return Status::OK();
    }
    // A run stopped while it put its files in place left its mark: that set goes in whole before
    // this run makes the same names again, so that a new file is never taken for a committed one.
    Status FinishStoppedCommit() {
        const std::string mark = platform::DataPath(kReindexCommitMark);
        // A mark whose writing was cut short: its commit had not begun.
        (void)platform::RemoveLeftoverTemps(mark, platform::TempWriters::None);
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(mark, ec)))
            return Status::OK();
        // The key was held by another station when the run began (its reindex, or a reader
        // finishing this very commit): it must be free now.
        if (!keyTaken_)
            keyTaken_ = AcquireLock(kGeneralLockFile, kLockKeyReindex, TLockOwner::Station());
        if (!keyTaken_)
            return Status::Busy(mark + ": finishing the commit failed: another station holds key \"15\"");
        return platform::FinishStagedCommit(mark);
    }
    void Progress(int64_t c, int64_t count) {
        platform::Waits().StepReindexPanel(1);
        if (!progressCreated_ || count <= 0)
            return;
        uint8_t v = static_cast<uint8_t>(c * kReindexProgressMax / count);
        progress_.WriteAt(0, &v);
    }
    // A commit left marked: the progress file stays behind, so that the next lookup finishes it.
    void LeaveProgressFile() { leaveProgress_ = true; }
    // Key "15" and the panel end with the reading of CLIENT.MDC; the progress file with the run.
    void EndKey() {
        if (keyTaken_)
            ReleaseLock(kGeneralLockFile, kLockKeyReindex);
        keyTaken_ = false;
        if (panelShown_)
            platform::Waits().CloseReindexPanel();
        panelShown_ = false;
    }

private:
    TOwnReindexScope ownReindex_;
    TRecordFile progress_;
    bool keyTaken_ = false;
    bool panelShown_ = false;
    bool progressCreated_ = false;
    bool leaveProgress_ = false;
};

bool LessLengthFirst(const std::string& a, const std::string& b) {
    return CompareLengthFirst(a, b) == kSortsBefore;
}

} // namespace

bool SearchClientForward(int kind, std::string_view text, int32_t& position, TClientRecord& r, const Session& session) {
    IndexKind k;
    if (!KindOf(kind, &k))
        return false;
    const std::string needle = NormaliseSearchText(kind, text);
    if (needle.empty())
        return false;
    const TClientRecord saved = r;
    // A set of indexes left part new by a stopped reindex or import is made whole before it is read.
    WaitForIndexReaders();
    TRecordFile f;
    // An index of more entries than any station has records is damaged: refused, not walked.
    if (OpenRecordFileRead(f, k.file, k.entrySize) != 0 || !WithinRecordLimit(f, kMaxClientRecords)) {
        CloseRecordFile(f);
        return false;
    }
    const int64_t n = f.RecordCount();
    std::vector<uint8_t> block(static_cast<size_t>(k.block) * k.entrySize);
    std::string scratch;
    for (int64_t start = std::max<int64_t>(position, -1) + 1; start < n; start += k.block) {
        const int count = static_cast<int>(std::min<int64_t>(k.block, n - start));
        if (!f.ReadAt(start, block.data(), count))
            break;
        for (int i = 0; i < count; ++i) {
            if (!EntryMatches(block.data() + static_cast<size_t>(i) * k.entrySize, k.entrySize, needle, scratch))
                continue;
            const int32_t m = static_cast<int32_t>(start + i);
            if (ReadClientRecord(m, r, session)) {
                CloseRecordFile(f);
                position = m;
                return true;
            }
        }
    }
    CloseRecordFile(f);
    r = saved;
    return false;
}

bool SearchClientBackward(int kind, std::string_view text, int32_t& position, TClientRecord& r,
                          const Session& session) {
    IndexKind k;
    if (!KindOf(kind, &k) || position <= 0)
        return false;
    const std::string needle = NormaliseSearchText(kind, text);
    if (needle.empty())
        return false;
    const TClientRecord saved = r;
    // A set of indexes left part new by a stopped reindex or import is made whole before it is read.
    WaitForIndexReaders();
    TRecordFile f;
    // An index of more entries than any station has records is damaged: refused, not walked.
    if (OpenRecordFileRead(f, k.file, k.entrySize) != 0 || !WithinRecordLimit(f, kMaxClientRecords)) {
        CloseRecordFile(f);
        return false;
    }
    const int64_t n = f.RecordCount();
    std::vector<uint8_t> block(static_cast<size_t>(k.block) * k.entrySize);
    std::string scratch;
    // Scan from position - 1 down to 0 in whole blocks, each from its end.
    int64_t last = std::min<int64_t>(position - 1, n - 1);
    while (last >= 0) {
        const int64_t start = (last / k.block) * k.block;
        const int count = static_cast<int>(last - start + 1);
        if (!f.ReadAt(start, block.data(), count))
            break;
        for (int i = count - 1; i >= 0; --i) {
            if (!EntryMatches(block.data() + static_cast<size_t>(i) * k.entrySize, k.entrySize, needle, scratch))
                continue;
            const int32_t m = static_cast<int32_t>(start + i);
            if (ReadClientRecord(m, r, session)) {
                CloseRecordFile(f);
                position = m;
                return true;
            }
        }
        last = start - 1;
    }
    CloseRecordFile(f);
    r = saved;
    return false;
}

Status ReindexClients() {
    // Records to blank; the list is erased only once they are blank and the indexes are in place.
    std::vector<int32_t> freed;
    ReadFreeList(kClientFreeListFile, &freed);
    // A batch of new accounts left half-stored goes back before the records are read.
    if (Status b = FinishNewClients(); !b.ok())
        return b;

    TRecordFile mdc;
    int r = OpenRecordFileWrite(mdc, kClientDataFile, kClientRecordSize);
    if (r == platform::kResultFileNotFound) {
        CloseRecordFile(mdc);
        return CreateEmptyDatabase();
    }
    if (r != 0) {
        CloseRecordFile(mdc);
        return platform::FileStatus(r, platform::DataPath(kClientDataFile), "update open");
    }
    const int64_t count = mdc.RecordCount();
    Status s;
    {
        ReindexRun run(count);
        s = run.Start();
        if (s.ok())
            s = run.FinishStoppedCommit();

        // The new files first: when they cannot be made, nothing has changed yet.
        AsideFile mdx, nom, add, tel, mdp;
        if (s.ok() && (OpenAside(mdx, kClientIndexFile, kAccountEntrySize) != 0 ||
                       OpenAside(nom, kNameIndexFile, kNameIndexEntrySize) != 0 ||
                       OpenAside(add, kAddressIndexFile, kAddressIndexEntrySize) != 0 ||
                       OpenAside(tel, kPhoneIndexFile, kPhoneIndexEntrySize) != 0 ||
                       OpenAside(mdp, kClientListFile, kAccountEntrySize) != 0))
            s = Status::IOError("cannot create the new index files in " + platform::DataFolder());

        std::array<uint8_t, kClientRecordSize> blankImage;
        {
            TClientRecord blank;
            codec::EncodeClientRecord(blank, blankImage.data());
        }
        for (int32_t n : freed) {
            // A number past the end would only grow the file with empty records.
            if (s.ok() && n >= 0 && n < count && !mdc.WriteAt(n, blankImage.data()))
                s = RecordFileStatus(mdc, "blanking a freed record");
        }

        std::vector<std::string> accounts;
        std::vector<uint8_t> records(static_cast<size_t>(kReindexBlock) * kClientRecordSize);
        std::vector<uint8_t> mdxBlock(static_cast<size_t>(kReindexBlock) * kAccountEntrySize);
        std::vector<uint8_t> nomBlock(static_cast<size_t>(kReindexBlock) * kNameIndexEntrySize);
        std::vector<uint8_t> addBlock(static_cast<size_t>(kReindexBlock) * kAddressIndexEntrySize);
        std::vector<uint8_t> telBlock(static_cast<size_t>(kReindexBlock) * kPhoneIndexEntrySize);
        TClientRecord rec;
        for (int64_t start = 0; s.ok() && start < count; start += kReindexBlock) {
            const int n = static_cast<int>(std::min<int64_t>(kReindexBlock, count - start));
            if (!mdc.ReadAt(start, records.data(), n)) {
                s = RecordFileStatus(mdc, "read");
                break;
            }
            for (int i = 0; i < n; ++i) {
                const int64_t c = start + i;
                if (i % 10 == 0)
                    run.Progress(c, count);
                codec::DecodeClientRecord(records.data() + static_cast<size_t>(i) * kClientRecordSize, rec);
                std::string account = rec.Account.str();
                TrimChar(account, kAccountNumberCapacity, ' ', "all");
                // A deleted record keeps its name and address on disk; its copies get the deletion
                // mark, as the deletion wrote them, so that no search finds a record without account.
                const bool deleted = account.empty();
                EncodeIndexEntry(deleted ? kIndexDeletionMark : NormaliseIndexText(rec.ClientName.view()),
                                 kNameIndexEntrySize, nomBlock.data() + static_cast<size_t>(i) * kNameIndexEntrySize);
                EncodeIndexEntry(deleted ? kIndexDeletionMark
                                         : NormaliseIndexText(rec.Partitions[0].PartitionPhone1.view()),
                                 kPhoneIndexEntrySize, telBlock.data() + static_cast<size_t>(i) * kPhoneIndexEntrySize);
                EncodeIndexEntry(deleted ? kIndexDeletionMark : NormaliseIndexText(rec.ClientAddress1.view()),
                                 kAddressIndexEntrySize,
                                 addBlock.data() + static_cast<size_t>(i) * kAddressIndexEntrySize);
                codec::PutShortString(mdxBlock.data() + static_cast<size_t>(i) * kAccountEntrySize,
                                      kAccountNumberCapacity, account);
                if (!account.empty())
                    accounts.push_back(std::move(account));
            }
            if (!mdx.file.Write(mdxBlock.data(), n) || !nom.file.Write(nomBlock.data(), n) ||
                !add.file.Write(addBlock.data(), n) || !tel.file.Write(telBlock.data(), n))
                s = Status::IOError("cannot write the new index files in " + platform::DataFolder());
            platform::KillPoint("reindex.block");
        }
        run.EndKey();

        if (s.ok()) {
            std::sort(accounts.begin(), accounts.end(), LessLengthFirst);
            // The list holds each account once, even when two records carry the same account.
            accounts.erase(std::unique(accounts.begin(), accounts.end()), accounts.end());
            std::vector<uint8_t> entry(kAccountEntrySize);
            for (const auto& a : accounts) {
                codec::PutListKey(entry.data(), a);
                if (!mdp.file.Write(entry.data())) {
                    s = RecordFileStatus(mdp.file, "write");
                    break;
                }
            }
        }
        AsideFile* files[] = {&nom, &add, &tel, &mdx, &mdp};
        if (s.ok() && !mdc.Flush())
            s = RecordFileStatus(mdc, "flush");
        for (AsideFile* a : files) {
            if (s.ok() && !a->file.Flush())
                s = RecordFileStatus(a->file, "flush");
            if (CloseRecordFile(a->file) != 0 && s.ok())
                s = Status::IOError("cannot write " + platform::DataPath(a->aside));
        }
        CloseRecordFile(mdc);
        // Only complete files (each synced by its flush) replace the old ones, all of them or none,
        // even when the run stops half-way: the mark is then finished by whoever finds it.
        if (s.ok()) {
            std::vector<platform::StagedFile> staged;
            for (AsideFile* a : files)
                staged.push_back({platform::DataPath(a->aside), platform::DataPath(a->name)});
            s = platform::CommitStagedFiles(staged, platform::DataPath(kReindexCommitMark));
            // Old files that a commit killed half-way kept: nobody else commits these files while
            // this run holds the progress file.
            if (s.ok())
                for (const platform::StagedFile& f : staged)
                    (void)platform::RemoveLeftoverTemps(f.target, platform::TempWriters::None, ".OLD");
        }
        // A refused commit whose put-back failed keeps its mark: its staged files are what finishes it.
        std::error_code ec;
        const bool markLeft = !s.ok() && std::filesystem::exists(platform::DataPath(kReindexCommitMark), ec);
        if (markLeft)
            run.LeaveProgressFile();
        for (AsideFile* a : files) {
            if (markLeft) {
                CloseRecordFile(a->file);
                a->aside.clear();
            }
            DiscardAside(*a);
        }
        if (s.ok()) {
            EraseDataFile(kClientFreeListFile);
            EraseOtherIndexFiles();
        }
    }
    return s;
}

} // namespace korv
