// The Lists tab's logic: which choices enable OK, the partitions, the checks before a run and the
// request and hand-off they give, and one run at a time.
#include "accounts/AccountListTab.h"
#include "platform/Paths.h"
#include "store/accounts/Groups.h"
#include "store/base/SortedLists.h"
#include "store/config/Config.h"
#include "store/events/ReportFile.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/station/StationFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace korv::test {
namespace {

// Each test starts from the five accounts saved here and builds its own model, so the choices of
// one test never reach the next.
class AccountListTabTest : public StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        // The mix of lengths and the letter matter to the range test: as plain text "99" sorts
        // after "100", and "1A" is not a pure number.
        for (const char* a : {"99", "100", "101", "102", "1A"}) {
            auto r = std::make_unique<TClientRecord>();
            ClearClient(*r);
            r->Account = a;
            r->ClientName = std::string("Client ") + a;
            r->ClientEmail = std::string("c") + a + "@example.com";
            ASSERT_GE(SaveClientNumber(*r), 0);
        }
        texts_ = CurrentLangue();
    }
    // Adding to the group changes the slots of the loaded record, so the record has to be saved
    // afterwards or the membership would be missing from the account on file. A failed assertion
    // here ends only this helper, not the calling test.
    void Join(const std::string& group, const std::string& account) {
        int32_t recno = -1;
        auto r = std::make_unique<TClientRecord>();
        LoadClient(account, recno, *r, session_);
        ASSERT_TRUE(AddClientToGroup(group, &r->GroupSlots, account));
        ASSERT_GE(SaveClientNumber(*r), 0);
    }
    Status Prepare(const TAccountListModel& m, TAccountListRequest* r, TAccountListHandOff* h) {
        return m.Prepare(session_, *texts_, r, h);
    }
    std::shared_ptr<const TLangueTable> texts_;
};

TEST_F(AccountListTabTest, KindsSectionsAndPartitionsDecideTheRequest) {
    TAccountListModel m;
    m.Show(false);
    EXPECT_FALSE(m.okEnabled()); // Detailed waits for a section
    EXPECT_TRUE(m.sectionsEnabled());
    m.SetSection(1, true);
    EXPECT_TRUE(m.okEnabled());
    // With no box clicked yet the text holds all eleven partitions, the ten digits and A.
    EXPECT_EQ(m.PartitionText(), "0123456789A");

    // Each row pairs a kind with the mode character expected in the request and the font size
    // expected in the hand-off.
    const struct {
        TListKind kind;
        char mode;
        int font;
    } kinds[] = {{TListKind::Summary, '2', 11},
                 {TListKind::Recall, '5', 7},
                 {TListKind::AddressLabels, '3', 9},
                 {TListKind::UserLabels, 'A', 9}};
    for (const auto& k : kinds) {
        // The section ticked above stays in the same model, yet OK no longer depends on it and the
        // section boxes are off for these kinds.
        m.SelectKind(k.kind);
        EXPECT_TRUE(m.okEnabled());
        EXPECT_FALSE(m.sectionsEnabled());
        TAccountListRequest r;
        TAccountListHandOff h;
        ASSERT_TRUE(Prepare(m, &r, &h).ok());
        EXPECT_EQ(r.mode, k.mode);
        EXPECT_EQ(h.fontSize, k.font);
        EXPECT_FALSE(r.sections.codes); // sections count for the detailed kind only
    }

    // Once a partition box is clicked only the ticked ones count, possibly none.
    m.ClickPartition(10, true);
    // Index 10 stands for A and index 3 for the digit 3. A was clicked first, so "3A" shows that
    // the text follows box order, not click order.
    m.ClickPartition(3, true);
    EXPECT_EQ(m.PartitionText(), "3A");
    m.ClickPartition(3, false);
    m.ClickPartition(10, false);
    // Unticking the last box does not bring back the full set: untouched boxes mean all
    // partitions, touched and empty boxes mean none.
    EXPECT_EQ(m.PartitionText(), "");
    // Showing the tab again while the module is open keeps the choices but unticks the boxes.
    m.Show(true);
    EXPECT_EQ(m.choices().kind, TListKind::UserLabels);
    EXPECT_EQ(m.PartitionText(), "");
    // A fresh opening drops both the kind and the memory of the clicks, so the full set returns.
    m.Show(false);
    EXPECT_EQ(m.choices().kind, TListKind::Detailed);
    EXPECT_EQ(m.PartitionText(), "0123456789A");
}

