// The SIA block parser: a bracketed SIA message passed on by a receiver
//   <receiver and line digits>[#<account>|<function letter><items>]<terminator>
// becomes one event line per event item.
#pragma once

#include "receiver/ReceiverPort.h"
#include "receiver/ShortText.h"

#include <string>

namespace korv {

// Brings the block to one item per "/"-separated field: blanks and "/" removed, "BA001,002"
// lists expanded, the listen-in function letters doubled, items separated. A block with "|A"
// (free-text function) is left as it is.
void NormaliseSiaBlock(ShortText& text);

// Replaces `text` (the block from the receiver digits on, terminator still at its end) by its
// event lines: prefix digits and account fitted by the setup (3 line digits for model 21, else 1;
// `receiverDigits` as given), the code by the function letter, the tag "  [R<r>L<l>]" followed by
// the modifiers met so far ("[ri2]", "[id5]", ...). Empty when no event item is found.
void ParseSiaBlock(ShortText& text, const TReceiverPortSetup& setup, int model, int receiverDigits);

// The text put before the seconds of a listen-in item (text-table text "Vocal mode for ", station
// code page). The receiver program installs the loaded text table's text; by default the English text.
using TSiaTextSource = std::string (*)();
void SetVocalModeTextSource(TSiaTextSource source);

} // namespace korv
