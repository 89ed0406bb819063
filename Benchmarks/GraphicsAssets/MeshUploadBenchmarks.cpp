// The mesh's way to the device. UploadToGpu of a static 100k-vertex mesh (two streams and
// 600k 16-bit indices) on a device whose buffers are host memory, against the same buffer
// allocations and copies made directly. PrepareDraw with a warm declaration cache against a
// hand-written fill of the same stream records and one declaration lookup. Transient geometry:
// 1,000 chunks of 4 KiB a frame through the shared-buffer dynamic geometry buffer, against
// memcpy of the same bytes into one mapped buffer.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Geometry/DeviceDynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Measures three steps on the way from mesh to device, with a device that keeps its buffers in
// host memory, so that the engine's own work is timed and no graphics driver's. The device
// installs itself as main and backend device while it lives, and the rows that use it create it
// first, so that it outlives the mesh. A static mesh is uploaded whole, its draw is prepared from
// the uploaded buffers, and transient chunks go through the device's dynamic geometry buffer. The
// upload and chunk peers use plain memory and no device, while the draw peer reads the same
// uploaded buffers by hand.
constexpr uint32_t kUploadBenchVertices = 100000;
constexpr uint32_t kUploadBenchIndices = 600000;
constexpr uint32_t kChunkBenchCount = 1000;
constexpr uint32_t kChunkBenchBytes = 4096;

// The null device with buffers in host memory: a create allocates and copies, an update copies,
// a map hands out the buffer's bytes.
class HostMemoryDevice : public morix::NullGfxDevice
{
public:
    // The bytes belong to the buffer and come from malloc. Every method that takes a GfxBuffer
    // casts it to this type, so only buffers created by this device may be passed in.
    struct Buffer : morix::GfxBuffer
    {
        uint8_t* bytes = nullptr;
    };
    // The devices in place are remembered in the initialiser list, before the body replaces them;
    // the other way round, the destructor would put back a pointer to this very device.
    HostMemoryDevice()
        : NullGfxDevice(morix::GfxDeviceRenderer::Null)
        , m_PreviousMain(morix::GetMainGfxDevice())
        , m_PreviousBackend(morix::BackendGfxDevice())
    {
        morix::SetMainGfxDevice(this);
        morix::SetBackendGfxDevice(this);
    }
    // Resources are given up here and not left to the base class: once this destructor has ended,
    // a virtual DeleteBuffer call would no longer reach the override that frees the bytes. The
    // earlier devices come back only after that, so this one is still installed during the
    // clean-up.
    ~HostMemoryDevice() override
    {
        DestroyDynamicGeometryBuffer();
        ReleaseDeviceResources();
        morix::SetBackendGfxDevice(m_PreviousBackend);
        morix::SetMainGfxDevice(m_PreviousMain);
    }
    // Without data the block keeps whatever malloc left in it, so it must be written before it is
    // read.
    morix::GfxBuffer* CreateBuffer(const morix::GfxBufferDesc& desc, const void* data) override
    {
        Buffer* buffer = new Buffer;
        buffer->desc = desc;
        buffer->bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(desc.size)));
        if (data != nullptr)
            std::memcpy(buffer->bytes, data, static_cast<size_t>(desc.size));
        return buffer;
    }
    // Copies to the start of the buffer and never grows it; size has to stay within the size it
    // was created with.
    void UpdateBuffer(morix::GfxBuffer* buffer, const void* data, size_t size) override
    {
        std::memcpy(static_cast<Buffer*>(buffer)->bytes, data, size);
    }
    void DeleteBuffer(morix::GfxBuffer* buffer) override
    {
        // The bytes go first, because the pointer to them lives in the object deleted next.
        std::free(static_cast<Buffer*>(buffer)->bytes);
        delete static_cast<Buffer*>(buffer);
    }
    void* BeginBufferWrite(morix::GfxBuffer* buffer, size_t offset, size_t) override
    {
        // The caller writes straight into the buffer's own memory, so there is nothing left to do
        // when the write ends. The size asked for is not looked at.
        return static_cast<Buffer*>(buffer)->bytes + offset;
    }
    void EndBufferWrite(morix::GfxBuffer*, size_t) override {}
    // One declaration for every layout, as a device answers once it made one.
    morix::VertexDeclaration* GetVertexDeclaration(const morix::VertexDeclarationKey&) override
    {
        // The address serves as a non-null handle and nothing more: no declaration lives behind
        // it, so it must never be dereferenced. It stays valid as long as the device.
        return reinterpret_cast<morix::VertexDeclaration*>(&m_Declaration);
    }
    morix::DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return MORIX_NEW(morix::DeviceDynamicGeometryBuffer, GetMemoryLabel(), this, morix::kDynamicGeometryBufferShared, 1048576u, 65536u);
    }

