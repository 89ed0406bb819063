// The terrain's tree renderer.
//
// - TreeRegisterAll10000: RegisterAllInstances (after an untimed ClearInstances) of 10,000 LOD-group trees
//   whose prototype has three mesh renderers, against a plain loop computing the same node
//   matrices (instance matrix times each renderer's placement) and world bounds.
// - TreeCollectSceneNodes50000: CollectSceneNodes of 50,000 nodes (12,500 trees of three mesh
//   renderers and a billboard), against memcpy of the same scene nodes and bounds.
// Each row makes its terrain data, prefab and renderer for itself and takes them away when it ends.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TreeDatabase.h"
#include "Modules/Terrain/TreeRenderer.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Terrain/TreeBenchmarkObjects.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Builds one LOD-group prefab and a forest of its instances, then keeps beside the renderer the
// inputs a plain loop needs to redo the same work. The objects are recorded in the base, which
// destroys them after this struct's own destructor body has run. The fixed random seed gives each
// row that builds this scene the same forest.
struct TreeScene : bench::TreeBenchmarkObjects
{
    TerrainData* data = nullptr;
    std::unique_ptr<TreeRenderer> renderer;
    // One entry per mesh part, in step with meshBounds: entry r of both describes part r. The
    // billboard has no entry in either.
    std::vector<Matrix4x4f> placements;
    std::vector<AABB> meshBounds;
    std::vector<Matrix4x4f> peerMatrices;
    std::vector<AABB> peerBounds;

    TreeScene(int trees, bool billboard)
    {
        data = MakeTerrainData(Vector3f(1000.0f, 100.0f, 1000.0f));
        Material* material = MakeMaterial();
        GameObject* root = CreateGameObject("LODTree", "Transform", static_cast<const char*>(nullptr));
        objects.push_back(root->GetInstanceID());
        dynamic_array<LOD> lods(kMemTempAlloc);
        // The billboard takes a third level of its own; without it the two mesh levels are enough.
        lods.resize(billboard ? 3 : 2);
        XorshiftRandom random(441u);
        for (int r = 0; r < 3; ++r)
        {
            // The parts are not added to objects; only the root they are parented to is.
            GameObject* child = CreateGameObject("Part", "Transform", static_cast<const char*>(nullptr));
            child->QueryTransform()->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
            child->QueryTransform()->SetLocalPosition(Vector3f(random.GetFloat(), random.GetFloat(), random.GetFloat()));
            child->QueryTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0.1f * float(r), 0.7f, 0.0f)));
            Mesh* mesh = Make<Mesh>();
            // The mesh gets no vertices, so its bounds are set by hand. They differ per part, with
            // y at 1, 2 and 3, and must be set before they are copied into meshBounds below.
            mesh->SetBounds(AABB(Vector3f(0.0f, 1.0f + float(r), 0.0f), Vector3f(0.5f, 1.0f, 0.5f)));
            static_cast<MeshFilter*>(AddComponentByName(*child, "MeshFilter"))->SetSharedMesh(mesh->GetInstanceID());
            auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(*child, "MeshRenderer"));
            renderer->SetMaterialCount(1);
            renderer->SetMaterialID(0, material->GetInstanceID());
            // Part 0 alone makes up the first level; parts 1 and 2 share the second.
            lods[r == 0 ? 0 : 1].renderers.push_back(LODRenderer{renderer->GetInstanceID()});
            // Each part hangs directly under the root, so its local pose is its whole placement
            // within the tree. Reading the pose back from the transform gives the peer loop the
            // values the prefab really holds.
            Matrix4x4f placement;
            placement.SetTRS(child->QueryTransform()->GetLocalPosition(), child->QueryTransform()->GetLocalRotation(),
                             child->QueryTransform()->GetLocalScale());
            placements.push_back(placement);
            meshBounds.push_back(mesh->GetBounds());
        }
        if (billboard)
        {
            GameObject* far = CreateGameObject("Billboard", "Transform", static_cast<const char*>(nullptr));
            far->QueryTransform()->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
            auto* renderer = static_cast<BillboardRenderer*>(AddComponentByName(*far, "BillboardRenderer"));
            BillboardAsset* asset = Make<BillboardAsset>();
            asset->SetMaterial(material->GetInstanceID());
            renderer->SetBillboard(asset->GetInstanceID());
            lods[2].renderers.push_back(LODRenderer{renderer->GetInstanceID()});
        }
        // The heights fall from level to level, 0.5, 0.25 and about 0.167, so a tree moves on to
        // the next level as it gets smaller on screen.
        for (size_t l = 0; l < lods.size(); ++l)
            lods[l].screenRelativeHeight = 0.5f / float(l + 1);
        static_cast<LODGroup*>(AddComponentByName(*root, "LODGroup"))->SetLODs(lods);
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(root);
        TreeDatabase& database = data->GetTreeDatabase();
        database.SetTreePrototypes(&prototype, 1);
        for (int t = 0; t < trees; ++t)
        {
            TreeInstance instance;
            // Positions are fractions of the terrain size, not world units: x = 0.25 on this 1000
            // wide terrain stands at 250.
            instance.position = Vector3f(random.GetFloat(), 0.0f, random.GetFloat());
            instance.widthScale = 0.5f + random.GetFloat();
            instance.heightScale = 0.5f + random.GetFloat();
            instance.rotation = random.GetFloat() * 6.0f;
            database.GetInstances().push_back(instance);
        }
        // The prototype and all instances must be in the database by now: CollectScene reads the
        // renderer's nodes straight after this constructor, with no registration call in between.
        renderer = std::make_unique<TreeRenderer>(database, Vector3f(0.0f, 0.0f, 0.0f), false);
        // Three slots per tree, one per mesh part, sized here so that the timed peer loop writes
        // by index and never allocates.
        peerMatrices.resize(size_t(trees) * 3);
        peerBounds.resize(size_t(trees) * 3);
    }
    ~TreeScene()
    {
        renderer.reset(); // before the objects it names go
    }
    TreeScene(const TreeScene&) = delete;
    TreeScene& operator=(const TreeScene&) = delete;
};

