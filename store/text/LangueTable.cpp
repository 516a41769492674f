/*
 * Keeps the station's language texts as one shared table and switches it as a whole. SelectLangue
 * copies the current table, fills the copy from a pack or the English texts, sets the station's
 * code page, derives the date names and only then puts the copy in place. Fields are reached by
 * name or number through switches expanded from LangueFields.inc, the same list that gives their
 * names and capacities.
 */
#include "store/text/LangueTable.h"

#include "store/base/CodePage.h"
#include "store/base/DateTime.h"
#include "store/base/Snapshot.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace korv {

namespace {

// Indexed by the numeric value of TLangueField, so the entries must stand in the order of the
// enumerators. Capacity 0 marks a long field, which has no limit.
constexpr TLangueFieldInfo kFieldInfo[] = {
#define KORV_LANGUE_SHORT(name, capacity) {#name, capacity},
#define KORV_LANGUE_LONG(name) {#name, 0},
#include "store/text/LangueFields.inc"
#undef KORV_LANGUE_SHORT
#undef KORV_LANGUE_LONG
};
// Compares the counts only; two entries in swapped order would pass.
static_assert(std::size(kFieldInfo) == kLangueFieldCount);

// Fields in name order, for FindLangueField.
std::array<TLangueField, kLangueFieldCount> SortedByName() {
    std::array<TLangueField, kLangueFieldCount> order;
    for (size_t i = 0; i < kLangueFieldCount; ++i)
        order[i] = static_cast<TLangueField>(i);
    std::sort(order.begin(), order.end(), [](TLangueField a, TLangueField b) {
        return std::string_view(LangueFieldInfo(a).name) < std::string_view(LangueFieldInfo(b).name);
    });
    return order;
}

constexpr TLangueField kFrenchInvoiceCaptions[] = {
    TLangueField::TxtFACTURE,
    TLangueField::TxtTERMEPAYABLESURRECEPTION,
    TLangueField::TxtCLIENT,
    TLangueField::TxtFACTURERA,
    TLangueField::TxtADRESSECONFIDENTIELLE,
    TLangueField::TxtMEME,
    TLangueField::TxtDESCRIPTION,
    TLangueField::TxtPRIX,
    TLangueField::TxtTX,
    TLangueField::TxtINSCRIT,
    TLangueField::TxtTAXE,
    TLangueField::TxtTAXE2,
    TLangueField::TxtSOUS,
    TLangueField::TxtTOTAL,
    TLangueField::TxtNumRoDuClient,
};

struct TLangueCode {
    uint8_t code;
    int codePage;
    bool rightToLeft = false;
};
// The codes have gaps, so they are searched for and never used as an index.
constexpr TLangueCode kLangueCodes[] = {
    {1, 1252}, {2, 1252},  {3, 1252}, {4, 1252},        {5, 1254},  {6, 1253},  {12, 1251}, {13, 1252},       {20, 936},
    {21, 932}, {31, 1252}, {32, 950}, {33, 1256, true}, {34, 1252}, {35, 1252}, {36, 1252}, {37, 1256, true},
};

const TLangueCode* FindCode(uint8_t code) {
    for (const TLangueCode& c : kLangueCodes)
        if (c.code == code)
            return &c;
    return nullptr;
}

// The station's table; every text empty until a language is selected.
TSnapshot<TLangueTable>& Station() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialization.
    static TSnapshot<TLangueTable> table;
    return table;
}

} // namespace

// The caller shares ownership: views taken from the table stay valid while this pointer is held,
// even if another language is installed meanwhile.
std::shared_ptr<const TLangueTable> CurrentLangue() {
    return Station().Get();
}
// Replaces the texts alone. The code page, the date names, the shown code and the switch hook are
// left untouched, unlike in SelectLangue.
void InstallLangue(std::shared_ptr<const TLangueTable> table) {
    Station().Replace(std::move(table));
}

const TLangueFieldInfo& LangueFieldInfo(TLangueField field) {
    return kFieldInfo[static_cast<size_t>(field)];
}

