#include "receiver/UniversalModemDecoder.h"

#include "receiver/DecoderSteps.h"
#include "receiver/FrameText.h"
#include "store/base/CodePage.h"
#include "store/base/TextHelpers.h"

#include <string_view>

namespace korv {

namespace {

// Where the " :" that ends a dialler message's header may stand.
constexpr size_t kHeaderEndFirst = 43;
constexpr size_t kHeaderEndLast = 48;

bool IsDecimalNumber(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

struct TKeyword {
    const char* word;
    const char* code;
};
// In this order: the first keyword found names the trouble.
constexpr TKeyword kKeywords[] = {
    {"FAIBLE", " B"}, {"HUILE", " H"}, {"BASSE", " T"}, {"AIDE", " A"}, {"FONCTION", " F"}, {"PANNE", " P"},
};

} // namespace

void DecodeUniversalFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    if (size_t at = t.Pos('@')) { // account line: "... <4-digit account> <text>@"
        t.Delete(at, t.Length());
        size_t i = t.Length();
        while (i > 1 && t.At(i) != ' ')
            --i;
        if (i <= 4 || i == t.Length() || !IsDecimalNumber(t.Copy(i - 4, 4))) {
            t.Clear();
            return;
        }
        t.Delete(1, i - 5);
        t.Append('\r');
    } else { // dialler message: header, " :", account, two characters, message
        const size_t colon = t.Pos(" :");
        if (colon < kHeaderEndFirst || colon > kHeaderEndLast) {
            t.Clear();
            return;
        }
        t.Delete(1, colon + 1);
        const std::string account = t.Copy(1, 8);
        t.Delete(1, 10);
        std::string message = t.Str();
        // The dialler's text comes from outside the station: folded with the DOS table as ever.
        FoldAccents(message, kOlderDataCodePage);
        std::string code;
        for (const TKeyword& k : kKeywords) {
            if (message.find(k.word) != std::string::npos) {
                code = k.code;
                break;
            }
        }
        if (code.empty()) {
            t.Clear();
            return;
        }
        t.Assign(account + code + "\r");
    }
    t.Insert(std::string(1, static_cast<char>(setup.Prefix)), 1);
}

} // namespace korv
