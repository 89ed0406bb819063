// Materials drawn through the recording client of threading mode 2 on the OpenGL device
// (llvmpipe, 64 x 64 back buffer): two quads, each with a material of its own holding its own
// 4 x 4 texture (point filtering) and colour, drawn one after the other by the same shader
// ("_MainTex" times "_Color"). The textures are uploaded, the program made and every call of the
// draws replayed by the render thread. The expected image is the texels times the colours worked
// out on the CPU, tolerance 1; the same scene drawn by the device driven directly (mode 0) must
// give it too. The quads are drawn in three frames, so that in mode 2 the last application of
// each pass calls the display list an earlier one recorded; in mode 3 each quad is drawn by a graphics job
// of its own on a job client, as the forward loop hands out its draw chunks, and the picture
// equals the direct device's byte for byte. A dynamic batch of mesh nodes (vertices combined on the job workers into the back
// end's dynamic geometry buffer) drawn through the render thread gives the pixels the direct
// device's batch gives. A chunk of a graphics job's own dynamic geometry buffer (made on the
// job's thread) draws its quad though the render thread was a frame behind while the job
// recorded it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

struct Vertex
{
    float x, y, z, w;
};

std::string TexturedProgram(const test::GLTestLevelInfo& level)
{
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nout vec2 v_Pos;\nvoid main()\n{\n    gl_Position = in_POSITION0;\n"
            "    v_Pos = in_POSITION0.xy;\n}\n#endif\n";
    text += "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _MainTex;\nuniform vec4 _Color;\nin vec2 v_Pos;\n"
            "out vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = texture(_MainTex, v_Pos * 0.5 + 0.5) * _Color;\n}\n#endif\n";
    return text;
}

// Vertex colours through the device's object and view-projection matrices.
std::string VertexColorProgram(const test::GLTestLevelInfo& level)
{
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\nuniform mat4 morix_ObjectToWorld;\nuniform mat4 morix_MatrixVP;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
            "out vec4 vs_COLOR0;\nvoid main()\n{\n    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n"
            "    vs_COLOR0 = in_COLOR0;\n}\n#endif\n";
    text += "#ifdef FRAGMENT\nprecision highp float;\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\nvoid main()\n{\n"
            "    SV_Target0 = vs_COLOR0;\n}\n#endif\n";
    return text;
}

// Positions as they are, in the material's "_Color".
std::string FlatColorProgram(const test::GLTestLevelInfo& level)
{
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main()\n{\n    gl_Position = in_POSITION0;\n}\n#endif\n";
    text += "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _Color;\nout vec4 SV_Target0;\nvoid main()\n{\n"
            "    SV_Target0 = _Color;\n}\n#endif\n";
    return text;
}

// One textured quad: the texture's texels, the material's colour and the quad's half of the
// target (left or right).
struct QuadScene
{
    std::vector<ColorRGBA32> texels;
    ColorRGBA color;
    float left;
    float right;
};

// How the quads' draws are issued: in order on the calling thread, or one graphics job each.
enum class QuadDraws
{
    InOrder,
    AsGraphicsJobs
};

// One quad's draw: its material's pass set and its buffer drawn on the device the job is given,
// with a pass context of its own.
struct QuadDrawJob final : GraphicsJobContext
{
    Material* material = nullptr;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    ShaderPassContext context{kMemShader};
};

void DrawQuad(GfxDevice& device, Material& material, ShaderPassContext& context, GfxBuffer* vertices, VertexDeclaration* declaration)
{
    material.SetPassOfSubShader(0, context, 0, true);
    GfxBuffer* streams[1] = {vertices};
    const int strides[1] = {int(sizeof(Vertex))};
    DrawBuffersRange range;
    range.vertexCount = 6;
    device.DrawBuffers(nullptr, streams, strides, 1, &range, 1, declaration, 1);
}

void RunQuadDrawJob(GraphicsJobContext* context, void*)
{
    auto* job = static_cast<QuadDrawJob*>(context);
    DrawQuad(*job->device, *job->material, job->context, job->vertices, job->declaration);
}

// Where the render thread is held: it waits at the first hold until the job has started, and
// at the second (having ended the frame before) until the job has recorded. Each wait ends
// after ten seconds at the latest.
struct RenderThreadHolds
{
    std::atomic<bool> jobStarted{false};
    std::atomic<bool> atSecondHold{false};
    std::atomic<bool> jobRecorded{false};
};
RenderThreadHolds s_Holds;

void WaitFor(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 10000 && !flag.load(std::memory_order_acquire); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FirstHold(int) { WaitFor(s_Holds.jobStarted); }
void SecondHold(int)
{
    s_Holds.atSecondHold.store(true, std::memory_order_release);
    WaitFor(s_Holds.jobRecorded);
}

// A graphics job that records `draw` on the device it is given once the render thread has
// ended the first of two frames the main thread ended, and before it ends the second: the
// render thread is a frame behind while the job records.
struct LaggingJob final : GraphicsJobContext
{
    std::function<void(GfxDevice&)> draw;
};

void RunLaggingJob(GraphicsJobContext* context, void*)
{
    auto* job = static_cast<LaggingJob*>(context);
    s_Holds.jobStarted.store(true, std::memory_order_release);
    WaitFor(s_Holds.atSecondHold);
    job->draw(*job->device);
    s_Holds.jobRecorded.store(true, std::memory_order_release);
}

// A quad from (-0.5, -0.5) to (0.5, 0.5) written into a chunk of the device's dynamic geometry
// buffer and drawn.
void DrawDynamicQuad(GfxDevice& device, VertexDeclaration* declaration)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    DynamicGeometryChunkHandle chunk;
    if (buffer == nullptr || !buffer->GetChunk(sizeof(Vertex), 4, sizeof(uint16_t), 6, kPrimitiveTriangles, chunk))
        return;
    const Vertex corners[4] = {{-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, {-0.5f, 0.5f, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(chunk.vertexData, corners, sizeof(corners));
    std::memcpy(chunk.indexData, indices, sizeof(indices));
    buffer->ReleaseChunk(chunk, 4, 6);
    buffer->DrawChunk(chunk, kShaderChannelMaskVertex, kShaderChannelMaskVertex, declaration, nullptr, 0);
}

// The display lists a material's pass applications keep.
int KeptDisplayLists(Material& material)
{
    int kept = 0;
    if (const SharedMaterialData* shared = material.GetSharedData())
        for (const PassCacheRecord& record : shared->GetPassCacheRecords())
            for (const PassCacheSlot& slot : record.slots)
                kept += slot.commands != nullptr ? 1 : 0;
    return kept;
}

class ThreadedDrawingGLTest : public test::GLDeviceTest
{
protected:
    ThreadedDrawingGLTest() : GLDeviceTest(true) {}

    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Device->SetBackBufferSize(kDeviceTargetSize, kDeviceTargetSize);
        m_Context.stateFlag = 1;
    }

    // The device's declaration of one position: stream 0, offset 0, float, 4 components.
    static VertexDeclaration* PositionDeclaration(GfxDevice& device)
    {
        VertexDeclarationKey key;
        key.words[0] = 4u << 24;
        return device.GetVertexDeclaration(key);
    }

    // A static vertex buffer of the two triangles of the quad from x = left to x = right over the
    // whole height.
    static GfxBuffer* MakeQuadVertices(GfxDevice& device, float left, float right)
    {
        const float l = left;
        const float r = right;
        const Vertex corners[6] = {{l, -1, 0, 1}, {r, -1, 0, 1}, {r, 1, 0, 1}, {l, -1, 0, 1}, {r, 1, 0, 1}, {l, 1, 0, 1}};
        GfxBufferDesc desc;
        desc.size = sizeof(corners);
        desc.target = int32_t(kBufferTargetVertex);
        desc.usage = kBufferModeStatic;
        desc.stride = sizeof(Vertex);
        return device.CreateBuffer(desc, corners);
    }

    // The two quads drawn in three frames through the given device, read back through it; the
    // display lists the materials hold before the last frame into keptLists.
    GLTestImage Draw(GfxDevice& device, const QuadScene (&quads)[2], QuadDraws draws = QuadDraws::InOrder, int* keptLists = nullptr)
    {
        SetCurrentGfxDevice(&device);
        SetMainGfxDevice(&device);
        device.SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        device.Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);

        ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/Textured", TexturedProgram(Level()), {kGfxCompareAlways, false});
        Shader* shader = test::MakeShaderOfPasses("Test/Textured", {pass});

        Texture2D* textures[2] = {};
        Material* materials[2] = {};
        GfxBuffer* vertices[2] = {};
        VertexDeclaration* declaration = PositionDeclaration(device);
        for (int i = 0; i < 2; ++i)
        {
            textures[i] = static_cast<Texture2D*>(ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0,
                                                                kMemBaseObject, CreationMode::kRegister));
            EXPECT_TRUE(textures[i]->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
            textures[i]->SetPixels32(0, quads[i].texels.data(), 16);
            textures[i]->GetSettingsForWrite().filterMode = kTexFilterNearest;
            textures[i]->Apply(false, false);
            textures[i]->ApplySettings();
            materials[i] = Material::CreateWithShader(shader, kHideFlagNone);
            materials[i]->SetTexture(FastPropertyName("_MainTex"), textures[i]);
            materials[i]->SetColor(FastPropertyName("_Color"), quads[i].color);
            vertices[i] = MakeQuadVertices(device, quads[i].left, quads[i].right);
        }
        // Both materials set their pass and draw in turn, as a frame draws two renderers. The
        // first frame makes the program, whose inputs the client learns from the render thread
        // (a pass applied before that is not kept); the last calls the lists.
        constexpr int kFrames = 3;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            if (draws == QuadDraws::InOrder)
            {
                for (int i = 0; i < 2; ++i)
                    DrawQuad(device, *materials[i], m_Context, vertices[i], declaration);
            }
            else
            {
                QuadDrawJob* jobs[2] = {};
                GraphicsJobContext* contexts[2] = {};
                for (int i = 0; i < 2; ++i)
                {
                    jobs[i] = MORIX_NEW(QuadDrawJob, kMemGfxDevice);
                    jobs[i]->material = materials[i];
                    jobs[i]->vertices = vertices[i];
                    jobs[i]->declaration = declaration;
                    jobs[i]->context.CopyFrom(m_Context);
                    contexts[i] = jobs[i];
                }
                device.ExecuteGraphicsJobs(2, &RunQuadDrawJob, contexts, nullptr, JobGroupHandle{});
                device.WaitForDeviceJobs();
                for (QuadDrawJob* job : jobs)
                    job->Release();
            }
            if (frame == kFrames - 2 && keptLists != nullptr)
                *keptLists = KeptDisplayLists(*materials[0]) + KeptDisplayLists(*materials[1]);
        }
        GLTestImage image(kDeviceTargetSize, kDeviceTargetSize);
        EXPECT_TRUE(device.CaptureScreenshot(RectInt{0, 0, kDeviceTargetSize, kDeviceTargetSize}, image.Bytes().data()));

        for (int i = 0; i < 2; ++i)
        {
            device.DeleteBuffer(vertices[i]);
            Object::Delete(materials[i]);
            Object::Delete(textures[i]);
        }
        Object::Delete(shader);
        device.FinishRendering();
        SetCurrentGfxDevice(m_Device);
        SetMainGfxDevice(m_Device);
        return image;
    }

    // Nine small squares (one mesh of four coloured corners under nine world matrices) drawn as
    // one dynamic batch through the given device, read back through it.
    GLTestImage DrawDynamicBatch(GfxDevice& device, bool inALaggingJob = false)
    {
        // The vertex layouts' declarations are made for the device that draws them.
        ForgetRegistryDeclarations();
        SetCurrentGfxDevice(&device);
        SetMainGfxDevice(&device);
        device.SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetProjectionMatrix(identity);
        device.SetViewMatrix(identity);
        device.Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);

        ShaderPass* pass =
            test::MakeGLSLPass(GLSLProgramType(), "Test/VertexColor", VertexColorProgram(Level()), {kGfxCompareAlways, false});
        Shader* shader = test::MakeShaderOfPasses("Test/VertexColor", {pass});
        Material* material = Material::CreateWithShader(shader, kHideFlagNone);
        Mesh* mesh =
            static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        const Vector3f corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        const ColorRGBA32 colors[4] = {ColorRGBA32(250, 20, 40, 255), ColorRGBA32(30, 240, 60, 255), ColorRGBA32(40, 50, 230, 255),
                                       ColorRGBA32(200, 200, 20, 255)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->ResizeVertices(4, kShaderChannelMaskVertex | kShaderChannelMaskColor);
        mesh->SetVertices(corners, 4);
        mesh->SetColors32(colors, 4);
        mesh->SetSubMeshCount(1, false);
        EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, false, 0));
        mesh->UploadToGpu();

        RenderNodeQueue queue(kMemTempAlloc);
        std::vector<MeshDrawSource> sources(9);
        std::vector<BatchEntry> entries;
        for (int i = 0; i < 9; ++i)
        {
            sources[size_t(i)].sharedData = mesh->AcquireSharedData();
            sources[size_t(i)].buffers = mesh->AcquireMeshBuffers();
            RenderNode node;
            node.renderData.worldMatrix.SetIdentity();
            node.renderData.worldMatrix.Get(0, 0) = node.renderData.worldMatrix.Get(1, 1) = 0.125f;
            node.renderData.worldMatrix.Get(0, 3) = -0.625f + 0.625f * float(i % 3);
            node.renderData.worldMatrix.Get(1, 3) = -0.625f + 0.625f * float(i / 3);
            node.renderData.flags[0] = kRendererMesh;
            node.customData = &sources[size_t(i)];
            node.drawCallback = &DrawMeshNode;
            queue.GetNodes().push_back(node);
            entries.push_back({uint32_t(i), 0});
        }
        // The channels the program reads (the client learns a test program's inputs only when the
        // render thread has made it).
        material->SetPassOfSubShader(0, m_Context, 0, true);
        RenderNodeBatchContext context;
        context.allowDynamicBatching = true;
        const uint32_t channels = kShaderChannelMaskVertex | kShaderChannelMaskColor;
        if (!inALaggingJob)
            DrawMeshNodeBatch(queue, entries.data(), uint32_t(entries.size()), context, channels);
        else
        {
            // The pass is made before the render thread is held; the job applies it again.
            device.FinishRendering();
            ShaderPassContext jobContext{kMemShader};
            jobContext.CopyFrom(m_Context);
            DrawInALaggingJob(static_cast<GfxDeviceClient&>(device), [&](GfxDevice&) {
                material->SetPassOfSubShader(0, jobContext, 0, true);
                DrawMeshNodeBatch(queue, entries.data(), uint32_t(entries.size()), context, channels);
            });
        }
        GLTestImage image(kDeviceTargetSize, kDeviceTargetSize);
        EXPECT_TRUE(device.CaptureScreenshot(RectInt{0, 0, kDeviceTargetSize, kDeviceTargetSize}, image.Bytes().data()));

        queue.GetNodes().clear();
        for (MeshDrawSource& source : sources)
            source.Release();
        Object::Delete(mesh);
        Object::Delete(material);
        Object::Delete(shader);
        ForgetRegistryDeclarations();
        device.FinishRendering();
        SetCurrentGfxDevice(m_Device);
        SetMainGfxDevice(m_Device);
        return image;
    }

    // Records `draw` in a graphics job on a job worker of the client while its render thread is
    // a frame behind (see LaggingJob), then waits for the job.
    void DrawInALaggingJob(GfxDeviceClient& device, std::function<void(GfxDevice&)> draw)
    {
        s_Holds.jobStarted.store(false);
        s_Holds.atSecondHold.store(false);
        s_Holds.jobRecorded.store(false);
        device.IssuePluginEventWithCallback(&FirstHold, 0);
        OnGfxDeviceFrameBoundary();
        device.IssuePluginEventWithCallback(&SecondHold, 0);
        OnGfxDeviceFrameBoundary();
        LaggingJob* job = MORIX_NEW(LaggingJob, kMemGfxDevice);
        job->draw = std::move(draw);
        GraphicsJobContext* contexts[1] = {job};
        device.ExecuteGraphicsJobs(1, &RunLaggingJob, contexts, nullptr, JobGroupHandle{});
        // A job worker runs it: the main thread does not take it up by waiting for it first.
        WaitFor(s_Holds.jobRecorded);
        device.WaitForDeviceJobs();
        job->Release();
        EXPECT_TRUE(s_Holds.atSecondHold.load() && s_Holds.jobRecorded.load()) << "the render thread was held as the test meant";
    }

    static void ForgetRegistryDeclarations()
    {
        if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
            manager->ClearDeclarations();
        ProcessDeferredReleases();
        ProcessDeferredReleases();
    }

    ShaderPassContext m_Context{kMemShader};
};

