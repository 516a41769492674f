// Language packs: the texts of one language as a list of fields and UTF-8 texts, applied in order
// to the text table (a later text for the same field stands). Each text is converted into the
// pack's code page and cut to its field's capacity without splitting a character. A pack assigns
// exactly its fields; every other field keeps what the table held.
#pragma once

#include "store/text/LangueTable.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korv {

struct TLanguePack {
    const char* unit;     // "LangueUK"
    TLangueFiller filler; // FillLangueUK: applies this pack to a table
    uint8_t code;         // the configuration's language code
    int codePage;         // Windows code page of the pack's texts
    std::span<const TLangueText> texts;
    // The password hint TxtBlank3 is composed as hintBefore + the pack's TxtSet + hintAfter.
    const char* hintBefore;
    const char* hintAfter;
    // Fields the pack leaves as they were, besides the French invoice captions (which only a pack
    // that lists them in `texts` assigns).
    std::span<const TLangueField> leftAlone;
    // Fields whose text the pack carries cut to the field's capacity on purpose.
    std::span<const TLangueField> cuts;
};

// Assigns the pack's texts in `table`, then composes the hint.
void ApplyLanguePack(const TLanguePack& pack, TLangueTable& table);

// The fields a pack assigns, the composed hint included.
std::vector<TLangueField> LanguePackFields(const TLanguePack& pack);

// Checks a pack before it ships: it assigns exactly every field but the French invoice captions
// (unless it gives them) and its `leftAlone` fields; every text converts into its code page, fits
// its field (but for the listed cuts), holds no "&", no leading "@", no format placeholder and no
// lone CR or LF; TxtSave holds no "%"; TxtCodeP and TxtTestP differ and neither holds the other;
// the week heading TxtSunMonTueWed starts a day every 7 bytes. Returns one line per fault.
std::vector<std::string> CheckLanguePack(const TLanguePack& pack);

// The English texts described as a pack (code 1). The packs of this library are listed in
// LanguePacks.h.
const TLanguePack& LangueAngPack();

} // namespace korv
