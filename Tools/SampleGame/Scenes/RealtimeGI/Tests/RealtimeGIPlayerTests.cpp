// The sample game run end to end (Fixtures/SampleGameRuns.h) through its realtime-GI scenes:
// their GI data loaded and solved to the NumPy reference, followed through light, sky and
// surface changes, the debug view, damaged data and streamed bundles.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/Platform/ProcessorCount.h"
#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Player/Tests/Fixtures/SampleGameRuns.h"
#include "Player/Tests/Fixtures/TestRunFolder.h"
#include "PlatformLayers/Enlighten/EnlightenEnvironment.h"
#include "PlatformLayers/Enlighten/EnlightenFormats.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/KitTestObjects.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace test::sample_game;
namespace fs = std::filesystem;

std::vector<uint8_t> ReadGIFile(const fs::path& folder, const Hash128& hash, const std::string& extension)
{
    uint8_t bytes[16];
    memcpy(bytes, &hash, 16);
    char digits[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(digits + 2 * i, 3, "%02x", bytes[i]);
    const std::string text = ReadFile(folder / std::string(digits, 2) / (std::string(digits) + "." + extension));
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A data block of a GI file at the offset: {type, platform, length} then the bytes; the offset
// moves past it. Null when the file is too short.
const uint8_t* GIBlock(const std::vector<uint8_t>& file, size_t& offset, int32_t& length)
{
    if (offset + 8 > file.size())
        return nullptr;
    memcpy(&length, file.data() + offset + 4, 4);
    const uint8_t* data = file.data() + offset + 8;
    offset += 8 + size_t(length < 0 ? 0 : length);
    return offset <= file.size() ? data : nullptr;
}

// An object store for reading a written level back in the test's process, with the level's
// shared assets found by the name the level gives them; whatever was loaded from either goes
// with it (also after a failed assertion).
class ReadBackStore
{
public:
    ReadBackStore(std::string level, const std::string& shared) : m_Level(std::move(level)), m_Own(GetObjectStorePtr() == nullptr)
    {
        if (m_Own)
            CreateObjectStore();
        GetObjectStore().SetPathRemap(String(kShared), String(shared.c_str()));
    }
    ~ReadBackStore()
    {
        ObjectStore& store = GetObjectStore();
        for (const std::string& file : {m_Level, std::string(kShared)})
        {
            dynamic_array<InstanceID> ids(kMemTempAlloc);
            store.Lock();
            store.CollectInstanceIDsOfFile(String(file.c_str()), ids);
            store.Unlock();
            DeleteObjectsBatch(ids.data(), ids.size());
        }
        store.SetPathRemap(String(kShared), String());
        if (m_Own)
            DestroyObjectStore();
    }
    ReadBackStore(const ReadBackStore&) = delete;
    ReadBackStore& operator=(const ReadBackStore&) = delete;

private:
    static constexpr const char* kShared = "sharedassets0.assets";
    std::string m_Level;
    bool m_Own;
};

// The builder's realtime-GI scene, from the closed box of the GI writer's descriptions (six
// walls of 4 x 4 clusters, 96 in all, 2 x 2 texels each: a 20 x 20 output in a 32 x 32 atlas;
// bounce 0.9; two probes): the player loads it through its scene load after level0, and the GI
// module, whose update manager level0's directional lightmap settings made, remakes it at the
// next frame for the scene's non-directional mode; the run's log is clean. Read back, the level
// holds the lightmap settings, the scene mapping, the light probes and the patch renderers the
// GI folder's files name: each quad's lightmap uv covers a texel of the cluster at its place,
// whose material is its renderer's.
TEST_F(SampleGame, HeadlessTheRealtimeGISceneLoadsWithItsGIDataAndRemakesTheUpdateManagerForItsMode)
{
    const std::string game = BuildVariant("RealtimeGIGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt"});
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "20"});
    const GameRun run = Play(game, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const std::string setUp = "Setting up 1 worker threads for Enlighten.\n";
    const std::string loading = "SampleGame: loading the scene RealtimeGI at frame 1\n";
    EXPECT_TRUE(test::HasLinesInOrder(
        text, {loading, "SampleGame: scene RealtimeGI: frame 10 of the scene (frame 11)\n", "SampleGame: 20 frames, checks passed"}))
        << text;
    // Each update manager's command thread logs its set-up on its own time, and each worker its
    // line before its start is answered: the first manager's lines come before the second
    // manager is made (its teardown waits for its thread), the second's after the load that
    // remade it, at any place among the main thread's later lines (past the game's last one, as
    // well).
    EXPECT_TRUE(test::HasLinesInOrder(text, {setUp, "  Thread -> id: ", setUp, "  Thread -> id: "})) << text;
    EXPECT_EQ(Occurrences(text, setUp), 2u) << text;
    EXPECT_EQ(Occurrences(text, "  Thread -> id: "), 2u) << text;
    ASSERT_NE(text.find(loading), std::string::npos) << text;
    EXPECT_GT(text.rfind(setUp), text.find(loading)) << "the remade manager's set-up: " << text;
    // The scene's one system is queued for its albedo when it goes live: the null device has
    // nothing to draw it with.
    size_t albedoRecords = 0;
    EXPECT_EQ(Joined(RecordsOtherThanTheGamesAndNoDeviceAlbedo(text, albedoRecords)), "") << text;
    EXPECT_GE(albedoRecords, 1u) << text;

    const fs::path data = root / "RealtimeGIGame_Data";
    const std::string level = (data / ("level" + std::to_string(ListedScenes().size() + 1))).string();
    const fs::path giFolder = data / "Assets/Scenes/GI/RealtimeGI";
    ReadBackStore files(level, (data / "sharedassets0.assets").string());
    {
        ObjectStore& store = GetObjectStore();
        test::LogCapture capture;
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
        store.Lock();
        store.ListObjectsAndClassesOfFile(String(level.c_str()), pathIDs, classes);
        store.Unlock();
        LightmapSettings* settings = nullptr;
        std::vector<MeshRenderer*> renderers;
        for (size_t i = 0; i < pathIDs.size() && i < classes.size(); ++i)
        {
            Object* object = LoadObjectByInstanceID(store.InstanceIDForFileObject(String(level.c_str()), pathIDs[i]));
            if (object != nullptr && object->IsDerivedFrom(LightmapSettings::GetStaticTypeRecord()))
                settings = static_cast<LightmapSettings*>(object);
            if (object != nullptr && object->IsDerivedFrom(MeshRenderer::GetStaticTypeRecord()))
                renderers.push_back(static_cast<MeshRenderer*>(object));
        }
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->GetLightmapsMode(), kLightmapsModeNonDirectional);
        const GISettings& gi = settings->GetSharedData().GetGISettings();
        EXPECT_EQ(gi.m_BounceScale, 0.9f);
        EXPECT_EQ(gi.m_IndirectOutputScale, 1.0f);
        EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
        EXPECT_FALSE(gi.m_EnableBakedLightmaps);
        const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        ASSERT_EQ(mapping.GetSystems().size(), 1u);
        ASSERT_EQ(mapping.GetRenderers().size(), 6u);
        ASSERT_EQ(mapping.GetSystemAtlases().size(), 1u);
        const EnlightenSystemInformation& system = mapping.GetSystems()[0];
        EXPECT_EQ(system.rendererIndex, 0u);
        EXPECT_EQ(system.rendererSize, 6u);
        EXPECT_EQ(system.atlasIndex, 0);
        EXPECT_EQ(mapping.GetSystemAtlases()[0].atlasSize, 32);

        // The system's files, named by its data hash; its core names its GUID, the mapping's
        // input system hash, and its 20 x 20 output of 96 clusters.
        const std::vector<uint8_t> core = ReadGIFile(giFolder, system.radiositySystemHash, "rsc.sse");
        const std::vector<uint8_t> workspace = ReadGIFile(giFolder, system.radiositySystemHash, "iws.sse");
        const std::vector<uint8_t> materials = ReadGIFile(giFolder, system.radiositySystemHash, "caw");
        for (const char* extension : {"vis", "rgb", "ecm"})
            EXPECT_FALSE(ReadGIFile(giFolder, system.radiositySystemHash, extension).empty()) << extension;
        ASSERT_GE(core.size(), 56u);
        EXPECT_EQ(memcmp(core.data() + 8, &system.inputSystemHash, 16), 0);
        int32_t head[3];
        memcpy(head, core.data() + 24, 12);
        EXPECT_EQ(head[0], 20);
        EXPECT_EQ(head[1], 20);
        EXPECT_EQ(head[2], 96);
        size_t offset = 56;
        int32_t texelBytes = 0, clusterBytes = 0, materialBytes = 0;
        const uint8_t* texelMap = GIBlock(core, offset, texelBytes);
        offset = 24;
        const uint8_t* clusters = GIBlock(workspace, offset, clusterBytes);
        offset = 24;
        const uint8_t* materialGuids = GIBlock(materials, offset, materialBytes);
        ASSERT_TRUE(texelMap != nullptr && texelBytes == 20 * 20 * 4);
        ASSERT_TRUE(clusters != nullptr && clusterBytes == 96 * 44);
        ASSERT_TRUE(materialGuids != nullptr && materialBytes == 96 * 16);

        // The probes: the description's two positions as the one probe set the mapping names,
        // whose files hold them too.
        dynamic_array<Hash128> probeSets(kMemTempAlloc);
        mapping.GetProbesetHashes(probeSets);
        ASSERT_EQ(probeSets.size(), 1u);
        const LightProbes* probes = static_cast<const LightProbes*>(settings->GetLightProbes());
        ASSERT_NE(probes, nullptr);
        ASSERT_TRUE(probes->IsDerivedFrom(LightProbes::GetStaticTypeRecord()));
        ASSERT_EQ(probes->GetProbeCount(), 2);
        EXPECT_EQ(probes->GetData().m_Positions[0], Vector3f(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(probes->GetData().m_Positions[1], Vector3f(0.25f, 0.3f, 0.7f));
        ASSERT_EQ(probes->GetData().m_ProbeSets.size(), 1u);
        EXPECT_EQ(probes->GetData().m_ProbeSets[0].m_Hash, probeSets[0]);
        EXPECT_EQ(probes->GetData().m_ProbeSets[0].m_Size, 2);
        EXPECT_FALSE(ReadGIFile(giFolder, probeSets[0], "rpc.sse").empty());
        const std::vector<uint8_t> positions = ReadGIFile(giFolder, probeSets[0], "pos");
        ASSERT_EQ(positions.size(), 4u + 2 * 16);
        float second[3];
        memcpy(second, positions.data() + 4 + 16, 12);
        EXPECT_EQ(Vector3f(second[0], second[1], second[2]), Vector3f(0.25f, 0.3f, 0.7f));

        // The renderers: realtime lightmap 0 at the system's place in the atlas, each quad's
        // lightmap uv over texels of the cluster at its centre, of its renderer's material.
        ASSERT_EQ(renderers.size(), 6u);
        for (MeshRenderer* renderer : renderers)
        {
            SCOPED_TRACE(renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObjectPtr()->GetName() : "a renderer");
            EXPECT_EQ(renderer->GetLightmapIndex(kLightmapDynamic), 0);
            const Vector4f& st = renderer->GetRenderData().lightmapST[kLightmapDynamic];
            EXPECT_EQ(st, Vector4f(20.0f / 32.0f, 20.0f / 32.0f, 0.0f, 0.0f));
            const EnlightenRendererInformation* record = mapping.FindRendererInformation(renderer->GetInstanceID());
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->systemId, 0);
            const MeshFilter* filter =
                renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObjectPtr()->QueryComponent<MeshFilter>() : nullptr;
            ASSERT_NE(filter, nullptr);
            const Mesh* mesh = static_cast<const Mesh*>(LoadObjectByInstanceID(filter->GetSharedMeshID()));
            ASSERT_NE(mesh, nullptr);
            ASSERT_EQ(mesh->GetVertexCount(), 64u);
            std::vector<Vector3f> vertices(64);
            std::vector<float> uvs(128);
            mesh->GetVertices(vertices.data());
            mesh->GetUVs(1, uvs.data(), 2);
            for (int quad = 0; quad < 16; ++quad)
            {
                Vector3f centre(0, 0, 0);
                float u = 0.0f, v = 0.0f;
                for (int k = 0; k < 4; ++k)
                {
                    centre += vertices[size_t(4 * quad + k)] * 0.25f;
                    u += uvs[size_t(2 * (4 * quad + k))] * 0.25f;
                    v += uvs[size_t(2 * (4 * quad + k)) + 1] * 0.25f;
                }
                const int32_t x = int32_t(u * 20.0f), y = int32_t(v * 20.0f);
                ASSERT_TRUE(x >= 0 && x < 20 && y >= 0 && y < 20) << quad;
                int32_t cluster;
                memcpy(&cluster, texelMap + 4 * (y * 20 + x), 4);
                ASSERT_TRUE(cluster >= 0 && cluster < 96) << quad;
                float position[3];
                memcpy(position, clusters + 44 * cluster, 12);
                EXPECT_LT(Magnitude(centre - Vector3f(position[0], position[1], position[2])), 1e-5f) << quad;
                EXPECT_EQ(memcmp(materialGuids + 16 * cluster, &record->instanceHash, 16), 0) << quad;
            }
        }
        EXPECT_TRUE(capture.Messages().empty());
    }
}

