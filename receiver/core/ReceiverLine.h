// The receiver core's view of one port's serial line, so that tests can stand a scripted line in
// for a device. The real one is a platform::SerialLine (MakeSerialReceiverLine).
#pragma once

#include "platform/SerialLine.h"
#include "platform/Status.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class ReceiverLine {
public:
    virtual ~ReceiverLine() = default;
    // As SerialLine::Open: settings the device refuses are warnings, not failures.
    virtual Status Open(const std::string& device, const platform::SerialSettings& settings,
                        std::vector<std::string>* warnings) = 0;
    // Appends every byte waiting, with its line-error mark; never blocks.
    virtual Status ReadAvailable(platform::SerialInput* out) = 0;
    // Writes all of `bytes`, waiting at most `timeoutMs` for room.
    virtual Status Write(std::string_view bytes, int timeoutMs) = 0;
    // Calls `onReadable` when bytes wait and `onPeerClosed` once when the other end closed the line.
    // The callbacks may close the line.
    virtual void Watch(std::function<void()> onReadable, std::function<void()> onPeerClosed) = 0;
    virtual void Close() = 0;
    virtual bool isOpen() const = 0;
};

using ReceiverLineFactory = std::function<std::unique_ptr<ReceiverLine>()>;

// A line on a serial device (or pseudo-terminal). REQUIRES for Watch: a Qt event loop in this thread.
std::unique_ptr<ReceiverLine> MakeSerialReceiverLine();

} // namespace korv
