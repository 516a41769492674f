// The check that every pack passes before it ships, and that it catches seeded faults.
#include "languages/LanguePacks.h"
#include "languages/LangueUK.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korv {
namespace {

using enum TLangueField;

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

TEST(LanguePackCheck, RealPacksAndTheEnglishTextsPass) {
    EXPECT_EQ(Join(CheckLanguePack(LangueAngPack())), "");
    for (const TLanguePack* pack : LanguePacks())
        EXPECT_EQ(Join(CheckLanguePack(*pack)), "") << pack->unit;
}

TEST(LanguePackCheck, BritishPackIsInstalledUnderItsCode) {
    auto packs = LanguePacks();
    auto it = std::find_if(packs.begin(), packs.end(), [](const TLanguePack* p) { return p->code == 31; });
    ASSERT_NE(it, packs.end());
    EXPECT_EQ(*it, &kLangueUK);
    EXPECT_EQ(kLangueUK.codePage, 1252);
}

// The British pack with one more text at its end (which stands over the earlier one).
struct Seeded {
    std::vector<TLangueText> texts;
    TLanguePack pack;
    explicit Seeded(TLangueText extra, std::vector<TLangueField> cuts = {}) : cuts_(std::move(cuts)) {
        texts.assign(kLangueUK.texts.begin(), kLangueUK.texts.end());
        texts.push_back(extra);
        pack = kLangueUK;
        pack.texts = texts;
        pack.cuts = cuts_;
    }

private:
    std::vector<TLangueField> cuts_;
};

TEST(LanguePackCheck, SeededTextFaults) {
    struct Case {
        TLangueText text;
        bool cutListed;
        const char* fault; // expected in the report; nullptr: passes
    } cases[] = {
        {{TxtTraffic, "12345678901234567890"}, false, nullptr}, // capacity 20 exactly
        {{TxtTraffic, "123456789012345678901"}, false, "TxtTraffic holds 21 bytes, capacity 20"},
        {{TxtTraffic, "123456789012345678901"}, true, nullptr}, // a listed cut
        {{TxtTraffic, "1234567890123456789é"}, false, nullptr}, // é is one byte in 1252
        {{TxtTraffic, "Ж"}, false, "TxtTraffic does not convert into code page 1252"},
        {{TxtExit, "&Exit"}, false, "TxtExit holds \"&\""},
        {{TxtExit, "@Exit"}, false, "TxtExit begins with \"@\""},
        {{TxtExit, "Exit %s"}, false, "TxtExit holds a format placeholder"},
        {{TxtExit, "Exit %1"}, false, "TxtExit holds a format placeholder"},
        {{TxtTax, "% Tax 1"}, false, nullptr}, // a plain percent sign
        {{TxtBackup, "Back\nup"}, false, "TxtBackup holds a lone CR or LF"},
        {{TxtBackup, "Back\r\nup"}, false, nullptr},
        {{TxtSave, "Save 100%"}, false, "TxtSave holds \"%\""},
        {{TxtCodeP, "Test P2"}, false, "TxtCodeP and TxtTestP must differ and neither may hold the other"},
        {{TxtSunMonTueWed, "Sun   Mon    Tue    Wed    Thu    Fri    Sat   Active"},
         false,
         "TxtSunMonTueWed does not start a day every 7 bytes"},
        {{TxtSet, "A-much-longer-keyword-than-anyone-would-type"}, false, "the hint TxtBlank3 holds 75 bytes"},
    };
    for (const Case& c : cases) {
        Seeded s(c.text, c.cutListed ? std::vector<TLangueField>{c.text.field} : std::vector<TLangueField>{});
        std::string report = Join(CheckLanguePack(s.pack));
        if (c.fault)
            EXPECT_NE(report.find(std::string("LangueUK: ") + c.fault), std::string::npos) << c.text.utf8 << "\n"
                                                                                           << report;
        else
            EXPECT_EQ(report, "") << c.text.utf8;
    }
}

TEST(LanguePackCheck, SeededFieldSetFaults) {
    // A field left out.
    std::vector<TLangueText> texts;
    for (const TLangueText& t : kLangueUK.texts)
        if (t.field != TxtExit)
            texts.push_back(t);
    TLanguePack pack = kLangueUK;
    pack.texts = texts;
    EXPECT_EQ(Join(CheckLanguePack(pack)), "LangueUK: TxtExit is not assigned\n");

    // Left out on purpose: listed, so it passes; listed but assigned all the same: a fault.
    const TLangueField left[] = {TxtExit};
    pack.leftAlone = left;
    EXPECT_EQ(Join(CheckLanguePack(pack)), "");
    pack.texts = kLangueUK.texts;
    EXPECT_EQ(Join(CheckLanguePack(pack)), "LangueUK: TxtExit is assigned but should be left\n");

    // One French invoice caption without the fourteen others.
    Seeded one({TxtFACTURE, "INVOICE"});
    std::string report = Join(CheckLanguePack(one.pack));
    EXPECT_NE(report.find("TxtTOTAL is not assigned"), std::string::npos) << report;
    EXPECT_EQ(report.find("TxtFACTURE is"), std::string::npos) << report;
}

} // namespace
} // namespace korv
