/*
 * Turns the rules file into a PackRules, one SyntaxLine at a time. Lines before the first "pack"
 * line fill the shared part (roles, groups, label groups), and lines after one go to the latest
 * pack, so what a pack names must stand above it. Parser keeps the roles and name lists aside
 * until Finish, which needs the whole file to settle the roles, check the packs against each other
 * and turn the lists into fixed texts. Faults are collected while reading goes on, and
 * LoadPackRules succeeds only when its own run added none.
 */
#include "tools/langpack/PackRules.h"

#include "store/base/CodePage.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace korv::langpack {

bool PackRule::Empties(TLangueField f) const {
    return std::find(empties.begin(), empties.end(), f) != empties.end();
}
bool PackRule::Cuts(TLangueField f) const {
    return std::find(cuts.begin(), cuts.end(), f) != cuts.end();
}
bool PackRule::LosesBlank(TLangueField f) const {
    return std::find(losesBlank.begin(), losesBlank.end(), f) != losesBlank.end();
}

// Returns the first match in file order. The pointer goes into `packs`, so adding a pack
// afterwards may leave it dangling.
const PackRule* PackRules::Find(std::string_view unit) const {
    for (const PackRule& p : packs)
        if (p.unit == unit)
            return &p;
    return nullptr;
}

// An undefined name gets a shared empty list, so callers can loop over the result without a test.
// It also means a misspelt name passes silently here, which is why the parser checks group names
// itself.
const std::vector<TLangueField>& PackRules::Group(const std::string& name) const {
    static const std::vector<TLangueField> none;
    auto it = groups.find(name);
    return it == groups.end() ? none : it->second;
}

namespace {

// The whole string must be the number: "12" and "-3" pass, while "12x", "+3" and "" do not. `*out`
// may already be written when this returns false ("12x" leaves 12 in it), so use it only after
// true.
bool ParseInt(const std::string& s, int* out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && end == s.data() + s.size();
}

// The day and month lists of a pack, matched with the role fields once the whole file is read.
struct NameLists {
    int line = 0;
    std::map<std::string, std::vector<std::string>> lists; // "days" -> texts
    std::map<std::string, int> lines;
};

// Line must see the lines in file order, then Finish runs once. `names_` and the packs grow
// together, so the same index means the same pack in both.
class Parser {
public:
    Parser(PackRules* rules, std::vector<Fault>* faults) : rules_(rules), faults_(faults) {}

    void Line(const SyntaxLine& l) {
        // ParseLines returns no line without tokens, so the first one exists.
        const std::string& key = l.tokens[0].text;
        if (l.tokens[0].quoted) {
            Fail(l.line, "a line must start with a key");
            return;
        }
        if (key == "pack") {
            std::vector<std::string> words;
            if (!Words(l, 1, 1, &words))
                return;
            if (rules_->Find(words[0]))
                Fail(l.line, "pack " + words[0] + " is given twice");
            PackRule p;
            p.unit = words[0];
            p.line = l.line;
            // Both lists get their entry at this one place; Finish pairs them by index. A pack
            // given twice also gets a new entry, so its lines do not mix into the first one.
            rules_->packs.push_back(std::move(p));
            names_.push_back({l.line, {}, {}});
            return;
        }
        // Shared keys are known only before the first pack: a "group" line further down reaches
        // PackLine and is an unknown key there. So every group is complete when a pack's field
        // lists are expanded.
        if (rules_->packs.empty())
            GlobalLine(l, key);
        else
            PackLine(l, key, rules_->packs.back(), names_.back());
    }

