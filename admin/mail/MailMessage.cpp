/*
 * Turns a message into header lines and body text. Header texts first lose their control bytes,
 * then become UTF-8, then are quoted or encoded if they need it; the cleaning is what keeps one
 * value from starting another header. BuildMailHeaders puts the lines together through the
 * helpers, and BuildMailBody converts the text line by line. The Message-ID counter and the
 * per-thread random generator are the state kept between calls.
 */
#include "admin/mail/MailMessage.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <random>

namespace korv::mail {

namespace {

// Encoded words stay under 76 characters: "=?UTF-8?B?" + 60 base64 characters + "?=".
constexpr size_t kEncodedWordBytes = 45;

bool IsControl(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

bool IsPlainAscii(std::string_view s) {
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E)
            return false;
    }
    // A plain text holding "=?" could be read back as an encoded word.
    return s.find("=?") == std::string_view::npos;
}

// Three bytes give four digits. One byte left over gives two digits and `==`, two give three and
// `=`: `M` (0x4D) is 010011 and 01 padded to 010000, digits 19 and 16, so `TQ==`. The loop tests
// `i + 2` because `size() - 2` would wrap around on short input.
std::string Base64(std::string_view in) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8 |
                           static_cast<unsigned char>(in[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < in.size()) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << 16;
        if (i + 1 < in.size())
            v |= static_cast<uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < in.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Quotes and backslashes get a backslash in front, so a name holding them cannot end the quoted
// string early.
std::string QuotedString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The day and month names are spelled out here because the header needs the English ones, whatever
// the locale. Milliseconds are cut off, and gmtime_r fills a local struct, so threads can call
// this at once.
std::string DateHeader(int64_t nowMillis) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = static_cast<time_t>(nowMillis / 1000);
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// The characters a Message-ID's left part keeps (dot-atom text without the specials).
bool IdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// A preset left part has each character outside IdChar replaced by `_`, so `job 7/a` becomes
// `job_7_a`, the same at each sending. Otherwise time, counter and random number make a new one:
// the counter tells apart messages of the same millisecond in this process, the random number
// those of different processes. The generator is thread_local, so it needs no lock.
std::string MessageIdHeader(const MailMessage& m, int64_t nowMillis) {
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string& from = m.from.address;
    const std::string domain = from.substr(from.rfind('@') + 1);
    if (!m.messageIdLocal.empty()) {
        std::string local;
        for (char c : m.messageIdLocal)
            local += IdChar(c) ? c : '_';
        return "Message-ID: <" + local + "@" + domain + ">";
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld.%llu.%016llx", static_cast<long long>(nowMillis),
                  static_cast<unsigned long long>(counter.fetch_add(1)), static_cast<unsigned long long>(random()));
    return "Message-ID: <" + std::string(buf) + "@" + domain + ">";
}

// Blank addresses are skipped, as SendMail skips them when it collects the recipients, so the
// headers and the delivery list agree.
std::string MailboxList(const std::vector<MailAddress>& list, int codePage) {
    std::string out;
    for (const MailAddress& a : list) {
        if (TrimAddress(a.address).empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += FormatMailbox(a, codePage);
    }
    return out;
}

} // namespace

std::string CleanHeaderText(std::string_view bytes) {
    std::string out;
    bool gap = false;
    for (char c : bytes) {
        if (IsControl(c)) {
            gap = true;
            continue;
        }
        // The blank is written only once another character follows, so control bytes at either end
        // leave nothing behind: CR LF `a` CR LF `b` LF gives `a b`.
        if (gap && !out.empty())
            out += ' ';
        gap = false;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    const size_t first = out.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first);
}

std::string EncodeHeaderText(std::string_view utf8) {
    if (IsPlainAscii(utf8))
        return std::string(utf8);
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        // 45 bytes make 60 base64 digits, 72 characters with the frame. If byte 45 is the second
        // byte of a two-byte character, the word ends after 44 bytes and the next one takes the
        // character whole. Stopping at one byte keeps the loop moving even on malformed text.
        size_t n = std::min(kEncodedWordBytes, utf8.size() - i);
        // Back off to the start of a character: continuation bytes are 10xxxxxx.
        while (n > 1 && i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80)
            --n;
        // Readers drop the blank between two neighbouring encoded words, so the text joins up
        // again without a gap.
        if (!out.empty())
            out += ' ';
        out += "=?UTF-8?B?" + Base64(utf8.substr(i, n)) + "?=";
        i += n;
    }
    return out;
}

std::string FormatMailbox(const MailAddress& a, int codePage) {
    const std::string address(TrimAddress(a.address));
    const std::string name = DecodeToUtf8Lossy(CleanHeaderText(a.name), codePage);
    if (name.empty())
        return address;
    // A name holding `=?` is not plain for either function, so it is encoded rather than quoted.
    const std::string display = IsPlainAscii(name) ? QuotedString(name) : EncodeHeaderText(name);
    return display + " <" + address + ">";
}

std::vector<std::string> BuildMailHeaders(const MailMessage& m, int64_t nowMillis) {
    std::vector<std::string> h;
    h.push_back(DateHeader(m.dateMillis != 0 ? m.dateMillis : nowMillis));
    h.push_back(MessageIdHeader(m, nowMillis));
    h.push_back("From: " + FormatMailbox(m.from, m.codePage));
    const std::string to = MailboxList(m.to, m.codePage);
    if (!to.empty())
        h.push_back("To: " + to);
    const std::string cc = MailboxList(m.cc, m.codePage);
    if (!cc.empty())
        h.push_back("Cc: " + cc);
    const std::string subject = DecodeToUtf8Lossy(CleanHeaderText(m.subject), m.codePage);
    if (!subject.empty())
        h.push_back("Subject: " + EncodeHeaderText(subject));
    return h;
}

std::string BuildMailBody(const MailMessage& m) {
    std::string body;
    for (const std::string& line : m.bodyLines) {
        std::string_view rest = line;
        // Runs once more than there are breaks: `a` CR LF `b` gives two lines, `a` LF gives `a`
        // and an empty line, and an empty string gives one empty line.
        while (true) {
            const size_t cut = rest.find_first_of("\r\n");
            body += DecodeToUtf8Lossy(rest.substr(0, cut), m.codePage);
            body += "\r\n";
            if (cut == std::string_view::npos)
                break;
            // CR LF counts as one break; a lone CR at the very end compares unequal and skips one
            // byte.
            const size_t skip = rest.compare(cut, 2, "\r\n") == 0 ? 2 : 1;
            rest.remove_prefix(cut + skip);
        }
    }
    return body;
}

} // namespace korv::mail
