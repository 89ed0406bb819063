/*
 * Lets the animation system read and write particle module settings through hashed property paths.
 * The constructor gathers the properties of the modules in the accessor table into one list sorted
 * by hash; GenerateBinding and BindValue turn a path into a bound value holding the target's
 * instance ID and that hash. Each later read or write unpacks the two, finds the entry, checks
 * that the system still exists and goes through the module's accessor. A single binder serves all
 * systems and lives from RegisterParticlePropertyBinding to DestroyParticlePropertyBinding.
 */
#include "Modules/ParticleSystem/Core/ParticlePropertyBinding.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

namespace morix
{
namespace
{
// Owned here: set on registration, null before it and again after destruction.
ParticlePropertyBinding* s_Binding = nullptr;

// Builds the accessor for one module from a pointer to its member in ParticleSystemModules. The
// module must provide kAnimatedProperties, GetAnimatedProperty and SetAnimatedProperty, or this
// does not compile.
template<auto Member>
constexpr ModulePropertyAccessor MakeModulePropertyAccessor()
{
    using Module = std::remove_reference_t<decltype(std::declval<ParticleSystemModules&>().*Member)>;
    // Member is a template argument, so the lambdas capture nothing and can be stored as plain
    // function pointers. The count follows the array: TriggerModule, with enabled and radiusScale,
    // gives 2.
    return ModulePropertyAccessor{
        Module::kAnimatedProperties, static_cast<int32_t>(std::size(Module::kAnimatedProperties)),
        [](const ParticleSystemModules& modules, int32_t index) { return (modules.*Member).GetAnimatedProperty(index); },
        [](ParticleSystemModules& modules, int32_t index, float value) { (modules.*Member).SetAnimatedProperty(index, value); }};
}

// The accessors are objects with static lifetime because the table below and the binder's entries
// keep their addresses.
constexpr ModulePropertyAccessor kClampVelocityAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::clampVelocity>();
constexpr ModulePropertyAccessor kColorBySpeedAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::colorBySpeed>();
constexpr ModulePropertyAccessor kCollisionAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::collision>();
constexpr ModulePropertyAccessor kColorAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::color>();
constexpr ModulePropertyAccessor kEmissionAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::emission>();
constexpr ModulePropertyAccessor kShapeAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::shape>();
constexpr ModulePropertyAccessor kExternalForcesAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::externalForces>();
constexpr ModulePropertyAccessor kForceAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::force>();
constexpr ModulePropertyAccessor kInheritVelocityAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::inheritVelocity>();
constexpr ModulePropertyAccessor kNoiseAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::noise>();
constexpr ModulePropertyAccessor kRotationBySpeedAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::rotationBySpeed>();
constexpr ModulePropertyAccessor kRotationAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::rotation>();
constexpr ModulePropertyAccessor kSizeBySpeedAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::sizeBySpeed>();
constexpr ModulePropertyAccessor kSizeAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::size>();
constexpr ModulePropertyAccessor kVelocityAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::velocity>();
constexpr ModulePropertyAccessor kTrailAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::trail>();
constexpr ModulePropertyAccessor kCustomDataAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::customData>();
constexpr ModulePropertyAccessor kLightsAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::lights>();
constexpr ModulePropertyAccessor kTriggerAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::trigger>();
constexpr ModulePropertyAccessor kUVAccessor = MakeModulePropertyAccessor<&ParticleSystemModules::uv>();

// The bound value: the target's instance ID above the path's hash.
void* PackBoundValue(InstanceID target, uint32_t pathHash)
{
    // ID 5 with hash 0x1234 packs to 0x0000000500001234. This needs a 64-bit uintptr_t, and the
    // result is a number in pointer form that must not be dereferenced.
    return reinterpret_cast<void*>((static_cast<uintptr_t>(static_cast<uint32_t>(target)) << 32) | pathHash);
}
// The narrowing cast drops the instance ID in the upper half.
uint32_t BoundHash(const BoundProperty& bound) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bound.value)); }
InstanceID BoundInstanceID(const BoundProperty& bound)
{
    return static_cast<InstanceID>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bound.value) >> 32));
}

// The bound system, when it is still the object registered under the bound instance ID.
ParticleSystem* BoundSystem(const BoundProperty& bound)
{
    // Looked up afresh on each access, since the system may have been destroyed after binding.
    // bound.target is compared and not dereferenced, so a stale pointer there just fails the test,
    // as does an ID now held by a different object.
    Object* object = FindInInstanceIDMap(BoundInstanceID(bound), false);
    if (object == nullptr || object != bound.target || !object->IsDerivedFrom(&ParticleSystem::s_TypeRecord))
        return nullptr;
    return static_cast<ParticleSystem*>(object);
}
} // namespace