// Pixels that are not the background.
int Covered(const GLTestImage& image)
{
    int covered = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            covered += image.At(x, y).a != 0 ? 1 : 0;
    return covered;
}

// Each quad shows its own material's texture in its own colour, through the render thread as
// driven directly.
TEST_F(ThreadedDrawingGLTest, TwoMaterialsWithTheirOwnTexturesDrawTheirOwnQuadsThroughTheRenderThread)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    QuadScene quads[2];
    for (int i = 0; i < 16; ++i)
    {
        quads[0].texels.push_back(ColorRGBA32(uint8_t(16 * i), uint8_t(255 - 12 * i), uint8_t((i % 4) * 80), 255));
        quads[1].texels.push_back(ColorRGBA32(uint8_t((i % 2) * 200 + 40), uint8_t(10 * i), uint8_t(250 - 15 * i), 255));
    }
    quads[0].color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    quads[0].left = -1.0f;
    quads[0].right = 0.0f;
    quads[1].color = ColorRGBA(0.5f, 1.0f, 0.25f, 1.0f);
    quads[1].left = 0.0f;
    quads[1].right = 1.0f;

    // Sixteen pixels per texel, texel rows from the bottom as the image's; the left half is the
    // first quad, the right half the second.
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize);
    for (int y = 0; y < kDeviceTargetSize; ++y)
        for (int x = 0; x < kDeviceTargetSize; ++x)
        {
            const QuadScene& quad = quads[x < kDeviceTargetSize / 2 ? 0 : 1];
            const ColorRGBA32& texel = quad.texels[size_t((y / 16) * 4 + x / 16)];
            expected.Set(x, y,
                         GLTestColor{test::GLTestUnorm8(texel.r / 255.0f * quad.color.r), test::GLTestUnorm8(texel.g / 255.0f * quad.color.g),
                                     test::GLTestUnorm8(texel.b / 255.0f * quad.color.b), test::GLTestUnorm8(texel.a / 255.0f * quad.color.a)});
        }

    const GLTestImage direct = Draw(*m_Device, quads);
    EXPECT_TRUE(test::ImagesMatch(direct, expected, 1, std::string("ThreadedDrawingGLTest-direct-") + Level().name));

    int keptLists = 0;
    const GLTestImage threaded = Draw(StartRenderThreadClient(), quads, QuadDraws::InOrder, &keptLists);
    EXPECT_TRUE(test::ImagesMatch(threaded, expected, 1, std::string("ThreadedDrawingGLTest-render-thread-") + Level().name));
    StopRenderThreadClient();
    EXPECT_EQ(keptLists, 2) << "each material's pass kept a display list, which its last application called";

    const test::ScopedJobWorkers workers(4);
    const GLTestImage jobs = Draw(StartRenderThreadClient(kGfxThreadingModeLegacyJobs), quads, QuadDraws::AsGraphicsJobs);
    EXPECT_TRUE(test::ImagesMatch(jobs, direct, 0, std::string("ThreadedDrawingGLTest-graphics-jobs-") + Level().name));
    StopRenderThreadClient();
}