// The realtime-GI scenes loaded asynchronously (the GI module's scene-load calls traced): the
// closed box replaces level0 (the loading thread sets the loading flag; the time slices run
// until one is done, that one asking the solver for one relight-all and one update; its set-up
// makes its one system live and publishes its atlas with output), the open floor joins it
// additively (two systems, two atlases), its unload takes its system and atlas out again, and
// the listed scene that replaces the closed box leaves no system and no realtime lightmap.
// The open floor's sun and spot light, written into the realtime-GI scene as Light components,
// reach the solver through the frame step's light list once the scene is live, and the GI
// trace shows the probe output of the converged solution. The solver converges on its own
// threads, in wall time: the run is long enough for a loaded machine (a few seconds headless).
TEST_F(SampleGame, HeadlessTheRealtimeGIScenesLightsReachTheSolver)
{
    const std::string game = BuildVariant("GILightsGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/open_floor.txt"});
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "300"});
    const GameRun run = Play(game, options, Environment{{"MORIX_TEST_GI_TRACE", "1"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loading the scene RealtimeGI at frame 1\n", "GI trace: set-up of scene ",
                                             ": 1 live systems, 1 realtime lightmaps (1 with output)\n",
                                             "GI trace: frame step: 2 realtime lights in the solver\n",
                                             "GI trace: converged probe output: ", "SampleGame: 300 frames, checks passed"}))
        << text;
    // Two probes of 27 values each.
    const size_t at = text.rfind("GI trace: converged probe output: ");
    ASSERT_NE(at, std::string::npos);
    std::istringstream values(text.substr(at + 34, text.find('\n', at) - at - 34));
    size_t count = 0;
    for (float value; values >> value;)
        ++count;
    EXPECT_EQ(count, 54u) << text.substr(at, 200);
}

