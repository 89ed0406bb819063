// Terrain component rendering.
//
// - DetailRendererRender: DetailRenderer::Render over a 64 x 64-patch terrain of waving grass
//   (every patch mesh already built, not collecting), the camera stepping along a line across
//   the terrain, the camera's list emptied each frame; against a plain loop over the same
//   patches' mesh bounds testing the same distance and frustum per patch and mode. Target: at
//   most 2x.
// - TerrainCullPass: the terrain pass (operation 7) over 16 linked terrains of 513 x 513 samples
//   without trees or details, against calling each quad tree's ComputeLOD, EnforceNeighbourLevels
//   and Render directly with the same camera and materials. Target: at most 1.2x (the pass's own
//   cost on top of the trees').
// Each row makes its scene for itself and frees it when it ends.
//
// Measured in the AddressSanitizer folder, where the benchmark program is built (15 cores, one
// thread): DetailRendererRender about 3.0x (190 us against 63 us; 4,096 patches, 38 drawn a
// frame). About 57 us of it are the 38 camera-bound renderers with their property copies, which
// the peer does not make. A std::map search per patch and mode made it 28x at -O2; a slot table
// per mode finds each entry directly, and built entries outside the camera's range are passed
// over on a byte table without reading them (5.2x before that in this folder). TerrainCullPass
// about 1.0x (4,249 patches drawn): the quad trees' own work is nearly all of both.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Modules/Terrain/DetailRenderer.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/TerrainQuadTree.h"
#include "Benchmarks/Support/BenchmarkNullDevice.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr InstanceID kDetailCamera = 443443;
constexpr int32_t kDetailPatches = 64;
constexpr float kDetailSize = 640.0f;
constexpr float kDetailDistance = 60.0f;
constexpr int kCameraSteps = 64;

void ClearCameraLists()
{
    if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
        cache->ClearAll();
}

Matrix4x4f LookAlongX(const Vector3f& eye)
{
    // View space -z along world +x.
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(0, 0) = 0.0f;
    view.Get(0, 2) = -1.0f;
    view.Get(2, 0) = -1.0f;
    view.Get(2, 2) = 0.0f;
    view.Get(0, 3) = eye.z;
    view.Get(1, 3) = -eye.y;
    view.Get(2, 3) = eye.x;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.6f, 0.3f, 1000.0f);
    projection *= view;
    return projection;
}

DetailRenderCamera DetailCameraAt(int step)
{
    DetailRenderCamera camera;
    camera.position = Vector3f(10.0f + float(step) * (kDetailSize - 20.0f) / float(kCameraSteps), 4.0f, kDetailSize * 0.5f);
    camera.worldToClip = LookAlongX(camera.position);
    camera.cameraInstanceID = kDetailCamera;
    camera.sceneCullingMask = ~uint64_t(0);
    return camera;
}

struct DetailScene
{
    TerrainData* data = nullptr;
    Texture2D* texture = nullptr;
    DetailRenderer* renderer = nullptr;
    // The peer's copy: each non-empty patch's local bounds of the waving mode.
    struct PlainPatch
    {
        int32_t x, z;
        AABB bounds;
    };
    std::vector<PlainPatch> patches;

    DetailScene()
    {
        data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
        data->GetHeightmap().SetResolution(129);
        data->GetHeightmap().SetSize(Vector3f(kDetailSize, 20.0f, kDetailSize));
        texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        texture->Reset();
        texture->InitTexture(8, 8, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0);
        DetailPrototype grass;
        grass.prototypeTexture = PPtr<Texture2D>::FromInstanceID(texture->GetInstanceID());
        grass.renderMode = kDetailModeWaving;
        DetailDatabase& details = data->GetDetailDatabase();
        details.SetDetailPrototypes(&grass, 1);
        details.SetDetailResolution(kDetailPatches, 4);
        const int32_t side = kDetailPatches * 4;
        std::vector<int32_t> counts(size_t(side) * size_t(side), 0);
        for (size_t i = 0; i < counts.size(); i += 3)
            counts[i] = 1;
        details.SetLayer(0, 0, side, side, 0, counts.data(), counts.size());
        renderer = new DetailRenderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
        // Every patch built once: the rows time the choice and the draws, not the builds.
        renderer->Render(DetailCameraAt(0), 0, false, kDetailDistance, 1.0f);
        ClearCameraLists();
        for (const auto& [key, entry] : renderer->GetEntries(kDetailModeWaving))
            if (entry.mesh != nullptr)
                patches.push_back({entry.x, entry.y, entry.mesh->GetBounds()});
    }
    ~DetailScene()
    {
        ClearCameraLists();
        delete renderer;
        data->GetDetailDatabase().DestroyAtlas();
        DestroyObjectImmediate(data);
        DestroyObjectImmediate(texture);
    }
    DetailScene(const DetailScene&) = delete;
    DetailScene& operator=(const DetailScene&) = delete;
};

