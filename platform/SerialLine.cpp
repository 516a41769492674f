/*
 * Runs a serial line for one owner: opens and locks the device, applies its settings, and moves
 * bytes both ways on a non-blocking descriptor. Input goes from Drain through the mark decoder
 * into pending_, which ReadAvailable hands over; the direct reads and the notifier both fill that
 * same buffer. A hangup is remembered in hungUp_ so that bytes received before it are delivered
 * first. Open must succeed before the other calls do anything useful, and the callbacks given to
 * Watch may close or even destroy the line.
 */
#include "platform/SerialLine.h"

// The kernel's termios2 (any speed through BOTHER); glibc's <termios.h> must stay out of this file.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace korv::platform {

namespace {

// Bytes held for an owner that has not read yet; past this the notifier pauses until it reads.
constexpr size_t kPendingLimit = 64 * 1024;

std::string ErrnoText(int err) {
    return std::strerror(err);
}

SerialTermios FromKernel(const termios2& k) {
    SerialTermios t;
    t.iflag = k.c_iflag;
    t.oflag = k.c_oflag;
    t.cflag = k.c_cflag;
    t.lflag = k.c_lflag;
    t.ispeed = k.c_ispeed;
    t.ospeed = k.c_ospeed;
    t.vmin = k.c_cc[VMIN];
    t.vtime = k.c_cc[VTIME];
    return t;
}

// Keeps the line discipline and the control characters that raw mode does not use.
void ToKernel(const SerialTermios& t, termios2* k) {
    // The caller fills k from the device first, since whatever is not assigned here is sent back
    // as it was.
    k->c_iflag = t.iflag;
    k->c_oflag = t.oflag;
    k->c_cflag = t.cflag;
    k->c_lflag = t.lflag;
    k->c_ispeed = t.ispeed;
    k->c_ospeed = t.ospeed;
    k->c_cc[VMIN] = t.vmin;
    k->c_cc[VTIME] = t.vtime;
}

// Waits for `events` on fd up to `timeoutMs`; EINTR does not cut the wait short. Returns poll's revents, 0 on
// time-out, -1 on error.
int PollFor(int fd, short events, int timeoutMs) {
    using SteadyClock = std::chrono::steady_clock;
    // The deadline is fixed once, so a signal does not restart the wait: of 100 ms, a signal after
    // 30 leaves about 70 for the next poll.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        pollfd p{fd, events, 0};
        // Clamped because poll takes a negative time as no limit; once the deadline has passed
        // this is a single look without waiting.
        int r = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 0)));
        // Poll also reports POLLHUP and POLLERR unasked, so a positive result need not contain the
        // requested event.
        if (r > 0)
            return p.revents;
        if (r == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

bool SerialInput::HasLineError() const {
    return std::find(lineError.begin(), lineError.end(), true) != lineError.end();
}

void SerialInput::clear() {
    bytes.clear();
    lineError.clear();
}

// The two containers grow together: lineError[i] belongs to bytes[i].
void SerialInput::Append(uint8_t c, bool error) {
    bytes.push_back(static_cast<char>(c));
    lineError.push_back(error);
}

// The state lives across calls, so a mark may be split between two reads. The input 41 FF FF FF 00
// 42 (hex) gives 41 and FF as plain data, then 42 flagged as an error.
void LineMarkDecoder::Feed(const char* data, size_t len, SerialInput* out) {
    for (size_t i = 0; i < len; ++i) {
        const auto c = static_cast<uint8_t>(data[i]);
        switch (state_) {
        case State::kData:
            if (c == 0xFF)
                state_ = State::kEscape;
            else
                out->Append(c, false);
            break;
        case State::kEscape:
            if (c == 0x00) {
                state_ = State::kEscapeZero;
            } else {
                // "\377\377" is a data byte 0xFF; nothing else may follow a mark byte, but should
                // it, neither byte is lost.
                out->Append(0xFF, false);
                if (c != 0xFF)
                    out->Append(c, false);
                state_ = State::kData;
            }
            break;
        case State::kEscapeZero:
            // The byte is data here whatever its value, so an FF in this place does not start
            // another mark.
            out->Append(c, true);
            state_ = State::kData;
            break;
        }
    }
}

// The flag is shared so that a copy held by OnNotifier can still be read after this object is
// gone.
SerialLine::SerialLine() : alive_(std::make_shared<bool>(true)) {}

SerialLine::~SerialLine() {
    *alive_ = false;
    Close();
}

Status SerialLine::Open(const std::string& device, const SerialSettings& settings, std::vector<std::string>* warnings) {
    if (fd_ >= 0)
        return Status::InvalidArgument(device_ + ": the line is open already");
    // Bad settings are turned away before the device is touched.
    SerialTermios check;
    if (Status s = BuildSerialTermios(settings, &check, nullptr); !s.ok())
        return Status::InvalidArgument(device + ": " + s.message());

    // O_NONBLOCK also keeps the open itself from waiting for a carrier; O_NOCTTY keeps the line
    // from becoming the process's controlling terminal.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENODEV || err == ENXIO)
            return Status::NotFound(device + ": no such device");
        if (err == EBUSY)
            return Status::Busy(device + ": in use by another program");
        if (err == EACCES || err == EPERM)
            return Status::IOError(device + ": permission denied");
        return Status::IOError(device + ": " + ErrnoText(err));
    }
    // This read is only a test that the device is a terminal; ApplyOpen reads the settings again.
    termios2 k{};
    if (::ioctl(fd, TCGETS2, &k) != 0) {
        ::close(fd);
        return Status::InvalidArgument(device + ": not a serial line");
    }
    // TIOCEXCL does not stop a process with CAP_SYS_ADMIN; the flock does, between our programs.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Taken before the close, which may change errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Status::Busy(device + ": in use by another program");
        return Status::IOError(device + ": " + ErrnoText(err));
    }
    // From here the object owns the descriptor and Close releases it; the failures above close it
    // themselves.
    fd_ = fd;
    device_ = device;
    hungUp_ = false;
    closedReported_ = false;
    pending_.clear();
    marks_.Reset();
    if (::ioctl(fd_, TIOCEXCL) != 0 && warnings)
        warnings->push_back(device_ + ": exclusive use refused; other programs may open the line too");
    return ApplyOpen(settings, warnings);
}

