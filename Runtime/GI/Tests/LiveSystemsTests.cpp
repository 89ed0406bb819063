// Scenes made live in the solver: a written patch scene set up through the manager's scene
// set-up goes live (system, probe set, atlas textures published as the realtime lightmaps, probe
// output attached), its frame steps upload the atlas the solver writes, which then equals the
// NumPy reference within the output format's quantum; the change lists' kit calls in order,
// with their refusals; the atlas addresses and the atlas records' lifetime.
#include "Runtime/GI/Enlighten/LiveSystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/GI/Enlighten/GuidCommands.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/RealtimeAtlasTextures.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "PlatformLayers/Enlighten/EnlightenEnvironment.h"
#include "PlatformLayers/Enlighten/EnlightenFormats.h"
#include "PlatformLayers/Enlighten/EnlightenJournal.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/KitTestObjects.h"
#include "Tools/GIDataWriter/PatchScene.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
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
    // Reading a texture's count with operator[] adds it at 0, so a test can take a count before
    // the first upload.
    std::map<TextureID, int> uploads;
};

// The kit's GUID and the engine's hash are taken as the same 16 bytes, with no swap or conversion,
// so a hash made here compares equal to the one the manager holds for the same system.
Hash128 HashOf(const Geo::GeoGuid& words)
{
    Hash128 hash;
    memcpy(static_cast<void*>(&hash), &words, 16);
    return hash;
}

// Taking the journal also empties it: each call gives what was called since the last one, and a
// call whose result is dropped clears the way for the next check. The three names left out come
// from the kit's own thread, so their place among the main thread's calls can change from run to
// run and an exact comparison of the list would fail now and then.
Names KitCalls()
{
    Names names;
    for (const Enlighten::JournalEntry& entry : Enlighten::TakeJournal())
        if (entry.name != "Solve" && entry.name != "SetSystemEnvironmentId" && entry.name != "SetProbeSetEnvironmentId") // the command thread's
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
        // The capabilities are process-wide and caps below is a reference to them, so the copy has
        // to be taken before the first change.
        m_SavedCaps = GraphicsCapabilitiesInstance();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxTextureSize = 16384;
        caps.npotSupport = 2;
        caps.supportsTextureFormat[kTexFormatRGBAHalf] = true;
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        SetRGB9e5(true);
    }
    void TearDown() override
    {
        // The journal switch and the injected failure outlast a test. One that ended early on an
        // ASSERT may have left either on, and the next test would meet it.
        Enlighten::EnableJournal(false);
        Enlighten::InjectFailure(nullptr);
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        if (settings != nullptr)
            Object::Delete(settings);
        if (probes != nullptr)
            Object::Delete(probes);
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        // The irradiance format is chosen from the capabilities, so it is chosen anew after they
        // are restored; the other order would leave this test's choice behind.
        GraphicsCapabilitiesInstance() = m_SavedCaps;
        ChooseIrradianceTextureFormat();
    }
    static void SetRGB9e5(bool supported)
    {
        // Changing the capability alone does not change the format already chosen. With it the
        // irradiance texture is RGB9E5, without it RGBM in an RGBA32 texture. A test calls this
        // before its atlas textures are made, since they take the format in force at that time.
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] = supported;
        ChooseIrradianceTextureFormat();
    }

    // The scene's files written and its settings made; offset is the system's place in its atlas.
    void MakeScene(const char* name, int32_t offsetX = 3, int32_t offsetY = 2)
    {
        live = std::make_unique<PatchSceneFixture::LoadedScene>(name);
        ASSERT_TRUE(live->ok);
        ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), live->scene, live->system));
        // Three hashes name the scene's data: systemHash finds the radiosity data and the live
        // system, probeSetHash the probe set's data, and guid is the name under which the kit
        // knows the system and the mapping lists it.
        systemHash = HashOf(live->system.dataHash);
        probeSetHash = HashOf(live->system.probeSetDataHash);
        guid = HashOf(live->system.guid);
        settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
        settings->SetLightmapsMode(kLightmapsModeDirectional);
        GISettings& gi = settings->GetWritableGISettings();
        // The settings take the bounce and output scales of the description that the NumPy solver
        // reads, so both solutions are scaled alike.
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
        // The smallest power of two that holds the system at its offset in both directions. A
        // system 6 texels wide at x = 3 needs 9, so the size goes 1, 2, 4, 8, 16.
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
            // A scene without probes gets neither a probe set in the mapping nor a LightProbes
            // object; probes then stays null, which the tests check before they look at the
            // realtime coefficients.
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

    // What the light, environment and albedo steps will send, handed straight to the kit (the
    // description's lights and sky only when asked).
    void SendInputs(RealtimeGIManager& manager, bool lightsAndSky = true)
    {
        // The getter gives no manager before one has been made, so this function has to be called
        // after SetupSceneGI. The lights and the albedo record at the end are queued commands:
        // they take effect when the kit's thread runs them, which a later Flush waits for.
        HLRTManager* kit = manager.GetUpdateManagerIfCreated();
        ASSERT_NE(kit, nullptr);
        for (const Enlighten::LightUpdateRecord& record : live->lights->records)
            if (lightsAndSky)
                kit->GetWorker()->EnqueueCommand<KitTestObjects::LightCommand>(record);
        if (lightsAndSky && !live->sky.empty())
            kit->UpdateEnvironment(KitTestObjects::kEnvironmentGuid, Enlighten::kEnvironmentResolution, live->sky.data());
        RadiosityData* data = manager.GetGIDataStore().FindSystem(systemHash);
        ASSERT_NE(data, nullptr);
        const int32_t w = live->system.width, h = live->system.height;
        // The row sizes follow the texel sizes: w * 4 bytes for the four-byte albedo and w * 8 for
        // the eight-byte emission below. Both fill buffers reached through the store's data, which
        // stays after this function has returned.
        ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(data->GetDynamicMaterialWorkspace(), data->materialData,
                                                                 {live->albedoTexture.data(), w, h, w * 4}, 1, data->GetAlbedoBuffer()));
        ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(data->GetDynamicMaterialWorkspace(), data->materialData,
                                                                   {live->emissionTexture.data(), w, h, w * 8}, 1,
                                                                   data->GetEmissiveBuffer()));
        Enlighten::AlbedoRecord record;
        record.m_Albedo = data->GetAlbedoBuffer();
        record.m_Emissive = data->GetEmissiveBuffer();
        // The command names its system by GUID and not by pointer, so the system is looked up when
        // the command runs.
        Geo::GeoGuid kitGuid;
        memcpy(static_cast<void*>(&kitGuid), &guid, 16);
        kit->GetWorker()->EnqueueCommand<SystemGuidRecordCommand>(kitGuid, &Enlighten::CpuSystem::SetAlbedoData, record);
    }

    // The atlas and the probe output against the reference (RGB9e5 output), the system at the
    // offset in its atlas.
    void ExpectSolves(RealtimeGIManager& manager, const PatchSceneFixture::Reference& expected, int32_t offsetX = 3, int32_t offsetY = 2);

    // The live atlas texture of a slot.
    Texture2D* AtlasTexture(RealtimeGIManager& manager, int32_t slot) { return manager.GetSystemOutputTexture(systemHash, slot); }

    // Both irradiance formats and the directionality take 4 bytes a texel, so one formula serves
    // them. In a 16-texel atlas, texel (1, 1) of a system at (3, 2) lies at (3 * 16 + 4) * 4 =
    // byte 208. The image data is asked for anew at each call, because a commit may have moved the
    // texture to another copy.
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
    // Null until a scene is made. TearDown deletes what is still set, so a test that deletes the
    // object itself has to put null back.
    LightmapSettings* settings = nullptr;
    LightProbes* probes = nullptr;
    Hash128 systemHash, probeSetHash, guid;
    int32_t atlasSize = 0;
};

