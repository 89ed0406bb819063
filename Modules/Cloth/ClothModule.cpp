/*
 * Steps the cloth scene in one job per frame and fills the function table through which other code
 * reaches cloth. ScheduleClothSimulation blends the frame time, collects the renderers and submits
 * the job; FinishClothSimulation later waits on the same fence, uploads the results and empties
 * the list. The renderer list is shared with the job without a lock, so the order collect, submit,
 * wait, upload, clear is what keeps the two threads apart. The interface functions for gravity and
 * inter-collision wait for the job before they touch the scene.
 */
#include "Modules/Cloth/ClothModule.h"

#include <thread>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/Cloth/Cloth.h"
#include "Modules/Cloth/ClothScene.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "PlatformLayers/PhysicsEngine/Cloth/PxCloth.h"

namespace morix
{
namespace
{
// One instance, reached through State() by the frame callbacks, the job and the interface's
// creation and removal.
struct ClothModuleState
{
    // Owned here: null until CreateClothInterface, and null again after DestroyClothInterface has
    // deleted the table.
    ClothModuleInterface* moduleInterface = nullptr;
    // Zero means there is no earlier frame to blend with, so the next frame time is taken as it
    // is.
    float smoothedDeltaTime = 0.0f;
    // Read by the job and by the upload after it; when it is empty, both do nothing.
    dynamic_array<SkinnedMeshRenderer*> skinningList{kMemDynamicArray};
};

// A function-local static is built on the first call, so no other static's construction order
// matters.
ClothModuleState& State()
{
    static ClothModuleState state;
    return state;
}

// A missing slot table or an unset entry counts as enabled; only an explicit false stops the
// cloth.
bool FrameRenderingEnabled()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    return frame == nullptr || frame->IsFrameRenderingEnabled == nullptr || frame->IsFrameRenderingEnabled();
}

// Here the default is the other way round: no device counts as not valid.
bool DeviceIsValid()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr && device->IsValidState();
}

// Without a time manager the answer is 0, which SimulateClothScene takes as a frame without a
// step.
float ModuleDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// The type test comes before the cast because the interface hands over plain components; other
// types give null.
Cloth* AsCloth(Component& component) { return component.IsDerivedFrom(&Cloth::s_TypeRecord) ? static_cast<Cloth*>(&component) : nullptr; }

// Runs on the job's thread. The particles are read back even when no step was taken, for instance
// outside play mode.
void SimulateClothScene(physx::PxScene& scene)
{
    ClothModuleState& state = State();
    // This frame's own time decides whether to step at all, the blended time how far.
    if (IsPlayModeActive() && ModuleDeltaTime() > 0.0f)
    {
        scene.simulate(state.smoothedDeltaTime, nullptr, nullptr, 0, true);
        // Help the job queue while the step runs on the workers.
        while (!scene.checkResults(false))
            if (!ExecuteOneJobFromQueue())
                std::this_thread::yield();
    }
    scene.fetchResults(true);
    const physx::PxActorTypeSelectionFlags cloths{physx::PxActorTypeSelectionFlag::eCLOTH};
    const physx::PxU32 count = scene.getNbActors(cloths);
    constexpr size_t kStackBytes = 1999;
    // With 8-byte pointers this holds (1999 - 7) / 8 = 249 actors. A count of 249 needs 249 * 8 +
    // 7 = 1999 bytes and still fits; 250 goes to the heap array.
    physx::PxActor* onStack[(kStackBytes - 7) / sizeof(physx::PxActor*)];
    dynamic_array<physx::PxActor*> onHeap(kMemTempAlloc);
    physx::PxActor** actors = onStack;
    if (size_t(count) * sizeof(physx::PxActor*) + 7 > kStackBytes)
    {
        onHeap.resize_uninitialized(count);
        actors = onHeap.data();
    }
    const physx::PxU32 got = scene.getActors(cloths, actors, count, 0);
    for (physx::PxU32 i = 0; i < got; ++i)
        if (Cloth* cloth = static_cast<Cloth*>(actors[i]->userData))
            cloth->ReadBackParticles();
}