// Without the billboard a tree has just its three mesh parts, so the peer's three placements cover
// the whole prefab: 30,000 matrices and bounds for 10,000 trees.
struct RegisterScene : TreeScene
{
    RegisterScene() : TreeScene(10000, false) {}
};

struct CollectScene : TreeScene
{
    dynamic_array<SceneNode> nodes{kMemTempAlloc};
    dynamic_array<AABB> bounds{kMemTempAlloc};
    CollectScene() : TreeScene(12500, true)
    {
        // The base constructor has already made the renderer, so its node count is known here.
        // Room is reserved up front to keep array growth out of the timed passes.
        nodes.reserve(renderer->GetLODTreeNodes().size());
        bounds.reserve(renderer->GetLODTreeNodes().size());
    }
};

void TreeRegisterAllMorix(benchmark::State& state)
{
    RegisterScene& scene = bench::RowFixture<RegisterScene>();
    for (auto _ : state)
    {
        // The registration alone is timed; the clearing before it is not part of the row.
        state.PauseTiming();
        scene.renderer->ClearInstances();
        state.ResumeTiming();
        scene.renderer->RegisterAllInstances();
        benchmark::DoNotOptimize(scene.renderer->GetLODTreeBounds().data());
    }
}

void TreeRegisterAllPeer(benchmark::State& state)
{
    RegisterScene& scene = bench::RowFixture<RegisterScene>();
    const TreeDatabase& database = scene.data->GetTreeDatabase();
    const TreePrototypeData& prototype = database.GetPrototypeData()[0];
    const Vector3f size = scene.data->GetHeightmap().GetSize();
    for (auto _ : state)
    {
        // Runs on across trees: part 1 of the third tree lands in slot 2 * 3 + 1 = 7.
        size_t k = 0;
        for (const TreeInstance& instance : database.GetInstances())
        {
            // The renderer was made with a zero terrain position, so scaling alone gives the world
            // position and no offset is added.
            const Vector3f position = Scale(instance.position, size);
            const Matrix4x4f matrix = prototype.GetInstanceMatrix(position, instance);
            for (size_t r = 0; r < scene.placements.size(); ++r, ++k)
            {
                // The order matters: the part's placement applies first, then the tree's own
                // matrix. The bounds below are computed from this product.
                scene.peerMatrices[k] = matrix * scene.placements[r];
                TransformAABB(scene.meshBounds[r], scene.peerMatrices[k], scene.peerBounds[k]);
            }
        }
        benchmark::DoNotOptimize(scene.peerBounds.data());
    }
}

void TreeCollectSceneNodesMorix(benchmark::State& state)
{
    CollectScene& scene = bench::RowFixture<CollectScene>();
    for (auto _ : state)
    {
        // Both arrays are emptied so that each pass collects into the same starting state.
        scene.nodes.clear();
        scene.bounds.clear();
        scene.renderer->CollectSceneNodes(scene.nodes, scene.bounds);
        benchmark::DoNotOptimize(scene.nodes.data());
    }
}

void TreeCollectSceneNodesPeer(benchmark::State& state)
{
    CollectScene& scene = bench::RowFixture<CollectScene>();
    const dynamic_array<SceneNode>& from = scene.renderer->GetLODTreeNodes();
    const dynamic_array<AABB>& fromBounds = scene.renderer->GetLODTreeBounds();
    // Sized once, outside the timed loop. Leaving the elements uninitialized is fine because each
    // pass overwrites them with the copied bytes.
    scene.nodes.resize_uninitialized(from.size());
    scene.bounds.resize_uninitialized(from.size());
    for (auto _ : state)
    {
        std::memcpy(scene.nodes.data(), from.data(), from.size() * sizeof(SceneNode));
        std::memcpy(scene.bounds.data(), fromBounds.data(), fromBounds.size() * sizeof(AABB));
        benchmark::DoNotOptimize(scene.nodes.data());
    }
}

// The two rows of a pair share a name up to the slash and a time unit, so they compare directly.
// The counts in the names are typed by hand and must follow the scenes: 10,000 trees here, and
// 12,500 trees of four nodes each for the 50,000 below.
BENCHMARK(TreeRegisterAllMorix)->Name("TreeRegisterAll10000/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TreeRegisterAllPeer)->Name("TreeRegisterAll10000/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(TreeCollectSceneNodesMorix)->Name("TreeCollectSceneNodes50000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeCollectSceneNodesPeer)->Name("TreeCollectSceneNodes50000/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
