// Terrain heightmap.
//
// - HeightmapRecomputeRegion: the errors and bounds of every patch of a 513 x 513 heightmap
//   (RecomputeRegion over the whole grid), against a plain loop that, at every sample of every
//   patch, fetches the four corners of its coarse cell and interpolates them (the same error
//   and bounds, without the per-cell coefficients kept along the rows).
// - HeightmapInterpolatedHeight: GetInterpolatedHeight at 10^6 random points, against a plain
//   bilinear sample loop on the same array.
// Each row makes its heightmap for itself and frees it when it ends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Modules/Terrain/Heightmap.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times each heightmap operation twice over the same HillsScene data: once through the map's own
// method and once in a hand-written peer loop. The fixture does the set-up outside the timed
// loops, and its seed is fixed, so both sides of a pair work on identical samples and points. The
// peers take a raw pointer to the map's 16-bit samples before timing starts and write only to
// vectors of their own. The side is 32 * 16 + 1 samples, so patches of 16 cells tile the grid
// exactly and neighbours share their border samples.
constexpr int32_t kResolution = 513;
constexpr int kPoints = 1000000;

// Rolling hills with a little noise, as sculpted terrain is.
struct HillsScene
{
    // The peers index past the map's methods, straight into its sample array, so the scene has to
    // outlive their loops.
    Heightmap map{nullptr};
    std::vector<Vector2f> points;

    HillsScene()
    {
        map.SetResolution(kResolution);
        map.SetSize(Vector3f(1000.0f, 600.0f, 1000.0f));
        // One generator feeds first the height noise and then the sample points. Swapping the two
        // height loops, or drawing the points first, would change the data behind the timings.
        XorshiftRandom random(43200513u);
        // This input array has x running fastest (iz * 513 + ix), while the peers read the map's
        // stored samples with z running fastest (ix * 513 + iz).
        std::vector<float> values(size_t(kResolution) * size_t(kResolution));
        for (int32_t ix = 0; ix < kResolution; ++ix)
            for (int32_t iz = 0; iz < kResolution; ++iz)
                values[size_t(iz) * kResolution + size_t(ix)] =
                    0.5f + 0.3f * std::sin(float(ix) * 0.021f) * std::cos(float(iz) * 0.017f) + 0.02f * (random.GetFloat() - 0.5f);
        map.SetHeights(0, 0, kResolution, kResolution, values.data());
        points.resize(kPoints);
        for (Vector2f& p : points)
            p = Vector2f(random.GetFloat(), random.GetFloat());
    }
};

void HeightmapRecomputeRegionMorix(benchmark::State& state)
{
    HillsScene& scene = bench::RowFixture<HillsScene>();
    for (auto _ : state)
    {
        scene.map.RecomputeRegion(0, 0, kResolution, kResolution, false);
        benchmark::DoNotOptimize(scene.map.GetPrecomputedErrors().data());
    }
}

