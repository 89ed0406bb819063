// Render-node batches:
// - a dynamic batch of 1,000 nodes of 24 vertices (position, normal, uv; 36 indices) combined by
//   two job workers into a host-memory dynamic geometry buffer, beside one thread running the
//   same vertex copy (CopyBatchVertices) and index rebasing (CopyRebasedBatchIndices) over the
//   same nodes into a preallocated buffer;
// - a static batch of 1,000 adjacent triangle sub-meshes (merged into one range) drawn by the
//   OpenGL device on llvmpipe, beside raw GL drawing the same merged range from the same
//   buffers; both wait for the draw (glFinish), so the driver's work counts on each side. The
//   peer sets the device's raster state (back faces culled, clockwise fronts); after the rounds
//   both sides draw one frame into a cleared target and the benchmark stops with an error
//   unless the two pictures are the same and not the clear.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/BatchCopy.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/Rendering/Batching/DynamicBatching.h"
#include "Runtime/Rendering/Batching/StaticBatching.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLPrograms.h"
#include "Benchmarks/Support/BenchmarkHostChunkDevice.h"
#include "Benchmarks/Support/BenchmarkPixels.h"

#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kBatchNodes = 1000;
constexpr uint32_t kNodeVertices = 24;
constexpr uint32_t kNodeIndices = 36;
// Position and normal take three floats each and the uv two, so a vertex is 8 floats or 32 bytes.
// The fill loop in BatchField and the peer's buffer size spell out that 8 and 32, and a change to
// this mask has to change them too.
constexpr uint32_t kBatchChannels = kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTexCoord0;

using bench::HostChunkDevice;

// Four meshes of 24 vertices shared by the 1,000 nodes, each node with its own matrix.
struct BatchField
{
    // Each mesh is described twice over the same bytes: as a MeshDrawSource, which the nodes carry
    // for DrawDynamicBatch, and as a DynamicBatchVertexSource, which the peer hands to
    // CopyBatchVertices directly. Both sides therefore read identical input.
    BatchField()
    {
        for (int m = 0; m < 4; ++m)
        {
            MeshSharedData* mesh = CreateMeshSharedData(kMemTempAlloc);
            mesh->vertexData.Resize(kNodeVertices, kBatchChannels, 0, DefaultStreamLayout, DefaultChannelFormats);
            float* floats = reinterpret_cast<float*>(mesh->vertexData.GetDataPtr());
            // Fills 24 * 8 = 192 floats with small values that differ by mesh: float 14 of mesh 1
            // is 1 * 0.125 + 1 = 1.125.
            for (uint32_t f = 0; f < kNodeVertices * 8; ++f)
                floats[f] = float(f % 13) * 0.125f + float(m);
            std::vector<uint16_t> indices;
            // 5 and 24 share no factor, so the first 24 indices touch every vertex once, in
            // scattered order, and the last 12 repeat the start of that order. For mesh 1, index 5
            // is (25 + 1) % 24 = 2.
            for (uint32_t i = 0; i < kNodeIndices; ++i)
                indices.push_back(uint16_t((i * 5 + m) % kNodeVertices));
            // The index buffer is sized in bytes, 36 * 2 = 72, and the copy that follows fills
            // every one of them, which the uninitialized resize depends on.
            mesh->indexBuffer.resize_uninitialized(indices.size() * 2);
            std::memcpy(mesh->indexBuffer.data(), indices.data(), indices.size() * 2);
            SubMesh subMesh;
            subMesh.indexCount = kNodeIndices;
            subMesh.vertexCount = kNodeVertices;
            mesh->subMeshes.push_back(subMesh);
            meshes.push_back(mesh);
            sources.emplace_back().sharedData = mesh;

            DynamicBatchVertexSource& copy = copies.emplace_back();
            const VertexData& data = mesh->vertexData;
            copy.vertices = data.GetDataPtr();
            copy.stride = data.GetStream(0).stride;
            copy.channelMask = data.GetChannelMask();
            copy.vertexCount = kNodeVertices;
            copy.streamCount = 1;
            // The layout is taken from the mesh channel by channel instead of being written out
            // here, so it follows whatever DefaultStreamLayout produced. A single stream is
            // assumed: only the stride of stream 0 is passed on.
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                copy.channelOffsets[c] = data.GetChannel(c).offset;
                copy.channelFormats[c] = data.GetChannel(c).format;
                copy.channelDimensions[c] = data.GetChannel(c).dimension;
                copy.channelStreams[c] = data.GetChannel(c).stream;
            }
        }
        for (int i = 0; i < kBatchNodes; ++i)
        {
            RenderNode node;
            node.renderData.worldMatrix.SetIdentity();
            // Nodes stand on a grid 31 wide: node 100 is moved to x = 7, y = 3. The 0.25 set below
            // adds a quarter of y to x, so the matrices are more than plain translations.
            node.renderData.worldMatrix.Get(0, 3) = float(i % 31);
            node.renderData.worldMatrix.Get(1, 3) = float(i / 31);
            node.renderData.worldMatrix.Get(0, 1) = 0.25f;
            node.renderData.flags[0] = kRendererMesh;
            // Points into the vector's storage. This is valid because all four sources were added
            // before this loop; adding another later could move them and leave the nodes dangling.
            // The peer picks its mesh with the same i % 4, and the two must agree.
            node.customData = &sources[size_t(i % 4)];
            queue.GetNodes().push_back(node);
            // Node index first, then sub-mesh index: each mesh here has the one sub-mesh 0.
            entries.push_back({uint32_t(i), 0});
        }
    }
    ~BatchField()
    {
        // The nodes hold raw pointers into sources, and queue, being declared first, is destroyed
        // after it. Emptying the queue here means no node outlives what it points to.
        queue.GetNodes().clear();
        for (MeshSharedData* mesh : meshes)
            ReleaseMeshSharedData(mesh);
    }

    RenderNodeQueue queue{kMemTempAlloc};
    std::vector<MeshSharedData*> meshes;
    std::vector<MeshDrawSource> sources;
    std::vector<DynamicBatchVertexSource> copies;
    std::vector<BatchEntry> entries;
};

