// Event lines: what the receiver's decoders hand to the event intake. Each line is ended by a
// carriage return; text after the last one is no line (a decoder's output without any CR holds
// no event).
#pragma once

#include <string_view>
#include <vector>

namespace korv {

// The lines of `text`, each without its CR, in order; views into `text`.
std::vector<std::string_view> SplitEventLines(std::string_view text);

} // namespace korv
