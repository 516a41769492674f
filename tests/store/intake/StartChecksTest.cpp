// The files a station program checks as it starts: each damaged one is told once, named with what
// is wrong, in the station log; none is changed.
#include "store/intake/StartChecks.h"

#include "tests/util/TempDataRoot.h"

#include "platform/Paths.h"
#include "platform/PortMap.h"
#include "store/accounts/Clients.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korv {
namespace {

namespace fs = std::filesystem;

class StartChecksTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        clock_.Set({2026, 5, 6, 9, 30, 0});
        station_ = root_ + "/station";
        fs::create_directories(station_);
        platform::SetStationFolder(station_);
    }
    void TearDown() override {
        platform::SetStationFolder(std::nullopt);
        TempDataRoot::TearDown();
    }
    std::string station_;
};

TEST_F(StartChecksTest, EachDamagedFileIsToldAndKept) {
    // Whole files first: nothing to tell.
    WriteDataFile("CLIENT.MDC", std::string(2 * kClientRecordSize, 'c'));
    fs::create_directories(root_ + "/KORV/202605.EVT");
    WriteDataFile("202605.EVT/EVENT.MDC", std::string(3 * kEventRecordSize, 'e'));
    std::ofstream(station_ + "/" + platform::kPortMapFileName) << "# ports\nCOM3=/dev/ttyUSB0\n";
    EXPECT_EQ(FindDamagedFilesAtStart(), std::vector<std::string>());

    // A client file cut inside its third record, a month's event file cut inside its fourth, a
    // port map of garbage.
    const std::string clients(2 * kClientRecordSize + 100, 'c');
    const std::string eventBytes(3 * kEventRecordSize + 7, 'e');
    WriteDataFile("CLIENT.MDC", clients);
    WriteDataFile("202605.EVT/EVENT.MDC", eventBytes);
    std::ofstream(station_ + "/" + platform::kPortMapFileName) << "COM3=/dev/ttyUSB0\n\x01\x02garbage\x1b[2J\n";
    notices_.Clear();
    const std::vector<std::string> told = TellDamagedFilesAtStart();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], platform::DataPath("\\KORV\\CLIENT.MDC") + ": damaged: cut inside a record (" +
                           std::to_string(clients.size()) + " bytes, records of " + std::to_string(kClientRecordSize) +
                           "); its 2 whole records are kept and read");
    EXPECT_EQ(told[1], platform::DataPath("\\KORV\\202605.EVT\\EVENT.MDC") + ": damaged: cut inside a record (" +
                           std::to_string(eventBytes.size()) +
                           " bytes, records of 200); its 3 whole records are "
                           "kept and read");
    EXPECT_NE(told[2].find("portmap.txt"), std::string::npos) << told[2];
    EXPECT_NE(told[2].find("line 2"), std::string::npos) << told[2];
    EXPECT_EQ(told[2].find("garbage"), std::string::npos) << "the line's bytes are not echoed: " << told[2];

    // Told once each: an event for the operators, the line in the notices and in the month's
    // EventLog; every file as it was.
    EXPECT_EQ(notices_.Texts(), told);
    std::vector<std::string> events;
    TEventRecord e;
    for (int32_t n = 3; ReadEvent("202605", e, n); ++n)
        events.emplace_back(e.text.view());
    EXPECT_EQ(events, (std::vector<std::string>{"          Damaged file found at start: CLIENT.MDC",
                                                "          Damaged file found at start: EVENT.MDC",
                                                "          Damaged file found at start: portmap.txt"}));
    // The same events head the last events, newest first.
    TLastEvents last;
    ASSERT_TRUE(ReadLastEvents(last));
    EXPECT_EQ(std::vector<std::string>({std::string(last[0].text.view()), std::string(last[1].text.view()),
                                        std::string(last[2].text.view())}),
              std::vector<std::string>(events.rbegin(), events.rend()));
    const std::string log = ReadDataFile("202605.EVT/EventLog.txt");
    for (const std::string& line : told)
        EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(ReadDataFile("CLIENT.MDC"), clients);
    const std::string monthEvents = ReadDataFile("202605.EVT/EVENT.MDC");
    EXPECT_EQ(monthEvents.substr(0, 3 * kEventRecordSize), eventBytes.substr(0, 3 * kEventRecordSize))
        << "the whole records kept; the events go on at the next whole record";
}

// A working copy of the configuration cut short is told at start (an event in the month and in the
// last events, the line in the log), and the load that sets it aside and makes it again from the
// company file says so in the log.
TEST_F(StartChecksTest, ACutWorkingConfigurationIsToldAndItsSettingAsideToo) {
    ASSERT_TRUE(WriteCompanyConfig(TCompanyConfig{}, kCompanyFile, true /*companyFileOnly*/).ok());
    const std::string cut(700, 'k');
    WriteDataFile("KVCONFIG.DTA", cut);
    const std::vector<std::string> told = TellDamagedFilesAtStart();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("KVCONFIG.DTA: damaged: 700 bytes where the file holds 1925"), std::string::npos) << told[0];
    TLastEvents last;
    ASSERT_TRUE(ReadLastEvents(last));
    EXPECT_EQ(last[0].text.str(), "          Damaged file found at start: KVCONFIG.DTA");
    EXPECT_EQ(ReadDataFile("KVCONFIG.DTA"), cut) << "the check changes nothing";

    notices_.Clear();
    TCompanyConfig config;
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &config).ok());
    EXPECT_EQ(ReadDataFile("KVCONFIG.DTA.BAD"), cut);
    EXPECT_EQ(ReadDataFile("KVCONFIG.DTA").size(), static_cast<size_t>(kCompanyConfigSize));
    ASSERT_EQ(notices_.Count(), 1u);
    const std::string line = notices_.Texts()[0];
    EXPECT_NE(line.find("KVCONFIG.DTA.BAD"), std::string::npos) << line;
    EXPECT_NE(line.find("made again from"), std::string::npos) << line;
    EXPECT_NE(ReadDataFile("202605.EVT/EventLog.txt").find(line), std::string::npos);
}

} // namespace
} // namespace korv
