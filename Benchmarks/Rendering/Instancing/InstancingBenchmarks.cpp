// GPU instancing. The per-instance packing of object-to-world and world-to-object matrices for
// 1,000 render nodes (one merged record of 32 floats per instance) against a plain loop that
// copies each node's matrix and writes its InvertAffine into the same memory. And 1,000 cube
// nodes drawn as one instanced run on the OpenGL device (llvmpipe) through the mesh nodes' batch
// callback against raw GL uploading the same per-instance block and issuing the same instanced
// draw with the same program; both wait for the GPU (glFinish) and end each frame as a buffer
// swap would. The peer sets the raster state the device leaves (back faces culled, clockwise
// fronts, no blending); after the rounds both sides draw one frame into a cleared target and
// the benchmark stops with an error unless the two pictures are the same and not the clear.

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLPrograms.h"
#include "Benchmarks/Support/BenchmarkMeshes.h"
#include "Benchmarks/Support/BenchmarkPixels.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times instancing in two pairs of rows: packing matrices on the CPU, and drawing cubes on an
// OpenGL device. Both pairs take their transforms from NodeMatrix, so engine and peer handle
// identical instances. A drawing row makes an offscreen device current, builds the cube scene,
// checks that it is ready, runs its loop and then compares one engine picture with one peer
// picture. The engine has to draw before the peer is constructed, because the peer borrows the
// program that draw leaves current.
constexpr int kInstanceNodes = 1000;
constexpr int kInstanceTargetSize = 64;

// Lays the nodes out in rows of 32, with both offsets between -0.95 and 0.91. Node 999 is column 7
// of row 31, at x = -0.53 and y = 0.91. The uneven scale and the shear mean a transpose cannot
// stand in for the inverse, and the positive diagonal keeps the matrix invertible.
Matrix4x4f NodeMatrix(int i)
{
    Matrix4x4f m;
    m.SetIdentity();
    const float scale = 0.02f + 0.001f * float(i % 7);
    m.Get(0, 0) = scale;
    m.Get(1, 1) = scale * 1.5f;
    m.Get(2, 2) = scale;
    m.Get(0, 1) = 0.003f * float(i % 5);
    m.Get(0, 3) = -0.95f + 0.06f * float(i % 32);
    m.Get(1, 3) = -0.95f + 0.06f * float(i / 32);
    return m;
}

// ---- Packing: merged matrix pair of 1,000 nodes.

struct PackScene
{
    PackScene()
    {
        for (int i = 0; i < kInstanceNodes; ++i)
        {
            RenderNode node;
            node.renderData.worldMatrix = NodeMatrix(i);
            queue.GetNodes().push_back(node);
            // Entry i names node i, so instances are packed in node order.
            entries.push_back({uint32_t(i), 0});
        }
        // An instance takes 128 bytes, two matrices of 64. The first sits at offset 0 and the
        // second at 64, so instance 2 has them at bytes 256 and 320.
        list.Add(ShaderPropertyNameToID("morix_ObjectToWorldArray"), 0, 0, 4, 4, 128, 0);
        list.Add(ShaderPropertyNameToID("morix_WorldToObjectArray"), 0, 0, 4, 4, 128, 64);
        // The two matrices touch, which lets them become one record of 32 floats. It can only work
        // after both have been added.
        list.MergeAdjacent(kInstancedObjectToWorld, kInstancedWorldToObject, kInstancedObjectToWorldPair);
        buffer.resize(size_t(kInstanceNodes) * 128);
    }
    RenderNodeQueue queue{kMemTempAlloc};
    std::vector<BatchEntry> entries;
    InstancedPropertyList list{kMemTempAlloc};
    std::vector<uint8_t> buffer;
};

