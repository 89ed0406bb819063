// The terrain's tree cells.
//
// - TreeCellsRender100000: TreeRenderer::Render of 100,000 mesh trees on a 4 km terrain with the
//   camera at its centre (tree distance 400, billboard distance 100, cross-fade 10), the cached
//   batches kept from the previous frame as in a running game, against a plain loop classifying
//   every tree by its squared horizontal distance and a frustum test of its placed bounds. The
//   frame's billboard draws are cleared after each call, as at the end of a frame.
//   Target: at least 5x (a guess: far cells are skipped or batched whole). Measured about 4x at
//   -O2: the per-instance frustum tests of the straddling cells take a quarter of the time and
//   the bend and shader values of the ~240 mesh trees (wind, two noise terms, quaternions, six
//   property writes and a hash each) most of the rest.
// - TreeBillboardMesh16384: BuildBillboardMesh of 16,384 trees (vertices and indices) against
//   memcpy of the same 2 MiB of vertex bytes. Target: at most 4x (a guess). Measured about 5x
//   at -O2: each tree's colour (eight divisions) and quad are computed, not copied.
// Each row makes its terrain data, prefab and renderer for itself and takes them away when it ends.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Random.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TreeCells.h"
#include "Modules/Terrain/TreeDatabase.h"
#include "Modules/Terrain/TreeRenderer.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Terrain/TreeBenchmarkObjects.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

struct MeshTreeScene : bench::TreeBenchmarkObjects
{
    TerrainData* data = nullptr;
    std::unique_ptr<TreeRenderer> renderer;
    TreeRenderCamera camera;
    Vector3f size;

    explicit MeshTreeScene(int trees, float side) : size(side, 100.0f, side)
    {
        data = MakeTerrainData(size);
        Material* material = MakeMaterial();
        GameObject* root = CreateGameObject("MeshTree", "Transform", static_cast<const char*>(nullptr));
        objects.push_back(root->GetInstanceID());
        Mesh* mesh = Make<Mesh>();
        mesh->SetBounds(AABB(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.5f, 3.0f, 1.5f)));
        static_cast<MeshFilter*>(AddComponentByName(*root, "MeshFilter"))->SetSharedMesh(mesh->GetInstanceID());
        auto* meshRenderer = static_cast<MeshRenderer*>(AddComponentByName(*root, "MeshRenderer"));
        meshRenderer->SetMaterialCount(1);
        meshRenderer->SetMaterialID(0, material->GetInstanceID());
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(root);
        TreeDatabase& database = data->GetTreeDatabase();
        database.SetTreePrototypes(&prototype, 1);
        XorshiftRandom random(442u);
        for (int t = 0; t < trees; ++t)
        {
            TreeInstance instance;
            instance.position = Vector3f(random.GetFloat(), 0.0f, random.GetFloat());
            instance.widthScale = 0.5f + random.GetFloat();
            instance.heightScale = 0.5f + random.GetFloat();
            database.GetInstances().push_back(instance);
        }
        renderer = std::make_unique<TreeRenderer>(database, Vector3f(0.0f, 0.0f, 0.0f), false);
        // At the centre, looking level along +z.
        camera.position = Vector3f(0.5f * side, 20.0f, 0.5f * side);
        Matrix4x4f view = Matrix4x4f::identity, projection;
        view.SetTranslate(Vector3f(-camera.position.x, -camera.position.y, camera.position.z));
        view.Get(2, 2) = -1.0f;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
        camera.worldToClip = projection * view;
    }
    ~MeshTreeScene()
    {
        renderer.reset(); // before the objects it names go
    }
    MeshTreeScene(const MeshTreeScene&) = delete;
    MeshTreeScene& operator=(const MeshTreeScene&) = delete;
};

