// The restore of a backup beside `unzip` of the same archive, in one run on the same disk: data
// archives of 1,000 and 3,000 files (13,333 bytes each: 40 MB for 3,000), then one of 70,000 small
// entries; each first on a quiet disk, then while another program writes to the same disk (a `dd`
// loop, bounded in time, that keeps the disk's cache full of unwritten data). The restore writes the
// staging, syncs its own files, puts them in place under its mark and cleans the folder; unzip
// writes and `sync -f` then makes its file system durable. The archives are made by Python's
// zipfile (zip64 past 65,535 entries). A plain program that prints its figures (goal: the restore
// within 1.3 x unzip + sync -f quiet, 1.6 x beside the writer). Beside the writer it also prints the
// slowest of a few durable writes of one small file made right after the restore: the wait for the
// disk's cache that any write made durable pays there.
// The second goal line allows the restore that one wait:
//   bench_RestoreBench [FILES MB [ENTRIES]]      (default: 3000 40 70000)
#include "admin/backup/BackupSet.h"
#include "admin/zip/ZipMcpt.h"
#include "platform/DurableFile.h"
#include "restore/Restore.h"
#include "store/text/LangueTable.h"
#include "tests/util/TempDataRoot.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Python's zipfile, which writes zip64 when the entries pass 65,535.
constexpr const char* kZipScript = R"(
import os, sys, zipfile
source, archive = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
    for folder, _, names in sorted(os.walk(source)):
        for name in sorted(names):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, source))
)";

// Writes `files` files of `bytes` bytes each under `source` (in folders of 1,000) and zips them as
// `archive`, the names relative to `source`. Record-like bytes, so that deflate has work to do.
bool MakeArchive(const std::string& source, const std::string& archive, int files, size_t bytes) {
    std::mt19937 random(files);
    std::string body(bytes, ' ');
    for (int i = 0; i < files; ++i) {
        const std::string rel = "F" + std::to_string(i / 1000) + ".EVT/FILE" + std::to_string(i) + ".DAT";
        fs::create_directories(fs::path(source + "/" + rel).parent_path());
        for (size_t at = 0; at < body.size(); ++at)
            body[at] = at % 64 < 40 ? static_cast<char>('A' + random() % 26) : static_cast<char>(at % 64);
        std::ofstream(source + "/" + rel, std::ios::binary) << body;
    }
    return korv::test::RunProgram("/usr/bin/python3", {"-c", kZipScript, source, archive}).exitCode == 0;
}

// A program writing to the disk of `folder` meanwhile: dd of 256 MB at a time into one file, again
// and again, for at most two minutes; stopped with its process group.
class Writer {
public:
    explicit Writer(const std::string& folder) {
        const std::string script = "end=$(($(date +%s)+120)); while [ $(date +%s) -lt $end ]; do dd if=/dev/zero of='" +
                                   folder + "/writer.bin' bs=1M count=256 status=none; done";
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        if (posix_spawn(&pid_, "/bin/sh", nullptr, &attr, const_cast<char* const*>(argv), environ) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attr);
        // Let it fill the cache before the timing starts.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        folder_ = folder;
    }
    ~Writer() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        fs::remove(folder_ + "/writer.bin", ec);
    }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    std::string folder_;
};

struct Figures {
    double restore = 0;
    double unzip = 0;
    double oneSync = 0; // the slowest durable write of one small file just after the restore
    bool complete = false;
};

// The slowest of five durable writes of a 1 KB file into `folder`, 50 ms apart.
double SlowestSmallDurableWrite(const std::string& folder) {
    double slowest = 0;
    const std::string path = folder + "/ONESYNC.DAT";
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto t0 = Clock::now();
        if (!korv::platform::WriteFileDurably(path, std::string(1000, 'x')).ok())
            return -1;
        slowest = std::max(slowest, SecondsSince(t0));
    }
    ::unlink(path.c_str());
    return slowest;
}

// unzip, then the restore of the Wednesday data archive of `backups` onto `drive`.
Figures Measure(const std::string& backups, const std::string& drive, const std::string& unzipped,
                const std::string& unzipPath) {
    Figures f;
    const std::string archive = korv::backup::ArchivePath(backups, "Wed");
    auto t0 = Clock::now();
    const korv::test::RunResult u = korv::test::RunProgram(unzipPath, {"-q", "-o", archive, "-d", unzipped});
    // unzip's files made durable as the restore's are: its file system synced.
    const korv::test::RunResult synced = korv::test::RunProgram("/bin/sync", {"-f", unzipped});
    f.unzip = SecondsSince(t0);
    if (u.exitCode != 0 || synced.exitCode != 0) {
        std::printf("unzip or sync failed: %s%s\n", u.err.c_str(), synced.err.c_str());
        return f;
    }

    korv::restore::TRestoreRequest request;
    request.folder = backups;
    request.drive = drive;
    request.date = korv::restore::TBackupDate{{2026, 5, 6, 3}, {10, 0, 0, 0}, "2026-05-06 10:00:00", "backupWed.bk"};
    request.events = korv::restore::EventOption::None;
    t0 = Clock::now();
    std::string errors;
    const korv::restore::TRestoreResult r =
        korv::restore::RunRestore(request, *korv::CurrentLangue(), [&errors](const std::string& line) {
            if (line.rfind("Error", 0) == 0 && errors.size() < 2000)
                errors += line + "\n";
        });
    f.restore = SecondsSince(t0);
    if (!r.complete)
        std::printf("%s", errors.c_str());
    f.complete = r.complete;
    return f;
}