    void Finish() {
        // The roles are settled before the packs are looked at, because Expand pairs each pack's
        // names with the role fields.
        Roles& r = rules_->roles;
        // Role lines of the same name add up, so a single role given on two lines holds two fields
        // and is refused here.
        auto one = [&](const char* name, TLangueField* out) {
            auto it = roles_.find(name);
            if (it == roles_.end() || it->second.size() != 1)
                Fail(0, std::string("role ") + name + " must name one field");
            else
                *out = it->second[0];
        };
        // The count is taken after groups are expanded and lines added up: "months" may come as
        // two lines of six fields. Their order matters, since Expand gives the first text to the
        // first field and so on.
        auto list = [&](const char* name, size_t count, std::vector<TLangueField>* out) {
            auto it = roles_.find(name);
            if (it == roles_.end() || it->second.size() != count)
                Fail(0, std::string("role ") + name + " must name " + std::to_string(count) + " fields");
            else
                *out = it->second;
        };
        one("keyword", &r.keyword);
        one("hint", &r.hint);
        one("code-row", &r.codeRow);
        one("test-row", &r.testRow);
        one("save-pattern", &r.savePattern);
        one("week-heading", &r.weekHeading);
        list("days", 7, &r.days);
        list("short-days", 7, &r.shortDays);
        list("months", 12, &r.months);
        list("months2", 12, &r.months2);
        // Group() answers an undefined name with an empty list, so these two have to be missed
        // here or nobody would notice.
        for (const char* g : {"not-counted", "invoice-captions"})
            if (!rules_->groups.count(g))
                Fail(0, std::string("group ") + g + " is not defined");

        std::set<int> codes;
        for (size_t i = 0; i < rules_->packs.size(); ++i) {
            PackRule& p = rules_->packs[i];
            auto fail = [&](const std::string& m) {
                faults_->push_back({rules_->file, p.line, p.unit, {}, "rules", m});
            };
            // A code or a count of 0 is a valid value, so "not given" is -1 for those two; for the
            // code page it is 0.
            if (p.code < 0 || p.codePage == 0 || p.texts < 0 || !p.hasKeyword || !p.hasHint)
                fail("needs code, codepage, texts, keyword and hint");
            // insert() reports false for a code already in the set, so the fault falls on the
            // later pack.
            if (p.code >= 0 && !codes.insert(p.code).second)
                fail("code " + std::to_string(p.code) + " is given to another pack too");
            // Only codes that fit a byte are looked up, since the cast would turn 256 into 0. The
            // code page is compared only when the code is a known one.
            if (p.code >= 0 && p.code < 256 && !IsKnownLangueCode(static_cast<uint8_t>(p.code)))
                fail("code " + std::to_string(p.code) + " is not a language code of the station");
            else if (p.code >= 0 && p.code < 256 && LangueCodePage(static_cast<uint8_t>(p.code)) != p.codePage)
                fail("code page " + std::to_string(p.codePage) + " is not the one the station uses for code " +
                     std::to_string(p.code));
            if (p.codePage != 0 && !IsCodePageSupported(p.codePage))
                fail("code page " + std::to_string(p.codePage) + " cannot be converted");
            // PackLine stores these words as they come, so this is where a wrong group name is
            // caught.
            for (const std::string& g : p.gives)
                if (!rules_->groups.count(g))
                    fail("gives the group " + g + ", which is not defined");
            // Must run before the trial encoding below, which goes through `p.fixed` and would
            // otherwise miss the row prefixes and the day and month names.
            Expand(p, names_[i], fail);
            if (p.codePage != 0 && IsCodePageSupported(p.codePage)) {
                // Only whether the encoding works counts here; the bytes are dropped.
                std::string bytes;
                for (const FixedText& t : p.fixed)
                    if (!EncodeUtf8(t.utf8, p.codePage, &bytes))
                        fail(std::string("the text for ") + LangueFieldInfo(t.field).name +
                             " does not encode in code page " + std::to_string(p.codePage));
            }
        }
    }

private:
    void Fail(int line, const std::string& message) {
        const std::string unit = rules_->packs.empty() || line == 0 ? std::string() : rules_->packs.back().unit;
        faults_->push_back({rules_->file, line, unit, {}, "rules", message});
    }

