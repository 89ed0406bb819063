/*
 * Keeps particles as parallel arrays of 32-bit words, one array per property, with slot i of each
 * belonging to the same particle. Slots below the count are live; the capacity is what the arrays
 * have room for, and growth replaces the blocks. Optional groups are arrays made by an Enable call
 * and marked by a flag that copying, script access and growth consult. Removal moves the last
 * particle into the hole, so slot numbers do not identify a particle over time. Trails live apart,
 * as a ring of points per slot with head, start and count beside it.
 */
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/PhysicalMemory.h"

namespace morix
{
namespace
{
// The SSE2 paths load and stream whole 16-byte lanes, and those instructions fault on an address
// that is not a multiple of 16.
constexpr size_t kArrayAlignment = 16;
constexpr size_t kTrailBookkeepingAlignment = 8;
constexpr size_t kTrailPointAlignment = 4;

// Looked up by array id, so the rows of the list have to stand in the order of the ids.
constexpr ParticleArrayGroup kGroups[kParticleArrayCount] = {
#define MORIX_PARTICLE_ARRAY(id, element, group) ParticleArrayGroup::group,
#include "Modules/ParticleSystem/Particles/ParticleArrays.inc"
#undef MORIX_PARTICLE_ARRAY
};

// The row is the stream number less 1 and the column the component of the Vector4f, which lets
// SetCustomData and GetCustomData walk x, y, z, w with one index.
constexpr ParticleArrayId kCustomDataArrays[2][4] = {
    {kParticleCustomData1X, kParticleCustomData1Y, kParticleCustomData1Z, kParticleCustomData1W},
    {kParticleCustomData2X, kParticleCustomData2Y, kParticleCustomData2Z, kParticleCustomData2W},
};

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Default fills go around the cache: the arrays are written whole and read by the next pass over
// the particles, not by this one. words is 16-byte aligned and count a multiple of 4.
void StreamFill(uint32_t* words, size_t count, uint32_t fill)
{
#if defined(__SSE2__)
    const __m128i lanes = _mm_set1_epi32(static_cast<int32_t>(fill));
    // Steps by whole lanes: a count of 6 would write 8 words, so the block has to reach the next
    // multiple of 4.
    for (size_t i = 0; i < count; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(words + i), lanes);
#else
    std::fill(words, words + count, fill);
#endif
}

// Both pointers must be 16-byte aligned and count a multiple of 4, as for StreamFill. The stores
// are weakly ordered, so the caller ends its batch of fills and copies with one StoreFence.
void StreamCopy(uint32_t* to, const uint32_t* from, size_t count)
{
#if defined(__SSE2__)
    for (size_t i = 0; i < count; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_load_si128(reinterpret_cast<const __m128i*>(from + i)));
#else
    std::memcpy(to, from, count * sizeof(uint32_t));
#endif
}

// Orders the streaming stores of an operation before whatever follows it.
void StoreFence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// The live slots a script range covers: [first, end) clipped to the count. A range that asks past
// the live slots is the caller's error; nothing outside them is touched.
bool ClampScriptRange(const char* operation, int32_t count, int32_t first, size_t live, size_t& outBegin, size_t& outEnd)
{
    outBegin = 0;
    outEnd = 0;
    if (count < 1)
        return false;
    if (first < 0)
    {
        MORIX_LOG_ERROR("ParticleStore::%s: the first slot %d is negative; nothing is copied", operation, first);
        return false;
    }
    // Summed in 64 bits, since first 2147483647 with count 1 would already overflow an int32_t.
    const uint64_t end = static_cast<uint64_t>(first) + static_cast<uint64_t>(count);
    if (end > live)
        MORIX_LOG_ERROR("ParticleStore::%s: slots %d to %llu lie past the %zu particles; only the live slots are copied", operation, first,
                        static_cast<unsigned long long>(end - 1), live);
    // With 100 live slots, first 90 and count 20 give end 110, which is logged and clipped to [90,
    // 100). First 100 gives an empty range and the answer false.
    outBegin = std::min<size_t>(static_cast<size_t>(first), live);
    outEnd = static_cast<size_t>(std::min<uint64_t>(end, live));
    return outEnd > outBegin;
}
} // namespace

ParticleArrayGroup ParticleStore::GroupOf(ParticleArrayId id) { return kGroups[id]; }

ParticleStore::ParticleStore(MemoryLabel label)
    : m_Label(label)
    , m_LightBits(label)
    , m_TriggerInsideBits(label)
    , m_CollisionEvents(label)
    , m_TriggerLists{dynamic_array<int32_t>(label), dynamic_array<int32_t>(label), dynamic_array<int32_t>(label),
                     dynamic_array<int32_t>(label)}
{
    // Only the arrays that exist unconditionally are made here; the other groups wait for their
    // Enable call, and until then their null pointer says that they are absent.
    for (int id = 0; id < kParticleArrayCount; ++id)
        if (kGroups[id] == ParticleArrayGroup::kAlways)
            MakeArray(static_cast<ParticleArrayId>(id), 0);
}

ParticleStore::~ParticleStore()
{
    for (void*& array : m_Arrays)
    {
        if (array != nullptr)
            MORIX_FREE(m_Label, array);
        array = nullptr;
    }
    // The three bookkeeping arrays and the points are separate blocks, and after a refused
    // allocation some may exist without the others, so each is tested on its own.
    for (uint64_t** array : {&m_TrailHead, &m_TrailStart, &m_TrailCount})
    {
        if (*array != nullptr)
            MORIX_FREE(m_Label, *array);
        *array = nullptr;
    }
    if (m_TrailPoints != nullptr)
        MORIX_FREE(m_Label, m_TrailPoints);
    m_TrailPoints = nullptr;
}

// Answers true when the array exists afterwards. One that was already there keeps its contents and
// ignores fill, which is why EnableArray refills such an array itself.
bool ParticleStore::MakeArray(ParticleArrayId id, uint32_t fill)
{
    if (m_Arrays[id] != nullptr)
        return true;
    // A store without capacity still gets a block, so that existence is the pointer.
    const size_t elements = std::max<size_t>(m_Capacity, 4);
    void* block = MORIX_MALLOC_ALIGNED(m_Label, elements * sizeof(uint32_t), kArrayAlignment);
    if (block == nullptr)
        return false;
    uint32_t* words = static_cast<uint32_t*>(block);
    // Ordinary stores, so a freshly made array needs no fence of its own.
    std::fill(words, words + elements, fill);
    m_Arrays[id] = block;
    return true;
}

void ParticleStore::FillArray(ParticleArrayId id, uint32_t fill)
{
    if (m_Arrays[id] != nullptr)
        StreamFill(static_cast<uint32_t*>(m_Arrays[id]), FillCount(), fill);
}

void ParticleStore::CopyArray(ParticleArrayId id, ParticleArrayId source)
{
    if (m_Arrays[id] != nullptr && m_Arrays[source] != nullptr)
        StreamCopy(static_cast<uint32_t*>(m_Arrays[id]), static_cast<const uint32_t*>(m_Arrays[source]), FillCount());
}

// Enabling a group again is a reset: an existing array is overwritten with the fill and its live
// values are lost. The refill streams, so the public Enable methods fence after their last array.
void ParticleStore::EnableArray(ParticleArrayId id, uint32_t fill)
{
    if (m_Arrays[id] == nullptr)
        MakeArray(id, fill);
    else
        FillArray(id, fill);
}

// Without the source nothing is made. A new array has the same element count as its source, so the
// whole block is copied, including the 4 elements held at capacity 0.
void ParticleStore::EnableArrayCopying(ParticleArrayId id, ParticleArrayId source)
{
    if (m_Arrays[source] == nullptr)
        return;
    if (m_Arrays[id] == nullptr)
    {
        if (MakeArray(id, 0))
            std::memcpy(m_Arrays[id], m_Arrays[source], std::max<size_t>(m_Capacity, 4) * sizeof(uint32_t));
        return;
    }
    CopyArray(id, source);
}

// Answers a new block that the caller owns; the old one is neither freed nor changed, so
// RebuildTrailRings can still back out. Elements past the kept ones take fill, and a capacity of 0
// still yields one element.
uint64_t* ParticleStore::GrownTrailArray(const uint64_t* array, size_t oldCapacity, size_t newCapacity, uint64_t fill) const
{
    const size_t elements = std::max<size_t>(newCapacity, 1);
    uint64_t* grown = static_cast<uint64_t*>(MORIX_CALLOC(m_Label, elements, sizeof(uint64_t), kTrailBookkeepingAlignment));
    if (grown == nullptr)
        return nullptr;
    const size_t kept = array != nullptr ? std::min(oldCapacity, newCapacity) : 0;
    if (kept > 0)
        std::memcpy(grown, array, kept * sizeof(uint64_t));
    std::fill(grown + kept, grown + elements, fill);
    return grown;
}

// Moves the histories into a new block with ring points per slot. The head, start and count arrays
// must already have room for slots entries, because they are rewritten here; on refusal they are
// untouched and the answer is false.
bool ParticleStore::LayOutTrailRings(size_t slots, uint64_t ring)
{
    // slots x ring points of 16 bytes: a product that does not fit is refused by the allocator
    // before anything is taken, and the rings stay as they were.
    const size_t ringBytes = ring > std::numeric_limits<size_t>::max() / sizeof(ParticleTrailPoint) ? std::numeric_limits<size_t>::max()
                                                                                                    : ring * sizeof(ParticleTrailPoint);
    ParticleTrailPoint* points =
        static_cast<ParticleTrailPoint*>(MORIX_CALLOC(m_Label, std::max<size_t>(slots, 1), ringBytes, kTrailPointAlignment));
    if (points == nullptr)
        return false;
    // The old block is addressed by the old ring length and slot count, so both are taken before
    // the members change.
    const uint64_t oldRing = m_TrailPointsPerParticle;
    const size_t oldSlots = static_cast<size_t>(m_TrailCapacity);
    for (size_t slot = 0; slot < slots; ++slot)
    {
        uint64_t held = 0;
        if (slot < oldSlots && oldRing != 0 && m_TrailPoints != nullptr)
        {
            // Unrolls the ring. With an old ring of 4, start 3 and count 3, the points at
            // positions 3, 0 and 1 go to 0, 1 and 2 of a new ring of 8; start becomes 0 and head
            // 2.
            held = std::min(m_TrailCount[slot], std::min(oldRing, ring));
            // Oldest first, to the start of the slot's new ring.
            for (uint64_t k = 0; k < held; ++k)
                points[slot * ring + k] = m_TrailPoints[slot * oldRing + (m_TrailStart[slot] + k) % oldRing];
        }
        // Reset only after the copy above, which still needs the old start to find the oldest
        // point.
        m_TrailStart[slot] = 0;
        m_TrailCount[slot] = held;
        // An empty ring's head is ring - 1, so that the next point goes to position 0.
        m_TrailHead[slot] = held == 0 ? ring - 1 : (held - 1) % ring;
    }
    if (m_TrailPoints != nullptr)
        MORIX_FREE(m_Label, m_TrailPoints);
    m_TrailPoints = points;
    m_TrailCapacity = slots;
    m_TrailPointsPerParticle = ring;
    return true;
}

// Brings the rings to the requested length and to at least slots slots; the slot count never goes
// down. Called with nothing to change, it returns early and keeps every history.
void ParticleStore::RebuildTrailRings(size_t slots)
{
    const uint64_t ring = std::max(kMinimumTrailPoints, m_RequestedTrailPoints);
    const size_t oldCapacity = static_cast<size_t>(m_TrailCapacity);
    // The null test makes the first call allocate even at capacity 0, where comparing the
    // capacities alone would see no growth.
    const bool grows = oldCapacity < slots || m_TrailHead == nullptr;
    if (!grows && ring == m_TrailPointsPerParticle)
        return;
    const size_t newSlots = std::max(slots, oldCapacity);
    if (grows)
    {
        // All three bookkeeping arrays or none: a refused allocation leaves the old ones.
        uint64_t** arrays[3] = {&m_TrailHead, &m_TrailStart, &m_TrailCount};
        const uint64_t fills[3] = {ring - 1, 0, 0};
        // Null from the start, so that after a refusal the entries not reached are skipped when
        // the others are freed.
        uint64_t* grown[3] = {};
        bool made = true;
        for (int k = 0; k < 3 && made; ++k)
        {
            grown[k] = GrownTrailArray(*arrays[k], oldCapacity, newSlots, fills[k]);
            made = grown[k] != nullptr;
        }
        for (int k = 0; k < 3; ++k)
        {
            // One loop serves both outcomes: on success the old array is freed and replaced, on
            // refusal the new one is freed and the old one stays.
            uint64_t* retired = made ? *arrays[k] : grown[k];
            if (retired != nullptr)
                MORIX_FREE(m_Label, retired);
            if (made)
                *arrays[k] = grown[k];
        }
        if (!made)
        {
            if (m_TrailPoints == nullptr)
                hasTrails = false;
            return;
        }
    }
    // When this is refused after the bookkeeping has grown, those arrays are longer than
    // m_TrailCapacity. That member still tells how many slots have points, which is why Resize and
    // CopyParticle bound trail access by it and not by the capacity.
    if (!LayOutTrailRings(newSlots, ring))
    {
        // The rings keep their length (asking again would fail again); without any rings the
        // history stays off.
        if (m_TrailPointsPerParticle != 0)
            m_RequestedTrailPoints = m_TrailPointsPerParticle;
        if (m_TrailPoints == nullptr)
            hasTrails = false;
    }
}

// While trails are off the length is only remembered, and EnableTrails applies it. While they are
// on, the rings are laid out again at once, with kMinimumTrailPoints as the lower limit.
void ParticleStore::SetTrailPointsPerParticle(uint64_t points)
{
    m_RequestedTrailPoints = points;
    if (hasTrails)
        RebuildTrailRings(static_cast<size_t>(m_TrailCapacity));
}

// Works in two passes: every new block is taken before any old one is given up, so a refusal
// leaves the store whole at its old capacity. Both callers pass an n above the current capacity,
// and pointers into the arrays are invalid after a success.
bool ParticleStore::GrowArrays(size_t n, AllocateOptions options)
{
    // At capacity 0 each block holds 4 elements. Growing from there to 32 keeps those 4 and zeroes
    // the other 28.
    const size_t oldElements = std::max<size_t>(m_Capacity, 4);
    const size_t kept = std::min(oldElements, n);
    void* grown[kParticleArrayCount] = {};
    for (int id = 0; id < kParticleArrayCount; ++id)
    {
        if (m_Arrays[id] == nullptr)
            continue;
        grown[id] = AllocateWithLabel(n * sizeof(uint32_t), kArrayAlignment, m_Label, options, __FILE__, __LINE__);
        if (grown[id] == nullptr)
        {
            // Gives back what this pass has taken so far; ids without an array left a null entry
            // and are skipped.
            for (int taken = 0; taken < id; ++taken)
                if (grown[taken] != nullptr)
                    MORIX_FREE(m_Label, grown[taken]);
            return false;
        }
    }
    for (int id = 0; id < kParticleArrayCount; ++id)
    {
        if (grown[id] == nullptr)
            continue;
        std::memcpy(grown[id], m_Arrays[id], kept * sizeof(uint32_t));
        // The tail is zeroed whatever fill the array was enabled with; an array enabled with 1.0f
        // does not hold 1 in its new slots.
        std::memset(static_cast<uint32_t*>(grown[id]) + kept, 0, (n - kept) * sizeof(uint32_t));
        MORIX_FREE(m_Label, m_Arrays[id]);
        m_Arrays[id] = grown[id];
    }
    m_Capacity = n;
    if (hasLights && m_LightBits.GetBitCount() < n)
        m_LightBits.Resize(n);
    if (hasTriggerBits && m_TriggerInsideBits.GetBitCount() < n)
        m_TriggerInsideBits.Resize(n);
    // A refusal for the trails does not undo the growth: the arrays are already replaced and the
    // answer stays true, while RebuildTrailRings may have switched hasTrails off.
    if (hasTrails)
        RebuildTrailRings(n);
    return true;
}

// Rounds up and never shrinks: a request for 33 asks for 64, and a store already at 64 returns at
// once. The count is not touched.
void ParticleStore::Reserve(size_t requested)
{
    // Whole steps of 32, so that loops over groups of four never pass the capacity.
    const size_t n = (requested + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
    if (m_Capacity >= n)
        return;
    // A refusal is logged by the memory system; the capacity stays what every array has.
    GrowArrays(n, kAllocateOptionNone);
}

// Estimates the size of the store at a given capacity with the groups it has now, so GrowFor can
// decide before allocating. The bit sets are counted slightly high, at a byte per 8 slots plus 8.
uint64_t ParticleStore::BytesAtCapacity(size_t capacity) const
{
    uint64_t arrays = 0;
    for (const void* array : m_Arrays)
        arrays += array != nullptr ? 1 : 0;
    const uint64_t slots = capacity;
    uint64_t bytes = arrays * slots * sizeof(uint32_t);
    const uint64_t bitSets = (hasLights ? 1 : 0) + (hasTriggerBits ? 1 : 0);
    bytes += bitSets * (slots / 8 + 8);
    if (hasTrails)
    {
        const uint64_t ring = std::max(m_RequestedTrailPoints, kMinimumTrailPoints);
        bytes += slots * 3 * sizeof(uint64_t);
        // A ring length so large that the product overflows counts as more than any machine.
        uint64_t points = 0;
        // With 32 slots and a ring of 100 this is 32 x 100 x 16 = 51200 bytes. The second product
        // is tried only if the first one fitted.
        if (__builtin_mul_overflow(slots, ring, &points) || __builtin_mul_overflow(points, sizeof(ParticleTrailPoint), &points))
            return std::numeric_limits<uint64_t>::max();
        bytes += points;
    }
    return bytes;
}

// Makes room for needed slots and answers whether they are there; the count does not change.
// Doubling keeps repeated small requests from copying all arrays each time, and maximum limits the
// doubling but not what is needed.
bool ParticleStore::GrowFor(size_t needed, size_t maximum)
{
    if (needed <= m_Capacity)
        return true;
    // Near the top of size_t the addition would wrap round to a small number, so such an n is
    // passed on unrounded.
    const auto roundUp = [](size_t n) {
        return n > std::numeric_limits<size_t>::max() - kCapacityStep ? n : (n + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
    };
    const size_t exact = roundUp(needed);
    const size_t doubled = m_Capacity > std::numeric_limits<size_t>::max() / 2 ? exact : roundUp(m_Capacity * 2);
    // At capacity 64 with 70 needed, exact is 96 and doubled is 128. A maximum of 100 rounds to
    // 128 and gives 128; a maximum of 90 rounds to 96 and gives 96.
    const size_t geometric = std::max(exact, std::min(doubled, roundUp(maximum)));
    // The kernel may promise more than it has and end the process when the pages are touched:
    // the whole store stays within half the machine, the rest of the player needs the other half.
    const uint64_t machine = static_cast<uint64_t>(GetPhysicalMemoryMB()) * 1024u * 1024u / 2u;
    // The doubled capacity first; when that cannot be had, just what is needed.
    if (BytesAtCapacity(geometric) <= machine && GrowArrays(geometric, kAllocateOptionMayFail))
        return true;
    // A second attempt makes sense only for a smaller size. It can start directly, because a
    // refused GrowArrays has left the store as it was.
    return geometric != exact && BytesAtCapacity(exact) <= machine && GrowArrays(exact, kAllocateOptionMayFail);
}

// Sets the live count, growing first if it must. Shrinking only lowers the count: the arrays keep
// their size and the slots above keep their old values.
void ParticleStore::Resize(size_t n)
{
    if (n == m_Count)
        return;
    if (n > m_Capacity)
        Reserve(n);
    const size_t old = m_Count;
    // If the growth was refused the count stops at the capacity: asking for 100 with room for 64
    // gives 64. Callers that need all n have to read the count back.
    m_Count = std::min(n, m_Capacity);
    if (m_Count > old)
    {
        // Custom data starts from 0; every other new slot is written by its spawner.
        for (const auto& stream : kCustomDataArrays)
            for (ParticleArrayId id : stream)
                if (m_Arrays[id] != nullptr)
                    std::memset(static_cast<uint32_t*>(m_Arrays[id]) + old, 0, (m_Count - old) * sizeof(uint32_t));
        if (m_TrailHead != nullptr && hasTrails)
        {
            // Slots past m_TrailCapacity have no ring, so their bookkeeping is left alone.
            const size_t end = std::min<size_t>(m_Count, static_cast<size_t>(m_TrailCapacity));
            for (size_t slot = old; slot < end; ++slot)
            {
                m_TrailHead[slot] = m_TrailPointsPerParticle - 1;
                m_TrailStart[slot] = 0;
                m_TrailCount[slot] = 0;
            }
        }
    }
    // A bit set ignores writes past its own count, so it has to cover the live slots.
    // SetTriggerBits sizes its set by the count, which makes a later increase land here.
    if (hasLights && m_LightBits.GetBitCount() < m_Count)
        m_LightBits.Resize(m_Count);
    if (hasTriggerBits && m_TriggerInsideBits.GetBitCount() < m_Count)
        m_TriggerInsideBits.Resize(m_Count);
}

// Bounded by the room in the arrays, not by the live count. Copying a slot onto itself does
// nothing, which KillParticle relies on for the last particle.
void ParticleStore::CopyParticle(size_t to, size_t from)
{
    if (to == from || std::max(to, from) >= std::max<size_t>(m_Capacity, 4))
        return;
    // Every array has 4-byte elements, so copying them as words carries floats, colours and seeds
    // over bit for bit.
    for (void* array : m_Arrays)
        if (array != nullptr)
            static_cast<uint32_t*>(array)[to] = static_cast<uint32_t*>(array)[from];
    if (hasLights)
        m_LightBits.Set(to, m_LightBits.Get(from));
    if (m_TrailHead != nullptr && to < m_TrailCapacity && from < m_TrailCapacity)
    {
        const uint64_t ring = m_TrailPointsPerParticle;
        m_TrailHead[to] = m_TrailHead[from];
        m_TrailStart[to] = m_TrailStart[from];
        m_TrailCount[to] = m_TrailCount[from];
        // The held points keep their ring positions.
        const uint64_t held = std::min(m_TrailCount[from], ring);
        for (uint64_t k = 0; k < held; ++k)
        {
            const uint64_t position = (k + m_TrailStart[from]) % ring;
            m_TrailPoints[to * ring + position] = m_TrailPoints[from * ring + position];
        }
    }
}

// Removes in constant time and does not keep the order. Afterwards index holds what was the last
// particle, so a forward loop has to look at the same index again.
void ParticleStore::KillParticle(size_t index)
{
    if (index >= m_Count)
        return;
    CopyParticle(index, m_Count - 1);
    --m_Count;
}

void ParticleStore::RemoveExpired(size_t start, bool keepTrails, int32_t* remaining)
{
    // The plain kill with the arrays that exist listed once, rather than looked up per particle.
    uint32_t* arrays[kParticleArrayCount];
    int arrayCount = 0;
    for (void* array : m_Arrays)
        if (array != nullptr)
            arrays[arrayCount++] = static_cast<uint32_t*>(array);
    // Decided once for the whole sweep. Light bits and trail rings are not in the array list, so a
    // store with either goes through KillParticle.
    const bool plainCopies = !hasLights && m_TrailHead == nullptr;
    RemoveExpired(start, keepTrails, remaining, [&](ParticleStore& store, size_t index) {
        if (!plainCopies)
        {
            store.KillParticle(index);
            return;
        }
        // With 10 particles and index 3, the count becomes 9 and slot 9 is copied to slot 3. The
        // listed pointers hold only while no array is replaced, so nothing may grow the store
        // during the sweep.
        const size_t last = --store.m_Count;
        for (int a = 0; a < arrayCount; ++a)
            arrays[a][index] = arrays[a][last];
    });
}

// Capacity, arrays and group flags stay. Old trails need no clearing here, because Resize empties
// the ring of each slot it brings back to life.
void ParticleStore::Clear()
{
    m_Count = 0;
    m_CollisionEvents.clear();
    for (dynamic_array<int32_t>& list : m_TriggerLists)
        list.clear();
}

void ParticleStore::EnableInheritedVelocity()
{
    hasInheritedVelocity = true;
    for (ParticleArrayId id : {kParticleInheritedVelocityX, kParticleInheritedVelocityY, kParticleInheritedVelocityZ})
        EnableArray(id, 0);
    StoreFence();
}

// The default axis is (0, 1, 0), the same one GetParticles answers for a store without this group.
void ParticleStore::EnableRotationAxis()
{
    hasRotationAxis = true;
    EnableArray(kParticleRotationAxisX, 0);
    EnableArray(kParticleRotationAxisY, FloatBits(1.0f));
    EnableArray(kParticleRotationAxisZ, 0);
    StoreFence();
}

// The angle about z is left as it is, so a particle turned by z becomes (0, 0, z) and looks
// unchanged.
void ParticleStore::Enable3DRotation()
{
    // Set before EnableAngularVelocity is called below, since that method reads this flag to
    // decide whether x and y speeds exist.
    has3DRotation = true;
    EnableArray(kParticleRotationX, 0);
    EnableArray(kParticleRotationY, 0);
    StoreFence();
    // Speeds given about z alone no longer describe a 3D turn: all three start again from 0.
    if (hasAngularVelocity)
        EnableAngularVelocity();
}

void ParticleStore::EnableAngularVelocity()
{
    hasAngularVelocity = true;
    EnableArray(kParticleAngularVelocityZ, 0);
    if (has3DRotation)
    {
        EnableArray(kParticleAngularVelocityX, 0);
        EnableArray(kParticleAngularVelocityY, 0);
    }
    StoreFence();
}

// The y and z sizes start as copies of x, so a particle of size 2 becomes (2, 2, 2) and keeps its
// shape. Together with EnableSizeScale this gives the same set of arrays in either order of calls.
void ParticleStore::Enable3DSize()
{
    has3DSize = true;
    EnableArrayCopying(kParticleStartSizeY, kParticleStartSizeX);
    EnableArrayCopying(kParticleStartSizeZ, kParticleStartSizeX);
    if (hasSizeScale)
    {
        EnableArrayCopying(kParticleSizeScaleY, kParticleSizeScaleX);
        EnableArrayCopying(kParticleSizeScaleZ, kParticleSizeScaleX);
    }
    StoreFence();
}

void ParticleStore::EnableSizeScale()
{
    hasSizeScale = true;
    // The current size is the size modules' result: 0 until they run.
    EnableArray(kParticleSizeScaleX, 0);
    if (has3DSize)
    {
        EnableArray(kParticleSizeScaleY, 0);
        EnableArray(kParticleSizeScaleZ, 0);
    }
    StoreFence();
}

void ParticleStore::EnableNoiseAccumulated()
{
    hasNoiseAccumulated = true;
    for (ParticleArrayId id : {kParticleNoiseAccumulatedX, kParticleNoiseAccumulatedY, kParticleNoiseAccumulatedZ})
        EnableArray(id, 0);
    StoreFence();
}

void ParticleStore::EnableNoiseSample()
{
    hasNoiseSample = true;
    for (ParticleArrayId id : {kParticleNoiseSampleX, kParticleNoiseSampleY, kParticleNoiseSampleZ})
        EnableArray(id, 0);
    StoreFence();
}

void ParticleStore::EnableSpeedModifier()
{
    hasSpeedModifier = true;
    EnableArray(kParticleSpeedModifier, FloatBits(1.0f));
    StoreFence();
}

void ParticleStore::EnableLights()
{
    hasLights = true;
    // One bit per slot of the capacity, all clear (a capacity of 0 holds none).
    m_LightBits.Free();
    // Resize keeps the bits a set already has; it is the Free before it that makes them all start
    // clear.
    m_LightBits.Resize(m_Capacity);
}

// Unlike the other groups, enabling trails again keeps the recorded points when neither the ring
// length nor the capacity has changed.
void ParticleStore::EnableTrails()
{
    // Set before the rebuild, which turns it off again if no rings can be had; setting it
    // afterwards would claim a history without memory behind it. Callers should test the flag
    // after the call.
    hasTrails = true;
    RebuildTrailRings(m_Capacity);
}

void ParticleStore::EnableCustomData(int stream)
{
    if (stream != 1 && stream != 2)
        return;
    hasCustomData[stream - 1] = true;
    for (ParticleArrayId id : kCustomDataArrays[stream - 1])
        EnableArray(id, 0);
    StoreFence();
}

void ParticleStore::EnableRibbonGroup()
{
    hasRibbonGroup = true;
    EnableArray(kParticleRibbonGroup, 0);
    StoreFence();
}

void ParticleStore::SetRecordCollisionEvents(bool record)
{
    if (record == hasCollisionEvents)
        return;
    hasCollisionEvents = record;
    if (!record)
        m_CollisionEvents.clear();
}

// The set starts with the live slots only, all clear, and is widened later by Resize or
// GrowArrays. Switching off frees it, so no bit survives an off and on.
void ParticleStore::SetTriggerBits(bool on)
{
    if (on == hasTriggerBits)
        return;
    hasTriggerBits = on;
    if (on)
        m_TriggerInsideBits.Resize(m_Count);
    else
        m_TriggerInsideBits.Free();
}

void ParticleStore::SetEmitAccumulatorCount(int32_t n)
{
    const int32_t count = std::clamp(n, 0, 2);
    // Clears only accumulators that were not in use: going from 1 to 2 keeps the first one's
    // values. Going down to 1 leaves the second array in place, unread, and it is cleared when it
    // is counted again.
    for (int32_t k = emitAccumulatorCount; k < count; ++k)
        EnableArray(k == 0 ? kParticleEmitAccumulator0 : kParticleEmitAccumulator1, 0);
    StoreFence();
    emitAccumulatorCount = count;
}

// Copies live slots from first on into records[0] onwards and answers how many were written, which
// can be fewer than count. Records past that number are not touched.
int32_t ParticleStore::GetParticles(ParticleSystemParticle* records, int32_t count, int32_t first) const
{
    size_t begin;
    size_t end;
    if (records == nullptr || !ClampScriptRange("GetParticles", count, first, m_Count, begin, end))
        return 0;
    // The columns once: a group the store lacks reads as its default.
    const auto column = [this](ParticleArrayId id, bool present) -> const float* { return present ? Floats(id) : nullptr; };
    const auto read = [](const float* values, size_t index, float absent) { return values != nullptr ? values[index] : absent; };
    const float* px = Floats(kParticlePositionX);
    const float* py = Floats(kParticlePositionY);
    const float* pz = Floats(kParticlePositionZ);
    const float* vx = Floats(kParticleVelocityX);
    const float* vy = Floats(kParticleVelocityY);
    const float* vz = Floats(kParticleVelocityZ);
    const float* mx = Floats(kParticleModuleVelocityX);
    const float* my = Floats(kParticleModuleVelocityY);
    const float* mz = Floats(kParticleModuleVelocityZ);
    const float* ix = column(kParticleInheritedVelocityX, hasInheritedVelocity);
    const float* iy = column(kParticleInheritedVelocityY, hasInheritedVelocity);
    const float* iz = column(kParticleInheritedVelocityZ, hasInheritedVelocity);
    const float* ax = column(kParticleRotationAxisX, hasRotationAxis);
    const float* ay = column(kParticleRotationAxisY, hasRotationAxis);
    const float* az = column(kParticleRotationAxisZ, hasRotationAxis);
    const float* rx = column(kParticleRotationX, has3DRotation);
    const float* ry = column(kParticleRotationY, has3DRotation);
    const float* rz = Floats(kParticleRotationZ);
    // The x and y speeds exist only with 3D rotation, so both flags are asked; a store that turns
    // about z alone reads 0 for them.
    const float* wx = column(kParticleAngularVelocityX, hasAngularVelocity && has3DRotation);
    const float* wy = column(kParticleAngularVelocityY, hasAngularVelocity && has3DRotation);
    const float* wz = column(kParticleAngularVelocityZ, hasAngularVelocity);
    const float* sx = Floats(kParticleStartSizeX);
    const float* sy = column(kParticleStartSizeY, has3DSize);
    const float* sz = column(kParticleStartSizeZ, has3DSize);
    const float* ages = Floats(kParticleAgePercent);
    const float* inverses = Floats(kParticleInvStartLifetime);
    const float* e0 = column(kParticleEmitAccumulator0, emitAccumulatorCount > 0);
    const float* e1 = column(kParticleEmitAccumulator1, emitAccumulatorCount > 1);
    const uint32_t* colors = Words(kParticleColor);
    const uint32_t* seeds = Words(kParticleRandomSeed);
    for (size_t i = begin; i < end; ++i)
    {
        ParticleSystemParticle& record = records[i - begin];
        record.position = Vector3f(px[i], py[i], pz[i]);
        record.velocity = Vector3f(vx[i], vy[i], vz[i]);
        record.moduleVelocity = Vector3f(mx[i], my[i], mz[i]);
        record.inheritedVelocity = Vector3f(read(ix, i, 0.0f), read(iy, i, 0.0f), read(iz, i, 0.0f));
        record.rotationAxis = Vector3f(read(ax, i, 0.0f), read(ay, i, 1.0f), read(az, i, 0.0f));
        record.rotation = Vector3f(read(rx, i, 0.0f), read(ry, i, 0.0f), rz[i]);
        record.angularVelocity = Vector3f(read(wx, i, 0.0f), read(wy, i, 0.0f), read(wz, i, 0.0f));
        // Without 3D size the one stored value stands for all three axes, so a size of 2 is
        // reported as (2, 2, 2) and not as (2, 0, 0).
        const float sizeX = sx[i];
        record.startSize = Vector3f(sizeX, read(sy, i, sizeX), read(sz, i, sizeX));
        std::memcpy(static_cast<void*>(&record.color), &colors[i], sizeof(uint32_t));
        record.randomSeed = seeds[i];
        const float inverse = inverses[i];
        // Age is stored as a percentage of the lifetime, and the lifetime as its inverse. At 25
        // percent with inverse 0.2 this gives 0.75 / 0.2 = 3.75 seconds left of 5.
        record.remainingLifetime = (1.0f - 0.01f * ages[i]) / inverse;
        record.startLifetime = 1.0f / inverse;
        record.emitAccumulator[0] = read(e0, i, 0.0f);
        record.emitAccumulator[1] = read(e1, i, 0.0f);
    }
    return static_cast<int32_t>(end - begin);
}

// Overwrites live particles only and never changes the count. Fields of groups the store does not
// have are dropped, so a value set there reads back as that group's default.
int32_t ParticleStore::SetParticles(const ParticleSystemParticle* records, int32_t count, int32_t first)
{
    size_t begin;
    size_t end;
    if (records == nullptr || !ClampScriptRange("SetParticles", count, first, m_Count, begin, end))
        return 0;
    const auto write = [this](ParticleArrayId id, size_t index, float value) {
        if (m_Arrays[id] != nullptr)
            Floats(id)[index] = value;
    };
    for (size_t i = begin; i < end; ++i)
    {
        const ParticleSystemParticle& record = records[i - begin];
        Floats(kParticlePositionX)[i] = record.position.x;
        Floats(kParticlePositionY)[i] = record.position.y;
        Floats(kParticlePositionZ)[i] = record.position.z;
        Floats(kParticleVelocityX)[i] = record.velocity.x;
        Floats(kParticleVelocityY)[i] = record.velocity.y;
        Floats(kParticleVelocityZ)[i] = record.velocity.z;
        Floats(kParticleModuleVelocityX)[i] = record.moduleVelocity.x;
        Floats(kParticleModuleVelocityY)[i] = record.moduleVelocity.y;
        Floats(kParticleModuleVelocityZ)[i] = record.moduleVelocity.z;
        Floats(kParticleRotationZ)[i] = record.rotation.z;
        Floats(kParticleStartSizeX)[i] = record.startSize.x;
        std::memcpy(&Words(kParticleColor)[i], static_cast<const void*>(&record.color), sizeof(uint32_t));
        Words(kParticleRandomSeed)[i] = record.randomSeed;
        if (has3DRotation)
        {
            write(kParticleRotationX, i, record.rotation.x);
            write(kParticleRotationY, i, record.rotation.y);
        }
        if (hasAngularVelocity)
        {
            write(kParticleAngularVelocityZ, i, record.angularVelocity.z);
            if (has3DRotation)
            {
                write(kParticleAngularVelocityX, i, record.angularVelocity.x);
                write(kParticleAngularVelocityY, i, record.angularVelocity.y);
            }
        }
        if (hasRotationAxis)
        {
            write(kParticleRotationAxisX, i, record.rotationAxis.x);
            write(kParticleRotationAxisY, i, record.rotationAxis.y);
            write(kParticleRotationAxisZ, i, record.rotationAxis.z);
        }
        if (hasInheritedVelocity)
        {
            write(kParticleInheritedVelocityX, i, record.inheritedVelocity.x);
            write(kParticleInheritedVelocityY, i, record.inheritedVelocity.y);
            write(kParticleInheritedVelocityZ, i, record.inheritedVelocity.z);
        }
        if (has3DSize)
        {
            write(kParticleStartSizeY, i, record.startSize.y);
            write(kParticleStartSizeZ, i, record.startSize.z);
        }
        const float lifetime = record.startLifetime;
        // A lifetime of 0 (or one no float holds) is a particle at its start: no age to speak of.
        const bool noAge = lifetime == 0.0f || lifetime > std::numeric_limits<float>::max();
        // The reverse of the reading above: lifetime 5 with 3.75 left gives 25. For a lifetime of
        // 0 or infinity the division could give NaN, hence the fixed age.
        Floats(kParticleAgePercent)[i] = noAge ? 0.0f : (lifetime - record.remainingLifetime) / lifetime * 100.0f;
        // A lifetime of 0 stores infinity here, and GetParticles turns that back into 0 for both
        // times. An infinite lifetime stores 0 and reads back as infinite.
        Floats(kParticleInvStartLifetime)[i] = 1.0f / lifetime;
        if (emitAccumulatorCount > 0)
            write(kParticleEmitAccumulator0, i, record.emitAccumulator[0]);
        if (emitAccumulatorCount > 1)
            write(kParticleEmitAccumulator1, i, record.emitAccumulator[1]);
        if (hasTriggerBits)
            m_TriggerInsideBits.Set(i, false);
    }
    return static_cast<int32_t>(end - begin);
}

// Writes from slot 0 on, at most to the live count, and answers the number of particles written. A
// stream that has not been enabled is not created here; the answer is then 0.
int32_t ParticleStore::SetCustomData(int stream, const Vector4f* values, int32_t count)
{
    if ((stream != 1 && stream != 2) || values == nullptr || !hasCustomData[stream - 1])
        return 0;
    const size_t n = std::min<size_t>(count < 0 ? 0 : static_cast<size_t>(count), m_Count);
    const ParticleArrayId* ids = kCustomDataArrays[stream - 1];
    for (int k = 0; k < 4; ++k)
    {
        float* column = Floats(ids[k]);
        if (column == nullptr)
            return 0;
        for (size_t i = 0; i < n; ++i)
            column[i] = values[i][k];
    }
    return static_cast<int32_t>(n);
}

// A stream that is not enabled is no failure here, unlike in SetCustomData: the values are filled
// with zeros and the full number is answered.
int32_t ParticleStore::GetCustomData(int stream, Vector4f* values, int32_t count) const
{
    if ((stream != 1 && stream != 2) || values == nullptr)
        return 0;
    const size_t n = std::min<size_t>(count < 0 ? 0 : static_cast<size_t>(count), m_Count);
    const ParticleArrayId* ids = kCustomDataArrays[stream - 1];
    for (int k = 0; k < 4; ++k)
    {
        const float* column = hasCustomData[stream - 1] ? Floats(ids[k]) : nullptr;
        for (size_t i = 0; i < n; ++i)
            values[i][k] = column != nullptr ? column[i] : 0.0f;
    }
    return static_cast<int32_t>(n);
}

// Joins n particles that start at slot first to the old ones that end at slot old, when fewer old
// ones are left than there were. The hole is filled from the end of the new block, so at most the
// gap's width is copied and the order changes.
void ParticleStore::CloseGap(size_t first, size_t old, size_t n)
{
    if (first != old && first > old)
    {
        // With old 10, first 13 and n 5, slots 15, 16 and 17 go to 10, 11 and 12, and 15 particles
        // remain. The sources lie at old + n or above and the targets below it, so no copy
        // overwrites a later source.
        const size_t g = std::min(n, first - old);
        for (size_t j = 0; j < g; ++j)
            CopyParticle(old + j, first + n - g + j);
    }
    Resize(old + n);
}
} // namespace morix
