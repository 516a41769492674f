#include "receiver/program/ReceiverStation.h"

#include "languages/LanguePacks.h"
#include "platform/Services.h"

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
    return core_.Start();
}

void ReceiverStation::Stop() {
    if (stopped_)
        return;
    stopped_ = true;
    core_.Stop();
    notices_.Stop();
}

bool ReceiverStation::HasUnfinishedWork() const {
    return core_.intake().HasKeptWork() || notices_.mailsInFlight() > 0 || notices_.pendingRecords() > 0;
}

} // namespace korv
