#pragma once
// The sub-emitters module: the child systems a system makes emit when one of its particles is
// born (continuously over the particle's life), collides or dies, with what each child inherits
// from the parent particle. The module keeps the list and runs the birth pass; the core turns
// the list into the per-update target lists, fires collisions and deaths and applies the
// inherited values (ParticleSystemUpdateData::TriggerSubEmitter).
//
// The list is written on the main thread once the system's jobs are waited for; Update runs in
// the system's update job and writes only the store's accumulator columns and the children it
// spawns into (whose jobs wait for this one).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"

namespace morix
{
class ParticleStore;
class ParticleSystem;

// One sub-emitter: the child system (0 for none), the kind of event (kept as stored; a type
// outside 0..2 counts as a death) and the inherited values (ParticleSubEmitterInherit bits).
struct SubEmitterData
{
    static constexpr const char* kTypeName = "SubEmitterData";
    static constexpr int kVersion = 2;
    // m_FileID, m_PathID, type and properties: what bounds a stored element count.
    static constexpr size_t kMinimumStoredBytes = 20;

    // "emitter" (a PPtr<ParticleSystem>), "type", "properties"; an element of version 1 or
    // older loses the lifetime bit, which meant nothing then.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    InstanceID emitter = 0;
    int32_t type = kParticleSubEmitterBirth;
    int32_t properties = 0;
};

class SubModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "SubModule";
    static constexpr int kVersion = 2;
    // The birth pass's draw of each child's start delay.
    static constexpr uint32_t kStartDelayRandomConstant = 0x34BFA39Au;

    explicit SubModule(MemoryLabel label);
    // Disabled, with an empty list.
    void Reset();
    void CopyFrom(const SubModule& other);

    // The number of entries, sizing the outputs of BuildSubEmitterLists.
    size_t CountEmitters() const { return subEmitters.size(); }
    // The child systems that resolve and whose game objects' own active flags are set (their
    // parents' are not asked), births first, then collisions, then deaths (any other type among
    // them), each kind ordered by the child's instance ID, one entry per system and kind (the
    // first in list order, so the result does not hang on the sort); an entry naming owner
    // itself stays in the list but is left out. properties (may be null) gets each entry's
    // inherited values. The outputs hold CountEmitters() entries; 0 and zero counts when the
    // module is disabled. Main thread.
    size_t BuildSubEmitterLists(ParticleSystem** systems, int32_t* properties, int32_t& birthCount, int32_t& collisionCount,
                                int32_t& deathCount, const ParticleSystem* owner = nullptr) const;

    // The number of entries, except that a list of exactly one entry with no child (0, or an ID
    // that no longer resolves) counts as 0.
    int32_t GetSubEmittersCount() const;
    // Appends {child's ID or 0, type, properties}, replacing a lone entry with no child first.
    // Returns the new entry.
    SubEmitterData& AddSubEmitter(const ParticleSystem* child, int32_t type, int32_t properties);
    // The child of the index-th entry of the type among the entries with a child; 0 when there
    // are not that many.
    InstanceID GetSubEmitterOfType(int32_t type, int32_t index) const;
    // Sets the child of the entry GetSubEmitterOfType finds, or appends {emitter, type, 0} when
    // there is none.
    void SetSubEmitterOfType(int32_t type, int32_t index, InstanceID emitter);
    // Any entry, resolved or not, hands its size on: the core then sizes particles during the step.
    bool AnyInheritsSize() const;

    // The birth pass over the particles from first to end (groups of four, each slot with its
    // own step length): each birth target emits for every particle inside the target's window
    // of the parent's life, from the child's start delay to the parent's death.
    void Update(ParticleUpdateRecord& data, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps) const;

    // "enabled", alignment, "subEmitters" (an array of SubEmitterData), alignment. The tolerant
    // read of version 1 or older takes the six single fields of the first form instead.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<SubEmitterData> subEmitters;

private:
    bool HasLoneEmptyEntry() const;
    template<class TransferFunction>
    void UpgradeSingleFields(TransferFunction& transfer);
};
} // namespace morix
