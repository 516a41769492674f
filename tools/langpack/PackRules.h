// The rules every language pack is checked against (languages/packs/PackRules.txt): the fields with
// a part in the checks, the groups of fields the packs name, the report label groups, and one
// entry per pack with what it assigns, leaves and must hold word for word.
#pragma once

#include "tools/langpack/PackSyntax.h"

#include "store/text/LangueTable.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korv::langpack {

enum class Script { Latin, Greek, Cyrillic, Han, Katakana, Arabic };
enum class EnglishKeyword { Either, Same, Different };

// The form of a pack's login keyword.
struct KeywordRule {
    Script script = Script::Latin;
    int letters = 0;
    int bytes = 0; // 0: not said
    EnglishKeyword english = EnglishKeyword::Either;
};

// A field and the text (UTF-8) a pack must store in it, byte for byte in its code page.
struct FixedText {
    TLangueField field;
    std::string utf8;
};

struct PackRule {
    std::string unit; // "LangueFra"
    int line = 0;     // where its entry starts in the rules file
    std::string language;
    int code = -1;
    int codePage = 0;
    int texts = -1;                 // the count of fields assigned, the not-counted group left out
    std::vector<std::string> gives; // groups only the packs that name them assign
    std::vector<TLangueField> leaves, empties, cuts, losesBlank;
    bool hasKeyword = false;
    KeywordRule keyword;
    bool hasHint = false;
    std::string hintBefore, hintAfter;
    std::vector<FixedText> fixed; // row prefixes, day and month names, the fixed lines

    bool Empties(TLangueField f) const;
    bool Cuts(TLangueField f) const;
    bool LosesBlank(TLangueField f) const;
};

// Fields with a part in the checks.
struct Roles {
    TLangueField keyword{}, hint{}, codeRow{}, testRow{}, savePattern{}, weekHeading{};
    std::vector<TLangueField> days, shortDays, months, months2;
};

struct PackRules {
    std::string file;
    int countExcess = 0; // how much each pack's count is above what the field list allows
    Roles roles;
    std::map<std::string, std::vector<TLangueField>> groups;
    // Groups that a pack not giving them shows in English rather than leaving as they were.
    std::vector<std::string> englishElsewhere;
    std::vector<std::vector<TLangueField>> labelGroups;
    std::vector<PackRule> packs;

    const PackRule* Find(std::string_view unit) const;
    // The fields of a group; empty for a group not defined.
    const std::vector<TLangueField>& Group(const std::string& name) const;
};

// Reads and checks the rules file; false (with the faults said) when it cannot be used.
bool LoadPackRules(const std::string& path, PackRules* rules, std::vector<Fault>* faults);

} // namespace korv::langpack
