#include "restore/Restore.h"

#include "admin/backup/BackupSet.h"
#include "admin/zip/ZipMcpt.h"
#include "platform/DurableFile.h"
#include "platform/FolderNames.h"
#include "platform/FoldersBelow.h"
#include "platform/KillPoints.h"
#include "platform/MapFile.h"
#include "platform/Paths.h"
#include "store/accounts/ScheduleChanges.h"
#include "store/base/RestoreMark.h"
#include "store/base/WholeFile.h"
#include "store/config/Config.h"
#include "store/events/Periods.h"
#include "store/intake/TestSignals.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace korv::restore {

namespace {

namespace fs = std::filesystem;

bool EndsWithNoCase(std::string_view name, std::string_view end) {
    return name.size() >= end.size() &&
           platform::UpperName(name.substr(name.size() - end.size())) == platform::UpperName(end);
}

// The entries of a folder in name order: regular files or folders (links are not followed).
std::vector<fs::directory_entry> Entries(const std::string& folder, bool folders) {
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto st = it->symlink_status(ec);
        if (!ec && (folders ? fs::is_directory(st) : fs::is_regular_file(st)))
            out.push_back(*it);
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return out;
}

bool LocalStamp(const std::string& path, TDateRec* date, TTimeRec* time) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    struct tm tm {};
    const std::time_t t = st.st_mtime;
    if (!::localtime_r(&t, &tm))
        return false;
    *date = TDateRec{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_mon + 1),
                     static_cast<uint16_t>(tm.tm_mday), static_cast<uint16_t>(tm.tm_wday)};
    *time =
        TTimeRec{static_cast<uint8_t>(tm.tm_hour), static_cast<uint8_t>(tm.tm_min), static_cast<uint8_t>(tm.tm_sec), 0};
    return true;
}

