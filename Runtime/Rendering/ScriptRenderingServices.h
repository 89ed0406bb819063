#pragma once
// What script components need of the cameras: the camera manager's render-object list (the
// behaviours whose script has "OnRenderObject"; the camera code calls each owner's
// MonoBehaviour::CallOnRenderObject when it renders objects) and the image filters of a
// camera (the behaviours on the camera's game object whose script has "OnRenderImage").
// The cameras' own layer declares the record and fills it with the camera manager it builds;
// the scripting layer above only calls it. Without it behaviours join no render-object list and
// find no camera.
//
// Threads: installed on the main thread at start-up; used on the main thread.

#include <cstdint>

#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct BehaviourListNode;

enum ImageFilterKind : int32_t
{
    kImageFilterOpaque = 0,
    kImageFilterDefault = 1,
    kImageFilterAfterScale = 2,
};

// One image filter: the camera calls the callback with its source and destination render
// textures.
using ImageFilterCallback = void (*)(Object* component, Object* source, Object* destination);
struct ImageFilter
{
    Object* component = nullptr;
    ImageFilterCallback callback = nullptr;
    uint8_t transformsToLDR = 0;
    ImageFilterKind kind = kImageFilterDefault;
};

struct ScriptRenderingServices
{
    // Appends the node at the end of the render-object list (unlinking it first).
    void (*addRenderObjectNode)(BehaviourListNode& node) = nullptr;
    // The camera of the game object, or null.
    Object* (*findCamera)(GameObject& gameObject) = nullptr;
    void (*addImageFilter)(Object& camera, const ImageFilter& filter) = nullptr;
    // Removes the filter of the same component and callback.
    void (*removeImageFilter)(Object& camera, const ImageFilter& filter) = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetScriptRenderingServices(const ScriptRenderingServices* services);
const ScriptRenderingServices* GetScriptRenderingServices();
} // namespace morix
