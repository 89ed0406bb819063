// The billboard geometry of 20000 quad billboards (4 corners, 6 indices) written by the fill
// jobs of one batch call (jobs of 512 instances, run one after the other on one thread) beside
// a memcpy of the same vertex and index bytes, the physical limit of writing them. The ratio is
// what building the vertices and offsetting the indices costs over storing them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardBatcher.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// 20,000 quads have 80,000 corners, more than a 16-bit index can address, so the geometry has to
// be split into batches that each number their vertices from 0.
constexpr uint32_t kBillboardCount = 20000;
constexpr uint32_t kCorners = 4;
constexpr uint32_t kIndices = 6;
constexpr size_t kVertexBytes = size_t(kBillboardCount) * kCorners * sizeof(BillboardVertex);
constexpr size_t kIndexBytes = size_t(kBillboardCount) * kIndices * sizeof(uint16_t);

// Instances point back at the data member, and the destructor releases the array, so an object of
// this type must be neither copied nor moved.
struct Billboards
{
    Billboards() : data(kMemTempAlloc)
    {
        const Vector2f corners[kCorners] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}};
        // Two triangles sharing the diagonal from corner 0 to corner 2.
        const uint16_t indices[kIndices] = {0, 1, 2, 0, 2, 3};
        data.vertices.assign(corners, corners + kCorners);
        data.indices.assign(indices, indices + kIndices);
        instances = CreateBillboardInstanceArray(kBillboardCount);
        for (uint32_t i = 0; i < kBillboardCount; ++i)
        {
            BillboardInstance& instance = instances->instances[i];
            instance.data = &data;
            // A grid 200 wide: instance 450 stands at x = 50, z = 2. Scales and rotation repeat
            // with different periods, so neighbours differ; instance 7 gets width 1.25, height 1.5
            // and rotation 0.07.
            instance.position = Vector3f(float(i % 200), 0.0f, float(i / 200));
            instance.widthScale = 1.0f + float(i % 3) * 0.25f;
            instance.heightScale = 1.0f + float(i % 5) * 0.25f;
            instance.rotation = float(i % 628) * 0.01f;
        }
    }
    ~Billboards() { ReleaseBillboardInstanceArray(instances); }

    BillboardData data;
    BillboardInstanceArray* instances = nullptr;
};

// The jobs are laid out once, outside the timing, and each round calls the fill function on them
// directly, so no scheduling cost is measured.
void FillBillboardGeometryMorix(benchmark::State& state)
{
    Billboards billboards;
    std::vector<BillboardVertex> vertices(size_t(kBillboardCount) * kCorners);
    std::vector<uint16_t> indices(size_t(kBillboardCount) * kIndices);
    // Batches of 65535 / 4 instances split into jobs of about 512, as the batch call does.
    struct Job
    {
        BillboardGeometryJob job;
        DynamicGeometryJobRecord record;
    };
    std::vector<Job> jobs;
    // 16,383 instances, whose last vertex number is 65,531. The 20,000 billboards thus make two
    // batches, of 16,383 and 3,617.
    const uint32_t perBatch = 65535u / kCorners;
    for (uint32_t batchFirst = 0; batchFirst < kBillboardCount; batchFirst += perBatch)
    {
        const uint32_t count = std::min(perBatch, kBillboardCount - batchFirst);
        // At least one job, since a batch smaller than a job would otherwise divide by zero on the
        // next line. With 512 per job the second batch gives 3,617 / 512 = 7 jobs of 516, and the
        // last one takes the remaining 521.
        const uint32_t jobCount = std::max(1u, count / BillboardBatcher::kInstancesPerJob);
        const uint32_t each = count / jobCount;
        for (uint32_t j = 0; j < jobCount; ++j)
        {
            const uint32_t begin = batchFirst + j * each;
            const uint32_t length = j + 1 == jobCount ? count - j * each : each;
            Job& entry = jobs.emplace_back();
            // The last value is the job's first vertex number within its batch, while the output
            // pointers below count from the start of the whole array. The second job of the second
            // batch begins at instance 16,899: its indices start from 4 * 516 = 2,064, but its
            // vertices are written from 67,596 on. The slices never overlap.
            entry.job = BillboardGeometryJob{&billboards.data, billboards.instances, begin, begin + length, kCorners * (begin - batchFirst)};
            entry.record.vertexData = vertices.data() + size_t(begin) * kCorners;
            entry.record.indexData = indices.data() + size_t(begin) * kIndices;
            entry.record.vertexCount = length * kCorners;
            entry.record.indexCount = length * kIndices;
        }
    }
    for (auto _ : state)
    {
        for (const Job& entry : jobs)
            FillBillboardGeometry(entry.job, entry.record);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertexBytes + kIndexBytes));
}

void FillBillboardGeometryPeer(benchmark::State& state)
{
    // Same byte counts as the jobs write, filled before the timing starts, so a round consists of
    // the two copies alone.
    std::vector<uint8_t> vertexSource(kVertexBytes, 0x5A);
    std::vector<uint8_t> indexSource(kIndexBytes, 0x3C);
    std::vector<uint8_t> vertices(kVertexBytes);
    std::vector<uint8_t> indices(kIndexBytes);
    for (auto _ : state)
    {
        std::memcpy(vertices.data(), vertexSource.data(), kVertexBytes);
        std::memcpy(indices.data(), indexSource.data(), kIndexBytes);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertexBytes + kIndexBytes));
}
} // namespace

// Everything runs on the calling thread, so the default CPU time covers all of the work.
BENCHMARK(FillBillboardGeometryMorix)->Name("BM_FillBillboardGeometry/Morix");
BENCHMARK(FillBillboardGeometryPeer)->Name("BM_FillBillboardGeometry/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
