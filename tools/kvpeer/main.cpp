// kvpeer: plays the other end of a serial line for tests and demonstrations, an alarm receiver
// sending frames or a modem following a script, on a new pseudo-terminal or on a device.
// See kHelp for the options and file formats.
#include "platform/ProgramOptions.h"
#include "tools/kvpeer/PeerLine.h"
#include "tools/kvpeer/PeerModes.h"
#include "tools/kvpeer/PeerText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace korv;
using namespace korv::kvpeer;

namespace {

// Goes to stdout when help is asked for and to stderr after a usage error. The defaults it quotes
// are set in ReceiverOptions and ModemOptions, so a change to one needs the same change here.
const char kHelp[] = "usage: kvpeer receiver FRAMES [--baud N] [--ack BYTES] [--terminator BYTES]\n"
                     "                       [--timeout SECONDS] [--first-timeout SECONDS] [--retries N]\n"
                     "                       [--every MS] [--device PATH]\n"
                     "       kvpeer modem SCRIPT [--transcript FILE] [--linger MS] [--deadline SECONDS]\n"
                     "                    [--baud N] [--device PATH]\n"
                     "\n"
                     "Plays the other end of a serial line. Without --device it opens a new pseudo-terminal; either\n"
                     "way the first line it prints is the device path for the program under test to open.\n"
                     "\n"
                     "receiver: sends each frame of FRAMES at the pace of --baud (default 1200; ten bit times a\n"
                     "byte), followed by --terminator (default \\r; '' for none), then waits --timeout seconds\n"
                     "(default 4) for --ack (default \\x06) and sends the frame again, up to --retries times\n"
                     "(default 3) before it counts as lost; --first-timeout (default --timeout) is the wait after\n"
                     "the very first send, which a receiver takes only to synchronise. On a pseudo-terminal the\n"
                     "first frame waits until the program has opened the line (at most as long as the frame could\n"
                     "take to be lost; the wait is told on standard error). --every MS sends a frame no sooner than MS "
                     "ms after the one before was\n"
                     "first sent (a frame that waited longer goes at once). Bytes other than the acknowledgement are\n"
                     "ignored. Prints 'frame N acknowledged in T ms at W' (W: the wall clock, ms since 1970),\n"
                     "'frame N retry K' and 'frame N lost' lines, then 'sent S\n"
                     "acknowledged A retried R lost L p50 T ms p99 T ms' (R counts the sends again; p50 and p99 are\n"
                     "of the acknowledgement times, '-' when none came). Exit status 0 when every frame was\n"
                     "acknowledged, 1 otherwise.\n"
                     "\n"
                     "  FRAMES holds one frame a line. C escapes give the other bytes: \\r \\n \\t \\0 \\\\ and\n"
                     "  \\xHH. Blank lines and lines starting with # are skipped (write \\x23 for a leading #).\n"
                     "\n"
                     "modem: reads the program's input line by line, each line ending at CR or Ctrl-Z, and\n"
                     "follows SCRIPT, whose lines are\n"
                     "  expect PATTERN    the next line (without its CR or Ctrl-Z, and without a leading LF) must be\n"
                     "                    PATTERN, where * stands for any bytes (\\* for a star)\n"
                     "  reply MS BYTES    MS milliseconds after the line, or after the reply before, send BYTES\n"
                     "                    as one write; several reply lines make a reply in pieces\n"
                     "  (escapes as in FRAMES; blank lines and lines starting with # are skipped; empty input\n"
                     "  lines are ignored). The transcript (stdout, or --transcript FILE) gets every byte of both\n"
                     "  directions, escaped: '> ' and a line the program sent (its CR or Ctrl-Z included), '< ' and\n"
                     "  a reply piece. It ends --linger ms (default 500) after the script's last reply when the\n"
                     "  line is quiet, or when the program closes the line; at --deadline seconds (default 30) at\n"
                     "  the latest. Exit status 0 when the script ran to its end, 1 when a line did not match, came\n"
                     "  after the end, or the script was cut short (said on standard error).\n"
                     "\n"
                     "--device PATH opens a serial device instead, at --baud, 8 data bits, no parity, one stop bit.\n"
                     "Exit status 2: bad usage or a file or device that cannot be read or opened.\n"
                     "A test tool: it reads no data folder and takes none of the options of the station's programs.\n";

// For a command line that cannot be understood: the message is followed by the whole help text.
// The returned 2 is main's exit status.
int Usage(const std::string& msg) {
    std::fprintf(stderr, "kvpeer: %s\n\n%s", msg.c_str(), kHelp);
    return 2;
}

// For a well-formed command line whose file or device fails: same status as Usage, but without the
// help text, which would bury the message.
int Fail(const std::string& msg) {
    std::fprintf(stderr, "kvpeer: %s\n", msg.c_str());
    return 2;
}

// A whole number in [lo, hi], or nothing.
std::optional<long> Number(const std::string& text, long lo, long hi) {
    // strtol reads an empty string as 0 and leaves `end` on the terminator, so without this check
    // an empty value would pass wherever 0 is in range.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // `end` must have reached the terminator, which refuses trailing text as in "12x" and text
    // with no digits at all.
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// Seconds with an optional fraction ("4", "0.25"), as milliseconds in [1, 3600000].
std::optional<int> Seconds(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // Written as !(v > 0) so that "nan", which strtod accepts, is refused too: every comparison
    // with it is false. "inf" fails the upper limit.
    if (errno != 0 || *end != '\0' || !(v > 0) || v > 3600)
        return std::nullopt;
    // Rounds to the nearest millisecond: "0.25" gives 250, while "0.0004" gives 0 and is refused
    // below. The limit of 3600 seconds keeps the product at 3600000, which fits an int.
    const int ms = static_cast<int>(v * 1000 + 0.5);
    return ms > 0 ? std::optional<int>(ms) : std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("say receiver or modem");
    // Looked at before the mode and the file, so a request for help works without either being
    // valid.
    if (args[0] == "help" || platform::AnyAsksForHelp(args)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const std::string mode = args[0];
    if (mode != "receiver" && mode != "modem")
        return Usage("unknown mode '" + mode + "'");
    // The file has to come straight after the mode. An argument starting with "--" there is taken
    // as an option, so "receiver --baud 300" is told that the file is lacking.
    if (args.size() < 2 || args[1].rfind("--", 0) == 0)
        return Usage(mode + " needs a file");
    const std::string file = args[1];

    // Both sets exist whatever the mode. The baud rate is kept in the receiver's set even for a
    // modem, and OpenDevice takes it from there.
    ReceiverOptions receiver;
    ModemOptions modem;
    std::string device, transcriptPath;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& opt = args[i];
        // Checked before the value is fetched, so an option of the other mode is reported as
        // unknown even when it stands last. A new option has to be named here and given a branch
        // below.
        const bool known =
            opt == "--baud" || opt == "--device" ||
            (mode == "receiver" && (opt == "--ack" || opt == "--terminator" || opt == "--timeout" ||
                                    opt == "--first-timeout" || opt == "--retries" || opt == "--every")) ||
            (mode == "modem" && (opt == "--transcript" || opt == "--linger" || opt == "--deadline"));
        if (!known)
            return Usage("unknown option " + opt + " for " + mode);
        if (i + 1 >= args.size())
            return Usage(opt + " needs a value");
        // Every option takes one value, used as it stands even if it begins with "--". The
        // increment steps over it, and an option given twice keeps its last value.
        const std::string& value = args[++i];
        if (opt == "--baud") {
            auto v = Number(value, 1, 4000000);
            if (!v)
                return Usage("--baud takes a rate from 1 to 4000000");
            receiver.baud = static_cast<uint32_t>(*v);
        } else if (opt == "--device") {
            device = value;
        } else if (mode == "receiver" && opt == "--ack") {
            // An empty acknowledgement is refused because RunReceiver searches the input for it,
            // and an empty string is found at once even when nothing came: every frame sent would
            // count as acknowledged.
            if (Status s = Unescape(value, &receiver.ack); !s.ok() || receiver.ack.empty())
                return Usage("--ack: " + (s.ok() ? std::string("no bytes") : s.message()));
        } else if (mode == "receiver" && opt == "--terminator") {
            // No bytes are fine here, unlike for --ack: the frame then goes out with nothing
            // appended.
            if (Status s = Unescape(value, &receiver.terminator); !s.ok())
                return Usage("--terminator: " + s.message());
        } else if (mode == "receiver" && opt == "--timeout") {
            auto v = Seconds(value);
            if (!v)
                return Usage("--timeout takes seconds above 0, at most 3600");
            receiver.timeoutMs = *v;
        } else if (mode == "receiver" && opt == "--first-timeout") {
            auto v = Seconds(value);
            if (!v)
                return Usage("--first-timeout takes seconds above 0, at most 3600");
            // Seconds never yields 0, so the 0 that stands for "same as --timeout" can come only
            // from the default.
            receiver.firstTimeoutMs = *v;
        } else if (mode == "receiver" && opt == "--every") {
            // Starts at 1 because an everyMs of 0 turns the pacing off in RunReceiver.
            auto v = Number(value, 1, 3600000);
            if (!v)
                return Usage("--every takes 1 to 3600000 ms");
            receiver.everyMs = static_cast<int>(*v);
        } else if (mode == "receiver" && opt == "--retries") {
            // With 0 a frame is sent once; with N, up to N + 1 times. Together with the limit on
            // seconds this bounds RunReceiver's wait for the program at 3600000 + 100 * 3600000 =
            // 363600000 ms, which fits an int.
            auto v = Number(value, 0, 100);
            if (!v)
                return Usage("--retries takes 0 to 100");
            receiver.retries = static_cast<int>(*v);
        } else if (mode == "modem" && opt == "--transcript") {
            transcriptPath = value;
        } else if (mode == "modem" && opt == "--linger") {
            auto v = Number(value, 0, 600000);
            if (!v)
                return Usage("--linger takes 0 to 600000 ms");
            modem.lingerMs = static_cast<int>(*v);
        } else if (mode == "modem" && opt == "--deadline") {
            auto v = Seconds(value);
            if (!v)
                return Usage("--deadline takes seconds above 0, at most 3600");
            modem.deadlineMs = *v;
        } else {
            return Usage("unknown option " + opt + " for " + mode);
        }
    }

    std::string text;
    // The input file is read and parsed before the transcript and the line are opened, so a
    // mistake in it neither empties an earlier transcript nor creates a pseudo-terminal.
    if (Status s = ReadTextFile(file, &text); !s.ok())
        return Fail(s.message());
    if (mode == "receiver") {
        if (Status s = ParseFrames(text, file, &receiver.frames); !s.ok())
            return Fail(s.message());
    } else {
        if (Status s = ParseScript(text, file, &modem.steps); !s.ok())
            return Fail(s.message());
    }

    // Without --transcript the transcript shares stdout and follows the device path printed below;
    // with it, the named file is emptied or created.
    std::FILE* transcript = stdout;
    if (!transcriptPath.empty()) {
        transcript = std::fopen(transcriptPath.c_str(), "we");
        if (!transcript)
            return Fail(transcriptPath + ": " + std::strerror(errno));
    }

    PeerLine line;
    std::vector<std::string> warnings;
    // The rate matters to the line itself on a device alone; on a pseudo-terminal it serves the
    // receiver's pacing, and `warnings` stays empty.
    Status opened = device.empty() ? line.OpenPseudoTerminal() : line.OpenDevice(device, receiver.baud, &warnings);
    if (!opened.ok())
        return Fail(opened.message());
    // On stderr, because a reader of stdout expects the device path as its first line.
    for (const auto& w : warnings)
        std::fprintf(stderr, "kvpeer: %s\n", w.c_str());
    std::printf("%s\n", line.path().c_str());
    // Into a pipe stdout is buffered, so without the flush whoever starts the program under test
    // could not learn the path while RunReceiver is already waiting for that program to open it.
    std::fflush(stdout);

    int rc;
    if (mode == "receiver") {
        rc = RunReceiver(line, receiver, stdout);
    } else {
        // Only the pseudo-terminal has a slave held on this side, so a device leaves this false.
        modem.letGoOfSlave = device.empty();
        rc = RunModem(line, modem, transcript);
    }
    // Closing writes out what is still buffered, so a full disk may show up only here. stdout is
    // left open, as the comparison comes first.
    if (transcript != stdout && std::fclose(transcript) != 0) {
        std::fprintf(stderr, "kvpeer: %s: %s\n", transcriptPath.c_str(), std::strerror(errno));
        // A run that failed keeps its own status; one that succeeded ends with 2, since its
        // transcript is incomplete.
        rc = rc == 0 ? 2 : rc;
    }
    return rc;
}
