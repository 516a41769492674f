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

int RunSmsSender(int argc, char** argv, const char* program, std::string_view help, PlanFn plan,
                 const std::function<SmsWindow*()>& makeWindow) {
    // The command line is read before any window: what is not a sender's command line is answered
    // on the terminal (exit status 2), never by a window someone must close. Options stand before
    // the values: a message is taken as it is, whatever it starts with.
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::vector<std::string> values = platform::TakeValues(args);
    if (platform::AnyAsksForHelp(args))
        return platform::PrintHelp(help);
    if (const std::string unknown = platform::UnknownOption(args); !unknown.empty())
        return platform::UsageError(program, "unknown option " + unknown, help);
    platform::ProgramOptions options;
    if (Status s = platform::TakeProgramOptions(args, &options); !s.ok())
        return platform::UsageError(program, s.message(), help);
    // What is left of the options part ("-x") goes to the plan with the values, which refuses it.
    args.insert(args.end(), values.begin(), values.end());
    // The port map is this computer's: the station folder of the options.
    platform::SystemClock clock;
    if (Status s = platform::ApplyProgramOptions(options, &clock); !s.ok())
        return platform::UsageError(program, s.message(), help);
    // Started by another program (the alarm screen, the receiver), a refused argument is shown in the
    // window as the modem's errors are, where the station's operator sees it; typed in a shell, it is a
    // usage error.
    const bool startedByProgram = std::getenv(platform::kStartedByProgramVariable) != nullptr;
    SmsPlan p;
    const Status planned = plan(args, &p);
    if (!planned.ok() && !startedByProgram)
        return platform::UsageError(program, planned.message(), help);

    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    auto status = [program](std::string_view line) {
        std::fprintf(stderr, "%s: %.*s\n", program, static_cast<int>(line.size()), line.data());
        std::fflush(stderr);
    };
    std::unique_ptr<SmsWindow> window(makeWindow());
    // Started by another program: nobody may be there to close the window after an error, and each
    // failed SMS would leave a process behind.
    if (startedByProgram)
        window->CloseAfterError(CountOf("KORV_SENDER_ERROR_SECONDS", 3600).value_or(kSenderErrorShownSeconds));
    platform::OnTerminationSignal([w = window.get()] { w->close(); });
    window->show();

    if (!planned.ok())
        window->Refuse(planned.message(), status);
    else {
        if (const std::optional<int> ms = CountOf("KORV_SENDER_WAIT_MS", 600000); ms && *ms > 0)
            SetModemWaits(&p, *ms);
        window->Start(std::move(p), status);
    }
    app.exec();
    return window->outcome() == SmsSession::Outcome::Sent ? 0 : 1;
}

} // namespace korv::senders
