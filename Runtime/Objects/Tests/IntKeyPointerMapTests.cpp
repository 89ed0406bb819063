#include "Runtime/Objects/BaseObject/IntKeyPointerMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using int_key_map::FirstBucket;
using int_key_map::JenkinsHash;
using int_key_map::StoredHash;

// Values for the pointer side; only their addresses matter.
int s_Values[8];

std::vector<int32_t> KeysInBucketOrder(const IntKeyPointerMap<int>& map)
{
    std::vector<int32_t> keys;
    map.ForEach([&keys](int32_t key, int*) { keys.push_back(key); });
    return keys;
}

// Keys whose probes start at the same bucket of a table with the mask.
std::vector<int32_t> KeysStartingAt(uint32_t bucket, uint32_t mask, size_t count)
{
    std::vector<int32_t> keys;
    for (int32_t key = 1; keys.size() < count; ++key)
        if (FirstBucket(StoredHash(key), mask) == bucket)
            keys.push_back(key);
    return keys;
}

TEST(IntKeyPointerMap, JenkinsHashMatchesReferenceValues)
{
    // Reference values computed independently from the published 32-bit integer hash.
    struct Case
    {
        uint32_t key;
        uint32_t hash;
    };
    const Case cases[] = {
        // clang-format off
        {0x0u, 0x6b4ed927u}, {0x1u, 0xb48681b6u}, {0x2u, 0xe267b84cu},
        {0xfffffff4u, 0x8a5e3b9bu}, {0x1e240u, 0xedbe1deau}, {0x7fffffffu, 0xeb5744b1u},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(JenkinsHash(c.key), c.hash) << c.key;
        EXPECT_EQ(StoredHash(static_cast<int32_t>(c.key)), c.hash & ~3u) << c.key;
    }
}