TEST_F(AccountListTabTest, RangesGroupsAndTheSingleAccountHandOff) {
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    ASSERT_TRUE(CreateGroup("SOUTH").ok());
    ASSERT_TRUE(WriteGroupEmail("NORTH", "north@example.com").ok());
    Join("NORTH", "100");
    Join("NORTH", "101");
    Join("SOUTH", "101");
    TAccountListModel m;
    m.Show(false);
    m.SelectKind(TListKind::Summary);
    // Two blanks span "0" to the last number, "102", with "1A" not counted as the end. A lone
    // start means that one account, a lone end is refused. "99" to "100" passes and the reverse
    // fails, which a plain text comparison would get the wrong way round.
    const struct {
        const char* from;
        const char* to;
        bool ok;
        const char* wantFrom;
        const char* wantTo;
    } ranges[] = {
        {"", "", true, "0", "102"},   {"100", "", true, "100", "100"},  {"", "100", false, "", ""},
        {"100", "99", false, "", ""}, {"99", "100", true, "99", "100"}, {"1A", "", true, "1A", "1A"},
    };
    for (const auto& c : ranges) {
        m.choices().from = c.from;
        m.choices().to = c.to;
        TAccountListRequest r;
        TAccountListHandOff h;
        const Status s = Prepare(m, &r, &h);
        EXPECT_EQ(s.ok(), c.ok) << c.from << ".." << c.to;
        if (!c.ok) {
            EXPECT_TRUE(s.IsRefused());
            EXPECT_EQ(s.message(), "Invalid interval account");
            // A refused row has no expected accounts; its two blanks would compare equal below and
            // look like a single account.
            continue;
        }
        EXPECT_EQ(r.fromAccount, c.wantFrom);
        EXPECT_EQ(r.toAccount, c.wantTo);
        // One account offers its documents and its own address; a range none.
        const bool one = std::string(c.wantFrom) == c.wantTo;
        EXPECT_EQ(h.documentsAccount, one ? c.wantFrom : "");
        EXPECT_EQ(h.mailAddress, one ? "c" + std::string(c.wantFrom) + "@example.com" : "");
    }

    // Groups 1 and 3 filled, 2 empty: the common members of both; the first group's address.
    m.choices().from = "0";
    m.choices().to = "102";
    // NORTH holds 100 and 101, SOUTH only 101. Both accounts lie in the range, so the single 101
    // expected below proves an intersection; a union would list 100 as well.
    m.choices().groups = {"NORTH", "", "SOUTH", "", ""};
    TAccountListRequest r;
    TAccountListHandOff h;
    ASSERT_TRUE(Prepare(m, &r, &h).ok());
    EXPECT_EQ(h.mailAddress, "north@example.com");
    ASSERT_FALSE(r.groupListFile.empty());
    int32_t position = -1;
    std::string key;
    std::vector<std::string> members;
    // The position starts at -1 and is carried from read to read; an empty key marks the end of
    // the list.
    for (SortedListReadNext(r.groupListFile, &position, &key); !key.empty();
         SortedListReadNext(r.groupListFile, &position, &key))
        members.push_back(key);
    EXPECT_EQ(members, std::vector<std::string>{"101"});

    // Groups that share no account are refused with the message.
    ASSERT_TRUE(CreateGroup("EMPTY").ok());
    m.choices().groups = {"NORTH", "EMPTY", "", "", ""};
    const Status s = Prepare(m, &r, &h);
    EXPECT_TRUE(s.IsRefused());
    EXPECT_EQ(s.message(), "No event for this account");
}

TEST_F(AccountListTabTest, TheOpenAccountPrintsDetailedWithItsDocuments) {
    TAccountListModel m;
    m.Show(false);
    m.SelectKind(TListKind::Summary);
    // The kind and group are set first to show that opening for one account discards them: the
    // mode becomes '1' and no group list is written.
    m.choices().groups[0] = "NORTH";
    m.PrepareForAccount("101");
    EXPECT_FALSE(m.rangeEnabled());
    EXPECT_FALSE(m.okEnabled());
    m.SetSection(0, true);
    TAccountListRequest r;
    TAccountListHandOff h;
    ASSERT_TRUE(Prepare(m, &r, &h).ok());
    EXPECT_EQ(r.mode, '1');
    EXPECT_TRUE(r.sections.general);
    EXPECT_TRUE(r.groupListFile.empty());
    EXPECT_EQ(r.fromAccount, "101");
    EXPECT_EQ(r.toAccount, "101");
    EXPECT_EQ(h.documentsAccount, "101");
    EXPECT_EQ(h.mailAddress, "c101@example.com");
}

TEST_F(AccountListTabTest, ARunCannotStartWhileOneIsGoing) {
    TCompanyConfig config;
    TAccountListModel m;
    TAccountListEnvironment env;
    // The environment holds plain pointers, so the session, config and texts must outlive both
    // runs.
    env.session = &session_;
    env.config = &config;
    env.texts = texts_.get();
    TAccountListRequest request;
    request.mode = '3';
    request.toAccount = "102";
    Status inner;
    int labels = 0;
    // The callback fires inside the outer run, so the second attempt is made on the same model
    // while the first is unfinished. The counter limits this to the first call, which keeps the
    // inner status from being overwritten later.
    ReportContext context([&] {
        if (labels++ == 0) {
            ReportContext other;
            std::string path;
            inner = m.Run(request, env, other, &path);
        }
    });
    std::string path;
    ASSERT_TRUE(m.Run(request, env, context, &path).ok());
    EXPECT_TRUE(inner.IsRefused());
    // The refused attempt must not disturb the outer run, which still succeeds and clears the
    // running state when it ends.
    EXPECT_FALSE(m.running());
    EXPECT_EQ(path, platform::DataPath(ReportFileName(session_)));
}

} // namespace
} // namespace korv::test
