// The event verbs of the store driver, run as a user runs them.
#include "platform/Paths.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventPrinter.h"
#include "store/events/OperatorActions.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korv {
namespace {

// Runs the korvstore program as a child process against a temporary data root and checks exit
// codes, printed lines and the files left behind. One test feeds raw lines to inject and follows
// them to the spool and the PDF page. Another builds up month 200612 step by step, so its later
// checks depend on the events, comment and actions stored before them. The last one runs bad or
// unanswerable commands on an empty root, where the exit code tells the two apart.
class KorvstoreEventsTest : public test::TempDataRoot {
protected:
    test::RunResult Korvstore(std::vector<std::string> args) {
        // The wrapper hides the base method of the same name, so the call has to be qualified.
        return TempDataRoot::Korvstore(args, test::KorvstoreRun::As("DESK"));
    }
};

// inject does what the programs' intake does: its events are spooled for this computer's alarm
// printer, and a full page is printed (here as a PDF file).
TEST_F(KorvstoreEventsTest, InjectSpoolsForTheStationsAlarmPrinter) {
    const std::string station = root_ + "/station", pdf = root_ + "/pdf";
    std::filesystem::create_directories(station);
    std::filesystem::create_directories(pdf);
    std::string settings(144, '\0');
    settings[0] = 1; // alarm printer: the first printer
    std::ofstream(station + "/KvKorvPort.Dta", std::ios::binary) << settings;
    // The child finds its station settings and PDF folder through these variables. The offscreen
    // platform lets Qt draw the page without a display.
    const std::vector<std::string> env = {"KORV_STATION_DIR=" + station, "KORV_PRINT_TO_PDF_DIR=" + pdf,
                                          "QT_QPA_PLATFORM=offscreen"};
    std::string lines;
    // Codes E100 to E185, each line ended by a carriage return alone.
    for (int i = 0; i < 86; ++i)
        lines += "1234 E" + std::to_string(100 + i) + "\r";
    auto r = test::RunProgram(test::ToolPath("korvstore"),
                              {"--data-root", root_, "--computer", "DESK", "--now", "2006-12-15T10:30:00", "inject"},
                              env, lines);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "86 line(s), 86 event(s) stored, 86 stacked, 0 failed\n");
    std::vector<TEventRecord> waiting;
    ASSERT_TRUE(ReadEventSpool(&waiting));
    ASSERT_EQ(waiting.size(), 1u) << "the 86th line starts the next page";
    // Event numbers start at 0, so 86 lines give 0 to 85. The first 85 filled the page and left
    // the spool, and number 85 waits.
    EXPECT_EQ(waiting[0].eventNumber, 85);
    int pages = 0;
    for (const auto& e : std::filesystem::directory_iterator(pdf))
        pages += e.path().extension() == ".pdf";
    EXPECT_EQ(pages, 1);
}

