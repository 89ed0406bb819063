// A deferred camera's frame of 64 small point lights on llvmpipe (128 x 128, OpenGL Core 4.5,
// SDL's offscreen driver), through the recording client of threading mode 2 and its render
// thread, beside the same frame's device commands replayed on the same GL device:
// - "DeferredLightingFrame64Lights": a camera on the legacy deferred lighting path (rendering
//   path 2: the base pass, each light's volume marked in the stencil and drawn into the light
//   buffer, the final pass) over a floor and a grid of 16 cubes of the sample game's lit shader;
// - "DeferredShadingFrame64Lights": the same scene on the deferred shading path (path 3: the
//   G-buffer, the lights over it, the default reflection).
// Morix: the camera manager's RenderCameras, the whole frame: cull, sorts, light lists, shadow
// checks, passes applied (their cached display lists called), recorded and replayed by the
// render thread. Peer: the frame recorded once through that client into one display list that
// keeps its values as recorded, called each iteration: one command for the main thread, the
// render thread replaying every device call of the frame. Both wait for the render thread and
// the GPU (glFinish) each frame, so the driver's work (rasterising 64 light volumes) is in both;
// the ratio is what the engine's own CPU work of the frame adds to its device calls. Both
// pictures are read back and must be equal before timing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredShading.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredRendering.h"
#include "Runtime/Rendering/BuiltinLoop/LightShapes.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderingPath.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/BuiltinShaders/DeferredLightingShaders.h"
#include "Tools/BuiltinShaders/DeferredShadingShaders.h"
#include "Tools/BuiltinShaders/LightVolumeMeshGeometry.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Benchmarks/Rendering/Camera/BenchmarkCameras.h"
#include "Benchmarks/Support/BenchmarkBlitShader.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkThreadedClient.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kSize = 128;
constexpr int kLightCount = 64;
constexpr int kCubeRows = 4;
constexpr int kSceneLayer = 27;

class FrameScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kSize; }
    int GetHeight() const override { return kSize; }
};

