// Decoder of model 9 "Osborne-Hoffman Quick Alert". The receiver prints its reports as text
// lines, each ended by NUL; a frame (ended by EOT) may hold several account blocks, each found by
// its "ACCOUNT" line. The frame is read line by line from the port's ring, every line going to the
// raw frame log, and each block gives one event line.
#pragma once

#include "receiver/Decoder.h"

namespace korv {

// A block without an "ACCOUNT" line within five lines, with a five-character account or with a
// "Z/ID/" code line voids the whole frame, blocks before it included.
void DecodeOsborneHoffmanFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

} // namespace korv
