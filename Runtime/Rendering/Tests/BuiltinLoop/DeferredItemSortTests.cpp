/*
 * Checks SortDeferredItems in two ways. The first test crosses key patterns with sizes around the
 * sort's thresholds, compares the sorted keys with std::sort and uses each element's original
 * position to show that the result is a permutation of the input. The second passes a stateful
 * comparator that invents an order while the sort is asking, then checks the result against that
 * order and bounds the number of comparisons.
 */
#include "Runtime/Rendering/BuiltinLoop/DeferredItemSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// An element with a key to sort by and its original position, so that a lost or duplicated
// element shows.
struct Element
{
    int32_t key = 0;
    int32_t origin = 0;
};

struct InputCase
{
    const char* what;
    std::function<std::vector<int32_t>(int32_t count, std::mt19937& random)> make;
};

const InputCase kInputs[] = {
    {"random",
     [](int32_t count, std::mt19937& random) {
         std::vector<int32_t> keys(static_cast<size_t>(count));
         for (int32_t& key : keys)
             key = int32_t(random() % 100000u);
         return keys;
     }},
    {"sorted",
     [](int32_t count, std::mt19937&) {
         std::vector<int32_t> keys(static_cast<size_t>(count));
         for (int32_t i = 0; i < count; ++i)
             keys[size_t(i)] = i;
         return keys;
     }},
    {"reversed",
     [](int32_t count, std::mt19937&) {
         std::vector<int32_t> keys(static_cast<size_t>(count));
         for (int32_t i = 0; i < count; ++i)
             keys[size_t(i)] = count - i;
         return keys;
     }},
    {"many equal",
     [](int32_t count, std::mt19937& random) {
         std::vector<int32_t> keys(static_cast<size_t>(count));
         for (int32_t& key : keys)
             key = int32_t(random() % 3u);
         return keys;
     }},
    {"all equal", [](int32_t count, std::mt19937&) { return std::vector<int32_t>(size_t(count), 7); }},
    {"organ pipe",
     [](int32_t count, std::mt19937&) {
         // The keys rise to the middle and fall again: count 5 gives 0, 1, 2, 2, 1.
         std::vector<int32_t> keys(static_cast<size_t>(count));
         for (int32_t i = 0; i < count; ++i)
             keys[size_t(i)] = std::min(i, count - i);
         return keys;
     }},
};

// Sizes around the insertion-sort threshold (32) and the median-of-9 threshold (65).
const int32_t kCounts[] = {0, 1, 2, 31, 32, 33, 65, 66, 67, 500, 10007};

TEST(SortDeferredItems, OrdersEveryInputAsStdSortDoesAndKeepsEveryElement)
{
    // The fixed seed makes a failure repeatable. One generator serves the whole table, so a new
    // random pattern or size changes the keys of the random cases after it.
    std::mt19937 random(1234);
    for (const InputCase& input : kInputs)
        for (int32_t count : kCounts)
        {
            const std::vector<int32_t> keys = input.make(count, random);
            std::vector<Element> elements;
            for (int32_t i = 0; i < count; ++i)
                elements.push_back({keys[size_t(i)], i});
            std::vector<int32_t> expected = keys;
            std::sort(expected.begin(), expected.end());

            SortDeferredItems(elements.data(), elements.data() + elements.size(),
                              [](const Element& a, const Element& b) { return a.key < b.key; });

            std::vector<int32_t> sortedKeys;
            // The sort works in place through pointers and cannot change the element count, so
            // in-range origins without a repeat prove a permutation. Comparing keys alone would
            // miss a duplicated element among equal keys.
            std::vector<bool> seen(static_cast<size_t>(count), false);
            bool eachOnce = true;
            for (const Element& element : elements)
            {
                sortedKeys.push_back(element.key);
                // The range tests come first because && stops at the first false, which keeps a
                // corrupt origin from indexing outside seen and keys.
                eachOnce = eachOnce && element.origin >= 0 && element.origin < count && !seen[size_t(element.origin)] &&
                           keys[size_t(element.origin)] == element.key;
                if (element.origin >= 0 && element.origin < count)
                    seen[size_t(element.origin)] = true;
            }
            EXPECT_EQ(sortedKeys, expected) << input.what << ", " << count << " elements";
            EXPECT_TRUE(eachOnce) << input.what << ", " << count << " elements";
        }
}

// A comparator that makes up its answers as the sort asks (McIlroy's adversary): every
// quicksort, whatever its pivot rule, takes quadratic time against it. The budget must turn the
// sort to heap sort soon enough that the comparisons stay within a small multiple of n log n.
class QuicksortAdversary
{
public:
    // Gas is the value count, while frozen values run from 0 to at most count - 1, so an unfrozen
    // item compares greater than every frozen one.
    explicit QuicksortAdversary(int32_t count) : m_Values(size_t(count), count), m_Gas(count) {}

    // Takes item ids, not values. When both items are gas one must be frozen, by preference the
    // candidate, which is the gas item seen last and so probably the pivot. With three items,
    // Less(0, 1) freezes 1 to 0 and returns false; Less(0, 2) then freezes candidate 0 to 1 and
    // returns true. Earlier answers stay true, because a later freeze gets a larger value than the
    // earlier ones.
    bool Less(int32_t x, int32_t y)
    {
        ++m_Comparisons;
        if (m_Values[size_t(x)] == m_Gas && m_Values[size_t(y)] == m_Gas)
            Freeze(x == m_Candidate ? x : y);
        if (m_Values[size_t(x)] == m_Gas)
            m_Candidate = x;
        else if (m_Values[size_t(y)] == m_Gas)
            m_Candidate = y;
        return m_Values[size_t(x)] < m_Values[size_t(y)];
    }

    int32_t Value(int32_t x) const { return m_Values[size_t(x)]; }
    int64_t Comparisons() const { return m_Comparisons; }

private:
    void Freeze(int32_t x) { m_Values[size_t(x)] = m_Solid++; }

    std::vector<int32_t> m_Values;
    int32_t m_Gas = 0;
    int32_t m_Solid = 0;
    int32_t m_Candidate = -1;
    int64_t m_Comparisons = 0;
};

TEST(SortDeferredItems, TheBudgetKeepsAnAdversarialInputWithinNLogN)
{
    constexpr int32_t kCount = 20000;
    QuicksortAdversary adversary(kCount);
    std::vector<int32_t> items(kCount);
    for (int32_t i = 0; i < kCount; ++i)
        items[size_t(i)] = i;

    // The comparator captures by reference, so copies of it made inside the sort still share one
    // adversary and one count.
    SortDeferredItems(items.data(), items.data() + items.size(), [&](int32_t a, int32_t b) { return adversary.Less(a, b); });

    for (size_t i = 1; i < items.size(); ++i)
        ASSERT_LE(adversary.Value(items[i - 1]), adversary.Value(items[i])) << "at " << i;
    // A quicksort without the fallback makes about n² / 4 = 1e8 comparisons here.
    const double nLogN = double(kCount) * std::log2(double(kCount));
    // For 20000 items n log n is about 286,000, so the limit is roughly 1.7 million comparisons.
    EXPECT_LT(double(adversary.Comparisons()), 6.0 * nLogN) << adversary.Comparisons() << " comparisons";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
