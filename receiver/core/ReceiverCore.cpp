#include "receiver/core/ReceiverCore.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/PortMap.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "receiver/DecodeStep.h"
#include "receiver/DecoderSteps.h"
#include "receiver/ReceiverModels.h"
#include "receiver/core/BoundedWaits.h"
#include "receiver/core/CommunicationWatch.h"
#include "store/base/DateTime.h"
#include "store/base/LockFiles.h"
#include "store/base/StationLog.h"
#include "store/config/Config.h"
#include "store/config/StationSettings.h"
#include "store/events/EventDatabase.h"
#include "store/events/Periods.h"
#include "store/text/LangueTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

namespace korv {

namespace {

constexpr int kFirstRetryPauseMs = 200;
// What one batch of the intake should take at most, and the fewest lines a batch holds.
constexpr int64_t kBatchMs = 20;
constexpr size_t kFewestBatchLines = 4;
constexpr int kLongestRetryPauseMs = 5000;
// Lines refused for good are tried again this often (and at every start).
constexpr int kRefusedRetryMs = 30000;
// The number of kept alarms is told at most this often while it changes.
constexpr int64_t kKeptToldEveryMs = 1000;

std::string PortName(int port) {
    return "COM" + std::to_string(port);
}

int64_t NowMillis() {
    return platform::CurrentServices().clock->NowMillis();
}

// A frame as the traffic memo shows it, for the logs.
std::string ShownFrame(std::string_view frame) {
    std::string shown;
    for (char c : frame)
        shown += ControlCodeName(static_cast<uint8_t>(c));
    return shown;
}

std::string DateDigits(const TDateRec& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(d.year), static_cast<unsigned>(d.month),
                  static_cast<unsigned>(d.day));
    return text;
}

// The watch's line for a port that is lost ("ACOM") or back ("RCOM").
std::string WatchLine(std::string_view code, int port) {
    return "0000 " + std::string(code) + std::to_string(port) + "\r";
}

} // namespace

// Loads the company file again; a read that fails keeps the configuration in use.
void ReceiverCore::ReloadConfiguration() {
    auto next = std::make_shared<TCompanyConfig>();
    if (ReadCompanyConfig(kCompanyFile, next.get()).ok())
        config_.Replace(std::move(next));
    SelectTexts(*config_.Get());
}

void ReceiverCore::SelectTexts(const TCompanyConfig& config) {
    uint8_t code = config.LanguageCode;
    SelectLangue(code, options_.languePacks);
    const bool changed = textsCode_ >= 0 && code != textsCode_;
    textsCode_ = code;
    if (changed && observer_)
        observer_->TextsChanged();
}

ReceiverCore::ReceiverCore(ReceiverObserver* observer, ReceiverCoreOptions options)
    : observer_(observer), options_(std::move(options)), intake_(config_, printing_,
                                                                 [this](std::string_view text) {
                                                                     if (observer_)
                                                                         observer_->ProgressText(text);
                                                                 }),
      notices_([](const std::string& text) { AppendStationLog(text); }), lastWatchMinute_(kNoWatchMinute),
      retryPauseMs_(kFirstRetryPauseMs), stackRetryPauseMs_(kFirstRetryPauseMs) {
    if (!options_.makeLine)
        options_.makeLine = MakeSerialReceiverLine;
    if (!options_.decoderFor)
        options_.decoderFor = ReceiverDecoder;
    for (PortSlot& p : ports_) {
        DefaultPortSetup(p.setup);
        ResetPortState(p.state);
    }
    periodic_.setInterval(options_.periodicMs);
    QObject::connect(&periodic_, &QTimer::timeout, &context_, [this] { PeriodicTasks(); });
    retry_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, &context_, [this] {
        // A file seen busy is tried once, without waiting on it: the ports are served meanwhile,
        // and the next try comes from the timer.
        if (DrainOnce(false, 0))
            ScheduleDrain();
        // Still failing: the next try comes later.
        const bool failing = retry_.isActive();
        retryPauseMs_ = failing ? std::min(retryPauseMs_ * 2, kLongestRetryPauseMs) : kFirstRetryPauseMs;
    });
    stackRetry_.setSingleShot(true);
    QObject::connect(&stackRetry_, &QTimer::timeout, &context_, [this] {
        // While lines wait for a held file, the line retry pushes the entries ahead of them.
        if (retry_.isActive())
            return;
        if (DrainOnce(false, 0))
            ScheduleDrain();
        ScheduleStackRetry();
    });
    refusedRetry_.setInterval(kRefusedRetryMs);
    QObject::connect(&refusedRetry_, &QTimer::timeout, &context_, [this] {
        if (!refused_.empty()) {
            refused_.clear();
            ScheduleDrain();
        }
    });
    reopen_.setInterval(std::max(options_.reopenMs, 1));
    QObject::connect(&reopen_, &QTimer::timeout, &context_, [this] { ReopenLostPorts(); });
}

ReceiverCore::~ReceiverCore() {
    Stop();
}