// Each case takes a scene through its whole life: set-up, inputs, solving, comparison, a
// synchronous step and removal. The parts build on each other, so their order matters: the
// synchronous step comes after the comparison because it solves again.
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
        // The reference is solved from the same description the files were written from and is
        // indexed by cluster: the three floats from output[3 * cluster] on are that cluster's
        // colour.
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
            EXPECT_NE(published[0].colour, 0u);
            EXPECT_EQ(published[0].colour, irradiance->GetTextureID());
            EXPECT_EQ(published[0].directional, directionality->GetTextureID());
            EXPECT_EQ(published[0].shadowMask, AtlasTexture(manager, 2)->GetTextureID());
            if (probes != nullptr)
            {
                EXPECT_EQ(probes->GetRealtimeCoefficientCount(), live->scene.probes.size());
                // The light probes point straight at the live systems' output array and not at a
                // copy, so a commit reaches them without another hand-over.
                EXPECT_EQ(static_cast<const void*>(probes->GetRealtimeCoefficients()),
                          static_cast<const void*>(manager.GetLiveSystems().GetProbeOutput().data()));
                EXPECT_EQ(manager.GetLiveSystems().GetProbeSetsByGuid().Size(), 1u);
            }
            EXPECT_EQ(manager.GetPendingAlbedoSystems().size(), 1u) << "a new system waits for its albedo";

            SendInputs(manager);
            HLRTManager* kit = manager.GetUpdateManagerIfCreated();
            int frames = 0;
            // There is no solution data before the first solve, hence the null test. Flush waits
            // for the kit's queued work, so the turns do not run ahead of the solver. The cap of
            // 3000 turns a solver that does not settle into a failure instead of a hang.
            while (frames < 3000 && !(system->GetSolutionData() != nullptr && Enlighten::IsSolutionConverged(system->GetSolutionData())))
            {
                manager.Update();
                kit->Flush();
                ++frames;
            }
            ASSERT_LT(frames, 3000);
            // Both numbers are taken after convergence but before the last step. The output of the
            // last solve is not in the atlas yet: the next Update commits it, which raises the
            // version by one and uploads the texture once.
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
            // The first block of the system's core holds one int32 a texel, row by row: the index
            // of the texel's cluster, or a negative number where there is none. Texels without a
            // cluster are skipped, as the reference has no value for them.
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
                    // For RGB9e5 the allowance is half a mantissa step: the largest channel's
                    // 9-bit mantissa is at least 256, so a step is at most largest / 256. RGBM
                    // gets a relative part and a small fixed one. For a largest channel of 1 that
                    // makes about 0.00195 and 0.0040.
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
            // The rectangle is written with MakeScene's default offsets, 3 and 2. A wrong row size
            // or offset in the commit would put solver output outside it, which the comparison of
            // the inside need not show.
            for (int32_t y = 0; y < atlasSize; ++y)
                for (int32_t x = 0; x < atlasSize; ++x)
                    if (!(x >= 3 && x < 3 + w && y >= 2 && y < 2 + h))
                    {
                        for (int b = 0; b < 4; ++b)
                            ASSERT_EQ(pixels[(size_t(y) * size_t(atlasSize) + size_t(x)) * 4 + b], 0) << x << "," << y;
                    }
            const dynamic_array<float>& output = manager.GetLiveSystems().GetProbeOutput();
            ASSERT_EQ(output.size(), reference.probes.size());
            // The absolute part covers values near zero and the relative one the rest: a value of
            // 0.5 may be off by 0.0001 + 0.001 = 0.0011.
            for (size_t i = 0; i < output.size(); ++i)
                EXPECT_NEAR(output[i], reference.probes[i], 1e-4f + 2e-3f * std::fabs(reference.probes[i])) << "probe value " << i;

            // Synchronous mode: one frame step updates every system once before it returns.
            manager.SetSynchronousMode(true);
            // The count has to go up within this one Update, with no Flush after it; the empty
            // queue and the pending count of 0 show that nothing was left for later.
            const int64_t solved = kit->GetNumSolverUpdates();
            manager.Update();
            EXPECT_GT(kit->GetNumSolverUpdates(), solved);
            EXPECT_EQ(kit->GetNumQueuedUpdates(), 0);
            EXPECT_EQ(system->GetPendingUpdateCount(), 0);

            // The set-up of an empty mapping (the last scene unloaded) takes everything out.
            settings->GetEnlightenSceneMapping().Clear();
            // The ID is kept because the texture pointer must not be used once the atlas is freed;
            // resolving the ID then gives null. The set-up takes the system and its data out, and
            // the textures go with the frame step after it.
            const InstanceID irradianceID = irradiance->GetInstanceID();
            manager.SetupSceneGI(kScene, false, String(), true);
            EXPECT_EQ(manager.FindLiveSystem(systemHash), nullptr);
            EXPECT_EQ(manager.GetGIDataStore().GetSystemCount(), 0u);
            EXPECT_TRUE(settings->GetSharedData().GetRealtimeTextures().empty());
            manager.Update(); // the atlas no one uses any more goes
            EXPECT_TRUE(manager.GetAtlases().GetEntries().empty());
            EXPECT_EQ(RealtimeAtlasSet::ResolveTexture(irradianceID), nullptr);
        }
        // The next case makes its own settings and probes. These are deleted after the manager's
        // block has ended, and the pointers are put back to null so that TearDown does not delete
        // them again.
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        Object::Delete(settings);
        settings = nullptr;
        if (probes != nullptr)
            Object::Delete(probes);
        probes = nullptr;
    }
}

// Frame steps until the system's solution settles, then one that commits and uploads it.
int SolveUntilConverged(RealtimeGIManager& manager, AtlasedSystem& system)
{
    // At least three steps are run before the solution is looked at. After a light or the sky has
    // changed, the old solution may still count as converged, and a test at once would stop before
    // the change reached the solver. The result is the number of steps; 3000 means that it did not
    // settle, which the callers check for.
    HLRTManager* kit = manager.GetUpdateManagerIfCreated();
    int frames = 0;
    do
    {
        manager.Update();
        kit->Flush();
        ++frames;
    } while (frames < 3000 && !(frames > 2 && system.GetSolutionData() != nullptr && Enlighten::IsSolutionConverged(system.GetSolutionData())));
    manager.Update();
    kit->Flush();
    return frames;
}

// The closed box lit by a scene's realtime point light alone, through the frame step's light
// list: the description's light is left out of what the kit is given, a Light component at its
// place takes over, and the atlas and the probes equal the NumPy reference of the description
// whose light has the light's colour x intensity x bounce in linear space. Moving the light
// relights the box to the reference of the moved light within frames.
TEST_F(LiveGISceneTest, ASceneLightReachesTheSolverAndItsBounceEqualsTheNumPyReference)
{
    MakeScene("closed_box");
    // The description is used as text: the light's line is swapped and the rest stays, so the
    // reference differs from the scene that was set up in its light alone.
    std::ifstream in(live->path);
    const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string lightLine = "light point 0.5 0.5 0.5  1 0.9 0.8  2";
    ASSERT_NE(description.find(lightLine), std::string::npos);
    // Colour (1, 0.5, 0.25) x intensity 1.5 x bounce 0.8, gamma to linear in single precision
    // (NumPy): 1.2^2.2, ((0.6 + 0.055) / 1.055)^2.4, ((0.3 + 0.055) / 1.055)^2.4.
    const auto referenceWithLight = [&](const char* position, const char* name) {
        std::string changed = description;
        changed.replace(changed.find(lightLine), lightLine.size(), std::string("light point ") + position + "  1.4934778 0.31854683 0.07323897  2");
        const std::string path = folder.Join(name);
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before NumPy opens it.
        std::ofstream(path) << changed;
        return PatchSceneFixture::SolveWithNumPy(path, live->system.clusterCount, int(live->scene.probes.size()));
    };
    const PatchSceneFixture::Reference reference = referenceWithLight("0.5 0.5 0.5", "lit.txt");
    const PatchSceneFixture::Reference moved = referenceWithLight("0.3 0.6 0.45", "moved.txt");
    ASSERT_TRUE(reference.ok);
    ASSERT_TRUE(moved.ok);

    GameObject* lightObject = CreateGameObject("GI point light", "Transform", "Light", nullptr);
    Light& light = *lightObject->QueryComponent<Light>();
    lightObject->QueryTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.5f));
    light.SetType(LightType::Point);
    light.SetRange(2.0f);
    light.SetColor(ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    light.SetIntensity(1.5f);
    light.GetWritableLightData().bounceIntensity = 0.8f;
    {
        RealtimeGIManager manager;
        manager.SetupSceneGI(kScene, false, Folder(), false);
        AtlasedSystem* system = manager.FindLiveSystem(systemHash);
        ASSERT_NE(system, nullptr);
        // With false the kit gets the albedo and emission but none of the description's lights or
        // sky, so the light in the solution has to come from the Light component.
        SendInputs(manager, false);
        ASSERT_LT(SolveUntilConverged(manager, *system), 3000);
        ASSERT_EQ(manager.GetRealtimeLights().Size(), 1u);
        ASSERT_EQ(light.GetLightData().GetFalloffTableData()[8], 1.0f / 2.5625f) << "the engine's attenuation at distance 0.25";

        const auto expectSolves = [&](const PatchSceneFixture::Reference& expected) { ExpectSolves(manager, expected); };
        expectSolves(reference);

        // The moved light has to replace the old one. If it were added beside it, the two lists
        // checked below would hold two lights and the box would be lit from two places.
        lightObject->QueryTransform()->SetPosition(Vector3f(0.3f, 0.6f, 0.45f));
        AtlasedSystem* again = manager.FindLiveSystem(systemHash);
        ASSERT_LT(SolveUntilConverged(manager, *again), 3000);
        EXPECT_EQ(manager.GetRealtimeLights().Size(), 1u) << "the old key went";
        EXPECT_EQ(manager.GetUpdateManagerIfCreated()->GetWorker()->GetLights().size(), 1u);
        expectSolves(moved);
    }
    DestroyObjectImmediate(lightObject);
}

