// korvstore text FIELD [--lang CODE], run as a user would.
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korv::test {
namespace {

// Puts the verb in front, so the tests list only what follows "korvstore text".
RunResult Text(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"text"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(ToolPath("korvstore"), all);
}

TEST(TextVerb, PrintsAFieldInTheLanguageAsked) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"TxtBlank3"}, "Type 'Set'  to modify the password\n"},
        {{"TxtAtt"}, "Att : \n"},
        {{"TxtAtt", "--lang", "31"}, "Att :\n"},
        {{"--lang=31", "TxtHasExitFromKorvane"}, " has locked the station on another computer\n"},
        {{"TxtAtt", "--lang", "99"}, "Att : \n"}, // a code without a language reads as English
        // Long texts: the line breaks come out as line feeds.
        {{"TxtShouldYouDecideTo"},
         "Should you decide to continue, the installer\nwill make a backup on the current selected drive.\n"},
        // Not assigned by English: empty.
        {{"TxtFACTURE"}, "\n"},
    };
    for (const Case& c : cases) {
        RunResult r = Text(c.args);
        // The error output goes into the message, as it tells why the program refused.
        EXPECT_EQ(r.exitCode, 0) << c.args[0] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
}

TEST(TextVerb, WeekHeadingPutsADayEverySevenBytes) {
    RunResult r = Text({"TxtSunMonTueWed"});
    // Without output the substr calls below would throw for a position past the end, so a failed
    // run stops here.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Day i starts at byte i * 7: Tue at 14, Sat at 42. Sat ends at 45, where the rest of the
    // heading begins.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(r.out.substr(i * 7, 3), days[i]) << r.out;
    EXPECT_EQ(r.out.substr(45), "   Active\n");
}

TEST(TextVerb, RefusesUnknownFieldsAndBadCodes) {
    // Exit code 1 means that the command was well formed but the field is not there; 2 means that
    // the command line itself is wrong.
    EXPECT_EQ(Text({"TxtNoSuchField"}).exitCode, 1);
    EXPECT_EQ(Text({}).exitCode, 2);
    EXPECT_EQ(Text({"TxtExit", "--lang"}).exitCode, 2);
    EXPECT_EQ(Text({"TxtExit", "--lang", "x"}).exitCode, 2);
    // One past the largest byte is refused, whereas 99 above is within range and falls back to
    // English.
    EXPECT_EQ(Text({"TxtExit", "--lang", "256"}).exitCode, 2);
}

} // namespace
} // namespace korv::test
