#pragma once
// The one operation through which a camera's render draws the visible scene. The default is
// the built-in pipeline's callback, which runs the built-in render loop for the camera. Tests
// may install a callback of their own.
//
// Threads: main thread (or the thread that owns the current device).

#include <cstdint>

#include "Runtime/Rendering/Culling/CameraFlags.h"

namespace morix
{
class Camera;
struct CullResults;

class RenderLoopCallback
{
public:
    virtual ~RenderLoopCallback() = default;
    virtual void Render(Camera& camera, CameraRenderFlags renderFlags, CullResults& cullResults) = 0;
};

// Runs the built-in loop with the camera, the render flags and the results.
class BuiltinRenderLoopCallback final : public RenderLoopCallback
{
public:
    void Render(Camera& camera, CameraRenderFlags renderFlags, CullResults& cullResults) override;
};

// The loop every camera render uses; null restores the built-in one. The object must outlive
// its installation.
void SetRenderLoopCallback(RenderLoopCallback* callback);
RenderLoopCallback& GetRenderLoopCallback();
} // namespace morix
