// The language choice (Langues), without widgets: the dialog's buttons and their codes, the button
// a code selects, and the confirmation that stores the code and switches the station's texts.
#pragma once

#include "platform/Status.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"

#include <cstdint>
#include <span>
#include <string>

namespace korv::admin {

// One radio button of the dialog: its fixed caption and the language code it stands for.
struct TLangueChoice {
    const char* button; // the control's name (RadioButtonAng, ...)
    const char* caption;
    uint8_t code;
};
// The fourteen buttons, top to bottom.
std::span<const TLangueChoice> LangueChoices();

// How the dialog was opened: by the page's Language button (which takes the Italian edition's
// code as English) or by the page menu's item.
enum class TLangueOpening { LanguageButton, MenuItem };

// FormShow: the button of `code`: 32 shows as Chinese, 35 keeps `lastSelection` when opened from
// the menu and is English from the Language button, any other code without a button is English.
int LangueChoiceFor(uint8_t code, int lastSelection, TLangueOpening opening);

// What the confirmation did.
struct TLangueApplied {
    uint8_t code = kLangueEnglish; // stored at offset 406 of the company record
    // The language has no texts in this program yet: English is shown (SelectLangue's rule), and
    // the dialog tells the operator with FallbackNotice().
    bool fellBack = false;
};
// Button1Click: stores the code of button `choice` (0..13) in the configuration, writing only the
// language byte into the record as the company file holds it now (and its working copy when it
// exists); then the station's texts are those of the code (SelectLangue with `packs`). Nothing
// changes when the record cannot be written. *saved receives the record as written.
[[nodiscard]] Status ApplyLangueChoice(int choice, std::span<const TLangueFillerEntry> packs, TLangueApplied* applied,
                                       TCompanyConfig* saved);

// The two steps of ApplyLangueChoice, for a window that stores off its own thread: the store step
// (may wait for the company file) writes the code of button `choice` and gives it in *code; the
// switch step, on the thread that owns the station's texts, makes them those of the code.
[[nodiscard]] Status StoreLangueChoice(int choice, uint8_t* code, TCompanyConfig* saved);
// The store step of a dialog that showed `shown` (the code it was opened with): when another station
// stored a third language meanwhile, nothing is written, the refusal names the language with the
// one stored, and *code receives the stored code (for the dialog to show it).
[[nodiscard]] Status StoreLangueChoice(int choice, uint8_t shown, uint8_t* code, TCompanyConfig* saved);
TLangueApplied SwitchLangue(uint8_t code, std::span<const TLangueFillerEntry> packs);

// The notice of a language whose texts are not in this program (fixed English: the texts shown
// are the English ones then).
std::string FallbackNotice(const TLangueChoice& choice);

} // namespace korv::admin
