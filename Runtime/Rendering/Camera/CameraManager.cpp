/*
 * Keeps the registry of cameras and drives rendering over it. AddCamera files a camera by whether
 * it has a target texture and by depth; RenderCameraStacks groups a list into stacks, then culls
 * and renders the cameras one after another. Scripts can run in the middle of that, so cameras are
 * held by instance ID and resolved again at use, and list changes are queued while m_Rendering is
 * set and flushed at the end of the pass. Projectors, OnRenderObject behaviours and per-frame
 * camera updates are kept beside it on the same single manager.
 */
#include "Runtime/Rendering/Camera/CameraManager.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Platform/Linux/Displays.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/CameraScriptingHooks.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"
#include "Runtime/Rendering/Camera/RenderStateBackup.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

namespace morix
{
namespace
{
constinit CameraManager* s_CameraManager = nullptr;
// While null, IsCameraDisplayActive asks the window layer.
constinit DisplayActiveQuery s_DisplayActiveQuery = nullptr;

Camera* ResolveCamera(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    // The type check guards the cast: an ID that resolves to some other kind of object gives null,
    // just like one whose object is gone.
    return object != nullptr && object->IsDerivedFrom(Camera::GetStaticTypeRecord()) ? static_cast<Camera*>(object) : nullptr;
}

bool RemoveID(dynamic_array<InstanceID>& list, InstanceID id)
{
    // Removes the first match only. That is enough because AddCamera and RemoveCameraID take an ID
    // out before they put it in, so a list holds it once at most.
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == id)
        {
            list.erase(list.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

void DropCameraScopedRenderers(InstanceID camera)
{
    // Cuts this camera's cached renderers back to zero and leaves those of other cameras alone.
    if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
        cache->Truncate(camera, 0);
}


// Each eye of a stereo camera rendered as a camera render with the eye's matrices.
class StereoEyeRenderCallback final : public CameraRenderCallback
{
public:
    explicit StereoEyeRenderCallback(RenderLoopCallback& renderLoop) : m_RenderLoop(renderLoop) {}
    // The state is filled from the camera on each call, so it picks up the matrices in force for
    // the eye being rendered. The null last argument means that the pass's pre-image-effects step
    // does not run for stereo eyes.
    bool RenderCamera(Camera& camera, CullResults& results, CameraRenderFlags renderFlags) override
    {
        CameraRenderState state;
        camera.FillRenderState(state);
        camera.RenderWithCallback(results, CameraGlobalShaderState(), &state, renderFlags, m_RenderLoop, nullptr);
        return true;
    }

private:
    RenderLoopCallback& m_RenderLoop;
};
} // namespace


CameraManager::CameraManager()
    : m_OnscreenCameras(kMemRenderer), m_OffscreenCameras(kMemRenderer), m_PendingAdditions(kMemRenderer), m_PendingRemovals(kMemRenderer)
    , m_Projectors(kMemRenderer)
{
}

void CameraManager::AddProjector(int32_t renderQueue, Projector& projector)
{
    // upper_bound finds the first entry with a greater queue, which keeps equal queues in the
    // order they were added. With queues 2000, 3000, 3000, a new 3000 goes to the end and a new
    // 2500 to index 1.
    auto after = std::upper_bound(m_Projectors.begin(), m_Projectors.end(), renderQueue,
                                  [](int32_t queue, const ProjectorMapEntry& entry) { return queue < entry.renderQueue; });
    m_Projectors.insert(after, ProjectorMapEntry{renderQueue, &projector});
}

void CameraManager::RemoveProjector(Projector& projector)
{
    // A projector may be registered under several queues, so the whole list is swept and the order
    // of the remaining entries is kept.
    auto end = std::remove_if(m_Projectors.begin(), m_Projectors.end(), [&](const ProjectorMapEntry& entry) { return entry.projector == &projector; });
    m_Projectors.erase(end, m_Projectors.end());
}

CameraManager::~CameraManager()
{
    // The behaviours stay; only their links go.
    m_RenderObjects.UnlinkAll();
}

// Null when no camera is set or when the stored one has since been destroyed.
Camera* CameraManager::GetCurrentCamera() const { return ResolveCamera(m_CurrentCamera); }

void CameraManager::SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0; }

void CameraManager::SetCurrentCameraAndStack(Camera* camera, void* stack)
{
    SetCurrentCamera(camera);
    m_CurrentCameraStack = stack;
}

// Expects a list already in ascending depth that does not contain the ID. The strict comparison
// places a camera behind others of equal depth: with depths -1, 0, 0, 5, a new 0 goes in at index
// 3, before the 5. IDs that no longer resolve are stepped over.
void CameraManager::InsertByDepth(dynamic_array<InstanceID>& list, InstanceID id, float depth)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        const Camera* listed = ResolveCamera(list[i]);
        if (listed != nullptr && listed->GetDepth() > depth)
        {
            list.insert(list.begin() + static_cast<long>(i), id);
            return;
        }
    }
    list.push_back(id);
}

