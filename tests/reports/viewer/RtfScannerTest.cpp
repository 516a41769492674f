// The rich-text scanner read a block at a time gives the tokens of the whole, wherever a block ends:
// the paged report's index and the report reader see the same tokens.
#include "reports/viewer/RtfScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korv::reports {
namespace {

// A token with its text copied and its offset in the whole input.
struct Seen {
    TRtfToken::Kind kind;
    size_t offset;
    std::string text;
    bool hasParam;
    long param;
    char byte;

    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << static_cast<int>(s.kind) << "@" << s.offset << "[" << s.text << "," << s.param << "," << s.byte
               << "]";
}

// The tokens of `in` read in two blocks, the first ending at `split` (the whole at once when it is
// the input's size). Text runs are joined: a run may end with a block.
std::vector<Seen> Scan(const std::string& in, size_t split) {
    std::vector<Seen> seen;
    auto add = [&seen](const TRtfToken& t, size_t base) {
        if (t.kind == TRtfToken::Kind::Text && !seen.empty() && seen.back().kind == TRtfToken::Kind::Text &&
            seen.back().offset + seen.back().text.size() == base + t.offset) {
            seen.back().text += t.text;
            return;
        }
        seen.push_back({t.kind, base + t.offset, std::string(t.text), t.hasParam, t.param, t.byte});
    };
    std::string pending = in.substr(0, split);
    size_t base = 0;
    TRtfToken token;
    if (split < in.size()) {
        TRtfScanner first(pending, true /*more*/);
        while (first.Next(&token))
            add(token, base);
        base = first.pos();
        pending = pending.substr(first.pos()) + in.substr(split);
    }
    TRtfScanner rest(pending);
    while (rest.Next(&token))
        add(token, base);
    return seen;
}

TEST(RtfScanner, BlocksEndingAnywhereGiveTheTokensOfTheWhole) {
    const std::string cases[] = {
        "{\\rtf1\r\nLine\t\\{x\\}\\'e9\\par\r\n\\\\page{\\*\\generator a}\\uc2 \\u-8364 ab\\par\r\n}",
        "{\\rtf1 \\word-12 x\\word-y\\par\r\r\n\\\r\nz\\'4\\'zz\\~\\_\\-\\",
        "\\abcdefghijklmnopqrstuvwxyzabcdefghij12345678901234 tail\n\r",
    };
    for (const std::string& in : cases) {
        const std::vector<Seen> whole = Scan(in, in.size());
        ASSERT_FALSE(whole.empty());
        for (size_t split = 0; split < in.size(); ++split)
            EXPECT_EQ(Scan(in, split), whole) << in << " split at " << split;
    }
}

TEST(RtfScanner, TokensOfTheSubset) {
    const std::string in = "{\\uc2 \\u-8364 a\r\n\\'E9\\\\\\\r\n}";
    const std::vector<Seen> want = {
        {TRtfToken::Kind::GroupOpen, 0, "", false, 0, 0},   {TRtfToken::Kind::Word, 1, "uc", true, 2, 0},
        {TRtfToken::Kind::Word, 6, "u", true, -8364, 0},    {TRtfToken::Kind::Text, 14, "a", false, 0, 0},
        {TRtfToken::Kind::LineEnd, 15, "", false, 0, 0},    {TRtfToken::Kind::Hex, 17, "", false, 0, '\xE9'},
        {TRtfToken::Kind::Symbol, 21, "", false, 0, '\\'},  {TRtfToken::Kind::ParagraphMark, 23, "", false, 0, 0},
        {TRtfToken::Kind::GroupClose, 26, "", false, 0, 0},
    };
    EXPECT_EQ(Scan(in, in.size()), want);
}

} // namespace
} // namespace korv::reports
