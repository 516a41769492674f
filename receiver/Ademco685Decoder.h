// Decoder of model 4 "Ademco 685": CR-terminated lines, each led by one character that is dropped,
// with the panel's message in a 4+2 format, Contact ID, an eight-channel status format or a SIA
// block, and the receiver's own state reports "RCVA", "RCVB" and "LINE".
#pragma once

#include "receiver/Decoder.h"

namespace korv {

// A receiver state report gives one line on account 0000 per state character that shows an
// alarm ('1'), a trouble ('6') or a restore ('3'), numbered by its place in the list; a report
// without any gives one restore line numbered 0.
void DecodeAdemco685Frame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

} // namespace korv
