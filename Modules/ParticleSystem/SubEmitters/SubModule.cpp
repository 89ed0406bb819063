/*
 * Keeps a particle system's list of sub-emitter entries, each a child system with a trigger type
 * and inherit flags, and drives the births among them. BuildSubEmitterLists turns the stored IDs
 * into live systems grouped by kind; Update then walks the birth emitters in the update record and
 * triggers emission for each particle inside its child's time window. A list holding a single
 * unresolvable entry is treated as empty by the count and by AddSubEmitter. Loading converts the
 * older layout of six separate fields into the same list.
 */
#include "Modules/ParticleSystem/SubEmitters/SubModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/ParticleSystem/Emission/EmissionModule.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemHooks.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"
#include "Modules/ParticleSystem/Values/ValueTransferSupport.h"

namespace morix
{
namespace
{
ParticleSystem* ResolveChild(InstanceID emitter) { return ResolveParticleSystem(emitter); }

// A resolved child's game object; none without the installed record.
GameObject* GameObjectOf(ParticleSystem& child)
{
    const ParticleSystemHooks* hooks = GetParticleSystemHooks();
    return hooks != nullptr ? hooks->component(child).GetGameObjectPtr() : nullptr;
}

// A stored reference to a particle system, as the transfer kinds see a PPtr<ParticleSystem>.
struct ParticleSystemReference
{
    // 0 stands for no system.
    InstanceID instanceID = 0;

    static constexpr bool kIsObjectReference = true;
    // Read by the transfers that bound a stored count (TransferMinimumStoredBytes).
    [[maybe_unused]] static constexpr size_t kMinimumStoredBytes = 12;
    static const TypeRecord* GetReferencedTypeRecord() { return GetParticleSystemTypeRecord(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferObjectReference(transfer, instanceID, GetReferencedTypeRecord());
    }
};
} // namespace

template<class TransferFunction>
void SubEmitterData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    ParticleSystemReference child{emitter};
    transfer.Transfer(child, "emitter");
    // The remap rewrites the reference in place: the ID follows it in every kind.
    emitter = child.instanceID;
    transfer.Transfer(type, "type");
    transfer.Transfer(properties, "properties");
    if constexpr (TransferFunction::IsReading())
    {
        // Entries stored at version 1 or lower are read with lifetime inheritance off, whatever
        // their bits say. Writing leaves the flags as they are.
        if (StoredVersionAtMost(transfer, 1))
            properties &= ~kParticleInheritLifetime;
    }
}

SubModule::SubModule(MemoryLabel label) : subEmitters(label) {}

void SubModule::Reset()
{
    enabled = false;
    subEmitters.clear();
}

void SubModule::CopyFrom(const SubModule& other)
{
    enabled = other.enabled;
    subEmitters.assign(other.subEmitters.begin(), other.subEmitters.end());
}

// The caller provides room for one system, and one property word if properties is given, per list
// entry. The output is ordered births, collisions, deaths, so the three counts give the bounds of
// each range and add up to the return value. A disabled module or a failed allocation yields zero
// for all of them.
size_t SubModule::BuildSubEmitterLists(ParticleSystem** systems, int32_t* properties, int32_t& birthCount, int32_t& collisionCount,
                                       int32_t& deathCount, const ParticleSystem* owner) const
{
    birthCount = collisionCount = deathCount = 0;
    if (!enabled)
        return 0;
    struct Kept
    {
        // 0 birth, 1 collision, 2 death (every other type counts as a death).
        int32_t kind;
        InstanceID emitter;
        ParticleSystem* system;
        int32_t properties;
    };
    const size_t n = subEmitters.size();
    // About 2000 bytes of stack serve the usual short list; if Kept takes 24 bytes that is 83
    // entries. Longer lists use temporary memory, freed before returning.
    constexpr size_t kStackEntries = 2000 / sizeof(Kept);
    Kept stackEntries[kStackEntries];
    Kept* kept = n <= kStackEntries ? stackEntries : static_cast<Kept*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, n * sizeof(Kept), alignof(Kept)));
    if (kept == nullptr)
        return 0;
    size_t count = 0;
    for (const SubEmitterData& entry : subEmitters)
    {
        ParticleSystem* child = ResolveChild(entry.emitter);
        GameObject* gameObject = child != nullptr ? GameObjectOf(*child) : nullptr;
        // The child's own flag: its parents' activity is not asked. A system spawning into itself
        // would grow the store its own sweep walks.
        if (gameObject == nullptr || !gameObject->IsActive() || child == owner)
            continue;
        // The kind later indexes counts, so it must stay within 0 to 2. Sending unknown types to
        // death guarantees that.
        const int32_t kind = entry.type == kParticleSubEmitterBirth || entry.type == kParticleSubEmitterCollision ? entry.type : kParticleSubEmitterDeath;
        kept[count++] = Kept{kind, entry.emitter, child, entry.properties};
    }
    // By kind, then target; equal entries keep list order, so the first of them is the one listed.
    std::stable_sort(kept, kept + count, [](const Kept& a, const Kept& b) { return a.kind != b.kind ? a.kind < b.kind : a.emitter < b.emitter; });
    size_t written = 0;
    int32_t* counts[] = {&birthCount, &collisionCount, &deathCount};
    for (size_t i = 0; i < count; ++i)
    {
        // Sorting has made duplicates neighbours, so comparing with the previous entry is enough.
        // Entries death 7, birth 9, birth 9, birth 7 sort to birth 7, 9, 9, death 7 and give three
        // systems: two births and one death. The same child under two kinds is kept for both.
        if (i > 0 && kept[i].kind == kept[i - 1].kind && kept[i].emitter == kept[i - 1].emitter)
            continue;
        systems[written] = kept[i].system;
        if (properties != nullptr)
            properties[written] = kept[i].properties;
        ++written;
        ++*counts[kept[i].kind];
    }
    if (kept != stackEntries)
        MORIX_FREE(kMemTempAlloc, kept);
    return written;
}