std::string TwoDigits(int n) {
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

std::string Rule() {
    return std::string(kRuleLength, '=');
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// One reading of a folder: the names of its regular files and of its folders, as the folder lists
// them (links are not followed; a name is looked at only when the listing does not tell its kind).
struct TListing {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

TListing ListFolder(const std::string& folder) {
    TListing out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == DT_REG)
            out.files.emplace_back(name);
        else if (type == DT_DIR)
            out.folders.emplace_back(name);
    }
    ::closedir(dir);
    return out;
}

// The regular files under `folder`, relative to it, in order, each folder read once; `folders`, when
// given, receives the folders below it (relative, "" for `folder` itself).
std::vector<std::string> FilesBelow(const std::string& folder, std::vector<std::string>* folders = nullptr) {
    std::vector<std::string> out;
    std::vector<std::string> pending = {""};
    while (!pending.empty()) {
        const std::string rel = std::move(pending.back());
        pending.pop_back();
        TListing listing = ListFolder(rel.empty() ? folder : folder + "/" + rel);
        const std::string prefix = rel.empty() ? rel : rel + "/";
        for (const std::string& name : listing.files)
            out.push_back(prefix + name);
        for (const std::string& name : listing.folders)
            pending.push_back(prefix + name);
        if (folders)
            folders->push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// True when the backup found no file to save in the folder of `archive`: its log of that weekday
// ends with the "no file" line, so there is nothing to restore from there.
bool NothingWasBackedUp(const std::string& archive) {
    if (!EndsWithNoCase(archive, backup::kArchiveExtension))
        return false;
    const std::string logPath =
        archive.substr(0, archive.size() - backup::kArchiveExtension.size()) + std::string(backup::kLogExtension);
    const int fd = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    std::string tail(4096, '\0');
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t from =
            st.st_size > static_cast<off_t>(tail.size()) ? st.st_size - static_cast<off_t>(tail.size()) : 0;
        n = ::pread(fd, tail.data(), tail.size(), from);
    }
    ::close(fd);
    if (n <= 0)
        return false;
    tail.resize(static_cast<size_t>(n));
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r'))
        tail.pop_back();
    const size_t start = tail.rfind('\n');
    const std::string last = start == std::string::npos ? tail : tail.substr(start + 1);
    return last.rfind(backup::kNoFileLineStart, 0) == 0;
}

constexpr const char* kWorkMasks[] = {"*.Z*", "*.R*", "*.Tmp", "*.Lck", "*.Fup", "*.Occ"};
// EVTOVER.STK holds the alarms kept aside from a full stack: left there it would queue them again.
// GUARDCHK.DAT, the last guard-tour check's time, would have the next check look back to the backup.
constexpr const char* kWorkFiles[] = {"100EVT.DAT",   "PENDING.DAT", "EVT.STK",     "EVTOVER.STK",
                                      "CUR_DATE.DAT", "LSORT.DAT",   "GUARDCHK.DAT"};

bool Matches(const char* mask, const std::string& name) {
    return ::fnmatch(mask, name.c_str(), FNM_CASEFOLD) == 0;
}

bool IsWorkInProgress(const std::string& name) {
    for (const char* mask : kWorkMasks)
        if (Matches(mask, name))
            return true;
    // Account pictures are kept.
    if (Matches("*.J*", name) && platform::UpperName(name).find("JPG") == std::string::npos)
        return true;
    for (const char* file : kWorkFiles)
        if (Matches(file, name))
            return true;
    return false;
}

// Deletes `folder`/`name`, or moves it into `aside` when given (a file of that name there already
// is kept and this one deleted); `asideMade` tells that `aside` exists. A file that cannot be set
// aside (no room for the folder) stays where it is: the failure, for the caller to report.
Status RemoveOne(const std::string& folder, const std::string& name, const std::string& aside, bool* asideMade) {
    const std::string path = folder + "/" + name;
    if (!aside.empty() && !Exists(aside + "/" + name)) {
        std::error_code ec;
        if (!*asideMade) {
            fs::create_directories(aside, ec);
            *asideMade = !ec && fs::is_directory(aside);
            if (!*asideMade)
                return Status::IOError(path + " could not be set aside: " + aside + ": " +
                                       (ec ? ec.message() : std::string("a file is in its place")));
        }
        if (::rename(path.c_str(), (aside + "/" + name).c_str()) != 0)
            return Status::IOError(path + " could not be set aside: " + std::strerror(errno));
        return Status::OK();
    }
    ::unlink(path.c_str());
    return Status::OK();
}

// `first` becomes `s` when it is the first failure.
void KeepFirst(Status* first, const Status& s) {
    if (first->ok() && !s.ok())
        *first = s;
}

// Removes from a data folder what describes work in progress on the old installation, and the
// temporary files left in its sub-folders (a month, the sounds) by a run cut short; into `aside`
// when given. Each folder is read once. The first file that could not be set aside (all such stay).
Status RemoveWorkInProgress(const std::string& folder, const std::string& aside) {
    const TListing listing = ListFolder(folder);
    bool asideMade = false;
    Status failed;
    // The temporary files of the restore's own marks (written ahead of their turn) stay.
    const std::string marks = fs::path(platform::DataPathOn("", kRestoreMarkFile)).filename().string() + ".";
    for (const std::string& name : listing.files)
        if (IsWorkInProgress(name) && platform::UpperName(name).rfind(marks, 0) != 0)
            KeepFirst(&failed, RemoveOne(folder, name, aside, &asideMade));
    for (const std::string& sub : listing.folders) {
        if (platform::UpperName(sub) == kStageFolder || platform::UpperName(sub) == kAsideFolder)
            continue;
        const std::string subAside = aside.empty() ? aside : aside + "/" + sub;
        bool subAsideMade = false;
        for (const std::string& name : ListFolder(folder + "/" + sub).files)
            if (Matches("*.Tmp", name))
                KeepFirst(&failed, RemoveOne(folder + "/" + sub, name, subAside, &subAsideMade));
    }
    return failed;
}

// The mark: "clean" or "keep" (whether the data folder is cleaned once all is in place), then the
// staged files, one a line, relative to the data folder, then the folders the restore makes there,
// each line "/" and its path (no file's line starts so), parents first; "/" alone when the restore
// made the data folder itself.
struct TMark {
    bool clean = false;
    bool done = false;     // "done": every file is in place and the folder cleaned; it can still be undone
    bool tidy = false;     // "tidy": the old files are being removed; it can only be finished
    bool madeData = false; // the data folder was made by the restore: an undo removes it last
    std::vector<std::string> files;
    std::vector<std::string> folders; // made by the restore: an undo removes them
};

std::string MarkPath(const std::string& drive) {
    return platform::DataPathOn(drive, kRestoreMarkFile);
}

// The mark's text: its first line, then the staged files and the folders made.
std::string MarkText(const std::string& first, const TMark& mark) {
    std::string text = first + "\n";
    for (const std::string& rel : mark.files)
        text += rel + "\n";
    if (mark.madeData)
        text += "/\n";
    for (const std::string& rel : mark.folders)
        text += "/" + rel + "\n";
    return text;
}

// Past this many staged files, the file system is synced once instead of each file: beside another
// program writing to the drive, each file's sync waits for its data too.
constexpr size_t kFilesSyncedAlone = 256;

// The marks of a restore's run, written ahead and synced with the staging (Commit), so that putting
// each in place in its turn costs a rename and a sync of the folder only. A mark not put in place
// has its temporary file removed with the writer.
struct TPreparedMarks {
    platform::DurableFileWriter list, done, tidy;
};

// `held` takes the mark's file open, to sync it with the staging.
Status PrepareMark(const std::string& drive, const std::string& text, platform::DurableFileWriter* w,
                   platform::HeldFiles* held) {
    Status s = w->Begin(MarkPath(drive));
    if (s.ok())
        s = w->Append(text);
    if (s.ok()) {
        platform::FileHandle open(::fcntl(w->fd(), F_DUPFD_CLOEXEC, 0));
        if (!open.valid())
            return platform::DurableErrno(errno, w->temp(), "sync");
        held->Hold(std::move(open), w->temp());
        s = w->Close();
    }
    return s;
}

// Writes the mark whole and durably, or puts `prepared` (the same text, synced already) in place. A
// kill while it is written leaves its temporary file beside it (RemoveMarkLeftovers).
Status WriteMark(const std::string& drive, const std::string& text, platform::DurableFileWriter* prepared = nullptr) {
    if (prepared) {
        platform::KillPoint("RestoreMarkWriting");
        return prepared->CommitSynced();
    }
    platform::DurableFileWriter w;
    Status s = w.Begin(MarkPath(drive));
    if (s.ok())
        s = w.Append(text);
    platform::KillPoint("RestoreMarkWriting");
    if (s.ok())
        s = w.Commit();
    return s;
}

// Removes the temporary files of marks whose writer was killed ("RESTORE.PART.<pid>-<n>.TMP").
void RemoveMarkLeftovers(const std::string& drive) {
    const std::string data = platform::DataPathOn(drive, "");
    const std::string mark = fs::path(MarkPath(drive)).filename().string() + ".";
    for (const std::string& name : ListFolder(data).files)
        if (name.size() > mark.size() && name.rfind(mark, 0) == 0 && EndsWithNoCase(name, ".TMP"))
            ::unlink((data + "/" + name).c_str());
}

bool ReadMark(const std::string& drive, TMark* mark) {
    std::string text;
    if (platform::ReadWholeFile(MarkPath(drive), &text) != 0)
        return false;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            mark->clean = line == "clean";
            mark->tidy = line == "tidy";
            mark->done = line == "done" || mark->tidy;
            first = false;
        } else if (line == "/") {
            mark->madeData = true;
        } else if (line.size() > 1 && line[0] == '/') {
            mark->folders.push_back(line.substr(1));
        } else if (!line.empty()) {
            mark->files.push_back(line);
        }
    }
    return !first;
}

bool PlaceFiles(const std::string& drive, const TMark& mark, const std::function<void(const std::string&)>& log,
                TPreparedMarks* prepared);

