/*
 * Maps the dialog's button positions to language codes and back, and stores the chosen code. A
 * choice goes from button index through kChoices to a code, UpdateCompanyConfig writes it in a
 * callback that sets the language byte alone, and only after a successful store does
 * ApplyLangueChoice call SwitchLangue to change the texts. The store and the switch share no state
 * but the code passed between them.
 */
#include "admin/config/Langues.h"

#include "store/base/FieldMerge.h"
#include "store/config/ConfigUpdate.h"

#include <algorithm>
#include <array>

namespace korv::admin {

namespace {

// The position in this table is the button index that `choice` and `lastSelection` count, so a
// moved row changes what an index means. Indexes and codes differ: index 2 is code 4, index 3 is
// code 3. English stays first because LangueChoiceFor falls back to index 0.
constexpr std::array<TLangueChoice, 14> kChoices{{
    {"RadioButtonAng", "English", 1},
    {"RadioButtonFra", "Francais", 2},
    {"RadioButtonEsp", "Espanol", 4},
    {"RadioButtonPor", "Portugues", 3},
    {"RadioButtonChn", "Chinese", 20},
    {"RadioButtonGer", "Deutsch", 13},
    {"RadioButtonJap", "Japanese", 21},
    {"RadioButtonTur", "Turc", 5},
    {"RadioButtonRus", "Russian", 12},
    {"RadioButtongrec", "Greek", 6},
    {"RadioButtonAra", "Arabic", 33},
    {"RadioButtonIta", "Italiano", 34},
    {"RadioButtonSwe", "Swedish", 36},
    {"RadioButtonFar", "Farsi", 37},
}};

constexpr uint8_t kTraditionalChinese = 32;
constexpr uint8_t kSimplifiedChinese = 20;
constexpr uint8_t kItalianEdition = 35;

} // namespace

std::span<const TLangueChoice> LangueChoices() {
    return kChoices;
}

int LangueChoiceFor(uint8_t code, int lastSelection, TLangueOpening opening) {
    // Only an index inside the table is kept: 35 from the menu with lastSelection 11 gives 11,
    // with -1 it falls through, finds no row and gives 0.
    if (code == kItalianEdition && opening == TLangueOpening::MenuItem && lastSelection >= 0 &&
        lastSelection < static_cast<int>(kChoices.size()))
        return lastSelection;
    if (code == kTraditionalChinese)
        code = kSimplifiedChinese;
    for (size_t i = 0; i < kChoices.size(); ++i)
        if (kChoices[i].code == code)
            return static_cast<int>(i);
    return 0;
}

Status StoreLangueChoice(int choice, uint8_t* code, TCompanyConfig* saved) {
    if (choice < 0 || choice >= static_cast<int>(kChoices.size()))
        return Status::InvalidArgument("no language chosen");
    const uint8_t chosen = kChoices[static_cast<size_t>(choice)].code;
    if (Status s = UpdateCompanyConfig(
            [chosen](TCompanyConfig* c) {
                c->LanguageCode = chosen;
                return Status::OK();
            },
            false /*createWorkingCopy*/, saved);
        !s.ok())
        return s;
    *code = chosen;
    return Status::OK();
}

Status StoreLangueChoice(int choice, uint8_t shown, uint8_t* code, TCompanyConfig* saved) {
    if (choice < 0 || choice >= static_cast<int>(kChoices.size()))
        return Status::InvalidArgument("no language chosen");
    const uint8_t chosen = kChoices[static_cast<size_t>(choice)].code;
    uint8_t stored = chosen;
    bool meanwhile = false;
    if (Status s = UpdateCompanyConfig(
            [&](TCompanyConfig* c) {
                stored = c->LanguageCode;
                // Only a third language is a conflict. With 1 shown and 2 chosen, a stored 4 is
                // refused, while a stored 1 or 2 lets the write go on.
                meanwhile = stored != shown && stored != chosen;
                if (meanwhile)
                    return Status::Refused("changed meanwhile");
                c->LanguageCode = chosen;
                return Status::OK();
            },
            false /*createWorkingCopy*/, saved);
        !s.ok()) {
        // The callback's refusal only stops the write; this flag tells it from a file error, which
        // is returned unchanged and leaves *code alone.
        if (!meanwhile)
            return s;
        *code = stored;
        const auto t = CurrentLangue();
        const TLangueChoice& other =
            kChoices[static_cast<size_t>(LangueChoiceFor(stored, 0, TLangueOpening::LanguageButton))];
        return ChangedMeanwhile(t->TxtChangedMeanwhile, {{t->TxtLanguage.str(), other.caption, true}});
    }
    *code = chosen;
    return Status::OK();
}

TLangueApplied SwitchLangue(uint8_t code, std::span<const TLangueFillerEntry> packs) {
    uint8_t selected = code;
    SelectLangue(selected, packs);
    TLangueApplied result;
    result.code = code;
    // English needs no pack; with an empty `packs` any other code counts as fallen back.
    result.fellBack = code != kLangueEnglish &&
                      std::none_of(packs.begin(), packs.end(), [code](const auto& p) { return p.code == code; });
    return result;
}

Status ApplyLangueChoice(int choice, std::span<const TLangueFillerEntry> packs, TLangueApplied* applied,
                         TCompanyConfig* saved) {
    uint8_t code = kLangueEnglish;
    if (Status s = StoreLangueChoice(choice, &code, saved); !s.ok())
        return s;
    const TLangueApplied result = SwitchLangue(code, packs);
    if (applied)
        *applied = result;
    return Status::OK();
}

std::string FallbackNotice(const TLangueChoice& choice) {
    return std::string("The texts in ") + choice.caption +
           " are not in this version of the program yet: they are shown in English.";
}

} // namespace korv::admin
