/*
 * Pins down the layout and behaviour of IntHashMap through bucket addresses, counters and live
 * allocation counts as well as lookups. A key is hashed, the low two bits of the hash are cleared,
 * and the masked word picks the first bucket to probe. Erasing leaves a deleted bucket that still
 * counts against the load limit. Once the free slots are used up, an insertion can rebuild the
 * array, at the same size if deleted buckets dominate or larger if live ones do. Seeded random
 * runs compare the map with std::unordered_map.
 */
#include "Foundation/Containers/IntHashMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Map = IntHashMap<int32_t, int32_t>;

// The hash word as a bucket stores it: key 1 hashes to 0xB48681B6, so its word is 0xB48681B4. The
// cast lets negative keys hash by their 32-bit pattern.
uint32_t HashWordOf(int32_t key) { return JenkinsIntegerHash(static_cast<uint32_t>(key)) & ~3u; }

// Keys whose probe sequences start in the same bucket of a 64-bucket map.
std::vector<int32_t> KeysStartingAtOneBucket(size_t count)
{
    // The factor 4 skips the two cleared bits, as in mask(), which is 252 for 64 buckets. For key
    // 1 the masked word is 180, which is bucket 45.
    const uint32_t mask64 = 63 * 4;
    const uint32_t wanted = HashWordOf(1) & mask64;
    std::vector<int32_t> keys;
    for (int32_t key = 1; keys.size() < count; ++key)
    {
        if ((HashWordOf(key) & mask64) == wanted)
            keys.push_back(key);
    }
    return keys;
}

// The buckets in use (live or deleted) by the load rule: two thirds of the buckets minus
// the free slots left.
uint32_t UsedBuckets(const Map& map) { return static_cast<uint32_t>((uint64_t(map.bucket_count()) * 2) / 3) - map.free_slots(); }

TEST(IntHashMap, KeysAreHashedWithJenkinsSixStepHash)
{
    const struct
    {
        uint32_t key;
        uint32_t hash;
    } rows[] = {{0, 0x6B4ED927}, {1, 0xB48681B6}, {42, 0xC343BB70}, {0x7FFFFFFF, 0xEB5744B1}, {0xFFFFFFFF, 0xFE64C182}};
    for (const auto& row : rows)
        EXPECT_EQ(JenkinsIntegerHash(row.key), row.hash) << row.key;
}

TEST(IntHashMap, BucketsHoldTheHashWordWithItsLowBitsCleared)
{
    // Key -1 checks the unsigned conversion: it hashes as 0xFFFFFFFF to 0xFE64C182 and is stored
    // as 0xFE64C180.
    Map map(kMemTest);
    for (int32_t key : {0, 1, -1, 42, 123456})
    {
        map.insert(key, key * 2);
        const auto found = map.find(key);
        ASSERT_NE(found, map.end());
        EXPECT_EQ(found->hash, HashWordOf(key));
        EXPECT_EQ(found->key(), key);
        EXPECT_EQ(found->value(), key * 2);
    }
    EXPECT_EQ(sizeof(Map::Bucket), 12u);
}

