/*
 * Lists the names of the files an account can have, and erases or renames those that exist while
 * holding them against other writers. Erasing takes two steps through THeldFiles: HoldExisting
 * gathers the handles, then EraseAll removes the files. MoveAccountFiles instead holds one file at
 * a time and records each move, so that UndoFileMoves can reverse them after a failure. Names stay
 * relative to the data folder and become paths only where a file is touched.
 */
#include "accounts/AccountFiles.h"

#include "platform/Paths.h"
#include "store/accounts/SideFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace korv {

namespace {

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// The file is held until the handle goes; a missing file gives an invalid handle and OK.
Status HoldFile(const std::string& name, int waitMs, platform::FileHandle* handle) {
    const std::string path = platform::DataPath(name);
    platform::ScopedBusyWaitLimit limit(waitMs);
    const int r =
        platform::OpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, false /*create*/, handle);
    // A missing folder counts like a missing file, so callers must test the handle as well as the
    // status.
    if (r == platform::kResultOk || r == platform::kResultFileNotFound || r == platform::kResultPathNotFound)
        return Status::OK();
    if (platform::IsBusyResult(r))
        return Status::Busy(path + " is in use on another station");
    if (r == platform::kResultAccessDenied)
        return Status::PermissionDenied(path + ": access denied");
    return Status::IOError(path + ": cannot be opened (" + std::to_string(r) + ")");
}

} // namespace

// Gives possible names without looking at the disk: three for each partition and 21 others, so 11
// partitions would make 54.
std::vector<std::string> AccountFileNames(std::string_view account) {
    std::vector<std::string> names;
    if (!IsSideFileAccount(account))
        return names;
    const std::string a(account);
    names.push_back(a + std::string(kFollowUpExtension));
    names.push_back(a + std::string(kClientNoteExtension));
    names.push_back(a + ".Z");
    for (int p = 0; p < kSideFilePartitions; ++p)
        for (const std::string& n : PartitionFileNames(account, p))
            names.push_back(n);
    names.push_back(a + ".TXT");
    for (int i = 0; i <= 9; ++i)
        names.push_back(a + ".P" + std::to_string(i));
    for (int i = 1; i <= 6; ++i)
        names.push_back(a + "_" + std::to_string(i) + ".JPG");
    names.push_back("PDF\\" + a + ".PDF");
    return names;
}

std::vector<std::string> PartitionFileNames(std::string_view account, int partition) {
    std::vector<std::string> names;
    // A partition out of range gives an empty list, just as a refused account does.
    if (!IsSideFileAccount(account) || partition < 0 || partition >= kSideFilePartitions)
        return names;
    const std::string a(account);
    names.push_back(a + ClosingDelayExtension(partition));
    names.push_back(a + DeactivationExtension(partition));
    names.push_back(a + ".J" + std::to_string(partition));
    return names;
}

std::string RenamedAccountFile(std::string_view name, std::string_view oldAccount, std::string_view newAccount) {
    // Finds where the file name starts after a folder. For "PDF\123.PDF" the backslash is at 3, so
    // the account is expected at 4.
    const size_t at = name.rfind('\\') == std::string_view::npos ? 0 : name.rfind('\\') + 1;
    std::string out(name);
    // Only the leading account is replaced: "1.P1" moved from 1 to 25 becomes "25.P1", its ending
    // untouched. A name that does not begin with the old account comes back unchanged.
    if (name.substr(at, oldAccount.size()) == oldAccount)
        out.replace(at, oldAccount.size(), newAccount);
    return out;
}

Status THeldFiles::HoldExisting(const std::vector<std::string>& names, int waitMs) {
    for (const std::string& name : names) {
        platform::FileHandle h;
        // Names add up over several calls, so a failure here also lets go of files held by earlier
        // calls.
        if (Status s = HoldFile(name, waitMs, &h); !s.ok()) {
            Release();
            return s;
        }
        // Name and handle are added together, which keeps both lists in step; a missing file
        // enters neither.
        if (h.valid()) {
            names_.push_back(name);
            handles_.push_back(std::move(h));
        }
    }
    return Status::OK();
}

Status THeldFiles::EraseAll() {
    std::string failed;
    for (size_t i = 0; i < names_.size(); ++i) {
        const std::string path = platform::DataPath(names_[i]);
        // A file already gone counts as erased, and a failure does not stop the loop, so the
        // remaining files are still tried.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            failed += (failed.empty() ? "" : ", ") + path + " (" + ErrnoText(errno) + ")";
    }
    // Let go after a failure too: another attempt has to begin with HoldExisting.
    Release();
    if (!failed.empty())
        return Status::IOError("could not erase " + failed);
    return Status::OK();
}

void THeldFiles::Release() {
    handles_.clear();
    names_.clear();
}

Status MoveAccountFiles(const std::vector<std::string>& names, const std::vector<std::string>& targets, int waitMs,
                        std::vector<TFileMove>* moved) {
    moved->clear();
    Status failure;
    // The lists are paired by index, and names beyond the shorter one are left alone.
    for (size_t i = 0; i < names.size() && i < targets.size(); ++i) {
        platform::FileHandle h;
        failure = HoldFile(names[i], waitMs, &h);
        if (!failure.ok())
            break;
        // A missing file is not recorded as a move, so the undo will not look for it.
        if (!h.valid())
            continue;
        const std::string from = platform::DataPath(names[i]);
        const std::string to = platform::DataPath(targets[i]);
        // Renamed while held: a writer of the old name finishes first, and the descriptor follows
        // the file to its new name.
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            failure = Status::IOError(from + ": cannot be renamed to " + to + " (" + ErrnoText(errno) + ")");
            break;
        }
        moved->push_back({names[i], targets[i]});
    }
    if (failure.ok())
        return failure;
    if (Status undo = UndoFileMoves(*moved); !undo.ok())
        failure = failure.WithMessage(failure.message() + "; " + undo.message());
    // Emptied once the undo was tried, so after a failure the caller has no moves left to reverse.
    moved->clear();
    return failure;
}

Status UndoFileMoves(const std::vector<TFileMove>& moved) {
    std::string failed;
    // The order matters when names overlap. After A to B and then C to A, going backwards frees A
    // before B returns to it; going forwards would overwrite the file that came from C.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        const std::string from = platform::DataPath(it->to);
        const std::string to = platform::DataPath(it->from);
        if (std::rename(from.c_str(), to.c_str()) != 0)
            failed += (failed.empty() ? "" : ", ") + from + " (" + ErrnoText(errno) + ")";
    }
    if (!failed.empty())
        return Status::IOError("could not move back " + failed);
    return Status::OK();
}

} // namespace korv
