// korvstore supervise: the periodic tasks of a workstation from the command line, once under
// KORV_NOW, or every 15 s until interrupted.
#include "tests/util/ChildProgram.h"
#include "tests/util/station/ConsoleFixture.h"

#include <gtest/gtest.h>

#include <csignal>

namespace korv {
namespace {

// Each command runs as a korvstore process of its own over root_, so a step sees what an earlier
// one did only through the data stored there.
class KorvstoreSuperviseTest : public test::ConsoleFixture {
protected:
    test::RunResult Korv(const std::string& computer, std::vector<std::string> args, const std::string& now = {}) {
        // The shared options go in front of the caller's arguments, ahead of the subcommand. With
        // an empty `now`, env stays empty and this helper sets no KORV_NOW for the run.
        args.insert(args.begin(), {"--data-root", root_, "--computer", computer});
        std::vector<std::string> env;
        if (!now.empty())
            env.push_back("KORV_NOW=" + now);
        return test::RunProgram(test::ToolPath("korvstore"), args, env);
    }
};

TEST_F(KorvstoreSuperviseTest, OnceRaisesTheLateClosingOfAFixtureAccountOnTheStack) {
    ASSERT_EQ(Korv("WS1", {"account", "add", "1234", "Shop"}).exitCode, 0);
    auto r = Korv("WS1",
                  {"schedule", "set", "1234", "0", "--period", "1", "--open", "08:00", "--close", "18:00", "--enable",
                   "1", "--entry", "0030", "--exit", "30"},
                  "2026-05-06T07:00:00");
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // 18:16: the closing is not late yet; 18:31 is the first slot after its deadline of 18:30.
    r = Korv("WS1", {"supervise", "--once"}, "2026-05-06T18:16:05");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The count must be printed even at zero: it shows that the pass for this slot ran and found
    // nothing, where a skipped slot prints no pass at all.
    EXPECT_NE(r.out.find("0 late closing(s)"), std::string::npos) << r.out;
    r = Korv("WS1", {"supervise", "--once"}, "2026-05-06T18:31:05");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1 late closing(s)"), std::string::npos) << r.out;

    r = Korv("WS1", {"stack"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The stacked event bears the minute of the pass that raised it, 18:31, and not the deadline
    // of 18:30.
    EXPECT_NE(r.out.find("2026/05/06 18:31"), std::string::npos) << r.out;
    r = Korv("WS1", {"events", "202605"});
    EXPECT_NE(r.out.find("Late closing"), std::string::npos) << r.out;

    // Another workstation in the same minute finds the slot done.
    r = Korv("WS2", {"supervise", "--once"}, "2026-05-06T18:31:40");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // No pass line at all, rather than a pass with a count of zero: WS2 at 18:31:40 shares the
    // minute WS1 handled at 18:31:05. The single stack entry confirms that the closing was not
    // raised twice.
    EXPECT_EQ(r.out.find("supervision pass"), std::string::npos) << r.out;
    EXPECT_EQ(Stacked().size(), 1u);

    // An unknown option ends with exit code 2 instead of falling back to the endless run.
    EXPECT_EQ(Korv("WS1", {"supervise", "--twice"}).exitCode, 2);
}

// A closing at 00:10 on the 1st that ends the last day's 12:00-23:50 period (30 minutes' exit
// tolerance) is on time: neither the 00:16 nor the 00:31 slot raises a late closing.
TEST_F(KorvstoreSuperviseTest, AClosingAfterMidnightAtAMonthsEndIsNoLateClosing) {
    ASSERT_EQ(Korv("WS1", {"account", "add", "1234", "Shop"}).exitCode, 0);
    auto r = Korv("WS1",
                  {"schedule", "set", "1234", "0", "--period", "1", "--days", "0", "--open", "12:00", "--close",
                   "23:50", "--enable", "1", "--exit", "30"},
                  "2024-03-31T11:00:00");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Korv("WS1", {"schedule", "evaluate", "1234", "0", "open"}, "2024-03-31T12:00:00");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("result 4 weekday 0"), std::string::npos) << r.out;
    // 31 March 2024 is a Sunday, weekday 0. The closing comes on Monday but must still be matched
    // to Sunday's period: 23:50 plus 30 minutes gives 00:20, and 00:10 lies before that.
    r = Korv("WS1", {"schedule", "evaluate", "1234", "0", "close"}, "2024-04-01T00:10:00");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("result 5 weekday 0"), std::string::npos) << r.out;
    // 00:16 is still inside the tolerance that ends at 00:20; 00:31 is past it, so that pass would
    // raise the closing if it had not been counted for Sunday.
    for (const char* at : {"2024-04-01T00:16:05", "2024-04-01T00:31:05"}) {
        r = Korv("WS1", {"supervise", "--once"}, at);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("0 late closing(s)"), std::string::npos) << at << r.out;
    }
    EXPECT_TRUE(Stacked().empty());
}

TEST_F(KorvstoreSuperviseTest, WithoutOnceItRunsUntilInterrupted) {
    for (int signal : {SIGTERM, SIGINT}) {
        test::ChildProgram korvstore;
        ASSERT_TRUE(korvstore.Start(test::ToolPath("korvstore"), {"--data-root", root_, "--computer", "WS1", "--now",
                                                                  "2026-05-06T18:30:58", "supervise"}));
        // Both lines are read before the signal is sent, so that it reaches a process already
        // supervising and not one still starting up.
        const auto first = korvstore.ReadLine(10000);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(*first, "supervising as WS1 every 15 s; interrupt to stop");
        const auto run = korvstore.ReadLine(10000);
        ASSERT_TRUE(run.has_value());
        EXPECT_NE(run->find("guard-tour check"), std::string::npos) << *run;
        ASSERT_TRUE(korvstore.Signal(signal));
        // Exit code 0 together with "stopped" shows that korvstore ended by its own path; the
        // default action of either signal would kill it without that line.
        EXPECT_EQ(korvstore.Finish(10000), 0) << signal << korvstore.err();
        EXPECT_NE(korvstore.out().find("stopped"), std::string::npos) << signal;
    }
}

} // namespace
} // namespace korv
