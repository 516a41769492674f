// Decoder of model 3 "Sescoa 3000R": reports ending with DC4, made of a header (a two-character
// receiver code, a separator, the receiver's time and date, an event class and a second
// character) and CR-terminated report lines, one per zone or user. Lines that continue the
// previous zone group are merged into its event line.
#pragma once

#include "receiver/Decoder.h"

namespace korv {

// Reads the header's time and date into the event time and date where they lie in range (the
// year is this year, the previous one for a December stamp read in January). The model is not
// watched: the port is not marked active.
void DecodeSescoaFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

} // namespace korv
