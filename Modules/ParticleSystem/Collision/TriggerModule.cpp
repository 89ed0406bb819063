/*
 * Sweeps particles, each with a radius, along their last step and turns the physics worlds'
 * answers into kills, list entries and stored inside bits. Update resolves the collider slots,
 * packs the particles four to a group, lets the 3D and 2D queries mark the lanes, then walks the
 * same range again to compare each answer with the particle's previous bit and apply the four
 * actions. The groups live in temporary memory for one call; what carries over to the next pass is
 * the store's inside bits. The remaining methods keep the settings: defaults, copying, limits,
 * storage and animation.
 */
#include "Modules/ParticleSystem/Collision/TriggerModule.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/PhysicsParticleRecords.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/ParticleSystem/Collision/CollisionModule.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"

namespace morix
{
namespace
{
// A kill sets the age percentage and removes nothing from the store, so particle indices already
// listed still match while Update runs.
constexpr float kTriggerKilledAge = 100.0f;

// For example, 7 becomes 2 (callback) and -1 becomes 0 (ignore).
int32_t ClampTriggerAction(int32_t action) { return std::clamp(action, 0, 2); }

struct TriggerPackets
{
    // The groups are raw memory with undefined contents, so Update writes all four lanes of each
    // before a query reads them. The pointer is null when the allocation fails, and the caller has
    // to check it.
    explicit TriggerPackets(size_t count)
        : groups(static_cast<ParticleTriggerGroup*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(ParticleTriggerGroup) * count, 16)))
    {
    }
    ~TriggerPackets()
    {
        if (groups != nullptr)
            MORIX_FREE(kMemTempAlloc, groups);
    }
    // The block has one owner; a copy would free it a second time.
    TriggerPackets(const TriggerPackets&) = delete;
    TriggerPackets& operator=(const TriggerPackets&) = delete;
    ParticleTriggerGroup* groups;
};
} // namespace

TriggerModule::TriggerModule(MemoryLabel) : ParticleSystemModule(false) { Reset(); }

void TriggerModule::Reset()
{
    enabled = false;
    for (PPtr<Component>& slot : collisionShapes)
        slot = PPtr<Component>();
    // By default a particle dies once it is found inside a collider, and the other three
    // situations do nothing.
    inside = kParticleTriggerKill;
    outside = enter = exit = kParticleTriggerIgnore;
    radiusScale = 1.0f;
}

// A setting added to the module must be added here, in Reset and in Transfer too, otherwise the
// target of a copy keeps its old value.
void TriggerModule::CopyFrom(const TriggerModule& other)
{
    enabled = other.enabled;
    for (int i = 0; i < kColliderSlots; ++i)
        collisionShapes[i] = other.collisionShapes[i];
    inside = other.inside;
    outside = other.outside;
    enter = other.enter;
    exit = other.exit;
    radiusScale = other.radiusScale;
}

void TriggerModule::ClampSettings()
{
    inside = ClampTriggerAction(inside);
    outside = ClampTriggerAction(outside);
    enter = ClampTriggerAction(enter);
    exit = ClampTriggerAction(exit);
    // max(v, lo) with the limit first also turns a NaN into the limit.
    radiusScale = std::max(kMinimumRadiusScale, radiusScale);
}

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    // The names pair with the slots by position and are the stored keys, so renaming one loses the
    // saved slot. Raising kColliderSlots without adding names would leave null entries here.
    const char* const names[kColliderSlots] = {"collisionShape0", "collisionShape1", "collisionShape2",
                                               "collisionShape3", "collisionShape4", "collisionShape5"};
    for (int i = 0; i < kColliderSlots; ++i)
        transfer.Transfer(collisionShapes[i], names[i]);
    transfer.Transfer(inside, "inside");
    transfer.Transfer(outside, "outside");
    transfer.Transfer(enter, "enter");
    transfer.Transfer(exit, "exit");
    transfer.Transfer(radiusScale, "radiusScale");
    // Runs after the last field, so values just read are in range before a pass uses them.
    ClampSettings();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(TriggerModule);

float TriggerModule::GetAnimatedProperty(int32_t index) const
{
    // The index is the position in kAnimatedProperties; the cases here and in SetAnimatedProperty
    // must follow the order of that array.
    switch (index)
    {
        case 0: return enabled ? 1.0f : 0.0f;
        case 1: return radiusScale;
        default: return 0.0f;
    }
}

void TriggerModule::SetAnimatedProperty(int32_t index, float value)
{
    switch (index)
    {
        case 0: enabled = AnimatedBoolValue(value); break;
        // Same floor as ClampSettings: an animated 0 or -1 becomes 0.0001.
        case 1: radiusScale = std::max(kMinimumRadiusScale, value); break;
        default: break;
    }
}