// Puts every staged file of the mark in place (the one it replaces moved aside), cleans the data
// folder when the mark says so, then removes the mark and the restore's folders. Run again after a
// cut, it goes on where it stopped. `prepared`: the run's marks written ahead (none when finishing).
bool PutInPlace(const std::string& drive, const TMark& mark, const std::function<void(const std::string&)>& log,
                TPreparedMarks* prepared = nullptr) {
    const std::string data = platform::DataPathOn(drive, "");
    const std::string stage = platform::DataPathOn(drive, kStageFolder);
    const std::string aside = platform::DataPathOn(drive, kAsideFolder);
    if (!mark.done && !PlaceFiles(drive, mark, log, prepared))
        return false;
    // The old files go only now: the mark first says that there is nothing left to undo, and stays
    // until they are gone.
    if (!mark.tidy) {
        if (const Status s = WriteMark(drive, "tidy\n", prepared ? &prepared->tidy : nullptr); !s.ok()) {
            log("Error: " + s.message());
            return false;
        }
        platform::KillPoint("RestoreTidying");
    }
    std::error_code ec;
    fs::remove_all(stage, ec);
    fs::remove_all(aside, ec);
    RemoveMarkLeftovers(drive);
    if (!fs::remove(MarkPath(drive), ec) && ec) {
        log("Error: " + MarkPath(drive) + " could not be removed (" + ec.message() + ")");
        return false;
    }
    if (const Status s = platform::SyncFolder(data); !s.ok()) {
        log("Error: " + s.message());
        return false;
    }
    return true;
}

std::string Join(const std::string& folder, std::string_view rel) {
    if (folder.empty())
        return std::string(rel);
    return rel.empty() ? folder : folder + "/" + std::string(rel);
}