TEST_F(SampleGame, HeadlessAsynchronousLoadsOfRealtimeGIScenesGoLiveInTimeSlicesAndUnloadingTakesThemOut)
{
    const std::string game = BuildVariant("GILoadsGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt",
                                                          "--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/open_floor.txt"});
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-gi-loads", "-quit-after-frames", "200"});
    const GameRun run = Play(game, options, Environment{{"MORIX_TEST_GI_TRACE", "1"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const std::string slice = "GI trace: time slice of scene ";
    EXPECT_TRUE(test::HasLinesInOrder(text, {"GI trace: on, as MORIX_TEST_GI_TRACE asks\n",
                                             "SampleGame: GI loads: loading RealtimeGI asynchronously at frame 1\n",
                                             "GI trace: scene load begins on the loading thread\n",
                                             slice,
                                             "; solver requests: RelightAll, Update\n",
                                             "GI trace: set-up of scene ",
                                             ": 1 live systems, 1 realtime lightmaps (1 with output)\n",
                                             "SampleGame: GI loads: step 1 done at frame ",
                                             "scenes loaded: RealtimeGI\n",
                                             "SampleGame: GI loads: loading RealtimeGI2 additively",
                                             "GI trace: scene load begins on the loading thread\n",
                                             slice,
                                             "; solver requests: RelightAll, Update\n",
                                             "GI trace: additive set-up of scene ",
                                             ": 2 live systems, 2 realtime lightmaps (2 with output)\n",
                                             "scenes loaded: RealtimeGI, RealtimeGI2\n",
                                             "SampleGame: GI loads: unloading RealtimeGI2",
                                             "GI trace: unload of scene ",
                                             ": 1 live systems, 1 realtime lightmaps (1 with output)\n",
                                             "SampleGame: GI loads: loading " + ListedScenes()[0].name + " in their place",
                                             "GI trace: unload of scene ",
                                             ": 0 live systems, 0 realtime lightmaps (0 with output)\n",
                                             "GI trace: set-up of scene ",
                                             ": 0 live systems, 0 realtime lightmaps (0 with output)\n",
                                             "SampleGame: GI loads: all done at frame ",
                                             "SampleGame: 200 frames, checks passed"}))
        << text;
    // Each load's time slices (the listed scene's too, whose empty mapping takes the closed box's
    // system out): those before the last are not done and ask the solver nothing; the last is
    // done and asks for the relight-all and the update once.
    size_t done = 0;
    for (size_t at = text.find(slice); at != std::string::npos; at = text.find(slice, at + 1))
    {
        const std::string line = text.substr(at, text.find('\n', at) - at);
        if (line.find(": done; ") != std::string::npos)
        {
            ++done;
            EXPECT_NE(line.find("solver requests: RelightAll, Update"), std::string::npos) << line;
        }
        else
            EXPECT_NE(line.find(": not done; solver requests: none"), std::string::npos) << line;
    }
    EXPECT_EQ(done, 3u) << text;
    size_t albedoRecords = 0;
    EXPECT_EQ(Joined(RecordsOtherThanTheGamesAndNoDeviceAlbedo(text, albedoRecords)), "") << text;
    EXPECT_GE(albedoRecords, 2u) << "each scene's system queued for its albedo" << text;
}

// The realtime-GI scene drawn on OpenGL: its patches' albedo is drawn through the lit shader's
// meta pass when the scene's system goes live, so no material lacks a meta pass, the device has
// no error to report, and the game's checks of a clean log pass.
TEST_F(SampleGame, OnOpenGLTheRealtimeGISceneDrawsItsAlbedoThroughTheLitShadersMetaPass)
{
    const std::string game = BuildVariant("DrawnGIGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt"});
    std::vector<std::string> options =
        WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "160", "-screen-height", "120"});
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "20", "-sample-windowed"});
    const GameRun run = PlayOnOpenGL(game, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loading the scene RealtimeGI at frame 1\n",
                                             "SampleGame: scene RealtimeGI: frame 10 of the scene (frame 11)\n",
                                             "SampleGame: 20 frames, checks passed"}))
        << text;
    EXPECT_EQ(text.find("does not have Meta pass"), std::string::npos) << text;
    EXPECT_EQ(text.find(kNoDeviceAlbedoRecord), std::string::npos) << text;
    EXPECT_EQ(text.find("GI: Setting up material"), std::string::npos) << text;
}

// The running player on OpenGL lights the realtime-GI scene by itself: the closed box's patches
// drawn through the lit shader's meta pass in their materials' albedo and emission, its point
// light a Light component of the scene, the flat ambient sky sent as its environment. Once the
// solution has converged, the probe output equals the NumPy reference of the description under
// that sky (the ambient colour 0.2 linearised).
TEST_F(SampleGame, OnOpenGLTheRealtimeGISceneLitByItsOwnLightAndSkySolvesToTheNumPyReference)
{
    const std::string game = BuildVariant("LitGIGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt"});
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    std::ifstream in(description.path);
    std::string scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // GammaToLinear(0.2) = ((0.2 + 0.055) / 1.055)^2.4 (NumPy, single precision).
    scene += "sky 0.033104762 0.033104762 0.033104762\n";
    const std::string path = (root / "closed_box_sky.txt").string();
    std::ofstream(path) << scene;
    const PatchSceneFixture::Reference reference =
        PatchSceneFixture::SolveWithNumPy(path, description.system.clusterCount, int(description.scene.probes.size()));
    ASSERT_TRUE(reference.ok);

    std::vector<std::string> options =
        WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "160", "-screen-height", "120"});
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "300", "-sample-windowed"});
    const GameRun run = PlayOnOpenGL(game, options, {{"MORIX_TEST_GI_TRACE", "1"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const std::string marker = "GI trace: converged probe output: ";
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loading the scene RealtimeGI at frame 1\n",
                                             "GI trace: frame step: 1 realtime lights in the solver\n", marker,
                                             "SampleGame: 300 frames, checks passed"}))
        << text;
    const size_t at = text.rfind(marker);
    ASSERT_NE(at, std::string::npos) << text;
    std::istringstream values(text.substr(at + marker.size(), text.find('\n', at) - at - marker.size()));
    std::vector<float> output;
    for (float value; values >> value;)
        output.push_back(value);
    ASSERT_EQ(output.size(), reference.probes.size());
    for (size_t i = 0; i < output.size(); ++i)
        EXPECT_NEAR(output[i], reference.probes[i], 1e-4f + 2e-3f * std::fabs(reference.probes[i])) << "probe value " << i;
}

