#pragma once
// The one PhysX scene: its set-up from settings, its tear-down and its rebuild after scenes
// unload (when the unload left it without actors). The broad-phase type, world bounds and
// subdivisions, contact-pairs mode, adaptive force and contact generation read from the
// project therefore take effect at the first such rebuild, not at start-up.
//
// Main thread.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Modules/Physics/Records/PhysicsTransformSystems.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace morix
{
struct PhysicsSceneSettings
{
    bool adaptiveForce = false;
    bool pcm = true;
    int32_t broadphaseType = 0;
    int32_t contactPairsMode = 0;
    AABB worldBounds;
    int32_t subdivisions = 1;

    // Start-up's: no adaptive force, PCM, sweep and prune, default pairs, an empty box, 1 cell.
    static PhysicsSceneSettings StartUp() { return PhysicsSceneSettings(); }
};

// The scene description the set-up hands to the SDK.
physx::PxSceneDesc MakePhysicsSceneDesc(const physx::PxTolerancesScale& scale, const PhysicsSceneSettings& settings);

// Creates the scene (and, with the multi-box broad phase, its region grid), gives it the
// default gravity, creates or resets the SDK's first material to friction 1, 1 and restitution
// 0.01, and registers the physics transform systems.
void SetUpPhysicsScene(const PhysicsSceneSettings& settings);
// Unregisters the transform systems and releases the scene.
void TearDownPhysicsScene();
// The engine's hook after the objects of unloaded scenes are destroyed.
void ResetPhysicsSceneAfterUnload();

// n x n boxes over X and Z, each spanning the bounds' full height: box (i, j) covers X from
// min.x + i * size.x / n and Z from min.z + j * size.z / n. None for n < 1.
void ComputeBroadPhaseRegionGrid(const AABB& bounds, int32_t subdivisions, physx::PxBounds3* out);
void AddBroadPhaseRegionGrid(physx::PxScene& scene, const AABB& bounds, int32_t subdivisions, bool populate);

// The pair filter: pairs on layers the layer matrix keeps apart make no pair; trigger pairs
// report found and lost; other pairs are solved.
physx::PxFilterFlags PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData filterData0,
                                         physx::PxFilterObjectAttributes attributes1, physx::PxFilterData filterData1,
                                         physx::PxPairFlags& pairFlags, const void* constantBlock, physx::PxU32 constantBlockSize);
} // namespace morix
