#pragma once
// The command buffers' records for cameras and lights and the shadow passes' light-event
// function installed while the scope lives, as the scripting layer installs them; what was
// installed before is put back (the shadow passes' function: none).
//
// Threads: main thread.

#include "Runtime/Rendering/Camera/CameraCommandBufferHooks.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Rendering/Lighting/LightCommandBufferHooks.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix::test
{
class ScopedCommandBufferEventHooks
{
public:
    ScopedCommandBufferEventHooks() : m_Camera(GetCameraCommandBufferHooks()), m_Light(GetLightCommandBufferHooks()) { Install(); }
    ~ScopedCommandBufferEventHooks() { Remove(); }
    ScopedCommandBufferEventHooks(const ScopedCommandBufferEventHooks&) = delete;
    ScopedCommandBufferEventHooks& operator=(const ScopedCommandBufferEventHooks&) = delete;

    static void Install()
    {
        SetCameraCommandBufferHooks(&GetCommandBufferEventHooks());
        SetLightCommandBufferHooks(&GetLightCommandBufferEventHooks());
        SetShadowLightEventFunction(&RunLightCommandBuffers);
    }
    void Remove()
    {
        SetCameraCommandBufferHooks(m_Camera);
        SetLightCommandBufferHooks(m_Light);
        SetShadowLightEventFunction(nullptr);
    }

private:
    const CameraCommandBufferHooks* m_Camera;
    const LightCommandBufferHooks* m_Light;
};
} // namespace morix::test
