#pragma once
// GUILayer (class 92): attached to a camera's game object, makes that camera draw every
// registered GUI element after its scene (ascending local z, so larger z is in front) and
// answers which element lies under a screen position. The one GUI element registry belongs to
// this class: an ordered set of element IDs whose tree nodes come from the "mempoolalloc"
// pool, and the queue of additions and removals, applied in order when a layer draws.
//
// Threads: main thread only; the registry has no lock.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
class Camera;
class GUIElement;
class ShaderPassContext;

class GUILayer : public Behaviour
{
public:
    explicit GUILayer(MemoryLabel label);
    ~GUILayer() override;

    MORIX_DECLARE_TYPE_RECORD();

    // A layer takes effect only through its camera.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    static void RenderGUILayer(uint32_t cullingMask, ShaderPassContext& context, const Rectf& cameraRect);
    // The front-most element under the screen position (pixels), or null.
    GUIElement* HitTest(float screenX, float screenY);

    static void InitializeClass();
    static void CleanupClass();
};

// The registry's queue: an addition (true) or a removal of the element ID.
void QueueGUIElementOperation(bool add, InstanceID element);
// The registered IDs in ascending order, without applying the queue.
void GetRegisteredGUIElements(dynamic_array<InstanceID>& out);
size_t GetPendingGUIElementOperationCount();

void RegisterClass_GUILayer();

// The GUI elements when the camera's game object has an enabled GUILayer: the camera's last
// overlay (Camera/CameraOverlays.h).
void RenderCameraGUILayer(Camera& camera, ShaderPassContext& context);
} // namespace morix
