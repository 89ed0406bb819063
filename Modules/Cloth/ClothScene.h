#pragma once
// The cloth scene every Cloth simulates in, and the fence of the one cloth job a frame that
// steps it: what the component needs of the module (the job itself is scheduled by the module,
// ClothModule.h). The scene is created (with the physics manager's gravity) when missing.
//
// Threads: main thread, except where noted.

#include "Foundation/Math/Random.h"
#include "Foundation/Threads/Mutex.h"

namespace physx
{
class PxScene;
} // namespace physx

namespace morix
{
struct JobGroupHandle;

// The cloth scene, created when missing; null without the physics SDK.
physx::PxScene* GetOrCreateClothScene();
physx::PxScene* GetClothScene();
void ReleaseClothScene();
// Drops the pointer without releasing the scene (the physics layer released it).
void ForgetClothScene();
// Releases scene, the cloth job's own scene once its last cloth left it (on the job's thread).
void ReleaseEmptyClothScene(physx::PxScene& scene);
// Waits for a scheduled cloth job without uploading anything; nothing on the job's own thread.
void WaitForRunningClothJob();
// The fence of the scheduled cloth job, and whether the calling thread runs that job.
JobGroupHandle& GetClothJobFence();
bool IsInClothJob();
void SetInClothJob(bool inJob);
// Serialises releasing the cloth scene with a Cloth releasing its engine cloth.
Mutex& GetClothModuleMutex();
// The generator of the random accelerations, seeded with 1 at start-up; shared by all cloths.
XorshiftRandom& GetClothRandom();
} // namespace morix