// The client names the chunk of a dynamic batch before the render thread's back end fills it:
// the back end must fill and draw that same chunk, so that the squares show as the direct
// device's batch shows them.
TEST_F(ThreadedDrawingGLTest, ADynamicBatchThroughTheRenderThreadDrawsWhatTheDirectDeviceDraws)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const GLTestImage direct = DrawDynamicBatch(*m_Device);
    // Nine squares of 8 x 8 pixels each.
    ASSERT_EQ(Covered(direct), 9 * 8 * 8);
    const GLTestImage threaded = DrawDynamicBatch(StartRenderThreadClient());
    EXPECT_TRUE(test::ImagesMatch(threaded, direct, 0, std::string("ThreadedDrawingGLTest-dynamic-batch-") + Level().name));
    StopRenderThreadClient();
}

// Two shaders of the same program text, a material each, drawn in turn for four frames: the
// first material sets "_Color", the second's store lacks it. The second draws its shader's
// declared default, or else the global value, or else the zero default, never the first's
// value; directly and through the render thread (whose later frames call the recorded lists).
class TwinProgramsGLTest : public ThreadedDrawingGLTest
{
protected:
    // The target after two frames without a global "_Color" and after two more with one.
    std::pair<GLTestImage, GLTestImage> DrawTwins(GfxDevice& device, bool secondDeclares)
    {
        SetCurrentGfxDevice(&device);
        SetMainGfxDevice(&device);
        device.SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        device.Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        const std::string text = FlatColorProgram(Level());
        Shader* shaders[2] = {};
        Material* materials[2] = {};
        GfxBuffer* vertices[2] = {};
        VertexDeclaration* declaration = PositionDeclaration(device);
        for (int i = 0; i < 2; ++i)
        {
            ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/Twin", text, {kGfxCompareAlways, false});
            shaders[i] = test::MakeShaderOfPasses("Test/Twin", {pass});
            if (i == 0 || secondDeclares)
            {
                ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
                defaults->SetVector(FastPropertyName("_Color").GetId(), Vector4f(kDeclared.r, kDeclared.g, kDeclared.b, kDeclared.a),
                                    kShaderPropertyFlagColor);
                shaders[i]->GetRuntime()->SetDefaultProperties(defaults);
                defaults->Release();
            }
            materials[i] = Material::CreateWithShader(shaders[i], kHideFlagNone);
            if (i == 0)
                materials[i]->SetColor(FastPropertyName("_Color"), kSet);
            vertices[i] = i == 0 ? MakeQuadVertices(device, -1.0f, 0.0f) : MakeQuadVertices(device, 0.0f, 1.0f);
        }
        GLTestImage images[2] = {GLTestImage(kDeviceTargetSize, kDeviceTargetSize), GLTestImage(kDeviceTargetSize, kDeviceTargetSize)};
        for (int frame = 0; frame < 4; ++frame)
        {
            // The last two frames with a global "_Color", which the calls of recorded lists refresh.
            if (frame == 2)
                m_Context.properties.SetVector(FastPropertyName("_Color").GetId(), Vector4f(kGlobal.r, kGlobal.g, kGlobal.b, kGlobal.a),
                                               kShaderPropertyFlagColor);
            for (int i = 0; i < 2; ++i)
                DrawQuad(device, *materials[i], m_Context, vertices[i], declaration);
            if (frame == 1 || frame == 3)
            {
                EXPECT_TRUE(device.CaptureScreenshot(RectInt{0, 0, kDeviceTargetSize, kDeviceTargetSize}, images[frame / 2].Bytes().data()));
            }
        }
        m_Context.properties.Clear(false);
        for (int i = 0; i < 2; ++i)
        {
            device.DeleteBuffer(vertices[i]);
            Object::Delete(materials[i]);
            Object::Delete(shaders[i]);
        }
        device.FinishRendering();
        SetCurrentGfxDevice(m_Device);
        SetMainGfxDevice(m_Device);
        return {images[0], images[1]};
    }