void DetailRendererRenderMorix(benchmark::State& state)
{
    DetailScene& scene = bench::RowFixture<DetailScene>();
    int step = 0;
    int64_t drawn = 0;
    for (auto _ : state)
    {
        scene.renderer->Render(DetailCameraAt(step++ % kCameraSteps), 0, false, kDetailDistance, 1.0f);
        drawn += scene.renderer->GetLastStats().drawn;
        ClearCameraLists();
    }
    state.counters["patches"] = double(scene.patches.size());
    state.counters["drawn"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
}

void DetailRendererRenderPeer(benchmark::State& state)
{
    DetailScene& scene = bench::RowFixture<DetailScene>();
    int step = 0;
    for (auto _ : state)
    {
        const DetailRenderCamera camera = DetailCameraAt(step++ % kCameraSteps);
        Plane planes[kFrustumPlaneCount];
        ExtractFrustumPlanes(camera.worldToClip, planes);
        int visible = 0;
        for (const DetailScene::PlainPatch& patch : scene.patches)
            visible += SqrDistancePointAABB(camera.position, patch.bounds) <= kDetailDistance * kDetailDistance &&
                               IntersectAABBFrustum(patch.bounds, planes)
                           ? 1
                           : 0;
        benchmark::DoNotOptimize(visible);
    }
}

// ---- The terrain pass over 4 x 4 linked terrains.

constexpr int32_t kPassGrid = 4;
constexpr int32_t kPassLevels = 5; // 16 x 32 + 1 = 513 samples a side
constexpr float kPassSize = 1000.0f;

TerrainData* MakePassHills(uint32_t seed)
{
    auto* data = static_cast<TerrainData*>(
        ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    Heightmap& map = data->GetHeightmap();
    const int32_t side = 16 * (1 << kPassLevels) + 1;
    map.SetResolution(side);
    map.SetSize(Vector3f(kPassSize, 200.0f, kPassSize));
    std::vector<float> values(size_t(side) * size_t(side));
    for (int32_t iz = 0; iz < side; ++iz)
        for (int32_t ix = 0; ix < side; ++ix)
            values[size_t(iz) * size_t(side) + size_t(ix)] =
                0.5f + 0.3f * std::sin(float(ix) * 0.017f + float(seed)) * std::cos(float(iz) * 0.013f) +
                0.02f * float((ix * 7919 + iz * 104729 + int32_t(seed)) % 101) / 101.0f;
    map.SetHeights(0, 0, side, side, values.data());
    return data;
}

struct PassScene
{
    TerrainManager manager;
    std::vector<TerrainData*> data;
    std::vector<GameObject*> gameObjects;
    std::vector<Terrain*> terrains;
    GameObject* camera = nullptr;
    ScriptableCullingParameters culling;
    NodeCullParameters sceneCull;
    GfxDevice* previous = GetMainGfxDevice();

    PassScene()
    {
        SetMainGfxDevice(&bench::NullDevice());
        camera = CreateGameObject("PassCamera", "Transform", static_cast<const char*>(nullptr));
        for (int32_t t = 0; t < kPassGrid * kPassGrid; ++t)
        {
            data.push_back(MakePassHills(444u + uint32_t(t)));
            GameObject* gameObject = CreateGameObject("Terrain", "Transform", static_cast<const char*>(nullptr));
            gameObject->QueryTransform()->SetPosition(Vector3f(float(t % kPassGrid) * kPassSize, 0.0f, float(t / kPassGrid) * kPassSize));
            auto* terrain = static_cast<Terrain*>(AddComponentByName(*gameObject, "Terrain"));
            terrain->SetTerrainData(data.back()->GetInstanceID());
            terrain->m_DrawTreesAndFoliage = false;
            terrain->m_HeightmapPixelError = 2.0f;
            gameObjects.push_back(gameObject);
            terrains.push_back(terrain);
            manager.AddTerrain(*terrain);
        }
        const auto at = [&](int32_t x, int32_t y) {
            return x >= 0 && y >= 0 && x < kPassGrid && y < kPassGrid ? terrains[size_t(y * kPassGrid + x)] : nullptr;
        };
        for (int32_t t = 0; t < kPassGrid * kPassGrid; ++t)
        {
            const int32_t x = t % kPassGrid, y = t / kPassGrid;
            terrains[size_t(t)]->SetNeighbors(at(x - 1, y), at(x, y + 1), at(x + 1, y), at(x, y - 1));
        }
        culling.lodCameraPosition = culling.cameraPosition = Vector3f(kPassSize * 1.5f, 120.0f, kPassSize * 1.3f);
        culling.fieldOfView = 60.0f;
        culling.nearClipPlane = 0.3f;
        culling.viewPixelHeight = 1080;
        culling.cameraInstanceID = camera->GetInstanceID();
        culling.sceneMask = ~uint64_t(0);
        culling.cullingMask = ~0u;
        sceneCull.cullingMask = ~0u;
        sceneCull.sceneMask = ~uint64_t(0);
        Frame();
    }
    ~PassScene()
    {
        ClearCameraLists();
        for (GameObject* gameObject : gameObjects)
            DestroyObjectImmediate(gameObject);
        DestroyObjectImmediate(camera);
        for (TerrainData* d : data)
            DestroyObjectImmediate(d);
        SetMainGfxDevice(previous);
    }
    PassScene(const PassScene&) = delete;
    PassScene& operator=(const PassScene&) = delete;

    void Frame()
    {
        manager.CullAndRender(culling, sceneCull);
        ClearCameraLists();
    }
    // The same trees driven directly, with the materials the pass hands them.
    void DirectFrame()
    {
        std::vector<TerrainQuadTree*> trees;
        for (Terrain* terrain : terrains)
            trees.push_back(terrain->GetCameraRenderers({~0u, culling.cameraInstanceID}, false)->terrainRenderer);
        for (size_t k = 0; k < trees.size(); ++k)
            trees[k]->ComputeLOD(culling, terrains[k]->m_HeightmapMaximumLOD, terrains[k]->m_HeightmapPixelError,
                                 terrains[k]->m_SplatMapDistance);
        for (TerrainQuadTree* tree : trees)
            tree->EnforceNeighbourLevels();
        for (size_t k = 0; k < trees.size(); ++k)
        {
            // The arguments the pass hands each tree: its splat and base-map materials.
            dynamic_array<Material*> materials(kMemTempAlloc);
            terrains[k]->GetSplatMaterials(materials);
            InstanceID splat[8] = {};
            size_t count = 0;
            for (Material* material : materials)
                if (material != nullptr && count < 8)
                    splat[count++] = material->GetInstanceID();
            TerrainRenderArguments arguments;
            arguments.castShadows = terrains[k]->m_CastShadows;
            arguments.reflectionProbeUsage = uint32_t(terrains[k]->m_ReflectionProbeUsage) & 3u;
            arguments.probeAnchor = terrains[k]->GetGameObjectPtr()->QueryTransform();
            arguments.splatMaterials = splat;
            arguments.splatMaterialCount = count;
            Material* basemap = terrains[k]->GetBaseMapMaterial();
            arguments.basemapMaterial = basemap != nullptr ? basemap->GetInstanceID() : 0;
            trees[k]->Render(culling, arguments);
        }
        ClearCameraLists();
    }
};

void TerrainCullPassMorix(benchmark::State& state)
{
    PassScene& scene = bench::RowFixture<PassScene>();
    for (auto _ : state)
        scene.Frame();
    int drawn = 0;
    for (Terrain* terrain : scene.terrains)
        for (const QuadTreeNode& node :
             terrain->GetCameraRenderers({~0u, scene.culling.cameraInstanceID}, false)->terrainRenderer->GetNodes())
            drawn += node.state == kQuadTreeNodeDrawn ? 1 : 0;
    state.counters["patches"] = drawn;
}

void TerrainCullPassPeer(benchmark::State& state)
{
    PassScene& scene = bench::RowFixture<PassScene>();
    for (auto _ : state)
        scene.DirectFrame();
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::DetailRendererRenderMorix)->Name("DetailRendererRender/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::DetailRendererRenderPeer)->Name("DetailRendererRender/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::TerrainCullPassMorix)->Name("TerrainCullPass/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::TerrainCullPassPeer)->Name("TerrainCullPass/Peer")->Unit(benchmark::kMicrosecond);
