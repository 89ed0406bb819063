// Scenes made live in the solver: a written patch scene set up through the manager's scene
// set-up goes live (system, probe set, atlas textures published as the realtime lightmaps, probe
// output attached), its frame steps upload the atlas the solver writes, which then equals the
// NumPy reference within the output format's quantum; the change lists' kit calls in order,
// with their refusals; the atlas addresses and the atlas records' lifetime.
#include "Runtime/GI/Enlighten/LiveSystems.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "PlatformLayers/Enlighten/EnlightenEnvironment.h"
#include "PlatformLayers/Enlighten/EnlightenFormats.h"
#include "PlatformLayers/Enlighten/EnlightenJournal.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/KitTestObjects.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/RealtimeAtlasTextures.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Names = std::vector<std::string>;

// Counts the 2D uploads of each device texture.
class UploadCountingDevice : public NullGfxDevice
{
public:
    void UploadTexture2D(TextureID texture, const GfxTextureUpload& upload) override
    {
        NullGfxDevice::UploadTexture2D(texture, upload);
        ++uploads[texture];
    }
    std::map<TextureID, int> uploads;
};

Hash128 HashOf(const Geo::GeoGuid& words)
{
    Hash128 hash;
    memcpy(static_cast<void*>(&hash), &words, 16);
    return hash;
}

Names KitCalls()
{
    Names names;
    for (const Enlighten::JournalEntry& entry : Enlighten::TakeJournal())
        if (entry.name != "Solve")
            names.push_back(entry.name);
    return names;
}

constexpr int32_t kScene = 7;

// A written patch scene in a folder of the test's own, and the lightmap settings a build would
// leave for it: one system at (3, 2) of its atlas, its probe set, the light probes.
class LiveGISceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GraphicsCapabilitiesInstance();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxTextureSize = 16384;
        caps.npotSupport = 2;
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        SetRGB9e5(true);
    }
    void TearDown() override
    {
        Enlighten::EnableJournal(false);
        Enlighten::InjectFailure(nullptr);
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        if (settings != nullptr)
            Object::Delete(settings);
        if (probes != nullptr)
            Object::Delete(probes);
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        GraphicsCapabilitiesInstance() = m_SavedCaps;
        ChooseIrradianceTextureFormat();
    }
    static void SetRGB9e5(bool supported)
    {
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] = supported;
        ChooseIrradianceTextureFormat();
    }

    // The scene's files written and its settings made; offset is the system's place in its atlas.
    void MakeScene(const char* name, int32_t offsetX = 3, int32_t offsetY = 2)
    {
        live = std::make_unique<PatchSceneFixture::LoadedScene>(name);
        ASSERT_TRUE(live->ok);
        ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), live->scene, live->system));
        systemHash = HashOf(live->system.dataHash);
        probeSetHash = HashOf(live->system.probeSetDataHash);
        guid = HashOf(live->system.guid);
        settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
        settings->SetLightmapsMode(kLightmapsModeDirectional);
        GISettings& gi = settings->GetWritableGISettings();
        gi.m_BounceScale = live->scene.bounceScale;
        gi.m_IndirectOutputScale = live->scene.outputScale;
        gi.m_TemporalCoherenceThreshold = 1.0f;
        gi.m_EnableRealtimeLightmaps = true;
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        EnlightenSystemInformation system;
        system.atlasIndex = 0;
        system.atlasOffsetX = offsetX;
        system.atlasOffsetY = offsetY;
        system.inputSystemHash = guid;
        system.radiositySystemHash = systemHash;
        mapping.GetSystems().push_back(system);
        atlasSize = 1;
        while (atlasSize < live->system.width + offsetX || atlasSize < live->system.height + offsetY)
            atlasSize *= 2;
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = atlasSize;
        atlas.atlasHash = HashOf(live->system.atlasHash);
        atlas.firstSystemId = 0;
        mapping.GetSystemAtlases().push_back(atlas);
        mapping.SetSingleSceneRange(kScene);
        if (!live->scene.probes.empty())
        {
            mapping.GetProbesets().push_back(probeSetHash);
            LightProbeData data;
            for (const auto& p : live->scene.probes)
                data.m_Positions.push_back(Vector3f(p[0], p[1], p[2]));
            ProbeSetIndex set;
            set.m_Hash = probeSetHash;
            set.m_Size = int32_t(live->scene.probes.size());
            data.m_ProbeSets.push_back(set);
            probes = static_cast<LightProbes*>(
                ProduceObject(&LightProbes::s_TypeRecord, &LightProbes::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
            probes->SetData(data);
            settings->SetLightProbes(probes);
        }
    }
    String Folder() const { return String(folder.Path().c_str()); }

    // What the light, environment and albedo steps will send, handed straight to the kit.
    void SendInputs(RealtimeGIManager& manager)
    {
        HLRTManager* kit = manager.GetUpdateManagerIfCreated();
        ASSERT_NE(kit, nullptr);
        for (const Enlighten::LightUpdateRecord& record : live->lights->records)
            kit->GetWorker()->EnqueueCommand<KitTestObjects::LightCommand>(record);
        if (!live->sky.empty())
            kit->UpdateEnvironment(KitTestObjects::kEnvironmentGuid, Enlighten::kEnvironmentResolution, live->sky.data());
        RadiosityData* data = manager.GetGIDataStore().FindSystem(systemHash);
        ASSERT_NE(data, nullptr);
        const int32_t w = live->system.width, h = live->system.height;
        ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(data->GetDynamicMaterialWorkspace(), data->materialData,
                                                                 {live->albedoTexture.data(), w, h, w * 4}, 1, data->GetAlbedoBuffer()));
        ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(data->GetDynamicMaterialWorkspace(), data->materialData,
                                                                   {live->emissionTexture.data(), w, h, w * 8}, 1,
                                                                   data->GetEmissiveBuffer()));
        Enlighten::AlbedoRecord record;
        record.m_Albedo = data->GetAlbedoBuffer();
        record.m_Emissive = data->GetEmissiveBuffer();
        Geo::GeoGuid kitGuid;
        memcpy(static_cast<void*>(&kitGuid), &guid, 16);
        kit->GetWorker()->EnqueueCommand<KitTestObjects::AlbedoCommand>(kitGuid, record);
    }

    // The live atlas texture of a slot.
    Texture2D* AtlasTexture(RealtimeGIManager& manager, int32_t slot) { return manager.GetSystemOutputTexture(systemHash, slot); }

    const uint8_t* AtlasTexel(Texture2D& texture, int32_t x, int32_t y, int32_t offsetX = 3, int32_t offsetY = 2)
    {
        const TextureImageData* image = texture.GetImageData();
        return image->GetData() + (size_t(y + offsetY) * size_t(atlasSize) + size_t(x + offsetX)) * 4;
    }

    test::ConsoleCapture m_Console{true};
    test::TempFolder folder;
    UploadCountingDevice device;
    GraphicsCapabilities m_SavedCaps;
    std::unique_ptr<PatchSceneFixture::LoadedScene> live;
    LightmapSettings* settings = nullptr;
    LightProbes* probes = nullptr;
    Hash128 systemHash, probeSetHash, guid;
    int32_t atlasSize = 0;
};

