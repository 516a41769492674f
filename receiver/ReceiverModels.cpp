/*
 * Holds the fixed properties of the receiver models in one table and answers lookups by model
 * number. The number is used directly as the row index, so the rows must stay in ascending order
 * without gaps; the Index column is not consulted. ReceiverDecoder and SetPortFraming both go
 * through ReceiverModelInfo, which does the range check for them. Several models share one decoder
 * function and differ only in their other columns.
 */
#include "receiver/ReceiverModels.h"

#include "receiver/Ademco685Decoder.h"
#include "receiver/FbiDecoder.h"
#include "receiver/OsborneDecoder.h"
#include "receiver/SescoaDecoder.h"
#include "receiver/SilentKnightDecoders.h"
#include "receiver/SmallLineDecoders.h"
#include "receiver/SurgardDecoders.h"
#include "receiver/TavlorineDecoders.h"
#include "receiver/UniversalModemDecoder.h"

namespace korv {

namespace {

// Short names for the table's columns. They are the values SetPortFraming copies into the port
// state, where decoders read the terminator to find the end of a frame.
constexpr uint8_t CR = kCharCr, DC4 = kCharDc4, EOT = kCharEot, ACK = kCharAck;

// clang-format off
const TReceiverModel kModels[kReceiverModelCount + 1] = {
//  idx  name                            term ack   7E2    start string         watch  poll   decoder
    {0,  "(None)",                       CR,  ACK,  false, nullptr,             false, false, nullptr},
    {1,  "VELT Inc. Tavlorine",          CR,  ACK,  false, nullptr,             true,  false, DecodeTavlorineFrame},
    {2,  "VELT Inc RBX / RBX+",          CR,  ACK,  false, nullptr,             true,  false, DecodeTavlorineFrame},
    {3,  "Sescoa 3000R",                 DC4, ACK,  false, nullptr,             false, false, DecodeSescoaFrame},
    {4,  "Ademco 685",                   CR,  ACK,  false, "S",                 true,  true,  DecodeAdemco685Frame},
    {5,  "Radionics 6500",               DC4, ACK,  false, nullptr,             true,  false, DecodeSurgardFrame},
    {6,  "Europlex",                     DC4, ACK,  false, nullptr,             false, false, DecodeSurgardFrame},
    {7,  "surgard slr/mlr2",             DC4, ACK,  false, nullptr,             true,  false, DecodeSurgardFrame},
    {8,  "FBI CP220",                    CR,  ACK,  false, "S",                 true,  true,  DecodeFbiFrame},
    {9,  "Osborne-Hoffman Quick Alert",  EOT, ACK,  true,  nullptr,             false, false, DecodeOsborneHoffmanFrame},
    {10, "Secutron Digitel",             CR,  ACK,  false, nullptr,             false, false, DecodeSecutronFrame},
    {11, "Silent Knight SK9000",         CR,  ACK,  false, nullptr,             false, false, DecodeSk9000Frame},
    {12, "Silent Knight SK9500",         CR,  ACK,  false, nullptr,             true,  false, DecodeSk9500Frame},
    {13, "Adcor",                        EOT, ACK,  false, nullptr,             false, false, DecodeAdcorFrame},
    {14, "RDC",                          CR,  ACK,  false, nullptr,             false, false, DecodeRdcFrame},
    {15, "FSK",                          EOT, ACK,  false, nullptr,             false, false, DecodeFskFrame},
    {16, "Cyber",                        CR,  'A',  false, nullptr,             false, false, DecodeCyberFrame},
    {17, "Universal",                    CR,  ACK,  false, "ATQ1M0S0=1S7=10\r", false, false, DecodeUniversalFrame},
    {18, "Radionics 6600",               DC4, ACK,  false, nullptr,             true,  false, DecodeRadionics6600Frame},
    {19, "Tavlorine Enhaced",            CR,  ACK,  false, nullptr,             true,  false, DecodeTavlorineEnhancedFrame},
    {20, "Radionics 6000",               DC4, ACK,  true,  nullptr,             false, false, DecodeRadionics6000Frame},
    {21, "surgard mlr2000",              DC4, ACK,  false, nullptr,             true,  false, DecodeSurgardFrame},
};
// clang-format on

} // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and the caller
// must not free it.
const TReceiverModel* ReceiverModelInfo(int model) {
    // The upper bound is inclusive because row 0 stands for no model: 21 gives the last row, 22
    // gives nullptr.
    if (model < 0 || model > kReceiverModelCount)
        return nullptr;
    return &kModels[model];
}

// nullptr has two sources, a number outside the table and a row without a decoder such as row 0,
// so test the result before calling it.
TFrameDecoder ReceiverDecoder(int model) {
    const TReceiverModel* m = ReceiverModelInfo(model);
    return m ? m->Decoder : nullptr;
}

// Call it after ResetPortState, which puts CR and ACK back: model 9 would otherwise wait for CR
// instead of EOT.
void SetPortFraming(TReceiverPortState& state, int model) {
    const TReceiverModel* m = ReceiverModelInfo(model);
    state.Terminator = m ? m->Terminator : kCharCr;
    state.AckChar = m ? m->AckChar : kCharAck;
}

} // namespace korv
