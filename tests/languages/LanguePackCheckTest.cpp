// langpack, the build's check of the language packs, run as the build runs it: the packs of the
// tree pass; a breach of each rule planted in the German pack (or in its rules) stops it with a line
// that names the pack, the field and the rule, and nothing is written.
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korv::test {
namespace {

const std::string kPacksDir = KORV_PACKS_DIR;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> TreePackSources() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(kPacksDir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("Langue", 0) == 0 && e.path().extension() == ".txt")
            out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// `content` with the line that assigns `field` replaced by `line` (removed when empty).
std::string ReplaceFieldLine(const std::string& content, const std::string& field, const std::string& line) {
    std::istringstream in(content);
    std::string out, l;
    bool found = false;
    while (std::getline(in, l)) {
        if (l.rfind(field + " ", 0) == 0) {
            found = true;
            if (!line.empty())
                out += line + "\n";
            continue;
        }
        out += l + "\n";
    }
    EXPECT_TRUE(found) << field;
    return out;
}

class Langpack : public ::testing::Test {
protected:
    void SetUp() override { dir_ = MakeTempDir("langpack"); }
    void TearDown() override { RemoveTree(dir_); }

    RunResult Run(const std::string& rules, const std::vector<std::string>& sources, const std::string& out) {
        std::vector<std::string> args = {"--rules", rules, "--out", out};
        args.insert(args.end(), sources.begin(), sources.end());
        return RunProgram(ToolPath("langpack"), args);
    }

    std::string dir_;
};

TEST_F(Langpack, TreePacksPassAndAreWrittenByCode) {
    const std::string out = dir_ + "/packs.cpp";
    RunResult r = Run(kPacksDir + "/PackRules.txt", TreePackSources(), out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string cpp = ReadFile(out);
    // One table per pack, in the order of the language codes.
    size_t last = 0;
    for (const char* unit : {"LangueFra", "LanguePor", "LangueEsp", "LangueTur", "LangueGrec", "LangueRus", "LangueGer",
                             "LangueChn", "LangueJap", "LangueUK", "LangueChn_tra", "LangueAra", "LangueIta",
                             "LangueIta_rask", "LangueSwe", "LangueFar"}) {
        const size_t at = cpp.find(std::string(".unit = \"") + unit + "\"");
        ASSERT_NE(at, std::string::npos) << unit;
        EXPECT_GT(at, last) << unit;
        last = at;
    }
    // The texts are stored in the code page: "Février" is F, 0xE9, vrier in Windows-1252; "Май" is
    // 0xCC 0xE0 0xE9 in Windows-1251; the Farsi "Pکد" is P, 0x98, 0xCF in Windows-1256.
    EXPECT_NE(cpp.find("{TxtFebruary, {\"F\\351vrier\", 7}}"), std::string::npos);
    EXPECT_NE(cpp.find("{TxtMay, {\"\\314\\340\\351\", 3}}"), std::string::npos);
    EXPECT_NE(cpp.find("{TxtCodeP, {\"P\\230\\317\", 3}}"), std::string::npos);
}

// The login folds the typed password and the keyword alike: a keyword letter that a folding turns
// into another letter stops the build, whether the code page's (accents, hamza seats) or the older
// data's DOS one (bytes 128..165, where Windows-1256 has the Persian letters).
TEST_F(Langpack, KeywordsKeepToLettersTheFoldingLeaves) {
    const struct {
        const char* unit;
        const char* keyword;
        const char* expected; // nullptr: the pack passes
    } cases[] = {
        {"LangueGer", "Wechsel", nullptr},
        {"LangueGer", "Wechsél",
         "LangueGer: TxtSet: keyword-fold: is \"Wechsél\": the login's folding turns its \"é\""},
        {"LangueGer", "WechŠel", "LangueGer: TxtSet: keyword-fold:"},
        {"LangueTur", "PAROLA", nullptr},
        {"LangueTur", "parola", nullptr},
        {"LangueTur", "DEĞİŞT", "LangueTur: TxtSet: keyword-fold:"},
        {"LangueGrec", "κωδικος", nullptr}, // small letters fold to the capitals only
        {"LangueGrec", "ΚΩΔΙΚΌΣ",
         "LangueGrec: TxtSet: keyword-fold: is \"ΚΩΔΙΚΌΣ\": the login's folding turns its \"Ό\""},
        {"LangueRus", "изменение", nullptr},
        {"LangueRus", "ИЗМЕНЕНИЙ", "LangueRus: TxtSet: keyword-fold:"},
        {"LangueAra", "أخبار", "LangueAra: TxtSet: keyword-fold:"},
        {"LangueFar", "تکرار", "LangueFar: TxtSet: keyword-fold: is \"تکرار\": the login's folding turns its \"ک\""},
        {"LangueFar", "تكرار", nullptr}, // the Arabic kaf lies outside the DOS bytes
    };
    const std::string rules = kPacksDir + "/PackRules.txt";
    for (const auto& c : cases) {
        const std::string path = dir_ + "/" + c.unit + ".txt";
        WriteFile(path, ReplaceFieldLine(ReadFile(kPacksDir + "/" + c.unit + ".txt"), "TxtSet",
                                         std::string("TxtSet \"") + c.keyword + "\""));
        RunResult r = Run(rules, {path}, dir_ + "/packs.cpp");
        if (!c.expected) {
            EXPECT_EQ(r.exitCode, 0) << c.keyword << "\n" << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << c.keyword;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.keyword << "\n" << r.err;
    }
}

TEST_F(Langpack, PlantedBreachesStopTheBuild) {
    const std::string germanPath = kPacksDir + "/LangueGer.txt";
    const std::string german = ReadFile(germanPath);
    const std::string rules = ReadFile(kPacksDir + "/PackRules.txt");
    const std::string germanRules = "code 13\n    codepage 1252\n    texts 844\n";
    ASSERT_NE(rules.find(germanRules), std::string::npos);

    struct Case {
        const char* field; // its line is replaced by `line`; nullptr: `line` is appended; "": put first
        const char* line;
        const char* rulesTo;  // the German rules' code, code page and count lines become this
        const char* expected; // in the report; nullptr: the pack passes
    } cases[] = {
        // Which fields.
        {nullptr, "TxtNoSuchField \"x\"", nullptr, "LangueGer: TxtNoSuchField: unknown-field:"},
        {nullptr, "TxtExit \"Beenden\"", nullptr, "LangueGer: TxtExit: repeated: already given at line"},
        {"TxtExit", "", nullptr, "LangueGer: TxtExit: not-assigned:"},
        {nullptr, "TxtBaudRate \"Baudrate \"", nullptr, "LangueGer: TxtBaudRate: left:"},
        {nullptr, "", "code 13\n    codepage 1252\n    texts 845\n", "LangueGer: count:"},
        {nullptr, "", "code 13\n    codepage 1252\n    texts 844\n    leaves TxtExit\n", "LangueGer: TxtExit: left:"},
        {"", "base LangueNone", nullptr, "LangueGer: base: no pack LangueNone"},
        {"TxtExit", "TxtExit \"Beenden", nullptr, "LangueGer.txt:"},
        // Bytes in the code page, within the capacity.
        {"TxtExit", "TxtExit \"Выход\"", nullptr, "LangueGer: TxtExit: encoding: does not encode in code page 1252"},
        {"TxtTraffic", "TxtTraffic \"Alarmverkehr im Netz\"", nullptr, nullptr}, // 20 bytes, capacity 20
        {"TxtTraffic", "TxtTraffic \"Überwachungsverkehr1\"", nullptr, nullptr}, // Ü is one byte
        {"TxtTraffic", "TxtTraffic \"Alarmverkehr im Netz!\"", nullptr,
         "LangueGer: TxtTraffic: capacity: holds 21 bytes, capacity 20"},
        // What no text holds.
        {"TxtExit", "TxtExit \"Ende\\nJetzt\"", nullptr, "LangueGer: TxtExit: line-break:"},
        {"TxtExit", "TxtExit \"Ende\\rJetzt\"", nullptr, "LangueGer: TxtExit: line-break:"},
        {"TxtExit", "TxtExit \"Ende\\r\\nJetzt\"", nullptr, nullptr},
        {"TxtExit", "TxtExit \"&Beenden\"", nullptr, "LangueGer: TxtExit: ampersand:"},
        {"TxtExit", "TxtExit \"@Beenden\"", nullptr, "LangueGer: TxtExit: at-sign:"},
        {"TxtExit", "TxtExit \"Beenden %s\"", nullptr, "LangueGer: TxtExit: placeholder:"},
        {"TxtExit", "TxtExit \"Beenden %1\"", nullptr, "LangueGer: TxtExit: placeholder:"},
        {"TxtTax", "TxtTax \"% Steuer 1\"", nullptr, nullptr}, // a plain percent sign
        {"TxtSave", "TxtSave \"Speichern %\"", nullptr, "LangueGer: TxtSave: save-pattern:"},
        {"TxtExit", "TxtExit \"\"", nullptr, "LangueGer: TxtExit: empty:"},
        {nullptr, "", "code 13\n    codepage 1252\n    texts 844\n    empties TxtExit\n",
         "LangueGer: TxtExit: emptied:"},
        // Blanks that join a text to another stay at their end.
        {"TxtHasLoggedInOn", "TxtHasLoggedInOn \"hat sich an einem anderen Computer angemeldet.\"", nullptr,
         "LangueGer: TxtHasLoggedInOn: joining-blank: must begin with a blank"},
        {"TxtNo", "TxtNo \"Nein\"", nullptr, "LangueGer: TxtNo: joining-blank: must end with a blank"},
        // Report labels line their colons up; the week heading steps by 7 bytes.
        {"TxtSecurity4", "TxtSecurity4 \"Sicherheit : \"", nullptr, "LangueGer: TxtSecurity4: label-colons: its colon"},
        {"TxtSecurity4", "TxtSecurity4 \"Sicherheit\"", nullptr, "LangueGer: TxtSecurity4: label-colons: a report"},
        {"TxtSunMonTueWed", "TxtSunMonTueWed \"So     Mo    Di     Mi     Do     Fr     Sa     Aktiv\"", nullptr,
         "LangueGer: TxtSunMonTueWed: week-heading: day 3"},
        {"TxtSunMonTueWed", "TxtSunMonTueWed \"So     Mo     Di     Mi     Do     Fr     Sa\"", nullptr,
         "LangueGer: TxtSunMonTueWed: week-heading: the seventh day"},
        // Texts the program compares or builds.
        {"TxtTestP", "TxtTestP \"Code P\"", nullptr, "LangueGer: TxtCodeP: row-prefix:"},
        {"TxtTestP", "TxtTestP \"Code P2\"", nullptr, "LangueGer: TxtCodeP: row-prefix:"},
        {"TxtSet", "TxtSet \"Wechseln\"", nullptr,
         "LangueGer: TxtSet: keyword: is \"Wechseln\"; this pack's keyword is 7 Latin letters"},
        {"TxtSet", "TxtSet \"Wechsl1\"", nullptr, "LangueGer: TxtSet: keyword:"},
        {"TxtBlank3", "TxtBlank3 \"Tippe '\" TxtSet \"'  eingeben um das Passwort zu ändern\"", nullptr,
         "LangueGer: TxtBlank3: hint: the text before the keyword is \"Tippe '\", not \"'\""},
        {"TxtBlank3", "TxtBlank3 \"'Wechsel'  eingeben\"", nullptr, "LangueGer: TxtBlank3: hint: only the hint"},
        {"TxtExit", "TxtExit \"Ende \" TxtSet", nullptr, "LangueGer: TxtExit: hint: only the hint"},
        // The fixed texts, byte for byte.
        {"TxtMarch", "TxtMarch \"Maerz\"", nullptr, "LangueGer: TxtMarch: fixed-text: is \"Maerz\", must be \"März\""},
        {"TxtMarch2", "TxtMarch2 \"Marz\"", nullptr, "LangueGer: TxtMarch2: fixed-text:"},
        {"TxtCodeP", "TxtCodeP \"Kode P\"", nullptr, "LangueGer: TxtCodeP: fixed-text:"},
    };
    for (const Case& c : cases) {
        std::string pack = german;
        if (c.field && *c.field)
            pack = ReplaceFieldLine(german, c.field, c.line);
        else if (c.field)
            pack = std::string(c.line) + "\n" + german;
        else if (*c.line)
            pack = german + c.line + "\n";
        std::string r = rules;
        if (c.rulesTo)
            r.replace(r.find(germanRules), germanRules.size(), c.rulesTo);
        WriteFile(dir_ + "/LangueGer.txt", pack);
        WriteFile(dir_ + "/PackRules.txt", r);
        const std::string out = dir_ + "/packs.cpp";
        std::filesystem::remove(out);

        RunResult result = Run(dir_ + "/PackRules.txt", {dir_ + "/LangueGer.txt"}, out);
        if (!c.expected) {
            EXPECT_EQ(result.exitCode, 0) << c.line << "\n" << result.err;
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << c.line;
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << c.line << "\n" << result.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.line;
        // Every line of the report is about the German pack or its rules.
        std::istringstream lines(result.err);
        for (std::string l; std::getline(lines, l);) {
            if (l.rfind("langpack:", 0) != 0) {
                EXPECT_NE(l.find("LangueGer"), std::string::npos) << l;
            }
        }
    }
}

// A pack in a double-byte code page: the English texts with Chinese ones put over them. Texts are
// encoded into GBK bytes and a listed cut keeps whole characters.
TEST_F(Langpack, DoubleBytePackIsEncodedAndCutAtWholeCharacters) {
    std::string rules = ReadFile(kPacksDir + "/PackRules.txt");
    const size_t from = rules.find("pack LangueChn\n");
    const size_t to = rules.find("pack LangueJap\n");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    rules.replace(
        from, to - from,
        "pack LangueChn\n"
        "    code 20\n    codepage 936\n    texts 896\n"
        "    gives page-waits\n    gives shared-saves\n    gives typed-text\n    gives page-texts\n"
        "    cuts TxtSun\n"
        "    keyword han 2 bytes 4\n"
        "    hint \"输入 '\" \"'  可更改口令\"\n"
        "    code-row \"编码 P\"\n    test-row \"测试 P\"\n"
        "    days \"周日\" \"周一\" \"周二\" \"周三\" \"周四\" \"周五\" \"周六\"\n"
        "    short-days \"日日\" \"一\" \"二\" \"三\" \"四\" \"五\" \"六\"\n"
        "    months \"一月\" \"二月\" \"三月\" \"四月\" \"五月\" \"六月\" \"七月\" \"八月\" \"九月\" \"十月\"\n"
        "        \"十一月\" \"十二月\"\n\n");
    std::string pack = "base LangueAng\n"
                       "TxtSet \"口令\"\n"
                       "TxtBlank3 \"输入 '\" TxtSet \"'  可更改口令\"\n"
                       "TxtCodeP \"编码 P\"\nTxtTestP \"测试 P\"\n"
                       "TxtSun \"日日日\"\n"                        // 6 bytes: cut to 4, since 5 would split the third
                       "TxtTraffic \"通信流量通信流量通信流量\"\n"; // 24 bytes, capacity 20
    const char* days[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    const char* dayFields[] = {"TxtSunday",   "TxtMonday", "TxtTuesday", "TxtWednesday",
                               "TxtThursday", "TxtFriday", "TxtSaturday"};
    const char* shortFields[] = {"TxtMon", "TxtTue", "TxtWed", "TxtThu", "TxtFri", "TxtSat"};
    const char* shortDays[] = {"一", "二", "三", "四", "五", "六"};
    const char* monthFields[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
    const char* months[] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                            "七月", "八月", "九月", "十月", "十一月", "十二月"};
    for (int i = 0; i < 7; ++i)
        pack += std::string(dayFields[i]) + " \"" + days[i] + "\"\n";
    for (int i = 0; i < 6; ++i)
        pack += std::string(shortFields[i]) + " \"" + shortDays[i] + "\"\n";
    for (int i = 0; i < 12; ++i)
        pack += std::string("Txt") + monthFields[i] + " \"" + months[i] + "\"\nTxt" + monthFields[i] + "2 \"" +
                months[i] + "\"\n";
    WriteFile(dir_ + "/PackRules.txt", rules);
    WriteFile(dir_ + "/LangueChn.txt", pack);
    const std::string out = dir_ + "/packs.cpp";

    RunResult r = Run(dir_ + "/PackRules.txt", {dir_ + "/LangueChn.txt"}, out);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("LangueChn: TxtTraffic: capacity: holds 24 bytes, capacity 20"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("TxtSun:"), std::string::npos) << r.err; // a listed cut

    WriteFile(dir_ + "/LangueChn.txt", ReplaceFieldLine(pack, "TxtTraffic", "TxtTraffic \"通信流量\""));
    r = Run(dir_ + "/PackRules.txt", {dir_ + "/LangueChn.txt"}, out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string cpp = ReadFile(out);
    // 日 is C8 D5 in GBK; the cut keeps two of the three.
    EXPECT_NE(cpp.find("{TxtSun, {\"\\310\\325\\310\\325\", 4}}"), std::string::npos);
    // 口令 is BF DA C1 EE, joined into the hint between its texts.
    EXPECT_NE(cpp.find("{TxtSet, {\"\\277\\332\\301\\356\", 4}}"), std::string::npos);
    EXPECT_NE(cpp.find(".code = 20, .codePage = 936"), std::string::npos);
}

// The Japanese pack of the tree with a breach planted: capacities count bytes (a character mostly
// takes two), every text reads back from Shift JIS as it was written, and a cut keeps whole
// characters where a half-width kana (one byte in 932) comes first.
TEST_F(Langpack, ShiftJisTextsCountBytesAndReadBackAsWritten) {
    const std::string japanese = ReadFile(kPacksDir + "/LangueJap.txt");
    std::string rules = ReadFile(kPacksDir + "/PackRules.txt");
    const std::string japaneseRules = "    texts 826\n";
    ASSERT_NE(rules.find(japaneseRules), std::string::npos);
    struct Case {
        const char* field;
        const char* line;
        const char* cuts;     // added to the Japanese rules
        const char* expected; // nullptr: the pack passes
    } cases[] = {
        {"TxtTraffic", "TxtTraffic \"通信状況の表示です\"", nullptr, nullptr}, // 18 bytes, capacity 20
        {"TxtTraffic", "TxtTraffic \"受信機との通信状況表示\"", nullptr,
         "LangueJap: TxtTraffic: capacity: holds 22 bytes, capacity 20"},
        {"TxtTraffic", "TxtTraffic \"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄ\"", nullptr, nullptr}, // 20 one-byte kana
        {"TxtTraffic", "TxtTraffic \"简体\"", nullptr,
         "LangueJap: TxtTraffic: encoding: does not encode in code page 932"},
        // The wave dash and the minus sign are stored as the full-width tilde and hyphen-minus.
        {"TxtIfJPGCompressionBest", "TxtIfJPGCompressionBest \"JPG の圧縮率 (0 〜 100)\"", nullptr,
         "LangueJap: TxtIfJPGCompressionBest: round-trip: reads back from code page 932 as \"JPG の圧縮率 (0 ～ "
         "100)\""},
        {"TxtTax", "TxtTax \"% 税 1 − 2\"", nullptr, "LangueJap: TxtTax: round-trip:"},
        {"TxtIfJPGCompressionBest", "TxtIfJPGCompressionBest \"JPG の圧縮率 (0 ～ 100)\"", nullptr, nullptr},
        // 5 bytes: "ｱ" and two characters; a cut at 5 keeps "ｱ日月" whole, one at 4 would not.
        {"TxtSun", "TxtSun \"ｱ日月火\"", "    cuts TxtSun\n", "LangueJap: TxtSun: fixed-text:"},
        {"TxtSun", "TxtSun \"日月火\"", "    cuts TxtSun\n", "is \"日月\", must be \"日\""},
    };
    for (const Case& c : cases) {
        std::string r = rules;
        if (c.cuts)
            r.replace(r.find(japaneseRules), japaneseRules.size(), japaneseRules + c.cuts);
        WriteFile(dir_ + "/PackRules.txt", r);
        WriteFile(dir_ + "/LangueJap.txt", ReplaceFieldLine(japanese, c.field, c.line));
        const std::string out = dir_ + "/packs.cpp";
        std::filesystem::remove(out);
        RunResult result = Run(dir_ + "/PackRules.txt", {dir_ + "/LangueJap.txt"}, out);
        if (!c.expected) {
            EXPECT_EQ(result.exitCode, 0) << c.line << "\n" << result.err;
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << c.line;
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << c.line << "\n" << result.err;
    }
}

TEST_F(Langpack, RefusesBadUsageAndPacksWithoutRules) {
    EXPECT_EQ(RunProgram(ToolPath("langpack"), {}).exitCode, 2);
    EXPECT_EQ(RunProgram(ToolPath("langpack"), {"--bogus"}).exitCode, 2);
    WriteFile(dir_ + "/LangueXyz.txt", "TxtExit \"x\"\n");
    RunResult r = Run(kPacksDir + "/PackRules.txt", {dir_ + "/LangueXyz.txt"}, dir_ + "/out.cpp");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("LangueXyz: rules: no entry for this pack"), std::string::npos) << r.err;
}

} // namespace
} // namespace korv::test
