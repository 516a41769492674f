// The receiver program's working parts, wired together the one way both receiver programs use them:
// the core (ports, framing, watch, intake) with the notices of its stored events plugged into its
// intake, and the language packs it chooses among. The window program (kvreceiver) and the
// headless one (kvreceive) each build one and only add how they show what happens.
#pragma once

#include "platform/Status.h"
#include "receiver/core/ReceiverCore.h"
#include "receiver/notices/ReceiverNotices.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korv {

struct ReceiverStationOptions {
    // The core's options; their language packs, when none are given, are every pack of the build.
    ReceiverCoreOptions core;
    // The notices' options; their report, when none is given, goes to the program's notice sink.
    ReceiverNoticesOptions notices;
};

class ReceiverStation {
public:
    // REQUIRES: `observer` (may be nullptr) outlives the station; a Qt event loop runs on this thread.
    explicit ReceiverStation(ReceiverObserver* observer, ReceiverStationOptions options = {});
    ~ReceiverStation(); // Stop()
    ReceiverStation(const ReceiverStation&) = delete;
    ReceiverStation& operator=(const ReceiverStation&) = delete;

    // Starts the core (ReceiverCore::Start, whose result it gives).
    Status Start();
    // Closes the ports, then settles the notices (mails not sent are recorded as such). Once only.
    void Stop();

    // True while lines wait to be stored, e-mails for their outcome or records to be written.
    bool HasUnfinishedWork() const;
    // For each port set up whose line could not be had: "COMn not available: " and why, on one line.
    std::vector<std::string> PortsNotAvailable() const;

    ReceiverCore& core() { return core_; }
    const ReceiverCore& core() const { return core_; }
    ReceiverNotices& notices() { return notices_; }
    const ReceiverNotices& notices() const { return notices_; }

private:
    ReceiverNotices notices_; // before the core: the core's intake hands it events until the core goes
    ReceiverCore core_;
    bool stopped_ = false;
};

// A port's receiver model given at a program's start (`--set-port COMn=MODEL`), for scripts and
// demonstrations that run a station without anyone at its setup box.
struct TPortModel {
    int port = 0;  // 1..16
    int model = 0; // 0..21
};
// Reads "COMn=MODEL"; false for anything else or a number out of range.
bool ParsePortModel(std::string_view text, TPortModel* out);
// Writes each port's model into the setups file, every other setting kept.
Status SetPortModels(std::span<const TPortModel> models);

} // namespace korv