// The running player relights the realtime-GI scene when its lights and sky change: the closed
// box with a spot light added, whose light-changes script at the scene's 120th frame turns the
// ambient sky to 0.4 grey and the point light to (0.5, 1, 0.5) at intensity 1.5 and range 1.8.
// The converged probe output before the change equals the NumPy reference of the description,
// the one after it the reference of the changed lights and sky.
TEST_F(SampleGame, OnOpenGLTheRealtimeGISceneFollowsItsLightAndSkyChangesToTheNumPyReference)
{
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    std::ifstream in(description.path);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string pointLine = "light point 0.5 0.5 0.5  1 0.9 0.8  2";
    ASSERT_NE(original.find(pointLine), std::string::npos);
    const std::string withSpot = original + "light spot 0.5 0.95 0.5  0 -1 0  0.5 0.5 0.5  1.5 60\n";
    const std::string scenePath = (root / "closed_box_spot.txt").string();
    std::ofstream(scenePath) << withSpot;
    // GammaToLinear of 0.2, of 0.4 and of the changed point light's products 0.75 and 1.5
    // (NumPy, single precision).
    std::string before = withSpot + "sky 0.033104762 0.033104762 0.033104762\n";
    std::string after = withSpot + "sky 0.13286833 0.13286833 0.13286833\n";
    after.replace(after.find(pointLine), pointLine.size(), "light point 0.5 0.5 0.5  0.5225216 2.4400616 0.5225216  1.8");
    const auto solve = [&](const std::string& text, const char* name) {
        const std::string path = (root / name).string();
        std::ofstream(path) << text;
        return PatchSceneFixture::SolveWithNumPy(path, description.system.clusterCount, int(description.scene.probes.size()));
    };
    const PatchSceneFixture::Reference first = solve(before, "before.txt");
    const PatchSceneFixture::Reference second = solve(after, "after.txt");
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(second.ok);

    const std::string game = BuildVariant("GIChangesGame", {"--realtime-gi-scene", scenePath, "--realtime-gi-light-changes"});
    std::vector<std::string> options =
        WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "160", "-screen-height", "120"});
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "400", "-sample-windowed"});
    const GameRun run = PlayOnOpenGL(game, options, {{"MORIX_TEST_GI_TRACE", "1"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const std::string marker = "GI trace: converged probe output: ", changed = "SampleGame: the lights changed at frame 120 of the scene";
    EXPECT_TRUE(test::HasLinesInOrder(text, {"GI trace: frame step: 2 realtime lights in the solver\n", marker, changed, marker,
                                             "SampleGame: 400 frames, checks passed"}))
        << text;
    const auto outputBefore = [&](size_t end) {
        std::vector<float> output;
        const size_t at = text.rfind(marker, end);
        if (at == std::string::npos)
            return output;
        std::istringstream values(text.substr(at + marker.size(), text.find('\n', at) - at - marker.size()));
        for (float value; values >> value;)
            output.push_back(value);
        return output;
    };
    const auto expectProbes = [](const std::vector<float>& output, const PatchSceneFixture::Reference& reference, const char* when) {
        ASSERT_EQ(output.size(), reference.probes.size()) << when;
        for (size_t i = 0; i < output.size(); ++i)
            EXPECT_NEAR(output[i], reference.probes[i], 1e-4f + 2e-3f * std::fabs(reference.probes[i])) << when << ": probe value " << i;
    };
    ASSERT_NE(text.find(changed), std::string::npos) << text;
    expectProbes(outputBefore(text.find(changed)), first, "before the change");
    expectProbes(outputBefore(std::string::npos), second, "after the change");
}

// The running player relights the realtime-GI scene when its surfaces change colour: the closed
// box, whose surface-changes script at the scene's 150th frame makes its floor glow in (1, 0.5,
// 0) through DynamicGI.SetEmissive (the fast path, drawing nothing) and at its 300th turns its
// red wall's material blue (0.2, 0.2, 0.8) and asks for the wall's GI materials again (drawn
// through the meta pass and read back). The converged probe output before each change and at the
// end equals the NumPy reference of the description as it then stands (the floor's emission
// linearised, the wall's new albedo, the floor still glowing after the wall is drawn again), and
// so does the realtime lightmap that the running player's GPU holds, read back texel by texel.
// On OpenGL, or on Vulkan under an X server.
} // namespace MORIX_TEST_LOCAL

void test::sample_game::SampleGame::ExpectSurfaceChangesFollowTheNumPyReference(bool vulkan)
{
    using namespace MORIX_TEST_LOCAL;
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    std::ifstream in(description.path);
    // GammaToLinear(0.2), the flat ambient sky (NumPy, single precision).
    const std::string original =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) + "sky 0.033104762 0.033104762 0.033104762\n";
    const std::string floorLine = "patch 0 0 0  0 0 1  1 0 0  4 4  0.8 0.8 0.8  0 0 0";
    const std::string wallLine = "patch 0 0 0  0 1 0  0 0 1  4 4  0.8 0.2 0.2  0 0 0";
    ASSERT_NE(original.find(floorLine), std::string::npos);
    ASSERT_NE(original.find(wallLine), std::string::npos);
    // The floor's emission (1, 0.5, 0) in linear space: 1, ((0.5 + 0.055) / 1.055)^2.4, 0.
    std::string glowing = original;
    glowing.replace(glowing.find(floorLine), floorLine.size(), "patch 0 0 0  0 0 1  1 0 0  4 4  0.8 0.8 0.8  1 0.21404114 0");
    std::string blue = glowing;
    blue.replace(blue.find(wallLine), wallLine.size(), "patch 0 0 0  0 1 0  0 0 1  4 4  0.2 0.2 0.8  0 0 0");
    const auto solve = [&](const std::string& text, const char* name) {
        const std::string path = (root / name).string();
        std::ofstream(path) << text;
        return PatchSceneFixture::SolveWithNumPy(path, description.system.clusterCount, int(description.scene.probes.size()));
    };
    const PatchSceneFixture::Reference first = solve(original, "as_built.txt");
    const PatchSceneFixture::Reference second = solve(glowing, "glowing_floor.txt");
    const PatchSceneFixture::Reference third = solve(blue, "blue_wall.txt");
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(second.ok);
    ASSERT_TRUE(third.ok);

    const std::string game =
        BuildVariant("GISurfacesGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt", "--realtime-gi-surface-changes"});
    // X11 windows of the Vulkan runs are at least 320 x 240.
    const std::vector<std::string> common = {
        "-screen-width",   vulkan ? "320" : "160", "-screen-height",     vulkan ? "240" : "120", "-logfile",
        log.string(),      "-sample-scene",        kRealtimeGISceneName, "-quit-after-frames",   "480",
        "-sample-windowed"};
    GameRun run;
    if (vulkan)
    {
        fs::remove(validationLog);
        std::vector<std::string> arguments = {"-a", "-s", "-screen 0 640x480x24", game, "-force-vulkan"};
        arguments.insert(arguments.end(), common.begin(), common.end());
        Environment environment = VulkanSettings();
        environment.push_back({"MORIX_TEST_GI_TRACE", "1"});
        run = Play("/usr/bin/xvfb-run", arguments, environment);
    }
    else
    {
        std::vector<std::string> options = {"-force-glcore", "-force-gfx-without-build"};
        options.insert(options.end(), common.begin(), common.end());
        run = PlayOnOpenGL(game, options, {{"MORIX_TEST_GI_TRACE", "1"}});
    }
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    if (vulkan)
    {
        EXPECT_NE(text.find("Forcing GfxDevice: Vulkan"), std::string::npos) << text;
        const ScreenshotReport validation = CheckVulkanLog(log, validationLog);
        EXPECT_EQ(validation.status, 0) << validation.text << text;
    }
    const std::string marker = "GI trace: converged probe output: ";
    const std::string glows = "SampleGame: the emission of GI Patch 0 changed at frame 150 of the scene: 1 0.5 0\n";
    const std::string turnsBlue = "SampleGame: the colour of GI Patch 2 changed at frame 300 of the scene: 0.2 0.2 0.8\n";
    EXPECT_TRUE(test::HasLinesInOrder(text, {marker, glows, marker, turnsBlue, marker, "SampleGame: 480 frames, checks passed"})) << text;
    EXPECT_EQ(text.find("does not have Meta pass"), std::string::npos) << text;
    const auto outputBefore = [&](size_t end) {
        std::vector<float> output;
        const size_t at = text.rfind(marker, end);
        if (at == std::string::npos)
            return output;
        std::istringstream values(text.substr(at + marker.size(), text.find('\n', at) - at - marker.size()));
        for (float value; values >> value;)
            output.push_back(value);
        return output;
    };
    const auto expectProbes = [](const std::vector<float>& output, const PatchSceneFixture::Reference& reference, const char* when) {
        ASSERT_EQ(output.size(), reference.probes.size()) << when;
        for (size_t i = 0; i < output.size(); ++i)
            EXPECT_NEAR(output[i], reference.probes[i], 1e-4f + 2e-3f * std::fabs(reference.probes[i])) << when << ": probe value " << i;
    };
    // The realtime lightmap as the GPU holds it: every texel of a cluster is that cluster's
    // NumPy output within the format's quantum (and the half floats it was read back through).
    const std::string lightmapMarker = "GI trace: converged realtime lightmap on the GPU: ";
    const auto expectLightmap = [&](size_t end, const PatchSceneFixture::Reference& reference, const char* when) {
        const size_t at = text.rfind(lightmapMarker, end);
        ASSERT_NE(at, std::string::npos) << when;
        std::istringstream values(text.substr(at + lightmapMarker.size(), text.find('\n', at) - at - lightmapMarker.size()));
        std::string word, times;
        int32_t format = 0, width = 0, height = 0;
        char comma = 0;
        values >> word >> format >> comma >> width >> times >> height >> comma;
        std::vector<float> texels;
        for (float value; values >> value;)
            texels.push_back(value);
        ASSERT_EQ(texels.size(), size_t(width) * size_t(height) * 4) << when;
        const int32_t w = description.system.width, h = description.system.height;
        ASSERT_LE(w, width);
        ASSERT_LE(h, height);
        const bool rgb9e5 = format == kTexFormatRGB9E5;
        int checked = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                const int32_t cluster = description.system.texelMap[size_t(y) * size_t(w) + size_t(x)];
                if (cluster < 0)
                    continue;
                const float* texel = &texels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                // Read back as A, R, G, B.
                float rgb[3] = {texel[1], texel[2], texel[3]};
                if (!rgb9e5)
                {
                    uint8_t bytes[4];
                    for (int c = 0; c < 4; ++c)
                        bytes[c] = uint8_t(std::lround(std::clamp(texel[(c + 1) % 4], 0.0f, 1.0f) * 255.0f));
                    Enlighten::DecodeRgbm(bytes, rgb);
                }
                const float* expected = &reference.output[3 * size_t(cluster)];
                const float largest = std::max(expected[0], std::max(expected[1], expected[2]));
                const float quantum = (rgb9e5 ? largest / 512.0f : largest / 255.0f + 5.0f / 65025.0f) + largest / 1024.0f;
                for (int c = 0; c < 3; ++c)
                    ASSERT_TRUE(PatchSceneFixture::Close(rgb[c], expected[c], quantum))
                        << when << ": texel " << x << "," << y << " channel " << c << ": " << rgb[c] << " against " << expected[c];
                ++checked;
            }
        EXPECT_GT(checked, 0) << when;
    };
    ASSERT_NE(text.find(glows), std::string::npos) << text;
    ASSERT_NE(text.find(turnsBlue), std::string::npos) << text;
    expectProbes(outputBefore(text.find(glows)), first, "as built");
    expectProbes(outputBefore(text.find(turnsBlue)), second, "with the floor glowing");
    expectProbes(outputBefore(std::string::npos), third, "with the wall blue");
    expectLightmap(text.find(glows), first, "as built");
    expectLightmap(text.find(turnsBlue), second, "with the floor glowing");
    expectLightmap(std::string::npos, third, "with the wall blue");
}

