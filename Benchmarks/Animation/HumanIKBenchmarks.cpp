// Humanoid IK, twists and read-back on the synthetic T-pose humanoid. The IK pass (look-at with
// body, head and eyes, four position goals with hints, four rotation goals) runs against a plain
// Eigen law-of-cosines two-bone solver on the same four limbs; reading a skeleton pose into a
// human pose against writing one (HumanPoseToSkeletonPose, one muscle application and one global
// pose); the twist distribution against the eight muscle reads and writes of the same bones.

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Modules/Animation/Human/HumanIK.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/HumanPoseFromSkeleton.h"
#include "Modules/Animation/Human/HumanRetarget.h"
#include "Modules/Animation/Human/HumanTwist.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Inputs common to all benchmarks here. The timed loops read them and write to poses of their own,
// so no benchmark changes what the next one starts from.
struct IKInputs
{
    // Kept for the whole process: on the heap, not the main thread's temporary stack.
    test::SyntheticHumanoid body{test::SyntheticHumanoidOptions::Labelled(kMemAnimation)};
    HumanPose pose;
    // The same pose twice: local holds each node relative to its parent, global the composed
    // transforms.
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
};

IKInputs& GetIKInputs()
{
    static IKInputs* inputs = [] {
        IKInputs* in = new IKInputs();
        in->body.Setup();
        std::mt19937 random(242);
        std::uniform_real_distribution<float> value(-0.5f, 0.5f), unit(-1.0f, 1.0f);
        HumanPose& pose = in->pose;
        HumanPoseReset(pose);
        // Half the unit range either way bends the limbs at random without driving the muscles to
        // extremes.
        for (float& v : pose.m_DoFArray)
            v = value(random);
        in->local = in->body.NewPose();
        in->global = in->body.NewPose();
        HumanPose work;
        HumanPoseToSkeletonPose(*in->body.human, pose, nullptr, XformIdentity(), work, *in->local, *in->global);
        // Recomputes the global pose from the finished local one, so the two agree. The goals
        // below and both solvers start from it.
        SkeletonPoseComputeGlobal(*in->body.skeleton, *in->local, *in->global);
        // Look-at and goals are filled in after the skeleton pose was written, so local and global
        // show the muscle pose alone and the solver still has the whole way to go.
        pose.m_LookAtPosition = float3(0.5f, 1.8f, 2.0f);
        pose.m_LookAtWeight = float4(0.5f, 1.0f, 1.0f, 1.0f);
        for (int32_t k = 0; k < kHumanGoalCount; ++k)
        {
            HumanGoal& goal = pose.m_GoalArray[k];
            const float3& top = in->global->m_X[in->body.Node(HumanGoalChainBone(k, 0))].t;
            // The goal lies 0.3 to 0.5 below the limb's top bone and up to 0.3 aside on x and z.
            // It is therefore never closer than 0.3 to the top, which gives the aim a direction.
            goal.m_X.t = float3(top.x + 0.3f * unit(random), top.y - 0.3f - 0.2f * std::fabs(unit(random)), top.z + 0.3f * unit(random));
            std::normal_distribution<float> normal;
            // Four normal draws scaled to unit length give a rotation with no preferred direction.
            goal.m_X.q = QuatNormalize(float4(normal(random), normal(random), normal(random), normal(random)));
            goal.m_X.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
            // The hint lies one unit along z from the top bone and a little below it.
            goal.m_HintT = float3(top.x, top.y - 0.3f, top.z + 1.0f);
            // Full weights, so no part of the goal work is faded out.
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
        }
        return in;
    }();
    return *inputs;
}

void BM_HumanSolveIKMorix(benchmark::State& state)
{
    IKInputs& in = GetIKInputs();
    // Working poses are made once, outside the timed loop.
    SkeletonPose* local = in.body.NewPose();
    SkeletonPose* global = in.body.NewPose();
    SkeletonPose* scratch = in.body.NewPose();
    for (auto _ : state)
    {
        // The solver changes both poses in place. Without fresh copies each iteration would start
        // from the solved pose of the one before.
        SkeletonPoseCopy(*in.local, *local);
        SkeletonPoseCopy(*in.global, *global);
        HumanSolveIK(*in.body.human, in.pose, *local, *global, *scratch);
        benchmark::DoNotOptimize(local->m_X.Get());
        // Tells the compiler that memory may be read here, so the pose writes cannot be dropped.
        benchmark::ClobberMemory();
    }
}

