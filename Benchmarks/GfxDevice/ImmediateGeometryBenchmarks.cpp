// Geometry the device base writes into dynamic geometry chunks: 768 immediate-mode vertices
// (one full chunk) beside a memcpy of the same 768 x 88 bytes, and a dynamic batch of 40 cubes
// (24 vertices with position, normal and uv, 36 indices each) beside a plain loop that
// transforms and copies the same data. The device keeps its chunks in host memory and draws
// nothing, so the engine's own writes are what is timed.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/ImmediateModeGeometry.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// One chunk of host memory, handed out again for every request.
class HostChunkBuffer final : public DynamicGeometryBuffer
{
public:
    // One megabyte for vertices and 65,536 indices, allocated once with the buffer so that no
    // chunk request allocates. The larger vertex load here is the immediate chunk, 768 x 88 =
    // 67,584 bytes; the cube batch needs 960 x 32 = 30,720 bytes and 1,440 indices.
    explicit HostChunkBuffer(GfxDevice* device) : DynamicGeometryBuffer(device, kDynamicGeometryBufferPerChunk, 0, 0), m_Vertices(1 << 20), m_Indices(1 << 16) {}
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t, uint32_t maxIndices, GfxPrimitiveType,
                  DynamicGeometryChunkHandle& chunk) override
    {
        // The stride is widened before the multiplication, so a large request cannot wrap in 32
        // bits and pass the check. On refusal the handle is left as it came in.
        if (size_t(stride) * maxVertices > m_Vertices.size() || maxIndices > m_Indices.size())
            return false;
        chunk.chunkIndex = 0;
        // Each chunk is the same memory from its start, so a new chunk overwrites the one before;
        // two chunks cannot be held at once.
        chunk.vertexData = m_Vertices.data();
        chunk.indexData = m_Indices.data();
        return true;
    }
    // Nothing to give back: the vectors own the memory until the buffer is destroyed.
    void ReleaseChunk(DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, const DynamicChunkRange*, int) override
    {
        // Letting the pointers escape makes the written data count as used, without reading it or
        // adding a draw's cost to the timing.
        benchmark::DoNotOptimize(m_Vertices.data());
        benchmark::DoNotOptimize(m_Indices.data());
    }
    // Memory is handed out through GetChunk alone; both space requests answer null.
    void* AcquireVertexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void* AcquireIndexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void DrawChunkBuffers(const DynamicGeometryChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int, uint32_t,
                          uint32_t) override
    {
    }
    void CommitChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}

    uint8_t* Vertices() { return m_Vertices.data(); }

private:
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

// The null device with the base's immediate mode and a bound vertex program.
class HostChunkDevice final : public NullGfxDevice
{
public:
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override { return MORIX_NEW(HostChunkBuffer, GetMemoryLabel(), this); }
    bool IsShaderActive(ShaderStage) override { return true; }
    // The three immediate calls name GfxDevice explicitly, which skips whatever NullGfxDevice does
    // for them and runs the base's vertex writing, the work being timed.
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask) override { GfxDevice::ImmediateBegin(type, channelMask); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
};

// A multiple of three, so the vertices form 256 whole triangles.
constexpr int kImmediateVertices = 768;

void ImmediateChunkMorix(benchmark::State& state)
{
    HostChunkDevice device;
    for (auto _ : state)
    {
        // All channel bits are set, so the mask leaves no vertex channel out.
        device.ImmediateBegin(kPrimitiveTriangles, ~0u);
        for (int i = 0; i < kImmediateVertices; ++i)
            device.ImmediateVertex(float(i), 1.0f, 2.0f);
        device.ImmediateEnd();
    }
    state.SetBytesProcessed(state.iterations() * kImmediateVertices * int64_t(sizeof(ImmediateVertex)));
}

void ImmediateChunkPeer(benchmark::State& state)
{
    // Both arrays are built before the loop, so allocation and first-time construction stay out of
    // the measured copy.
    std::vector<ImmediateVertex> source(kImmediateVertices);
    std::vector<ImmediateVertex> destination(kImmediateVertices);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), kImmediateVertices * sizeof(ImmediateVertex));
        benchmark::DoNotOptimize(destination.data());
        // Together with the escaped pointer this makes the compiler treat the destination as read,
        // so the copy cannot be dropped or merged across iterations.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kImmediateVertices * int64_t(sizeof(ImmediateVertex)));
}

// Eight tightly packed floats, 32 bytes. The byte offsets written into the batch record below
// depend on this member order.
struct CubeVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

