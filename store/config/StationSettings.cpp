/*
 * Reads and writes this station's own settings, one small record kept in the station folder rather
 * than with the shared data. Three record sizes are accepted when reading, and fields a shorter
 * one lacks keep their defaults; writing uses the full layout. A file of any other size is set
 * aside under another name before a new one takes its place. Reading reports no reason for a
 * failure: it returns false, and the caller goes on with defaults.
 */
#include "store/config/StationSettings.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/base/Codec.h"
#include "store/base/WholeFile.h"

#include <cstring>
#include <filesystem>

namespace korv {

using namespace codec;

// Ties the size of Unused15 to the record, so that the copy at offset 15 ends exactly at the
// record's end.
static_assert(15 + std::tuple_size_v<decltype(TStationSettings::Unused15)> == kStationSettingsSize);

void EncodeStationSettings(const TStationSettings& s, uint8_t* p) {
    PutU8(p + 0, s.AlarmPrinter);
    PutU8(p + 1, s.WorkOrderPrinter);
    s.DialModemPort.Store(p + 2);
    s.SmsModemPort.Store(p + 8);
    PutU8(p + 14, s.SmsDelay);
    std::memcpy(p + 15, s.Unused15.data(), s.Unused15.size());
}

bool DecodeStationSettings(const uint8_t* p, int size, TStationSettings* s) {
    if (size != kStationSettingsSize && size != kStationSettingsSize14 && size != kStationSettingsSize8)
        return false;
    *s = TStationSettings{};
    s->AlarmPrinter = GetU8(p + 0);
    s->WorkOrderPrinter = GetU8(p + 1);
    s->DialModemPort.Load(p + 2);
    // The SMS port lies behind the end of the shortest layout, so it is loaded only from the two
    // longer ones.
    if (size >= kStationSettingsSize14)
        s->SmsModemPort.Load(p + 8);
    if (size == kStationSettingsSize) {
        s->SmsDelay = GetU8(p + 14);
        std::memcpy(s->Unused15.data(), p + 15, s->Unused15.size());
    }
    return true;
}

std::string StationSettingsPath() {
    return platform::StationPath(kStationSettingsFile);
}

namespace {

bool IsKnownSize(int64_t size) {
    return size == kStationSettingsSize || size == kStationSettingsSize14 || size == kStationSettingsSize8;
}

} // namespace

bool ReadStationSettings(TStationSettings* settings) {
    *settings = TStationSettings{};
    const std::string path = StationSettingsPath();
    platform::FileHandle h;
    if (platform::OpenShared(path, platform::Access::Read, platform::Share::DenyNone, false, &h) != 0)
        return false;
    int64_t size = platform::FileSize(h.fd());
    if (size == 0)
        return false; // being created by another program of this computer
    // The handle is closed before the file is renamed. The next read then finds no file and
    // returns the defaults.
    if (!IsKnownSize(size)) {
        h.Close();
        // Not erased: the settings it may hold stay in the renamed copy.
        SetAsideFile(path);
        return false;
    }
    uint8_t buf[kStationSettingsSize] = {};
    if (platform::ReadAt(h.fd(), 0, buf, static_cast<size_t>(size)) != 0)
        return false;
    return DecodeStationSettings(buf, static_cast<int>(size), settings);
}

Status WriteStationSettings(const TStationSettings& settings) {
    // Made for the station's users only, as the data folder's (its files hold setups and journals).
    (void)platform::MakeFolders(platform::StationFolder());
    const std::string path = StationSettingsPath();
    int64_t size = FileSizeAt(path);
    // An empty file holds nothing worth keeping, so it is written over in place.
    if (size > 0 && !IsKnownSize(size))
        SetAsideFile(path);
    platform::FileHandle h;
    int r = platform::OpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, true, &h);
    if (r != 0)
        return platform::FileStatus(r, path, "update open");
    uint8_t buf[kStationSettingsSize];
    // A file in a shorter layout grows to the full one here, since the whole record is written
    // from offset 0.
    EncodeStationSettings(settings, buf);
    r = platform::WriteAt(h.fd(), 0, buf, sizeof buf);
    // Closed before either result is examined, so a failed write also releases the file; the write
    // error is reported first.
    const int c = h.Close();
    if (r != 0)
        return platform::FileStatus(r, path, "write");
    if (c != 0)
        return platform::FileStatus(c, path, "close");
    return Status::OK();
}

} // namespace korv
