#pragma once

// What drawing into temporary render textures needs beside a device, for one benchmark: the
// render texture surface map and the temporary texture pool (each made here when none exists and
// destroyed with the scope; the pool's textures are freed either way) and the global shader pass
// context. Declared after the device it draws on, so that the pool's textures go first. Used
// from the benchmark thread only.

#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"

namespace morix::benchmarks
{
class TemporaryTargetsScope
{
public:
    TemporaryTargetsScope()
    {
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Create();
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        CreateGlobalShaderPassContext();
    }
    ~TemporaryTargetsScope()
    {
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->DestroyAll();
        if (m_OwnsPool)
            TempRenderTexturePool::Destroy();
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
    }
    TemporaryTargetsScope(const TemporaryTargetsScope&) = delete;
    TemporaryTargetsScope& operator=(const TemporaryTargetsScope&) = delete;

private:
    bool m_OwnsSurfaceMap = false;
    bool m_OwnsPool = false;
};
} // namespace morix::benchmarks