// Reads the irradiance as RGB9e5, so it serves the tests that keep the format SetUp chose. It
// compares the atlas as it stands: the caller must have run the step that commits the converged
// output. The offsets must be the ones given to MakeScene, or other texels are read. A failed
// ASSERT ends this function and not the calling test.
void LiveGISceneTest::ExpectSolves(RealtimeGIManager& manager, const PatchSceneFixture::Reference& expected, int32_t offsetX, int32_t offsetY)
{
    Texture2D* irradiance = AtlasTexture(manager, 0);
    ASSERT_NE(irradiance, nullptr);
    const int32_t w = live->system.width, h = live->system.height;
    int lit = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            const int32_t cluster = live->system.texelMap[size_t(y) * size_t(w) + size_t(x)];
            if (cluster < 0)
                continue;
            uint32_t packed;
            memcpy(&packed, AtlasTexel(*irradiance, x, y, offsetX, offsetY), 4);
            float rgb[3];
            Enlighten::DecodeRgb9e5(packed, rgb);
            const float* value = &expected.output[3 * size_t(cluster)];
            // The three channels share one exponent, which the largest sets, so the allowance for
            // a small channel is taken from the largest too. With (1, 0.1, 0.1) each channel may
            // be off by 1 / 512, about 0.002.
            const float largest = std::max(value[0], std::max(value[1], value[2]));
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_TRUE(PatchSceneFixture::Close(rgb[ch], value[ch], largest / 512.0f))
                    << "texel " << x << "," << y << " channel " << ch << ": " << rgb[ch] << " against " << value[ch];
            lit += largest > 0.0f ? 1 : 0;
        }
    // Guards against a pass in which the reference and the atlas are both black.
    EXPECT_GT(lit, 0);
    const dynamic_array<float>& output = manager.GetLiveSystems().GetProbeOutput();
    ASSERT_EQ(output.size(), expected.probes.size());
    for (size_t i = 0; i < output.size(); ++i)
        EXPECT_NEAR(output[i], expected.probes[i], 1e-4f + 2e-3f * std::fabs(expected.probes[i])) << "probe value " << i;
}

// The open floor under the scene's sky and its two lights, all from the scene: the flat ambient
// colour as the environment cube, a directional and a spot Light (linear intensity) through the
// light list; the atlas and the probes equal the NumPy reference of the description with the
// sky's linear colour and the lights' linear colours. A new sky colour relights it.
TEST_F(LiveGISceneTest, TheScenesSkyAndLightsReachTheSolverAndEqualTheNumPyReference)
{
    MakeScene("open_floor", 0, 0);
    std::ifstream in(live->path);
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto replace = [&](std::string& text, const std::string& from, const std::string& to) {
        // A line that is not found is a failure: otherwise the reference would be solved for an
        // unchanged description and the mismatch would look like a solver error.
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
    };
    // makeLight sets no colour, so the directional line becomes white to match the light it makes.
    // The spot's line stays as written, and the spot made below has to follow it.
    replace(description, "light directional 0.3 -1 0.2  1 1 0.9", "light directional 0.3 -1 0.2  1 1 1");
    // Copied after the light line is changed and before the sky line is, so the two descriptions
    // share their lights and differ in the sky alone.
    std::string second = description;
    // GammaToLinear of (0.5, 0.6, 0.8) and of (0.6, 0.5, 0.5) in single precision (NumPy).
    replace(description, "sky 0.2 0.3 0.5", "sky 0.21404114 0.31854683 0.6038274");
    replace(second, "sky 0.2 0.3 0.5", "sky 0.31854683 0.21404114 0.21404114");
    const std::string firstPath = folder.Join("sky.txt"), secondPath = folder.Join("sky2.txt");
    std::ofstream(firstPath) << description;
    std::ofstream(secondPath) << second;
    const PatchSceneFixture::Reference reference = PatchSceneFixture::SolveWithNumPy(firstPath, live->system.clusterCount, int(live->scene.probes.size()));
    const PatchSceneFixture::Reference changed = PatchSceneFixture::SolveWithNumPy(secondPath, live->system.clusterCount, int(live->scene.probes.size()));
    ASSERT_TRUE(reference.ok);
    ASSERT_TRUE(changed.ok);

    test::MadeManagers managers;
    RenderSettings* render = managers.Make<RenderSettings>();
    render->Reset();
    SetGameManagerByIndex(kManagerSlotRenderSettings, render);
    render->SetAmbientMode(kAmbientModeFlat);
    render->SetAmbientSkyColor(ColorRGBA(0.5f, 0.6f, 0.8f, 1.0f));
    const bool savedLinear = GetGraphicsSettings().GetLightsUseLinearIntensity();
    GetGraphicsSettings().SetLightsUseLinearIntensity(true);
    std::vector<GameObject*> made;
    const auto makeLight = [&](LightType type, const Vector3f& position, const Vector3f& direction, const Vector3f& up, float intensity) {
        GameObject* gameObject = CreateGameObject("GI light", "Transform", "Light", nullptr);
        made.push_back(gameObject);
        Quaternionf rotation;
        // The rotation is built from the direction the light shines in and an up vector that must
        // not be parallel to it. The spot shines straight down, so it gets z as its up; the
        // slanted directional light can use y.
        EXPECT_TRUE(LookRotationToQuaternion(Normalize(direction), up, rotation));
        gameObject->QueryTransform()->SetPositionAndRotation(position, rotation);
        Light& light = *gameObject->QueryComponent<Light>();
        light.SetType(type);
        light.SetIntensity(intensity);
        light.SetRange(3.0f);
        light.SetSpotAngle(70.0f);
        return &light;
    };
    makeLight(LightType::Directional, Vector3f(0, 5, 0), Vector3f(0.3f, -1.0f, 0.2f), Vector3f(0, 1, 0), 1.0f);
    makeLight(LightType::Spot, Vector3f(0, 1.5f, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), 3.0f);
    {
        RealtimeGIManager manager;
        manager.SetupSceneGI(kScene, false, Folder(), false);
        AtlasedSystem* system = manager.FindLiveSystem(systemHash);
        ASSERT_NE(system, nullptr);
        SendInputs(manager, false);
        ASSERT_LT(SolveUntilConverged(manager, *system), 3000);
        EXPECT_EQ(manager.GetUpdateManagerIfCreated()->GetWorker()->GetLights().size(), 2u);
        ExpectSolves(manager, reference, 0, 0);

        render->SetAmbientSkyColor(ColorRGBA(0.6f, 0.5f, 0.5f, 1.0f));
        ASSERT_LT(SolveUntilConverged(manager, *system), 3000);
        ExpectSolves(manager, changed, 0, 0);
    }
    for (GameObject* gameObject : made)
        DestroyObjectImmediate(gameObject);
    GetGraphicsSettings().SetLightsUseLinearIntensity(savedLinear);
    SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
}

