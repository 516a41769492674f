// Decoders of the receivers that send one fixed-layout event per frame: 10 "Secutron Digitel",
// 13 "Adcor", 14 "RDC", 15 "FSK", 16 "Cyber" and 20 "Radionics 6000". None marks port activity
// or drops heartbeats. All but Secutron put the setup's prefix in front of the line only when it
// is above '0', instead of fitting the account.
#pragma once

#include "receiver/Decoder.h"

namespace korv {

void DecodeSecutronFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);
// Frames whose fourth character is '1' are eight-channel status reports.
void DecodeAdcorFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);
void DecodeRdcFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);
// The EOT that ends an FSK frame ends its event line as CR.
void DecodeFskFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);
// Frames of 26 characters carry the receiver's date and time stamp (day, month, two-digit year,
// hour, minute, second), which becomes the event date and time.
void DecodeCyberFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);
void DecodeRadionics6000Frame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

} // namespace korv
