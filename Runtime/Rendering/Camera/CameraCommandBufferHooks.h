#pragma once
// What a camera's command-buffer lists ask of the command buffers, which sit above the cameras:
// taking and dropping a reference, and one run at an event followed by its release step.
// The scripting layer installs the command buffers' record (GetCommandBufferEventHooks) when it
// registers the command-buffer bindings; without it cameras accept no command buffer.
//
// Threads: main thread.

namespace morix
{
class Camera;
class RenderingCommandBuffer;
class ShaderPassContext;

struct CameraCommandBufferHooks
{
    void (*retain)(RenderingCommandBuffer* buffer) = nullptr;
    void (*release)(RenderingCommandBuffer* buffer) = nullptr;
    void (*execute)(Camera& camera, RenderingCommandBuffer& buffer, ShaderPassContext& context) = nullptr;
};

// Null removes them.
void SetCameraCommandBufferHooks(const CameraCommandBufferHooks* hooks);
const CameraCommandBufferHooks* GetCameraCommandBufferHooks();
} // namespace morix