void CameraManager::AddCamera(Camera& camera)
{
    const InstanceID id = camera.GetInstanceID();
    if (m_Rendering != 0)
    {
        // The latest request wins: adding cancels a queued removal, and dropping an earlier
        // addition keeps the ID from being queued twice.
        RemoveID(m_PendingRemovals, id);
        RemoveID(m_PendingAdditions, id);
        m_PendingAdditions.push_back(id);
        return;
    }
    // Taking the ID out of both lists first makes a repeated call a re-filing. A camera whose
    // depth or target texture has changed moves to its new place instead of appearing twice.
    RemoveID(m_PendingAdditions, id);
    RemoveID(m_PendingRemovals, id);
    RemoveID(m_OnscreenCameras, id);
    RemoveID(m_OffscreenCameras, id);
    dynamic_array<InstanceID>& target = camera.GetTargetTextureInstanceID() != 0 ? m_OffscreenCameras : m_OnscreenCameras;
    InsertByDepth(target, id, camera.GetDepth());
}

void CameraManager::RemoveCamera(Camera* camera)
{
    if (camera != nullptr)
        RemoveCameraID(camera->GetInstanceID());
    else if (m_Rendering == 0 && m_CurrentCamera == 0)
        m_CurrentCamera = m_OnscreenCameras.empty() ? 0 : m_OnscreenCameras[0];
}

void CameraManager::RemoveCameraID(InstanceID id)
{
    // Drops an addition still waiting, so a camera enabled and removed within one pass does not
    // come back at the flush.
    RemoveID(m_PendingAdditions, id);
    RemoveID(m_PendingRemovals, id);
    if (m_Rendering != 0)
    {
        m_PendingRemovals.push_back(id);
        return;
    }
    RemoveID(m_OnscreenCameras, id);
    RemoveID(m_OffscreenCameras, id);
    // Runs even if the ID was in neither list. Losing the current camera, or having none, hands
    // the role to the first on-screen camera, or to none when that list is empty.
    if (m_CurrentCamera == id || m_CurrentCamera == 0)
        m_CurrentCamera = m_OnscreenCameras.empty() ? 0 : m_OnscreenCameras[0];
}

// Call only with the rendering flag clear; otherwise RemoveCameraID and AddCamera would just queue
// the same IDs again.
void CameraManager::FlushPendingChanges()
{
    // By ID: a camera destroyed during the pass must leave the lists too.
    dynamic_array<InstanceID> removals(kMemTempAlloc);
    // Swapped into a local because RemoveCameraID edits the pending lists, which must not change
    // under the loop. The additions below are handled the same way.
    removals.swap(m_PendingRemovals);
    for (InstanceID id : removals)
        RemoveCameraID(id);
    dynamic_array<InstanceID> additions(kMemTempAlloc);
    additions.swap(m_PendingAdditions);
    for (InstanceID id : additions)
    {
        // A camera destroyed after it was queued no longer resolves and is dropped here.
        if (Camera* camera = ResolveCamera(id))
            AddCamera(*camera);
    }
}

bool IsCameraDisplayActive(int displayIndex)
{
    // Display 0 counts as active without asking, even when a query is installed.
    if (displayIndex == 0)
        return true;
    if (s_DisplayActiveQuery != nullptr)
        return s_DisplayActiveQuery(displayIndex);
    // The range is tested before the display is asked about. With two displays, index 1 is looked
    // up, while 2 and -1 are inactive.
    return displayIndex >= 1 && displayIndex < DisplayCount() && IsDisplayActive(displayIndex);
}

void SetDisplayActiveQuery(DisplayActiveQuery query) { s_DisplayActiveQuery = query; }

void CameraManager::CollectCamerasForDisplay(const dynamic_array<InstanceID>& list, int displayIndex, dynamic_array<Camera*>& out)
{
    for (InstanceID id : list)
    {
        Camera* camera = ResolveCamera(id);
        if (camera == nullptr)
            continue;
        const int target = camera->GetTargetDisplay();
        // Asking for -1 lifts only the match on the display; cameras of inactive displays are
        // still left out. Results are appended to out in list order, and disabled cameras are not
        // filtered.
        if ((displayIndex == -1 || target == displayIndex) && IsCameraDisplayActive(target))
            out.push_back(camera);
    }
}

