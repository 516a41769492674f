// kvdecode: feeds raw receiver bytes from standard input through a port's ring and the decoder of
// one receiver model, and prints what each frame decodes to.
//
//   kvdecode --model N [--prefix C] [--keep-receiver-digits] [--keep-line-digits]
//            [--compress-contact-id] [--json] and the options every program takes
//
// Every frame is decoded as soon as its terminator has arrived, as the port worker's decode step
// does; the first-frame synchronisation of a freshly opened port is not applied. Frames that give
// no event print nothing. Bytes below 32 or above 126 print as \xNN; the closing CR of each event
// line is left out. The raw frame log is written as the decoders write it: into the month folder
// of the data folder (--data-root, else KORV_DATA_ROOT, else the current directory) when that
// folder exists.
// Exit status: 0 done, 1 refused (no decoder for the model), 2 usage error.
#include "platform/Clock.h"
#include "platform/ProgramOptions.h"
#include "platform/Services.h"
#include "receiver/DecodeStep.h"
#include "receiver/ReceiverModels.h"
#include "store/base/CodePage.h"
#include "store/base/EventLines.h"
#include "tools/common/Json.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace korv;

namespace {

const std::string kUsage = std::string("usage: kvdecode --model N [--prefix C] [--keep-receiver-digits] "
                                       "[--keep-line-digits]\n"
                                       "                [--compress-contact-id] [--json] ") +
                           platform::kProgramOptionsUsage + " < raw-bytes\n" + platform::kProgramOptionsHelp;

int Usage(const std::string& msg) {
    std::fprintf(stderr, "kvdecode: %s\n%s", msg.c_str(), kUsage.c_str());
    return 2;
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 32 || c > 126) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// The event lines of an output, each without its CR (text after the last CR is not a line).
std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    for (std::string_view line : SplitEventLines(output))
        lines.emplace_back(line);
    return lines;
}

std::string DateText(const TDateRec& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u/%02u/%02u", d.year, d.month, d.day);
    return buf;
}

std::string TimeText(const TTimeRec& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", t.hour, t.minute, t.second);
    return buf;
}

bool ReadAll(int fd, std::string* out) {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
        out->append(buf, static_cast<size_t>(n));
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::ProgramOptions programOptions;
    if (Status s = platform::TakeProgramOptions(args, &programOptions); !s.ok())
        return Usage(s.message());
    int model = -1;
    TReceiverPortSetup setup;
    DefaultPortSetup(setup);
    bool json = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (a == "--model") {
            auto v = value();
            if (!v || v->empty() || v->size() > 2 || v->find_first_not_of("0123456789") != std::string::npos)
                return Usage("--model needs a model number 0 to 21");
            model = std::stoi(*v);
            if (model > kReceiverModelCount)
                return Usage("--model needs a model number 0 to 21");
        } else if (a == "--prefix") {
            auto v = value();
            const bool ok =
                v && v->size() == 1 && (((*v)[0] >= '0' && (*v)[0] <= '9') || ((*v)[0] >= 'A' && (*v)[0] <= 'F'));
            if (!ok)
                return Usage("--prefix needs one character 0-9 or A-F");
            setup.Prefix = static_cast<uint8_t>((*v)[0]);
        } else if (a == "--keep-receiver-digits") {
            setup.KeepReceiverDigits = 1;
        } else if (a == "--keep-line-digits") {
            setup.KeepLineDigits = 1;
        } else if (a == "--compress-contact-id") {
            setup.CompressContactId = 1;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage.c_str(), stdout);
            return 0;
        } else {
            return Usage("unknown argument: " + std::string(a));
        }
    }
    if (model < 0)
        return Usage("--model is required");
    platform::SystemClock clock;
    if (Status s = platform::ApplyProgramOptions(programOptions, &clock); !s.ok())
        return Usage(s.message());
    platform::StderrPrompter prompter(&StationToUtf8);
    platform::StderrWaitReporter waits;
    platform::StderrNoticeSink notices;
    const platform::Services services{&clock, &prompter, &waits, &notices};
    platform::ServicesScope servicesScope(services);
    if (!ReceiverDecoder(model)) {
        std::fprintf(stderr, "kvdecode: model %d has no decoder\n", model);
        return 1;
    }
    setup.ReceiverModel = static_cast<uint8_t>(model);

    std::string input;
    if (!ReadAll(STDIN_FILENO, &input)) {
        std::perror("kvdecode: standard input");
        return 1;
    }

    TReceiverPortState state;
    ResetPortState(state);
    SetPortFraming(state, model);
    state.Synchronised = true;

    tool::JsonWriter w;
    w.BeginObject().Field("model", model).Key("frames").BeginArray();
    int frame = 0;
    for (char ch : input) {
        const auto c = static_cast<uint8_t>(ch);
        StoreReceivedCharacter(state, c);
        if (c != state.Terminator)
            continue;
        ++state.FramesPending;
        while (state.FramesPending > 0) {
            TDecodeIo io = DecodeFrame(state, setup);
            ++frame;
            if (io.output.Empty())
                continue;
            const std::vector<std::string> lines = Lines(io.output.Str());
            if (json) {
                w.BeginObject().Field("frame", frame);
                w.Key("date").Utf8(DateText(io.eventDate)).Field("dayOfWeek", io.eventDate.dayOfWeek);
                w.Key("time").Utf8(TimeText(io.eventTime));
                w.Key("lines").BeginArray();
                for (const auto& l : lines)
                    w.Utf8(Escaped(l));
                w.EndArray();
                w.Key("extra").Utf8(Escaped(io.extraText.Str()));
                w.EndObject();
            } else {
                std::printf("frame %d date %s time %s\n", frame, DateText(io.eventDate).c_str(),
                            TimeText(io.eventTime).c_str());
                for (const auto& l : lines)
                    std::printf("line %s\n", Escaped(l).c_str());
                if (!io.extraText.Empty())
                    std::printf("extra %s\n", Escaped(io.extraText.Str()).c_str());
            }
        }
    }
    w.EndArray().EndObject();
    if (json)
        w.Print();
    return 0;
}