void HeightmapRecomputeRegionPeer(benchmark::State& state)
{
    HillsScene& scene = bench::RowFixture<HillsScene>();
    // Taken once, before the timed loop, so the map must not be given a new resolution while this
    // pointer is in use.
    const int16_t* h = scene.map.GetHeights().data();
    const int32_t side = kResolution, levels = scene.map.GetLevels();
    // Sized from the map's own results: one error and two bounds per patch. Five levels above the
    // finest give 1024 + 256 + 64 + 16 + 4 + 1 = 1365 patches, so 1365 errors and 2730 bounds.
    std::vector<float> errors(scene.map.GetPrecomputedErrors().size()), bounds(scene.map.GetMinMaxPatchHeights().size());
    for (auto _ : state)
    {
        // Runs on across the levels and is not reset between them: level 0 fills 0 to 1023, level
        // 1 starts at 1024, and inside a level px runs fastest.
        size_t index = 0;
        for (int32_t level = 0; level <= levels; ++level)
        {
            // At level 2 a coarse cell is 4 samples wide, a patch spans 64 and there are 8 patches
            // a side, so 8 * 64 = 512 covers the grid. The product n * span is the same at every
            // level.
            const int32_t d = 1 << level, span = 16 * d, n = 1 << (levels - level);
            for (int32_t pz = 0; pz < n; ++pz)
                for (int32_t px = 0; px < n; ++px, ++index)
                {
                    float largest = 0.0f;
                    // Both start at the opposite end of the range that the division by 32766 maps
                    // to 0..1, so the first samples replace them.
                    int32_t low = 32766, high = 0;
                    // Both ends are included: a level 0 patch reads 17 x 17 samples, and a border
                    // sample counts in the patches on either side of it.
                    for (int32_t ix = px * span; ix <= px * span + span; ++ix)
                        for (int32_t iz = pz * span; iz <= pz * span + span; ++iz)
                        {
                            const int32_t s = h[ix * side + iz];
                            low = std::min(low, s);
                            high = std::max(high, s);
                            // At level 0 the cell is one sample wide, so each sample is its own
                            // corner and the error is zero. The bounds above still have to be
                            // gathered before skipping.
                            if (level == 0)
                                continue;
                            // The coarse cell holding the sample, its four corners fetched afresh.
                            const int32_t cx = std::min((ix - px * span) / d, 15), cz = std::min((iz - pz * span) / d, 15);
                            // The clamp to 15 above puts the far edge in the last cell. At level
                            // 1, offset 32 gives 32 / 2 = 16, held to 15, so x0 is at offset 30
                            // and x0 + d at 32; without it the corner reads would run past the
                            // grid on the last patch.
                            const int32_t x0 = px * span + cx * d, z0 = pz * span + cz * d;
                            const float h00 = h[x0 * side + z0], h01 = h[x0 * side + z0 + d];
                            const float h10 = h[(x0 + d) * side + z0], h11 = h[(x0 + d) * side + z0 + d];
                            // Reaches exactly 1 on the clamped far edge, where the interpolation
                            // gives back the far corners.
                            const float fx = float(ix - x0) / float(d), fz = float(iz - z0) / float(d);
                            const float interpolated = (h00 * (1.0f - fx) + h10 * fx) * (1.0f - fz) + (h01 * (1.0f - fx) + h11 * fx) * fz;
                            largest = std::max(largest, std::fabs(interpolated - float(s)));
                        }
                    // Errors are gathered in raw sample units and scaled once per patch: a largest
                    // gap of 3276.6 is stored as 0.1.
                    errors[index] = largest / 32766.0f;
                    bounds[2 * index] = float(low) / 32766.0f;
                    bounds[2 * index + 1] = float(high) / 32766.0f;
                }
        }
        benchmark::DoNotOptimize(errors.data());
        benchmark::DoNotOptimize(bounds.data());
    }
}

void HeightmapInterpolatedHeightMorix(benchmark::State& state)
{
    HillsScene& scene = bench::RowFixture<HillsScene>();
    std::vector<float> heights(scene.points.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.points.size(); ++i)
            heights[i] = scene.map.GetInterpolatedHeight(scene.points[i].x, scene.points[i].y);
        benchmark::DoNotOptimize(heights.data());
    }
}

void HeightmapInterpolatedHeightPeer(benchmark::State& state)
{
    HillsScene& scene = bench::RowFixture<HillsScene>();
    const int16_t* h = scene.map.GetHeights().data();
    // Takes a raw sample straight to a height, so the loop interpolates raw values and multiplies
    // only once per point.
    const float factor = scene.map.GetScale().y / 32766.0f;
    std::vector<float> heights(scene.points.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.points.size(); ++i)
        {
            const float fx = scene.points[i].x * float(kResolution - 1), fz = scene.points[i].y * float(kResolution - 1);
            // The last usable cell starts at 511, which keeps the reads of the next row and next
            // sample inside the array. A coordinate of exactly 1 gives fx = 512, ix = 511 and tx =
            // 1, the far sample itself.
            const int32_t ix = std::min(int32_t(fx), kResolution - 2), iz = std::min(int32_t(fz), kResolution - 2);
            const float tx = fx - float(ix), tz = fz - float(iz);
            const int16_t* row0 = h + ix * kResolution + iz;
            // One row on is the next x, and the next element in a row is the next z. So tx blends
            // between the two rows and tz between neighbouring elements.
            const int16_t* row1 = row0 + kResolution;
            const float bottom = float(row0[0]) + (float(row1[0]) - float(row0[0])) * tx;
            const float top = float(row0[1]) + (float(row1[1]) - float(row0[1])) * tx;
            heights[i] = (bottom + (top - bottom) * tz) * factor;
        }
        benchmark::DoNotOptimize(heights.data());
    }
}

// Both rows of a pair share the name before the slash, so a benchmark filter on that part runs
// them together.
BENCHMARK(HeightmapRecomputeRegionMorix)->Name("HeightmapRecomputeRegion/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(HeightmapRecomputeRegionPeer)->Name("HeightmapRecomputeRegion/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(HeightmapInterpolatedHeightMorix)->Name("HeightmapInterpolatedHeight/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(HeightmapInterpolatedHeightPeer)->Name("HeightmapInterpolatedHeight/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
