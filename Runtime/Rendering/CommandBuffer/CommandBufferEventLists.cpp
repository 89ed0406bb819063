/*
 * Supplies the callbacks through which cameras and lights hold, copy and run command buffers, and
 * runs a light's buffers for a shadow pass. Camera and light runs both go through RunAtEvent,
 * which leaves temporaries alive; a separate callback releases them later, so a later buffer can
 * still use them.
 */
#include "Runtime/Rendering/CommandBuffer/CommandBufferEventLists.h"

#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCommandBufferHooks.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Lighting/LightCommandBufferHooks.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
namespace
{
void RetainBuffer(RenderingCommandBuffer* buffer) { buffer->AddRef(); }
void ReleaseBuffer(RenderingCommandBuffer* buffer) { buffer->Release(); }
RenderingCommandBuffer* SnapshotBuffer(RenderingCommandBuffer* buffer) { return buffer->Copy(); }

// The release step waits for the end of the camera's render (ReleaseCommandBufferExecutionState).
void RunAtEvent(RenderingCommandBuffer& buffer, ShaderPassContext& context, Camera* camera)
{
    CommandBufferExecutionParameters parameters;
    parameters.context = &context;
    parameters.camera = camera;
    ExecuteCommandBuffer(buffer, parameters);
}

void ReleaseBufferExecutionState(RenderingCommandBuffer& buffer) { buffer.ReleaseTemporaries(); }

void ExecuteAtCameraEvent(Camera& camera, RenderingCommandBuffer& buffer, ShaderPassContext& context)
{
    RunAtEvent(buffer, context, &camera);
}

constexpr CameraCommandBufferHooks kHooks = {
    .retain = &RetainBuffer,
    .release = &ReleaseBuffer,
    .execute = &ExecuteAtCameraEvent,
    .releaseExecutionState = &ReleaseBufferExecutionState,
};

constexpr LightCommandBufferHooks kLightHooks = {
    .retain = &RetainBuffer,
    .release = &ReleaseBuffer,
    .snapshot = &SnapshotBuffer,
};
} // namespace

const CameraCommandBufferHooks& GetCommandBufferEventHooks() { return kHooks; }

const LightCommandBufferHooks& GetLightCommandBufferEventHooks() { return kLightHooks; }

void RunLightCommandBuffers(const LightRenderData& light, int32_t event, int32_t passMask, ShaderPassContext& context)
{
    // The range test comes first, as the event indexes the light's arrays.
    if (event < 0 || event >= kLightEventCount || light.commandBuffers[event].empty())
        return;
    // A run may change the lists (a plug-in or script removing the buffer): each buffer keeps a
    // reference for its run.
    dynamic_array<RenderingCommandBuffer*> running(kMemTempAlloc);
    // Masks and buffers are parallel lists, so index i must name the same entry in both. A mask of
    // 6 runs for pass mask 2 (6 & 2 = 2) but not for 1.
    for (size_t i = 0; i < light.commandBuffers[event].size(); ++i)
        if ((light.commandBufferMasks[event][i] & passMask) != 0)
            running.push_back(light.commandBuffers[event][i]);
    // All references are taken before the first run, because that run could already drop a buffer
    // further down the list.
    for (RenderingCommandBuffer* buffer : running)
        buffer->AddRef();
    for (RenderingCommandBuffer* buffer : running)
    {
        RunAtEvent(*buffer, context, nullptr);
        // This may be the last reference, so the buffer must not be touched after it.
        buffer->Release();
    }
}
} // namespace morix