Status SerialLine::Apply(const SerialSettings& settings, std::vector<std::string>* warnings) {
    if (fd_ < 0)
        return Status::IOError("the line is not open");
    SerialTermios check;
    if (Status s = BuildSerialTermios(settings, &check, nullptr); !s.ok())
        return Status::InvalidArgument(device_ + ": " + s.message());
    return ApplyOpen(settings, warnings);
}

Status SerialLine::ApplyOpen(const SerialSettings& settings, std::vector<std::string>* warnings) {
    // What the device will not do ends up in these notes and the result stays OK; only settings
    // that cannot be built make the call fail.
    std::vector<std::string> notes;
    SerialTermios asked;
    if (Status s = BuildSerialTermios(settings, &asked, &notes); !s.ok())
        return Status::InvalidArgument(device_ + ": " + s.message());
    settings_ = settings;

    // Drivers take what they can and say nothing about the rest: read back to see what held.
    termios2 k{};
    if (::ioctl(fd_, TCGETS2, &k) != 0) {
        notes.push_back("line settings unreadable: " + ErrnoText(errno));
    } else {
        // Laid over what was just read from the device.
        ToKernel(asked, &k);
        if (::ioctl(fd_, TCSETS2, &k) != 0) {
            notes.push_back("line settings refused: " + ErrnoText(errno));
        } else if (::ioctl(fd_, TCGETS2, &k) == 0) {
            for (auto& w : RefusedSettings(asked, FromKernel(k)))
                notes.push_back(std::move(w));
        }
    }

    Status dtr = ModemLine(TIOCM_DTR, settings.dtr);
    // With RTS/CTS flow control RTS is left to the driver, so setting it by hand would interfere.
    Status rts = settings.rtsCtsFlow ? Status::OK() : ModemLine(TIOCM_RTS, settings.rts);
    if (dtr.IsRefused() || rts.IsRefused())
        notes.push_back("no modem lines; DTR and RTS stay as the device keeps them");
    else if (!dtr.ok() || !rts.ok())
        notes.push_back("DTR or RTS not set: " + (!dtr.ok() ? dtr.message() : rts.message()));

    if (warnings)
        for (auto& n : notes)
            warnings->push_back(device_ + ": " + n);
    return Status::OK();
}

