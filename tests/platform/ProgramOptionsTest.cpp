// The options every program takes: taken out wherever they stand, the program's own left in order,
// then installed for the process.
#include "platform/ProgramOptions.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace korv {
namespace {

using Args = std::vector<std::string>;

TEST(ProgramOptions, TakenWhereverTheyStandUpToTheEndOfOptions) {
    struct Case {
        Args args;
        Args rest;
        std::optional<std::string> root, computer, now, station;
    };
    const Case cases[] = {
        {{}, {}, {}, {}, {}, {}},
        {{"--data-root", "/srv/a", "inject"}, {"inject"}, "/srv/a", {}, {}, {}},
        {{"account", "show", "--computer", "WS2", "12"}, {"account", "show", "12"}, {}, "WS2", {}, {}},
        {{"--now=2006-12-31T23:59:00", "--station-dir=/etc/st", "--traffic"},
         {"--traffic"},
         {},
         {},
         "2006-12-31T23:59:00",
         "/etc/st"},
        // An empty value is a value (an empty computer name is refused later, by what needs one).
        {{"--computer", "", "paths"}, {"paths"}, {}, "", {}, {}},
        // After "--" everything is the program's, options or not.
        {{"--data-root", "/d", "--", "12", "--now", "x"}, {"12", "--now", "x"}, "/d", {}, {}, {}},
        // Only whole names: an option of the program that starts like one is its own.
        {{"--data-rooted", "--nowhere"}, {"--data-rooted", "--nowhere"}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        Args args = c.args;
        platform::ProgramOptions o;
        ASSERT_TRUE(platform::TakeProgramOptions(args, &o).ok()) << ::testing::PrintToString(c.args);
        EXPECT_EQ(args, c.rest) << ::testing::PrintToString(c.args);
        EXPECT_EQ(o.dataRoot, c.root);
        EXPECT_EQ(o.computer, c.computer);
        EXPECT_EQ(o.now, c.now);
        EXPECT_EQ(o.stationFolder, c.station);
    }
}

TEST(ProgramOptions, AMissingOrRepeatedValueIsAnErrorNamingTheOptionAndTakesNothing) {
    struct Case {
        Args args;
        std::string named;
    };
    const Case cases[] = {
        {{"verb", "--data-root"}, "--data-root"},
        {{"--now", "2006-01-01", "--now", "2006-01-02"}, "--now"},
        {{"--computer=A", "--computer", "B"}, "--computer"},
    };
    for (const Case& c : cases) {
        Args args = c.args;
        platform::ProgramOptions o;
        const Status s = platform::TakeProgramOptions(args, &o);
        EXPECT_TRUE(s.IsInvalidArgument()) << ::testing::PrintToString(c.args);
        EXPECT_NE(s.message().find(c.named), std::string::npos) << s.message();
        EXPECT_EQ(args, c.args) << "the arguments stay as they were";
    }
}

TEST(ProgramOptions, AppliedToThePathsTheNameAndTheClock) {
    platform::ProgramOptions o;
    o.dataRoot = "/srv/station/";
    o.computer = "DESK7";
    o.stationFolder = "/tmp/station-folder/";
    o.now = "2006-12-31T23:59:00";
    platform::SystemClock clock;
    ASSERT_TRUE(platform::ApplyProgramOptions(o, &clock).ok());
    EXPECT_EQ(platform::DataFolder(), "/srv/station/KORV");
    EXPECT_EQ(platform::ComputerName(), "DESK7");
    EXPECT_EQ(platform::StationPath("portmap.txt"), "/tmp/station-folder/portmap.txt");
    const platform::LocalDateTime t = platform::ToLocal(clock.NowMillis());
    EXPECT_EQ(t.year, 2006);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 31);

    // A malformed date-time installs nothing.
    platform::ProgramOptions bad;
    bad.dataRoot = "/elsewhere";
    bad.now = "tomorrow";
    platform::SystemClock other;
    const Status s = platform::ApplyProgramOptions(bad, &other);
    EXPECT_TRUE(s.IsInvalidArgument());
    EXPECT_NE(s.message().find("--now"), std::string::npos) << s.message();
    EXPECT_EQ(platform::DataFolder(), "/srv/station/KORV");

    platform::SetComputerName(std::nullopt);
    platform::SetStationFolder(std::nullopt);
    platform::InitDataRoot();
}

// A sender's values start at its first argument that is no option, or after "--": a message that
// looks like an option is a message. The options part keeps what the program then checks.
TEST(ProgramOptions, ValuesStartAtTheFirstArgumentThatIsNoOption) {
    const struct {
        Args args;
        Args options;
        Args values;
        std::string unknown;
    } cases[] = {
        {{"0", "--help"}, {}, {"0", "--help"}, ""},
        {{"--data-root", "/srv", "158", "---_Fire"}, {"--data-root", "/srv"}, {"158", "---_Fire"}, ""},
        {{"--now=2006-12-31T23:59:00", "COM1", "123", "-reverse"},
         {"--now=2006-12-31T23:59:00"},
         {"COM1", "123", "-reverse"},
         ""},
        {{"--", "--x", "y"}, {}, {"--x", "y"}, ""},
        {{"--bogus", "COM1"}, {"--bogus"}, {"COM1"}, "--bogus"},
        {{"-h"}, {"-h"}, {}, ""},
        {{"-158", "Fire"}, {"-158"}, {"Fire"}, ""},
    };
    for (const auto& c : cases) {
        Args args = c.args;
        const Args values = platform::TakeValues(args);
        EXPECT_EQ(args, c.options) << c.args.front();
        EXPECT_EQ(values, c.values) << c.args.front();
        EXPECT_EQ(platform::UnknownOption(args), c.unknown) << c.args.front();
    }
    EXPECT_EQ(platform::NotTakenText("--bogus"), "unknown option --bogus");
    EXPECT_EQ(platform::NotTakenText("stray"), "bad argument stray");
}

// A display is given by the Qt platform or, for X and Wayland, by its display's variable; none of
// them, or X without DISPLAY, is none: the window programs then refuse on standard error.
TEST(ProgramOptions, ADisplayIsGivenByThePlatformOrTheDisplayNamed) {
    struct Case {
        const char* qpa; // nullptr: unset
        const char* display;
        const char* wayland;
        bool given;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},      {nullptr, "", "", false},
        {"", nullptr, nullptr, false},           {"xcb", nullptr, nullptr, false},
        {"xcb", nullptr, "wayland-0", false},    {"xcb:nomitshm", nullptr, nullptr, false},
        {"wayland", ":0", nullptr, false},       {"wayland;xcb", nullptr, nullptr, false},
        {nullptr, ":0", nullptr, true},          {nullptr, nullptr, "wayland-0", true},
        {"xcb", ":99", nullptr, true},           {"xcb:nomitshm", ":99", nullptr, true},
        {"wayland", nullptr, "wayland-0", true}, {"wayland;xcb", ":0", nullptr, true},
        {"offscreen", nullptr, nullptr, true},   {"minimal", nullptr, nullptr, true},
    };
    auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto qpa = saved("QT_QPA_PLATFORM"), display = saved("DISPLAY"), wayland = saved("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        set("QT_QPA_PLATFORM", c.qpa);
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(platform::DisplayGiven(), c.given)
            << (c.qpa ? c.qpa : "(unset)") << " DISPLAY " << (c.display ? c.display : "(unset)") << " WAYLAND_DISPLAY "
            << (c.wayland ? c.wayland : "(unset)");
    }
    set("QT_QPA_PLATFORM", qpa ? qpa->c_str() : nullptr);
    set("DISPLAY", display ? display->c_str() : nullptr);
    set("WAYLAND_DISPLAY", wayland ? wayland->c_str() : nullptr);
}

} // namespace
} // namespace korv
