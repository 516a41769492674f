/*
 * Reads the clock before decoding, so that a stamp in the frame can replace it, and completes the
 * date afterwards.
 */
#include "receiver/DecodeStep.h"

#include "receiver/ReceiverModels.h"

namespace korv {

TDecodeIo DecodeFrame(TReceiverPortState& state, const TReceiverPortSetup& setup) {
    TDecodeIo io;
    ReadLocalDate(io.eventDate);
    ReadLocalTime(io.eventTime);
    if (TFrameDecoder decoder = ReceiverDecoder(setup.ReceiverModel))
        decoder(io, state, setup, setup.ReceiverModel);
    CompleteEventDate(io.eventDate);
    // Counts off even when no decoder ran, but not below 0.
    if (state.FramesPending > 0)
        --state.FramesPending;
    return io;
}

} // namespace korv
