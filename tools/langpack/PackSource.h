// A language pack's source: its texts in UTF-8, one field a line (languages/README.md).
#pragma once

#include "tools/langpack/PackSyntax.h"

#include "store/text/LangueTable.h"

#include <map>
#include <string>
#include <vector>

namespace korv::langpack {

struct SourceText {
    TLangueField field{};
    std::string utf8;
    // A text joined from other texts: utf8 is what comes before the field `joined`, after what
    // comes after it (the password hint around the keyword).
    bool composed = false;
    TLangueField joined{};
    std::string after;
    std::string file; // where the text is written
    int line = 0;
};

struct PackSource {
    std::string unit; // the file's name without ".txt": "LangueFra"
    std::string file;
    std::string base; // a pack whose texts this one starts from; empty for none
    int baseLine = 0;
    std::vector<SourceText> texts; // in the order written
};

// Reads a pack source. Faults of form (rule "syntax"), fields the table does not have
// ("unknown-field") and fields given twice ("repeated") go to `faults`.
bool LoadPackSource(const std::string& path, PackSource* pack, std::vector<Fault>* faults);

// The English texts built into the text table, as a pack source named "LangueAng".
PackSource EnglishSource();

// The texts a pack assigns in fill order: its base's texts, each replaced where the pack gives
// the field itself, then the pack's other texts. A base that is not known, or that has a base
// itself, is a fault ("base").
std::vector<SourceText> ResolvePack(const PackSource& pack, const std::map<std::string, PackSource>& all,
                                    std::vector<Fault>* faults);

} // namespace korv::langpack