struct RenderScene : MeshTreeScene
{
    dynamic_array<uint32_t> meshes{kMemTempAlloc};
    dynamic_array<uint32_t> billboards{kMemTempAlloc};
    RenderScene() : MeshTreeScene(100000, 4000.0f)
    {
        meshes.reserve(100000);
        billboards.reserve(100000);
    }
};

struct BillboardScene : MeshTreeScene
{
    dynamic_array<uint64_t> list{kMemTempAlloc};
    Mesh* mesh = nullptr;
    std::vector<uint8_t> source, target;
    BillboardScene() : MeshTreeScene(16384, 1000.0f)
    {
        for (uint64_t i = 0; i < 16384; ++i)
            list.push_back(i);
        mesh = Make<Mesh>();
        source.assign(16384 * 4 * 32, 0x5A);
        target.resize(source.size());
    }
};

constexpr float kTreeDistance = 400.0f, kBillboardDistance = 100.0f, kFade = 10.0f;

void TreeCellsRenderMorix(benchmark::State& state)
{
    RenderScene& scene = bench::RowFixture<RenderScene>();
    for (auto _ : state)
    {
        scene.renderer->Render(scene.camera, TreeRenderLights(), 0, kTreeDistance, kBillboardDistance, kFade);
        benchmark::DoNotOptimize(scene.renderer->GetVisibleMeshTrees().data());
        // The frame's end: the billboard draws of this frame go, as after the cameras rendered.
        if (RenderableScene* renderable = GetRenderableScenePtr())
            renderable->ClearIntermediateNodes();
    }
}

void TreeCellsRenderPeer(benchmark::State& state)
{
    RenderScene& scene = bench::RowFixture<RenderScene>();
    const TreeDatabase& database = scene.data->GetTreeDatabase();
    const TreePrototypeData& prototype = database.GetPrototypeData()[0];
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(scene.camera.worldToClip, planes);
    const float t2 = kTreeDistance * kTreeDistance, b2 = (kBillboardDistance + kFade) * (kBillboardDistance + kFade);
    const Vector3f& camera = scene.camera.position;
    for (auto _ : state)
    {
        scene.meshes.clear();
        scene.billboards.clear();
        const dynamic_array<TreeInstance>& instances = database.GetInstances();
        for (size_t i = 0; i < instances.size(); ++i)
        {
            const Vector3f position = TreeWorldPosition(instances[i], Vector3f(0.0f, 0.0f, 0.0f), scene.size);
            const float dx = position.x - camera.x, dz = position.z - camera.z;
            const float d2 = dx * dx + dz * dz;
            if (d2 >= t2)
                continue;
            if (!IntersectAABBFrustum(TreePlacedBounds(prototype, instances[i], position), planes))
                continue;
            (d2 >= b2 ? scene.billboards : scene.meshes).push_back(static_cast<uint32_t>(i));
        }
        benchmark::DoNotOptimize(scene.meshes.data());
        benchmark::DoNotOptimize(scene.billboards.data());
    }
}

void TreeBillboardMeshMorix(benchmark::State& state)
{
    BillboardScene& scene = bench::RowFixture<BillboardScene>();
    for (auto _ : state)
    {
        scene.renderer->BuildBillboardMesh(*scene.mesh, scene.list, true, scene.renderer->GetImposters());
        benchmark::DoNotOptimize(scene.mesh->GetVertexData().GetDataPtr());
    }
}

void TreeBillboardMeshPeer(benchmark::State& state)
{
    BillboardScene& scene = bench::RowFixture<BillboardScene>();
    for (auto _ : state)
    {
        std::memcpy(scene.target.data(), scene.source.data(), scene.source.size());
        benchmark::DoNotOptimize(scene.target.data());
    }
}

BENCHMARK(TreeCellsRenderMorix)->Name("TreeCellsRender100000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeCellsRenderPeer)->Name("TreeCellsRender100000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeBillboardMeshMorix)->Name("TreeBillboardMesh16384/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeBillboardMeshPeer)->Name("TreeBillboardMesh16384/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
