/*
 * Checks a hash cache that finds a stored normal, point and two integers by the cell of a position
 * and the main axis of a direction. `Store` and `Look` wrap Insert and Find for the tests. The
 * position is divided by the cell size and floored to make the cell, so a lookup needs the cell
 * size used for storing. The tests cover growth, key building, extreme floats and a long random
 * run against std::unordered_map.
 */
#include "Runtime/Files/Utilities/CollisionPlaneCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <unordered_map>

#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const Vector3f kPlusX(1.0f, 0.0f, 0.0f);

// The other fields mean something only when `found` is true.
struct Found
{
    bool found = false;
    Vector3f normal;
    Vector3f point;
    int32_t first = 0;
    int32_t second = 0;
};

Found Look(const CollisionPlaneCache& cache, const Vector3f& position, const Vector3f& direction, float cellSize)
{
    Found result;
    result.found = cache.Find(position, direction, cellSize, result.normal, result.point, result.first, result.second);
    return result;
}

// The normal is the same for every entry, and the point keeps the x and z of the position, so a
// test can tell which position made an entry. Insert takes the cell size between the two integers,
// whereas Find takes it before its results.
bool Store(CollisionPlaneCache& cache, const Vector3f& position, const Vector3f& direction, float cellSize, int32_t first, int32_t second)
{
    return cache.Insert(position, direction, Vector3f(0.0f, 1.0f, 0.0f), Vector3f(position.x, 0.0f, position.z), first, cellSize, second);
}

TEST(CollisionPlaneCache, AFindOnANewCacheAllocatesNothing)
{
    // Counted before the cache is built, so the comparison covers the constructor as well as the
    // lookup.
    const int64_t before = test::LiveAllocationCount();
    CollisionPlaneCache cache;
    EXPECT_FALSE(Look(cache, Vector3f(1.0f, 2.0f, 3.0f), kPlusX, 1.0f).found);
    EXPECT_EQ(test::LiveAllocationCount(), before);
    EXPECT_EQ(cache.GetSlotCount(), 1u);
    EXPECT_EQ(cache.GetMemoryLabel(), kMemHashMap);
}

TEST(CollisionPlaneCache, GrowsTo64SlotsFirstAndDoublesAfterTwoThirds)
{
    CollisionPlaneCache cache;
    ASSERT_TRUE(Store(cache, Vector3f(0.5f, 0.5f, 0.5f), kPlusX, 1.0f, 0, 0));
    EXPECT_EQ(cache.GetSlotCount(), 64u);
    // Two thirds of the slots may be filled: 64 * 2 / 3 is 42 in whole numbers, and one is taken.
    EXPECT_EQ(cache.GetFree(), 41);
    for (int i = 1; i < 42; ++i)
        ASSERT_TRUE(Store(cache, Vector3f(0.5f + i, 0.5f, 0.5f), kPlusX, 1.0f, i, -i));
    EXPECT_EQ(cache.GetCount(), 42);
    EXPECT_EQ(cache.GetSlotCount(), 64u) << "42 entries fit in 64 slots";
    EXPECT_EQ(cache.GetFree(), 0);
    // The 43rd entry finds no free slot left, so the table doubles to 128. Its limit is then 128 *
    // 2 / 3 = 85, of which 43 are taken.
    ASSERT_TRUE(Store(cache, Vector3f(0.5f + 42, 0.5f, 0.5f), kPlusX, 1.0f, 42, -42));
    EXPECT_EQ(cache.GetSlotCount(), 128u);
    EXPECT_EQ(cache.GetFree(), 85 - 43);
    for (int i = 0; i <= 42; ++i)
    {
        // Looks from another point of the same cell. The point that comes back is the stored one
        // at 0.5 + i, not the one asked for, and it must have survived the move to the larger
        // table.
        const Found found = Look(cache, Vector3f(0.25f + i, 0.75f, 0.25f), kPlusX, 1.0f);
        ASSERT_TRUE(found.found) << i;
        EXPECT_EQ(found.first, i);
        EXPECT_EQ(found.second, -i);
        EXPECT_EQ(found.point.x, 0.5f + i);
    }
}