void TriggerModule::ResolveColliders(Component* colliders3D[kColliderSlots], size_t& count3D, Component* colliders2D[kColliderSlots],
                                     size_t& count2D) const
{
    // Looked up by name once, at the first call, so the collider classes need not be known here. A
    // type that is not found stays null and its test below is skipped.
    static const TypeRecord* const collider3D = FindTypeByName("Collider");
    static const TypeRecord* const collider2D = FindTypeByName("Collider2D");
    count3D = count2D = 0;
    for (const PPtr<Component>& slot : collisionShapes)
    {
        // Loaded objects only: the pass runs in a job and loads nothing.
        Object* object = slot.IsNull() ? nullptr : FindInInstanceIDMap(slot.GetInstanceID(), true);
        Component* component = object != nullptr && object->IsDerivedFrom(&Component::s_TypeRecord) ? static_cast<Component*>(object) : nullptr;
        GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // The first collider of the game object, whichever component the slot names.
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* candidate = gameObject->GetComponentPtrAtIndex(c);
            if (candidate == nullptr)
                continue;
            if (collider3D != nullptr && candidate->IsDerivedFrom(collider3D))
            {
                // The break after either append limits a slot to one collider, which keeps both
                // counts within kColliderSlots. An object with a Collider2D at component 1 and a
                // Collider at component 2 goes to the 2D list only.
                colliders3D[count3D++] = candidate;
                break;
            }
            if (collider2D != nullptr && candidate->IsDerivedFrom(collider2D))
            {
                colliders2D[count2D++] = candidate;
                break;
            }
        }
    }
}