Status ReceiverCore::Start() {
    stopped_ = false;
    auto first = std::make_shared<TCompanyConfig>();
    if (!ReadCompanyConfigOlderFirst(first.get()).ok())
        *first = TCompanyConfig{};
    SelectTexts(*first);
    config_.Replace(first);
    // A computer without its settings file keeps the defaults: no printer.
    (void)ReadStationSettings(&settings_);

    // What was acknowledged before and not stored is stored first, in order.
    journalProblem_.clear();
    journalDamage_.clear();
    TJournalDamage damage;
    if (!options_.journal)
        journalProblem_ = "no journal: frames are acknowledged once their events are stored";
    else
        (void)OpenJournal(&damage);

    TPortSetups setups;
    Status read = ReadPortSetups(&setups);
    if (!read.ok() && !read.IsNotFound())
        AppendStationLog("receiver: " + read.message());
    for (int port = 1; port <= kReceiverPortCount; ++port) {
        PortSlot& p = slot(port);
        p.setup = setups[static_cast<size_t>(port - 1)];
        ResetPortState(p.state);
        p.framer.Reset();
        p.lost = false;
    }
    for (int port = 1; port <= kReceiverPortCount; ++port)
        OpenReceiverPort(port);

    // The company file is made with the defaults when missing; a load that fails keeps the one above.
    auto loaded = std::make_shared<TCompanyConfig>();
    std::string replaced;
    if (LoadCompanyConfigAtStart(loaded.get(), &replaced).ok())
        config_.Replace(std::move(loaded));
    configProblem_ = replaced;
    if (!replaced.empty()) {
        // Said as an event for the operators and in the log (after the event, which makes the
        // month folder the log goes in): the e-mail notices stop without the station's mail settings.
        TEventRecord event;
        ReadLocalDate(event.date);
        ReadLocalTime(event.time);
        event.type = kEventNone;
        event.text = std::string(10, ' ') + "Configuration file damaged, replaced by defaults";
        int32_t number = -1;
        if (Status s = AddEvent(event, number, "0"); !s.ok())
            AppendStationLog("receiver: " + s.message());
        AppendStationLog("receiver: " + replaced);
    }
    SelectTexts(*config_.Get());
    // Told once the ports are open: the traffic shows it.
    if (!damage.text.empty())
        TellJournalDamage(damage);
    periodic_.start();
    refusedRetry_.start();
    reopen_.start();
    ScheduleDrain();
    return read;
}

void ReceiverCore::Stop() {
    stopped_ = true;
    periodic_.stop();
    retry_.stop();
    stackRetry_.stop();
    refusedRetry_.stop();
    reopen_.stop();
    for (int port = 1; port <= kReceiverPortCount; ++port)
        ClosePort(port, false);
    notices_.Flush();
    intake_.FlushNotices();
}

