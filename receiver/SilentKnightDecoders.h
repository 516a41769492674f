// Decoders of models 11 "Silent Knight SK9000" and 12 "Silent Knight SK9500". Records end with CR
// and separate their fields by the double quote: a stamp (month, day, time), the account, then
// one or more event fields, each giving one event line. Records marked SOH (SK9000) or STX
// (SK9500) report the receiver's own state. SK9000 records carrying "#" or "!" go to the data
// folder's ERROR.LOG instead, escaped (store/base/ShownText.h) and bounded (store/base/BoundedLog.h).
#pragma once

#include "receiver/Decoder.h"
#include "receiver/ShortText.h"

#include <cstdint>

namespace korv {

inline constexpr const char* kErrorLogName = "ERROR.LOG";
// Past this size the error log's oldest half is dropped.
inline constexpr int64_t kErrorLogMostBytes = 1024 * 1024;
// A record waits no longer for the error log held by another writer.
inline constexpr int kErrorLogWaitMs = 1000;

// Sets the event date (this year, or the previous one for a December stamp read in January) and
// the hour and minute from the record's stamp.
void DecodeSk9000Frame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);
void DecodeSk9500Frame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model);

// An SK9000 state record as the line "000000 " + state code + CR; the state field is the first
// character in 'p'..DEL and the two after it.
void ExpandSk9000Status(ShortText& text);

} // namespace korv
