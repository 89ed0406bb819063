#pragma once
// How animation clips reach a particle system's module settings: the binder of kind 27 for
// the ParticleSystem class (and its descendants). Every animatable setting has a path such as
// "ClampVelocityModule.dampen", keyed by the CRC-32 of the path's bytes; each module lists its
// own in a table (ModuleAnimatedProperty rows, ModuleKernels.h) and reads and writes them by
// index. The binder holds one entry per path over the modules in the accessor order, sorted by
// the hash as a signed 32-bit value; a lookup is a lower-bound search with an equality check.
//
// A bound property's attribute is the path's hash; the binder keeps the target's instance ID
// beside it, so a write to a system destroyed after binding does nothing. A write waits for
// the system's jobs (SyncJobs), applies the module's limits for the setting and leaves the
// system's changed-by-script flag alone; a read waits for nothing (jobs never write settings).
//
// Main thread: registered at the class initialisation once the animation module is up (or at
// the particle module's start when the animation module came later), released at the class
// clean-up. Reads and writes come from the animation module on the main thread; a write from
// another thread is refused with an error rather than racing the system's job.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"

namespace morix
{
class ParticleSystem;
class ParticleSystemModules;
struct ModulePropertyAccessor;

struct AnimatablePropertyEntry
{
    int32_t pathHash;
    const ModulePropertyAccessor* accessor;
    const TypeRecord* valueType;
    int32_t propertyIndex;
};
using AnimatablePropertyList = dynamic_array<AnimatablePropertyEntry>;

// One module's animatable settings: its table and its two by-index operations.
struct ModulePropertyAccessor
{
    const ModuleAnimatedProperty* properties;
    int32_t count;
    float (*get)(const ParticleSystemModules& modules, int32_t index);
    void (*set)(ParticleSystemModules& modules, int32_t index, float value);

    // One entry per row, indices 0, 1, 2, ... in the table's order.
    void AppendProperties(AnimatablePropertyList& list) const;
    // 0 for an index outside the table.
    float GetProperty(const ParticleSystem& system, int32_t index) const;
    // Waits for the system's jobs, then writes through the module (its limits applied); an
    // index outside the table writes nothing.
    void SetProperty(ParticleSystem& system, int32_t index, float value) const;
};

// The number of module accessors: every module but the sub-emitters module.
inline constexpr int kParticlePropertyAccessorCount = 21;

class ParticlePropertyBinding final : public PropertyBinder
{
public:
    // Every built module's entries, sorted.
    ParticlePropertyBinding();

    float GetFloatValue(const BoundProperty& bound) override;
    void SetFloatValue(const BoundProperty& bound, float value) override;
    void SetPPtrValue(const BoundProperty& bound, InstanceID value) override;
    InstanceID GetPPtrValue(const BoundProperty& bound) override;
    // Stores the path's hash; true when an entry has it (the object-reference flag is not
    // looked at: BindValue refuses those bindings).
    bool GenerateBinding(const String& attribute, bool isObjectReference, GenericBinding& binding) override;
    // The bool or float type record of the entry; null for object references and unknown
    // hashes.
    const TypeRecord* BindValue(Object& target, const GenericBinding& binding, BoundProperty& bound) override;
    String SerializedPathToAttribute(Object& target, const String& path) override;
    String BoundPropertyToSerializedPath(const BoundProperty& bound) override;

    // The entry of a hash, null when none has it.
    const AnimatablePropertyEntry* Find(uint32_t pathHash) const;
    const AnimatablePropertyList& GetEntries() const { return m_Entries; }
    static uint32_t HashPath(const char* path);

private:
    AnimatablePropertyList m_Entries;
};

// The module accessors in their fixed order (null for a module that has none yet).
extern const ModulePropertyAccessor* const kParticlePropertyAccessors[kParticlePropertyAccessorCount];

void RegisterParticlePropertyBinding();
void DestroyParticlePropertyBinding();
// Null while not registered.
ParticlePropertyBinding* GetParticlePropertyBinding();
} // namespace morix
