#pragma once
// What a camera's command-buffer lists ask of the command buffers, which sit above the cameras:
// taking and dropping a reference, and one run at an event followed by its release step.
// Installed by the command buffers' start-up (InstallCommandBufferEvents) and removed by their
// clean-up; without them cameras accept no command buffer.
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
