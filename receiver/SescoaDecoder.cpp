#include "receiver/SescoaDecoder.h"

#include "receiver/DecoderSteps.h"

#include <algorithm>
#include <string>

namespace korv {

namespace {

constexpr char kSescoaCr = '\r';
constexpr char kSescoaFillMark = static_cast<char>(0xFE);
constexpr size_t kShortestReport = 24;
constexpr size_t kOutputRoom = 239; // no further line is started on a longer output
constexpr int kSescoaReceiverDigits = 1;
constexpr int kSescoaLineDigits = 1;

struct SescoaReport {
    SescoaReport(const TReceiverPortSetup& s, ShortText& out) : setup(s), output(out) {}

    ShortText work{kDecodeOutputCapacity}; // report lines not taken yet
    std::string head;                      // event class and second character
    const TReceiverPortSetup& setup;
    ShortText& output;

    // The header's class and second character in front of `line`, fitted.
    std::string Fitted(const std::string& line) const {
        ShortText t(head + line, kDecodeOutputCapacity);
        FitAccount(t, setup, kSescoaLineDigits, kSescoaReceiverDigits);
        return t.Str();
    }
};

// Takes the next report line, through its CR, off the front of the working text, skipping lines
// with "[" at 6. False, with `line` empty, once the working text is used up; a last piece
// without its CR is dropped rather than waited on. A report that gave nothing then gives the
// header's class on account 0000 with code 00.
bool NextSescoaLine(SescoaReport& r, std::string& line) {
    for (;;) {
        const size_t cr = r.work.Pos(kSescoaCr);
        if (cr == 0)
            break;
        line = r.work.Copy(1, cr);
        r.work.Delete(1, cr);
        if (line.size() >= 6 && line[5] == '[')
            continue;
        return true;
    }
    r.work.Clear();
    line.clear();
    if (r.output.Empty())
        r.output.Assign(r.Fitted("0000 00\r"));
    return false;
}

bool ThirdLastIs(const ShortText& t, char c) {
    return t.Length() >= 3 && t.CharIs(t.Length() - 2, c);
}

bool InRange(const std::string& field, const char* low, const char* high) {
    return field >= low && field <= high;
}

// "hh:mm MM/DD" at the front; a field out of range keeps the decode step's value.
void ReadStamp(const ShortText& t, TDecodeIo& io) {
    const std::string hour = t.Copy(1, 2), minute = t.Copy(4, 2), month = t.Copy(7, 2), day = t.Copy(10, 2);
    if (InRange(hour, "00", "23"))
        io.eventTime.hour = static_cast<uint16_t>(FrameNumber(hour));
    if (InRange(minute, "00", "59"))
        io.eventTime.minute = static_cast<uint16_t>(FrameNumber(minute));
    int monthRead = 0;
    if (InRange(month, "01", "12")) {
        monthRead = FrameNumber(month);
        io.eventDate.month = static_cast<uint16_t>(monthRead);
    }
    if (InRange(day, "01", "31"))
        io.eventDate.day = static_cast<uint16_t>(FrameNumber(day));
    TDateRec today;
    ReadLocalDate(today);
    io.eventDate.year = static_cast<uint16_t>(today.month == 1 && monthRead == 12 ? today.year - 1 : today.year);
}

} // namespace

void DecodeSescoaFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int /*model*/) {
    SescoaReport r(setup, io.output);
    ShortText& work = r.work;
    ExtractFrame(work, state, state.Terminator);
    io.output.Clear();
    if (work.Contains(kSescoaFillMark) || work.Length() < kShortestReport)
        return;
    work.Delete(1, 1);
    work.Delete(work.Length(), 1);

    const std::string receiver = work.Copy(1, 2);
    const char separator = work.At(3);
    work.Delete(1, 3);
    ReadStamp(work, io);
    work.Delete(1, 14);
    r.head = work.Copy(1, 2);
    if (r.head[0] == 'P')
        r.head[0] = '1';
    const char second = r.head[1];
    work.Delete(1, 5);

    ShortText& out = io.output;
    if (separator != ' ') { // the receiver's own message: only "CS" reports carry one
        if (receiver == "CS") {
            std::string line = r.head.substr(0, 1) + "00000 " + separator;
            if (second != '0')
                line.push_back(second);
            ShortText t(line + kSescoaCr, kDecodeOutputCapacity);
            FitAccount(t, setup, kSescoaLineDigits, kSescoaReceiverDigits);
            out.Assign(t.Str());
        }
        return;
    }

    bool hasLast = false; // the zone group character of the last line that began an event
    char last = 0;
    std::string line;
    while (!work.Empty() && out.Length() <= kOutputRoom && NextSescoaLine(r, line)) {
        const bool continues = !out.Empty() && hasLast && line.size() >= 4 && line[1] == last && line[2] == last &&
                               line[3] == last && (line[0] == last || line[0] == '0');
        if (continues) {
            const size_t n = out.Length();
            out.Delete(n, 1);
            if (n >= 3)
                out.Delete(n - 2, 1);
            // At most 7 go, never the line's CR: a short line would otherwise leave the event line unended.
            out.Append(line.substr(std::min<size_t>(7, line.size() - 1)));
            continue;
        }
        hasLast = line.size() >= 8;
        last = hasLast ? line[7] : 0;
        out.Append(r.Fitted(line));
        if (receiver != "NS") {
            if (ThirdLastIs(out, 'A'))
                out.Delete(out.Length() - 2, 1);
            continue;
        }
        // An opening or closing: the lines of its user follow.
        while ((ThirdLastIs(out, 'C') || ThirdLastIs(out, 'O')) && out.Length() <= kOutputRoom) {
            std::string next;
            const bool got = NextSescoaLine(r, next);
            if (got && next.size() >= 6 && next[5] == 'I') {
                next.erase(0, 6);
                out.Delete(out.Length() - 2, 3);
                out.Append(next);
            } else if (!next.empty()) {
                out.Append(r.Fitted(next));
            } else if (work.Empty()) {
                break;
            }
        }
    }
}

} // namespace korv
