// The checks a language pack must pass before it is built in, and its texts encoded in its code
// page. Each breach is one Fault naming the pack, the field and the rule.
#pragma once

#include "tools/langpack/PackRules.h"
#include "tools/langpack/PackSource.h"

#include <string>
#include <vector>

namespace korv::langpack {

struct EncodedText {
    TLangueField field;
    std::string bytes; // in the pack's code page, within the field's capacity
};

struct EncodedPack {
    std::string unit;
    int code = 0;
    int codePage = 0;
    std::vector<EncodedText> texts; // in fill order, the composed hint left out
    // The hint's texts around the keyword, in the code page.
    std::string hintBefore, hintAfter;
};

// Checks the texts of one pack (ResolvePack) against `rule` and the shared rules, and encodes them.
// The result is meant to be built in only when no fault was added.
EncodedPack CheckPack(const PackRules& rules, const PackRule& rule, const PackSource& source,
                      const std::vector<SourceText>& texts, std::vector<Fault>* faults);

// Appends to `pack` the English texts of each english-elsewhere group its rule does not give, so that
// a switch to it shows English there rather than the previous language's texts. Those texts must be
// plain ASCII, which reads the same in every pack's code page.
void AddEnglishStandIns(const PackRules& rules, const PackRule& rule, const EncodedPack& english, EncodedPack* pack,
                        std::vector<Fault>* faults);

} // namespace korv::langpack
