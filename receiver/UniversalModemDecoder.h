// Decoder of model 17 "Universal": a modem on the receiver port answers panels and voice or text
// diallers and passes on what they send as CR-terminated lines. Two kinds are known: an account
// line ending with "@", and a dialler message whose French keyword names the trouble.
#pragma once

#include "receiver/Decoder.h"

namespace korv {

void DecodeUniversalFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

} // namespace korv
