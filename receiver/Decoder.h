// The one shape of every receiver decoder.
//
// The decode step presets an TDecodeIo (empty output and extra text, the event date and time set
// to now) and calls the decoder of the port's model. The decoder extracts one frame from the
// port's ring (ExtractFrame), may mark the port active, and writes zero or more event lines (each
// ending with CR) into `output`; decoders whose receivers stamp their frames overwrite the event
// date and time fields they read, and some move a trailing part of the frame into `extraText`.
// A decoder touches nothing but `io`, the port state and its own locals (the raw frame log aside).
#pragma once

#include "receiver/ReceiverPort.h"
#include "receiver/ShortText.h"
#include "store/base/DateTime.h"

namespace korv {

inline constexpr size_t kDecodeOutputCapacity = 255;
inline constexpr size_t kExtraTextCapacity = 255;

struct TDecodeIo {
    ShortText output{kDecodeOutputCapacity};
    TDateRec eventDate; // year may be left as two digits; the decode step completes it
    TTimeRec eventTime;
    ShortText extraText{kExtraTextCapacity};
};

// `model` is the setup's ReceiverModel (family decoders serve several models).
using TFrameDecoder = void (*)(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

} // namespace korv