// Limit velocity, collision, colour by speed, colour, custom data, external forces, emission,
// force, inherit velocity, main, lights, noise, rotation by speed, rotation, shape, size by
// speed, size, trail, trigger, texture sheet, velocity. A module joins when it is built.
const ModulePropertyAccessor* const kParticlePropertyAccessors[kParticlePropertyAccessorCount] = {
    &kClampVelocityAccessor,   // ClampVelocityModule
    &kCollisionAccessor,       // CollisionModule
    &kColorBySpeedAccessor,    // ColorBySpeedModule
    &kColorAccessor,           // ColorModule
    &kCustomDataAccessor,      // CustomDataModule
    &kExternalForcesAccessor,  // ExternalForcesModule
    &kEmissionAccessor,        // EmissionModule
    &kForceAccessor,           // ForceModule
    &kInheritVelocityAccessor, // InheritVelocityModule
    nullptr,                   // InitialModule
    &kLightsAccessor,          // LightsModule
    &kNoiseAccessor,           // NoiseModule
    &kRotationBySpeedAccessor, // RotationBySpeedModule
    &kRotationAccessor,        // RotationModule
    &kShapeAccessor,           // ShapeModule
    &kSizeBySpeedAccessor,     // SizeBySpeedModule
    &kSizeAccessor,            // SizeModule
    &kTrailAccessor,           // TrailModule
    &kTriggerAccessor,         // TriggerModule
    &kUVAccessor,              // UVModule
    &kVelocityAccessor,        // VelocityModule
};

// The entry stores the property's position in the module's array, which later comes back as the
// index given to the module's getter and setter. Reordering that array without their cases would
// animate the wrong setting.
void ModulePropertyAccessor::AppendProperties(AnimatablePropertyList& list) const
{
    for (int32_t index = 0; index < count; ++index)
    {
        const ModuleAnimatedProperty& property = properties[index];
        // Booleans differ in the reported type alone; their values travel as floats like the
        // others.
        const TypeRecord* type = property.kind == ModulePropertyKind::kBool ? &pseudo_types::kBool : &pseudo_types::kFloat;
        list.push_back(AnimatablePropertyEntry{static_cast<int32_t>(ParticlePropertyBinding::HashPath(property.path)), this, type, index});
    }
}

float ModulePropertyAccessor::GetProperty(const ParticleSystem& system, int32_t index) const
{
    // An index outside the array reads as 0 and, in SetProperty, writes nothing.
    if (index < 0 || index >= count)
        return 0.0f;
    return get(system.GetModules(), index);
}

void ModulePropertyAccessor::SetProperty(ParticleSystem& system, int32_t index, float value) const
{
    if (index < 0 || index >= count)
        return;
    // The update job reads these settings, so it has to finish before the value changes underneath
    // it.
    system.SyncJobs(true);
    set(system.GetModules(), index, value);
}

// Hashes the characters without the terminator, which matches the c_str and size used in
// GenerateBinding; the two must agree or no path would be found. The path must not be null.
uint32_t ParticlePropertyBinding::HashPath(const char* path) { return ComputeCrc32(path, std::strlen(path)); }

ParticlePropertyBinding::ParticlePropertyBinding() : m_Entries(kMemParticles)
{
    // The table holds a null for a module without an accessor, and its properties are left out.
    for (const ModulePropertyAccessor* accessor : kParticlePropertyAccessors)
        if (accessor != nullptr)
            accessor->AppendProperties(m_Entries);
    // Sorted once, after all modules have added their entries, because Find searches by halves.
    // The order is that of signed hashes, so 0x80000000 and above come first as negative numbers.
    std::sort(m_Entries.begin(), m_Entries.end(),
              [](const AnimatablePropertyEntry& a, const AnimatablePropertyEntry& b) { return a.pathHash < b.pathHash; });
}

const AnimatablePropertyEntry* ParticlePropertyBinding::Find(uint32_t pathHash) const
{
    // Takes the same signed form as the stored hashes; comparing unsigned would break the search
    // for hashes with the top bit set.
    const int32_t key = static_cast<int32_t>(pathHash);
    const AnimatablePropertyEntry* found = std::lower_bound(
        m_Entries.begin(), m_Entries.end(), key, [](const AnimatablePropertyEntry& entry, int32_t hash) { return entry.pathHash < hash; });
    // lower_bound gives the first entry not below the key, which may be a different hash or the
    // end, so both are ruled out.
    return found != m_Entries.end() && found->pathHash == key ? found : nullptr;
}

