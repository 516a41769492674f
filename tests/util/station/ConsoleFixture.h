// A data folder on a fixed clock for the console's logic: the English texts, the default
// configuration in an intake context as a program holds it, nobody logged in (session_), this
// process as workstation "WS1". Wednesday 2026-05-06 09:00 unless moved.
#pragma once

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/Intake.h"
#include "tests/util/TempDataRoot.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace korv::test {

class ConsoleFixture : public TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        platform::SetComputerName("WS1");
        clock_.Set(platform::LocalDateTime{2026, 5, 6, 9, 0, 0, 0, 3});
    }
    void TearDown() override {
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }

    // May 2026 (the 6th is a Wednesday), at hh:mm:ss.
    void At(int hour, int minute, int second = 0, int day = 6) {
        clock_.Set(platform::LocalDateTime{2026, 5, day, hour, minute, second, 0, 0});
    }
    static TDateRec Day(int day) {
        return TDateRec{2026, 5, static_cast<uint16_t>(day), static_cast<uint16_t>((day + 4) % 7)};
    }
    static TTimeRec Time(int hour, int minute, int second = 0) {
        return TTimeRec{static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), static_cast<uint16_t>(second), 0};
    }

    // Saves an account; returns its client record number.
    int32_t AddClient(const std::string& account, const std::string& name, const std::string& group = {}) {
        auto r = std::make_unique<TClientRecord>();
        r->Account = account;
        r->ClientName = name;
        if (!group.empty())
            r->GroupSlots.SetSlot(0, group);
        return SaveClientNumber(*r);
    }

    std::vector<TEventRecord> Events(const std::string& period = "202605") {
        std::vector<TEventRecord> all;
        for (int32_t n = 0;; ++n) {
            TEventRecord e;
            if (!ReadEvent(period, e, n))
                break;
            all.push_back(e);
        }
        return all;
    }

    std::vector<TEventStackEntry> Stacked() {
        TEventStack stack;
        std::vector<TEventStackEntry> entries;
        if (!ReadEventStack(stack))
            return entries;
        for (const auto& e : stack.entries)
            if (!e.IsFree())
                entries.push_back(e);
        return entries;
    }

    bool DataFileExists(const std::string& name) { return std::filesystem::exists(platform::DataPath(name)); }

    // The modification time of a data file, in local time.
    platform::LocalDateTime FileTime(const std::string& name) {
        struct stat st {};
        if (::stat(platform::DataPath(name).c_str(), &st) != 0)
            return {};
        return platform::ToLocal(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000);
    }

    // Sets a data file's modification time, as a side file's due time.
    void SetFileTime(const std::string& name, const TDateRec& date, const TTimeRec& time) {
        const int64_t ms = platform::FromLocal(
            platform::LocalDateTime{date.year, date.month, date.day, time.hour, time.minute, time.second, 0, 0});
        struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ms / 1000), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, platform::DataPath(name).c_str(), times, 0), 0) << name;
    }

    IntakeHarness station_;
    TCompanyConfig& config_ = station_.config;
    Session session_; // the workstation's login: nobody until a test logs in
};

} // namespace korv::test
