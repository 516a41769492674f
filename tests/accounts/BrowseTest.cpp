// Finding an account and moving to the previous and next one, by number, name, address, telephone
// and group, for an operator who sees every account and for one restricted to a group.
#include "accounts/DossierSession.h"
#include "store/base/LockFiles.h"
#include "tests/accounts/AccountFixture.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

// Walks through stored accounts by each search key and compares the whole path with an expected
// string. SetUp stores seven accounts in two groups, one of them inactive, and prepares a second
// session limited to EAST. Walk finds a first account, goes forward until the end and then back,
// and after each move reads the lock table to see that exactly the current account's key is held.
// The last test puts another station's lock in the way and checks what the dossier keeps.
class BrowseTest : public test::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        ASSERT_TRUE(CreateGroup("EAST").ok());
        ASSERT_TRUE(CreateGroup("WEST").ok());
        struct Fixture {
            const char* number;
            const char* name;
            const char* group;
            bool inactive;
        };
        const Fixture accounts[] = {
            {"1", "Alpha Smith", "EAST", false}, {"2", "Beta Smith", "WEST", false},
            {"3", "Gamma Jones", "EAST", false}, {"4", "Delta Smith", "EAST", false},
            {"5", "Eps Smith", "WEST", false},   {"6", "Zeta Brown", "EAST", false},
            {"7", "Eta Smith", "EAST", true},
        };
        for (const Fixture& s : accounts) {
            TClientRecord r = Account(s.number, s.name, std::string("(514) 555-000") + s.number);
            // The group is added before the save because the call fills the record's group slots,
            // which must be stored with the account.
            ASSERT_TRUE(AddClientToGroup(s.group, &r.GroupSlots, s.number));
            const int32_t recno = Save(r);
            ASSERT_GE(recno, 0);
            if (s.inactive) {
                // Deactivation takes the record number that the save returned, so it has to come
                // after it. Account 7 keeps its place in EAST, which lets the walks show where an
                // inactive account is still met.
                ASSERT_TRUE(SetClientInactive(recno).ok());
            }
        }
        east_ = session_;
        east_.groupFilter = "EAST";
    }

    // Finds with `criteria`, then moves forward to the end and back to the start; the accounts met,
    // "|" where the direction turns, and how each walk ended.
    std::string Walk(const TBrowseCriteria& criteria, const Session& session) {
        TDossierSession dossier(session, [] { return std::make_shared<const TCompanyConfig>(); });
        std::string seen;
        const TBrowseResult first = dossier.Find(criteria);
        if (first != TBrowseResult::Found)
            return first == TBrowseResult::Invalid ? "invalid" : "other";
        seen = dossier.client().Account.str();
        for (bool forward : {true, false}) {
            seen += forward ? "" : " |";
            // The limit of 20 is well above the seven accounts. A walk that went in circles would
            // stop without its " end" mark and fail the comparison instead of hanging.
            for (int guard = 0; guard < 20; ++guard) {
                const TBrowseResult r = dossier.GoToAccount(forward);
                if (r != TBrowseResult::Found) {
                    seen += r == TBrowseResult::End ? " end" : " stop";
                    break;
                }
                seen += " " + dossier.client().Account.str();
                // Moving on must release the key of the account left behind and take the new one,
                // so two keys or none would be an error here.
                EXPECT_EQ(HeldKeys(), std::vector<std::string>{dossier.client().Account.str()}) << seen;
            }
        }
        // Still on the last account found, with its key.
        EXPECT_EQ(HeldKeys(), std::vector<std::string>{dossier.client().Account.str()}) << seen;
        dossier.Close();
        EXPECT_TRUE(HeldKeys().empty());
        return seen;
    }

    // Reads the table from the lock file, not from the session, so it shows what other stations
    // would see. Freed entries stay in the table and are skipped.
    std::vector<std::string> HeldKeys() {
        std::vector<TLockEntry> entries;
        ReadLockTable(kClientLockFile, &entries);
        std::vector<std::string> keys;
        for (const TLockEntry& e : entries)
            if (!e.IsFree())
                keys.push_back(e.key);
        return keys;
    }

    Session east_;
};

