// The procedure rows: the step codes expanded into rows (public-service numbers added, blanks
// dropped, other accounts' responsibles), the label cut, what a row's number is (a number to dial,
// a link that may be opened, text only shown) and the exact dial commands.
#include "console/ProcedureRows.h"

#include "store/base/LinkTargets.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace korv {
namespace {

// Checks how a string of step codes becomes the rows an operator sees, and what may be done with a
// row's number. The fixture holds a filled set of sources: telephones, city numbers, a pass word
// and a fake loader of responsibles chosen by block number. Tests of the expansion change those
// sources if needed, expand a step string against the loaded language and compare the rows. The
// remaining tests feed label cutting, number classification and dial command building directly
// from tables of cases, using real files where the answer depends on the disk.
class ProcedureRowsTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        // The language has to be loaded before a test expands anything, since the expansion is
        // handed *CurrentLangue().
        LoadLangueAng();
        sources_.phone1 = "555-0100";
        sources_.phone2 = "555-0101";
        sources_.city.PolicePhone1 = "911";
        // The gaps in the city record are deliberate: police has three numbers, fire only its
        // first and ambulance only its third, so the cases show that an empty number is dropped
        // while its neighbours stay.
        sources_.city.PolicePhone2 = "555-0202";
        sources_.city.PolicePhone3 = "555-0203";
        sources_.city.FirePhone1 = "555-0301";
        sources_.city.AmbulancePhone3 = "555-0403";
        sources_.securityWord = "BLUEBIRD";
        sources_.userBlock = 10;
        // Block 10 is this account's responsibles, block 20 those of account 77; 88 has no users.
        sources_.accountUserBlock = [](std::string_view account) -> int32_t { return account == "77" ? 20 : -1; };
        // Stands in for the store. The lambda captures the fixture, so it counts its calls in
        // loads_, and it resets the list first so that nobody from the previous block remains when
        // the source changes.
        sources_.loadResponsibles = [this](int32_t block, TUserCallList& rows) {
            ++loads_;
            rows = TUserCallList{};
            if (block == 10) {
                rows[0].Name = "Ann";
                rows[0].Phone1 = "555-1001";
                rows[0].Phone3 = "555-1003";
                rows[0].Title3 = "Cell";
                // Index 9 is the tenth responsible, the one code "Z" reaches; the entries between
                // stay blank.
                rows[9].Name = "Zed";
                rows[9].Phone3 = "555-1093";
            } else if (block == 20) {
                rows[0].Name = "Other";
                rows[0].Phone1 = "555-2001";
            }
        };
    }

    // Each row as "code label|title|number".
    std::vector<std::string> Rows(std::string_view steps) {
        const TProcedure p = ExpandProcedure(steps, sources_, *CurrentLangue());
        std::vector<std::string> out;
        // A row whose code is zero, such as the closing save row, prints as "-". A title of
        // exactly 20 spaces prints as "<20>", so any other run of blanks fails visibly.
        for (const TProcedureRow& r : p.rows)
            out.push_back(std::string(1, r.code ? r.code : '-') + " " + r.label + "|" +
                          (r.title == std::string(20, ' ') ? "<20>" : r.title) + "|" + r.number);
        // lastRow is an index, not a count: with empty steps only the save row exists, so lastRow
        // is 0 and the size is 1.
        EXPECT_EQ(p.lastRow + 1, static_cast<int>(p.rows.size()));
        return out;
    }

    TProcedureSources sources_;
    int loads_ = 0;
};

