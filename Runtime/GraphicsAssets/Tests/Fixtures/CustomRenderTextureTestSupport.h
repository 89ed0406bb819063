#pragma once
// What the custom-render-texture tests share: the render-texture device that also logs clears,
// texture copies, procedural draws (with the zone arrays the drawn material held at the draw)
// and depth states; and a fixture that makes custom render textures and materials over test
// shaders, with a manager of the test's own in the global slot.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MaterialTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/RenderTextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"

namespace morix::test
{
// One procedural draw and what the material being watched held for it.
struct ZoneDraw
{
    int vertexCount = 0;
    // The length of the material's centre array, and its first entries (one per zone copy).
    int32_t centerCapacity = 0;
    std::vector<Vector4f> centers;
    std::vector<int32_t> primitiveIds;
};

class CustomRenderTextureDevice : public SurfaceWatchDevice
{
public:
    void Clear(GfxClearFlags flags, const ColorRGBA& color, float depth, uint32_t stencil) override
    {
        char text[128];
        std::snprintf(text, sizeof(text), "clear %d (%g,%g,%g,%g) %g %u", int(flags), double(color.r), double(color.g), double(color.b),
                      double(color.a), double(depth), stencil);
        log.push_back(text);
    }
    void CopyTexture(TextureID source, TextureID destination) override
    {
        log.push_back("copy " + std::to_string(source) + " -> " + std::to_string(destination));
    }
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override
    {
        log.push_back("draw " + std::to_string(int(topology)) + " " + std::to_string(vertexCount) + " " + std::to_string(instanceCount));
        ZoneDraw& draw = draws.emplace_back();
        draw.vertexCount = vertexCount;
        if (watched != nullptr)
        {
            const ShaderPropertyStore& store = watched->GetBuiltProperties();
            const int32_t centers = store.FindEntry(PropertyId("CustomRenderTextureCenters"), kShaderPropertyVector);
            const int32_t ids = store.FindEntry(PropertyId("CustomRenderTexturePrimitiveIDs"), kShaderPropertyFloat);
            const int32_t zones = vertexCount / 6;
            if (centers >= 0)
            {
                draw.centerCapacity = store.GetArrayCountAt(centers);
                const Vector4f* values = static_cast<const Vector4f*>(store.GetValuePointerAt(centers));
                draw.centers.assign(values, values + std::min(zones, draw.centerCapacity));
            }
            if (ids >= 0 && store.GetArrayCountAt(ids) >= zones)
            {
                const float* values = static_cast<const float*>(store.GetValuePointerAt(ids));
                draw.primitiveIds.resize(static_cast<size_t>(zones));
                std::memcpy(draw.primitiveIds.data(), values, sizeof(int32_t) * static_cast<size_t>(zones));
            }
        }
    }
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        log.push_back("create depth state write " + std::to_string(state.depthWrite) + " func " + std::to_string(state.depthFunction));
        return SurfaceWatchDevice::CreateDepthState(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        log.push_back("depth state");
        SurfaceWatchDevice::SetDepthState(state);
    }

    int Count(const std::string& prefix) const { return static_cast<int>(Lines(prefix).size()); }

    Material* watched = nullptr;
    std::vector<ZoneDraw> draws;
};

class CustomRenderTextureTest : public RenderTextureTestOn<CustomRenderTextureDevice>
{
protected:
    void SetUp() override
    {
        RenderTextureTestOn<CustomRenderTextureDevice>::SetUp();
        // A manager of this test's own, so that no other test's textures are in its lists.
        CustomRenderTextureManager::CleanupClass();
        CustomRenderTextureManager::InitializeClass();
        if (GetGlobalShaderPassContext() == nullptr)
        {
            CreateGlobalShaderPassContext();
            m_MadeContext = true;
        }
    }
    void TearDown() override
    {
        while (!m_Custom.empty())
            DeleteCustom(m_Custom.back());
        m_Materials.clear();
        m_Shaders.clear();
        if (m_MadeContext)
            DestroyGlobalShaderPassContext();
        CustomRenderTextureManager::CleanupClass();
        CustomRenderTextureManager::InitializeClass();
        RenderTextureTestOn<CustomRenderTextureDevice>::TearDown();
    }

    static CustomRenderTextureManager& Manager() { return *CustomRenderTextureManager::Get(); }

    // Made, sized and (when asked) awoken, which registers it.
    CustomRenderTexture* MakeCustom(int32_t width = 64, int32_t height = 64, bool awake = true)
    {
        CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(ProduceObject(
            CustomRenderTexture::GetStaticTypeRecord(), CustomRenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        EXPECT_NE(texture, nullptr);
        if (texture == nullptr)
            return nullptr;
        m_Custom.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        if (awake)
            texture->AwakeFromLoad(kAwakeModeClone);
        return texture;
    }
    void DeleteCustom(CustomRenderTexture* texture)
    {
        std::erase(m_Custom, texture);
        // The second buffer is a hidden object the texture leaves behind.
        RenderTexture* second = texture->GetSecondBuffer();
        Object::Delete(texture);
        Object::Delete(second);
    }
    Material* MakeUpdateMaterial(int passCount = 2)
    {
        MaterialTestShaderOptions options;
        options.passCount = passCount;
        m_Shaders.push_back(MakeMaterialTestShader(options));
        m_Materials.push_back(MakeMaterial(m_Shaders.back().get()));
        return m_Materials.back().get();
    }
    // Runs the manager's frame with a frame number of its own.
    void Frame(float deltaTime = 1.0f / 60.0f) { Manager().FrameUpdateAt(++m_Frame, deltaTime, false); }

    std::vector<CustomRenderTexture*> m_Custom;
    std::vector<ShaderPointer> m_Shaders;
    std::vector<MaterialPointer> m_Materials;
    int32_t m_Frame = 100;
    bool m_MadeContext = false;
};
} // namespace morix::test
