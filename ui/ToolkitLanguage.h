// The window toolkit's own texts (the standard buttons of message boxes: Yes, No, OK, Cancel...; the
// file and print dialogs) in the station's language, from the toolkit's translation files
// (qtbase_<locale>.qm in its translations folder). A language the toolkit has none for shows
// them in English.
#pragma once

#include <cstdint>
#include <string>

namespace korv::ui {

// The toolkit's locale name of a language code ("fr", "pt_BR", "zh_TW"); empty for English and for
// a code the toolkit has no translation of.
std::string ToolkitLocaleName(uint8_t languageCode);

// The toolkit's texts in the language `languageCode` from now on (a language already in use: nothing
// done). The windows get a language change event. False when the translation file could not be
// loaded (the texts are then English). Runs on the application's thread.
bool UseToolkitLanguage(uint8_t languageCode);

// From now on the toolkit's texts follow every switch of the station's language (SelectLangue),
// starting with the language shown now. A program with windows calls it once its application exists.
void FollowStationLanguage();

} // namespace korv::ui
