// korvane's own start (MainProgram::Start) on a data folder where it must not run: a copy that is to
// be refused starts nothing and deletes nothing, and says why; a copy that runs keeps the one-copy
// file held for its whole life, not only while it starts.
#include "platform/Paths.h"
#include "platform/Presence.h"
#include "store/base/RestoreMark.h"
#include "store/text/LangueTable.h"
#include "tests/util/program/ProgramFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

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

TEST_F(ProgramStarts, ARunningProgramHoldsItsOneCopyFileUntilItEnds) {
    ASSERT_NE(StartProgram(), nullptr);
    platform::PresenceHold second;
    EXPECT_TRUE(platform::HoldOneCopy(platform::ComputerName(), kMainCopy, &second).IsBusy())
        << "a second copy would run beside the first";
    program_->Shutdown();
    program_.reset();
    EXPECT_TRUE(platform::HoldOneCopy(platform::ComputerName(), kMainCopy, &second).ok());
}

} // namespace
} // namespace korv