// Frame steps that do not wait for the solver, as the player's do: the solver runs on the
// kit's threads beside the main thread, which reads the atlas pixels and the probe output
// between frame steps (a renderer's upload does). They change only inside a frame step's
// update request, never while the main thread reads them; under ThreadSanitizer any write of
// the kit's threads into them is reported.
TEST_F(LiveGISceneTest, FrameStepsThatDoNotWaitReadOutputsTheSolverNoLongerWrites)
{
    MakeScene("open_floor");
    RealtimeGIManager manager;
    manager.SetupSceneGI(kScene, false, Folder(), false);
    AtlasedSystem* system = manager.FindLiveSystem(systemHash);
    ASSERT_NE(system, nullptr);
    Texture2D* irradiance = AtlasTexture(manager, 0);
    ASSERT_NE(irradiance, nullptr);
    SendInputs(manager);
    // The size and the address are kept across the steps. That holds while no one else has a
    // reference to the texels, as a commit then writes in place. With shared texels it would write
    // into a new copy, and the comparisons below would go on looking at the old one.
    const size_t atlasBytes = size_t(irradiance->GetImageData()->GetDataSize());
    const uint8_t* pixels = irradiance->GetImageData()->GetData();
    const dynamic_array<float>& probeOutput = manager.GetLiveSystems().GetProbeOutput();
    // The two counters ask opposite things. changedBySteps shows that output arrives at all;
    // without it the test would pass with a solver that does nothing. changedBetweenSteps counts
    // what must not happen: a change with no Update between the two reads.
    int changedBetweenSteps = 0, changedBySteps = 0;
    std::vector<uint8_t> previous(pixels, pixels + atlasBytes);
    // At least 60 steps, and on until the solver's output has come through one (a loaded
    // machine may give the kit's threads little time in the first ones).
    for (int frame = 0; frame < 60 || (changedBySteps == 0 && frame < 5000); ++frame)
    {
        // No Flush follows, unlike in the tests above, so the kit's threads may still be solving
        // while the copies are taken.
        manager.Update();
        const std::vector<uint8_t> afterStep(pixels, pixels + atlasBytes);
        const std::vector<float> probesAfterStep(probeOutput.begin(), probeOutput.end());
        changedBySteps += afterStep != previous ? 1 : 0;
        // The solver works on meanwhile.
        Thread::SleepSeconds(0.002);
        // The sleep gives the solver time to finish work, which would be seen here if it were
        // written out without a frame step. The probe output gets the same two reads as the atlas.
        changedBetweenSteps += std::vector<uint8_t>(pixels, pixels + atlasBytes) != afterStep ? 1 : 0;
        changedBetweenSteps += std::vector<float>(probeOutput.begin(), probeOutput.end()) != probesAfterStep ? 1 : 0;
        previous = afterStep;
    }
    EXPECT_EQ(changedBetweenSteps, 0);
    EXPECT_GT(changedBySteps, 0) << "the solver's output reached the atlas through the frame steps";
    manager.GetUpdateManagerIfCreated()->Flush();
}

// Holds every 2D upload's texels by their address and their reference, as the threaded device
// does until its render thread has uploaded them, with a copy of what they held when handed over.
class HoldingUploadDevice : public NullGfxDevice
{
public:
    // data points into the texture's own texels and handedOver is a copy made at the upload, so
    // comparing the two later shows a write in between. data may be read only while the texels'
    // reference is held.
    struct Held
    {
        TextureID texture;
        const uint8_t* data;
        std::vector<uint8_t> handedOver;
    };
    void UploadTexture2D(TextureID texture, const GfxTextureUpload& upload) override
    {
        NullGfxDevice::UploadTexture2D(texture, upload);
        // Without the flag the address is not promised to hold once the call has returned, so such
        // an upload is left out.
        if (upload.data != nullptr && (upload.uploadFlags & kUploadTextureDataStaysValid) != 0)
            uploads.push_back(Held{texture, upload.data, std::vector<uint8_t>(upload.data, upload.data + upload.dataSize)});
    }
    // The device is asked to let go of the texels and keeps the reference instead, which is what
    // makes them count as shared at the next commit. Each reference kept here is owed a release,
    // which ReleaseAll gives.
    void ReleaseTextureUploadData(TextureUploadData* data) override { references.push_back(data); }
    // The uploads whose texels changed while held.
    int CountChanged() const
    {
        int changed = 0;
        for (const Held& held : uploads)
            changed += std::memcmp(held.data, held.handedOver.data(), held.handedOver.size()) != 0 ? 1 : 0;
        return changed;
    }
    // The render thread is done with all it holds.
    void ReleaseAll()
    {
        // The two lists go together: once the references are released, the addresses in uploads
        // may dangle, and CountChanged must not read them.
        for (TextureUploadData* reference : references)
            reference->ReleaseUploadReference();
        references.clear();
        uploads.clear();
    }
    std::vector<Held> uploads;
    std::vector<TextureUploadData*> references;
};

// The frame step uploads the atlas by its texels' address while the solver goes on, and a
// threaded device reads those texels on its render thread after the step: the next step's
// commit must not write into them, only into the atlas's own copy, which then still reaches
// the NumPy reference.
TEST_F(LiveGISceneTest, TheCommitWritesNoTexelsADeviceStillHoldsAndTheAtlasStillSolves)
{
    MakeScene("closed_box");
    const PatchSceneFixture::Reference reference =
        PatchSceneFixture::SolveWithNumPy(live->path, live->system.clusterCount, int(live->scene.probes.size()));
    ASSERT_TRUE(reference.ok);
    // Takes the place of the fixture's device before the manager is made, so the atlas textures'
    // first uploads go through it too. The fixture's device is put back at the end, before this
    // one goes out of scope.
    HoldingUploadDevice holding;
    SetMainGfxDevice(&holding);
    SetBackendGfxDevice(&holding);
    {
        RealtimeGIManager manager;
        manager.SetupSceneGI(kScene, false, Folder(), false);
        AtlasedSystem* system = manager.FindLiveSystem(systemHash);
        ASSERT_NE(system, nullptr);
        SendInputs(manager);
        HLRTManager* kit = manager.GetUpdateManagerIfCreated();
        int changed = 0, heldAcrossCommits = 0, frames = 0;
        // Drops what the set-up itself uploaded, so the first step starts with nothing held.
        holding.ReleaseAll();
        while (frames < 3000 && !(frames > 2 && system->GetSolutionData() != nullptr && Enlighten::IsSolutionConverged(system->GetSolutionData())))
        {
            const int32_t version = manager.GetOutputTextureVersion();
            const size_t heldBefore = holding.uploads.size();
            manager.Update();
            kit->Flush();
            changed += holding.CountChanged();
            // A step counts if an upload was held when it began and it raised the output version.
            // An upload of frame 0 is still held when frame 1 commits and is let go after it;
            // frame 2 starts with nothing held. The commits of odd frames are therefore the ones
            // that can meet held texels.
            heldAcrossCommits += heldBefore != 0 && manager.GetOutputTextureVersion() != version ? 1 : 0;
            // The render thread lags a frame: it lets go of what it held before this step.
            if (frames % 2 == 1)
                holding.ReleaseAll();
            ++frames;
        }
        ASSERT_LT(frames, 3000);
        manager.Update();
        kit->Flush();
        changed += holding.CountChanged();
        EXPECT_EQ(changed, 0) << "held upload texels written by a later commit";
        EXPECT_GT(heldAcrossCommits, 0) << "new output was committed while an upload was held";
        // The comparison reads the texture's current texels. A commit that wrote into a copy the
        // texture did not take over would pass the check on held texels and fail here.
        ExpectSolves(manager, reference);
        holding.ReleaseAll();
    }
    SetMainGfxDevice(&device);
    SetBackendGfxDevice(&device);
}

std::string HexOf(const Hash128& hash)
{
    uint8_t bytes[16];
    memcpy(bytes, &hash, 16);
    return std::string(FormatBytesHex(bytes).c_str());
}

// The three patch scenes as three systems of one scene, each in an atlas of its own, without
// probes; the files of those not written are missing.
class LiveSystemsJournalTest : public LiveGISceneTest
{
protected:
    // Written or not, each of the three scenes gets its entry in the mapping and an atlas;
    // written[i] decides only whether its data files exist. The mapping can thus ask for data that
    // cannot be loaded.
    void MakeSystems(const std::vector<bool>& written)
    {
        settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        const char* names[] = {"closed_box", "open_floor", "parallel_squares"};
        for (int i = 0; i < 3; ++i)
        {
            scenes.push_back(std::make_unique<PatchSceneFixture::LoadedScene>(names[i]));
            ASSERT_TRUE(scenes.back()->ok);
            if (written[size_t(i)])
            {
                ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), scenes.back()->scene, scenes.back()->system));
            }
            EnlightenSystemInformation system;
            system.atlasIndex = i;
            system.inputSystemHash = HashOf(scenes.back()->system.guid);
            system.radiositySystemHash = HashOf(scenes.back()->system.dataHash);
            mapping.GetSystems().push_back(system);
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = 64;
            atlas.atlasHash = HashOf(scenes.back()->system.atlasHash);
            atlas.firstSystemId = i;
            mapping.GetSystemAtlases().push_back(atlas);
        }
        mapping.SetSingleSceneRange(kScene);
        // The journal is switched on last and emptied at once, so the first list a test reads
        // holds nothing from before its own manager.
        Enlighten::EnableJournal(true);
        Enlighten::TakeJournal();
    }
    Hash128 DataHash(int i) const { return HashOf(scenes[size_t(i)]->system.dataHash); }
    Hash128 Guid(int i) const { return HashOf(scenes[size_t(i)]->system.guid); }

    std::vector<std::unique_ptr<PatchSceneFixture::LoadedScene>> scenes;
};