// TIOCMBIS and TIOCMBIC change only the bits given, so DTR and RTS can be set independently.
// Refused means that the device has no such lines, which ApplyOpen words differently from a failed
// call.
Status SerialLine::ModemLine(int bit, bool on) {
    if (fd_ < 0)
        return Status::IOError("the line is not open");
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0)
        return Status::OK();
    const int err = errno;
    if (err == ENOTTY || err == EINVAL)
        return Status::Refused(device_ + ": no modem lines");
    return Status::IOError(device_ + ": " + ErrnoText(err));
}

Status SerialLine::SetDtr(bool on) {
    Status s = ModemLine(TIOCM_DTR, on);
    // The remembered setting follows only a change that the device accepted.
    if (s.ok())
        settings_.dtr = on;
    return s;
}

Status SerialLine::SetRts(bool on) {
    Status s = ModemLine(TIOCM_RTS, on);
    if (s.ok())
        settings_.rts = on;
    return s;
}

// Reads until the line is empty, `limit` bytes are pending or the line hangs up. A hangup is only
// noted and the result is OK, so the caller can deliver what came before it.
Status SerialLine::Drain(size_t limit) {
    char buf[4096];
    while (!hungUp_ && pending_.bytes.size() < limit) {
        // With 65000 bytes pending and a limit of 65536, this asks for 536; the rest waits in the
        // kernel.
        const size_t want = std::min(sizeof buf, limit - pending_.bytes.size());
        ssize_t n = ::read(fd_, buf, want);
        if (n > 0) {
            marks_.Feed(buf, static_cast<size_t>(n), &pending_);
            continue;
        }
        // A terminal reads 0 only after a hangup; EIO is a hangup or a device gone away.
        if (n == 0 || errno == EIO) {
            hungUp_ = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            break;
        return Status::IOError(device_ + ": " + ErrnoText(errno));
    }
    return Status::OK();
}

Status SerialLine::ReadAvailable(SerialInput* out) {
    if (fd_ < 0)
        return Status::IOError("the line is not open");
    Status s = Drain(kPendingLimit);
    // Undoes the pause OnNotifier makes at the limit, as the pending bytes are handed over next;
    // after a hangup it stays off.
    if (notifier_ && !hungUp_)
        notifier_->setEnabled(true);
    // Bytes come before errors: a hangup or read failure found along with data is left for a later
    // call. The data is appended, so what `out` already holds stays.
    if (!pending_.empty()) {
        out->bytes += pending_.bytes;
        out->lineError.insert(out->lineError.end(), pending_.lineError.begin(), pending_.lineError.end());
        pending_.clear();
        return Status::OK();
    }
    if (!s.ok())
        return s;
    if (hungUp_)
        return Status::IOError(device_ + ": the line was closed at the other end");
    return Status::OK();
}

Status SerialLine::ReadWait(int timeoutMs, SerialInput* out) {
    if (fd_ < 0)
        return Status::IOError("the line is not open");
    // Waiting is pointless when bytes are pending or the hangup is known. A time-out is no error:
    // the call returns OK and adds nothing to `out`.
    if (pending_.empty() && !hungUp_ && PollFor(fd_, POLLIN, timeoutMs) < 0)
        return Status::IOError(device_ + ": " + ErrnoText(errno));
    return ReadAvailable(out);
}

Status SerialLine::Write(std::string_view bytes, int timeoutMs, size_t* written) {
    using SteadyClock = std::chrono::steady_clock;
    size_t done = 0;
    if (written)
        *written = 0;
    if (fd_ < 0)
        return Status::IOError("the line is not open");
    // One deadline covers the whole call, however many pieces the write takes.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            if (written)
                *written = done;
            continue;
        }
        // A write that takes nothing is handled like a full output buffer.
        const int err = n < 0 ? errno : EAGAIN;
        if (err == EINTR)
            continue;
        if (err == EIO) {
            hungUp_ = true;
            return Status::IOError(device_ + ": the line was closed at the other end");
        }
        if (err != EAGAIN)
            return Status::IOError(device_ + ": " + ErrnoText(err));
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        // A time of 0 still gets a first write attempt. When the poll itself fails, the loop
        // writes again and that result decides.
        if (left <= 0 || PollFor(fd_, POLLOUT, static_cast<int>(left)) == 0)
            return Status::IOError(device_ + ": wrote " + std::to_string(done) + " of " + std::to_string(bytes.size()) +
                                   " bytes; the line took no more within " + std::to_string(timeoutMs) + " ms");
    }
    return Status::OK();
}