// The walk over a large table with few entries skips the runs never written; whatever it
// skips, it must visit exactly the live entries, in bucket order, in the first and last runs
// too, after erasures and after growth.
TEST(IntKeyPointerMap, WalkOfASparseTableVisitsExactlyTheLiveEntriesInBucketOrder)
{
    constexpr uint32_t kCapacity = 1u << 16;
    const uint32_t mask = kCapacity - 1;
    IntKeyPointerMap<int> map(kMemDefault, kCapacity);
    // Keys whose probes start in the first bucket, the last bucket and a few in between.
    std::vector<int32_t> keys = KeysStartingAt(0, mask, 2);
    for (int32_t key : KeysStartingAt(mask, mask, 2))
        keys.push_back(key);
    for (uint32_t bucket : {17u, 1024u, 40000u})
        keys.push_back(KeysStartingAt(bucket, mask, 1)[0]);
    for (int32_t key : keys)
        ASSERT_TRUE(map.Insert(key, &s_Values[0]));
    ASSERT_TRUE(map.Erase(keys[4]));

    // The expected order from a model of the probing: each key in the first bucket of its
    // probe sequence not taken by a key inserted before it (all were inserted before the
    // erasure).
    std::vector<bool> taken(kCapacity, false);
    std::vector<std::pair<uint32_t, int32_t>> expected;
    for (int32_t key : keys)
    {
        uint32_t index = FirstBucket(StoredHash(key), mask);
        for (uint32_t step = 1; taken[index]; ++step)
            index = (index + step) & mask;
        taken[index] = true;
        if (key != keys[4])
            expected.emplace_back(index, key);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<int32_t> expectedKeys;
    for (const auto& entry : expected)
        expectedKeys.push_back(entry.second);
    EXPECT_EQ(KeysInBucketOrder(map), expectedKeys);

    // Growth keeps every live key reachable by the walk.
    IntKeyPointerMap<int> small(kMemDefault, 0);
    std::vector<int32_t> many;
    for (int32_t key = 1; key <= 500; ++key)
    {
        ASSERT_TRUE(small.Insert(key, &s_Values[1]));
        many.push_back(key);
    }
    for (int32_t key = 1; key <= 500; key += 3)
        ASSERT_TRUE(small.Erase(key));
    std::vector<int32_t> walked = KeysInBucketOrder(small);
    std::sort(walked.begin(), walked.end());
    std::vector<int32_t> live;
    for (int32_t key : many)
        if ((key - 1) % 3 != 0)
            live.push_back(key);
    EXPECT_EQ(walked, live);
}

TEST(IntKeyPointerMap, EmptyTableGrowsTo64OnFirstInsertion)
{
    IntKeyPointerMap<int> map(kMemHashMap, 0);
    EXPECT_EQ(map.GetCapacity(), 0u);
    EXPECT_EQ(map.Find(5), nullptr);
    EXPECT_FALSE(map.Erase(5));

    EXPECT_TRUE(map.Insert(5, &s_Values[0]));
    EXPECT_EQ(map.GetCapacity(), 64u);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_EQ(map.GetFreeBudget(), 42u - 1u);
    EXPECT_EQ(map.Find(5), &s_Values[0]);
}

TEST(IntKeyPointerMap, InsertingAPresentKeyKeepsTheEarlierValue)
{
    IntKeyPointerMap<int> map(kMemHashMap, 64);
    EXPECT_TRUE(map.Insert(-12, &s_Values[0]));
    EXPECT_FALSE(map.Insert(-12, &s_Values[1]));
    EXPECT_EQ(map.Find(-12), &s_Values[0]);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_FALSE(map.Erase(-14));
    EXPECT_EQ(map.GetCount(), 1u);
}

TEST(IntKeyPointerMap, ProbesCollidingKeysInTriangularSteps)
{
    // Four keys starting at bucket 10 take buckets 10, 11, 13 and 16; keys starting at 12
    // and 14 then find those buckets free. Linear probing would order them differently.
    const uint32_t mask = 63;
    const std::vector<int32_t> colliding = KeysStartingAt(10, mask, 4);
    const int32_t at12 = KeysStartingAt(12, mask, 1)[0];
    const int32_t at14 = KeysStartingAt(14, mask, 1)[0];
    IntKeyPointerMap<int> map(kMemHashMap, 64);
    for (size_t i = 0; i < colliding.size(); ++i)
        ASSERT_TRUE(map.Insert(colliding[i], &s_Values[i]));
    ASSERT_TRUE(map.Insert(at12, &s_Values[4]));
    ASSERT_TRUE(map.Insert(at14, &s_Values[5]));

    const std::vector<int32_t> expected = {colliding[0], colliding[1], at12, colliding[2], at14, colliding[3]};
    EXPECT_EQ(KeysInBucketOrder(map), expected);
    for (size_t i = 0; i < colliding.size(); ++i)
        EXPECT_EQ(map.Find(colliding[i]), &s_Values[i]);
    EXPECT_EQ(map.Find(at14), &s_Values[5]);
}

TEST(IntKeyPointerMap, ReinsertionReusesTheFirstDeletedBucketWithoutSpendingBudget)
{
    const std::vector<int32_t> keys = KeysStartingAt(20, 63, 3);
    IntKeyPointerMap<int> map(kMemHashMap, 64);
    ASSERT_TRUE(map.Insert(keys[0], &s_Values[0]));
    ASSERT_TRUE(map.Insert(keys[1], &s_Values[1]));
    const uint32_t budgetBefore = map.GetFreeBudget();

    ASSERT_TRUE(map.Erase(keys[0]));
    EXPECT_EQ(map.GetFreeBudget(), budgetBefore) << "removal gives no budget back";
    EXPECT_EQ(map.Find(keys[1]), &s_Values[1]) << "the probe passes the deleted bucket";

    ASSERT_TRUE(map.Insert(keys[2], &s_Values[2]));
    EXPECT_EQ(map.GetFreeBudget(), budgetBefore);
    EXPECT_EQ(map.GetCount(), 2u);
    EXPECT_EQ(KeysInBucketOrder(map), (std::vector<int32_t>{keys[2], keys[1]})) << "the new key took the deleted bucket";
}

TEST(IntKeyPointerMap, FreshMapTakesTwoThirdsBeforeGrowingOnAnyInsertion)
{
    IntKeyPointerMap<int> map(kMemBaseObject, 262144);
    ASSERT_EQ(map.GetCapacity(), 262144u);
    ASSERT_EQ(map.GetFreeBudget(), 174762u);
    for (int32_t i = 0; i < 174762; ++i)
        ASSERT_TRUE(map.Insert(-12 - 2 * i, &s_Values[0]));
    EXPECT_EQ(map.GetCapacity(), 262144u);
    EXPECT_EQ(map.GetFreeBudget(), 0u);

    // Even a key already present first grows the table.
    EXPECT_FALSE(map.Insert(-12, &s_Values[1]));
    EXPECT_EQ(map.GetCapacity(), 524288u);
    EXPECT_EQ(map.GetFreeBudget(), 349525u - 174762u);
    EXPECT_EQ(map.GetCount(), 174762u);
    for (int32_t i = 0; i < 174762; i += 997)
        ASSERT_EQ(map.Find(-12 - 2 * i), &s_Values[0]);
}

// A table grown for many live entries stays that large once they are erased, until a rebuild;
// a walk then visits only the runs of buckets that hold a live entry, however many held one
// before, and still every live entry: a run whose last entry goes is skipped, a run that takes
// an entry again (a fresh or a deleted bucket) is walked again.
TEST(IntKeyPointerMap, AWalkAfterManyErasuresVisitsOnlyTheRunsHoldingLiveEntries)
{
    IntKeyPointerMap<int> map(kMemHashMap, 0);
    constexpr int32_t kMade = 100000;
    for (int32_t key = 1; key <= kMade; ++key)
        ASSERT_TRUE(map.Insert(key, &s_Values[0]));
    const uint32_t capacity = map.GetCapacity();
    ASSERT_GE(capacity, uint32_t(kMade));
    std::vector<int32_t> kept;
    for (int32_t key = 1; key <= kMade; ++key)
    {
        if (key % 1000 == 0)
            kept.push_back(key);
        else
            ASSERT_TRUE(map.Erase(key));
    }
    EXPECT_EQ(map.GetCapacity(), capacity);
    // Each of the 100 kept keys sits in one run of 16 buckets at most.
    EXPECT_LE(map.GetWalkedRunCount(), kept.size());
    EXPECT_GE(map.GetWalkedRunCount(), 1u);
    std::vector<int32_t> walked = KeysInBucketOrder(map);
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, kept);

    // Erasing the rest leaves nothing to walk; entries taken again (fresh keys, which reuse
    // deleted buckets or take fresh ones) are walked again.
    for (int32_t key : kept)
        ASSERT_TRUE(map.Erase(key));
    EXPECT_EQ(map.GetWalkedRunCount(), 0u);
    EXPECT_TRUE(KeysInBucketOrder(map).empty());
    std::vector<int32_t> again;
    for (int32_t key = kMade + 1; key <= kMade + 50; ++key)
    {
        ASSERT_TRUE(map.Insert(key, &s_Values[1]));
        again.push_back(key);
    }
    EXPECT_LE(map.GetWalkedRunCount(), again.size());
    walked = KeysInBucketOrder(map);
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, again);
    for (int32_t key : again)
        EXPECT_EQ(map.Find(key), &s_Values[1]);
}