    static GLTestColor Bytes(const ColorRGBA& c)
    {
        return GLTestColor{test::GLTestUnorm8(c.r), test::GLTestUnorm8(c.g), test::GLTestUnorm8(c.b), test::GLTestUnorm8(c.a)};
    }

    static inline const ColorRGBA kSet{0.8f, 0.2f, 0.4f, 1.0f};
    static inline const ColorRGBA kDeclared{0.0f, 0.6f, 0.2f, 0.8f};
    static inline const ColorRGBA kGlobal{0.4f, 0.4f, 1.0f, 0.6f};
};

TEST_F(TwinProgramsGLTest, TheSecondMaterialDrawsItsOwnDefaultOrTheGlobalValueNotTheFirstsValue)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    for (bool secondDeclares : {false, true})
    {
        // Half by half: the first material's colour on the left, the second's resolution on the right.
        GLTestImage expected[2] = {GLTestImage(kDeviceTargetSize, kDeviceTargetSize), GLTestImage(kDeviceTargetSize, kDeviceTargetSize)};
        for (int withGlobal = 0; withGlobal < 2; ++withGlobal)
        {
            const GLTestColor second = secondDeclares ? Bytes(kDeclared) : (withGlobal != 0 ? Bytes(kGlobal) : GLTestColor{0, 0, 0, 0});
            for (int y = 0; y < kDeviceTargetSize; ++y)
                for (int x = 0; x < kDeviceTargetSize; ++x)
                    expected[withGlobal].Set(x, y, x < kDeviceTargetSize / 2 ? Bytes(kSet) : second);
        }
        const std::string what = std::string(secondDeclares ? "declared-" : "undeclared-") + Level().name;
        const auto [direct, directGlobal] = DrawTwins(*m_Device, secondDeclares);
        EXPECT_TRUE(test::ImagesMatch(direct, expected[0], 1, "TwinProgramsGLTest-direct-" + what));
        EXPECT_TRUE(test::ImagesMatch(directGlobal, expected[1], 1, "TwinProgramsGLTest-direct-global-" + what));
        const auto [threaded, threadedGlobal] = DrawTwins(StartRenderThreadClient(), secondDeclares);
        StopRenderThreadClient();
        EXPECT_TRUE(test::ImagesMatch(threaded, expected[0], 1, "TwinProgramsGLTest-render-thread-" + what));
        EXPECT_TRUE(test::ImagesMatch(threadedGlobal, expected[1], 1, "TwinProgramsGLTest-render-thread-global-" + what));
    }
}

