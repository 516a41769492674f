// Decoder of model 8 "FBI CP220": CR-terminated lines told apart by their length (short panel
// formats, Contact ID, an eight-channel status format and block reports of two or three blocks),
// and the receiver's own state reports "RCVA", "RCVB" and "LINE".
#pragma once

#include "receiver/Decoder.h"

namespace korv {

// Only frames with "@" are heartbeats here; a frame with 0xFE is decoded like any other.
void DecodeFbiFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

} // namespace korv
