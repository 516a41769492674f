#include "platform/StartScreen.h"

#include "platform/InstanceLock.h"

#include <QLocalSocket>
#include <QString>

namespace korv::platform {

std::string StartScreenServerName() {
    return RuntimeFolder() + "/korvane-logo";
}

bool AskStartScreenToClose(const std::string& serverName, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(serverName.c_str()));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kStartScreenCloseRequest);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

} // namespace korv::platform
