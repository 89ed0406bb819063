// The UI canvas's job chain.
//
// - CanvasChainWorkers: one canvas of 20,000 quads (a 200 x 100 grid of one material) turned
//   into batches and vertex data by its job chain on four workers, against the same chain on
//   one worker.
// - CanvasGeometryWrite: the geometry writer over the same 20,000 quads' draw records, against
//   copying the same vertices with memcpy and moving them with a scalar transform loop.
// Every row makes its objects for itself and destroys them when it ends.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Modules/UI/Batching/CanvasGeometry.h"
#include "Modules/UI/Batching/CanvasJobs.h"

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
        mesh = static_cast<Mesh*>(ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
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

void RunChain(benchmark::State& state, int32_t workers)
{
    bench::UseJobWorkersForRow(workers);
    QuadCanvas& canvas = bench::RowFixture<QuadCanvas>();
    CanvasBatchOutput output;
    CanvasJobSetup setup;
    setup.minimumCellSize = 120;
    for (auto _ : state)
    {
        ScheduleCanvasBatchJobs(output, kQuads, canvas.instructions.data(), kQuads * 4, kQuads * 6, setup, 1.0f);
        WaitForCanvasBatchJobs(output);
        benchmark::DoNotOptimize(output.usedSubBatches);
    }
}

void CanvasChainWorkersMorix(benchmark::State& state) { RunChain(state, 4); }
void CanvasChainWorkersPeer(benchmark::State& state) { RunChain(state, 1); }

constexpr uint32_t kStride = 24;

void CanvasGeometryWriteMorix(benchmark::State& state)
{
    QuadCanvas& canvas = bench::RowFixture<QuadCanvas>();
    std::vector<uint8_t> vertices(size_t(kQuads) * 4 * kStride);
    std::vector<uint16_t> indices(size_t(kQuads) * 6);
    for (auto _ : state)
    {
        // As the geometry job does: one source for the records of one mesh.
        const UIVertexSource source(canvas.data);
        for (int i = 0; i < kQuads; ++i)
        {
            const BatchDrawRecord& record = canvas.records[size_t(i)];
            WriteUIVertices(source, record, vertices.data() + size_t(i) * 4 * kStride, static_cast<CanvasShaderChannelFlags>(0));
            WriteUIIndices(record, indices.data() + size_t(i) * 6, i * 4);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
}

void CanvasGeometryWritePeer(benchmark::State& state)
{
    QuadCanvas& canvas = bench::RowFixture<QuadCanvas>();
    std::vector<uint8_t> vertices(size_t(kQuads) * 4 * kStride);
    std::vector<uint16_t> indices(size_t(kQuads) * 6);
    const uint8_t* positions = canvas.data->vertexData.GetDataPtr();
    const uint32_t sourceStride = canvas.data->vertexData.GetStreams()[0].stride;
    const uint16_t* sourceIndices = reinterpret_cast<const uint16_t*>(canvas.data->indexBuffer.data());
    for (auto _ : state)
    {
        for (int i = 0; i < kQuads; ++i)
        {
            const Matrix4x4f& m = canvas.records[size_t(i)].transform;
            uint8_t* out = vertices.data() + size_t(i) * 4 * kStride;
            for (int v = 0; v < 4; ++v)
            {
                Vector3f p;
                std::memcpy(&p, positions + size_t(v) * sourceStride, 12);
                const Vector3f moved = m.MultiplyPoint3(p);
                std::memcpy(out + v * kStride, &moved, 12);
                const uint8_t white[4] = {255, 255, 255, 255};
                std::memcpy(out + v * kStride + 12, white, 4);
                std::memset(out + v * kStride + 16, 0, 8);
            }
            for (int k = 0; k < 6; ++k)
                indices[size_t(i) * 6 + size_t(k)] = static_cast<uint16_t>(sourceIndices[k] + i * 4);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
} // namespace

BENCHMARK(CanvasChainWorkersMorix)->Name("CanvasChainWorkers/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasChainWorkersPeer)->Name("CanvasChainWorkers/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasGeometryWriteMorix)->Name("CanvasGeometryWrite/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasGeometryWritePeer)->Name("CanvasGeometryWrite/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
