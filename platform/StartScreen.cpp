#include "platform/StartScreen.h"

#include "platform/InstanceLock.h"
#include "platform/Paths.h"

#include <QLocalSocket>
#include <QString>

#include <filesystem>

namespace korv::platform {

std::string StartScreenServerName() {
    return StartScreenServerName(DataFolder());
}

std::string StartScreenServerName(std::string_view dataFolder) {
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(std::filesystem::path(dataFolder), ec).string();
    if (ec)
        key = std::string(dataFolder);
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return RuntimeFilePath("korvane-logo", key);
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