// The kit calls that bring one system live, in order. A refusal cuts the list short at the call
// that failed, and SetSolutionSpaces follows the allocation of the space it hands over.
const Names kAddition = {"AllocateSystem", "AddSystem", "AllocateSystemSolutionSpace", "SetSolutionSpaces"};
const Names kCreation = {"CreateUpdateManager", "SetSolverSettings", "SetUpdateCounters"};

Names Joined(std::initializer_list<Names> parts)
{
    Names all;
    for (const Names& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(LiveSystemsJournalTest, ChangeListsAddAndRemoveInOrderAndEqualSetsMakeNoKitCall)
{
    MakeSystems({true, true, false});
    test::LogCapture log;
    RealtimeGIManager manager;
    // The journal of this first set-up has no Flush in front, because there was no update manager
    // yet to flush: its creation calls stand there instead. The later set-ups start with a Flush.
    manager.SetupSceneGI(kScene, false, Folder(), true);
    // The two systems with data, one list: added, then the counters reset once.
    EXPECT_EQ(KitCalls(), Joined({kCreation, kAddition, kAddition, {"SetUpdateCounters"}}));
    EXPECT_TRUE(log.Contains("Failed loading Enlighten system data for hash: 0x" + HexOf(DataHash(2))));
    EXPECT_TRUE(log.Contains("Error adding Enlighten system data: " + HexOf(DataHash(2)) + ". RadiosityData is missing."));
    EXPECT_NE(manager.FindLiveSystem(DataHash(0)), nullptr);
    EXPECT_NE(manager.FindLiveSystem(DataHash(1)), nullptr);
    EXPECT_EQ(manager.FindLiveSystem(DataHash(2)), nullptr);
    EXPECT_EQ(manager.GetLiveSystems().GetLoadedSystems().Size(), 2u);
    EXPECT_EQ(manager.GetPendingAlbedoSystems().size(), 2u);
    EXPECT_EQ(manager.GetAtlases().GetEntries().size(), 2u);

    // Its data written, the third is added at the next set-up, alone.
    ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(folder.Path(), scenes[2]->scene, scenes[2]->system));
    manager.SetupSceneGI(kScene, false, Folder(), true);
    EXPECT_EQ(KitCalls(), Joined({{"Flush"}, kAddition, {"SetUpdateCounters"}}));
    EXPECT_NE(manager.FindLiveSystem(DataHash(2)), nullptr);

    // The same request again: equal digests, no kit call beyond the set-up's flush.
    manager.SetupSceneGI(kScene, false, Folder(), true);
    EXPECT_EQ(KitCalls(), Names{"Flush"});
    // Additive (mode 1) with the scene's systems already live: no system call either.
    manager.RequestSceneGISetup(kScene, 1);
    EXPECT_EQ(KitCalls(), Names{"Flush"});

    // The mapping loses the first system (replacing): removed, its data unloaded after a flush;
    // an albedo-ready system leaves that list, a pending one stays queued.
    manager.GetAlbedoReadySystems().push_back(Guid(0));
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    mapping.GetSystems().erase(mapping.GetSystems().begin());
    manager.SetupSceneGI(kScene, false, Folder(), true);
    // (The kit detaches the released space on its own thread, at a time of its choosing.)
    Names calls = KitCalls();
    calls.erase(std::remove(calls.begin(), calls.end(), "SetSolutionSpaces"), calls.end());
    // The first Flush is the set-up's own. The second comes after the removal, so the kit's
    // threads are done with the system before its data is unloaded.
    EXPECT_EQ(calls, (Names{"Flush", "ReleaseSystemSolutionSpaces", "RemoveSystem", "SetUpdateCounters", "Flush"}));
    EXPECT_EQ(manager.FindLiveSystem(DataHash(0)), nullptr);
    EXPECT_EQ(manager.GetGIDataStore().FindSystem(DataHash(0)), nullptr) << "unloaded";
    EXPECT_NE(manager.GetGIDataStore().FindSystem(DataHash(1)), nullptr);
    EXPECT_TRUE(manager.GetAlbedoReadySystems().empty());
    const dynamic_array<Hash128>& pending = manager.GetPendingAlbedoSystems();
    EXPECT_NE(std::find(pending.begin(), pending.end(), Guid(0)), pending.end());
    EXPECT_EQ(manager.GetLiveSystems().FindDataHashByGuid(Guid(0)), Hash128());
    EXPECT_EQ(manager.GetLiveSystems().FindDataHashByGuid(Guid(1)), DataHash(1));

    // A remade update manager (another lightmaps mode) takes the live systems out without
    // unloading them and adds them back to the new one.
    settings->SetLightmapsMode(kLightmapsModeNonDirectional);
    manager.Update();
    calls = KitCalls();
    calls.erase(std::remove(calls.begin(), calls.end(), "SetSolutionSpaces"), calls.end());
    const Names removal = {"ReleaseSystemSolutionSpaces", "RemoveSystem"};
    const Names addition = {"AllocateSystem", "AddSystem", "AllocateSystemSolutionSpace"};
    // Both systems are out and the queue is flushed before the old manager is stopped and
    // destroyed. The creation calls and the two additions follow on the new manager, and the frame
    // step then goes on to its Update. SetSolutionSpaces is missing from the additions because it
    // was filtered out above.
    EXPECT_EQ(calls, Joined({removal, removal, {"SetUpdateCounters", "Flush", "Stop", "DestroyUpdateManager"}, kCreation, addition, addition,
                             {"SetUpdateCounters", "Update"}}));
    EXPECT_NE(manager.FindLiveSystem(DataHash(1)), nullptr);
    EXPECT_NE(manager.FindLiveSystem(DataHash(2)), nullptr);
    EXPECT_EQ(manager.GetGIDataStore().GetSystemCount(), 2u);
}

TEST_F(LiveSystemsJournalTest, ARefusedAdditionIsLoggedAndTheListStillEndsWithTheCounters)
{
    struct Row
    {
        const char* refused;
        Names calls; // of the refused system, after its allocation
        const char* message;
    };
    // What has to be undone depends on the step that fails: a refused allocation leaves nothing to
    // remove, while a system refused by AddSystem, or left without its solution space, is taken
    // out again with RemoveSystem.
    const Row rows[] = {
        {"AllocateSystem", {"AllocateSystem"}, "Failed to allocate system."},
        {"AddSystem", {"AllocateSystem", "AddSystem", "RemoveSystem"}, "Failed to add system to manager."},
        {"AllocateSystemSolutionSpace", {"AllocateSystem", "AddSystem", "AllocateSystemSolutionSpace", "RemoveSystem"},
         "Failed to allocate system solution space."},
    };
    // The first system alone has data, so it is the one that gets as far as the kit; the other two
    // end at their missing data without a kit call.
    MakeSystems({true, false, false});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.refused);
        test::LogCapture log;
        RealtimeGIManager manager;
        // The update manager is made and the journal emptied before the failure is set, so the
        // creation calls do not mix into the list and the failure meets the set-up alone. The
        // set-up then starts with its Flush.
        manager.GetUpdateManager();
        KitCalls();
        Enlighten::InjectFailure(row.refused);
        manager.SetupSceneGI(kScene, false, Folder(), true);
        Enlighten::InjectFailure(nullptr);
        // The requested systems, then the store's loaded ones: the refused one is tried twice.
        const Names attempt = Joined({row.calls, {"SetUpdateCounters"}});
        const Names expected = Joined({{"Flush"}, attempt, attempt});
        EXPECT_EQ(KitCalls(), expected);
        EXPECT_TRUE(log.Contains("Error adding Enlighten system " + HexOf(DataHash(0)) + ": " + row.message));
        EXPECT_EQ(manager.FindLiveSystem(DataHash(0)), nullptr);
        EXPECT_TRUE(manager.GetLiveSystems().GetLoadedSystems().Empty());
        EXPECT_TRUE(manager.GetPendingAlbedoSystems().empty());
        // Nothing holds the atlas: the next frame step frees it.
        manager.Update();
        // An entry may also remain, but then the mapping has to name it: with no system using the
        // atlas, a scene reference is what keeps it.
        EXPECT_TRUE(manager.GetAtlases().GetEntries().empty() || manager.GetAtlases().GetEntries()[0].record->sceneReferences.load() > 0);
    }
}

