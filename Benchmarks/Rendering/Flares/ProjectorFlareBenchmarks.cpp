// Projectors and lens flares:
// - a projector's node over 10,000 renderer nodes (frustum from its matrices, planes, the
//   frustum and layer test of every node, the kept indices copied into the queue's pages)
//   beside a plain loop of the same frustum test over the same bounds;
// - the vertices of 1,000 flares of 8 elements each written by the flare vertex writer beside
//   copying the same number of precomputed vertices.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/PageAllocator.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/FlareManager.h"
#include "Runtime/Rendering/Projector/Projector.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Times a projector's render node and the lens flare vertex writer, each beside a simpler loop or
// copy over the same data. The projector rows use a scene made for the row, because it swaps the
// current camera and has to put the old one back. The engine's projector row adds its node to a
// spare slot behind the renderer nodes and takes it out again in every iteration, so each one
// starts from the same queue. The flare rows share a scene built once, whose reference vertices
// come from the same writer that is timed.
constexpr int kProjectorNodeCount = 10000;
constexpr int kFlareCount = 1000;
constexpr int kFlareElements = 8;

// A perspective projector at the origin looking along +z over nodes scattered in a region
// about twice its frustum, so that about half are listed; made for one row, with the camera it
// makes current, and undone when the row ends.
struct ProjectorScene
{
    ProjectorScene()
    {
        // Read before the new camera becomes current; the destructor gives it back.
        previousCamera = morix::GetCameraManager().GetCurrentCamera();
        cameraObject = morix::CreateGameObject("Bench Projector Camera", "Transform", "Camera", nullptr);
        morix::GetCameraManager().SetCurrentCamera(cameraObject->QueryComponent<morix::Camera>());
        projectorObject = morix::CreateGameObject("Bench Projector", "Transform", "Projector", nullptr);
        projector = projectorObject->QueryComponent<morix::Projector>();
        projector->SetFarClipPlane(100.0f);
        material = static_cast<morix::Material*>(morix::ProduceObject(&morix::Material::s_TypeRecord, &morix::Material::s_TypeRecord, 0,
                                                                      morix::kMemBaseObject, morix::CreationMode::kRegister));
        projector->SetMaterial(material);
        queue = new morix::RenderNodeQueue(morix::kMemRenderer);
        morix::XorshiftRandom random(20261230u);
        for (int i = 0; i < kProjectorNodeCount; ++i)
        {
            morix::RenderNode node;
            const morix::Vector3f center(morix::RangedRandom(random, -60.0f, 60.0f), morix::RangedRandom(random, -60.0f, 60.0f),
                                         morix::RangedRandom(random, 0.0f, 100.0f));
            node.renderData.worldAABB = morix::AABB(center, morix::Vector3f(0.5f, 0.5f, 0.5f));
            // Layers repeat every 32 nodes, so ignoring layer 31 below takes out 312 of the 10,000
            // nodes, whether or not they are in the frustum.
            node.layer = i % 32;
            queue->GetNodes().push_back(node);
        }
        // Renderer nodes are indices 0 to 9,999. The empty node pushed next is index 10,000, the
        // slot the timed row hands to the projector, and it is not part of this count.
        queue->SetRendererNodeCount(kProjectorNodeCount);
        queue->GetNodes().push_back(morix::RenderNode());
        projector->SetIgnoreLayers(1u << 31);
    }
    // The old camera becomes current again before the bench camera is destroyed, so the manager is
    // not left with a dead one. The material goes after the projector that uses it.
    ~ProjectorScene()
    {
        delete queue;
        morix::GetCameraManager().SetCurrentCamera(previousCamera);
        morix::DestroyObjectImmediate(projectorObject);
        morix::DestroyObjectImmediate(cameraObject);
        morix::DestroyObjectImmediate(material);
    }
    // The destructor deletes through raw pointers, so a copy would destroy the same objects twice.
    ProjectorScene(const ProjectorScene&) = delete;
    ProjectorScene& operator=(const ProjectorScene&) = delete;

    morix::Camera* previousCamera = nullptr;
    morix::GameObject* cameraObject = nullptr;
    morix::GameObject* projectorObject = nullptr;
    morix::Material* material = nullptr;
    morix::Projector* projector = nullptr;
    morix::RenderNodeQueue* queue = nullptr;
};

ProjectorScene& GetProjectorScene() { return morix::bench::RowFixture<ProjectorScene>(); }

void ProjectorNodeMorix(benchmark::State& state)
{
    ProjectorScene& scene = GetProjectorScene();
    morix::RenderNodeQueue& queue = *scene.queue;
    for (auto _ : state)
    {
        // The cursor is set up anew in each iteration because the release at the end of the
        // previous one took back the pages it was drawing from.
        morix::PageAllocationCursor cursor;
        morix::PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
        // The projector tests nodes below the renderer node count and writes its own node at index
        // 10,000.
        const bool added = morix::Projector::AddRenderNode(2501, kProjectorNodeCount, *scene.projector, queue, cursor);
        benchmark::DoNotOptimize(added);
        morix::Projector::CleanupRenderNode(queue, kProjectorNodeCount);
        // Cleaned up by hand and its data freed with the pages: the queue must not clean the
        // node up again when it goes.
        morix::RenderNode& node = queue.GetNode(kProjectorNodeCount);
        node.cleanupCallback = nullptr;
        node.customData = nullptr;
        // Returning the pages in each iteration keeps memory from growing with the iteration
        // count. It comes after the cleanup, which may still need the node's data.
        queue.GetNodeAllocator().ReleaseAll();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kProjectorNodeCount);
}

