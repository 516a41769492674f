#include "reports/viewer/RtfScanner.h"

#include <algorithm>
#include <array>

namespace korv::reports {

namespace {

// Gives -1 for anything but a hex digit. 0 is a real value, so callers must test for >= 0.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes that end a text run; each has its own case in Next.
bool IsSpecial(char c) {
    return c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\n';
}

// Groups whose content is no text of the report.
bool IsSkippedDestination(std::string_view word) {
    // The array size is written out, so it has to change with the list.
    static constexpr std::array<std::string_view, 30> kWords = {"fonttbl",
                                                                "colortbl",
                                                                "stylesheet",
                                                                "info",
                                                                "pict",
                                                                "object",
                                                                "header",
                                                                "headerl",
                                                                "headerr",
                                                                "headerf",
                                                                "footer",
                                                                "footerl",
                                                                "footerr",
                                                                "footerf",
                                                                "footnote",
                                                                "listtable",
                                                                "listoverridetable",
                                                                "revtbl",
                                                                "rsidtbl",
                                                                "generator",
                                                                "xmlnstbl",
                                                                "themedata",
                                                                "colorschememapping",
                                                                "datastore",
                                                                "latentstyles",
                                                                "fldinst",
                                                                "filetbl",
                                                                "nonshppict",
                                                                "bkmkstart",
                                                                "bkmkend"};
    // The match is on the whole word and is case-sensitive.
    return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

} // namespace

// When a token may go on past the block, pos_ stays at its first byte, so a scan started again
// from there with more bytes sees it whole. The token's fields may be half filled after a false
// return and mean nothing then.
bool TRtfScanner::Next(TRtfToken* token) {
    const size_t size = in_.size();
    if (pos_ >= size)
        return false;
    *token = TRtfToken{};
    token->offset = pos_;
    const char c = in_[pos_];
    switch (c) {
    case '{':
    case '}':
        token->kind = c == '{' ? TRtfToken::Kind::GroupOpen : TRtfToken::Kind::GroupClose;
        ++pos_;
        return true;
    case '\r':
    case '\n':
        // CR LF counts as one line end.
        if (c == '\r' && more_ && pos_ + 1 >= size)
            return false;
        ++pos_;
        if (c == '\r' && pos_ < size && in_[pos_] == '\n')
            ++pos_;
        token->kind = TRtfToken::Kind::LineEnd;
        return true;
    case '\\':
        break;
    default: {
        // A run is given even when it reaches the end of a block: the rules count its bytes, so
        // two halves give the same text as one run.
        size_t end = pos_ + 1;
        while (end < size && !IsSpecial(in_[end]))
            ++end;
        token->kind = TRtfToken::Kind::Text;
        token->text = in_.substr(pos_, end - pos_);
        pos_ = end;
        return true;
    }
    }
    if (pos_ + 1 >= size) {
        // A backslash that ends the file means nothing.
        if (!more_)
            pos_ = size;
        return false;
    }
    const char n = in_[pos_ + 1];
    if (IsRtfLetter(n))
        return Word(token);
    if (n == '\r' || n == '\n') {
        // The LF of this CR may open the next block; taken now, the mark would leave that LF
        // behind as a line end of its own.
        if (n == '\r' && more_ && pos_ + 2 >= size)
            return false;
        pos_ += 2;
        if (n == '\r' && pos_ < size && in_[pos_] == '\n')
            ++pos_;
        token->kind = TRtfToken::Kind::ParagraphMark;
        return true;
    }
    if (n == '\'') {
        // All four bytes must be there before the digits are judged, or a "\'e" cut off by the
        // block's end would pass for a broken one.
        if (more_ && pos_ + 3 >= size)
            return false;
        const int hi = pos_ + 2 < size ? HexValue(in_[pos_ + 2]) : -1;
        const int lo = pos_ + 3 < size ? HexValue(in_[pos_ + 3]) : -1;
        if (hi >= 0 && lo >= 0) {
            token->kind = TRtfToken::Kind::Hex;
            // For "\'e9" this is 14 * 16 + 9 = 233.
            token->byte = static_cast<char>(hi * 16 + lo);
            pos_ += 4;
            return true;
        }
        // Not a byte: the characters after "\'" are read as they come.
    }
    token->kind = TRtfToken::Kind::Symbol;
    token->byte = n;
    pos_ += 2;
    return true;
}

bool TRtfScanner::Word(TRtfToken* token) {
    const size_t size = in_.size();
    const size_t start = pos_ + 1;
    size_t p = start;
    // A word stops at 32 letters; letters beyond that are read as text.
    while (p < size && IsRtfLetter(in_[p]) && p - start < 32)
        ++p;
    // Two bytes past the letters are needed, because a '-' belongs to the word only when a digit
    // follows it.
    if (more_ && p + 1 >= size)
        return false;
    token->kind = TRtfToken::Kind::Word;
    token->text = in_.substr(start, p - start);
    bool negative = false;
    if (p + 1 < size && in_[p] == '-' && IsRtfDigit(in_[p + 1])) {
        negative = true;
        ++p;
    }
    // Digits after the tenth add nothing to the value but are still consumed, so that they do not
    // turn up as text.
    for (int digits = 0; p < size && IsRtfDigit(in_[p]); ++p, ++digits)
        if (digits < 10) {
            token->param = token->param * 10 + (in_[p] - '0');
            token->hasParam = true;
        }
    // The blank after a word is its delimiter; digits up to the end may go on in the next bytes.
    if (more_ && p >= size)
        return false;
    if (negative)
        token->param = -token->param;
    // Just one blank is taken: "\par  x" with two blanks leaves " x" as text.
    if (p < size && in_[p] == ' ')
        ++p;
    pos_ = p;
    return true;
}

bool TRtfRules::PassedOver() {
    if (skipChars_ == 0)
        return false;
    --skipChars_;
    return true;
}

TRtfRules::Effect TRtfRules::Apply(const TRtfToken& token) {
    using Kind = TRtfToken::Kind;
    Effect e;
    switch (token.kind) {
    case Kind::GroupOpen:
        skipChars_ = 0;
        // A group inherits its parent's \uc and skipping.
        groups_.push_back(groups_.empty() ? Group{} : groups_.back());
        groupStart_ = true;
        return e;
    case Kind::GroupClose:
        skipChars_ = 0;
        groupStart_ = false;
        if (!groups_.empty())
            groups_.pop_back();
        // A "}" with no group open gives End as well, since the stack is empty either way.
        if (groups_.empty())
            e.kind = Effect::Kind::End;
        return e;
    case Kind::LineEnd:
        // A line end is no character: it neither ends a group's start nor counts for \uN.
        if (!Skipping())
            e.kind = Effect::Kind::LineEnd;
        return e;
    default:
        break;
    }
    // Read and cleared here, so that only the first token after "{", line ends aside, can make the
    // group a skipped one: "{\info" is skipped, "{x\info" is not.
    const bool atGroupStart = groupStart_;
    groupStart_ = false;
    if (token.kind != Kind::Text)
        return Control(token, atGroupStart);
    if (Skipping())
        return e;
    // Bytes are counted here, not characters. With one left to pass over, "?abc" gives "abc"; with
    // two left, "?" gives nothing and one stays for the next token.
    const size_t passed = std::min<size_t>(static_cast<size_t>(skipChars_), token.text.size());
    skipChars_ -= static_cast<int>(passed);
    if (passed < token.text.size()) {
        e.kind = Effect::Kind::Bytes;
        e.bytes = token.text.substr(passed);
    }
    return e;
}

TRtfRules::Effect TRtfRules::Control(const TRtfToken& token, bool atGroupStart) {
    using Kind = TRtfToken::Kind;
    Effect e;
    // Makes no test of skipping or passing over, unlike `byte` below; that is left to the code
    // that calls it.
    const auto unit = [&](char16_t u) {
        e.kind = Effect::Kind::Unit;
        e.unit = u;
    };
    const auto byte = [&](char c) {
        if (Skipping() || PassedOver())
            return;
        e.kind = Effect::Kind::Byte;
        e.byte = c;
    };
    switch (token.kind) {
    case Kind::ParagraphMark:
        if (!Skipping() && !PassedOver())
            e.kind = Effect::Kind::Paragraph;
        return e;
    case Kind::Hex:
        byte(token.byte);
        return e;
    case Kind::Symbol:
        switch (token.byte) {
        case '\\':
        case '{':
        case '}':
            byte(token.byte);
            break;
        // The scanner gives this symbol when two hex digits do not follow. It adds no text, and
        // what comes after it arrives as ordinary tokens.
        case '\'':
            break;
        case '*':
            // Marks the innermost group. Groups opened inside it copy the mark, and closing it
            // brings back the parent's state.
            if (atGroupStart && !groups_.empty())
                groups_.back().skip = true;
            break;
        case '~':
            if (!Skipping() && !PassedOver())
                unit(0x00A0);
            break;
        case '_':
            if (!Skipping() && !PassedOver())
                unit(0x2011);
            break;
        default:
            // "\-" (optional hyphen) and symbols of no meaning here.
            if (!Skipping())
                PassedOver();
            break;
        }
        return e;
    default:
        break;
    }
    // A control word.
    if (Skipping())
        return e;
    const std::string_view word = token.text;
    if (atGroupStart && !groups_.empty() && IsSkippedDestination(word)) {
        groups_.back().skip = true;
        return e;
    }
    if (PassedOver())
        return e;
    if (word == "par") {
        e.kind = Effect::Kind::Paragraph;
    } else if (word == "line") {
        unit(u'\v');
    } else if (word == "tab") {
        unit(u'\t');
    } else if (word == "u" && token.hasParam) {
        long param = token.param;
        if (param < 0)
            param += 65536;
        if (param >= 0 && param <= 0xFFFF)
            unit(static_cast<char16_t>(param));
        // Set even when the number was out of range and gave no unit, so that its replacement
        // characters are still dropped.
        skipChars_ = groups_.empty() ? 1 : groups_.back().uc;
    } else if (word == "uc" && token.hasParam && !groups_.empty()) {
        groups_.back().uc = static_cast<int>(std::clamp(token.param, 0L, 16L));
    }
    return e;
}

} // namespace korv::reports
