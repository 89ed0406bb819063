// Skeleton pose conversions over a 100-node body-sized hierarchy: the whole pose from local to
// global and back again, against the same two passes over Eigen affine transforms (uniform
// positive scales, where the two agree), inverting the parent's transform for each node.

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <random>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times a round trip of a skeleton pose, from local to global and back to local, once through the
// engine's pose functions and once through plain Eigen matrices. Both benchmarks read one lazily
// built PoseInputs, which holds the same random transforms in both forms and is not changed after
// it is built. Each benchmark allocates its result poses before its timed loop, so an iteration
// covers the two conversion passes and no allocation by the benchmark itself.
constexpr uint32_t kNodes = 100;

struct PoseInputs
{
    HeapBlobAllocator allocator{kMemAnimation};
    // The parent of each node by index, -1 for the root; a copy of what the skeleton's nodes hold,
    // for the Eigen loops.
    std::vector<int32_t> parents;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    std::vector<Eigen::Affine3f> eigenLocal;
};

// Builds the inputs on the first call and returns the same object afterwards. The object is never
// deleted, so the poses made from its allocator can be freed through it at any time.
PoseInputs& GetPoseInputs()
{
    static PoseInputs* inputs = [] {
        PoseInputs* in = new PoseInputs();
        std::mt19937 random(100);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        in->skeleton = in->allocator.Construct<Skeleton>(8);
        in->skeleton->m_Count = kNodes;
        SkeletonNode* nodes = static_cast<SkeletonNode*>(in->allocator.Allocate(sizeof(SkeletonNode) * kNodes, 4));
        uint32_t* ids = static_cast<uint32_t*>(in->allocator.Allocate(sizeof(uint32_t) * kNodes, 4));
        // A parent's index is below its child's, for example 6 for node 5 + 2 = 7 would be the
        // chain rule, but 7 is a multiple of seven and gets 3, while 8 gets 7. The single forward
        // passes of the peer depend on this order.
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            // Mostly chains, as limbs and spines are, with a branch now and then.
            const int32_t parent = i == 0 ? -1 : (i % 7 == 0 ? int32_t(i / 2) : int32_t(i) - 1);
            nodes[i] = SkeletonNode{parent, -1};
            ids[i] = i;
            in->parents.push_back(parent);
        }
        in->skeleton->m_Node.Set(nodes);
        in->skeleton->m_ID.Set(ids);
        in->local = SkeletonPoseAlloc(*in->skeleton, in->allocator);
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            Eigen::Quaternionf q(unit(random), unit(random), unit(random), unit(random));
            q.normalize();
            const Eigen::Vector3f t(unit(random), unit(random), unit(random));
            // Scales lie between 0.9 and 1.1 and are equal on the three axes. A uniform scale
            // commutes with rotation, so products and inverses of these transforms remain
            // translation, rotation and uniform scale, which an xform can hold.
            const float s = 1.0f + 0.1f * unit(random);
            xform& x = in->local->m_X[i];
            x.t = float3(t.x(), t.y(), t.z(), 0.0f);
            x.q = float4(q.x(), q.y(), q.z(), q.w());
            x.s = float3(s, s, s, 1.0f);
            in->eigenLocal.push_back(Eigen::Translation3f(t) * q * Eigen::Scaling(s));
        }
        return in;
    }();
    return *inputs;
}

void BM_SkeletonPoseGlobalLocalMorix(benchmark::State& state)
{
    PoseInputs& in = GetPoseInputs();
    SkeletonPose* global = SkeletonPoseAlloc(*in.skeleton, in.allocator);
    SkeletonPose* back = SkeletonPoseAlloc(*in.skeleton, in.allocator);
    for (auto _ : state)
    {
        SkeletonPoseComputeGlobal(*in.skeleton, *in.local, *global);
        SkeletonPoseComputeLocal(*in.skeleton, *global, *back);
        benchmark::DoNotOptimize(back->m_X.Get());
        benchmark::ClobberMemory();
    }
    // The allocator belongs to the shared inputs and outlives this run, so both poses are handed
    // back here; otherwise each run would leave two more behind.
    SkeletonPoseFree(back, in.allocator);
    SkeletonPoseFree(global, in.allocator);
}
void BM_SkeletonPoseGlobalLocalPeer(benchmark::State& state)
{
    PoseInputs& in = GetPoseInputs();
    std::vector<Eigen::Affine3f> global(kNodes), back(kNodes);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            const int32_t parent = in.parents[i];
            // Reads the parent's global transform, which this same pass has already written
            // because parents come first.
            global[i] = parent < 0 ? in.eigenLocal[i] : global[parent] * in.eigenLocal[i];
        }
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            const int32_t parent = in.parents[i];
            // The Affine mode inverts the full linear part; the cheaper isometry mode would be
            // wrong with scales other than 1. The inverse is taken per child, so node 3 is
            // inverted for node 4 and again for node 7.
            back[i] = parent < 0 ? global[i] : global[parent].inverse(Eigen::Affine) * global[i];
        }
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_SkeletonPoseGlobalLocalMorix);
BENCHMARK(BM_SkeletonPoseGlobalLocalPeer);
} // namespace MORIX_BENCHMARK_LOCAL
