// The month reader of the history report: a walk over accounts that reads the records ahead in sweeps
// answers as a reader that reads each record when asked, whatever room it is given and in whatever
// order the accounts are asked.
#include "history/MonthReader.h"
#include "platform/Paths.h"
#include "store/base/TextHelpers.h"
#include "store/events/Periods.h"
#include "tests/history/HistoryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>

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
                const std::vector<int32_t>* expected = nullptr;
                const std::vector<int32_t>* walked = nullptr;
                ASSERT_TRUE(single.AccountEvents(period, account, &expected).ok());
                const std::vector<int32_t> copy = *expected;
                ASSERT_TRUE(walk.AccountEvents(period, account, &walked).ok());
                ASSERT_EQ(*walked, copy) << account << " " << period;
                for (int32_t n : copy) {
                    TEventRecord a, b;
                    ASSERT_TRUE(walk.ReadEvent(period, n, &a).ok());
                    ASSERT_TRUE(single.ReadEvent(period, n, &b).ok());
                    EXPECT_EQ(Bytes(a), Bytes(b)) << period << " event " << n;
                    ++events;
                    std::vector<TActionRecord> x, y;
                    EXPECT_TRUE(walk.ReadActions(period, n, &x).ok());
                    EXPECT_TRUE(single.ReadActions(period, n, &y).ok());
                    EXPECT_EQ(x, y) << period << " event " << n;
                    actions += static_cast<int64_t>(x.size()) - 1;
                    if (a.commentRecord >= 0) {
                        TCommentBlock p, q;
                        EXPECT_TRUE(walk.ReadComment(period, a.commentRecord, &p).ok());
                        EXPECT_TRUE(single.ReadComment(period, b.commentRecord, &q).ok());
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

// A month written straight into its files, larger than a block of its indexes, and what it holds:
// the events of accounts of several lengths in a scattered order, a free index entry, up to two
// actions an event appended in order and a few appended late for older events, a comment on some,
// and what a station writing meanwhile leaves behind (an action of an event not stored yet, an
// action index entry before its action).
struct LargeMonth {
    std::string period;
    int month;
    std::vector<std::string> accounts; // in account order
    std::map<std::string, std::vector<int32_t>> lists;
    std::vector<std::string> eventBytes;
    std::vector<std::vector<TActionRecord>> actions; // [event]: actions[0] cleared, as ReadActions gives
    std::vector<int32_t> commentOf;
    std::vector<std::string> commentLines;
    // The files' bytes, and how many of them are written.
    std::map<std::string_view, std::string> files;
    std::map<std::string_view, size_t> written;
    std::vector<std::pair<int32_t, TActionRecord>> pending; // actions of events not stored yet
    uint32_t seed;
    bool dangling = false; // DEMA.MDX's last entry has no action yet

    LargeMonth(int month_, int count)
        : period(MakePeriodName(TDateRec{2006, static_cast<uint16_t>(month_), 1, 0})), month(month_),
          seed(static_cast<uint32_t>(month_)) {
        for (const char* a : {"7", "99", "201", "202", "215", "1000", "1001", "ABCDEF", "1234567890"})
            accounts.emplace_back(a);
        for (int i = 0; i < 30; ++i)
            accounts.push_back(std::to_string(300 + 3 * i));
        std::sort(accounts.begin(), accounts.end(),
                  [](const std::string& a, const std::string& b) { return CompareLengthFirst(a, b) == 1; });
        std::filesystem::create_directories(platform::DataPath(PeriodFolderName(period)));
        Add(count);
        for (int n = 1; n < count; n += 97)
            AddAction(n, 7);
        AddAction(count + 3, 0); // an event another station has not stored yet
        files[kActionIndexFile].append(kActionIndexRecordSize, '\0');
        dangling = true;
        Flush();
    }
    uint32_t Next(uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    }
    int32_t Count() const { return static_cast<int32_t>(eventBytes.size()); }
    void AddAction(int32_t event, int k) {
        TActionRecord a;
        ClearAction(a);
        a.account = accounts[0];
        a.eventNumber = event;
        a.operatorNumber = static_cast<int16_t>(k + 1);
        a.text = "         Action " + std::to_string(k) + " of " + std::to_string(event);
        a.comment = "  note " + std::to_string(event);
        uint8_t rec[kActionRecordSize], key[kActionIndexRecordSize];
        codec::EncodeAction(a, rec);
        codec::PutI32(key, event);
        files[kActionFile].append(reinterpret_cast<const char*>(rec), sizeof rec);
        if (dangling) {
            EXPECT_EQ(event, 0) << "the waiting index entry names event 0";
            dangling = false; // its action written at last
        } else
            files[kActionIndexFile].append(reinterpret_cast<const char*>(key), sizeof key);
        TActionRecord stored = codec::DecodeAction(rec);
        stored.comment = "note " + std::to_string(event);
        if (event < Count())
            actions[static_cast<size_t>(event)].push_back(stored);
        else
            pending.emplace_back(event, stored);
    }
    // Appends `count` events, with their actions and comments.
    void Add(int count) {
        for (int i = 0; i < count; ++i) {
            const int32_t n = Count();
            const std::string& account = accounts[Next(static_cast<uint32_t>(accounts.size()))];
            TEventRecord e;
            ClearEvent(e);
            e.account = account;
            e.text = "    130 > Burglary " + std::to_string(n);
            e.eventNumber = n;
            e.date = TDateRec{2006, static_cast<uint16_t>(month), static_cast<uint16_t>(1 + n % 28), 0};
            if (n % 11 == 0) {
                TCommentBlock c;
                ClearComment(c);
                c.lines[0] = "Comment of " + std::to_string(n);
                uint8_t block[kCommentBlockSize];
                codec::EncodeComment(c, block);
                e.commentRecord = static_cast<int32_t>(commentLines.size());
                commentLines.push_back(c.lines[0].str());
                files[kCommentFile].append(reinterpret_cast<const char*>(block), sizeof block);
            }
            commentOf.push_back(e.commentRecord);
            uint8_t rec[kEventRecordSize], key[kEventIndexRecordSize];
            codec::EncodeEvent(e, rec);
            eventBytes.emplace_back(reinterpret_cast<const char*>(rec), sizeof rec);
            files[kEventFile].append(eventBytes.back());
            // A free entry lists no account.
            codec::PutShortString(key, kEventIndexRecordSize - 1, n == 5 ? std::string_view() : account);
            files[kEventIndexFile].append(reinterpret_cast<const char*>(key), sizeof key);
            if (n != 5)
                lists[account].push_back(n);
            actions.emplace_back(1);
            for (auto it = pending.begin(); it != pending.end();)
                if (it->first == n) {
                    actions.back().push_back(it->second);
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            for (int k = 0; k < n % 3; ++k)
                AddAction(n, k);
        }
    }
    // Appends to the files what they do not hold yet.
    void Flush() {
        for (const auto& [name, bytes] : files) {
            std::ofstream out(platform::DataPath(PeriodFileName(period, name)), std::ios::binary | std::ios::app);
            out.write(bytes.data() + written[name], static_cast<std::streamsize>(bytes.size() - written[name]));
            EXPECT_TRUE(out.good()) << period << " " << name;
            written[name] = bytes.size();
        }
    }
};

struct Seen {
    int64_t events = 0, actions = 0, comments = 0;
};

// Checks the reader's answers about event `n` (`given` when read by ReadEvents) against the month,
// or against the month as it was before (`before`) when the reader may have read it then.
void CheckEvent(TMonthReader& reader, const LargeMonth& m, int32_t n, const TEventRecord* given, Seen& seen,
                const LargeMonth* before = nullptr) {
    TEventRecord e;
    if (!given) {
        ASSERT_TRUE(reader.ReadEvent(m.period, n, &e).ok()) << m.period << " event " << n;
        given = &e;
    }
    std::array<uint8_t, kEventRecordSize> bytes{};
    codec::EncodeEvent(*given, bytes.data());
    ASSERT_EQ(std::string(bytes.begin(), bytes.end()), m.eventBytes[static_cast<size_t>(n)]) << n;
    ++seen.events;
    std::vector<TActionRecord> got;
    EXPECT_TRUE(reader.ReadActions(m.period, n, &got).ok()) << m.period << " event " << n;
    const auto& now = m.actions[static_cast<size_t>(n)];
    if (before && n < before->Count() && got == before->actions[static_cast<size_t>(n)])
        EXPECT_LE(got.size(), now.size()) << m.period << " event " << n;
    else
        EXPECT_EQ(got, now) << m.period << " event " << n;
    seen.actions += static_cast<int64_t>(got.size()) - 1;
    if (given->commentRecord >= 0) {
        TCommentBlock block;
        EXPECT_TRUE(reader.ReadComment(m.period, given->commentRecord, &block).ok());
        EXPECT_EQ(block.lines[0].str(), m.commentLines[static_cast<size_t>(m.commentOf[static_cast<size_t>(n)])]);
        ++seen.comments;
    }
}

void CheckAccount(TMonthReader& reader, const LargeMonth& m, const std::string& account, Seen& seen,
                  const LargeMonth* before = nullptr) {
    auto listOf = [&account](const LargeMonth& x) {
        const auto it = x.lists.find(account);
        return it == x.lists.end() ? std::vector<int32_t>() : it->second;
    };
    const std::vector<int32_t>* events = nullptr;
    ASSERT_TRUE(reader.AccountEvents(m.period, account, &events).ok()) << m.period << " " << account;
    const std::vector<int32_t> listed = *events;
    if (!before || listed != listOf(*before)) {
        ASSERT_EQ(listed, listOf(m)) << m.period << " " << account;
    }
    for (int32_t n : listed)
        CheckEvent(reader, m, n, nullptr, seen, before);
}

// Whatever the room and the order of asking, the reader gives what the files hold: every account's
// events, every event's actions and comment, across the indexes' block boundaries and the windows'.
TEST_F(MonthReaderTest, BlockReadingAnswersAsTheFilesHold) {
    const LargeMonth months[] = {LargeMonth(3, 9500), LargeMonth(4, 700)};
    enum Walk { kAccounts, kAccountsReversed, kOneAccount, kTimeOrder };
    const struct {
        int64_t budget;
        Walk walk;
    } cases[] = {
        {0, kAccounts},
        {0, kTimeOrder},
        {3000, kAccounts},
        {3000, kAccountsReversed},
        {3000, kTimeOrder},
        {60000, kAccounts},  // a few accounts a window, their actions cut short
        {60000, kTimeOrder}, // a few hundred events a window
        {400000, kAccounts}, // many accounts a window, the months' shares apart
        {TMonthReader::kHeldBudget, kAccounts},
        {TMonthReader::kHeldBudget, kAccountsReversed},
        {TMonthReader::kHeldBudget, kOneAccount},
        {TMonthReader::kHeldBudget, kTimeOrder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget) + " walk " + std::to_string(c.walk));
        TMonthReader reader(c.budget);
        Seen seen;
        if (c.walk == kTimeOrder) {
            std::vector<TEventRecord> block;
            for (const LargeMonth& m : months) {
                int64_t count = 0;
                ASSERT_TRUE(reader.EventCount(m.period, &count).ok());
                EXPECT_EQ(count, m.Count());
                for (int64_t at = 0; at < count; at += 256) {
                    ASSERT_TRUE(reader.ReadEvents(m.period, at, 256, &block).ok());
                    for (size_t i = 0; i < block.size(); ++i)
                        CheckEvent(reader, m, static_cast<int32_t>(at + static_cast<int64_t>(i)), &block[i], seen);
                }
            }
        } else {
            std::vector<std::string> order = months[0].accounts;
            if (c.walk == kAccountsReversed)
                std::reverse(order.begin(), order.end());
            if (c.walk == kOneAccount)
                order.resize(1);
            for (const std::string& account : order)
                for (const LargeMonth& m : months)
                    CheckAccount(reader, m, account, seen);
        }
        if (c.walk != kOneAccount) {
            // Every event; a walk over accounts does not meet those of the free entries.
            EXPECT_EQ(seen.events, c.walk == kTimeOrder ? 10200 : 10198);
            EXPECT_GT(seen.actions, 10000);
            EXPECT_GT(seen.comments, 900);
        }
    }
}

// A month whose files cannot be opened is told at every read, never answered as an empty month.
TEST_F(MonthReaderTest, AMonthThatCannotBeReadIsTold) {
    BuildMonths();
    // 200601's events are a folder where the file should be; 200603 was never made.
    const std::string events = platform::DataPath(PeriodFileName("200601", kEventFile));
    std::filesystem::remove(events);
    std::filesystem::create_directory(events);
    for (const std::string period : {"200601", "200603"}) {
        SCOPED_TRACE(period);
        TMonthReader reader;
        int64_t count = -1;
        EXPECT_FALSE(reader.EventCount(period, &count).ok());
        EXPECT_EQ(count, 0);
        TEventRecord e;
        EXPECT_FALSE(reader.ReadEvent(period, 0, &e).ok());
        std::vector<TEventRecord> block;
        EXPECT_FALSE(reader.ReadEvents(period, 0, 16, &block).ok());
        EXPECT_TRUE(block.empty());
        std::vector<TActionRecord> actions;
        EXPECT_FALSE(reader.ReadActions(period, 0, &actions).ok());
        EXPECT_EQ(actions.size(), 1u);
        if (period == "200603") {
            const std::vector<int32_t>* listed = nullptr;
            const Status s = reader.AccountEvents(period, accounts_[0], &listed);
            EXPECT_TRUE(s.IsNotFound()) << s.ToString();
            EXPECT_TRUE(listed->empty());
            TCommentBlock comment;
            EXPECT_TRUE(reader.ReadComment(period, 0, &comment).IsNotFound());
        }
    }
}

// Another station appends to a month while a report walks it: each answer is the month as it was
// when the reader read that part or as it is now, and what is read after the append holds it.
TEST_F(MonthReaderTest, AMonthAppendedMeanwhileIsReadAsFarAsItGoes) {
    LargeMonth m(3, 9500);
    TMonthReader reader(60000);
    Seen seen;
    const size_t half = m.accounts.size() / 2;
    for (size_t i = 0; i < half; ++i)
        CheckAccount(reader, m, m.accounts[i], seen);
    const LargeMonth before = m;
    m.AddAction(0, 9); // the action whose index entry came first
    m.Add(300);        // with the event whose action came first
    for (int n = 2; n < 9500; n += 89)
        m.AddAction(n, 8);
    m.Flush();
    for (size_t i = half; i < m.accounts.size(); ++i)
        CheckAccount(reader, m, m.accounts[i], seen, &before);
    int64_t count = 0;
    ASSERT_TRUE(reader.EventCount(m.period, &count).ok());
    EXPECT_EQ(count, 9800);
    std::vector<TEventRecord> block;
    for (int64_t at = 0; at < 9800; at += 256) {
        ASSERT_TRUE(reader.ReadEvents(m.period, at, 256, &block).ok());
        for (size_t i = 0; i < block.size(); ++i)
            CheckEvent(reader, m, static_cast<int32_t>(at + static_cast<int64_t>(i)), &block[i], seen, &before);
    }
    // The appended events' actions are read, the late ones of the events after the walk's windows too.
    std::vector<TActionRecord> got;
    ASSERT_TRUE(reader.ReadActions(m.period, 9503, &got).ok());
    EXPECT_GT(got.size(), 1u);
    EXPECT_EQ(got, m.actions[9503]);
    ASSERT_TRUE(reader.ReadActions(m.period, 0, &got).ok());
    EXPECT_GT(got.size(), 1u);
    EXPECT_EQ(got, m.actions[0]);
}

} // namespace
} // namespace korv::test