void CameraManager::RenderOneCamera(Camera& camera, CameraRenderFlags renderFlags, PreImageEffectsCallback preImageEffects,
                                    RenderLoopCallback& renderLoop)
{
    // Shaders whose programs failed in the last draws take their repaired (or the error)
    // runtime before this camera's cull looks at their passes.
    ProcessDeferredShaderFailures();
    // Changes queued while the scene was iterated, and changed occlusion data, land first.
    if (RenderableScene* scene = GetRenderableScenePtr())
        scene->SyncBeforeRendering();
    // Set before the cull, so code running inside it already sees this camera as the current one.
    SetCurrentCamera(&camera);
    CullResults results;
    if (camera.GetEnabled())
        camera.Cull(results);
    // Scripts run inside the cull may have disabled the camera.
    if (camera.GetEnabled())
    {
        camera.UpdateVelocity();
        camera.RenderWithCallback(results, CameraGlobalShaderState(), nullptr, renderFlags, renderLoop, preImageEffects);
    }
}

void CameraManager::RenderCameraStacks(const dynamic_array<InstanceID>& cameras, const CameraStackPass& pass)
{
    // From here on, additions and removals are queued, so a script that enables or disables a
    // camera cannot alter the list being rendered.
    m_Rendering = 1;
    RenderLoopCallback& renderLoop = pass.renderLoop != nullptr ? *pass.renderLoop : GetBuiltinRenderLoopCallback();
    std::vector<CameraStack> stacks;
    BuildCameraStacks(cameras, stacks);
    for (size_t stackIndex = 0; stackIndex < stacks.size(); ++stackIndex)
    {
        const CameraStack& stack = stacks[stackIndex];
        CameraStackRenderingState state;
        // Points at a local of this loop turn, so it has to be cleared before the turn ends.
        m_CurrentCameraStack = &state;
        state.BeginStack(stack, stackIndex == 0);
        for (InstanceID id : stack.cameraIDs)
        {
            // Resolved at its turn and not up front, because an earlier camera's scripts may have
            // destroyed or disabled this one.
            Camera* camera = ResolveCamera(id);
            // Off screen the stack's current camera moves on before the camera is looked at.
            if (!pass.onscreen)
                state.SetCurrentCamera(camera);
            if (camera == nullptr || !camera->GetEnabled())
                continue;
            if (pass.onscreen)
            {
                // A camera of another or an inactive display is passed over without becoming the
                // stack's current camera.
                if (camera->GetTargetDisplay() != pass.displayIndex || !IsCameraDisplayActive(camera->GetTargetDisplay()))
                    continue;
                state.SetCurrentCamera(camera);
            }
            // Stereo cameras on screen render per eye through an XR device; without one, or on a
            // frame the device does not render, nothing.
            if (pass.onscreen && camera->GetStereoEnabled())
            {
                // This path does not go through RenderOneCamera, which would otherwise set the
                // current camera.
                SetCurrentCamera(camera);
                const VRDeviceModuleInterface* device = GetActiveXRDevice();
                if (device != nullptr && device->RendersThisFrame != nullptr && device->RendersThisFrame())
                {
                    StereoEyeRenderCallback eyes(renderLoop);
                    camera->RenderStereo(kRenderFlagSetRenderTarget, kCullFlagNone, &eyes);
                }
            }
            else
                RenderOneCamera(*camera, kRenderFlagSetRenderTarget, pass.preImageEffects, renderLoop);
            // Uses the ID, not the pointer, since the camera may have been destroyed while it
            // rendered. It is also reached by a stereo camera that the device did not render this
            // frame.
            DropCameraScopedRenderers(id);
            if (pass.onscreen)
                if (RenderableScene* scene = GetRenderableScenePtr())
                    scene->ApplyPendingChanges();
        }
        // EndStack and ReleaseTemporaries run while the manager still points at this state. The
        // pointer is cleared before the last release and before the state goes out of scope, so it
        // is not left dangling.
        state.EndStack();
        state.ReleaseTemporaries();
        m_CurrentCameraStack = nullptr;
        state.ReleaseIntermediateQuiet();
    }
    // Cleared before the flush, which would otherwise queue the changes again.
    m_Rendering = 0;
    FlushPendingChanges();
}

