#include "accounts/AccountPictures.h"

#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/accounts/SideFiles.h"
#include "store/base/FileAccess.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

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

Status ImportPdf(std::string_view account, const std::string& picked) {
    const std::string path = PdfPath(account);
    if (path.empty())
        return Status::InvalidArgument("no document for account " + std::string(account));
    std::ifstream in(picked, std::ios::binary);
    if (!in)
        return Status::IOError("cannot read " + picked);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return Status::IOError("cannot read " + picked);
    if (platform::MakeFolders(platform::DataPath("PDF")) != platform::kResultOk)
        return Status::IOError("cannot create the folder " + platform::DataPath("PDF"));
    return WriteWhole(path, bytes);
}

Status RemovePdf(std::string_view account) {
    return Erase(PdfPath(account));
}

} // namespace korv
