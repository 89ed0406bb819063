// The skin pose job and dense clip sampling against their plainest peers.
//
// - SkinPose: the skin pose job's matrices for 100 bones of a 100-node pose (random affine
//   matrices, a random bone-to-node table) with the mesh's bind poses, against a GLM mat4 loop
//   over the same matrices: the root's affine inverse once, then inverse root times pose matrix
//   times bind pose per bone.
// - DenseSampling: 100 float curves of 31 keys sampled into a 600-row table, against a loop of
//   AnimationCurve::EvaluateClamp calls (one cache a curve) writing the same table.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"
#include "Modules/Animation/Animator/AnimatorSkinningPose.h"
#include "Modules/Animation/Animator/SkinPoseJob.h"
#include "Modules/Animation/Clips/DenseClipSampling.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Each pair runs the engine's code and a plain loop over one data set, built on first use from a
// fixed seed and then kept in a function's static. The skin pair reads the same matrices in two
// forms, engine and GLM, and writes separate outputs. The sampling pair reads the same curves; the
// engine fills the dense clip's own array and the peer fills a plain table. Sizes are shared
// constants, so both sides of a pair do equal amounts of work.
constexpr int kBones = 100;
constexpr int kCurves = 100;
// Must equal the frame count the dense clip ends up with; the engine's sampling benchmark checks
// this before timing.
constexpr int kRows = 600;

// The vectors run in parallel: entry i of boneToNode, glmBind and the mesh's bind poses belongs to
// bone i, while pose and glmPose are indexed by node.
struct PoseData
{
    std::vector<Matrix4x4f> pose;
    std::vector<uint16_t> boneToNode;
    std::vector<glm::mat4> glmPose;
    std::vector<glm::mat4> glmBind;
    MeshSharedData* mesh = nullptr;
    Quaternionf root;
};

