// One decode of a port: the part of the port worker's decode step that turns the next frame in the
// port's ring into event lines with their date and time. Handing the lines to the event intake
// and writing the acknowledgement are the caller's.
#pragma once

#include "receiver/Decoder.h"
#include "receiver/DecoderSteps.h" // CompleteEventDate

namespace korv {

// Presets the event date and time from the clock, runs the decoder of the setup's model (none for
// model 0, a model above 21 or one whose decoder is not built), completes a two-digit year
// (85..99 -> 1985..1999, below 85 -> 2000 + year) and the day of week, and counts the frame off
// FramesPending. The result's output is empty when the frame gives no event.
TDecodeIo DecodeFrame(TReceiverPortState& state, const TReceiverPortSetup& setup);

} // namespace korv
