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
    std::error_code ec;
    std::filesystem::create_directories(platform::StationFolder(), ec);
    platform::FileHandle h;
    int r = platform::OpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, true, &h);
    if (r == 0)
        r = platform::WriteAt(h.fd(), 0, bytes, size);
    // A longer file left by something else would be read back with its tail.
    if (r == 0)
        r = platform::Truncate(h.fd(), static_cast<int64_t>(size));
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
    const size_t want = std::min(size, static_cast<size_t>(fileSize));
    if (want > 0 && platform::ReadAt(h.fd(), 0, bytes, want) != 0)
        return Status::IOError(path + ": cannot be read");
    *got = want;
    return Status::OK();
}

} // namespace

Status ReadPortSetups(TPortSetups* setups) {
    for (auto& s : *setups)
        DefaultPortSetup(s);
    uint8_t buf[kReceiverPortSetupFileSize] = {};
    size_t got = 0;
    Status s = ReadStationFile(platform::StationPath(kPortSetupFileName), buf, sizeof buf, &got);
    if (!s.ok())
        return s;
    for (size_t i = 0; (i + 1) * kReceiverPortSetupSize <= got; ++i)
        (*setups)[i] = DecodePortSetup(buf + i * kReceiverPortSetupSize);
    return Status::OK();
}

Status WritePortSetups(const TPortSetups& setups) {
    uint8_t buf[kReceiverPortSetupFileSize];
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
    const size_t length =
        std::min({static_cast<size_t>(buf[0]), static_cast<size_t>(kShownPortCapacity), got > 0 ? got - 1 : 0});
    name->assign(reinterpret_cast<const char*>(buf + 1), length);
    if (name->empty())
        return Status::NotFound(platform::StationPath(kShownPortFileName) + ": no port kept");
    return Status::OK();
}

Status WriteShownPort(std::string_view name) {
    uint8_t buf[kShownPortCapacity + 1] = {};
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
    if (model && model->SevenDataTwoStop) {
        out->rts = true;
        out->dataBits = 7;
        out->stopBits = platform::StopBits::Two;
    }
    return s;
}

} // namespace korv