void CameraManager::UpdateCameraAspects()
{
    // Only on-screen cameras are updated; those drawing into a texture are skipped.
    for (InstanceID id : m_OnscreenCameras)
    {
        if (Camera* camera = ResolveCamera(id))
            camera->UpdateAutomaticAspect();
    }
}

bool CameraManager::AnyCameraUsesMotionVectors() const
{
    for (const dynamic_array<InstanceID>* list : {&m_OnscreenCameras, &m_OffscreenCameras})
    {
        for (InstanceID id : *list)
        {
            const Camera* camera = ResolveCamera(id);
            // A disabled camera does not count, even if its depth texture mode asks for motion
            // vectors.
            if (camera != nullptr && camera->GetEnabled() && (camera->GetDepthTextureMode() & kDepthTextureModeMotionVectors) != 0)
                return true;
        }
    }
    return false;
}

// Covers both lists without checking whether a camera is enabled.
void CameraManager::UpdatePreviousViewProjections()
{
    for (const dynamic_array<InstanceID>* list : {&m_OnscreenCameras, &m_OffscreenCameras})
    {
        for (InstanceID id : *list)
        {
            if (Camera* camera = ResolveCamera(id))
                camera->UpdatePreviousViewProjection();
        }
    }
}

void CameraManager::EndFrame()
{
    if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
        cache->ClearAll();
}

void CameraManager::ClearSceneRenderers()
{
    // The renderable scene is emptied here once it exists.
    if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
        cache->ClearAll();
}

void CameraManager::AddRenderObjectNode(BehaviourListNode& node)
{
    // Unlinks the node first, so adding one that is already listed moves it to the back instead of
    // linking it twice.
    node.RemoveFromList();
    m_RenderObjects.PushBack(node);
}

size_t CameraManager::GetRenderObjectCount() const
{
    // Walks the whole list on each call; no count is stored.
    size_t count = 0;
    for (const BehaviourListNode* node = m_RenderObjects.First(); node != m_RenderObjects.End(); node = node->next)
        ++count;
    return count;
}

void CameraManager::InvokeOnRenderObjectCallbacks()
{
    const CameraScriptingHooks* hooks = GetCameraScriptingHooks();
    if (hooks == nullptr || hooks->callOnRenderObject == nullptr || m_RenderObjects.IsEmpty())
        return;
    // Each behaviour goes back to the manager's list before its call, so it may unlink itself
    // or others, and one that joins during the pass waits for the next.
    IntrusiveList<BehaviourListNode> pending;
    // Example: with A and B listed, A's call adds C. C lands behind A in the manager's list while
    // pending holds only B, so C is not called in this pass. The loop ends because each turn takes
    // one node out of pending.
    pending.SpliceToEnd(m_RenderObjects);
    while (!pending.IsEmpty())
    {
        BehaviourListNode* node = pending.First();
        node->RemoveFromList();
        m_RenderObjects.PushBack(*node);
        // The node is not touched after this call, as the script may have unlinked or destroyed
        // it.
        if (node->behaviour != nullptr)
            hooks->callOnRenderObject(*node->behaviour);
    }
}

void CreateCameraManager()
{
    // Repeated calls keep the existing manager.
    if (s_CameraManager == nullptr)
        s_CameraManager = MORIX_NEW(CameraManager, kMemRenderer);
}

void DestroyCameraManager()
{
    CameraManager* manager = s_CameraManager;
    // Cleared before the delete, so a lookup made during destruction finds null and not a
    // half-destroyed manager.
    s_CameraManager = nullptr;
    MORIX_DELETE(manager, kMemRenderer);
}

CameraManager* GetCameraManagerPtr() { return s_CameraManager; }

CameraManager& GetCameraManager()
{
    // Cameras made before the layer's start-up (tests of lower layers) still find one.
    CreateCameraManager();
    return *s_CameraManager;
}

void PrepareSceneForCulling()
{
    // Particle updates still running move their systems' bounds: they finish first.
    if (const ParticleSystemModuleInterface* particles = GetParticleSystemInterface(); particles != nullptr && particles->CompleteAllJobs)
        particles->CompleteAllJobs();
    SyncRendererTransformsBeforeCulling();
    // After the transforms: the volumes' boxes follow their renderers.
    if (LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManagerPtr())
        volumes->Update();
}

// The two halves are independent: a missing manager or transform sync skips only its own step.
void StorePreviousFrameMatrices()
{
    if (CameraManager* manager = GetCameraManagerPtr())
        manager->UpdatePreviousViewProjections();
    // Renderers roll their previous matrices once per frame in which motion vectors render.
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->AdvanceFrame();
}
} // namespace morix
