/*
 * Turns the texts of one language pack into the bytes of its code page and holds them to the pack
 * rules; faults go into a list and the check goes on, so one run can tell of many. CheckPack makes
 * a Checker for a single run: it compares the set of assigned fields with the rules, encodes and
 * tests the texts one by one, then tests fields against each other and against fixed forms. Those
 * later tests read the bytes and marks the text loop left behind, so they must come after it.
 * AddEnglishStandIns works on packs already encoded and copies plain ASCII English texts into one
 * that does not give certain groups.
 */
#include "tools/langpack/PackCheck.h"

#include "store/base/CodePage.h"

#include <QString>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <set>
#include <string_view>

namespace korv::langpack {

namespace {

using FieldSet = std::bitset<kLangueFieldCount>;

// A field's number is its place in the vectors and bit sets below. The vectors are indexed
// unchecked, so it must lie below kLangueFieldCount.
size_t Index(TLangueField f) {
    return static_cast<size_t>(f);
}
std::string Name(TLangueField f) {
    return LangueFieldInfo(f).name;
}

// printf-style conversions ("%s", "%-5d", "%.2f") and numbered arguments ("%1").
bool HasPlaceholder(std::string_view s) {
    // Goes through flags, width, precision, length and conversion letter in printf's order; what
    // breaks off before a conversion letter is no placeholder. "100%" passes, while "5 % de" is
    // caught: the blank counts as a flag and "d" as the conversion.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%')
            continue;
        size_t j = i + 1;
        // A digit right after the percent sign settles it, for "%1" and "%5d" alike, so the width
        // loop below matters only after a flag, as in "%-5d".
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
            return true;
        while (j < s.size() && std::string_view("-+ #0").find(s[j]) != std::string_view::npos)
            ++j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
            ++j;
        if (j < s.size() && s[j] == '.') {
            ++j;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
        }
        while (j < s.size() && std::string_view("hlLqjzt").find(s[j]) != std::string_view::npos)
            ++j;
        // The percent sign is among the conversion letters, so an escaped "%%" counts as a
        // placeholder too.
        if (j < s.size() && std::string_view("diouxXeEfFgGaAcspn%").find(s[j]) != std::string_view::npos)
            return true;
    }
    return false;
}

// Each half of a pair looks for its other half: CR for an LF after it, LF for a CR before it.
// "\r\n" passes both tests; "\n\r" fails at its first byte, and a CR that ends the text fails as
// well.
bool HasLoneLineBreak(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))
            return true;
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            return true;
    }
    return false;
}

