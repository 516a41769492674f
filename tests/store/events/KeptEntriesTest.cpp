// The kept-aside list shares its entries between copies: what one copy adds or removes must never
// show in another, wherever the copies' ends fall in the shared blocks.
#include "store/events/KeptEntries.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace korv {
namespace {

// Every field but the delay and priority follows from n, so entries with different n differ at
// least in eventNumber, and a lost, repeated or foreign entry shows up in a comparison.
TEventStackEntry E(int n) {
    TEventStackEntry e;
    e.eventNumber = n;
    e.clientRecord = n % 97;
    e.dateTime = 1000u + static_cast<uint32_t>(n);
    e.delay = 0;
    e.StackPriority = '3';
    return e;
}

// Entries from..to-1 in order, as a list must hold them.
std::vector<TEventStackEntry> Entries(int from, int to) {
    std::vector<TEventStackEntry> v;
    for (int n = from; n < to; ++n)
        v.push_back(E(n));
    return v;
}

// Copies the entries out through the iterators, so the checks compare plain vectors and don't lean
// on the list's own ==.
std::vector<TEventStackEntry> Of(const TKeptEntries& list) {
    return {list.begin(), list.end()};
}

TKeptEntries Filled(int count) {
    TKeptEntries list;
    for (int n = 0; n < count; ++n)
        list.push_back(E(n));
    return list;
}

TEST(KeptEntriesTest, CopiesGrowAndShrinkApart) {
    // Ends inside a block, on a block's end and past several blocks.
    for (const int count : {0, 1, 300, 511, 512, 513, 1024, 2000}) {
        SCOPED_TRACE(count);
        const TKeptEntries base = Filled(count);
        TKeptEntries a = base, b = base;
        a.push_back(E(100000));
        b.push_back(E(200000));
        b.push_back(E(200001));
        // c is taken after a has grown but before a drops its front, so it must keep all of a's
        // entries whatever a does next.
        TKeptEntries c = a;
        c.push_back(E(300000));
        a.pop_front(static_cast<size_t>(count) / 2);

        EXPECT_EQ(Of(base), Entries(0, count));
        // With count 513, a drops 256 entries and must hold 256 to 512 and then 100000. With 0 or
        // 1 the half is 0 and nothing is dropped.
        std::vector<TEventStackEntry> want = Entries(count / 2, count);
        want.push_back(E(100000));
        EXPECT_EQ(Of(a), want);
        want = Entries(0, count);
        want.push_back(E(200000));
        want.push_back(E(200001));
        EXPECT_EQ(Of(b), want);
        want = Entries(0, count);
        want.push_back(E(100000));
        want.push_back(E(300000));
        EXPECT_EQ(Of(c), want);
        EXPECT_EQ(c.back(), E(300000));
    }
}

TEST(KeptEntriesTest, PoppingEverythingLeavesAListThatStartsAfresh) {
    TKeptEntries list = Filled(700);
    list.pop_front(650);
    EXPECT_EQ(list.front(), E(650));
    list.pop_front(50);
    EXPECT_TRUE(list.empty());
    list.push_back(E(7));
    EXPECT_EQ(Of(list), std::vector<TEventStackEntry>{E(7)});
}

TEST(KeptEntriesTest, StartsWithComparesEntriesWhetherOrNotTheyAreShared) {
    const TKeptEntries base = Filled(1500);
    TKeptEntries grown = base;
    grown.push_back(E(9));
    TKeptEntries rebuilt(Entries(0, 1500)); // equal entries in blocks of its own
    // Holds 1 to 1500, as many entries as base, so only the contents can tell them apart.
    TKeptEntries shifted = Filled(1501);
    shifted.pop_front(1);
    TKeptEntries changed;
    for (int n = 0; n < 1500; ++n)
        changed.push_back(n == 1400 ? E(-5) : E(n));

    EXPECT_TRUE(grown.StartsWith(base));
    EXPECT_FALSE(base.StartsWith(grown));
    EXPECT_TRUE(rebuilt == base);
    EXPECT_TRUE(grown.StartsWith(rebuilt));
    EXPECT_FALSE(shifted.StartsWith(base));
    EXPECT_FALSE(changed == base);
    EXPECT_FALSE(grown.StartsWith(changed));
}

TEST(KeptEntriesTest, CopiesAppendedToInThreadsKeepTheirOwnEntries) {
    const TKeptEntries base = Filled(100);
    constexpr int kThreads = 8, kEach = 3000;
    // The vector has its full size before any thread starts and each thread touches only its own
    // element, so what the threads share is whatever the copies share with base.
    std::vector<TKeptEntries> lists(kThreads, base);
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                lists[static_cast<size_t>(t)].push_back(E((t + 1) * 100000 + i));
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(Of(base), Entries(0, 100));
    for (int t = 0; t < kThreads; ++t) {
        // Thread 0 adds 100000 to 102999, thread 1 200000 to 202999 and so on. The ranges never
        // overlap, so an entry from another thread's list can't pass unnoticed.
        std::vector<TEventStackEntry> want = Entries(0, 100);
        for (int i = 0; i < kEach; ++i)
            want.push_back(E((t + 1) * 100000 + i));
        EXPECT_EQ(Of(lists[static_cast<size_t>(t)]), want) << "thread " << t;
    }
}

} // namespace
} // namespace korv
