/*
 * Converts the backup stamp between its struct and its 35-byte record, and reads or writes that
 * record as a whole. Encoding and decoding must use the same offsets.
 */
#include "store/config/BackupStamp.h"

#include "store/base/FileAccess.h"

namespace korv {

void EncodeBackupStamp(const TBackupStamp& s, uint8_t* out) {
    codec::PutPackedDateTime(out + 0, s.When);
    s.Computer.Store(out + 4);
}

void DecodeBackupStamp(const uint8_t* in, TBackupStamp* s) {
    s->When = codec::GetPackedDateTime(in + 0);
    s->Computer.Load(in + 4);
}

void ClearBackupStamp(TBackupStamp& s) {
    s = TBackupStamp{};
}

bool ReadBackupStamp(TBackupStamp& s) {
    // Cleared before the open, so a failed read leaves no older stamp in the caller's struct.
    ClearBackupStamp(s);
    TRecordFile f;
    if (OpenRecordFileRead(f, kBackupStampFile, kBackupStampSize) != 0)
        return false;
    uint8_t buf[kBackupStampSize];
    bool ok = f.ReadAt(0, buf);
    // Closed before the result is looked at, so a failed read does not leave the file open.
    CloseRecordFile(f);
    if (ok)
        DecodeBackupStamp(buf, &s);
    return ok;
}

Status WriteBackupStamp(const TBackupStamp& s) {
    uint8_t buf[kBackupStampSize];
    EncodeBackupStamp(s, buf);
    return WriteRecordZero(kBackupStampFile, kBackupStampSize, buf);
}

} // namespace korv
