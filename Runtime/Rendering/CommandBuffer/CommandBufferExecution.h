#pragma once
// Plays a RenderingCommandBuffer on the calling thread's device. Every run is followed by the
// buffer's release step (RenderingCommandBuffer::ReleaseTemporaries), which the caller makes.
//
// The stream is outside input as far as the interpreter goes: a code above 42, or a payload
// (or tail) that would end past the stream, logs and ends the run.
//
// Threads: main thread (the thread that renders).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"

namespace morix
{
class Camera;
class RenderNodeQueue;
class ShaderPassContext;

enum CommandBufferExecutionFlags : uint32_t
{
    kCommandBufferExecuteDefault = 0,
    // Leave the device and the context as the commands left them.
    kCommandBufferExecuteKeepState = 1,
};

// The graphics queue; every other value names an asynchronous compute queue.
constexpr int32_t kCommandBufferGraphicsQueue = 3;

struct CommandBufferExecutionParameters
{
    ShaderPassContext* context = nullptr;
    // Receives the nodes of the buffer's renderer draws; a queue of the run's own when null.
    RenderNodeQueue* nodeQueue = nullptr;
    CommandBufferExecutionFlags flags = kCommandBufferExecuteDefault;
    // Used instead of the buffer's own temporary list when given.
    dynamic_array<TempRTPair>* temporaries = nullptr;
    int32_t queueType = kCommandBufferGraphicsQueue;
    // The camera whose built-in textures kinds 2 to 4 name; the camera manager's current one
    // when null.
    Camera* camera = nullptr;
    // Replaces built-in kind 2 when set.
    bool hasCameraTarget = false;
    RenderTexture* cameraTarget = nullptr;
};

void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, const CommandBufferExecutionParameters& parameters);

// A script's run outside any camera: the changed renderer transforms brought up to date, then
// the buffer played on the global shader state with a queue of its own, its own temporary list
// and no camera target on the queue type, the device state restored, and its temporaries back
// in the pool. Nothing runs without the global shader state.
void ExecuteCommandBufferNow(RenderingCommandBuffer& buffer, int32_t queueType);
} // namespace morix
