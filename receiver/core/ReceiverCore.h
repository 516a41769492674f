// The receiver program without its window: the sixteen ports (COM1..COM16), each with its setup,
// state, ring, line and traffic text; reading, framing, decoding and acknowledging; the
// communication watch; and the receiver's event intake.
//
// Everything runs on the thread of a Qt event loop, one step at a time: a line's readable signal
// (QSocketNotifier) services its port at once, a QTimer runs the fifteen-second tasks, another the
// retries of kept intake work. Nothing waits for another step and no event loop is nested. A port is
// serviced in passes: each pass takes what the line has waiting (as far as the ring has room),
// decodes every frame it completed and, when it completed any, writes one acknowledgement right
// after the first of them has gone through the intake. Passes repeat while new frames come in, so
// bytes that arrive during a decode are taken without waiting for another byte; a port that keeps
// its passes going yields to the others after kPassesPerService and is serviced again from the loop.
//
// The window sees the core through ReceiverObserver; the notices of stored events go through the
// EventNoticeHook of the intake (SetNoticeHook).
#pragma once

#include "platform/Status.h"
#include "receiver/Decoder.h"
#include "receiver/ReceiverPort.h"
#include "receiver/core/PortFraming.h"
#include "receiver/core/PortSetupFiles.h"
#include "receiver/core/ReceiverIntake.h"
#include "receiver/core/ReceiverLine.h"
#include "store/base/Snapshot.h"
#include "store/config/Config.h"
#include "store/config/StationSettings.h"
#include "store/events/EventPrinter.h"
#include "store/text/LangueTable.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace korv {

// What the window shows. Called on the core's thread; every method does nothing by default.
class ReceiverObserver {
public:
    virtual ~ReceiverObserver() = default;
    // The port's traffic memo (newest frame first, bounded) has a new text.
    virtual void TrafficChanged(int /*port*/, const std::string& /*memo*/) {}
    // A progress text of the intake ("Add Event", ...), shown at once in place of the last one.
    virtual void ProgressText(std::string_view /*text*/) {}
    virtual void PortOpened(int /*port*/, const std::string& /*device*/) {}
    // Closed by a setup of model 0, by the other end going away, or at stop.
    virtual void PortClosed(int /*port*/) {}
    // Every fifteen seconds: whether the event stack holds events waiting for an operator.
    virtual void WaitingEvents(bool /*waiting*/) {}
};

struct ReceiverCoreOptions {
    ReceiverLineFactory makeLine;                       // default: serial lines
    std::function<TFrameDecoder(int model)> decoderFor; // default: the model table's decoders
    int ackTimeoutMs = 200;                             // a write of the acknowledgement waits no longer
    int periodicMs = 15000;                             // the fifteen-second tasks
    // The text packs the configured language is chosen among (languages/LanguePacks.h); none:
    // English only. REQUIRES: the entries outlive the core.
    std::span<const TLangueFillerEntry> languePacks;
    // Where the event printer's full pages go; nullptr: this program prints nothing.
    // REQUIRES: outlives the core.
    PrinterOutput* printer = nullptr;
};

struct ReceiverPortCounters {
    int framesDecoded = 0;
    int acknowledgements = 0;
    int decodeFailures = 0;
};

inline constexpr int kPassesPerService = 16;

class ReceiverCore {
public:
    explicit ReceiverCore(ReceiverObserver* observer = nullptr, ReceiverCoreOptions options = {});
    ~ReceiverCore(); // closes every port
    ReceiverCore(const ReceiverCore&) = delete;
    ReceiverCore& operator=(const ReceiverCore&) = delete;

    // REQUIRES: outlives its use; nullptr sends no notices.
    void SetNoticeHook(EventNoticeHook* hook) { intake_.SetNoticeHook(hook); }

