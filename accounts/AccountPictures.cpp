/*
 * Keeps an account's numbered pictures and its one PDF as files under the data folder, with names
 * built from the account number. The path functions are the gate: an unacceptable account or slot
 * gives an empty path, which the other functions turn into "absent" or an error before touching
 * the disk. No state is kept between calls, so presence is asked of the disk each time.
 */
#include "accounts/AccountPictures.h"

#include "platform/DurableFile.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/accounts/SideFiles.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace korv {

namespace {

bool ValidSlot(int slot) {
    return slot >= 1 && slot <= kPictureCount;
}

// A file that is already gone counts as deleted, so repeating a delete succeeds; an empty path is
// an error.
Status Erase(const std::string& path) {
    if (path.empty())
        return Status::InvalidArgument("no file for this account");
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return Status::IOError("cannot delete " + path + ": " + std::strerror(errno));
    return Status::OK();
}

// Any failed stat reads as absent, not just a missing file.
bool Exists(const std::string& path) {
    int64_t size = 0;
    return !path.empty() && platform::StatFile(path, &size) == platform::kResultOk;
}

} // namespace

// Account 1234 with slot 2 gives 1234_2.JPG. The account is checked first because its text becomes
// part of a file name.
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
    // Written aside and renamed into place: a save cut short leaves the old picture.
    return platform::WriteFileDurably(path, jpeg);
}

Status DeletePicture(std::string_view account, int slot) {
    return Erase(PicturePath(account, slot));
}

// Nothing is copied or kept. ImportPdf opens the file again under the same limit, since it can
// change between the two calls.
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
    // Must be asked before MakeFolders, after which the folder exists either way and a new one
    // could not be told apart.
    const bool folderThere = ::access(platform::DataPath("PDF").c_str(), F_OK) == 0;
    if (platform::MakeFolders(platform::DataPath("PDF")) != platform::kResultOk)
        return Status::IOError("cannot create the folder " + platform::DataPath("PDF"));
    // A folder made now: its name durable too before the document is said to be stored.
    if (!folderThere)
        if (Status s = platform::SyncFolder(platform::DataFolder()); !s.ok())
            return s;
    // Written aside and renamed into place: a copy cut short leaves the old document.
    platform::DurableFileWriter out;
    if (Status s = out.Begin(path); !s.ok())
        return s;
    std::vector<char> block(kPdfCopyBlock);
    // Counts the bytes really read, as the size reported at opening may be outdated. Exactly
    // kPdfMaxBytes still passes.
    int64_t copied = 0;
    for (;;) {
        const int64_t n = platform::ReadBlock(in.fd(), block.data(), block.size());
        if (n < 0)
            return Status::IOError("cannot read " + picked + ": " + std::strerror(errno));
        // A file that grows while it is copied is refused as a larger one is.
        if ((copied += n) > kPdfMaxBytes)
            return Status::InvalidArgument(picked + " is larger than " + std::to_string(kPdfMaxBytes) + " bytes");
        if (n == 0)
            break;
        if (Status s = out.Append(std::string_view(block.data(), static_cast<size_t>(n))); !s.ok())
            return s;
    }
    // The old document is replaced only here; each earlier return leaves without committing.
    return out.Commit();
}

// Removes the document only; the PDF folder stays.
Status RemovePdf(std::string_view account) {
    return Erase(PdfPath(account));
}

} // namespace korv
