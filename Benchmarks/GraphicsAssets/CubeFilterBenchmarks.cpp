// Cube map filtering of a 64 x 64 four-channel cube. FilterCubeMipChain (levels 64, 32, 16, 8;
// cone-power table filter) on two job workers against the same chain on one. And one filtered
// level (64 into 32, a 20-degree cone) whose filter visits only the texels of its extents,
// against the same filter visiting every texel of the cube, both in the same row jobs on two
// workers. The test command's smoke run, whose figures are not read, filters a 16 x 16 cube into
// 8 x 8 there: visiting every texel of the 64 x 64 cube took 12 s of it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Runtime/GraphicsAssets/Textures/CubeFilter.h"
#include "Runtime/GraphicsFormats/Image/ImageOperations.h"

#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// One level of a cube map. It must hold nothing but the face array: RunMipChain casts a pointer to
// these into a pointer to arrays of faces, and another member would shift every level after the
// first.
struct BenchCube
{
    CubeFaceImage faces[kCubeFaceCount];
};

// Each level has half the edge of the one before, so 64 with four levels gives 64, 32, 16 and 8.
// The edge must be at least 2 to the power (levels - 1), or the shift reaches 0. The fixed seed
// gives every call with the same arguments the same texels.
std::vector<BenchCube> MakeChain(int levels, int32_t edge = 64)
{
    std::vector<BenchCube> chain(static_cast<size_t>(levels));
    std::mt19937 random(64);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int level = 0; level < levels; ++level)
        for (CubeFaceImage& face : chain[static_cast<size_t>(level)].faces)
        {
            face.Resize(edge >> level, edge >> level, 4);
            for (int32_t i = 0; i < face.GetWidth() * face.GetHeight() * 4; ++i)
                face.GetData()[i] = value(random);
        }
    return chain;
}

// Both sides of the comparison run this; the worker count is the only difference.
void RunMipChain(benchmark::State& state, int workers)
{
    test::ScopedJobWorkers scope(workers);
    // The destinations are sized and filled as well, so their memory exists before the timing
    // starts.
    std::vector<BenchCube> sources = MakeChain(4), destinations = MakeChain(4);
    CubeMipChainOptions options;
    options.filterKind = kCubeFilterCosinePowerTable;
    options.levelValues[1] = 15, options.levelValues[2] = 30, options.levelValues[3] = 45;
    options.solidAngleWeighting = 1;
    for (auto _ : state)
    {
        // The 4 must equal the length of both vectors, because the cast pointers carry no level
        // count.
        FilterCubeMipChain(reinterpret_cast<CubeFaceImage(*)[kCubeFaceCount]>(sources.data()),
                           reinterpret_cast<CubeFaceImage(*)[kCubeFaceCount]>(destinations.data()), 4, options, 2.0f);
        benchmark::ClobberMemory();
    }
}

void BM_CubeMipChainTwoWorkers(benchmark::State& state) { RunMipChain(state, 2); }
void BM_CubeMipChainOneWorker(benchmark::State& state) { RunMipChain(state, 1); }

// What the row jobs of one face share. They only read it, and each writes its own rows of the
// destination, so no lock is needed. source points at the first of all the faces, destination at a
// single one.
struct VisitAllJobs
{
    const CubeFaceImage* source;
    CubeFaceImage* destination;
    int32_t face;
    ImageRowJobSplit split;
    float threshold;
    const CubeFilterContext* context;
};

