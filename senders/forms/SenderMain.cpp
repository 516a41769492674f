#include "senders/forms/SenderMain.h"

#include "platform/ProgramOptions.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace korv::senders {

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