// The budget spent on buckets whose entries are gone: the rebuild drops them and keeps the
// table's size, which two live entries do not outgrow.
TEST(IntKeyPointerMap, RebuildDropsDeletedBuckets)
{
    IntKeyPointerMap<int> map(kMemHashMap, 64);
    for (int32_t key = 1; key <= 42; ++key)
        ASSERT_TRUE(map.Insert(key, &s_Values[0]));
    for (int32_t key = 1; key <= 40; ++key)
        ASSERT_TRUE(map.Erase(key));
    ASSERT_EQ(map.GetFreeBudget(), 0u);

    ASSERT_TRUE(map.Insert(100, &s_Values[1]));
    EXPECT_EQ(map.GetCapacity(), 64u);
    EXPECT_EQ(map.GetCount(), 3u);
    EXPECT_EQ(map.GetFreeBudget(), 42u - 2u - 1u);
    EXPECT_EQ(KeysInBucketOrder(map).size(), 3u);
    EXPECT_EQ(map.Find(41), &s_Values[0]);
    EXPECT_EQ(map.Find(42), &s_Values[0]);
    EXPECT_EQ(map.Find(100), &s_Values[1]);
    EXPECT_EQ(map.Find(1), nullptr);
}

// Keys made and destroyed one after another with a few live at a time, as a game's objects
// are: however many keys came and went (and however many were live at once before), the table
// ends at the power of two holding three times the live entries, not below the capacity it was
// made with, and finds exactly the live keys.
TEST(IntKeyPointerMap, ChurnOfKeysLeavesTheTableSizedByItsLiveEntries)
{
    struct Case
    {
        uint32_t madeCapacity;
        int32_t earlierPeak; // live at once before the churn, all erased again
        int32_t live;
        int32_t churned;
        uint32_t capacity;
    };
    const Case cases[] = {
        {0, 0, 1, 100000, 64},       {0, 0, 100, 200000, 512},          {1024, 0, 2000, 300000, 8192},      {4096, 0, 1000, 200000, 4096},
        {64, 50000, 10, 300000, 64}, {4096, 20000, 1500, 300000, 8192}, {262144, 0, 2000, 1000000, 262144},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "made " << c.madeCapacity << ", peak " << c.earlierPeak << ", live " << c.live);
        IntKeyPointerMap<int> map(kMemHashMap, c.madeCapacity);
        int32_t next = 1;
        for (; next <= c.earlierPeak; ++next)
            ASSERT_TRUE(map.Insert(next, &s_Values[0]));
        for (int32_t key = 1; key <= c.earlierPeak; ++key)
            ASSERT_TRUE(map.Erase(key));
        const int32_t first = next;
        for (; next < first + c.churned; ++next)
        {
            ASSERT_TRUE(map.Insert(next, &s_Values[1]));
            if (next - first >= c.live)
                ASSERT_TRUE(map.Erase(next - c.live));
        }
        EXPECT_EQ(map.GetCapacity(), c.capacity);
        EXPECT_EQ(map.GetCount(), uint32_t(c.live));
        EXPECT_LE(map.GetWalkedRunCount(), uint32_t(c.live));
        for (int32_t key = next - c.live; key < next; ++key)
            ASSERT_EQ(map.Find(key), &s_Values[1]);
        for (int32_t key = 1; key < next - c.live; key += 97)
            ASSERT_EQ(map.Find(key), nullptr);
    }
}

