// The 17 accessors of the sub-emitter module value type
// (MorixEngine.ParticleSystem/SubEmittersModule): the list of child systems through the module's
// own operations and count, every index checked against that count before an entry is read or
// written. Children are kept as instance IDs; a destroyed child reads as null.
#include <cstdint>

#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
// Mutable and const forms share one name, so the flag macro's read and write expressions can both
// be written as SubEmittersOf(s); a const system picks the const form. The macro's expressions
// rely on the names s and value for the system and the new setting.
SubModule& SubEmittersOf(ParticleSystem& s) { return s.GetModules().sub; }
const SubModule& SubEmittersOf(const ParticleSystem& s) { return s.GetModules().sub; }

MORIX_MODULE_FLAG(SubEmittersModule, Enabled, SubEmittersOf(s).enabled, SubEmittersOf(s).enabled = value)

// The entry at index, which must lie below the module's count (a lone entry without a child
// counts as none).
SubEmitterData& CheckedEntry(SubModule& sub, int32_t index)
{
    // The count comes from the module and not from the vector's size. With one entry that has no
    // child the vector holds 1 but the count is 0, so index 0 is refused here.
    const int32_t count = sub.GetSubEmittersCount();
    // The sign is tested before the cast to size_t below, where -1 would become a huge offset. The
    // throw must not return, because the entry is then indexed with no further test.
    if (index < 0 || index >= count)
        ThrowIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, count - 1);
    return sub.subEmitters[static_cast<size_t>(index)];
}

// Answers 0 when there is no live system. The other list accessors go through RequiredListSystem,
// whose result they use without a test of their own.
int32_t SubEmittersModule_GetSubEmittersCount(MonoObject* system)
{
    const ParticleSystem* live = LiveModuleSystem(system);
    return live != nullptr ? SubEmittersOf(*live).GetSubEmittersCount() : 0;
}

// The type is stored as given; the list setters leave settingsDirty as it is.
void SubEmittersModule_AddSubEmitter(MonoObject* system, MonoObject* subEmitter, int32_t type, int32_t properties)
{
    // Tested before the system is resolved, so a null child is reported first even if the system
    // is unusable as well.
    if (subEmitter == nullptr)
        ThrowNullReferenceException("subEmitter is null");
    const InstanceID emitter = GetInstanceIDOfManagedObject(subEmitter);
    ParticleSystem& s = RequiredListSystem(system);
    // The list writers call SyncJobs before they touch the list, since an append or erase can move
    // the vector's storage under a job that still reads it. The getters do not call it.
    s.SyncJobs(true);
    // The entry is created with a null child and then given the instance ID through the returned
    // reference. That reference holds just until the list next changes, so it is used at once and
    // not kept.
    SubEmittersOf(s).AddSubEmitter(nullptr, type, properties).emitter = emitter;
}

void SubEmittersModule_RemoveSubEmitter(MonoObject* system, int32_t index)
{
    ParticleSystem& s = RequiredListSystem(system);
    SubModule& sub = SubEmittersOf(s);
    // Called for its check alone; the returned entry is dropped. A bad index thus throws before
    // any waiting on jobs and before the list is touched.
    CheckedEntry(sub, index);
    s.SyncJobs(true);
    // Later entries move down by one: after removing index 1 of three, the former index 2 answers
    // to 1. A caller that removes several should go from the highest index down.
    sub.subEmitters.erase(sub.subEmitters.begin() + index);
}

// Replaces the child of an existing entry and keeps its type and properties. Unlike AddSubEmitter
// it makes no null test of its own.
void SubEmittersModule_SetSubEmitterSystem(MonoObject* system, int32_t index, MonoObject* subEmitter)
{
    const InstanceID emitter = GetInstanceIDOfManagedObject(subEmitter);
    ParticleSystem& s = RequiredListSystem(system);
    // The reference is held across SyncJobs, so that call must not resize the list; the write
    // below would otherwise land in freed storage.
    SubEmitterData& entry = CheckedEntry(SubEmittersOf(s), index);
    s.SyncJobs(true);
    entry.emitter = emitter;
}

void SubEmittersModule_SetSubEmitterType(MonoObject* system, int32_t index, int32_t type)
{
    ParticleSystem& s = RequiredListSystem(system);
    SubEmitterData& entry = CheckedEntry(SubEmittersOf(s), index);
    s.SyncJobs(true);
    entry.type = type;
}

