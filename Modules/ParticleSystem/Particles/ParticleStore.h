#pragma once
// The live particles of one system as a structure of arrays: one 16-byte-aligned array of
// 4-byte elements per component (ParticleArrays.inc), so that modules process four particles
// per instruction. Optional groups exist only once a module needs them; every array that
// exists has the particle count as its size and the store's capacity, which grows in multiples
// of 32 (callers reserve so). Loops may touch up to the count rounded up to 4: the update keeps
// copies of the last particle there.
//
// An optional group's switch (Enable...) sets its flag, makes its arrays when they are missing
// and writes its default over the count rounded up to 4 with cache-bypassing stores, also when
// the arrays exist from an earlier time the group was on: callers switch a group on only while
// it is off, and it starts from its defaults. Arrays grow only to the capacity asked for and
// never shrink; Resize leaves the new slots holding what the storage held, but for custom data,
// which starts at 0.
//
// Scripts exchange particles as 120-byte records (GetParticles, SetParticles); the range is
// clamped to the live slots, so a caller that passes more records than particles touches nothing
// past the arrays.
//
// The store and the modules block are shared with render jobs through refCount: the renderer
// adds one before a job reads the store, the job gives it back, and whoever brings it to 0
// frees both (ParticleSystem::ReleaseData). Growth and reconfiguration happen on the main
// thread once the system's jobs are waited for; jobs read and write the arrays of their own
// system only.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Simd/Float4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/ParticleSystem/Particles/ParticleBitSet.h"
#include "Modules/ParticleSystem/Particles/ParticleScriptRecord.h"

namespace morix
{
enum ParticleArrayId : int32_t
{
#define MORIX_PARTICLE_ARRAY(id, element, group) kParticle##id,
#include "Modules/ParticleSystem/Particles/ParticleArrays.inc"
#undef MORIX_PARTICLE_ARRAY
    kParticleArrayCount
};

// The optional groups: an array exists once its group is switched on (kAlways: from the start).
enum class ParticleArrayGroup : uint8_t
{
    kAlways,
    kInheritedVelocity,
    kRotationAxis,
    k3DRotation,
    kAngularVelocity,
    k3DAngularVelocity,
    k3DSize,
    kSizeScale,
    k3DSizeScale,
    kRibbonGroup,
    kNoiseAccumulated,
    kNoiseSample,
    kSpeedModifier,
    kEmitAccumulator0,
    kEmitAccumulator1,
    kCustomData1,
    kCustomData2,
};

// One point of a particle's trail ring; what it holds is the trail module's.
struct ParticleTrailPoint
{
    Vector3f position;
    float time;
};

// A collision of the last step: the script-side collision event (40 bytes: intersection, normal,
// velocity, collider), then the body the messages go to (the collider's rigid body, else the
// collider).
struct ParticleCollisionRecord
{
    uint8_t event[40];
    int32_t bodyInstanceID;
};

// The trigger event lists of a step, in their type order.
enum ParticleTriggerList : int32_t
{
    kParticleTriggerInside = 0,
    kParticleTriggerOutside = 1,
    kParticleTriggerEnter = 2,
    kParticleTriggerExit = 3,
    kParticleTriggerListCount = 4,
};

// A dead particle's age is capped just above 100, so it stays recognisable as just dead.
inline constexpr float kParticleDeadAgeCap = 100.00001f;

class alignas(16) ParticleStore
{
public:
    static constexpr size_t kCapacityStep = 32;
    static constexpr uint64_t kMinimumTrailPoints = 4;

    // No particles, capacity 0, every optional group off, refCount 1.
    explicit ParticleStore(MemoryLabel label);
    ~ParticleStore();
    ParticleStore(const ParticleStore&) = delete;
    ParticleStore& operator=(const ParticleStore&) = delete;

    size_t GetCount() const { return m_Count; }
    size_t GetCapacity() const { return m_Capacity; }
    MemoryLabel GetLabel() const { return m_Label; }

    bool HasArray(ParticleArrayId id) const { return m_Arrays[id] != nullptr; }
    // The array's first element; null when the array does not exist. Elements past the count
    // up to the capacity may be read and written.
    float* Floats(ParticleArrayId id) { return static_cast<float*>(m_Arrays[id]); }
    const float* Floats(ParticleArrayId id) const { return static_cast<const float*>(m_Arrays[id]); }
    uint32_t* Words(ParticleArrayId id) { return static_cast<uint32_t*>(m_Arrays[id]); }
    const uint32_t* Words(ParticleArrayId id) const { return static_cast<const uint32_t*>(m_Arrays[id]); }
    static ParticleArrayGroup GroupOf(ParticleArrayId id);

