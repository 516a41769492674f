// Decoders of the receivers whose frames end with DC4 and begin with a message-type character:
// the family decoder for models 5 "Radionics 6500", 6 "Europlex", 7 "surgard slr/mlr2" and
// 21 "surgard mlr2000", and the decoder of model 18 "Radionics 6600". SIA messages (type 'S') go
// to the SIA block parser.
#pragma once

#include "receiver/Decoder.h"

namespace korv {

// Reads the receiver's time and date stamp of frames longer than 21 characters into the event
// time and date, and moves a "{...}" part into the extra text. Model 6 frames do not count as
// port activity.
void DecodeSurgardFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

// The stamp of frames longer than 21 characters is skipped, not read.
void DecodeRadionics6600Frame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

} // namespace korv
