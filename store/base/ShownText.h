// Text that comes from a file, made fit to be shown or logged as one line: whatever bytes a damaged
// or foreign file holds, what reaches a terminal, a log or a window is readable and cannot pass for
// a line of its own or a terminal's command.
#pragma once

#include <string>
#include <string_view>

namespace korv {

// `utf8` with "\" as "\\", tab, LF and CR as \t, \n and \r, and every other control byte (below 32,
// and 127; each byte of one of U+0080..U+009F) and every byte that is not part of a whole UTF-8
// character as \xNN (upper-case hex).
std::string EscapeShown(std::string_view utf8);

// Bytes of no known text (a receiver's frame), made one line of printable ASCII for a log: "\" as
// "\\", every byte below 32 or above 126 as \xNN (upper-case hex).
std::string EscapeRawBytes(std::string_view bytes);

// Every byte of `bytes` as \xNN (upper-case hex): what stands for a byte that is no character.
std::string EscapeBytes(std::string_view bytes);

// Stored text in the station's code page, as UTF-8 and escaped as EscapeShown does; a byte (or
// pair) that the code page gives no character is written with EscapeBytes, as it is stored.
std::string ShownStationText(std::string_view stationBytes);

} // namespace korv