// One case: a backup folder whose Wednesday data archive holds `files` files of `bytes` each,
// restored on a quiet disk and then beside a writer.
bool RunCase(const std::string& work, const std::string& unzipPath, int files, size_t bytes, Figures* quiet,
             Figures* loaded) {
    const std::string backups = work + "/backups", drive = work + "/drive", unzipped = work + "/unzipped";
    fs::create_directories(backups + "/" + std::string(korv::backup::kSoundsFolder));
    fs::create_directories(backups + "/202605.EVT");
    fs::create_directories(drive);
    if (!MakeArchive(work + "/source", korv::backup::ArchivePath(backups, "Wed"), files, bytes)) {
        std::printf("the archive could not be written\n");
        return false;
    }
    fs::remove_all(work + "/source");
    korv::zip::TMiniZip sounds;
    sounds.SetZipArchiveName(korv::backup::ArchivePath(backups + "/Sounds", "Wed"));
    sounds.OpenZipArchive();
    (void)sounds.CloseZipArchive();

    *quiet = Measure(backups, drive, unzipped, unzipPath);
    korv::test::RemoveTree(unzipped);
    korv::test::RemoveTree(drive + "/KORV");
    if (!quiet->complete)
        return false;
    Writer writer(work);
    if (!writer.running()) {
        std::printf("the writer could not be started\n");
        return false;
    }
    *loaded = Measure(backups, drive, unzipped, unzipPath);
    loaded->oneSync = SlowestSmallDurableWrite(drive);
    return loaded->complete;
}

} // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 40;
    const int entries = argc > 3 ? std::atoi(argv[3]) : 70000;
    if (files <= 0 || megabytes <= 0 || entries <= 0 || argc > 4) {
        std::fprintf(stderr, "usage: %s [FILES MB [ENTRIES]]   (default: 3000 40 70000)\n", argv[0]);
        return 2;
    }
    const std::string unzipPath = korv::test::FindOnPath("unzip");
    if (unzipPath.empty()) {
        std::printf("unzip: not installed (scripts/install-deps)\n");
        return 1;
    }
    const size_t fileBytes = static_cast<size_t>(megabytes) * 1000000 / static_cast<size_t>(files);
    const struct {
        const char* what;
        int files;
        size_t bytes;
    } cases[] = {
        {"files", 1000, fileBytes},
        {"files", files, fileBytes},
        {"entries", entries, 100},
    };
    bool met = true, metLessOneSync = true;
    for (const auto& c : cases) {
        const std::string work = korv::test::MakeTempDir("restorebench");
        Figures quiet, loaded;
        const bool ok = RunCase(work, unzipPath, c.files, c.bytes, &quiet, &loaded);
        korv::test::RemoveTree(work);
        if (!ok) {
            std::printf("%d %s: the restore failed\n", c.files, c.what);
            return 1;
        }
        std::printf("%d %s of %zu bytes (%.1f MB): restore %.2f s, unzip + sync -f %.2f s: %.2f x; beside a writer: "
                    "restore %.2f s, unzip + sync -f %.2f s: %.2f x; one small file made durable there: %.3f s\n",
                    c.files, c.what, c.bytes, static_cast<double>(c.files) * static_cast<double>(c.bytes) / 1e6,
                    quiet.restore, quiet.unzip, quiet.restore / quiet.unzip, loaded.restore, loaded.unzip,
                    loaded.restore / loaded.unzip, loaded.oneSync);
        met = met && quiet.restore <= 1.3 * quiet.unzip && loaded.restore <= 1.6 * loaded.unzip;
        metLessOneSync = metLessOneSync && quiet.restore <= 1.3 * quiet.unzip &&
                         loaded.restore - std::max(loaded.oneSync, 0.0) <= 1.6 * loaded.unzip;
    }
    std::printf("goal (within 1.3 x unzip + sync -f quiet, 1.6 x beside a writer): %s\n", met ? "met" : "missed");
    std::printf("goal less the one wait of a durable write beside the writer: %s\n", metLessOneSync ? "met" : "missed");
    return 0;
}
