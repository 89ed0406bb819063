// The UI canvas's frame and hit tests.
//
// Both frame rows run a small scene's frame on the null device (one camera drawing 1,000 quads
// through RenderCameras, the canvas steps around it: root fitting, the pre-render pair, the emit
// pair, the display's overlay pass) with overlay canvases that nothing changes between frames,
// against the same frame with those canvases disabled, in blocks between its frames
// (vs_frame_without, with the cores and the load): what unchanged canvases add to a frame.
// - CanvasFrameUnchanged: 16 overlay canvases of 500 static quads each.
// - CanvasFrame1000Images: one overlay canvas of 1,000 images.
// - RectangleContainsScreenPoint: 100,000 screen points tested against a world rectangle through
//   a perspective camera, against the ray through each point and the bare ray-triangle
//   arithmetic on corners computed once.
// Every row makes its objects for itself and destroys them when it ends.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/Math/Ray.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Modules/UI/Batching/RenderElement.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Canvas/RectTransformUtility.h"
#include "Modules/UI/Rendering/CanvasRendering.h"
#include "Benchmarks/Rendering/Camera/BenchmarkCameras.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLPrograms.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kFrameCanvases = 16;
constexpr int kQuadsPerCanvas = 500;
constexpr int kHitPoints = 100000;

// ---- A frame with and without its unchanged canvases

constexpr int kFrameImages = 1000;
constexpr int kFrameCubes = 1000;
constexpr int kFrameLayer = 29;

// A small scene's frame on the null device: one camera drawing 1,000 quads of one unlit material
// (the camera manager's RenderCameras: cull, nodes, the forward loop), and beside it overlay
// canvases of images (a quad each, one material) that nothing changes between frames.
struct ImageFrameScene
{
    NullGfxDevice device;
    benchmarks::InstalledDevice installed{device};
    benchmarks::OtherCamerasOff others;
    std::vector<GameObject*> made;
    std::vector<Canvas*> canvases;
    Mesh* mesh = nullptr;
    Material* imageMaterial = nullptr;
    Shader* shader = nullptr;
    Material* sceneMaterial = nullptr;

    ImageFrameScene(int canvasCount, int imagesPerCanvas)
    {
        mesh = static_cast<Mesh*>(
            ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        const Vector3f corners[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
        mesh->SetVertices(corners, 4);
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0);
        shader = benchmarks::MakeBenchmarkGLSLShader(GpuProgramType(0), "Bench/CanvasFrameUnlit",
                                                     benchmarks::MakeTransformProgramText("uniform vec4 _Color;\n", "_Color"),
                                                     kGfxCompareLessEqual, true, kGfxCullOff);
        sceneMaterial = Material::CreateWithShader(shader, kHideFlagNone);
        imageMaterial = static_cast<Material*>(
            ProduceObject(Material::GetStaticTypeRecord(), Material::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));

        GameObject* cameraObject = CreateGameObject("Frame Camera", "Transform", "Camera", static_cast<const char*>(nullptr));
        made.push_back(cameraObject);
        cameraObject->QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -40.0f));
        Camera* camera = cameraObject->QueryComponent<Camera>();
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetCullingMask(1u << kFrameLayer);
        camera->SetFarClipPlane(100.0f);
        dynamic_array<InstanceID> materials(kMemTempAlloc);
        materials.push_back(sceneMaterial->GetInstanceID());
        for (int i = 0; i < kFrameCubes; ++i)
        {
            GameObject* object =
                CreateGameObject("Frame Renderer", "Transform", "MeshFilter", "MeshRenderer", static_cast<const char*>(nullptr));
            made.push_back(object);
            object->SetLayer(kFrameLayer);
            object->QueryTransform()->SetPosition(Vector3f(float(i % 40) - 20.0f, float(i / 40) - 12.0f, 0.0f));
            object->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
            object->QueryComponent<MeshRenderer>()->SetMaterialArray(materials);
        }

