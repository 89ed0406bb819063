/*
 * Passes a camera's render straight on to the built-in loop, through a single stateless object
 * that the accessor hands out by reference.
 */
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"

#include "Runtime/Rendering/Camera/CameraBuiltinLoop.h"

namespace morix
{
namespace
{
BuiltinRenderLoopCallback s_BuiltinRenderLoopCallback;
} // namespace

void BuiltinRenderLoopCallback::Render(Camera& camera, CameraRenderFlags renderFlags, CullResults& cullResults)
{
    RenderCameraWithBuiltinLoop(camera, renderFlags, cullResults);
}

RenderLoopCallback& GetBuiltinRenderLoopCallback() { return s_BuiltinRenderLoopCallback; }
} // namespace morix
