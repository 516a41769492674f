// The backup run (every folder, deflate level 9, the logs) beside `zip -9 -r` of the same data folder
// in the same run: first a data folder of many small files, then a large station (its account
// database, written, then reindexed into its indexes, a month of events, sounds and documents). A
// plain program that prints its figures (goal: within 1.5 x zip on the small files):
//   bench_BackupBench [ACCOUNTS [EVENTS [SMALL-FILES]]]      (default: 100000 60000 3000)
#include "admin/backup/BackupRun.h"
#include "platform/Paths.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/Clients.h"
#include "store/events/EventDatabase.h"
#include "store/text/LangueTable.h"
#include "tests/util/BenchDataRoot.h"
#include "tests/util/TempDataRoot.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Writes the encoded records one after another straight into the data file and touches no index,
// so ReindexClients has to run afterwards. Account numbers run from 1 to n, which WriteMonth
// relies on. One buffer is reused for all records, and the loop ends at the first failed write.
bool WriteAccounts(int n) {
    std::FILE* f = std::fopen(korv::platform::DataPath(korv::kClientDataFile).c_str(), "wb");
    if (!f)
        return false;
    std::vector<uint8_t> img(korv::kClientRecordSize);
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        korv::TClientRecord r;
        r.Account = std::to_string(i + 1);
        // The multiplication scatters the names so that they do not follow the order of the
        // accounts: i = 1 gives 7919 and i = 127 gives 5710.
        r.ClientName = "Client " + std::to_string(i * 7919 % 1000003) + " Dupont";
        r.ClientAddress1 = std::to_string(i % 997) + " Main Street";
        r.Partitions[0].PartitionPhone1 = "(514) 555-" + std::to_string(1000 + i % 9000);
        korv::codec::EncodeClientRecord(r, img.data());
        ok = std::fwrite(img.data(), img.size(), 1, f) == 1;
    }
    // fclose comes first so that the file is closed even after a failed write. Its own result
    // counts too, because buffered data may reach the disk only at that point.
    return std::fclose(f) == 0 && ok;
}

// Spreads the events over the current month and stops at the first one that cannot be added. The
// accounts argument must be above zero because it is used as a divisor; main checks this.
bool WriteMonth(int events, int accounts) {
    korv::TDateRec today;
    korv::ReadLocalDate(today);
    for (int i = 0; i < events; ++i) {
        korv::TEventRecord e;
        // Days stay between 1 and 28, so the date exists in every month, February included. For
        // example, i = 3661 falls on day 22 at 01:01:01.
        e.date = {today.year, today.month, static_cast<uint16_t>(1 + i % 28), 0};
        e.time = {static_cast<uint16_t>(i / 3600 % 24), static_cast<uint16_t>(i / 60 % 60),
                  static_cast<uint16_t>(i % 60), 0};
        e.text = "Burglary zone " + std::to_string(i % 16);
        e.priority = static_cast<uint8_t>(i % 10);
        int32_t number = -1;
        // The remainder is taken before 1 is added, so the number lies between 1 and accounts.
        // With 100000 accounts, i = 4000 gives 124000 % 100000 + 1 = 24001.
        if (!korv::AddEvent(e, number, std::to_string(1 + i * 31 % accounts)).ok())
            return false;
    }
    return true;
}

// Files of random bytes (sounds and documents do not compress much).
void WriteNoise(const std::string& folder, const char* stem, const char* extension, int count, size_t size) {
    fs::create_directories(folder);
    // The fixed seed makes every run of the program write the same bytes. The generator carries on
    // from one file to the next, so the files of one call differ from each other.
    std::mt19937 rng(7);
    std::string bytes(size, '\0');
    for (int i = 0; i < count; ++i) {
        for (char& c : bytes)
            c = static_cast<char>(rng());
        std::ofstream(folder + "/" + stem + std::to_string(i) + extension, std::ios::binary) << bytes;
    }
}

// `count` files of 500 to 3,500 bytes of record-like text at the top of the data folder.
void WriteSmallFiles(int count) {
    std::mt19937 rng(11);
    for (int i = 0; i < count; ++i) {
        std::string bytes;
        // The size lies between 500 and 3499 bytes. Whole lines are added until it is reached,
        // then the text is cut back to it, which may leave the last line incomplete.
        const size_t size = 500 + rng() % 3000;
        while (bytes.size() < size)
            bytes += "ACCOUNT " + std::to_string(rng() % 100000) + " ZONE " + std::to_string(rng() % 64) + " " +
                     std::string(1 + rng() % 20, static_cast<char>('A' + rng() % 26)) + "\r\n";
        bytes.resize(size);
        std::ofstream(korv::platform::DataPath("S" + std::to_string(i) + ".DAT"), std::ios::binary) << bytes;
    }
}

// Walks the subfolders too, but counts and sums regular files only. The count restarts from zero
// on each call, and files must point to a valid int.
uint64_t TreeBytes(const std::string& folder, int* files) {
    uint64_t bytes = 0;
    *files = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            bytes += e.file_size();
            ++*files;
        }
    return bytes;
}

// Shared by both runs, but bytes differs in meaning: BackupRun stores the bytes it added from the
// data folder, ZipRun the size of the finished archive. ZipRun leaves files at 0.
struct Timed {
    double seconds = 0;
    bool ok = false;
    int files = 0;
    uint64_t bytes = 0;
};

