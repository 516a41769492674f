#include "receiver/Ademco685Decoder.h"

#include "receiver/DecoderSteps.h"
#include "receiver/SiaBlock.h"

#include <algorithm>
#include <string>

namespace korv {

namespace {

constexpr char kCr = '\r';
constexpr char kFillMark = static_cast<char>(0xFE);
constexpr int kReceiverDigits = 1;
constexpr int kLineDigits = 1;
constexpr int kSiaModel = 1; // SIA blocks of this receiver are parsed as the station's own receiver's
constexpr size_t kStateListCapacity = 40;
// A state is numbered by one digit; states past the ninth have no number and are not reported.
constexpr size_t kNumberedStates = 9;

// "RCV" for the receiver's own state, "TST" for its test state, "LIN" for the telephone line;
// nullptr for a panel message.
const char* ReceiverStateCode(const ShortText& t) {
    if (t.Contains("RCVA"))
        return "RCV";
    if (t.Contains("RCVB"))
        return "TST";
    if (t.Contains("LINE"))
        return "LIN";
    return nullptr;
}

void Fit(ShortText& t, const TReceiverPortSetup& setup) {
    FitAccount(t, setup, kLineDigits, kReceiverDigits);
}

} // namespace

void DecodeAdemco685Frame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int /*model*/) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    state.ActivitySeen = true;
    if (t.Contains('@') || t.Contains(kFillMark)) {
        t.Clear();
        return;
    }
    t.Delete(1, 1);

    t.RemoveAll(' ');
    const char* code = ReceiverStateCode(t);
    std::string states;
    if (code) {
        // The states run from 7 up to the character before the CR, which is left out with the CR
        // (the end of the text stands in for a CR the frame lost).
        const size_t cr = t.Pos(kCr) ? t.Pos(kCr) : t.Length() + 1;
        if (cr > 8)
            states = t.Copy(7, std::min(cr - 8, kStateListCapacity));
        for (size_t p = 3; p <= 6; ++p)
            t.SetAt(p, '0');
        t.Delete(7, t.Length());
        Fit(t, setup);
    }

    if (t.Contains("[#")) {
        ParseSiaBlock(t, setup, kSiaModel, kReceiverDigits);
        return;
    }

    t.RemoveAll(' ');
    if (code) {
        const std::string account = t.Str();
        t.Clear();
        bool made = false;
        for (size_t i = 0; i < states.size() && i < kNumberedStates; ++i) {
            const char c = states[i];
            const char* kind = c == '1' ? " A" : c == '6' ? " P" : c == '3' ? " R" : nullptr;
            if (!kind)
                continue;
            t.Append(account + kind + code + static_cast<char>('1' + i) + kCr);
            made = true;
        }
        if (!made)
            t.Append(account + " R" + code + "0" + kCr);
        return;
    }

    switch (t.Length()) {
    case 8: // 4+2 format
    case 9:
        if (t.Length() == 8)
            t.Insert("0", 7);
        t.Insert(" ", 7);
        Fit(t, setup);
        break;
    case 19: // Contact ID
        t.Delete(15, 1);
        t.Delete(7, 2);
        if (const size_t cr = t.Pos(kCr))
            t.Insert(PartitionTag(t.Copy(11, 2)), cr);
        if (setup.CompressContactId == 1)
            CompressContactId(t);
        else
            DropGroupDigits(t);
        if (!t.Empty()) {
            t.Insert(" ", 7);
            Fit(t, setup);
        }
        break;
    case 16: { // eight-channel status
        ShortText account(t.Copy(1, 6) + " ", kDecodeOutputCapacity);
        Fit(account, setup);
        const std::string digits = t.Copy(7, 9);
        t.Clear();
        ExpandZoneStatus(account.Str(), digits, t);
        break;
    }
    default:
        if (t.Contains("XXX")) {
            t.Assign(t.Copy(1, 2) + "0000 00" + kCr);
            Fit(t, setup);
        } else {
            t.Clear();
        }
    }
}

} // namespace korv
