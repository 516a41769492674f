/*
 * Keeps cities, each a name and nine phones, as fixed-size records addressed by number, and builds
 * that file from an older one with three phones a city. Each call opens and closes the file
 * itself, so no state is shared between calls. Reading answers a failure with an empty city or -1,
 * while writing and converting return a Status. The codec functions fix the byte layout that all
 * of them rely on.
 */
#include "store/accounts/Cities.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/base/FileAccess.h"

#include <array>
#include <vector>

namespace korv {

// The name takes 41 bytes and each phone 21, so a record has 230 bytes and an old one 104.
static_assert(kCityRecordSize == 41 + 9 * 21);
static_assert(kOldCityRecordSize == 41 + 3 * 21);

namespace codec {

// Phone k, counted from 0, lies at 41 + 21 * k: the last one, k = 8, is at 209 and ends at 230.
// DecodeCityRecord must use the same offsets.
void EncodeCityRecord(const TCityRecord& c, uint8_t* p) {
    c.CityName.Store(p + 0);
    c.PolicePhone1.Store(p + 41);
    c.PolicePhone2.Store(p + 62);
    c.PolicePhone3.Store(p + 83);
    c.FirePhone1.Store(p + 104);
    c.FirePhone2.Store(p + 125);
    c.FirePhone3.Store(p + 146);
    c.AmbulancePhone1.Store(p + 167);
    c.AmbulancePhone2.Store(p + 188);
    c.AmbulancePhone3.Store(p + 209);
}

TCityRecord DecodeCityRecord(const uint8_t* p) {
    TCityRecord c;
    c.CityName.Load(p + 0);
    c.PolicePhone1.Load(p + 41);
    c.PolicePhone2.Load(p + 62);
    c.PolicePhone3.Load(p + 83);
    c.FirePhone1.Load(p + 104);
    c.FirePhone2.Load(p + 125);
    c.FirePhone3.Load(p + 146);
    c.AmbulancePhone1.Load(p + 167);
    c.AmbulancePhone2.Load(p + 188);
    c.AmbulancePhone3.Load(p + 209);
    return c;
}

void EncodeOldCityRecord(const TOldCityRecord& c, uint8_t* p) {
    c.CityName.Store(p + 0);
    c.PolicePhone.Store(p + 41);
    c.FirePhone.Store(p + 62);
    c.AmbulancePhone.Store(p + 83);
}

TOldCityRecord DecodeOldCityRecord(const uint8_t* p) {
    TOldCityRecord c;
    c.CityName.Load(p + 0);
    c.PolicePhone.Load(p + 41);
    c.FirePhone.Load(p + 62);
    c.AmbulancePhone.Load(p + 83);
    return c;
}

} // namespace codec

namespace {

Status CityFileError(const char* file, const char* what, int r) {
    return platform::FileStatus(r, platform::DataPath(file), what);
}

} // namespace

void ClearCity(TCityRecord& city) {
    city = TCityRecord{};
}

// A file of 3 records gives 2. An empty file gives 0 - 1 = -1, the same answer as a file that
// cannot be opened or is over the record limit, so -1 does not tell these apart.
int32_t GetLastCityNumber() {
    TRecordFile f;
    int32_t last = -1;
    if (OpenRecordFileRead(f, kCityFile, kCityRecordSize) == 0 && WithinRecordLimit(f, kMaxCityRecords))
        last = static_cast<int32_t>(f.RecordCount() - 1);
    CloseRecordFile(f);
    return last;
}

bool ReadCity(TCityRecord& city, int32_t recno) {
    // Cleared first, so that whenever the answer is false the caller holds an empty city and not
    // the one read before.
    ClearCity(city);
    if (recno < 0)
        return false;
    TRecordFile f;
    std::array<uint8_t, kCityRecordSize> image;
    bool ok = false;
    if (OpenRecordFileRead(f, kCityFile, kCityRecordSize) == 0)
        ok = recno < f.RecordCount() && f.ReadAt(recno, image.data());
    CloseRecordFile(f);
    if (ok)
        city = codec::DecodeCityRecord(image.data());
    return ok;
}

Status WriteCity(const TCityRecord& city, int32_t recno, int32_t* writtenAt) {
    if (recno < -1)
        return Status::InvalidArgument("city number " + std::to_string(recno) + " out of range");
    TRecordFile f;
    // The create-if-missing open never truncates: an empty file is one this call created (or one
    // that holds no city yet), and the city goes to number 0.
    int r = OpenOrCreateRecordFileWrite(f, kCityFile, kCityRecordSize);
    if (r != 0) {
        CloseRecordFile(f);
        return CityFileError(kCityFile, "update open", r);
    }
    const int64_t count = f.RecordCount();
    // In an empty file, number 5 becomes 0; with 4 records, -1 becomes 4 and 2 stays 2.
    int64_t at = count == 0 ? 0 : (recno == -1 ? count : recno);
    std::array<uint8_t, kCityRecordSize> image;
    codec::EncodeCityRecord(city, image.data());
    Status s;
    if (!f.WriteAt(at, image.data()))
        s = CityFileError(kCityFile, "write", f.ioResult());
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = CityFileError(kCityFile, "close", c);
    // Set only on success. A caller that needs the number must take it from here, since it can
    // differ from the one asked for.
    if (s.ok() && writtenAt)
        *writtenAt = static_cast<int32_t>(at);
    return s;
}

Status ConvertCityFile() {
    TRecordFile probe;
    int exists = OpenRecordFileRead(probe, kCityFile, kCityRecordSize);
    CloseRecordFile(probe);
    // Any result but 2 or 3, a successful open included, ends the call with OK and leaves the city
    // file as it is.
    if (exists != 2 && exists != 3)
        return Status::OK();

    TRecordFile old;
    if (OpenRecordFileRead(old, kOldCityFile, kOldCityRecordSize) != 0) {
        CloseRecordFile(old);
        return Status::OK();
    }
    // The old file is read whole before the city file is created. If that read fails, no empty
    // city file is left behind that would make the next call skip the conversion.
    const int64_t n = old.RecordCount();
    std::vector<uint8_t> oldImages(static_cast<size_t>(n) * kOldCityRecordSize);
    bool readOk = n == 0 || old.ReadAt(0, oldImages.data(), static_cast<int>(n));
    // Taken before the close, so that the error tells how the read ended.
    int oldResult = old.ioResult();
    CloseRecordFile(old);
    if (!readOk)
        return CityFileError(kOldCityFile, "read", oldResult);

    TRecordFile f;
    int r = OpenOrCreateRecordFileWrite(f, kCityFile, kCityRecordSize);
    if (r != 0) {
        CloseRecordFile(f);
        return CityFileError(kCityFile, "update open", r);
    }
    Status s;
    // Another station may have converted (or added a city) between the test and the open.
    if (f.RecordCount() == 0) {
        std::vector<uint8_t> images(static_cast<size_t>(n) * kCityRecordSize);
        // Old record i becomes city i, so city numbers stay the same. Each old phone becomes the
        // first of its kind, and the second and third stay as a new TCityRecord has them.
        for (int64_t i = 0; i < n; ++i) {
            TOldCityRecord o = codec::DecodeOldCityRecord(oldImages.data() + i * kOldCityRecordSize);
            TCityRecord c;
            c.CityName = o.CityName;
            c.PolicePhone1 = o.PolicePhone;
            c.FirePhone1 = o.FirePhone;
            c.AmbulancePhone1 = o.AmbulancePhone;
            codec::EncodeCityRecord(c, images.data() + i * kCityRecordSize);
        }
        // With no old cities nothing is written, but the open above has created the file, so the
        // next call finds it and stops at its first test.
        if (n > 0 && !f.WriteAt(0, images.data(), static_cast<int>(n)))
            s = CityFileError(kCityFile, "write", f.ioResult());
    }
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = CityFileError(kCityFile, "close", c);
    return s;
}

} // namespace korv