// True when `name` is in the open folder `dir` (a link counts, it is not followed).
bool ExistsAt(int dir, const std::string& name) {
    struct stat st {};
    return dir >= 0 && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Syncs the folders `rels` of the data folder `data` together; those that are gone are passed over.
bool SyncPlaces(platform::FoldersBelow& tree, const std::set<std::string>& rels,
                const std::function<void(const std::string&)>& log) {
    std::vector<std::string> below;
    for (const std::string& rel : rels) {
        tree.Trim();
        if (tree.Folder(rel, false) >= 0)
            below.push_back(rel);
    }
    if (const Status s = platform::SyncBatch(tree.base(), {}, below); !s.ok()) {
        log("Error: " + s.message());
        return false;
    }
    return true;
}

// The part of PutInPlace up to the mark "done". Every folder is reached from the data folder's
// without following a link (platform/FoldersBelow.h): a link in a folder's place is refused, a link
// in a file's place moved aside as the file would be.
bool PlaceFiles(const std::string& drive, const TMark& mark, const std::function<void(const std::string&)>& log,
                TPreparedMarks* prepared) {
    const std::string data = platform::DataPathOn(drive, "");
    const std::string stage = kStageFolder, aside = kAsideFolder;
    platform::FoldersBelow tree;
    if (const int err = tree.Open(data); err != 0) {
        log("Error: " + tree.Problem("", err));
        return false;
    }
    const auto folder = [&](const std::string& rel, bool make) {
        const int fd = tree.Folder(rel, make);
        if (fd < 0)
            log("Error: " + tree.Problem(rel, errno));
        return fd;
    };
    // The folders whose names changed, synced once the files' new names are all made.
    std::set<std::string> touched = {""};
    // Folders the restore makes: nothing is there to set aside.
    const std::set<std::string> fresh(mark.folders.begin(), mark.folders.end());
    // The names each folder of the data folder holds, read once: a file whose name is not there has
    // nothing to set aside (on a fresh drive, none has).
    std::map<std::string, std::set<std::string>> present;
    const auto holds = [&](const std::string& parent, int dir, const std::string& leaf) {
        auto it = present.find(parent);
        if (it == present.end()) {
            std::vector<std::string> names;
            if (::lseek(dir, 0, SEEK_SET) != 0 || platform::ListFolderNamesAt(dir, &names) != 0)
                return true; // not read: the rename itself looks
            it = present.emplace(parent, std::set<std::string>(names.begin(), names.end())).first;
        }
        return it->second.count(leaf) > 0;
    };
    // A staged folder whose place in the data folder is free goes there whole, with every file it
    // holds: one rename instead of one a file. true: moved whole (now or by a run cut short).
    std::map<std::string, bool> wholes;
    const auto movedWhole = [&](const std::string& rel) {
        for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
            const std::string sub = rel.substr(0, slash);
            auto [it, added] = wholes.emplace(sub, false);
            if (added && fresh.count(sub)) {
                const std::string parent(platform::ParentOf(sub)), leaf(platform::LeafOf(sub));
                const int from = tree.Folder(Join(stage, parent), false);
                const int to = tree.Folder(parent, true);
                if (from >= 0 && to >= 0 && !ExistsAt(to, leaf) && ExistsAt(from, leaf) &&
                    ::renameat(from, leaf.c_str(), to, leaf.c_str()) == 0) {
                    it->second = true;
                    tree.Forget(Join(stage, sub));
                    touched.insert(parent);
                    platform::KillPoint("RestoreFilePlaced");
                }
            }
            if (it->second)
                return true;
        }
        return false;
    };
    for (const std::string& rel : mark.files) {
        tree.Trim();
        if (movedWhole(rel))
            continue;
        const std::string parent(platform::ParentOf(rel)), leaf(platform::LeafOf(rel));
        const int from = tree.Folder(Join(stage, parent), false);
        if (from < 0 && errno != ENOENT) {
            log("Error: " + tree.Problem(Join(stage, parent), errno));
            return false;
        }
        if (!ExistsAt(from, leaf))
            continue; // in place already
        const int to = folder(parent, true);
        if (to < 0)
            return false;
        // The file it replaces goes aside, unless a run cut short put one there already (then the
        // target is the restored file, which the rename below replaces again). A folder the restore
        // made holds no old file.
        int err = 0;
        if (!fresh.count(parent) && holds(parent, to, leaf)) {
            const int old = folder(Join(aside, parent), true);
            if (old < 0)
                return false;
            err = ::renameat2(to, leaf.c_str(), old, leaf.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
            if (err == EINVAL) // a file system without that rename
                err = ExistsAt(to, leaf) && !ExistsAt(old, leaf) && ::renameat(to, leaf.c_str(), old, leaf.c_str()) != 0
                          ? errno
                          : 0;
            if (err == 0)
                touched.insert(Join(aside, parent));
            if (err == ENOENT || err == EEXIST)
                err = 0;
        }
        if (err == 0 && ::renameat(from, leaf.c_str(), to, leaf.c_str()) != 0)
            err = errno;
        if (err != 0) {
            log("Error: " + data + "/" + rel + " could not be put in place (" + std::strerror(err) + ")");
            return false;
        }
        touched.insert(parent);
        platform::KillPoint("RestoreFilePlaced");
    }
    // Together: each folder's sync waits for the disk, not for the one before.
    if (!SyncPlaces(tree, touched, log))
        return false;
    if (mark.clean) {
        TDateRec today;
        TTimeRec now;
        ReadLocalDate(today);
        ReadLocalTime(now);
        // A clean-up that fails (a full drive, a file another program holds) stops here: the caller
        // takes the restore back, or the mark stays for an undo.
        if (const Status s = CleanRestoredDataFolder(data, today, now, data + "/" + aside); !s.ok()) {
            log("Error: the restored data folder could not be cleaned: " + s.message());
            return false;
        }
        // What the clean-up moved aside, from the data folder and its sub-folders, is named in both
        // before the mark says "done".
        std::set<std::string> moved = {""};
        if (Exists(data + "/" + aside)) {
            std::vector<std::string> asideFolders;
            FilesBelow(data + "/" + aside, &asideFolders);
            for (const std::string& rel : asideFolders) {
                moved.insert(Join(aside, rel));
                moved.insert(rel);
            }
        }
        if (!SyncPlaces(tree, moved, log))
            return false;
    }
    platform::KillPoint("RestoreCleaned");
    // The list stays: an undo takes these files out again.
    if (const Status s = WriteMark(drive, MarkText("done", mark), prepared ? &prepared->done : nullptr); !s.ok()) {
        log("Error: " + s.message());
        return false;
    }
    platform::KillPoint("RestoreDone");
    return true;
}

// Removes the data folder of `drive` that a restore made, once nothing of the restore is in it, and
// syncs the drive's folder. One that holds anything else is kept, and said so.
bool RemoveMadeDataFolder(const std::string& drive, const std::function<void(const std::string&)>& log) {
    const std::string data = platform::DataPathOn(drive, "");
    if (::rmdir(data.c_str()) != 0 && errno != ENOENT) {
        log(data + " was made by the restore and is kept: " + std::strerror(errno));
        return true;
    }
    if (const Status s = platform::SyncFolder(fs::path(data).parent_path().string()); !s.ok()) {
        log("Error: " + s.message());
        return false;
    }
    return true;
}

// Takes the restored files of the mark out and puts the old ones back, removes the folders the
// restore made; then removes the mark and the restore's folders. Run again after a cut, it goes on
// where it stopped.
bool TakeBack(const std::string& drive, const TMark& mark, const std::function<void(const std::string&)>& log) {
    const std::string data = platform::DataPathOn(drive, "");
    const std::string stage = kStageFolder, aside = kAsideFolder;
    if (mark.tidy) {
        log("Error: the restore of " + data +
            " was complete and its old files are being removed: it can only be finished");
        return false;
    }
    platform::FoldersBelow tree;
    if (const int err = tree.Open(data); err != 0) {
        log("Error: " + tree.Problem("", err));
        return false;
    }
    std::set<std::string> touched = {""};
    const auto moveBack = [&](const std::string& fromFolder, const std::string& toFolder, const std::string& leaf,
                              bool* moved) {
        *moved = false;
        const int from = tree.Folder(fromFolder, false);
        if (from < 0 && errno == ENOENT)
            return true;
        const int to = from < 0 || !ExistsAt(from, leaf) ? -1 : tree.Folder(toFolder, true);
        if (from < 0 || (ExistsAt(from, leaf) && to < 0)) {
            log("Error: " + tree.Problem(from < 0 ? fromFolder : toFolder, errno));
            return false;
        }
        if (to < 0)
            return true;
        if (::renameat(from, leaf.c_str(), to, leaf.c_str()) != 0) {
            log("Error: " + data + "/" + Join(toFolder, leaf) + " could not be put back (" + std::strerror(errno) +
                ")");
            return false;
        }
        *moved = true;
        touched.insert(fromFolder);
        touched.insert(toFolder);
        return true;
    };
    // A folder the restore made goes back into the staging whole, as it came: nothing to make for it
    // (on a full drive there may be no room for a folder).
    for (const std::string& rel : mark.folders) {
        tree.Trim();
        const std::string parent(platform::ParentOf(rel)), leaf(platform::LeafOf(rel));
        const int from = tree.Folder(parent, false);
        const int to = from < 0 ? -1 : tree.Folder(Join(stage, parent), false);
        if (to >= 0 && ExistsAt(from, leaf) && !ExistsAt(to, leaf) &&
            ::renameat(from, leaf.c_str(), to, leaf.c_str()) == 0) {
            tree.Forget(rel);
            touched.insert(parent);
            touched.insert(Join(stage, parent));
            platform::KillPoint("RestoreTakenBack");
        }
    }
    for (const std::string& rel : mark.files) {
        tree.Trim();
        const std::string parent(platform::ParentOf(rel)), leaf(platform::LeafOf(rel));
        bool moved = false;
        // Back into the staging first: a staged file always means its place holds the old one or none.
        const int staged = tree.Folder(Join(stage, parent), false);
        if (!ExistsAt(staged, leaf) && !moveBack(parent, Join(stage, parent), leaf, &moved))
            return false;
        if (!moveBack(Join(aside, parent), parent, leaf, &moved))
            return false;
        platform::KillPoint("RestoreTakenBack");
    }
    // What the clean-up moved aside.
    if (Exists(data + "/" + aside)) {
        for (const std::string& rel : FilesBelow(data + "/" + aside)) {
            tree.Trim();
            const std::string parent(platform::ParentOf(rel));
            bool moved = false;
            if (!moveBack(Join(aside, parent), parent, std::string(platform::LeafOf(rel)), &moved))
                return false;
        }
    }
    // The folders the restore made, deepest first: they hold nothing of the old folder.
    for (auto it = mark.folders.rbegin(); it != mark.folders.rend(); ++it) {
        tree.Trim();
        const std::string parent(platform::ParentOf(*it)), leaf(platform::LeafOf(*it));
        const int dir = tree.Folder(parent, false);
        tree.Forget(*it);
        touched.erase(*it);
        if (dir >= 0 && ::unlinkat(dir, leaf.c_str(), AT_REMOVEDIR) == 0) {
            touched.insert(parent);
            platform::KillPoint("RestoreFolderRemoved");
        } else if (dir >= 0 && errno != ENOENT) {
            log(data + "/" + *it + " was made by the restore and is kept: " + std::strerror(errno));
        }
    }
    // Every folder a name came back into or left, before the mark goes.
    if (!SyncPlaces(tree, touched, log))
        return false;
    std::error_code ec;
    if (!fs::remove(MarkPath(drive), ec) && ec) {
        log("Error: " + MarkPath(drive) + " could not be removed (" + ec.message() + ")");
        return false;
    }
    (void)platform::SyncFolder(data);
    fs::remove_all(data + "/" + stage, ec);
    fs::remove_all(data + "/" + aside, ec);
    RemoveMarkLeftovers(drive);
    if (mark.madeData)
        return RemoveMadeDataFolder(drive, log);
    return true;
}

// The weekday, the month and the month before of a chosen date.
struct TChosen {
    std::string day; // "Sun" .. "Sat"
    std::string period;
    std::string previous;
};

TChosen Chosen(const TDateRec& date) {
    TChosen c;
    c.day = std::string(backup::WeekdayName(DayOfWeek(date.year, date.month, date.day)));
    c.period = MakePeriodName(date);
    TDateRec before = date;
    before.day = 1;
    if (before.month == 1) {
        before.month = 12;
        --before.year;
    } else {
        --before.month;
    }
    c.previous = MakePeriodName(before);
    return c;
}

class Run {
public:
    Run(const TRestoreRequest& request, const TLangueTable& texts, const std::function<void(const std::string&)>& log)
        : request_(request), texts_(texts), log_(log), data_(platform::DataPathOn(request.drive, "")),
          stage_(platform::DataPathOn(request.drive, kStageFolder)) {}

    TRestoreResult Go() {
        if (Exists(MarkPath(request_.drive))) {
            Fail(MarkPath(request_.drive), "Error: " + RestoreUnfinishedText());
            return result_;
        }
        keepCompany_ = fs::is_regular_file(data_ + "/" + kCompanyFile);
        madeData_ = !Exists(data_);
        std::error_code ec;
        // What a restore cut short before its mark left: the old folder stands, its staging goes.
        fs::remove_all(stage_, ec);
        fs::remove_all(platform::DataPathOn(request_.drive, kAsideFolder), ec);
        RemoveMarkLeftovers(request_.drive);
        // A destination that cannot be written is said with its cause, before any archive is read.
        if (fs::create_directories(stage_, ec); ec || !fs::is_directory(stage_)) {
            Discard();
            Fail(stage_, "Error: " + stage_ + ": the folder cannot be made: " +
                             (ec ? ec.message() : std::string("a file is in its place")) + ": nothing was changed in " +
                             data_);
            return result_;
        }
        // Many staged files are made durable by one sync of their file system, opened before the
        // first is written so that its write-back errors are reported; a few are synced each alone.
        held_.SyncFileSystemPast(stage_, kFilesSyncedAlone);
        Log(std::string(TextOf(texts_.TxtRestoreStarted)));
        const TChosen chosen = Chosen(request_.date->date);
        const std::string& f = request_.folder;
        if (!OneRun(chosen)) {
            Discard();
            return result_;
        }

        const std::string dataArchive = backup::ArchivePath(f, chosen.day);
        if (Exists(dataArchive))
            clean_ = Extract(dataArchive, "");
        else
            Missing(dataArchive);

        const std::string sounds =
            backup::ArchivePath(FindNoCase(f, std::string(backup::kSoundsFolder), true), chosen.day);
        if (Exists(sounds))
            Extract(sounds, std::string(backup::kDataSoundsFolder));
        else
            Missing(sounds);

        const std::string pdf = backup::ArchivePath(FindNoCase(f, std::string(backup::kPdfFolder), true), chosen.day);
        if (Exists(pdf))
            Extract(pdf, std::string(backup::kDataPdfFolder));

        switch (*request_.events) {
        case EventOption::None:
            break;
        case EventOption::CurrentMonth: {
            const std::string month = backup::ArchivePath(FindNoCase(f, chosen.period + ".EVT", true), chosen.day);
            if (Exists(month))
                Extract(month, chosen.period + ".EVT");
            else
                Missing(month);
            // The month before, when the same run wrote it after a month change.
            const std::string before = backup::ArchivePath(FindNoCase(f, chosen.previous + ".EVT", true), chosen.day);
            TDateRec written;
            TTimeRec at;
            if (Exists(before) && LocalStamp(before, &written, &at) && written.month == request_.date->date.month &&
                written.day == request_.date->date.day)
                Extract(before, chosen.previous + ".EVT");
            break;
        }
        case EventOption::AllMonths:
            for (const auto& e : Entries(f, true)) {
                const std::string name = e.path().filename().string();
                if (!EndsWithNoCase(name, ".EVT"))
                    continue;
                const std::string largest = LargestBackupArchive(e.path().string());
                if (!largest.empty())
                    Extract(e.path().string() + "/" + largest, platform::UpperName(name));
            }
            break;
        }

        if (!writeProblem_.empty()) {
            Discard();
            Fail(data_, "Error: " + writeProblem_ + ": the restore stopped; nothing was changed in " + data_);
            return result_;
        }
        if (!Commit())
            return result_;
        Log(std::string(TextOf(texts_.TxtRestoreFinished)));
        Log(Rule());
        return result_;
    }

private:
    // What a run stopped before its mark made goes: the staging, the marks written ahead, and the
    // data folder when this run made it.
    void Discard() {
        std::error_code ec;
        fs::remove_all(stage_, ec);
        RemoveMarkLeftovers(request_.drive);
        if (madeData_)
            ::rmdir(data_.c_str());
    }
    void Log(const std::string& line) {
        if (log_)
            log_(line);
    }
    void Fail(const std::string& what, const std::string& line) {
        Log(line);
        result_.complete = false;
        result_.failed.push_back(what);
    }
    void Missing(const std::string& archive) {
        // A folder the backup found empty (a station without sounds) has a log and no archive.
        if (NothingWasBackedUp(archive)) {
            Log(archive + " doesn't exist: the backup found no file to save there");
            return;
        }
        Fail(archive, "Error: " + archive + " doesn't exist");
    }

    // The archives of the chosen weekday that one backup run writes together (the data, the sounds,
    // the documents, the month and the month before of the same run): each names its run, and a set
    // whose archives name different runs (a backup cut short after some of them) is not restored.
    // Archives that name none (written before runs were named) all agree.
    bool OneRun(const TChosen& chosen) {
        const std::string& f = request_.folder;
        std::vector<std::string> archives = {
            backup::ArchivePath(f, chosen.day),
            backup::ArchivePath(FindNoCase(f, std::string(backup::kSoundsFolder), true), chosen.day),
            backup::ArchivePath(FindNoCase(f, std::string(backup::kPdfFolder), true), chosen.day)};
        if (*request_.events == EventOption::CurrentMonth) {
            archives.push_back(backup::ArchivePath(FindNoCase(f, chosen.period + ".EVT", true), chosen.day));
            const std::string before = backup::ArchivePath(FindNoCase(f, chosen.previous + ".EVT", true), chosen.day);
            TDateRec written;
            TTimeRec at;
            if (Exists(before) && LocalStamp(before, &written, &at) && written.month == request_.date->date.month &&
                written.day == request_.date->date.day)
                archives.push_back(before);
        }
        std::string first, firstRun;
        bool one = true;
        for (const std::string& archive : archives) {
            std::string run;
            zip::TMiniZip zip;
            zip.SetUnzipArchiveName(archive);
            if (!Exists(archive) || NothingWasBackedUp(archive) || !zip.ReadComment(&run))
                continue; // missing, of an earlier run (passed over) or unreadable: told in its turn
            if (first.empty()) {
                first = archive;
                firstRun = run;
            } else if (run != firstRun) {
                Fail(archive, "Error: " + archive + " was written by another backup run than " + first + " (" +
                                  (run.empty() ? std::string("an unnamed run") : run) + ", not " +
                                  (firstRun.empty() ? std::string("an unnamed run") : firstRun) + ")");
                one = false;
            }
        }
        if (!one)
            Fail(data_, "Error: the backup of " + chosen.day + " in " + f +
                            " mixes archives of several runs (one was cut short): nothing was changed in " + data_);
        return one;
    }

    // Extracts `archive` into the staging folder's sub-folder `below` (empty: the data folder itself).
    // True when the archive was read.
    bool Extract(const std::string& archive, const std::string& below) {
        if (!writeProblem_.empty())
            return false; // the run stops at a file that cannot be written
        if (NothingWasBackedUp(archive)) {
            // The run found the folder empty; the archive beside its log is an earlier run's.
            Log(archive + " is not restored: the backup found no file to save there");
            return false;
        }
        const std::string dest = below.empty() ? data_ : platform::DataPathOn(request_.drive, below);
        const std::string staged = below.empty() ? stage_ : stage_ + "/" + platform::UpperName(below);
        Log(Rule());
        Log(std::string(TextOf(texts_.TxtExtractFile)) + archive + " " + std::string(TextOf(texts_.TxtTo2)) + " " +
            dest);
        Log(Rule());

        zip::TMiniZip zip;
        zip.ExtractFileText = std::string(TextOf(texts_.TxtExtractFile));
        zip.UzOverwrite = true;
        // Into the staging, which is new: no reader sees a file there, and the whole staging is
        // synced once before the mark (Commit), not each file.
        zip.UzViaTemp = false;
        // The files of a large archive are made on several threads: most of a small file's time is
        // the making of its inode, which other threads overlap.
        zip.UzThreads = 8;
        // Each file's writing to disk starts as it is written ...
        zip.UzStartWriteback = true;
        // ... and it is kept open to be synced: each file is opened once.
        zip.UzHoldWritten = &held_;
        const std::string company = data_ + "/" + kCompanyFile;
        zip.UzKeep = [&](const std::string& target) { return keepCompany_ && Shown(target) == company; };
        std::set<std::string> written;
        // The log names the places the files take, not the staging.
        zip.OnLog = [&](const std::string& raw) { Log(Shown(raw)); };
        zip.OnFileWritten = [&](const std::string& target) {
            written.insert(Shown(target));
            platform::KillPoint("RestoreFileStaged");
        };
        zip.SetUnzipArchiveName(archive);
        std::vector<zip::TZipEntryInfo> entries;
        const bool read = zip.ExtractAll(staged, &entries);
        if (zip.writeFailures() > 0) {
            // A file that cannot be written (a full drive): nothing of the run goes in place.
            writeProblem_ = Shown(zip.writeProblem());
            return false;
        }
        if (!read) {
            Fail(archive, std::string(TextOf(texts_.TxtErrorOccuredDuringUnzipping)));
            return false;
        }
        for (const auto& e : entries) {
            std::string name = e.name;
            std::replace(name.begin(), name.end(), '\\', '/');
            if (name.empty() || name.back() == '/')
                continue;
            const std::string target = dest + "/" + name;
            if (written.count(target) || (keepCompany_ && target == company))
                continue;
            Fail(target, "Error: " + target + " not restored");
        }
        return true;
    }

    // `line` with the staging folder's path replaced by the data folder's.
    std::string Shown(std::string line) const {
        const std::string from = stage_ + "/", to = data_ + "/";
        for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
            line.replace(at, from.size(), to);
        return line;
    }

    // The staged files go into place under the mark; what cannot be named in it is left out.
    bool Commit() {
        // Deleted in the staging, where nothing is set aside.
        if (clean_)
            (void)RemoveWorkInProgress(stage_, {});
        TMark mark;
        mark.clean = clean_;
        mark.madeData = madeData_;
        std::vector<std::string> folders;
        for (const std::string& rel : FilesBelow(stage_, &folders)) {
            // A name the mark cannot hold, or one of the restore's own files, is not put in place.
            const std::string upper = platform::UpperName(rel);
            if (rel.find('\n') != std::string::npos || rel.find('\r') != std::string::npos ||
                platform::DataPathOn(request_.drive, upper) == MarkPath(request_.drive) ||
                upper.rfind(std::string(kStageFolder) + "/", 0) == 0 ||
                upper.rfind(std::string(kAsideFolder) + "/", 0) == 0) {
                std::error_code ec;
                fs::remove(stage_ + "/" + rel, ec);
                Fail(rel, "Error: " + data_ + "/" + rel + " not restored (a name the restore keeps for itself)");
                continue;
            }
            mark.files.push_back(rel);
        }
        // The folders the restore is to make are named in the mark, for an undo to remove them; a
        // link or a file in a folder's place refuses the restore before anything changes.
        platform::FoldersBelow tree;
        if (const int err = tree.Open(data_); err != 0) {
            Discard();
            Fail(data_, "Error: " + tree.Problem("", err) + ": nothing was changed in " + data_);
            return false;
        }
        for (const std::string& rel : folders) {
            tree.Trim();
            if (rel.empty() || tree.Folder(rel, false) >= 0)
                continue;
            if (errno == ENOENT) {
                mark.folders.push_back(rel);
                continue;
            }
            const std::string problem = tree.Problem(rel, errno);
            Discard();
            Fail(data_ + "/" + rel, "Error: " + problem + ": nothing was changed in " + data_);
            return false;
        }
        std::sort(mark.folders.begin(), mark.folders.end());
        const std::string text = MarkText(clean_ ? "clean" : "keep", mark);
        // The run's marks are written now, to be synced with the staging: each later costs a rename
        // and a sync of the folder only.
        TPreparedMarks marks;
        Status prepared = PrepareMark(request_.drive, text, &marks.list, &held_);
        if (prepared.ok())
            prepared = PrepareMark(request_.drive, MarkText("done", mark), &marks.done, &held_);
        if (prepared.ok())
            prepared = PrepareMark(request_.drive, "tidy\n", &marks.tidy, &held_);
        // Every staged file and folder on disk before the mark lists them: only these, so that what
        // other programs write meanwhile is not waited for. The files were handed over open as they
        // were written, and synced in batches past the limit of open files; the rest are synced now.
        const std::string stageName = std::string(kStageFolder);
        std::vector<std::string> syncFolders;
        for (const std::string& rel : folders)
            syncFolders.push_back(rel.empty() ? stageName : stageName + "/" + rel);
        if (const Status s = prepared.ok() ? held_.SyncAll(data_, syncFolders) : prepared; !s.ok()) {
            Discard();
            Fail(data_, "Error: " + s.message() + ": nothing was changed in " + data_);
            return false;
        }
        // A program may have started on the folder while the archives were read.
        const TFolderUse use = FindFolderUse(request_.drive);
        if (use.InUse()) {
            Discard();
            Fail(data_, InUseText(use, texts_));
            return false;
        }
        if (const Status s = WriteMark(request_.drive, text, &marks.list); !s.ok()) {
            Discard();
            Fail(data_, "Error: " + s.message() + ": nothing was changed in " + data_);
            return false;
        }
        platform::KillPoint("RestoreMarked");
        const auto log = [this](const std::string& line) { Log(line); };
        if (!PlaceFiles(request_.drive, mark, log, &marks)) {
            // Nothing of it stays: the old folder comes back whole, or the mark stays for an undo.
            if (TakeBack(request_.drive, mark, log))
                Fail(data_, "Error: the restored files could not be put in place: nothing was changed in " + data_);
            else
                Fail(data_, "Error: " + RestoreUnfinishedText());
            return false;
        }
        TMark placed = mark;
        placed.done = true;
        if (!PutInPlace(request_.drive, placed, log, &marks)) {
            Fail(data_, "Error: " + RestoreUnfinishedText());
            return false;
        }
        return true;
    }

    const TRestoreRequest& request_;
    const TLangueTable& texts_;
    const std::function<void(const std::string&)>& log_;
    const std::string data_;
    const std::string stage_;
    bool keepCompany_ = false;
    bool clean_ = false;
    bool madeData_ = false;    // the data folder was not there before the run
    std::string writeProblem_; // the first file that could not be staged, and why
    platform::HeldFiles held_; // the staged files, open until they are synced
    TRestoreResult result_;
};

} // namespace