namespace MORIX_TEST_LOCAL
{

TEST_F(SampleGame, OnOpenGLTheRealtimeGISceneFollowsItsSurfacesColoursToTheNumPyReference)
{
    ExpectSurfaceChangesFollowTheNumPyReference(false);
}

// The same on Vulkan (lavapipe under an X server of its own, the validation layer on): the meta
// pass's target holds its rows bottom first there too, so the solver gets the same albedo and
// emission and the GPU's lightmap the same texels.
TEST_F(SampleGame, UnderAnXServerOnVulkanTheRealtimeGISceneFollowsItsSurfacesColoursToTheNumPyReference)
{
    ExpectSurfaceChangesFollowTheNumPyReference(true);
}

// The realtime GI's debug view in the running player: the closed box under its flat ambient sky,
// whose GI-debug-view script shows the irradiance view and plays the cycle from the scene's
// first frame, and at its 300th frame plays it afresh, steps three renderers on (to "GI Patch 3",
// the wall x = 1) and pauses it there. After the camera of the last frame the system's texture
// is drawn in the screen's corner with its white border, the wall's realtime UV layout over it
// and the wall's bounds over the scene. The screenshot of that frame is checked by
// check_gi_debug_view.py against numbers from here: each texel's colour the NumPy reference
// solved for its cluster (the texel map of the description), the quads of the wall's mesh in its
// realtime lightmap uv and its corners, read back from the level, and the builder's camera.
} // namespace MORIX_TEST_LOCAL