Quaternionf AxisTurn(const Vector3f& axis, float degrees)
{
    const float half = degrees * 3.14159265358979f / 360.0f;
    return Quaternionf(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
}

// The cube of side 1 with its face normals, every face clockwise seen from outside.
Mesh* MakeLitCube()
{
    const Vector3f faces[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& face : faces)
    {
        const uint16_t first = static_cast<uint16_t>(positions.size());
        for (const auto& s : signs)
        {
            positions.push_back((face[0] + face[1] * s[0] + face[2] * s[1]) * 0.5f);
            normals.push_back(face[0]);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<uint16_t>(first + i));
    }
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    const int32_t count = static_cast<int32_t>(positions.size());
    mesh->ResizeVertices(count, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    mesh->SetVertices(positions.data(), count);
    mesh->SetNormals(normals.data(), count);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices.data(), static_cast<int32_t>(indices.size()), 0, kMeshTopologyTriangles, true, 0);
    return mesh;
}

template<class T>
T* MakeManager()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// Everything a deferred camera's frame needs that the player makes at start, the deferred
// paths' hidden shaders and light volume meshes, and the scene: made while the client is the
// device (its objects are the client's), undone in reverse.
class DeferredFrameScene
{
public:
    explicit DeferredFrameScene(int renderingPath)
    {
        m_SavedScreen = ScreenManagerInstance();
        SetScreenManagerInstance(&m_Screen);
        if (GetGlobalShaderPassContext() == nullptr)
        {
            CreateGlobalShaderPassContext();
            m_OwnsGlobalContext = true;
        }
        if (TempRenderTexturePool::Instance() == nullptr)
        {
            TempRenderTexturePool::CreateInstance();
            m_OwnsPool = true;
        }
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        m_SavedDeferredLighting = caps.hasDeferredLighting;
        m_SavedDeferredShading = caps.hasDeferredShading;
        caps.OnCapsReady();
        caps.hasDeferredLighting = true;

        m_PreviousSettings = GetGameManagerByIndexUnchecked(kManagerSlotGraphicsSettings);
        m_Settings = MakeManager<GraphicsSettings>();
        m_Settings->Reset();
        for (int tier = 0; tier < kGraphicsTierCount; ++tier)
            m_Settings->GetTierSettings(tier).useHDR = true;
        m_Lighting = benchmarks::WakeStoredShader(MakePrePassLightingShaderAsset());
        m_Shading = benchmarks::WakeStoredShader(MakeDeferredShadingShaderAsset());
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting).m_Shader = m_Lighting->GetInstanceID();
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = m_Shading->GetInstanceID();
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_Settings);
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = MakeManager<ScriptMapper>();
        m_Stencil = benchmarks::WakeStoredShader(MakeStencilWriteShaderAsset());
        m_Copy = benchmarks::WakeStoredShader(MakeBuiltinBlitShaderAsset(kBlitMaterialCopy));
        m_Mapper->AddShader(m_Stencil);
        m_Mapper->AddShader(m_Copy);
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        ClearBlitMaterials();
        ClearLegacyLightingMaterial();
        ReleaseDeferredShadingMaterials();

        LightVolumeMeshes& meshes = GetLightVolumeMeshes();
        m_SavedMeshes = meshes;
        for (const LightVolumeMeshKind kind : {LightVolumeMeshKind::Icosahedron, LightVolumeMeshKind::Icosphere, LightVolumeMeshKind::Pyramid})
            m_Meshes.push_back(MakeLightVolumeMesh(kind));
        meshes.icosahedron = m_Meshes[0]->GetInstanceID();
        meshes.icosphere = m_Meshes[1]->GetInstanceID();
        meshes.pyramid = m_Meshes[2]->GetInstanceID();

        m_Lit = benchmarks::WakeStoredShader(MakeLitTexturedShaderAsset());
        m_Cube = MakeLitCube();
        m_Meshes.push_back(m_Cube);
        GameObject* cameraObject = CreateGameObject("Deferred Camera", "Transform", "Camera", nullptr);
        m_Made.push_back(cameraObject);
        cameraObject->QueryTransform()->SetPositionAndRotation(Vector3f(0.0f, 7.0f, -6.5f), AxisTurn(Vector3f(1, 0, 0), 48.0f));
        m_Camera = cameraObject->QueryComponent<Camera>();
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBA(0.2f, 0.3f, 0.5f, 1.0f));
        m_Camera->SetCullingMask(1u << kSceneLayer);
        m_Camera->SetNearClipPlane(0.3f);
        m_Camera->SetFarClipPlane(30.0f);
        m_Camera->SetRenderingPath(static_cast<CameraRenderingPath>(renderingPath));
        m_Camera->SetAllowHDR(true);

        AddBox(Vector3f(0.0f, -0.1f, 0.0f), Vector3f(12.0f, 0.2f, 12.0f), ColorRGBA(0.8f, 0.8f, 0.78f, 1.0f));
        for (int i = 0; i < kCubeRows * kCubeRows; ++i)
        {
            const float x = (float(i % kCubeRows) - 1.5f) * 2.4f;
            const float z = (float(i / kCubeRows) - 1.5f) * 2.4f;
            AddBox(Vector3f(x, 0.4f, z), Vector3f(0.8f, 0.8f, 0.8f), ColorRGBA(0.3f + 0.04f * float(i), 0.5f, 0.9f - 0.04f * float(i), 1.0f));
        }
        // 64 small point lights over the floor, 8 x 8, each reaching about one cell.
        for (int i = 0; i < kLightCount; ++i)
        {
            GameObject* lamp = CreateGameObject("Lamp", "Transform", "Light", nullptr);
            m_Made.push_back(lamp);
            const float x = (float(i % 8) - 3.5f) * 1.4f;
            const float z = (float(i / 8) - 3.5f) * 1.4f;
            lamp->QueryTransform()->SetPosition(Vector3f(x, 0.6f, z));
            Light& light = *lamp->QueryComponent<Light>();
            light.SetType(LightType::Point);
            light.SetColor(ColorRGBA(0.4f + 0.6f * float(i % 3 == 0), 0.4f + 0.6f * float(i % 3 == 1), 0.4f + 0.6f * float(i % 3 == 2), 1.0f));
            light.SetIntensity(1.0f);
            light.SetRange(1.1f);
        }
        GetRenderableScene().ApplyPendingChanges();
        GetCameraManager().FlushPendingChanges();
    }

    ~DeferredFrameScene()
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        GetRenderableScene().ApplyPendingChanges();
        GetCameraManager().FlushPendingChanges();
        ClearLegacyLightingMaterial();
        ReleaseDeferredShadingMaterials();
        benchmarks::DestroyBlitMaterials();
        RenderTexture::SetActive(nullptr);
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->DestroyAll();
        for (Material* material : m_Materials)
            Object::Delete(material);
        GetLightVolumeMeshes() = m_SavedMeshes;
        for (Mesh* mesh : m_Meshes)
            Object::Delete(mesh);
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        Object::Delete(m_Mapper);
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_PreviousSettings);
        Object::Delete(m_Settings);
        for (Shader* shader : {m_Lit, m_Lighting, m_Shading, m_Stencil, m_Copy})
            Object::Delete(shader);
        if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
            manager->ClearDeclarations();
        ProcessDeferredReleases();
        ProcessDeferredReleases();
        if (m_OwnsPool)
            TempRenderTexturePool::Destroy();
        if (m_OwnsGlobalContext)
            DestroyGlobalShaderPassContext();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.hasDeferredLighting = m_SavedDeferredLighting;
        caps.hasDeferredShading = m_SavedDeferredShading;
        SetScreenManagerInstance(m_SavedScreen);
    }
    DeferredFrameScene(const DeferredFrameScene&) = delete;
    DeferredFrameScene& operator=(const DeferredFrameScene&) = delete;

    Camera& GetCamera() { return *m_Camera; }