std::string IsoDate(const TDateRec& date) {
    return std::to_string(date.year) + "-" + TwoDigits(date.month) + "-" + TwoDigits(date.day);
}

std::vector<TBackupDate> ListBackupDates(const std::string& folder) {
    std::vector<TBackupDate> out;
    for (const auto& e : Entries(folder, false)) {
        const std::string name = e.path().filename().string();
        if (!EndsWithNoCase(name, backup::kArchiveExtension))
            continue;
        TBackupDate d;
        if (!LocalStamp(e.path().string(), &d.date, &d.time))
            continue;
        d.text = IsoDate(d.date) + " " + FormatTimeHMS(d.time);
        d.file = name;
        out.push_back(std::move(d));
    }
    return out;
}

std::string LargestBackupArchive(const std::string& folder) {
    std::string best;
    std::uintmax_t size = 0;
    for (const auto& e : Entries(folder, false)) {
        const std::string name = e.path().filename().string();
        std::error_code ec;
        const std::uintmax_t s = e.file_size(ec);
        if (ec || !EndsWithNoCase(name, backup::kArchiveExtension))
            continue;
        if (best.empty() || s > size) {
            best = name;
            size = s;
        }
    }
    return best;
}

std::string FindNoCase(const std::string& folder, const std::string& name, bool wantFolder) {
    const std::string upper = platform::UpperName(name);
    for (const auto& e : Entries(folder, wantFolder))
        if (platform::UpperName(e.path().filename().string()) == upper)
            return e.path().string();
    return backup::JoinPath(folder, name);
}

