// The 21 receiver models: what each model fixes for its port, and its decoder.
//
// Adding a decoder: write it as a TFrameDecoder in its own file (with a header declaring it under
// its name), include that header in ReceiverModels.cpp and put the function in the `Decoder`
// column of its model's row. Nothing else changes: the decode step, kvdecode and the tests find
// decoders through this table.
#pragma once

#include "receiver/Decoder.h"

#include <cstdint>

namespace korv {

inline constexpr int kReceiverModelCount = 21; // models 1..21; 0 is "none"

struct TReceiverModel {
    int Index;
    const char* Name;        // as listed in the model list (index 0: the text-table text "(None)")
    uint8_t Terminator;      // frame terminator
    uint8_t AckChar;         // acknowledgement written after decoding
    bool SevenDataTwoStop;   // RTS on, 7 data bits, 2 stop bits forced on the line
    const char* StartString; // written once the port opens; nullptr for none
    bool Watched;            // the communication watch reports the port silent
    bool Polled;             // the watch writes "S" each minute while idle
    TFrameDecoder Decoder;   // nullptr while the model's decoder is not built
};

// The row of `model` 0..21; nullptr outside.
const TReceiverModel* ReceiverModelInfo(int model);
// The decoder of `model`, or nullptr (model 0, out of range, or not built).
TFrameDecoder ReceiverDecoder(int model);

// Terminator and acknowledgement character of a model (the table above; CR and ACK for a model out
// of range); the port state's other fields are unchanged.
void SetPortFraming(TReceiverPortState& state, int model);

} // namespace korv