std::optional<TLangueField> FindLangueField(std::string_view name) {
    // Sorted once, on the first lookup; the names are constants, so the order holds for good.
    static const std::array<TLangueField, kLangueFieldCount> order = SortedByName();
    auto it = std::lower_bound(order.begin(), order.end(), name, [](TLangueField f, std::string_view n) {
        return std::string_view(LangueFieldInfo(f).name) < n;
    });
    // lower_bound gives the first name not below the one asked for, which may be a different name,
    // hence the comparison. Case counts.
    if (it == order.end() || LangueFieldInfo(*it).name != name)
        return std::nullopt;
    return *it;
}

// The view points into the table, so it must not outlive the table or a new assignment to that
// field.
std::string_view GetLangueText(const TLangueTable& table, TLangueField field) {
    switch (field) {
#define KORV_LANGUE_SHORT(name, capacity)                                                                              \
    case TLangueField::name:                                                                                           \
        return table.name.view();
#define KORV_LANGUE_LONG(name)                                                                                         \
    case TLangueField::name:                                                                                           \
        return table.name;
#include "store/text/LangueFields.inc"
#undef KORV_LANGUE_SHORT
#undef KORV_LANGUE_LONG
    }
    // Reached only by a value that is no enumerator.
    return {};
}

// The bytes must already be in codePage. It is passed in because SelectLangue fills the table
// before it changes the station's code page.
void PutLangueText(TLangueTable& table, TLangueField field, std::string_view bytes, int codePage) {
    switch (field) {
        // The cut is made here in the text's own code page, so Set has nothing left to cut.
#define KORV_LANGUE_SHORT(name, capacity)                                                                              \
    case TLangueField::name:                                                                                           \
        table.name.Set(bytes.substr(0, CodePageFit(bytes, capacity, codePage)));                                       \
        return;
#define KORV_LANGUE_LONG(name)                                                                                         \
    case TLangueField::name:                                                                                           \
        table.name.assign(bytes);                                                                                      \
        return;
#include "store/text/LangueFields.inc"
#undef KORV_LANGUE_SHORT
#undef KORV_LANGUE_LONG
    }
}

// Encoding comes before the cut because capacities count encoded bytes: an e with an acute accent
// takes two bytes in UTF-8 but one in 1252.
void AssignLangueText(TLangueTable& table, TLangueField field, std::string_view utf8, int codePage) {
    PutLangueText(table, field, EncodeUtf8Lossy(utf8, codePage), codePage);
}

// The parts are joined as raw bytes, so before, after and TxtSet must all be in codePage already.
void ComposeLangueHint(TLangueTable& table, std::string_view before, std::string_view after, int codePage) {
    std::string hint(before);
    hint += table.TxtSet.view();
    hint += after;
    PutLangueText(table, TLangueField::TxtBlank3, hint, codePage);
}

std::span<const TLangueField> FrenchInvoiceCaptions() {
    return kFrenchInvoiceCaptions;
}

bool IsKnownLangueCode(uint8_t code) {
    return FindCode(code) != nullptr;
}

int LangueCodePage(uint8_t code) {
    const TLangueCode* c = FindCode(code);
    // An unknown code gets the code page of English, matching the fallback in SelectLangue.
    return c ? c->codePage : 1252;
}

bool IsRightToLeftLangue(uint8_t code) {
    const TLangueCode* c = FindCode(code);
    return c && c->rightToLeft;
}

namespace {

// 0 is no language code; it means that SelectLangue has not finished yet.
std::atomic<uint8_t> g_shownCode{0};
std::atomic<TLangueSwitchHook> g_switchHook{nullptr};

} // namespace