std::string InUseText(const TFolderUse& use, const TLangueTable& texts) {
    const std::string exit = use.by == TFolderUse::By::Receiver
                                 ? std::string(TextOf(texts.TxtPleaseExitFromKvReceiver2))
                                 : std::string(TextOf(texts.TxtPleaseExitFromKorvane2));
    return exit + "\r\n(" + FolderUsers(use) + ")";
}

TRestoreCheck CheckRestore(const TRestoreRequest& request, const TLangueTable& texts) {
    TRestoreCheck check;
    if (request.folder.empty() || request.drive.empty()) {
        check.message = std::string(TextOf(texts.TxtBothSourceFolderAnd));
        return check;
    }
    if (!request.events) {
        check.message = std::string(TextOf(texts.TxtFileTypeOptionMust));
        return check;
    }
    if (!request.date) {
        check.message = std::string(TextOf(texts.TxtLocateBackupFolderAnd));
        return check;
    }
    const TChosen chosen = Chosen(request.date->date);
    std::error_code ec;
    if (!fs::is_directory(FindNoCase(request.folder, chosen.period + ".EVT", true), ec) ||
        !fs::is_directory(FindNoCase(request.folder, std::string(backup::kSoundsFolder), true), ec)) {
        check.message = "invalid backup folder";
        return check;
    }
    const TFolderUse use = FindFolderUse(request.drive);
    if (use.InUse()) {
        check.message = InUseText(use, texts);
        return check;
    }
    if (Exists(MarkPath(request.drive))) {
        check.outcome = TRestoreCheck::Outcome::Unfinished;
        check.message = RestoreCutShortText();
        return check;
    }
    const std::string data = platform::DataPathOn(request.drive, "");
    if (fs::exists(data, ec)) {
        check.outcome = TRestoreCheck::Outcome::Confirm;
        check.message = std::string(TextOf(texts.TxtRewrite)) + data + "/" + std::string(TextOf(texts.TxtFolder)) +
                        ".  " + std::string(TextOf(texts.TxtContinue));
        return check;
    }
    check.outcome = TRestoreCheck::Outcome::Ready;
    return check;
}