TEST_F(LiveGISceneTest, AProbeSetTheLightProbesDoNotIndexIsSkippedQuietlyAndTriedAgainLater)
{
    MakeScene("closed_box");
    ASSERT_NE(probes, nullptr);
    LightProbeData data = probes->GetData();
    // The light probes now index a set under another hash than the one the mapping and the store
    // use, so the store's probe set finds no records of its own.
    data.m_ProbeSets[0].m_Hash = Hash128{1, 2};
    probes->SetData(data);
    Enlighten::EnableJournal(true);
    test::LogCapture log;
    RealtimeGIManager manager;
    manager.SetupSceneGI(kScene, false, Folder(), false);
    Names calls = KitCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AllocateProbeSet"), 0);
    EXPECT_TRUE(manager.GetLiveSystems().GetLoadedProbeSets().Empty());
    EXPECT_FALSE(log.Contains("probe"));
    EXPECT_NE(manager.GetGIDataStore().FindProbeSet(probeSetHash), nullptr) << "its data stays";

    data.m_ProbeSets[0].m_Hash = probeSetHash;
    probes->SetData(data);
    manager.SetupSceneGI(kScene, false, Folder(), false);
    calls = KitCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AllocateProbeSet"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AddProbeSet"), 1);
    EXPECT_EQ(manager.GetLiveSystems().GetLoadedProbeSets().Size(), 1u);

    // A probe set whose records run past the light probes' is refused.
    data.m_ProbeSets[0].m_Offset = 1;
    // The set's size is the number of all the positions, so an offset of 1 runs one past the end:
    // 8 records would need positions 1 to 8 where the last is 7.
    probes->SetData(data);
    manager.GetLiveSystems().GetLoadedProbeSets();
    // AddProbeSet is called directly, because the set is live already and a set-up that asks for
    // the same hashes would have nothing to add. The lookup is built from the changed data, as it
    // is what carries the new offset.
    LiveSystemsContext context;
    context.updateManager = manager.GetUpdateManagerIfCreated();
    context.store = &manager.GetGIDataStore();
    ProbeSetLookup index(kMemTempAlloc);
    BuildProbeSetLookup(probes->GetData(), index);
    EXPECT_FALSE(manager.GetLiveSystems().AddProbeSet(context, probeSetHash, *manager.GetGIDataStore().FindProbeSet(probeSetHash), index));
    EXPECT_TRUE(log.Contains("Error adding Enlighten probe set: Failed to allocate probe set " + HexOf(probeSetHash) + "."));
}

TEST_F(LiveGISceneTest, SystemTexturesTakeTheirKindsFormatNameAndFilterAndStartZero)
{
    struct Row
    {
        GITextureType type;
        bool rgb9e5;
        const char* name;
        TextureFormat format;
        int32_t lightmapFormat, colorSpace;
        bool pointFilter, error;
    };
    // rgb9e5 is set before the texture is made and shows in the two irradiance rows, whose format
    // and name depend on it. The last row casts a number that is not a handled kind: it still gets
    // a texture, RGBA32 and with no kind in its name, and the error is logged. The other rows must
    // not log it.
    const Row rows[] = {
        {GITextureType::Irradiance, true, "Morix GI (64x32) Irradiance RGB9e5", kTexFormatRGB9E5, 0, 0, false, false},
        {GITextureType::Irradiance, false, "Morix GI (64x32) Irradiance RGBM", kTexFormatRGBA32, 9, 0, false, false},
        {GITextureType::Directionality, true, "Morix GI (64x32) Realtime Directionality", kTexFormatRGBA32, 0, 0, false, false},
        {GITextureType::Emissive, true, "Morix GI (64x32) Emissive fp16", kTexFormatRGBAHalf, 0, 0, true, false},
        {GITextureType::BakedAlbedo, true, "Morix GI (64x32) Baked Albedo", kTexFormatARGB32, 0, 1, true, false},
        {GITextureType::Baked, true, "Morix GI (64x32) Baked", kTexFormatRGBA32, 2, 1, false, false},
        {static_cast<GITextureType>(8), true, "Morix GI (64x32)", kTexFormatRGBA32, 0, 1, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetRGB9e5(row.rgb9e5);
        test::LogCapture log;
        Texture2D* texture = BuildSystemTexture(64, 32, row.type);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(std::string(texture->GetName()), row.name);
        EXPECT_EQ(texture->GetTextureFormat(), row.format);
        EXPECT_EQ(texture->GetUsageMode(), row.lightmapFormat);
        EXPECT_EQ(texture->GetStoredColorSpace(), row.colorSpace);
        EXPECT_EQ(texture->GetHideFlags(), kHideFlagsHiddenAndNotSaved);
        EXPECT_EQ(texture->GetSettings().wrapU, kTexWrapClamp);
        EXPECT_EQ(texture->GetSettings().wrapV, kTexWrapClamp);
        EXPECT_EQ(texture->GetSettings().wrapW, kTexWrapClamp);
        EXPECT_EQ(texture->GetSettings().filterMode == kTexFilterNearest, row.pointFilter);
        EXPECT_EQ(log.Contains("Explicitly handle all the GI texture types in BuildSystemTexture."), row.error);
        EXPECT_TRUE(texture->IsUploaded());
        const TextureImageData* image = texture->GetImageData();
        ASSERT_NE(image, nullptr);
        for (uint64_t i = 0; i < uint64_t(64 * 32 * GetBytesPerPixel(row.format)); ++i)
            ASSERT_EQ(image->GetData()[i], 0) << i;
        Object::Delete(texture);
    }
}

// A texture handle owns its updater; each goes back to the kit allocator once.
class CountingKitAllocator : public Geo::AnsiAllocator
{
public:
    // Notes the alignment asked for under the two names the test checks; other allocations pass
    // through unrecorded. Free below counts under whatever name it is given.
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* what) override
    {
        if (std::string(what) == "MorixGPUTextureUpdater" || std::string(what) == "MorixGPUTexture")
            allocated[what] = alignment;
        return Geo::AnsiAllocator::Allocate(size, alignment, file, line, what);
    }
    void Free(void* memory, const char* file, int line, const char* what) override
    {
        ++freed[what];
        Geo::AnsiAllocator::Free(memory, file, line, what);
    }
    std::map<std::string, size_t> allocated;
    std::map<std::string, int> freed;
};

TEST(MorixGPUTexture, TheHandleReleasesItsUpdaterOnceAndTheUpdaterTellsTheKitWhereToWrite)
{
    CountingKitAllocator allocator;
    // Installed before the first object is made and taken out after the last one is released, so
    // each is freed by the allocator that made it.
    Geo::SetMemoryAllocator(&allocator);
    uint8_t atlas[64];
    MorixGPUTextureUpdater* updater = MorixGPUTextureUpdater::Create(GIOutputTextureCode::Rgb9e5, 256, atlas + 8, 5, 6, 1, 0);
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->GetTextureBuffer(), atlas + 8);
    EXPECT_EQ(updater->GetPitch(), 256);
    EXPECT_EQ(updater->GetWidth(), 5);
    EXPECT_EQ(updater->GetHeight(), 6);
    EXPECT_EQ(updater->GetOutputIndex(), 0);
    EXPECT_TRUE(updater->IsFormat(11));
    EXPECT_FALSE(updater->IsFormat(3));
    MorixGPUTexture* texture = MorixGPUTexture::Create(updater);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetUpdater(), updater);
    EXPECT_EQ(MorixGPUTexture::Create(nullptr), nullptr);
    // The handle alone is released here. The two counts of 1 below show that it released its
    // updater along with itself, and that neither was freed twice.
    texture->Release();
    EXPECT_EQ(allocator.allocated["MorixGPUTextureUpdater"], 8u);
    EXPECT_EQ(allocator.allocated["MorixGPUTexture"], 8u);
    EXPECT_EQ(allocator.freed["MorixGPUTextureUpdater"], 1);
    EXPECT_EQ(allocator.freed["MorixGPUTexture"], 1);
    Geo::SetMemoryAllocator(nullptr);
}

// What LookupRecord answers with; the test sets both before it hands the function over. They stand
// outside the test because the callback is a plain function, and it leaves its context pointer
// unused.
RealtimeAtlasTextures* s_LookupRecord = nullptr;
Hash128 s_LookupHash;
RealtimeAtlasTextures* LookupRecord(const Hash128& dataHash, void*) { return dataHash == s_LookupHash ? s_LookupRecord : nullptr; }