void BM_DynamicBatchMorix(benchmark::State& state)
{
    test::ScopedJobWorkers workers(2);
    HostChunkDevice device;
    {
        BatchField field;
        for (auto _ : state)
        {
            DrawDynamicBatch(device, field.queue, field.entries.data(), uint32_t(field.entries.size()), kBatchChannels, kBatchChannels,
                             DefaultChannelFormats, kMeshTopologyTriangles);
            benchmark::ClobberMemory();
        }
        // Geometry jobs read the vertex and index data that field owns, so any still outstanding
        // must end before the block closes and field releases its meshes.
        device.EndAllGeometryJobs();
    }
    // Items are nodes, here and in the peer, so the two rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatchNodes);
}

void BM_DynamicBatchPeer(benchmark::State& state)
{
    BatchField field;
    // Room for the whole batch, 1,000 * 24 * 32 = 768,000 vertex bytes, allocated once so that no
    // round pays for it.
    std::vector<uint8_t> vertices(size_t(kBatchNodes) * kNodeVertices * 32);
    std::vector<uint16_t> indices(size_t(kBatchNodes) * kNodeIndices);
    for (auto _ : state)
    {
        uint8_t* v = vertices.data();
        uint16_t* x = indices.data();
        // First vertex of the current node within its group. Node 3 starts at 72, so its index 5
        // is written as 77.
        uint32_t base = 0;
        for (int i = 0; i < kBatchNodes; ++i)
        {
            const MeshSharedData& mesh = *field.meshes[size_t(i % 4)];
            // Rebased within each 16-bit group, as the batch numbers them.
            if (base + kNodeVertices > 65535)
                base = 0;
            // Both cursors move by what the copy functions return: x by the number of indices
            // written, v to the end of the vertices written. Nodes are thus packed without gaps,
            // and each round overwrites the same buffers from the start.
            x += CopyRebasedBatchIndices(x, reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data()), 0, kNodeIndices, 0, base, false);
            v = static_cast<uint8_t*>(CopyBatchVertices(v, field.queue.GetNode(i).renderData.worldMatrix, field.copies[size_t(i % 4)], 0,
                                                        kNodeVertices, kBatchChannels, kBatchVertexFlagsNone, 0xFFFFFFFFu));
            // After 1,000 nodes this stands at 24,000, so the whole batch fits one 16-bit group; a
            // restart would first come at node 2,730, where 65,520 + 24 passes 65,535.
            base += kNodeVertices;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatchNodes);
}

// ---- Static batch on llvmpipe.

constexpr int kStaticTargetSize = 64;
// Tied to the 40 x 25 grid in StaticScene, which it fills exactly. The 16-bit indices set a limit
// as well: three vertices per triangle give 3,000 here, and more than 21,845 triangles would not
// fit.
constexpr int kStaticSubMeshes = 1000;

// The colour is constant, so the picture comparison shows which pixels were covered and says
// nothing about shading.
const std::string kStaticProgramText = benchmarks::MakeTransformProgramText("", "vec4(0.5, 0.25, 1.0, 1.0)");