TRestoreResult RunRestore(const TRestoreRequest& request, const TLangueTable& texts,
                          const std::function<void(const std::string&)>& log) {
    if (request.folder.empty() || request.drive.empty() || !request.date || !request.events)
        return TRestoreResult{false, {}}; // not a checked request: nothing is done
    platform::InitDataRoot(request.drive);
    return Run(request, texts, log).Go();
}

Status RemoveFiles(const std::string& folder, const std::string& mask, const std::string& except,
                   const std::string& aside) {
    bool asideMade = false;
    Status failed;
    for (const std::string& name : ListFolder(folder).files) {
        if (!Matches(mask.c_str(), name))
            continue;
        if (!except.empty() && platform::UpperName(name).find(except) != std::string::npos)
            continue;
        KeepFirst(&failed, RemoveOne(folder, name, aside, &asideMade));
    }
    return failed;
}

Status CleanRestoredDataFolder(const std::string& dataFolder, const TDateRec& today, const TTimeRec& now,
                               const std::string& aside) {
    // Lock tables, follow-ups, schedule-expiry and other markers, armed states, temporary files, the
    // stacks, the pending box, the last events, the date and sort files.
    Status failed = RemoveWorkInProgress(dataFolder, aside);
    const TCompanyConfig config;
    Status schedules;
    ApplyExpiredSchedules(today, config, &schedules);
    KeepFirst(&failed, schedules);
    ApplyGroupSchedulePeriods(today, "", config, &schedules);
    KeepFirst(&failed, schedules);
    const TPackedDateTime stamp = PackDateTime(today, now);
    const int32_t count = CountAutoTests();
    for (int32_t i = 0; i < count; ++i) {
        const Status s = UpdateAutoTest(i, [&](TAutoTestRecord& r) { r.LastTest = stamp; });
        if (!s.ok()) {
            KeepFirst(&failed, s);
            break;
        }
    }
    return failed;
}

