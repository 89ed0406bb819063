// Frustum culling of a seeded set of boxes: the four-planes-at-a-time test beside the
// plane-by-plane scalar test over the same six planes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Random.h"

namespace
{
constexpr int kBoxCount = 100000;

struct CullingScene
{
    morix::Plane planes[6];
    morix::PlanesSoA blocks[2];
    std::vector<morix::AABB> boxes;
};

// A camera at the origin looking down -z with a 60 degree field of view, near 0.3 and far
// 100, and boxes scattered through a region about twice the frustum's volume, so that about
// half are visible.
const CullingScene& GetScene()
{
    static CullingScene scene = [] {
        CullingScene s;
        const float c = std::cos(0.5235988f);
        const float sn = std::sin(0.5235988f);
        s.planes[0] = morix::Plane(c, 0, -sn, 0);
        s.planes[1] = morix::Plane(-c, 0, -sn, 0);
        s.planes[2] = morix::Plane(0, c, -sn, 0);
        s.planes[3] = morix::Plane(0, -c, -sn, 0);
        s.planes[4] = morix::Plane(0, 0, -1, -0.3f);
        s.planes[5] = morix::Plane(0, 0, 1, 100);
        morix::PlanesToSoA(s.planes, 6, s.blocks);

        morix::XorshiftRandom random(20261215u);
        s.boxes.reserve(kBoxCount);
        for (int i = 0; i < kBoxCount; ++i)
        {
            const morix::Vector3f center(morix::RangedRandom(random, -50.0f, 50.0f), morix::RangedRandom(random, -50.0f, 50.0f),
                                         morix::RangedRandom(random, -100.0f, 0.0f));
            const morix::Vector3f extent(morix::RangedRandom(random, 0.1f, 2.0f), morix::RangedRandom(random, 0.1f, 2.0f),
                                         morix::RangedRandom(random, 0.1f, 2.0f));
            s.boxes.push_back(morix::AABB(center, extent));
        }
        return s;
    }();
    return scene;
}

// Runs one box-against-frustum test over the whole scene, keeping the answers.
template<class Test>
void CullBoxes(benchmark::State& state, Test test)
{
    const CullingScene& scene = GetScene();
    std::vector<uint8_t> visible(kBoxCount);
    int64_t visibleCount = 0;
    for (auto _ : state)
    {
        visibleCount = 0;
        for (int i = 0; i < kBoxCount; ++i)
        {
            const bool inside = test(scene, i);
            visible[i] = inside;
            visibleCount += inside;
        }
        benchmark::DoNotOptimize(visible.data());
        benchmark::ClobberMemory();
    }
    state.counters["visible"] = static_cast<double>(visibleCount) / kBoxCount;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoxCount);
}

void CullBoxesMorix(benchmark::State& state)
{
    CullBoxes(state, [](const CullingScene& scene, int i) { return morix::IntersectAABBPlanesSoA(scene.boxes[i], scene.blocks, 6); });
}

void CullBoxesPeer(benchmark::State& state)
{
    CullBoxes(state, [](const CullingScene& scene, int i) { return morix::IntersectAABBPlanes(scene.boxes[i], scene.planes, 6); });
}
} // namespace

BENCHMARK(CullBoxesMorix)->Name("BM_FrustumCullBoxes/Morix");
BENCHMARK(CullBoxesPeer)->Name("BM_FrustumCullBoxes/Peer");
