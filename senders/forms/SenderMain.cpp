#include "senders/forms/SenderMain.h"

#include "platform/Process.h"
#include "platform/ProgramOptions.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace korv::senders {

namespace {

// The variable `name` when it is a count of 0 to `most`, else none.
std::optional<int> CountOf(const char* name, int most) {
    const char* v = std::getenv(name);
    if (!v || !*v)
        return std::nullopt;
    int count = 0;
    for (const char* c = v; *c; ++c) {
        if (*c < '0' || *c > '9' || c - v >= 6)
            return std::nullopt;
        count = count * 10 + (*c - '0');
    }
    return count <= most ? std::optional<int>(count) : std::nullopt;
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
        window->CloseAfterError(CountOf("KORV_SENDER_ERROR_SECONDS", 3600).value_or(kSenderErrorShownSeconds));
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
    else {
        if (const std::optional<int> ms = CountOf("KORV_SENDER_WAIT_MS", 600000); ms && *ms > 0)
            SetModemWaits(&p, *ms);
        window->Start(std::move(p), status);
    }
    app.exec();
    return window->outcome() == SmsSession::Outcome::Sent ? 0 : 1;
}

} // namespace korv::senders