void ProjectorNodePeer(benchmark::State& state)
{
    ProjectorScene& scene = GetProjectorScene();
    const morix::RenderNodeQueue& queue = *scene.queue;
    std::vector<uint32_t> kept;
    // Reserved for the case that every node is kept, and clear() leaves the capacity alone, so the
    // timed loop does not allocate.
    kept.reserve(kProjectorNodeCount);
    for (auto _ : state)
    {
        morix::Matrix4x4f frustum;
        // The matrix and planes are worked out inside the loop because the engine's row pays for
        // them in each iteration too.
        scene.projector->GetFrustumMatrix(frustum);
        morix::Plane planes[morix::kFrustumPlaneCount];
        morix::ExtractFrustumPlanes(frustum, planes);
        kept.clear();
        // Tests the frustum only. The ignored layer is not taken out here, so this list can be
        // longer than the projector's.
        for (int i = 0; i < kProjectorNodeCount; ++i)
            if (morix::IntersectAABBFrustum(queue.GetNode(i).renderData.worldAABB, planes))
                kept.push_back(static_cast<uint32_t>(i));
        benchmark::DoNotOptimize(kept.data());
        benchmark::ClobberMemory();
    }
    // Every iteration refills the list with the same nodes, so the last one stands for all: 5,000
    // kept would show as 0.5.
    state.counters["listed"] = static_cast<double>(kept.size()) / kProjectorNodeCount;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kProjectorNodeCount);
}

// The flares point into elements, so a copied scene would still refer to the elements of the one
// it came from.
struct FlareScene
{
    std::vector<morix::FlareElement> elements;
    std::vector<morix::FlareDrawData> flares;
    std::vector<morix::FlareVertex> precomputed;
    std::vector<morix::FlareVertex> output;
};

const FlareScene& GetFlareScene()
{
    // Returning the local scene either builds it in place or moves it. A moved vector keeps its
    // heap buffer, so the element pointers stored in the flares stay valid.
    static FlareScene scene = [] {
        FlareScene s;
        morix::XorshiftRandom random(7u);
        s.elements.resize(kFlareElements);
        for (int e = 0; e < kFlareElements; ++e)
        {
            morix::FlareElement& element = s.elements[static_cast<size_t>(e)];
            element.m_ImageIndex = static_cast<uint32_t>(e % 5);
            element.m_Position = -0.5f + 0.25f * static_cast<float>(e);
            element.m_Size = 2.0f + static_cast<float>(e);
            // Together with the next flag, elements 0 to 3 already cover all four combinations of
            // rotation and light colour.
            element.m_Rotate = (e % 2) == 0;
            element.m_UseLightColor = (e % 3) != 0;
        }
        for (int f = 0; f < kFlareCount; ++f)
        {
            morix::FlareDrawData data;
            data.worldToCamera.SetIdentity();
            data.cameraToWorld.SetIdentity();
            data.brightness = morix::RangedRandom(random, 0.1f, 1.0f);
            data.color = morix::ColorRGBA(1.0f, 0.8f, 0.6f, 1.0f);
            data.textureLayout = f % 6;
            // Goes by the same index as the layout, so layouts 0, 2 and 4 are the ones with fog.
            data.useFog = (f % 2) == 0;
            data.fogDensity = 0.01f;
            // With identity camera matrices the view looks down -z, so the negative depths put
            // every flare in front of the camera.
            data.position = morix::Vector3f(morix::RangedRandom(random, -20.0f, 20.0f), morix::RangedRandom(random, -20.0f, 20.0f),
                                            morix::RangedRandom(random, -80.0f, -1.0f));
            data.halfTexel[0] = data.halfTexel[1] = 0.5f / 256.0f;
            data.elementCount = kFlareElements;
            s.flares.push_back(data);
        }
        // Has to come before the vertices are precomputed below, since the writer reads the
        // elements through this pointer.
        for (morix::FlareDrawData& data : s.flares)
            data.elements = s.elements.data();
        // Four vertices per element make 32 per flare and 32,000 in all. Flare f owns the block
        // starting at f × 32, so flare 3 starts at vertex 96.
        s.precomputed.resize(size_t(kFlareCount) * kFlareElements * 4);
        s.output.resize(s.precomputed.size());
        for (int f = 0; f < kFlareCount; ++f)
            morix::FlareVertexJob(s.flares[static_cast<size_t>(f)], s.precomputed.data() + size_t(f) * kFlareElements * 4);
        return s;
    }();
    return scene;
}

void FlareVerticesMorix(benchmark::State& state)
{
    // The static behind the const reference is not itself const, so casting the const away to
    // write is allowed. Only output is written; the inputs stay the same for the other row.
    FlareScene& scene = const_cast<FlareScene&>(GetFlareScene());
    for (auto _ : state)
    {
        for (int f = 0; f < kFlareCount; ++f)
            morix::FlareVertexJob(scene.flares[static_cast<size_t>(f)], scene.output.data() + size_t(f) * kFlareElements * 4);
        benchmark::DoNotOptimize(scene.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFlareCount * kFlareElements);
}

void FlareVerticesPeer(benchmark::State& state)
{
    FlareScene& scene = const_cast<FlareScene&>(GetFlareScene());
    for (auto _ : state)
    {
        // Output was given the size of precomputed, so the copy fills it exactly.
        std::memcpy(scene.output.data(), scene.precomputed.data(), scene.precomputed.size() * sizeof(morix::FlareVertex));
        benchmark::DoNotOptimize(scene.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFlareCount * kFlareElements);
}
} // namespace

BENCHMARK(ProjectorNodeMorix)->Name("BM_ProjectorRenderNode/Morix");
BENCHMARK(ProjectorNodePeer)->Name("BM_ProjectorRenderNode/Peer");
BENCHMARK(FlareVerticesMorix)->Name("BM_FlareVertexJob/Morix");
BENCHMARK(FlareVerticesPeer)->Name("BM_FlareVertexJob/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