void ReceiverCore::Settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && (passQueued_ || drainQueued_)) {
        QCoreApplication::sendPostedEvents(&context_);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

bool ReceiverCore::isPortOpen(int port) const {
    const PortSlot& p = slot(port);
    return p.line && p.line->isOpen();
}

void ReceiverCore::PublishMemo(int port) {
    PortSlot& p = slot(port);
    if (p.framer.TakeMemoChanged() && observer_)
        observer_->TrafficChanged(port, p.framer.memo());
}

void ReceiverCore::ClosePort(int port, bool tellObserver) {
    PortSlot& p = slot(port);
    const bool wasOpen = p.line && p.line->isOpen();
    if (p.line)
        p.line->Close();
    p.line.reset();
    p.unread.clear();
    p.unreadFrom = 0;
    if (wasOpen && tellObserver && observer_)
        observer_->PortClosed(port);
}

void ReceiverCore::LineLost(int port) {
    PortSlot& p = slot(port);
    ClosePort(port, true);
    p.framer.NoteOnTop(PortName(port) + " Not Available");
    PublishMemo(port);
    p.lost = true;
    // The watch says nothing more of it until it is back: its silence is told (now, or once a
    // minute has passed since its last loss was).
    p.state.SilentReported = true;
    TellLostLines();
}

void ReceiverCore::TellLostLines() {
    const int64_t now = NowMillis();
    for (int port = 1; port <= kReceiverPortCount; ++port) {
        PortSlot& p = slot(port);
        if (!p.lost || p.toldLost || (p.lossToldYet && now - p.lossToldMs < 60000))
            continue;
        p.toldLost = true;
        p.lossToldYet = true;
        p.lossToldMs = now;
        InjectWatchLine("ACOM", port);
    }
}

void ReceiverCore::InjectWatchLine(std::string_view code, int port) {
    TDateRec date;
    TTimeRec time;
    ReadLocalDate(date);
    ReadLocalTime(time);
    Inject(0, date, time, WatchLine(code, port));
}

void ReceiverCore::ReopenLostPorts() {
    for (int port = 1; port <= kReceiverPortCount; ++port) {
        PortSlot& p = slot(port);
        if (!p.lost || p.setup.ReceiverModel == 0)
            continue;
        OpenReceiverPort(port);
        if (!isPortOpen(port)) {
            p.lost = true; // OpenReceiverPort reset it
            continue;
        }
        // Back: told when its loss was.
        if (!p.toldLost)
            continue;
        p.toldLost = false;
        InjectWatchLine("RCOM", port);
    }
}

void ReceiverCore::OpenReceiverPort(int port) {
    PortSlot& p = slot(port);
    ClosePort(port, true);
    ResetPortState(p.state);
    p.framer.Reset();
    p.lost = false;
    p.ackedTwins.clear();
    p.framesBeforeAck = 0;
    const TReceiverModel* model = ReceiverModelInfo(p.setup.ReceiverModel);
    if (!model || model->Index == 0) {
        PublishMemo(port);
        return;
    }
    SetPortFraming(p.state, model->Index);

    const std::string name = PortName(port);
    platform::SerialSettings settings;
    std::vector<std::string> warnings;
    if (Status s = PortLineSettings(p.setup, &settings); !s.ok())
        warnings.push_back(name + ": " + s.message());
    std::string device;
    Status s = platform::ResolvePortName(name, &device);
    std::unique_ptr<ReceiverLine> line = options_.makeLine();
    if (s.ok())
        s = line->Open(device, settings, &warnings);
    if (!s.ok()) {
        std::string text = name + " Not Available";
        text += "\r\n" + s.message();
        p.framer.SetMemo(text);
        PublishMemo(port);
        return;
    }
    p.line = std::move(line);
    std::string text = "Open " + name;
    for (const auto& w : warnings)
        text += "\r\n" + w;
    p.framer.SetMemo(text);
    PublishMemo(port);

    p.line->Watch([this, port] { ServicePort(port); }, [this, port] { LineLost(port); });
    if (observer_)
        observer_->PortOpened(port, device);

    if (model->Watched) {
        p.state.ActivitySeen = false;
        p.state.SilentReported = false;
    }
    if (model->StartString)
        // A receiver that missed its start string stays silent, which the watch reports.
        (void)p.line->Write(model->StartString, options_.ackTimeoutMs);
}

Status ReceiverCore::SaveReceiverSetup(int port, TReceiverPortSetup setup) {
    PortSlot& p = slot(port);
    Status result;
    TReceiverPortSetup stored;
    DefaultPortSetup(stored);
    stored.ReceiverModel = setup.ReceiverModel;
    if (setup.ReceiverModel != 0) {
        stored.KeepReceiverDigits = setup.KeepReceiverDigits;
        stored.KeepLineDigits = setup.KeepLineDigits;
        stored.CompressContactId = setup.CompressContactId;
        stored.ShowHeartbeat = setup.ShowHeartbeat;
        const uint8_t c = setup.Prefix;
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
            stored.Prefix = c;
        } else {
            stored.Prefix = '0';
            result = Status::InvalidArgument("the account prefix must be 0-9 or A-F; 0 is kept");
        }
        stored.BaudIndex = setup.BaudIndex;
        stored.DataBitsIndex = setup.DataBitsIndex;
        stored.StopBitsIndex = setup.StopBitsIndex;
        stored.EvenParity = setup.EvenParity;
    }
    p.setup = stored;
    TPortSetups all;
    for (int i = 1; i <= kReceiverPortCount; ++i)
        all[static_cast<size_t>(i - 1)] = slot(i).setup;
    Status written = WritePortSetups(all);
    if (stored.ReceiverModel != 0) {
        OpenReceiverPort(port);
    } else {
        ClosePort(port, true);
        ResetPortState(p.state);
        p.lost = false;
    }
    return written.ok() ? result : written;
}

void ReceiverCore::SchedulePass() {
    if (passQueued_ || stopped_)
        return;
    passQueued_ = true;
    QTimer::singleShot(0, &context_, [this] {
        passQueued_ = false;
        RunPass();
    });
}

void ReceiverCore::ScheduleDrain() {
    if (drainQueued_ || stopped_)
        return;
    if (keptLines() <= refused_.size() && !intake_.HasUnpushed())
        return;
    drainQueued_ = true;
    QTimer::singleShot(0, &context_, [this] {
        drainQueued_ = false;
        // Each batch of a backlog comes after a pass over the ports: a frame that came meanwhile is
        // acknowledged first, so a backlog holds no acknowledgement back longer than one batch.
        if (!retry_.isActive()) {
            if (!inPass_ && keptLines() < kMostWaitingLines)
                RunPass();
            else if (DrainOnce(false))
                ScheduleDrain();
        }
        if (passWaitsForRoom_) {
            passWaitsForRoom_ = false;
            SchedulePass();
        }
    });
}

void ReceiverCore::ScheduleStackRetry() {
    if (!intake_.HasUnpushed())
        stackRetryPauseMs_ = kFirstRetryPauseMs;
    if (stopped_ || stackRetry_.isActive() || !intake_.HasUnpushed())
        return;
    stackRetry_.start(stackRetryPauseMs_);
    // A stack that stays unwritable (damaged, no permission) is not tried at every turn.
    stackRetryPauseMs_ = std::min(stackRetryPauseMs_ * 2, kLongestRetryPauseMs);
}

void ReceiverCore::ScheduleRetry() {
    if (stopped_ || retry_.isActive() || (keptLines() <= refused_.size() && !intake_.HasUnpushed()))
        return;
    retry_.start(retryPauseMs_);
}

void ReceiverCore::TakeInput(int port) {
    PortSlot& p = slot(port);
    if (!p.line || !p.line->isOpen())
        return;
    if (p.unreadFrom >= p.unread.bytes.size()) {
        p.unread.clear();
        p.unreadFrom = 0;
        (void)p.line->ReadAvailable(&p.unread); // a closed line is reported through the watch
    }
    p.unreadFrom += p.framer.Take(p.state, p.setup, p.unread, p.unreadFrom);
}

