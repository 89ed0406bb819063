// The accessors of the collision and trigger module value types
// (MorixEngine.ParticleSystem/CollisionModule, .../TriggerModule), with each module's own limits
// (ClampSettings, as its stored form applies it). The planes and the colliders are six slots of
// instance IDs: their index is clamped into the slots, never refused, and without a live system
// they throw without a message.
#include <algorithm>

#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

namespace morix
{
namespace
{
// Chosen when `s` is not const: in the row setters, and in the curve getters too, whose macro
// holds `s` as a plain reference. Together with the const overload it lets one row spell the same
// expression for reading and for writing.
CollisionModule& CollisionOf(ParticleSystem& s) { return s.GetModules().collision; }
// The flag and number getters declare `s` const, so overload resolution lands here, and a getter
// expression that tried to change a setting would not compile.
const CollisionModule& CollisionOf(const ParticleSystem& s) { return s.GetModules().collision; }
// No trigger row is a curve, so this overload serves writes only: the row setters and
// TriggerModule_SetCollider.
TriggerModule& TriggerOf(ParticleSystem& s) { return s.GetModules().trigger; }
const TriggerModule& TriggerOf(const ParticleSystem& s) { return s.GetModules().trigger; }

// clang-format off
#define MORIX_COLLISION_MODULE_ROWS(FLAG, NUMBER, CURVE)                                                                                   \
    FLAG(CollisionModule, Enabled, CollisionOf(s).enabled, CollisionOf(s).enabled = value)                                                     \
    NUMBER(CollisionModule, Type, int32_t, CollisionOf(s).type, (CollisionOf(s).type = value, CollisionOf(s).ClampSettings()))                   \
    NUMBER(CollisionModule, Mode, int32_t, CollisionOf(s).collisionMode, (CollisionOf(s).collisionMode = value, CollisionOf(s).ClampSettings())) \
    CURVE(CollisionModule, Dampen, CollisionOf(s).m_Dampen, CollisionOf(s).ClampSettings())                                                    \
    CURVE(CollisionModule, Bounce, CollisionOf(s).m_Bounce, CollisionOf(s).ClampSettings())                                                    \
    CURVE(CollisionModule, LifetimeLoss, CollisionOf(s).m_EnergyLossOnCollision, CollisionOf(s).ClampSettings())                               \
    NUMBER(CollisionModule, MinKillSpeed, float, CollisionOf(s).minKillSpeed, (CollisionOf(s).minKillSpeed = value, CollisionOf(s).ClampSettings())) \
    NUMBER(CollisionModule, MaxKillSpeed, float, CollisionOf(s).maxKillSpeed, (CollisionOf(s).maxKillSpeed = value, CollisionOf(s).ClampSettings())) \
    NUMBER(CollisionModule, CollidesWith, int32_t, static_cast<int32_t>(CollisionOf(s).collidesWith.m_Bits),                                 \
           CollisionOf(s).collidesWith.m_Bits = static_cast<uint32_t>(value))                                                                \
    FLAG(CollisionModule, EnableDynamicColliders, CollisionOf(s).collidesWithDynamic, CollisionOf(s).collidesWithDynamic = value)              \
    FLAG(CollisionModule, EnableInteriorCollisions, CollisionOf(s).interiorCollisions, CollisionOf(s).interiorCollisions = value)              \
    NUMBER(CollisionModule, MaxCollisionShapes, int32_t, CollisionOf(s).maxCollisionShapes,                                                  \
           (CollisionOf(s).maxCollisionShapes = value, CollisionOf(s).ClampSettings()))                                                        \
    NUMBER(CollisionModule, Quality, int32_t, CollisionOf(s).quality, (CollisionOf(s).quality = value, CollisionOf(s).ClampSettings()))          \
    NUMBER(CollisionModule, VoxelSize, float, CollisionOf(s).voxelSize, (CollisionOf(s).voxelSize = value, CollisionOf(s).ClampSettings()))      \
    NUMBER(CollisionModule, RadiusScale, float, CollisionOf(s).radiusScale, (CollisionOf(s).radiusScale = value, CollisionOf(s).ClampSettings())) \
    FLAG(CollisionModule, UsesCollisionMessages, CollisionOf(s).collisionMessages, CollisionOf(s).collisionMessages = value)                   \
    NUMBER(CollisionModule, ColliderForce, float, CollisionOf(s).colliderForce, (CollisionOf(s).colliderForce = value, CollisionOf(s).ClampSettings())) \
    FLAG(CollisionModule, MultiplyColliderForceByCollisionAngle, CollisionOf(s).multiplyColliderForceByCollisionAngle,                        \
         CollisionOf(s).multiplyColliderForceByCollisionAngle = value)                                                                       \
    FLAG(CollisionModule, MultiplyColliderForceByParticleSpeed, CollisionOf(s).multiplyColliderForceByParticleSpeed,                          \
         CollisionOf(s).multiplyColliderForceByParticleSpeed = value)                                                                        \
    FLAG(CollisionModule, MultiplyColliderForceByParticleSize, CollisionOf(s).multiplyColliderForceByParticleSize,                            \
         CollisionOf(s).multiplyColliderForceByParticleSize = value)

// Assignment and clamp sit in one parenthesised comma expression because a bare comma would split
// the macro argument. The raw value is stored first and ClampSettings runs on the module after it;
// by then the row's setter has waited for the update job, so the job does not meet the value in
// between. There is no CURVE parameter, as no trigger setting is a curve.
#define MORIX_TRIGGER_MODULE_ROWS(FLAG, NUMBER)                                                                                            \
    FLAG(TriggerModule, Enabled, TriggerOf(s).enabled, TriggerOf(s).enabled = value)                                                           \
    NUMBER(TriggerModule, Inside, int32_t, TriggerOf(s).inside, (TriggerOf(s).inside = value, TriggerOf(s).ClampSettings()))                     \
    NUMBER(TriggerModule, Outside, int32_t, TriggerOf(s).outside, (TriggerOf(s).outside = value, TriggerOf(s).ClampSettings()))                  \
    NUMBER(TriggerModule, Enter, int32_t, TriggerOf(s).enter, (TriggerOf(s).enter = value, TriggerOf(s).ClampSettings()))                        \
    NUMBER(TriggerModule, Exit, int32_t, TriggerOf(s).exit, (TriggerOf(s).exit = value, TriggerOf(s).ClampSettings()))                           \
    NUMBER(TriggerModule, RadiusScale, float, TriggerOf(s).radiusScale, (TriggerOf(s).radiusScale = value, TriggerOf(s).ClampSettings()))
// clang-format on

MORIX_COLLISION_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER, MORIX_MODULE_CURVE)
MORIX_TRIGGER_MODULE_ROWS(MORIX_MODULE_FLAG, MORIX_MODULE_NUMBER)

// A slot index below the first slot reads the first, past the last reads the last.
int32_t ClampedSlot(int32_t index, int32_t count) { return std::clamp(index, 0, count - 1); }

// The slot is set by instance ID, and CollisionModule_GetPlane looks the object up from that ID
// again at each call.
void CollisionModule_SetPlane(MonoObject* system, int32_t index, MonoObject* transform)
{
    // A null transform gives ID 0, which empties the slot: CollisionModule_GetPlane then answers
    // null for it.
    const InstanceID value = GetInstanceIDOfManagedObject(transform);
    // Throws before the wait and the write, so a system that is not live leaves nothing half done.
    ParticleSystem& s = RequiredListSystem(system);
    // The update job may be running with these planes; it has to finish before a slot changes
    // under it.
    s.SyncJobs(true);
    // With six slots, index 9 becomes 5 and index -1 becomes 0, so a write past the end replaces
    // the last plane instead of failing.
    CollisionOf(s).planes[ClampedSlot(index, CollisionModule::kPlaneCount)].SetInstanceID(value);
    // Needed here, as this setter is written by hand and gets no settingsDirty from the row
    // macros.
    EndModuleWrite(s);
}

// Null has two meanings here: an empty slot, or an ID whose object can no longer be found. The
// lookup may also load the object from the store, so a read is not always just a map access.
MonoObject* CollisionModule_GetPlane(MonoObject* system, int32_t index)
{
    // Unlike the row getters for flags and numbers, which answer 0 without a live system, this one
    // throws.
    const ParticleSystem& s = RequiredListSystem(system);
    return ManagedOfModuleObject(CollisionOf(s).planes[ClampedSlot(index, CollisionModule::kPlaneCount)].GetInstanceID());
}

// Takes no system, so it answers without a live one. ClampedSlot is given the same constant, which
// keeps the reported count and the accepted slots in step.
int32_t CollisionModule_GetMaxPlaneCount() { return CollisionModule::kPlaneCount; }

// The colliders are read by the trigger pass at its next update; settingsDirty stays as it is.
void TriggerModule_SetCollider(MonoObject* system, int32_t index, MonoObject* component)
{
    // As with the planes, a null component becomes ID 0 and clears the slot.
    const InstanceID value = GetInstanceIDOfManagedObject(component);
    ParticleSystem& s = RequiredListSystem(system);
    // Still needed although the dirty flag is left alone: the wait keeps the write apart from a
    // running update job.
    s.SyncJobs(true);
    TriggerOf(s).collisionShapes[ClampedSlot(index, TriggerModule::kColliderSlots)].SetInstanceID(value);
}

// Reads without waiting for the update job, since only the stored ID is taken. An index past the
// end answers the last slot's collider, so a caller that loops until null must stop at
// TriggerModule_GetMaxColliderCount instead.
MonoObject* TriggerModule_GetCollider(MonoObject* system, int32_t index)
{
    const ParticleSystem& s = RequiredListSystem(system);
    return ManagedOfModuleObject(TriggerOf(s).collisionShapes[ClampedSlot(index, TriggerModule::kColliderSlots)].GetInstanceID());
}

int32_t TriggerModule_GetMaxColliderCount() { return TriggerModule::kColliderSlots; }

// The same rows that defined the functions fill the table, so a new row adds both at once. Each
// row's entries end in their own comma, which is why none stands before SetPlane. The casts drop
// the signatures: the compiler cannot notice a caller that expects other parameters.
const ParticleModuleCall kCollisionCalls[] = {
    MORIX_COLLISION_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES, MORIX_MODULE_CURVE_ENTRIES)
        MORIX_MODULE_CALL_ENTRY(CollisionModule, SetPlane),
    MORIX_MODULE_CALL_ENTRY(CollisionModule, GetPlane), MORIX_MODULE_CALL_ENTRY(CollisionModule, GetMaxPlaneCount)};
// Six rows give two entries each, twelve in all, and the three calls written by hand make fifteen.
const ParticleModuleCall kTriggerCalls[] = {
    MORIX_TRIGGER_MODULE_ROWS(MORIX_MODULE_FLAG_ENTRIES, MORIX_MODULE_NUMBER_ENTRIES) MORIX_MODULE_CALL_ENTRY(TriggerModule, SetCollider),
    MORIX_MODULE_CALL_ENTRY(TriggerModule, GetCollider), MORIX_MODULE_CALL_ENTRY(TriggerModule, GetMaxColliderCount)};
} // namespace

// Counts entries, not rows: 7 flags and 10 numbers give 34, 3 curves with their multipliers give
// 12, and the 3 plane calls make 49. A new row must raise the number or the build stops.
MORIX_MODULE_CALL_LIST(GetCollisionModuleCalls, "CollisionModule", kCollisionCalls, 49)
MORIX_MODULE_CALL_LIST(GetTriggerModuleCalls, "TriggerModule", kTriggerCalls, 15)
} // namespace morix