    // Exactly `count` words from `from` on (count -1: one or more).
    bool Words(const SyntaxLine& l, size_t from, int count, std::vector<std::string>* out) {
        out->clear();
        // Tokens before `from` are not looked at, so a caller that starts further on tests those
        // itself, as "role" and "group" do with their name.
        for (size_t i = from; i < l.tokens.size(); ++i) {
            if (l.tokens[i].quoted) {
                Fail(l.line, l.tokens[0].text + " takes words, not quoted texts");
                return false;
            }
            out->push_back(l.tokens[i].text);
        }
        // The sign is tested before the cast, as -1 turned into a size_t would be a huge count.
        if ((count < 0 && out->empty()) || (count >= 0 && out->size() != static_cast<size_t>(count))) {
            Fail(l.line, l.tokens[0].text + (count == 1 ? " takes one value" : " takes more values"));
            return false;
        }
        return true;
    }

    // Quoted texts from `from` on.
    bool Texts(const SyntaxLine& l, size_t from, std::vector<std::string>* out) {
        out->clear();
        for (size_t i = from; i < l.tokens.size(); ++i) {
            if (!l.tokens[i].quoted) {
                Fail(l.line, l.tokens[0].text + " takes quoted texts");
                return false;
            }
            out->push_back(l.tokens[i].text);
        }
        // A line with no text at all succeeds too; callers compare the size with what they need.
        return true;
    }

    // Field names and group names, expanded into fields.
    bool Fields(const SyntaxLine& l, size_t from, std::vector<TLangueField>* out) {
        // Fields are added to `out` without clearing it, so a key such as "leaves" may be spread
        // over several lines.
        std::vector<std::string> words;
        if (!Words(l, from, -1, &words))
            return false;
        for (const std::string& w : words) {
            // The prefix alone decides: a word beginning with Txt is looked up as a field and
            // never as a group.
            if (w.rfind("Txt", 0) == 0) {
                std::optional<TLangueField> f = FindLangueField(w);
                if (!f) {
                    Fail(l.line, w + " is not a field of the text table");
                    return false;
                }
                out->push_back(*f);
            } else if (rules_->groups.count(w)) {
                // The group's fields are copied as they stand now. A later line that extends the
                // group does not reach lists already built from it.
                const std::vector<TLangueField>& g = rules_->groups[w];
                out->insert(out->end(), g.begin(), g.end());
            } else {
                Fail(l.line, w + " is neither a field nor a group defined above");
                return false;
            }
        }
        return true;
    }

    void GlobalLine(const SyntaxLine& l, const std::string& key) {
        std::vector<std::string> words;
        if (key == "count-excess") {
            // A failed Words has reported its fault already, and the && keeps a second one from
            // being added. Unlike the numbers of a pack, this one may be negative.
            if (Words(l, 1, 1, &words) && !ParseInt(words[0], &rules_->countExcess))
                Fail(l.line, "count-excess takes a number");
        } else if (key == "role") {
            // The key, a name and at least one field make three tokens.
            if (l.tokens.size() < 3 || l.tokens[1].quoted) {
                Fail(l.line, "role takes a name and fields");
                return;
            }
            Fields(l, 2, &roles_[l.tokens[1].text]);
        } else if (key == "group") {
            if (l.tokens.size() < 3 || l.tokens[1].quoted) {
                Fail(l.line, "group takes a name and fields");
                return;
            }
            // Collected in a local list first, so a faulty line adds nothing to the group, and a
            // group that names itself is not inserted into while it is being read.
            std::vector<TLangueField> fields;
            if (Fields(l, 2, &fields)) {
                std::vector<TLangueField>& g = rules_->groups[l.tokens[1].text];
                g.insert(g.end(), fields.begin(), fields.end());
            }
        } else if (key == "english-elsewhere") {
            if (!Words(l, 1, -1, &words))
                return;
            // Kept by name rather than expanded, so "group" lines that follow still count for it.
            for (const std::string& g : words)
                if (rules_->groups.count(g))
                    rules_->englishElsewhere.push_back(g);
                else
                    Fail(l.line, "english-elsewhere names " + g + ", which is not a group defined above");
        } else if (key == "label-colons") {
            std::vector<TLangueField> fields;
            if (!Fields(l, 1, &fields))
                return;
            // Each line makes a label group of its own; unlike roles and groups, two lines are
            // never joined.
            rules_->labelGroups.push_back(std::move(fields));
        } else {
            Fail(l.line, "unknown key " + key);
        }
    }

