#pragma once
// The trigger module: every particle is tested against up to six colliders of the 3D or 2D
// physics world (trigger or not), and for each of four situations (inside a collider, outside
// all of them, entering, leaving) the particle is left alone, killed, or reported in the store's
// list of that situation, which scripts read during "OnParticleTrigger". The inside state of the
// previous pass is kept one bit a particle while entering or leaving matters.
//
// Settings are written on the main thread once the system's jobs are waited for. The pass runs
// in the system's update job: the slots are resolved there by a registry lookup only (nothing is
// loaded), while the main thread waits for the job before its frame slot returns.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"

namespace morix
{
class Component;
class ParticleStore;
struct ParticleUpdateRecord;

enum ParticleTriggerAction : int32_t
{
    kParticleTriggerIgnore = 0,
    kParticleTriggerKill = 1,
    kParticleTriggerCallback = 2,
};

class TriggerModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "TriggerModule";
    static constexpr int kColliderSlots = 6;
    static constexpr float kMinimumRadiusScale = 0.0001f;

    explicit TriggerModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const TriggerModule& other);
    // The actions into 0..2, the radius scale at least 0.0001.
    void ClampSettings();

    // The pass over [first, count): the inside and outside lists restart, the enter and exit
    // lists grow; kills write exactly 100 to agePercent.
    void Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, const ParticleStepLengths& steps) const;
    // The first Collider or Collider2D component of each loaded slot's game object, 3D and 2D
    // apart, at most one a slot; the counts of each.
    void ResolveColliders(Component* colliders3D[kColliderSlots], size_t& count3D, Component* colliders2D[kColliderSlots], size_t& count2D) const;
    // Whether the previous pass's inside state is needed.
    bool KeepsInsideState() const { return enter == kParticleTriggerCallback || exit != kParticleTriggerIgnore; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"TriggerModule.enabled", ModulePropertyKind::kBool},
        {"TriggerModule.radiusScale", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    PPtr<Component> collisionShapes[kColliderSlots];
    int32_t inside = kParticleTriggerKill;
    int32_t outside = kParticleTriggerIgnore;
    int32_t enter = kParticleTriggerIgnore;
    int32_t exit = kParticleTriggerIgnore;
    float radiusScale = 1.0f;
};
} // namespace morix