private:
    void AddBox(const Vector3f& position, const Vector3f& scale, const ColorRGBA& color)
    {
        Material* material = Material::CreateWithShader(m_Lit, kHideFlagNone);
        material->SetColor(FastPropertyName("_Color"), color);
        m_Materials.push_back(material);
        GameObject* gameObject = CreateGameObject("Box", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Made.push_back(gameObject);
        gameObject->SetLayer(kSceneLayer);
        gameObject->QueryTransform()->SetPosition(position);
        gameObject->QueryTransform()->SetLocalScale(scale);
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(m_Cube->GetInstanceID());
        dynamic_array<InstanceID> materials(kMemTempAlloc);
        materials.push_back(material->GetInstanceID());
        gameObject->QueryComponent<MeshRenderer>()->SetMaterialArray(materials);
    }

    FrameScreen m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    bool m_OwnsGlobalContext = false;
    bool m_OwnsPool = false;
    bool m_SavedDeferredLighting = false;
    bool m_SavedDeferredShading = false;
    Object* m_PreviousSettings = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Lighting = nullptr;
    Shader* m_Shading = nullptr;
    Shader* m_Stencil = nullptr;
    Shader* m_Copy = nullptr;
    Shader* m_Lit = nullptr;
    Mesh* m_Cube = nullptr;
    LightVolumeMeshes m_SavedMeshes;
    std::vector<Mesh*> m_Meshes;
    std::vector<Material*> m_Materials;
    std::vector<GameObject*> m_Made;
    Camera* m_Camera = nullptr;
};

// The end of a frame on either side: the dynamic geometry moves on, and the render thread and
// the GPU finish.
void EndFrame(GfxDeviceClient& client)
{
    if (client.IsInsideFrame())
        client.EndFrame();
    client.SetDynamicGeometryFrame(AdvanceDynamicGeometryFrame());
    client.FinishRendering();
}

std::vector<uint8_t> ReadBack(GfxDeviceClient& client)
{
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    if (!client.CaptureScreenshot(RectInt{0, 0, kSize, kSize}, pixels.data()))
        pixels.clear();
    return pixels;
}

