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

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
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
} // namespace morix
