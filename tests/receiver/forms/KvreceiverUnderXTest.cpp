// kvreceiver on a display (Xvfb, xcb) with its start-up box about a damaged journal still open:
// each ending signal ends it at once, and the journal is free for the next receiver program.
#include "platform/Paths.h"
#include "receiver/core/ReceiveJournal.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korv {
namespace {

namespace fs = std::filesystem;

class KvreceiverUnderX : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        station_ = root_ + "/station";
        fs::create_directories(station_);
        setenv("KORV_STATION_DIR", station_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KORV_STATION_DIR");
        TempDataRoot::TearDown();
    }
    std::string station_;
};

TEST_F(KvreceiverUnderX, EndsAtEachSignalWithTheDamagedJournalBoxOpenAndFreesTheJournal) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    ASSERT_TRUE(qpa && std::string(qpa) == "xcb") << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    const std::string journal = station_ + "/" + kReceiveJournalFileName;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Bytes no record can be read from: the start says so in a box.
        std::ofstream(journal, std::ios::binary | std::ios::trunc) << std::string(100, 'g');
        test::ChildProgram receiver;
        ASSERT_TRUE(receiver.Start(std::string(KORV_RECEIVER_DIR) + "/kvreceiver", {"--data-root", root_}));
        ASSERT_TRUE(receiver.WaitForError("damaged journal", 30000)) << receiver.err();
        // The box follows the notice in the same start; the window comes up after it.
        receiver.Pump(1500);
        ASSERT_TRUE(receiver.Signal(signal)) << receiver.err();
        EXPECT_EQ(receiver.Finish(2000), 0) << receiver.err();

        ReceiveJournal taken;
        TJournalDamage damage;
        EXPECT_TRUE(taken.Open(journal, &damage).ok()) << "the journal is still held";
        taken.Close();
    }
}

} // namespace
} // namespace korv