PoseData& GetPoseData()
{
    static PoseData* data = [] {
        auto* d = new PoseData();
        std::mt19937 random(113);
        std::uniform_real_distribution<float> any(-2.0f, 2.0f);
        std::uniform_int_distribution<int> node(0, kBones - 1);
        // All 16 values are drawn at random, then the last row is set to 0, 0, 0, 1. The peer's
        // affineInverse and the term affine both depend on that row.
        auto affine = [&] {
            Matrix4x4f m;
            for (float& value : m.m_Data)
                value = any(random);
            m.SetRow(3, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
            return m;
        };
        d->mesh = CreateMeshSharedData(kMemGeometry);
        for (int i = 0; i < kBones; ++i)
        {
            d->pose.push_back(affine());
            // Drawn from 0 to 99 with repeats, so several bones may share a node and some nodes
            // may go unused.
            d->boneToNode.push_back(uint16_t(node(random)));
            d->mesh->bindPoses.push_back(affine());
            // make_mat4 reads 16 floats column by column, so the copy is the same matrix only
            // while m_Data is stored by columns.
            d->glmPose.push_back(glm::make_mat4(d->pose.back().m_Data));
            d->glmBind.push_back(glm::make_mat4(d->mesh->bindPoses.back().m_Data));
        }
        // Unit length, as 0.36 + 0.64 = 1, so it converts to a pure rotation with no scaling.
        d->root = Quaternionf(0.0f, 0.6f, 0.0f, 0.8f);
        return d;
    }();
    return *data;
}

void BM_AnimationSkinPoseMorix(benchmark::State& state)
{
    PoseData& d = GetPoseData();
    AnimatorSkeletonPose pose;
    pose.nodeCount = kBones;
    pose.matrices = d.pose.data();
    alignas(16) static Matrix4x4f out[kBones];
    AnimatorPoseJobData job;
    job.skeletonIndices = d.boneToNode.data();
    // The peer hard-codes the same node 7 for its root translation; change both together.
    job.rootIndex = 7;
    job.boneCount = kBones;
    job.sharedMeshData = d.mesh;
    job.output = out;
    for (auto _ : state)
    {
        WriteAnimatorSkinMatrices(job, pose, d.root);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void BM_AnimationSkinPosePeer(benchmark::State& state)
{
    PoseData& d = GetPoseData();
    static std::vector<glm::mat4> out(kBones);
    // GLM's constructor takes w first.
    const glm::quat q(d.root.w, d.root.x, d.root.y, d.root.z);
    for (auto _ : state)
    {
        // Index 7 picks the node, index 3 its translation column. The rotation comes from d.root
        // and not from this matrix, whose random upper part is no rotation.
        const glm::vec3 t(d.glmPose[7][3]);
        // Worked out inside the timed loop, once a pass and not once a bone.
        const glm::mat4 inverseRoot = glm::affineInverse(glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(q));
        for (int i = 0; i < kBones; ++i)
            out[size_t(i)] = inverseRoot * d.glmPose[d.boneToNode[size_t(i)]] * d.glmBind[size_t(i)];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

struct DenseData
{
    std::vector<AnimationCurve> curves;
    HeapBlobAllocator allocator{kMemAnimation};
    DenseClip dense;
    std::vector<float> table;
};

DenseData& GetDenseData()
{
    static DenseData* data = [] {
        auto* d = new DenseData();
        std::mt19937 random(118);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        d->curves.resize(kCurves);
        for (AnimationCurve& curve : d->curves)
            for (int k = 0; k <= 30; ++k)
            {
                // Keys lie 20/30 s apart, from 0 to 20 s. At 30 rows a second each segment covers
                // 20 rows, and the last row, 599/30 = 19.97 s, still falls before the last key.
                Keyframe key(float(k) * (20.0f / 30.0f), unit(random));
                // One draw serves both slopes, so the curve has no kink at a key.
                key.inSlope = key.outSlope = unit(random);
                curve.AddKey(key);
            }
        // 20 s at 30 frames a second less a little: 600 rows.
        CreateDenseClip(d->dense, kCurves, d->allocator, 0.0f, 19.95f, 30.0f);
        d->table.resize(size_t(kRows) * kCurves);
        return d;
    }();
    return *data;
}

void BM_AnimationDenseSamplingMorix(benchmark::State& state)
{
    DenseData& d = GetDenseData();
    // With another row count the two sides would do unequal work and their times could not be
    // compared.
    if (d.dense.m_FrameCount != kRows)
    {
        state.SkipWithError("the table does not have 600 rows");
        return;
    }
    for (auto _ : state)
    {
        for (int c = 0; c < kCurves; ++c)
            SampleFloatCurve(d.dense, uint32_t(c), d.curves[size_t(c)]);
        benchmark::DoNotOptimize(d.dense.m_SampleArray.data());
        benchmark::ClobberMemory();
    }
}

void BM_AnimationDenseSamplingPeer(benchmark::State& state)
{
    DenseData& d = GetDenseData();
    for (auto _ : state)
    {
        for (int c = 0; c < kCurves; ++c)
        {
            // A new cache for each curve, since segments of one curve mean nothing for another. It
            // is kept over the 600 rising times.
            AnimationCurve::Cache cache;
            AnimationCurve& curve = d.curves[size_t(c)];
            // Rows are the outer dimension of the table: row 2 of curve 5 lands at 2 * 100 + 5 =
            // 205.
            for (int f = 0; f < kRows; ++f)
                d.table[size_t(f) * kCurves + size_t(c)] = curve.EvaluateClamp(float(f) / 30.0f, &cache);
        }
        benchmark::DoNotOptimize(d.table.data());
        benchmark::ClobberMemory();
    }
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// Registered outside the namespaces, hence the qualified names. The two sides of a pair share the
// name before the slash.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationSkinPoseMorix)->Name("BM_AnimationSkinPose/Morix");
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationSkinPosePeer)->Name("BM_AnimationSkinPose/Peer");
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationDenseSamplingMorix)->Name("BM_AnimationDenseSampling/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationDenseSamplingPeer)->Name("BM_AnimationDenseSampling/Peer")->Unit(benchmark::kMicrosecond);
