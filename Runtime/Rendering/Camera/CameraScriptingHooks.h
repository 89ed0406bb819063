#pragma once
// What the cameras ask of the scripting layer, which installs the record when it starts and
// removes it when it stops (see Foundation/Callbacks/UpCallSlot.h): a behaviour's
// "OnRenderObject", the managed camera delegates, and a game object's script behaviours
// registering their image filters again. A missing record or member skips the step.
//
// Threads: installed on the main thread; called on the main thread.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Camera;

enum CameraDelegateKind : int32_t
{
    kCameraDelegatePreCull = 0,
    kCameraDelegatePreRender = 1,
    kCameraDelegatePostRender = 2,
};

struct CameraScriptingHooks
{
    void (*callOnRenderObject)(Behaviour& behaviour) = nullptr;
    void (*invokeCameraDelegate)(CameraDelegateKind kind, Camera& camera) = nullptr;
    void (*registerImageFiltersWithCameras)(GameObject& gameObject) = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetCameraScriptingHooks(const CameraScriptingHooks* hooks);
const CameraScriptingHooks* GetCameraScriptingHooks();
} // namespace morix