private:
    uint64_t m_Declaration = 0;
    morix::GfxDevice* m_PreviousMain;
    morix::GfxDevice* m_PreviousBackend;
};

morix::Mesh* MakeUploadBenchMesh()
{
    using namespace morix;
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    // All three channels are laid out before any data arrives, so SetVertices then fills positions
    // at an unchanged vertex count. The layout passed here splits the vertex into the two streams
    // that the peers below count on.
    mesh->ResizeVertices(kUploadBenchVertices, kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTexCoord0, 0,
                         DefaultChannelFormats, SkinnedStreamLayout);
    std::vector<Vector3f> positions(kUploadBenchVertices);
    for (uint32_t i = 0; i < kUploadBenchVertices; ++i)
        positions[i] = Vector3f(float(i % 317), float(i / 317), 0.25f);
    mesh->SetVertices(positions.data(), kUploadBenchVertices);
    std::vector<uint16_t> indices(kUploadBenchIndices);
    // The modulo keeps each index under 65,000, within both 16 bits and the vertex count: i =
    // 10,000 gives 70,000 % 65,000 = 5,000.
    for (uint32_t i = 0; i < kUploadBenchIndices; ++i)
        indices[i] = static_cast<uint16_t>((i * 7) % 65000);
    mesh->SetIndices(indices.data(), kUploadBenchIndices, 0, kMeshTopologyTriangles, true, 0);
    return mesh;
}

void MeshUploadMorix(benchmark::State& state)
{
    // Declared before the mesh is made and destroyed after it is deleted, so the mesh's buffers go
    // back to the device that created them.
    HostMemoryDevice device;
    morix::Mesh* mesh = MakeUploadBenchMesh();
    for (auto _ : state)
    {
        // Every channel is marked as changed before each upload; an unchanged mesh could leave the
        // later passes with nothing to send.
        mesh->MarkModified(morix::kShaderChannelMaskAll, true);
        mesh->UploadToGpu();
        benchmark::ClobberMemory();
    }
    // The vertex block plus 1,200,000 bytes of indices at two bytes each; the peer reports the
    // same sum.
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(mesh->GetVertexData().GetDataSize()) + kUploadBenchIndices * 2));
    morix::Object::Delete(mesh);
}

void MeshUploadPeer(benchmark::State& state)
{
    morix::Mesh* mesh = MakeUploadBenchMesh();
    const morix::VertexData& vertices = mesh->GetVertexData();
    const std::vector<uint8_t> indices(mesh->GetSharedData().indexBuffer.begin(), mesh->GetSharedData().indexBuffer.end());
    // Slots 0 and 1 hold the vertex streams and slot 2 the indices. They start as null because the
    // first pass frees them before anything was allocated, and free accepts null.
    uint8_t* held[3] = {};
    for (auto _ : state)
    {
        // A static mesh: each buffer is given back and made anew, as the upload does.
        for (int stream = 0; stream < 2; ++stream)
        {
            const morix::StreamInfo& info = vertices.GetStream(stream);
            const size_t bytes = size_t(info.stride) * vertices.GetVertexCount();
            std::free(held[stream]);
            held[stream] = static_cast<uint8_t*>(std::malloc(bytes));
            // Both streams lie in one vertex block, so each copy starts at its stream's offset and
            // spans stride times vertex count.
            std::memcpy(held[stream], vertices.GetDataPtr() + info.offset, bytes);
        }
        std::free(held[2]);
        held[2] = static_cast<uint8_t*>(std::malloc(indices.size()));
        std::memcpy(held[2], indices.data(), indices.size());
        benchmark::ClobberMemory();
    }
    // The blocks of the last pass are still held when the loop ends.
    for (uint8_t* block : held)
        std::free(block);
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(vertices.GetDataSize()) + kUploadBenchIndices * 2));
    morix::Object::Delete(mesh);
}

void PrepareDrawMorix(benchmark::State& state)
{
    HostMemoryDevice device;
    morix::Mesh* mesh = MakeUploadBenchMesh();
    mesh->UploadToGpu();
    morix::MeshDrawSource source;
    // The source takes its own hold on the shared data and on the buffers. Both are given back by
    // Release below, before the mesh and the device go.
    source.sharedData = mesh->AcquireSharedData();
    source.buffers = mesh->AcquireMeshBuffers();
    morix::MeshDrawStreams streams;
    morix::MeshDrawRange range;
    // This untimed call fills the declaration cache with the same channel mask that the loop asks
    // for, so the loop measures the warm case alone.
    source.PrepareDraw(morix::kShaderChannelMaskVertex | morix::kShaderChannelMaskTexCoord0, 0, streams, range, false);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            source.PrepareDraw(morix::kShaderChannelMaskVertex | morix::kShaderChannelMaskTexCoord0, 0, streams, range, false));
        benchmark::ClobberMemory();
    }
    source.Release();
    morix::Object::Delete(mesh);
}

