// The one scanner of the report's rich text (the subset RtfReport.h describes), shared by the report
// reader and the paged report's index, so that both agree on where a paragraph ends.
//
// TRtfScanner cuts bytes into tokens; TRtfRules applies the group rules to them (skipped
// destinations and "\*" groups, \ucN kept per group, the characters that \uN passes over) and says
// what each token means for the report's text. A file may be scanned a block at a time: a token
// that may go on into the next block is not given until that block is there.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace korv::reports {

// The letters and digits of control words and their parameters.
inline bool IsRtfLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsRtfDigit(char c) {
    return c >= '0' && c <= '9';
}

struct TRtfToken {
    enum class Kind {
        GroupOpen,     // "{"
        GroupClose,    // "}"
        LineEnd,       // CR LF, CR or LF
        ParagraphMark, // a backslash before a line end
        Word,          // a control word: `text`, and `param` when `hasParam`
        Symbol,        // a control symbol: the character `byte` after the backslash
        Hex,           // "\'hh": the byte `byte`
        Text,          // a run of text bytes: `text`
    };
    Kind kind = Kind::Text;
    // Where the token begins in the bytes scanned.
    size_t offset = 0;
    std::string_view text;
    bool hasParam = false;
    long param = 0;
    char byte = 0;
};

class TRtfScanner {
public:
    // `more`: bytes follow these in the file; a token that reaches their end is then left for the
    // next scan (from pos()).
    explicit TRtfScanner(std::string_view in, bool more = false) : in_(in), more_(more) {}

    // The next token; false at the end (or where the next token may go on into the bytes to come).
    bool Next(TRtfToken* token);
    // Where the next token begins.
    size_t pos() const { return pos_; }

private:
    bool Word(TRtfToken* token);

    std::string_view in_;
    bool more_;
    size_t pos_ = 0;
};

class TRtfRules {
public:
    // What a token means for the text.
    struct Effect {
        enum class Kind {
            None,
            Bytes,     // `bytes` (code-page text)
            Byte,      // `byte` (code-page text)
            Unit,      // the UTF-16 unit `unit` ('\t' a tab, '\v' a line break)
            LineEnd,   // a line end of the file where the text has got to
            Paragraph, // the paragraph ends
            End,       // the outer group closed: the document ends
        };
        Kind kind = Kind::None;
        std::string_view bytes;
        char byte = 0;
        char16_t unit = 0;
    };

    Effect Apply(const TRtfToken& token);

    // Groups open, and the \uc of the innermost.
    size_t depth() const { return groups_.size(); }
    int uc() const { return groups_.empty() ? 1 : groups_.back().uc; }

private:
    struct Group {
        int uc = 1;
        bool skip = false;
    };
    bool Skipping() const { return !groups_.empty() && groups_.back().skip; }
    // True when the character just met is one of those that follow \uN in place of it.
    bool PassedOver();
    Effect Control(const TRtfToken& token, bool atGroupStart);

    std::vector<Group> groups_;
    bool groupStart_ = false;
    int skipChars_ = 0;
};

} // namespace korv::reports