// The flag goes up before any cloth method runs, so that a WaitForRunningClothJob reached from
// here returns at once instead of waiting for this very job. It must come down on the way out,
// since the worker thread goes on to run other jobs.
void ClothSimulationJob(void* userData)
{
    ClothModuleState& state = State();
    SetInClothJob(true);
    if (!state.skinningList.empty())
    {
        SkinnedMeshRenderer::SkinClothRenderers(state.skinningList);
        physx::PxScene* scene = static_cast<physx::PxScene*>(userData);
        const physx::PxActorTypeSelectionFlags cloths{physx::PxActorTypeSelectionFlag::eCLOTH};
        // A scene without cloths is released rather than stepped; GetOrCreateClothScene builds
        // another when a cloth next needs one.
        if (scene->getNbActors(cloths) == 0)
            ReleaseEmptyClothScene(*scene);
        else
            SimulateClothScene(*scene);
    }
    SetInClothJob(false);
}

// ---- The interface.

void* InterfaceGetClothScene()
{
    WaitForRunningClothJob();
    return GetOrCreateClothScene();
}

void InterfaceSetGravity(const Vector3f& gravity)
{
    WaitForRunningClothJob();
    if (physx::PxScene* scene = GetClothScene())
        scene->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
}

void InterfaceSetSkinnedVertices(Component& component, const void* positions, const void* normals, const void*, int32_t stride,
                                 bool readBack)
{
    Cloth* cloth = AsCloth(component);
    if (cloth == nullptr)
        return;
    cloth->SetSkinnedConstraints(positions, normals, stride);
    if (readBack)
        cloth->ReadBackParticles();
}

bool InterfaceCheckSkinnedMesh(Component& component, Component& renderer)
{
    Cloth* cloth = AsCloth(component);
    if (cloth == nullptr || !renderer.IsDerivedFrom(&SkinnedMeshRenderer::s_TypeRecord))
        return false;
    return cloth->CheckSkinnedMesh(static_cast<SkinnedMeshRenderer&>(renderer));
}

void InterfaceUpdateCollisionSpheres(Component& component)
{
    if (Cloth* cloth = AsCloth(component))
        cloth->UpdateCollisionSpheres();
}

// Called through the table, or directly by CreateClothInterface when physics is already running.
// The frame callbacks are set even if there is no SDK to register with.
void InterfaceRegisterClothModule()
{
    if (physx::PxPhysics* physics = GetPhysicsSDK())
        physx::PxRegisterCloth(*physics);
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
    {
        frame->SetFrameCallback(kPlayerLoopClothScheduleJobs, &ScheduleClothSimulation);
        frame->SetFrameCallback(kPlayerLoopClothCompleteJobs, &FinishClothSimulation);
    }
}

float InterfaceGetInterCollisionDistance()
{
    WaitForRunningClothJob();
    physx::PxScene* scene = GetClothScene();
    return scene != nullptr ? physx::PxSceneGetClothInterCollisionDistance(*scene) : 0.0f;
}

// The value is kept by the scene alone: without a scene it is dropped, and the matching getter
// answers 0.
void InterfaceSetInterCollisionDistance(float distance)
{
    WaitForRunningClothJob();
    if (physx::PxScene* scene = GetClothScene())
        physx::PxSceneSetClothInterCollisionDistance(*scene, distance);
}

float InterfaceGetInterCollisionStiffness()
{
    WaitForRunningClothJob();
    physx::PxScene* scene = GetClothScene();
    return scene != nullptr ? physx::PxSceneGetClothInterCollisionStiffness(*scene) : 0.0f;
}

void InterfaceSetInterCollisionStiffness(float stiffness)
{
    WaitForRunningClothJob();
    if (physx::PxScene* scene = GetClothScene())
        physx::PxSceneSetClothInterCollisionStiffness(*scene, stiffness);
}
} // namespace

// The job's own thread returns at once, as it cannot wait for itself. Elsewhere the fence is
// passed before the list is looked at, because the job may still be reading it. Clearing the list
// makes a second call in the same frame harmless: it finds nothing to upload.
void FinishClothJob()
{
    ClothModuleState& state = State();
    if (IsInClothJob())
        return;
    SyncJobGroup(GetClothJobFence());
    if (state.skinningList.empty())
        return;
    SkinnedMeshRenderer::UploadClothRenderers(state.skinningList);
    state.skinningList.clear();
    state.skinningList.shrink_to_fit();
}

