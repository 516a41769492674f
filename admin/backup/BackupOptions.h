// The backup page's decisions, without widgets (backup_option): what the page shows when it opens,
// the folder chosen with the picker, the save of its settings into the configuration, and the checks
// before a backup started by hand. The page binds its controls to these; texts the operator sees are
// station bytes from the text table, paths are UTF-8 as the file system names them.
#pragma once

#include "platform/Status.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korv::backup {

// The capacity of BackupFolder and of the folder edit.
inline constexpr int kBackupFolderCapacity = 80;
// Below this free space on the destination's file system, a start by hand asks first.
inline constexpr int64_t kLowFreeSpaceBytes = 1'000'000'000;

// BrowseForFolder: the folder dialog behind an interface, so that tests answer it.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Asks for a folder, starting at *path; true and the chosen folder (UTF-8) in *path, false when
    // cancelled. `title` is station bytes.
    virtual bool BrowseForFolder(std::string* path, const std::string& title) = 0;
};

// The page's fields (FormShow fills them, the page's controls change them, Save reads them).
struct TBackupPageFields {
    std::string folder; // UTF-8; shown in Edit_folder
    // The folder the record named when the page read it (station bytes), shown or not: a Save that
    // leaves the folder as shown keeps it, present on this computer or not.
    std::string storedFolder;
    bool folderEnabled = true; // Edit_folder enabled: a Save stores the folder
    bool ftp = false;          // FTP ticked: GroupFTP shown
    // The FTP group, station bytes; the password as typed (stored protected).
    std::string ftpAddress, ftpUser, ftpPassword, ftpPort, ftpRemoteFolder;
    bool autoBackup = false;
    int hour = 0; // 0..23
    bool fullBackup = false;
};

// What the page shows when it opens.
struct TBackupPageView {
    TBackupPageFields fields;
    // The last backup's date and time (yyyy/mm/dd, hh:mm:ss); empty without a readable stamp.
    std::string lastDate, lastTime;
};

// FormShow: the fields from the configuration (the folder shown only when it exists, kept in
// storedFolder either way) and the stamp of LastBkup.dat.
TBackupPageView LoadBackupPage(const TCompanyConfig& config);

// SpeedButton2Click after the picker: true and the folder kept when it was chosen and fits the
// configuration (80 bytes in the station's code page); otherwise false: the edit then shows
// TxtNothingWasSelectedOr and is disabled.
bool AcceptChosenFolder(bool chosen, const std::string& folderUtf8);

// button3Click: the fields the operator changed since the page was filled (`filled` against
// `edited`) are checked, then put into the company record read again under the file's hold and
// written (company file and working copy); every other field keeps what the file holds, so another
// station's save meanwhile (the invoice counter, the company name) is never undone. The folder's
// base is the stored folder the page read: a folder left as shown keeps it (a drive gone or not),
// a folder chosen replaces it. Refused with
// TxtThereIsNoDestination (nothing written) when there is neither a folder nor an FTP address; a
// folder or FTP password that does not fit is refused too. A field that another station changed
// meanwhile as well keeps the other's value and is named in a Refused status, while the operator's
// other changes are written. *saved receives the record as the file holds it when one was written
// (also with that refusal), and stays empty otherwise.
[[nodiscard]] Status SaveBackupPage(const TBackupPageFields& filled, const TBackupPageFields& edited,
                                    const TLangueTable& texts, std::optional<TCompanyConfig>* saved,
                                    bool waitIfBusy = true);

// After a save of `edited` (the page filled as `filled`): the stored folder (station bytes) that the
// save kept, the folder left as shown, although it does not exist on this computer; empty when the
// save stored another folder, or none, or the FTP group stands in for it. The page tells it.
std::string KeptFolderNotHere(const TBackupPageFields& filled, const TBackupPageFields& edited);

enum class TStartCheck {
    NoDestination, // the folder does not exist: TxtThereIsNoDestination
    AskLowSpace,   // less than 1 GB free: TxtDestinationDiskSSpace (Yes/No)
    Go,
};
// Button1Click's checks of the folder text, with the bytes free there (FreeBytesAt; -1 unknown).
TStartCheck CheckBackupStart(const std::string& folderUtf8, int64_t freeBytes);
// Bytes free for this user on the file system of `folderUtf8`; -1 when it cannot be told.
int64_t FreeBytesAt(const std::string& folderUtf8);

} // namespace korv::backup
