/*
 * Holds the single cloth scene together with the fence, mutex and random generator that the cloth
 * code shares. The scene is created on demand and goes away in one of three ways: released from
 * outside the job, forgotten, or released by the job itself when empty. Callers outside the job
 * wait on the fence before they drop the scene, while a per-thread flag lets the job's own calls
 * pass.
 */
#include "Modules/Cloth/ClothScene.h"

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysXCallbacks.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "PlatformLayers/PhysicsEngine/Cloth/PxCloth.h"

namespace morix
{
namespace
{
struct ClothSceneState
{
    physx::PxScene* scene = nullptr;
    // Set while a job has been submitted; WaitForRunningClothJob and the module both synchronise
    // on it.
    JobGroupHandle jobFence;
    Mutex mutex;
    XorshiftRandom random{1};
};

ClothSceneState& SceneState()
{
    static ClothSceneState state;
    return state;
}

// Set on the thread running the cloth job, whose own calls must not wait for it.
thread_local bool t_InClothJob = false;

// The cloth scene holds cloth actors only: every pair is left to the engine's defaults.
physx::PxFilterFlags ClothFilterShader(physx::PxFilterObjectAttributes, physx::PxFilterData, physx::PxFilterObjectAttributes,
                                       physx::PxFilterData, physx::PxPairFlags& flags, const void*, physx::PxU32)
{
    flags = physx::PxPairFlags(physx::PxU16(0x401));
    return physx::PxFilterFlags();
}
} // namespace

Mutex& GetClothModuleMutex() { return SceneState().mutex; }
XorshiftRandom& GetClothRandom() { return SceneState().random; }
physx::PxScene* GetClothScene() { return SceneState().scene; }
JobGroupHandle& GetClothJobFence() { return SceneState().jobFence; }
bool IsInClothJob() { return t_InClothJob; }
void SetInClothJob(bool inJob) { t_InClothJob = inJob; }

// Without the SDK nothing is remembered, so a later call tries again. Without a physics manager
// the new scene keeps the gravity of its descriptor.
physx::PxScene* GetOrCreateClothScene()
{
    ClothSceneState& state = SceneState();
    if (state.scene != nullptr)
        return state.scene;
    physx::PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return nullptr;
    physx::PxSceneDesc desc(physics->getTolerancesScale());
    desc.cpuDispatcher = &GetPhysXCpuDispatcher();
    desc.filterShader = &ClothFilterShader;
    state.scene = physics->createScene(desc);
    if (state.scene != nullptr)
        if (const PhysicsManager* manager = GetPhysicsManager())
        {
            const Vector3f& gravity = manager->GetGravity();
            state.scene->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
        }
    return state.scene;
}

// The wait must come before the lock: the job may take the same mutex in ReleaseEmptyClothScene,
// and waiting for it with the mutex held would never end. The pointer is tested after both, since
// the job may just have released the scene.
void ReleaseClothScene()
{
    WaitForRunningClothJob();
    ClothSceneState& state = SceneState();
    MutexLock lock(state.mutex);
    if (state.scene == nullptr)
        return;
    state.scene->fetchResults(false);
    state.scene->release();
    state.scene = nullptr;
}

// The wait is still needed, as the job works on the scene pointer it was given.
void ForgetClothScene()
{
    WaitForRunningClothJob();
    SceneState().scene = nullptr;
}

// Does not wait, being part of the job. The shared pointer is cleared only if it still names this
// scene.
void ReleaseEmptyClothScene(physx::PxScene& scene)
{
    ClothSceneState& state = SceneState();
    MutexLock lock(state.mutex);
    scene.release();
    if (state.scene == &scene)
        state.scene = nullptr;
}

void WaitForRunningClothJob()
{
    if (t_InClothJob)
        return;
    SyncJobGroup(SceneState().jobFence);
}
} // namespace morix
