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
    PeerLine() = default;
    ~PeerLine();
    PeerLine(const PeerLine&) = delete;
    PeerLine& operator=(const PeerLine&) = delete;

    // A new pseudo-terminal; path() is its slave, for the program under test. From here on the
    // program's opening of the slave is noted for WaitForProgram.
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
    // On a pseudo-terminal, waits up to `timeoutMs` until the program has opened the slave (at once
    // when it already has); false when it has not. A device, or a slave whose opening cannot be
    // watched, is taken as open. The pseudo-terminal keeps what is written before the program opens
    // it, where a serial line would lose it. A wait that begins is told on standard error.
    bool WaitForProgram(int timeoutMs);

    // On a pseudo-terminal, stops holding the slave: once the program under test has closed it too,
    // Read reports the line closed. Call it when the program is known to have the line open.
    void LetGoOfSlave() { pty_.CloseSlave(); }

private:
    platform::PseudoTerminal pty_;
    platform::SerialLine device_;
    bool onDevice_ = false;
    int opens_ = -1; // inotify on the slave; -1 on a device or when it could not be watched
    bool programOpened_ = false;
    std::string path_;
};

} // namespace korv::kvpeer
