// The receiver program without its window: the sixteen ports (COM1..COM16), each with its setup,
// state, ring, line and traffic text; reading, framing, decoding and acknowledging; the
// communication watch; the receive journal; and the receiver's event intake.
//
// Everything runs on the thread of a Qt event loop, one step at a time. A line's readable signal
// starts a pass over every open port, the ports taken in turn from a first one that moves on each
// pass: each port's waiting bytes go into its ring (as far as it has room) and at most
// kFramesPerPass of its frames are decoded, so that no port starves the others. The event lines of
// the pass are appended to the receive journal and synced once (ReceiveJournal.h); then each port
// that decoded frames, every one well, is acknowledged once; then the journal's lines are stored, a
// batch of at most kIntakeBatchLines at a time, oldest first. What is left (bytes, frames, lines) is
// taken up by further passes queued on the event loop, so a stop or a timer is never kept waiting
// for long. A frame whose decoding fails is not acknowledged: the receiver sends it again.
//
// Without its journal (another receiver program of this computer holds it, or its folder cannot be
// written) a pass stores its lines before it acknowledges, and acknowledges only a port whose lines
// were all stored.
//
// A line that goes away (the other end closed, a device unplugged) is opened again every
// reopenMs; its loss and its return are told to the operators as the communication watch's
// "0000 ACOM<n>" and "0000 RCOM<n>" events, whatever the model; as the watch does, at most one loss
// a minute (and the return after a loss told): a line that keeps dropping is counted in the log.
//
// The window sees the core through ReceiverObserver; the notices of stored events go through the
// EventNoticeHook of the intake (SetNoticeHook).
#pragma once

#include "platform/Status.h"
#include "receiver/Decoder.h"
#include "receiver/ReceiverPort.h"
#include "receiver/core/PortFraming.h"
#include "receiver/core/PortSetupFiles.h"
#include "receiver/core/ReceiveJournal.h"
#include "receiver/core/ReceiverIntake.h"
#include "receiver/core/ReceiverLine.h"
#include "receiver/core/RepeatedNotice.h"
#include "store/base/Snapshot.h"
#include "store/config/Config.h"
#include "store/config/StationSettings.h"
#include "store/events/EventPrinter.h"
#include "store/text/LangueTable.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    // The number of acknowledged alarms that wait in the journal because they could not be stored
    // yet: told when some are first kept, when the number changes (at most once a second) and when
    // none is kept any more.
    virtual void KeptAlarms(size_t /*waiting*/) {}
    // The receive journal was found damaged: what could not be read and where the file is kept.
    virtual void JournalDamaged(const std::string& /*text*/) {}
    // Another language's texts were selected (the company file changed): the captions follow.
    virtual void TextsChanged() {}
};

struct ReceiverCoreOptions {
    ReceiverLineFactory makeLine;                       // default: serial lines
    std::function<TFrameDecoder(int model)> decoderFor; // default: the model table's decoders
    int ackTimeoutMs = 200;                             // a write of the acknowledgement waits no longer
    int periodicMs = 15000;                             // the fifteen-second tasks
    int reopenMs = 3000;                                // a lost line is opened again this often
    // The receive journal; empty: Kvreceive.jnl in the station folder.
    std::string journalPath;
    // false: no journal; frames are acknowledged once their events are stored (for comparison).
    bool journal = true;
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
    // Copies of a frame read before its acknowledgement was written: stored once, not acknowledged
    // again.
    int copiesDropped = 0;
};

// Frames one port may have decoded in one pass before the next port's turn.
inline constexpr int kFramesPerPass = 8;
// Lines the journal may hold unstored before the ports are no longer read (their receivers keep
// their frames and send them again): about 16 minutes of twenty alarms a second, well inside the
// size the journal is read back at. Below it every port is read whatever file is held.
inline constexpr size_t kMostWaitingLines = 20000;
// Frames of a port remembered as acknowledged while copies of them may still wait in its line.
inline constexpr size_t kMostAcknowledgedTwins = 64;
// Stored lines whose lists a held file kept back, and new lines stored behind them, at most (fewer
// than the last-100 list holds); past that the new lines wait in the journal behind them.
inline constexpr size_t kMostListsLaterInBatch = 80;
// Entries a held stack kept back pushed in one update at most (whole batches), the ports served
// between two.
inline constexpr size_t kMostPushedAtOnce = 160;
// Raw frame log bytes a port may write a minute; a line flooding noise writes no more.
inline constexpr size_t kRawLogBytesPerMinute = 128 * 1024;