void ReceiverCore::LogRawFrame(int port, std::string_view frame, std::string* out) {
    PortSlot& p = slot(port);
    const int minute = static_cast<int>((NowMillis() / 60000) % 1000000);
    if (minute != p.rawLogMinute) {
        if (p.rawLogDropped > 0)
            notices_.Say("rawlog",
                         PortName(port) + ": " + std::to_string(p.rawLogDropped) +
                             " frames not written to the raw frame log in a minute (the line floods)",
                         NowMillis());
        p.rawLogMinute = minute;
        p.rawLogBytes = 0;
        p.rawLogDropped = 0;
    }
    if (p.rawLogBytes + frame.size() > kRawLogBytesPerMinute) {
        ++p.rawLogDropped;
        return;
    }
    p.rawLogBytes += frame.size() + 2;
    out->append(frame);
    out->append("\r\n");
}

void ReceiverCore::CheckFrameDate(TDecodeIo& io) {
    TDateRec today;
    TTimeRec now;
    ReadLocalDate(today);
    ReadLocalTime(now);
    const int minute = now.hour * 60 + now.minute;
    if (oldestPeriodMinute_ != minute) {
        // The oldest month the station keeps, looked up once a minute.
        oldestPeriodMinute_ = minute;
        int32_t position = -1;
        std::string first;
        oldestPeriod_ = NextPeriod(first, position) ? first : std::string();
    }
    const TDateRec& d = io.eventDate;
    bool far = !IsValidDate(d);
    if (!far) {
        // More than a day ahead of the clock.
        TDateRec tomorrow = today;
        StepDateForward(tomorrow, 1);
        far = CompareDates(d, tomorrow) > 0;
    }
    if (!far) {
        // Before the oldest month kept; yesterday's month is never too old (a frame sent just
        // before midnight on the last day of a month).
        TDateRec yesterday = today;
        StepDateBack(yesterday, 1);
        std::string floor = MakePeriodName(yesterday);
        if (!oldestPeriod_.empty() && oldestPeriod_ < floor)
            floor = oldestPeriod_;
        far = MakePeriodName(d) < floor;
    }
    if (!far)
        return;
    const std::string note = " (receiver date " + DateDigits(d) + " replaced by the station's)";
    io.eventDate = today;
    io.eventTime = now;
    io.extraText.Insert(note, 1);
}

bool ReceiverCore::DecodeOne(int port, std::vector<PassLine>* lines, std::string* raw, std::string* frameOut) {
    PortSlot& p = slot(port);
    decodedFrame_.clear();
    TReceiverPortState& st = p.state;
    const int16_t start = st.ReadPos;
    const bool startFull = st.RingFull;
    const size_t rawBefore = raw->size();
    TDecodeIo io;
    ReadLocalDate(io.eventDate);
    ReadLocalTime(io.eventTime);
    std::string failure;
    try {
        if (TFrameDecoder decoder = options_.decoderFor(p.setup.ReceiverModel))
            decoder(io, st, p.setup, p.setup.ReceiverModel);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown failure";
    }
    if (!failure.empty()) {
        // The frame is skipped whole, from where it began to its terminator, and goes to the raw
        // frame log once, whole, whatever part of it the decoder took and logged.
        std::string frame;
        st.ReadPos = start;
        st.RingFull = startFull;
        uint8_t c = 0;
        while (TakeReceivedCharacter(st, &c)) {
            frame.push_back(static_cast<char>(c));
            if (c == st.Terminator)
                break;
        }
        raw->resize(rawBefore);
        LogRawFrame(port, frame, raw);
        *frameOut = frame;
        ++p.counters.decodeFailures;
        const std::string text =
            "Decoder failure on " + PortName(port) + " (" + failure + "): [" + ShownFrame(frame) + "]";
        notices_.Say("decoder" + std::to_string(port), text, NowMillis());
        p.framer.NoteOnTop("<" + text + ">");
        if (st.FramesPending > 0)
            --st.FramesPending;
        return false;
    }
    *frameOut = decodedFrame_;
    CompleteEventDate(io.eventDate);
    if (st.FramesPending > 0)
        --st.FramesPending;
    ++p.counters.framesDecoded;
    if (io.output.Empty())
        return true;
    CheckFrameDate(io);
    const std::string out = io.output.Str();
    size_t from = 0;
    // Text after the last CR is no line.
    for (size_t cr = out.find('\r'); cr != std::string::npos; cr = out.find('\r', from)) {
        lines->push_back({port, io.eventDate, io.eventTime, out.substr(from, cr - from), io.extraText.Str()});
        from = cr + 1;
    }
    return true;
}

void ReceiverCore::ServicePort(int) {
    if (inPass_) {
        SchedulePass();
        return;
    }
    RunPass();
}