struct Cubes
{
    Cubes()
    {
        for (int face = 0; face < 6; ++face)
        {
            for (int corner = 0; corner < 4; ++corner)
            {
                CubeVertex v{};
                // Faces 0 to 2 lie on the positive x, y and z sides, 3 to 5 on the negative ones;
                // the corner's two bits pick the signs on the other two axes. Face 4, corner 1
                // gives position (-0.5, -0.5, 0.5), normal (0, -1, 0) and uv (1, 0).
                v.position[face % 3] = face < 3 ? 0.5f : -0.5f;
                v.position[(face + 1) % 3] = (corner & 1) ? 0.5f : -0.5f;
                v.position[(face + 2) % 3] = (corner & 2) ? 0.5f : -0.5f;
                v.normal[face % 3] = face < 3 ? 1.0f : -1.0f;
                v.uv[0] = float(corner & 1);
                v.uv[1] = float((corner >> 1) & 1);
                vertices.push_back(v);
            }
            // Faces share no vertices, since normals differ: face 4 starts at vertex 16 and its
            // triangles are 16, 17, 18 and 18, 17, 19.
            const uint16_t base = uint16_t(face * 4);
            for (uint16_t index : {0, 1, 2, 2, 1, 3})
                indices.push_back(uint16_t(base + index));
        }
        for (int i = 0; i < kCubeCount; ++i)
        {
            Matrix4x4f m;
            m.SetIdentity();
            // Elements 12 to 14 hold the translation, as the peer's loop reads them. Cube 7 is
            // moved by (7, 2, 0); without rotation or scale, normals keep their length.
            m[12] = float(i);
            m[13] = float(i % 5);
            matrices.push_back(m);
        }
    }
    static constexpr int kCubeCount = 40;
    std::vector<CubeVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Matrix4x4f> matrices;
};

void DynamicBatch40CubesMorix(benchmark::State& state)
{
    HostChunkDevice device;
    const Cubes cubes;
    DynamicBatchMeshRecord record;
    // The record borrows the arrays of cubes, which must stay alive and unchanged while batches
    // are made.
    record.source.vertices = reinterpret_cast<const uint8_t*>(cubes.vertices.data());
    record.source.stride = sizeof(CubeVertex);
    record.source.vertexCount = uint32_t(cubes.vertices.size());
    record.source.channelMask = kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTexCoord0;
    record.source.channelDimensions[kShaderChannelVertex] = 3;
    // Offsets are in bytes and dimensions in floats: the normal follows three floats at 12, the uv
    // follows six at 24.
    record.source.channelOffsets[kShaderChannelNormal] = 12;
    record.source.channelDimensions[kShaderChannelNormal] = 3;
    record.source.channelOffsets[kShaderChannelTexCoord0] = 24;
    record.source.channelDimensions[kShaderChannelTexCoord0] = 2;
    record.vertexCount = uint32_t(cubes.vertices.size());
    record.indices = cubes.indices.data();
    record.indexCount = uint32_t(cubes.indices.size());
    record.channelFlags = record.source.channelMask;
    DynamicBatchSetup setup;
    setup.channelMask = record.channelFlags;
    setup.sourceStride = sizeof(CubeVertex);
    setup.destinationStride = sizeof(CubeVertex);
    // Room for exactly 40 cubes: 40 x 24 vertices and 40 x 36 indices. These two numbers, and the
    // peer's array sizes, must follow any change to kCubeCount or to the mesh.
    setup.maxVertices = 960;
    setup.maxIndices = 1440;
    for (auto _ : state)
    {
        device.BeginDynamicBatching(setup);
        for (const Matrix4x4f& matrix : cubes.matrices)
        {
            // Only the matrix differs between cubes; the rest of the record is filled once,
            // outside the timing.
            record.matrix = matrix;
            device.DynamicBatchMesh(record);
        }
        device.EndDynamicBatching(0);
    }
    state.SetItemsProcessed(state.iterations() * Cubes::kCubeCount);
}

// The same work written as a plain loop: positions and normals through the matrix, uv copied,
// indices moved behind the vertices before.
void DynamicBatch40CubesPeer(benchmark::State& state)
{
    const Cubes cubes;
    // The loop below writes through raw pointers without a bounds check, so these sizes must cover
    // all cubes.
    std::vector<CubeVertex> vertices(960);
    std::vector<uint16_t> indices(1440);
    for (auto _ : state)
    {
        CubeVertex* out = vertices.data();
        uint16_t* outIndex = indices.data();
        // Restarts with each batch and grows by 24 per cube. The last cube starts at 936, so the
        // highest index is 959, well within 16 bits.
        uint16_t base = 0;
        for (const Matrix4x4f& m : cubes.matrices)
        {
            for (const CubeVertex& v : cubes.vertices)
            {
                const float x = v.position[0], y = v.position[1], z = v.position[2];
                // Column-major product with the translation added: a corner at x = 0.5 in cube 7
                // lands at 7.5.
                out->position[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
                out->position[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
                out->position[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
                const float nx = v.normal[0], ny = v.normal[1], nz = v.normal[2];
                // Normals are directions, so the translation is left out; they are not normalised
                // again.
                out->normal[0] = m[0] * nx + m[4] * ny + m[8] * nz;
                out->normal[1] = m[1] * nx + m[5] * ny + m[9] * nz;
                out->normal[2] = m[2] * nx + m[6] * ny + m[10] * nz;
                out->uv[0] = v.uv[0];
                out->uv[1] = v.uv[1];
                ++out;
            }
            for (uint16_t index : cubes.indices)
                *outIndex++ = uint16_t(index + base);
            base = uint16_t(base + cubes.vertices.size());
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Cubes::kCubeCount);
}
} // namespace

// Both rows of a pair report the same unit, bytes for the chunk and cubes for the batch, so their
// rates compare directly.
BENCHMARK(ImmediateChunkMorix)->Name("ImmediateChunk768/Morix");
BENCHMARK(ImmediateChunkPeer)->Name("ImmediateChunk768/Peer");
BENCHMARK(DynamicBatch40CubesMorix)->Name("DynamicBatch40Cubes/Morix");
BENCHMARK(DynamicBatch40CubesPeer)->Name("DynamicBatch40Cubes/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
