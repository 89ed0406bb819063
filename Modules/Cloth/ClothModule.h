#pragma once
// The "Cloth" module: Cloth (class 183), the cloth scene every Cloth simulates in, and the cloth
// interface the 3D physics module and the skinned renderers reach it through.
//
// Each rendered frame: frame slot 77 (ScheduleClothSimulation) collects the skinned renderers
// that carry a cloth and schedules one job, which skins them, turns the skinned vertices into
// constraints, steps the cloth scene and reads the particles back into the renderers' CPU
// vertex arrays; slot 94 (FinishClothSimulation) waits for the job and lets the renderers upload.
// Nothing of this runs while frame rendering is off or the graphics device is not valid.
//
// RegisterClothModule (from the player's module list) adds three callbacks: the interface at
// engine initialisation, the 58 internal calls of Cloth with the bindings, the interface's
// removal at clean-up. The physics start-up registers cloth with the SDK and takes the frame
// slots through the interface.
//
// Threads: main thread, except where noted.

#include <cstddef>

#include "Foundation/Math/Random.h"
#include "Foundation/Threads/Mutex.h"

namespace physx
{
class PxScene;
} // namespace physx

namespace morix
{
void RegisterClothModule();
void CreateClothInterface();
void DestroyClothInterface();
// The Cloth internal calls; the names in registration order.
void RegisterClothBindings();
const char* const* GetClothBindingNames(size_t& count);

// The cloth scene, created (with the physics manager's gravity) when missing; null without
// the physics SDK.
physx::PxScene* GetOrCreateClothScene();
physx::PxScene* GetClothScene();
void ReleaseClothScene();
// Waits for a scheduled cloth job without uploading anything; nothing on the job's own thread.
void WaitForRunningClothJob();
// Waits for the job, then lets the renderers upload and empties the list.
void FinishClothJob();
void ScheduleClothSimulation();
void FinishClothSimulation();
// Serialises releasing the cloth scene with a Cloth releasing its engine cloth.
Mutex& GetClothModuleMutex();
// The generator of the random accelerations, seeded with 1 at start-up; shared by all cloths.
XorshiftRandom& GetClothRandom();
} // namespace morix