// Law of cosines on Eigen types: bend the mid about the limb's plane normal to span the goal
// distance, aim the top at the goal, and take both back to local rotations.
struct EigenLimb
{
    // All in global space: the joint positions, and the rotations of the top's parent, the top and
    // the mid.
    Eigen::Vector3f top, mid, end;
    Eigen::Quaternionf parent, topQ, midQ;
};

void EigenTwoBone(EigenLimb& limb, const Eigen::Vector3f& goal, Eigen::Quaternionf& topLocal, Eigen::Quaternionf& midLocal)
{
    const Eigen::Vector3f a = limb.mid - limb.top, b = limb.end - limb.mid;
    const float la = a.norm(), lb = b.norm();
    // The plane comes from the present bend, so the limb must not be perfectly straight: parallel
    // bones have a zero cross product and give no axis.
    const Eigen::Vector3f n = a.cross(b).normalized();
    // The angle inside the mid joint as it is now. With both bones of length 1 and the end at
    // distance 1.414, the cosine is (2 - 2) / 2 = 0 and the angle 90 degrees.
    const float current = std::acos(std::clamp((la * la + lb * lb - (limb.end - limb.top).squaredNorm()) / (2.0f * la * lb), -1.0f, 1.0f));
    // The same angle for the goal distance. The clamp handles goals out of reach: too far gives a
    // straight limb, too near a fully folded one, and acos never yields NaN.
    const float wanted = std::acos(std::clamp((la * la + lb * lb - (goal - limb.top).squaredNorm()) / (2.0f * la * lb), -1.0f, 1.0f));
    // A positive turn about n closes the joint. From 90 degrees to the 60 that distance 1 needs,
    // the lower bone turns by 30.
    const Eigen::Quaternionf bend(Eigen::AngleAxisf(current - wanted, n));
    const Eigen::Quaternionf midQ = (bend * limb.midQ).normalized();
    // The end after bending has the right distance from the top but not yet the right direction,
    // so the aim is computed from it.
    const Eigen::Vector3f end = limb.mid + bend * b;
    const Eigen::Quaternionf aim = Eigen::Quaternionf::FromTwoVectors(end - limb.top, goal - limb.top);
    const Eigen::Quaternionf topQ = (aim * limb.topQ).normalized();
    // A conjugate inverts only unit quaternions, hence the normalising above. The parent keeps its
    // rotation.
    topLocal = limb.parent.conjugate() * topQ;
    // The aim carries the mid along with the top, so it is applied to the mid before the new top
    // rotation is taken out.
    midLocal = topQ.conjugate() * (aim * midQ);
}

void BM_HumanSolveIKPeer(benchmark::State& state)
{
    IKInputs& in = GetIKInputs();
    SkeletonPose* local = in.body.NewPose();
    SkeletonPose* global = in.body.NewPose();
    auto V = [](const float3& v) { return Eigen::Vector3f(v.x, v.y, v.z); };
    // Eigen's constructor takes w first, while float4 stores it last; the write-back below
    // reverses this.
    auto Q = [](const float4& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); };
    for (auto _ : state)
    {
        // The same copies of the two poses as the engine path makes.
        SkeletonPoseCopy(*in.local, *local);
        SkeletonPoseCopy(*in.global, *global);
        for (int32_t k = 0; k < kHumanGoalCount; ++k)
        {
            const int32_t top = in.body.Node(HumanGoalChainBone(k, 0)), mid = in.body.Node(HumanGoalChainBone(k, 1)),
                          end = in.body.Node(HumanGoalChainBone(k, 2));
            const int32_t parent = in.body.skeleton->m_Node[top].m_ParentId;
            // Read from the global pose, which this loop leaves unchanged, so each limb is solved
            // from the starting pose whatever the order.
            EigenLimb limb{V(global->m_X[top].t),    V(global->m_X[mid].t), V(global->m_X[end].t),
                           Q(global->m_X[parent].q), Q(global->m_X[top].q), Q(global->m_X[mid].q)};
            Eigen::Quaternionf topLocal, midLocal;
            // Only the goal position enters here; goal rotations, hints and the look-at belong to
            // the engine's pass alone.
            EigenTwoBone(limb, V(in.pose.m_GoalArray[k].m_X.t), topLocal, midLocal);
            local->m_X[top].q = float4(topLocal.x(), topLocal.y(), topLocal.z(), topLocal.w());
            local->m_X[mid].q = float4(midLocal.x(), midLocal.y(), midLocal.z(), midLocal.w());
        }
        benchmark::DoNotOptimize(local->m_X.Get());
        benchmark::ClobberMemory();
    }
}

