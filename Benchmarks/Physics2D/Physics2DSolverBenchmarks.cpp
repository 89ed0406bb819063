// The 2D solver beside its peers. The small-block allocator beside glibc's malloc and free on the
// same sizes: 1M blocks of 16 to 640 bytes taken, then given back, with the allocator kept across
// iterations as a world keeps its own (its chunks are reused from the free lists after the first
// round). The shapes and collision beside Box2D 2.4.1 on the same inputs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "Modules/Physics2D/Solver/Collision/BroadPhase.h"
#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Collision/Distance.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// 1 << 20 is 1,048,576 blocks. Sizes average 328 bytes, so about 344 MB of requested memory is
// live once a round has taken them all.
constexpr size_t kBlockCount = 1 << 20;

// The list is built on the first call and kept for the life of the program. Both allocator
// benchmarks fetch it before their loops, so drawing the numbers isn't timed and both sides see
// the same sequence.
const std::vector<int32_t>& MixedSizes()
{
    static const std::vector<int32_t> sizes = [] {
        // The fixed seed gives the same sizes on each run, so timings can be compared between
        // runs.
        std::mt19937 random(294);
        std::uniform_int_distribution<int32_t> size(16, 640);
        std::vector<int32_t> values(kBlockCount);
        for (int32_t& value : values)
            value = size(random);
        return values;
    }();
    return sizes;
}

void BM_Physics2DBlockAllocatorMorix(benchmark::State& state)
{
    const std::vector<int32_t>& sizes = MixedSizes();
    std::vector<void*> blocks(sizes.size());
    morix::b2BlockAllocator allocator;
    for (auto _ : state)
    {
        // The whole set is taken before anything is given back, so the allocator has to hold all
        // the blocks at once instead of recycling one hot block.
        for (size_t i = 0; i < sizes.size(); ++i)
            blocks[i] = allocator.Allocate(sizes[i]);
        // The array escapes here, so the compiler has to treat the stored pointers as used.
        benchmark::DoNotOptimize(blocks.data());
        // Blocks go back in the order they were taken, not in reverse. Free is told the size
        // again, so blocks[i] must stay paired with sizes[i].
        for (size_t i = 0; i < sizes.size(); ++i)
            allocator.Free(blocks[i], sizes[i]);
    }
    // One item is a block's full round trip, an Allocate and its Free.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()));
}

void BM_Physics2DBlockAllocatorPeer(benchmark::State& state)
{
    const std::vector<int32_t>& sizes = MixedSizes();
    std::vector<void*> blocks(sizes.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
            blocks[i] = std::malloc(size_t(sizes[i]));
        // A compiler may remove a malloc whose result is only freed. Letting the array escape
        // between the two loops keeps both calls in place.
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i = 0; i < sizes.size(); ++i)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()));
}
} // namespace

