// The restore of a backup beside `unzip` of the same archive, in one run on the same disk: a data
// archive of 3,000 files (40 MB), then one of 70,000 small entries. The restore writes the staging,
// syncs it once as a whole, puts the files in place under its mark and cleans the folder; unzip only
// writes. The archives are made by Python's zipfile (zip64 past 65,535 entries). A plain program
// that prints its figures (goal: the restore within 3 x unzip):
//   bench_RestoreBench [FILES MB [ENTRIES]]      (default: 3000 40 70000)
#include "admin/backup/BackupSet.h"
#include "admin/zip/ZipMcpt.h"
#include "restore/Restore.h"
#include "store/text/LangueTable.h"
#include "tests/util/TempDataRoot.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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

struct Figures {
    double restore = 0;
    double unzip = 0;
    bool complete = false;
};

// One case: a backup folder whose Wednesday data archive holds `files` files of `bytes` each.
Figures RunCase(const std::string& work, const std::string& unzipPath, int files, size_t bytes) {
    Figures f;
    const std::string backups = work + "/backups", drive = work + "/drive", unzipped = work + "/unzipped";
    fs::create_directories(backups + "/" + std::string(korv::backup::kSoundsFolder));
    fs::create_directories(backups + "/202605.EVT");
    fs::create_directories(drive);
    const std::string archive = korv::backup::ArchivePath(backups, "Wed");
    if (!MakeArchive(work + "/source", archive, files, bytes)) {
        std::printf("the archive could not be written\n");
        return f;
    }
    fs::remove_all(work + "/source");
    korv::zip::TMiniZip sounds;
    sounds.SetZipArchiveName(korv::backup::ArchivePath(backups + "/Sounds", "Wed"));
    sounds.OpenZipArchive();
    (void)sounds.CloseZipArchive();

    auto t0 = Clock::now();
    const korv::test::RunResult u = korv::test::RunProgram(unzipPath, {"-q", "-o", archive, "-d", unzipped});
    f.unzip = SecondsSince(t0);
    if (u.exitCode != 0) {
        std::printf("unzip failed: %s\n", u.err.c_str());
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
    if (!r.complete)
        std::printf("%s", errors.c_str());
    f.restore = SecondsSince(t0);
    f.complete = r.complete;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 40;
    const int entries = argc > 3 ? std::atoi(argv[3]) : 70000;
    const std::string unzipPath = korv::test::FindOnPath("unzip");
    if (unzipPath.empty()) {
        std::printf("unzip: not installed (scripts/install-deps)\n");
        return 1;
    }
    const struct {
        const char* what;
        int files;
        size_t bytes;
    } cases[] = {
        {"files", files, static_cast<size_t>(megabytes) * 1000000 / static_cast<size_t>(files > 0 ? files : 1)},
        {"entries", entries, 100},
    };
    for (const auto& c : cases) {
        const std::string work = korv::test::MakeTempDir("restorebench");
        const Figures f = RunCase(work, unzipPath, c.files, c.bytes);
        korv::test::RemoveTree(work);
        if (!f.complete) {
            std::printf("%d %s: the restore failed\n", c.files, c.what);
            return 1;
        }
        std::printf("%d %s of %zu bytes (%.1f MB): restore %.2f s, unzip %.2f s: %.1f x unzip\n", c.files, c.what,
                    c.bytes, static_cast<double>(c.files) * static_cast<double>(c.bytes) / 1e6, f.restore, f.unzip,
                    f.restore / f.unzip);
        std::printf("  goal (within 3 x): %s\n", f.restore <= 3 * f.unzip ? "met" : "missed");
    }
    return 0;
}
