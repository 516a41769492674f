// What the start screen shows and for how long, without its window: the title the program takes
// from its file name, where the logo control lies on the screen, the colour where no picture of the
// desktop could be taken, and how long it stays when nobody closes it.
#pragma once

#include "platform/Status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korv::startscreen {

// The logo control `Gif1` and the logo picture drawn centred in it.
inline constexpr int kGif1Width = 697;
inline constexpr int kGif1Height = 545;
inline constexpr int kLogoWidth = 504;
inline constexpr int kLogoHeight = 360;

// The window's own colour, sky blue (0xRRGGBB), seen where no picture of the desktop was taken.
inline constexpr uint32_t kSkyBlue = 0xA6CAF0;

// `Timer1`: the start screen ends by itself after this long.
inline constexpr int kTimer1Ms = 30000;
// The setting that shortens or lengthens it (milliseconds), for tests.
inline constexpr char kTimer1Setting[] = "KORV_LOGO_CLOSE_MS";

// The application title: the program file's name without folder and extension, every letter after
// the first in lower case ("logo.vlt" -> "logo", "/opt/LOGO.VLT" -> "Logo").
std::string ApplicationTitle(std::string_view programFile);

struct TOrigin {
    int left = 0;
    int top = 0;
    bool operator==(const TOrigin&) const = default;
};

// Where a control of `width` x `height` lies to be centred on a screen of `screenWidth` x
// `screenHeight`: half the screen less half the control, each halved on its own (integer division),
// negative when the screen is the smaller.
TOrigin CentredOrigin(int screenWidth, int screenHeight, int width, int height);

// `Timer1`'s interval: `setting` (the value of KORV_LOGO_CLOSE_MS) when there is one, else 30 s.
// InvalidArgument, naming the setting, when it is not a whole number of milliseconds from 1 up.
Status Timer1Interval(std::optional<std::string_view> setting, int* ms);

} // namespace korv::startscreen
