#pragma once
// CameraManager: the one registry of enabled cameras, in ascending depth (equal depths in the
// order they were enabled), split into the cameras that draw on screen and those that draw
// into a texture; the current camera; and the behaviours whose script has "OnRenderObject".
// Lists hold instance IDs and resolve them on every use, skipping the ones that are gone.
//
// While a pass renders (the rendering flag), additions and removals wait in the pending lists
// and are applied after the pass, removals first, so the lists never change under a pass.
//
// Threads: main thread only. The rendering flag is the only guard.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/Rendering/Camera/Camera.h"

namespace morix
{
class Projector;
class RenderLoopCallback;

// One projector of the registry under its render-queue key.
struct ProjectorMapEntry
{
    int32_t renderQueue = 0;
    Projector* projector = nullptr;
};

class CameraManager
{
public:
    CameraManager();
    ~CameraManager();
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    Camera* GetCurrentCamera() const;
    InstanceID GetCurrentCameraID() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera);
    // The stack being rendered: a CameraStackRenderingState (GetCurrentCameraStackState in
    // CameraStack.h gives it typed).
    void SetCurrentCameraAndStack(Camera* camera, void* stack);
    // Puts back a current camera read earlier by its ID (it may have been destroyed since).
    void RestoreCurrentCameraAndStack(InstanceID camera, void* stack)
    {
        m_CurrentCamera = camera;
        m_CurrentCameraStack = stack;
    }
    void* GetCurrentCameraStack() const { return m_CurrentCameraStack; }

    void AddCamera(Camera& camera);
    // Null removes nothing from the lists but still moves the current camera (see the .cpp).
    void RemoveCamera(Camera* camera);

    // How one list's stacks render: on screen the cameras of one active display, with the
    // caller's pre-image-effects step; off screen every enabled camera. Each camera renders
    // through the given loop, null for the built-in one. The frame's entry (Frame/FrameEntry.h)
    // walks the lists so when no scriptable pipeline takes the cameras.
    struct CameraStackPass
    {
        bool onscreen = true;
        int displayIndex = 0;
        PreImageEffectsCallback preImageEffects = nullptr;
        RenderLoopCallback* renderLoop = nullptr;
    };
    void RenderCameraStacks(const dynamic_array<InstanceID>& cameras, const CameraStackPass& pass);
    // Appends the cameras of the list that draw to the display (every display for -1), when
    // that display is active.
    static void CollectCamerasForDisplay(const dynamic_array<InstanceID>& list, int displayIndex, dynamic_array<Camera*>& out);
    void FlushPendingChanges();
    void UpdateCameraAspects();
    // Once per frame when some camera renders motion vectors.
    bool AnyCameraUsesMotionVectors() const;
    void UpdatePreviousViewProjections();
    // The end of a frame rendered in batch mode: every camera's one-frame draws go.
    void EndFrame();
    void ClearSceneRenderers();

    void AddRenderObjectNode(BehaviourListNode& node);
    void InvokeOnRenderObjectCallbacks();

    const dynamic_array<InstanceID>& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const dynamic_array<InstanceID>& GetOffscreenCameras() const { return m_OffscreenCameras; }
    const dynamic_array<InstanceID>& GetPendingAdditions() const { return m_PendingAdditions; }
    const dynamic_array<InstanceID>& GetPendingRemovals() const { return m_PendingRemovals; }
    bool IsRendering() const { return m_Rendering != 0; }
    size_t GetRenderObjectCount() const;

    // The projectors in ascending render queue; equal queues keep the order they were added in.
    void AddProjector(int32_t renderQueue, Projector& projector);
    // Removes every entry of the projector.
    void RemoveProjector(Projector& projector);
    const dynamic_array<ProjectorMapEntry>& GetProjectors() const { return m_Projectors; }

private:
    void RemoveCameraID(InstanceID id);
    void InsertByDepth(dynamic_array<InstanceID>& list, InstanceID id, float depth);
    void RenderOneCamera(Camera& camera, CameraRenderFlags renderFlags, PreImageEffectsCallback preImageEffects, RenderLoopCallback& renderLoop);

    InstanceID m_CurrentCamera = 0;
    void* m_CurrentCameraStack = nullptr;
    dynamic_array<InstanceID> m_OnscreenCameras;
    dynamic_array<InstanceID> m_OffscreenCameras;
    dynamic_array<InstanceID> m_PendingAdditions;
    dynamic_array<InstanceID> m_PendingRemovals;
    uint8_t m_Rendering = 0;
    IntrusiveList<BehaviourListNode> m_RenderObjects;
    dynamic_array<ProjectorMapEntry> m_Projectors;
};

void CreateCameraManager();
void DestroyCameraManager();
// Null outside the rendering layer's life.
CameraManager* GetCameraManagerPtr();
CameraManager& GetCameraManager();

// The work every culling pass needs done first: the renderer transforms and bounds brought up
// to date (the particle systems' pre-cull, moved lights and light probe proxy volumes join
// here when they exist).
void PrepareSceneForCulling();
// The frame pacing's step while a camera renders motion vectors: every camera copies its view
// and projection into its previous-frame matrices, and the renderers' sync advances its frame
// so that renderers roll theirs.
void StorePreviousFrameMatrices();

// Which displays count as active; the window layer's answer unless a test replaces it (null
// restores it).
using DisplayActiveQuery = bool (*)(int displayIndex);
void SetDisplayActiveQuery(DisplayActiveQuery query);
bool IsCameraDisplayActive(int displayIndex);
} // namespace morix
