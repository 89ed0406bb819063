#pragma once
// The one operation through which a camera's render draws the visible scene. Every render the
// engine asks for runs the built-in pipeline's callback, which runs the built-in render loop for
// the camera; a test or benchmark that looks at the walk around the loop alone hands a callback
// of its own to the render it starts (Camera::RenderWithCallback, the frame's entry).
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

RenderLoopCallback& GetBuiltinRenderLoopCallback();
} // namespace morix
