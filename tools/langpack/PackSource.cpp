/*
 * Builds the list of texts a language pack assigns, from a source file or from the English table
 * compiled in. LoadPackSource keeps each well-formed line as a SourceText with its file and line,
 * so later faults can point at it, and only records the name of a base. ResolvePack joins base and
 * pack afterwards, once the packs it may start from are in the map.
 */
#include "tools/langpack/PackSource.h"

#include <algorithm>

namespace korv::langpack {

namespace {

// "languages/packs/LangueFra.txt" gives "LangueFra". Without a slash find_last_of returns npos,
// and npos + 1 is 0, so the whole path is the name.
std::string UnitOf(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

bool LoadPackSource(const std::string& path, PackSource* pack, std::vector<Fault>* faults) {
    const size_t before = faults->size();
    // Set before reading, so that even an unreadable file is reported under its pack.
    pack->unit = UnitOf(path);
    pack->file = path;
    std::string content;
    if (!ReadWholeFile(path, &content)) {
        faults->push_back({path, 0, pack->unit, {}, "syntax", "cannot be read"});
        return false;
    }
    std::map<TLangueField, int> seen;
    for (const SyntaxLine& l : ParseLines(content, path, faults)) {
        const Token& key = l.tokens[0];
        auto fail = [&](const std::string& field, const char* rule, const std::string& message) {
            faults->push_back({path, l.line, pack->unit, field, rule, message});
        };
        if (key.quoted) {
            fail({}, "syntax", "a line must start with a field name");
            continue;
        }
        if (key.text == "base") {
            // Refused once a text has been stored or a base is set, so a pack has one base at
            // most, known from its start.
            if (l.tokens.size() != 2 || l.tokens[1].quoted || !pack->texts.empty() || !pack->base.empty())
                fail({}, "syntax", "\"base PACK\" comes once, before the texts");
            else {
                pack->base = l.tokens[1].text;
                pack->baseLine = l.line;
            }
            continue;
        }
        // A word without the prefix is a fault of form; one with it that the table lacks is
        // reported as an unknown field.
        if (key.text.rfind("Txt", 0) != 0) {
            fail({}, "syntax", "\"" + key.text + "\" is not a field name (they begin with Txt)");
            continue;
        }
        std::optional<TLangueField> field = FindLangueField(key.text);
        if (!field) {
            fail(key.text, "unknown-field", "the text table has no such field");
            continue;
        }
        SourceText t;
        t.field = *field;
        t.file = path;
        t.line = l.line;
        bool ok = l.tokens.size() > 1;
        // Quoted pieces are joined, before the field name into `utf8` and after it into `after`.
        // So "ab" "c" TxtSet "d" gives utf8 "abc", joined TxtSet and after "d"; a second field
        // name is refused.
        for (size_t i = 1; ok && i < l.tokens.size(); ++i) {
            const Token& v = l.tokens[i];
            if (v.quoted) {
                (t.composed ? t.after : t.utf8) += v.text;
                continue;
            }
            std::optional<TLangueField> joined = FindLangueField(v.text);
            if (t.composed || !joined) {
                fail(key.text, "syntax", "a text is quoted texts with at most one field name among them");
                ok = false;
                break;
            }
            t.composed = true;
            t.joined = *joined;
        }
        // A field with nothing after it is a fault, whereas "" is a token and gives a valid empty
        // text.
        if (l.tokens.size() == 1)
            fail(key.text, "syntax", "no text");
        if (!ok)
            continue;
        // Only well-formed lines get here, so a refused one does not claim its field. emplace
        // keeps the first line number, which the message quotes.
        auto [it, fresh] = seen.emplace(t.field, l.line);
        if (!fresh) {
            fail(key.text, "repeated", "already given at line " + std::to_string(it->second));
            continue;
        }
        pack->texts.push_back(std::move(t));
    }
    return faults->size() == before;
}

PackSource EnglishSource() {
    PackSource pack;
    pack.unit = "LangueAng";
    pack.file = "store/text/LangueAngTexts.inc";
    // The generated file holds one text a line after its two lines of heading.
    int line = 3;
    for (const TLangueText& e : LangueAngTexts()) {
        SourceText t;
        t.field = e.field;
        t.utf8 = e.utf8;
        t.file = pack.file;
        t.line = line++;
        pack.texts.push_back(std::move(t));
    }
    // The hint is kept in constants apart from the table, so it is added as the last text. Its
    // line stays 0, which FormatFault leaves out.
    SourceText hint;
    hint.field = TLangueField::TxtBlank3;
    hint.composed = true;
    hint.joined = TLangueField::TxtSet;
    hint.utf8 = kLangueAngHintBefore;
    hint.after = kLangueAngHintAfter;
    hint.file = "store/text/LangueTable.h";
    pack.texts.push_back(std::move(hint));
    return pack;
}

std::vector<SourceText> ResolvePack(const PackSource& pack, const std::map<std::string, PackSource>& all,
                                    std::vector<Fault>* faults) {
    // `all` is looked up by the name written after "base", so its keys must be unit names.
    if (pack.base.empty())
        return pack.texts;
    auto base = all.find(pack.base);
    if (base == all.end() || !base->second.base.empty()) {
        faults->push_back({pack.file,
                           pack.baseLine,
                           pack.unit,
                           {},
                           "base",
                           base == all.end() ? "no pack " + pack.base + " to start from"
                                             : pack.base + " starts from another pack itself"});
        // The pack's own texts are still returned, so the caller can go on checking them.
        return pack.texts;
    }
    // Works on a copy in the base's order. With a base of A, B, C and a pack giving D and B, the
    // result is A, the pack's B, C, D.
    std::vector<SourceText> out = base->second.texts;
    std::vector<bool> used(pack.texts.size());
    for (SourceText& t : out) {
        auto own =
            std::find_if(pack.texts.begin(), pack.texts.end(), [&](const SourceText& s) { return s.field == t.field; });
        if (own != pack.texts.end()) {
            // The file and line come along with the text, so a fault in it points at the pack and
            // not at its base.
            t = *own;
            used[own - pack.texts.begin()] = true;
        }
    }
    // What replaced nothing is new to the base and follows in the order written.
    for (size_t i = 0; i < pack.texts.size(); ++i)
        if (!used[i])
            out.push_back(pack.texts[i]);
    return out;
}

} // namespace korv::langpack