// An ID that no longer resolves counts as empty here, just like 0. Two or more such entries do not
// qualify and are counted normally.
bool SubModule::HasLoneEmptyEntry() const { return subEmitters.size() == 1 && ResolveChild(subEmitters[0].emitter) == nullptr; }

int32_t SubModule::GetSubEmittersCount() const
{
    if (HasLoneEmptyEntry())
        return 0;
    return static_cast<int32_t>(std::min<size_t>(subEmitters.size(), 0x7FFFFFFF));
}

// The placeholder entry is dropped before the new one is added. Without a child or the installed
// hooks the stored ID is 0, so such an entry, when alone, is itself replaced by the next call. The
// returned reference points into the list and holds only until the list changes.
SubEmitterData& SubModule::AddSubEmitter(const ParticleSystem* child, int32_t type, int32_t properties)
{
    if (HasLoneEmptyEntry())
        subEmitters.clear();
    const ParticleSystemHooks* hooks = GetParticleSystemHooks();
    subEmitters.push_back(SubEmitterData{child != nullptr && hooks != nullptr ? hooks->instanceID(*child) : 0, type, properties});
    return subEmitters.back();
}

// The index counts only entries of this type with a nonzero ID. With birth 0, birth 5, death 6,
// birth 8, birth index 1 is 8. An index that is negative or past the last match returns 0.
InstanceID SubModule::GetSubEmitterOfType(int32_t type, int32_t index) const
{
    int32_t seen = 0;
    // The order of the tests matters: seen advances only for an entry that passed the first two.
    for (const SubEmitterData& entry : subEmitters)
        if (entry.type == type && entry.emitter != 0 && seen++ == index)
            return entry.emitter;
    return 0;
}

// Uses the same numbering as GetSubEmitterOfType. A match keeps its type and properties and
// changes only its ID; writing 0 takes it out of the numbering, so later entries of that type move
// down by one.
void SubModule::SetSubEmitterOfType(int32_t type, int32_t index, InstanceID emitter)
{
    int32_t seen = 0;
    for (SubEmitterData& entry : subEmitters)
        if (entry.type == type && entry.emitter != 0 && seen++ == index)
        {
            entry.emitter = emitter;
            return;
        }
    // With no match the entry goes to the end whatever the index was: index 5 with two births
    // present creates the third birth. It inherits nothing.
    subEmitters.push_back(SubEmitterData{emitter, type, 0});
}

// Looks at the stored flags alone, so entries without a resolvable child count too, as do those of
// a disabled module.
bool SubModule::AnyInheritsSize() const
{
    for (const SubEmitterData& entry : subEmitters)
        if ((entry.properties & kParticleInheritSize) != 0)
            return true;
    return false;
}