void test::sample_game::SampleGame::ExpectGIDebugViewDrawnAsPredicted(bool vulkan)
{
    using namespace MORIX_TEST_LOCAL;
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    std::ifstream in(description.path);
    // GammaToLinear(0.2), the flat ambient sky (NumPy, single precision).
    const std::string scene =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) + "sky 0.033104762 0.033104762 0.033104762\n";
    const std::string scenePath = (root / "closed_box_sky.txt").string();
    std::ofstream(scenePath) << scene;
    const PatchSceneFixture::Reference reference =
        PatchSceneFixture::SolveWithNumPy(scenePath, description.system.clusterCount, int(description.scene.probes.size()));
    ASSERT_TRUE(reference.ok);

    const std::string name = vulkan ? "GIDebugViewVulkanGame" : "GIDebugViewGame";
    const std::string game =
        BuildVariant(name, {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt", "--realtime-gi-debug-view"});
    const fs::path shot = root / (name + ".png");
    fs::remove(shot);
    // X11 windows of the Vulkan runs are at least 320 x 240.
    const std::vector<std::string> common = {
        "-screen-width",    vulkan ? "320" : "160", "-screen-height",     vulkan ? "240" : "120", "-logfile",
        log.string(),       "-sample-scene",        kRealtimeGISceneName, "-quit-after-frames",   "400",
        "-sample-windowed", "-screenshot",          shot.string()};
    GameRun run;
    if (vulkan)
    {
        fs::remove(validationLog);
        std::vector<std::string> arguments = {"-a", "-s", "-screen 0 640x480x24", game, "-force-vulkan"};
        arguments.insert(arguments.end(), common.begin(), common.end());
        run = Play("/usr/bin/xvfb-run", arguments, VulkanSettings());
    }
    else
    {
        std::vector<std::string> options = {"-force-glcore", "-force-gfx-without-build"};
        options.insert(options.end(), common.begin(), common.end());
        run = PlayOnOpenGL(game, options);
    }
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << "signal " << run.signal << "\n" << run.output << text;
    if (vulkan)
    {
        EXPECT_NE(text.find("Forcing GfxDevice: Vulkan"), std::string::npos) << text;
        const ScreenshotReport validation = CheckVulkanLog(log, validationLog);
        EXPECT_EQ(validation.status, 0) << validation.text << text;
    }
    EXPECT_TRUE(test::HasLinesInOrder(
        text, {"SampleGame: loading the scene RealtimeGI at frame 1\n",
               "SampleGame: the GI debug view shows texture type 3, cycling True, paused False\n",
               "SampleGame: the GI debug view holds instance 3 at frame 300 of the scene, cycling True, paused True\n",
               "SampleGame: screenshot requested at frame 400", "SampleGame: 400 frames, checks passed"}))
        << text;
    ASSERT_TRUE(fs::exists(shot)) << text;

    // The selected renderer (the cycle's fourth entry: the mapping's fourth renderer record) and
    // its mesh, read back from the level; the patches' vertices are in world space.
    const fs::path data = root / (name + "_Data");
    const std::string level = (data / ("level" + std::to_string(ListedScenes().size() + 1))).string();
    std::ostringstream json;
    json.precision(9);
    {
        ReadBackStore files(level, (data / "sharedassets0.assets").string());
        ObjectStore& store = GetObjectStore();
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
        store.Lock();
        store.ListObjectsAndClassesOfFile(String(level.c_str()), pathIDs, classes);
        store.Unlock();
        LightmapSettings* settings = nullptr;
        std::vector<MeshRenderer*> renderers;
        for (size_t i = 0; i < pathIDs.size(); ++i)
        {
            Object* object = LoadObjectByInstanceID(store.InstanceIDForFileObject(String(level.c_str()), pathIDs[i]));
            if (object != nullptr && object->IsDerivedFrom(LightmapSettings::GetStaticTypeRecord()))
                settings = static_cast<LightmapSettings*>(object);
            if (object != nullptr && object->IsDerivedFrom(MeshRenderer::GetStaticTypeRecord()))
                renderers.push_back(static_cast<MeshRenderer*>(object));
        }
        ASSERT_NE(settings, nullptr);
        const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        ASSERT_EQ(mapping.GetRenderers().size(), 6u);
        const InstanceID selected = mapping.GetRenderers()[3].renderer;
        MeshRenderer* renderer = nullptr;
        for (MeshRenderer* candidate : renderers)
            if (candidate->GetInstanceID() == selected)
                renderer = candidate;
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(renderer->GetGameObjectPtr(), nullptr);
        EXPECT_EQ(std::string(renderer->GetGameObjectPtr()->GetName()), "GI Patch 3");
        const MeshFilter* filter = renderer->GetGameObjectPtr()->QueryComponent<MeshFilter>();
        ASSERT_NE(filter, nullptr);
        const Mesh* mesh = static_cast<const Mesh*>(LoadObjectByInstanceID(filter->GetSharedMeshID()));
        ASSERT_NE(mesh, nullptr);
        const size_t vertexCount = mesh->GetVertexCount();
        ASSERT_EQ(vertexCount % 4, 0u);
        std::vector<Vector3f> vertices(vertexCount);
        std::vector<float> uvs(vertexCount * 2);
        mesh->GetVertices(vertices.data());
        mesh->GetUVs(1, uvs.data(), 2);

        const int32_t w = description.system.width, h = description.system.height;
        json << "{\"width\": " << w << ", \"height\": " << h << ", \"gamma\": true, \"texels\": [";
        for (int32_t i = 0; i < w * h; ++i)
        {
            const int32_t cluster = description.system.texelMap[size_t(i)];
            json << (i > 0 ? ", " : "");
            if (cluster < 0)
                json << "null";
            else
                json << "[" << reference.output[3 * size_t(cluster)] << ", " << reference.output[3 * size_t(cluster) + 1] << ", "
                     << reference.output[3 * size_t(cluster) + 2] << "]";
        }
        json << "], \"quads\": [";
        for (size_t quad = 0; quad < vertexCount / 4; ++quad)
        {
            json << (quad > 0 ? ", " : "") << "[";
            for (size_t k = 0; k < 4; ++k)
                json << (k > 0 ? ", " : "") << "[" << uvs[2 * (4 * quad + k)] << ", " << uvs[2 * (4 * quad + k) + 1] << "]";
            json << "]";
        }
        json << "], \"corners\": [";
        for (size_t i = 0; i < vertexCount; ++i)
            json << (i > 0 ? ", " : "") << "[" << vertices[i].x << ", " << vertices[i].y << ", " << vertices[i].z << "]";
        // The builder's camera of the debug view's scene.
        json << "], \"camera\": {\"position\": [0.5, 0.5, -1.2], \"fieldOfView\": 60}}\n";
    }
    const fs::path view = root / (name + ".json");
    std::ofstream(view) << json.str();
    const ScreenshotReport report =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/RealtimeGI/check_gi_debug_view.py " + view.string() + " " +
                 shot.string() + " 2>&1");
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_NE(report.text.find("check_gi_debug_view: passed"), std::string::npos) << report.text;
}