// One combined mesh of 1,000 small triangles, each its own sub-mesh, the sub-meshes one after
// another in the index buffer; the draw program bound.
class StaticScene
{
public:
    // A failure leaves the members made so far set and the others null; nothing is thrown. Callers
    // must check Ready() before using Draw() or the name getters. On success the program is left
    // bound on the device.
    explicit StaticScene(GfxDeviceGLES& device) : m_Device(device)
    {
        m_Program = benchmarks::MakeBenchmarkProgram(kStaticProgramText, m_Params);
        if (m_Program == nullptr)
            return;
        // No values of its own: the global section and every buffer section end at once.
        benchmarks::AppendValueStreamEnd(m_Values, m_Params);
        benchmarks::BindBenchmarkProgram(device, m_Program, m_Params, m_Values, kStaticTargetSize);

        std::vector<float> positions;
        std::vector<uint16_t> indices;
        for (int i = 0; i < kStaticSubMeshes; ++i)
        {
            // A grid cell is 2 / 40 = 0.05 wide and 2 / 25 = 0.08 high, the size of a triangle's
            // two legs, so neighbours touch without overlapping. Triangle 41 starts at x = -0.95,
            // y = -0.92.
            const float x = -1.0f + 2.0f * float(i % 40) / 40.0f, y = -1.0f + 2.0f * float(i / 40) / 25.0f;
            // The corners go up and then down to the right, clockwise with y pointing up, which is
            // the winding the raster state takes as front. In the opposite order back-face culling
            // would drop the triangles.
            const float corners[3][2] = {{x, y}, {x, y + 0.08f}, {x + 0.05f, y}};
            for (const auto& c : corners)
                positions.insert(positions.end(), {c[0], c[1], 0.0f, 1.0f});
            SubMesh subMesh;
            // Read before this triangle's indices are added, so it is the end of the previous
            // sub-mesh: sub-mesh 10 starts at byte 60. The ranges lie back to back, which is what
            // lets them be merged into one draw.
            subMesh.firstByte = uint32_t(indices.size() * 2);
            subMesh.indexCount = 3;
            subMesh.firstVertex = uint32_t(i * 3);
            subMesh.vertexCount = 3;
            m_SubMeshes.push_back(subMesh);
            // Indices count from the start of the shared vertex buffer (30, 31, 32 for triangle
            // 10), so the merged range can be drawn without a base vertex, as the peer does.
            for (uint16_t k = 0; k < 3; ++k)
                indices.push_back(uint16_t(i * 3 + k));
            // All entries name node 0 and differ only in their sub-mesh, in index-buffer order.
            m_Entries.push_back({0, i});
        }
        m_Vertices = benchmarks::MakeStaticBenchmarkBuffer(m_Device, kBufferTargetVertex, positions.data(), positions.size() * 4, 16);
        m_Indices = benchmarks::MakeStaticBenchmarkBuffer(m_Device, kBufferTargetIndex, indices.data(), indices.size() * 2, 2);
        VertexDeclarationKey key;
        key.words[0] = 4u << 24; // channel 0: stream 0, offset 0, float, 4 components
        m_Streams.indexBuffer = m_Indices;
        m_Streams.streamCount = 1;
        m_Streams.streams[0] = {m_Vertices, 16};
        m_Streams.declaration = device.GetVertexDeclaration(key);
    }
    // Copes with a partly built scene, as each member may be null. It deletes through m_Device, so
    // the scene has to be destroyed before the device is.
    ~StaticScene()
    {
        if (m_Vertices != nullptr)
            m_Device.DeleteBuffer(m_Vertices);
        if (m_Indices != nullptr)
            m_Device.DeleteBuffer(m_Indices);
        if (m_Program != nullptr)
            m_Device.DestroyGpuProgram(m_Program);
    }
    // A copy would delete the same buffers and program a second time.
    StaticScene(const StaticScene&) = delete;
    StaticScene& operator=(const StaticScene&) = delete;

    bool Ready() const { return m_Program != nullptr && m_Vertices != nullptr && m_Indices != nullptr && m_Streams.declaration != nullptr; }
    void Draw()
    {
        DrawStaticBatch(m_Device, m_SubMeshes.data(), uint32_t(m_SubMeshes.size()), m_Streams, m_Entries.data(), uint32_t(m_Entries.size()),
                        kShaderChannelMaskVertex, Matrix4x4f::identity);
    }
    // Reads through m_Program without a check, so it is valid only once Ready() has returned true.
    GLuint ProgramName() const { return m_Program->GetCurrentProgram(); }
    GLuint VertexBufferName() const { return benchmarks::BenchmarkBufferName(m_Vertices); }
    GLuint IndexBufferName() const { return benchmarks::BenchmarkBufferName(m_Indices); }

private:
    GfxDeviceGLES& m_Device;
    GpuProgramParameters m_Params;
    GpuProgramGLSL* m_Program = nullptr;
    std::vector<uint8_t> m_Values;
    GfxBuffer* m_Vertices = nullptr;
    GfxBuffer* m_Indices = nullptr;
    MeshDrawStreams m_Streams;
    std::vector<SubMesh> m_SubMeshes;
    std::vector<BatchEntry> m_Entries;
};