float ParticlePropertyBinding::GetFloatValue(const BoundProperty& bound)
{
    const AnimatablePropertyEntry* entry = Find(BoundHash(bound));
    // An unknown hash or a system that is gone reads as 0, which the caller cannot tell from a
    // real 0.
    ParticleSystem* system = entry != nullptr ? BoundSystem(bound) : nullptr;
    return system != nullptr ? entry->accessor->GetProperty(*system, entry->propertyIndex) : 0.0f;
}

void ParticlePropertyBinding::SetFloatValue(const BoundProperty& bound, float value)
{
    // The system's job reads its settings: a write that could not wait for it is refused.
    if (!CurrentThreadIsMainThread())
    {
        MORIX_LOG_ERROR("A particle system property can only be animated from the main thread; the value is not written");
        return;
    }
    // Past the thread check, a hash without an entry or a target that no longer exists drops the
    // value without a message.
    const AnimatablePropertyEntry* entry = Find(BoundHash(bound));
    if (entry == nullptr)
        return;
    if (ParticleSystem* system = BoundSystem(bound))
        entry->accessor->SetProperty(*system, entry->propertyIndex, value);
}

// Animated properties here are booleans and floats, so there is no object reference to write or
// read.
void ParticlePropertyBinding::SetPPtrValue(const BoundProperty&, InstanceID) {}

InstanceID ParticlePropertyBinding::GetPPtrValue(const BoundProperty&) { return 0; }

bool ParticlePropertyBinding::GenerateBinding(const String& attribute, bool, GenericBinding& binding)
{
    // The hash is written even when the path is unknown; the return value tells whether the
    // binding can be used.
    binding.attribute = ComputeCrc32(attribute.c_str(), attribute.size());
    return Find(binding.attribute) != nullptr;
}

const TypeRecord* ParticlePropertyBinding::BindValue(Object& target, const GenericBinding& binding, BoundProperty& bound)
{
    // A curve of object references has no matching property. On either null return, bound is left
    // as it was.
    if (binding.isPPtrCurve != 0)
        return nullptr;
    const AnimatablePropertyEntry* entry = Find(binding.attribute);
    if (entry == nullptr)
        return nullptr;
    // The ID and the hash are stored instead of the entry's address, so each access repeats the
    // search and the check on the target. The target's type is tested then, in BoundSystem, and
    // not here.
    bound.value = PackBoundValue(target.GetInstanceID(), binding.attribute);
    bound.binder = this;
    bound.target = &target;
    return entry->valueType;
}

String ParticlePropertyBinding::SerializedPathToAttribute(Object&, const String&) { return String(); }

String ParticlePropertyBinding::BoundPropertyToSerializedPath(const BoundProperty&) { return String(); }

void RegisterParticlePropertyBinding()
{
    const AnimationModuleInterface* animation = GetAnimationInterface();
    // Without an animation module that can take the binder, none is created and
    // GetParticlePropertyBinding returns null. A repeated call keeps the first binder instead of
    // making a second.
    if (animation == nullptr || animation->RegisterBindingInterface == nullptr || s_Binding != nullptr)
        return;
    s_Binding = MORIX_NEW(ParticlePropertyBinding, kMemParticles);
    animation->RegisterBindingInterface(ParticleSystem::s_TypeRecord, kBoundPropertyParticleSystem, *s_Binding);
}

void DestroyParticlePropertyBinding()
{
    if (s_Binding == nullptr)
        return;
    // The animation module may still hold the binder: it lets go before the binder is freed.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    // If the animation module is already gone there is nobody to tell, and the binder is still
    // freed below.
    if (animation != nullptr && animation->UnregisterBindingInterface != nullptr)
        animation->UnregisterBindingInterface(ParticleSystem::s_TypeRecord, kBoundPropertyParticleSystem, *s_Binding);
    MORIX_DELETE(s_Binding, kMemParticles);
    // Makes a second call do nothing and allows a later registration to create a new binder.
    s_Binding = nullptr;
}

// The caller does not own the result, which must not be used after DestroyParticlePropertyBinding.
ParticlePropertyBinding* GetParticlePropertyBinding() { return s_Binding; }
} // namespace morix
