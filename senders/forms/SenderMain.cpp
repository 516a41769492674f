#include "senders/forms/SenderMain.h"

#include "platform/Process.h"
#include "platform/ProgramOptions.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace korv::senders {

namespace {

// KORV_SENDER_ERROR_SECONDS when it is a count of 0 to 3600, else kSenderErrorShownSeconds.
int ErrorShownSeconds() {
    const char* v = std::getenv("KORV_SENDER_ERROR_SECONDS");
    if (!v || !*v)
        return kSenderErrorShownSeconds;
    int seconds = 0;
    for (const char* c = v; *c; ++c) {
        if (*c < '0' || *c > '9' || c - v >= 4)
            return kSenderErrorShownSeconds;
        seconds = seconds * 10 + (*c - '0');
    }
    return seconds <= 3600 ? seconds : kSenderErrorShownSeconds;
}

} // namespace

int RunSmsSender(int argc, char** argv, const char* program, PlanFn plan,
                 const std::function<SmsWindow*()>& makeWindow) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    auto status = [program](std::string_view line) {
        std::fprintf(stderr, "%s: %.*s\n", program, static_cast<int>(line.size()), line.data());
        std::fflush(stderr);
    };
    std::unique_ptr<SmsWindow> window(makeWindow());
    // Started by another program (the alarm screen, the receiver): nobody may be there to close the
    // window after an error, and each failed SMS would leave a process behind.
    if (std::getenv(platform::kStartedByProgramVariable))
        window->CloseAfterError(ErrorShownSeconds());
    platform::OnTerminationSignal([w = window.get()] { w->close(); });
    window->show();

    // The port map is this computer's: the station folder of the options.
    platform::ProgramOptions options;
    platform::SystemClock clock;
    Status taken = platform::TakeProgramOptions(args, &options);
    if (taken.ok())
        taken = platform::ApplyProgramOptions(options, &clock);
    SmsPlan p;
    if (!taken.ok())
        window->Refuse(taken.message(), status);
    else if (Status s = plan(args, &p); !s.ok())
        window->Refuse(s.message(), status);
    else
        window->Start(std::move(p), status);
    app.exec();
    return window->outcome() == SmsSession::Outcome::Sent ? 0 : 1;
}

} // namespace korv::senders