// Two systems in one 128-texel RGBA32 atlas and a second atlas whose first system is not live.
TEST_F(LiveGISceneTest, AtlasAddressesUsesAndReleasesFollowTheMapping)
{
    SetRGB9e5(false);
    settings = static_cast<LightmapSettings*>(
        ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const Hash128 guids[3] = {Hash128{1, 1}, Hash128{2, 2}, Hash128{3, 3}};
    const int32_t offsets[3][2] = {{0, 0}, {64, 0}, {0, 0}};
    for (int i = 0; i < 3; ++i)
    {
        EnlightenSystemInformation system;
        system.atlasIndex = i < 2 ? 0 : 1;
        system.atlasOffsetX = offsets[i][0];
        system.atlasOffsetY = offsets[i][1];
        system.inputSystemHash = guids[i];
        system.radiositySystemHash = Hash128{10u + uint64_t(i), 0};
        mapping.GetSystems().push_back(system);
    }
    for (int a = 0; a < 2; ++a)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 128;
        atlas.atlasHash = Hash128{100u + uint64_t(a), 0};
        // firstSystemId names the system whose live record stands for the atlas when it is
        // published: system 0, with data hash 10, for the first atlas and system 2, with data hash
        // 12, for the second.
        atlas.firstSystemId = a == 0 ? 0 : 2;
        mapping.GetSystemAtlases().push_back(atlas);
    }
    GIDataStore store;
    {
        RealtimeAtlasSet atlases;
        AtlasedSystem first, second, stray;
        // The first use makes the atlas's texture for this output slot and gives the address of
        // the system's place in it, here the first byte. The new texture is dirty and not yet
        // valid.
        uint8_t* base = atlases.Acquire(guids[0], first, 0, 64, 64, mapping, store);
        ASSERT_NE(base, nullptr);
        RealtimeAtlasTextures* record = first.atlas;
        ASSERT_NE(record, nullptr);
        Texture2D* texture = RealtimeAtlasSet::ResolveTexture(record->textureIDs[0]);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(base, texture->GetImageData()->GetData());
        EXPECT_TRUE(record->dirty[0]);
        EXPECT_FALSE(record->valid[0]);
        record->dirty[0] = false;
        record->valid[0] = true;
        // The offset x = 64 at 4 bytes a texel is 256 bytes into the row. The flags were turned
        // round just before, so an Acquire that made the texture again would set them back and be
        // noticed.
        EXPECT_EQ(atlases.Acquire(guids[1], second, 0, 64, 64, mapping, store), base + 256);
        EXPECT_EQ(second.atlas, record);
        EXPECT_FALSE(record->dirty[0]) << "the second system finds the texture made";
        EXPECT_TRUE(record->valid[0]);
        EXPECT_EQ(record->users.load(), 2);
        EXPECT_EQ(GetAtlasRowBytes(mapping, guids[1], kTexFormatRGBA32), 512);
        EXPECT_EQ(GetAtlasRowBytes(mapping, Hash128{9, 9}, kTexFormatRGBA32), 0);
        // A rectangle past the atlas's edge gets no address; an unknown GUID no record.
        EXPECT_EQ(atlases.Acquire(guids[1], second, 0, 65, 64, mapping, store), nullptr);
        // 64 + 65 = 129 is one texel more than the atlas has, hence no address. The call found the
        // record all the same and counted its use, which makes 3.
        EXPECT_EQ(record->users.load(), 3);
        EXPECT_EQ(atlases.Acquire(Hash128{9, 9}, stray, 0, 4, 4, mapping, store), nullptr);
        EXPECT_EQ(stray.atlas, nullptr);
        EXPECT_EQ(first.outputOffsets[0], 0u);
        EXPECT_EQ(second.outputOffsets[0], AtlasedSystem::kNoOutput) << "the refused rectangle has no place";
        EXPECT_EQ(first.outputOffsets[1], AtlasedSystem::kNoOutput);

        // An output's address while an upload holds the atlas's texels: inside a copy that is
        // the texture's own, with the texels as they were; nothing past the texels' end.
        const size_t rows = 511u * 63u + 256u;
        texture->GetImageData()->GetData()[256] = 0x5A;
        TextureImageData* uploaded = const_cast<TextureImageData*>(texture->GetImageData());
        // The added reference stands for a device that still holds the upload. It is what makes
        // WritableOutput give the texture a copy; after the Release further down there is one
        // owner again and the same address comes back.
        uploaded->AddReference();
        uint8_t* own = RealtimeAtlasSet::WritableOutput(*record, 0, 256, rows);
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, uploaded->GetData() + 256);
        EXPECT_EQ(own, texture->GetImageData()->GetData() + 256);
        EXPECT_EQ(own[0], 0x5A);
        own[0] = 0;
        EXPECT_EQ(uploaded->GetData()[256], 0x5A) << "the uploaded texels stay as handed over";
        uploaded->Release();
        EXPECT_EQ(RealtimeAtlasSet::WritableOutput(*record, 0, 256, rows), own) << "not shared: written in place";
        // The texels end at 128 * 512 = 65536 bytes. The range asked for starts at 65532 and would
        // end at 65540, so it is refused as a whole.
        EXPECT_EQ(RealtimeAtlasSet::WritableOutput(*record, 0, 128u * 512u - 4u, 8), nullptr);
        EXPECT_EQ(RealtimeAtlasSet::WritableOutput(*record, 1, 0, 4), nullptr) << "no directionality texture was made";
        base = texture->GetImageData()->GetData();

        // Publishing: the live atlas's textures, zeros and a warning for the one without output.
        s_LookupHash = Hash128{10, 0};
        s_LookupRecord = record;
        // Publishing asks this lookup for an atlas's live record by data hash. It knows the hash
        // 10 alone, so the second atlas has no output.
        atlases.SetSystemRecordLookup(&LookupRecord, nullptr);
        {
            test::LogCapture log;
            atlases.Publish(mapping);
            EXPECT_TRUE(log.Contains("GI output for inputsystem: " + HexOf(guids[2]) + " (" + HexOf(Hash128{12, 0}) + ") is missing."));
        }
        const dynamic_array<LightmapTextureIDs>& published = settings->GetSharedData().GetRealtimeTextures();
        ASSERT_EQ(published.size(), 2u);
        EXPECT_EQ(published[0].colour, texture->GetTextureID());
        EXPECT_EQ(published[0].directional, 0u);
        EXPECT_EQ(published[1].colour, 0u);
        EXPECT_EQ(published[1].directional, 0u);
        EXPECT_EQ(published[1].shadowMask, 0u);

        // In use: not released; the uses dropped and no scene entry naming it: released.
        {
            test::LogCapture log;
            // The uses still stand at 3, so both ways of releasing have to leave the textures
            // alone, the direct one with a message.
            EXPECT_FALSE(RealtimeAtlasSet::ReleaseTextures(*record));
            EXPECT_TRUE(log.Contains("Attempting to release atlas texture that is in use. Cannot release texture."));
            atlases.ReleaseAll();
            EXPECT_EQ(atlases.GetEntries().size(), 1u) << "kept while its systems can reach it";
            EXPECT_NE(RealtimeAtlasSet::ResolveTexture(record->textureIDs[0]), nullptr);
        }
        // The uses are dropped by hand, as these systems were not added and removed through the
        // live systems. Two counts keep an atlas: its uses and the mapping entries that name it.
        // ReleaseUnused frees it when both are 0, and the two calls below differ in the second
        // count alone.
        record->users.store(0);
        atlases.RecountReferences(mapping);
        EXPECT_EQ(record->sceneReferences.load(), 1);
        atlases.ReleaseUnused();
        EXPECT_EQ(atlases.GetEntries().size(), 1u) << "the mapping still names it";
        EnlightenSceneMapping none(kMemTempAlloc);
        atlases.RecountReferences(none);
        const int32_t id = texture->GetInstanceID();
        first.atlas = second.atlas = nullptr;
        atlases.ReleaseUnused();
        EXPECT_TRUE(atlases.GetEntries().empty());
        EXPECT_EQ(RealtimeAtlasSet::ResolveTexture(id), nullptr);
        // The empty mapping publishes an empty list.
        atlases.Publish(none);
        EXPECT_TRUE(settings->GetSharedData().GetRealtimeTextures().empty());
    }
}

