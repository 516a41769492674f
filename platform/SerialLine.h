// One serial line over termios: receiver ports, the dial modem, the GSM modem and the pager modem.
//
// A line is opened by device path (see PortMap for COMn names): non-blocking, without becoming the
// controlling terminal, close-on-exec, and held exclusively (TIOCEXCL, plus a flock on the open so
// that processes running as root, which TIOCEXCL lets through, exclude one another as well). It runs
// raw with the settings of SerialSettings.h. Line errors (parity, framing, break) come back as a mark
// on the byte they hit; a break reads as a marked NUL byte.
//
// A setting the device does not take is a warning for the caller to show, never a failure to open:
// a pseudo-terminal keeps 8 data bits and no parity and has no modem lines, a UART may not reach a
// rate. Bad settings (9 data bits, 0 baud) are refused with InvalidArgument.
//
// Two ways to use it:
//  - on a Qt event loop: Watch() calls back when bytes wait and, once, when the other end closed
//    the line; the owner reads with ReadAvailable() from its callback;
//  - without an event loop (small programs): ReadWait() blocks up to a time-out.
// All calls on one SerialLine come from one thread.
#pragma once

#include "platform/SerialSettings.h"
#include "platform/Status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace korv::platform {

// Bytes read from a line; lineError[i] is set when the line reported an error on bytes[i].
struct SerialInput {
    std::string bytes;
    std::vector<bool> lineError;

    bool empty() const { return bytes.empty(); }
    bool HasLineError() const;
    void clear();
    void Append(uint8_t c, bool error);
};

// Splits the input of a line run with PARMRK into bytes and marks: "\377\377" is a 0xFF byte,
// "\377\0c" is c received with an error, anything else is itself. A sequence cut between two reads
// is completed by the next Feed.
class LineMarkDecoder {
public:
    void Feed(const char* data, size_t len, SerialInput* out);
    void Reset() { state_ = State::kData; }

private:
    enum class State { kData, kEscape, kEscapeZero };
    State state_ = State::kData;
};

class SerialLine {
public:
    SerialLine();
    ~SerialLine(); // closes
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens `device` and applies `settings`. NotFound for a missing device, Busy when another open
    // holds it, IOError for other failures (permission included), InvalidArgument for bad settings
    // or a file that is no terminal. What the device refused is appended to *warnings (may be null),
    // each naming the device. REQUIRES: not open.
    Status Open(const std::string& device, const SerialSettings& settings, std::vector<std::string>* warnings);

    // Applies new settings to the open line, as Open does.
    Status Apply(const SerialSettings& settings, std::vector<std::string>* warnings);

    // Raises or drops DTR / RTS. Refused when the device has no modem lines.
    Status SetDtr(bool on);
    Status SetRts(bool on);

    // Appends to *out every byte waiting (up to 64 KiB a call) and never blocks. OK with nothing
    // appended when nothing waits. Once the other end has closed the line (or the device went away)
    // and every byte before that was handed over, IOError and hungUp() is true.
    Status ReadAvailable(SerialInput* out);

    // As ReadAvailable, after waiting up to `timeoutMs` for a first byte. OK with nothing appended
    // at the time-out.
    Status ReadWait(int timeoutMs, SerialInput* out);

    // Writes all of `bytes`, waiting up to `timeoutMs` while the device's buffer is full; never
    // longer. IOError when the time ran out (*written tells how much went) or the line is closed.
    Status Write(std::string_view bytes, int timeoutMs, size_t* written = nullptr);

    // Drops what waits in both directions (received and not read, written and not sent).
    Status Flush();

    // Calls `onReadable` when bytes wait and `onPeerClosed` once when the other end has closed the
    // line; after that no call comes. REQUIRES: open, and a Qt event loop in this thread. The
    // callbacks may close or destroy this line.
    void Watch(std::function<void()> onReadable, std::function<void()> onPeerClosed);

    // Closes the line (DTR drops). Safe when not open.
    void Close();

    bool isOpen() const { return fd_ >= 0; }
    bool hungUp() const { return hungUp_; }
    const std::string& device() const { return device_; }
    const SerialSettings& settings() const { return settings_; }

private:
    Status ApplyOpen(const SerialSettings& settings, std::vector<std::string>* warnings);
    Status ModemLine(int bit, bool on);
    // Reads what waits into pending_, up to `limit` bytes in all; notes a hangup.
    Status Drain(size_t limit);
    void OnNotifier();

    int fd_ = -1;
    std::string device_;
    SerialSettings settings_;
    LineMarkDecoder marks_;
    SerialInput pending_;
    bool hungUp_ = false;
    bool closedReported_ = false;
    bool inNotifier_ = false;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> onReadable_;
    std::function<void()> onPeerClosed_;
    // Cleared when this line is destroyed, so a callback that destroyed it is noticed.
    std::shared_ptr<bool> alive_;
};

} // namespace korv::platform