BENCHMARK(BM_Physics2DBlockAllocatorMorix)->Name("BM_Physics2DBlockAllocator/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DBlockAllocatorPeer)->Name("BM_Physics2DBlockAllocator/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL

// Polygon hulls and ray casts beside Box2D 2.4.1's on the same inputs: 4096 point sets of 3 to 8
// points, and 4096 rays around each shape (about half of them hit).

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int32_t kSetCount = 4096;
constexpr int32_t kRayCount = 4096;

// Set i begins at points[8 * i] and uses the first counts[i] slots. Set 3 with 5 points fills
// slots 24 to 28, and 29 to 31 stay unused.
struct PointSets
{
    std::vector<morix::b2Vec2> points;
    std::vector<int32_t> counts;
};

const PointSets& RandomPointSets()
{
    static const PointSets sets = [] {
        std::mt19937 random(2944);
        std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
        std::uniform_int_distribution<int32_t> count(3, 8);
        PointSets values;
        // Eight slots are reserved for each set, the most the count distribution can draw, so a
        // set is found by multiplying and needs no table of offsets. Unused slots stay at zero.
        values.points.resize(8 * kSetCount, morix::b2Vec2(0.0f, 0.0f));
        for (int32_t i = 0; i < kSetCount; ++i)
        {
            values.counts.push_back(count(random));
            for (int32_t j = 0; j < values.counts.back(); ++j)
                values.points[8 * i + j].Set(coordinate(random), coordinate(random));
        }
        return values;
    }();
    return sets;
}

// Times hull building alone: the points are ready before the loop, and each set is handed to Set
// on a fresh polygon.
void BM_Physics2DPolygonSetMorix(benchmark::State& state)
{
    const PointSets& sets = RandomPointSets();
    for (auto _ : state)
    {
        float checksum = 0.0f;
        for (int32_t i = 0; i < kSetCount; ++i)
        {
            // The polygon is a new local for each set, so nothing carries over from the hull
            // before; its construction is part of the timed work.
            morix::b2PolygonShape polygon;
            polygon.Set(&sets.points[8 * i], sets.counts[i]);
            // Adding the centroid and the vertex count makes the result depend on each hull, so
            // none of the Set calls can be dropped as unused.
            checksum += polygon.m_centroid.x + float(polygon.m_count);
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSetCount);
}

void BM_Physics2DPolygonSetPeer(benchmark::State& state)
{
    const PointSets& sets = RandomPointSets();
    // The points are passed without a copy, which holds only while peer::Vec has the layout of
    // b2Vec2, two floats. The stride of 8 isn't passed along either, so SetPolygons has to assume
    // the same spacing.
    const auto* points = reinterpret_cast<const morix::peer::Vec*>(sets.points.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(morix::peer::SetPolygons(points, sets.counts.data(), kSetCount));
    state.SetItemsProcessed(int64_t(state.iterations()) * kSetCount);
}

// Both ends of a ray are drawn from a 4 × 4 square about the origin. The target shapes sit near
// its middle, so some rays cross them and others pass by or stop short.
const std::vector<morix::b2RayCastInput>& RandomRays()
{
    static const std::vector<morix::b2RayCastInput> rays = [] {
        std::mt19937 random(2945);
        std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
        std::vector<morix::b2RayCastInput> values(kRayCount);
        for (morix::b2RayCastInput& ray : values)
        {
            ray.p1.Set(coordinate(random), coordinate(random));
            ray.p2.Set(coordinate(random), coordinate(random));
            // A fraction of 1 lets the ray run the full way from p1 to p2 and no further.
            ray.maxFraction = 1.0f;
        }
        return values;
    }();
    return rays;
}

enum class RayShape
{
    Circle,
    Polygon,
    Edge
};

// The shape of a ray benchmark, with its peer record (the polygon's vertices as ours made them).
struct RayTarget
{
    // All three shapes are built whatever the kind. The switch then points shape at the chosen one
    // and copies its finished geometry into record, so both sides cast against the same numbers.
    explicit RayTarget(RayShape kind)
    {
        circle.m_p.Set(0.1f, -0.2f);
        circle.m_radius = 0.9f;
        // Half extents of 0.8 and 0.5 make a 1.6 × 1.0 box, centred at (0.1, 0) and turned by 0.4
        // radians.
        polygon.SetAsBox(0.8f, 0.5f, morix::b2Vec2(0.1f, 0.0f), 0.4f);
        edge.Set(morix::b2Vec2(-1.0f, 0.2f), morix::b2Vec2(0.8f, -0.6f));
        // The record starts from its defaults because the cases fill only what their kind needs:
        // the circle and the edge leave normals and centroid alone.
        record = morix::peer::Shape{};
        switch (kind)
        {
            case RayShape::Circle:
                shape = &circle;
                record.kind = morix::peer::ShapeKind::Circle;
                record.count = 1;
                record.points[0] = {circle.m_p.x, circle.m_p.y};
                record.radius = circle.m_radius;
                break;
            case RayShape::Polygon:
                shape = &polygon;
                record.kind = morix::peer::ShapeKind::Polygon;
                record.count = polygon.m_count;
                for (int32_t i = 0; i < polygon.m_count; ++i)
                {
                    record.points[i] = {polygon.m_vertices[i].x, polygon.m_vertices[i].y};
                    record.normals[i] = {polygon.m_normals[i].x, polygon.m_normals[i].y};
                }
                record.centroid = {polygon.m_centroid.x, polygon.m_centroid.y};
                record.radius = polygon.m_radius;
                break;
            case RayShape::Edge:
                shape = &edge;
                record.kind = morix::peer::ShapeKind::Edge;
                record.count = 2;
                record.points[0] = {edge.m_vertex1.x, edge.m_vertex1.y};
                record.points[1] = {edge.m_vertex2.x, edge.m_vertex2.y};
                record.radius = edge.m_radius;
                break;
        }
        // The pose has both an offset and a turn, so a cast has to do the full change of frame and
        // can't gain from an identity transform.
        xf.Set(morix::b2Vec2(0.05f, 0.1f), 0.2f);
    }

    morix::b2CircleShape circle;
    morix::b2PolygonShape polygon;
    morix::b2EdgeShape edge;
    // Points at a member of this same object. A copied RayTarget would still point into the one it
    // came from, so build each target in place, as the benchmarks do.
    const morix::b2Shape* shape = nullptr;
    morix::peer::Shape record;
    morix::b2Transform xf;
};

// The kind comes from the registration at the end of this section. Casting goes through the
// b2Shape pointer, so the virtual call is part of what is timed.
void BM_Physics2DRayCastMorix(benchmark::State& state, RayShape kind)
{
    const RayTarget target(kind);
    const std::vector<morix::b2RayCastInput>& rays = RandomRays();
    for (auto _ : state)
    {
        int32_t hits = 0;
        for (const morix::b2RayCastInput& ray : rays)
        {
            morix::b2RayCastOutput output;
            // The 0 is the child index; a circle, a polygon and a single edge each have just one
            // child. Only the hit flag is kept, and the sum keeps the casts in use.
            hits += target.shape->RayCast(&output, ray, target.xf, 0) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRayCount);
}

void BM_Physics2DRayCastPeer(benchmark::State& state, RayShape kind)
{
    const RayTarget target(kind);
    // The peer's shape is made from the record once, before the loop, so the conversion isn't
    // timed.
    const morix::peer::PreparedShape prepared(target.record);
    // Pose takes the position first, then the sine, then the cosine. Swapping the last two would
    // turn the peer's shape by a different angle.
    const morix::peer::Pose pose{{target.xf.p.x, target.xf.p.y}, target.xf.q.s, target.xf.q.c};
    // The cast needs peer::Ray to match b2RayCastInput field for field: p1, p2, then maxFraction.
    const auto* rays = reinterpret_cast<const morix::peer::Ray*>(RandomRays().data());
    for (auto _ : state)
        benchmark::DoNotOptimize(morix::peer::RayCasts(prepared, pose, rays, kRayCount));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRayCount);
}
} // namespace

BENCHMARK(BM_Physics2DPolygonSetMorix)->Name("BM_Physics2DPolygonSet/Morix");
BENCHMARK(BM_Physics2DPolygonSetPeer)->Name("BM_Physics2DPolygonSet/Peer");
// The capture binds the shape kind as the extra argument, and Name replaces the generated name so
// that the two sides of a shape differ only after the slash.
BENCHMARK_CAPTURE(BM_Physics2DRayCastMorix, circle, RayShape::Circle)->Name("BM_Physics2DRayCastCircle/Morix");
BENCHMARK_CAPTURE(BM_Physics2DRayCastPeer, circle, RayShape::Circle)->Name("BM_Physics2DRayCastCircle/Peer");
BENCHMARK_CAPTURE(BM_Physics2DRayCastMorix, polygon, RayShape::Polygon)->Name("BM_Physics2DRayCastPolygon/Morix");
BENCHMARK_CAPTURE(BM_Physics2DRayCastPeer, polygon, RayShape::Polygon)->Name("BM_Physics2DRayCastPolygon/Peer");
BENCHMARK_CAPTURE(BM_Physics2DRayCastMorix, edge, RayShape::Edge)->Name("BM_Physics2DRayCastEdge/Morix");
BENCHMARK_CAPTURE(BM_Physics2DRayCastPeer, edge, RayShape::Edge)->Name("BM_Physics2DRayCastEdge/Peer");
} // namespace MORIX_BENCHMARK_LOCAL

// Collision beside Box2D 2.4.1: b2CollidePolygons of 8-gon pairs, b2Distance warm-started from each
// pair's cache after a small motion, and the broad phase of 10,000 proxies moving by small random
// steps (MoveProxy of every proxy and UpdatePairs per frame, 30 frames an iteration).

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int32_t kPairCount = 4096;

// Copies the finished hull rather than the points it was made from, so the peer receives our
// vertex order, normals, centroid and radius.
morix::peer::Shape PolygonRecord(const morix::b2PolygonShape& polygon)
{
    morix::peer::Shape record{};
    record.kind = morix::peer::ShapeKind::Polygon;
    record.count = polygon.m_count;
    for (int32_t i = 0; i < polygon.m_count; ++i)
    {
        record.points[i] = {polygon.m_vertices[i].x, polygon.m_vertices[i].y};
        record.normals[i] = {polygon.m_normals[i].x, polygon.m_normals[i].y};
    }
    record.centroid = {polygon.m_centroid.x, polygon.m_centroid.y};
    record.radius = polygon.m_radius;
    return record;
}

// Two regular 8-gons and pairs of poses within reach of each other (most pairs touch).
struct PolygonPairs
{
    PolygonPairs()
    {
        morix::b2Vec2 points[8];
        // 0.785398 is a quarter of pi, so the eight points are 45 degrees apart on a circle of
        // radius 0.5. For i = 2 the angle is about 1.5708 and the point about (0, 0.5).
        for (int32_t i = 0; i < 8; ++i)
            points[i].Set(0.5f * std::cos(0.785398f * float(i)), 0.5f * std::sin(0.785398f * float(i)));
        a.Set(points, 8);
        // The same points are scaled in place for b once a has been set from them. The larger
        // 8-gon reaches 0.5 * 1.3 = 0.65 from its centre.
        for (int32_t i = 0; i < 8; ++i)
            points[i] *= 1.3f;
        b.Set(points, 8);
        std::mt19937 random(2958);
        // The corners of the two shapes reach 0.5 + 0.65 = 1.15 from their centres. Offsets of up
        // to 1.2 on each axis can put the centres about 1.7 apart, so some pairs are clearly
        // separated.
        std::uniform_real_distribution<float> offset(-1.2f, 1.2f);
        std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
        for (int32_t i = 0; i < kPairCount; ++i)
        {
            morix::b2Transform xfA, xfB;
            // A stays at the origin and only turns; the offset between the two shapes comes from B
            // alone.
            xfA.Set(morix::b2Vec2(0.0f, 0.0f), angle(random));
            xfB.Set(morix::b2Vec2(offset(random), offset(random)), angle(random));
            posesA.push_back(xfA);
            posesB.push_back(xfB);
        }
        // Every pose of B gets the same shift, about 0.011 long, and keeps its angle. That is
        // small beside the shapes, so a pair's closest features seldom change between the two
        // poses.
        movedB = posesB;
        for (morix::b2Transform& xf : movedB)
            xf.p += morix::b2Vec2(0.01f, -0.005f);
    }

    morix::b2PolygonShape a, b;
    std::vector<morix::b2Transform> posesA, posesB, movedB;
};

// One set of pairs, built on first use, serves the collision and the distance benchmarks of both
// sides.
const PolygonPairs& Pairs()
{
    static const PolygonPairs pairs;
    return pairs;
}

// The casts also need the fields in the same order: position, then sine, then cosine. A size check
// alone can't show that.
static_assert(sizeof(morix::b2Transform) == sizeof(morix::peer::Pose), "poses cross to the peer as they are");

void BM_Physics2DCollidePolygonsMorix(benchmark::State& state)
{
    const PolygonPairs& pairs = Pairs();
    for (auto _ : state)
    {
        int32_t points = 0;
        for (int32_t i = 0; i < kPairCount; ++i)
        {
            morix::b2Manifold manifold;
            morix::b2CollidePolygons(&manifold, &pairs.a, pairs.posesA[size_t(i)], &pairs.b, pairs.posesB[size_t(i)]);
            // The running sum of contact points makes each manifold count towards the result.
            points += manifold.pointCount;
        }
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairCount);
}

void BM_Physics2DCollidePolygonsPeer(benchmark::State& state)
{
    const PolygonPairs& pairs = Pairs();
    // Both shapes are converted before the loop, so only the collision calls and the walk over the
    // poses are timed.
    const morix::peer::PreparedShape a(PolygonRecord(pairs.a));
    const morix::peer::PreparedShape b(PolygonRecord(pairs.b));
    const auto* posesA = reinterpret_cast<const morix::peer::Pose*>(pairs.posesA.data());
    const auto* posesB = reinterpret_cast<const morix::peer::Pose*>(pairs.posesB.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(morix::peer::CollidePolygons(a, b, posesA, posesB, kPairCount));
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairCount);
}

// Each iteration alternates the two poses of B, so every query starts from the cache of the
// other pose, a small motion away.
void BM_Physics2DDistanceWarmMorix(benchmark::State& state)
{
    const PolygonPairs& pairs = Pairs();
    std::vector<morix::b2SimplexCache> caches(kPairCount);
    // A count of 0 marks a cache as empty. b2Distance reads the cache before it writes it, so this
    // has to be done before the first query.
    for (morix::b2SimplexCache& cache : caches)
        cache.count = 0;
    morix::b2DistanceInput input;
    // The proxies depend on the shapes and not on the poses, so they are set once, and the loop
    // changes only the two transforms.
    input.proxyA.Set(&pairs.a, 0);
    input.proxyB.Set(&pairs.b, 0);
    // The distance is measured between the rounded outlines, with the polygons' radii taken off.
    input.useRadii = true;
    bool moved = false;
    for (auto _ : state)
    {
        // The first iteration queries posesB with empty caches, the second movedB, the third
        // posesB again. Only that first pass starts cold.
        const std::vector<morix::b2Transform>& posesB = moved ? pairs.movedB : pairs.posesB;
        float checksum = 0.0f;
        for (int32_t i = 0; i < kPairCount; ++i)
        {
            input.transformA = pairs.posesA[size_t(i)];
            input.transformB = posesB[size_t(i)];
            morix::b2DistanceOutput output;
            // Cache i belongs to pair i and is both read and rewritten here. Sharing one cache
            // among pairs would start each query from another pair's features.
            morix::b2Distance(&output, &caches[size_t(i)], &input);
            checksum += output.distance;
        }
        benchmark::DoNotOptimize(checksum);
        moved = !moved;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairCount);
}

void BM_Physics2DDistanceWarmPeer(benchmark::State& state)
{
    const PolygonPairs& pairs = Pairs();
    const morix::peer::PreparedShape a(PolygonRecord(pairs.a));
    const morix::peer::PreparedShape b(PolygonRecord(pairs.b));
    // Value-initialised caches start out empty, matching the zeroed counts on our side.
    std::vector<morix::peer::SimplexCache> caches(kPairCount, morix::peer::SimplexCache{});
    const auto* posesA = reinterpret_cast<const morix::peer::Pose*>(pairs.posesA.data());
    bool moved = false;
    for (auto _ : state)
    {
        const auto* posesB = reinterpret_cast<const morix::peer::Pose*>((moved ? pairs.movedB : pairs.posesB).data());
        benchmark::DoNotOptimize(morix::peer::Distances(a, b, posesA, posesB, caches.data(), kPairCount));
        // Flipped after the query, in step with our side, so the same iteration uses the same
        // poses of B in both rows.
        moved = !moved;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairCount);
}

constexpr int32_t kProxyCount = 10000;
constexpr int32_t kFrameCount = 30;

// The boxes of every proxy at frame 0 and at each later frame, with the frame's displacement:
// unit-sized boxes scattered over 150 × 150, each drifting with its own velocity plus jitter.
struct Motion
{
    // The whole motion is worked out in advance, so the timed frames only read arrays and both
    // broad phases replay identical movement.
    Motion()
    {
        std::mt19937 random(2959);
        std::uniform_real_distribution<float> coordinate(0.0f, 150.0f);
        std::uniform_real_distribution<float> size(0.3f, 1.5f);
        std::uniform_real_distribution<float> velocity(-0.05f, 0.05f);
        std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
        std::vector<morix::b2Vec2> velocities;
        for (int32_t i = 0; i < kProxyCount; ++i)
        {
            morix::b2AABB box;
            box.lowerBound.Set(coordinate(random), coordinate(random));
            box.upperBound = box.lowerBound + morix::b2Vec2(size(random), size(random));
            start.push_back(box);
            velocities.emplace_back(velocity(random), velocity(random));
        }
        // start is left as it is, and the running boxes move in this copy. The first frame's
        // entries in boxes are therefore already one move past start.
        std::vector<morix::b2AABB> current = start;
        for (int32_t frame = 0; frame < kFrameCount; ++frame)
        {
            for (int32_t i = 0; i < kProxyCount; ++i)
            {
                // At most 0.05 of drift plus 0.01 of jitter gives a step of no more than about
                // 0.06 on each axis, far less than the smallest box side of 0.3.
                const morix::b2Vec2 d = velocities[size_t(i)] + morix::b2Vec2(jitter(random), jitter(random));
                // Both corners move by the same amount, so a box keeps its size.
                current[size_t(i)].lowerBound += d;
                current[size_t(i)].upperBound += d;
                boxes.push_back(current[size_t(i)]);
                displacements.push_back(d);
            }
        }
    }

    std::vector<morix::b2AABB> start;
    // Frames lie one after another with 10,000 entries each, in the same order as displacements.
    // Proxy 5 in frame 2 is at 2 * 10000 + 5 = 20005.
    std::vector<morix::b2AABB> boxes;
    std::vector<morix::b2Vec2> displacements;
};

const Motion& ProxyMotion()
{
    static const Motion motion;
    return motion;
}

// The callback UpdatePairs reports to. It ignores the two user data pointers, which are null here
// because the proxies are created with nullptr, and only counts.
struct PairCount
{
    void AddPair(void*, void*) { ++pairs; }
    int64_t pairs = 0;
};

void BM_Physics2DBroadPhaseMorix(benchmark::State& state)
{
    const Motion& motion = ProxyMotion();
    for (auto _ : state)
    {
        // Moving proxies changes the tree, so each iteration builds a new broad phase with the
        // clock stopped and starts from the same state.
        state.PauseTiming();
        auto broadPhase = std::make_unique<morix::b2BroadPhase>();
        std::vector<int32_t> ids;
        for (const morix::b2AABB& box : motion.start)
            ids.push_back(broadPhase->CreateProxy(box, nullptr));
        // A new proxy counts as moved, so the first UpdatePairs has to deal with all 10,000. It
        // runs here, into a count that isn't used, to keep that burst out of the first timed
        // frame.
        PairCount first;
        broadPhase->UpdatePairs(&first);
        state.ResumeTiming();

        PairCount count;
        for (int32_t frame = 0; frame < kFrameCount; ++frame)
        {
            // Start of this frame's slice of the motion arrays; frame 3 starts at 30000.
            const size_t base = size_t(frame) * kProxyCount;
            for (int32_t i = 0; i < kProxyCount; ++i)
                broadPhase->MoveProxy(ids[size_t(i)], motion.boxes[base + size_t(i)], motion.displacements[base + size_t(i)]);
            broadPhase->UpdatePairs(&count);
        }
        benchmark::DoNotOptimize(count.pairs);

        state.PauseTiming();
        // Freed while the clock is stopped. Left to the end of the scope, the tree would be torn
        // down after ResumeTiming and be counted.
        broadPhase.reset();
        state.ResumeTiming();
    }
    // An item is one frame, moves and pair update together, so the rate reads as frames per second
    // and not as proxies per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrameCount);
}

// The cast also relies on the lower corner coming first in both types.
static_assert(sizeof(morix::b2AABB) == sizeof(morix::peer::Box), "boxes cross to the peer as they are");

void BM_Physics2DBroadPhasePeer(benchmark::State& state)
{
    const Motion& motion = ProxyMotion();
    const auto* boxes = reinterpret_cast<const morix::peer::Box*>(motion.boxes.data());
    const auto* displacements = reinterpret_cast<const morix::peer::Vec*>(motion.displacements.data());
    for (auto _ : state)
    {
        state.PauseTiming();
        auto broadPhase = std::make_unique<morix::peer::BroadPhase>();
        std::vector<int32_t> ids;
        for (const morix::b2AABB& box : motion.start)
            ids.push_back(
                broadPhase->CreateProxy(morix::peer::Box{{box.lowerBound.x, box.lowerBound.y}, {box.upperBound.x, box.upperBound.y}}));
        // As on our side, the pairs of the starting layout are found before the clock runs, and
        // their number is dropped.
        broadPhase->UpdatePairs();
        state.ResumeTiming();

        int64_t pairs = 0;
        for (int32_t frame = 0; frame < kFrameCount; ++frame)
        {
            const size_t base = size_t(frame) * kProxyCount;
            // The frame's 10,000 moves go over in one call, and ids must be in the order of the
            // boxes for each move to reach its own proxy.
            broadPhase->MoveProxies(ids.data(), boxes + base, displacements + base, kProxyCount);
            pairs += broadPhase->UpdatePairs();
        }
        benchmark::DoNotOptimize(pairs);

        state.PauseTiming();
        broadPhase.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrameCount);
}
} // namespace

BENCHMARK(BM_Physics2DCollidePolygonsMorix)->Name("BM_Physics2DCollidePolygons/Morix");
BENCHMARK(BM_Physics2DCollidePolygonsPeer)->Name("BM_Physics2DCollidePolygons/Peer");
BENCHMARK(BM_Physics2DDistanceWarmMorix)->Name("BM_Physics2DDistanceWarm/Morix");
BENCHMARK(BM_Physics2DDistanceWarmPeer)->Name("BM_Physics2DDistanceWarm/Peer");
// An iteration covers 30 frames of 10,000 proxies, so these two rows are shown in milliseconds.
BENCHMARK(BM_Physics2DBroadPhaseMorix)->Name("BM_Physics2DBroadPhase/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DBroadPhasePeer)->Name("BM_Physics2DBroadPhase/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
