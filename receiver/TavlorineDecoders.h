// Decoders of the station's own CR-terminated receivers: models 1 "VELT Inc. Tavlorine" and
// 2 "VELT Inc RBX / RBX+", and model 19 "Tavlorine Enhaced" whose stamp carries four more
// characters. A frame is the receiver's time and date stamp, then the receiver and line digits,
// the account and the event in a short panel format, Contact ID, an eight-channel status format
// or a SIA block.
#pragma once

#include "receiver/Decoder.h"

namespace korv {

// Reads the stamp into the event time and date (a year the stamp does not carry is this year, the
// previous one for a December stamp read in January, the next one for a January stamp read in
// December), and moves a "{...}" part into the extra text.
void DecodeTavlorineFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

void DecodeTavlorineEnhancedFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

} // namespace korv
