/*
 * Turns a bracketed SIA message into event lines, in place and in two passes. The first rewrites
 * the item list so that slashes separate the items and each carries its own code. The second
 * splits off prefix, account and function letter, then walks the items from left to right.
 * Modifiers build a tag that goes onto the event lines after them, so item order matters. The
 * function letter decides how an event item is worded.
 */
#include "receiver/SiaBlock.h"

#include "receiver/DecoderSteps.h"

namespace korv {

namespace {

constexpr size_t kPrefixCapacity = 20;
constexpr size_t kAccountPartCapacity = 20;
constexpr size_t kItemCapacity = 30;
constexpr int kMaxItems = 31;
constexpr char kMessageMark = static_cast<char>(0xFD);

std::string EnglishVocalModeText() {
    return "Vocal mode for ";
}
TSiaTextSource g_vocalText = EnglishVocalModeText;

bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}

std::string Cut(std::string s, size_t capacity) {
    if (s.size() > capacity)
        s.resize(capacity);
    return s;
}

// The characters before the first `c`; none when `c` is absent.
std::string Before(const ShortText& t, char c) {
    size_t p = t.Pos(c);
    return p == 0 ? std::string() : t.Copy(1, p - 1);
}

// The item must not be empty. Under 'E', "BA001*12" gives "BA001 (12)" and "BA001" gives "
// (BA001)"; under 'L', "L030" loses its first letter and reads "Vocal mode for 030 sec" after the
// mark. Another function letter gives no code, but the caller still writes the line.
std::string SiaCode(char function, const std::string& item) {
    switch (function) {
    case 'A':
    case 'X':
        return std::string{kMessageMark, ' '} + item;
    case 'E': {
        size_t star = item.find('*');
        if (star == std::string::npos)
            return " (" + item + ")";
        return item.substr(0, star) + " (" + item.substr(star + 1) + ")";
    }
    case 'L':
    case 'V':
    case 'v':
        return std::string{kMessageMark, ' '} + g_vocalText() + item.substr(1) + " sec";
    case 'N':
    case 'O':
        return item;
    default:
        return std::string();
    }
}

// A modifier that names a partition must name one the intake can read; others pass as they are.
bool IsAcceptedModifier(const std::string& item) {
    if (item.size() < 2 || item[0] != 'r' || item[1] != 'i')
        return true;
    return !PartitionTag(std::string_view(item).substr(2)).empty();
}

} // namespace

void SetVocalModeTextSource(TSiaTextSource source) {
    // Null brings back the English text, so SiaCode can call the pointer unchecked.
    g_vocalText = source ? source : EnglishVocalModeText;
}

void NormaliseSiaBlock(ShortText& text) {
    // The steps below would strip the blanks of free text and split it at its capitals.
    if (text.Contains("|A"))
        return;
    text.RemoveAll('/');
    text.RemoveAll(' ');

    // Expand lists: "BA001,002" becomes "BA001BA002". The walk also ends at the end of the text,
    // so a "," before the first "|" cannot keep it going.
    std::string code;
    size_t p = text.Pos('|') + 2;
    while (text.Contains(',') && text.Has(p)) {
        char c = text.At(p);
        if (IsUpper(c)) {
            code = text.Copy(p, 2);
            p += 2;
        } else if (c == ',') {
            // The comma gives way to the last code seen, and p then steps over that copy.
            text.Delete(p, 1);
            text.Insert(code, p);
            p += 2;
        } else {
            p += 1;
        }
    }

    // A listen-in block's function letter is followed by a copy of itself.
    for (char f : {'L', 'v', 'V'}) {
        // ParseSiaBlock takes the first letter as the function and the copy starts the item:
        // "|L030" becomes "|LL030", item "L030". Without the copy the item would start with a
        // digit and be skipped.
        const char bar[] = {'|', f, '\0'};
        if (size_t q = text.Pos(bar))
            text.Insert(std::string(1, f), q + 1);
    }

    // One item per "/"-separated field.
    bool first = true;
    p = text.Pos('|') + 2;
    while (p < text.Length()) {
        char c = text.At(p);
        if (IsUpper(c) || IsLower(c)) {
            if (!first) {
                text.Insert("/", p);
                p += 1;
            }
            first = false;
            // Steps over both letters of the code, so that the second does not start another item.
            p += 2;
        } else {
            p += 1;
        }
    }
}

void ParseSiaBlock(ShortText& text, const TReceiverPortSetup& setup, int model, int receiverDigits) {
    NormaliseSiaBlock(text);
    ShortText work(text.Str(), text.Capacity());
    text.Clear();

    const std::string prefix = Cut(Before(work, '['), kPrefixCapacity);
    std::string digits;
    for (char c : prefix)
        if (c != ' ')
            digits.push_back(c);
    // "012" becomes "12" and gives R1L2; "000" leaves both numbers out of the tag.
    if (digits.size() == 3) {
        size_t k = digits.find_first_not_of('0');
        digits.erase(0, k == std::string::npos ? digits.size() : k);
    }
    std::string baseTag = "  [R";
    if (digits.size() >= 1)
        baseTag += digits[0];
    baseTag += 'L';
    if (digits.size() >= 2)
        baseTag += digits[1];
    baseTag += ']';
    ShortText tag(baseTag, ShortText::kDefaultCapacity);

    work.Delete(1, work.Pos('[') + 1);
    const std::string account = Cut(Before(work, '|') + " ", kAccountPartCapacity);
    work.Delete(1, work.Pos('|'));

    // The loop below takes only items closed by a slash, so the last one gets its slash here.
    if (size_t q = work.Pos(']'))
        work.SetAt(q, '/');
    else if (size_t dc4 = work.Pos(static_cast<char>(kCharDc4)))
        work.Insert("/", dc4);

    const char function = work.Has(1) ? work.At(1) : '\0';
    work.Delete(1, 1);

    const int lineDigits = model == 21 ? 3 : 1;
    for (int i = 0; i < kMaxItems && work.Length() >= 3; ++i) {
        size_t slash = work.Pos('/');
        if (slash == 0)
            break; // no further item can be taken
        const std::string item = Cut(work.Copy(1, slash - 1), kItemCapacity);
        work.Delete(1, slash);
        if (item.empty())
            continue;
        if (IsLower(item[0])) {
            // A modifier that follows a partition starts the tag afresh, so two partitions never
            // stand together. The reset comes before the check: a refused partition still clears
            // the former one.
            if (tag.Contains("[ri"))
                tag.Assign(baseTag);
            if (IsAcceptedModifier(item))
                tag.Append("[" + item + "]");
        } else if (IsUpper(item[0])) {
            ShortText line(prefix + account + SiaCode(function, item) + tag.Str() + "\r", ShortText::kDefaultCapacity);
            FitAccount(line, setup, lineDigits, receiverDigits);
            text.Append(line.Str());
        }
    }
}

} // namespace korv