// Raw GL drawing the scene's merged range from its buffers with its program, in the state of
// the device's draw: back faces culled with clockwise fronts, depth never deciding, no blending.
void DrawStaticPeer(const GLFunctions& f, const StaticScene& scene)
{
    constexpr GLenum kArrayBuffer = 0x8892, kElementArrayBuffer = 0x8893, kFloat = 0x1406, kTriangles = 0x0004, kUnsignedShort = 0x1403,
                     kCullFace = 0x0B44, kBack = 0x0405, kClockwise = 0x0900, kDepthTest = 0x0B71, kBlend = 0x0BE2, kScissorTest = 0x0C11;
    f.glEnable(kCullFace);
    f.glCullFace(kBack);
    f.glFrontFace(kClockwise);
    f.glDisable(kDepthTest);
    f.glDisable(kBlend);
    f.glDisable(kScissorTest);
    // No shader values are set here: the draw uses those left by the device's binding and drawing,
    // so the scene must have drawn through the device at least once before.
    f.glUseProgram(scene.ProgramName());
    f.glBindBuffer(kArrayBuffer, scene.VertexBufferName());
    // The null pointer means offset 0 in the buffer bound to the array target at this moment, so
    // the bind has to come first. The same holds for the element buffer and glDrawElements below.
    f.glVertexAttribPointer(0, 4, kFloat, 0, 16, nullptr);
    f.glEnableVertexAttribArray(0);
    f.glBindBuffer(kElementArrayBuffer, scene.IndexBufferName());
    f.glDrawElements(kTriangles, GLsizei(kStaticSubMeshes * 3), kUnsignedShort, nullptr);
}

benchmarks::BenchmarkPixels StaticEnginePicture(const GLFunctions& f, StaticScene& scene)
{
    benchmarks::ClearBoundTarget(f);
    scene.Draw();
    return benchmarks::ReadBoundTarget(f, kStaticTargetSize);
}

benchmarks::BenchmarkPixels StaticPeerPicture(const GLFunctions& f, const StaticScene& scene)
{
    benchmarks::ClearBoundTarget(f);
    DrawStaticPeer(f, scene);
    return benchmarks::ReadBoundTarget(f, kStaticTargetSize);
}

void BM_StaticBatchMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kStaticTargetSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    {
        StaticScene scene(*device);
        if (!scene.Ready())
        {
            state.SkipWithError("the draw program or its buffers could not be made");
            return;
        }
        const GLFunctions& f = device->GetGLApi().gl;
        for (auto _ : state)
        {
            scene.Draw();
            f.glFinish();
        }
        // Taken after the timed loop, so clearing and reading back are not measured. The device
        // draws before the peer does, while its view of the GL state still holds.
        const benchmarks::BenchmarkPixels engine = StaticEnginePicture(f, scene);
        // A null result means the pictures passed; otherwise the returned text becomes the
        // benchmark's error.
        if (const char* error = benchmarks::CompareDrawnPictures(engine, StaticPeerPicture(f, scene)))
            state.SkipWithError(error);
        // The raw calls changed GL state without the device's knowledge. It is told here, before
        // the scene's destructor uses it again to delete the buffers and program.
        device->InvalidateState();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStaticSubMeshes);
}

void BM_StaticBatchPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kStaticTargetSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    {
        StaticScene scene(*device);
        if (!scene.Ready())
        {
            state.SkipWithError("the draw program or its buffers could not be made");
            return;
        }
        const GLFunctions& f = device->GetGLApi().gl;
        // The device's own draw first, so that both sides start from a bound program; its
        // picture is the one the peer must match.
        const benchmarks::BenchmarkPixels engine = StaticEnginePicture(f, scene);
        for (auto _ : state)
        {
            DrawStaticPeer(f, scene);
            f.glFinish();
        }
        // The peer's picture is drawn after the last round and compared with the device's picture
        // from before the first, so the check also covers the state the rounds left behind.
        if (const char* error = benchmarks::CompareDrawnPictures(engine, StaticPeerPicture(f, scene)))
            state.SkipWithError(error);
        device->InvalidateState();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStaticSubMeshes);
}

// Wall time is the measure because part of the work runs on other threads, the job workers here;
// the default CPU time counts the calling thread alone.
BENCHMARK(BM_DynamicBatchMorix)->Name("DynamicBatch1000Nodes2W/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DynamicBatchPeer)->Name("DynamicBatch1000Nodes2W/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaticBatchMorix)->Name("StaticBatch1000SubMeshes/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaticBatchPeer)->Name("StaticBatch1000SubMeshes/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