class ReceiverCore {
public:
    explicit ReceiverCore(ReceiverObserver* observer = nullptr, ReceiverCoreOptions options = {});
    ~ReceiverCore(); // closes every port
    ReceiverCore(const ReceiverCore&) = delete;
    ReceiverCore& operator=(const ReceiverCore&) = delete;

    // REQUIRES: outlives its use; nullptr sends no notices.
    void SetNoticeHook(EventNoticeHook* hook) { intake_.SetNoticeHook(hook); }

    // Start: the configuration (the older company file first), the language and the station
    // settings; the receive journal opened (its waiting lines are stored from the event loop on, in
    // order); every port's state reset and the setups read (a missing file leaves every port
    // closed); every port opened with its saved line settings, COM1 first; the configuration loaded
    // again from the company file (made with the defaults when missing); the timers started. The
    // result is that of reading the setups (NotFound included); the ports open either way. What
    // keeps the journal from opening is told to the notice sink and in `journalProblem()`.
    Status Start();
    // Stops the timers and closes every port. Lines still in the journal stay there for the next
    // start: nothing waits for them.
    void Stop();

    // Opens a port with its setup and resets its framing (model 0: it stays closed). The memo tells
    // "Open COMn", or "COMn Not Available" when the line cannot be had.
    void OpenReceiverPort(int port);
    // The setup box's save: stores `setup` for the port (a prefix other than '0'-'9' or 'A'-'F'
    // becomes '0' and InvalidArgument says so, for the window to beep), writes the setups file,
    // resets the port and opens it again; model 0 closes it with the start line settings.
    Status SaveReceiverSetup(int port, TReceiverPortSetup setup);

    // One pass over the ports now (the line of `port` has bytes waiting).
    void ServicePort(int port);
    // One pass of the communication watch on the local clock.
    void CommunicationWatch();
    // The fifteen-second tasks: the journal taken over when the program that held it stopped, the
    // watch, the configuration and language reloaded, the waiting-events flag told to the observer.
    void PeriodicTasks();
    // Reads the company file again and selects its language; a read that fails keeps the
    // configuration in use. Part of PeriodicTasks; also for a configuration known to have changed.
    void ReloadConfiguration();
    // Stores what waits in the journal now, those refused before included; true when nothing waits.
    bool RetryKeptEvents();
    // The alarm printer of this computer (1-based index in the printer list, 0 none): the settings
    // file is read again so that what another program saved in it meanwhile is kept, then written
    // with the new printer; the intake prints with it from now on, even when the write fails.
    Status SetAlarmPrinter(uint8_t printer);
    // Puts a line of the program's own on top of the port's traffic memo.
    void NoteTraffic(int port, std::string_view line);
    // Runs what the core queued on the event loop until nothing is left or `ms` passed (tests,
    // and programs that stop).
    void Settle(int ms = 5000);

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
    const ReceiveJournal& journal() const { return journal_; }
    // Why the journal is not in use (empty when it is).
    const std::string& journalProblem() const { return journalProblem_; }
    // The damage found in the journal when it was last opened (empty when none).
    const std::string& journalDamage() const { return journalDamage_; }
    // What Start found wrong with the company file and replaced (empty when nothing), for the window.
    const std::string& configProblem() const { return configProblem_; }
    // Lines acknowledged (or made by the watch) that are not stored yet.
    size_t keptLines() const { return journal_.pending().size() + memoryLines_.size(); }
    bool HasKeptWork() const { return keptLines() > 0 || intake_.HasUnpushed(); }

private:
    struct PortSlot {
        TReceiverPortSetup setup;
        TReceiverPortState state;
        PortFramer framer;
        std::unique_ptr<ReceiverLine> line;
        platform::SerialInput unread; // read from the line, not yet in the ring
        size_t unreadFrom = 0;
        ReceiverPortCounters counters;
        bool lost = false; // the line went away; opened again every reopenMs
        // A line that keeps dropping gives a loss and a return event at most once a minute: the
        // last event told was its loss, and when that was.
        bool toldLost = false;
        int64_t lossToldMs = 0;
        bool lossToldYet = false;
        size_t rawLogBytes = 0; // raw frame log bytes written this minute
        int rawLogMinute = -1;
        size_t rawLogDropped = 0; // frames not logged this minute
        // Frames acknowledged whose receiver may have sent them again before the acknowledgement
        // reached it, and how many frames had been read (not yet decoded) when it went out: among
        // those, a frame with the same bytes is such a copy.
        std::deque<std::string> ackedTwins;
        size_t framesBeforeAck = 0;
    };
    // One event line of a pass.
    struct PassLine {
        int port = 0;
        TDateRec date;
        TTimeRec time;
        std::string text;
        std::string suffix;
    };

