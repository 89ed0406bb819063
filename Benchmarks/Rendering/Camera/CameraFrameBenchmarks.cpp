// One camera's frame as the player draws display 0 (the camera manager's RenderCameras: the
// camera's cull, its render set-up and clear, and the built-in forward path drawing its mesh
// renderers with one unlit material of one pass), each beside the floor of the same work:
// - "RenderCameras1kNull": 1,000 cube renderers on the null device, beside the camera's cull
//   and the building of the visible renderers' nodes alone (into the cull results, then their
//   release), the part of the frame no loop can skip: the ratio is the camera's and the loop's
//   own CPU cost;
// - "CameraFrameQuads100" and "CameraFrameCubes1000": 100 quads, then 1,000 cubes, into the
//   64 x 48 back buffer of a real OpenGL Core device on llvmpipe, beside raw GL issuing the
//   same clear, program, uniforms (view-projection and colour once, the world matrix per draw),
//   depth and cull state and indexed draws from buffers of the same vertices. Both wait for
//   the GPU (glFinish) each frame, so the driver's rasterisation is in both and cancels.
//   Before and after the timed rounds both frames are read back: the run stops with an error
//   unless they show the same picture and it is not the bare clear.
// - "ScriptableFrameCubes1000Null": the 1,000 cubes' frame on the null device drawn by a C#
//   render pipeline (ForwardFramePipeline in Pipeline.cs: the cull, the camera's set-up, the
//   clear through a command buffer, the opaque draws, the submit) beside the built-in forward
//   loop's frame of the same scene, both through RenderCameras under the same runtime, each
//   checked to draw every cube once first. The scene has no light, so neither side draws
//   shadows: the four cascades of a shadowed frame are not in this pair.
// The scene's renderers and camera use a layer of their own; other enabled cameras of the
// program are switched off while these run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPipelineEntry.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Benchmarks/Rendering/Camera/BenchmarkCameras.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLPrograms.h"
#include "Benchmarks/Support/BenchmarkPixels.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kSceneLayer = 29;
const ColorRGBA kColor(0.8f, 0.3f, 0.2f, 1.0f);
// Opaque black, the clear the pictures' check tells drawn pixels from.
const ColorRGBA kBackground(0.0f, 0.0f, 0.0f, 1.0f);

// GL's values of the names the raw loop uses.
constexpr GLenum kGLColorBufferBit = 0x4000, kGLDepthBufferBit = 0x0100, kGLStencilBufferBit = 0x0400;
constexpr GLenum kGLDepthTest = 0x0B71, kGLLessEqual = 0x0203, kGLCullFace = 0x0B44, kGLBack = 0x0405, kGLClockwise = 0x0900;
constexpr GLenum kGLArrayBuffer = 0x8892, kGLElementArrayBuffer = 0x8893, kGLStaticDraw = 0x88E4;
constexpr GLenum kGLFloat = 0x1406, kGLTriangles = 0x0004, kGLUnsignedShort = 0x1403, kGLBlend = 0x0BE2;
constexpr GLenum kGLVertexArrayBinding = 0x85B5;
constexpr GLenum kGLVertexShader = 0x8B31, kGLFragmentShader = 0x8B30, kGLLinkStatus = 0x8B82, kGLFramebuffer = 0x8D40;

class BenchmarkScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kWidth; }
    int GetHeight() const override { return kHeight; }
};

struct MeshData
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
};

// The cube of side 1, 24 vertices, every face clockwise seen from outside.
MeshData CubeData()
{
    const Vector3f faces[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    MeshData data;
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& face : faces)
    {
        const uint16_t first = static_cast<uint16_t>(data.positions.size());
        for (const auto& s : signs)
            data.positions.push_back((face[0] + face[1] * s[0] + face[2] * s[1]) * 0.5f);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            data.indices.push_back(static_cast<uint16_t>(first + i));
    }
    return data;
}

// A square of side 1 facing a camera that looks along +z, clockwise on its screen.
MeshData QuadData()
{
    MeshData data;
    data.positions = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    data.indices = {0, 2, 1, 0, 3, 2};
    return data;
}

std::string UnlitText() { return benchmarks::MakeTransformProgramText("uniform vec4 _Color;\n", "_Color"); }

