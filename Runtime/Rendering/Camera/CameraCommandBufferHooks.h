#pragma once
// What a camera's command-buffer lists ask of the command buffers, which sit above the cameras:
// taking and dropping a reference, one run at an event, and the release step of a buffer's run
// (its temporaries back to the pool), which comes once at the end of the camera's render.
// The scripting layer installs the command buffers' record (GetCommandBufferEventHooks) when it
// registers the command-buffer bindings; without it cameras accept no command buffer.
//
// Threads: main thread.

namespace morix
{
class Camera;
class RenderingCommandBuffer;
class ShaderPassContext;
struct CullResults;

struct CameraCommandBufferHooks
{
    void (*retain)(RenderingCommandBuffer* buffer) = nullptr;
    void (*release)(RenderingCommandBuffer* buffer) = nullptr;
    void (*execute)(Camera& camera, RenderingCommandBuffer& buffer, ShaderPassContext& context) = nullptr;
    void (*releaseExecutionState)(RenderingCommandBuffer& buffer) = nullptr;
};

// Null removes them.
void SetCameraCommandBufferHooks(const CameraCommandBufferHooks* hooks);
const CameraCommandBufferHooks* GetCameraCommandBufferHooks();

// The end of a camera's render: the release step of every buffer of the results' visible
// lights, then of the camera's own, so that temporaries taken at one event stay theirs for the
// later events of the same render (results may be null: the camera's alone).
void ReleaseCommandBufferExecutionState(const Camera& camera, const CullResults* results);
} // namespace morix