    PortSlot& slot(int port) { return ports_[static_cast<size_t>(port - 1)]; }
    const PortSlot& slot(int port) const { return ports_[static_cast<size_t>(port - 1)]; }
    void ClosePort(int port, bool tellObserver);
    void LineLost(int port);
    void ReopenLostPorts();
    // The loss of a line still away, not told for want of a minute since the last one, is told.
    void TellLostLines();
    // The watch's "0000 ACOM<n>" (lost) or "0000 RCOM<n>" (back) now.
    void InjectWatchLine(std::string_view code, int port);
    void TakeInput(int port);
    // Decodes one frame; false when its decoder failed. Its lines go to `lines`, its bytes to `frame`.
    bool DecodeOne(int port, std::vector<PassLine>* lines, std::string* raw, std::string* frame);
    // Reads what waits on the port's line and counts the frames read and not decoded yet: those
    // that came before the acknowledgement about to be written.
    size_t FramesReadBeforeAck(int port);
    // After an acknowledgement of `acked` on the port, written when `framesBefore` frames were read
    // and not decoded: among those alone, a frame with the bytes of one acknowledged is its copy.
    void NoteAcknowledged(int port, const std::vector<std::string>& acked, size_t framesBefore);
    void RunPass();
    // Appends `lines` to the journal (false: it could not take them) or, without one, stores them.
    // `stored` receives, per line, whether it is safe to acknowledge.
    void KeepPassLines(std::vector<PassLine>& lines, std::vector<bool>* safe);
    // Stores one batch of what waits; true when more can be stored at once. A busy file is given up
    // after `busyWaitMs`.
    bool DrainOnce(bool includeRefused, int busyWaitMs = kIntakeBusyWaitMs);
    // Pushes a part of the entries a long stack hold kept back; true when more are left to push.
    bool PushKeptPart(int busyWaitMs);
    void ScheduleDrain();
    void SchedulePass();
    void ScheduleRetry();
    void ScheduleStackRetry();
    void Inject(int port, const TDateRec& date, const TTimeRec& time, const std::string& lines);
    void TellKept();
    // Opens the journal and takes up what waits in it; false when it cannot be had (another program
    // of this computer holds it). `damage` receives what was found damaged in it.
    bool OpenJournal(TJournalDamage* damage);
    // The damage told as an event, in the log, in the traffic and to the observer.
    void TellJournalDamage(const TJournalDamage& damage);
    void LogRawFrame(int port, std::string_view frame, std::string* out);
    void CheckFrameDate(TDecodeIo& io);
    void PublishMemo(int port);
    void SelectTexts(const TCompanyConfig& config);

    ReceiverObserver* observer_;
    ReceiverCoreOptions options_;
    std::array<PortSlot, kReceiverPortCount> ports_;
    TSnapshot<TCompanyConfig> config_;
    TStationSettings settings_; // this computer's, read at Start
    std::atomic<bool> printCancelled_{false};
    const TPrinting printing_{options_.printer, settings_, printCancelled_};
    ReceiveJournal journal_;
    std::string journalProblem_;
    std::string journalDamage_;
    std::string configProblem_;
    std::deque<TJournalLine> memoryLines_;  // the watch's lines when there is no journal
    std::set<uint64_t> listsLater_;         // stored lines waiting for their lists
    std::set<uint64_t> refused_;            // waiting lines the intake refused for good
    std::string decodedFrame_;              // the bytes of the frame being decoded
    bool listsHeld_ = false;                // the last try of a stored line's lists met a held file
    size_t batchLines_ = kIntakeBatchLines; // lines of the next batch (fewer while batches take long)
    ReceiverIntake intake_;
    RepeatedNotice notices_;
    int lastWatchMinute_;
    int firstPort_ = 0; // where the next pass begins, 0-based
    bool inPass_ = false;
    bool passQueued_ = false;
    bool drainQueued_ = false;
    bool passWaitsForRoom_ = false;
    bool stopped_ = true;
    bool keptTold_ = false;
    size_t keptToldCount_ = 0;
    int64_t keptToldAtMs_ = 0;
    int keptPort_ = 1;
    std::string keptWhy_;
    std::string oldestPeriod_;
    int oldestPeriodMinute_ = -1;
    QObject context_; // owns the queued calls; they go with the core
    QTimer periodic_;
    QTimer retry_;
    QTimer stackRetry_; // pushes the entries a held stack kept back; only those wait for it
    QTimer refusedRetry_;
    QTimer reopen_;
    int retryPauseMs_;
    int stackRetryPauseMs_;
    int textsCode_ = -1; // the language of the texts selected last
};

} // namespace korv