void BM_HumanPoseFromSkeletonPoseMorix(benchmark::State& state)
{
    IKInputs& in = GetIKInputs();
    // Four separate working poses for the conversion, made ahead of the loop.
    SkeletonPose* poses[4] = {in.body.NewPose(), in.body.NewPose(), in.body.NewPose(), in.body.NewPose()};
    HumanPose out;
    HumanPoseReset(out);
    for (auto _ : state)
    {
        HumanPoseFromSkeletonPose(*in.body.human, *in.local, out, *poses[0], *poses[1], *poses[2], *poses[3], nullptr);
        benchmark::DoNotOptimize(&out);
        benchmark::ClobberMemory();
    }
}

void BM_HumanPoseFromSkeletonPosePeer(benchmark::State& state)
{
    IKInputs& in = GetIKInputs();
    SkeletonPose* local = in.body.NewPose();
    SkeletonPose* global = in.body.NewPose();
    HumanPose work;
    for (auto _ : state)
    {
        // Writes a pose in the opposite direction, from the muscles that produced the local pose
        // read by the other benchmark.
        HumanPoseToSkeletonPose(*in.body.human, in.pose, nullptr, XformIdentity(), work, *local, *global);
        benchmark::DoNotOptimize(local->m_X.Get());
        benchmark::ClobberMemory();
    }
}

// The lower and upper bone of each arm and leg, eight nodes in all.
constexpr int32_t kTwistBones[8] = {kLeftLowerArm, kLeftUpperArm, kRightLowerArm, kRightUpperArm,
                                    kLeftLowerLeg, kLeftUpperLeg, kRightLowerLeg, kRightUpperLeg};

void BM_HumanApplyTwistsMorix(benchmark::State& state)
{
    IKInputs& in = GetIKInputs();
    SkeletonPose* local = in.body.NewPose();
    SkeletonPose* scratch = in.body.NewPose();
    for (auto _ : state)
    {
        // The twists are applied in place, so each iteration needs the untwisted pose again.
        SkeletonPoseCopy(*in.local, *local);
        HumanApplyTwists(*in.body.human, *local, *scratch);
        benchmark::DoNotOptimize(local->m_X.Get());
        benchmark::ClobberMemory();
    }
}

void BM_HumanApplyTwistsPeer(benchmark::State& state)
{
    IKInputs& in = GetIKInputs();
    SkeletonPose* local = in.body.NewPose();
    for (auto _ : state)
    {
        SkeletonPoseCopy(*in.local, *local);
        for (int32_t bone : kTwistBones)
        {
            const int32_t node = in.body.Node(bone);
            float4 dof = SkeletonGetDoF(*in.body.skeleton, *local, node);
            // Halves the x component and leaves the others: 0.8 becomes 0.4. Without the copy
            // above, the value would shrink towards zero over the iterations.
            dof.x *= 0.5f;
            SkeletonSetDoF(*in.body.skeleton, *local, &dof, node);
        }
        benchmark::DoNotOptimize(local->m_X.Get());
        benchmark::ClobberMemory();
    }
}
} // namespace

// No unit is set, so these report in nanoseconds, the library's default.
BENCHMARK(BM_HumanSolveIKMorix)->Name("BM_HumanSolveIK/Morix");
BENCHMARK(BM_HumanSolveIKPeer)->Name("BM_HumanSolveIK/Peer");
BENCHMARK(BM_HumanPoseFromSkeletonPoseMorix)->Name("BM_HumanPoseFromSkeletonPose/Morix");
BENCHMARK(BM_HumanPoseFromSkeletonPosePeer)->Name("BM_HumanPoseFromSkeletonPose/Peer");
BENCHMARK(BM_HumanApplyTwistsMorix)->Name("BM_HumanApplyTwists/Morix");
BENCHMARK(BM_HumanApplyTwistsPeer)->Name("BM_HumanApplyTwists/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