// A long change list looks its systems up through the mapping index: the first entry of a GUID
// the mapping names twice, nothing for one it does not name, and the same atlas addresses and
// row bytes as the walk over the mapping.
TEST_F(LiveGISceneTest, TheMappingIndexFindsWhatTheWalkFinds)
{
    SetRGB9e5(false);
    EnlightenSceneMapping mapping(kMemTempAlloc);
    const int32_t offsets[4][2] = {{32, 16}, {0, 0}, {48, 0}, {16, 40}};
    const Hash128 guids[4] = {Hash128{7, 1}, Hash128{3, 9}, Hash128{7, 1}, Hash128{5, 5}}; // the third repeats the first
    for (int i = 0; i < 4; ++i)
    {
        EnlightenSystemInformation system;
        system.atlasIndex = 0;
        system.atlasOffsetX = offsets[i][0];
        system.atlasOffsetY = offsets[i][1];
        system.inputSystemHash = guids[i];
        system.radiositySystemHash = Hash128{20u + uint64_t(i), 0};
        mapping.GetSystems().push_back(system);
    }
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 64;
    atlas.atlasHash = Hash128{200, 0};
    mapping.GetSystemAtlases().push_back(atlas);
    // Built after the last push_back: Find gives pointers into the mapping's own array, which
    // growing may move.
    const MappingSystemIndex index(mapping);
    EXPECT_EQ(index.Find(guids[0]), &mapping.GetSystems()[0]);
    EXPECT_EQ(index.Find(guids[1]), &mapping.GetSystems()[1]);
    EXPECT_EQ(index.Find(guids[3]), &mapping.GetSystems()[3]);
    EXPECT_EQ(index.Find(Hash128{7, 2}), nullptr);
    GIDataStore store;
    // Two sets, so each makes its own texture and neither finds the other's. The addresses
    // therefore differ and are compared as distances from the start of their own texels.
    RealtimeAtlasSet walked, indexed;
    for (const Hash128& guid : {guids[0], guids[1], guids[3], Hash128{7, 2}})
    {
        AtlasedSystem a, b;
        uint8_t* byWalk = walked.Acquire(guid, a, 0, 8, 8, mapping, store);
        uint8_t* byIndex = indexed.Acquire(guid, b, 0, 8, 8, mapping, store, &index);
        EXPECT_EQ(byWalk == nullptr, byIndex == nullptr);
        if (byWalk != nullptr && byIndex != nullptr)
        {
            const Texture2D* walkedTexture = RealtimeAtlasSet::ResolveTexture(a.atlas->textureIDs[0]);
            const Texture2D* indexedTexture = RealtimeAtlasSet::ResolveTexture(b.atlas->textureIDs[0]);
            EXPECT_EQ(byWalk - walkedTexture->GetImageData()->GetData(), byIndex - indexedTexture->GetImageData()->GetData());
        }
        EXPECT_EQ(GetAtlasRowBytes(mapping, guid, kTexFormatRGBA32, &index), GetAtlasRowBytes(mapping, guid, kTexFormatRGBA32));
        // a and b end with this turn and drop their pointers to the record here. The uses they
        // counted stay, and ReleaseTextures refuses a record in use, which is why the end of the
        // test sets the counts to 0 first.
        a.atlas = b.atlas = nullptr;
    }
    // The first system's offset (32, 16) in a 64-texel RGBA32 atlas.
    AtlasedSystem first;
    // Row 16 of a 64-texel atlas plus 32 is texel 1056, which lies 4224 bytes in at 4 bytes a
    // texel.
    uint8_t* address = indexed.Acquire(guids[0], first, 0, 8, 8, mapping, store, &index);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address - RealtimeAtlasSet::ResolveTexture(first.atlas->textureIDs[0])->GetImageData()->GetData(), (16 * 64 + 32) * 4);
    first.atlas = nullptr;
    for (RealtimeAtlasSet* set : {&walked, &indexed})
        for (const RealtimeAtlasSet::Entry& entry : set->GetEntries())
        {
            entry.record->users.store(0);
            RealtimeAtlasSet::ReleaseTextures(*entry.record);
        }
}

TEST_F(LiveGISceneTest, TheFrameStepWaitsForTheSceneLoadHandsAlbedoOverAndDoesNothingWithRealtimeLightmapsOff)
{
    MakeScene("closed_box");
    Enlighten::EnableJournal(true);
    RealtimeGIManager manager;
    manager.SetupSceneGI(kScene, false, Folder(), false);
    KitCalls();
    settings->GetWritableGISettings().m_EnableRealtimeLightmaps = false;
    manager.Update();
    EXPECT_EQ(KitCalls(), Names{}) << "realtime lightmaps off: no call at all";
    settings->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
    // The flag stays until a load step with time to spare clears it. Until then a frame step makes
    // no kit call, even with realtime lightmaps on again.
    manager.SetSceneLoadPending();
    manager.Update();
    EXPECT_EQ(KitCalls(), Names{}) << "a scene load is pending";
    EXPECT_FALSE(manager.GetConverged()) << "the convergence test runs all the same (albedo pending)";

    // Albedo handed over within the budget: one relight-all once the list ran empty, the input
    // version one higher; a frame step without any leaves both alone.
    // The load's time slices: none left after the data (all of it in already), then one to spare,
    // which relights everything and clears the flag.
    EXPECT_FALSE(manager.LoadSceneGIStep(0, kScene, settings, 0));
    EXPECT_TRUE(manager.IsSceneLoadPending());
    EXPECT_TRUE(manager.LoadSceneGIStep(1000, kScene, settings, 0));
    EXPECT_FALSE(manager.IsSceneLoadPending());
    EXPECT_EQ(KitCalls(), (Names{"RelightAll", "Update"}));
    manager.GetUpdateManagerIfCreated()->Flush();
    KitCalls();
    manager.GetAlbedoReadySystems().push_back(guid);
    const int32_t version = manager.GetInputTextureVersion();
    manager.Update();
    manager.GetUpdateManagerIfCreated()->Flush();
    Names calls = KitCalls();
    // The system's albedo reaches it on the kit's thread, at a time of that thread's own.
    const auto handedOver = std::remove(calls.begin(), calls.end(), "SetAlbedoData");
    // std::remove moves the kept names to the front, so the distance from its result to the end is
    // the number of names taken out.
    EXPECT_EQ(calls.end() - handedOver, 1) << "the ready system's buffers handed to it once";
    calls.erase(handedOver, calls.end());
    EXPECT_EQ(calls, (Names{"RelightAll", "Update", "Flush"}));
    EXPECT_EQ(manager.GetInputTextureVersion(), version + 1);
    EXPECT_TRUE(manager.GetAlbedoReadySystems().empty());
    manager.GetUpdateManagerIfCreated()->Flush();
    KitCalls();
    // A step with an empty list: no relight and no new input version, just the kit's Update.
    manager.Update();
    EXPECT_EQ(KitCalls(), (Names{"Update"}));
    EXPECT_EQ(manager.GetInputTextureVersion(), version + 1);
}

TEST_F(LiveGISceneTest, GuidCommandsReachTheLiveTargetAndNothingForAGuidTheKitNoLongerKnows)
{
    MakeScene("closed_box");
    RealtimeGIManager manager;
    manager.SetupSceneGI(kScene, false, Folder(), false);
    HLRTManager* kit = manager.GetUpdateManagerIfCreated();
    // The environment IDs are set by commands queued when the system and the probe set were added,
    // so they are read after this wait and not before.
    kit->Flush();
    AtlasedSystem* system = manager.FindLiveSystem(systemHash);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetEnvironmentId(), (Geo::GeoGuid{0, 8})) << "set by the addition's command";
    const HashMap128<LiveProbeSet>::Entry& probeSet = manager.GetLiveSystems().GetProbeSetsByGuid().Entries()[0];
    EXPECT_EQ(probeSet.value.probeSet->GetEnvironmentId(), (Geo::GeoGuid{0, 8}));
    Enlighten::MultithreadCpuWorker& worker = *kit->GetWorker();
    // The commands run in this order. The first names the live system, the other two a GUID that
    // no system or probe set has. If such a lookup fell back on another target, 7, 7 would show in
    // one of the IDs below; instead the system keeps 5, 6 and the probe set its 0, 8.
    worker.EnqueueCommand<SystemGuidCommand>(system->GetId(), &Enlighten::CpuSystem::SetEnvironmentId, 5u, 6u);
    worker.EnqueueCommand<SystemGuidCommand>(Geo::GeoGuid{9, 9}, &Enlighten::CpuSystem::SetEnvironmentId, 7u, 7u);
    worker.EnqueueCommand<ProbeSetGuidCommand>(Geo::GeoGuid{9, 9}, &Enlighten::CpuProbeSet::SetEnvironmentId, 7u, 7u);
    kit->Flush();
    EXPECT_EQ(system->GetEnvironmentId(), (Geo::GeoGuid{5, 6}));
    EXPECT_EQ(probeSet.value.probeSet->GetEnvironmentId(), (Geo::GeoGuid{0, 8}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
