/*
 * Orders key indices and leaves the keys themselves unwritten. SortKeys is the path behind the
 * Sort overloads: PrepareRanks sets the starting order, CountKeyBytes fills the histograms and
 * detects keys already in order, and ScatterPass moves ids from m_Ranks to m_Scratch, which are
 * swapped after each pass. Signed and float keys differ from unsigned ones only in the order check
 * and in the top byte's pass.
 */
#include "Runtime/GraphicsAssets/Mesh/IndexTools/RadixSorter.h"

#include <bit>
#include <cstring>

namespace morix
{
namespace
{
bool KeyNotAbove(uint32_t previous, uint32_t next, bool isSigned, bool isFloat)
{
    if (isFloat)
        return std::bit_cast<float>(previous) <= std::bit_cast<float>(next);
    if (isSigned)
        return static_cast<int32_t>(previous) <= static_cast<int32_t>(next);
    return previous <= next;
}
} // namespace

const uint32_t* RadixSorter::Sort(const uint32_t* keys, uint32_t n, bool isSigned)
{
    return SortKeys(keys, n, isSigned ? KeyKind::Signed : KeyKind::Unsigned);
}

const uint32_t* RadixSorter::Sort(const float* keys, uint32_t n) { return SortKeys(reinterpret_cast<const uint32_t*>(keys), n, KeyKind::Float); }

void RadixSorter::PrepareRanks(uint32_t n)
{
    // The previous order is the starting order only for keys of the same count: ranks of a
    // longer sort would name keys past these.
    if (n <= m_Capacity && n == m_LastCount)
        return;
    // Both arrays grow together because SortKeys swaps them; a smaller count keeps the larger
    // arrays and uses their first n entries.
    if (n > m_Capacity)
    {
        m_Ranks.resize(n);
        m_Scratch.resize(n);
        m_Capacity = n;
    }
    for (uint32_t i = 0; i < n; ++i)
        m_Ranks[i] = i;
    m_LastCount = n;
}

bool RadixSorter::CountKeyBytes(const uint32_t* keys, uint32_t n, KeyKind kind)
{
    std::memset(m_Histogram, 0, sizeof(m_Histogram));
    const bool isSigned = kind == KeyKind::Signed;
    const bool isFloat = kind == KeyKind::Float;
    bool sorted = true;
    // Needs n above 0; SortKeys returns before this call for an empty sort.
    uint32_t previous = keys[m_Ranks[0]];
    for (uint32_t i = 0; i < n; ++i)
    {
        // Byte counts do not depend on the order of the ranks, so one walk serves all four passes.
        const uint32_t key = keys[i];
        ++m_Histogram[0][key & 0xFF];
        ++m_Histogram[1][(key >> 8) & 0xFF];
        ++m_Histogram[2][(key >> 16) & 0xFF];
        ++m_Histogram[3][key >> 24];
        const uint32_t inOrder = keys[m_Ranks[i]];
        if (sorted && i > 0 && !KeyNotAbove(previous, inOrder, isSigned, isFloat))
            sorted = false;
        previous = inOrder;
    }
    return sorted;
}

void RadixSorter::ScatterPass(const uint32_t* keys, uint32_t n, KeyKind kind, int pass, uint32_t negatives)
{
    const uint32_t* counts = m_Histogram[pass];
    const bool top = pass == 3;
    if (top && kind == KeyKind::Float)
    {
        // Positive buckets after the negatives; negative buckets from the most negative
        // first, each filled from its end.
        m_Offsets[0] = negatives;
        for (int bucket = 1; bucket < 128; ++bucket)
            m_Offsets[bucket] = m_Offsets[bucket - 1] + counts[bucket - 1];
        // These offsets are bucket ends. For 1, -1 and -2 the top bytes are 63, 191 and 192: -2
        // goes to slot 0, -1 to slot 1, and 1 starts at negatives = 2. Filling backwards puts
        // larger magnitudes first within a bucket.
        m_Offsets[255] = counts[255];
        for (int bucket = 254; bucket >= 128; --bucket)
            m_Offsets[bucket] = m_Offsets[bucket + 1] + counts[bucket];
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t id = m_Ranks[i];
            const uint32_t bucket = keys[id] >> 24;
            if (bucket < 128)
                m_Scratch[m_Offsets[bucket]++] = id;
            else
                m_Scratch[--m_Offsets[bucket]] = id;
        }
        return;
    }
    if (top && kind == KeyKind::Signed)
    {
        m_Offsets[0] = negatives;
        for (int bucket = 1; bucket < 128; ++bucket)
            m_Offsets[bucket] = m_Offsets[bucket - 1] + counts[bucket - 1];
        // Negative integers start at slot 0 from bucket 128 up. In two's complement their lower
        // bytes already ascend with the value, so they need no reversal.
        m_Offsets[128] = 0;
        for (int bucket = 129; bucket < 256; ++bucket)
            m_Offsets[bucket] = m_Offsets[bucket - 1] + counts[bucket - 1];
    }
    else
    {
        m_Offsets[0] = 0;
        for (int bucket = 1; bucket < 256; ++bucket)
            m_Offsets[bucket] = m_Offsets[bucket - 1] + counts[bucket - 1];
    }
    const int shift = pass * 8;
    // Going through the ranks in order and filling upwards keeps ids with equal bytes in the order
    // of the earlier passes, on which the result depends.
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t id = m_Ranks[i];
        m_Scratch[m_Offsets[(keys[id] >> shift) & 0xFF]++] = id;
    }
}

const uint32_t* RadixSorter::SortKeys(const uint32_t* keys, uint32_t n, KeyKind kind)
{
    m_LastPassCount = 0;
    PrepareRanks(n);
    if (n == 0 || CountKeyBytes(keys, n, kind))
        return m_Ranks.data();

    const bool isFloat = kind == KeyKind::Float;
    uint32_t negatives = 0;
    if (kind == KeyKind::Signed || isFloat)
    {
        for (int bucket = 128; bucket < 256; ++bucket)
            negatives += m_Histogram[3][bucket];
    }
    for (int pass = 0; pass < 4; ++pass)
    {
        const uint32_t* counts = m_Histogram[pass];
        uint32_t firstNonEmpty = 0;
        // Stops in range because the counts add up to n, which is above 0 here. Unsigned keys all
        // below 256 fill only bucket 0 of the upper three bytes, so they take at most one pass.
        while (counts[firstNonEmpty] == 0)
            ++firstNonEmpty;
        // All keys in one bucket: nothing moves, except negative floats, whose order the top
        // pass reverses.
        if (counts[firstNonEmpty] == n && !(pass == 3 && isFloat && firstNonEmpty >= 128))
            continue;
        ScatterPass(keys, n, kind, pass, negatives);
        // The output becomes the next pass's input without a copy.
        m_Ranks.swap(m_Scratch);
        ++m_LastPassCount;
    }
    return m_Ranks.data();
}
} // namespace morix
