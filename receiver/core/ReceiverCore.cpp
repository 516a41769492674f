#include "receiver/core/ReceiverCore.h"

#include "platform/PortMap.h"
#include "receiver/DecodeStep.h"
#include "receiver/ReceiverModels.h"
#include "receiver/core/CommunicationWatch.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"
#include "store/config/StationSettings.h"
#include "store/events/EventDatabase.h"
#include "store/text/LangueTable.h"

#include <cstdio>
#include <exception>

namespace korv {

namespace {

constexpr int kFirstRetryPauseMs = 200;
constexpr int kLongestRetryPauseMs = 5000;

std::string PortName(int port) {
    return "COM" + std::to_string(port);
}

// A frame as the traffic memo shows it, for the logs.
std::string ShownFrame(std::string_view frame) {
    std::string shown;
    for (char c : frame)
        shown += ControlCodeName(static_cast<uint8_t>(c));
    return shown;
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
}

ReceiverCore::ReceiverCore(ReceiverObserver* observer, ReceiverCoreOptions options)
    : observer_(observer), options_(std::move(options)),
      intake_(config_, printing_,
              ReceiverIntake::Callbacks{[this](std::string_view text) {
                                            if (observer_)
                                                observer_->ProgressText(text);
                                        },
                                        [this](int port, std::string_view text) {
                                            if (port >= 1 && port <= kReceiverPortCount) {
                                                slot(port).framer.NoteOnTop("<" + std::string(text) + ">");
                                                PublishMemo(port);
                                            } else if (observer_) {
                                                observer_->ProgressText(text);
                                            }
                                        }}),
      lastWatchMinute_(kNoWatchMinute), retryPauseMs_(kFirstRetryPauseMs) {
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
    QObject::connect(&retry_, &QTimer::timeout, &context_, [this] { RetryKeptEvents(); });
}

ReceiverCore::~ReceiverCore() {
    Stop();
}

Status ReceiverCore::Start() {
    auto first = std::make_shared<TCompanyConfig>();
    if (!ReadCompanyConfigOlderFirst(first.get()).ok())
        *first = TCompanyConfig{};
    SelectTexts(*first);
    config_.Replace(first);
    // A computer without its settings file keeps the defaults: no printer.
    (void)ReadStationSettings(&settings_);

    TPortSetups setups;
    Status read = ReadPortSetups(&setups);
    for (int port = 1; port <= kReceiverPortCount; ++port) {
        PortSlot& p = slot(port);
        p.setup = setups[static_cast<size_t>(port - 1)];
        ResetPortState(p.state);
        p.framer.Reset();
    }
    for (int port = 1; port <= kReceiverPortCount; ++port)
        OpenReceiverPort(port);

    // The company file is made with the defaults when missing; a load that fails keeps the one above.
    auto loaded = std::make_shared<TCompanyConfig>();
    if (LoadCompanyConfigAtStart(loaded.get()).ok())
        config_.Replace(std::move(loaded));
    SelectTexts(*config_.Get());
    periodic_.start();
    return read;
}

void ReceiverCore::Stop() {
    periodic_.stop();
    retry_.stop();
    for (int port = 1; port <= kReceiverPortCount; ++port)
        ClosePort(port, false);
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

void ReceiverCore::OpenReceiverPort(int port) {
    PortSlot& p = slot(port);
    ClosePort(port, true);
    ResetPortState(p.state);
    p.framer.Reset();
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

    p.line->Watch([this, port] { ServicePort(port); },
                  [this, port, name] {
                      ClosePort(port, true);
                      slot(port).framer.NoteOnTop(name + " Not Available");
                      PublishMemo(port);
                  });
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
    }
    return written.ok() ? result : written;
}

void ReceiverCore::QueueService(int port) {
    PortSlot& p = slot(port);
    if (p.rerunQueued)
        return;
    p.rerunQueued = true;
    QTimer::singleShot(0, &context_, [this, port] {
        slot(port).rerunQueued = false;
        ServicePort(port);
    });
}

void ReceiverCore::DecodeOne(int port) {
    PortSlot& p = slot(port);
    TReceiverPortState& st = p.state;
    const int16_t start = st.ReadPos;
    const bool startFull = st.RingFull;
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
        // The frame is skipped whole: from where it began to its terminator.
        std::string frame;
        st.ReadPos = start;
        st.RingFull = startFull;
        uint8_t c = 0;
        while (TakeReceivedCharacter(st, &c)) {
            frame.push_back(static_cast<char>(c));
            if (c == st.Terminator)
                break;
        }
        ++p.counters.decodeFailures;
        const std::string text =
            "Decoder failure on " + PortName(port) + " (" + failure + "): [" + ShownFrame(frame) + "]";
        std::fprintf(stderr, "%s\n", text.c_str());
        AppendEventLog(text, kEventLogName);
        p.framer.NoteOnTop("<" + text + ">");
        PublishMemo(port);
        if (st.FramesPending > 0)
            --st.FramesPending;
        return;
    }
    CompleteEventDate(io.eventDate);
    if (st.FramesPending > 0)
        --st.FramesPending;
    ++p.counters.framesDecoded;
    if (!io.output.Empty())
        intake_.Inject(port, io.eventDate, io.eventTime, io.output.Str(), io.extraText.Str());
}

void ReceiverCore::ServicePort(int port) {
    PortSlot& p = slot(port);
    if (!p.line || !p.line->isOpen())
        return;
    if (p.servicing) {
        QueueService(port);
        return;
    }
    p.servicing = true;
    for (int pass = 0; pass < kPassesPerService && p.line && p.line->isOpen(); ++pass) {
        if (p.unreadFrom >= p.unread.bytes.size()) {
            p.unread.clear();
            p.unreadFrom = 0;
        }
        (void)p.line->ReadAvailable(&p.unread); // a closed line is reported through the watch
        p.unreadFrom += p.framer.Take(p.state, p.setup, p.unread, p.unreadFrom);
        PublishMemo(port);
        if (p.state.FramesPending == 0)
            break;

        DecodeOne(port);
        if (p.line && p.line->isOpen()) {
            if (Status s = p.line->Write(std::string(1, static_cast<char>(p.state.AckChar)), options_.ackTimeoutMs);
                s.ok()) {
                ++p.counters.acknowledgements;
            } else {
                p.framer.NoteOnTop("<" + s.message() + ">");
            }
        }
        while (p.state.FramesPending > 0)
            DecodeOne(port);
        PublishMemo(port);
    }
    p.servicing = false;
    if (p.line && p.line->isOpen() && (p.unreadFrom < p.unread.bytes.size() || p.state.FramesPending > 0))
        QueueService(port);
    ScheduleRetry();
}

void ReceiverCore::CommunicationWatch() {
    TDateRec date;
    TTimeRec time;
    ReadLocalDate(date);
    ReadLocalTime(time);
    std::array<TWatchPort, kReceiverPortCount> watch;
    for (int port = 1; port <= kReceiverPortCount; ++port) {
        PortSlot& p = slot(port);
        watch[static_cast<size_t>(port - 1)] = {&p.state, p.setup.ReceiverModel, p.unreadFrom < p.unread.bytes.size()};
    }
    TWatchPass pass = CommunicationWatchPass(watch, time.minute, config_.Get()->AutoLateCheck != 0, lastWatchMinute_);
    for (int port : pass.polled) {
        PortSlot& p = slot(port);
        if (p.line && p.line->isOpen())
            // A poll that did not go out shows as silence to the next watch pass.
            (void)p.line->Write("S", options_.ackTimeoutMs);
    }
    if (!pass.lines.empty())
        intake_.Inject(0, date, time, pass.lines, {});
    ScheduleRetry();
}

void ReceiverCore::PeriodicTasks() {
    CommunicationWatch();
    ReloadConfiguration();
    if (observer_)
        observer_->WaitingEvents(ReceiverIntake::HasWaitingEvents());
}

bool ReceiverCore::RetryKeptEvents() {
    const bool done = intake_.Retry();
    if (done)
        retryPauseMs_ = kFirstRetryPauseMs;
    else
        retryPauseMs_ = std::min(retryPauseMs_ * 2, kLongestRetryPauseMs);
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

void ReceiverCore::ScheduleRetry() {
    if (!intake_.HasKeptWork() || retry_.isActive())
        return;
    retry_.start(retryPauseMs_);
}

} // namespace korv
