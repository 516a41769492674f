/*
 * Converts texts between code-page bytes and UTF-8, cuts byte strings at character borders and
 * builds the search folding tables. Non-ASCII text gets the calling thread's iconv descriptor from
 * Descriptor and runs through ConvertWith, which steps over refused sequences and lets its caller
 * choose what stands for them. Without a descriptor the conversions keep ASCII and mark the rest.
 * The station's code page is one atomic number read at each call of a Station function, while the
 * folding tables are built once per code page under a mutex and then shared.
 */
#include "store/base/CodePage.h"

#include <QChar>
#include <QString>

#include <atomic>
#include <cerrno>
#include <functional>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace korv {

namespace {

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD"; // U+FFFD

std::atomic<int> g_stationCodePage{kDefaultCodePage};

// Such text has the same bytes in UTF-8 and in the supported code pages, where a pair always opens
// with a byte of 0x81 or more, so the conversions can skip iconv.
bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// iconv descriptors are not safe to share between threads: each thread keeps its own, one per
// code page and direction, for its lifetime.
class IconvCache {
public:
    ~IconvCache() {
        for (auto& e : entries_)
            iconv_close(e.cd);
    }
    // nullptr when iconv does not know the code page.
    iconv_t Get(int codePage, bool toUtf8) {
        for (auto& e : entries_)
            if (e.codePage == codePage && e.toUtf8 == toUtf8)
                return Reset(e.cd);
        const std::string name = "CP" + std::to_string(codePage);
        iconv_t cd = toUtf8 ? iconv_open("UTF-8", name.c_str()) : iconv_open(name.c_str(), "UTF-8");
        // iconv_open reports failure as -1, not as null. A failure is not cached, so the next call
        // tries again.
        if (cd == reinterpret_cast<iconv_t>(-1))
            return nullptr;
        entries_.push_back({codePage, toUtf8, cd});
        return cd;
    }

private:
    static iconv_t Reset(iconv_t cd) {
        // The previous text may have stopped inside a sequence; this call puts the descriptor back
        // in its initial state, so that nothing carries over into the next text.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }
    struct Entry {
        int codePage;
        bool toUtf8;
        iconv_t cd;
    };
    std::vector<Entry> entries_;
};

// The cache is destroyed, and its descriptors closed, when the thread ends. A null result covers
// both an unsupported number and a code page iconv lacks, and callers must test for it.
iconv_t Descriptor(int codePage, bool toUtf8) {
    thread_local IconvCache cache;
    return IsCodePageSupported(codePage) ? cache.Get(codePage, toUtf8) : nullptr;
}

// Bytes to skip at a code-page sequence iconv refused: the pair when a lead byte has a trail
// byte after it, else the one byte (so that a following ASCII byte is still read as itself).
size_t BadCodePageSequence(const char* in, size_t left, int codePage) {
    // In 932, 81 followed by 20 skips one byte and the blank survives; 81 followed by 41 skips
    // both, since 0x41 can be a trail byte.
    if (left >= 2 && IsLeadByte(static_cast<uint8_t>(in[0]), codePage) && static_cast<uint8_t>(in[1]) >= 0x40)
        return 2;
    return 1;
}

// Bytes of the UTF-8 character at `in`, or 1 when it is malformed.
size_t BadUtf8Sequence(const char* in, size_t left) {
    const auto b = static_cast<uint8_t>(in[0]);
    // Continuation bytes (80 to BF) and C0 and C1 cannot begin a character and count as 1. F5 to
    // FF fall into the three-byte arm here and are put right below.
    size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    if (b >= 0xF5)
        n = 1;
    // A character cut off by the end of the text is stepped over byte by byte: a final E2 82
    // counts as two malformed sequences.
    if (n > left)
        return 1;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<uint8_t>(in[i]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// Runs `cd` over the whole input; at a sequence it refuses, hands the bytes that `skip` says to
// `refused`, which appends what stands for them. False when something was refused or iconv failed
// otherwise.
template <class Skip, class Refused>
bool ConvertWith(iconv_t cd, std::string_view input, Skip skip, Refused refused, std::string* out) {
    out->clear();
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    bool exact = true;
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // Appended before the error is looked at: what iconv converted ahead of a refused sequence
        // must come before its replacement.
        out->append(buf, static_cast<size_t>(o - buf));
        if (r != static_cast<size_t>(-1))
            continue;
        // Only the buffer is full; iconv has already moved `in` and `inLeft`, so the next round
        // goes on from there with an empty buffer.
        if (errno == E2BIG)
            continue;
        // EINVAL is a sequence cut off by the end of the input and is handled like a refused one:
        // in 932, "A" followed by a lone 81 gives "A" and one replacement.
        if (errno != EILSEQ && errno != EINVAL)
            return false;
        exact = false;
        // `skip` must return at least 1 and at most `inLeft`; a 0 would loop forever and a larger
        // number would wrap `inLeft`.
        const size_t n = skip(in, inLeft);
        refused(std::string_view(in, n), out);
        in += n;
        inLeft -= n;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return exact;
}

// ConvertWith, `replacement` standing for each refused sequence.
template <class Skip>
bool Convert(iconv_t cd, std::string_view input, std::string_view replacement, Skip skip, std::string* out) {
    return ConvertWith(
        cd, input, skip, [replacement](std::string_view, std::string* o) { o->append(replacement); }, out);
}

} // namespace

bool IsCodePageSupported(int codePage) {
    switch (codePage) {
    case 437:
    case 850:
    case 874:
    case 932:
    case 936:
    case 950:
        return true;
    default:
        return codePage >= 1250 && codePage <= 1258;
    }
}

bool IsDoubleByteCodePage(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 950;
}

bool IsLeadByte(uint8_t b, int codePage) {
    switch (codePage) {
    case 932:
        // The gap from A0 to DF matters: the half-width katakana there take one byte each.
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 950:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}

size_t CodePageFit(std::string_view bytes, size_t capacity, int codePage) {
    if (bytes.size() <= capacity)
        return bytes.size();
    if (!IsDoubleByteCodePage(codePage))
        return capacity;
    // Walks from the start because a trail byte can have the value of a lead byte, so the cut
    // point alone does not tell. In 932, 82 A0 82 A2 with capacity 3 advances to 2, finds that the
    // next pair would end at 4, and returns 2.
    size_t i = 0;
    while (i < capacity) {
        const size_t n = IsLeadByte(static_cast<uint8_t>(bytes[i]), codePage) ? 2 : 1;
        if (i + n > capacity)
            break;
        i += n;
    }
    return i;
}

bool DecodeToUtf8(std::string_view bytes, int codePage, std::string* utf8) {
    if (IsAscii(bytes)) {
        utf8->assign(bytes);
        return true;
    }
    iconv_t cd = Descriptor(codePage, true /*toUtf8*/);
    if (!cd) {
        // Unknown code page: keep ASCII, mark the rest.
        utf8->clear();
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80)
                utf8->push_back(c);
            else
                utf8->append(kReplacementUtf8);
        }
        return false;
    }
    return Convert(
        cd, bytes, kReplacementUtf8,
        [codePage](const char* in, size_t left) { return BadCodePageSequence(in, left, codePage); }, utf8);
}

std::string DecodeToUtf8Marked(std::string_view bytes, int codePage,
                               const std::function<std::string(std::string_view)>& decoded,
                               const std::function<std::string(std::string_view)>& refused) {
    std::string out;
    const auto byByte = [&](std::string_view text) {
        // Unknown code page: ASCII runs are text, each other byte is refused.
        for (size_t i = 0; i < text.size();) {
            size_t n = 0;
            while (i + n < text.size() && static_cast<unsigned char>(text[i + n]) < 0x80)
                ++n;
            if (n > 0) {
                out += decoded(text.substr(i, n));
                i += n;
            } else {
                out += refused(text.substr(i++, 1));
            }
        }
    };
    // ASCII text also takes the byByte path, which passes it to `decoded` as a single run; an
    // empty text calls neither function.
    iconv_t cd = IsAscii(bytes) ? nullptr : Descriptor(codePage, true /*toUtf8*/);
    if (!cd) {
        byByte(bytes);
        return out;
    }
    // Each run that iconv takes whole is decoded; the refused sequences between them are handed on
    // as bytes.
    std::string piece;
    (void)ConvertWith(
        cd, bytes, [codePage](const char* in, size_t left) { return BadCodePageSequence(in, left, codePage); },
        [&](std::string_view bad, std::string* run) {
            // `run` is `piece`, the output ConvertWith is filling. Emptying it at each refusal
            // leaves only the text since the last one, and the test spares `decoded` an empty run
            // between two adjacent refusals.
            if (!run->empty())
                out += decoded(*run);
            run->clear();
            out += refused(bad);
        },
        &piece);
    // The text after the last refused sequence has no refusal to hand it on.
    if (!piece.empty())
        out += decoded(piece);
    return out;
}

std::string DecodeToUtf8Lossy(std::string_view bytes, int codePage) {
    std::string out;
    DecodeToUtf8(bytes, codePage, &out);
    return out;
}

bool EncodeUtf8(std::string_view utf8, int codePage, std::string* bytes) {
    if (IsAscii(utf8)) {
        bytes->assign(utf8);
        return true;
    }
    iconv_t cd = Descriptor(codePage, false /*toUtf8*/);
    if (!cd) {
        bytes->clear();
        for (size_t i = 0; i < utf8.size();) {
            if (static_cast<unsigned char>(utf8[i]) < 0x80) {
                bytes->push_back(utf8[i++]);
            } else {
                bytes->push_back('?');
                // Steps over a whole character, so that a two-byte é gives one "?" and not two.
                i += BadUtf8Sequence(utf8.data() + i, utf8.size() - i);
            }
        }
        return false;
    }
    return Convert(cd, utf8, "?", BadUtf8Sequence, bytes);
}

std::string EncodeUtf8Lossy(std::string_view utf8, int codePage) {
    std::string out;
    EncodeUtf8(utf8, codePage, &out);
    return out;
}

std::string UnencodableCharacters(std::string_view utf8, int codePage) {
    std::string refused;
    std::string ignored;
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t n = BadUtf8Sequence(utf8.data() + i, utf8.size() - i);
        std::string_view one = utf8.substr(i, n);
        i += n;
        // With one character per call, a false result names exactly the character that cannot be
        // stored.
        if (EncodeUtf8(one, codePage, &ignored))
            continue;
        // A non-ASCII byte that counts as a sequence of 1 is malformed and would make the result
        // invalid UTF-8.
        if (n == 1)
            one = "\xEF\xBF\xBD";
        // A byte search is enough: UTF-8 lead and continuation bytes differ, so a match cannot
        // begin inside another character.
        if (refused.find(one) == std::string::npos)
            refused += one;
    }
    return refused;
}

int StationCodePage() {
    return g_stationCodePage.load();
}
std::string StationToUtf8(std::string_view bytes) {
    return DecodeToUtf8Lossy(bytes, StationCodePage());
}
std::string Utf8ToStation(std::string_view utf8) {
    return EncodeUtf8Lossy(utf8, StationCodePage());
}
std::string UnencodableInStation(std::string_view utf8) {
    return UnencodableCharacters(utf8, StationCodePage());
}
size_t StationFit(std::string_view bytes, size_t capacity) {
    return CodePageFit(bytes, capacity, StationCodePage());
}

namespace {

// Base letters of the DOS code page's accented bytes 128..165 (0: the byte stays): the stored search
// copies of the older data were made with this table.
constexpr std::array<char, 38> kDosFold = {
    'C', 'U', 'E', 'A', 'A', 'A', 'A', 'C', // 128-135
    'E', 'E', 'E', 'I', 'I', 'I', 'A', 'A', // 136-143
    'E', 0,   0,   'O', 'O', 'O', 'U', 'U', // 144-151
    'Y', 'O', 'U', 0,   0,   0,   0,   0,   // 152-159
    'A', 'I', 'O', 'U', 'N', 'N',           // 160-165
};

// Letters whose stroke Unicode does not decompose, with their base letter.
char32_t StrokeBase(char32_t u) {
    // Both cases give the upper-case base. A letter returned unchanged tells BuildFoldTable to try
    // decomposition instead.
    switch (u) {
    case U'Ø':
    case U'ø':
        return U'O';
    case U'Ł':
    case U'ł':
        return U'L';
    case U'Đ':
    case U'đ':
        return U'D';
    default:
        return u;
    }
}

std::array<uint8_t, 256> BuildFoldTable(int codePage) {
    std::array<uint8_t, 256> t{};
    // Each byte starts as itself or its ASCII upper case; the steps below overwrite it only when
    // they find a single-byte result.
    for (int b = 0; b < 256; ++b)
        t[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
    if (codePage == 437 || codePage == 850) {
        for (int b = 128; b <= 165; ++b)
            if (kDosFold[b - 128])
                t[b] = static_cast<uint8_t>(kDosFold[b - 128]);
        return t;
    }
    for (int b = 0x80; b < 256; ++b) {
        std::string utf8;
        if (!DecodeToUtf8(std::string(1, static_cast<char>(b)), codePage, &utf8))
            continue;
        const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        if (s.size() != 1 || !s[0].isLetter())
            continue;
        char32_t base = StrokeBase(s[0].unicode());
        if (base == s[0].unicode()) {
            // Form D puts the base letter first: in 1252, E9 (é) becomes e and U+0301, and the e
            // then gives 45 (E).
            const QString d = s.normalized(QString::NormalizationForm_D);
            base = d[0].unicode();
        }
        const QString upper = QString(QChar(static_cast<char16_t>(base))).toUpper();
        // The upper case of ß is "SS", which does not fit in one table entry, so its byte stays.
        if (upper.size() != 1)
            continue;
        if (upper[0].unicode() < 0x80) {
            t[b] = static_cast<uint8_t>(upper[0].unicode());
            continue;
        }
        const QByteArray u8 = upper.toUtf8();
        std::string bytes;
        // The upper case may be missing from the code page: µ (B5 in 1252) has a Greek capital
        // there and keeps its byte. In 1253, DC (ά) goes through α to C1 (Α).
        if (EncodeUtf8(std::string_view(u8.constData(), static_cast<size_t>(u8.size())), codePage, &bytes) &&
            bytes.size() == 1)
            t[b] = static_cast<uint8_t>(bytes[0]);
    }
    return t;
}

} // namespace

const std::array<uint8_t, 256>& FoldTable(int codePage) {
    static std::mutex mu;
    static std::map<int, std::unique_ptr<const std::array<uint8_t, 256>>> tables;
    // Held while a table is built, so that two threads cannot build the same one. The returned
    // reference outlives the lock because entries are never erased or replaced.
    std::lock_guard<std::mutex> lock(mu);
    auto& table = tables[codePage];
    if (!table)
        table = std::make_unique<const std::array<uint8_t, 256>>(BuildFoldTable(codePage));
    return *table;
}

bool InitCodePage(int codePage) {
    // Checked before the store, so the station's code page is always a supported one.
    if (!IsCodePageSupported(codePage))
        return false;
    g_stationCodePage = codePage;
    return true;
}

} // namespace korv
