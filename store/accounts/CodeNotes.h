// Code notes: ten short lines attached to an alarm code, shown on the alarm screen while today lies
// within the note's validity period. Notes live in \KORV\CO_NOTE.DAC, addressed by the NoteLink of
// their code entry (AlarmCodes.h); released record numbers go to the free-record list
// \KORV\CONOT_FL.DAT.
//
// TCodeNote (359 bytes, little-endian; str[n] = short string, length byte + n bytes):
//   off  size    type      field
//   0    11      str[10]   Account
//   11   21      str[20]   CodePattern
//   32   1       u8        Reserved32     written 0
//   33   10x31   str[30]   NoteLines      ten lines (33, 64, ..., 312)
//   343  8       TDateRec  NoteBegin      all zero = open
//   351  8       TDateRec  NoteEnd        all zero = open
//
// In memory the notes of a code table are 400 TCodeNote, note i belonging to code entry i.
#pragma once

#include "platform/Status.h"
#include "store/accounts/AlarmCodes.h"
#include "store/base/DateTime.h"
#include "store/base/ShortString.h"
#include "store/base/TextHelpers.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace korv {

inline constexpr int kCodeNoteLineCount = 10;
inline constexpr int kCodeNoteLineCapacity = 30;
inline constexpr int kCodeNoteSize = 33 + kCodeNoteLineCount * (kCodeNoteLineCapacity + 1) + 2 * kDateRecSize;
static_assert(kCodeNoteSize == 359, "a code note is 359 bytes");

inline constexpr char kCodeNoteFile[] = "\\KORV\\CO_NOTE.DAC";
inline constexpr char kCodeNoteFreeListFile[] = "\\KORV\\CONOT_FL.DAT";

struct TCodeNote {
    TAccountNumber Account;
    ShortString<20> CodePattern;
    uint8_t Reserved32 = 0;
    std::array<ShortString<kCodeNoteLineCapacity>, kCodeNoteLineCount> NoteLines{};
    TDateRec NoteBegin{};
    TDateRec NoteEnd{};

    bool operator==(const TCodeNote&) const = default;
};

using TCodeNotes = std::array<TCodeNote, kCodeTableSize>;

namespace codec {

void EncodeCodeNote(const TCodeNote& n, uint8_t* out);
TCodeNote DecodeCodeNote(const uint8_t* in);

} // namespace codec

// Texts empty, both dates empty.
void ClearCodeNote(TCodeNote& note);
void ClearCodeNotes(TCodeNotes& notes);
// True when all ten lines are empty (such a note is deleted when the notes are saved).
bool IsCodeNoteEmpty(const TCodeNote& note);

// Clears the note, then reads record `recno` when 0 <= recno < the record count of CO_NOTE.DAC.
// True when the note was read from the file.
bool ReadCodeNote(TCodeNote& note, int32_t recno);

// Opens CO_NOTE.DAC for update, creating it when missing (the note then goes to record 0). A
// negative number takes a number from CONOT_FL.DAT, else the record count (append). Writes the
// note there; `recno` says where.
[[nodiscard]] Status WriteCodeNote(int32_t& recno, const TCodeNote& note);

// Writes a cleared note at `recno`, releases the number into CONOT_FL.DAT and sets `recno` to -1.
// A number outside the file is only set to -1 (nothing to clear, and listing it as free would
// make the next note grow the file past a hole). Nothing for a negative number.
[[nodiscard]] Status DeleteCodeNote(int32_t& recno);

// For each entry: a note whose ten lines are all empty deletes the entry's note record (when it
// has one); any other note is written into the entry's NoteLink (a new record when it is -1).
// The notes are written as given: their account and code pattern are the caller's.
[[nodiscard]] Status SaveCodeNotes(const TCodeNotes& notes, TCodeTable& entries);

// Clears the notes; each entry whose NoteLink lies within CO_NOTE.DAC gets its note, and every
// other NoteLink becomes -1.
void LoadCodeNotes(TCodeNotes& notes, TCodeTable& entries);

// True and the note when it can be read and today lies within NoteBegin..NoteEnd (both days
// included; an empty date leaves its side open); otherwise false and a cleared note.
bool ReadValidCodeNote(TCodeNote& note, int32_t recno);

// Every note of `oldAccount` gets `newAccount` (both cut to 10 characters). A missing file is
// nothing to rename.
[[nodiscard]] Status RenameCodeNotesAccount(std::string_view oldAccount, std::string_view newAccount);

} // namespace korv