void VisitAllRows(void* userData, uint32_t index)
{
    const VisitAllJobs& jobs = *static_cast<const VisitAllJobs*>(userData);
    const int32_t job = static_cast<int32_t>(index);
    // Job 0 has a row count of its own and the others follow it evenly. With 12 first rows and 10
    // per job, job 0 takes rows 0 to 11, job 1 starts at 12 and job 2 at 22.
    const int32_t first = job == 0 ? 0 : jobs.split.firstJobRows + (job - 1) * jobs.split.rowsPerJob;
    const int32_t rows = job == 0 ? jobs.split.firstJobRows : jobs.split.rowsPerJob;
    // Each box is grown from empty to two opposite corners, both included: 0 to 63 on each axis
    // for an edge of 64. The width serves for both axes as the faces are square.
    CubeTexelBox everything[kCubeFaceCount];
    for (CubeTexelBox& box : everything)
    {
        box.SetEmpty();
        box.Encapsulate(0, 0, 0);
        box.Encapsulate(jobs.source[0].GetWidth() - 1, jobs.source[0].GetWidth() - 1, 0);
    }
    const int32_t size = jobs.destination->GetWidth();
    for (int32_t y = first; y < first + rows; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            // The direction is worked out from the destination's size, whereas the boxes above are
            // in source texels.
            const Vector3f d = CubeTexelToDirection(jobs.face, size, kCubeFixupNone, float(x), float(y));
            FilterCubeTexel(d, everything, *jobs.context, jobs.source, jobs.destination->TexelAt(x, y), kCubeFilterCone, jobs.threshold, 0,
                            true);
        }
}

// The filtered level's source edge: 64, or 16 in the smoke run.
int32_t FilteredEdge() { return bench::Size(64, 16); }

void BM_CubeFilterExtents(benchmark::State& state)
{
    test::ScopedJobWorkers scope(2);
    const int32_t edge = FilteredEdge();
    std::vector<BenchCube> chain = MakeChain(2, edge);
    CubeFilterContext context;
    // Prepared once, outside the timing, with the same filter, fix-up and angle as the call in the
    // loop.
    PrepareCubeFilter(context, kCubeFilterCone, edge, kCubeFixupNone, 20, 0);
    for (auto _ : state)
    {
        FilterCubeFaces(chain[0].faces, chain[1].faces, kCubeFilterCone, true, kCubeFixupNone, 20, 0, 1, 0, context, CubeFilterProgress());
        benchmark::ClobberMemory();
    }
}

void BM_CubeFilterVisitAll(benchmark::State& state)
{
    test::ScopedJobWorkers scope(2);
    const int32_t edge = FilteredEdge();
    std::vector<BenchCube> chain = MakeChain(2, edge);
    CubeFilterContext context;
    PrepareCubeFilter(context, kCubeFilterCone, edge, kCubeFixupNone, 20, 0);
    // The factor turns degrees into radians for std::cos. The threshold is a cosine, so a wider
    // cone gives a smaller number; a half angle of 10 degrees would give about 0.985.
    const float threshold = std::cos(CubeFilterHalfAngle(edge, 20) * 0.017453292f);
    for (auto _ : state)
    {
        for (int32_t face = 0; face < kCubeFaceCount; ++face)
        {
            // The split is over the destination's rows, half the source edge: 32 for 64. The
            // struct lives on this stack frame and the jobs hold its address, so SyncJobGroup must
            // return before the iteration ends.
            VisitAllJobs jobs{chain[0].faces, &chain[1].faces[face], face, GetImageRowJobSplit(edge / 2), threshold, &context};
            JobGroupHandle handle;
            handle.SubmitIterations(&VisitAllRows, &jobs, static_cast<uint32_t>(jobs.split.jobCount), nullptr, kJobFlagStartAtOnce);
            SyncJobGroup(handle);
        }
        benchmark::ClobberMemory();
    }
}
} // namespace

// The filtering runs on worker threads, which the main thread's CPU time would miss, so this
// benchmark and the three below are measured by wall clock.
BENCHMARK(BM_CubeMipChainTwoWorkers)->Name("CubeFilterMipChain_64x4_2WorkersVs1/Morix")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CubeMipChainOneWorker)->Name("CubeFilterMipChain_64x4_2WorkersVs1/Peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CubeFilterExtents)->Name("CubeFilterFaces_64To32_ExtentsVsEveryTexel/Morix")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CubeFilterVisitAll)->Name("CubeFilterFaces_64To32_ExtentsVsEveryTexel/Peer")->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL
