/*
 * Joins the notices to the receiver's core and runs both in a fixed order. The constructor fills
 * in missing options and hooks the notices into the core; Start brings up the notices and then the
 * core, and Stop takes them down the other way round. Start also clears the flag that makes a
 * repeated Stop do nothing. The port model functions need no station: ParsePortModel checks the
 * text, and SetPortModels relies on that check when it changes the setups file.
 */
#include "receiver/program/ReceiverStation.h"

#include "languages/LanguePacks.h"
#include "platform/Services.h"
#include "receiver/ReceiverModels.h"
#include "receiver/core/PortSetupFiles.h"

#include <charconv>

#include <utility>

namespace korv {

namespace {

ReceiverNoticesOptions NoticeOptions(ReceiverNoticesOptions options) {
    if (!options.report)
        options.report = [](const std::string& text) { platform::CurrentServices().notices->Notice(text); };
    return options;
}

ReceiverCoreOptions CoreOptions(ReceiverCoreOptions options) {
    if (options.languePacks.empty())
        options.languePacks = LangueFillers();
    return options;
}

} // namespace

ReceiverStation::ReceiverStation(ReceiverObserver* observer, ReceiverStationOptions options)
    : notices_(NoticeOptions(std::move(options.notices))), core_(observer, CoreOptions(std::move(options.core))) {
    core_.SetNoticeHook(&notices_);
}

ReceiverStation::~ReceiverStation() {
    Stop();
}

Status ReceiverStation::Start() {
    stopped_ = false;
    // Before the core: the lines it stores first may be of events whose notices a stopped program
    // left undone.
    (void)notices_.Start();
    // The result of the notices' start is dropped above, so a failure there does not keep the core
    // from starting.
    return core_.Start();
}

std::vector<std::string> ReceiverStation::PortsNotAvailable() const {
    std::vector<std::string> texts;
    for (int port = 1; port <= kReceiverPortCount; ++port)
        if (core_.setup(port).ReceiverModel != 0 && !core_.isPortOpen(port)) {
            std::string memo = core_.memo(port);
            for (char& c : memo)
                if (c == '\r' || c == '\n')
                    c = ' ';
            texts.push_back("COM" + std::to_string(port) + " not available: " + memo);
        }
    return texts;
}

void ReceiverStation::Stop() {
    if (stopped_)
        return;
    stopped_ = true;
    // The core goes first, because its intake may hand events to the notices until it has stopped.
    core_.Stop();
    notices_.Stop();
}

bool ReceiverStation::HasUnfinishedWork() const {
    return core_.HasKeptWork() || notices_.mailsInFlight() > 0 || notices_.pendingRecords() > 0;
}

bool ParsePortModel(std::string_view text, TPortModel* out) {
    const size_t eq = text.find('=');
    // With "COM" in front, eq is at least 3, so eq - 3 below cannot wrap around. "COM4=12" has eq
    // 4 and gives port 4, model 12.
    if (eq == std::string_view::npos || text.substr(0, 3) != "COM")
        return false;
    auto number = [](std::string_view digits, int* value) {
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
        return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
    };
    TPortModel m;
    if (!number(text.substr(3, eq - 3), &m.port) || !number(text.substr(eq + 1), &m.model) || m.port < 1 ||
        m.port > kReceiverPortCount || m.model < 0 || m.model > kReceiverModelCount)
        return false;
    *out = m;
    return true;
}

Status SetPortModels(std::span<const TPortModel> models) {
    TPortSetups setups;
    // Without a file the default setups are used; any other read error returns before the write,
    // so the existing file is not replaced.
    if (Status s = ReadPortSetups(&setups); !s.ok() && !s.IsNotFound())
        return s;
    // Needs ports from 1 up, as port 1 is element 0. If a port is given twice, the later model
    // wins.
    for (const TPortModel& m : models)
        setups[static_cast<size_t>(m.port - 1)].ReceiverModel = static_cast<uint8_t>(m.model);
    return WritePortSetups(setups);
}

} // namespace korv
