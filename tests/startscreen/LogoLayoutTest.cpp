// The start screen's title, where its logo control lies and how long it stays.
#include "startscreen/LogoLayout.h"

#include <gtest/gtest.h>

namespace korv::startscreen {
namespace {

// The title is the file name without its folder and its last extension, the first letter kept as
// it is and the rest made lower case: "StartScreen.tar.vlt" gives "Startscreen.tar". A leading dot
// starts no extension, so ".logo" stays whole.
TEST(LogoLayout, ApplicationTitleFromTheProgramFile) {
    const struct {
        const char* file;
        const char* title;
    } cases[] = {
        {"logo.vlt", "logo"},
        {"LOGO.VLT", "Logo"},
        {"/opt/korvane/logo", "logo"},
        {"/opt/Kv.Dir/LoGo.Exe", "Logo"},
        {"StartScreen.tar.vlt", "Startscreen.tar"},
        {"./logo", "logo"},
        {".logo", ".logo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationTitle(c.file), c.title) << c.file;
}

// The even width 1024 tells the two roundings apart: 512 - 348 = 164, while (1024 - 697) / 2 would
// give 163.
TEST(LogoLayout, TheLogoControlIsCentredByHalvingEachSideOnItsOwn) {
    const struct {
        int screenWidth, screenHeight;
        TOrigin origin;
    } cases[] = {
        {1024, 768, {164, 112}},
        {800, 600, {52, 28}},
        // Odd sizes: 1023 / 2 - 697 / 2 = 511 - 348, not (1023 - 697) / 2.
        {1023, 767, {163, 111}},
        {1920, 1080, {612, 268}},
        // A screen smaller than the control: the control sticks out on every side.
        {640, 480, {-28, -32}},
    };
    // The expected origins are fixed numbers, so a new kGif1Width or kGif1Height means working
    // them out again.
    for (const auto& c : cases)
        EXPECT_EQ(CentredOrigin(c.screenWidth, c.screenHeight, kGif1Width, kGif1Height), c.origin)
            << c.screenWidth << "x" << c.screenHeight;
}

// Unset and empty differ: only the unset one falls back to 30000.
TEST(LogoLayout, Timer1IsThirtySecondsUnlessTheSettingSaysOtherwise) {
    const struct {
        std::optional<std::string_view> setting;
        bool ok;
        int ms;
    } cases[] = {
        {std::nullopt, true, 30000},
        {"1500", true, 1500},
        {"1", true, 1},
        {"2147483647", true, 2147483647},
        {"0", false, 0},
        {"-5", false, 0},
        {"", false, 0},
        {"15s", false, 0},
        {" 100", false, 0},
        {"2147483648", false, 0},
    };
    for (const auto& c : cases) {
        const std::string shown = c.setting ? std::string(*c.setting) : "(unset)";
        // No row expects -1, so an accepted setting that leaves ms unwritten fails.
        int ms = -1;
        const Status s = Timer1Interval(c.setting, &ms);
        EXPECT_EQ(s.ok(), c.ok) << shown << ": " << s.ToString();
        // The 0 in refused rows is a filler and is not compared; there the message must name the
        // setting.
        if (c.ok)
            EXPECT_EQ(ms, c.ms) << shown;
        else
            EXPECT_NE(s.message().find("KORV_LOGO_CLOSE_MS"), std::string::npos) << s.ToString();
    }
}

} // namespace
} // namespace korv::startscreen
