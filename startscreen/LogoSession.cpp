#include "startscreen/LogoSession.h"

#include "platform/InstanceLock.h"
#include "platform/Process.h"
#include "platform/StartScreen.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace korv::startscreen {

namespace {

// The request is one short line; a peer that sends more without ending it is not the main program.
constexpr qint64 kLongestRequest = 64;

QString ServerName(const std::string& name) {
    return QString::fromLocal8Bit(name.c_str());
}

} // namespace

Status NoOtherStartScreen(const std::string& serverName) {
    // A start screen that runs answers; one that was killed left its socket file behind.
    if (platform::StartScreenListens(serverName))
        return Status::Busy(serverName + ": another start screen of this data folder is shown");
    return Status::OK();
}

LogoSession::LogoSession(std::string serverName, int timer1Ms, Ended ended)
    : serverName_(std::move(serverName)), ended_(std::move(ended)), server_(std::make_unique<QLocalServer>()),
      timer1_(std::make_unique<QTimer>()) {
    // No socket options: the runtime folder is this user's alone, and with options Qt moves its socket
    // into place by renaming it, over the socket of a start screen that listens there.
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { Accept(); });
    timer1_->setSingleShot(true);
    timer1_->setInterval(timer1Ms);
    QObject::connect(timer1_.get(), &QTimer::timeout, timer1_.get(), [this] { End(LogoEnd::TimeUp); });
}

LogoSession::~LogoSession() = default;

Status LogoSession::Listen() {
    if (server_->isListening())
        return Status::OK();
    // The socket's file is made and removed in the runtime folder: never in one another user can steer.
    if (Status s = platform::CheckRuntimeFolder(); !s.ok())
        return s;
    if (Status s = NoOtherStartScreen(serverName_); !s.ok())
        return s;
    QLocalServer::removeServer(ServerName(serverName_));
    if (!server_->listen(ServerName(serverName_)))
        return Status::IOError(serverName_ + ": " + server_->errorString().toStdString());
    return Status::OK();
}

void LogoSession::Start() {
    timer1_->start();
}

void LogoSession::WatchMainProgram(int pid) {
    constexpr int kWatchIntervalMs = 250;
    watch_ = std::make_unique<QTimer>();
    watch_->setInterval(kWatchIntervalMs);
    QObject::connect(watch_.get(), &QTimer::timeout, watch_.get(), [this, pid] {
        if (!platform::ProcessExists(pid))
            End(LogoEnd::MainGone);
    });
    watch_->start();
}

bool LogoSession::listening() const {
    return server_->isListening();
}

void LogoSession::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { Read(socket); });
        // What came with the connection, before anybody listened for it.
        Read(socket);
    }
}

void LogoSession::Read(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kLongestRequest + 1);
        if (!line.endsWith('\n')) {
            // Cut at the limit: its tail is no line of its own.
            socket->abort();
            return;
        }
        if (line == platform::kStartScreenCloseRequest) {
            End(LogoEnd::CloseRequest);
            return;
        }
    }
    if (socket->bytesAvailable() > kLongestRequest)
        socket->abort();
}

void LogoSession::End(LogoEnd how) {
    if (over_)
        return;
    over_ = true;
    timer1_->stop();
    if (watch_)
        watch_->stop();
    // The name is free again at once, for the next start of the main program.
    server_->close();
    if (ended_)
        ended_(how);
}

} // namespace korv::startscreen