TEST_F(ProcedureRowsTest, ExpandsTheStepCodes) {
    const std::string save = "- ***** Save Event *****||";
    struct Case {
        const char* steps;
        std::vector<std::string> rows;
    } cases[] = {
        {"", {save}},
        {"0", {"0 Account phone number||555-0100", save}},
        {"2", {"2 Police|<20>|911", "! Police|<20>|555-0202", "@ Police|<20>|555-0203", save}},
        // Only the first "2" gets the second and third numbers; "4" has only its third.
        {"242",
         {"2 Police|<20>|911", "! Police|<20>|555-0202", "@ Police|<20>|555-0203", "^ Emergency|<20>|555-0403",
          "2 Police|<20>|911", save}},
        {"35", {"3 Fire Dept.|<20>|555-0301", "5 Security||BLUEBIRD", save}},
        // Responsibles: "6" telephone 1 of the first, "8" its telephone 3, "Z" the tenth's telephone 3;
        // "7" (an empty telephone) gives no row.
        {"678Z", {"6 Ann||555-1001", "8 Ann|Cell|555-1003", "Z Zed||555-1093", save}},
        // Another account's responsibles for the codes that follow; an account without users keeps them.
        {"6*77,6*88,6", {"6 Ann||555-1001", "6 Other||555-2001", "6 Other||555-2001", save}},
        // What is no step code gives no row: lower case, a "*" without its comma, a lone comma.
        {"x,*6", {"6 Ann||555-1001", save}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rows(c.steps), c.rows) << "steps \"" << c.steps << "\"";
}

TEST_F(ProcedureRowsTest, EmptyNumbersGiveNoRowAndOnlyTheirOwnRowsAskForAPassWord) {
    sources_.phone1.clear();
    sources_.city = TCityRecord{};
    sources_.city.PolicePhone2 = "555-0202";
    TProcedure p = ExpandProcedure("0216", sources_, *CurrentLangue());
    // Code "0" has no telephone left and "2" gives one row, so "0216" yields police, "1", Ann and
    // the save row. The assert stops the test before the indexing below could run past the end.
    ASSERT_EQ(p.rows.size(), 4u);
    EXPECT_EQ(p.rows[0].number, "555-0202") << "of three police numbers only the second is set";
    EXPECT_EQ(p.rows[1].code, '1');
    // One slot each for codes "0" and "1", holding the row index or -1 when the row was dropped.
    // Here "0" gave no row and "1" landed at index 1, behind the police row.
    EXPECT_EQ(p.partitionPhoneRows, (std::array<int, 2>{-1, 1}));
    EXPECT_FALSE(p.IsPartitionPhoneRow(0));
    EXPECT_TRUE(p.IsPartitionPhoneRow(1));
    EXPECT_FALSE(p.IsPartitionPhoneRow(p.lastRow));
    EXPECT_TRUE(IsPublicServiceRow(p.rows[0]));
    EXPECT_FALSE(IsPublicServiceRow(p.rows[2]));
    EXPECT_EQ(loads_, 1) << "the responsibles are read once while the source stays";

    // Each service code is followed by its two extra codes the first time it occurs: "3" becomes
    // "3#$" and "4" becomes "4%^". The second "2" stays alone and "1" passes unchanged.
    EXPECT_EQ(InsertPublicServiceCodes("32412"), "3#$2!@4%^12");
}

TEST_F(ProcedureRowsTest, TheLabelGivesWayToTheNumberWithin51Bytes) {
    struct Case {
        std::string label, number, expected;
    } cases[] = {
        {"Short", "555-0100", "Short"},
        {std::string(43, 'L'), "12345678", std::string(43, 'L')},
        {std::string(44, 'L'), "12345678", std::string(43, 'L')},
        {"Name", std::string(60, '9'), ""},
    };
    // Label and number share 51 bytes and only the label is cut: 43 + 8 fits exactly, 44 + 8 loses
    // one byte, and a number of 60 leaves an empty label but is itself kept whole.
    for (const Case& c : cases) {
        TProcedureRow row{c.label, "", c.number, '6'};
        ShortenRowLabel(row);
        EXPECT_EQ(row.label, c.expected) << c.label.size() << " + " << c.number.size();
        EXPECT_EQ(row.number, c.number);
    }
}

TEST_F(ProcedureRowsTest, WhatARowsNumberIs) {
    const std::string doc = root_ + "/plan.pdf";
    const std::string script = root_ + "/plan.sh";
    const std::string program = root_ + "/run.pdf";
    const std::string launcher = root_ + "/open.desktop";
    for (const std::string& f : {doc, script, program, launcher})
        std::ofstream(f) << "x";
    // run.pdf has the same extension as plan.pdf, so the execute bit is what turns the expected
    // result from OpenLink to ShowOnly.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    struct Case {
        std::string number;
        char code;
        TRowTarget target;
    } cases[] = {
        {"514-555-1234", '0', TRowTarget::Dial},
        {"514.555.1234", '6', TRowTarget::Dial},
        {"(514) 555-1234 ext. 22", '6', TRowTarget::ShowOnly},
        {"555 1234 ask for Bob", '6', TRowTarget::Dial},
        {"http://example.org/plan", '6', TRowTarget::OpenLink},
        {"HTTPS://example.org", '6', TRowTarget::OpenLink},
        {"mailto:owner@example.org", '6', TRowTarget::OpenLink},
        {"file:///etc/passwd", '6', TRowTarget::OpenLink},
        {doc, '6', TRowTarget::OpenLink},
        {script, '6', TRowTarget::ShowOnly},
        {program, '6', TRowTarget::ShowOnly},
        {launcher, '6', TRowTarget::ShowOnly},
        {root_ + "/missing.pdf", '6', TRowTarget::ShowOnly},
        {"ftp://example.org", '6', TRowTarget::ShowOnly},
        {"www.example.org", '6', TRowTarget::ShowOnly},
        {"javascript:alert(1)", '6', TRowTarget::ShowOnly},
        {"12:30 call back", '6', TRowTarget::ShowOnly},
        {"http://x\r\ny", '6', TRowTarget::ShowOnly},
        {"", '6', TRowTarget::None},
        {"BLUE.BIRD", '5', TRowTarget::None},
        {"5551234", '5', TRowTarget::None},
    };
    // The code counts as well as the text: "5551234" under code "5", the security word, gives None
    // although it looks like a telephone number. For files, missing.pdf shows that a suitable
    // extension is not enough without a file behind it.
    for (const Case& c : cases)
        EXPECT_EQ(RowTarget({"Label", "", c.number, c.code}), c.target) << c.number << " code " << c.code;

    const TLink link = ClassifyLink(doc);
    EXPECT_EQ(link.kind, TLinkKind::Document);
    EXPECT_EQ(link.target, doc);
    // The target comes back as written; the space is not percent-encoded.
    EXPECT_EQ(ClassifyLink("https://example.org/a b").target, "https://example.org/a b");
}