TEST(IntHashMap, AnEmptyMapFindsNothingAndOwnsNoMemory)
{
    const int64_t before = test::LiveAllocationCount();
    Map map;
    EXPECT_EQ(map.find(7), map.end());
    EXPECT_FALSE(map.erase(7));
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_EQ(map.bucket_count(), 0u);
    EXPECT_EQ(map.mask(), 0u);
    EXPECT_EQ(map.free_slots(), 0u);
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

// The load limit is 64 * 2 / 3 = 42 entries, rounded down. The first insertion allocates the array
// and leaves 41 free slots; keys 1 to 41 use them up without growing.
TEST(IntHashMap, GrowsFromSixtyFourBucketsAtTwoThirdsLoad)
{
    Map map(kMemTest);
    map.insert(0, 0);
    EXPECT_EQ(map.bucket_count(), 64u);
    EXPECT_EQ(map.mask(), 252u);
    EXPECT_EQ(map.free_slots(), 41u);
    for (int32_t key = 1; key < 42; ++key)
        map.insert(key, key);
    EXPECT_EQ(map.size(), 42u);
    EXPECT_EQ(map.bucket_count(), 64u);
    EXPECT_EQ(map.free_slots(), 0u);

    // All 42 entries are live, so the 43rd key doubles the array. The new limit is 128 * 2 / 3 =
    // 85.
    map.insert(42, 42);
    EXPECT_EQ(map.bucket_count(), 128u);
    EXPECT_EQ(map.free_slots(), 85u - 43u);
    for (int32_t key = 0; key <= 42; ++key)
    {
        ASSERT_NE(map.find(key), map.end());
        EXPECT_EQ(map.find(key)->value(), key);
    }
}

TEST(IntHashMap, InsertingAPresentKeyKeepsItsValue)
{
    Map map;
    EXPECT_TRUE(map.insert(5, 50).second);
    const auto again = map.insert(5, 99);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first->value(), 50);
    EXPECT_EQ(map.size(), 1u);
    // A missing key is added with the value 0, so the sum is 3.
    map[6] += 3;
    EXPECT_EQ(map[6], 3);
    EXPECT_EQ(map.size(), 2u);
}

// Nothing else is in the map, so key i passes the buckets of the i earlier keys and lands 0, 1, 3,
// 6, 10, 15, 21 or 28 buckets on. Eight keys stay below the limit of 42, so no growth moves them.
TEST(IntHashMap, ProbingVisitsBucketsAtTriangularDistances)
{
    const std::vector<int32_t> keys = KeysStartingAtOneBucket(8);
    Map map;
    for (int32_t key : keys)
        map.insert(key, key);
    ASSERT_EQ(map.bucket_count(), 64u);
    const Map::Bucket* first = &*map.find(keys[0]);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        // Probing wraps at the end of the array, so the difference can be negative. From bucket
        // 45, a distance of 21 ends in bucket 2; the difference is -43, and (-43 + 64) % 64 gives
        // 21 again.
        const std::ptrdiff_t distance = &*map.find(keys[i]) - first;
        EXPECT_EQ((distance + 64) % 64, static_cast<std::ptrdiff_t>(i * (i + 1) / 2 % 64)) << i;
    }
}

TEST(IntHashMap, AnInsertionReusesTheFirstDeletedBucketItProbesOver)
{
    const std::vector<int32_t> keys = KeysStartingAtOneBucket(3);
    Map map;
    map.insert(keys[0], 1);
    map.insert(keys[1], 2);
    const Map::Bucket* erasedBucket = &*map.find(keys[0]);
    const uint32_t freeBefore = map.free_slots();
    // Erasing gives no free slot back: the count stays at 42 - 2 = 40. The bucket is marked
    // deleted, not empty, because an empty one would end the probe for keys[1] too early.
    EXPECT_TRUE(map.erase(keys[0]));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.free_slots(), freeBefore);
    EXPECT_EQ(map.find(keys[0]), map.end());
    // The key behind the deleted bucket is still found.
    EXPECT_EQ(map.find(keys[1])->value(), 2);

    // The deleted bucket is the first on the path of keys[2]. It already counts as used, so taking
    // it costs no free slot.
    map.insert(keys[2], 3);
    EXPECT_EQ(&*map.find(keys[2]), erasedBucket);
    EXPECT_EQ(map.free_slots(), freeBefore);
    EXPECT_EQ(map.size(), 2u);
}

TEST(IntHashMap, GrowingAFullyErasedMapGivesALargerEmptyArray)
{
    Map map(kMemTest);
    for (int32_t key = 0; key < 30; ++key)
        map.insert(key, key);
    for (int32_t key = 0; key < 30; ++key)
        map.erase(key);
    // An explicit Grow doubles the array even without live entries, and deleted buckets are not
    // carried over, so the full limit of 85 is free.
    ASSERT_TRUE(map.Grow());
    EXPECT_EQ(map.bucket_count(), 128u);
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.free_slots(), 85u);
    EXPECT_EQ(map.begin(), map.end());
}