void BM_PackMatrixPairsMorix(benchmark::State& state)
{
    PackScene scene;
    // Left empty: the matrices come from the nodes, not from material properties.
    ShaderPropertyStore material(kMemTempAlloc);
    uint8_t* pointers[1] = {scene.buffer.data()};
    for (auto _ : state)
    {
        InstancedPropertyList::PackFromNodes(scene.list.data(), scene.list.size(), pointers, 0, kInstanceNodes, &material, scene.entries.data(),
                                             scene.queue);
        benchmark::DoNotOptimize(scene.buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstanceNodes);
}

void BM_PackMatrixPairsPeer(benchmark::State& state)
{
    PackScene scene;
    for (auto _ : state)
    {
        uint8_t* out = scene.buffer.data();
        for (const BatchEntry& entry : scene.entries)
        {
            // Looks the node up through the entry, as a packer working from a batch list has to,
            // rather than walking the queue directly.
            const Matrix4x4f& world = scene.queue.GetNode(int32_t(entry.nodeIndex)).renderData.worldMatrix;
            std::memcpy(out, world.m_Data, 64);
            Matrix4x4f inverse;
            // A matrix without an inverse gets a default-constructed one, so the slot never keeps
            // bytes from an earlier instance.
            if (!world.InvertAffine(inverse))
                inverse = Matrix4x4f();
            std::memcpy(out + 64, inverse.m_Data, 64);
            out += 128;
        }
        benchmark::DoNotOptimize(scene.buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstanceNodes);
}

// ---- 1,000 instanced cubes on the OpenGL device.

const char kInstancedProgramText[] =
    "#version 150\n#ifdef VERTEX\n"
    "#ifndef MORIX_RUNTIME_INSTANCING_ARRAY_SIZE\n#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE 2\n#endif\n"
    "struct InstanceData\n{\n    mat4 morix_ObjectToWorldArray;\n};\n"
    "layout(std140) uniform MorixInstancing_PerDraw0\n{\n    InstanceData morix_Instances[MORIX_RUNTIME_INSTANCING_ARRAY_SIZE];\n};\n"
    "uniform float morix_BaseInstanceID;\n"
    "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
    "in vec4 in_POSITION0;\n"
    "void main()\n{\n"
    "    vec4 world = morix_Instances[int(morix_BaseInstanceID) + gl_InstanceID].morix_ObjectToWorldArray * in_POSITION0;\n"
    "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
    "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
    "}\n#endif\n#ifdef FRAGMENT\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(0.25, 0.5, 1.0, 1.0);\n}\n#endif\n";

// Owns everything one instanced draw needs. The constructor may stop early without a program, so
// callers must ask Ready() before drawing, and the destructor copes with a scene that is only
// partly built.
class InstancedCubeScene
{
public:
    explicit InstancedCubeScene(GfxDeviceGLES& device) : m_Device(device)
    {
        // The capabilities come first: the program's reflection reads the instance structures
        // only where instancing is supported.
        m_SavedCapabilities = GetInstancingCapabilities();
        const GraphicsCapabilities& caps = device.GetGLApi().GetCapabilities();
        SetInstancingCapabilities(
            ComputeInstancingCapabilities((caps.shaderCaps & kShaderRequireInstancing) != 0, caps.maxConstantBufferSize, device.GetRenderer()));
        // Also fills m_Params, which the value stream, the binding and the batch state below are
        // built from.
        m_Program = benchmarks::MakeBenchmarkProgram(kInstancedProgramText, m_Params);
        if (m_Program == nullptr)
            return;
        benchmarks::AppendValueStreamEnd(m_Values, m_Params);
        benchmarks::BindBenchmarkProgram(device, m_Program, m_Params, m_Values, kInstanceTargetSize);
        const GpuProgramParameters* layouts[1] = {&m_Params};
        m_State.SetupFromPrograms(layouts, 1);
        // The state points at a member of this same object, one more reason why the scene cannot
        // be copied.
        m_State.materialProperties = &m_Material;

        m_Mesh = benchmarks::MakeBenchmarkCubeMesh(m_Positions, m_Indices);
        for (int i = 0; i < kInstanceNodes; ++i)
        {
            // A deque does not move its elements when it grows at the end, so the address stored
            // in customData below stays valid. In a vector, growth would leave earlier nodes
            // pointing at freed memory.
            MeshDrawSource& source = m_Sources.emplace_back();
            // Each source acquires the shared data and the buffers for itself, and the destructor
            // releases them source by source.
            source.sharedData = m_Mesh->AcquireSharedData();
            source.buffers = m_Mesh->AcquireMeshBuffers();
            RenderNode node;
            node.renderData.worldMatrix = NodeMatrix(i);
            node.renderData.flags[0] = kRendererMesh;
            // All nodes share one key because they all draw the same mesh.
            node.geometryKey = 1;
            node.customData = &source;
            node.drawCallback = &DrawMeshNode;
            m_Queue.GetNodes().push_back(node);
            m_Entries.push_back({uint32_t(i), 0});
        }
    }
    // Goes backwards through the dependencies: jobs that may read the nodes finish first, then the
    // nodes go, then the sources they point at, then the mesh those sources took their data from.
    ~InstancedCubeScene()
    {
        m_Queue.SyncDependentJobs();
        m_Queue.GetNodes().clear();
        for (MeshDrawSource& source : m_Sources)
            source.Release();
        if (m_Mesh != nullptr)
            Object::Delete(m_Mesh);
        if (m_Program != nullptr)
            m_Device.DestroyGpuProgram(m_Program);
        // The capabilities are global, so they are put back for later benchmarks. They were saved
        // before the constructor could return early, so this holds for a scene without a program
        // too.
        SetInstancingCapabilities(m_SavedCapabilities);
    }
    InstancedCubeScene(const InstancedCubeScene&) = delete;
    InstancedCubeScene& operator=(const InstancedCubeScene&) = delete;

    // The limit check matters because the peer issues a single draw. With room for fewer than
    // 1,000 instances the engine could not do the same work in one run.
    bool Ready() const { return m_Program != nullptr && m_Mesh != nullptr && m_State.maxInstances >= kInstanceNodes; }
    // Calls the mesh batch callback directly with all entries as one run, then waits for the
    // queue's jobs so that none is still reading the nodes when the frame ends.
    void Draw()
    {
        RenderNodeBatchContext context;
        context.instancing = &m_State;
        DrawMeshNodeBatch(m_Queue, m_Entries.data(), uint32_t(m_Entries.size()), context, kShaderChannelMaskVertex);
        m_Queue.SyncDependentJobs();
    }
    GpuProgramGLSL* Program() const { return m_Program; }
    const RenderNodeQueue& Queue() const { return m_Queue; }
    const std::vector<Vector3f>& Positions() const { return m_Positions; }
    const std::vector<uint16_t>& Indices() const { return m_Indices; }

private:
    GfxDeviceGLES& m_Device;
    GpuProgramParameters m_Params;
    GpuProgramGLSL* m_Program = nullptr;
    std::vector<uint8_t> m_Values;
    InstancingCapabilities m_SavedCapabilities;
    InstancingBatchState m_State;
    ShaderPropertyStore m_Material{kMemTempAlloc};
    Mesh* m_Mesh = nullptr;
    std::vector<Vector3f> m_Positions;
    std::vector<uint16_t> m_Indices;
    std::deque<MeshDrawSource> m_Sources;
    RenderNodeQueue m_Queue{kMemTempAlloc};
    std::vector<BatchEntry> m_Entries;
};

// Waits for the GPU first, so the measured time includes the drawing, and only then moves the
// dynamic geometry and the buffer manager to the next frame. Without these steps the loop would
// run as one endless frame.
void EndFrame(GfxDeviceGLES& device)
{
    device.GetGLApi().gl.glFinish();
    if (DynamicGeometryBuffer* chunks = device.GetDynamicGeometryBuffer())
        chunks->AdvanceFrame(AdvanceDynamicGeometryFrame());
    BufferManagerGLES::Instance().AdvanceFrame();
}

// Raw GL uploading the engine's per-instance block and issuing its instanced draw with the
// program variant the engine made (one engine draw must come first).
class InstancedCubesPeer
{
public:
    // Takes the program the engine's last draw selected. The block holds 1024 matrices of 64
    // bytes, 65,536 bytes; the 1,000 nodes fill 64,000 of them and the rest stays zero.
    InstancedCubesPeer(GfxDeviceGLES& device, const InstancedCubeScene& scene)
        : m_Device(device), m_Scene(scene), m_Program(scene.Program()->GetCurrentProgram()), m_Block(size_t(1024) * 64, 0)
    {
        const GLFunctions& f = device.GetGLApi().gl;
        m_BaseInstance = f.glGetUniformLocation(m_Program, "morix_BaseInstanceID");
        f.glGenBuffers(3, m_Buffers);
        f.glBindBuffer(kArrayBuffer, m_Buffers[0]);
        f.glBufferData(kArrayBuffer, GLsizeiptr(scene.Positions().size() * sizeof(Vector3f)), scene.Positions().data(), kStaticDraw);
        f.glBindBuffer(kElementArrayBuffer, m_Buffers[1]);
        f.glBufferData(kElementArrayBuffer, GLsizeiptr(scene.Indices().size() * 2), scene.Indices().data(), kStaticDraw);
    }
    // Raw GL calls have changed bindings and state without the device knowing, so whatever it
    // remembers has to be dropped before it draws again or cleans up.
    ~InstancedCubesPeer()
    {
        m_Device.GetGLApi().gl.glDeleteBuffers(3, m_Buffers);
        m_Device.InvalidateState();
    }
    InstancedCubesPeer(const InstancedCubesPeer&) = delete;
    InstancedCubesPeer& operator=(const InstancedCubesPeer&) = delete;

    // Copies all matrices again in every frame, since the engine also packs them for every draw.
    // Only object-to-world is written, the single member of the shader's instance structure, which
    // gives a stride of 64.
    void Draw()
    {
        const GLFunctions& f = m_Device.GetGLApi().gl;
        uint8_t* out = m_Block.data();
        for (int i = 0; i < kInstanceNodes; ++i, out += 64)
            std::memcpy(out, m_Scene.Queue().GetNode(i).renderData.worldMatrix.m_Data, 64);
        // The state of the engine's draw: back faces culled with clockwise fronts, depth never
        // deciding, no blending or scissor.
        f.glEnable(kCullFace);
        f.glCullFace(kBack);
        f.glFrontFace(kClockwise);
        f.glDisable(kDepthTest);
        f.glDisable(kBlend);
        f.glDisable(kScissorTest);
        f.glUseProgram(m_Program);
        f.glBindBuffer(kUniformBuffer, m_Buffers[2]);
        // Uploads the whole block, including the zeros past node 999, so the buffer covers a
        // shader array of up to 1024 matrices.
        f.glBufferData(kUniformBuffer, GLsizeiptr(m_Block.size()), m_Block.data(), kStreamDraw);
        f.glBindBufferBase(kUniformBuffer, 0, m_Buffers[2]);
        // The shader adds this to gl_InstanceID, so zero makes instance 0 read matrix 0. It is a
        // float because the uniform is declared as one.
        const float base = 0.0f;
        f.glUniform1fv(m_BaseInstance, 1, &base);
        f.glBindBuffer(kArrayBuffer, m_Buffers[0]);
        // Positions are three packed floats, 12 bytes apart. The shader reads a vec4, and GL fills
        // in the missing w as 1, so the translation takes effect.
        f.glVertexAttribPointer(0, 3, kFloat, 0, 12, nullptr);
        f.glEnableVertexAttribArray(0);
        f.glBindBuffer(kElementArrayBuffer, m_Buffers[1]);
        // With an element buffer bound, the null pointer is an offset: indices are read from its
        // start.
        f.glDrawElementsInstanced(kTriangles, GLsizei(m_Scene.Indices().size()), kUnsignedShort, nullptr, kInstanceNodes);
    }

private:
    static constexpr GLenum kArrayBuffer = 0x8892, kElementArrayBuffer = 0x8893, kUniformBuffer = 0x8A11, kStreamDraw = 0x88E0,
                            kStaticDraw = 0x88E4, kFloat = 0x1406, kTriangles = 0x0004, kUnsignedShort = 0x1403, kCullFace = 0x0B44,
                            kBack = 0x0405, kClockwise = 0x0900, kDepthTest = 0x0B71, kBlend = 0x0BE2, kScissorTest = 0x0C11;
    GfxDeviceGLES& m_Device;
    const InstancedCubeScene& m_Scene;
    GLuint m_Program = 0;
    GLint m_BaseInstance = -1;
    GLuint m_Buffers[3] = {};
    std::vector<uint8_t> m_Block;
};

// One engine frame into the cleared back buffer, read back.
benchmarks::BenchmarkPixels EnginePicture(GfxDeviceGLES& device, InstancedCubeScene& scene)
{
    const GLFunctions& f = device.GetGLApi().gl;
    benchmarks::ClearBoundTarget(f);
    scene.Draw();
    // Read before EndFrame, while the target still belongs to the frame just drawn.
    benchmarks::BenchmarkPixels pixels = benchmarks::ReadBoundTarget(f, kInstanceTargetSize);
    EndFrame(device);
    return pixels;
}

// Goes through the same clear, draw, read and end as the engine's picture, so a difference can
// only come from the draw.
benchmarks::BenchmarkPixels PeerPicture(GfxDeviceGLES& device, InstancedCubesPeer& peer)
{
    const GLFunctions& f = device.GetGLApi().gl;
    benchmarks::ClearBoundTarget(f);
    peer.Draw();
    benchmarks::BenchmarkPixels pixels = benchmarks::ReadBoundTarget(f, kInstanceTargetSize);
    EndFrame(device);
    return pixels;
}

void BM_InstancedCubesMorix(benchmark::State& state)
{
    // Declared first and so destroyed last, which keeps the GL context alive while the scene and
    // the peer delete their objects.
    benchmarks::OffscreenGLDevice gl(kInstanceTargetSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GfxDevice* previous = CurrentGfxDevice();
    // Set before the scene is built, so that what the scene creates belongs to this device.
    SetCurrentGfxDevice(device);
    {
        InstancedCubeScene scene(*device);
        if (!scene.Ready())
        {
            state.SkipWithError("the instancing program, its state or the mesh could not be made");
            SetCurrentGfxDevice(previous);
            return;
        }
        for (auto _ : state)
        {
            scene.Draw();
            EndFrame(*device);
        }
        // Drawn after the timed loop, so neither the clearing nor the read-back is measured.
        const benchmarks::BenchmarkPixels engine = EnginePicture(*device, scene);
        InstancedCubesPeer peer(*device, scene);
        // A null result means the pictures passed; otherwise the text becomes the benchmark's
        // error.
        if (const char* error = benchmarks::CompareDrawnPictures(engine, PeerPicture(*device, peer)))
            state.SkipWithError(error);
    }
    // The block above has closed, so the peer and the scene were destroyed while this device was
    // still current.
    SetCurrentGfxDevice(previous);
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstanceNodes);
}

void BM_InstancedCubesPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kInstanceTargetSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GfxDevice* previous = CurrentGfxDevice();
    SetCurrentGfxDevice(device);
    {
        InstancedCubeScene scene(*device);
        if (!scene.Ready())
        {
            state.SkipWithError("the instancing program, its state or the mesh could not be made");
            SetCurrentGfxDevice(previous);
            return;
        }
        // One engine draw makes the program variant of the instance count; raw GL then uses it.
        const benchmarks::BenchmarkPixels engine = EnginePicture(*device, scene);
        // Has to come after the engine picture, since the constructor reads the program that draw
        // selected.
        InstancedCubesPeer peer(*device, scene);
        for (auto _ : state)
        {
            peer.Draw();
            EndFrame(*device);
        }
        // Compares the engine frame drawn before the loop with a peer frame drawn after it, so
        // state that drifted during the loop would show up as well.
        if (const char* error = benchmarks::CompareDrawnPictures(engine, PeerPicture(*device, peer)))
            state.SkipWithError(error);
    }
    SetCurrentGfxDevice(previous);
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstanceNodes);
}

BENCHMARK(BM_PackMatrixPairsMorix)->Name("InstancingPackPairs1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackMatrixPairsPeer)->Name("InstancingPackPairs1000/Peer")->Unit(benchmark::kMicrosecond);
// Wall time is used because the thread spends part of each frame waiting in glFinish, which its
// CPU time would not show.
BENCHMARK(BM_InstancedCubesMorix)->Name("InstancedCubes1000/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstancedCubesPeer)->Name("InstancedCubes1000/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
