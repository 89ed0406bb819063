/*
 * Keeps a camera's command buffers in one list per camera event and runs them when the render
 * reaches that event. Buffers are handled only through an installed record of function pointers;
 * this code calls nothing on them directly. Each list entry owns one reference, taken on add and
 * given back on removal. A run works on a copy of the list, and a separate release step goes over
 * the lists of the visible lights and then the camera's own.
 */
#include "Runtime/Rendering/Camera/Camera.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Rendering/Camera/CameraCommandBufferHooks.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
namespace
{
bool IsCameraEvent(int32_t event) { return event >= 0 && event < kCameraEventCount; }

// Holds a pointer to the record, so the record has to outlive its installation. constinit makes
// the slot usable before any dynamic initialiser has run.
constinit UpCallSlot<const CameraCommandBufferHooks*> s_Slot;
} // namespace

void SetCameraCommandBufferHooks(const CameraCommandBufferHooks* hooks) { s_Slot.Set(hooks); }
const CameraCommandBufferHooks* GetCameraCommandBufferHooks() { return s_Slot.Get(); }

void Camera::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    if (!IsCameraEvent(event))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Camera.AddCommandBuffer: camera event %d is outside 0 to %d", event,
                               kCameraEventCount - 1);
        return;
    }
    if (buffer == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "null CommandBuffer passed to Camera.AddCommandBuffer");
        return;
    }
    const CameraCommandBufferHooks* hooks = s_Slot.Get();
    if (hooks == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Camera.AddCommandBuffer: command buffers are not available");
        return;
    }
    // A buffer added twice gets two entries and two references; nothing here looks for duplicates.
    hooks->retain(buffer);
    m_CommandBuffers[event].buffers.push_back(buffer);
}

void Camera::RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    if (!IsCameraEvent(event))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Camera.RemoveCommandBuffer: camera event %d is outside 0 to %d", event,
                               kCameraEventCount - 1);
        return;
    }
    dynamic_array<RenderingCommandBuffer*>& buffers = m_CommandBuffers[event].buffers;
    // Removes every entry of the buffer, walking backwards so that an erase shifts only entries
    // already visited. With A, B, A and A to remove, index 2 goes, B at 1 stays, index 0 goes, and
    // two references are released.
    for (size_t i = buffers.size(); i-- > 0;)
    {
        if (buffers[i] != buffer)
            continue;
        buffers.erase(buffers.begin() + static_cast<long>(i));
        if (const CameraCommandBufferHooks* hooks = s_Slot.Get())
            hooks->release(buffer);
    }
}

void Camera::RemoveCommandBuffers(int32_t event)
{
    if (!IsCameraEvent(event))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Camera.RemoveCommandBuffers: camera event %d is outside 0 to %d", event,
                               kCameraEventCount - 1);
        return;
    }
    for (RenderingCommandBuffer* buffer : m_CommandBuffers[event].buffers)
        if (const CameraCommandBufferHooks* hooks = s_Slot.Get())
            hooks->release(buffer);
    m_CommandBuffers[event].buffers.clear();
}

void Camera::RemoveAllCommandBuffers()
{
    // Without the lists there is nothing to release, and RemoveCommandBuffers would index a null
    // pointer.
    if (m_CommandBuffers == nullptr)
        return;
    for (int32_t event = 0; event < kCameraEventCount; ++event)
        RemoveCommandBuffers(event);
}

int32_t Camera::GetCommandBufferCount(int32_t event) const
{
    return IsCameraEvent(event) ? static_cast<int32_t>(m_CommandBuffers[event].buffers.size()) : 0;
}

void Camera::RunRenderEvent(int32_t event, ShaderPassContext& context)
{
    // Callbacks come first, so a buffer that one of them adds at this event still runs in the same
    // call.
    InvokeRenderEventCallbacks(event);
    ExecuteCommandBuffers(event, context);
}

int32_t Camera::GetTotalCommandBufferCount() const
{
    int32_t total = 0;
    for (int32_t event = 0; m_CommandBuffers != nullptr && event < kCameraEventCount; ++event)
        total += static_cast<int32_t>(m_CommandBuffers[event].buffers.size());
    return total;
}

const dynamic_array<RenderingCommandBuffer*>* Camera::GetCommandBuffers(int32_t event) const
{
    return IsCameraEvent(event) && m_CommandBuffers != nullptr ? &m_CommandBuffers[event].buffers : nullptr;
}

// The step is called once per entry: a buffer listed at two camera events gets it twice at the end
// of one render.
void ReleaseCommandBufferExecutionState(const Camera& camera, const CullResults* results)
{
    const CameraCommandBufferHooks* hooks = s_Slot.Get();
    if (hooks == nullptr || hooks->releaseExecutionState == nullptr)
        return;
    if (results != nullptr)
        for (const VisibleLight& light : results->visibleLights.entries)
            for (int32_t event = 0; light.lightData != nullptr && event < kLightEventCount; ++event)
                for (RenderingCommandBuffer* buffer : light.lightData->commandBuffers[event])
                    hooks->releaseExecutionState(*buffer);
    for (int32_t event = 0; event < kCameraEventCount; ++event)
        if (const dynamic_array<RenderingCommandBuffer*>* buffers = camera.GetCommandBuffers(event))
            for (RenderingCommandBuffer* buffer : *buffers)
                hooks->releaseExecutionState(*buffer);
}

void Camera::ExecuteCommandBuffers(int32_t event, ShaderPassContext& context)
{
    const CameraCommandBufferHooks* hooks = s_Slot.Get();
    if (!IsCameraEvent(event) || m_CommandBuffers[event].buffers.empty() || hooks == nullptr)
        return;
    // A buffer's run may change the list (a plug-in or script removing it): each buffer keeps a
    // reference for its run.
    dynamic_array<RenderingCommandBuffer*> running(m_CommandBuffers[event].buffers, kMemTempAlloc);
    // All references are taken before the first run. With A and B listed, A's run may remove B; B
    // still runs from the copy, and the release after it may drop the last reference.
    for (RenderingCommandBuffer* buffer : running)
        hooks->retain(buffer);
    for (RenderingCommandBuffer* buffer : running)
    {
        hooks->execute(*this, *buffer, context);
        hooks->release(buffer);
    }
}
} // namespace morix