namespace MORIX_TEST_LOCAL
{

TEST_F(SampleGame, OnOpenGLTheGIDebugViewDrawsTheSelectedSystemsIrradianceWithItsBorderLayoutAndBounds)
{
    ExpectGIDebugViewDrawnAsPredicted(false);
}

TEST_F(SampleGame, UnderAnXServerOnVulkanTheGIDebugViewDrawsTheSelectedSystemsIrradianceWithItsBorderLayoutAndBounds)
{
    ExpectGIDebugViewDrawnAsPredicted(true);
}

// The realtime-GI scene with its GI data damaged: the texture of its system gone, its probe
// set's core cut short. The player logs what it could not open or read, with the path it
// tried under the data folder and the kit's own text for the core, and plays the scene on; the
// game's check of a clean log fails the run.
TEST_F(SampleGame, HeadlessDamagedGIDataOfTheRealtimeGISceneIsLoggedAndTheScenePlaysOn)
{
    const std::string game = BuildVariant("DamagedGIGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt"});
    const fs::path giFolder = root / "DamagedGIGame_Data/Assets/Scenes/GI/RealtimeGI";
    fs::path texture, probeCore;
    for (const auto& entry : fs::recursive_directory_iterator(giFolder))
    {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rgb") == 0)
            texture = entry.path();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".rpc.sse") == 0)
            probeCore = entry.path();
    }
    ASSERT_FALSE(texture.empty());
    ASSERT_FALSE(probeCore.empty());
    ASSERT_TRUE(fs::remove(texture));
    fs::resize_file(probeCore, 100);
    const std::string textureName = texture.filename().string();
    const std::string relativeTexture = textureName.substr(0, 2) + "/" + textureName;
    const std::string probeName = probeCore.filename().string();

    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "20"});
    const GameRun run = Play(game, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 1) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loading the scene RealtimeGI at frame 1\n",
                                             "Failed opening GI file at relative path: '" + relativeTexture + "'. Absolute path: '" +
                                                 (giFolder / relativeTexture).string() + "'.\n",
                                             "Failed loading Enlighten system data for hash: 0x" + textureName.substr(0, 32) + "\n",
                                             "ReadRadProbeSetCore failed : corrupt data\n",
                                             "Failed reading from: '" + probeName.substr(0, 2) + "/" + probeName + "'.\n",
                                             "SampleGame: scene RealtimeGI: frame 10 of the scene (frame 11)\n"}))
        << text;
    // While the scene loads: the load's time slices read the files and the last makes what they
    // read live (the previous scene's update manager is there), the scene set-up that follows
    // reads the probe set again (the damaged system keeps what it read) and makes the rest live
    // once more, then publishes an atlas without output (the game's check at the end repeats
    // them). A slice whose budget runs out within a read leaves the rest, the failed file
    // included, to the next one, which reads it again: how many slices read the damaged files
    // depends on the machine's speed, so each read's lines are counted together, and every record
    // is one of them.
    const std::string loading = text.substr(0, text.find("SampleGame: scene RealtimeGI: frame 10"));
    const std::string notLive = "Error adding Enlighten system data: " + textureName.substr(0, 32) + ". RadiosityData is missing.\n";
    const std::string probeSetNotLive = "Error adding Enlighten probeset " + probeName.substr(0, 32) + ": Data not available.\n";
    EXPECT_TRUE(test::HasLinesInOrder(loading, {"Failed loading Enlighten system data for hash: 0x", notLive, probeSetNotLive,
                                                "ReadRadProbeSetCore failed : corrupt data\n", notLive, probeSetNotLive,
                                                "GI output for inputsystem: "}))
        << text;
    const size_t textureOpens = Occurrences(loading, "Failed opening GI file at relative path: '" + relativeTexture + "'.");
    const size_t systemFailures =
        Occurrences(loading, "Failed loading Enlighten system data for hash: 0x" + textureName.substr(0, 32) + "\n");
    const size_t probeCoreReads = Occurrences(loading, "ReadRadProbeSetCore failed : corrupt data\n");
    const size_t probeCoreFailures = Occurrences(loading, "Failed reading from: '" + probeName.substr(0, 2) + "/" + probeName + "'.\n");
    // Each read of the system opens the missing texture; the slice that finished it logs the
    // system; each read of the probe set logs the kit's text and the file, in the load's slices
    // and once more in the set-up.
    EXPECT_GE(systemFailures, 1u) << text;
    EXPECT_GE(textureOpens, systemFailures) << text;
    EXPECT_EQ(probeCoreReads, probeCoreFailures) << text;
    EXPECT_GE(probeCoreFailures, 2u) << text;
    EXPECT_EQ(Occurrences(loading, "Failed "), textureOpens + systemFailures + probeCoreFailures) << text;
    // Made live by the last slice and by the set-up, each once; one atlas without output.
    EXPECT_EQ(Occurrences(loading, notLive), 2u) << text;
    EXPECT_EQ(Occurrences(loading, probeSetNotLive), 2u) << text;
    EXPECT_EQ(Occurrences(loading, "GI output for inputsystem: "), 1u) << text;
    EXPECT_EQ(Occurrences(loading, "(Filename: "), textureOpens + systemFailures + probeCoreReads + probeCoreFailures + 2u + 2u + 1u)
        << text;
}