void ReceiverCore::KeepPassLines(std::vector<PassLine>& lines, std::vector<bool>* safe) {
    safe->assign(lines.size(), false);
    if (lines.empty())
        return;
    if (journal_.isOpen()) {
        for (const PassLine& l : lines)
            journal_.Add(l.port, l.date, l.time, l.text, l.suffix);
        // One sync for every frame of the pass.
        if (Status s = journal_.Commit(); s.ok()) {
            safe->assign(lines.size(), true);
            return;
        } else {
            notices_.Say("journal", "receiver journal: " + s.message() + "; frames are acknowledged once stored",
                         NowMillis());
        }
    }
    // No journal to hold them: stored now, and only what is stored is acknowledged. What is not
    // goes: its receiver, without an acknowledgement, sends it again.
    std::vector<TJournalLine> batch;
    for (const PassLine& l : lines) {
        TJournalLine j;
        j.port = l.port;
        j.date = l.date;
        j.time = l.time;
        j.line = l.text;
        j.suffix = l.suffix;
        batch.push_back(std::move(j));
    }
    for (size_t from = 0; from < batch.size(); from += kIntakeBatchLines) {
        const size_t n = std::min<size_t>(kIntakeBatchLines, batch.size() - from);
        std::vector<LineFate> fates;
        Status why;
        intake_.Store(std::span<const TJournalLine>(batch).subspan(from, n), &fates, &why);
        for (size_t i = 0; i < n; ++i)
            // Stored: its lists have nothing to wait in, and its receiver must not send it again.
            (*safe)[from + i] = fates[i] == LineFate::Stored || fates[i] == LineFate::ListsLater;
        if (!why.ok())
            notices_.Say("unstored", "Events not stored, their frames not acknowledged: " + why.message(), NowMillis());
    }
}

void ReceiverCore::RunPass() {
    if (stopped_ || inPass_)
        return;
    // The journal holds as much as it may: the ports wait (their receivers keep their frames).
    if (keptLines() >= kMostWaitingLines) {
        passWaitsForRoom_ = true;
        ScheduleDrain();
        ScheduleRetry();
        return;
    }
    inPass_ = true;
    std::string raw;
    int logPort = 0;
    std::vector<PassLine> lines;
    struct PortWork {
        int port;
        int frames;
        bool failed;
        size_t firstLine, endLine;
        std::vector<std::string> fresh; // the frames of the pass that are no copies, in order (their bytes)
    };
    std::vector<PortWork> work;
    bool more = false;
    {
        // The frames of the pass go to the raw frame log in one write.
        RawFrameSink sink([&](std::string_view frame) {
            decodedFrame_.assign(frame);
            LogRawFrame(logPort, frame, &raw);
        });
        for (int k = 0; k < kReceiverPortCount; ++k) {
            const int port = (firstPort_ + k) % kReceiverPortCount + 1;
            PortSlot& p = slot(port);
            if (!p.line || !p.line->isOpen())
                continue;
            logPort = port;
            TakeInput(port);
            PortWork w{port, 0, false, lines.size(), lines.size(), {}};
            while (p.state.FramesPending > 0 && w.frames < kFramesPerPass) {
                const size_t before = lines.size();
                std::string frame;
                const bool decoded = DecodeOne(port, &lines, &raw, &frame);
                // A receiver sends a frame again when its acknowledgement is late; copies that were
                // in the line before it went out (or before this pass acknowledges) are one alarm.
                const bool beforeAck = p.framesBeforeAck > 0;
                if (beforeAck)
                    --p.framesBeforeAck;
                const bool copy =
                    decoded && !frame.empty() &&
                    (std::find(w.fresh.begin(), w.fresh.end(), frame) != w.fresh.end() ||
                     (beforeAck && std::find(p.ackedTwins.begin(), p.ackedTwins.end(), frame) != p.ackedTwins.end()));
                if (copy) {
                    lines.resize(before);
                    ++p.counters.copiesDropped;
                    notices_.Say("copy" + std::to_string(port),
                                 PortName(port) +
                                     ": a frame sent again before its acknowledgement reached the "
                                     "receiver, stored once: [" +
                                     ShownFrame(frame) + "]",
                                 NowMillis());
                } else if (!decoded) {
                    w.failed = true;
                } else {
                    w.fresh.push_back(std::move(frame));
                }
                ++w.frames;
                // Decoding made room in the ring.
                if (p.unreadFrom < p.unread.bytes.size())
                    p.unreadFrom += p.framer.Take(p.state, p.setup, p.unread, p.unreadFrom);
            }
            w.endLine = lines.size();
            if (w.frames > 0)
                work.push_back(w);
            if (p.state.FramesPending > 0 || p.unreadFrom < p.unread.bytes.size())
                more = true;
            PublishMemo(port);
        }
    }
    firstPort_ = (firstPort_ + 1) % kReceiverPortCount;

    std::vector<bool> safe;
    KeepPassLines(lines, &safe);
    for (const PortWork& w : work) {
        PortSlot& p = slot(w.port);
        const bool allSafe =
            std::all_of(safe.begin() + static_cast<std::ptrdiff_t>(w.firstLine),
                        safe.begin() + static_cast<std::ptrdiff_t>(w.endLine), [](bool b) { return b; });
        // Copies alone are acknowledged no more: one more acknowledgement would reach the receiver
        // as that of its next frame, not read yet.
        if (w.failed || !allSafe || !p.line || !p.line->isOpen() || w.fresh.empty())
            continue;
        // Only frames read before the acknowledgement goes out can be copies of those it acknowledges:
        // what its receiver sends once it has the acknowledgement is a new alarm, whatever its bytes.
        const size_t framesBefore = FramesReadBeforeAck(w.port);
        if (Status s = p.line->Write(std::string(1, static_cast<char>(p.state.AckChar)), options_.ackTimeoutMs);
            s.ok()) {
            ++p.counters.acknowledgements;
            NoteAcknowledged(w.port, w.fresh, framesBefore);
            if (p.unreadFrom < p.unread.bytes.size())
                more = true;
        } else {
            p.framer.NoteOnTop("<" + s.message() + ">");
            PublishMemo(w.port);
        }
    }
    inPass_ = false;
    // What this pass journaled is stored at once (one batch); more goes on from the event loop.
    // While the intake fails, the retry timer tries it: a pass never waits on a busy file.
    if (!retry_.isActive() && DrainOnce(false))
        ScheduleDrain();
    // After the intake, which makes the month folder the log goes in. The raw frame log is a trace:
    // a frame that cannot be logged is decoded all the same.
    if (!raw.empty())
        (void)platform::AppendShared(RawFrameLogPath(), raw);
    if (more)
        SchedulePass();
}

