/*
 * Works out the start screen's title, position and timer interval from plain values. The three
 * functions are independent and keep no state.
 */
#include "startscreen/LogoLayout.h"

#include <charconv>
#include <limits>

namespace korv::startscreen {

// Cuts the folders and the last extension, then lowers A to Z after the first character, which
// stays as it is: /opt/KORVANE.EXE gives Korvane.
std::string ApplicationTitle(std::string_view programFile) {
    std::string_view name = programFile;
    if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // A leading dot is a hidden file's name, not an extension.
    if (const auto dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    std::string title(name);
    for (size_t i = 1; i < title.size(); ++i)
        if (title[i] >= 'A' && title[i] <= 'Z')
            title[i] = static_cast<char>(title[i] - 'A' + 'a');
    return title;
}

// Each half is rounded by itself: 1920 and 401 give 960 - 200 = 760. A picture wider than the
// screen gets a negative origin.
TOrigin CentredOrigin(int screenWidth, int screenHeight, int width, int height) {
    return {screenWidth / 2 - width / 2, screenHeight / 2 - height / 2};
}

Status Timer1Interval(std::optional<std::string_view> setting, int* ms) {
    if (!setting) {
        *ms = kTimer1Ms;
        return Status::OK();
    }
    int value = 0;
    const char* first = setting->data();
    const char* last = first + setting->size();
    const auto [end, error] = std::from_chars(first, last, value);
    // Text after the number, as in 50ms, leaves end short of last, and a number too large for int
    // sets error. On refusal *ms is left unchanged.
    if (setting->empty() || error != std::errc() || end != last || value < 1)
        return Status::InvalidArgument(std::string(kTimer1Setting) + " must be a number of milliseconds from 1 to " +
                                       std::to_string(std::numeric_limits<int>::max()) + ", not \"" +
                                       std::string(*setting) + "\"");
    *ms = value;
    return Status::OK();
}

} // namespace korv::startscreen
