// The files of the data folder that belong to an account by their name, and how account maintenance
// erases and renames them all or none.
//
//   <ACCOUNT>.FUP, .R0...R10, .Z, .Z0...Z10, .BNC   side files: follow-up, closing delays,
//                                                   deactivations, note (store/accounts/SideFiles.h)
//   <ACCOUNT>.J0...J10                              temporary-schedule markers (ScheduleChanges.h)
//   <ACCOUNT>.TXT, <ACCOUNT>.P0...P9                quote text and its older pieces
//   <ACCOUNT>_1.JPG..._6.JPG                        pictures
//   PDF/<ACCOUNT>.PDF                               the account's document
//
// Names go through the one path builder (upper case). An account becomes part of a name only when it
// passes IsSideFileAccount.
//
// Every file is held (an update open that denies writing to others) before it is erased or renamed,
// so that a station writing it finishes first; the wait for a held file is bounded, and a file that
// stays held, or that the system refuses, makes the whole operation give up before anything changed.
#pragma once

#include "platform/SharedFile.h"
#include "platform/Status.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv {

// How long a file held by another station is waited for before an erase or rename gives up.
inline constexpr int kAccountFileWaitMs = 5000;

// The data-folder names (as the path builder takes them) of every file an account may have; empty
// when the account may not become a file name.
std::vector<std::string> AccountFileNames(std::string_view account);
// The names of the files of one partition: closing delay, deactivation, temporary-schedule marker.
std::vector<std::string> PartitionFileNames(std::string_view account, int partition);
// The same name for another account (or partition): `name` is one that AccountFileNames or
// PartitionFileNames gave for `oldAccount`.
std::string RenamedAccountFile(std::string_view name, std::string_view oldAccount, std::string_view newAccount);

// Files held by this process until erased or released.
class THeldFiles {
public:
    THeldFiles() = default;
    THeldFiles(const THeldFiles&) = delete;
    THeldFiles& operator=(const THeldFiles&) = delete;

    // Holds every file of `names` that exists, waiting at most `waitMs` for each one another station
    // holds. Fails (and holds nothing) at the first that cannot be held, naming it.
    [[nodiscard]] Status HoldExisting(const std::vector<std::string>& names, int waitMs);
    // Erases the held files (still held while they go). The names of those that could not be erased
    // are reported.
    [[nodiscard]] Status EraseAll();
    // Lets the files go without erasing them.
    void Release();
    // Data-folder names of the held files.
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
    std::vector<platform::FileHandle> handles_;
};

// One file renamed by RenameAccountFiles (data-folder names).
struct TFileMove {
    std::string from;
    std::string to;
};

// Renames every existing file of `names` (names of `fromAccount`) to the same name of `toAccount`
// (or, with `map` given, to map(name)), each held while it moves. All or none: at the first failure
// the files moved so far are moved back and the failure is returned. `moved` receives the moves done.
[[nodiscard]] Status MoveAccountFiles(const std::vector<std::string>& names, const std::vector<std::string>& targets,
                                      int waitMs, std::vector<TFileMove>* moved);
// Moves files back (the last first); the names that could not go back are reported.
[[nodiscard]] Status UndoFileMoves(const std::vector<TFileMove>& moved);

} // namespace korv
