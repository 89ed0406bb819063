/*
 * Keeps the live particles as parallel arrays of four-byte elements, one array per attribute,
 * where slot i of each existing array belongs to particle i and the first m_Count slots are alive.
 * Optional attributes have no array until an Enable method or a setter makes it; from then on
 * Reserve, Resize and CopyParticle carry it along by testing its pointer. Light bits, trigger bits
 * and trail rings have layouts of their own, so they grow beside the arrays in separate steps.
 * Removal moves the last particle into the hole, which keeps the live range dense but not in
 * order.
 */
#include "Modules/ParticleSystem/Core/ParticleStore.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Sixteen bytes hold one group of four elements, so each group starts on an aligned address.
constexpr size_t kArrayAlignment = 16;

// Expanded from the shared array list and indexed by ParticleArrayId, so the order of entries in
// that list must be the order of the ids.
constexpr ParticleArrayGroup kGroups[kParticleArrayCount] = {
#define MORIX_PARTICLE_ARRAY(id, element, group) ParticleArrayGroup::group,
#include "Modules/ParticleSystem/Core/ParticleArrays.inc"
#undef MORIX_PARTICLE_ARRAY
};

// The bit pattern MakeArray needs to fill a float array through uint32_t words: 1.0f gives
// 0x3F800000. memcpy is used because reading a float through a uint32_t pointer is undefined.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Rounds up to whole 32-bit words: 0 bits need 0 words, 32 need 1, 33 need 2.
size_t WordsForBits(size_t bits) { return (bits + 31) / 32; }
} // namespace

ParticleArrayGroup ParticleStore::GroupOf(ParticleArrayId id) { return kGroups[id]; }

ParticleStore::ParticleStore(MemoryLabel label)
    : m_Label(label)
    , m_LightBits(label)
    , m_TriggerInsideBits(label)
    , m_TrailPoints(label)
    , m_CollisionEvents(label)
    , m_TriggerLists{dynamic_array<int32_t>(label), dynamic_array<int32_t>(label), dynamic_array<int32_t>(label), dynamic_array<int32_t>(label)}
{
    // Only the kAlways group is made here; the other arrays cost no memory until something asks
    // for them.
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
    // The three trail arrays are raw blocks outside m_Arrays and need their own release;
    // m_TrailPoints is a container and frees itself.
    for (uint64_t** array : {&m_TrailHead, &m_TrailStart, &m_TrailCount})
    {
        if (*array != nullptr)
            MORIX_FREE(m_Label, *array);
        *array = nullptr;
    }
}

// Leaves an existing array and its values alone, so the Enable methods can be called again at no
// cost to live particles. The fill is a raw word written over the whole capacity, not just the
// live slots.
void ParticleStore::MakeArray(ParticleArrayId id, uint32_t fill)
{
    if (m_Arrays[id] != nullptr)
        return;
    // A store without capacity still gets a block, so that existence is the pointer.
    const size_t elements = std::max<size_t>(m_Capacity, 4);
    void* block = MORIX_MALLOC_ALIGNED(m_Label, elements * sizeof(uint32_t), kArrayAlignment);
    if (block == nullptr)
        return;
    uint32_t* words = static_cast<uint32_t*>(block);
    std::fill(words, words + elements, fill);
    m_Arrays[id] = block;
}

// Gives a new array the values of a related one, so that live particles do not jump when an
// attribute is split up. It does nothing when the target already exists or the source does not,
// and the source must therefore be made first.
void ParticleStore::MakeArrayCopying(ParticleArrayId id, ParticleArrayId source)
{
    if (m_Arrays[id] != nullptr || m_Arrays[source] == nullptr)
        return;
    MakeArray(id, 0);
    if (m_Arrays[id] != nullptr)
        std::memcpy(m_Arrays[id], m_Arrays[source], std::max<size_t>(m_Capacity, 4) * sizeof(uint32_t));
}

// Grows only: bits already set stay as they are, and the added words start at zero.
void ParticleStore::GrowBitSet(dynamic_array<uint32_t>& bits, size_t bitCount)
{
    const size_t words = WordsForBits(bitCount);
    if (bits.size() < words)
        bits.resize_initialized(words, 0u);
}

