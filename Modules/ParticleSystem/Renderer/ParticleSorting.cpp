// The draw order of a system's particles: (index, key) pairs sorted by the keys' unsigned bit
// patterns with an introspective sort (insertion below 32 pairs, median-of-three partitions,
// heap sort once the recursion budget, the pair count halved per level, runs out), padded to a
// multiple of four with the last pair for the four-wide writers.
#include "Modules/ParticleSystem/Renderer/ParticleRenderPreparation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
namespace
{
// For negative floats a larger magnitude gives a larger bit pattern, and negative patterns all
// rank above the non-negative ones: -1 is 0xBF800000, -5 is 0xC0A00000, so -5 ranks higher.
// Comparing integers also gives a total order for NaN keys, which the unchecked scans of IntroSort
// depend on.
uint32_t KeyBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A row too short to normalise becomes zero, so the depths come out as 0 and the keys all take the
// clamp value of the distance sort.
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

size_t SortParticles(const Matrix4x4f& particleToCamera, const Matrix4x4f& cameraToParticle, const ParticleStore& store, ParticleSortMode mode,
                     ParticleSortEntry* entries)
{
    const size_t count = store.GetCount();
    if (count == 0)
        return 0;
    const float* x = store.Floats(kParticlePositionX);
    const float* y = store.Floats(kParticlePositionY);
    const float* z = store.Floats(kParticlePositionZ);
    const float* ages = store.Floats(kParticleAgePercent);
    const float* inverseLifetimes = store.Floats(kParticleInvStartLifetime);
    bool descending = true;
    if (mode == kParticleSortByDistance)
    {
        const Vector3f row = UnitOrZero(Vector3f(particleToCamera(2, 0), particleToCamera(2, 1), particleToCamera(2, 2)));
        const Vector3f origin(cameraToParticle(0, 3), cameraToParticle(1, 3), cameraToParticle(2, 3));
        for (size_t i = 0; i < count; ++i)
        {
            // Depth is negative in front of the camera. A particle 5 units ahead gets the key -5;
            // one 3 units behind is clamped from 3 to -0.000001, whose bit pattern is below that
            // of any visible particle, so the descending sort puts it last.
            const float depth = Dot(row, Vector3f(x[i], y[i], z[i]) - origin);
            entries[i] = ParticleSortEntry{static_cast<uint32_t>(i), std::min(depth, -0.000001f)};
        }
    }
    else
    {
        // Dividing by the inverse lifetime multiplies by the lifetime, which makes ages of
        // particles with different lifetimes comparable: 50 with an inverse of 0.25 gives 200, 50
        // with 0.5 gives 100.
        for (size_t i = 0; i < count; ++i)
            entries[i] = ParticleSortEntry{static_cast<uint32_t>(i), ages[i] / inverseLifetimes[i]};
        // What is drawn last ends up in front, so oldest in front needs ascending ages. Any other
        // mode that reaches this branch sorts descending.
        descending = mode != kParticleSortOldestInFront;
    }
    SortParticleEntries(entries, count, descending);
    // Five particles give (5 + 3) & ~3 = 8, and entries 5 to 7 repeat entry 4. The caller's array
    // therefore needs room for the padded count, not just the particle count.
    const size_t padded = (count + 3) & ~size_t(3);
    for (size_t i = count; i < padded; ++i)
        entries[i] = entries[count - 1];
    return padded;
}

namespace
{
// A strict order: two equal keys are not before each other in either direction. The scans in the
// partition and in the insertion sort stop on equal keys because of this.
struct EntryOrder
{
    bool descending;
    bool operator()(const ParticleSortEntry& a, const ParticleSortEntry& b) const
    {
        const uint32_t ka = KeyBits(a.key);
        const uint32_t kb = KeyBits(b.key);
        return descending ? ka > kb : ka < kb;
    }
};

void InsertionSort(ParticleSortEntry* first, ParticleSortEntry* last, const EntryOrder& before)
{
    for (ParticleSortEntry* i = first + 1; i < last; ++i)
    {
        const ParticleSortEntry value = *i;
        ParticleSortEntry* j = i;
        while (j > first && before(value, *(j - 1)))
        {
            *j = *(j - 1);
            --j;
        }
        *j = value;
    }
}

// Restores a heap whose root is the entry that sorts last, assuming both subtrees of root are
// already heaps.
void SiftDown(ParticleSortEntry* heap, size_t root, size_t count, const EntryOrder& before)
{
    while (2 * root + 1 < count)
    {
        size_t child = 2 * root + 1;
        if (child + 1 < count && before(heap[child], heap[child + 1]))
            ++child;
        if (!before(heap[root], heap[child]))
            return;
        std::swap(heap[root], heap[child]);
        root = child;
    }
}

void HeapSort(ParticleSortEntry* first, size_t count, const EntryOrder& before)
{
    // Starts at the last pair that has a child and works back to 0. The test decrements after
    // comparing, so the unsigned index ends the loop without wrapping into the body.
    for (size_t i = count / 2; i-- > 0;)
        SiftDown(first, i, count, before);
    for (size_t end = count; end > 1; --end)
    {
        std::swap(first[0], first[end - 1]);
        SiftDown(first, 0, end - 1, before);
    }
}

// With 1000 pairs the budget runs 1000, 500, 250 and so on down to 1 and then 0, which allows ten
// partition levels before a range still holding 32 pairs or more goes to the heap sort.
void IntroSort(ParticleSortEntry* first, ParticleSortEntry* last, size_t budget, const EntryOrder& before)
{
    constexpr ptrdiff_t kInsertionPairs = 32;
    while (last - first >= kInsertionPairs)
    {
        if (budget == 0)
        {
            HeapSort(first, static_cast<size_t>(last - first), before);
            return;
        }
        budget /= 2;
        // Median of three to the front, then Hoare partitioning around it.
        ParticleSortEntry* middle = first + (last - first) / 2;
        ParticleSortEntry* back = last - 1;
        if (before(*middle, *first))
            std::swap(*middle, *first);
        if (before(*back, *middle))
        {
            std::swap(*back, *middle);
            if (before(*middle, *first))
                std::swap(*middle, *first);
        }
        // The pivot is held by value because the swaps below may move the pair that middle points
        // to.
        const ParticleSortEntry pivot = *middle;
        ParticleSortEntry* i = first;
        ParticleSortEntry* j = last - 1;
        for (;;)
        {
            // Neither scan checks the range's ends. The median step leaves a pair at the front
            // that is not after the pivot and one at the back that is not before it, and these
            // stop the scans.
            while (before(*i, pivot))
                ++i;
            while (before(pivot, *j))
                --j;
            if (i >= j)
                break;
            std::swap(*i, *j);
            ++i;
            --j;
        }
        // Pairs up to j are not after the pivot and those from split on are not before it. Both
        // sides hold at least one pair, so the loop always shrinks its range.
        ParticleSortEntry* split = j + 1;
        // The smaller side first by recursion, the larger by the loop.
        if (split - first < last - split)
        {
            IntroSort(first, split, budget, before);
            first = split;
        }
        else
        {
            IntroSort(split, last, budget, before);
            last = split;
        }
    }
    InsertionSort(first, last, before);
}
} // namespace

void SortParticleEntries(ParticleSortEntry* entries, size_t count, bool descending)
{
    if (count < 2)
        return;
    IntroSort(entries, entries + count, count, EntryOrder{descending});
}
} // namespace morix