namespace {

// Reads the mark of `drive` and settles the restore it tells of (`what`: "finish" or "undo").
TRestoreResult Settle(const std::string& drive, const std::string& what,
                      const std::function<bool(const TMark&)>& settle,
                      const std::function<void(const std::string&)>& log) {
    platform::InitDataRoot(drive);
    TMark mark;
    if (!ReadMark(drive, &mark)) {
        if (!Exists(MarkPath(drive))) {
            // What a restore cut short before its mark left: the old folder stands.
            std::error_code ec;
            fs::remove_all(platform::DataPathOn(drive, kStageFolder), ec);
            fs::remove_all(platform::DataPathOn(drive, kAsideFolder), ec);
            RemoveMarkLeftovers(drive);
        }
        log("Error: no restore to " + what + " in " + platform::DataPathOn(drive, ""));
        return TRestoreResult{false, {MarkPath(drive)}};
    }
    if (!settle(mark))
        return TRestoreResult{false, {MarkPath(drive)}};
    return TRestoreResult{};
}

} // namespace

TRestoreResult FinishRestore(const std::string& drive, const TLangueTable& texts,
                             const std::function<void(const std::string&)>& log) {
    return Settle(
        drive, "finish",
        [&](const TMark& mark) {
            if (!PutInPlace(drive, mark, log))
                return false;
            log(std::string(TextOf(texts.TxtRestoreFinished)));
            log(Rule());
            return true;
        },
        log);
}

TRestoreResult UndoRestore(const std::string& drive, const std::function<void(const std::string&)>& log) {
    return Settle(
        drive, "undo",
        [&](const TMark& mark) {
            if (!TakeBack(drive, mark, log))
                return false;
            log("The restore was undone: " + platform::DataPathOn(drive, "") + " is as it was before it.");
            return true;
        },
        log);
}

} // namespace korv::restore