TEST_F(BrowseTest, EachKeyInBothDirectionsPassingOverHiddenAndInactiveAccounts) {
    struct Case {
        TBrowseCriteria criteria;
        bool restricted;
        const char* walk;
    };
    // The inactive account 7 is passed over when going by number, which ends at 6, but is met when
    // going by name or group. The way back starts from the last account found and does not repeat
    // it: after "7 end" the name walk continues with 5. The restricted session skips 2 and 5,
    // which belong to WEST.
    const Case cases[] = {
        {{"1", "", "", "", ""}, false, "1 2 3 4 5 6 end | 5 4 3 2 1 end"},
        {{"1", "", "", "", ""}, true, "1 3 4 6 end | 4 3 1 end"},
        {{"2", "", "", "", ""}, true, "invalid"},                           // hidden from the group
        {{"77", "", "", "", ""}, false, "invalid"},                         // no such account
        {{"3", "smith", "", "", ""}, false, "3 4 5 6 end | 5 4 3 2 1 end"}, // the number decides
        {{"", "smith", "", "", ""}, false, "1 2 4 5 7 end | 5 4 2 1 end"},
        {{"", "smith", "", "", ""}, true, "1 4 7 end | 4 1 end"},
        {{"", "", "beta", "", ""}, false, "2 end | end"},
        {{"", "", "", "555 0003", ""}, false, "3 end | end"},
        {{"", "", "", "", "EAST"}, false, "1 3 4 6 7 end | 6 4 3 1 end"},
        {{"", "", "", "", "east"}, true, "1 3 4 6 7 end | 6 4 3 1 end"},
        {{"", "", "", "", "WEST"}, true, "invalid"},
        {{"", "", "", "", "../x"}, false, "invalid"},
        {{"", "nobody", "", "", ""}, false, "invalid"},
    };
    for (const Case& c : cases) {
        // Messages pile up in the prompter, so they are cleared to let each case see only its own.
        prompter_.texts.clear();
        const std::string walk = Walk(c.criteria, c.restricted ? east_ : session_);
        EXPECT_EQ(walk, c.walk) << c.criteria.number << "/" << c.criteria.name << "/" << c.criteria.address << "/"
                                << c.criteria.phone << "/" << c.criteria.group << (c.restricted ? " (EAST)" : "");
        if (std::string(c.walk) == "invalid") {
            EXPECT_EQ(prompter_.texts, std::vector<std::string>{"      Invalid     "});
        } else {
            // The streamed front() is evaluated only when the expectation fails, and then there is
            // at least one text to show.
            EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
        }
    }
}

TEST_F(BrowseTest, AnAccountOpenOnAnotherStationIsNotOpenedAndTheDossierStays) {
    TDossierSession dossier(session_, [] { return std::make_shared<const TCompanyConfig>(); });
    ASSERT_EQ(dossier.Find({"1", "", "", "", ""}), TBrowseResult::Found);
    // Account 2 follows account 1 in number order, so the next move forward runs into this lock.
    LockAsOther(kClientLockFile, "2");
    EXPECT_EQ(dossier.GoToAccount(true), TBrowseResult::Locked);
    EXPECT_EQ(dossier.client().Account, "1");
    EXPECT_EQ(dossier.client().ClientName, "Alpha Smith");
    ASSERT_FALSE(prompter_.texts.empty());
    EXPECT_NE(prompter_.texts.back().find(test::kOtherStation), std::string::npos) << prompter_.texts.back();
    EXPECT_EQ(HeldKeys(), (std::vector<std::string>{"1", "2"})); // ours and the other station's
    // A failed Find differs from a failed move: the move left account 1 open with its key, whereas
    // after this the dossier is closed.
    EXPECT_EQ(dossier.Find({"2", "", "", "", ""}), TBrowseResult::Locked);
    EXPECT_FALSE(dossier.isOpen());
}

} // namespace
} // namespace korv
