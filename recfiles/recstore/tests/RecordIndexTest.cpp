// The index of the records read: every entry found by its hash, whatever was
// added between the lookups, and what it holds stays near its flat array's 16
// bytes an entry (a long file whose clock was set puts every record in it).
#include "recfiles/recstore/RecordIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

TEST(RecordIndex, FindsEveryEntryAndHoldsLittleMoreThanItsArray) {
    recstore::RecordIndex index;
    std::multimap<std::uint64_t, std::uint64_t> all;
    std::mt19937_64 random(0x5EED1);
    std::size_t most = 0, mostHeld = 0;
    const auto found = [&](std::uint64_t hash) {
        std::vector<std::uint64_t> at;
        index.Find(hash, [&](std::uint64_t a) {
            at.push_back(a);
            return false;
        });
        std::sort(at.begin(), at.end());
        return at;
    };
    const auto expected = [&](std::uint64_t hash) {
        std::vector<std::uint64_t> at;
        for (auto [it, end] = all.equal_range(hash); it != end; ++it) at.push_back(it->second);
        std::sort(at.begin(), at.end());
        return at;
    };
    for (std::uint64_t n = 0; n < 300000; ++n) {
        // Hashes repeat (copies of records), the places never do.
        const std::uint64_t hash = random() % 100000;
        index.Add(hash, n * 80);
        all.emplace(hash, n * 80);
        if (n % 997 == 0) {
            const std::uint64_t asked = random() % 100000;
            ASSERT_EQ(found(asked), expected(asked)) << "after " << n + 1 << " entries";
        }
        if (index.HeldBytes() > mostHeld) {
            mostHeld = index.HeldBytes();
            most = index.Size();
        }
    }
    for (std::uint64_t hash = 0; hash < 100000; hash += 37) ASSERT_EQ(found(hash), expected(hash));
    // Stops at the first place the caller takes.
    int asked = 0;
    EXPECT_TRUE(index.Find(all.begin()->first, [&](std::uint64_t) { return ++asked == 1; }));
    EXPECT_EQ(asked, 1);
    // The array grows by half at most past what it holds, and the map beside
    // it holds at most an eighth as many (or its first few thousand).
    EXPECT_EQ(index.Size(), 300000u);
    EXPECT_LE(mostHeld, 32 * most + 4096 * 48) << "bytes held at most, for " << most << " entries";
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_LT(index.HeldBytes(), 1024u);
}

}  // namespace
