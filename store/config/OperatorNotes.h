// Short notes from one operator to another, shown to the recipient at his next login.
// One file per sender and recipient in the data folder: "O" + sender + "U" + recipient + ".OP",
// both operator numbers in decimal, each cut to 2 characters (O3U12.OP). The sender is always the
// operator logged in on the session given.
//
// TOperatorNotes, 226 bytes:
//   off  size     type            field     meaning
//     0   21      string[20]      DateText  date text of the note
//    21   5 x 41  5 x string[40]  Lines     five lines of text (line i at 21 + 41 * i)
#pragma once

#include "platform/Status.h"
#include "store/base/ShortString.h"
#include "store/config/Session.h"

#include <array>
#include <cstdint>
#include <string>

namespace korv {

inline constexpr int kOperatorNotesSize = 226;
inline constexpr int kOperatorNotesLines = 5;

struct TOperatorNotes {
    ShortString<20> DateText;
    std::array<ShortString<40>, kOperatorNotesLines> Lines;
};

// REQUIRES: 226 bytes.
void EncodeOperatorNotes(const TOperatorNotes& n, uint8_t* out);
void DecodeOperatorNotes(const uint8_t* in, TOperatorNotes* n);

// The data-folder name of the notes file from `sender` to `recipient`.
std::string OperatorNotesFileName(int sender, int recipient);

void ClearOperatorNotes(TOperatorNotes& n);
// Clears `n`, then reads the notes from the session's operator to `recipient`; false when they
// cannot be read (callers test OperatorNotesExist first).
bool ReadOperatorNotes(const Session& session, int recipient, TOperatorNotes& n);
// Creates or replaces the notes from the session's operator to `recipient`; the failure with its
// reason (a busy file is waited for; a permission error is handed back, not retried).
[[nodiscard]] Status WriteOperatorNotes(const Session& session, int recipient, const TOperatorNotes& n);
// Erases the notes from the session's operator to `recipient`; a missing file is no error.
[[nodiscard]] Status DeleteOperatorNotes(const Session& session, int recipient);
// True when the notes from the session's operator to `recipient` can be opened for reading.
bool OperatorNotesExist(const Session& session, int recipient);

} // namespace korv
