#pragma once
// Runs of intervals sorted by their low ends: the intervals that may meet a query range are the
// run from the first whose low end is at least the query's low less the widest interval, up to
// the last whose low end is at most the query's high. A table of buckets over the low ends finds
// the run's start in a step or two; the caller walks the run while Low(i) <= high.
//
// The owner keeps the sorted low ends alive; a plain value, any thread.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class SortedRuns
{
public:
    // lows: ascending low ends (finite); widest: the largest interval width.
    SortedRuns(const float* lows, size_t count, float widest) : m_Lows(lows), m_Count(count), m_Widest(widest)
    {
        if (count == 0)
            return;
        const size_t buckets = count < 8 ? 1 : (count > 4096 ? 4096 : count);
        m_Start = lows[0];
        const float span = lows[count - 1] - lows[0];
        m_Scale = span > 0.0f ? static_cast<float>(buckets) / span : 0.0f;
        m_Firsts.resize_uninitialized(buckets + 1);
        size_t index = 0;
        for (size_t b = 0; b <= buckets; ++b)
        {
            // The first interval whose bucket is b or later.
            while (index < count && BucketOf(lows[index], buckets) < b)
                ++index;
            m_Firsts[b] = static_cast<uint32_t>(index);
        }
    }

    // The first interval that may meet a range starting at low.
    size_t First(float low) const
    {
        if (m_Count == 0)
            return 0;
        const float from = low - m_Widest;
        if (!(from > m_Start))
            return 0;
        const size_t buckets = m_Firsts.size() - 1;
        size_t index = m_Firsts[BucketOf(from, buckets)];
        while (index < m_Count && m_Lows[index] < from)
            ++index;
        return index;
    }
    float Low(size_t index) const { return m_Lows[index]; }
    size_t Count() const { return m_Count; }

private:
    size_t BucketOf(float value, size_t buckets) const
    {
        const float scaled = (value - m_Start) * m_Scale;
        if (!(scaled > 0.0f))
            return 0;
        return scaled >= static_cast<float>(buckets) ? buckets : static_cast<size_t>(scaled);
    }

    const float* m_Lows;
    size_t m_Count;
    float m_Widest;
    float m_Start = 0.0f;
    float m_Scale = 0.0f;
    dynamic_array<uint32_t> m_Firsts{kMemTempAlloc};
};
} // namespace morix
