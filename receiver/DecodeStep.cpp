#include "receiver/DecodeStep.h"

#include "receiver/ReceiverModels.h"

namespace korv {

void CompleteEventDate(TDateRec& date) {
    if (date.year >= 85 && date.year <= 99) date.year = static_cast<uint16_t>(1900 + date.year);
    else if (date.year < 85) date.year = static_cast<uint16_t>(2000 + date.year);
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return;
    // Sakamoto's rule; valid for every Gregorian date.
    static const int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = date.year - (date.month < 3 ? 1 : 0);
    date.dayOfWeek = static_cast<uint16_t>((y + y / 4 - y / 100 + y / 400 + kMonthOffset[date.month - 1] + date.day) % 7);
}

TDecodeIo DecodeFrame(TReceiverPortState& state, const TReceiverPortSetup& setup) {
    TDecodeIo io;
    ReadLocalDate(io.eventDate);
    ReadLocalTime(io.eventTime);
    if (TFrameDecoder decoder = ReceiverDecoder(setup.ReceiverModel)) decoder(io, state, setup, setup.ReceiverModel);
    CompleteEventDate(io.eventDate);
    if (state.FramesPending > 0) --state.FramesPending;
    return io;
}

} // namespace korv
