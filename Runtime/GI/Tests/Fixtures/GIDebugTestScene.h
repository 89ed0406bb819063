#pragma once
// The scenes of the GI debug view's tests: patch scenes of the GI data writer written as GI data
// files and mapped as systems of the lightmap settings' scene mapping (each system's renderers
// given by instance ID), then set up by a realtime-GI manager as a loaded scene's GI. The null
// device stands in for the main one; the lightmap settings are the test's own.
//
// Threads: main thread.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
inline Hash128 HashOfGuid(const Geo::GeoGuid& words)
{
    Hash128 hash;
    memcpy(static_cast<void*>(&hash), &words, 16);
    return hash;
}

// "name <name>" and one patch of clusters x 1 clusters of 2 x 2 texels: one input point a cluster.
inline std::string ClusterRowScene(const std::string& name, int clusters)
{
    return "name " + name + "\ntexels 2\nquadrature 2\npatch 0 0 0  1 0 0  0 1 0  " + std::to_string(clusters) +
           " 1  0.5 0.5 0.5  0 0 0\n";
}

struct MappedSystem
{
    GIDataWriter::GeneratedSystem generated;
    Hash128 guid;
    Hash128 dataHash;
};

class GIDebugSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GraphicsCapabilitiesInstance();
        GraphicsCapabilitiesInstance().maxTextureSize = 16384;
        GraphicsCapabilitiesInstance().npotSupport = 2;
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
        settings->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
    }
    void TearDown() override
    {
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        Object::Delete(settings);
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        GraphicsCapabilitiesInstance() = m_SavedCaps;
    }
    EnlightenSceneMapping& Mapping() { return settings->GetEnlightenSceneMapping(); }

    // The scene's files written and a system of it mapped over the renderers, at the atlas offset.
    MappedSystem AddSystem(const std::string& sceneText, const std::vector<int32_t>& renderers, int32_t atlasX = 0, int32_t atlasY = 0)
    {
        MappedSystem mapped;
        GIDataWriter::PatchScene scene;
        std::string error;
        EXPECT_TRUE(GIDataWriter::ParsePatchScene(sceneText, scene, error)) << error;
        mapped.generated = GIDataWriter::GenerateSystem(scene);
        EXPECT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), scene, mapped.generated));
        mapped.guid = HashOfGuid(mapped.generated.guid);
        mapped.dataHash = HashOfGuid(mapped.generated.dataHash);
        EnlightenSystemInformation system;
        system.inputSystemHash = mapped.guid;
        system.radiositySystemHash = mapped.dataHash;
        system.rendererIndex = uint32_t(Mapping().GetRenderers().size());
        system.rendererSize = uint32_t(renderers.size());
        system.atlasOffsetX = atlasX;
        system.atlasOffsetY = atlasY;
        const int32_t systemId = int32_t(Mapping().GetSystems().size());
        Mapping().GetSystems().push_back(system);
        for (int32_t id : renderers)
        {
            EnlightenRendererInformation renderer;
            renderer.renderer = id;
            renderer.systemId = systemId;
            Mapping().GetRenderers().push_back(renderer);
        }
        return mapped;
    }
    // The mapped systems set up as the scene's GI, in one atlas of the size.
    void SetUpSceneGI(RealtimeGIManager& manager, int32_t atlasSize = 64)
    {
        Mapping().BuildRendererIndex();
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = atlasSize;
        atlas.atlasHash = Hash128{77, 7};
        Mapping().GetSystemAtlases().push_back(atlas);
        Mapping().SetSingleSceneRange(1);
        manager.SetupSceneGI(1, false, String(folder.Path().c_str()), true);
    }

    test::ConsoleCapture m_Console{true};
    test::TempFolder folder;
    NullGfxDevice device;
    GraphicsCapabilities m_SavedCaps;
    LightmapSettings* settings = nullptr;
};
} // namespace morix::test
