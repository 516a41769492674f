// Text the station's code page cannot hold, given to every driver verb that stores text: refused with
// exit 1, the characters named in the station's language, every data file byte for byte as before.
// A Western station (Windows-1252) is given Cyrillic, Greek and CJK text, a Cyrillic one (1251)
// Western accents; text the code page holds is stored, and a text longer than its field is refused.
#include "store/accounts/Clients.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace korv {
namespace {

namespace fs = std::filesystem;

class TypedTextVerbsTest : public test::TempDataRoot {
protected:
    // Every file of the data folder with its bytes (lock tables left out: a verb may take a key).
    std::map<std::string, std::string> DataFiles() {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(root_ + "/KORV"))
            if (e.is_regular_file() && e.path().extension() != ".LCK")
                files[e.path().string()] = ReadDataFile(fs::relative(e.path(), root_ + "/KORV").string());
        return files;
    }
    // A new data folder of a station in `language`, with an account, a group, a city and an installer.
    void Station(uint8_t language) {
        test::RemoveTree(root_ + "/KORV");
        ASSERT_EQ(Korvstore({"init"}).exitCode, 0);
        TCompanyConfig c;
        ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &c).ok());
        c.LanguageCode = language;
        ASSERT_TRUE(WriteCompanyConfig(c, kCompanyFile, false).ok());
        for (const std::vector<std::string>& setup : {std::vector<std::string>{"account", "add", "1", "One"},
                                                      {"group", "create", "NORD"},
                                                      {"city", "add", "Town"},
                                                      {"installer", "add", "Bob"}}) {
            const test::RunResult r = Korvstore(setup);
            ASSERT_EQ(r.exitCode, 0) << setup[0] << ": " << r.err;
        }
    }
};

// The verbs that store text, "@" standing for the typed text.
const std::vector<std::vector<std::string>> kVerbs = {
    {"account", "add", "7", "@"},
    {"account", "add", "1", "One", "--address", "@", "--replace"},
    {"account", "add", "1", "One", "--phone", "@", "--replace"},
    {"group", "describe", "NORD", "@"},
    {"group", "email", "NORD", "@"},
    {"city", "add", "@"},
    {"city", "add", "Village", "--fire", "@"},
    {"installer", "add", "@"},
    {"installer", "add", "Ann", "--pager", "@"},
    {"operator", "set", "5", "B", "@"},
    {"code", "set", "1", "0", "--pattern", "E1", "--description", "@"},
    {"code", "set", "1", "0", "--pattern", "E1", "--note-line", "@"},
    {"add-event", "1", "@"},
    {"stack", "push", "1", "--text", "@"},
    {"contact", "1", "set", "sms", "--id", "@"},
};

std::vector<std::string> With(std::vector<std::string> args, const std::string& text) {
    for (std::string& a : args)
        if (a == "@")
            a = text;
    return args;
}

TEST_F(TypedTextVerbsTest, WhatTheCodePageCannotHoldIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* station;
        uint8_t language;
        std::vector<std::string> refused; // each refused whole, all its characters named
        std::string refusal;              // the start of the refusal in the station's language
        std::string held;                 // text the station's code page holds
        std::string tooLong;              // the refusal of a text longer than its field
    };
    const std::vector<Case> cases = {
        {"Western",
         1,
         {"\xD0\x96\xD1\x83\xD0\xBA", "\xCE\x91\xCE\xB2\xCE\xB3", "Li \xE7\x81\xAB Wei"},
         "These characters cannot be stored in this station's language: ",
         "Caf\xC3\xA9",
         ": more than the field holds, at most 40"},
        {"Western, in French",
         2,
         {"\xD0\x96\xD1\x83\xD0\xBA"},
         "Ces caract\xC3\xA8res ne peuvent pas \xC3\xAAtre enregistr\xC3\xA9s dans la langue de ce poste : ",
         "Entrep\xC3\xB4t",
         " : plus que le champ ne contient, au plus 40"},
        {"Cyrillic",
         12,
         {"Caf\xC3\xA9", "M\xC3\xBCller \xC3\xA0 \xC3\xA9t\xC3\xA9"},
         "Эти символы нельзя сохранить на языке этого поста: ",
         "\xD0\x96\xD1\x83\xD0\xBA",
         ": больше, чем вмещает поле, не более 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        Station(c.language);
        if (HasFatalFailure())
            return;
        for (const std::vector<std::string>& verb : kVerbs) {
            for (const std::string& text : c.refused) {
                SCOPED_TRACE(verb[0] + " " + verb[1] + " " + text);
                const auto before = DataFiles();
                const test::RunResult r = Korvstore(With(verb, text));
                EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
                EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
                // Named: every character the code page lacks, none it holds.
                for (const char* ch : {"\xD0\x96", "\xCE\x91", "\xE7\x81\xAB", "\xC3\xA9", "\xC3\xBC"})
                    if (text.find(ch) != std::string::npos) {
                        EXPECT_NE(r.err.find(ch), std::string::npos) << r.err;
                    }
                EXPECT_EQ(r.err.find("Li "), std::string::npos) << r.err;
                EXPECT_TRUE(DataFiles() == before) << "a refused verb wrote";
            }
        }
        // What the code page holds is stored; what passes its field is refused, nothing written.
        const test::RunResult held = Korvstore({"city", "add", c.held});
        EXPECT_EQ(held.exitCode, 0) << held.err;
        const auto before = DataFiles();
        const test::RunResult longer = Korvstore({"group", "describe", "NORD", std::string(41, 'x')});
        EXPECT_EQ(longer.exitCode, 1);
        EXPECT_NE(longer.err.find(c.tooLong), std::string::npos) << longer.err;
        EXPECT_TRUE(DataFiles() == before);
    }
}

