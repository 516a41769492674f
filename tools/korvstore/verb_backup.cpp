// backup: the backup of the data folder and the zip archives it writes.
//   backup run                      a backup started by hand, as the backup page starts it: the stamp and
//                                   start event, then the run (its log on standard output), the end event
//   backup zip ARCHIVE FILE...      writes ARCHIVE anew with each FILE under its bare name
//   backup list ARCHIVE             one line per entry: size, compressed size, time, name
//   backup extract ARCHIVE FOLDER   extracts every entry under FOLDER (its lines on standard output)
#include "tools/korvstore/Verb.h"

#include "admin/backup/BackupRun.h"
#include "admin/backup/BackupWorker.h"
#include "admin/zip/ZipMcpt.h"
#include "console/PeriodicTasks.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/base/CodePage.h"
#include "store/text/LangueTable.h"

#include <cstdio>

namespace korv::tool {

namespace {

class PrintingObserver final : public backup::BackupObserver {
public:
    void LogLine(const std::string& line) override {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
};

// Runs each started backup on the backup thread and waits for its end, so that the verb's exit
// status tells the run's outcome.
class DriverBackupStarter final : public BackupStarter {
public:
    DriverBackupStarter(const TCompanyConfig& config, bool* failed) : config_(config), failed_(failed) {}
    void StartBackupRun(TPackedDateTime previousBackup) override {
        backup::TBackupJob job;
        job.backupFolder = config_.BackupFolder.str();
        job.fullBackup = config_.FullBackup == 1;
        job.previousBackup = previousBackup;
        job.computerName = platform::ComputerName();
        job.texts = CurrentLangue();
        backup::TBackupResult result;
        worker_.Start(std::move(job), &observer_, [&result](const backup::TBackupResult& r) { result = r; });
        worker_.Wait();
        std::printf("%s (%d file(s), %llu byte(s))\n", StationToUtf8(result.endEvent.text.view()).c_str(),
                    result.filesAdded, static_cast<unsigned long long>(result.bytesAdded));
        std::fflush(stdout);
        *failed_ = result.failed || !result.endEventStored;
    }

private:
    const TCompanyConfig& config_;
    bool* failed_;
    PrintingObserver observer_;
    backup::TBackupWorker worker_;
};

int Run(Args& args) {
    if (!args.empty())
        return UsageError("backup run");
    const TCompanyConfig config = ReadConfigAndSelectTexts();
    // A start without a backup folder is refused before anything is written, in the backup page's words.
    if (config.BackupFolder.empty())
        return Refuse(StationToUtf8(CurrentLangue()->TxtThereIsNoDestination));
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    bool failed = false;
    auto starter = MakeDriverBackupStarter(config, &failed);
    PeriodicTasks tasks([](std::string_view text) {
        std::fprintf(stderr, "korvstore: %.*s\n", static_cast<int>(text.size()), text.data());
    });
    tasks.SetBackupStarter(starter.get());
    if (tasks.StartBackup(config, false /*automatic*/) != TBackupCheck::Started)
        return Refuse("the backup was not started");
    return failed ? 1 : 0;
}

int Zip(Args& args) {
    if (args.size() < 2)
        return UsageError("backup zip ARCHIVE FILE...");
    zip::TMiniZip zip;
    zip.SetZipArchiveName(args[0]);
    int rc = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& file = args[i];
        const std::string name = file.substr(file.rfind('/') + 1);
        if (const int r = zip.AddFile(file, name); r != 0) {
            std::fprintf(stderr, "korvstore: %s: not added (%d)\n", file.c_str(), r);
            rc = 1;
        }
    }
    if (const int r = zip.CloseZipArchive(); r != 0)
        return Refuse(args[0] + ": the archive could not be completed (" + std::to_string(r) + ")");
    return rc;
}

int List(Args& args) {
    if (args.size() != 1)
        return UsageError("backup list ARCHIVE");
    zip::TMiniZip zip;
    zip.SetUnzipArchiveName(args[0]);
    std::vector<zip::TZipEntryInfo> entries;
    if (!zip.ListFiles(&entries))
        return Refuse(args[0] + ": not a readable zip archive");
    for (const zip::TZipEntryInfo& e : entries) {
        const std::string when = platform::FormatIsoLocal(platform::ToLocal(int64_t{e.lastWriteTime} * 1000));
        std::printf("%llu\t%llu\t%s\t%s\n", static_cast<unsigned long long>(e.uncompressedSize),
                    static_cast<unsigned long long>(e.compressedSize), when.c_str(), e.name.c_str());
    }
    return 0;
}

int Extract(Args& args) {
    if (args.size() != 2)
        return UsageError("backup extract ARCHIVE FOLDER");
    zip::TMiniZip zip;
    zip.OnLog = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    // A file that fails half way is not left behind, and an older one of that name stays.
    zip.UzViaTemp = true;
    zip.SetUnzipArchiveName(args[0]);
    if (!zip.ExtractAll(args[1]))
        return Refuse(args[0] + ": not a readable zip archive");
    if (zip.failedEntries() > 0)
        return Refuse(args[0] + ": " + std::to_string(zip.failedEntries()) + " entry(ies) not extracted");
    return 0;
}

} // namespace

std::unique_ptr<BackupStarter> MakeDriverBackupStarter(const TCompanyConfig& config, bool* failed) {
    return std::make_unique<DriverBackupStarter>(config, failed);
}

KORVSTORE_VERB(BackupVerb, "backup",
               "backup run | zip ARCHIVE FILE... | list ARCHIVE | extract ARCHIVE FOLDER   the backup of the data "
               "folder (started by hand) and its zip archives") {
    if (args.empty())
        return UsageError("backup run | zip ARCHIVE FILE... | list ARCHIVE | extract ARCHIVE FOLDER");
    const std::string what = args.front();
    args.erase(args.begin());
    if (what == "run")
        return Run(args);
    if (what == "zip")
        return Zip(args);
    if (what == "list")
        return List(args);
    if (what == "extract")
        return Extract(args);
    return UsageError("backup: unknown " + what);
}

} // namespace korv::tool
