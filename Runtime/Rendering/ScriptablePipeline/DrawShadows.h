#pragma once
// What the DrawShadows command of a scriptable render context decides before it draws: the
// settings record managed code hands in, the checks of its cull and light, and the mask of
// splits each shadow caster of a light is drawn into. Consecutive commands for one light form
// a run; command k of a run draws the casters whose mask has bit k mod 32.
//
// Threads: the checks on the main thread; the split masks on the caster job (pure).

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Plane.h"
#include "Runtime/Rendering/ScriptablePipeline/ShadowMatrices.h"

namespace morix
{
class JobBatcher;
class RenderNodeQueue;
struct RenderNode;
struct CullResults;
struct RenderNodeQueueBuildData;
struct ShadowCaster;
struct ShadowCasterPass;
struct ShadowedLightRecord;

// The managed "DrawShadowsSettings" value (192 bytes).
struct DrawShadowsSettings
{
    // From script memory: used only when it is a live scriptable cull.
    CullResults* cullResults = nullptr;
    int32_t lightIndex = 0;
    ShadowSplitData splitData;
};

// The light's caster record when the settings name a live cull, a shadow-casting visible light
// and a light with casters; null with the command's error logged otherwise.
ShadowedLightRecord* CheckDrawShadowsSettings(const DrawShadowsSettings& settings);

// The split bit of command position within its run.
inline uint32_t DrawShadowsSplitMask(int32_t positionInRun) { return 1u << (static_cast<uint32_t>(positionInRun) % 32u); }

// One caster's split mask against the run's splits (split i is bit i mod 32): every split when
// the first has no sphere; else the splits whose sphere the caster, extruded along the light,
// may reach, stopping after a split whose 0.6 inner sphere holds it whole; then each split's
// planes drop the bits of boxes outside them. cameraPlanes are the camera's six shadow-culling
// planes, lightMatrix the light's world matrix (its third column the light's direction).
uint32_t ComputeShadowCasterSplitMask(const AABB& casterBounds, const ShadowSplitData* splits, int32_t splitCount,
                                      const Plane cameraPlanes[6], const Matrix4x4f& lightMatrix);

// The shared preparation of a run of DrawShadows commands for one light: its casters' render
// nodes, their passes and split masks. Made at submit, drawn at each command, released after
// all commands.
struct DrawShadowsJob;

// Null, with the check's error logged, when the run's first settings are refused.
DrawShadowsJob* PrepareDrawShadows(const DrawShadowsSettings* run, int32_t runLength, JobBatcher* batcher);
// First stage: completes the casters' node build.
void StartDrawShadowsNodes(DrawShadowsJob* job);
// Second stage: the caster job (passes and split masks) goes to the batcher (at once without).
void ScheduleDrawShadowsCasters(DrawShadowsJob* job, JobBatcher* batcher);
// Draws the casters whose mask shares a bit with splitMask, with the device's current target
// and matrices; the sort's depth term comes from the device's view-projection.
void ExecuteDrawShadows(DrawShadowsJob* job, uint32_t splitMask);
void ReleaseDrawShadowsJob(DrawShadowsJob* job);

// For benchmarks: a job over render nodes built elsewhere, copied without their references
// (the caller keeps the nodes' materials and draw data alive until the job is released), its
// casters' passes and split masks made at once.
DrawShadowsJob* CreateDrawShadowsJobOverNodes(const RenderNode* nodes, int32_t count, const Plane cameraPlanes[6],
                                              const Matrix4x4f& lightMatrix, const ShadowSplitData* splits, int32_t splitCount);
} // namespace morix