using benchmarks::OtherCamerasOff;

// The camera, count renderers of one mesh and one material of the unlit pass (depth test less
// or equal, depth writes, back faces culled), in a grid in front of the camera.
class FrameScene
{
public:
    FrameScene(GpuProgramType programType, const MeshData& data, int count, int columns)
    {
        m_SavedScreen = ScreenManagerInstance();
        SetScreenManagerInstance(&m_Screen);
        m_Shader = benchmarks::MakeBenchmarkGLSLShader(programType, "Bench/Unlit", UnlitText(), kGfxCompareLessEqual, true, kGfxCullBack);
        m_Mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Mesh->ResizeVertices(static_cast<int32_t>(data.positions.size()), kShaderChannelMaskVertex);
        m_Mesh->SetVertices(data.positions.data(), static_cast<int32_t>(data.positions.size()));
        m_Mesh->SetSubMeshCount(1, false);
        m_Mesh->SetIndices(data.indices.data(), static_cast<int32_t>(data.indices.size()), 0, kMeshTopologyTriangles, true, 0);
        m_Material = Material::CreateWithShader(m_Shader, kHideFlagNone);
        m_Material->GetSavedProperties().m_Colors[ShaderPropertyNameToID("_Color")] = kColor;
        m_Material->SetColor(FastPropertyName("_Color"), kColor);

        GameObject* cameraObject = CreateGameObject("Frame Camera", "Transform", "Camera", nullptr);
        m_Made.push_back(cameraObject);
        cameraObject->QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -12.0f));
        m_Camera = cameraObject->QueryComponent<Camera>();
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(kBackground);
        m_Camera->SetCullingMask(1u << kSceneLayer);
        m_Camera->SetFarClipPlane(100.0f);
        dynamic_array<InstanceID> materials(kMemTempAlloc);
        materials.push_back(m_Material->GetInstanceID());
        const int rows = std::min((count + columns - 1) / columns, columns);
        for (int i = 0; i < count; ++i)
        {
            GameObject* gameObject = CreateGameObject("Frame Renderer", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            m_Made.push_back(gameObject);
            gameObject->SetLayer(kSceneLayer);
            const int column = i % columns;
            const int row = (i / columns) % rows;
            const int slice = i / (columns * rows);
            const Vector3f position(float(column) - 0.5f * float(columns - 1), float(row) - 0.5f * float(rows - 1), float(slice) * 0.7f);
            gameObject->QueryTransform()->SetPosition(position * 0.9f);
            gameObject->QueryTransform()->SetLocalScale(Vector3f(0.6f, 0.6f, 0.6f));
            m_Positions.push_back(position * 0.9f);
            gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(m_Mesh->GetInstanceID());
            gameObject->QueryComponent<MeshRenderer>()->SetMaterialArray(materials);
        }
        GetRenderableScene().ApplyPendingChanges();
        GetCameraManager().FlushPendingChanges();
    }

    ~FrameScene()
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        GetRenderableScene().ApplyPendingChanges();
        GetCameraManager().FlushPendingChanges();
        Object::Delete(m_Material);
        Object::Delete(m_Mesh);
        Object::Delete(m_Shader);
        if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
            manager->ClearDeclarations();
        ProcessDeferredReleases();
        ProcessDeferredReleases();
        SetScreenManagerInstance(m_SavedScreen);
    }
    FrameScene(const FrameScene&) = delete;
    FrameScene& operator=(const FrameScene&) = delete;

    Camera& GetCamera() { return *m_Camera; }
    const std::vector<Vector3f>& Positions() const { return m_Positions; }

private:
    BenchmarkScreen m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    Shader* m_Shader = nullptr;
    Mesh* m_Mesh = nullptr;
    Material* m_Material = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Made;
    std::vector<Vector3f> m_Positions;
};

// ---- The null device: the whole frame against the cull alone.

constexpr int kNullCount = 1000;