TEST_F(LiveGISceneTest, ASetUpSceneGoesLiveAndItsFrameStepsUploadTheNumPySolution)
{
    struct Case
    {
        const char* scene;
        bool rgb9e5;
    };
    for (const Case c : {Case{"closed_box", true}, Case{"open_floor", true}, Case{"closed_box", false}})
    {
        SCOPED_TRACE(std::string(c.scene) + (c.rgb9e5 ? " RGB9e5" : " RGBM"));
        SetRGB9e5(c.rgb9e5);
        MakeScene(c.scene);
        const PatchSceneFixture::Reference reference =
            PatchSceneFixture::SolveWithNumPy(live->path, live->system.clusterCount, int(live->scene.probes.size()));
        ASSERT_TRUE(reference.ok);
        {
            RealtimeGIManager manager;
            manager.SetupSceneGI(kScene, false, Folder(), false);
            AtlasedSystem* system = manager.FindLiveSystem(systemHash);
            ASSERT_NE(system, nullptr);
            ASSERT_NE(system->atlas, nullptr);
            EXPECT_EQ(system->atlas->users.load(), 2) << "both outputs of the one system";
            Texture2D* irradiance = AtlasTexture(manager, 0);
            Texture2D* directionality = AtlasTexture(manager, 1);
            ASSERT_NE(irradiance, nullptr);
            ASSERT_NE(directionality, nullptr);
            ASSERT_NE(AtlasTexture(manager, 2), nullptr);
            EXPECT_EQ(irradiance->GetTextureFormat(), c.rgb9e5 ? kTexFormatRGB9E5 : kTexFormatRGBA32);
            EXPECT_EQ(irradiance->GetDataWidth(), atlasSize);
            // The atlases are the scene's realtime lightmaps.
            const dynamic_array<LightmapTextureIDs>& published = settings->GetSharedData().GetRealtimeTextures();
            ASSERT_EQ(published.size(), 1u);
            EXPECT_EQ(published[0].colour, TextureID(irradiance->GetInstanceID()));
            EXPECT_EQ(published[0].directional, TextureID(directionality->GetInstanceID()));
            EXPECT_EQ(published[0].shadowMask, TextureID(AtlasTexture(manager, 2)->GetInstanceID()));
            if (probes != nullptr)
            {
                EXPECT_EQ(probes->GetRealtimeCoefficientCount(), live->scene.probes.size());
                EXPECT_EQ(static_cast<const void*>(probes->GetRealtimeCoefficients()),
                          static_cast<const void*>(manager.GetLiveSystems().GetProbeOutput().data()));
                EXPECT_EQ(manager.GetLiveSystems().GetProbeSetsByGuid().Size(), 1u);
            }
            EXPECT_EQ(manager.GetPendingAlbedoSystems().size(), 1u) << "a new system waits for its albedo";

            SendInputs(manager);
            HLRTManager* kit = manager.GetUpdateManagerIfCreated();
            int frames = 0;
            while (frames < 3000 && !(system->GetSolutionData() != nullptr && Enlighten::IsSolutionConverged(system->GetSolutionData())))
            {
                manager.Update();
                kit->Flush();
                ++frames;
            }
            ASSERT_LT(frames, 3000);
            const int32_t outputVersion = manager.GetOutputTextureVersion();
            const int uploadsBefore = device.uploads[irradiance->GetTextureID()];
            manager.Update(); // commits the converged output and uploads it
            kit->Flush();
            EXPECT_EQ(manager.GetOutputTextureVersion(), outputVersion + 1);
            EXPECT_EQ(device.uploads[irradiance->GetTextureID()], uploadsBefore + 1);
            EXPECT_TRUE(system->atlas->valid[0]);
            EXPECT_TRUE(system->atlas->valid[1]);
            EXPECT_TRUE(manager.IsConverged());

            const int32_t w = live->system.width, h = live->system.height;
            const int32_t* texelMap = static_cast<const int32_t*>(manager.GetGIDataStore().FindSystem(systemHash)->core->m_Blocks[0].m_Data);
            int lit = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                {
                    const int32_t cluster = texelMap[y * w + x];
                    if (cluster < 0)
                        continue;
                    float rgb[3];
                    if (c.rgb9e5)
                    {
                        uint32_t packed;
                        memcpy(&packed, AtlasTexel(*irradiance, x, y), 4);
                        Enlighten::DecodeRgb9e5(packed, rgb);
                    }
                    else
                        Enlighten::DecodeRgbm(AtlasTexel(*irradiance, x, y), rgb);
                    const float* expected = &reference.output[3 * size_t(cluster)];
                    const float largest = std::max(expected[0], std::max(expected[1], expected[2]));
                    const float quantum = c.rgb9e5 ? largest / 512.0f : largest / 255.0f + 5.0f / 65025.0f;
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_TRUE(PatchSceneFixture::Close(rgb[ch], expected[ch], quantum))
                            << "texel " << x << "," << y << " channel " << ch << ": " << rgb[ch] << " against " << expected[ch];
                    EXPECT_GT(AtlasTexel(*directionality, x, y)[3], 0) << "lit texels have a direction";
                    lit += largest > 0.0f ? 1 : 0;
                }
            EXPECT_GT(lit, 0);
            // The atlas outside the system's rectangle stays as made: zero.
            const uint8_t* pixels = irradiance->GetImageData()->GetData();
            for (int32_t y = 0; y < atlasSize; ++y)
                for (int32_t x = 0; x < atlasSize; ++x)
                    if (!(x >= 3 && x < 3 + w && y >= 2 && y < 2 + h))
                        for (int b = 0; b < 4; ++b)
                            ASSERT_EQ(pixels[(size_t(y) * size_t(atlasSize) + size_t(x)) * 4 + b], 0) << x << "," << y;
            const dynamic_array<float>& output = manager.GetLiveSystems().GetProbeOutput();
            ASSERT_EQ(output.size(), reference.probes.size());
            for (size_t i = 0; i < output.size(); ++i)
                EXPECT_NEAR(output[i], reference.probes[i], 1e-4f + 2e-3f * std::fabs(reference.probes[i])) << "probe value " << i;

            // Synchronous mode: one frame step updates every system once before it returns.
            manager.SetSynchronousMode(true);
            const int64_t solved = kit->GetNumSolverUpdates();
            manager.Update();
            EXPECT_GT(kit->GetNumSolverUpdates(), solved);
            EXPECT_EQ(kit->GetNumQueuedUpdates(), 0);
            EXPECT_EQ(system->GetPendingUpdateCount(), 0);

            // The set-up of an empty mapping (the last scene unloaded) takes everything out.
            settings->GetEnlightenSceneMapping().Clear();
            manager.SetupSceneGI(kScene, false, String(), true);
            EXPECT_EQ(manager.FindLiveSystem(systemHash), nullptr);
            EXPECT_EQ(manager.GetGIDataStore().GetSystemCount(), 0u);
            EXPECT_TRUE(settings->GetSharedData().GetRealtimeTextures().empty());
            manager.Update(); // the atlas no one uses any more goes
            EXPECT_TRUE(manager.GetAtlases().GetEntries().empty());
            EXPECT_EQ(RealtimeAtlasSet::ResolveTexture(irradiance->GetInstanceID()), nullptr);
        }
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        Object::Delete(settings);
        settings = nullptr;
        if (probes != nullptr)
            Object::Delete(probes);
        probes = nullptr;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
