// One culling group of 100,000 spheres with four distance bands, culled for its target
// camera: the engine's update (four spheres at a time, then the two change scans) on the
// calling thread beside a sphere-by-sphere loop of the same band and plane tests, and the
// update with 8 workers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Random.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/CullingGroupManager.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Measures how fast distance bands and frustum visibility are worked out for a large set of
// spheres. GetSphereScene builds the spheres and camera planes once. UpdateGroup sets up a culling
// group on them and drives it through the manager, while the peer loop computes the same kind of
// state byte by hand. Both finish with VisibleShare, whose result shows whether they agree.
constexpr int32_t kSphereCount = 100000;
constexpr morix::InstanceID kCamera = 1;
// Must ascend, because the peer's band search stops at the first distance that is large enough.
// Four distances make five bands, with band 4 for all that lies beyond 80.
const float kDistances[] = {10.0f, 25.0f, 50.0f, 80.0f};

struct SphereScene
{
    std::vector<morix::Sphere> spheres;
    morix::NodeCullParameters parameters;
    morix::Vector3f reference = morix::Vector3f(0.0f, 0.0f, 0.0f);
};

// A camera at the origin looking down -z (60 degrees, near 0.3, far 100) and spheres through
// a region about twice the frustum's size.
const SphereScene& GetSphereScene()
{
    // Built on first use and never deleted, so the reference stays valid for every later
    // benchmark.
    static SphereScene* scene = [] {
        SphereScene* s = new SphereScene;
        morix::Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        morix::Plane planes[6];
        // The projection alone is enough: the camera sits unrotated at the origin, so world space
        // and camera space are the same.
        morix::ExtractFrustumPlanes(projection, planes);
        s->parameters.SetPlanes(planes, 6);
        morix::XorshiftRandom random(20261230u);
        s->spheres.reserve(kSphereCount);
        // The region also reaches behind the camera (z up to 10) and past the far plane (z down to
        // -110), so the near and far planes have spheres to reject too.
        for (int32_t i = 0; i < kSphereCount; ++i)
            s->spheres.emplace_back(morix::Vector3f(morix::RangedRandom(random, -60.0f, 60.0f), morix::RangedRandom(random, -60.0f, 60.0f),
                                                    morix::RangedRandom(random, -110.0f, 10.0f)),
                                    morix::RangedRandom(random, 0.1f, 2.0f));
        return s;
    }();
    return *scene;
}

// Expects at least kSphereCount bytes. The low bits carry the distance band, so the visible bit
// has to be masked out; a plain non-zero test would count hidden spheres in bands 1 to 4.
double VisibleShare(const uint8_t* states)
{
    int64_t visible = 0;
    for (int32_t i = 0; i < kSphereCount; ++i)
        visible += (states[i] & morix::kCullingGroupVisibleBit) != 0 ? 1 : 0;
    return static_cast<double>(visible) / kSphereCount;
}

void UpdateGroup(benchmark::State& state, int32_t workers)
{
    // The manager is created only if none exists and is left in place, so the next benchmark
    // reuses it.
    if (morix::GetCullingGroupManagerPtr() == nullptr)
        morix::CreateCullingGroupManager();
    morix::test::ScopedJobWorkers jobWorkers(workers);
    const SphereScene& scene = GetSphereScene();
    // A writable copy, as the shared scene is const. It is declared before the group and so
    // destroyed after it, which keeps the pointer passed to SetBoundingSpheres valid for the
    // group's whole life.
    std::vector<morix::Sphere> spheres = scene.spheres;
    morix::CullingGroup group;
    group.SetTargetCamera(kCamera);
    group.SetBoundingSpheres(nullptr, spheres.data(), kSphereCount);
    group.SetBoundingDistances(kDistances, 4);
    group.SetDistanceReferencePoint(scene.reference);
    morix::CullResults results;
    for (auto _ : state)
    {
        // The group is not passed in: the camera ID given here must equal the one set as its
        // target. Nothing moves between iterations, so after the first update the states repeat
        // and mainly the unchanged case is timed.
        morix::GetCullingGroupManagerPtr()->UpdateForCamera(scene.parameters, kCamera, results.sceneCullOutput, results);
        benchmark::ClobberMemory();
    }
    state.counters["visible"] = VisibleShare(group.GetStates());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSphereCount);
}

void CullingGroupOneThreadMorix(benchmark::State& state) { UpdateGroup(state, 0); }
void CullingGroupEightWorkers(benchmark::State& state) { UpdateGroup(state, 8); }

// The same band and plane tests, one sphere and one plane at a time, into state bytes.
void CullingGroupOneThreadPeer(benchmark::State& state)
{
    const SphereScene& scene = GetSphereScene();
    const morix::NodeCullParameters& p = scene.parameters;
    std::vector<uint8_t> states(kSphereCount);
    float squared[4];
    for (int k = 0; k < 4; ++k)
        squared[k] = kDistances[k] * kDistances[k];
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kSphereCount; ++i)
        {
            const morix::Sphere& s = scene.spheres[static_cast<size_t>(i)];
            const morix::Vector3f d = s.center - scene.reference;
            // Comparing squares avoids a square root. At distance 26 with radius 2, t is 676 - 4 =
            // 672, which is above 100 and 625 but not 2500, so the sphere lands in band 2. A t
            // equal to a limit stays in the nearer band.
            const float t = morix::Dot(d, d) - s.radius * s.radius;
            int32_t band = 0;
            while (band < 4 && squared[band] < t)
                ++band;
            // Past the last distance a sphere counts as hidden whatever the planes say, and the
            // plane loop is skipped.
            bool visible = band < 4;
            // The centre may lie up to one radius behind a plane, so a sphere that just touches
            // the frustum is visible.
            for (int32_t k = 0; k < p.cullingPlaneCount && visible; ++k)
                visible = morix::Dot(p.cullingPlanes[k].normal, s.center) + p.cullingPlanes[k].distance >= -s.radius;
            // Band and visibility share one byte, so the visible bit must lie above the three bits
            // that band 4 needs.
            states[static_cast<size_t>(i)] = static_cast<uint8_t>(band | (visible ? morix::kCullingGroupVisibleBit : 0));
        }
        benchmark::DoNotOptimize(states.data());
        benchmark::ClobberMemory();
    }
    state.counters["visible"] = VisibleShare(states.data());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSphereCount);
}
} // namespace

BENCHMARK(CullingGroupOneThreadMorix)->Name("BM_CullingGroup100k/Morix");
BENCHMARK(CullingGroupOneThreadPeer)->Name("BM_CullingGroup100k/Peer");
BENCHMARK(CullingGroupEightWorkers)->Name("BM_CullingGroup100kEightWorkers")->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL
