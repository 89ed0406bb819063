#include "Runtime/Rendering/Camera/RenderLoopCallback.h"

namespace morix
{
namespace
{
BuiltinRenderLoopCallback s_BuiltinRenderLoopCallback;
constinit RenderLoopCallback* s_RenderLoop = nullptr;
constinit BuiltinRenderLoopFunction s_BuiltinLoop = nullptr;
} // namespace

void SetBuiltinRenderLoop(BuiltinRenderLoopFunction loop) { s_BuiltinLoop = loop; }
BuiltinRenderLoopFunction GetBuiltinRenderLoop() { return s_BuiltinLoop; }

void BuiltinRenderLoopCallback::Render(Camera& camera, int32_t renderFlags, CullResults& cullResults)
{
    if (s_BuiltinLoop != nullptr)
        s_BuiltinLoop(camera, renderFlags, cullResults);
}

void SetRenderLoopCallback(RenderLoopCallback* callback) { s_RenderLoop = callback; }
RenderLoopCallback& GetRenderLoopCallback() { return s_RenderLoop != nullptr ? *s_RenderLoop : s_BuiltinRenderLoopCallback; }
} // namespace morix