size_t ReceiverCore::FramesReadBeforeAck(int port) {
    PortSlot& p = slot(port);
    // What waits on the line now was sent before the receiver could have the acknowledgement.
    if (p.line && p.line->isOpen()) {
        if (p.unreadFrom >= p.unread.bytes.size()) {
            p.unread.clear();
            p.unreadFrom = 0;
        }
        (void)p.line->ReadAvailable(&p.unread);
    }
    size_t frames = static_cast<size_t>(std::max<int>(p.state.FramesPending, 0));
    for (size_t i = p.unreadFrom; i < p.unread.bytes.size(); ++i)
        frames += static_cast<uint8_t>(p.unread.bytes[i]) == p.state.Terminator ? 1 : 0;
    return frames;
}

void ReceiverCore::NoteAcknowledged(int port, const std::vector<std::string>& acked, size_t framesBefore) {
    PortSlot& p = slot(port);
    // Frames of an earlier acknowledgement stay twins while copies that came before it wait.
    if (p.framesBeforeAck == 0)
        p.ackedTwins.clear();
    for (const std::string& f : acked)
        if (!f.empty())
            p.ackedTwins.push_back(f);
    while (p.ackedTwins.size() > kMostAcknowledgedTwins)
        p.ackedTwins.pop_front();
    p.framesBeforeAck = framesBefore;
    if (framesBefore == 0)
        p.ackedTwins.clear();
}

void ReceiverCore::Inject(int port, const TDateRec& date, const TTimeRec& time, const std::string& text) {
    std::vector<PassLine> lines;
    size_t from = 0;
    for (size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', from)) {
        lines.push_back({port, date, time, text.substr(from, cr - from), {}});
        from = cr + 1;
    }
    if (lines.empty())
        return;
    bool kept = false;
    if (journal_.isOpen()) {
        for (const PassLine& l : lines)
            journal_.Add(l.port, l.date, l.time, l.text, l.suffix);
        kept = journal_.Commit().ok();
    }
    if (!kept) {
        // Nobody sends these again: they wait in memory until stored.
        for (const PassLine& l : lines) {
            TJournalLine j;
            j.port = l.port;
            j.date = l.date;
            j.time = l.time;
            j.line = l.text;
            memoryLines_.push_back(std::move(j));
        }
    }
    if (!stopped_ && !inPass_ && !retry_.isActive() && DrainOnce(false))
        ScheduleDrain();
}

bool ReceiverCore::PushKeptPart(int busyWaitMs) {
    // A long hold of the stack kept many entries back: once it is free they go in parts, the ports
    // served between them, and the next lines wait behind them (their entries go after). While it
    // is still held the lines are stored as ever, their entries kept behind.
    if (intake_.unpushedCount() <= kMostPushedAtOnce)
        return false;
    Status why;
    (void)intake_.PushUnpushed(&why, busyWaitMs, kMostPushedAtOnce);
    return why.ok() && intake_.unpushedCount() > kMostPushedAtOnce;
}

