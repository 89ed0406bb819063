// Human poses on the synthetic T-pose humanoid (25 body bones, 30 finger bones): retargeting a
// muscle pose onto the skeleton against three global-pose passes of the same skeleton (the
// retarget's own work is one muscle application, one global pose and one centre of mass), and
// accumulating eight poses with their weights against Eigen array sums of the same 250 floats.

#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <random>
#include <vector>

#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/HumanRetarget.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kPoses = 8;
// Root and goals (t, q: 5 x 8), 40 finger values, 55 muscles, 21 translations (x, y, z): the
// floats an accumulation touches, rounded up to the peer's 250.
constexpr int kPeerFloats = 250;

struct HumanInputs
{
    // Kept for the whole process: on the heap, not the main thread's temporary stack.
    test::SyntheticHumanoid body{test::SyntheticHumanoidOptions::Labelled(kMemAnimation)};
    HumanPose pose;
    HumanPose poses[kPoses];
    float weights[kPoses];
    std::vector<Eigen::ArrayXf> arrays;
};

float4 RandomRotation(std::mt19937& random)
{
    std::normal_distribution<float> normal;
    return QuatNormalize(float4(normal(random), normal(random), normal(random), normal(random)));
}

void Randomise(HumanPose& pose, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    HumanPoseReset(pose);
    for (float& v : pose.m_DoFArray)
        v = value(random);
    for (float& v : pose.m_LeftHandPose.m_DoFArray)
        v = value(random);
    for (float& v : pose.m_RightHandPose.m_DoFArray)
        v = value(random);
    for (float3& t : pose.m_TDoFArray)
        t = float3(0.01f * value(random), 0.01f * value(random), 0.01f * value(random));
    pose.m_RootX.t = float3(value(random), 1.0f, value(random));
    pose.m_RootX.q = RandomRotation(random);
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X.t = float3(value(random), value(random), value(random));
        goal.m_X.q = RandomRotation(random);
    }
}

HumanInputs& GetHumanInputs()
{
    static HumanInputs* inputs = [] {
        HumanInputs* in = new HumanInputs();
        in->body.Setup();
        std::mt19937 random(241);
        Randomise(in->pose, random);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), weight(0.05f, 0.2f);
        for (int i = 0; i < kPoses; ++i)
        {
            Randomise(in->poses[i], random);
            in->weights[i] = weight(random);
            Eigen::ArrayXf array(kPeerFloats);
            for (int k = 0; k < kPeerFloats; ++k)
                array[k] = unit(random);
            in->arrays.push_back(array);
        }
        return in;
    }();
    return *inputs;
}

void RunRetarget(benchmark::State& state, bool translations)
{
    HumanInputs& in = GetHumanInputs();
    in.body.human->m_HasTDoF = translations;
    SkeletonPose* local = in.body.NewPose();
    SkeletonPose* global = in.body.NewPose();
    HumanPose work;
    xform placement = XformIdentity();
    placement.t = float3(1.0f, 0.0f, -2.0f);
    for (auto _ : state)
    {
        HumanPoseToSkeletonPose(*in.body.human, in.pose, nullptr, placement, work, *local, *global);
        benchmark::DoNotOptimize(local->m_X.Get());
        benchmark::ClobberMemory();
    }
}

void BM_HumanPoseToSkeletonPoseMorix(benchmark::State& state) { RunRetarget(state, true); }
// Humanoids without translation freedom, the usual case, skip the translation pass.
void BM_HumanPoseToSkeletonPoseRotationsMorix(benchmark::State& state) { RunRetarget(state, false); }

void BM_HumanPoseToSkeletonPosePeer(benchmark::State& state)
{
    HumanInputs& in = GetHumanInputs();
    SkeletonPose* global = in.body.NewPose();
    for (auto _ : state)
    {
        for (int pass = 0; pass < 3; ++pass)
        {
            SkeletonPoseComputeGlobal(*in.body.skeleton, *in.body.defaultPose, *global);
            benchmark::DoNotOptimize(global->m_X.Get());
            benchmark::ClobberMemory();
        }
    }
}

void BM_HumanPoseAccumulateMorix(benchmark::State& state)
{
    HumanInputs& in = GetHumanInputs();
    HumanPose acc;
    for (auto _ : state)
    {
        HumanPoseZero(acc);
        float sum = 0.0f;
        for (int i = 0; i < kPoses; ++i)
        {
            HumanPoseAccumulate(acc, in.poses[i], in.weights[i]);
            sum += in.weights[i];
        }
        HumanPoseAccumulateEnd(acc, &sum);
        benchmark::DoNotOptimize(&acc);
        benchmark::ClobberMemory();
    }
}

void BM_HumanPoseAccumulatePeer(benchmark::State& state)
{
    HumanInputs& in = GetHumanInputs();
    Eigen::ArrayXf acc(kPeerFloats);
    for (auto _ : state)
    {
        acc.setZero();
        for (int i = 0; i < kPoses; ++i)
            acc += in.weights[i] * in.arrays[i];
        benchmark::DoNotOptimize(acc.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_HumanPoseToSkeletonPoseMorix)->Name("BM_HumanPoseToSkeletonPose/Morix");
BENCHMARK(BM_HumanPoseToSkeletonPosePeer)->Name("BM_HumanPoseToSkeletonPose/Peer");
BENCHMARK(BM_HumanPoseToSkeletonPoseRotationsMorix)->Name("BM_HumanPoseToSkeletonPoseRotations/Morix");
BENCHMARK(BM_HumanPoseToSkeletonPosePeer)->Name("BM_HumanPoseToSkeletonPoseRotations/Peer");
BENCHMARK(BM_HumanPoseAccumulateMorix)->Name("BM_HumanPoseAccumulate/Morix");
BENCHMARK(BM_HumanPoseAccumulatePeer)->Name("BM_HumanPoseAccumulate/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