    void PackLine(const SyntaxLine& l, const std::string& key, PackRule& p, NameLists& names) {
        std::vector<std::string> words, texts;
        if (key == "language") {
            if (Texts(l, 1, &texts) && texts.size() == 1)
                p.language = texts[0];
            else
                Fail(l.line, "language takes one quoted text");
        } else if (key == "code" || key == "codepage" || key == "texts") {
            // The three keys differ only in where the number goes. Negatives are refused because
            // -1 means "not given" for the code and the count.
            int* out = key == "code" ? &p.code : key == "codepage" ? &p.codePage : &p.texts;
            if (Words(l, 1, 1, &words) && (!ParseInt(words[0], out) || *out < 0))
                Fail(l.line, key + " takes a number");
        } else if (key == "gives") {
            if (Words(l, 1, -1, &words))
                p.gives.insert(p.gives.end(), words.begin(), words.end());
        } else if (key == "leaves") {
            Fields(l, 1, &p.leaves);
        } else if (key == "empties") {
            Fields(l, 1, &p.empties);
        } else if (key == "cuts") {
            Fields(l, 1, &p.cuts);
        } else if (key == "loses-blank") {
            Fields(l, 1, &p.losesBlank);
        } else if (key == "keyword") {
            Keyword(l, p);
        } else if (key == "hint") {
            // Either text may be "", for a hint that begins or ends with the keyword, so `hasHint`
            // and not the texts tells whether the line was there.
            if (Texts(l, 1, &texts) && texts.size() == 2) {
                p.hasHint = true;
                p.hintBefore = texts[0];
                p.hintAfter = texts[1];
            } else {
                Fail(l.line, "hint takes the text before the keyword and the text after it");
            }
        } else if (key == "code-row" || key == "test-row" || key == "days" || key == "short-days" || key == "months" ||
                   key == "months2") {
            // How many texts there should be is checked in Expand, against the role's fields.
            if (Texts(l, 1, &texts)) {
                if (names.lists.count(key))
                    Fail(l.line, key + " is given twice");
                names.lists[key] = texts;
                names.lines[key] = l.line;
            }
        } else if (key == "fixed") {
            // The token count is tested before any token is used, and `f` is set inside the
            // condition, so the field is looked up only for a line of the right form.
            std::optional<TLangueField> f;
            if (l.tokens.size() == 3 && !l.tokens[1].quoted && l.tokens[2].quoted &&
                (f = FindLangueField(l.tokens[1].text)))
                p.fixed.push_back({*f, l.tokens[2].text});
            else
                Fail(l.line, "fixed takes a field and a quoted text");
        } else {
            Fail(l.line, "unknown key " + key);
        }
    }

