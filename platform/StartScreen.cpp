/*
 * Finds, probes and closes a start screen through a Unix local socket whose path is derived from
 * the data folder. The probe uses plain system calls, while the close request uses a Qt socket
 * driven by its blocking waits. Both need the name that StartScreenServerName gives for the same
 * folder.
 */
#include "platform/StartScreen.h"

#include "platform/InstanceLock.h"
#include "platform/Paths.h"

#include <QLocalSocket>
#include <QString>

#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace korv::platform {

std::string StartScreenServerName() {
    return StartScreenServerName(DataFolder());
}

std::string StartScreenServerName(std::string_view dataFolder) {
    std::error_code ec;
    // A folder that does not exist yet is accepted too: the part that exists is resolved and the
    // rest normalized.
    std::string key = std::filesystem::weakly_canonical(std::filesystem::path(dataFolder), ec).string();
    if (ec)
        key = std::string(dataFolder);
    // Stops at one character, so the root folder stays "/".
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return RuntimeFilePath("korvane-logo", key);
}

bool StartScreenListens(const std::string& serverName, int timeoutMs) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating null, which the copy below includes.
    if (serverName.empty() || serverName.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, serverName.c_str(), serverName.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A listener whose queue is full makes the connection wait: no longer than asked.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const bool listens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return listens;
}

bool AskStartScreenToClose(const std::string& serverName, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(serverName.c_str()));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kStartScreenCloseRequest);
    // write() may only queue the request; this wait pushes it out without an event loop.
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

} // namespace korv::platform
