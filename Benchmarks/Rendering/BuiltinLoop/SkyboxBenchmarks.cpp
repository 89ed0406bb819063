// The sky of one camera on the null device: "RenderSkybox" (the matrices of the sky, the sun as
// its only light, then the sphere drawn once per drawable pass of a one-pass material) beside a
// plain draw of the same sphere buffer with the same pass applied under the camera's own
// matrices. The ratio is what the sky's own set-up adds to the one draw.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxGeometry.h"
#include "Runtime/Rendering/Camera/Camera.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// The null device as the main, current and back-end device, a camera and a one-pass sky
// material; all undone at the end.
class SkyScene
{
public:
    // The null device takes over all three device slots before anything else is made, so the
    // shader, the material and the camera are created with it current. The previous devices are
    // remembered first, for the destructor to put back.
    SkyScene()
    {
        m_PreviousMain = GetMainGfxDevice();
        m_Previous = CurrentGfxDevice();
        m_PreviousBackend = BackendGfxDevice();
        SetMainGfxDevice(&m_Device);
        SetCurrentGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
        // Asked before the create call, because afterwards a context exists either way. The answer
        // decides whether the destructor destroys the context or leaves it to whoever had it.
        m_OwnsContext = GetGlobalShaderPassContext() == nullptr;
        CreateGlobalShaderPassContext();

        // The null device keeps the text without compiling it.
        const std::string text = "#version 150\n";
        ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
        SubProgramSet* set = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, 1, 1);
        // The size counts the terminating null: the text has 13 characters, so 14 bytes are
        // passed.
        set->AddSubProgram(MORIX_NEW(RuntimeSubProgram, kMemShader, "Bench/Sky", GpuProgramType(0),
                                     reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1, nullptr, ShaderKeywordSet()));
        pass->GetState().SetStageProgramSet(1, set, nullptr);
        // Gives up the reference held here, and only after the pass state has been handed the set;
        // the pointer is not used again.
        set->Release();
        // The usual state of a sky: tested against the depth already there, never writing its own,
        // and with culling off, so the winding of the sphere's triangles does not matter to a
        // viewer inside it.
        pass->GetState().values.zTest = ShaderFloatValue(float(kGfxCompareLessEqual));
        pass->GetState().values.zWrite = ShaderFloatValue(0.0f);
        pass->GetState().values.culling = ShaderFloatValue(float(kGfxCullOff));
        pass->GetTags()[ShaderTagToID("LIGHTMODE")] = ShaderTagToID("ALWAYS");
        SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
        subShader->AddPass(pass);
        ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
        runtime->AddSubShader(subShader);
        m_Shader = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Shader->SetName("Bench/Sky");
        m_Shader->SetRuntime(runtime, true);
        // The runtime needs its subshader before this call, and the call has to come before any
        // draw: DrawPlain takes pass 0 of the active subshader.
        runtime->ChooseSubShaders(m_Shader);
        m_Material = Material::CreateWithShader(m_Shader, kHideFlagNone);

