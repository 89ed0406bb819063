// The UI canvas's job chain.
//
// - CanvasChainWorkers: one canvas of 20,000 quads (a 200 x 100 grid of one material) turned
//   into batches and vertex data by its job chain on four workers, against the same chain on
//   one worker (wall times); the Morix row prints the plain-threads control on five threads
//   beside it (BenchmarkThreadControl.h) with the cores and the load, and vs_one_worker: its
//   median chain over the median of chains on one worker made in blocks between its own (the
//   queue replaced outside the timing), under the same load.
// - CanvasGeometryWrite: the geometry writer over the same 20,000 quads' draw records, against a
//   hand-written writer of the same records (each record's vertices moved by its matrix, the
//   mesh's colours tinted by its colour, its coordinates, its indices moved): the Morix row runs
//   the two in turn, compares their outputs and prints vs_peer with the cores and the load.
// Every row makes its objects for itself and destroys them when it ends.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/UI/Batching/CanvasGeometry.h"
#include "Modules/UI/Batching/CanvasJobs.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkMachine.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkThreadControl.h"
#include "Benchmarks/Support/BenchmarkWorkerRows.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kQuads = 20000;

struct QuadCanvas
{
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    MeshSharedData* data = nullptr;
    std::vector<RenderInstruction> instructions;
    std::vector<BatchDrawRecord> records;

    QuadCanvas()
    {
        mesh = static_cast<Mesh*>(
            ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        material = static_cast<Material*>(
            ProduceObject(Material::GetStaticTypeRecord(), Material::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0), Vector3f(10, 0, 0)};
        mesh->SetVertices(corners, 4);
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0);
        mesh->RecalculateBounds();
        data = mesh->AcquireSharedData();
        instructions.resize(kQuads);
        records.resize(kQuads);
        for (int i = 0; i < kQuads; ++i)
        {
            RenderInstruction& instruction = instructions[size_t(i)];
            const float x = float(i % 200) * 12.0f;
            const float y = float(i / 200) * 12.0f;
            instruction.SetMesh(data, 1);
            instruction.materials[0] = material->GetInstanceID();
            instruction.transform = Matrix4x4f::Identity();
            instruction.transform.Get(0, 3) = x;
            instruction.transform.Get(1, 3) = y;
            instruction.canvasMin = Vector3f(x, y, 0);
            instruction.canvasMax = Vector3f(x + 10, y + 10, 0);
            instruction.packedA = Vector4f(x, y, -(x + 10), -(y + 10));
            instruction.packedB = Vector4f(x + 10, y + 10, -x, -y);
            instruction.index = i;
            BatchDrawRecord& record = records[size_t(i)];
            record.meshData = data;
            record.vertexCount = 4;
            record.indexCount = 6;
            record.transform = instruction.transform;
            record.valid = true;
        }
    }
    ~QuadCanvas()
    {
        for (RenderInstruction& instruction : instructions)
            instruction.DropMesh();
        ReleaseMeshSharedData(data);
        DestroyObjectImmediate(mesh);
        DestroyObjectImmediate(material);
    }
};

// About the chain's work on one thread (the row on one worker), for the plain-threads control.
constexpr double kChainControlSeconds = 10e-3;

// With control set, each timed run is followed by a run of the plain-threads control on as many
// threads as the chain has (the workers and the waiting main thread), outside the timing.
void RunChain(benchmark::State& state, int32_t workers, bool control)
{
    bench::UseJobWorkersForRow(workers);
    QuadCanvas& canvas = bench::RowFixture<QuadCanvas>();
    CanvasBatchOutput output;
    CanvasJobSetup setup;
    setup.minimumCellSize = 120;
    std::unique_ptr<bench::ThreadControl> threads;
    if (control)
        threads = std::make_unique<bench::ThreadControl>(workers + 1, kChainControlSeconds);
    const auto chainSeconds = [&] {
        const auto start = std::chrono::steady_clock::now();
        ScheduleCanvasBatchJobs(output, kQuads, canvas.instructions.data(), kQuads * 4, kQuads * 6, setup, 1.0f);
        WaitForCanvasBatchJobs(output);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(output.usedSubBatches);
        return seconds;
    };
    bench::TimeWorkerRuns(state, workers, threads.get(), 8, chainSeconds);
}

void CanvasChainWorkersMorix(benchmark::State& state) { RunChain(state, 4, true); }
void CanvasChainWorkersPeer(benchmark::State& state) { RunChain(state, 1, false); }

constexpr uint32_t kStride = 24;

void WriteGeometryMorix(const QuadCanvas& canvas, std::vector<uint8_t>& vertices, std::vector<uint16_t>& indices)
{
    // As the geometry job does: one source for the records of one mesh.
    const UIVertexSource source(canvas.data);
    uint8_t* vertexOut = vertices.data();
    uint16_t* indexOut = indices.data();
    int32_t cursor = 0;
    for (const BatchDrawRecord& record : canvas.records)
    {
        WriteUIVertices(source, record, vertexOut, static_cast<CanvasShaderChannelFlags>(0));
        WriteUIIndices(record, indexOut, cursor);
        vertexOut += size_t(record.vertexCount) * kStride;
        indexOut += record.indexCount;
        cursor += record.vertexCount;
    }
}