// The code points of a UTF-8 text (the text converted already, so it is well formed).
std::vector<char32_t> CodePoints(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length, and the shifted mask keeps its payload bits: 0x1F for
        // two bytes, 0x0F for three, 0x07 for four. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        // The size test keeps a sequence broken off at the end of the text from being read past
        // it.
        for (int k = 1; k < n && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

// Letters only, by code point ranges: digits, blanks and combining accents such as U+0301 fall
// outside. The Latin range leaves out the multiplication and division signs (D7, F7) that stand
// among the accented letters.
bool InScript(char32_t c, Script script) {
    switch (script) {
    case Script::Latin:
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
    case Script::Greek:
        return c >= 0x386 && c <= 0x3FF && c != 0x387;
    case Script::Cyrillic:
        return c >= 0x400 && c <= 0x4FF;
    case Script::Han:
        return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
    case Script::Katakana:
        return c >= 0x30A1 && c <= 0x30FF;
    case Script::Arabic:
        return (c >= 0x621 && c <= 0x64A) || (c >= 0x671 && c <= 0x6D3);
    }
    return false;
}

const char* ScriptName(Script script) {
    switch (script) {
    case Script::Latin:
        return "Latin";
    case Script::Greek:
        return "Greek";
    case Script::Cyrillic:
        return "Cyrillic";
    case Script::Han:
        return "Chinese";
    case Script::Katakana:
        return "katakana";
    case Script::Arabic:
        return "Arabic";
    }
    return "";
}

// True when the login's folding leaves byte `b` the letter it is, but for case: neither the older
// data's DOS folding (which reads bytes 128..165 as accented Latin letters) nor the code page's
// (accents and hamza seats dropped) makes it another letter.
bool FoldKeepsLetter(uint8_t b, int codePage) {
    if (FoldTable(kOlderDataCodePage)[b] != b)
        return false;
    // A changed byte is still fine when the change is only to upper case. If the table takes é to
    // É, the upper-cased letter encodes to the folded byte and the test holds; if it takes é to E,
    // É is not E and it fails.
    const uint8_t folded = FoldTable(codePage)[b];
    if (folded == b)
        return true;
    // The upper-casing goes through Unicode because the byte's meaning depends on the code page. A
    // letter whose upper case is two letters, as ß gives SS, cannot equal the one folded byte and
    // so counts as changed.
    const std::string utf8 = DecodeToUtf8Lossy(std::string(1, static_cast<char>(b)), codePage);
    const QByteArray upper = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUpper().toUtf8();
    return EncodeUtf8Lossy(std::string_view(upper.constData(), static_cast<size_t>(upper.size())), codePage) ==
           std::string(1, static_cast<char>(folded));
}

std::string UpperAscii(std::string s) {
    // The cast to unsigned char is needed: toupper is undefined for the negative values that bytes
    // from 0x80 up have where char is signed.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The English text of each field, empty where English assigns none.
const std::vector<std::string>& EnglishTexts() {
    // Built at the first call and kept for the life of the program, so references to its entries
    // stay valid. An empty entry switches off the comparisons with English that need a text.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> v(kLangueFieldCount);
        for (const TLangueText& t : LangueAngTexts())
            v[Index(t.field)] = t.utf8;
        return v;
    }();
    return texts;
}

// Lossy, so that bytes which do not decode can still be shown in a fault's message.
std::string Quote(std::string_view bytes, int codePage) {
    return "\"" + DecodeToUtf8Lossy(bytes, codePage) + "\"";
}

// Holds the state of one pack's check. The stored bytes, marks and hint are never cleared, so an
// object serves one Run; the rules, the source and the fault list are borrowed and must outlive
// it.
class Checker {
public:
    Checker(const PackRules& rules, const PackRule& rule, const PackSource& source, std::vector<Fault>* faults)
        : rules_(rules), rule_(rule), source_(source), faults_(faults), cp_(rule.codePage), stored_(kLangueFieldCount) {
    }

    EncodedPack Run(const std::vector<SourceText>& texts) {
        EncodedPack out{rule_.unit, rule_.code, cp_, {}, {}, {}};
        // Points into `texts`, so it is good only during Run. When a field is assigned twice the
        // last text wins here and in stored_, though both are checked and both go into the pack.
        std::vector<const SourceText*> byField(kLangueFieldCount, nullptr);
        for (const SourceText& t : texts)
            byField[Index(t.field)] = &t;
        Fields(byField);
        for (const SourceText& t : texts) {
            // A plain text for the hint field goes this way too, to be told as a fault. Such texts
            // never reach stored_ or has_, so the tests below do not see them.
            if (t.composed || t.field == rules_.roles.hint) {
                Hint(t, &out);
                continue;
            }
            std::string bytes = Text(t);
            stored_[Index(t.field)] = bytes;
            has_.set(Index(t.field));
            out.texts.push_back({t.field, std::move(bytes)});
        }
        // These need the whole pack: they compare fields with each other whatever their order in
        // the source, and Keyword also needs the hint that the loop found.
        SavePattern(byField);
        WeekHeading(byField);
        RowPrefixes(byField);
        Labels(byField);
        Keyword(byField);
        Fixed(byField);
        return out;
    }

private:
    void Fail(const SourceText* at, TLangueField f, const char* rule, const std::string& message) {
        faults_->push_back({at ? at->file : source_.file, at ? at->line : 0, rule_.unit, Name(f), rule, message});
    }

    // Exactly the fields the rules say: every field but the groups others give and those it leaves.
    void Fields(const std::vector<const SourceText*>& byField) {
        FieldSet expected;
        expected.set();
        std::set<std::string> optional;
        // A group that some pack gives is expected only of the packs that give it. If one pack
        // gives A and B and this one gives A, the fields of B are taken out and those of A stay.
        for (const PackRule& p : rules_.packs)
            optional.insert(p.gives.begin(), p.gives.end());
        for (const std::string& g : optional)
            if (std::find(rule_.gives.begin(), rule_.gives.end(), g) == rule_.gives.end())
                for (TLangueField f : rules_.Group(g))
                    expected.reset(Index(f));
        // Taken out after the groups, so a field can be left even when it belongs to a group this
        // pack gives.
        for (TLangueField f : rule_.leaves)
            expected.reset(Index(f));
        for (size_t i = 0; i < kLangueFieldCount; ++i) {
            const auto f = static_cast<TLangueField>(i);
            if (expected.test(i) && !byField[i])
                Fail(nullptr, f, "not-assigned",
                     "is not assigned; the pack assigns every field its rules do not leave");
            if (!expected.test(i) && byField[i])
                Fail(byField[i], f, "left", "is assigned, but this pack leaves it as it was");
        }
        // Fields of the "not-counted" group must still be assigned; they are only kept out of the
        // number compared below.
        FieldSet counted = expected;
        for (TLangueField f : rules_.Group("not-counted"))
            counted.reset(Index(f));
        // Checks the rules against themselves, not the pack's texts, so the fault points into the
        // rules file. With an excess of 2, a rule that states 300 texts needs 298 counted fields.
        const int count = static_cast<int>(counted.count());
        if (count + rules_.countExcess != rule_.texts)
            faults_->push_back({rules_.file,
                                rule_.line,
                                rule_.unit,
                                {},
                                "count",
                                "the field list less what the pack leaves gives " + std::to_string(count) +
                                    " texts, where the count " + std::to_string(rule_.texts) + " less " +
                                    std::to_string(rules_.countExcess) + " says " +
                                    std::to_string(rule_.texts - rules_.countExcess)});
    }

    // One text encoded, cut where the rules say, and held to the rules every text follows.
    std::string Text(const SourceText& t) {
        const TLangueField f = t.field;
        const int capacity = LangueFieldInfo(f).capacity;
        std::string bytes;
        const bool encoded = EncodeUtf8(t.utf8, cp_, &bytes);
        // The check goes on after this fault; the round-trip test is then skipped, since it could
        // only repeat the same trouble.
        if (!encoded)
            Fail(&t, f, "encoding", "does not encode in code page " + std::to_string(cp_));
        const bool cut = rule_.Cuts(f);
        // A capacity of 0 or less sets no limit. A text that is too long is a fault unless the
        // rules list it as cut, but it is shortened either way.
        if (capacity > 0 && bytes.size() > static_cast<size_t>(capacity)) {
            if (!cut)
                Fail(&t, f, "capacity",
                     "holds " + std::to_string(bytes.size()) + " bytes, capacity " + std::to_string(capacity));
            bytes.resize(CodePageFit(bytes, capacity, cp_));
        }
        // The stored bytes must read back as the text (a listed cut as its first whole characters):
        // code pages map some characters onto others' bytes (932 stores the wave dash as the
        // full-width tilde), and the operator would see the other one.
        std::string back;
        const bool whole = DecodeToUtf8(bytes, cp_, &back);
        // For a listed cut it is enough that what reads back is the beginning of the text:
        // "Telephone" stored as "Teleph" passes. Any other text must come back whole.
        if (encoded && (!whole || (cut ? t.utf8.compare(0, back.size(), back) != 0 : back != t.utf8)))
            Fail(&t, f, "round-trip",
                 "reads back from code page " + std::to_string(cp_) + " as \"" + back + "\"" +
                     (whole ? "" : ", not whole characters"));
        // The next tests look at the source text rather than the bytes, so they also find trouble
        // in a part that was cut off. In UTF-8 a byte such as "&" or "%" is never part of another
        // character.
        const std::string_view utf8 = t.utf8;
        if (HasLoneLineBreak(utf8))
            Fail(&t, f, "line-break", "holds a CR or LF that is not part of a CR LF pair");
        if (utf8.find('&') != std::string_view::npos)
            Fail(&t, f, "ampersand", "holds \"&\", which a caption shows as an accelerator");
        if (!utf8.empty() && utf8.front() == '@')
            Fail(&t, f, "at-sign", "begins with \"@\"");
        if (HasPlaceholder(utf8))
            Fail(&t, f, "placeholder", "holds a format placeholder");
        // This and the next test are the two sides of one rule: a field is empty exactly when the
        // rules list it as emptied.
        if (bytes.empty() && !rule_.Empties(f))
            Fail(&t, f, "empty", "is empty; a pack empties only the fields its rules list");
        if (!bytes.empty() && rule_.Empties(f))
            Fail(&t, f, "emptied", "must be the empty text");
        const std::string& english = EnglishTexts()[Index(f)];
        // Fields that are empty here or in English have no blanks to compare, and a cut may have
        // taken the last blank with it.
        if (!bytes.empty() && !english.empty() && !cut) {
            if (english.front() == ' ' && bytes.front() != ' ')
                Fail(&t, f, "joining-blank", "must begin with a blank, as the English text that is joined to another");
            // Only the blank at the end can be excused by the rules; one at the beginning is
            // required whenever English has it.
            if (english.back() == ' ' && bytes.back() != ' ' && !rule_.LosesBlank(f))
                Fail(&t, f, "joining-blank", "must end with a blank, as the English text that is joined to another");
        }
        return bytes;
    }

    // Accepts only a composed text of the hint field joined with the keyword field; its two parts
    // must match the rule's wording and are encoded apart. The keyword between them may not have
    // been read yet, so the joined length is measured in Keyword.
    void Hint(const SourceText& t, EncodedPack* out) {
        const TLangueField keyword = rules_.roles.keyword;
        if (t.field != rules_.roles.hint || !t.composed || t.joined != keyword) {
            Fail(&t, t.field, "hint",
                 "only the hint " + Name(rules_.roles.hint) + " is composed, as \"before\" " + Name(keyword) +
                     " \"after\"");
            // Leaves hint_ null, so Keyword does not measure a hint of the wrong form.
            return;
        }
        if (t.utf8 != rule_.hintBefore)
            Fail(&t, t.field, "hint",
                 "the text before the keyword is \"" + t.utf8 + "\", not \"" + rule_.hintBefore + "\"");
        if (t.after != rule_.hintAfter)
            Fail(&t, t.field, "hint",
                 "the text after the keyword is \"" + t.after + "\", not \"" + rule_.hintAfter + "\"");
        if (!EncodeUtf8(t.utf8, cp_, &out->hintBefore) || !EncodeUtf8(t.after, cp_, &out->hintAfter))
            Fail(&t, t.field, "encoding", "does not encode in code page " + std::to_string(cp_));
        // Also set when the wording or the encoding was at fault, so the length is still checked.
        hint_ = &t;
    }

    // Stricter than the placeholder test, which lets a lone "%" at the end pass: with " %s"
    // appended to it, the text becomes part of a format in which its own "%" would be read as
    // well.
    void SavePattern(const std::vector<const SourceText*>& byField) {
        const TLangueField f = rules_.roles.savePattern;
        if (has_.test(Index(f)) && stored_[Index(f)].find('%') != std::string::npos)
            Fail(byField[Index(f)], f, "save-pattern", "holds \"%\"; the report viewer appends \" %s\" to it");
    }

    // Seven days at steps of 7 bytes, then the word for active.
    void WeekHeading(const std::vector<const SourceText*>& byField) {
        const TLangueField f = rules_.roles.weekHeading;
        if (!has_.test(Index(f)))
            return;
        const std::string& w = stored_[Index(f)];
        // Day 2 must have its first byte at 7 and a blank at 6, day 7 its first byte at 42, so the
        // first six names hold at most 6 bytes each. Bytes count, not characters: a double-byte
        // name fits three such characters.
        for (size_t day = 0; day < 7; ++day) {
            const size_t at = day * 7;
            // The length is tested first, since the other two conditions read the byte at that
            // place.
            if (at >= w.size() || w[at] == ' ' || (day > 0 && w[at - 1] != ' ')) {
                Fail(byField[Index(f)], f, "week-heading",
                     "day " + std::to_string(day + 1) + " does not start at byte " + std::to_string(at) +
                         "; the days stand at steps of 7 bytes from Sunday");
                return;
            }
        }
        // The loop has shown that byte 42 exists and is not blank. The first blank after it ends
        // the seventh day, and something other than blanks must follow.
        const size_t blank = w.find(' ', 42);
        if (blank == std::string::npos || w.find_first_not_of(' ', blank) == std::string::npos)
            Fail(byField[Index(f)], f, "week-heading", "the seventh day is not followed by the word for active");
    }

    // Compares the stored bytes both ways, which also catches equal texts: "Code" and "Code test"
    // fail because the second holds the first. When either field is absent there is nothing to
    // compare.
    void RowPrefixes(const std::vector<const SourceText*>& byField) {
        const TLangueField code = rules_.roles.codeRow, test = rules_.roles.testRow;
        if (!has_.test(Index(code)) || !has_.test(Index(test)))
            return;
        const std::string& c = stored_[Index(code)];
        const std::string& t = stored_[Index(test)];
        if (c.empty() || t.empty() || c.find(t) != std::string::npos || t.find(c) != std::string::npos)
            Fail(byField[Index(code)], code, "row-prefix",
                 "must differ from " + Name(test) +
                     " and neither may hold the other (the alarm screen tells rows "
                     "by them)");
    }

    // In a group of report labels the colons stand at one byte offset.
    void Labels(const std::vector<const SourceText*>& byField) {
        for (const std::vector<TLangueField>& group : rules_.labelGroups) {
            // The first label of the group that has a colon sets the place for the rest, so if
            // that one is wrong, the faults are told on the labels after it.
            const TLangueField* first = nullptr;
            size_t firstAt = 0;
            for (const TLangueField& f : group) {
                if (!has_.test(Index(f)))
                    continue;
                const std::string& s = stored_[Index(f)];
                const std::string& english = EnglishTexts()[Index(f)];
                // The last colon counts, and its place is in stored bytes, not in UTF-8: an é
                // before it takes one byte in a single-byte code page, a Han character two in a
                // double-byte one.
                const size_t at = s.rfind(':');
                if (at == std::string::npos) {
                    Fail(byField[Index(f)], f, "label-colons", "a report label needs its colon");
                    continue;
                }
                const size_t englishAt = english.rfind(':');
                // The colon and all that follows it must equal English, down to the blanks: where
                // English ends in ": ", a text that ends in ":" is a fault.
                if (englishAt != std::string::npos && s.substr(at) != english.substr(englishAt))
                    Fail(byField[Index(f)], f, "label-colons",
                         "what follows the colon must be \"" + english.substr(englishAt) + "\", as in English");
                if (!first) {
                    first = &f;
                    firstAt = at;
                } else if (at != firstAt) {
                    // For example "Name   :" has its colon at byte 7 and "Date:" at byte 4, so the
                    // second is told and needs three more blanks.
                    Fail(byField[Index(f)], f, "label-colons",
                         "its colon is at byte " + std::to_string(at) + ", the colon of " + Name(*first) + " at byte " +
                             std::to_string(firstAt) + "; blanks before the colon line them up");
                }
            }
        }
    }

    void Keyword(const std::vector<const SourceText*>& byField) {
        const TLangueField f = rules_.roles.keyword;
        if (!has_.test(Index(f)))
            return;
        const SourceText* t = byField[Index(f)];
        const KeywordRule& k = rule_.keyword;
        const std::vector<char32_t> letters = CodePoints(t->utf8);
        // Counts code points, so a letter written as a base and a combining accent counts as two
        // and the accent fails the script test.
        bool ok = letters.size() == static_cast<size_t>(k.letters) &&
                  std::all_of(letters.begin(), letters.end(), [&](char32_t c) { return InScript(c, k.script); });
        // A byte count of 0 in the rule means that no byte length is asked for.
        if (k.bytes > 0)
            ok = ok && stored_[Index(f)].size() == static_cast<size_t>(k.bytes);
        const std::string& english = EnglishTexts()[Index(f)];
        // Same compares exactly, while Different ignores ASCII case, so the English keyword in
        // other capitals does not pass as a different one.
        if (k.english == EnglishKeyword::Same)
            ok = ok && t->utf8 == english;
        if (k.english == EnglishKeyword::Different)
            ok = ok && UpperAscii(t->utf8) != UpperAscii(english);
        // One fault for whichever of the tests failed; it spells out the whole form the rule asks
        // for.
        if (!ok) {
            std::string form = std::to_string(k.letters) + " " + ScriptName(k.script) + " letters";
            if (k.bytes > 0)
                form += " (" + std::to_string(k.bytes) + " bytes)";
            if (k.english == EnglishKeyword::Same)
                form += ", the English keyword \"" + english + "\"";
            if (k.english == EnglishKeyword::Different)
                form += ", not the English keyword \"" + english + "\"";
            Fail(t, f, "keyword", "is \"" + t->utf8 + "\"; this pack's keyword is " + form);
        }
        // The login compares the typed password with the keyword after folding both, so a letter the
        // folding turns into another would let a second word in.
        if (!IsDoubleByteCodePage(cp_)) {
            // In a single-byte code page each byte is one letter, so the bytes can be tested
            // alone. Only those from 0x80 up are, and the first bad one ends the search.
            for (const char c : stored_[Index(f)]) {
                const auto b = static_cast<uint8_t>(c);
                if (b >= 0x80 && !FoldKeepsLetter(b, cp_)) {
                    Fail(t, f, "keyword-fold",
                         "is \"" + t->utf8 + "\": the login's folding turns its \"" +
                             DecodeToUtf8Lossy(std::string(1, c), cp_) +
                             "\" into another letter; the keyword keeps to letters it changes at most in case");
                    break;
                }
            }
        }
        // Only here are all three parts known: 10 bytes before, a keyword of 6 and 5 after make
        // 21, one too many for a capacity of 20. Encoding is lossy because Hint has already told
        // of text that does not encode, and a length is still needed.
        if (hint_) {
            const TLangueField hint = rules_.roles.hint;
            const std::string joined =
                EncodeUtf8Lossy(hint_->utf8, cp_) + stored_[Index(f)] + EncodeUtf8Lossy(hint_->after, cp_);
            const int capacity = LangueFieldInfo(hint).capacity;
            if (capacity > 0 && joined.size() > static_cast<size_t>(capacity))
                Fail(hint_, hint, "hint",
                     "holds " + std::to_string(joined.size()) + " bytes with the keyword, capacity " +
                         std::to_string(capacity));
        }
    }

    void Fixed(const std::vector<const SourceText*>& byField) {
        for (const FixedText& x : rule_.fixed) {
            if (!has_.test(Index(x.field)))
                continue;
            // The wanted text goes through the same code page, so bytes are compared with bytes;
            // what is compared is the text as stored, after any cut.
            const std::string want = EncodeUtf8Lossy(x.utf8, cp_);
            const std::string& got = stored_[Index(x.field)];
            if (got != want)
                Fail(byField[Index(x.field)], x.field, "fixed-text",
                     "is " + Quote(got, cp_) + ", must be \"" + x.utf8 + "\"");
        }
    }

    const PackRules& rules_;
    const PackRule& rule_;
    const PackSource& source_;
    std::vector<Fault>* faults_;
    const int cp_;
    std::vector<std::string> stored_; // each field's bytes as the pack stores them
    // Marks the fields that got a text of their own, which tells a field stored empty from one
    // that was absent; stored_ is empty for both.
    FieldSet has_;
    // Points into the texts given to Run; null until a hint of the right form is met.
    const SourceText* hint_ = nullptr;
};

} // namespace

// Adds to `faults` without clearing it and returns the pack even when there are faults, so the
// caller must look at the list before using the result.
EncodedPack CheckPack(const PackRules& rules, const PackRule& rule, const PackSource& source,
                      const std::vector<SourceText>& texts, std::vector<Fault>* faults) {
    return Checker(rules, rule, source, faults).Run(texts);
}

// Appends without looking whether the pack holds the field already, so a second call for the same
// pack would add the texts twice.
void AddEnglishStandIns(const PackRules& rules, const PackRule& rule, const EncodedPack& english, EncodedPack* pack,
                        std::vector<Fault>* faults) {
    for (const std::string& g : rules.englishElsewhere) {
        if (std::find(rule.gives.begin(), rule.gives.end(), g) != rule.gives.end())
            continue;
        for (TLangueField f : rules.Group(g)) {
            // The bytes are taken from the encoded English pack, so that one must be complete
            // first; a field it lacks is told as a fault and skipped.
            auto it = std::find_if(english.texts.begin(), english.texts.end(),
                                   [f](const EncodedText& t) { return t.field == f; });
            const std::string name(LangueFieldInfo(f).name);
            if (it == english.texts.end()) {
                faults->push_back({rules.file, rule.line, rule.unit, name, "english-elsewhere",
                                   "has no English text to stand in for it"});
                continue;
            }
            // Bytes below 0x80 can be copied as they are, without encoding them again for this
            // pack's code page. A text with any higher byte is told as a fault and not added.
            if (std::any_of(it->bytes.begin(), it->bytes.end(), [](char c) { return (c & 0x80) != 0; }))
                faults->push_back({rules.file, rule.line, rule.unit, name, "english-elsewhere",
                                   "its English text is not plain ASCII, so it cannot stand in another code page"});
            else
                pack->texts.push_back(*it);
        }
    }
}

} // namespace korv::langpack