        for (int c = 0; c < canvasCount; ++c)
        {
            GameObject* root = CreateGameObject("Canvas", "RectTransform", "Canvas", static_cast<const char*>(nullptr));
            made.push_back(root);
            Canvas* canvas = root->QueryComponent<Canvas>();
            canvas->SetRenderMode(kRenderModeOverlay);
            canvases.push_back(canvas);
            for (int i = 0; i < imagesPerCanvas; ++i)
            {
                GameObject* image = CreateGameObject("Image", "RectTransform", "CanvasRenderer", static_cast<const char*>(nullptr));
                made.push_back(image);
                image->QueryTransform()->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
                image->QueryTransform()->SetLocalPosition(Vector3f(float(i % 40) * 12.0f, float(i / 40) * 12.0f, 0.0f));
                CanvasRenderer* renderer = image->QueryComponent<CanvasRenderer>();
                renderer->SetMesh(mesh);
                renderer->SetMaterialCount(1);
                renderer->SetMaterial(imageMaterial, 0);
            }
        }
        GetRenderableScene().ApplyPendingChanges();
        GetCameraManager().FlushPendingChanges();
        // The first frame builds everything; the measured ones find nothing changed.
        Frame();
    }
    ~ImageFrameScene()
    {
        for (size_t i = made.size(); i-- > 0;)
            DestroyObjectImmediate(made[i]);
        GetRenderableScene().ApplyPendingChanges();
        GetCameraManager().FlushPendingChanges();
        Object::Delete(sceneMaterial);
        Object::Delete(shader);
        DestroyObjectImmediate(imageMaterial);
        DestroyObjectImmediate(mesh);
        if (MeshVertexFormatManager* formats = GetMeshVertexFormatManager())
            formats->ClearDeclarations();
        ProcessDeferredReleases();
        ProcessDeferredReleases();
    }
    ImageFrameScene(const ImageFrameScene&) = delete;
    ImageFrameScene& operator=(const ImageFrameScene&) = delete;

    void Enable(bool enabled)
    {
        for (Canvas* canvas : canvases)
            canvas->SetEnabled(enabled);
    }

    // The canvas steps around the cameras, as the player's frame runs them.
    void Frame()
    {
        UpdateRootCanvasRects();
        AlignCameraCanvases();
        WillRenderCanvases();
        EmitCanvasesToOffscreenCameras();
        EmitCanvasesToOnscreenCameras();
        RenderCameras(GetCameraManager(), 0, nullptr);
        RenderOverlayCanvases(0);
        if (device.IsInsideFrame())
            device.EndFrame();
    }

    double SecondsOfFrame()
    {
        const auto start = std::chrono::steady_clock::now();
        Frame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

struct SixteenCanvasFrame : ImageFrameScene
{
    SixteenCanvasFrame() : ImageFrameScene(kFrameCanvases, kQuadsPerCanvas) {}
};

struct ImageCanvasFrame : ImageFrameScene
{
    ImageCanvasFrame() : ImageFrameScene(1, kFrameImages) {}
};

// Frames with the canvases, and in blocks between them frames with the canvases disabled (the
// first frame after each switch is not timed: it is the one that takes the change in).
// vs_frame_without is the median frame with the canvases over the median frame without them.
template<class Scene>
void FrameWithCanvasesMorix(benchmark::State& state)
{
    Scene& scene = bench::RowFixture<Scene>();
    scene.Enable(true);
    scene.Frame();
    std::vector<double> with;
    std::vector<double> without;
    constexpr int kBlock = 16;
    int inBlock = 0;
    for (auto _ : state)
    {
        const double seconds = scene.SecondsOfFrame();
        with.push_back(seconds);
        state.SetIterationTime(seconds);
        if (++inBlock == kBlock)
        {
            inBlock = 0;
            scene.Enable(false);
            scene.Frame();
            for (int i = 0; i < kBlock; ++i)
                without.push_back(scene.SecondsOfFrame());
            scene.Enable(true);
            scene.Frame();
        }
    }
    // The canvases did draw: each one's batch and geometry are there.
    size_t batchCount = 0;
    for (const Canvas* canvas : scene.canvases)
    {
        const CanvasBatchOutput& batches = canvas->GetBatchData();
        if (batches.batches.empty() || batches.geometryBuffers == nullptr)
            state.SkipWithError("a canvas drew nothing");
        batchCount += batches.batches.size();
    }
    state.counters["batches"] = double(batchCount);
    if (!without.empty())
        state.counters["vs_frame_without"] = bench::Median(with) / bench::Median(without);
    bench::ReportCoresAndLoad(state);
}

template<class Scene>
void FrameWithCanvasesPeer(benchmark::State& state)
{
    Scene& scene = bench::RowFixture<Scene>();
    scene.Enable(false);
    scene.Frame();
    for (auto _ : state)
        scene.Frame();
    scene.Enable(true);
}

void CanvasFrameUnchangedMorix(benchmark::State& state) { FrameWithCanvasesMorix<SixteenCanvasFrame>(state); }
void CanvasFrameUnchangedPeer(benchmark::State& state) { FrameWithCanvasesPeer<SixteenCanvasFrame>(state); }
void CanvasFrame1000ImagesMorix(benchmark::State& state) { FrameWithCanvasesMorix<ImageCanvasFrame>(state); }
void CanvasFrame1000ImagesPeer(benchmark::State& state) { FrameWithCanvasesPeer<ImageCanvasFrame>(state); }

struct HitScene
{
    GameObject* cameraObject = nullptr;
    GameObject* canvasObject = nullptr;
    Camera* camera = nullptr;
    RectTransform* board = nullptr;
    std::vector<Vector2f> points;

    HitScene()
    {
        cameraObject = CreateGameObject("camera", "Transform", "Camera", static_cast<const char*>(nullptr));
        camera = cameraObject->QueryComponent<Camera>();
        canvasObject = CreateGameObject("board", "RectTransform", "Canvas", static_cast<const char*>(nullptr));
        canvasObject->QueryComponent<Canvas>()->SetRenderMode(kRenderModeWorld);
        board = canvasObject->QueryComponent<RectTransform>();
        board->SetSizeDelta(Vector2f(4.0f, 2.0f));
        board->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
        const Rectf pixels = camera->GetPixelRect();
        uint32_t seed = 51109;
        for (int i = 0; i < kHitPoints; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float u = float(seed >> 8) / float(1u << 24);
            seed = seed * 1664525u + 1013904223u;
            const float v = float(seed >> 8) / float(1u << 24);
            points.push_back(Vector2f(pixels.x + u * pixels.width, pixels.y + v * pixels.height));
        }
    }
    ~HitScene()
    {
        DestroyObjectImmediate(canvasObject);
        DestroyObjectImmediate(cameraObject);
    }
};

void RectangleContainsScreenPointMorix(benchmark::State& state)
{
    HitScene& scene = bench::RowFixture<HitScene>();
    for (auto _ : state)
    {
        int hits = 0;
        for (const Vector2f& point : scene.points)
            hits += RectTransformUtility::RectangleContainsScreenPoint(point, scene.board, scene.camera) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}

bool BareRayTriangle(const Ray& ray, const Vector3f& c0, const Vector3f& c1, const Vector3f& c2)
{
    const Vector3f e1 = c1 - c0, e2 = c2 - c0;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-6f)
        return false;
    const Vector3f s = ray.origin - c0;
    const float u = Dot(s, p) / det;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.direction, q) / det;
    return u >= 0.0f && u <= 1.0f && v >= 0.0f && u + v <= 1.0f && Dot(e2, q) / det >= 0.0f;
}