void RenderCamerasNull(benchmark::State& state, bool wholeFrame)
{
    NullGfxDevice device;
    benchmarks::InstalledDevice installed(device);
    {
        OtherCamerasOff others;
        FrameScene scene(GpuProgramType(0), CubeData(), kNullCount, 10);
        CameraManager& manager = GetCameraManager();
        Camera& camera = scene.GetCamera();
        for (auto _ : state)
        {
            if (wholeFrame)
            {
                RenderCameras(manager, 0, nullptr);
                if (device.IsInsideFrame())
                    device.EndFrame();
            }
            else
            {
                CullResults results;
                camera.Cull(results);
                benchmark::DoNotOptimize(results.PrepareRenderData());
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNullCount);
}

void RenderCamerasNullMorix(benchmark::State& state) { RenderCamerasNull(state, true); }
void RenderCamerasNullPeer(benchmark::State& state) { RenderCamerasNull(state, false); }

// ---- llvmpipe: the camera's frame against a raw GL loop drawing the same.

// The raw loop's program, buffers and uniform locations, from the same text and vertices.
class RawFrame
{
public:
    RawFrame(const GLFunctions& gl, const MeshData& data)
        : m_GL(gl)
        , m_IndexCount(static_cast<GLsizei>(data.indices.size()))
    {
        GLint deviceArray = 0;
        gl.glGetIntegerv(kGLVertexArrayBinding, &deviceArray);
        m_DeviceVertexArray = GLuint(deviceArray);
        const std::string text = UnlitText();
        const size_t line = text.find('\n') + 1;
        const std::string stages[2] = {text.substr(0, line) + "#define VERTEX\n" + text.substr(line),
                                       text.substr(0, line) + "#define FRAGMENT\n" + text.substr(line)};
        m_Program = gl.glCreateProgram();
        GLuint shaders[2];
        for (int s = 0; s < 2; ++s)
        {
            shaders[s] = gl.glCreateShader(s == 0 ? kGLVertexShader : kGLFragmentShader);
            const GLchar* source = stages[s].c_str();
            gl.glShaderSource(shaders[s], 1, &source, nullptr);
            gl.glCompileShader(shaders[s]);
            gl.glAttachShader(m_Program, shaders[s]);
        }
        gl.glBindAttribLocation(m_Program, 0, "in_POSITION0");
        gl.glLinkProgram(m_Program);
        for (GLuint shader : shaders)
            gl.glDeleteShader(shader);
        GLint linked = 0;
        gl.glGetProgramiv(m_Program, kGLLinkStatus, &linked);
        m_Linked = linked != 0;
        m_ObjectToWorld = gl.glGetUniformLocation(m_Program, "hlslcc_mtx4x4morix_ObjectToWorld");
        m_ViewProjection = gl.glGetUniformLocation(m_Program, "hlslcc_mtx4x4morix_MatrixVP");
        m_Color = gl.glGetUniformLocation(m_Program, "_Color");
        gl.glGenVertexArrays(1, &m_VertexArray);
        gl.glBindVertexArray(m_VertexArray);
        gl.glGenBuffers(2, m_Buffers);
        gl.glBindBuffer(kGLArrayBuffer, m_Buffers[0]);
        gl.glBufferData(kGLArrayBuffer, GLsizeiptr(data.positions.size() * sizeof(Vector3f)), data.positions.data(), kGLStaticDraw);
        gl.glBindBuffer(kGLElementArrayBuffer, m_Buffers[1]);
        gl.glBufferData(kGLElementArrayBuffer, GLsizeiptr(data.indices.size() * sizeof(uint16_t)), data.indices.data(), kGLStaticDraw);
        gl.glVertexAttribPointer(0, 3, kGLFloat, 0, sizeof(Vector3f), nullptr);
        gl.glEnableVertexAttribArray(0);
        gl.glBindVertexArray(m_DeviceVertexArray);
    }
    ~RawFrame()
    {
        m_GL.glDeleteVertexArrays(1, &m_VertexArray);
        m_GL.glDeleteBuffers(2, m_Buffers);
        m_GL.glDeleteProgram(m_Program);
    }
    RawFrame(const RawFrame&) = delete;
    RawFrame& operator=(const RawFrame&) = delete;

    bool Ready() const { return m_Linked && m_ObjectToWorld >= 0 && m_ViewProjection >= 0; }

    void Draw(const Matrix4x4f& viewProjection, const std::vector<Matrix4x4f>& worlds)
    {
        const GLFunctions& gl = m_GL;
        gl.glBindFramebuffer(kGLFramebuffer, 0);
        gl.glViewport(0, 0, kWidth, kHeight);
        gl.glDisable(kGLBlend);
        gl.glDepthMask(1);
        gl.glClearColor(kBackground.r, kBackground.g, kBackground.b, kBackground.a);
        gl.glClearDepth(1.0);
        gl.glClear(kGLColorBufferBit | kGLDepthBufferBit | kGLStencilBufferBit);
        gl.glEnable(kGLDepthTest);
        gl.glDepthFunc(kGLLessEqual);
        gl.glEnable(kGLCullFace);
        gl.glCullFace(kGLBack);
        gl.glFrontFace(kGLClockwise);
        gl.glUseProgram(m_Program);
        gl.glUniform4fv(m_ViewProjection, 4, viewProjection.GetPtr());
        gl.glUniform4fv(m_Color, 1, &kColor.r);
        gl.glBindVertexArray(m_VertexArray);
        for (const Matrix4x4f& world : worlds)
        {
            gl.glUniform4fv(m_ObjectToWorld, 4, world.GetPtr());
            gl.glDrawElements(kGLTriangles, m_IndexCount, kGLUnsignedShort, nullptr);
        }
        // The device keeps its own vertex array bound for good.
        gl.glBindVertexArray(m_DeviceVertexArray);
    }

private:
    const GLFunctions& m_GL;
    GLsizei m_IndexCount;
    GLuint m_Program = 0;
    bool m_Linked = false;
    GLint m_ObjectToWorld = -1;
    GLint m_ViewProjection = -1;
    GLint m_Color = -1;
    GLuint m_VertexArray = 0;
    GLuint m_DeviceVertexArray = 0;
    GLuint m_Buffers[2] = {0, 0};
};

void CameraFrameGL(benchmark::State& state, bool quads, bool engine)
{
    const int count = static_cast<int>(state.range(0));
    // The window is the camera's whole target: a viewport short of the back buffer would be
    // cleared with the clear shader's quad, which the raw loop's glClear is not.
    benchmarks::OffscreenGLDevice gl(kWidth, kHeight);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    benchmarks::InstalledDevice installed(*device);
    device->SetBackBufferSize(kWidth, kHeight);
    {
        OtherCamerasOff others;
        const MeshData data = quads ? QuadData() : CubeData();
        FrameScene scene(GpuProgramType(device->GetGLApi().GetGLCapabilities().programKinds[0]), data, count, 10);
        const GLFunctions& f = device->GetGLApi().gl;
        CameraManager& manager = GetCameraManager();
        DynamicGeometryBuffer* chunks = device->GetDynamicGeometryBuffer();
        RawFrame raw(f, data);
        std::vector<Matrix4x4f> worlds;
        for (const Vector3f& position : scene.Positions())
        {
            Matrix4x4f world;
            world.SetTRS(position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(0.6f, 0.6f, 0.6f));
            worlds.push_back(world);
        }
        // The device form of the camera's view-projection, as the engine's frame sets it.
        RenderCameras(manager, 0, nullptr);
        if (device->IsInsideFrame())
            device->EndFrame();
        const Matrix4x4f viewProjection = device->GetBuiltinParamValues().GetMatrix(kShaderMatViewProj);
        // Both frames once into the back buffer, each read back: null when they are the same
        // picture and not the bare clear.
        const auto comparePictures = [&]() -> const char* {
            benchmarks::BenchmarkPixels enginePixels(size_t(kWidth) * kHeight * 4);
            benchmarks::BenchmarkPixels rawPixels(enginePixels.size());
            RenderCameras(manager, 0, nullptr);
            if (device->IsInsideFrame())
                device->EndFrame();
            const bool engineRead = device->ReadBackBufferPixels(0, 0, kWidth, kHeight, enginePixels.data());
            raw.Draw(viewProjection, worlds);
            device->InvalidateState();
            const bool rawRead = device->ReadBackBufferPixels(0, 0, kWidth, kHeight, rawPixels.data());
            if (!engineRead || !rawRead)
                return "the camera's frame or the raw loop's could not be read back";
            return benchmarks::CompareDrawnPictures(enginePixels, rawPixels);
        };
        if (!raw.Ready())
        {
            state.SkipWithError("the raw program did not link");
        }
        else if (const char* error = comparePictures())
        {
            state.SkipWithError(error);
        }
        else
        {
            for (auto _ : state)
            {
                if (engine)
                {
                    RenderCameras(manager, 0, nullptr);
                    if (device->IsInsideFrame())
                        device->EndFrame();
                }
                else
                {
                    raw.Draw(viewProjection, worlds);
                }
                f.glFinish();
                // What a buffer swap does: the dynamic geometry and the buffer pool move on.
                if (chunks != nullptr)
                    chunks->AdvanceFrame(AdvanceDynamicGeometryFrame());
                BufferManagerGLES::Instance().AdvanceFrame();
            }
            // The frames the rounds left behind still draw the same picture.
            if (const char* error = comparePictures())
                state.SkipWithError(error);
        }
        // The raw loop's bindings are the device's no longer: it re-applies what it needs.
        device->InvalidateState();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void CameraFrameQuadsMorix(benchmark::State& state) { CameraFrameGL(state, true, true); }
void CameraFrameQuadsPeer(benchmark::State& state) { CameraFrameGL(state, true, false); }
void CameraFrameCubesMorix(benchmark::State& state) { CameraFrameGL(state, false, true); }
void CameraFrameCubesPeer(benchmark::State& state) { CameraFrameGL(state, false, false); }
} // namespace

// ---- A script pipeline's frame against the built-in loop's.

// The benchmarks' pipeline asset, a plain C# object the managed entry takes as the asset.
MonoObject* s_PipelineAsset = nullptr;

// The player's managed call (the cameras' objects in an array, the context's address), with the
// benchmarks' asset object in place of a native asset's.
void RenderThroughTheBenchmarkAsset(Object*, Camera* const* cameras, size_t count, ScriptableRenderContext& context)
{
    MonoClass* cameraClass = GetManagedClassForNativeType(&Camera::s_TypeRecord);
    if (cameraClass == nullptr)
        cameraClass = GetEngineClass(kEngineClassCamera);
    if (cameraClass == nullptr)
        return;
    MonoArray* array = NewManagedArray(cameraClass, sizeof(void*), uint64_t(count));
    for (size_t i = 0; i < count; ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), GetOrCreateManagedObject(cameras[i]));
    InvokeRenderPipelineManagerDoRenderLoop_Internal::Invoke(s_PipelineAsset, array, reinterpret_cast<intptr_t>(&context));
}
const ScriptablePipelineScriptingHooks kBenchmarkPipelineHooks = {.isRuntimeRunning = []() { return true; },
                                                                  .doRenderLoop = &RenderThroughTheBenchmarkAsset};

// The script pipeline active while it lives: graphics settings of its own naming an asset (a
// material stands for it) and the hooks above. Ready() is false without the runtime.
class ScriptPipelineOn
{
public:
    ScriptPipelineOn()
    {
        if (!bench::StartBenchmarkRuntime())
            return;
        MonoClass* pipelines = bench::FindBenchmarkClass("ForwardFramePipelines");
        MonoMethod* asset = pipelines != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(pipelines, "Asset", 0) : nullptr;
        MonoObject* exception = nullptr;
        s_PipelineAsset = asset != nullptr ? g_ScriptingRuntime.mono_runtime_invoke(asset, nullptr, nullptr, &exception) : nullptr;
        if (s_PipelineAsset == nullptr || exception != nullptr)
            return;
        m_PreviousHooks = GetScriptablePipelineScriptingHooks();
        SetScriptablePipelineScriptingHooks(&kBenchmarkPipelineHooks);
        m_PreviousSettings = GetGameManagerByIndexUnchecked(kManagerSlotGraphicsSettings);
        m_Settings = static_cast<GraphicsSettings*>(ProduceObject(GraphicsSettings::GetStaticTypeRecord(),
                                                                  GraphicsSettings::GetStaticTypeRecord(), 0, kMemManager, CreationMode::kRegister));
        m_Settings->Reset();
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_Settings);
        m_AssetStandIn = static_cast<Material*>(
            ProduceObject(Material::GetStaticTypeRecord(), Material::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Settings->SetRenderPipeline(m_AssetStandIn->GetInstanceID());
        m_Ready = IsScriptablePipelineActive();
    }
    ~ScriptPipelineOn()
    {
        if (m_Settings != nullptr)
        {
            m_Settings->SetRenderPipeline(0);
            SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_PreviousSettings);
            Object::Delete(m_Settings);
            SetScriptablePipelineScriptingHooks(m_PreviousHooks);
        }
        if (m_AssetStandIn != nullptr)
            Object::Delete(m_AssetStandIn);
    }
    ScriptPipelineOn(const ScriptPipelineOn&) = delete;
    ScriptPipelineOn& operator=(const ScriptPipelineOn&) = delete;

    bool Ready() const { return m_Ready; }

private:
    const ScriptablePipelineScriptingHooks* m_PreviousHooks = nullptr;
    Object* m_PreviousSettings = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Material* m_AssetStandIn = nullptr;
    bool m_Ready = false;
};

// One frame of display 0 through the camera manager, with the device's frame closed.
void RenderDisplayFrame(GfxDevice& device)
{
    RenderCameras(GetCameraManager(), 0, nullptr);
    if (device.IsInsideFrame())
        device.EndFrame();
}

constexpr int kScriptFrameCount = 1000;

// The null device counting the draws it is given.
class DrawCountingDevice : public NullGfxDevice
{
public:
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, int instanceCount) override
    {
        draws += rangeCount;
        NullGfxDevice::DrawBuffers(indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration, instanceCount);
    }
    void DrawBuffersWithTopology(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                                 int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 int instanceCount) override
    {
        draws += rangeCount;
        NullGfxDevice::DrawBuffersWithTopology(topology, indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration,
                                               instanceCount);
    }
    int64_t draws = 0;
};

void ScriptableFrameNull(benchmark::State& state, bool scriptPipeline)
{
    DrawCountingDevice device;
    benchmarks::InstalledDevice installed(device);
    {
        OtherCamerasOff others;
        FrameScene scene(GpuProgramType(0), CubeData(), kScriptFrameCount, 10);
        // The built-in side runs under the same runtime, its pipeline off.
        const bool runtime = bench::StartBenchmarkRuntime();
        std::optional<ScriptPipelineOn> pipeline;
        if (scriptPipeline)
            pipeline.emplace();
        // A first frame, which must draw every cube once on either side.
        if (runtime && (!pipeline || pipeline->Ready()))
            RenderDisplayFrame(device);
        if (!runtime || (pipeline && !pipeline->Ready()))
        {
            state.SkipWithError("the scripting runtime or the benchmarks' pipeline is missing");
        }
        else if (device.draws != kScriptFrameCount)
        {
            const std::string message = "the frame drew " + std::to_string(device.draws) + " cubes of " + std::to_string(kScriptFrameCount);
            state.SkipWithError(message.c_str());
        }
        else
        {
            device.draws = 0;
            for (auto _ : state)
                RenderDisplayFrame(device);
            state.counters["draws"] = double(device.draws) / double(state.iterations());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kScriptFrameCount);
}

void ScriptableFrameNullMorix(benchmark::State& state) { ScriptableFrameNull(state, true); }
void ScriptableFrameNullPeer(benchmark::State& state) { ScriptableFrameNull(state, false); }

BENCHMARK(RenderCamerasNullMorix)->Name("BM_RenderCameras1kNull/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderCamerasNullPeer)->Name("BM_RenderCameras1kNull/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(CameraFrameQuadsMorix)->Name("BM_CameraFrameQuads100/Morix")->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(CameraFrameQuadsPeer)->Name("BM_CameraFrameQuads100/Peer")->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(CameraFrameCubesMorix)->Name("BM_CameraFrameCubes1000/Morix")->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(CameraFrameCubesPeer)->Name("BM_CameraFrameCubes1000/Peer")->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ScriptableFrameNullMorix)->Name("BM_ScriptableFrameCubes1000Null/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScriptableFrameNullPeer)->Name("BM_ScriptableFrameCubes1000Null/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
