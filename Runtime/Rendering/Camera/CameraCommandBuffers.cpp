#include "Runtime/Rendering/Camera/Camera.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Rendering/Camera/CameraCommandBufferHooks.h"

namespace morix
{
namespace
{
bool IsCameraEvent(int32_t event) { return event >= 0 && event < kCameraEventCount; }

const CameraCommandBufferHooks* s_Hooks = nullptr;
} // namespace

void SetCameraCommandBufferHooks(const CameraCommandBufferHooks* hooks) { s_Hooks = hooks; }
const CameraCommandBufferHooks* GetCameraCommandBufferHooks() { return s_Hooks; }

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
    if (s_Hooks == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Camera.AddCommandBuffer: command buffers are not available");
        return;
    }
    s_Hooks->retain(buffer);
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
    for (size_t i = buffers.size(); i-- > 0;)
    {
        if (buffers[i] != buffer)
            continue;
        buffers.erase(buffers.begin() + static_cast<long>(i));
        if (s_Hooks != nullptr)
            s_Hooks->release(buffer);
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
        if (s_Hooks != nullptr)
            s_Hooks->release(buffer);
    m_CommandBuffers[event].buffers.clear();
}

void Camera::RemoveAllCommandBuffers()
{
    if (m_CommandBuffers == nullptr)
        return;
    for (int32_t event = 0; event < kCameraEventCount; ++event)
        RemoveCommandBuffers(event);
}

int32_t Camera::GetCommandBufferCount(int32_t event) const
{
    return IsCameraEvent(event) ? static_cast<int32_t>(m_CommandBuffers[event].buffers.size()) : 0;
}

void Camera::ExecuteCommandBuffers(int32_t event, ShaderPassContext& context)
{
    if (!IsCameraEvent(event) || m_CommandBuffers[event].buffers.empty() || s_Hooks == nullptr)
        return;
    // A buffer's run may change the list (a plug-in or script removing it): each buffer keeps a
    // reference for its run.
    dynamic_array<RenderingCommandBuffer*> running(m_CommandBuffers[event].buffers, kMemTempAlloc);
    for (RenderingCommandBuffer* buffer : running)
        s_Hooks->retain(buffer);
    for (RenderingCommandBuffer* buffer : running)
    {
        s_Hooks->execute(*this, *buffer, context);
        s_Hooks->release(buffer);
    }
}
} // namespace morix
