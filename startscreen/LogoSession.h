// The start screen's life without its window: it listens for the main program's close request on
// the local socket of its data folder, and `Timer1` ends it when nobody does.
#pragma once

#include "platform/Status.h"

#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace korv::startscreen {

enum class LogoEnd {
    CloseRequest, // the main program asked
    TimeUp,       // Timer1 ran out
    MainGone,     // the main program that started it ended without asking
};

// Busy, with what the start screen says of it, when another start screen of this data folder listens
// on `serverName`; else OK. Needs no application object: the start screen refuses before it makes
// one, which a display is needed for.
Status NoOtherStartScreen(const std::string& serverName);

class LogoSession {
public:
    using Ended = std::function<void(LogoEnd)>;

    // `ended` is called once, on the thread's event loop, when the start screen is to end.
    // REQUIRES: a Qt application object in this thread.
    LogoSession(std::string serverName, int timer1Ms, Ended ended);
    ~LogoSession();
    LogoSession(const LogoSession&) = delete;
    LogoSession& operator=(const LogoSession&) = delete;

    // Listens on the server name. Busy when another start screen of this data folder listens there
    // (it is left alone); a socket file left by one that was killed is taken over. IOError when the
    // name cannot be listened on.
    Status Listen();
    // Starts Timer1.
    void Start();
    // Ends the start screen once process `pid` is gone: a main program that ended before its close
    // request could reach the socket must not leave it standing.
    void WatchMainProgram(int pid);
    bool listening() const;

private:
    void Accept();
    void Read(QLocalSocket* socket);
    void End(LogoEnd how);

    const std::string serverName_;
    const Ended ended_;
    const std::unique_ptr<QLocalServer> server_;
    const std::unique_ptr<QTimer> timer1_;
    std::unique_ptr<QTimer> watch_;
    bool over_ = false;
};

} // namespace korv::startscreen