Status SerialLine::Flush() {
    if (fd_ < 0)
        return Status::IOError("the line is not open");
    // The decoder is reset too: were it left in the middle of a mark, the first new byte would be
    // taken for the rest of it.
    pending_.clear();
    marks_.Reset();
    if (::ioctl(fd_, TCFLSH, TCIOFLUSH) != 0)
        return Status::IOError(device_ + ": " + ErrnoText(errno));
    return Status::OK();
}

void SerialLine::Watch(std::function<void()> onReadable, std::function<void()> onPeerClosed) {
    if (fd_ < 0)
        return;
    onReadable_ = std::move(onReadable);
    onPeerClosed_ = std::move(onPeerClosed);
    // A further call only replaces the callbacks; the notifier is kept until Close.
    if (!notifier_) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, [this] { OnNotifier(); });
    }
    // Stays off once the hangup has been reported, as the descriptor would keep firing.
    notifier_->setEnabled(!closedReported_);
}

void SerialLine::OnNotifier() {
    // The callbacks may destroy this object, so its members may be touched after them only when
    // this copy still says true.
    const std::shared_ptr<bool> alive = alive_;
    inNotifier_ = true;
    (void)Drain(kPendingLimit); // a read error shows at the owner's next read
    if (!pending_.empty() && onReadable_) {
        auto readable = onReadable_; // the callback may close the line, which clears the member
        readable();
        if (!*alive)
            return;
    }
    // Checked after the callback, which normally empties the buffer. If it is still full, Drain
    // reads nothing more, and the unread input would fire the notifier again and again.
    if (notifier_ && pending_.bytes.size() >= kPendingLimit)
        notifier_->setEnabled(false);
    // The descriptor is checked again because the readable callback may have closed the line.
    if (fd_ >= 0 && hungUp_ && !closedReported_) {
        // Set before the callback, so a Watch called from inside it does not switch the notifier
        // on again.
        closedReported_ = true;
        // A hung-up line stays readable for ever: without this the loop would spin.
        if (notifier_)
            notifier_->setEnabled(false);
        if (onPeerClosed_) {
            auto closed = onPeerClosed_;
            closed();
            if (!*alive)
                return;
        }
    }
    inNotifier_ = false;
}

// The notifier goes before the descriptor, so that it does not watch a number already closed or
// reused. Calling this on a closed line is harmless, as the destructor does after an explicit
// Close.
void SerialLine::Close() {
    if (notifier_) {
        notifier_->setEnabled(false);
        // Deleting the notifier while it emits is not safe; inside its call it goes on return.
        if (inNotifier_)
            notifier_->deleteLater();
        else
            delete notifier_;
        notifier_ = nullptr;
    }
    onReadable_ = nullptr;
    onPeerClosed_ = nullptr;
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    // Closing the descriptor also gives up the flock, and -1 lets Open be called again.
    fd_ = -1;
    pending_.clear();
    marks_.Reset();
    hungUp_ = false;
    closedReported_ = false;
}

} // namespace korv::platform