// An unknown code is changed to English in the caller's variable, but a known code without a pack
// is left there. With 20 and no pack for it, the caller keeps 20 while the English texts are
// filled, in 1252, and 1 is reported as shown.
void SelectLangue(uint8_t& languageCode, std::span<const TLangueFillerEntry> packs) {
    if (!IsKnownLangueCode(languageCode))
        languageCode = kLangueEnglish;
    TLangueFiller filler = nullptr;
    // When several packs carry the same code, the last one wins.
    if (languageCode != kLangueEnglish)
        for (const TLangueFillerEntry& p : packs)
            if (p.code == languageCode)
                filler = p.filler;
    // Works on a copy, so readers of the current table never see a half-filled one.
    auto next = std::make_shared<TLangueTable>(*CurrentLangue());
    TLangueTable& t = *next;
    const int codePage = LangueCodePage(filler ? languageCode : kLangueEnglish);
    // A pack keeps the previous texts in the fields it does not assign; those of another code page
    // would show as garbage in this one, so the English texts (plain ASCII) stand there instead.
    if (!filler || codePage != StationCodePage())
        FillLangueAng(t);
    if (filler)
        filler(t);
    // The filled texts' code page becomes the station's: records, cuts and display follow it.
    InitCodePage(codePage);

    // These arrays are views into the new table, so its name fields must not change until the
    // loops below have copied them.
    const std::array<std::string_view, 7> days = {t.TxtSunday.view(),    t.TxtMonday.view(),   t.TxtTuesday.view(),
                                                  t.TxtWednesday.view(), t.TxtThursday.view(), t.TxtFriday.view(),
                                                  t.TxtSaturday.view()};
    const std::array<std::string_view, 7> abbrev = {t.TxtSun.view(), t.TxtMon.view(), t.TxtTue.view(), t.TxtWed.view(),
                                                    t.TxtThu.view(), t.TxtFri.view(), t.TxtSat.view()};
    const std::array<std::string_view, 12> months = {t.TxtJanuary.view(), t.TxtFebruary.view(), t.TxtMarch.view(),
                                                     t.TxtApril.view(),   t.TxtMay.view(),      t.TxtJune.view(),
                                                     t.TxtJuly.view(),    t.TxtAugust.view(),   t.TxtSeptember.view(),
                                                     t.TxtOctober.view(), t.TxtNovember.view(), t.TxtDecember.view()};
    const std::array<std::string_view, 12> months2 = {
        t.TxtJanuary2.view(),   t.TxtFebruary2.view(), t.TxtMarch2.view(),    t.TxtApril2.view(),
        t.TxtMay2.view(),       t.TxtJune2.view(),     t.TxtJuly2.view(),     t.TxtAugust2.view(),
        t.TxtSeptember2.view(), t.TxtOctober2.view(),  t.TxtNovember2.view(), t.TxtDecember2.view()};
    auto cut = [codePage](std::string_view s, size_t capacity) {
        return std::string(s.substr(0, CodePageFit(s, capacity, codePage)));
    };
    auto names = std::make_shared<TDateNames>();
    for (size_t i = 0; i < 7; ++i) {
        // The limits are bytes. In a one-byte code page a nine-letter name keeps eight letters as
        // a day but stays whole as a month.
        names->days[i] = cut(days[i], 8);
        t.dayAbbrev[i] = cut(abbrev[i], 3);
    }
    for (size_t i = 0; i < 12; ++i) {
        names->months[i] = cut(months[i], 9);
        t.monthNames2[i] = cut(months2[i], 9);
    }
    InstallDateNames(std::move(names));
    // From here on readers share the table, so it must not be written through t any more.
    Station().Replace(std::move(next));
    const uint8_t shown = filler ? languageCode : kLangueEnglish;
    g_shownCode.store(shown);
    // Called last, so the hook already finds the new texts through CurrentLangue. The pointer is
    // loaded once, so a change made meanwhile cannot turn it null between the test and the call.
    if (const TLangueSwitchHook hook = g_switchHook.load())
        hook(shown);
}

uint8_t ShownLangueCode() {
    return g_shownCode.load();
}

// Null removes the hook. Setting one does not call it for the language already shown.
void SetLangueSwitchHook(TLangueSwitchHook hook) {
    g_switchHook.store(hook);
}

void LoadLangueAng() {
    // SelectLangue takes its code by reference, so it needs a variable.
    uint8_t code = kLangueEnglish;
    SelectLangue(code);
}

} // namespace korv
