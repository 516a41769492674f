// text: one field of the text table as a language fills it
#include "tools/korvstore/Verb.h"

#include "languages/LanguePacks.h"
#include "store/base/CodePage.h"
#include "store/text/LangueTable.h"

#include <cstdio>
#include <string>

namespace korv::tool {

KORVSTORE_VERB(TextVerb, "text", "text FIELD [--lang CODE]   a field of the text table (English unless CODE)") {
    bool bad = false;
    std::optional<std::string> lang = TakeOption(args, "--lang", &bad);
    if (bad)
        return UsageError("--lang needs a language code");
    if (args.size() != 1)
        return UsageError("usage: text FIELD [--lang CODE]");
    std::optional<TLangueField> field = FindLangueField(args[0]);
    if (!field)
        return Refuse("no text field named " + args[0]);

    uint8_t code = kLangueEnglish;
    if (lang) {
        std::optional<long long> n = ParseInt(*lang);
        if (!n || *n > 255)
            return UsageError("--lang takes a number from 0 to 255");
        code = static_cast<uint8_t>(*n);
    }
    SelectLangue(code, LangueFillers()); // a code without a language becomes 1, as in the programs

    // The terminal wants UTF-8 and line feeds.
    std::string text = StationToUtf8(GetLangueText(*CurrentLangue(), *field));
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

} // namespace korv::tool
