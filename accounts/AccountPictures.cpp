#include "accounts/AccountPictures.h"

#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/accounts/SideFiles.h"
#include "store/base/FileAccess.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace korv {

namespace {

bool ValidSlot(int slot) {
    return slot >= 1 && slot <= kPictureCount;
}

// Writes the whole file: created when missing, its old bytes replaced.
Status WriteWhole(const std::string& path, std::string_view bytes) {
    platform::FileHandle h;
    int r = platform::OpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, true /*create*/, &h);
    if (r == platform::kResultOk)
        r = platform::Truncate(h.fd(), 0);
    if (r == platform::kResultOk && !bytes.empty())
        r = platform::WriteAt(h.fd(), 0, bytes.data(), bytes.size());
    // Durable before the operator is told it is stored.
    if (r == platform::kResultOk && ::fsync(h.fd()) != 0)
        return Status::IOError("cannot write " + path + ": " + std::strerror(errno));
    if (r == platform::kResultOk)
        r = h.Close();
    return r == platform::kResultOk ? Status::OK() : IOErrorStatus(path, r);
}

Status Erase(const std::string& path) {
    if (path.empty())
        return Status::InvalidArgument("no file for this account");
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return Status::IOError("cannot delete " + path + ": " + std::strerror(errno));
    return Status::OK();
}

bool Exists(const std::string& path) {
    int64_t size = 0;
    return !path.empty() && platform::StatFile(path, &size) == platform::kResultOk;
}

} // namespace

std::string PicturePath(std::string_view account, int slot) {
    if (!IsSideFileAccount(account) || !ValidSlot(slot))
        return {};
    return platform::DataPath(std::string(account) + "_" + std::to_string(slot) + ".JPG");
}

std::string PdfPath(std::string_view account) {
    if (!IsSideFileAccount(account))
        return {};
    return platform::DataPath("PDF/" + std::string(account) + ".PDF");
}

bool HasPicture(std::string_view account, int slot) {
    return Exists(PicturePath(account, slot));
}

bool HasPdf(std::string_view account) {
    return Exists(PdfPath(account));
}

Status SavePicture(std::string_view account, int slot, std::string_view jpeg) {
    const std::string path = PicturePath(account, slot);
    if (path.empty())
        return Status::InvalidArgument("no picture " + std::to_string(slot) + " for account " + std::string(account));
    return WriteWhole(path, jpeg);
}

Status DeletePicture(std::string_view account, int slot) {
    return Erase(PicturePath(account, slot));
}

Status CheckPickedPdf(const std::string& picked) {
    platform::FileHandle in;
    int64_t size = 0;
    return platform::OpenOutsideFile(picked, kPdfMaxBytes, &in, &size);
}

Status CheckPickedPicture(const std::string& picked) {
    platform::FileHandle in;
    int64_t size = 0;
    return platform::OpenOutsideFile(picked, kPictureMaxBytes, &in, &size);
}

Status ImportPdf(std::string_view account, const std::string& picked) {
    const std::string path = PdfPath(account);
    if (path.empty())
        return Status::InvalidArgument("no document for account " + std::string(account));
    platform::FileHandle in;
    int64_t size = 0;
    if (Status s = platform::OpenOutsideFile(picked, kPdfMaxBytes, &in, &size); !s.ok())
        return s;
    if (platform::MakeFolders(platform::DataPath("PDF")) != platform::kResultOk)
        return Status::IOError("cannot create the folder " + platform::DataPath("PDF"));
    platform::FileHandle out;
    int r = platform::OpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, true /*create*/, &out);
    if (r == platform::kResultOk)
        r = platform::Truncate(out.fd(), 0);
    std::vector<char> block(kPdfCopyBlock);
    int64_t copied = 0;
    while (r == platform::kResultOk) {
        const int64_t n = platform::ReadBlock(in.fd(), block.data(), block.size());
        if (n < 0)
            return Status::IOError("cannot read " + picked + ": " + std::strerror(errno));
        // A file that grows while it is copied is refused as a larger one is.
        if ((copied += n) > kPdfMaxBytes)
            return Status::InvalidArgument(picked + " is larger than " + std::to_string(kPdfMaxBytes) + " bytes");
        if (n == 0)
            break;
        r = platform::WriteAt(out.fd(), copied - n, block.data(), static_cast<size_t>(n));
    }
    // Durable before the operator is told it is stored.
    if (r == platform::kResultOk && !platform::SyncFile(out.fd()))
        return Status::IOError("cannot write " + path + ": " + std::strerror(errno));
    if (r == platform::kResultOk)
        r = out.Close();
    return r == platform::kResultOk ? Status::OK() : IOErrorStatus(path, r);
}

Status RemovePdf(std::string_view account) {
    return Erase(PdfPath(account));
}

} // namespace korv