// A name stored through the driver shows back as the same UTF-8 through the verbs that only look it
// up, each in the station's code page: Cyrillic on a Cyrillic station, accents on a Western one.
TEST_F(TypedTextVerbsTest, WhatIsStoredShowsBackAsTyped) {
    struct Case {
        const char* station;
        uint8_t language;
        std::string name;   // as typed (UTF-8)
        std::string prefix; // a start of it that account find takes
        std::string stored; // its bytes in the station's code page
    };
    const std::vector<Case> cases = {
        {"Cyrillic", 12, "\xD0\x96\xD1\x83\xD0\xBA \xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\xB6\xD1\x83",
         "\xC6\xF3\xEA \xA8\xEB\xEA\xE0"},
        {"Western", 1, "M\xC3\xBCller \xC3\xA0 \xC3\xA9t\xC3\xA9", "m\xC3\xBCl", "M\xFCller \xE0 \xE9t\xE9"},
        {"Western, in French", 2, "Entrep\xC3\xB4t", "entrep", "Entrep\xF4t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        Station(c.language);
        if (HasFatalFailure())
            return;
        test::RunResult r = Korvstore({"account", "add", "7", c.name});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        int32_t recno = -1;
        TClientRecord stored;
        LoadClient("7", recno, stored, Session::Station());
        ASSERT_GE(recno, 0);
        EXPECT_EQ(stored.ClientName.str(), c.stored);

        r = Korvstore({"account", "show", "7", "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("\"name\":\"" + c.name + "\""), std::string::npos) << r.out;
        r = Korvstore({"account", "find", c.prefix});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, std::to_string(recno) + "\t7\t" + c.name + "\n");
        r = Korvstore({"account", "list"});
        EXPECT_NE(r.out.find("\t7\t" + c.name + "\n"), std::string::npos) << r.out;
        ASSERT_EQ(Korvstore({"city", "add", c.name}).exitCode, 0);
        r = Korvstore({"city", "list"});
        EXPECT_NE(r.out.find(c.name), std::string::npos) << r.out;
    }
}

// An import file in UTF-8 on a Cyrillic station: its Cyrillic names are stored in the station's code
// page, a line holding what the code page cannot hold is not stored.
TEST_F(TypedTextVerbsTest, AnImportIsReadInTheStationsCodePage) {
    Station(12);
    if (HasFatalFailure())
        return;
    const std::string clients = root_ + "/client.txt";
    {
        std::ofstream out(clients, std::ios::binary);
        out << "900\t\xD0\x96\xD1\x83\xD0\xBA\n901\tCaf\xC3\xA9\n";
    }
    test::KorvstoreRun how;
    how.env = {"KORV_STATION_DIR=" + root_};
    const test::RunResult r = Korvstore({"account", "import", clients}, how);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("created 1 accounts"), std::string::npos) << r.out;
    int32_t recno = -1;
    TClientRecord stored;
    LoadClient("900", recno, stored, Session::Station());
    ASSERT_GE(recno, 0);
    EXPECT_EQ(stored.ClientName.str(), "\xC6\xF3\xEA") << "Windows-1251 bytes";
    EXPECT_LT(FindClientRecord("901"), 0);
}

} // namespace
} // namespace korv