// The inverse of JenkinsHash, step by step, so that a test can name keys by their hash.
uint32_t InverseJenkinsHash(uint32_t a)
{
    const auto undoShiftRightXor = [](uint32_t value, int shift) {
        uint32_t result = value;
        for (int i = 0; i < 32 / shift + 1; ++i)
            result = value ^ (result >> shift);
        return result;
    };
    // a * multiplier is undone by the multiplier's inverse modulo 2^32 (Newton's iteration).
    const auto inverseOf = [](uint32_t multiplier) {
        uint32_t inverse = multiplier;
        for (int i = 0; i < 5; ++i)
            inverse *= 2 - multiplier * inverse;
        return inverse;
    };
    a = undoShiftRightXor(a ^ 0xB55A4F09u, 16);
    a = (a - 0xFD7046C5u) * inverseOf(9);
    // (a + c) ^ (a << 9): each result bit fixes the bit of a at the same place, from the lowest.
    uint32_t solved = 0;
    for (int bit = 0; bit < 32; ++bit)
    {
        const uint32_t low = bit == 31 ? 0xFFFFFFFFu : (2u << bit) - 1;
        if ((((solved + 0xD3A2646Cu) ^ (solved << 9)) & low) != (a & low))
            solved |= 1u << bit;
    }
    a = (solved - 0x165667B1u) * inverseOf(33);
    a = undoShiftRightXor(a ^ 0xC761C23Cu, 19);
    return (a - 0x7ED55D16u) * inverseOf(4097);
}

