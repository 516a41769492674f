// The alarm screen's dial modem: this computer's dial-modem port (ModemDial of its settings, a COMn
// name mapped to a device by the port map), 1200 baud, 8 data bits, no parity, 1 stop bit, DTR on,
// RTS off, no flow control. Opened with "ATX1" and a carriage return; each number is dialled with
// "ATS7=5DT", the dial prefix, the number and a carriage return (see DialCommand of
// ProcedureRows.h). The modem's replies are not read. GUI thread only.
#pragma once

#include "platform/SerialLine.h"
#include "platform/Status.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr std::string_view kDialModemInit = "ATX1\r";
// How long a write may wait for room on the line before it counts as failed.
inline constexpr int kDialModemWriteMs = 2000;

class DialModem {
public:
    // Opens `portName` (COM1..COM16 or a device path) and sends the initialisation. An empty name is
    // InvalidArgument. On failure the line is closed again. Warnings of settings the device refused
    // (a pseudo-terminal has no modem lines) are kept in warnings(). REQUIRES: not open.
    [[nodiscard]] Status Open(std::string_view portName);
    // Sends a dial command (ignored when `command` is empty). IOError when the line is not open or
    // the write did not go through.
    [[nodiscard]] Status Send(std::string_view command);
    void Close();

    bool isOpen() const { return line_.isOpen(); }
    const std::string& device() const { return line_.device(); }
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    platform::SerialLine line_;
    std::vector<std::string> warnings_;
};

} // namespace korv
