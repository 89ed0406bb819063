#pragma once
// The one operation through which a camera's render draws the visible scene. The default is
// the built-in pipeline's callback, which runs the built-in render loop for the camera; the
// render loops install that loop (BuiltinRenderLoopFunction) at start-up, and until a loop is
// installed a camera's render draws nothing. Tests may install a callback of their own.
//
// Threads: main thread (or the thread that owns the current device).

#include <cstdint>

namespace morix
{
class Camera;
struct CullResults;

class RenderLoopCallback
{
public:
    virtual ~RenderLoopCallback() = default;
    virtual void Render(Camera& camera, int32_t renderFlags, CullResults& cullResults) = 0;
};

// The built-in pipeline's loop for one culled camera.
using BuiltinRenderLoopFunction = void (*)(Camera& camera, int32_t renderFlags, CullResults& cullResults);
// Null removes the loop.
void SetBuiltinRenderLoop(BuiltinRenderLoopFunction loop);
BuiltinRenderLoopFunction GetBuiltinRenderLoop();

// Runs the installed built-in loop with the camera, the render flags and the results.
class BuiltinRenderLoopCallback final : public RenderLoopCallback
{
public:
    void Render(Camera& camera, int32_t renderFlags, CullResults& cullResults) override;
};

// The loop every camera render uses; null restores the built-in one. The object must outlive
// its installation.
void SetRenderLoopCallback(RenderLoopCallback* callback);
RenderLoopCallback& GetRenderLoopCallback();
} // namespace morix