// The realtime-GI scene in a streamed-scene bundle, its GI files only inside the archive under
// "Lightmaps" (the data folder has no GI folder): the driver loads the bundle and the scene by
// name, and the player finds the system and the probe set in the archive; its system goes live
// and the log is clean. In a second game the bundle's probe-set core (the bytes the GI writer
// makes of the same description, found in the stored archive) has its magic wiped: the kit's
// text and the loader's name the file, the system still goes live, and the scene plays on.
TEST_F(SampleGame, HeadlessARealtimeGISceneOfAStreamedSceneBundleReadsItsGIDataFromTheArchive)
{
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    const fs::path expected = root / "ExpectedGIFiles";
    ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(expected.string(), description.scene, description.system));
    std::string probeCore, systemCore;
    for (const auto& entry : fs::recursive_directory_iterator(expected))
    {
        const std::string name = entry.path().filename().string();
        const std::string relative = fs::relative(entry.path(), expected).string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".rpc.sse") == 0)
            probeCore = relative;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".rsc.sse") == 0)
            systemCore = relative;
    }
    ASSERT_FALSE(probeCore.empty());
    ASSERT_FALSE(systemCore.empty());
    const std::string probeCoreBytes = ReadFile(expected / probeCore);
    ASSERT_GT(probeCoreBytes.size(), 8u);

    for (const bool damaged : {false, true})
    {
        SCOPED_TRACE(damaged ? "the probe-set core damaged" : "the bundle as written");
        const std::string name = damaged ? "BundledDamagedGIGame" : "BundledGIGame";
        const std::string game =
            BuildVariant(name, {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt", "--realtime-gi-bundle"});
        const fs::path data = root / (name + "_Data");
        EXPECT_FALSE(fs::exists(data / "Assets/Scenes/GI")) << "the GI files are the archive's alone";
        const fs::path bundle = data / "RealtimeGI.bundle";
        ASSERT_TRUE(fs::exists(bundle));
        if (damaged)
        {
            std::string bytes = ReadFile(bundle);
            const size_t at = bytes.find(probeCoreBytes);
            ASSERT_NE(at, std::string::npos) << "the stored archive holds the core's bytes";
            ASSERT_EQ(bytes.find(probeCoreBytes, at + 1), std::string::npos);
            memset(&bytes[at], 0, 4);
            std::ofstream(bundle, std::ios::binary | std::ios::trunc) << bytes;
        }

        std::vector<std::string> options = WithLog(kHeadless);
        options.insert(options.end(),
                       {"-sample-bundle", "RealtimeGI.bundle", "-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "20"});
        const GameRun run = Play(game, options, Environment{{"MORIX_TEST_GI_TRACE", "1"}});
        const std::string text = ReadFile(log);
        const std::string live = ": 1 live systems, 1 realtime lightmaps (1 with output)\n";
        EXPECT_EQ(Occurrences(text, "Failed opening GI file"), 0u) << text;
        EXPECT_EQ(Occurrences(text, "Failed loading Enlighten system data"), 0u) << text;
        EXPECT_EQ(Occurrences(text, "RadiosityData is missing"), 0u) << text;
        if (!damaged)
        {
            EXPECT_EQ(run.exitCode, 0) << run.output << text;
            EXPECT_TRUE(test::HasLinesInOrder(
                text, {"SampleGame: loaded the bundle RealtimeGI.bundle with the scenes Assets/Scenes/RealtimeGI.morix\n",
                       "SampleGame: loading the scene RealtimeGI at frame 1\n", "GI trace: set-up of scene ", live,
                       "SampleGame: scene RealtimeGI: frame 10 of the scene (frame 11)\n", "SampleGame: 20 frames, checks passed"}))
                << text;
            size_t albedoRecords = 0;
            EXPECT_EQ(Joined(RecordsOtherThanTheGamesAndNoDeviceAlbedo(text, albedoRecords)), "") << text;
            EXPECT_GE(albedoRecords, 1u) << text;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.output << text;
        const std::string probeSet = fs::path(probeCore).filename().string().substr(0, 32);
        EXPECT_TRUE(test::HasLinesInOrder(
            text, {"SampleGame: loading the scene RealtimeGI at frame 1\n", "ReadRadProbeSetCore failed : invalid data format\n",
                   "Failed reading from: '" + probeCore + "'.\n", "Error adding Enlighten probeset " + probeSet + ": Data not available.\n",
                   "GI trace: set-up of scene ", live, "SampleGame: scene RealtimeGI: frame 10 of the scene (frame 11)\n"}))
            << text;
    }
}

// The builder's realtime-GI scene read back and set up in this process through the GI module's
// manager, with the GI folder the builder wrote: its system goes live, its atlas is published as
// the lightmap settings' realtime lightmap, and once the lights, sky and albedo of the scene's
// description reach the solver (straight to the kit: the level's own lights, read here without a
// scene load, never become active and stay out of the light registry; the headless run above
// shows them reach the solver), the frame steps fill the atlas with the NumPy reference's solution of the
// description, quantised to RGB9e5.
TEST_F(SampleGame, TheRealtimeGISceneSetUpInProcessSolvesItsRealtimeLightmapToTheNumPyReference)
{
    const std::string game = BuildVariant("SolvedGIGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt"});
    const fs::path data = root / "SolvedGIGame_Data";
    const std::string level = (data / ("level" + std::to_string(ListedScenes().size() + 1))).string();
    const std::string giFolder = (data / "Assets/Scenes/GI/RealtimeGI").string();
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    const PatchSceneFixture::Reference reference =
        PatchSceneFixture::SolveWithNumPy(description.path, description.system.clusterCount, int(description.scene.probes.size()));
    ASSERT_TRUE(reference.ok);

    const GraphicsCapabilities savedCaps = GraphicsCapabilitiesInstance();
    GraphicsCapabilitiesInstance().maxTextureSize = 16384;
    GraphicsCapabilitiesInstance().npotSupport = 2;
    GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] = true;
    ChooseIrradianceTextureFormat();
    NullGfxDevice device;
    SetMainGfxDevice(&device);
    SetBackendGfxDevice(&device);
    {
        ReadBackStore files(level, (data / "sharedassets0.assets").string());
        ObjectStore& store = GetObjectStore();
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
        store.Lock();
        store.ListObjectsAndClassesOfFile(String(level.c_str()), pathIDs, classes);
        store.Unlock();
        LightmapSettings* settings = nullptr;
        for (size_t i = 0; i < pathIDs.size(); ++i)
        {
            Object* object = LoadObjectByInstanceID(store.InstanceIDForFileObject(String(level.c_str()), pathIDs[i]));
            if (object != nullptr && object->IsDerivedFrom(LightmapSettings::GetStaticTypeRecord()))
                settings = static_cast<LightmapSettings*>(object);
        }
        ASSERT_NE(settings, nullptr);
        SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
        const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        ASSERT_EQ(mapping.GetSystems().size(), 1u);
        const EnlightenSystemInformation systemInfo = mapping.GetSystems()[0];
        const int32_t atlasSize = mapping.GetSystemAtlases()[0].atlasSize;
        {
            test::ConsoleCapture console{true};
            test::LogCapture log;
            RealtimeGIManager manager;
            manager.SetupSceneGI(1, false, String(giFolder.c_str()), false);
            EXPECT_EQ(log.Messages(), std::vector<std::string>{});
            AtlasedSystem* system = manager.FindLiveSystem(systemInfo.radiositySystemHash);
            ASSERT_NE(system, nullptr);
            const dynamic_array<LightmapTextureIDs>& published = settings->GetSharedData().GetRealtimeTextures();
            ASSERT_EQ(published.size(), 1u);
            Texture2D* irradiance = manager.GetSystemOutputTexture(systemInfo.radiositySystemHash, 0);
            ASSERT_NE(irradiance, nullptr);
            EXPECT_EQ(published[0].colour, irradiance->GetTextureID());
            Texture2D& lightmap = *irradiance;
            EXPECT_EQ(lightmap.GetTextureFormat(), kTexFormatRGB9E5);
            EXPECT_EQ(lightmap.GetDataWidth(), atlasSize);

            HLRTManager* kit = manager.GetUpdateManagerIfCreated();
            ASSERT_NE(kit, nullptr);
            for (const Enlighten::LightUpdateRecord& record : description.lights->records)
                kit->GetWorker()->EnqueueCommand<KitTestObjects::LightCommand>(record);
            if (!description.sky.empty())
                kit->UpdateEnvironment(KitTestObjects::kEnvironmentGuid, Enlighten::kEnvironmentResolution, description.sky.data());
            RadiosityData* radiosity = manager.GetGIDataStore().FindSystem(systemInfo.radiositySystemHash);
            ASSERT_NE(radiosity, nullptr);
            const int32_t w = description.system.width, h = description.system.height;
            ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(radiosity->GetDynamicMaterialWorkspace(), radiosity->materialData,
                                                                     {description.albedoTexture.data(), w, h, w * 4}, 1,
                                                                     radiosity->GetAlbedoBuffer()));
            ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(radiosity->GetDynamicMaterialWorkspace(), radiosity->materialData,
                                                                       {description.emissionTexture.data(), w, h, w * 8}, 1,
                                                                       radiosity->GetEmissiveBuffer()));
            Enlighten::AlbedoRecord albedo;
            albedo.m_Albedo = radiosity->GetAlbedoBuffer();
            albedo.m_Emissive = radiosity->GetEmissiveBuffer();
            kit->GetWorker()->EnqueueCommand<KitTestObjects::AlbedoCommand>(system->GetId(), albedo);

            int frames = 0;
            while (frames < 3000 && !(system->GetSolutionData() != nullptr && system->IsConverged()))
            {
                UpdateRealtimeGI(); // no module manager here: nothing
                manager.Update();
                kit->Flush();
                ++frames;
            }
            ASSERT_LT(frames, 3000);
            manager.Update();
            kit->Flush();
            EXPECT_TRUE(system->atlas->valid[0]);

            const int32_t* texelMap = static_cast<const int32_t*>(radiosity->core->m_Blocks[0].m_Data);
            const uint8_t* pixels = lightmap.GetImageData()->GetData();
            int lit = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                {
                    const int32_t cluster = texelMap[y * w + x];
                    if (cluster < 0)
                        continue;
                    uint32_t packed;
                    memcpy(&packed,
                           pixels + (size_t(y + systemInfo.atlasOffsetY) * size_t(atlasSize) + size_t(x + systemInfo.atlasOffsetX)) * 4, 4);
                    float rgb[3];
                    Enlighten::DecodeRgb9e5(packed, rgb);
                    const float* expected = &reference.output[3 * size_t(cluster)];
                    const float largest = std::max(expected[0], std::max(expected[1], expected[2]));
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_TRUE(PatchSceneFixture::Close(rgb[ch], expected[ch], largest / 512.0f))
                            << "texel " << x << "," << y << " channel " << ch << ": " << rgb[ch] << " against " << expected[ch];
                    lit += largest > 0.0f ? 1 : 0;
                }
            EXPECT_GT(lit, 0);
            settings->GetEnlightenSceneMapping().Clear();
            manager.SetupSceneGI(1, false, String(), true);
            EXPECT_TRUE(settings->GetSharedData().GetRealtimeTextures().empty());
        }
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
    }
    SetMainGfxDevice(nullptr);
    SetBackendGfxDevice(nullptr);
    GraphicsCapabilitiesInstance() = savedCaps;
    ChooseIrradianceTextureFormat();
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