    // Grows every existing array (bit sets, accumulators, custom data and trail rings too) to a
    // capacity of n when it is below n; the content is kept. Nothing at all when n is not above
    // the capacity. n is a multiple of 32 (others are rounded up to one).
    void Reserve(size_t n);
    // Room for `needed` particles as the live count grows: the capacity doubles (at least to
    // `needed`, in steps of 32) but not past `maximum` rounded up to 32, so a large maximum costs
    // only what is alive. A growth that the machine cannot hold (the whole store above half its
    // physical memory) or that the allocator refuses leaves every array as it was and answers
    // false, without a log line: the caller names the system. True when `needed` fits.
    bool GrowFor(size_t needed, size_t maximum);
    // The bytes of the store's arrays at `capacity` slots (per-particle arrays, bit sets, trail
    // bookkeeping and rings).
    uint64_t BytesAtCapacity(size_t capacity) const;
    // Every existing array to size n (growing the capacity to n rounded up to 32 when smaller).
    // New slots keep what the storage held, but custom data, which is 0; new trail slots hold
    // empty rings. Nothing shrinks.
    void Resize(size_t n);
    // Every existing entry of particle `from` (trail ring content included, in the same ring
    // positions) into slot `to`; the trigger bits, trigger lists and collision events are left.
    void CopyParticle(size_t to, size_t from);
    // No particles; capacity and groups stay.
    void Clear();

    // The optional groups. Each gives its arrays the store's capacity and count, filled with 0 but
    // for the rotation axis (0, 1, 0) and the speed modifier 1; the 3D size copies x into y and z
    // (start size and size scale alike). 3D rotation switches angular velocity on again when it
    // is on (all three speeds back to 0). Lights size their bit set to the capacity.
    void EnableInheritedVelocity();
    void EnableRotationAxis();
    void Enable3DRotation();
    void EnableAngularVelocity();
    void Enable3DSize();
    void EnableSizeScale();
    void EnableNoiseAccumulated();
    void EnableNoiseSample();
    void EnableSpeedModifier();
    void EnableLights();
    void EnableTrails();
    // stream 1 or 2.
    void EnableCustomData(int stream);
    void EnableRibbonGroup();
    // Off clears the events.
    void SetRecordCollisionEvents(bool record);
    // On sizes the bit set to the count, off frees it.
    void SetTriggerBits(bool on);
    // Accumulators from the current count up to n - 1 made and filled with 0; the count becomes
    // n (0..2), also when smaller (the arrays stay).
    void SetEmitAccumulatorCount(int32_t n);
    // What the update's reconfiguration switches off: the flag only, no array is freed.
    void Disable3DRotation() { has3DRotation = false; }
    void Disable3DSize() { has3DSize = false; }
    void DisableTrails() { hasTrails = false; }

    // The sweep of expired particles from `start`: an index below the count whose agePercent is
    // above 100. A group of four is examined, its expired particles killed highest slot first,
    // and examined again (a particle moved in may be expired too). keepTrails skips particles
    // whose trailCount is not 0. remaining, when given, counts down once per removal. Ends with
    // the store resized to the final count. kill(store, index) removes one particle; the default
    // copies the last particle in and drops the count by one (KillParticle).
    template<class Kill>
    void RemoveExpired(size_t start, bool keepTrails, int32_t* remaining, Kill&& kill);
    void RemoveExpired(size_t start, bool keepTrails = false, int32_t* remaining = nullptr);
    // Copies the last particle into index and drops the count by one.
    void KillParticle(size_t index);
    // After a spawn that began on a fresh group at first: the last min(n, first - old) new
    // particles move, in order, into the slots from old; the count becomes old + n.
    void CloseGap(size_t first, size_t old, size_t n);
    // Every particle's trigger state of the previous step cleared (the bits stay allocated).
    void ClearTriggerInsideBits() { m_TriggerInsideBits.ClearAll(); }

    // Bit sets: a particle's light and its trigger state of the previous step. Bits past the set's
    // size read 0 and are not written.
    bool GetLightBit(size_t index) const { return m_LightBits.Get(index); }
    void SetLightBit(size_t index, bool on) { m_LightBits.Set(index, on); }
    bool GetTriggerInsideBit(size_t index) const { return m_TriggerInsideBits.Get(index); }
    void SetTriggerInsideBit(size_t index, bool on) { m_TriggerInsideBits.Set(index, on); }
    const ParticleBitSet& GetLightBits() const { return m_LightBits; }
    const ParticleBitSet& GetTriggerInsideBits() const { return m_TriggerInsideBits; }

    // Script records: slots first .. first + count - 1 from or into records[0 .. count - 1]. The
    // range is clamped to the live slots (a negative first touches nothing); a caller that asks
    // past them is in error, reported in debug builds. Channels the store lacks read as a particle
    // without them would be (inherited velocity 0, rotation axis (0, 1, 0), sizes y and z = x, ...)
    // and are not written. Returns the number of records moved.
    int32_t GetParticles(ParticleSystemParticle* records, int32_t count, int32_t first) const;
    int32_t SetParticles(const ParticleSystemParticle* records, int32_t count, int32_t first);
    // Custom data stream 1 or 2 from or into four-float values, the count clamped to the particle
    // count. A stream the store lacks reads as 0 and is not written. Returns the values moved.
    int32_t SetCustomData(int stream, const Vector4f* values, int32_t count);
    int32_t GetCustomData(int stream, Vector4f* values, int32_t count) const;