void RectangleContainsScreenPointPeer(benchmark::State& state)
{
    HitScene& scene = bench::RowFixture<HitScene>();
    const Rectf r = scene.board->GetRect();
    const Vector3f c[4] = {scene.board->TransformPoint(Vector3f(r.x, r.y, 0)),
                           scene.board->TransformPoint(Vector3f(r.x, r.y + r.height, 0)),
                           scene.board->TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0)),
                           scene.board->TransformPoint(Vector3f(r.x + r.width, r.y, 0))};
    for (auto _ : state)
    {
        int hits = 0;
        for (const Vector2f& point : scene.points)
        {
            const Ray ray = scene.camera->ScreenPointToRay(point);
            hits += BareRayTriangle(ray, c[0], c[1], c[2]) || BareRayTriangle(ray, c[0], c[2], c[3]) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
} // namespace

BENCHMARK(CanvasFrameUnchangedMorix)->Name("CanvasFrameUnchanged/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(CanvasFrameUnchangedPeer)->Name("CanvasFrameUnchanged/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasFrame1000ImagesMorix)->Name("CanvasFrame1000Images/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(CanvasFrame1000ImagesPeer)->Name("CanvasFrame1000Images/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(RectangleContainsScreenPointMorix)->Name("RectangleContainsScreenPoint/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(RectangleContainsScreenPointPeer)->Name("RectangleContainsScreenPoint/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
