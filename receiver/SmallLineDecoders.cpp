#include "receiver/SmallLineDecoders.h"

#include "receiver/DecoderSteps.h"
#include "receiver/FrameText.h"

namespace korv {

namespace {

constexpr char kSmallLineFillMark = static_cast<char>(0xFE);

// The setup's prefix goes in front of the output when it is above '0' (and there is an output).
void ApplyPrefix(ShortText& out, const TReceiverPortSetup& setup) {
    if (!out.Empty() && setup.Prefix > '0')
        out.Insert(std::string(1, static_cast<char>(setup.Prefix)), 1);
}

// The frame's terminator arrived: the extraction stopped on it, not on the end of what was read.
bool EndsWithTerminator(const ShortText& t, const TReceiverPortState& state) {
    return EndsWith(t, static_cast<char>(state.Terminator));
}

uint16_t Number(const std::string& stamp, size_t from) {
    return static_cast<uint16_t>(FrameNumber(std::string_view(stamp).substr(from, 2)));
}

} // namespace

void DecodeSecutronFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    // Its CR ends the event line, so a frame cut short of it gives none.
    if (t.Length() != 14 || !(t.CharIs(2, '0') || t.CharIs(2, '5')) || !EndsWithTerminator(t, state)) {
        t.Clear();
        return;
    }
    t.RemoveAll(' ');
    t.Delete(1, 3);
    if (t.Length() == 8)
        t.Insert("00", 3);
    t.Insert(" ", 7);
    FitAccount(t, setup, 1, 2);
    if (!t.Contains('\r'))
        t.Clear(); // a frame of blanks: the steps took its CR, no line is left
}

void DecodeAdcorFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    if (t.Contains(kSmallLineFillMark) || t.Length() < 32) {
        t.Clear();
        return;
    }
    t.Delete(26, 7);
    std::string s = t.Str();
    for (char& c : s)
        if (c == 'A')
            c = '0';
    t.Assign(s);
    if (t.CharIs(4, '1')) { // eight-channel status
        t.Delete(1, 6);
        t.RemoveAll(' ');
        const std::string account = t.Copy(1, 4) + " ";
        const std::string digits = t.Copy(5, 9);
        t.Clear();
        ExpandZoneStatus(account, digits, t);
    } else {
        if (t.CharIs(4, '0')) {
            t.Insert("0", 7);
            t.Delete(11, 1);
        }
        const char code = t.Has(25) ? t.At(25) : '\0';
        if (t.Has(25))
            t.SetAt(12, code);
        t.SetAt(25, ' ');
        if (t.CharIs(13, ' '))
            t.Insert("0", 12);
        t.Delete(14, 13);
        t.Append('\r');
        t.Delete(1, 6);
    }
    ApplyPrefix(t, setup);
}

void DecodeRdcFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    // Its CR ends the event line, so a frame cut short of it gives none; nor does one too short to
    // hold the four-character account before its CR.
    if (!EndsWithTerminator(t, state) || t.Length() < 5) {
        t.Clear();
        return;
    }
    t.Insert(" ", 5);
    ApplyPrefix(t, setup);
}

void DecodeFskFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    if (!EndsWithTerminator(t, state)) {
        t.Clear();
        return;
    }
    t.RemoveAll(' ');
    t.Delete(11, 2);
    t.Delete(1, 1);
    if (t.Contains("00000000")) { // an all-zero frame is no event
        t.Clear();
        return;
    }
    t.Insert(" ", 6);
    // The frame ends with EOT, and the intake takes only lines ended by CR: the line ends with
    // the frame's first CR, or else with its EOT turned into CR.
    if (size_t cr = t.Pos('\r'))
        t.Delete(cr + 1, t.Length());
    else
        t.SetAt(t.Length(), '\r');
    ApplyPrefix(t, setup);
}

void DecodeCyberFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    if (t.Length() == 26) { // event with the receiver's stamp
        const std::string stamp = t.Copy(13, 12);
        t.Delete(9, 18);
        t.Delete(1, 2);
        t.Insert(" ", 5);
        t.Append('\r');
        ApplyPrefix(t, setup);
        io.eventDate.day = Number(stamp, 0);
        io.eventDate.month = Number(stamp, 2);
        io.eventDate.year = Number(stamp, 4);
        io.eventTime.hour = Number(stamp, 6);
        io.eventTime.minute = Number(stamp, 8);
        io.eventTime.second = Number(stamp, 10);
        CompleteEventDate(io.eventDate);
    } else if (t.Length() == 30 && t.CharIs(1, 'G')) {
        ShortText line(CharText(t, 4) + CharText(t, 19) + t.Copy(5, 5), ShortText::kDefaultCapacity);
        switch (t.At(3)) {
        case '1':
            line.Append(" " + t.Copy(24, 2));
            break;
        case '2':
            line.Append(" " + CharText(t, 13) + CharText(t, 18));
            break;
        case '3':
            line.Append(" " + t.Copy(10, 4) + t.Copy(16, 3) + PartitionTag(t.Copy(14, 2)));
            break;
        default:
            break;
        }
        FitAccount(line, setup, 1, 1);
        t.Assign(line.Str() + "\r");
    } else {
        t.Clear();
    }
}

void DecodeRadionics6000Frame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    if (t.Empty())
        return; // nothing received: no line made of blanks
    t.Assign(WithoutBlanks(t.Copy(1, 4)) + " " + WithoutBlanks(t.Copy(5, 2)) + "\r");
    ApplyPrefix(t, setup);
}

} // namespace korv
