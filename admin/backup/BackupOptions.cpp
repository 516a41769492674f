/*
 * Carries the backup settings between the company configuration and the options page, and checks
 * whether a backup can start. LoadBackupPage turns the record into page fields, and the caller
 * keeps that filled copy beside the edited one. SaveBackupPage reduces both to TBackupValues,
 * checks the fields that differ and merges them into the record as it stands at that moment,
 * reporting conflicts with changes made meanwhile. CheckBackupStart judges a destination by the
 * free space FreeBytesAt measures.
 */
#include "admin/backup/BackupOptions.h"

#include "admin/zip/ZipPaths.h"
#include "store/base/CodePage.h"
#include "store/base/DateTime.h"
#include "store/base/FieldMerge.h"
#include "store/config/BackupStamp.h"
#include "store/config/ConfigUpdate.h"

#include <QStorageInfo>
#include <QString>

#include <algorithm>
#include <vector>

namespace korv::backup {

namespace {

// The folder as the configuration keeps it (station bytes); false when it cannot be written in the
// station's code page or does not fit.
bool FolderBytes(const std::string& utf8, std::string* bytes) {
    // The length is checked after encoding because the field holds station bytes; the same text
    // can take more bytes in UTF-8.
    return EncodeUtf8(utf8, StationCodePage(), bytes) && bytes->size() <= static_cast<size_t>(kBackupFolderCapacity);
}

} // namespace

TBackupPageView LoadBackupPage(const TCompanyConfig& config) {
    TBackupPageView view;
    TBackupPageFields& f = view.fields;
    const std::string folder = StationToUtf8(config.BackupFolder.view());
    // The recorded folder is kept even when it is not found, as on a drive that is not connected.
    // The page then shows an empty folder, and ValuesOf uses storedFolder so that an untouched
    // page does not erase it.
    f.storedFolder = config.BackupFolder.str();
    if (zip::FolderExists(folder))
        f.folder = folder;
    // The record has no FTP switch of its own: an address means FTP is on. Without one the other
    // FTP fields are not loaded.
    if (!config.FtpAddress.empty()) {
        f.ftp = true;
        f.ftpAddress = config.FtpAddress.str();
        f.ftpUser = config.FtpUser.str();
        f.ftpPassword = RevealSecret(config.FtpPassword.view());
        f.ftpPort = config.FtpPort.str();
        f.ftpRemoteFolder = config.FtpRemoteFolder.str();
    }
    // Only the value 1 counts as on, here and in the ValuesOf that reads the record.
    f.autoBackup = config.AutoBackup == 1;
    // Brings a stored hour into the day's range: 30 becomes 23, and -1 becomes 0.
    f.hour = std::clamp<int>(config.AutoBackupHour, 0, 23);
    f.fullBackup = config.FullBackup == 1;

    TBackupStamp stamp;
    // Without a readable stamp the last date and time keep their initial values.
    if (ReadBackupStamp(stamp)) {
        TDateRec date;
        TTimeRec time;
        UnpackDateTime(date, time, stamp.When);
        view.lastDate = FormatDateYMD(date);
        view.lastTime = FormatTimeHMS(time);
    }
    return view;
}

// Says whether the folder dialog's answer can be used: it was not cancelled, is not empty, and can
// be stored in the record.
bool AcceptChosenFolder(bool chosen, const std::string& folderUtf8) {
    std::string bytes;
    return chosen && !folderUtf8.empty() && FolderBytes(folderUtf8, &bytes);
}

namespace {

// What a Save writes, as the page's fields give it: the folder is stored only while its edit is
// enabled, the FTP settings only while the FTP box is ticked.
struct TBackupValues {
    std::string folder; // station bytes
    std::string ftpAddress, ftpUser, ftpPassword, ftpPort, ftpRemoteFolder;
    bool autoBackup = false;
    int hour = 0;
    bool fullBackup = false;
};

// `base` is the page as it was filled: a folder edit left as it was filled stands for the folder
// the record named then, shown or not.
Status ValuesOf(const TBackupPageFields& f, const TBackupPageFields& base, const TLangueTable& texts,
                TBackupValues* v) {
    // The folder counts as untouched when both the text and the enabled state are as filled. If
    // D:\Save was recorded but not found, both texts are empty and D:\Save is kept. A changed
    // folder is encoded, and a newly disabled edit leaves v->folder empty.
    if (f.folderEnabled == base.folderEnabled && f.folder == base.folder)
        v->folder = base.storedFolder;
    else if (f.folderEnabled && !FolderBytes(f.folder, &v->folder))
        return Status::InvalidArgument(texts.TxtNothingWasSelectedOr);
    // With the box unticked the five FTP values stay empty, so switching FTP off clears them from
    // the record.
    if (f.ftp) {
        v->ftpAddress = f.ftpAddress;
        v->ftpUser = f.ftpUser;
        v->ftpPassword = f.ftpPassword;
        v->ftpPort = f.ftpPort;
        v->ftpRemoteFolder = f.ftpRemoteFolder;
    }
    v->autoBackup = f.autoBackup;
    v->hour = std::clamp(f.hour, 0, 23);
    v->fullBackup = f.fullBackup;
    return Status::OK();
}

// Reads the record by the same rules as LoadBackupPage: 1 for on, the hour clamped, the password
// revealed. If the two differed, the merge would see changes nobody made; an hour stored as 30
// must be 23 on both sides.
TBackupValues ValuesOf(const TCompanyConfig& c) {
    TBackupValues v;
    v.folder = c.BackupFolder.str();
    v.ftpAddress = c.FtpAddress.str();
    v.ftpUser = c.FtpUser.str();
    v.ftpPassword = RevealSecret(c.FtpPassword.view());
    v.ftpPort = c.FtpPort.str();
    v.ftpRemoteFolder = c.FtpRemoteFolder.str();
    v.autoBackup = c.AutoBackup == 1;
    v.hour = std::clamp<int>(c.AutoBackupHour, 0, 23);
    v.fullBackup = c.FullBackup == 1;
    return v;
}

using TBackupField = TMergeField<TBackupValues, TCompanyConfig>;

// Describes one text setting for the merge: where its value lies in TBackupValues and how it is
// put into the record. N is deduced from the record's field, so one template serves every
// capacity, and a text too long for its field is reported under the caption.
template <int N>
TBackupField TextField(std::string caption, std::string TBackupValues::*m, ShortString<N> TCompanyConfig::*field) {
    return MemberField<TBackupValues, TCompanyConfig>(
        caption, m, [caption, m, field](const TBackupValues& v, TCompanyConfig* c) {
            return PutText(caption, v.*m, &(c->*field), CurrentLangue()->TxtMoreThanFieldHolds);
        });
}

// A yes/no field as a conflict names it.
std::function<std::string(const TBackupValues&)> OnOff(const TLangueTable& t, bool TBackupValues::*m) {
    // The two words are copied into the function, so it does not depend on the language table
    // after this call.
    return [m, on = t.TxtSwitchedOn, off = t.TxtSwitchedOff](const TBackupValues& v) { return v.*m ? on : off; };
}

// The order of this list matters, because the end of the function picks fields by position: 3 is
// the password, 6 the automatic backup and 8 the full backup. A field inserted before one of them
// shifts those numbers, and the password's `show` would no longer be the one emptied.
std::vector<TBackupField> BackupFields(const TLangueTable& t) {
    std::vector<TBackupField> fields = {
        TextField(t.TxtDestinationFolder.str(), &TBackupValues::folder, &TCompanyConfig::BackupFolder),
        TextField(t.TxtFtpAddress, &TBackupValues::ftpAddress, &TCompanyConfig::FtpAddress),
        TextField(t.TxtFtpUser, &TBackupValues::ftpUser, &TCompanyConfig::FtpUser),
        // Never shown in a message.
        MemberField<TBackupValues, TCompanyConfig>(
            t.TxtFtpPassword, &TBackupValues::ftpPassword,
            [tooLong = t.TxtFtpPasswordTooLong](const TBackupValues& v, TCompanyConfig* c) {
                std::string stored;
                // The protected form is built aside first, so a password that does not fit leaves
                // the record's own in place.
                if (!ProtectSecret(v.ftpPassword, 24, &stored))
                    return Status::InvalidArgument(tooLong);
                c->FtpPassword = stored;
                return Status::OK();
            }),
        TextField(t.TxtFtpPort, &TBackupValues::ftpPort, &TCompanyConfig::FtpPort),
        TextField(t.TxtFtpRemoteFolder, &TBackupValues::ftpRemoteFolder, &TCompanyConfig::FtpRemoteFolder),
        MemberField<TBackupValues, TCompanyConfig>(t.TxtAutomaticBackup, &TBackupValues::autoBackup,
                                                   [](const TBackupValues& v, TCompanyConfig* c) {
                                                       c->AutoBackup = v.autoBackup ? 1 : 0;
                                                       return Status::OK();
                                                   }),
        // The hour is stored only with automatic backups on, as the page enables it.
        MemberField<TBackupValues, TCompanyConfig>(t.TxtStartTime, &TBackupValues::hour,
                                                   [](const TBackupValues& v, TCompanyConfig* c) {
                                                       if (v.autoBackup)
                                                           c->AutoBackupHour = static_cast<int16_t>(v.hour);
                                                       return Status::OK();
                                                   }),
        MemberField<TBackupValues, TCompanyConfig>(t.TxtFullBackup, &TBackupValues::fullBackup,
                                                   [](const TBackupValues& v, TCompanyConfig* c) {
                                                       c->FullBackup = v.fullBackup ? 1 : 0;
                                                       return Status::OK();
                                                   }),
    };
    fields[3].show = {}; // the password is never shown
    fields[6].show = OnOff(t, &TBackupValues::autoBackup);
    fields[8].show = OnOff(t, &TBackupValues::fullBackup);
    return fields;
}

} // namespace

// Merges from three states: `before` is the page as filled, `after` the page as edited, and the
// third is read from the record inside `change`. Comparing the first two tells what the user
// changed; the third tells what was changed elsewhere since the page was filled. `saved` is
// emptied at the start and set only after a successful write.
Status SaveBackupPage(const TBackupPageFields& filled, const TBackupPageFields& edited, const TLangueTable& texts,
                      std::optional<TCompanyConfig>* saved, bool waitIfBusy) {
    saved->reset();
    TBackupValues before, after;
    // The base is what the page read, the stored folder included.
    (void)ValuesOf(filled, filled, texts, &before);
    if (Status s = ValuesOf(edited, filled, texts, &after); !s.ok())
        return s;
    // after.folder is tested as well as the edit, so a kept folder that is not found at present
    // still counts as a destination.
    if (edited.folder.empty() && after.folder.empty() && edited.ftpAddress.empty())
        return Status::Refused(texts.TxtThereIsNoDestination);
    const std::vector<TBackupField> fields = BackupFields(texts);
    // Every check before the file's hold: a refused field writes nothing.
    if (Status s = CheckChangedFields(fields, before, after); !s.ok())
        return s;
    std::vector<TFieldConflict> conflicts;
    auto change = [&](TCompanyConfig* c) {
        conflicts.clear(); // only this reading's
        return MergeChangedFields(fields, before, after, ValuesOf(*c), c, &conflicts);
    };
    TCompanyConfig written;
    if (Status s = UpdateCompanyConfig(change, false /*createWorkingCopy*/, &written, waitIfBusy); !s.ok())
        return s;
    *saved = written;
    // Conflicts are reported after the write, so the caller can get this status together with a
    // filled `saved`, and can show the record as it now stands.
    if (!conflicts.empty())
        return ChangedMeanwhile(texts.TxtChangedMeanwhile, conflicts);
    return Status::OK();
}

// Names the recorded folder when a save keeps it though it is not found now, for the caller to
// mention. The result is in station bytes, and is empty when the folder was changed, FTP is on,
// none is recorded, or it exists.
std::string KeptFolderNotHere(const TBackupPageFields& filled, const TBackupPageFields& edited) {
    const bool kept = edited.folderEnabled == filled.folderEnabled && edited.folder == filled.folder;
    if (!kept || edited.ftp || filled.storedFolder.empty() || zip::FolderExists(StationToUtf8(filled.storedFolder)))
        return {};
    return filled.storedFolder;
}

TStartCheck CheckBackupStart(const std::string& folderUtf8, int64_t freeBytes) {
    if (!zip::FolderExists(folderUtf8))
        return TStartCheck::NoDestination;
    // A negative freeBytes means the space is unknown and does not hold up the start. Exactly
    // kLowFreeSpaceBytes is enough to go without asking.
    return freeBytes >= 0 && freeBytes < kLowFreeSpaceBytes ? TStartCheck::AskLowSpace : TStartCheck::Go;
}

int64_t FreeBytesAt(const std::string& folderUtf8) {
    const QStorageInfo storage(QString::fromStdString(folderUtf8));
    // -1 is the unknown that CheckBackupStart lets through, kept apart from 0, which is a full
    // disk.
    if (!storage.isValid() || !storage.isReady())
        return -1;
    // bytesAvailable is what the current user may still write, which can be less than all the free
    // space on the volume.
    return storage.bytesAvailable();
}

} // namespace korv::backup
