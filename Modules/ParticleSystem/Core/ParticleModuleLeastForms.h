#pragma once
// What the particle core asks of each module before that module is built: the operations the
// update, playback and bounds call, in their least form, and the few settings they read. Each
// plain row of ParticleSystemModules.inc derives from its record here (<type>LeastForm), so
// callers name the module's own operation (modules.velocity.Update(...)) and a built module
// replaces the row with its class, which provides the same operations for real; no caller
// changes. Operations do nothing and queries answer what a module at its defaults answers;
// the settings listed carry their stored names and defaults but are not stored yet (the
// module's stored form stays "enabled" until the module is built).
//
// Per-step operations take the update record, the store, the particle range and the four
// step lengths of a group (ParticleStepLengths); they run in the system's update job.
// Everything else runs on the main thread. A least form keeps no state but its settings.

#include <cstddef>
#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Memory/MemoryLabel.h"
#include "Runtime/Foundation/Utilities/CommonHandles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class ParticleStore;
class ParticleSystem;
class ParticleSystemUpdateData;
class Renderer;
class Transform;
struct CullResults;
struct LightCullJobData;
struct VisibleLightList;
struct EmissionState;
struct ParticleSystemSettings;
struct ParticleSystemState;

// The base of the records that hold nothing.
struct ParticleModuleLeastForm
{
    explicit ParticleModuleLeastForm(MemoryLabel) {}
    void ResetLeastForm() {}
    void CopyLeastForm(const ParticleModuleLeastForm&) {}
};

// The world mode of the collision module.
enum ParticleCollisionType : int32_t
{
    kParticleCollisionPlanes = 0,
    kParticleCollisionWorld = 1,
};
enum ParticleCollisionQuality : int32_t
{
    kParticleCollisionQualityHigh = 0,
    kParticleCollisionQualityMedium = 1,
    kParticleCollisionQualityLow = 2,
};
enum ParticleCollisionDimension : int32_t
{
    kParticleCollision3D = 0,
    kParticleCollision2D = 1,
};

struct TriggerModuleLeastForm : ParticleModuleLeastForm
{
    using ParticleModuleLeastForm::ParticleModuleLeastForm;
    void Update(ParticleSystemUpdateData&, ParticleStore&, size_t, const ParticleStepLengths&) const {}
};

// One sub-emitter of a system: the child system, the kind of event and the inherited values.
enum ParticleSubEmitterType : int32_t
{
    kParticleSubEmitterBirth = 0,
    kParticleSubEmitterCollision = 1,
    kParticleSubEmitterDeath = 2,
};
enum ParticleSubEmitterInherit : int32_t
{
    kParticleInheritColor = 1,
    kParticleInheritSize = 2,
    kParticleInheritRotation = 4,
    kParticleInheritLifetime = 8,
};
struct SubEmitterData
{
    InstanceID emitter = 0;
    int32_t type = kParticleSubEmitterBirth;
    int32_t properties = 0;
};

// The sub-emitters list: which child systems a system spawns into.
struct SubModuleLeastForm
{
    explicit SubModuleLeastForm(MemoryLabel label) : subEmitters(label) {}
    void ResetLeastForm() { subEmitters.clear(); }
    void CopyLeastForm(const SubModuleLeastForm& other) { subEmitters.assign(other.subEmitters.begin(), other.subEmitters.end()); }

    // The number of entries, sizing the outputs of ListEmitters.
    size_t CountEmitters() const { return subEmitters.size(); }
    // The child systems that resolve and whose game objects' own active flags are set, birth
    // entries first, then collision, then death (any other type counts as a death), each kind
    // ordered by the child's instance ID, one entry per system and kind (the first in list
    // order); properties (may be null) gets each entry's inherited values. The outputs hold
    // CountEmitters() entries. Main thread.
    size_t ListEmitters(ParticleSystem** systems, int32_t* properties, int32_t& birthCount, int32_t& collisionCount,
                        int32_t& deathCount) const;
    // Fires the birth sub-emitters of a particle range.
    void BirthPass(ParticleSystemUpdateData&, ParticleStore&, size_t, size_t, const ParticleStepLengths&) const {}
    bool InheritsSize() const;

    dynamic_array<SubEmitterData> subEmitters;
};

} // namespace morix