// Deleted buckets use up the 42 slots again and again. Each time only eight entries are live and
// 34 are deleted, so the rebuild drops the deleted ones and keeps 64 buckets.
TEST(IntHashMap, InsertEraseChurnRebuildsInPlaceInsteadOfGrowing)
{
    const int64_t before = test::LiveAllocationCount();
    {
        Map map(kMemTest);
        // At most eight live keys at any time, 100,000 distinct keys in all.
        for (int32_t key = 0; key < 100000; ++key)
        {
            map.insert(key, key);
            if (key >= 8)
                map.erase(key - 8);
            // A free slot count that fell below zero would wrap and fail here: 42 - 0xFFFFFFFF is
            // 43 in 32-bit arithmetic.
            ASSERT_LE(UsedBuckets(map), 42u);
        }
        EXPECT_EQ(map.bucket_count(), 64u);
        EXPECT_EQ(map.size(), 8u);
        for (int32_t key = 100000 - 8; key < 100000; ++key)
            EXPECT_EQ(map.find(key)->value(), key);
        // The one extra allocation is the bucket array; a rebuild that kept its old array would
        // raise the count.
        EXPECT_EQ(test::LiveAllocationCount(), before + 1);

        // Churn on a large live set still doubles when live entries dominate.
        for (int32_t key = 0; key < 1000; ++key)
            map.insert(-1 - key, key);
        // The 1,008 live entries exceed the limit of 1,024 buckets, which is 682, and fit that of
        // 2,048, which is 1,365.
        EXPECT_EQ(map.bucket_count(), 2048u);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

TEST(IntHashMap, RebuildingAllErasedMapOnInsertKeepsItsSize)
{
    Map map;
    for (int32_t key = 0; key < 42; ++key)
        map.insert(key, key);
    for (int32_t key = 0; key < 42; ++key)
        map.erase(key);
    ASSERT_EQ(map.free_slots(), 0u);
    // The map is empty but has no free slot, so this insertion rebuilds it. Key 1000 then uses one
    // of the 42 slots.
    map.insert(1000, 1);
    EXPECT_EQ(map.bucket_count(), 64u);
    EXPECT_EQ(map.free_slots(), 41u);
    EXPECT_EQ(map.size(), 1u);
}

TEST(IntHashMap, SeededRandomOperationsMatchUnorderedMap)
{
    for (uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Map map(kMemTest);
        std::unordered_map<int32_t, int32_t> reference;
        // Phases: growth (mostly inserts), churn (balanced), drain (mostly erases).
        const int insertShare[] = {70, 50, 20};
        for (int phase = 0; phase < 3; ++phase)
        {
            // The narrow range has 6,001 keys, so keys repeat often. The churn phase draws from
            // 400,001, so its inserts are mostly new keys and its erases mostly miss.
            std::uniform_int_distribution<int32_t> keys(phase == 1 ? -200000 : -3000, phase == 1 ? 200000 : 3000);
            std::uniform_int_distribution<int> choice(0, 99);
            for (int step = 0; step < 40000; ++step)
            {
                const int32_t key = keys(random);
                const int roll = choice(random);
                // With a share of 70, rolls 0 to 69 insert, 70 to 84 look up and 85 to 99 erase.
                // Both containers keep the first value of a repeated key, so the step number as
                // value reveals an overwrite.
                if (roll < insertShare[phase])
                {
                    const auto result = map.insert(key, step);
                    const auto expected = reference.insert({key, step});
                    ASSERT_EQ(result.second, expected.second);
                    ASSERT_EQ(result.first->value(), expected.first->second);
                }
                else if (roll < insertShare[phase] + 15)
                {
                    const auto found = map.find(key);
                    const auto expected = reference.find(key);
                    ASSERT_EQ(found == map.end(), expected == reference.end());
                    if (expected != reference.end())
                    {
                        ASSERT_EQ(found->value(), expected->second);
                    }
                }
                else
                    ASSERT_EQ(map.erase(key), reference.erase(key) == 1);
                ASSERT_EQ(map.size(), reference.size());
            }
            ASSERT_LE(UsedBuckets(map), map.bucket_count() * 2 / 3);
            // The two containers iterate in different orders, so both are copied into sorted maps
            // before the comparison.
            std::map<int32_t, int32_t> iterated;
            for (const Map::Bucket& bucket : map)
                iterated.emplace(bucket.key(), bucket.value());
            const std::map<int32_t, int32_t> expected(reference.begin(), reference.end());
            EXPECT_EQ(iterated, expected);
        }
    }
}

// A policy whose hash is the key itself, so that chains can be laid out by hand, and which
// counts key comparisons.
struct CountingKeyPolicy
{
    // Shared by all maps with this policy, and insertions may raise it too, so it must be set to
    // zero just before the lookup to be measured.
    static inline int comparisons = 0;
    static uint32_t Hash(uint32_t key) { return key; }
    static bool Equal(uint32_t stored, uint32_t key)
    {
        ++comparisons;
        return stored == key;
    }
    static void ConstructKey(void* where, uint32_t key, MemoryLabel) { ::new (where) uint32_t(key); }
};

// Masked with 252, all four words give 4. The search for 772 passes three occupied buckets whose
// full hash words differ, so it compares no key; the search for 516 compares only in its own
// bucket.
TEST(IntHashMap, KeysAreComparedOnlyWhereTheHashWordsAgree)
{
    HashMapCore<uint32_t, uint32_t, CountingKeyPolicy> map(kMemTest);
    // Hash words 4, 260, 516 and 772 all start at the same bucket of a 64-bucket map.
    for (uint32_t key : {4u, 260u, 516u})
        map.insert(key, key);
    ASSERT_EQ(map.bucket_count(), 64u);
    CountingKeyPolicy::comparisons = 0;
    EXPECT_EQ(map.find(772u), map.end());
    EXPECT_EQ(CountingKeyPolicy::comparisons, 0);
    EXPECT_EQ(map.find(516u)->value(), 516u);
    EXPECT_EQ(CountingKeyPolicy::comparisons, 1);
}

// The keys share the low word 7, so a comparison cut to 32 bits would leave one entry instead of
// 100. The mask is scaled by 8 here and by 4 for 12-byte buckets, a third of the bucket size both
// times.
TEST(IntHashMap, WideKeysDifferingOnlyInTheHighWordStayApart)
{
    IntHashMap<uint64_t, uint64_t> map(kMemTest);
    EXPECT_EQ(sizeof(IntHashMap<uint64_t, uint64_t>::Bucket), 24u);
    for (uint64_t high = 0; high < 100; ++high)
        map.insert((high << 32) | 7u, high);
    EXPECT_EQ(map.size(), 100u);
    EXPECT_EQ(map.mask(), (map.bucket_count() - 1) * 8);
    for (uint64_t high = 0; high < 100; ++high)
        EXPECT_EQ(map.find((high << 32) | 7u)->value(), high);

    int objects[3] = {};
    IntHashMap<const int*, int> pointers;
    for (int i = 0; i < 3; ++i)
        pointers[&objects[i]] = i;
    EXPECT_EQ(pointers.find(&objects[1])->value(), 1);
    EXPECT_EQ(pointers.find(static_cast<const int*>(nullptr)), pointers.end());
}

// Moving empties the source but leaves it usable. The 100 keys need 256 buckets, since 128 have a
// limit of 85; clear keeps that array and makes all 170 slots free again.
TEST(IntHashMap, ClearAndMoveLeaveConsistentMaps)
{
    const int64_t before = test::LiveAllocationCount();
    {
        Map map(kMemTest);
        for (int32_t key = 0; key < 100; ++key)
            map.insert(key, key);
        Map moved(std::move(map));
        EXPECT_EQ(map.size(), 0u);
        EXPECT_EQ(map.find(3), map.end());
        EXPECT_EQ(moved.size(), 100u);
        const uint32_t buckets = moved.bucket_count();
        moved.clear();
        EXPECT_EQ(moved.size(), 0u);
        EXPECT_EQ(moved.bucket_count(), buckets);
        EXPECT_EQ(moved.free_slots(), buckets * 2 / 3);
        EXPECT_EQ(moved.find(3), moved.end());
        map.insert(1, 1);
        EXPECT_EQ(map.find(1)->value(), 1);
    }
    EXPECT_EQ(test::LiveAllocationCount(), before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