TEST_F(ProcedureRowsTest, DialCommandsCarryOnlyDialCharacters) {
    struct Case {
        std::string prefix, number, command;
    } cases[] = {
        {"", "12-34, 5", "ATS7=5DT1234,5\r"},
        {"9,", "(514) 555-0100", "ATS7=5DT9,5145550100\r"},
        {"9\r\n", "555-0101\rATH0", "ATS7=5DT955501010\r"},
        // The number keeps its digits and pauses only: an extension written out is dialled as digits.
        {"", "514-555-1234 POSTE 22", "ATS7=5DT514555123422\r"},
        {"*70W", "#31#555 0102", "ATS7=5DT*70W315550102\r"},
        {"9;+++", "555-0103 p t w", "ATS7=5DT95550103\r"},
        {"9", "BLUEBIRD", ""},
        {"9", "", ""},
    };
    // Prefix and number are filtered differently: "*70W" keeps its star and W, while "#31#" in a
    // number shrinks to 31. A carriage return inside either one is dropped, so the only one left
    // ends the command; "555-0101\rATH0" adds just its final 0 to the digits. A number without
    // digits gives an empty command, even when the prefix is "9".
    for (const Case& c : cases)
        EXPECT_EQ(DialCommand(c.prefix, c.number), c.command) << c.prefix << " / " << c.number;
}

} // namespace
} // namespace korv
