#include "admin/backup/BackupOptions.h"

#include "admin/zip/ZipPaths.h"
#include "store/base/CodePage.h"
#include "store/base/DateTime.h"
#include "store/config/BackupStamp.h"

#include <QStorageInfo>
#include <QString>

#include <algorithm>

namespace korv::backup {

namespace {

// The folder as the configuration keeps it (station bytes); false when it cannot be written in the
// station's code page or does not fit.
bool FolderBytes(const std::string& utf8, std::string* bytes) {
    return EncodeUtf8(utf8, StationCodePage(), bytes) && bytes->size() <= static_cast<size_t>(kBackupFolderCapacity);
}

} // namespace

TBackupPageView LoadBackupPage(const TCompanyConfig& config) {
    TBackupPageView view;
    TBackupPageFields& f = view.fields;
    const std::string folder = StationToUtf8(config.BackupFolder.view());
    if (zip::FolderExists(folder))
        f.folder = folder;
    if (!config.FtpAddress.empty()) {
        f.ftp = true;
        f.ftpAddress = config.FtpAddress.str();
        f.ftpUser = config.FtpUser.str();
        f.ftpPassword = RevealSecret(config.FtpPassword.view());
        f.ftpPort = config.FtpPort.str();
        f.ftpRemoteFolder = config.FtpRemoteFolder.str();
    }
    f.autoBackup = config.AutoBackup == 1;
    f.hour = std::clamp<int>(config.AutoBackupHour, 0, 23);
    f.fullBackup = config.FullBackup == 1;

    TBackupStamp stamp;
    if (ReadBackupStamp(stamp)) {
        TDateRec date;
        TTimeRec time;
        UnpackDateTime(date, time, stamp.When);
        view.lastDate = FormatDateYMD(date);
        view.lastTime = FormatTimeHMS(time);
    }
    return view;
}

bool AcceptChosenFolder(bool chosen, const std::string& folderUtf8) {
    std::string bytes;
    return chosen && !folderUtf8.empty() && FolderBytes(folderUtf8, &bytes);
}

Status SaveBackupPage(const TBackupPageFields& fields, const TLangueTable& texts, TCompanyConfig* config) {
    if (fields.folder.empty() && fields.ftpAddress.empty())
        return Status::Refused(texts.TxtThereIsNoDestination);
    TCompanyConfig c = *config;
    std::string folder;
    if (fields.folderEnabled && !FolderBytes(fields.folder, &folder))
        return Status::InvalidArgument(texts.TxtNothingWasSelectedOr);
    c.BackupFolder = folder;
    if (fields.ftp) {
        std::string password;
        if (!ProtectSecret(fields.ftpPassword, 24, &password))
            return Status::InvalidArgument("The FTP password is too long.");
        c.FtpAddress = fields.ftpAddress;
        c.FtpUser = fields.ftpUser;
        c.FtpPassword = password;
        c.FtpPort = fields.ftpPort;
        c.FtpRemoteFolder = fields.ftpRemoteFolder;
    } else {
        c.FtpAddress.Clear();
        c.FtpUser.Clear();
        c.FtpPassword.Clear();
        c.FtpPort.Clear();
        c.FtpRemoteFolder.Clear();
    }
    if (fields.autoBackup) {
        c.AutoBackup = 1;
        c.AutoBackupHour = static_cast<int16_t>(std::clamp(fields.hour, 0, 23));
    } else {
        c.AutoBackup = 0;
    }
    c.FullBackup = fields.fullBackup ? 1 : 0;
    if (Status s = WriteCompanyConfig(c, kCompanyFile, false /*companyFileOnly*/); !s.ok())
        return s;
    *config = c;
    return Status::OK();
}

TStartCheck CheckBackupStart(const std::string& folderUtf8, int64_t freeBytes) {
    if (!zip::FolderExists(folderUtf8))
        return TStartCheck::NoDestination;
    return freeBytes >= 0 && freeBytes < kLowFreeSpaceBytes ? TStartCheck::AskLowSpace : TStartCheck::Go;
}

int64_t FreeBytesAt(const std::string& folderUtf8) {
    const QStorageInfo storage(QString::fromStdString(folderUtf8));
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

} // namespace korv::backup