// Keeps the first min(old, new) entries and sets the rest to fill. At least one element is
// allocated, even for zero slots, because a null pointer means that there are no trails. The old
// block is freed only after its entries are copied.
void ParticleStore::ReallocateTrailArray(uint64_t*& array, size_t oldCapacity, size_t newCapacity, uint64_t fill)
{
    uint64_t* grown = static_cast<uint64_t*>(MORIX_MALLOC_ALIGNED(m_Label, std::max<size_t>(newCapacity, 1) * sizeof(uint64_t), kArrayAlignment));
    if (grown == nullptr)
        return;
    const size_t kept = array != nullptr ? std::min(oldCapacity, newCapacity) : 0;
    if (kept > 0)
        std::memcpy(grown, array, kept * sizeof(uint64_t));
    std::fill(grown + kept, grown + std::max<size_t>(newCapacity, 1), fill);
    if (array != nullptr)
        MORIX_FREE(m_Label, array);
    array = grown;
}

// Lays the trail rings out again when the slots or the points per particle grow or change; with
// neither changed it returns at once. Slot s owns the points from s * ring up to (s + 1) * ring,
// so a new ring length moves every particle's points and they cannot be copied as one block.
void ParticleStore::RebuildTrailRings(size_t slots)
{
    const uint64_t ring = std::max(kMinimumTrailPoints, m_RequestedTrailPoints);
    if (slots <= m_TrailCapacity && ring == m_TrailPointsPerParticle && m_TrailHead != nullptr)
        return;
    const size_t oldCapacity = static_cast<size_t>(m_TrailCapacity);
    const uint64_t oldRing = m_TrailPointsPerParticle;
    const size_t newSlots = std::max<size_t>(slots, oldCapacity);
    // An empty ring has its head at ring - 1, so one step forward, modulo the ring, lands on point
    // 0.
    ReallocateTrailArray(m_TrailHead, oldCapacity, newSlots, ring - 1);
    ReallocateTrailArray(m_TrailStart, oldCapacity, newSlots, 0);
    ReallocateTrailArray(m_TrailCount, oldCapacity, newSlots, 0);
    if (m_TrailHead == nullptr || m_TrailStart == nullptr || m_TrailCount == nullptr)
        return;
    dynamic_array<ParticleTrailPoint> points(m_Label);
    points.resize_initialized(newSlots * ring, ParticleTrailPoint{Vector3f(0.0f, 0.0f, 0.0f), 0.0f});
    // Each particle's held points, oldest first, to the start of its new ring.
    for (size_t slot = 0; slot < oldCapacity; ++slot)
    {
        // Unrolls the old ring so that the new one starts at 0. With an old ring of 4, start 3 and
        // 3 points held, points 3, 0 and 1 move to 0, 1 and 2 of a larger ring, and the head
        // becomes 2.
        const uint64_t held = std::min(m_TrailCount[slot], ring);
        for (uint64_t k = 0; k < held && oldRing != 0; ++k)
            points[slot * ring + k] = m_TrailPoints[slot * oldRing + (m_TrailStart[slot] + k) % oldRing];
        m_TrailStart[slot] = 0;
        m_TrailCount[slot] = held;
        m_TrailHead[slot] = held == 0 ? ring - 1 : (held - 1) % ring;
    }
    m_TrailPoints = std::move(points);
    m_TrailCapacity = newSlots;
    m_TrailPointsPerParticle = ring;
}