void TriggerModule::Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, const ParticleStepLengths& steps) const
{
    // Emptied ahead of the early returns, so a pass with nothing to test leaves no indices from an
    // earlier one.
    store.TriggerList(kParticleTriggerInside).resize_uninitialized(0);
    store.TriggerList(kParticleTriggerOutside).resize_uninitialized(0);
    const size_t count = store.GetCount();
    // Also keeps the unsigned count - first below from wrapping.
    if (first >= count)
        return;
    if (inside == kParticleTriggerIgnore && outside == kParticleTriggerIgnore && enter == kParticleTriggerIgnore && exit == kParticleTriggerIgnore)
        return;
    const bool keep = KeepsInsideState();
    store.SetTriggerBits(keep);
    float* ages = store.Floats(kParticleAgePercent);

    Component* colliders3D[kColliderSlots];
    Component* colliders2D[kColliderSlots];
    size_t count3D = 0;
    size_t count2D = 0;
    ResolveColliders(colliders3D, count3D, colliders2D, count2D);
    const PhysicsQueryModuleInterface* physics3D = count3D != 0 ? GetPhysicsQueryInterface() : nullptr;
    const Physics2DModuleInterface* physics2D = count2D != 0 ? GetPhysics2DInterface() : nullptr;
    // A physics module may be absent or leave its function unset. If colliders were found but no
    // query can run, the lanes keep their 0 and the particles count as outside.
    const bool query3D = physics3D != nullptr && physics3D->TestParticlesAgainstColliders != nullptr;
    const bool query2D = physics2D != nullptr && physics2D->ParticleTriggerTest != nullptr;
    if (count3D == 0 && count2D == 0)
    {
        // No collider: only the particles that were inside leave; the outside action waits.
        if (store.hasTriggerBits)
        {
            for (size_t i = 0; i < count; ++i)
            {
                if (!store.GetTriggerInsideBit(i))
                    continue;
                if (exit == kParticleTriggerCallback)
                    store.TriggerList(kParticleTriggerExit).push_back(static_cast<int32_t>(i));
                else if (exit == kParticleTriggerKill)
                    ages[i] = kTriggerKilledAge;
            }
            // Ends the inside state, so the same exit is not handled again on the next pass.
            store.ClearTriggerInsideBits();
        }
        return;
    }

    // Rounds up to whole groups: first 3 and count 10 leave 7 particles, so (7 + 3) / 4 = 2 groups
    // with one spare lane.
    const size_t packetCount = (count - first + 3) / 4;
    TriggerPackets packets(packetCount);
    if (packets.groups == nullptr)
        return;
    // The colliders are tested in world space, so positions simulated in any other space are
    // transformed first.
    const bool toWorld = update.settings->moveWithTransform != kParticleSimulationWorld;
    const Matrix4x4f& localToWorld = update.state->localToWorld;
    const float* position[3] = {store.Floats(kParticlePositionX), store.Floats(kParticlePositionY), store.Floats(kParticlePositionZ)};
    const float* velocity[3] = {store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityY), store.Floats(kParticleVelocityZ)};
    const float* moduleVelocity[3] = {store.Floats(kParticleModuleVelocityX), store.Floats(kParticleModuleVelocityY),
                                      store.Floats(kParticleModuleVelocityZ)};
    for (size_t packet = 0; packet < packetCount; ++packet)
    {
        ParticleTriggerGroup& group = packets.groups[packet];
        for (int lane = 0; lane < 4; ++lane)
        {
            // With first 3 and count 10, the second group covers 7, 8, 9 and 10; index 10 is past
            // the end, so that lane copies particle 7 and carries index 10. The result loop stops
            // at count and does not read it.
            const size_t i = first + packet * 4 + static_cast<size_t>(lane);
            // Spare lanes repeat the first column with the particle count as their index.
            const size_t source = i < count ? i : first + packet * 4;
            // Step lengths go by the particle's own index, not its lane: with first 3, lane 0 uses
            // values[3].
            const float dt = steps.values[source & 3];
            // The particle has already moved, so its start is found by stepping back: at x 10 with
            // velocities 3 and 1 and a step of 0.5, it came from x 8.
            Vector3f to(position[0][source], position[1][source], position[2][source]);
            // The speed modifier does not apply to the trigger's movement.
            Vector3f from(to.x - (velocity[0][source] + moduleVelocity[0][source]) * dt, to.y - (velocity[1][source] + moduleVelocity[1][source]) * dt,
                          to.z - (velocity[2][source] + moduleVelocity[2][source]) * dt);
            // Both ends use the current matrix, so the segment holds the particle's own movement
            // and not that of the system.
            if (toWorld)
            {
                from = localToWorld.MultiplyPoint3(from);
                to = localToWorld.MultiplyPoint3(to);
            }
            ParticleSegmentGroup& segments = group.segments;
            segments.index[lane] = static_cast<int32_t>(i < count ? i : count);
            segments.startX[lane] = from.x;
            segments.startY[lane] = from.y;
            segments.startZ[lane] = from.z;
            segments.endX[lane] = to.x;
            segments.endY[lane] = to.y;
            segments.endZ[lane] = to.z;
            segments.radius[lane] = ParticleCollisionSize(store, source) * 0.5f * radiusScale;
            // Must be cleared because the memory is raw, and because a lane that no query marks
            // has to read as outside.
            group.inside[lane] = 0;
        }
    }
    // Both worlds may answer; their inside bits combine.
    if (query3D)
        physics3D->TestParticlesAgainstColliders(packets.groups, packetCount, colliders3D, count3D);
    if (query2D)
    {
        ParticleTriggerArguments arguments;
        arguments.groups = packets.groups;
        arguments.groupCount = packetCount;
        arguments.colliders = colliders2D;
        arguments.colliderCount = count2D;
        physics2D->ParticleTriggerTest(&arguments);
    }

    const bool keepsState = KeepsInsideState();
    for (size_t i = first; i < count; ++i)
    {
        const size_t k = i - first;
        // Undoes the packing: with first 3, particle 8 has k 5, which is group 1, lane 1. Bit 0
        // alone carries the answer.
        const bool in = (packets.groups[k / 4].inside[k % 4] & 1) != 0;
        // Read before SetTriggerInsideBit below overwrites it, as entering and leaving are the
        // difference between the two.
        const bool was = store.GetTriggerInsideBit(i);
        const int32_t index = static_cast<int32_t>(i);
        if (inside == kParticleTriggerCallback && in)
            store.TriggerList(kParticleTriggerInside).push_back(index);
        if (outside == kParticleTriggerCallback && !in)
            store.TriggerList(kParticleTriggerOutside).push_back(index);
        if (enter == kParticleTriggerCallback && in && !was)
            store.TriggerList(kParticleTriggerEnter).push_back(index);
        if (!in && was)
        {
            if (exit == kParticleTriggerCallback)
                store.TriggerList(kParticleTriggerExit).push_back(index);
            else if (exit == kParticleTriggerKill)
                ages[i] = kTriggerKilledAge;
        }
        if (keepsState)
            store.SetTriggerInsideBit(i, in);
        // A kill on entering applies to any particle inside, whether or not it was inside before,
        // which is why KeepsInsideState asks for no bits in that case. A particle can be listed
        // above and killed here in the same pass.
        if (in && (inside == kParticleTriggerKill || enter == kParticleTriggerKill))
            ages[i] = kTriggerKilledAge;
        if (!in && outside == kParticleTriggerKill)
            ages[i] = kTriggerKilledAge;
    }
}
} // namespace morix
