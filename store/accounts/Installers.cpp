/*
 * Stores installer records as fixed 150-byte images in which a record's position is its number,
 * and narrows an operator's session to one installer's accounts. Reads and writes pass through the
 * same encode and decode pair, so both must agree on every offset. Each call opens and closes the
 * file itself, and the append picks its number from the count it sees while the file is open for
 * update. The login step must run before any visibility check, because it sets the session's
 * filter and scope that the check reads.
 */
#include "store/accounts/Installers.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/base/FileAccess.h"
#include "store/config/Security.h"

#include <charconv>
#include <string>

namespace korv {

// The terms are the field sizes in file order, and the offsets used below are their running sums:
// 2 + 41 = 43 is the first phone, 43 + 21 = 64 the second. A changed field size must be carried
// into this sum and into both codec functions.
static_assert(kInstallerRecordSize == 2 + 41 + 21 + 21 + 26 + 21 + 9 + 1 + 8);

namespace codec {

void EncodeInstallerRecord(const TInstallerRecord& r, uint8_t* p) {
    PutI16(p + 0, r.InstallerNumber);
    r.InstallerName.Store(p + 2);
    r.InstallerPhone1.Store(p + 43);
    r.InstallerPhone2.Store(p + 64);
    r.Reserved85.Store(p + 85);
    r.InstallerPager.Store(p + 111);
    r.InstallerGroup.Store(p + 132);
    PutU8(p + 141, r.Reserved141);
    for (size_t i = 0; i < r.Reserved142.size(); ++i)
        PutU8(p + 142 + i, r.Reserved142[i]);
}

TInstallerRecord DecodeInstallerRecord(const uint8_t* p) {
    TInstallerRecord r;
    r.InstallerNumber = GetI16(p + 0);
    r.InstallerName.Load(p + 2);
    r.InstallerPhone1.Load(p + 43);
    r.InstallerPhone2.Load(p + 64);
    r.Reserved85.Load(p + 85);
    r.InstallerPager.Load(p + 111);
    r.InstallerGroup.Load(p + 132);
    r.Reserved141 = GetU8(p + 141);
    for (size_t i = 0; i < r.Reserved142.size(); ++i)
        r.Reserved142[i] = GetU8(p + 142 + i);
    return r;
}

} // namespace codec

namespace {

Status InstallerFileError(const char* what, int r) {
    return platform::FileStatus(r, platform::DataPath(kInstallerFile), what);
}

// Writes the record at `at` of the file held for update and closes it.
Status WriteAndClose(TRecordFile& f, int64_t at, const TInstallerRecord& record) {
    std::array<uint8_t, kInstallerRecordSize> image;
    codec::EncodeInstallerRecord(record, image.data());
    Status s;
    if (!f.WriteAt(at, image.data()))
        s = InstallerFileError("write", f.ioResult());
    // The close runs after a failed write too, so the file is never left held; its own error is
    // reported only when the write succeeded, which keeps the first cause.
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = InstallerFileError("close", c);
    return s;
}

// The decimal integer that is the whole of `text` (an optional sign, then digits).
bool ParseDecimal(std::string_view text, long long& value) {
    // from_chars takes a minus sign but no plus, so a leading plus is dropped here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12x" converts to 12 without an error but stops at the x, while a
    // number too large for long long sets the error.
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

void ClearInstaller(TInstallerRecord& installer) {
    installer.InstallerNumber = kNoInstaller;
    installer.InstallerName.Clear();
    installer.InstallerPhone1.Clear();
    installer.InstallerPhone2.Clear();
    installer.Reserved85.Clear();
    installer.InstallerPager.Clear();
    installer.InstallerGroup.Clear();
    installer.Reserved141 = 3;
}

void ReadInstaller(TInstallerRecord& installer) {
    const int16_t number = installer.InstallerNumber;
    if (number == kNoInstaller) {
        ClearInstaller(installer);
        return;
    }
    TRecordFile f;
    std::array<uint8_t, kInstallerRecordSize> image;
    // Stays false for a negative number, a failed open, a number past the end or a failed read, so
    // all four end in the not-found result below. With 10 records, numbers 0 to 9 can be read.
    bool ok = false;
    if (number >= 0 && OpenRecordFileRead(f, kInstallerFile, kInstallerRecordSize) == 0)
        ok = number < f.RecordCount() && f.ReadAt(number, image.data());
    CloseRecordFile(f);
    if (ok) {
        // The number now comes from the file, so an erased record comes back as -1 rather than -2;
        // callers must test for any negative number.
        installer = codec::DecodeInstallerRecord(image.data());
        return;
    }
    ClearInstaller(installer);
    installer.InstallerNumber = kInstallerNotFound;
    installer.InstallerName.Clear();
}

Status WriteInstaller(const TInstallerRecord& installer, bool erase) {
    if (installer.InstallerNumber < 0)
        return Status::InvalidArgument("installer number " + std::to_string(installer.InstallerNumber) +
                                       " is no record of " + platform::DataPath(kInstallerFile));
    TRecordFile f;
    // The create-if-missing open never truncates: an empty file is one this call created.
    int r = OpenOrCreateRecordFileWrite(f, kInstallerFile, kInstallerRecordSize);
    if (r != 0) {
        CloseRecordFile(f);
        return InstallerFileError("update open", r);
    }
    const int64_t at = f.RecordCount() == 0 ? 0 : installer.InstallerNumber;
    // Erasing clears this copy, so the caller's record stays as it was.
    TInstallerRecord record = installer;
    if (erase)
        ClearInstaller(record);
    return WriteAndClose(f, at, record);
}

Status AppendInstaller(const TInstallerRecord& installer, int16_t* number) {
    TRecordFile f;
    int r = OpenOrCreateRecordFileWrite(f, kInstallerFile, kInstallerRecordSize);
    if (r != 0) {
        CloseRecordFile(f);
        return InstallerFileError("update open", r);
    }
    const int64_t at = f.RecordCount();
    // Position 32767 is still accepted and 32768 is refused, which keeps the cast to int16_t below
    // exact.
    if (at > INT16_MAX) {
        CloseRecordFile(f);
        return Status::InvalidArgument(platform::DataPath(kInstallerFile) + " is full: no installer can be added");
    }
    TInstallerRecord record = installer;
    record.InstallerNumber = static_cast<int16_t>(at);
    const Status s = WriteAndClose(f, at, record);
    // The caller's number is set only after both write and close succeeded; on failure it keeps
    // its old value.
    if (s.ok() && number)
        *number = record.InstallerNumber;
    return s;
}

void ApplyInstallerLogin(Session& session) {
    session.groupFilter.clear();
    session.installerLogin = kNoInstaller;

    std::string name = session.op.Name.str();
    const size_t open = name.find('<');
    if (open == std::string::npos || name.find('>') == std::string::npos)
        return;
    // The search starts behind the "<", so "A>B<7" passes the test above but ends here. In
    // "SMITH<12>" open is 5 and close is 8, which leaves the two characters "12".
    const size_t close = name.find('>', open + 1);
    if (close == std::string::npos)
        return;
    long long value = 0;
    if (!ParseDecimal(std::string_view(name).substr(open + 1, close - open - 1), value))
        return;

    TInstallerRecord installer;
    // A number outside 0 to 32767 skips the read and keeps this value, so the login counts as an
    // installer that was not found.
    installer.InstallerNumber = kInstallerNotFound;
    if (value >= 0 && value <= INT16_MAX) {
        installer.InstallerNumber = static_cast<int16_t>(value);
        ReadInstaller(installer);
    }
    // An erased record reads as number -1, which would make the login no installer at all (and
    // so unrestricted): it counts as not found.
    if (installer.InstallerNumber < 0) {
        // Clearing also empties the group, so one left in the record cannot become the filter. It
        // sets the number to -1, so -2 has to be assigned afterwards.
        ClearInstaller(installer);
        installer.InstallerNumber = kInstallerNotFound;
    }
    session.groupFilter = installer.InstallerGroup.str();
    session.installerLogin = installer.InstallerNumber;
    name.erase(open, 5);
    session.op.Name = name;
}

bool AccountVisibleToInstaller(const Session& session, const TGroupSlots& slots) {
    if (!session.IsInstallerLogin())
        return true;
    return !session.groupFilter.empty() && HasGroupSlot(session.groupFilter, slots);
}

} // namespace korv
