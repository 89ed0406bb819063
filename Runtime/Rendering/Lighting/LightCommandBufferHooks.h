#pragma once
// What a light's command-buffer lists ask of the command buffers, which sit above the lights:
// taking and dropping a reference, and a snapshot copy for the lists a light leaves behind when
// it makes its shared render data its own. The scripting layer installs the command buffers'
// record (GetLightCommandBufferEventHooks) when it registers the command-buffer bindings;
// without it lights accept no command buffer.
//
// Threads: main thread.

namespace morix
{
class RenderingCommandBuffer;

struct LightCommandBufferHooks
{
    void (*retain)(RenderingCommandBuffer* buffer) = nullptr;
    void (*release)(RenderingCommandBuffer* buffer) = nullptr;
    // A buffer of its own with the same commands and one reference; null when none can be made.
    RenderingCommandBuffer* (*snapshot)(RenderingCommandBuffer* buffer) = nullptr;
};

// Null removes them.
void SetLightCommandBufferHooks(const LightCommandBufferHooks* hooks);
const LightCommandBufferHooks* GetLightCommandBufferHooks();
} // namespace morix
