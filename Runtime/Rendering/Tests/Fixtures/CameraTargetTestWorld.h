/*
 * SetUp saves the capabilities, the tier settings and both devices, then swaps in its own;
 * TearDown undoes this in an order that lets textures die while the device, the surface map and
 * the pool still stand. Textures come from MakeRenderTexture, which keeps them in a list that
 * TearDown deletes from, so a test that destroys one early goes through DestroyTexture. A derived
 * fixture that overrides SetUp or TearDown has to call these versions.
 */
#pragma once
// Cameras with render textures: the camera world of CameraTestWorld on a null device that
// keeps its active targets and logs what it is asked (SurfaceWatchDevice), with a fully
// capable device's capabilities, the surface map and the temporary pool; the graphics tier and
// the capabilities are put back after the test. Main thread only.

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/RenderTextureTestSupport.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"

namespace morix::test
{
class CameraTargetTestWorld : public CameraTestWorld
{
protected:
    void SetUp() override
    {
        CameraTestWorld::SetUp();
        // Both copies come before the first write below, because caps is a reference to the global
        // and its changes show at once.
        m_Caps = GraphicsCapabilitiesInstance();
        m_Tier = ActiveTier();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        for (uint64_t& mask : caps.msaaSampleCountMask)
            mask = ~uint64_t(0);
        for (uint64_t& mask : caps.msaaSampleCountMaskSRGB)
            mask = ~uint64_t(0);
        for (uint64_t& mask : caps.msaaSampleCountMaskDepth)
            mask = ~uint64_t(0);
        caps.shaderCaps |= kShaderRequire2DArray | kShaderRequireCubeArray;
        caps.hasRenderToCubemap = true;
        caps.hasMipMappedRenderTextures = true;
        caps.hasMultiSample = true;
        caps.hasMultiSampleAutoResolve = false;
        caps.hasDynamicResolution = false;
        caps.usesOpenGLTextureCoords = false;
        m_SavedMain = GetMainGfxDevice();
        m_SavedBackend = BackendGfxDevice();
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        // Taken once from the screen, 100 x 50 by default; a test that resizes the screen later
        // has to tell the device itself.
        device.SetBackBufferSize(screen.width, screen.height);
        // A map or pool that already exists is used as it is and outlives the test; the two flags
        // make TearDown destroy just what was made here.
        if (RenderTextureSurfaceMap::Instance() == nullptr)
        {
            RenderTextureSurfaceMap::Create();
            m_MadeMap = true;
        }
        if (TempRenderTexturePool::Instance() == nullptr)
        {
            TempRenderTexturePool::CreateInstance();
            m_MadePool = true;
        }
    }
    void TearDown() override
    {
        // Textures go while their cameras still listen.
        for (RenderTexture* texture : m_Textures)
            Object::Delete(texture);
        m_Textures.clear();
        CameraTestWorld::TearDown();
        // Emptied even when the pool is not this fixture's own, and before the devices are swapped
        // back.
        TempRenderTexturePool::Instance()->DestroyAll();
        if (m_MadePool)
            TempRenderTexturePool::Destroy();
        if (m_MadeMap)
            RenderTextureSurfaceMap::Destroy();
        SetMainGfxDevice(m_SavedMain);
        SetBackendGfxDevice(m_SavedBackend);
        // The capabilities go back first: ActiveTier() picks its slot by their activeTier, so the
        // saved settings land in the tier they were read from even if a test changed it.
        GraphicsCapabilitiesInstance() = m_Caps;
        ActiveTier() = m_Tier;
    }

    RenderTexture* MakeRenderTexture(int32_t width = 64, int32_t height = 32)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(ProduceObject(
            RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // A failed creation is reported as a test failure and answered with null.
        EXPECT_NE(texture, nullptr);
        if (texture == nullptr)
            return nullptr;
        m_Textures.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }
    void DestroyTexture(RenderTexture* texture)
    {
        // Off the list first, or TearDown would delete it a second time.
        std::erase(m_Textures, texture);
        Object::Delete(texture);
    }
    void SetTierHDR(bool hdr)
    {
        ActiveTier().useHDR = hdr;
    }

    SurfaceWatchDevice device;

private:
    GraphicsCapabilities m_Caps;
    static TierGraphicsSettings& ActiveTier() { return GetGraphicsSettings().GetTierSettings(GraphicsCapabilitiesInstance().activeTier); }
    TierGraphicsSettings m_Tier;
    GfxDevice* m_SavedMain = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
    std::vector<RenderTexture*> m_Textures;
    bool m_MadeMap = false;
    bool m_MadePool = false;
};
} // namespace morix::test