// Grows the capacity and never lowers it; a request for 33 gives 64. The live count does not
// change. Array blocks may move, so a pointer into one must not be held across this call.
void ParticleStore::Reserve(size_t requested)
{
    // Whole steps of 32, so that loops over groups of four never pass the capacity.
    const size_t n = (requested + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
    // Even with enough capacity the trails are checked, since the requested ring length may have
    // changed.
    if (m_Capacity >= n)
    {
        if (hasTrails)
            RebuildTrailRings(n);
        return;
    }
    // MakeArray allocates at least four elements, so that many exist to be copied even at capacity
    // 0.
    const size_t oldElements = std::max<size_t>(m_Capacity, 4);
    for (void*& array : m_Arrays)
    {
        if (array == nullptr)
            continue;
        void* grown = MORIX_MALLOC_ALIGNED(m_Label, n * sizeof(uint32_t), kArrayAlignment);
        if (grown == nullptr)
            continue;
        std::memcpy(grown, array, std::min(oldElements, n) * sizeof(uint32_t));
        std::memset(static_cast<uint32_t*>(grown) + std::min(oldElements, n), 0, (n - std::min(oldElements, n)) * sizeof(uint32_t));
        MORIX_FREE(m_Label, array);
        array = grown;
    }
    // Set before the side structures grow, which are then sized for the same n as the arrays.
    m_Capacity = n;
    if (hasLights)
        GrowBitSet(m_LightBits, n);
    if (hasTriggerBits)
        GrowBitSet(m_TriggerInsideBits, n);
    if (hasTrails)
        RebuildTrailRings(n);
}

// Sets the live count, growing the store when needed. Lowering the count just drops the particles
// at the end and keeps their memory.
void ParticleStore::Resize(size_t n)
{
    if (n > m_Capacity)
        Reserve(n);
    if (n > m_Count)
    {
        // Slots past the count can still hold values of removed particles, so they are zeroed
        // before they become live.
        for (void* array : m_Arrays)
            if (array != nullptr)
                std::memset(static_cast<uint32_t*>(array) + m_Count, 0, (n - m_Count) * sizeof(uint32_t));
    }
    m_Count = std::min(n, m_Capacity);
    if (hasTriggerBits)
        GrowBitSet(m_TriggerInsideBits, m_Count);
}

// Copies every attribute of one particle over another, including its light bit and its trail. The
// target's old values are lost and the count is left alone.
void ParticleStore::CopyParticle(size_t to, size_t from)
{
    if (to == from)
        return;
    for (void* array : m_Arrays)
        if (array != nullptr)
            static_cast<uint32_t*>(array)[to] = static_cast<uint32_t*>(array)[from];
    // The larger of the two indices must lie inside the bit set; otherwise the light bit is
    // skipped.
    if (hasLights && WordsForBits(std::max(to, from) + 1) <= m_LightBits.size())
        SetLightBit(to, GetLightBit(from));
    if (m_TrailHead != nullptr && to < m_TrailCapacity && from < m_TrailCapacity)
    {
        const uint64_t ring = m_TrailPointsPerParticle;
        // Both slots use the same ring length, so the points are copied as they lie and head,
        // start and count stay valid for them.
        std::copy(m_TrailPoints.begin() + from * ring, m_TrailPoints.begin() + (from + 1) * ring, m_TrailPoints.begin() + to * ring);
        m_TrailHead[to] = m_TrailHead[from];
        m_TrailStart[to] = m_TrailStart[from];
        m_TrailCount[to] = m_TrailCount[from];
    }
}

// With 5 particles, killing index 1 moves particle 4 into slot 1 and leaves 4. A loop that kills
// must look at the same index again, since it now holds a particle not yet visited. An index
// outside the live range is ignored.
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
    // Light bits and trail rings do not live in m_Arrays, so with either present the removal has
    // to go through KillParticle.
    const bool plainCopies = !hasLights && m_TrailHead == nullptr;
    RemoveExpired(start, keepTrails, remaining, [&](ParticleStore& store, size_t index) {
        if (!plainCopies)
        {
            store.KillParticle(index);
            return;
        }
        // The list of pointers stays valid because a removal never reallocates. Removing the last
        // particle copies its slot onto itself, which changes nothing.
        const size_t last = --store.m_Count;
        for (int a = 0; a < arrayCount; ++a)
            arrays[a][index] = arrays[a][last];
    });
}

// Forgets the particles, collision events and trigger lists but keeps the capacity and the
// optional arrays, so emission can start again without allocating.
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
        MakeArray(id, 0);
}

// Particles already alive get the axis (0, 1, 0); an all-zero axis would have no direction.
void ParticleStore::EnableRotationAxis()
{
    hasRotationAxis = true;
    MakeArray(kParticleRotationAxisX, 0);
    MakeArray(kParticleRotationAxisY, FloatBits(1.0f));
    MakeArray(kParticleRotationAxisZ, 0);
}

// Angular velocity needs X and Y only when rotation is 3D as well. This method and
// EnableAngularVelocity each test the other's flag, so the arrays exist once both are on,
// whichever came first.
void ParticleStore::Enable3DRotation()
{
    has3DRotation = true;
    MakeArray(kParticleRotationX, 0);
    MakeArray(kParticleRotationY, 0);
    if (hasAngularVelocity)
    {
        MakeArray(kParticleAngularVelocityX, 0);
        MakeArray(kParticleAngularVelocityY, 0);
    }
}

