// The built-in temporary textures of a camera stack: twenty slots by built-in texture type,
// each filled from the temporary pool on the first request of the stack and kept, at the size
// and format of that request, until the stack ends. Type 1 is never a slot: it is whatever
// render texture is active.
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/CameraStack.h"

namespace morix
{
RenderTexture* CameraStackRenderingState::GetTemporaryBuiltin(int32_t type, int32_t width, int32_t height, int32_t depthFormat,
                                                              int32_t colorFormat, TempRenderTextureRequestFlags flags, int32_t readWriteMode, int32_t reserved,
                                                              int32_t samples)
{
    (void)reserved;
    // 1.
    if (type == kBuiltinTemporaryActiveTarget)
        return RenderTexture::GetActive(0);
    if (type < 0 || type >= kBuiltinTemporaryCount)
    {
        MORIX_LOG_ERROR("Built-in temporary render texture type %d is outside 0..%d.", type, kBuiltinTemporaryCount - 1);
        return nullptr;
    }
    // 2.
    if (m_BuiltinTemporaries[type] != nullptr)
        return m_BuiltinTemporaries[type];
    // 3.
    if (UsesDynamicScale())
        flags |= kTempRequestDynamicScale;
    // 4.
    int32_t volumeDepth = 1;
    int32_t requestWidth = width;
    int32_t requestHeight = height;
    if (m_TargetType == kCameraStackTargetStereoIntermediate)
    {
        const CameraStackVRDevice* vr = GetCameraStackVRDevice();
        const RenderTextureDesc eye = vr != nullptr && vr->GetEyeTextureDesc != nullptr ? vr->GetEyeTextureDesc() : RenderTextureDesc();
        if (requestWidth == -1)
            requestWidth = static_cast<int32_t>(std::floor(static_cast<float>(eye.width) * m_Description.viewportRect.width + 0.5f));
        if (requestHeight == -1)
            requestHeight = static_cast<int32_t>(std::floor(static_cast<float>(eye.height) * m_Description.viewportRect.height + 0.5f));
        if (eye.dimension == kTexDim2DArray)
        {
            flags |= kTempRequest2DArray;
            volumeDepth = 2;
        }
    }
    // 5.
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    RenderTexture* texture = pool != nullptr ? pool->GetWithParametersAndDepth(requestWidth, requestHeight, depthFormat, colorFormat,
                                                                               static_cast<TempRenderTextureRequestFlags>(flags),
                                                                               readWriteMode, samples, kRTMemorylessNone, volumeDepth)
                                             : nullptr;
    // 6. The sizes as the caller asked for them.
    if (texture == nullptr)
        MORIX_LOG_WARNING("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)", type,
                          width, height, colorFormat, depthFormat);
    // 7.
    m_BuiltinTemporaries[type] = texture;
    return texture;
}

RenderTexture* CameraStackRenderingState::GetBuiltin(int32_t type) const
{
    if (type == kBuiltinTemporaryActiveTarget)
        return RenderTexture::GetActive(0);
    return type >= 0 && type < kBuiltinTemporaryCount ? m_BuiltinTemporaries[type] : nullptr;
}
} // namespace morix
