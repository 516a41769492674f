// korvane's own start (MainProgram::Start) on a data folder where it must not run: a copy that is to
// be refused starts nothing and deletes nothing, and says why; a copy that runs keeps the one-copy
// file held for its whole life, not only while it starts, and does not wait for a stack another
// station holds.
#include "platform/Paths.h"
#include "platform/Presence.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/base/DateTime.h"
#include "store/base/RestoreMark.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/events/StackJournal.h"
#include "store/intake/EventIntake.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/Intake.h"
#include "tests/util/StackJournals.h"
#include "tests/util/program/ProgramFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

// The one-copy file's extension of the main program, as another copy of it holds it.
constexpr std::string_view kMainCopy = "MAIN";

class ProgramStarts : public test::ProgramFixture {
protected:
    // Every file of the data folder, with its size and a hash of its bytes (a failure lists the
    // names, not the bytes).
    std::map<std::string, std::string> DataFolder() const {
        std::map<std::string, std::string> files;
        const std::string folder = platform::DataFolder();
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) {
                const std::string bytes = test::ReadFileBytes(entry.path().string());
                files[fs::relative(entry.path(), folder).string()] =
                    std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
            }
        return files;
    }
};

TEST_F(ProgramStarts, ARefusedCopyStartsNothingAndSaysWhy) {
    struct Case {
        const char* name;
        // Makes the folder one where the program must not run.
        std::function<void()> arrange;
        int exitStatus;
        StartRefusal refusal;
        // What the operator is told.
        std::function<std::string()> told;
        // The data folder keeps every byte (else: only the older city file is checked).
        bool folderUnchanged;
    };
    platform::PresenceHold otherCopy;
    const Case cases[] = {
        {"a restore cut short", [this] { WriteDataFile("RESTORE.PART", ""); }, 1, StartRefusal::None,
         [] { return RestoreUnfinishedText(); }, true},
        {"another copy of this computer",
         [&otherCopy] { ASSERT_TRUE(platform::HoldOneCopy(platform::ComputerName(), kMainCopy, &otherCopy).ok()); }, 0,
         StartRefusal::SecondCopy, [] { return CurrentLangue()->TxtYouAlreadyHaveA.str(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A start that runs deletes the older city file when its companion is there.
        WriteDataFile("CITY.DAT", "old cities");
        WriteDataFile("CITY.MDA", "cities");
        c.arrange();
        prompter_.texts.clear();
        const std::map<std::string, std::string> before = DataFolder();

        program_ = std::make_unique<app::MainProgram>(ProgramServices(), app::MainProgram::Options{});
        const app::MainProgram::Started started = program_->Start();
        EXPECT_FALSE(started.running);
        EXPECT_EQ(started.exitStatus, c.exitStatus);
        EXPECT_EQ(started.refusal, c.refusal);
        ASSERT_EQ(prompter_.texts.size(), 1u);
        EXPECT_EQ(prompter_.texts.front(), c.told());
        if (c.folderUnchanged) {
            EXPECT_EQ(DataFolder(), before);
        }
        EXPECT_TRUE(fs::exists(platform::DataPath("CITY.DAT"))) << "a refused copy deletes nothing";
        program_.reset();

        fs::remove(platform::DataPath("RESTORE.PART"));
        otherCopy.Release();
    }
}

// A client file cut inside a record while no program ran is told as the program starts, once, in
// the notices and the month's EventLog; the file is kept as it is.
TEST_F(ProgramStarts, AFileDamagedWhileNoProgramRanIsToldAtStartAndKept) {
    const std::string clients = platform::DataPath("CLIENT.MDC");
    std::string bytes = test::ReadFileBytes(clients);
    bytes += "cut";
    {
        std::ofstream out(clients, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    notices_.Clear();
    ASSERT_NE(StartProgram(), nullptr);
    int told = 0;
    std::string notices;
    for (const std::string& text : notices_.Texts()) {
        told += text.find("CLIENT.MDC: damaged: cut inside a record") != std::string::npos;
        notices += text + "\n";
    }
    EXPECT_EQ(told, 1) << notices;
    std::string logs;
    for (const auto& entry : fs::recursive_directory_iterator(platform::DataFolder()))
        if (platform::UpperName(entry.path().filename().string()) == "EVENTLOG.TXT")
            logs += test::ReadFileBytes(entry.path().string());
    EXPECT_NE(logs.find("CLIENT.MDC: damaged: cut inside a record"), std::string::npos) << logs << notices;
    EXPECT_EQ(test::ReadFileBytes(clients).size(), bytes.size()) << "kept as it is";
}

TEST_F(ProgramStarts, ARunningProgramHoldsItsOneCopyFileUntilItEnds) {
    ASSERT_NE(StartProgram(), nullptr);
    platform::PresenceHold second;
    EXPECT_TRUE(platform::HoldOneCopy(platform::ComputerName(), kMainCopy, &second).IsBusy())
        << "a second copy would run beside the first";
    program_->Shutdown();
    program_.reset();
    EXPECT_TRUE(platform::HoldOneCopy(platform::ComputerName(), kMainCopy, &second).ok());
}

// Alarms a stopped program stored and could not queue wait in its stack journal; while another
// station holds EVT.STK the start goes on without them, and the next update of the stack queues them.
TEST_F(ProgramStarts, AHeldStackDoesNotHoldTheStartAndItsAlarmsAreQueuedLater) {
    test::IntakeHarness intake;
    auto client = std::make_unique<TClientRecord>();
    ResetClientRecord(*client);
    client->Account = "8001";
    ASSERT_GE(test::SaveClientNumber(*client), 0);
    // The program that stored 8001 stopped before the stack took it.
    ASSERT_EQ(test::StoreUnpushed(intake.context, "8001 E\r"), 1u);
    ASSERT_EQ(test::StackJournalFiles(), 1u);
    auto stacked = [] {
        int n = 0;
        TEventStack stack;
        TEventRecord e;
        if (ReadEventStack(stack))
            for (const auto& entry : stack.entries)
                if (entry.eventNumber >= 0 && ReadEvent(StackEntryPeriod(entry), e, entry.eventNumber) &&
                    e.account.str() == "8001")
                    ++n;
        return n;
    };

    // Another station holds the stack; should the start wait after all, the hold ends after a minute.
    platform::FileHandle hold;
    ASSERT_EQ(platform::TryOpenShared(platform::DataPath("EVT.STK"), platform::Access::ReadWrite,
                                      platform::Share::DenyWrite, false, &hold),
              0);
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    std::thread other([&] {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return started; });
        hold.Close();
    });
    const bool running = StartProgram() != nullptr;
    bool heldThroughout = false;
    {
        std::lock_guard lock(m);
        heldThroughout = hold.valid();
        started = true;
    }
    cv.notify_one();
    other.join();
    ASSERT_TRUE(running);
    EXPECT_TRUE(heldThroughout) << "the start waited for the stack another station held";
    EXPECT_EQ(test::StackJournalFiles(), 1u) << "what the stack could not take stays in its journal";
    EXPECT_EQ(stacked(), 0);

    // Free again: the next update of the stack, by any program, queues the alarm once.
    ASSERT_TRUE(PushJournalEntries().ok());
    EXPECT_EQ(stacked(), 1);
    EXPECT_EQ(test::StackJournalFiles(), 0u);
}

} // namespace
} // namespace korv