TEST(CollisionPlaneCache, KeysAreCellsFourTimesTallerThanWideAndAxisDirections)
{
    CollisionPlaneCache cache;
    ASSERT_TRUE(Store(cache, Vector3f(0.5f, 0.5f, 0.5f), kPlusX, 1.0f, 1, 10));
    // The same cell and direction again replaces the entry.
    ASSERT_TRUE(Store(cache, Vector3f(0.9f, 0.1f, 0.2f), Vector3f(0.8f, 0.1f, -0.3f), 1.0f, 2, 20));
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(Look(cache, Vector3f(0.5f, 0.5f, 0.5f), kPlusX, 1.0f).second, 20);
    // 3 units higher, still inside the 4-unit tall cell.
    EXPECT_TRUE(Look(cache, Vector3f(0.5f, 3.5f, 0.5f), kPlusX, 1.0f).found);
    // 4.5 / 4 floors to cell 1, while 3.5 / 4 above still floors to cell 0.
    EXPECT_FALSE(Look(cache, Vector3f(0.5f, 4.5f, 0.5f), kPlusX, 1.0f).found);
    EXPECT_FALSE(Look(cache, Vector3f(1.5f, 0.5f, 0.5f), kPlusX, 1.0f).found);
    // The opposite direction is another entry.
    EXPECT_FALSE(Look(cache, Vector3f(0.5f, 0.5f, 0.5f), Vector3f(-1.0f, 0.0f, 0.0f), 1.0f).found);
    ASSERT_TRUE(Store(cache, Vector3f(0.5f, 0.5f, 0.5f), Vector3f(-1.0f, 0.0f, 0.0f), 1.0f, 3, 30));
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(Look(cache, Vector3f(0.5f, 0.5f, 0.5f), kPlusX, 1.0f).second, 20);
}

TEST(CollisionPlaneCache, DirectionIndexFollowsTheLargestComponent)
{
    struct Case
    {
        Vector3f direction;
        uint32_t index;
    };
    // Each axis has two indices, the even one for a positive component and the odd one otherwise:
    // x 0 and 1, y 2 and 3, z 4 and 5. Sizes are compared without their sign, and a tie goes to
    // the earlier axis, so (0, 1, -1) gives 2. The zero vector ties on x, which is not positive,
    // and gives 1.
    const Case cases[] = {
        {{1, 0, 0}, 0},           {{-1, 0, 0}, 1}, {{0, 2, 1}, 2},  {{0, -2, 1}, 3}, {{0.1f, 0.2f, 0.3f}, 4},
        {{0.1f, 0.2f, -0.3f}, 5}, {{1, 1, 1}, 0},  {{-1, 1, 1}, 1}, {{0, 1, -1}, 2}, {{0, 0, 0}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollisionPlaneCache::DirectionIndex(c.direction), c.index)
            << c.direction.x << " " << c.direction.y << " " << c.direction.z;
}

TEST(CollisionPlaneCache, CellCoordinatesSaturateAndNaNIsZero)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        int32_t cell;
    };
    // Values are floored, not cut towards zero: -0.5 and even -1e-7 give -1. 2147483520 is the
    // largest float below 2^31 and still converts exactly, while 2147483648 no longer fits and
    // becomes INT32_MAX.
    const Case cases[] = {
        {0.5f, 0},
        {-0.5f, -1},
        {3.99f, 3},
        {1e20f, INT32_MAX},
        {-1e20f, INT32_MIN},
        {infinity, INT32_MAX},
        {-infinity, INT32_MIN},
        {nan, 0},
        {2147483520.0f, 2147483520},
        {-2147483648.0f, INT32_MIN},
        {2147483648.0f, INT32_MAX},
        {-2147483520.0f, -2147483520},
        {-1.0f, -1},
        {-1e-7f, -1},
        {-0.0f, 0},
        {-16777216.0f, -16777216},
        {-8388607.5f, -8388608},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollisionPlaneCache::CellCoordinate(c.value), c.cell) << c.value;
    // Whole numbers and fractions of both signs over a wide range: the floor.
    std::mt19937 random(37);
    // The range stays well inside int32_t, so the cast of std::floor is defined and can serve as
    // the reference.
    std::uniform_real_distribution<float> wide(-3.0e6f, 3.0e6f);
    for (int i = 0; i < 4000; ++i)
    {
        // Every fourth value is rounded to a whole number, where a floor that always steps down
        // for negatives would be one too low. The others are divided by 1 to 7 to vary their size.
        const float value = i % 4 == 0 ? std::round(wide(random)) : wide(random) / static_cast<float>(1 + i % 7);
        ASSERT_EQ(CollisionPlaneCache::CellCoordinate(value), static_cast<int32_t>(std::floor(value))) << value;
    }

    // A cell size of 0 and NaN positions still give keys, and entries.
    CollisionPlaneCache cache;
    ASSERT_TRUE(Store(cache, Vector3f(nan, nan, nan), kPlusX, 1.0f, 7, 70));
    EXPECT_EQ(Look(cache, Vector3f(0.5f, 0.5f, 0.5f), kPlusX, 1.0f).second, 70) << "NaN falls into cell 0";
    // Dividing by 0 gives infinities, so (2, 3, -4) falls into cells INT32_MAX, INT32_MAX and
    // INT32_MIN. (5, 1, -1) has the same signs and finds the entry; a positive z gives INT32_MAX
    // and misses.
    ASSERT_TRUE(Store(cache, Vector3f(2.0f, 3.0f, -4.0f), kPlusX, 0.0f, 8, 80));
    EXPECT_EQ(Look(cache, Vector3f(5.0f, 1.0f, -1.0f), kPlusX, 0.0f).second, 80) << "every point of a sign is the same cell";
    EXPECT_FALSE(Look(cache, Vector3f(5.0f, 1.0f, 1.0f), kPlusX, 0.0f).found);
}

