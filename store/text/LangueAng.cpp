// The English texts (language code 1, Windows-1252), the default language.
#include "store/text/LangueTable.h"

#include "store/base/CodePage.h"

#include <string>

namespace korv {

namespace {

constexpr int kAngCodePage = 1252;

// Each KORV_ANG line of the included list becomes one entry, so a text is added or changed there.
constexpr TLangueText kAngTexts[] = {
#define KORV_ANG(field, text) {TLangueField::field, text},
#include "store/text/LangueAngTexts.inc"
#undef KORV_ANG
};

} // namespace

std::span<const TLangueText> LangueAngTexts() {
    return kAngTexts;
}

void FillLangueAng(TLangueTable& table) {
    for (const TLangueText& t : kAngTexts)
        AssignLangueText(table, t.field, t.utf8, kAngCodePage);
    // Encoded once and kept, since neither the text nor the code page varies.
    static const std::string before = EncodeUtf8Lossy(kLangueAngHintBefore, kAngCodePage);
    static const std::string after = EncodeUtf8Lossy(kLangueAngHintAfter, kAngCodePage);
    // The hint embeds TxtSet as the table holds it now, so this follows the loop.
    ComposeLangueHint(table, before, after, kAngCodePage);
}

} // namespace korv
