// A stored mesh of 100k vertices (position, normal, texture coordinate) and 300k 32-bit
// indices: its binary read, which ends with the pass that checks every index against the
// vertex count, against memcpy of its stored bytes, the physical limit of taking them in. And
// the decoding of the same mesh stored at level 2 against a plain loop that unpacks the
// record's bit streams into arrays, with no vertex layout or normal rebuild.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/GraphicsAssets/Mesh/CompressedMesh.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr uint32_t kStoredVertexCount = 100000;
constexpr uint32_t kStoredIndexCount = 300000;

Mesh* ProduceBenchmarkMesh()
{
    return static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

Mesh* MakeStoredMesh(MeshIndexFormat format)
{
    Mesh* mesh = ProduceBenchmarkMesh();
    std::vector<Vector3f> positions(kStoredVertexCount);
    std::vector<Vector3f> normals(kStoredVertexCount);
    std::vector<Vector2f> uvs(kStoredVertexCount);
    for (uint32_t i = 0; i < kStoredVertexCount; ++i)
    {
        positions[i] = Vector3f(float(i % 317), float(i / 317), float(i % 7) * 0.25f);
        normals[i] = Vector3f(0.6f, 0.0f, (i & 1) != 0 ? 0.8f : -0.8f);
        uvs[i] = Vector2f(float(i % 317) / 317.0f, float(i / 317) / 317.0f);
    }
    mesh->SetVertices(positions.data(), kStoredVertexCount);
    mesh->SetNormals(normals.data(), kStoredVertexCount);
    mesh->SetUVVector2(0, uvs.data(), kStoredVertexCount);
    mesh->SetIndexFormat(format);
    std::vector<uint32_t> indices(kStoredIndexCount);
    // 16-bit indices reach only the first 65536 vertices.
    const uint32_t reach = format == kMeshIndexFormat16 ? 65536 : kStoredVertexCount;
    for (uint32_t i = 0; i < kStoredIndexCount; ++i)
        indices[i] = (i * 7919u) % reach;
    mesh->SetIndices(indices.data(), kStoredIndexCount, 0, kMeshTopologyTriangles, false, 0);
    return mesh;
}

dynamic_array<uint8_t> WriteBenchmarkMesh(Mesh& mesh)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer write;
    write.GetCacheWriter().InitWrite(cache);
    mesh.VirtualTransfer(write);
    write.GetCacheWriter().CompleteWriting();
    return bytes;
}

void MeshReadMorix(benchmark::State& state)
{
    Mesh* source = MakeStoredMesh(kMeshIndexFormat32);
    const dynamic_array<uint8_t> bytes = WriteBenchmarkMesh(*source);
    Object::Delete(source);
    Mesh* mesh = ProduceBenchmarkMesh();
    for (auto _ : state)
    {
        MemoryStreamCacheReader cache(bytes);
        BinaryReadTransfer read;
        read.GetCacheReader().InitRead(cache, 0, bytes.size());
        mesh->VirtualTransfer(read);
        read.GetCacheReader().EndReading();
        benchmark::DoNotOptimize(mesh->GetTotalIndexCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    Object::Delete(mesh);
}

void MeshReadPeer(benchmark::State& state)
{
    Mesh* source = MakeStoredMesh(kMeshIndexFormat32);
    const dynamic_array<uint8_t> bytes = WriteBenchmarkMesh(*source);
    Object::Delete(source);
    std::vector<uint8_t> target(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

CompressedMesh MakeStoredRecord()
{
    Mesh* source = MakeStoredMesh(kMeshIndexFormat16);
    CompressedMesh record;
    CompressMesh(record, *source, GetMeshCompressionBitSizes(2));
    Object::Delete(source);
    return record;
}

void MeshDecompressMorix(benchmark::State& state)
{
    const CompressedMesh record = MakeStoredRecord();
    Mesh* mesh = ProduceBenchmarkMesh();
    for (auto _ : state)
    {
        DecompressMesh(record, *mesh);
        benchmark::DoNotOptimize(mesh->GetVertexCount());
    }
    Object::Delete(mesh);
}

// The plain loop: each value taken from a 64-bit window over its bytes, shifted and masked,
// into a flat array. The bit streams are copied once, before timing, into buffers with 8 bytes
// of zero padding, so that every window read stays inside.
struct PaddedBits
{
    std::vector<uint8_t> bytes;
    uint32_t count = 0;
    uint32_t bits = 0;
};

template<class Vector>
PaddedBits Padded(const Vector& vector)
{
    PaddedBits padded;
    padded.bytes.assign(vector.m_Data.begin(), vector.m_Data.end());
    padded.bytes.resize(padded.bytes.size() + 8, 0);
    padded.count = vector.m_NumItems;
    padded.bits = vector.m_BitSize;
    return padded;
}

void UnpackPlain(const PaddedBits& vector, std::vector<uint32_t>& out)
{
    out.resize(vector.count);
    const uint64_t mask = vector.bits >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << vector.bits) - 1;
    uint64_t bit = 0;
    for (uint32_t i = 0; i < vector.count; ++i, bit += vector.bits)
    {
        uint64_t window;
        std::memcpy(&window, vector.bytes.data() + (bit >> 3), 8);
        out[i] = uint32_t((window >> (bit & 7)) & mask);
    }
}

void MeshDecompressPeer(benchmark::State& state)
{
    const CompressedMesh record = MakeStoredRecord();
    const PaddedBits streams[] = {Padded(record.m_Vertices), Padded(record.m_UV), Padded(record.m_Normals), Padded(record.m_NormalSigns),
                                  Padded(record.m_Triangles)};
    std::vector<uint32_t> outputs[5];
    for (auto _ : state)
    {
        for (int i = 0; i < 5; ++i)
            UnpackPlain(streams[i], outputs[i]);
        benchmark::DoNotOptimize(outputs[4].data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(MeshReadMorix)->Name("MeshBinaryRead/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MeshReadPeer)->Name("MeshBinaryRead/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(MeshDecompressMorix)->Name("MeshDecompress/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MeshDecompressPeer)->Name("MeshDecompress/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
