#pragma once
// What the realtime GI benchmarks stand on: a patch scene read from the GI data writer's scenes,
// a folder of the benchmark folder for the systems' files (removed at the end), a null graphics
// device that takes RGB9e5 textures (the irradiance format chosen for it), and lightmap settings
// with realtime lightmaps on in their manager slot, whose scene mapping the benchmark fills.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Benchmarks/Support/BenchmarkFolder.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Tools/GIDataWriter/PatchScene.h"

namespace morix::benchmarks
{
inline Hash128 HashOfGuid(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    memcpy(static_cast<void*>(&hash), &guid, 16);
    return hash;
}

struct GIBenchmarkScene
{
    std::string folder;
    GIDataWriter::PatchScene scene;
    LightmapSettings* settings = nullptr;
    NullGfxDevice device{GfxDeviceRenderer::Null};
    // The scene was read and the settings made.
    bool ready = false;
    bool m_SavedRGB9e5 = false;

    // folderName below the benchmark folder; sceneFile in the GI scenes folder.
    GIBenchmarkScene(const char* folderName, const char* sceneFile)
    {
        const std::string root = bench::GetBenchmarkFolder().path;
        if (root.empty())
            return;
        folder = root + "/" + folderName;
        std::ifstream in(std::string(MORIX_GI_SCENES_FOLDER) + "/" + sceneFile);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        if (!GIDataWriter::ParsePatchScene(text, scene, error))
            return;
        m_SavedRGB9e5 = GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5];
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] = true;
        ChooseIrradianceTextureFormat();
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
        settings->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
        ready = true;
    }
    ~GIBenchmarkScene()
    {
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        if (settings != nullptr)
            Object::Delete(settings);
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] = m_SavedRGB9e5;
        ChooseIrradianceTextureFormat();
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    GIBenchmarkScene(const GIBenchmarkScene&) = delete;
    GIBenchmarkScene& operator=(const GIBenchmarkScene&) = delete;
};
} // namespace morix::benchmarks