    // Start: the configuration (the older company file first), the language and the station
    // settings; every port's state reset and the setups read (a missing file leaves every port
    // closed); every port opened with its saved line settings, COM1 first; the configuration loaded
    // again from the company file (made with the defaults when missing); the timers started. The
    // result is that of reading the setups (NotFound included); the ports open either way.
    Status Start();
    // Stops the timers and closes every port.
    void Stop();

    // Opens a port with its setup and resets its framing (model 0: it stays closed). The memo tells
    // "Open COMn", or "COMn Not Available" when the line cannot be had.
    void OpenReceiverPort(int port);
    // The setup box's save: stores `setup` for the port (a prefix other than '0'-'9' or 'A'-'F'
    // becomes '0' and InvalidArgument says so, for the window to beep), writes the setups file,
    // resets the port and opens it again; model 0 closes it with the start line settings.
    Status SaveReceiverSetup(int port, TReceiverPortSetup setup);

    // Reads, frames, decodes and acknowledges what the port's line has waiting.
    void ServicePort(int port);
    // One pass of the communication watch on the local clock.
    void CommunicationWatch();
    // The fifteen-second tasks: the watch, the configuration and language reloaded, the
    // waiting-events flag told to the observer.
    void PeriodicTasks();
    // Reads the company file again and selects its language; a read that fails keeps the
    // configuration in use. Part of PeriodicTasks; also for a configuration known to have changed.
    void ReloadConfiguration();
    // Tries the intake's kept work again now; true when nothing is kept.
    bool RetryKeptEvents();
    // The alarm printer of this computer (1-based index in the printer list, 0 none): the settings
    // file is read again so that what another program saved in it meanwhile is kept, then written
    // with the new printer; the intake prints with it from now on, even when the write fails.
    Status SetAlarmPrinter(uint8_t printer);
    // Puts a line of the program's own on top of the port's traffic memo.
    void NoteTraffic(int port, std::string_view line);

    const TReceiverPortSetup& setup(int port) const { return slot(port).setup; }
    const TReceiverPortState& state(int port) const { return slot(port).state; }
    const std::string& memo(int port) const { return slot(port).framer.memo(); }
    const ReceiverPortCounters& counters(int port) const { return slot(port).counters; }
    bool isPortOpen(int port) const;
    // This computer's settings, read at Start.
    const TStationSettings& stationSettings() const { return settings_; }
    // The configuration in use: read at Start, replaced whole by each reload that succeeds.
    std::shared_ptr<const TCompanyConfig> config() const { return config_.Get(); }
    const ReceiverIntake& intake() const { return intake_; }
    ReceiverIntake& intake() { return intake_; }

private:
    struct PortSlot {
        TReceiverPortSetup setup;
        TReceiverPortState state;
        PortFramer framer;
        std::unique_ptr<ReceiverLine> line;
        platform::SerialInput unread; // read from the line, not yet in the ring
        size_t unreadFrom = 0;
        ReceiverPortCounters counters;
        bool servicing = false;
        bool rerunQueued = false;
    };

    PortSlot& slot(int port) { return ports_[static_cast<size_t>(port - 1)]; }
    const PortSlot& slot(int port) const { return ports_[static_cast<size_t>(port - 1)]; }
    void ClosePort(int port, bool tellObserver);
    void DecodeOne(int port);
    void PublishMemo(int port);
    void ScheduleRetry();
    void QueueService(int port);
    void SelectTexts(const TCompanyConfig& config);

    ReceiverObserver* observer_;
    ReceiverCoreOptions options_;
    std::array<PortSlot, kReceiverPortCount> ports_;
    TSnapshot<TCompanyConfig> config_;
    TStationSettings settings_; // this computer's, read at Start
    std::atomic<bool> printCancelled_{false};
    const TPrinting printing_{options_.printer, settings_, printCancelled_};
    ReceiverIntake intake_;
    int lastWatchMinute_;
    QObject context_; // owns the queued calls; they go with the core
    QTimer periodic_;
    QTimer retry_;
    int retryPauseMs_;
};

} // namespace korv
