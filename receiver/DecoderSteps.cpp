/*
 * Holds steps the receiver decoders share: taking a frame out of the port's ring, logging its raw
 * bytes and rewriting the text into event lines. ExtractFrame passes what it read to LogRawFrame,
 * which hands it to the thread's innermost RawFrameSink or appends it to the month's log file. The
 * editing steps work at fixed positions counted from 1, so the Contact ID steps must run before
 * FitAccount shifts the line.
 */
#include "receiver/DecoderSteps.h"

#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/base/DateTime.h"

#include <cstdio>

namespace korv {

namespace {

thread_local RawFrameSink* g_rawSink = nullptr;
thread_local const std::function<void(std::string_view)>* g_rawSinkCall = nullptr;

// Appends one frame's bytes and CR LF to the month's raw frame log. Failures are not reported: a
// frame that cannot be logged is still decoded.
void LogRawFrame(const std::string& frame) {
    if (frame.empty())
        return;
    // A sink replaces the log file and gets the bytes without the CR LF.
    if (g_rawSinkCall) {
        (*g_rawSinkCall)(frame);
        return;
    }
    // Appended in one write, so that the lines of two receiver programs never overwrite each other.
    // The raw frame log is a trace: a frame that cannot be logged is decoded all the same.
    (void)platform::AppendShared(RawFrameLogPath(), frame + "\r\n");
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

RawFrameSink::RawFrameSink(std::function<void(std::string_view)> sink) : sink_(std::move(sink)), outer_(g_rawSink) {
    g_rawSink = this;
    g_rawSinkCall = &sink_;
}

// Sinks must end in reverse order of creation, on the thread that made them, or the wrong outer
// sink is put back.
RawFrameSink::~RawFrameSink() {
    g_rawSink = outer_;
    g_rawSinkCall = outer_ ? &outer_->sink_ : nullptr;
}

std::string RawFrameLogPath() {
    TDateRec today;
    ReadLocalDate(today);
    char period[16];
    // Worked out anew on each call, so logging moves on when the month changes; year 2024, month 3
    // gives "202403".
    std::snprintf(period, sizeof period, "%u%02u", static_cast<unsigned>(today.year),
                  static_cast<unsigned>(today.month));
    return platform::DataPath(std::string(period) + ".EVT\\EVENT.TXT");
}

// The stop byte is kept at the end of `text`; a ring that runs empty first ends the frame without
// one.
void ExtractFrame(ShortText& text, TReceiverPortState& state, uint8_t stop) {
    text.Clear();
    std::string frame;
    // At most one turn of the ring: a full ring is read whole, an empty one gives nothing.
    uint8_t c = 0;
    while (TakeReceivedCharacter(state, &c)) {
        text.Append(static_cast<char>(c));
        frame.push_back(static_cast<char>(c));
        if (c == stop)
            break;
    }
    LogRawFrame(frame);
}

void FitAccount(ShortText& line, const TReceiverPortSetup& setup, int lineDigits, int receiverDigits) {
    // The line digits go first, since removing the receiver digits would shift them. With one
    // digit each, "120000" loses the 2, then the 1, and gets the prefix in front.
    if (setup.KeepLineDigits == 0)
        line.Delete(static_cast<size_t>(receiverDigits) + 1, static_cast<size_t>(lineDigits));
    if (setup.KeepReceiverDigits == 0)
        line.Delete(1, static_cast<size_t>(receiverDigits));
    line.Insert(std::string(1, static_cast<char>(setup.Prefix)), 1);
}

void DropGroupDigits(ShortText& line) {
    line.Delete(11, 2);
}

// Shortens a Contact ID line to its zone, or to its event code when the zone is 000:
// "120000E13001005" becomes "120000A005", and "120000E13001000" becomes "120000A130".
void CompressContactId(ShortText& line) {
    // The class digit is read now because the deletion below may remove it.
    const bool hasClass = line.Has(8);
    const char c = hasClass ? line.At(8) : '\0';
    if (line.CharIs(13, '0') && line.CharIs(14, '0') && line.CharIs(15, '0'))
        line.Delete(11, 5);
    else
        line.Delete(8, 5);
    if (!hasClass || !line.Has(7))
        return;
    const char q = line.At(7);
    switch (c) {
    case '1':
    case '2':
    case '6':
        if (q == 'E')
            line.SetAt(7, 'A');
        break;
    case '3':
        if (q == 'E')
            line.SetAt(7, 'T');
        break;
    case '4':
        if (q == 'E')
            line.SetAt(7, 'O');
        else if (q == 'R')
            line.SetAt(7, 'C');
        break;
    case '5':
        // Any qualifier other than E becomes R here, while the classes above leave unknown ones
        // alone.
        line.SetAt(7, q == 'E' ? 'B' : 'R');
        break;
    default:
        break;
    }
}

// The first eight digits are the channels' states and the ninth chooses how they are read:
// "153555557" gives A01 for channel 1 and R03 for channel 3, as a 5 has no line there.
// `statusDigits` must not point into `output`, which changes while the digits are still being
// read.
void ExpandZoneStatus(std::string_view account, std::string_view statusDigits, ShortText& output) {
    const std::string a(account.substr(0, 20));
    const std::string_view d = statusDigits.substr(0, 10);
    if (d.size() < 9)
        return; // no status digit
    const char s = d[8];
    auto line = [&a](std::string_view code, char z) { return a + std::string(code) + z + '\r'; };
    // Statuses 8 and 9 put a summary line first; the loop appends the channel lines to it.
    if (s == '8')
        output.Assign(a + "T62\r");
    if (s == '9')
        output.Assign(a + "A11\r");
    if (s < '1' || s > '9')
        return;
    for (int i = 0; i < 8; ++i) {
        const char dz = d[static_cast<size_t>(i)];
        const char z = static_cast<char>('1' + i);
        switch (s) {
        case '1':
            if (dz == '1')
                output.Assign(line("D1", z));
            else if (dz == '3')
                output.Assign(line("R1", z));
            else if (dz == '6')
                output.Assign(line("P1", z));
            break;
        // One line only, numbered by the first digit itself: "300000002" gives O03.
        case '2':
            output.Assign(line("O0", d[0]));
            return;
        case '3':
            if (dz == '1')
                output.Append(line("B0", z));
            break;
        case '4':
            output.Assign(line("C0", d[0]));
            return;
        case '5':
            if (dz == '1' || dz == '6')
                output.Append(line("T0", z));
            else if (dz == '3')
                output.Append(line("R0", z));
            break;
        case '6':
            if (dz == '1' || dz == '6')
                output.Append(line("T6", z));
            else if (dz == '3')
                output.Append(line("R6", z));
            break;
        default: // '7', '8', '9'
            switch (dz) {
            case '0':
                output.Append(line("T0", z));
                break;
            case '1':
                output.Append(line("A0", z));
                break;
            case '2':
                output.Append(line("O0", z));
                break;
            case '3':
                output.Append(line("R0", z));
                break;
            case '4':
                output.Append(line("C0", z));
                break;
            case '6':
                output.Append(line("P0", z));
                break;
            default:
                break;
            }
        }
    }
}

// The digits are kept as written: "02" gives "  [ri02]", while "11" is above 10 and gives nothing.
std::string PartitionTag(std::string_view digits) {
    if (digits.empty() || digits.size() > 5)
        return std::string();
    int v = 0;
    for (char c : digits) {
        if (!IsDigit(c))
            return std::string();
        v = v * 10 + (c - '0');
    }
    if (v > 10)
        return std::string();
    return "  [ri" + std::string(digits) + "]";
}

// Nine digits at most keep the value within a 32-bit int. A bad field gives 0, the same as a field
// of zeros.
int FrameNumber(std::string_view field) {
    if (field.empty() || field.size() > 9)
        return 0;
    int v = 0;
    for (char c : field) {
        if (!IsDigit(c))
            return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

void CompleteEventDate(TDateRec& date) {
    if (date.year >= 85 && date.year <= 99)
        date.year = static_cast<uint16_t>(1900 + date.year);
    else if (date.year < 85)
        date.year = static_cast<uint16_t>(2000 + date.year);
    // With a month or day out of range the year is still completed, but the day of week stays as
    // it was.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31)
        return;
    date.dayOfWeek = static_cast<uint16_t>(DayOfWeek(date.year, date.month, date.day));
}

} // namespace korv