TEST_F(KorvstoreEventsTest, StoresListsShowsAndReindexes) {
    // Account 1A is client record 4.
    std::string clients(4 * 11, '\0');
    // The entry for record 4 starts at byte 44, after four blank entries of 11 bytes: a length
    // byte 2, the two characters, then 8 zeros. The literal is split because "\x021A" would be
    // read as one long hex escape.
    clients += std::string("\x02"
                           "1A",
                           3) +
               std::string(8, '\0');
    WriteDataFile("CLIENT.MDX", clients);
    auto r = Korvstore({"--now", "2006-12-15T10:30:00", "add-event", "1A", "Burglary zone 3", "--type", "11",
                        "--priority", "7", "--client-record", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The month, then the event's number within that month.
    EXPECT_EQ(r.out, "200612 0\n");
    // No type, priority or client record is given here. The lists below show the type as 255 and
    // the priority as 0.
    r = Korvstore({"--now", "2006-12-15T10:31:05", "add-event", "22", "Fire \xc3\xa9tage"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    r = Korvstore({"events", "200612"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0\t1A\t2006/12/15\t10:30:00\t11\t7\tBurglary zone 3\n"
                     "1\t22\t2006/12/15\t10:31:05\t255\t0\tFire \xc3\xa9tage\n");
    r = Korvstore({"events", "200612", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("{\"number\":1,\"account\":\"22\",\"date\":\"2006/12/15\",\"time\":\"10:31:05\","
                         "\"type\":255,\"priority\":0,\"text\":\"Fire \xc3\xa9tage\"}"),
              std::string::npos)
        << r.out;

    // A comment block and two actions, as the alarm screen stores them.
    TEventRecord e;
    // Event 0 is read back first, so that writing it again with the comment block keeps its other
    // fields.
    ASSERT_TRUE(ReadEvent("200612", e, 0));
    TCommentBlock c;
    c.lines[0] = "Owner called";
    int32_t n = 0;
    ASSERT_TRUE(WriteEvent(e, c, "", n).ok());
    for (const char* text : {"Police", "Owner"}) {
        TActionRecord a;
        a.eventNumber = 0;
        a.operatorNumber = 2;
        a.text = text;
        ASSERT_TRUE(AddAction(a, "200612").ok());
    }
    r = Korvstore({"event", "200612", "0", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"comment\":[\"Owner called\",\"\","), std::string::npos) << r.out;
    // AddAction puts nine blanks before the text. The account is empty because the loop above sets
    // none.
    EXPECT_NE(r.out.find("\"operator\":2,\"account\":\"\",\"text\":\"         Police\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"text\":\"         Owner\""), std::string::npos) << r.out;
    r = Korvstore({"event", "200612", "0"});
    EXPECT_NE(r.out.find("comment 1: Owner called\n"), std::string::npos) << r.out;

    r = Korvstore({"last100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Newest first, the reverse of the order in which the month's list shows them.
    EXPECT_EQ(r.out, "1\t22\t2006/12/15\t10:31:05\t255\t0\tFire \xc3\xa9tage\n"
                     "0\t1A\t2006/12/15\t10:30:00\t11\t7\tBurglary zone 3\n");

    // The three index files are copied before they are deleted, so the rebuilt ones can be
    // compared byte for byte. DEMA.MDX belongs to the two actions added above.
    const std::string mdx = ReadDataFile("200612.EVT/EVENT.MDX");
    const std::string mov = ReadDataFile("200612.EVT/EVENT.MOV");
    const std::string dema = ReadDataFile("200612.EVT/DEMA.MDX");
    std::filesystem::remove(platform::DataPath("200612.EVT/EVENT.MDX"));
    std::filesystem::remove(platform::DataPath("200612.EVT/EVENT.MOV"));
    std::filesystem::remove(platform::DataPath("200612.EVT/DEMA.MDX"));
    r = Korvstore({"reindex-events", "200612"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "reindexed 200612: 2 events\n");
    EXPECT_EQ(ReadDataFile("200612.EVT/EVENT.MDX"), mdx);
    EXPECT_TRUE(ReadDataFile("200612.EVT/EVENT.MOV") == mov); // a megabyte: not printed
    // Two blank maps would also compare equal, so one byte that must be set is checked as well.
    EXPECT_EQ(mov[4], 1);
    EXPECT_EQ(ReadDataFile("200612.EVT/DEMA.MDX"), dema);
}

TEST_F(KorvstoreEventsTest, RefusalsAndUsage) {
    struct Case {
        std::vector<std::string> args;
        // 2 means the command line itself is refused, such as a missing argument, a month that is
        // a path, or priority 10. 1 means it was understood but the event or month does not exist.
        // last100 has nothing to list on an empty root and still succeeds.
        int exitCode;
    } cases[] = {
        {{"events"}, 2},
        {{"events", "../KORV"}, 2},
        {{"event", "200612"}, 2},
        {{"event", "200612", "-1"}, 2},
        {{"event", "200612", "0"}, 1},
        {{"reindex-events", "200612"}, 1},
        {{"last100"}, 0},
        {{"add-event", "1"}, 2},
        {{"add-event", "1", "x", "--priority", "10"}, 2},
    };
    for (const auto& c : cases) {
        auto r = Korvstore(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.err;
    }
}

} // namespace
} // namespace korv
