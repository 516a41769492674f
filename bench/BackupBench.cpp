// The backup of a large station: its account database (written, then reindexed into its indexes), a
// month of events, sounds and documents, backed up as the backup run does it (every folder, deflate
// level 9, the logs), beside `zip -9 -r` of the same data folder in the same run. A plain program
// that prints its figures:
//   bench_BackupBench [ACCOUNTS [EVENTS]]      (default: 100000 accounts, 60000 events)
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

bool WriteAccounts(int n) {
    std::FILE* f = std::fopen(korv::platform::DataPath(korv::kClientDataFile).c_str(), "wb");
    if (!f)
        return false;
    std::vector<uint8_t> img(korv::kClientRecordSize);
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        korv::TClientRecord r;
        r.Account = std::to_string(i + 1);
        r.ClientName = "Client " + std::to_string(i * 7919 % 1000003) + " Dupont";
        r.ClientAddress1 = std::to_string(i % 997) + " Main Street";
        r.Partitions[0].PartitionPhone1 = "(514) 555-" + std::to_string(1000 + i % 9000);
        korv::codec::EncodeClientRecord(r, img.data());
        ok = std::fwrite(img.data(), img.size(), 1, f) == 1;
    }
    return std::fclose(f) == 0 && ok;
}

bool WriteMonth(int events, int accounts) {
    korv::TDateRec today;
    korv::ReadLocalDate(today);
    for (int i = 0; i < events; ++i) {
        korv::TEventRecord e;
        e.date = {today.year, today.month, static_cast<uint16_t>(1 + i % 28), 0};
        e.time = {static_cast<uint16_t>(i / 3600 % 24), static_cast<uint16_t>(i / 60 % 60),
                  static_cast<uint16_t>(i % 60), 0};
        e.text = "Burglary zone " + std::to_string(i % 16);
        e.priority = static_cast<uint8_t>(i % 10);
        int32_t number = -1;
        if (!korv::AddEvent(e, number, std::to_string(1 + i * 31 % accounts)).ok())
            return false;
    }
    return true;
}

// Files of random bytes (sounds and documents do not compress much).
void WriteNoise(const std::string& folder, const char* stem, const char* extension, int count, size_t size) {
    fs::create_directories(folder);
    std::mt19937 rng(7);
    std::string bytes(size, '\0');
    for (int i = 0; i < count; ++i) {
        for (char& c : bytes)
            c = static_cast<char>(rng());
        std::ofstream(folder + "/" + stem + std::to_string(i) + extension, std::ios::binary) << bytes;
    }
}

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

} // namespace

int main(int argc, char** argv) {
    int accounts = argc > 1 ? std::atoi(argv[1]) : 100000;
    int events = argc > 2 ? std::atoi(argv[2]) : 60000;
    if (accounts <= 0 || events < 0 || argc > 3) {
        std::fprintf(stderr, "usage: %s [ACCOUNTS [EVENTS]]   (default: 100000 60000)\n", argv[0]);
        return 2;
    }
    const std::string root = korv::test::MakeBenchDataRoot("backup", true);
    korv::LoadLangueAng();
    auto t0 = Clock::now();
    if (!WriteAccounts(accounts) || !korv::ReindexClients().ok() || !WriteMonth(events, accounts)) {
        std::fprintf(stderr, "cannot make the station in %s\n", root.c_str());
        return 1;
    }
    WriteNoise(korv::platform::DataPath("SOUNDS"), "P", "SOUND.WAV", 10, 300 * 1024);
    WriteNoise(korv::platform::DataPath("PDF"), "", ".PDF", 100, 120 * 1024);
    int files = 0;
    const uint64_t source = TreeBytes(korv::platform::DataFolder(), &files);
    std::printf("station: %d accounts, %d events this month, %d files, %.1f MB (made in %.1f s)\n", accounts, events,
                files, source / 1e6, SecondsSince(t0));

    korv::backup::TBackupJob job;
    job.backupFolder = root + "/backups";
    job.computerName = "BENCH";
    t0 = Clock::now();
    korv::backup::TBackupRun run(job, nullptr);
    const korv::backup::TBackupResult result = run.Run();
    const double backupSeconds = SecondsSince(t0);
    int archives = 0;
    const uint64_t written = TreeBytes(job.backupFolder, &archives);
    std::printf("backup run:  %d files, %.1f MB read, %.1f MB written (archives and logs) in %.2f s: %.1f MB/s%s\n",
                result.filesAdded, result.bytesAdded / 1e6, written / 1e6, backupSeconds,
                result.bytesAdded / 1e6 / backupSeconds, result.failed ? " (the run reported a failure)" : "");

    const std::string zip = korv::test::FindOnPath("zip");
    if (zip.empty()) {
        std::printf("zip -9 -r:   not installed (scripts/install-deps)\n");
        return result.failed ? 1 : 0;
    }
    const std::string out = root + "/zip-9.zip";
    t0 = Clock::now();
    // One archive of the whole data folder.
    const int rc = korv::test::RunProgram(zip, {"-9", "-r", "-q", out, korv::platform::DataFolder()}).exitCode;
    const double zipSeconds = SecondsSince(t0);
    std::printf("zip -9 -r:   %.1f MB read, %.1f MB written in %.2f s: %.1f MB/s%s\n", source / 1e6,
                fs::exists(out) ? fs::file_size(out) / 1e6 : 0.0, zipSeconds, source / 1e6 / zipSeconds,
                rc == 0 ? "" : " (zip failed)");
    std::printf("ratio: the backup run at %.2f x the speed of zip -9\n",
                (result.bytesAdded / backupSeconds) / (source / zipSeconds));
    return result.failed || rc != 0 ? 1 : 0;
}