// One backup run of the data folder into `folder`.
Timed BackupRun(const std::string& folder) {
    korv::backup::TBackupJob job;
    job.backupFolder = folder;
    job.computerName = "BENCH";
    // Started before the run object is built, so its construction is part of the measured time.
    const auto t0 = Clock::now();
    korv::backup::TBackupRun run(job, nullptr);
    const korv::backup::TBackupResult result = run.Run();
    return Timed{SecondsSince(t0), !result.failed, result.filesAdded, result.bytesAdded};
}

// `zip -9 -r -q` of the data folder into `archive`.
Timed ZipRun(const std::string& zip, const std::string& archive) {
    const auto t0 = Clock::now();
    // The time includes starting the zip process and waiting for it to end.
    const int rc = korv::test::RunProgram(zip, {"-9", "-r", "-q", archive, korv::platform::DataFolder()}).exitCode;
    // file_size throws for a file that does not exist, so an archive that was never made is
    // reported as 0 bytes.
    return Timed{SecondsSince(t0), rc == 0, 0, fs::exists(archive) ? fs::file_size(archive) : 0};
}

} // namespace

int main(int argc, char** argv) {
    int accounts = argc > 1 ? std::atoi(argv[1]) : 100000;
    int events = argc > 2 ? std::atoi(argv[2]) : 60000;
    int small = argc > 3 ? std::atoi(argv[3]) : 3000;
    // Events and small files may be 0, and 0 small files skips the first comparison. Accounts must
    // be at least 1.
    if (accounts <= 0 || events < 0 || small < 0 || argc > 4) {
        std::fprintf(stderr, "usage: %s [ACCOUNTS [EVENTS [SMALL-FILES]]]   (default: 100000 60000 3000)\n", argv[0]);
        return 2;
    }
    const std::string root = korv::test::MakeBenchDataRoot("backup", true);
    korv::LoadLangueAng();
    // Looked up before any data is written, so a machine without zip stops early.
    const std::string zip = korv::test::FindOnPath("zip");
    if (zip.empty()) {
        std::printf("zip: not installed (scripts/install-deps)\n");
        return 1;
    }
    // Carries a failure in the small-file part through to the exit code, while the station part
    // still runs.
    bool failed = false;

    if (small > 0) {
        WriteSmallFiles(small);
        int files = 0;
        const uint64_t source = TreeBytes(korv::platform::DataFolder(), &files);
        const Timed b = BackupRun(root + "/backups-small");
        const Timed z = ZipRun(zip, root + "/small-9.zip");
        std::printf("%d small files (%.1f MB): backup run %.2f s (%d files), zip -9 -r %.2f s: %.2f x zip%s%s\n", files,
                    source / 1e6, b.seconds, b.files, z.seconds, b.seconds / z.seconds,
                    b.ok ? "" : " (the run reported a failure)", z.ok ? "" : " (zip failed)");
        // Compares elapsed times: if zip takes 2.00 s, the backup may take up to 3.00 s. A missed
        // goal is only printed and does not change the exit code.
        std::printf("  goal (within 1.5 x): %s\n", b.seconds <= 1.5 * z.seconds ? "met" : "missed");
        failed = failed || !b.ok || !z.ok;
        // Clears the small files from the top of the data folder so that they do not count in the
        // station figures. Subfolders stay.
        for (const auto& e : fs::directory_iterator(korv::platform::DataFolder()))
            if (e.is_regular_file())
                fs::remove(e.path());
    }

    auto t0 = Clock::now();
    // The order matters: the reindex reads the records that WriteAccounts has just written. The
    // first step to fail skips the rest.
    if (!WriteAccounts(accounts) || !korv::ReindexClients().ok() || !WriteMonth(events, accounts)) {
        std::fprintf(stderr, "cannot make the station in %s\n", root.c_str());
        return 1;
    }
    WriteNoise(korv::platform::DataPath("SOUNDS"), "P", "SOUND.WAV", 10, 300 * 1024);
    WriteNoise(korv::platform::DataPath("PDF"), "", ".PDF", 100, 120 * 1024);
    int files = 0;
    // Also serves as the number of bytes zip reads, since ZipRun does not report that itself.
    const uint64_t source = TreeBytes(korv::platform::DataFolder(), &files);
    std::printf("station: %d accounts, %d events this month, %d files, %.1f MB (made in %.1f s)\n", accounts, events,
                files, source / 1e6, SecondsSince(t0));

    const std::string backups = root + "/backups";
    const Timed b = BackupRun(backups);
    int archives = 0;
    const uint64_t written = TreeBytes(backups, &archives);
    std::printf("backup run:  %d files, %.1f MB read, %.1f MB written (archives and logs) in %.2f s: %.1f MB/s%s\n",
                b.files, b.bytes / 1e6, written / 1e6, b.seconds, b.bytes / 1e6 / b.seconds,
                b.ok ? "" : " (the run reported a failure)");
    const Timed z = ZipRun(zip, root + "/zip-9.zip");
    std::printf("zip -9 -r:   %.1f MB read, %.1f MB written in %.2f s: %.1f MB/s%s\n", source / 1e6, z.bytes / 1e6,
                z.seconds, source / 1e6 / z.seconds, z.ok ? "" : " (zip failed)");
    // Compares throughput, so a value above 1 means the backup is faster: 300 MB in 10 s against
    // 15 s gives 1.50. The small-file ratio compares times, where a value above 1 means the backup
    // is slower.
    std::printf("ratio: the backup run at %.2f x the speed of zip -9\n", (b.bytes / b.seconds) / (source / z.seconds));
    return failed || !b.ok || !z.ok ? 1 : 0;
}