    // Trails: ring storage of trailPointsPerParticle points per slot, with each particle's
    // newest and oldest ring position and its point count.
    ParticleTrailPoint* TrailPoints() { return m_TrailPoints; }
    const ParticleTrailPoint* TrailPoints() const { return m_TrailPoints; }
    uint64_t* TrailHead() { return m_TrailHead; }
    const uint64_t* TrailHead() const { return m_TrailHead; }
    uint64_t* TrailStart() { return m_TrailStart; }
    const uint64_t* TrailStart() const { return m_TrailStart; }
    uint64_t* TrailCount() { return m_TrailCount; }
    const uint64_t* TrailCount() const { return m_TrailCount; }
    uint64_t GetTrailCapacity() const { return m_TrailCapacity; }
    uint64_t GetTrailPointsPerParticle() const { return m_TrailPointsPerParticle; }
    // The ring length (at least 4): with trails on the rings are laid out again at once, each
    // particle's points kept oldest first; otherwise it is the length trails start with.
    void SetTrailPointsPerParticle(uint64_t points);

    dynamic_array<ParticleCollisionRecord>& CollisionEvents() { return m_CollisionEvents; }
    dynamic_array<int32_t>& TriggerList(ParticleTriggerList list) { return m_TriggerLists[list]; }

    bool hasRotationAxis = false;
    bool hasAngularVelocity = false;
    bool hasSizeScale = false;
    bool has3DRotation = false;
    bool has3DSize = false;
    bool hasInheritedVelocity = false;
    bool hasNoiseAccumulated = false;
    bool hasNoiseSample = false;
    bool hasSpeedModifier = false;
    bool hasLights = false;
    bool hasTrails = false;
    bool hasCustomData[2] = {false, false};
    bool hasCollisionEvents = false;
    bool hasTriggerBits = false;
    bool hasRibbonGroup = false;
    int32_t emitAccumulatorCount = 0;
    // Owners of the store and of the modules block.
    std::atomic<int32_t> refCount{1};

private:
    // Makes the array when missing (filled over its whole capacity); an existing array gets the
    // fill over the count rounded up to 4. The copying form fills from another array.
    void EnableArray(ParticleArrayId id, uint32_t fill);
    void EnableArrayCopying(ParticleArrayId id, ParticleArrayId source);
    bool MakeArray(ParticleArrayId id, uint32_t fill);
    void FillArray(ParticleArrayId id, uint32_t fill);
    void CopyArray(ParticleArrayId id, ParticleArrayId source);
    size_t FillCount() const { return (m_Count + 3) & ~size_t(3); }
    // The trail step of Reserve for `slots` slots: bookkeeping grown, rings laid out again when
    // the slots or the ring length changed.
    void RebuildTrailRings(size_t slots);
    // Every existing array to capacity n (a multiple of 32 above the capacity), all or none:
    // a refused allocation frees what this growth took and answers false.
    bool GrowArrays(size_t n, AllocateOptions options);
    bool LayOutTrailRings(size_t slots, uint64_t ring);
    uint64_t* GrownTrailArray(const uint64_t* array, size_t oldCapacity, size_t newCapacity, uint64_t fill) const;

    MemoryLabel m_Label;
    size_t m_Count = 0;
    size_t m_Capacity = 0;
    void* m_Arrays[kParticleArrayCount] = {};
    ParticleBitSet m_LightBits;
    ParticleBitSet m_TriggerInsideBits;
    ParticleTrailPoint* m_TrailPoints = nullptr;
    uint64_t* m_TrailHead = nullptr;
    uint64_t* m_TrailStart = nullptr;
    uint64_t* m_TrailCount = nullptr;
    uint64_t m_TrailCapacity = 0;
    uint64_t m_TrailPointsPerParticle = 0;
    uint64_t m_RequestedTrailPoints = kMinimumTrailPoints;
    dynamic_array<ParticleCollisionRecord> m_CollisionEvents;
    dynamic_array<int32_t> m_TriggerLists[kParticleTriggerListCount];
};

template<class Kill>
void ParticleStore::RemoveExpired(size_t start, bool keepTrails, int32_t* remaining, Kill&& kill)
{
    const float* ages = Floats(kParticleAgePercent);
    for (size_t group = start - start % 4; group < m_Count; group += 4)
    {
        // Most groups hold no expired particle: one four-wide comparison passes them.
        if (group >= start && group + 4 <= m_Count && !AnyLane4(Load4(ages + group) > 100.0f))
            continue;
        bool removed = true;
        while (removed)
        {
            removed = false;
            // Highest slot first, so a kill never moves a particle this pass still has to look at.
            for (size_t lane = 4; lane-- > 0;)
            {
                const size_t index = group + lane;
                if (index < start || index >= m_Count || !(ages[index] > 100.0f))
                    continue;
                if (keepTrails && m_TrailCount != nullptr && m_TrailCount[index] != 0)
                    continue;
                kill(*this, index);
                ages = Floats(kParticleAgePercent);
                removed = true;
                if (remaining != nullptr)
                    --*remaining;
            }
        }
    }
    Resize(m_Count);
}
} // namespace morix
