// The "MorixEngine.Rendering.CommandBuffer" registrar. Buffers reach cameras through scripts, so
// registering the bindings also gives the cameras the command buffers' record, through which
// their event lists hold buffers and play them.
//
// Main thread, while the bindings are registered.

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Rendering/Camera/CameraCommandBufferHooks.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferEventLists.h"

namespace morix
{
void RegisterCommandBufferBindings() { SetCameraCommandBufferHooks(&GetCommandBufferEventHooks()); }
} // namespace morix
