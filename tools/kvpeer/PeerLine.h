// kvpeer's end of the line: the master of a new pseudo-terminal (the program under test opens its
// slave), or a device opened as a serial line.
#pragma once

#include "platform/PseudoTerminal.h"
#include "platform/SerialLine.h"
#include "platform/Status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv::kvpeer {

class PeerLine {
public:
    // A new pseudo-terminal; path() is its slave, for the program under test.
    Status OpenPseudoTerminal();
    // A device at `baud`, 8 data bits, no parity, one stop bit; what it refused goes to *warnings.
    Status OpenDevice(const std::string& device, uint32_t baud, std::vector<std::string>* warnings);

    const std::string& path() const { return path_; }

    // Waits up to `timeoutMs` for bytes and appends what came. OK with nothing at the time-out;
    // IOError once the other end has closed the line.
    Status Read(int timeoutMs, std::string* out);
    // Writes all of `bytes` within `timeoutMs`.
    Status Write(std::string_view bytes, int timeoutMs);
    // Drops what came and was not read, and with `forMs` what comes in that time too.
    void Discard(int forMs = 0);

    // On a pseudo-terminal, stops holding the slave: once the program under test has closed it too,
    // Read reports the line closed. Call it when the program is known to have the line open.
    void LetGoOfSlave() { pty_.CloseSlave(); }

private:
    platform::PseudoTerminal pty_;
    platform::SerialLine device_;
    bool onDevice_ = false;
    std::string path_;
};

} // namespace korv::kvpeer