// The reference map of the random mix: the same cells and direction indices.
struct CellKey
{
    int32_t x, y, z;
    uint32_t direction;
    bool operator==(const CellKey&) const = default;
};
// The coordinates are widened to 64 bits first, so no product can overflow. A clash of hashes
// costs only time, since equality compares all four fields.
struct CellKeyHash
{
    size_t operator()(const CellKey& key) const
    {
        return std::hash<int64_t>()((int64_t(key.x) * 73856093) ^ (int64_t(key.y) * 19349663) ^ (int64_t(key.z) * 83492791) ^
                                    key.direction);
    }
};

TEST(CollisionPlaneCache, ARandomMixAgreesWithUnorderedMap)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    // Positions within 20 units give 54 cells in x and z and 14 in y; with 6 directions that is
    // 244944 keys. The entries of 10000 operations are spread thinly over them, so the table has
    // to keep growing during the run.
    const float cellSize = 0.75f;
    CollisionPlaneCache cache;
    std::unordered_map<CellKey, std::pair<int32_t, int32_t>, CellKeyHash> reference;
    for (int operation = 0; operation < 10000; ++operation)
    {
        const Vector3f position(coordinate(random), coordinate(random), coordinate(random));
        const Vector3f direction(component(random), component(random), component(random));
        // Repeats the key rule of the cache, with y divided by four cell sizes. If the rule
        // changes there, it must change here too, or the two maps will disagree.
        const CellKey key{CollisionPlaneCache::CellCoordinate(position.x / cellSize),
                          CollisionPlaneCache::CellCoordinate(position.y / (4.0f * cellSize)),
                          CollisionPlaneCache::CellCoordinate(position.z / cellSize), CollisionPlaneCache::DirectionIndex(direction)};
        if (random() % 2 == 0)
        {
            ASSERT_TRUE(Store(cache, position, direction, cellSize, operation, -operation));
            // Assignment overwrites an older pair, just as Insert replaces the entry of an equal
            // key.
            reference[key] = {operation, -operation};
        }
        else
        {
            const Found found = Look(cache, position, direction, cellSize);
            const auto expected = reference.find(key);
            ASSERT_EQ(found.found, expected != reference.end()) << operation;
            if (found.found)
            {
                EXPECT_EQ(found.first, expected->second.first);
                EXPECT_EQ(found.second, expected->second.second);
            }
        }
    }
    EXPECT_EQ(static_cast<size_t>(cache.GetCount()), reference.size());
    // The two-thirds limit written as products, which avoids rounding: 42 entries in 64 slots give
    // 126 <= 128, 43 would give 129.
    EXPECT_LE(cache.GetCount() * 3, static_cast<int32_t>(cache.GetSlotCount()) * 2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
