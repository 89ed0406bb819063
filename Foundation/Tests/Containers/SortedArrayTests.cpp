// The sorted-set helpers against std::set over random insertions and erasures, in ascending
// and in a caller's own order.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "Foundation/Containers/SortedArray.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Applies the same random steps to both sets, ordered by the same Less, and compares each result.
// It has to return void, because a failed ASSERT leaves the function with a plain return; that
// ends this helper but not the calling test.
template<class Less>
void FollowStdSet(uint32_t seed)
{
    std::mt19937 random(seed);
    dynamic_array<int32_t> set(kMemTempAlloc);
    std::set<int32_t, Less> reference;
    for (int step = 0; step < 4000; ++step)
    {
        // The remainder is taken before the cast, while the number is unsigned, so values run from
        // -100 to 99. With only 200 values, duplicates and successful erasures are frequent.
        const int32_t value = static_cast<int32_t>(random() % 200) - 100;
        if (random() % 3 != 0)
            ASSERT_EQ(InsertSortedUnique(set, value, Less()), reference.insert(value).second) << "step " << step;
        else
            ASSERT_EQ(EraseSorted(set, value, Less()), reference.erase(value) == 1) << "step " << step;
        const int32_t probe = static_cast<int32_t>(random() % 200) - 100;
        ASSERT_EQ(ContainsSorted(set, probe, Less()), reference.count(probe) == 1);
    }
    // Checked before the loop, which indexes set once for each entry of the reference.
    ASSERT_EQ(set.size(), reference.size());
    size_t i = 0;
    for (int32_t value : reference)
        EXPECT_EQ(set[i++], value);
}

TEST(SortedArray, InsertionsAndErasuresKeepTheOrderWithoutDuplicates)
{
    for (uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        FollowStdSet<std::less<int32_t>>(seed);
        FollowStdSet<std::greater<int32_t>>(seed);
    }
}

TEST(SortedArray, AnEmptySetAnswersNothingAndErasesNothing)
{
    dynamic_array<int32_t> set(kMemTempAlloc);
    EXPECT_FALSE(ContainsSorted(set, 5));
    EXPECT_FALSE(EraseSorted(set, 5));
    EXPECT_TRUE(InsertSortedUnique(set, 5));
    EXPECT_FALSE(InsertSortedUnique(set, 5));
    EXPECT_EQ(set.size(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