// A mesh's vertex stream as a plain program reads it once: positions, and the colours and first
// texture coordinates where the mesh has them.
struct PlainUIMesh
{
    const uint8_t* positions = nullptr;
    const uint8_t* colours = nullptr;
    const uint8_t* uvs = nullptr;
    uint32_t stride = 0;
    const uint8_t* indexBytes = nullptr;
};

PlainUIMesh ReadPlainUIMesh(const MeshSharedData& data)
{
    const VertexData& vertices = data.vertexData;
    PlainUIMesh mesh;
    const uint8_t* base = vertices.GetDataPtr() + vertices.GetStreams()[0].offset;
    mesh.stride = vertices.GetStreams()[0].stride;
    mesh.positions = base + vertices.GetChannel(kShaderChannelVertex).offset;
    if (vertices.GetChannel(kShaderChannelColor).IsValid())
        mesh.colours = base + vertices.GetChannel(kShaderChannelColor).offset;
    if (vertices.GetChannel(kShaderChannelTexCoord0).IsValid())
        mesh.uvs = base + vertices.GetChannel(kShaderChannelTexCoord0).offset;
    mesh.indexBytes = data.indexBuffer.data();
    return mesh;
}

uint8_t PlainUnitByte(float v) { return uint8_t((v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f) * 255.0f + 0.5f); }

// What a hand-written writer does with the same draw records: each record's vertices moved by its
// matrix, the mesh's colour (white where it has none) tinted by the record's colour, the first
// texture coordinate (zero where it has none), and the record's indices moved to the vertices'
// place in the output.
void WriteGeometryPeer(const QuadCanvas& canvas, const PlainUIMesh& mesh, std::vector<uint8_t>& vertices, std::vector<uint16_t>& indices)
{
    uint8_t* out = vertices.data();
    uint16_t* indexOut = indices.data();
    int32_t cursor = 0;
    for (const BatchDrawRecord& record : canvas.records)
    {
        const Matrix4x4f& m = record.transform;
        const ColorRGBA& c = record.color;
        const bool white = c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f;
        for (int32_t k = 0; k < record.vertexCount; ++k)
        {
            const size_t at = size_t(record.firstVertex + k) * mesh.stride;
            Vector3f p;
            std::memcpy(&p, mesh.positions + at, 12);
            const Vector3f moved = m.MultiplyPoint3(p);
            std::memcpy(out, &moved, 12);
            uint8_t colour[4] = {255, 255, 255, 255};
            if (mesh.colours != nullptr)
                std::memcpy(colour, mesh.colours + at, 4);
            if (!white)
            {
                colour[0] = PlainUnitByte(colour[0] / 255.0f * c.r);
                colour[1] = PlainUnitByte(colour[1] / 255.0f * c.g);
                colour[2] = PlainUnitByte(colour[2] / 255.0f * c.b);
                colour[3] = PlainUnitByte(colour[3] / 255.0f * c.a);
            }
            std::memcpy(out + 12, colour, 4);
            if (mesh.uvs != nullptr)
                std::memcpy(out + 16, mesh.uvs + at, 8);
            else
                std::memset(out + 16, 0, 8);
            out += kStride;
        }
        const int32_t offset = cursor - record.firstVertex;
        for (int32_t k = 0; k < record.indexCount; ++k)
        {
            uint16_t index;
            std::memcpy(&index, mesh.indexBytes + size_t(record.firstByte) + size_t(k) * 2, 2);
            indexOut[k] = uint16_t(offset + index);
        }
        indexOut += record.indexCount;
        cursor += record.vertexCount;
    }
}

// The engine's writer and the peer in turn (vs_peer, cores and load), their outputs compared.
void CanvasGeometryWriteMorix(benchmark::State& state)
{
    QuadCanvas& canvas = bench::RowFixture<QuadCanvas>();
    const PlainUIMesh mesh = ReadPlainUIMesh(*canvas.data);
    std::vector<uint8_t> vertices(size_t(kQuads) * 4 * kStride), peerVertices(vertices.size());
    std::vector<uint16_t> indices(size_t(kQuads) * 6), peerIndices(indices.size());
    bench::RunPairedRow(
        state,
        [&] {
            WriteGeometryMorix(canvas, vertices, indices);
            benchmark::DoNotOptimize(vertices.data());
        },
        [&] {
            WriteGeometryPeer(canvas, mesh, peerVertices, peerIndices);
            benchmark::DoNotOptimize(peerVertices.data());
        });
    if (vertices != peerVertices || indices != peerIndices)
        state.SkipWithError("the engine's canvas geometry differs from the peer's");
}

void CanvasGeometryWritePeer(benchmark::State& state)
{
    QuadCanvas& canvas = bench::RowFixture<QuadCanvas>();
    const PlainUIMesh mesh = ReadPlainUIMesh(*canvas.data);
    std::vector<uint8_t> vertices(size_t(kQuads) * 4 * kStride);
    std::vector<uint16_t> indices(size_t(kQuads) * 6);
    for (auto _ : state)
    {
        WriteGeometryPeer(canvas, mesh, vertices, indices);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
} // namespace

BENCHMARK(CanvasChainWorkersMorix)->Name("CanvasChainWorkers/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(CanvasChainWorkersPeer)->Name("CanvasChainWorkers/Peer")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(CanvasGeometryWriteMorix)->Name("CanvasGeometryWrite/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(CanvasGeometryWritePeer)->Name("CanvasGeometryWrite/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
