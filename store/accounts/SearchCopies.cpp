/*
 * Turns account texts into fixed-size search entries and writes them by record number. A text is
 * first normalised, then encoded as a short string into a buffer of the entry's size, then written
 * at the entry's position. Single entries and deletion marks share one open-write-close path,
 * while the batch form encodes whole runs of neighbouring entries and writes each run at once. A
 * write's error code is picked up before the close, and takes precedence over the close's own.
 */
#include "store/accounts/SearchCopies.h"

#include "platform/FileError.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/TextHelpers.h"

#include <algorithm>
#include <vector>

namespace korv {

namespace {

// `bytes` is a set of single characters, not a substring: with " .-()" the text "A-1 (B)" becomes
// "A1B".
std::string RemoveBytes(std::string text, std::string_view bytes) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [&](char c) { return bytes.find(c) != std::string_view::npos; }),
        text.end());
    return text;
}

// `entry` must point to entrySize bytes. The index is created when missing, so a negative number
// is refused before the open and leaves no new file behind.
Status WriteEntryImage(std::string_view indexFile, int32_t recno, const uint8_t* entry, int entrySize) {
    if (recno < 0)
        return Status::InvalidArgument(std::string(indexFile) + ": no entry " + std::to_string(recno));
    TRecordFile f;
    if (const int o = OpenOrCreateRecordFileWrite(f, indexFile, entrySize); o != 0) {
        CloseRecordFile(f);
        return platform::FileStatus(o, f.path(), "search copy open");
    }
    const int w = f.WriteAt(recno, entry) ? 0 : f.ioResult();
    const int c = CloseRecordFile(f);
    if (w != 0 || c != 0)
        return platform::FileStatus(w != 0 ? w : c, f.path(), "search copy write");
    return Status::OK();
}

} // namespace

void EncodeIndexEntry(std::string_view normalised, int entrySize, uint8_t* out) {
    codec::PutShortString(out, entrySize - 1, normalised);
}

std::string NormaliseIndexText(std::string_view text) {
    std::string s(text);
    FoldAccents(s);
    return RemoveBytes(std::move(s), " .-()");
}

std::string NormaliseSearchText(int kind, std::string_view text) {
    std::string s(text);
    FoldAccents(s);
    return RemoveBytes(std::move(s), kind == kSearchByPhone ? " .-()" : " .");
}

Status WriteIndexEntry(std::string_view indexFile, int32_t recno, std::string_view text, int entrySize) {
    std::vector<uint8_t> entry(static_cast<size_t>(entrySize));
    EncodeIndexEntry(NormaliseIndexText(text), entrySize, entry.data());
    return WriteEntryImage(indexFile, recno, entry.data(), entrySize);
}

// `texts` must hold at least as many items as `recnos`, since texts[k] belongs to recnos[k].
// Numbers 4, 5, 6, 9 make two writes: three entries at 4, then one at 9. Unsorted numbers still
// land correctly, only in more and shorter runs.
Status WriteIndexEntries(std::string_view indexFile, const std::vector<int32_t>& recnos,
                         const std::vector<std::string>& texts, int entrySize) {
    if (recnos.empty())
        return Status::OK();
    TRecordFile f;
    if (const int o = OpenOrCreateRecordFileWrite(f, indexFile, entrySize); o != 0) {
        CloseRecordFile(f);
        return platform::FileStatus(o, f.path(), "search copy open");
    }
    std::vector<uint8_t> run;
    int w = 0;
    for (size_t i = 0; i < recnos.size() && w == 0;) {
        // Testing the first number of a run is enough, as the others are counted up from it. Runs
        // before this one are already in the file when the call is refused.
        if (recnos[i] < 0) {
            CloseRecordFile(f);
            return Status::InvalidArgument(std::string(indexFile) + ": no entry " + std::to_string(recnos[i]));
        }
        // The run of consecutive records from i.
        size_t end = i + 1;
        while (end < recnos.size() && recnos[end] == recnos[end - 1] + 1)
            ++end;
        run.assign((end - i) * static_cast<size_t>(entrySize), 0);
        for (size_t k = i; k < end; ++k)
            EncodeIndexEntry(NormaliseIndexText(texts[k]), entrySize, run.data() + (k - i) * entrySize);
        if (!f.WriteAt(recnos[i], run.data(), static_cast<int>(end - i)))
            w = f.ioResult();
        i = end;
    }
    const int c = CloseRecordFile(f);
    if (w != 0 || c != 0)
        return platform::FileStatus(w != 0 ? w : c, f.path(), "search copy write");
    return Status::OK();
}

Status WriteIndexDeletionMark(std::string_view indexFile, int32_t recno, int entrySize) {
    std::vector<uint8_t> entry(static_cast<size_t>(entrySize));
    // The mark is encoded directly, without NormaliseIndexText, so no folding is applied to its
    // byte.
    EncodeIndexEntry(kIndexDeletionMark, entrySize, entry.data());
    return WriteEntryImage(indexFile, recno, entry.data(), entrySize);
}

} // namespace korv