        m_CameraObject = CreateGameObject("Sky Camera", "Transform", "Camera", nullptr);
        m_CameraObject->QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, -3.0f));
        m_Camera = m_CameraObject->QueryComponent<Camera>();
        // The camera serves only as a source of matrices for the two draws, so it stays out of the
        // camera manager's frames.
        m_Camera->SetEnabled(false);
        m_Camera->SetFarClipPlane(1000.0f);
        m_Camera->SetAspect(4.0f / 3.0f);
    }

    // Everything made on the null device goes while that device is still installed: buffers, then
    // the camera, then the material before the shader it was made with. The queued releases run
    // next, and the old devices return last. m_Device itself dies after this body.
    ~SkyScene()
    {
        // The sky's buffers live outside this class, so they would outlast the device that made
        // them. The next SkyScene brings a device of its own.
        ReleaseSkyboxBuffers();
        if (m_PeerBuffer != nullptr)
            m_Device.DeleteBuffer(m_PeerBuffer);
        DestroyObjectImmediate(m_CameraObject);
        Object::Delete(m_Material);
        Object::Delete(m_Shader);
        ProcessDeferredReleases();
        if (m_OwnsContext)
            DestroyGlobalShaderPassContext();
        SetBackendGfxDevice(m_PreviousBackend);
        SetCurrentGfxDevice(m_Previous);
        SetMainGfxDevice(m_PreviousMain);
    }
    // The device slots hold the address of m_Device and the destructor frees raw pointers, so a
    // copy would undo everything twice.
    SkyScene(const SkyScene&) = delete;
    SkyScene& operator=(const SkyScene&) = delete;

    void DrawSky() { RenderSkybox(m_Material, m_Camera->GetView()); }

    // The peer: the same sphere vertices in a buffer of its own with the sky's layout, the pass
    // applied and the buffer drawn, under the camera's matrices.
    void DrawPlain()
    {
        // Made on the first call, so a scene that only draws the sky never has this buffer and the
        // destructor must test for null.
        if (m_PeerBuffer == nullptr)
            MakePeerBuffer();
        m_Device.SetProjectionMatrix(m_Camera->GetProjectionMatrix());
        m_Device.SetViewMatrix(m_Camera->GetWorldToCameraMatrix());
        ShaderRuntime* runtime = m_Shader->GetRuntime();
        ShaderPass* pass = runtime->GetActiveSubShader().GetPass(0);
        // A negative result means the pass was not applied, and nothing is drawn.
        if (m_Material->ApplyPass(pass, *GetGlobalShaderPassContext(), m_Shader, 0, true) < 0)
            return;
        GfxBuffer* streams[1] = {m_PeerBuffer};
        const int strides[1] = {int(sizeof(SkyboxSphereVertex))};
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.firstVertex = 0;
        range.vertexCount = m_PeerVertexCount;
        // There is no index buffer: the vertices are read in order, three to a triangle. The ones
        // stand for one stream, one range and one instance.
        m_Device.DrawBuffers(nullptr, streams, strides, 1, &range, 1, m_PeerDeclaration, 1);
    }

    void EndFrame()
    {
        // Closes a frame only if the draw left one open, so each round starts outside a frame.
        if (m_Device.IsInsideFrame())
            m_Device.EndFrame();
    }

private:
    void MakePeerBuffer()
    {
        dynamic_array<SkyboxSphereVertex> vertices(kMemTempAlloc);
        BuildSkyboxSphereVertices(vertices);
        GfxBufferDesc desc;
        desc.size = vertices.size() * sizeof(SkyboxSphereVertex);
        desc.target = 1;
        desc.usage = 0;
        desc.stride = sizeof(SkyboxSphereVertex);
        m_PeerBuffer = m_Device.CreateBuffer(desc, vertices.data());
        m_PeerVertexCount = static_cast<uint32_t>(vertices.size());
        ChannelLayout channels;
        // The offsets follow from the sizes: three floats fill bytes 0 to 11, four colour bytes 12
        // to 15, three floats 16 to 27. They must match the fields of SkyboxSphereVertex.
        channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        channels[kShaderChannelColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat, 3};
        VertexDeclarationKey key;
        // The key is the raw bytes of the layout, so ChannelLayout must be at least as large as
        // key.words.
        std::memcpy(key.words, &channels, sizeof(key.words));
        m_PeerDeclaration = m_Device.GetVertexDeclaration(key);
    }

    NullGfxDevice m_Device;
    GfxDevice* m_PreviousMain = nullptr;
    GfxDevice* m_Previous = nullptr;
    GfxDevice* m_PreviousBackend = nullptr;
    bool m_OwnsContext = false;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    GfxBuffer* m_PeerBuffer = nullptr;
    uint32_t m_PeerVertexCount = 0;
    VertexDeclaration* m_PeerDeclaration = nullptr;
};

void RenderSkyboxMorix(benchmark::State& state)
{
    // Built outside the timed loop, and anew each time the library calls this function with
    // another iteration count.
    SkyScene scene;
    for (auto _ : state)
    {
        scene.DrawSky();
        scene.EndFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void RenderSkyboxPeer(benchmark::State& state)
{
    SkyScene scene;
    for (auto _ : state)
    {
        scene.DrawPlain();
        // Ending the frame is timed in both rows, so its cost weighs on both sides alike.
        scene.EndFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
} // namespace

BENCHMARK(RenderSkyboxMorix)->Name("BM_RenderSkybox/Morix");
BENCHMARK(RenderSkyboxPeer)->Name("BM_RenderSkybox/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
