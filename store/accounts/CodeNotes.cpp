/*
 * Keeps code notes as fixed-size records, turning each into and out of its byte image, and reuses
 * released record numbers through a free list. No state is held between calls: each operation
 * opens the note file, works and closes it again. The table-wide functions go through the NoteLink
 * of every code entry, and saving or loading may change those links. The changes are made only in
 * the entries passed in, so the caller has to store the code table afterwards for the links to
 * last.
 */
#include "store/accounts/CodeNotes.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"

#include <algorithm>
#include <vector>

namespace korv {

namespace codec {

void EncodeCodeNote(const TCodeNote& n, uint8_t* p) {
    n.Account.Store(p + 0);
    n.CodePattern.Store(p + 11);
    PutU8(p + 32, n.Reserved32);
    for (int i = 0; i < kCodeNoteLineCount; ++i)
        n.NoteLines[i].Store(p + 33 + i * (kCodeNoteLineCapacity + 1));
    PutDateRec(p + 343, n.NoteBegin);
    PutDateRec(p + 351, n.NoteEnd);
}

TCodeNote DecodeCodeNote(const uint8_t* p) {
    TCodeNote n;
    n.Account.Load(p + 0);
    n.CodePattern.Load(p + 11);
    n.Reserved32 = GetU8(p + 32);
    for (int i = 0; i < kCodeNoteLineCount; ++i)
        n.NoteLines[i].Load(p + 33 + i * (kCodeNoteLineCapacity + 1));
    n.NoteBegin = GetDateRec(p + 343);
    n.NoteEnd = GetDateRec(p + 351);
    return n;
}

} // namespace codec

namespace {

Status NoteFileError(const char* what, int r) {
    return platform::FileStatus(r, platform::DataPath(kCodeNoteFile), what);
}

} // namespace

void ClearCodeNote(TCodeNote& note) {
    note = TCodeNote{};
}

void ClearCodeNotes(TCodeNotes& notes) {
    for (TCodeNote& n : notes)
        ClearCodeNote(n);
}

// Only the lines count: a note with dates or an account but no text is empty, and SaveCodeNotes
// deletes it.
bool IsCodeNoteEmpty(const TCodeNote& note) {
    for (const auto& line : note.NoteLines)
        if (!line.empty())
            return false;
    return true;
}

bool ReadCodeNote(TCodeNote& note, int32_t recno) {
    ClearCodeNote(note);
    if (recno < 0)
        return false;
    TRecordFile f;
    bool ok = false;
    std::array<uint8_t, kCodeNoteSize> image;
    // The image is filled only when the number lies inside the file and the read succeeds, so it
    // is decoded only then.
    if (OpenRecordFileRead(f, kCodeNoteFile, kCodeNoteSize) == 0)
        ok = recno < f.RecordCount() && f.ReadAt(recno, image.data());
    CloseRecordFile(f);
    if (ok)
        note = codec::DecodeCodeNote(image.data());
    return ok;
}

Status WriteCodeNote(int32_t& recno, const TCodeNote& note) {
    TRecordFile f;
    // The create-if-missing open never truncates: an empty file is one this call just made.
    int r = OpenOrCreateRecordFileWrite(f, kCodeNoteFile, kCodeNoteSize);
    if (r != 0) {
        CloseRecordFile(f);
        return NoteFileError("update open", r);
    }
    const int64_t count = f.RecordCount();
    // In an empty file any number passed in, say 57, is replaced by 0, so the file starts without
    // a hole. The free list is not consulted.
    if (count == 0) {
        recno = 0;
    } else if (recno < 0) {
        // A negative answer means no number was free, and the note is appended: with 12 records, 0
        // to 11, it becomes record 12.
        recno = FreeListTake(kCodeNoteFreeListFile);
        if (recno < 0)
            recno = static_cast<int32_t>(count);
    }
    std::array<uint8_t, kCodeNoteSize> image;
    codec::EncodeCodeNote(note, image.data());
    Status s;
    if (!f.WriteAt(recno, image.data()))
        s = NoteFileError("write", f.ioResult());
    int c = CloseRecordFile(f);
    // A close failure is reported only when the write went well, so the caller sees the first
    // error.
    if (s.ok() && c != 0)
        s = NoteFileError("close", c);
    return s;
}

Status DeleteCodeNote(int32_t& recno) {
    if (recno < 0)
        return Status::OK();
    TRecordFile f;
    int r = TryOpenRecordFileWrite(f, kCodeNoteFile, kCodeNoteSize, true /*retry*/);
    // Results 2 and 3 are taken as a missing file: there is no record to clear, so dropping the
    // link is enough.
    if (r == 2 || r == 3) {
        CloseRecordFile(f);
        recno = -1;
        return Status::OK();
    }
    if (r != 0) {
        CloseRecordFile(f);
        return NoteFileError("update open", r);
    }
    Status s;
    bool inside = recno < f.RecordCount();
    if (inside) {
        TCodeNote cleared;
        std::array<uint8_t, kCodeNoteSize> image;
        codec::EncodeCodeNote(cleared, image.data());
        if (!f.WriteAt(recno, image.data()))
            s = NoteFileError("write", f.ioResult());
    }
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = NoteFileError("close", c);
    // The number is released only after the cleared record is written and closed. On a failure
    // before that, recno keeps its value and the delete can be tried again.
    if (!s.ok())
        return s;
    if (inside)
        s = FreeListRelease(kCodeNoteFreeListFile, recno);
    recno = -1;
    return s;
}

Status SaveCodeNotes(const TCodeNotes& notes, TCodeTable& entries) {
    Status s;
    for (int i = 0; i < kCodeTableSize; ++i) {
        Status r;
        if (IsCodeNoteEmpty(notes[i]))
            r = DeleteCodeNote(entries[i].NoteLink);
        else
            r = WriteCodeNote(entries[i].NoteLink, notes[i]);
        // A failure does not stop the loop: the remaining notes are still saved or deleted, and
        // the first error is returned.
        if (s.ok())
            s = r;
    }
    return s;
}

void LoadCodeNotes(TCodeNotes& notes, TCodeTable& entries) {
    ClearCodeNotes(notes);
    TRecordFile f;
    int64_t count = 0;
    // When the open fails, count stays 0, no link passes the test below and every one becomes -1.
    // With 40 records, link 39 is read and link 40 becomes -1.
    if (OpenRecordFileRead(f, kCodeNoteFile, kCodeNoteSize) == 0)
        count = f.RecordCount();
    std::array<uint8_t, kCodeNoteSize> image;
    for (int i = 0; i < kCodeTableSize; ++i) {
        int32_t& link = entries[i].NoteLink;
        if (link >= 0 && link < count && f.ReadAt(link, image.data()))
            notes[i] = codec::DecodeCodeNote(image.data());
        else
            link = -1;
    }
    CloseRecordFile(f);
}

bool ReadValidCodeNote(TCodeNote& note, int32_t recno) {
    if (!ReadCodeNote(note, recno))
        return false;
    TDateRec today;
    ReadLocalDate(today);
    // Empty dates are tested first, so they never reach CompareDates. A note that begins and ends
    // on 5 May is valid on that one day.
    const bool started = IsDateEmpty(note.NoteBegin) || CompareDates(note.NoteBegin, today) <= 0;
    const bool notEnded = IsDateEmpty(note.NoteEnd) || CompareDates(today, note.NoteEnd) <= 0;
    if (started && notEnded)
        return true;
    ClearCodeNote(note);
    return false;
}

Status RenameCodeNotesAccount(std::string_view oldAccount, std::string_view newAccount) {
    // Cut to the stored length first, so that a longer account still matches the notes held under
    // its first 10 characters.
    const TAccountNumber from(oldAccount);
    TRecordFile f;
    int r = TryOpenRecordFileWrite(f, kCodeNoteFile, kCodeNoteSize, true /*retry*/);
    if (r == 2 || r == 3) {
        CloseRecordFile(f);
        return Status::OK();
    }
    if (r != 0) {
        CloseRecordFile(f);
        return NoteFileError("update open", r);
    }
    Status s;
    const int64_t count = f.RecordCount();
    // Read in blocks, and a note decoded only when its account matches: a file of millions of notes
    // (a damaged one, grown sparse) is walked in seconds, not one read a note.
    constexpr int64_t kBlockNotes = 2048;
    std::vector<uint8_t> block(static_cast<size_t>(std::min(count, kBlockNotes)) * kCodeNoteSize);
    for (int64_t start = 0; start < count && s.ok(); start += kBlockNotes) {
        // The last block may be shorter: 5000 notes are read as 2048, 2048 and 904.
        const int n = static_cast<int>(std::min(count - start, kBlockNotes));
        if (!f.ReadAt(start, block.data(), n)) {
            s = NoteFileError("read", f.ioResult());
            break;
        }
        for (int i = 0; i < n && s.ok(); ++i) {
            uint8_t* image = block.data() + static_cast<size_t>(i) * kCodeNoteSize;
            TAccountNumber held;
            held.Load(image);
            if (held.view() != from.view())
                continue;
            TCodeNote note = codec::DecodeCodeNote(image);
            note.Account = newAccount;
            codec::EncodeCodeNote(note, image);
            // Only the matching record is written back, at its place in the file: i = 3 in the
            // block starting at 2048 is record 2051. An error ends both loops and leaves earlier
            // notes renamed; a repeated call finds just those still under the old account.
            if (!f.WriteAt(start + i, image))
                s = NoteFileError("write", f.ioResult());
        }
    }
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = NoteFileError("close", c);
    return s;
}

} // namespace korv
