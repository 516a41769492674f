// The stamp of the last backup: "\KORV\LastBkup.dat", one record. The main window's backup command
// and the automatic backup check read it; the backup run writes it.
//
// TBackupStamp, 35 bytes, little-endian:
//   off  size  type             field     meaning
//     0    4   TPackedDateTime  When      date and time of the last backup
//     4   31   string[30]       Computer  computer name of the backup station; empty while a run goes on
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/base/ShortString.h"

#include <cstdint>
#include <string_view>

namespace korv {

inline constexpr int kBackupStampSize = 35;
inline constexpr std::string_view kBackupStampFile = "\\KORV\\LastBkup.dat";

struct TBackupStamp {
    TPackedDateTime When = 0;
    ShortString<30> Computer;
};

// REQUIRES: 35 bytes.
void EncodeBackupStamp(const TBackupStamp& s, uint8_t* out);
void DecodeBackupStamp(const uint8_t* in, TBackupStamp* s);
void ClearBackupStamp(TBackupStamp& s);

// Reads the stamp (shared reading). False, with `s` cleared, when the file does not open or holds no
// whole record.
bool ReadBackupStamp(TBackupStamp& s);
// Writes the stamp as record 0, creating the file when missing. Fails with the reason.
[[nodiscard]] Status WriteBackupStamp(const TBackupStamp& s);

} // namespace korv
