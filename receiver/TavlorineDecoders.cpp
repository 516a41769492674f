#include "receiver/TavlorineDecoders.h"

#include "receiver/DecoderSteps.h"
#include "receiver/SiaBlock.h"

namespace korv {

namespace {

constexpr char kTavlorineCr = '\r';
constexpr char kTavlorineFillMark = static_cast<char>(0xFE);
constexpr int kTavlorineReceiverDigits = 1;
constexpr int kTavlorineLineDigits = 1;

// Moves "{" and everything after it, up to the first CR, into the extra text led by a blank.
void TakeExtraText(ShortText& t, ShortText& extra) {
    const size_t open = t.Pos('{');
    if (open == 0)
        return;
    size_t end = open;
    while (t.Has(end) && t.At(end) != kTavlorineCr)
        ++end;
    extra.Assign(" " + t.Copy(open, end - open));
    t.Delete(open, end - open);
}

// The stamp names no year: it is this year, unless the stamp's month lies across New Year.
uint16_t YearOfStamp(int stampMonth) {
    TDateRec today;
    ReadLocalDate(today);
    int year = today.year;
    if (today.month == 1 && stampMonth == 12)
        --year;
    else if (today.month == 12 && stampMonth == 1)
        ++year;
    return static_cast<uint16_t>(year);
}

// Where the blank between account and code goes in a short format, by the position of the CR
// once the blanks are gone; 0 for none of the short formats.
size_t ShortFormatBlank(size_t cr, bool enhanced) {
    switch (cr) {
    case 7:
        return 6;
    case 8:
    case 9:
    case 10:
        return 7;
    case 11:
        return enhanced ? 7 : 9;
    case 12:
        return 9;
    case 14:
        return 11;
    default:
        return 0;
    }
}

void Decode(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model, bool enhanced) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    state.ActivitySeen = true;
    if (t.Contains('@') || t.Contains(kTavlorineFillMark)) {
        t.Clear();
        return;
    }
    TakeExtraText(t, io.extraText);

    // Stamp "hh:mm  MM/DD" (the enhanced one with four more characters after it), then an
    // optional "/yy".
    io.eventTime.hour = static_cast<uint16_t>(FrameNumber(t.Copy(1, 2)));
    io.eventTime.minute = static_cast<uint16_t>(FrameNumber(t.Copy(4, 2)));
    const int month = FrameNumber(t.Copy(8, 2));
    io.eventDate.month = static_cast<uint16_t>(month);
    io.eventDate.day = static_cast<uint16_t>(FrameNumber(t.Copy(11, 2)));
    t.Delete(1, 12);
    if (enhanced) {
        t.Delete(2, 2);
        t.Delete(3, 2);
    }
    if (t.CharIs(1, '/')) {
        io.eventDate.year = static_cast<uint16_t>(FrameNumber(t.Copy(2, 2))); // the decode step completes it
        t.Delete(1, 3);
    } else {
        io.eventDate.year = YearOfStamp(month);
    }
    t.Delete(1, 2);

    if (t.Contains("[#")) {
        ParseSiaBlock(t, setup, model, kTavlorineReceiverDigits);
        return;
    }

    t.RemoveAll(' ');
    if (const size_t blank = ShortFormatBlank(t.Pos(kTavlorineCr), enhanced)) {
        t.Insert(" ", blank);
        FitAccount(t, setup, kTavlorineLineDigits, kTavlorineReceiverDigits);
    } else if (t.Length() == 18) { // Contact ID
        t.Delete(7, 2);
        if (const size_t cr = t.Pos(kTavlorineCr))
            t.Insert(PartitionTag(t.Copy(11, 2)), cr);
        if (setup.CompressContactId == 1)
            CompressContactId(t);
        else
            DropGroupDigits(t);
        if (!t.Empty()) {
            t.Insert(" ", 7);
            FitAccount(t, setup, kTavlorineLineDigits, kTavlorineReceiverDigits);
        }
    } else if (t.Length() == 16) { // eight-channel status
        ShortText account(t.Copy(1, 6) + " ", kDecodeOutputCapacity);
        FitAccount(account, setup, kTavlorineLineDigits, kTavlorineReceiverDigits);
        const std::string digits = t.Copy(7, 9);
        t.Clear();
        ExpandZoneStatus(account.Str(), digits, t);
    } else {
        t.Clear();
    }
}

} // namespace

void DecodeTavlorineFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model) {
    Decode(io, state, setup, model, false);
}

void DecodeTavlorineEnhancedFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup,
                                  int model) {
    Decode(io, state, setup, model, true);
}

} // namespace korv
