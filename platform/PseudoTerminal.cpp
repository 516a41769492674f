/*
 * Opens a pseudo-terminal pair and lets go of its two ends separately or together. Open first
 * closes what the object already holds, and a failure at a later step closes both ends again, so
 * it leaves either a working raw pair or none.
 */
#include "platform/PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korv::platform {

Status PseudoTerminal::Open() {
    Close();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0)
        return Status::IOError(std::string("pseudo-terminal: ") + std::strerror(errno));
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        // Saved first, because the close calls may overwrite errno.
        const int err = errno;
        Close();
        return Status::IOError(std::string("pseudo-terminal: ") + std::strerror(err));
    }
    // Close leaves this string alone, so the error returns below can still name the path.
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) {
        const int err = errno;
        Close();
        return Status::IOError(slavePath_ + ": " + std::strerror(err));
    }
    ::cfmakeraw(&t);
    if (::tcsetattr(slave_, TCSANOW, &t) != 0) {
        const int err = errno;
        Close();
        return Status::IOError(slavePath_ + ": " + std::strerror(err));
    }
    return Status::OK();
}

void PseudoTerminal::CloseSlave() {
    if (slave_ >= 0)
        ::close(slave_);
    slave_ = -1;
}

void PseudoTerminal::CloseMaster() {
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

void PseudoTerminal::Close() {
    CloseSlave();
    CloseMaster();
}

} // namespace korv::platform
