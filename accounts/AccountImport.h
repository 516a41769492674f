// The import of accounts from three text files: client.txt (one line per account), code.txt (one line
// per alarm code) and user.txt (one line per user), fields split by a tab, a comma or a semicolon.
// Only accounts that do not exist yet are created, each with its codes and users in partition 0;
// every line that cannot be taken is written to the import log with its line number and passed over,
// but a client line that begins with the separator (no account number) stops the import there, the
// accounts of the lines before it stored. An empty line of code.txt takes no code's place.
//
// Files: regular files only, of at most kImportFileMaxBytes, read in blocks; a file that holds NUL
// bytes is no text and is not imported. A file that begins with a UTF-8 byte-order mark, or that is
// valid UTF-8 throughout, is read as UTF-8 and stored in the station's code page (characters it lacks
// become "?", logged); any other file is taken as code-page bytes. CR bytes at line ends are removed,
// other control characters are removed from the line (logged). Texts are cut to their field's capacity
// in bytes on a character boundary of the code page. An account number is a decimal integer of at
// most 10 digits: "007" and "7" are one account. A code type is 255, 1, 2, 3, 4 or 5 and its
// priority 0 to 9: a code line with another value is logged with the line and its code not stored.
//
// New accounts are claimed with SaveNewClients (store/accounts/Clients.h), 500 at a time: an account
// that another station or import took meanwhile is a duplicate, and its code and user blocks are freed.
#pragma once

#include "platform/Status.h"
#include "store/config/Session.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korv {

// The separators the sheet offers.
inline constexpr char kImportTab = '\t';
inline constexpr char kImportComma = ',';
inline constexpr char kImportSemicolon = ';';

// The three files, as paths outside the data folder (the operator chose them).
struct TImportFiles {
    std::string clients;
    std::string codes;
    std::string users;
};

struct TImportResult {
    // Not ok when the import did not run to its end: a file could not be read, the log could not be
    // written, an account could not be saved (the accounts before it stay; the log says which), a
    // client line has no account number (kClientEmpty; the accounts of the lines before it stay).
    Status status;
    int created = 0;     // new accounts saved with their codes and users
    int duplicates = 0;  // client lines whose account exists already
    int logged = 0;      // lines written to the log, duplicates included
    int codes = 0;       // codes saved
    int users = 0;       // users saved
    int stoppedAt = 0;   // the client line the import was stopped at (not taken); 0: not stopped
    std::string logPath; // the log that was written
};

// Files larger than this are not imported; lines longer than this are passed over (logged).
inline constexpr int64_t kImportFileMaxBytes = int64_t{128} * 1024 * 1024;
inline constexpr size_t kImportLineMaxBytes = 4096;

// "korvane_import_log.txt" in the station folder.
std::string ImportLogPath();

// The texts of the log and of the sheet.
namespace import_text {
inline constexpr char kSelectAll[] = "Must select all three data files for import.";
inline constexpr char kClientIo[] = "Client data file I/O error";
inline constexpr char kCodeIo[] = "Code data file I/O error";
inline constexpr char kUserIo[] = "User data file I/O error";
inline constexpr char kClientEmpty[] = "Client number cannot be empty.  Please modify the client.txt file.";
} // namespace import_text

// What a long import tells and asks as it goes; either may be left empty.
struct TImportProgress {
    // Each client line read: its number (counted from 1) and the client file's count of lines.
    std::function<void(int line, int lines)> line;
    // Asked before each client line is taken: true stops the import there. The accounts of the lines
    // before it are stored whole, the rest of the file is not read; the log says where it stopped.
    std::function<bool()> stop;
};

// Runs the import. The log is emptied first. The codes and users files may be left empty in `files`
// for none. A stopped import is ok, with `stoppedAt` set.
TImportResult ImportAccounts(const TImportFiles& files, char separator, const Session& session,
                             const TImportProgress& progress = {});

} // namespace korv
