// The "MorixEngine.Rendering.CommandBuffer" registrar. Buffers reach cameras and lights through
// scripts, so registering the bindings also gives the cameras, the lights and the shadow passes
// the command buffers' records, through which their event lists hold buffers and play them.
//
// Main thread, while the bindings are registered.

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Rendering/Camera/CameraCommandBufferHooks.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Rendering/Lighting/LightCommandBufferHooks.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
void RegisterCommandBufferBindings()
{
    SetCameraCommandBufferHooks(&GetCommandBufferEventHooks());
    SetLightCommandBufferHooks(&GetLightCommandBufferEventHooks());
    SetShadowLightEventFunction(&RunLightCommandBuffers);
}
} // namespace morix