// The new value replaces the old one whole; nothing is merged with what the entry held before.
void SubEmittersModule_SetSubEmitterProperties(MonoObject* system, int32_t index, int32_t properties)
{
    ParticleSystem& s = RequiredListSystem(system);
    SubEmitterData& entry = CheckedEntry(SubEmittersOf(s), index);
    s.SyncJobs(true);
    entry.properties = properties;
}

// Turns the stored ID back into a managed object at each call, so the answer follows the child's
// present state and not its state when it was added.
MonoObject* SubEmittersModule_GetSubEmitterSystem(MonoObject* system, int32_t index)
{
    return ManagedOfModuleObject(CheckedEntry(SubEmittersOf(RequiredListSystem(system)), index).emitter);
}

int32_t SubEmittersModule_GetSubEmitterType(MonoObject* system, int32_t index)
{
    return CheckedEntry(SubEmittersOf(RequiredListSystem(system)), index).type;
}

int32_t SubEmittersModule_GetSubEmitterProperties(MonoObject* system, int32_t index)
{
    return CheckedEntry(SubEmittersOf(RequiredListSystem(system)), index).properties;
}

// The index-th child of a type among the entries that have one; past them the setter appends.
void SetOfType(MonoObject* system, int32_t index, MonoObject* subEmitter, int32_t type)
{
    // The index counts within one type, so CheckedEntry does not apply. With entries of types
    // birth, death, birth, all with children, index 1 for birth means the third entry.
    const InstanceID emitter = GetInstanceIDOfManagedObject(subEmitter);
    ParticleSystem& s = RequiredListSystem(system);
    s.SyncJobs(true);
    // The module takes the type first and the index second, the reverse of this helper's order.
    // Both are int32_t, so swapped arguments would still compile.
    SubEmittersOf(s).SetSubEmitterOfType(type, index, emitter);
}

MonoObject* GetOfType(MonoObject* system, int32_t index, int32_t type)
{
    return ManagedOfModuleObject(SubEmittersOf(RequiredListSystem(system)).GetSubEmitterOfType(type, index));
}

// The birth, collision and death accessors differ in nothing but the type constant they pass to
// SetOfType or GetOfType.
void SubEmittersModule_SetBirth(MonoObject* system, int32_t index, MonoObject* subEmitter)
{
    SetOfType(system, index, subEmitter, kParticleSubEmitterBirth);
}
void SubEmittersModule_SetCollision(MonoObject* system, int32_t index, MonoObject* subEmitter)
{
    SetOfType(system, index, subEmitter, kParticleSubEmitterCollision);
}
void SubEmittersModule_SetDeath(MonoObject* system, int32_t index, MonoObject* subEmitter)
{
    SetOfType(system, index, subEmitter, kParticleSubEmitterDeath);
}
MonoObject* SubEmittersModule_GetBirth(MonoObject* system, int32_t index) { return GetOfType(system, index, kParticleSubEmitterBirth); }
MonoObject* SubEmittersModule_GetCollision(MonoObject* system, int32_t index)
{
    return GetOfType(system, index, kParticleSubEmitterCollision);
}
MonoObject* SubEmittersModule_GetDeath(MonoObject* system, int32_t index) { return GetOfType(system, index, kParticleSubEmitterDeath); }

// The flag macro brings its own trailing comma, which is why none follows it here. It adds two
// entries, the getter and setter of Enabled, to the fifteen written out.
const ParticleModuleCall kSubEmittersCalls[] = {MORIX_MODULE_FLAG_ENTRIES(SubEmittersModule, Enabled)
                                                    MORIX_MODULE_CALL_ENTRY(SubEmittersModule, GetSubEmittersCount),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, AddSubEmitter),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, RemoveSubEmitter),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, SetSubEmitterSystem),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, SetSubEmitterType),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, SetSubEmitterProperties),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, GetSubEmitterSystem),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, GetSubEmitterType),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, GetSubEmitterProperties),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, SetBirth),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, SetCollision),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, SetDeath),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, GetBirth),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, GetCollision),
                                                MORIX_MODULE_CALL_ENTRY(SubEmittersModule, GetDeath)};
} // namespace

// The last argument must equal the table's length: 2 for the flag plus 15 methods makes 17. Change
// it together with the table.
MORIX_MODULE_CALL_LIST(GetSubEmittersModuleCalls, "SubEmittersModule", kSubEmittersCalls, 17)
} // namespace morix