void ScheduleClothSimulation()
{
    if (!FrameRenderingEnabled() || !DeviceIsValid())
        return;
    ClothModuleState& state = State();
    float dt = ModuleDeltaTime();
    // For example, after a blended 0.02 s a frame of 0.01 s gives 0.7 * 0.01 + 0.3 * 0.02 = 0.013
    // s. The blend goes on even while there is no scene, so a new scene starts with a current
    // value.
    if (state.smoothedDeltaTime != 0.0f)
        dt = 0.7f * dt + 0.3f * state.smoothedDeltaTime;
    state.smoothedDeltaTime = dt;
    if (GetClothScene() == nullptr)
        return;
    JobGroupHandle& fence = GetClothJobFence();
    // A job from an earlier frame may still be using the list that is about to be collected anew.
    if (fence.IsSet())
        SyncJobGroup(fence);
    SkinnedMeshRenderer::CollectClothRenderers(state.skinningList);
    // The collection may have rebuilt cloths; the scene they joined is the one to step.
    if (physx::PxScene* scene = GetClothScene())
        fence.SubmitOrRunHere(&ClothSimulationJob, scene, kJobFlagStartAtOnce);
}

void FinishClothSimulation()
{
    if (!FrameRenderingEnabled() || !DeviceIsValid())
        return;
    FinishClothJob();
}

// A second call changes nothing: the table stays the same and the random sequence is not started
// over.
void CreateClothInterface()
{
    ClothModuleState& state = State();
    if (state.moduleInterface != nullptr)
        return;
    GetClothRandom().SetSeed(1);
    state.moduleInterface = MORIX_NEW(ClothModuleInterface, kMemPhysics);
    ClothModuleInterface& table = *state.moduleInterface;
    table.GetClothScene = &InterfaceGetClothScene;
    table.SetGravity = &InterfaceSetGravity;
    table.SetSkinnedVertices = &InterfaceSetSkinnedVertices;
    table.CheckSkinnedMesh = &InterfaceCheckSkinnedMesh;
    table.WaitForClothJob = &FinishClothJob;
    table.UpdateCollisionSpheres = &InterfaceUpdateCollisionSpheres;
    table.RegisterClothModule = &InterfaceRegisterClothModule;
    table.ForgetClothScene = &ForgetClothScene;
    table.ReleaseClothScene = &ReleaseClothScene;
    table.GetInterCollisionDistance = &InterfaceGetInterCollisionDistance;
    table.SetInterCollisionDistance = &InterfaceSetInterCollisionDistance;
    table.GetInterCollisionStiffness = &InterfaceGetInterCollisionStiffness;
    table.SetInterCollisionStiffness = &InterfaceSetInterCollisionStiffness;
    SetClothInterface(state.moduleInterface);
    // The player initialises the modules after the classes: when physics started first, it
    // found no cloth interface to register.
    if (IsPhysicsStarted())
        InterfaceRegisterClothModule();
}

// The job is finished first, while the state it uses is intact. The table is withdrawn before it
// is deleted, so that GetClothInterface does not hand out a dangling pointer.
void DestroyClothInterface()
{
    ClothModuleState& state = State();
    FinishClothJob();
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface();
        frame != nullptr && frame->SetFrameCallback != nullptr && frame->GetFrameCallback != nullptr)
    {
        // A slot is cleared only if it still holds this module's function; a callback set by
        // someone else stays.
        if (frame->GetFrameCallback(kPlayerLoopClothScheduleJobs) == &ScheduleClothSimulation)
            frame->SetFrameCallback(kPlayerLoopClothScheduleJobs, nullptr);
        if (frame->GetFrameCallback(kPlayerLoopClothCompleteJobs) == &FinishClothSimulation)
            frame->SetFrameCallback(kPlayerLoopClothCompleteJobs, nullptr);
    }
    if (GetClothInterface() == state.moduleInterface)
        SetClothInterface(nullptr);
    MORIX_DELETE(state.moduleInterface, kMemPhysics);
    state.moduleInterface = nullptr;
}

void RegisterClothModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &CreateClothInterface, &RegisterClothBindings, &DestroyClothInterface);
}
} // namespace morix
