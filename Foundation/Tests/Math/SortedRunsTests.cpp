#include "Foundation/Math/SortedRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The run's start against a plain lower bound of low - widest over the sorted low ends, for
// spread, clustered, repeated and single low ends, queries inside and outside their span.
TEST(SortedRuns, TheRunStartsAtTheFirstLowEndAWidestIntervalCanReach)
{
    std::mt19937 random(17);
    const struct
    {
        size_t count;
        float spread;
    } rows[] = {{1, 1.0f}, {5, 10.0f}, {200, 100.0f}, {1000, 3.0f}, {6000, 1000.0f}, {50, 0.0f}};
    for (const auto& row : rows)
    {
        std::uniform_real_distribution<float> place(-row.spread, row.spread), query(-1.5f * row.spread - 5.0f, 1.5f * row.spread + 5.0f);
        std::vector<float> lows(row.count);
        for (float& low : lows)
            low = place(random);
        std::sort(lows.begin(), lows.end());
        const float widest = 0.05f * row.spread + 1.0f;
        const SortedRuns runs(lows.data(), lows.size(), widest);
        for (int i = 0; i < 2000; ++i)
        {
            const float low = query(random);
            const size_t expected = static_cast<size_t>(std::lower_bound(lows.begin(), lows.end(), low - widest) - lows.begin());
            ASSERT_EQ(runs.First(low), expected) << row.count << " " << row.spread << " " << low;
        }
        EXPECT_EQ(runs.First(lows.back() + widest + 1.0f), lows.size());
    }
    const SortedRuns none(nullptr, 0, 1.0f);
    EXPECT_EQ(none.First(0.0f), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
