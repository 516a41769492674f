// Readers of a snapshot see whole values while another thread replaces them, and keep the copy they
// took alive after it was replaced.
#include "store/base/Snapshot.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace korv {
namespace {

// A value whose halves must always agree: a torn read would show two different numbers.
struct Pair {
    std::array<int, 64> first{};
    std::array<int, 64> second{};
};

std::shared_ptr<const Pair> Make(int n) {
    auto p = std::make_shared<Pair>();
    p->first.fill(n);
    p->second.fill(n);
    return p;
}

TEST(Snapshot, ReadersSeeWholeValuesAndKeepTheirCopy) {
    TSnapshot<Pair> snapshot(Make(0));
    const std::shared_ptr<const Pair> held = snapshot.Get();

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, backwards{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            int last = 0;
            while (!stop) {
                const std::shared_ptr<const Pair> p = snapshot.Get();
                const int n = p->first[0];
                for (size_t i = 0; i < p->first.size(); ++i)
                    if (p->first[i] != n || p->second[i] != n)
                        ++torn;
                if (n < last)
                    ++backwards; // values are installed in increasing order
                last = n;
            }
        });
    }
    for (int n = 1; n <= 2000; ++n)
        snapshot.Replace(Make(n));
    stop = true;
    for (auto& r : readers)
        r.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(snapshot.Get()->second[63], 2000);
    // The copy taken first is still the first value, though 2000 others replaced it.
    EXPECT_EQ(held->first[0], 0);
    EXPECT_EQ(held.use_count(), 1);
}

} // namespace
} // namespace korv
