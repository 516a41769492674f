// A pseudo-terminal pair standing in for a serial cable in tests and test peers: the peer works on
// the master side, the program under test opens the slave by its path as it would open a port.
#pragma once

#include "platform/Status.h"

#include <string>

namespace korv::platform {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { Close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a pair. The master is non-blocking and close-on-exec. The slave is set raw, so bytes
    // written before the program has set its line are not echoed or changed, and it is held open
    // here so that the master does not read end-of-file while the program has the line closed.
    Status Open();

    // Lets go of the slave: from then on the master reads end-of-file (EIO) once every program
    // that opened the slave has closed it.
    void CloseSlave();
    // Closes the master: the program sees the line closed at the other end.
    void CloseMaster();
    void Close();

    int master() const { return master_; }
    int slave() const { return slave_; }
    const std::string& slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace korv::platform
