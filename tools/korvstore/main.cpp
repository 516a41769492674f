// korvstore: the store driver. korvstore [--data-root DIR] [--computer NAME] [--now ISO] VERB ...
#include "tools/korvstore/Verb.h"

#include "store/base/RestoreMark.h"

#include "platform/Clock.h"
#include "platform/ControlBytes.h"
#include "platform/ProgramOptions.h"
#include "platform/Services.h"
#include "store/base/CodePage.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

using namespace korv;

namespace korv::tool {

namespace {
std::vector<VerbInfo>& Registry() {
    static std::vector<VerbInfo> verbs;
    return verbs;
}
} // namespace

VerbRegistrar::VerbRegistrar(const char* name, const char* usage, VerbFn fn) {
    Registry().push_back({name, usage, fn});
}
const std::vector<VerbInfo>& Verbs() {
    return Registry();
}

namespace {
// Whether a usage error said the verb's usage itself; when not, it is said once the verb returns.
bool g_usageSaid = false;
} // namespace

int UsageError(std::string_view msg) {
    std::fprintf(stderr, "korvstore: %.*s\n", static_cast<int>(msg.size()), msg.data());
    g_usageSaid = g_usageSaid || msg.starts_with("usage:");
    return 2;
}

bool UsageSaid() {
    return g_usageSaid;
}

int ValuesOnly(const Args& args) {
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-' && !ParseInt(std::string_view(a).substr(1)))
            return UsageError("an option where a value belongs: " + a);
    return 0;
}

int Refuse(std::string_view msg) {
    std::fprintf(stderr, "korvstore: %.*s\n", static_cast<int>(msg.size()), msg.data());
    return 1;
}

} // namespace korv::tool

namespace {

// Notices as lines on standard error, their control bytes escaped. A file that is there but cannot
// be used is said once and fails the verb (exit 1), whatever the verb made of its absence.
class DriverNotices final : public platform::NoticeSink {
public:
    void Notice(std::string_view text) override {
        const std::string shown = platform::EscapeControlBytes(StationToUtf8(text));
        std::fprintf(stderr, "%s\n", shown.c_str());
    }
    void FileProblem(const Status& problem) override {
        std::lock_guard<std::mutex> lock(mu_);
        if (said_.insert(problem.message()).second)
            std::fprintf(stderr, "korvstore: %s\n", platform::EscapeControlBytes(problem.message()).c_str());
    }
    bool Any() const {
        std::lock_guard<std::mutex> lock(mu_);
        return !said_.empty();
    }

private:
    mutable std::mutex mu_;
    std::set<std::string> said_;
};

std::string Usage() {
    std::string usage = std::string("usage: korvstore ") + platform::kProgramOptionsUsage + " VERB ...\n" +
                        platform::kProgramOptionsHelp + "verbs:\n";
    for (const auto& v : tool::Verbs())
        usage += std::string("  ") + v.usage + "\n";
    return usage;
}

// What a usage error shows after its line: the usage, and where the rest is.
std::string ShortUsage() {
    return std::string("usage: korvstore ") + platform::kProgramOptionsUsage +
           " VERB ...\n(korvstore help lists every verb and option)\n";
}

// The verbs that need no data folder: they make it, say where it would be, or look at no file of it.
bool WorksWithoutDataFolder(const std::string& verb, const tool::Args& args) {
    if (verb == "init" || verb == "paths" || verb == "running" || verb == "codepage" || verb == "text")
        return true;
    // The archive verbs work on the archive and folder they are given.
    return verb == "backup" && !args.empty() && (args[0] == "zip" || args[0] == "list" || args[0] == "extract");
}

} // namespace

int main(int argc, char** argv) {
    tool::Args args(argv + 1, argv + argc);
    platform::ProgramOptions programOptions;
    if (Status s = platform::TakeProgramOptions(args, &programOptions); !s.ok())
        return platform::UsageError("korvstore", s.message(), ShortUsage());
    if (args.empty())
        return platform::UsageError("korvstore", "no verb given", ShortUsage());
    if (args.front() == "help" || platform::AsksForHelp(args.front()))
        return platform::PrintHelp(Usage());
    platform::SystemClock clock;
    if (Status s = platform::ApplyProgramOptions(programOptions, &clock); !s.ok())
        return platform::UsageError("korvstore", s.message(), ShortUsage());

    // A command-line program: messages, waits and notices are lines on standard error, in the
    // station's code page; the reindex panel line is the text table's, in the station's language.
    platform::StderrPrompter prompter(&StationToUtf8);
    platform::StderrWaitReporter waits([] { return CurrentLangue()->TxtONEMOMENTPLEASE.str(); });
    DriverNotices notices;
    const platform::Services services{&clock, &prompter, &waits, &notices};
    platform::ServicesScope servicesScope(services);

    std::string verb = args.front();
    args.erase(args.begin());
    for (const auto& v : tool::Verbs()) {
        if (verb != v.name)
            continue;
        // Asked for help anywhere after the verb: its usage, and nothing is done.
        if (std::find_if(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) !=
            args.end()) {
            std::printf("%s\n", v.usage);
            return 0;
        }
        // A half-restored folder is a mix of two stations: no verb writes into it or backs it up.
        // Only the verbs that look at no file of it run.
        if (verb != "paths" && verb != "running" && RestoreUnfinished())
            return tool::Refuse(RestoreUnfinishedText());
        // A data folder that is missing, a file in its place or one that cannot be read is said once,
        // as such, before a verb makes anything of the files it would hold.
        // Every verb over a data folder reads, stores and shows text in its station's code page and
        // language, those of its configuration (the defaults without one).
        if (!WorksWithoutDataFolder(verb, args)) {
            if (Status s = platform::CheckDataFolder(); !s.ok())
                return tool::Refuse(s.message());
            (void)tool::ReadConfigAndSelectTexts();
        }
        const int rc = v.fn(args);
        // Every usage error with the verb's usage, as its --help gives it.
        if (rc == 2 && !tool::UsageSaid())
            std::fprintf(stderr, "\nusage: %s\n", v.usage);
        return rc == 0 && notices.Any() ? 1 : rc;
    }
    return platform::UsageError("korvstore", "unknown verb: " + verb, ShortUsage());
}
