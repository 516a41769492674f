#include "receiver/FbiDecoder.h"

#include "receiver/DecoderSteps.h"

#include <algorithm>
#include <string>

namespace korv {

namespace {

constexpr char kFbiCr = '\r';
constexpr int kFbiReceiverDigits = 1;
constexpr int kFbiLineDigits = 1;
constexpr size_t kBlockSize = 8; // each block and the account are followed by one separator

// Block report: 4 leading characters, an 8-character account, then blocks of 8 (the first one's
// first character tells opening from closing, the others are zones in alarm when above '0'),
// each block and the account followed by a separator, and the CR. The event lines are built
// behind what is left of the report, sharing its capacity, and become the output. The account is
// used as the receiver sends it.
void DecodeBlockReport(ShortText& t) {
    t.Delete(1, 4);
    const std::string account = t.Copy(1, kBlockSize) + " ";
    t.Delete(1, kBlockSize + 1);
    // Characters of the report still in front of the lines; a report that lost its CR ends when
    // it is used up.
    size_t left = t.Length();
    char k = '0';
    while (left > 0 && !t.CharIs(1, kFbiCr)) {
        std::string block = t.Copy(1, std::min(kBlockSize, left));
        const size_t taken = std::min(kBlockSize + 1, left);
        t.Delete(1, taken);
        left -= taken;
        if (k == '0') {
            t.Append(account + (block.starts_with('0') ? "O01" : "C01") + kFbiCr);
            block.erase(0, 1);
        }
        for (char c : block)
            if (c > '0')
                t.Append(account + "A" + k + c + kFbiCr);
        ++k;
    }
    if (left > 0)
        t.Delete(1, 1); // the CR that closed the report
}

} // namespace

void DecodeFbiFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int /*model*/) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    state.ActivitySeen = true;
    if (t.Contains('@')) {
        t.Clear();
        return;
    }

    if (t.Contains("RCVA") || t.Contains("RCVB") || t.Contains("LINE")) { // the receiver's own state
        if (t.Contains("LINE"))
            t.Delete(4, 3);
        else
            t.Delete(3, 3);
        t.Insert("0000 ", 3);
        FitAccount(t, setup, kFbiLineDigits, kFbiReceiverDigits);
        return;
    }

    switch (t.Length()) {
    case 21: { // eight-channel status
        t.Delete(1, 1);
        t.RemoveAll(' ');
        ShortText account(t.Copy(1, 6) + " ", kDecodeOutputCapacity);
        FitAccount(account, setup, kFbiLineDigits, kFbiReceiverDigits);
        const std::string digits = t.Copy(7, 9);
        t.Clear();
        ExpandZoneStatus(account.Str(), digits, t);
        return;
    }
    case 26: // Contact ID
        t.Delete(1, 1);
        t.RemoveAll(' ');
        t.Delete(15, 1);
        t.Delete(7, 2);
        if (const size_t cr = t.Pos(kFbiCr))
            t.Insert(PartitionTag(t.Copy(11, 2)), cr);
        if (setup.CompressContactId == 1)
            CompressContactId(t);
        else
            DropGroupDigits(t);
        t.Insert(" ", 7);
        break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: // short formats
        t.RemoveAll(' ');
        t.Insert(" ", 7);
        break;
    case 32:
    case 41:
        DecodeBlockReport(t);
        return;
    default:
        t.Clear();
        return;
    }
    FitAccount(t, setup, kFbiLineDigits, kFbiReceiverDigits);
}

} // namespace korv
