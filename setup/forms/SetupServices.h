// The services of a setup program with windows, installed while they live: Qt message boxes with
// the program's title, the system clock, waits and notices on standard error.
#pragma once

#include "platform/Services.h"
#include "ui/prompter/QtPrompter.h"

namespace korv::setup {

class TWindowServices {
public:
    explicit TWindowServices(const QString& title)
        : prompter(title), services_{&clock_, &prompter, &waits_, &notices_}, scope_(services_) {}
    TWindowServices(const TWindowServices&) = delete;
    TWindowServices& operator=(const TWindowServices&) = delete;

    ui::QtPrompter prompter;

private:
    platform::SystemClock clock_;
    platform::StderrWaitReporter waits_;
    platform::StderrNoticeSink notices_;
    const platform::Services services_;
    platform::ServicesScope scope_;
};

} // namespace korv::setup
