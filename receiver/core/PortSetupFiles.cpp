/*
 * Keeps the port setups and the name of the shown port in station files, and turns a setup into
 * serial line settings. Both files are written at a fixed size through WriteStationFile and read
 * through ReadStationFile, while the two public readers judge the content themselves.
 * ReadPortSetups can return an error and still have filled its output with defaults and good
 * setups.
 */
#include "receiver/core/PortSetupFiles.h"

#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "receiver/ReceiverModels.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace korv {

namespace {

Status WriteStationFile(const std::string& path, const void* bytes, size_t size) {
    // Made for the station's users only, as the data folder's (its files hold setups and journals).
    (void)platform::MakeFolders(platform::StationFolder());
    platform::FileHandle h;
    int r = platform::OpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, true, &h);
    if (r == 0)
        r = platform::WriteAt(h.fd(), 0, bytes, size);
    // A longer file left by something else would be read back with its tail.
    if (r == 0)
        r = platform::Truncate(h.fd(), static_cast<int64_t>(size));
    // Closed after a failure too, but the first error is the one reported. A failed close counts,
    // as the data may not have reached the file.
    const int c = h.Close();
    if (r == 0)
        r = c;
    if (r != 0)
        return Status::IOError(path + ": cannot be written (error " + std::to_string(r) + ")");
    return Status::OK();
}

// Reads up to `size` bytes from the start of a station file; *got tells how many came.
Status ReadStationFile(const std::string& path, void* bytes, size_t size, size_t* got) {
    *got = 0;
    platform::FileHandle h;
    int r = platform::OpenShared(path, platform::Access::Read, platform::Share::DenyNone, false, &h);
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound)
        return Status::NotFound(path + ": no such file");
    if (r != 0)
        return Status::IOError(path + ": cannot be opened (error " + std::to_string(r) + ")");
    const int64_t fileSize = platform::FileSize(h.fd());
    if (fileSize < 0)
        return Status::IOError(path + ": cannot be read");
    // A longer file is read only up to `size`. An empty one skips the read and gives OK with *got
    // at 0, which the caller must judge.
    const size_t want = std::min(size, static_cast<size_t>(fileSize));
    if (want > 0 && platform::ReadAt(h.fd(), 0, bytes, want) != 0)
        return Status::IOError(path + ": cannot be read");
    *got = want;
    return Status::OK();
}

} // namespace

Status ReadPortSetups(TPortSetups* setups) {
    // Defaults come first, so that an early return or a skipped record leaves the port with a
    // setup.
    for (auto& s : *setups)
        DefaultPortSetup(s);
    uint8_t buf[kReceiverPortSetupFileSize] = {};
    size_t got = 0;
    const std::string path = platform::StationPath(kPortSetupFileName);
    Status s = ReadStationFile(path, buf, sizeof buf, &got);
    if (!s.ok())
        return s;
    // What cannot be a setup is told (no port would open, and nothing would say why), and the
    // port keeps its default setup. The bytes themselves are not shown.
    std::string damage;
    if (got == 0)
        damage = "it is empty: no port is set up";
    else if (got % kReceiverPortSetupSize != 0)
        damage = "it holds " + std::to_string(got) + " bytes, no whole number of port setups (" +
                 std::to_string(kReceiverPortSetupSize) + " bytes each)";
    // Only whole records are decoded: a file of two and a half gives COM1 and COM2, the other
    // ports keep their defaults, and the damage is still reported.
    for (size_t i = 0; (i + 1) * kReceiverPortSetupSize <= got; ++i) {
        const TReceiverPortSetup setup = DecodePortSetup(buf + i * kReceiverPortSetupSize);
        if (setup.ReceiverModel > kReceiverModelCount) {
            damage += std::string(damage.empty() ? "" : "; ") + "COM" + std::to_string(i + 1) +
                      " has no receiver model (0 to " + std::to_string(kReceiverModelCount) + "), it stays closed";
            continue;
        }
        (*setups)[i] = setup;
    }
    // The good setups are already in *setups here, so this error does not mean that nothing was
    // read.
    if (!damage.empty())
        return Status::Corruption(path + ": damaged: " + damage);
    return Status::OK();
}

Status WritePortSetups(const TPortSetups& setups) {
    uint8_t buf[kReceiverPortSetupFileSize];
    // Records lie in port order, COM1 first, at the offsets ReadPortSetups uses.
    for (size_t i = 0; i < setups.size(); ++i)
        EncodePortSetup(setups[i], buf + i * kReceiverPortSetupSize);
    return WriteStationFile(platform::StationPath(kPortSetupFileName), buf, sizeof buf);
}

Status ReadShownPort(std::string* name) {
    name->clear();
    uint8_t buf[kShownPortCapacity + 1] = {};
    size_t got = 0;
    Status s = ReadStationFile(platform::StationPath(kShownPortFileName), buf, sizeof buf, &got);
    if (!s.ok())
        return s;
    // The length byte alone does not decide: if it says 5 but four bytes came, three characters
    // are taken. For an empty file the last term is 0, where got - 1 would wrap to a huge number.
    const size_t length =
        std::min({static_cast<size_t>(buf[0]), static_cast<size_t>(kShownPortCapacity), got > 0 ? got - 1 : 0});
    name->assign(reinterpret_cast<const char*>(buf + 1), length);
    if (name->empty())
        return Status::NotFound(platform::StationPath(kShownPortFileName) + ": no port kept");
    return Status::OK();
}

Status WriteShownPort(std::string_view name) {
    uint8_t buf[kShownPortCapacity + 1] = {};
    // A name beyond the capacity is cut. The whole buffer is written with zeros behind the name,
    // so nothing of a longer earlier name remains.
    const size_t length = std::min<size_t>(name.size(), kShownPortCapacity);
    buf[0] = static_cast<uint8_t>(length);
    std::memcpy(buf + 1, name.data(), length);
    return WriteStationFile(platform::StationPath(kShownPortFileName), buf, sizeof buf);
}

Status PortLineSettings(const TReceiverPortSetup& setup, platform::SerialSettings* out) {
    *out = platform::SerialSettings{};
    platform::SerialSetupIndexes indexes;
    indexes.baud = setup.BaudIndex;
    indexes.dataBits = setup.DataBitsIndex;
    indexes.stopBits = setup.StopBitsIndex;
    indexes.evenParity = setup.EvenParity;
    Status s = platform::ApplySetupIndexes(indexes, out);
    const TReceiverModel* model = ReceiverModelInfo(setup.ReceiverModel);
    // Done after the setup's indexes are applied, so that the model's fixed data and stop bits
    // override them; a model without an entry keeps the setup's values. The status returned is
    // still that of the indexes.
    if (model && model->SevenDataTwoStop) {
        out->rts = true;
        out->dataBits = 7;
        out->stopBits = platform::StopBits::Two;
    }
    return s;
}

} // namespace korv
