// Text that goes to a terminal or a log line from a program's notices.
#pragma once

#include <string>
#include <string_view>

namespace korv::platform {

// One byte written as "\xNN" (upper-case hex): how every shown byte that cannot stand as itself is
// written, by every routine that shows bytes.
std::string EscapedByte(unsigned char byte);

// `text` with each control byte (below 32, and 127) written \xNN, so that a notice stays one line and
// no byte of a file it quotes acts on the terminal. Every other byte is left as it is.
std::string EscapeControlBytes(std::string_view text);

} // namespace korv::platform