TEST(IntKeyPointerMap, KeysWithTheLowestAndHighestStoredHashesAreKeptLikeAnyOther)
{
    // Stored hashes 0 and 0xFFFFFFFC are the ends of the range, next to the words that mark
    // never-used and deleted buckets in whichever form the table keeps them.
    const uint32_t hashes[] = {0u, 1u, 2u, 3u, 0xFFFFFFFCu, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    std::vector<int32_t> keys;
    for (uint32_t hash : hashes)
    {
        const uint32_t key = InverseJenkinsHash(hash);
        ASSERT_EQ(JenkinsHash(key), hash);
        keys.push_back(static_cast<int32_t>(key));
    }
    for (uint32_t capacity : {0u, 64u})
    {
        IntKeyPointerMap<int> map(kMemHashMap, capacity);
        for (size_t i = 0; i < keys.size(); ++i)
            ASSERT_TRUE(map.Insert(keys[i], &s_Values[i])) << i;
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(map.Find(keys[i]), &s_Values[i]) << i;
        EXPECT_EQ(KeysInBucketOrder(map).size(), keys.size());

        // Erasing half leaves deleted buckets that neither end probes nor count as entries.
        for (size_t i = 0; i < keys.size(); i += 2)
            ASSERT_TRUE(map.Erase(keys[i]));
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(map.Find(keys[i]), i % 2 == 0 ? nullptr : &s_Values[i]) << i;
        std::vector<int32_t> walked = KeysInBucketOrder(map);
        std::sort(walked.begin(), walked.end());
        std::vector<int32_t> expected = {keys[1], keys[3], keys[5], keys[7]};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(walked, expected);
    }
}

TEST(IntKeyPointerMap, TableMadeInMemoryAnEarlierTableUsedStartsEmpty)
{
    // The second table of each size gets the first one's block back (a pool block, or for the
    // large one a region the heap keeps): live, deleted and written-run marks from before
    // must not show through.
    for (uint32_t capacity : {64u, 262144u})
    {
        const int32_t entries = static_cast<int32_t>(capacity / 2);
        {
            IntKeyPointerMap<int> earlier(kMemBaseObject, capacity);
            for (int32_t key = 1; key <= entries; ++key)
                ASSERT_TRUE(earlier.Insert(key, &s_Values[key % 8]));
            for (int32_t key = 1; key <= entries; key += 2)
                ASSERT_TRUE(earlier.Erase(key));
        }
        IntKeyPointerMap<int> map(kMemBaseObject, capacity);
        EXPECT_EQ(map.GetCapacity(), capacity);
        EXPECT_EQ(map.GetCount(), 0u);
        EXPECT_TRUE(KeysInBucketOrder(map).empty()) << capacity;
        for (int32_t key = 1; key <= entries; key += 97)
            EXPECT_EQ(map.Find(key), nullptr) << capacity << " " << key;
        // Inserting spends budget as in a fresh table: no bucket reads as deleted.
        const uint32_t budget = map.GetFreeBudget();
        for (int32_t key = 2; key <= 40; key += 2)
            ASSERT_TRUE(map.Insert(key, &s_Values[0]));
        EXPECT_EQ(map.GetFreeBudget(), budget - 20u);
        EXPECT_EQ(KeysInBucketOrder(map).size(), 20u);
    }
}

TEST(IntKeyPointerMap, LockFreeReadersSeeStableEntriesWhileAWriterInsertsErasesAndGrows)
{
    // Entries inserted before the readers start stay put; the writer churns other keys
    // through enough insertions to grow the table several times.
    IntKeyPointerMap<int> map(kMemHashMap, 64);
    std::mutex writerLock;
    for (int32_t key = 2; key <= 40; key += 2)
        map.Insert(key, &s_Values[key % 8]);

    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back([&] {
            while (!done.load(std::memory_order_acquire))
                for (int32_t key = 2; key <= 40; key += 2)
                    if (map.Find(key) != &s_Values[key % 8])
                        misses.fetch_add(1);
        });
    }
    for (int32_t round = 0; round < 4000; ++round)
    {
        std::lock_guard<std::mutex> lock(writerLock);
        map.Insert(-1 - round, &s_Values[1]);
        if (round % 3 == 0)
            map.Erase(-1 - round / 2);
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_GE(map.GetCapacity(), 4096u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
