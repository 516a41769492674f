// The peer end of a pseudo-terminal for serial-line tests: the test writes and reads on the master,
// the code under test opens slavePath() as its port. The slave is raw and held open here, so the
// master never reads end-of-file while the code under test has the line closed. Every wait has a
// deadline.
#pragma once

#include "platform/PseudoTerminal.h"

#include <string>
#include <string_view>

namespace korv::test {

class PtyPeer {
public:
    // False (with the reason in *error) when no pseudo-terminal could be made.
    bool Open(std::string* error = nullptr);

    const std::string& slavePath() const { return pty_.slavePath(); }
    int master() const { return pty_.master(); }

    // Writes all of `bytes` to the line, waiting at most `timeoutMs` for room.
    bool Write(std::string_view bytes, int timeoutMs = 2000);

    // Reads from the line until `count` bytes came or `timeoutMs` passed; returns what came.
    std::string Read(size_t count, int timeoutMs = 2000);
    // Reads whatever comes within `timeoutMs`.
    std::string ReadFor(int timeoutMs);

    // Waits until the line's input holds at least `count` bytes that nobody has read yet.
    bool WaitLineInput(size_t count, int timeoutMs = 2000);

    // Hands the line's reader `bytes` exactly as the terminal layer hands over a line error when
    // PARMRK is on: error marking is switched off on the line while they pass, so "\377\0c" arrives
    // as written, and on again once they wait in the line's input. REQUIRES: nothing reads the line
    // meanwhile (the reader reads after this returns).
    bool FeedMarked(std::string_view bytes, int timeoutMs = 2000);

    // The other end goes away: the code under test sees the line closed.
    void CloseMaster() { pty_.CloseMaster(); }

private:
    platform::PseudoTerminal pty_;
};

} // namespace korv::test