// Handles the particles in [first, end) for each birth child. The start delay is drawn again from
// the particle's seed on each update instead of being stored, so seeds must not change during a
// particle's life.
void SubModule::Update(ParticleUpdateRecord& data, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps) const
{
    end = std::min(end, store.GetCount());
    if (first >= end || data.birthCount <= 0 || data.birthEmitters == nullptr)
        return;
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    const float* ages = store.Floats(kParticleAgePercent);
    const float* inverseLifetimes = store.Floats(kParticleInvStartLifetime);
    const uint32_t systemSeed = data.state->emission.random.GetSeedWord();
    // Only the first two birth children can have a per-particle accumulator column, and only if
    // the store has allocated it.
    float* accumulators[2] = {store.emitAccumulatorCount > 0 ? store.Floats(kParticleEmitAccumulator0) : nullptr,
                              store.emitAccumulatorCount > 1 ? store.Floats(kParticleEmitAccumulator1) : nullptr};
    const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The children are read through the component's record; without it none emits.
    const ParticleSystemHooks* installed = GetParticleSystemHooks();
    if (installed == nullptr)
        return;
    const ParticleSystemHooks& hooks = *installed;
    for (int32_t k = 0; k < data.birthCount; ++k)
    {
        const ParticleSystem& child = *data.birthEmitters[k].system;
        const ParticleSystemSettings& childSettings = hooks.settings(child);
        // A looping child has no end, so its duration is made practically unlimited.
        const float duration = childSettings.looping ? FLT_MAX : childSettings.lengthInSec;
        const EmissionModule& childEmission = hooks.emission(child);
        const float rate = childEmission.rateOverTime.scalar + childEmission.rateOverDistance.scalar;
        // Groups of four from the group that holds first; the seed and age columns cover whole groups.
        for (size_t group = first & ~size_t(3); group < end; group += 4)
        {
            float draws[4];
            Store4(draws, DrawParticleRandomFirst4(seeds + group, kStartDelayRandomConstant));
            float delays[4];
            childSettings.startDelay.Evaluate4(zeros, draws, delays);
            float windows[4];
            bool any = false;
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const size_t i = group + lane;
                // The particle's normalised age since the child's delay ended. With a lifetime of
                // 4 s, an age of 50 percent and a delay of 1 s this is 0.5 - 1 * 0.25 = 0.25.
                // Below 0 the child has not started yet.
                windows[lane] = ages[i] * 0.01f - delays[lane] * inverseLifetimes[i];
                if (i >= first && i < end && windows[lane] >= 0.0f && windows[lane] < 1.0f)
                    any = true;
            }
            if (!any)
                continue;
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const size_t i = group + lane;
                const float h = windows[lane];
                // Groups start at a multiple of four, so lanes outside [first, end) are computed
                // but must not emit. The negated range test also rejects a NaN.
                if (i < first || i >= end || !(h >= 0.0f && h < 1.0f))
                    continue;
                const float l = inverseLifetimes[i];
                const float a = ages[i];
                const float tNow = h / l;
                // The same time one step earlier, in seconds since the delay ended. Continuing the
                // example with a step of 0.1 s: tNow is 0.25 / 0.25 = 1 s and tPrev is (0.475 -
                // 0.25) / 0.25 = 0.9 s. It is negative in the step in which the delay runs out.
                const float tPrev = (0.01f * (a - 100.0f * steps.values[lane] * l) - delays[lane] * l) / l;
                const float scaled = rate * tNow;
                EmissionState record;
                record.interval = 0.0f;
                // With a column the remainder carries over from the last update. Otherwise it is
                // rebuilt from the elapsed time: a rate of 3 after 1.5 s gives 4.5, so 0.5.
                record.accumulator = k < 2 && accumulators[k] != nullptr ? accumulators[k][i] : scaled - std::floor(scaled);
                record.random.SetSeed(seeds[i] + systemSeed);
                data.TriggerSubEmitter(record, store, kParticleSubEmitterBirth, k, tPrev, tNow, h, duration, i);
                // Must follow the trigger, which works on record; the column keeps the value for
                // the next update.
                if (k < 2 && accumulators[k] != nullptr)
                    accumulators[k][i] = record.accumulator;
            }
        }
    }
}

template<class TransferFunction>
void SubModule::UpgradeSingleFields(TransferFunction& transfer)
{
    // The first form held two children per kind in fields of their own.
    const char* const names[6] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision", "subEmitterCollision1", "subEmitterDeath",
                                  "subEmitterDeath1"};
    subEmitters.clear();
    for (int i = 0; i < 6; ++i)
    {
        ParticleSystemReference child;
        transfer.Transfer(child, names[i]);
        // The names come in pairs per kind, so i / 2 gives the type: index 3,
        // subEmitterCollision1, becomes 1. Unset fields add no entry, and the properties start at
        // 0 because this form has none.
        if (child.instanceID != 0)
            subEmitters.push_back(SubEmitterData{child.instanceID, i / 2, 0});
    }
    // Leaves one empty birth entry rather than an empty list; HasLoneEmptyEntry makes it count as
    // none.
    if (subEmitters.empty())
        subEmitters.push_back(SubEmitterData{0, kParticleSubEmitterBirth, 0});
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    ParticleSystemModule::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        // The base module's fields come first in both layouts. Old data has no subEmitters array,
        // so the upgrade fills the list and returns before the array is read.
        if (StoredVersionAtMost(transfer, 1))
        {
            UpgradeSingleFields(transfer);
            return;
        }
    }
    transfer.Transfer(subEmitters, "subEmitters");
    transfer.Align();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(SubModule);
} // namespace morix
