#include "Runtime/Rendering/Camera/RenderLoopCallback.h"

#include "Runtime/Rendering/Camera/CameraBuiltinLoop.h"

namespace morix
{
namespace
{
BuiltinRenderLoopCallback s_BuiltinRenderLoopCallback;
constinit RenderLoopCallback* s_RenderLoop = nullptr;
} // namespace

void BuiltinRenderLoopCallback::Render(Camera& camera, CameraRenderFlags renderFlags, CullResults& cullResults)
{
    RenderCameraWithBuiltinLoop(camera, renderFlags, cullResults);
}

void SetRenderLoopCallback(RenderLoopCallback* callback) { s_RenderLoop = callback; }
RenderLoopCallback& GetRenderLoopCallback() { return s_RenderLoop != nullptr ? *s_RenderLoop : s_BuiltinRenderLoopCallback; }
} // namespace morix
