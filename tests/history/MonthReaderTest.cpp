// The month reader of the history report: a walk over accounts that reads the records ahead in sweeps
// answers as a reader that reads each record when asked, whatever room it is given and in whatever
// order the accounts are asked.
#include "history/MonthReader.h"
#include "tests/history/HistoryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace korv::test {
namespace {

class MonthReaderTest : public HistoryFixture {
protected:
    // Two months of events spread over twelve accounts, some with actions, some with a comment.
    void BuildMonths() {
        uint32_t seed = 7;
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        for (int month : {1, 2}) {
            const std::string period = month == 1 ? "200601" : "200602";
            for (int i = 0; i < 150; ++i) {
                const std::string account = accounts_[next(static_cast<uint32_t>(accounts_.size()))];
                FixtureEvent e(account, 2006, month, 1 + i / 6, i % 24, i % 60,
                               "    130 > Burglary " + std::to_string(i), kEventNone, 1, static_cast<uint8_t>(i % 3));
                if (i % 7 == 0)
                    e.comment = {"Comment " + std::to_string(i), "", "line 3"};
                const int32_t n = StoreEvent(e);
                for (uint32_t a = 0, actions = i % 3 == 0 ? 1 + next(3) : 0; a < actions; ++a)
                    AddActionTo(period, n, account, i % 24, static_cast<int>(a), static_cast<int16_t>(a + 1),
                                "Action " + std::to_string(a), "  note " + std::to_string(i));
            }
        }
    }
    const std::vector<std::string> accounts_ = {"101", "102", "103", "104", "105", "106",
                                                "107", "108", "109", "110", "111", "112"};
};

std::array<uint8_t, kEventRecordSize> Bytes(const TEventRecord& e) {
    std::array<uint8_t, kEventRecordSize> b{};
    codec::EncodeEvent(e, b.data());
    return b;
}

TEST_F(MonthReaderTest, AWalkReadingAheadAnswersAsSingleReads) {
    BuildMonths();
    const struct {
        int64_t budget;
        bool reversed;
    } cases[] = {
        {0, false},                         // nothing held: every record read when asked
        {3000, false},                      // a few records a sweep, many sweeps
        {20000, false},                     // part of a month a sweep, actions and comments cut short
        {TMonthReader::kHeldBudget, false}, // every month whole
        {20000, true},                      // accounts asked against the sweeps' order
        {TMonthReader::kHeldBudget, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget) + (c.reversed ? " reversed" : ""));
        std::vector<std::string> order = accounts_;
        if (c.reversed)
            std::reverse(order.begin(), order.end());
        TMonthReader walk(c.budget);
        int64_t events = 0, actions = 0, comments = 0;
        for (const std::string& account : order) {
            for (const std::string period : {"200601", "200602"}) {
                TMonthReader single; // asked about one account only: reads each record when asked
                const std::vector<int32_t> expected = single.AccountEvents(period, account);
                ASSERT_EQ(walk.AccountEvents(period, account), expected) << account << " " << period;
                for (int32_t n : expected) {
                    TEventRecord a, b;
                    ASSERT_TRUE(walk.ReadEvent(period, n, a));
                    ASSERT_TRUE(single.ReadEvent(period, n, b));
                    EXPECT_EQ(Bytes(a), Bytes(b)) << period << " event " << n;
                    ++events;
                    std::vector<TActionRecord> x, y;
                    EXPECT_EQ(walk.ReadActions(period, n, x), single.ReadActions(period, n, y));
                    EXPECT_EQ(x, y) << period << " event " << n;
                    actions += static_cast<int64_t>(x.size()) - 1;
                    if (a.commentRecord >= 0) {
                        TCommentBlock p, q;
                        walk.ReadComment(period, a.commentRecord, p);
                        single.ReadComment(period, b.commentRecord, q);
                        for (size_t l = 0; l < p.lines.size(); ++l)
                            EXPECT_EQ(p.lines[l].str(), q.lines[l].str()) << period << " comment " << a.commentRecord;
                        EXPECT_FALSE(p.IsEmpty());
                        ++comments;
                    }
                }
            }
        }
        EXPECT_EQ(events, 300);
        EXPECT_GT(actions, 100);
        EXPECT_EQ(comments, 44);
    }
}

} // namespace
} // namespace korv::test
