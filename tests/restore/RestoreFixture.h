// A drive with a backup folder for the restore's tests, on a fixed clock (Wednesday 2026-05-06).
#pragma once

#include "admin/backup/BackupRun.h"
#include "admin/zip/ZipMcpt.h"
#include "platform/Paths.h"
#include "store/text/LangueTable.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace korv::restore::test {

namespace fs = std::filesystem;

// Gives each restore test a temporary root with a backup folder path and a drive folder, under a
// fixed computer name and a clock that stands still until a test moves it. Tests write loose files
// with Put or build dated archives with Archive, which stages its entries through Put, then read
// results back with Get and FilesUnder. SetUp must run first, since the paths hang off the root
// made by the base class.
class RestoreFixture : public korv::test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        platform::SetComputerName("WS1");
        At(2026, 5, 6, 2);
        // Only the path is set: the folder appears once Put or Archive creates the parents of what
        // it writes.
        backups_ = root_ + "/backups";
        drive_ = root_ + "/drive";
        fs::create_directories(drive_);
    }
    void TearDown() override {
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }

    // The weekday is worked out from the date, so the two cannot disagree: 2026-05-06 gives 3,
    // Wednesday with Sunday as 0.
    void At(int year, int month, int day, int hour, int minute = 0) {
        const int dow = DayOfWeekOf(year, month, day);
        clock_.Set(platform::LocalDateTime{year, month, day, hour, minute, 0, 0, dow});
    }
    static int DayOfWeekOf(int year, int month, int day) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        // At noon, a daylight-saving shift of an hour cannot move the result to a neighbouring
        // day.
        tm.tm_hour = 12;
        std::mktime(&tm);
        return tm.tm_wday;
    }
    // Seconds since the epoch of a local date-time.
    static std::time_t LocalTime(int year, int month, int day, int hour = 2) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        // Lets mktime decide whether daylight saving applies; 0 would put summer times an hour
        // off.
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }

    // An `mtime` of 0 means the file keeps the time of its writing, so the epoch itself cannot be
    // set.
    static void Put(const std::string& path, const std::string& bytes, std::time_t mtime = 0) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        if (mtime) {
            const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
        }
    }
    static std::string Get(const std::string& path) { return korv::test::ReadFileBytes(path); }

    // An archive at `archive` holding `entries` (name in the archive -> bytes), dated `mtime`.
    void Archive(const std::string& archive, const std::map<std::string, std::string>& entries, std::time_t mtime) {
        const std::string scratch = root_ + "/scratch";
        fs::create_directories(scratch);
        fs::create_directories(fs::path(archive).parent_path());
        zip::TMiniZip zip;
        zip.SetZipArchiveName(archive);
        int n = 0;
        for (const auto& [name, bytes] : entries) {
            // Sources are numbered, so an entry name with slashes needs no folders in scratch; a
            // later call overwrites them.
            const std::string source = scratch + "/" + std::to_string(n++);
            Put(source, bytes);
            ASSERT_EQ(zip.AddFile(source, name), 0) << name;
        }
        ASSERT_EQ(zip.CloseZipArchive(), 0);
        // Dated only after the close, as later writing would replace the time.
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
    }

    // Every regular file under `folder`, relative to it, in order.
    static std::vector<std::string> FilesUnder(const std::string& folder) {
        std::vector<std::string> files;
        // A missing folder gives an empty list, where the iterator would throw.
        if (!fs::exists(folder))
            return files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files.push_back(fs::relative(e.path(), folder).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string backups_, drive_;
};

} // namespace korv::restore::test
