// Each built pack as the table of language packs gives it: the fields it assigns (so its count),
// the fields it empties, its fixed texts byte for byte, its keyword and hint; the switch runs one
// pack alone over whatever the table held.
#include "languages/LanguePacks.h"
#include "store/base/CodePage.h"
#include "store/base/DateTime.h"
#include "store/base/TextHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace korv {
namespace {

using enum TLangueField;

const std::vector<std::string> kInvoiceCaptions = {"TxtFACTURE",
                                                   "TxtTERMEPAYABLESURRECEPTION",
                                                   "TxtCLIENT",
                                                   "TxtFACTURERA",
                                                   "TxtADRESSECONFIDENTIELLE",
                                                   "TxtMEME",
                                                   "TxtDESCRIPTION",
                                                   "TxtPRIX",
                                                   "TxtTX",
                                                   "TxtINSCRIT",
                                                   "TxtTAXE",
                                                   "TxtTAXE2",
                                                   "TxtSOUS",
                                                   "TxtTOTAL",
                                                   "TxtNumRoDuClient"};
const std::vector<std::string> kSetupSix = {"TxtOn",      "TxtTheSelectedDriveEither2", "TxtCancelInstallationProcess",
                                            "TxtAlready", "TxtExistsOnTheSelected",     "TxtAbortToCancelInstallation"};
// The fifteen backup and restore texts that close the table: the first six, then the last nine.
const std::vector<std::string> kBackupRestoreFirstSix = {
    "TxtBackupErrorBackupDisk",    "TxtBackupFinished",  "TxtFull",
    "TxtBackupCanceledByOperator", "TxtAutomaticBackup", "TxtBackupOptions"};
const std::vector<std::string> kBackupRestoreLastNine = {
    "TxtFullBackup",      "TxtFileTypeOptionMust",   "TxtFileTypeOption",
    "TxtDataFilesOnlyNo", "TxtDataFilesPlusCurrent", "TxtDataFilesPlusAll",
    "TxtSelectTheMonth",  "TxtStartDateIsNot",       "TxtEndDateIsNot"};

// The page-waits, shared-saves, typed-text and page-texts texts: only the French and British packs translate them;
// every other pack carries their English texts, so a switch never leaves the previous language's there.
const std::vector<std::string> kEnglishElsewhere = {"TxtWaitForFile",
                                                    "TxtWaitInUse",
                                                    "TxtWaitForKey",
                                                    "TxtWaitTableFull",
                                                    "TxtWaitOf",
                                                    "TxtWaitHeldBy",
                                                    "TxtWaitOperator",
                                                    "TxtWaitForReindex",
                                                    "TxtWaitFor",
                                                    "TxtWorkInProgress",
                                                    "TxtWorkIsDone",
                                                    "TxtWorkCancelled",
                                                    "TxtWorkCancelledKept",
                                                    "TxtWorkCancelling",
                                                    "TxtWorkStillRunning",
                                                    "TxtChangedMeanwhile",
                                                    "TxtAccountsBelongToGroup",
                                                    "TxtTakeGroupOutAndDelete",
                                                    "TxtGroupWord",
                                                    "TxtDeletedAtAnotherStation",
                                                    "TxtGroupListFull",
                                                    "TxtGroupKeptUnread",
                                                    "TxtInstallerWord",
                                                    "TxtInstallerHasNoGroup",
                                                    "TxtFtpAddress",
                                                    "TxtFtpUser",
                                                    "TxtFtpPassword",
                                                    "TxtFtpPort",
                                                    "TxtFtpRemoteFolder",
                                                    "TxtFtpPasswordTooLong",
                                                    "TxtSwitchedOn",
                                                    "TxtSwitchedOff",
                                                    "TxtYearStep",
                                                    "TxtMonthStep",
                                                    "TxtDayStep",
                                                    "TxtAccountNotSaved",
                                                    "TxtNotPutInDeletedGroup",
                                                    "TxtNoGroupSelected",
                                                    "TxtNoCitySelected",
                                                    "TxtNoInstallerSelected",
                                                    "TxtGroupNotSaved",
                                                    "TxtGroupNotDeleted",
                                                    "TxtCityNotSaved",
                                                    "TxtInstallerNotSaved",
                                                    "TxtGroupListNotPrinted",
                                                    "TxtBackupFolderNotHere",
                                                    "TxtRemoveItFromThe",
                                                    "TxtBoxQuestion",
                                                    "TxtStaysInTheBox"};
bool TranslatesEnglishElsewhere(uint8_t code) {
    return code == 2 || code == 31;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// What the Japanese pack leaves; the simplified Chinese pack leaves TxtSimplifiedChinese as well.
const std::vector<std::string> kJapaneseLeaves =
    Joined(Joined({"TxtServer", "TxtReportMessage", "TxtEventMessage", "TxtWithMessage", "TxtCtrlDown", "TxtBaudRate"},
                  kBackupRestoreFirstSix),
           kBackupRestoreLastNine);

// A pack's row of the table: its count of assigned fields (TxtFinish and TxtAbort left out), the
// fields it leaves as they were and those it assigns the empty text.
struct PackRow {
    uint8_t code;
    int codePage;
    int count;
    std::vector<std::string> leaves;
    std::vector<std::string> empties;
};
const PackRow kRows[] = {
    {2, 1252, 909, {"TxtYourAttemptToAccess", "TxtBaudRate"}, {}},
    {3, 1252, 841, kSetupSix, {}},
    {4, 1252, 845, {"TxtCtrlDown", "TxtBaudRate"}, {"TxtOn"}},
    {5, 1254, 841, kSetupSix, {}},
    {6, 1253, 845, {"TxtCtrlDown", "TxtBaudRate"}, {"TxtOn"}},
    {12, 1251, 844, {"TxtNotInUse", "TxtReindex", "TxtReindexEvents"}, {"TxtOn", "TxtClickCancelToQuit", "TxtAlready"}},
    {13, 1252, 844, {"TxtSummaryOfAllPayments", "TxtCtrlDown", "TxtBaudRate"}, {}},
    {20, 936, 825, Joined(kJapaneseLeaves, {"TxtSimplifiedChinese"}), {"TxtItemsYouWantTo"}},
    {21, 932, 826, kJapaneseLeaves, {}},
    {31, 1252, 896, {}, {}},
    {32, 950, 845, {"TxtStartDateIsNot", "TxtEndDateIsNot"}, {}},
    {33,
     1256,
     844,
     {"TxtEventsOfAccountsSummary", "TxtEventsOfAccountsDetailed", "TxtEventWithoutPriority"},
     {"TxtRaise2"}},
    {34, 1252, 838, kBackupRestoreLastNine, {}},
    {35, 1252, 847, {}, {"TxtProgram"}},
    {36, 1252, 847, {}, {"TxtProgram"}},
    {37, 1256, 847, {}, {}},
};
// The field list holds one field fewer than the table's counts allow for (912 fields: a full pack
// assigns 895 besides TxtFinish, TxtAbort and the invoice captions, where the table says 896).
constexpr int kCountsAboveTheFieldList = 1;

TLangueField Field(const std::string& name) {
    std::optional<TLangueField> f = FindLangueField(name);
    EXPECT_TRUE(f) << name;
    return f.value_or(TxtExit);
}
std::string Name(TLangueField f) {
    return LangueFieldInfo(f).name;
}
bool IsPlainAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class BuiltPacks : public ::testing::Test {
protected:
    void SetUp() override { InstallLangue(std::make_shared<TLangueTable>()); }
    void TearDown() override {
        InstallLangue(std::make_shared<TLangueTable>());
        InitCodePage(kDefaultCodePage);
    }
    static void Select(uint8_t code) {
        uint8_t c = code;
        SelectLangue(c, LangueFillers());
        EXPECT_EQ(c, code);
    }
    static std::string Text(TLangueField f) { return std::string(GetLangueText(*CurrentLangue(), f)); }
};

TEST_F(BuiltPacks, EachPackIsBuiltUnderItsCodeAndCodePage) {
    std::vector<int> codes;
    for (const TLanguePack& p : LanguePacks())
        codes.push_back(p.code);
    EXPECT_EQ(codes, (std::vector<int>{2, 3, 4, 5, 6, 12, 13, 20, 21, 31, 32, 33, 34, 35, 36, 37}));
    for (const PackRow& row : kRows) {
        const TLanguePack* pack = FindLanguePack(row.code);
        ASSERT_NE(pack, nullptr) << int(row.code);
        EXPECT_EQ(pack->codePage, row.codePage) << pack->unit;
        EXPECT_EQ(LangueCodePage(row.code), row.codePage) << pack->unit;
    }
    EXPECT_EQ(FindLanguePack(1), nullptr); // English lives in the text table itself
}

// Over a table whose every field holds a sentinel (on a station of code page 1252), a pack changes
// exactly its fields: no English fill runs first, and every field it leaves keeps the sentinel. A
// pack of another code page finds the English texts in the fields it leaves: bytes of the old code
// page would be garbage in its own.
TEST_F(BuiltPacks, SwitchRunsThePackAloneAndChangesExactlyItsFields) {
    const std::string sentinel = "~~~~~";
    TLangueTable english;
    FillLangueAng(english);
    for (const PackRow& row : kRows) {
        auto marked = std::make_shared<TLangueTable>();
        for (size_t i = 0; i < kLangueFieldCount; ++i)
            PutLangueText(*marked, static_cast<TLangueField>(i), sentinel, 1252);
        InstallLangue(marked);
        InitCodePage(1252);
        uint8_t code = row.code;
        SelectLangue(code, LangueFillers());
        ASSERT_EQ(code, row.code);
        const bool samePage = row.codePage == 1252;

        std::set<std::string> expected;
        for (size_t i = 0; i < kLangueFieldCount; ++i)
            expected.insert(Name(static_cast<TLangueField>(i)));
        // The French invoice captions are no pack's but the French one's, and no English text fills them.
        if (row.code != 2)
            for (const std::string& f : kInvoiceCaptions)
                expected.erase(f);
        const std::set<std::string> left(row.leaves.begin(), row.leaves.end());
        if (samePage)
            for (const std::string& f : left)
                expected.erase(f);
        std::set<std::string> changed;
        for (size_t i = 0; i < kLangueFieldCount; ++i) {
            const auto f = static_cast<TLangueField>(i);
            if (Text(f) != sentinel)
                changed.insert(Name(f));
        }
        EXPECT_EQ(changed, expected) << int(row.code);
        // A pack that does not translate them shows the English texts there, whatever the table held.
        const bool standsInEnglish = !TranslatesEnglishElsewhere(row.code);
        if (standsInEnglish) {
            for (const std::string& f : kEnglishElsewhere)
                EXPECT_EQ(Text(Field(f)), GetLangueText(english, Field(f))) << int(row.code) << " " << f;
        }
        if (samePage) {
            // The count is of the pack's own texts; the English ones standing in are not its.
            const int standIns = standsInEnglish ? static_cast<int>(kEnglishElsewhere.size()) : 0;
            const int counted = static_cast<int>(changed.size()) - int(changed.count("TxtFinish")) -
                                int(changed.count("TxtAbort")) - standIns;
            EXPECT_EQ(counted, row.count - kCountsAboveTheFieldList) << int(row.code);
        } else {
            for (const std::string& f : left)
                EXPECT_EQ(Text(Field(f)), GetLangueText(english, Field(f))) << int(row.code) << " " << f;
        }
        // Empty exactly where the pack clears a field (or, where it leaves one, the English text is empty).
        for (const std::string& f : changed) {
            const bool emptied = std::find(row.empties.begin(), row.empties.end(), f) != row.empties.end();
            const bool englishEmpty = left.count(f) != 0 && GetLangueText(english, Field(f)).empty();
            EXPECT_EQ(Text(Field(f)).empty(), emptied || englishEmpty) << int(row.code) << " " << f;
        }
    }
}

// Russian, then Japanese (the case), then back: the fields the second pack leaves never hold
// bytes of the first one's code page.
TEST_F(BuiltPacks, SwitchToAnotherCodePageLeavesNoBytesOfTheOldOne) {
    Select(12);
    const std::string russianServer = Text(TxtServer);
    ASSERT_FALSE(IsPlainAscii(russianServer));
    Select(21);
    EXPECT_EQ(StationCodePage(), 932);
    for (const std::string& f : kJapaneseLeaves)
        EXPECT_TRUE(IsPlainAscii(Text(Field(f)))) << f;
    EXPECT_EQ(Text(TxtServer), "Server");
    EXPECT_EQ(Text(TxtCtrlDown), "Ctrl+Down");
    // A pack of the same code page keeps what the one before it assigned where it assigns nothing.
    Select(2);
    const std::string french = Text(TxtCtrlDown);
    Select(4);
    EXPECT_EQ(Text(TxtCtrlDown), french);
}

// The texts the table of packs quotes, as each pack stores them (UTF-8 here, compared after
// encoding into the pack's code page).
struct FixedRow {
    uint8_t code;
    std::vector<std::string> days, shortDays, months, months2; // months2 empty: the months
    std::string codeP, testP, hintBefore, hintAfter;
    size_t keywordBytes;
};
const FixedRow kFixed[] = {
    {2,
     {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"},
     {"Dim", "Lun", "Mar", "Mer", "Jeu", "Ven", "Sam"},
     {"Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet", "Août", "Septembre", "Octobre", "Novembre",
      "Décembre"},
     {},
     "Code P",
     "Test P",
     "Taper '",
     "'  Pour modier Le Mot De Passe",
     6},
    {3,
     {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"},
     {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sab"},
     {"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro", "Outubro", "Novembro",
      "Dezembro"},
     {"Janeiro", "Fevereiro", "Marco", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro", "Outubro", "Novembro",
      "Dezembro"},
     "Código P",
     "Testar P",
     "Digite '",
     "'  para modificar a senha",
     3},
    {4,
     {"Domingo", "Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sábado"},
     {"Dom", "Lun", "Mar", "Mie", "Jue", "Vie", "Sab"},
     {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre", "Octubre", "Noviembre",
      "Diciembre"},
     {},
     "Código P",
     "Testia P",
     "Escribir '",
     "'  para modificar el Código de pase",
     6},
    {5,
     {"Pazar", "Pazartesi", "Salı", "Çarşamba", "Perşembe", "Cuma", "Cumartesi"},
     {"Paz", "Pzt", "Sal", "Çar", "Per", "Cum", "Cts"},
     {"Ocak", "Şubat", "Mart", "Nisan", "Mayıs", "Haziran", "Temmuz", "Ağustos", "Eylül", "Ekim", "Kasım", "Aralık"},
     {},
     "P Kodu",
     "P Testi",
     "Type '",
     "'  to modify the password",
     6},
    {6,
     {"Κυριακή", "Δευτέρα", "Τρίτη", "Τετάρτη", "Πέμπτη", "Παρασκευή", "Σάββατο"},
     {"Κυρ", "Δευ", "Τρι", "Τετ", "Πεμπ", "Παρ", "Σαβ"},
     {"Ιανουάριος", "Φεβρουάριος", "Μάρτιος", "Απρίλιος", "Μάϊος", "Ιούνιος", "Ιούλιος", "Αύγουστος", "Σεπτέμβριος",
      "Οκτώβριος", "Νοέμβριος", "Δεκέμβριος"},
     {},
     "Κωδικός P",
     "Δοκιμή P",
     "Πληκτρολογήστε '",
     "'  για να αλλάξετε τον κωδικό σας",
     7},
    {12,
     {"Воскресение", "Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота"},
     {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"},
     {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь",
      "Декабрь"},
     {},
     "Код P",
     "Тест P",
     "Напечатайте '",
     "'  для смены пароля",
     9},
    {13,
     {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
     {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
     {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
      "Dezember"},
     {},
     "Code P",
     "Test P",
     "'",
     "'  eingeben um das Passwort zu ändern",
     7},
    {20,
     {"周日", "周一", "周二", "周三", "周四", "周五", "周六"},
     {"日", "一", "二", "三", "四", "五", "六"},
     {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"},
     {},
     "编码 P",
     "测试 P",
     "输入 '",
     "'  可更改口令",
     4},
    {21,
     {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"},
     {"日", "月", "火", "水", "木", "金", "土"},
     {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"},
     {},
     "コードP",
     "テストP",
     " パスワードを修正するタイプ'",
     "'",
     6},
    {32,
     {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
     {"日", "一", "二", "三", "四", "五", "六"},
     {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"},
     {},
     "代碼P",
     "測試 P",
     "Type '",
     "'  請修改密碼",
     4},
    {31,
     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
     {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
      "December"},
     {},
     "Code P",
     "Test P",
     "Type '",
     "'  to modify the password",
     3},
    // The Tuesday and Wednesday short names keep five letters; a blank follows each second month name.
    {33,
     {"الأحد", "الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت"},
     {"أحد", "اثنين", "ثلاثا", "أربعا", "خميس", "جمعة", "سبت"},
     {"كانون ثاني", "شباط", "آذار", "نيسان", "أيار", "حزيران", "تموز", "آب", "أيلول", "تشرين أول", "تشرين ثاني",
      "كانون أول"},
     {"كانون ثاني ", "شباط ", "آذار ", "نيسان ", "أيار ", "حزيران ", "تموز ", "آب ", "أيلول ", "تشرين أول ",
      "تشرين ثاني ", "كانون أول "},
     "رمز P",
     "اختبار P",
     "Type '",
     "'  to modify the password",
     5},
    {34,
     {"Domenica", "Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato"},
     {"Dom", "Lun", "Mar", "Mer", "Gio", "Ven", "Sab"},
     {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto", "Settembre", "Ottobre",
      "Novembre", "Dicembre"},
     {},
     "Codice P",
     "Test P",
     "Digitare '",
     "'  per modificare la password",
     7},
    {35,
     {"Domenica", "Lunedì", "Martedì", "Mercoledì", "Giovedì", "Venerdì", "Sabato"},
     {"Dom", "Lun", "Mar", "Mer", "Gio", "Ven", "Sab"},
     {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto", "Settembre", "Ottobre",
      "Novembre", "Dicembre"},
     {},
     "Codice P",
     "Test P",
     "Digitare '",
     "'  per modificare la password",
     3},
    {36,
     {"Söndag", "Måndag", "Tisdag", "Onsdag", "Torsdag", "Fredag", "Lördag"},
     {"Sön", "Mån", "Tis", "Ons", "Tors", "Fre", "Lör"},
     {"Januari", "Februari", "Mars", "April", "Maj", "Juni", "Juli", "Augusti", "September", "Oktober", "November",
      "December"},
     {},
     "Kod P",
     "Test P",
     "Type '",
     "'  to modify the Lösenord",
     3},
    // Sunday to Thursday short names keep five letters (Wednesday's fifth is the blank).
    {37,
     {"يكشنبه", "دوشنبه", "سه شنبه", "چهار شنبه", "پنچشنبه", "جمعه", "شنبه"},
     {"يکشنب", "دوشنب", "سه شن", "چهار ", "پنچشن", "جمعه", "شنبه"},
     {"ژانويه", "فوريه", "مارس", "آوريل", "مي", "ژوئن", "جولاي", "آگست", "سپتامبر", "اکتبر", "نوامبر", "دسامبر"},
     {},
     "Pکد",
     "Pتست",
     "تايپ کنيد  '",
     "'  تا رمز عبور اصلاح شود",
     5},
};

TEST_F(BuiltPacks, FixedTextsAreThePartsBytes) {
    size_t longestHint = 0;
    int longestHintCode = 0;
    const TLangueField days[] = {TxtSunday, TxtMonday, TxtTuesday, TxtWednesday, TxtThursday, TxtFriday, TxtSaturday};
    const TLangueField shortDays[] = {TxtSun, TxtMon, TxtTue, TxtWed, TxtThu, TxtFri, TxtSat};
    const TLangueField months[] = {TxtJanuary, TxtFebruary, TxtMarch,     TxtApril,   TxtMay,      TxtJune,
                                   TxtJuly,    TxtAugust,   TxtSeptember, TxtOctober, TxtNovember, TxtDecember};
    const TLangueField months2[] = {TxtJanuary2, TxtFebruary2, TxtMarch2,     TxtApril2,   TxtMay2,      TxtJune2,
                                    TxtJuly2,    TxtAugust2,   TxtSeptember2, TxtOctober2, TxtNovember2, TxtDecember2};
    for (const FixedRow& row : kFixed) {
        Select(row.code);
        const int cp = LangueCodePage(row.code);
        auto bytes = [cp](const std::string& utf8) { return EncodeUtf8Lossy(utf8, cp); };
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(Text(days[i]), bytes(row.days[i])) << int(row.code);
            EXPECT_EQ(Text(shortDays[i]), bytes(row.shortDays[i])) << int(row.code);
        }
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(Text(months[i]), bytes(row.months[i])) << int(row.code);
            EXPECT_EQ(Text(months2[i]), bytes((row.months2.empty() ? row.months : row.months2)[i])) << int(row.code);
        }
        EXPECT_EQ(Text(TxtCodeP), bytes(row.codeP)) << int(row.code);
        EXPECT_EQ(Text(TxtTestP), bytes(row.testP)) << int(row.code);

        // The hint: the text before, the keyword, the text after; two blanks follow the closing quote.
        const std::string keyword = Text(TxtSet);
        EXPECT_EQ(Text(TxtBlank3), bytes(row.hintBefore) + keyword + bytes(row.hintAfter)) << int(row.code);
        if (row.hintAfter != "'") { // the Japanese keyword ends the hint
            EXPECT_NE(Text(TxtBlank3).find(keyword + "'  "), std::string::npos) << int(row.code);
        }
        EXPECT_LT(Text(TxtBlank3).size(), 65u) << int(row.code);
        EXPECT_EQ(keyword.size(), row.keywordBytes) << int(row.code);
        if (Text(TxtBlank3).size() > longestHint) {
            longestHint = Text(TxtBlank3).size();
            longestHintCode = row.code;
        }
        if (cp == 1252) { // Latin letters, accented ones from 0xC0 on
            EXPECT_TRUE(std::all_of(keyword.begin(), keyword.end(), [](char c) {
                return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0xC0;
            })) << keyword;
        }
    }
    // No hint comes near the field's 65 bytes; the Greek one is the longest.
    EXPECT_EQ(longestHintCode, 6);
    EXPECT_EQ(longestHint, 56u);
}

// A few texts pinned byte for byte in Windows-1252.
TEST_F(BuiltPacks, AccentedTextsAreWindows1252Bytes) {
    struct Case {
        uint8_t code;
        TLangueField field;
        std::string bytes;
    } cases[] = {
        {2, TxtFebruary, "F\xE9vrier"},
        {2, TxtAugust2, "Ao\xFBt"},
        {3, TxtMarch, "Mar\xE7o"},
        {3, TxtMarch2, "Marco"},
        {3, TxtCodeP,
         "C\xF3"
         "digo P"},
        {4, TxtSaturday,
         "S\xE1"
         "bado"},
        {13, TxtMarch, "M\xE4rz"},
        {35, TxtMonday, "Luned\xEC"},
        {34, TxtMonday, "Lunedi"},
        {36, TxtSunday, "S\xF6ndag"},
        {36, TxtMonday, "M\xE5ndag"},
        {36, TxtSat, "L\xF6r"},
        {31, TxtAtt, "Att :"},
    };
    for (const Case& c : cases) {
        Select(c.code);
        EXPECT_EQ(Text(c.field), c.bytes) << int(c.code) << " " << Name(c.field);
    }
    Select(13);
    EXPECT_NE(Text(TxtBlank3).find("'  eingeben um das Passwort zu \xE4ndern"), std::string::npos);
}

// Texts pinned byte for byte in their code pages: byte 254 is the Turkish "ş"; the listed cuts keep
// five bytes; the Arabic second month names end with a blank; the Farsi row prefixes store the Latin
// P first; "十" of "十二月" ends in a backslash byte.
TEST_F(BuiltPacks, TextsAreTheirCodePagesBytes) {
    struct Case {
        uint8_t code;
        TLangueField field;
        std::string bytes;
    } cases[] = {
        {5, TxtWednesday,
         "\xC7"
         "ar\xFE"
         "amba"},
        {5, TxtTuesday, "Sal\xFD"},
        {6, TxtFebruary, "\xD6\xE5\xE2\xF1\xEF\xF5\xDC\xF1\xE9\xEF\xF2"},
        {6, TxtMay, "\xCC\xDC\xFA\xEF\xF2"},
        {12, TxtMonday, "\xCF\xEE\xED\xE5\xE4\xE5\xEB\xFC\xED\xE8\xEA"},
        {33, TxtTue, "\xCB\xE1\xC7\xCB\xC7"},
        {33, TxtJanuary2, "\xDF\xC7\xE4\xE6\xE4 \xCB\xC7\xE4\xED "},
        {37, TxtSunday, "\xED\xDF\xD4\xE4\xC8\xE5"}, // kaf here, keheh in the short name
        {37, TxtSun, "\xED\x98\xD4\xE4\xC8"},
        {37, TxtWed, "\x8D\xE5\xC7\xD1 "},
        {37, TxtCodeP, "P\x98\xCF"},
        {21, TxtSet, "\x83\x5A\x83\x62\x83\x67"},
        {21, TxtCodeP, "\x83\x52\x81\x5B\x83\x68P"},
        {21, TxtDecember, "\x8F\x5C\x93\xF1\x8C\x8E"},
        {20, TxtSunday, "\xD6\xDC\xC8\xD5"},
        {20, TxtCodeP, "\xB1\xE0\xC2\xEB P"},
        {32, TxtCodeP, "\xA5\x4E\xBD\x58P"},
        {32, TxtTestP, "\xB4\xFA\xB8\xD5 P"},
    };
    for (const Case& c : cases) {
        Select(c.code);
        EXPECT_EQ(Text(c.field), c.bytes) << int(c.code) << " " << Name(c.field);
    }
}

// Texts the table names besides the day and month names.
TEST_F(BuiltPacks, NamedTextsOfTheItalianAndBritishPacks) {
    struct Case {
        uint8_t code;
        TLangueField field;
        const char* text;
    } cases[] = {
        {34, TxtMonitoring, "Ricezione Eventi"},
        {34, TxtSecurity, "Sicurezza"},
        {34, TxtPickUp, "Sospesi"},
        {35, TxtMonitoring, "Monitoraggio"},
        {35, TxtSecurity, "Gestione operatori"},
        {35, TxtPickUp, "Parcheggio"},
        {35, TxtAccountDisplay, "Account display "},
        {35, TxtSet, "Set"},
        {3, TxtSet, "Set"},
        {31, TxtInstallSMSAlarmReceiver, "Run Korvane after Reboot"},
    };
    for (const Case& c : cases) {
        Select(c.code);
        EXPECT_EQ(Text(c.field), c.text) << int(c.code) << " " << Name(c.field);
    }
    // The RASK edition assigns the nine texts the Italian pack leaves.
    Select(35);
    for (const std::string& f : kBackupRestoreLastNine)
        EXPECT_FALSE(Text(Field(f)).empty()) << f;
}

TEST_F(BuiltPacks, InvoiceCaptionsComeOnlyFromTheFrenchPack) {
    for (const PackRow& row : kRows) {
        InstallLangue(std::make_shared<TLangueTable>());
        Select(row.code);
        for (const std::string& f : kInvoiceCaptions)
            EXPECT_EQ(Text(Field(f)).empty(), row.code != 2) << int(row.code) << " " << f;
    }
    // French, then another language: the captions keep their French texts.
    Select(2);
    Select(13);
    EXPECT_EQ(Text(TxtFACTURE), "FACTURE");
    EXPECT_EQ(Text(TxtMEME), "MEME");
    EXPECT_EQ(Text(TxtTAXE), "TAXE 1");
    EXPECT_EQ(Text(TxtTAXE2), "TAXE 2");
    EXPECT_EQ(Text(TxtTOTAL), "TOTAL");
}

TEST_F(BuiltPacks, FieldsAPackLeavesKeepThePreviousLanguage) {
    // Started in French: the two fields it leaves are empty.
    Select(2);
    EXPECT_EQ(Text(TxtYourAttemptToAccess), "");
    EXPECT_EQ(Text(TxtBaudRate), "");
    // From German to French they keep the German texts.
    Select(13);
    const std::string attempt = Text(TxtYourAttemptToAccess);
    const std::string baud = Text(TxtBaudRate);
    EXPECT_FALSE(attempt.empty());
    EXPECT_EQ(baud, ""); // German leaves it too
    Select(2);
    EXPECT_EQ(Text(TxtYourAttemptToAccess), attempt);
    // From English, Spanish and German keep the English Ctrl+Down; Italian the English backup texts.
    Select(1);
    Select(4);
    EXPECT_EQ(Text(TxtCtrlDown), "Ctrl+Down");
    EXPECT_EQ(Text(TxtOn), ""); // cleared rather than left
    Select(1);
    Select(34);
    EXPECT_EQ(Text(TxtFullBackup), "Full Backup");
    // From English, the simplified Chinese and Japanese packs keep the fifteen backup texts in English.
    for (uint8_t code : {20, 21}) {
        Select(1);
        Select(code);
        EXPECT_EQ(Text(TxtBackupErrorBackupDisk), "Backup error: backup disk error") << int(code);
        EXPECT_EQ(Text(TxtBackupOptions), "Backup Options") << int(code);
        EXPECT_EQ(Text(TxtFullBackup), "Full Backup") << int(code);
        EXPECT_EQ(Text(TxtSelectTheMonth), "Select the month") << int(code);
    }
    EXPECT_EQ(Text(TxtEndDateIsNot), "End date is not valid, please re-select the end date.");
}

// The login opens the password change for the current pack's keyword typed in any case with blanks
// anywhere; another pack's keyword opens it only where the two are the same. A double-byte keyword
// is typed as its characters: the case of a trail byte that looks like a letter is no case.
TEST_F(BuiltPacks, KeywordsAtLogin) {
    std::vector<std::pair<int, std::string>> keywords;
    for (const PackRow& row : kRows) {
        Select(row.code);
        keywords.push_back({row.code, Text(TxtSet)});
    }
    Select(1);
    keywords.push_back({1, Text(TxtSet)});
    for (const auto& [code, keyword] : keywords) {
        // The login folds in the code page of the language shown.
        Select(static_cast<uint8_t>(code));
        const int cp = StationCodePage();
        std::string typed;
        for (size_t i = 0; i < keyword.size(); ++i) {
            if (IsLeadByte(static_cast<uint8_t>(keyword[i]), cp) && i + 1 < keyword.size()) {
                typed += keyword.substr(i++, 2);
            } else {
                typed += static_cast<char>(i % 2 ? std::toupper(static_cast<unsigned char>(keyword[i]))
                                                 : std::tolower(static_cast<unsigned char>(keyword[i])));
            }
            typed += ' ';
        }
        EXPECT_TRUE(MatchFoldedText(typed, keyword)) << code << " " << typed;
        for (const auto& [other, otherKeyword] : keywords) {
            const bool same = keyword == otherKeyword;
            EXPECT_EQ(MatchFoldedText(typed, otherKeyword), same) << code << " " << other;
        }
    }
    // The English keyword is also the British, Portuguese and RASK Italian one, and only theirs.
    std::set<int> english;
    for (const auto& [code, keyword] : keywords)
        if (keyword == "Set")
            english.insert(code);
    EXPECT_EQ(english, (std::set<int>{1, 3, 31, 35}));

    // "セット" is 83 5A 83 62 83 67: with its second byte made "z", "ズ" (83 7A) is another
    // character, and no fold makes it "セ" again.
    Select(21);
    const std::string keyword = Text(TxtSet);
    ASSERT_EQ(keyword, EncodeUtf8Lossy("セット", 932));
    std::string other = keyword;
    other[1] = 'z';
    EXPECT_FALSE(MatchFoldedText(other, keyword));
    EXPECT_TRUE(MatchFoldedText(" " + keyword.substr(0, 2) + " " + keyword.substr(2) + " ", keyword));
}

TEST_F(BuiltPacks, NameArraysAreCutFromThePacksTexts) {
    Select(36);
    EXPECT_EQ(CurrentLangue()->dayAbbrev[4], "Tor");
    EXPECT_EQ(CurrentDateNames()->days[0], "S\xF6ndag");
    Select(13);
    EXPECT_EQ(CurrentDateNames()->days[4], "Donnerst");
    EXPECT_EQ(CurrentLangue()->monthNames2[8], "September");
    // Cut by bytes of their code pages: 8 of a day name, 9 of a month name, 3 of a short day.
    Select(12);
    EXPECT_EQ(CurrentDateNames()->days[1], "\xCF\xEE\xED\xE5\xE4\xE5\xEB\xFC"); // Понедель
    Select(6);
    EXPECT_EQ(CurrentDateNames()->months[1], "\xD6\xE5\xE2\xF1\xEF\xF5\xDC\xF1\xE9"); // Φεβρουάρι
    EXPECT_EQ(CurrentLangue()->dayAbbrev[4], "\xD0\xE5\xEC");                         // Πεμ
    Select(33);
    EXPECT_EQ(CurrentLangue()->monthNames2[9], "\xCA\xD4\xD1\xED\xE4 \xC3\xE6\xE1"); // its blank cut
    Select(2);
    EXPECT_EQ(CurrentDateNames()->months[8], "Septembre");
    EXPECT_EQ(CurrentLangue()->monthNames2[11], "D\xE9"
                                                "cembre");
    // The double-byte names fit their arrays whole.
    Select(21);
    EXPECT_EQ(CurrentDateNames()->days[3], EncodeUtf8Lossy("水曜日", 932));
    EXPECT_EQ(CurrentLangue()->monthNames2[11], EncodeUtf8Lossy("十二月", 932));
    EXPECT_EQ(CurrentLangue()->dayAbbrev[6], EncodeUtf8Lossy("土", 932));
    Select(32);
    EXPECT_EQ(CurrentDateNames()->days[0], EncodeUtf8Lossy("星期日", 950));
    EXPECT_EQ(StationCodePage(), 950);
}

} // namespace
} // namespace korv
