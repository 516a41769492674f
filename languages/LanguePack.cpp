#include "languages/LanguePack.h"

#include "store/base/CodePage.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <string_view>

namespace korv {

namespace {

using FieldSet = std::bitset<kLangueFieldCount>;

size_t Index(TLangueField f) {
    return static_cast<size_t>(f);
}
const char* Name(TLangueField f) {
    return LangueFieldInfo(f).name;
}

// printf-style conversions ("%s", "%-5d", "%.2f") and numbered arguments ("%1").
bool HasPlaceholder(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%')
            continue;
        size_t j = i + 1;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
            return true;
        while (j < s.size() && std::string_view("-+ #0").find(s[j]) != std::string_view::npos)
            ++j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
            ++j;
        if (j < s.size() && s[j] == '.') {
            ++j;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
        }
        while (j < s.size() && std::string_view("hlLqjzt").find(s[j]) != std::string_view::npos)
            ++j;
        if (j < s.size() && std::string_view("diouxXeEfFgGaAcspn%").find(s[j]) != std::string_view::npos)
            return true;
    }
    return false;
}

bool HasLoneLineBreak(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))
            return true;
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            return true;
    }
    return false;
}

std::string Prefix(const TLanguePack& pack) {
    return std::string(pack.unit) + ": ";
}

} // namespace

void ApplyLanguePack(const TLanguePack& pack, TLangueTable& table) {
    for (const TLangueText& t : pack.texts)
        AssignLangueText(table, t.field, t.utf8, pack.codePage);
    ComposeLangueHint(table, pack.hintBefore, pack.hintAfter, pack.codePage);
}

std::vector<TLangueField> LanguePackFields(const TLanguePack& pack) {
    FieldSet set;
    for (const TLangueText& t : pack.texts)
        set.set(Index(t.field));
    set.set(Index(TLangueField::TxtBlank3));
    std::vector<TLangueField> out;
    for (size_t i = 0; i < kLangueFieldCount; ++i)
        if (set.test(i))
            out.push_back(static_cast<TLangueField>(i));
    return out;
}

std::vector<std::string> CheckLanguePack(const TLanguePack& pack) {
    std::vector<std::string> faults;
    const std::string pre = Prefix(pack);
    auto fault = [&](std::string line) { faults.push_back(pre + line); };

    // Which fields: all but the French invoice captions (unless the pack gives them) and its own list.
    FieldSet assigned;
    for (TLangueField f : LanguePackFields(pack))
        assigned.set(Index(f));
    FieldSet expected;
    expected.set();
    bool givesInvoiceCaptions = false;
    for (TLangueField f : FrenchInvoiceCaptions())
        givesInvoiceCaptions |= assigned.test(Index(f));
    if (!givesInvoiceCaptions)
        for (TLangueField f : FrenchInvoiceCaptions())
            expected.reset(Index(f));
    for (TLangueField f : pack.leftAlone)
        expected.reset(Index(f));
    for (size_t i = 0; i < kLangueFieldCount; ++i) {
        auto f = static_cast<TLangueField>(i);
        if (expected.test(i) && !assigned.test(i))
            fault(std::string(Name(f)) + " is not assigned");
        if (!expected.test(i) && assigned.test(i))
            fault(std::string(Name(f)) + " is assigned but should be left");
    }

    // Each text as the pack holds it.
    std::vector<std::string> final(kLangueFieldCount);
    for (const TLangueText& t : pack.texts) {
        const std::string name = Name(t.field);
        const std::string_view utf8 = t.utf8;
        std::string bytes;
        if (!EncodeUtf8(utf8, pack.codePage, &bytes))
            fault(name + " does not convert into code page " + std::to_string(pack.codePage));
        const int capacity = LangueFieldInfo(t.field).capacity;
        const bool cutAllowed = std::find(pack.cuts.begin(), pack.cuts.end(), t.field) != pack.cuts.end();
        if (capacity > 0 && bytes.size() > static_cast<size_t>(capacity) && !cutAllowed)
            fault(name + " holds " + std::to_string(bytes.size()) + " bytes, capacity " + std::to_string(capacity));
        if (utf8.find('&') != std::string_view::npos)
            fault(name + " holds \"&\"");
        if (!utf8.empty() && utf8.front() == '@')
            fault(name + " begins with \"@\"");
        if (HasPlaceholder(utf8))
            fault(name + " holds a format placeholder");
        if (HasLoneLineBreak(utf8))
            fault(name + " holds a lone CR or LF");
        final[Index(t.field)] =
            bytes.substr(0, capacity > 0 ? CodePageFit(bytes, capacity, pack.codePage) : bytes.size());
    }

    // Texts the program parses or builds on.
    const std::string& save = final[Index(TLangueField::TxtSave)];
    if (save.find('%') != std::string::npos)
        fault("TxtSave holds \"%\"");
    const std::string& keyword = final[Index(TLangueField::TxtSet)];
    if (assigned.test(Index(TLangueField::TxtSet)) && keyword.empty())
        fault("TxtSet (the keyword) is empty");
    std::string hint =
        EncodeUtf8Lossy(pack.hintBefore, pack.codePage) + keyword + EncodeUtf8Lossy(pack.hintAfter, pack.codePage);
    if (hint.size() > static_cast<size_t>(LangueFieldInfo(TLangueField::TxtBlank3).capacity))
        fault("the hint TxtBlank3 holds " + std::to_string(hint.size()) + " bytes");
    const std::string& codeP = final[Index(TLangueField::TxtCodeP)];
    const std::string& testP = final[Index(TLangueField::TxtTestP)];
    if (assigned.test(Index(TLangueField::TxtCodeP)) || assigned.test(Index(TLangueField::TxtTestP))) {
        if (codeP.empty() || testP.empty() || codeP.find(testP) != std::string::npos ||
            testP.find(codeP) != std::string::npos)
            fault("TxtCodeP and TxtTestP must differ and neither may hold the other");
    }
    if (assigned.test(Index(TLangueField::TxtSunMonTueWed))) {
        const std::string& week = final[Index(TLangueField::TxtSunMonTueWed)];
        for (size_t day = 0; day < 7; ++day) {
            const size_t at = day * 7;
            if (at >= week.size() || week[at] == ' ' || (day > 0 && week[at - 1] != ' ')) {
                fault("TxtSunMonTueWed does not start a day every 7 bytes");
                break;
            }
        }
    }
    return faults;
}

const TLanguePack& LangueAngPack() {
    static const TLanguePack pack = {
        .unit = "LangueAng",
        .filler = &FillLangueAng,
        .code = kLangueEnglish,
        .codePage = LangueCodePage(kLangueEnglish),
        .texts = LangueAngTexts(),
        .hintBefore = kLangueAngHintBefore,
        .hintAfter = kLangueAngHintAfter,
        .leftAlone = {},
        .cuts = {},
    };
    return pack;
}

} // namespace korv
