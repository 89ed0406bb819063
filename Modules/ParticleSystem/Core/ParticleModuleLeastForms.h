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

struct UVModuleLeastForm : ParticleModuleLeastForm
{
    using ParticleModuleLeastForm::ParticleModuleLeastForm;
    void CheckConsistency() {}
    // Fills the texture-sheet frame of count particles.
    void Update(const ParticleStore&, float*, size_t) const {}
};

struct TriggerModuleLeastForm : ParticleModuleLeastForm
{
    using ParticleModuleLeastForm::ParticleModuleLeastForm;
    void Update(ParticleSystemUpdateData&, ParticleStore&, size_t, const ParticleStepLengths&) const {}
};

struct LightsModuleLeastForm : ParticleModuleLeastForm
{
    using ParticleModuleLeastForm::ParticleModuleLeastForm;
    void ResetRandom(uint32_t) {}
    void AttachToSystem(ParticleSystem&) {}
    void ReleaseLights() {}
    void ReleaseUnusedLights() {}
    void UpdateTemplate() {}
    // Picks which of n new particles from first carry a light.
    void SelectNewParticles(ParticleStore&, size_t, uint64_t) {}
    void UpdateLights(ParticleSystemUpdateData&, ParticleStore&, size_t, const ParticleStepLengths&) const {}
    // Appends the system's pooled lights of the light type to a camera's visible lights (one
    // count per light). Where the camera's light culling runs.
    void AddVisibleLights(LightCullJobData*, CullResults*, VisibleLightList*, int32_t*, int32_t) const {}
    // The light's range times the range curve's scalar (1 without a light prefab).
    float GetRangeFactor() const { return 1.0f; }
    bool SizeAffectsRange() const { return false; }
};

struct CustomDataModuleLeastForm : ParticleModuleLeastForm
{
    using ParticleModuleLeastForm::ParticleModuleLeastForm;
    void Update(ParticleStore&, size_t, size_t) const {}
    // Stream 1 or 2 has a mode other than 0.
    bool UsesStream(int) const { return false; }
};
} // namespace morix