// A graphics job's client makes its dynamic geometry buffer on the job's thread, yet records for
// the main thread's frame: the chunk it names must be the one the render thread fills and draws,
// though the render thread was a frame behind the main thread while the job recorded it.
TEST_F(ThreadedDrawingGLTest, AGraphicsJobsDynamicChunkDrawsWhenTheRenderThreadEndsTheFrameAfterTheJobRecorded)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const test::ScopedJobWorkers workers(4);
    GfxDeviceClient& device = StartRenderThreadClient(kGfxThreadingModeLegacyJobs);
    device.SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
    device.Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/FlatColor", FlatColorProgram(Level()), {kGfxCompareAlways, false});
    Shader* shader = test::MakeShaderOfPasses("Test/FlatColor", {pass});
    Material* material = Material::CreateWithShader(shader, kHideFlagNone);
    const ColorRGBA color(0.9f, 0.3f, 0.2f, 1.0f);
    material->SetColor(FastPropertyName("_Color"), color);
    VertexDeclaration* declaration = PositionDeclaration(device);
    // The program is made, and its inputs known, before the render thread is held.
    material->SetPassOfSubShader(0, m_Context, 0, true);
    device.FinishRendering();

    ShaderPassContext jobContext{kMemShader};
    jobContext.CopyFrom(m_Context);
    DrawInALaggingJob(device, [&](GfxDevice& jobDevice) {
        material->SetPassOfSubShader(0, jobContext, 0, true);
        DrawDynamicQuad(jobDevice, declaration);
    });
    GLTestImage image(kDeviceTargetSize, kDeviceTargetSize);
    EXPECT_TRUE(device.CaptureScreenshot(RectInt{0, 0, kDeviceTargetSize, kDeviceTargetSize}, image.Bytes().data()));

    // The quad covers the middle half of the target each way.
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize);
    const GLTestColor quad{test::GLTestUnorm8(color.r), test::GLTestUnorm8(color.g), test::GLTestUnorm8(color.b), 255};
    for (int y = kDeviceTargetSize / 4; y < 3 * kDeviceTargetSize / 4; ++y)
        for (int x = kDeviceTargetSize / 4; x < 3 * kDeviceTargetSize / 4; ++x)
            expected.Set(x, y, quad);
    EXPECT_TRUE(test::ImagesMatch(image, expected, 1, std::string("ThreadedDrawingGLTest-job-dynamic-chunk-") + Level().name));

    Object::Delete(material);
    Object::Delete(shader);
    device.FinishRendering();
    StopRenderThreadClient();
}
// A dynamic batch that a graphics job records names its chunk on the job's client too: it shows
// as the direct device's batch shows though the render thread was a frame behind.
TEST_F(ThreadedDrawingGLTest, AGraphicsJobsDynamicBatchDrawsWhatTheDirectDeviceDrawsThoughTheRenderThreadLags)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    const GLTestImage direct = DrawDynamicBatch(*m_Device);
    ASSERT_EQ(Covered(direct), 9 * 8 * 8);
    const test::ScopedJobWorkers workers(4);
    const GLTestImage jobs = DrawDynamicBatch(StartRenderThreadClient(kGfxThreadingModeLegacyJobs), true);
    EXPECT_TRUE(test::ImagesMatch(jobs, direct, 0, std::string("ThreadedDrawingGLTest-job-dynamic-batch-") + Level().name));
    StopRenderThreadClient();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