void ParticleStore::EnableAngularVelocity()
{
    hasAngularVelocity = true;
    MakeArray(kParticleAngularVelocityZ, 0);
    if (has3DRotation)
    {
        MakeArray(kParticleAngularVelocityX, 0);
        MakeArray(kParticleAngularVelocityY, 0);
    }
}

// Y and Z start as copies of X, so a particle of size 2 becomes (2, 2, 2) and looks the same as
// before. Current sizes are split the same way from their own X, not from the start size.
void ParticleStore::Enable3DSize()
{
    has3DSize = true;
    MakeArrayCopying(kParticleStartSizeY, kParticleStartSizeX);
    MakeArrayCopying(kParticleStartSizeZ, kParticleStartSizeX);
    if (hasSizeScale)
    {
        MakeArrayCopying(kParticleSizeScaleY, kParticleSizeScaleX);
        MakeArrayCopying(kParticleSizeScaleZ, kParticleSizeScaleX);
    }
}

void ParticleStore::EnableSizeScale()
{
    hasSizeScale = true;
    // A particle's current size starts as its start size.
    MakeArrayCopying(kParticleSizeScaleX, kParticleStartSizeX);
    // With 3D sizes already on, each axis is copied from its own start size, so a particle that is
    // not uniform keeps its proportions.
    if (has3DSize)
    {
        MakeArrayCopying(kParticleSizeScaleY, kParticleStartSizeY);
        MakeArrayCopying(kParticleSizeScaleZ, kParticleStartSizeZ);
    }
}

void ParticleStore::EnableNoiseAccumulated()
{
    hasNoiseAccumulated = true;
    for (ParticleArrayId id : {kParticleNoiseAccumulatedX, kParticleNoiseAccumulatedY, kParticleNoiseAccumulatedZ})
        MakeArray(id, 0);
}

void ParticleStore::EnableNoiseSample()
{
    hasNoiseSample = true;
    for (ParticleArrayId id : {kParticleNoiseSampleX, kParticleNoiseSampleY, kParticleNoiseSampleZ})
        MakeArray(id, 0);
}

// Starts at 1, not 0, so that as a factor it leaves the speed of live particles unchanged.
void ParticleStore::EnableSpeedModifier()
{
    hasSpeedModifier = true;
    MakeArray(kParticleSpeedModifier, FloatBits(1.0f));
}

void ParticleStore::EnableLights()
{
    hasLights = true;
    GrowBitSet(m_LightBits, std::max<size_t>(m_Capacity, 1));
}

// Also applies a changed m_RequestedTrailPoints, as RebuildTrailRings compares it with the ring in
// use.
void ParticleStore::EnableTrails()
{
    hasTrails = true;
    RebuildTrailRings(m_Capacity);
}

// Streams are numbered from 1, and any number but 1 or 2 is ignored. The four component ids of a
// stream must be consecutive, because they are reached by adding k to the first.
void ParticleStore::EnableCustomData(int stream)
{
    if (stream != 1 && stream != 2)
        return;
    hasCustomData[stream - 1] = true;
    const ParticleArrayId first = stream == 1 ? kParticleCustomData1X : kParticleCustomData2X;
    for (int k = 0; k < 4; ++k)
        MakeArray(static_cast<ParticleArrayId>(first + k), 0);
}

void ParticleStore::EnableRibbonGroup()
{
    hasRibbonGroup = true;
    MakeArray(kParticleRibbonGroup, 0);
}

void ParticleStore::SetRecordCollisionEvents(bool record)
{
    hasCollisionEvents = record;
    if (!record)
        m_CollisionEvents.clear();
}

// Switching off releases the memory and forgets which particles were inside, so switching on again
// starts from all zero bits. Switching on while already on keeps the bits.
void ParticleStore::SetTriggerBits(bool on)
{
    hasTriggerBits = on;
    if (on)
        GrowBitSet(m_TriggerInsideBits, std::max<size_t>(m_Count, 1));
    else
    {
        m_TriggerInsideBits.clear();
        m_TriggerInsideBits.shrink_to_fit();
    }
}

// Values outside 0 to 2 are clamped. Lowering the count frees no array, so an accumulator made
// earlier keeps its contents.
void ParticleStore::SetEmitAccumulatorCount(int32_t n)
{
    const int32_t count = std::clamp(n, 0, 2);
    if (count >= 1)
        MakeArray(kParticleEmitAccumulator0, 0);
    if (count >= 2)
        MakeArray(kParticleEmitAccumulator1, 0);
    emitAccumulatorCount = count;
}
} // namespace morix