    void Keyword(const SyntaxLine& l, PackRule& p) {
        // For example "keyword latin 6 bytes 6 not-english" sets Latin, 6 letters, 6 bytes and
        // Different. The script and the letter count have fixed places; the options after them
        // come in any order.
        std::vector<std::string> w;
        if (!Words(l, 1, -1, &w))
            return;
        static const std::pair<const char*, Script> scripts[] = {
            {"latin", Script::Latin}, {"greek", Script::Greek},       {"cyrillic", Script::Cyrillic},
            {"han", Script::Han},     {"katakana", Script::Katakana}, {"arabic", Script::Arabic},
        };
        bool ok = w.size() >= 2 && ParseInt(w[1], &p.keyword.letters) && p.keyword.letters > 0;
        bool known = false;
        for (auto [name, script] : scripts)
            if (w[0] == name) {
                p.keyword.script = script;
                known = true;
            }
        ok = ok && known;
        // "bytes" takes the next word as its number by moving `i` on; as the last word it has none
        // and falls through to the refusal.
        for (size_t i = 2; ok && i < w.size(); ++i) {
            if (w[i] == "english")
                p.keyword.english = EnglishKeyword::Same;
            else if (w[i] == "not-english")
                p.keyword.english = EnglishKeyword::Different;
            else if (w[i] == "bytes" && i + 1 < w.size())
                ok = ParseInt(w[++i], &p.keyword.bytes) && p.keyword.bytes > 0;
            else
                ok = false;
        }
        if (!ok)
            Fail(l.line, "keyword takes a script (latin, greek, cyrillic, han, katakana, arabic), a number of "
                         "letters, then \"bytes N\", \"english\" or \"not-english\"");
        // A refused line leaves the pack without a keyword, so Finish names the pack as incomplete
        // as well.
        p.hasKeyword = ok;
    }

    // The row prefixes and the day and month names, as fixed texts of their role fields.
    template <typename FailFn> void Expand(PackRule& p, const NameLists& names, FailFn fail) {
        const Roles& r = rules_->roles;
        struct Want {
            const char* key;
            std::vector<TLangueField> fields;
        };
        // Single fields are wrapped as lists of one, so one loop checks and pairs them all. With
        // months2 below, a complete pack gains 1 + 1 + 7 + 7 + 12 + 12 = 40 fixed texts.
        const Want wants[] = {
            {"code-row", {r.codeRow}},   {"test-row", {r.testRow}}, {"days", r.days},
            {"short-days", r.shortDays}, {"months", r.months},
        };
        for (const Want& w : wants) {
            auto it = names.lists.find(w.key);
            if (it == names.lists.end() || it->second.size() != w.fields.size()) {
                fail(std::string(w.key) + " must give " + std::to_string(w.fields.size()) + " texts");
                continue;
            }
            for (size_t i = 0; i < w.fields.size(); ++i)
                p.fixed.push_back({w.fields[i], it->second[i]});
        }
        // The second month names are the first ones unless the pack says otherwise.
        auto it = names.lists.find("months2");
        // A pack without either list gets a fault for each of them.
        if (it == names.lists.end())
            it = names.lists.find("months");
        if (it != names.lists.end() && it->second.size() == r.months2.size())
            for (size_t i = 0; i < r.months2.size(); ++i)
                p.fixed.push_back({r.months2[i], it->second[i]});
        else
            fail("months2 must give 12 texts");
    }

    PackRules* rules_;
    std::vector<Fault>* faults_;
    // Filled by the "role" lines and read in Finish, where the counts are checked.
    std::map<std::string, std::vector<TLangueField>> roles_;
    std::vector<NameLists> names_;
};

} // namespace

bool LoadPackRules(const std::string& path, PackRules* rules, std::vector<Fault>* faults) {
    // `faults` may already hold those of other files, so success is judged by what this call adds.
    const size_t before = faults->size();
    // Set before parsing, because each fault the parser reports takes its file name from here.
    rules->file = path;
    std::string content;
    if (!ReadWholeFile(path, &content)) {
        faults->push_back({path, 0, {}, {}, "rules", "cannot be read"});
        return false;
    }
    Parser parser(rules, faults);
    // Malformed lines are reported by ParseLines and left out; the others are still parsed, so one
    // run shows as many faults as it can.
    for (const SyntaxLine& l : ParseLines(content, path, faults))
        parser.Line(l);
    parser.Finish();
    return faults->size() == before;
}

} // namespace korv::langpack