void DeferredFrame(benchmark::State& state, int renderingPath, bool engine)
{
    benchmarks::OffscreenGLDevice gl(kSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GfxDevice* previousMain = GetMainGfxDevice();
    GfxDevice* previous = CurrentGfxDevice();
    GfxDevice* previousBackend = BackendGfxDevice();
    SetBackendGfxDevice(device);
    device->SetBackBufferSize(kSize, kSize);
    {
        benchmarks::ThreadedClient threaded(*device);
        GfxDeviceClient& client = *threaded.client;
        SetMainGfxDevice(&client);
        SetCurrentGfxDevice(&client);
        {
            benchmarks::OtherCamerasOff others;
            DeferredFrameScene scene(renderingPath);
            CameraManager& manager = GetCameraManager();
            // Two frames make the targets, programs and the passes' lists; then the frame is
            // recorded whole, and the list called once more must leave the engine's picture.
            for (int warm = 0; warm < 2; ++warm)
            {
                RenderCameras(manager, 0, nullptr);
                EndFrame(client);
            }
            const std::vector<uint8_t> enginePixels = ReadBack(client);
            GfxDisplayList* frame = nullptr;
            if (client.BeginRecording())
            {
                RenderCameras(manager, 0, nullptr);
                if (client.IsInsideFrame())
                    client.EndFrame();
                if (!client.EndRecordingAsRecorded(&frame))
                    frame = nullptr;
            }
            EndFrame(client);
            RenderTexture::SetActive(nullptr);
            client.Clear(kGfxClearAll, ColorRGBA(1, 0, 1, 1), 1.0f, 0);
            if (frame != nullptr)
            {
                frame->Replay(nullptr);
                EndFrame(client);
            }
            const std::vector<uint8_t> replayPixels = ReadBack(client);
            const CameraRenderingPath actual = scene.GetCamera().GetRenderingPath();
            if (frame == nullptr)
                state.SkipWithError("the client kept no display list of the frame");
            else if (static_cast<int>(actual) != renderingPath)
                state.SkipWithError(("the camera draws on path " + std::to_string(int(actual))).c_str());
            else if (enginePixels.empty() || enginePixels != replayPixels)
                state.SkipWithError("the recorded frame's picture differs from the engine's");
            else
            {
                for (auto _ : state)
                {
                    if (engine)
                        RenderCameras(manager, 0, nullptr);
                    else
                        frame->Replay(nullptr);
                    EndFrame(client);
                }
            }
            if (frame != nullptr)
                frame->Release();
            client.FinishRendering();
        }
        SetCurrentGfxDevice(device);
        SetMainGfxDevice(device);
        // The benchmark's device goes with its OffscreenGLDevice, not with the client's worker.
        SetBackendGfxDevice(nullptr);
    }
    SetBackendGfxDevice(previousBackend);
    SetCurrentGfxDevice(previous);
    SetMainGfxDevice(previousMain);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLightCount);
}

void DeferredLightingFrameMorix(benchmark::State& state) { DeferredFrame(state, kCameraRenderingPathDeferredLighting, true); }
void DeferredLightingFramePeer(benchmark::State& state) { DeferredFrame(state, kCameraRenderingPathDeferredLighting, false); }
void DeferredShadingFrameMorix(benchmark::State& state) { DeferredFrame(state, kCameraRenderingPathDeferredShading, true); }
void DeferredShadingFramePeer(benchmark::State& state) { DeferredFrame(state, kCameraRenderingPathDeferredShading, false); }
} // namespace

BENCHMARK(DeferredLightingFrameMorix)->Name("BM_DeferredLightingFrame64Lights/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DeferredLightingFramePeer)->Name("BM_DeferredLightingFrame64Lights/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DeferredShadingFrameMorix)->Name("BM_DeferredShadingFrame64Lights/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DeferredShadingFramePeer)->Name("BM_DeferredShadingFrame64Lights/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
