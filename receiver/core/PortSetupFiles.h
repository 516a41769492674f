// The receiver's files in the station folder, and the line settings a port opens with.
//
// KvKorvCom.dta: the sixteen port setups, COM1 first, each the 110-byte TReceiverPortSetup record
// (ReceiverPort.h), 1760 bytes read and written whole.
// Kvreceiver_comport.dac: the port shown last, one short string of capacity 6 (7 bytes: length,
// then the characters, the tail zero).
#pragma once

#include "platform/SerialSettings.h"
#include "platform/Status.h"
#include "receiver/ReceiverPort.h"

#include <array>
#include <string>
#include <string_view>

namespace korv {

inline constexpr char kPortSetupFileName[] = "KvKorvCom.dta";
inline constexpr char kShownPortFileName[] = "Kvreceiver_comport.dac";
inline constexpr int kShownPortCapacity = 6;

using TPortSetups = std::array<TReceiverPortSetup, kReceiverPortCount>;

// Every setup at its defaults, then the file's records over them; a shorter file leaves the rest at
// their defaults. NotFound (all defaults) when the file is missing, IOError naming it when it cannot
// be read (all defaults as well), Corruption naming it and what is wrong when it is empty, holds no
// whole number of records or a record of no receiver model (that port keeps its defaults).
Status ReadPortSetups(TPortSetups* setups);
// Writes the 1760 bytes, creating the file (and the station folder) when missing.
Status WritePortSetups(const TPortSetups& setups);

// The port name kept in Kvreceiver_comport.dac; NotFound when there is none.
Status ReadShownPort(std::string* name);
// Keeps `name` (cut to six characters), creating or overwriting the file.
Status WriteShownPort(std::string_view name);

// The line settings of a port: the setup's baud rate, data bits, stop bits and parity, DTR on, RTS
// off, no flow control; models that force 7 data bits and 2 stop bits also get RTS on. Stored indexes
// outside their tables leave the start settings (1200 baud, 8 data bits, one stop bit, no parity)
// and give InvalidArgument naming the field, the settings still usable.
Status PortLineSettings(const TReceiverPortSetup& setup, platform::SerialSettings* out);

} // namespace korv