bool ReceiverCore::DrainOnce(bool includeRefused, int busyWaitMs) {
    Status why;
    // The oldest waiting lines, but those refused for good, up to a batch.
    std::vector<TJournalLine> batch;
    const bool fromMemory = !memoryLines_.empty() && !journal_.isOpen();
    if (fromMemory) {
        for (const TJournalLine& l : memoryLines_) {
            if (batch.size() == static_cast<size_t>(kIntakeBatchLines))
                break;
            batch.push_back(l);
        }
    } else if (PushKeptPart(busyWaitMs)) {
        TellKept();
        return true;
    } else {
        // While a held list keeps the lists of stored lines back, the lines after them are stored
        // all the same, in one batch behind them all (their lists go in their order, or not at all).
        // The last-100 list is told an event is in it by finding it there: no more lines are listed
        // behind the oldest kept back than the list holds. Past that only the oldest are tried and
        // the others wait in the journal.
        const size_t freshRoom = listsHeld_ && !listsLater_.empty() && listsLater_.size() < kMostListsLaterInBatch
                                     ? std::min<size_t>(batchLines_, kMostListsLaterInBatch - listsLater_.size())
                                     : 0;
        const bool behindHeldLists = freshRoom > 0;
        size_t fresh = 0;
        for (const TJournalLine& l : journal_.pending()) {
            const bool later = listsLater_.count(l.seq) > 0;
            if (behindHeldLists ? fresh == freshRoom : batch.size() == batchLines_)
                break;
            if (includeRefused || refused_.count(l.seq) == 0) {
                batch.push_back(l);
                fresh += later ? 0 : 1;
            }
        }
        if (batch.empty() && !memoryLines_.empty())
            return false;
    }
    if (batch.empty()) {
        // No line to store: the entries a held stack kept back are pushed alone.
        if (!intake_.PushUnpushed(&why, busyWaitMs)) {
            keptWhy_ = why.message();
            notices_.Say("stack", "Stored alarms wait to be queued: " + why.message(), NowMillis());
            ScheduleStackRetry();
        }
        TellKept();
        return false;
    }
    std::vector<LineFate> fates;
    const int64_t batchStart = NowMillis();
    intake_.Store(batch, &fates, &why, busyWaitMs);
    // A batch holds back the acknowledgements of frames that come meanwhile: its size follows the
    // time batches take, so that one takes about kBatchMs (a backlog after a hold, a loaded disk).
    if (const int64_t took = NowMillis() - batchStart; took > kBatchMs && batch.size() >= batchLines_)
        batchLines_ = std::max<size_t>(batchLines_ / 2, kFewestBatchLines);
    else if (took < kBatchMs / 4 && batch.size() >= batchLines_)
        batchLines_ = std::min<size_t>(batchLines_ * 2, kIntakeBatchLines);
    if (fromMemory)
        // A memory line's event cannot be found again: its lists are let go with it.
        std::replace(fates.begin(), fates.end(), LineFate::ListsLater, LineFate::Stored);
    std::vector<uint64_t> done;
    size_t stored = 0;
    bool again = false;
    bool listsHeld = false, listsFree = false;
    for (size_t i = 0; i < batch.size(); ++i) {
        switch (fates[i]) {
        case LineFate::Stored:
            done.push_back(batch[i].seq);
            if (listsLater_.erase(batch[i].seq) > 0)
                listsFree = true;
            refused_.erase(batch[i].seq);
            ++stored;
            break;
        case LineFate::ListsLater:
            // Its event is stored; its lists wait, and those of the lines after it behind them.
            listsLater_.insert(batch[i].seq);
            listsHeld = true;
            refused_.erase(batch[i].seq);
            again = true;
            break;
        case LineFate::Refused:
            if (refused_.insert(batch[i].seq).second)
                notices_.Say("refused",
                             "An alarm could not be stored and stays in the receiver journal (" + why.message() +
                                 "): [" + ShownFrame(batch[i].line) + "]",
                             NowMillis());
            break;
        case LineFate::Again:
            again = true;
            break;
        }
    }
    if (listsHeld)
        listsHeld_ = true;
    else if (listsFree || listsLater_.empty())
        listsHeld_ = false;
    if (fromMemory) {
        // The memory lines go in order: those stored leave the front.
        std::deque<TJournalLine> left;
        for (size_t i = 0; i < batch.size(); ++i)
            if (fates[i] != LineFate::Stored)
                left.push_back(batch[i]);
        memoryLines_.erase(memoryLines_.begin(), memoryLines_.begin() + static_cast<std::ptrdiff_t>(batch.size()));
        memoryLines_.insert(memoryLines_.begin(), left.begin(), left.end());
    } else if (!done.empty()) {
        if (Status s = journal_.Done(done); !s.ok())
            notices_.Say("journal", "receiver journal: " + s.message(), NowMillis());
    }
    if (intake_.HasUnpushed()) {
        // Stored, but the stack did not take their entries: they go ahead of the next batch's, or
        // alone from a timer. The lines after them are stored meanwhile.
        if (intake_.unpushedCount() > 0) {
            notices_.Say("stack", "Stored alarms wait to be queued", NowMillis());
            if (!again)
                keptWhy_ = "the event stack could not be updated";
        }
        ScheduleStackRetry();
    }
    if (again) {
        keptWhy_ = why.message();
        notices_.Say("again", "Events kept, trying again: " + why.message(), NowMillis());
        ScheduleRetry();
    } else if (!why.ok()) {
        keptWhy_ = why.message();
    }
    TellKept();
    if (passWaitsForRoom_ && stored > 0) {
        // A port left unread for want of room in the journal is read again.
        passWaitsForRoom_ = false;
        SchedulePass();
    }
    return !again && stored > 0 && keptLines() > refused_.size();
}

void ReceiverCore::TellKept() {
    // Lines that wait because they failed: those refused and, while a retry is due, all of them.
    const size_t kept = (retry_.isActive() ? keptLines() : refused_.size()) +
                        (stackRetry_.isActive() || retry_.isActive() ? intake_.unpushedCount() : 0);
    const int64_t now = NowMillis();
    if (kept == 0) {
        if (keptTold_) {
            keptTold_ = false;
            keptToldCount_ = 0;
            NoteTraffic(keptPort_, "<Kept events stored>");
            platform::CurrentServices().notices->Notice("receiver: the kept alarms are stored");
            if (observer_)
                observer_->KeptAlarms(0);
        }
        return;
    }
    if (keptTold_ && (kept == keptToldCount_ || now - keptToldAtMs_ < kKeptToldEveryMs))
        return;
    if (!keptTold_) {
        // Told on the port of the oldest kept line (the first open one for the watch's).
        keptPort_ = 1;
        const int first = !journal_.pending().empty() ? journal_.pending().front().port
                                                      : (!memoryLines_.empty() ? memoryLines_.front().port : 0);
        if (first >= 1 && first <= kReceiverPortCount) {
            keptPort_ = first;
        } else {
            for (int port = kReceiverPortCount; port >= 1; --port)
                if (isPortOpen(port))
                    keptPort_ = port;
        }
        NoteTraffic(keptPort_, "<Events kept, trying again: " + keptWhy_ + ">");
    }
    keptTold_ = true;
    keptToldCount_ = kept;
    keptToldAtMs_ = now;
    if (observer_)
        observer_->KeptAlarms(kept);
}