void PrepareDrawPeer(benchmark::State& state)
{
    HostMemoryDevice device;
    morix::Mesh* mesh = MakeUploadBenchMesh();
    mesh->UploadToGpu();
    // Borrowed from the mesh, not acquired, so these are good only while the mesh lives and keeps
    // its buffers.
    const morix::MeshBuffers& buffers = *mesh->GetMeshBuffers();
    morix::VertexLayout* layout = buffers.GetVertexLayout();
    morix::MeshDrawStreams streams;
    for (auto _ : state)
    {
        streams.indexBuffer = buffers.GetIndexBuffer();
        // Written out by hand to match the mesh's two streams; a different stream layout would
        // need a change here.
        streams.streamCount = 2;
        streams.streams[0] = {buffers.GetVertexStream(0).buffer, buffers.GetVertexStream(0).stride};
        streams.streams[1] = {buffers.GetVertexStream(1).buffer, buffers.GetVertexStream(1).stride};
        streams.declaration = layout->GetVertexDeclaration(morix::kShaderChannelMaskVertex | morix::kShaderChannelMaskTexCoord0, nullptr,
                                                           morix::kVertexLayoutFlagsNone);
        // Handing over the whole struct keeps the compiler from dropping any of the stores above.
        benchmark::DoNotOptimize(streams);
        benchmark::ClobberMemory();
    }
    morix::Object::Delete(mesh);
}

void DynamicChunksMorix(benchmark::State& state)
{
    HostMemoryDevice device;
    // The device owns this buffer and destroys it in its destructor, so the reference must not
    // outlive the device.
    morix::DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
    std::vector<uint8_t> source(kChunkBenchBytes, 0x5A);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kChunkBenchCount; ++i)
        {
            morix::DynamicGeometryChunkHandle chunk;
            // Asks for 256 vertices of 16 bytes, 4,096 bytes in all, and no indices. The chunk's
            // pointer is used only when the call succeeds.
            if (buffer.GetChunkMode2(16, kChunkBenchBytes / 16, 0, morix::kPrimitiveTriangles, chunk))
            {
                std::memcpy(chunk.vertexData, source.data(), kChunkBenchBytes);
                // The release states how many vertices and indices were really written, here the
                // full 256 and none.
                buffer.ReleaseChunk(chunk, kChunkBenchBytes / 16, 0);
            }
        }
        // One pass stands for one frame, so the advance comes after the last chunk is released and
        // counts towards the time.
        buffer.AdvanceFrame(morix::AdvanceDynamicGeometryFrame());
        benchmark::ClobberMemory();
    }
    // The product starts from a 64-bit value and stays 64-bit; at 4,096,000 bytes a pass, 32 bits
    // would overflow after 1,048 passes.
    state.SetBytesProcessed(int64_t(state.iterations()) * kChunkBenchCount * kChunkBenchBytes);
}

void DynamicChunksPeer(benchmark::State& state)
{
    std::vector<uint8_t> mapped(size_t(kChunkBenchCount) * kChunkBenchBytes);
    std::vector<uint8_t> source(kChunkBenchBytes, 0x5A);
    uint8_t* target = mapped.data();
    // Showing the pointer to the benchmark library makes the compiler assume that the block may be
    // read elsewhere; otherwise it could drop the copies.
    benchmark::DoNotOptimize(target);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kChunkBenchCount; ++i)
            std::memcpy(target + size_t(i) * kChunkBenchBytes, source.data(), kChunkBenchBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kChunkBenchCount * kChunkBenchBytes);
}
} // namespace

BENCHMARK(MeshUploadMorix)->Name("MeshUploadStatic100k/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshUploadPeer)->Name("MeshUploadStatic100k/Peer")->Unit(benchmark::kMicrosecond);
// The two draw rows set no unit and so report in nanoseconds, the library's default, which suits
// work this short.
BENCHMARK(PrepareDrawMorix)->Name("MeshPrepareDrawWarm/Morix");
BENCHMARK(PrepareDrawPeer)->Name("MeshPrepareDrawWarm/Peer");
BENCHMARK(DynamicChunksMorix)->Name("DynamicGeometryChunks1000x4K/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(DynamicChunksPeer)->Name("DynamicGeometryChunks1000x4K/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
