// The services of a setup program with windows, installed while they live: Qt message boxes with
// the program's title, `clock` (the program's, set by its options), waits and notices on standard
// error. REQUIRES: `clock` outlives this.
#pragma once

#include "platform/Services.h"
#include "ui/prompter/QtPrompter.h"

namespace korv::setup {

class TWindowServices {
public:
    TWindowServices(const QString& title, const platform::Clock& clock)
        : prompter(title), services_{&clock, &prompter, &waits_, &notices_}, scope_(services_) {}
    TWindowServices(const TWindowServices&) = delete;
    TWindowServices& operator=(const TWindowServices&) = delete;

    ui::QtPrompter prompter;

private:
    platform::StderrWaitReporter waits_;
    platform::StderrNoticeSink notices_;
    const platform::Services services_;
    platform::ServicesScope scope_;
};

} // namespace korv::setup