void ReceiverCore::CommunicationWatch() {
    TDateRec date;
    TTimeRec time;
    ReadLocalDate(date);
    ReadLocalTime(time);
    std::array<TWatchPort, kReceiverPortCount> watch;
    for (int port = 1; port <= kReceiverPortCount; ++port) {
        PortSlot& p = slot(port);
        // A lost line is told by its loss and its return, not by the watch.
        watch[static_cast<size_t>(port - 1)] = {p.lost ? nullptr : &p.state, p.setup.ReceiverModel,
                                                p.unreadFrom < p.unread.bytes.size()};
    }
    TWatchPass pass = CommunicationWatchPass(watch, time.minute, config_.Get()->AutoLateCheck != 0, lastWatchMinute_);
    for (int port : pass.polled) {
        PortSlot& p = slot(port);
        if (p.line && p.line->isOpen())
            // A poll that did not go out shows as silence to the next watch pass.
            (void)p.line->Write("S", options_.ackTimeoutMs);
    }
    if (!pass.lines.empty())
        Inject(0, date, time, pass.lines);
}

bool ReceiverCore::OpenJournal(TJournalDamage* damage) {
    const std::string path =
        options_.journalPath.empty() ? platform::StationPath(kReceiveJournalFileName) : options_.journalPath;
    Status s = journal_.Open(path, damage);
    if (!s.ok()) {
        const std::string problem = s.message() + "; frames are acknowledged once their events are stored";
        if (problem != journalProblem_)
            platform::CurrentServices().notices->Notice("receiver journal: " + problem);
        journalProblem_ = problem;
        return false;
    }
    journalProblem_.clear();
    intake_.SetJournal(&journal_);
    refused_.clear();
    // The watch's lines kept in memory meanwhile go in after what waits there.
    if (!memoryLines_.empty()) {
        for (const TJournalLine& l : memoryLines_)
            journal_.Add(l.port, l.date, l.time, l.line, l.suffix);
        if (journal_.Commit().ok())
            memoryLines_.clear();
    }
    listsLater_.clear();
    listsHeld_ = false;
    if (!journal_.pending().empty())
        platform::CurrentServices().notices->Notice(std::to_string(journal_.pending().size()) +
                                                    " alarm(s) acknowledged before and not stored are stored now");
    return true;
}

void ReceiverCore::TellJournalDamage(const TJournalDamage& damage) {
    const std::string& text = damage.text;
    journalDamage_ = text;
    // An event for the operators (it makes the month folder the log goes in), the log, the window.
    TEventRecord event;
    ReadLocalDate(event.date);
    ReadLocalTime(event.time);
    event.type = kEventNone;
    event.text = std::string(10, ' ') + "Receiver journal damaged: " + damage.summary;
    int32_t number = -1;
    if (Status s = AddEvent(event, number, "0"); !s.ok())
        AppendStationLog("receiver: " + s.message());
    AppendStationLog("receiver: " + text);
    int port = 1;
    for (int p = kReceiverPortCount; p >= 1; --p)
        if (isPortOpen(p))
            port = p;
    NoteTraffic(port, "<" + text + ">");
    if (observer_)
        observer_->JournalDamaged(text);
}

void ReceiverCore::PeriodicTasks() {
    // The journal of a receiver program of this computer that stopped is taken over: its lines are
    // stored from here on.
    if (options_.journal && !journal_.isOpen() && !stopped_) {
        TJournalDamage damage;
        const bool opened = OpenJournal(&damage);
        if (!damage.text.empty())
            TellJournalDamage(damage);
        if (opened)
            ScheduleDrain();
    }
    {
        // A key left behind by a release that found its table busy: others would wait for it.
        BoundedStoreWaits waits(kIntakeBusyWaitMs);
        SettleOwedLockReleases();
    }
    CommunicationWatch();
    TellLostLines();
    ReloadConfiguration();
    if (observer_)
        observer_->WaitingEvents(ReceiverIntake::HasWaitingEvents());
}

bool ReceiverCore::RetryKeptEvents() {
    refused_.clear();
    while (DrainOnce(true)) {
    }
    const bool done = !HasKeptWork();
    if (done)
        retryPauseMs_ = kFirstRetryPauseMs;
    ScheduleRetry();
    return done;
}

Status ReceiverCore::SetAlarmPrinter(uint8_t printer) {
    TStationSettings fresh;
    if (ReadStationSettings(&fresh))
        settings_ = fresh;
    settings_.AlarmPrinter = printer;
    return WriteStationSettings(settings_);
}

void ReceiverCore::NoteTraffic(int port, std::string_view line) {
    if (port < 1 || port > kReceiverPortCount)
        return;
    slot(port).framer.NoteOnTop(line);
    PublishMemo(port);
}

} // namespace korv
