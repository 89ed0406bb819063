#include "Runtime/Rendering/CommandBuffer/CommandBufferEventLists.h"

#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCommandBufferHooks.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"

namespace morix
{
namespace
{
void RetainBuffer(RenderingCommandBuffer* buffer) { buffer->AddRef(); }
void ReleaseBuffer(RenderingCommandBuffer* buffer) { buffer->Release(); }

void ExecuteAtCameraEvent(Camera& camera, RenderingCommandBuffer& buffer, ShaderPassContext& context)
{
    CommandBufferExecutionParameters parameters;
    parameters.context = &context;
    parameters.camera = &camera;
    ExecuteCommandBuffer(buffer, parameters);
    buffer.ReleaseTemporaries();
}

constexpr CameraCommandBufferHooks kHooks = {
    .retain = &RetainBuffer,
    .release = &ReleaseBuffer,
    .execute = &ExecuteAtCameraEvent,
};
} // namespace

const CameraCommandBufferHooks& GetCommandBufferEventHooks() { return kHooks; }
} // namespace morix
