// One humanoid's avatar evaluation on the synthetic humanoid (body placement with the feet
// pivot, root motion, retarget with steadied and spaced foot goals, the IK pass with hints and
// the avatar pose write) against the retarget, IK and twist calls alone on the same poses: the
// difference is the steps' own cost.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "Modules/Animation/Human/AvatarEvaluation.h"
#include "Modules/Animation/Human/HumanIK.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/HumanRetarget.h"
#include "Modules/Animation/Human/HumanTwist.h"
#include "Modules/Animation/Human/MotionOutput.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Compares the full chain of evaluation steps with the bare solver calls, both fed from one set of
// inputs that lives for the whole process. The constructor builds the rig, the evaluation blobs
// and one seeded human pose. Each iteration of either row starts again from that pose and works in
// the same workspace buffers, so the rows can run in any order, but not at the same time. The pose
// itself serves as the source and has to stay unchanged between iterations.
struct AvatarInputs
{
    // The order matters: Setup comes before the constant, which is made from the body's skeleton,
    // pose and human, and the constant before the workspace and output created from it.
    AvatarInputs() : values({2, 1, 1, 1, 1, 1}, nullptr, kMemAnimation)
    {
        body.Setup();
        constant = AvatarConstantCreate(body.skeleton, body.defaultPose, body.defaultPose, body.human, nullptr, -1, XformIdentity(),
                                        body.allocator);
        input = AvatarFrameInputCreate(body.allocator);
        memory = AvatarEvalMemoryCreate(body.allocator);
        workspace = AvatarHumanWorkspaceCreate(*constant, body.allocator);
        output = AvatarEvalOutputCreate(*constant, false, body.allocator);
        AvatarEvalOutputBindValues(*output, true, values.Constant(), body.allocator);
        // The fixed seed gives the same pose on every run of a build, so timings from separate
        // runs cover the same work.
        std::mt19937 random(243);
        std::uniform_real_distribution<float> value(-0.4f, 0.4f);
        HumanPoseReset(pose);
        for (float& v : pose.m_DoFArray)
            v = value(random);
        pose.m_RootX.t = float3(0.0f, 1.0f, 0.0f);
        pose.m_GoalArray[0].m_X.t = float3(-0.1f, 0.0f, 0.1f);
        pose.m_GoalArray[1].m_X.t = float3(0.1f, 0.0f, -0.1f);
        MotionOutput& motion = *output->m_Motion;
        MotionOutputReset(motion);
        // The same step as the frame input's below. A velocity of 1.2 per second comes to 0.04
        // over one such frame.
        motion.m_DeltaTime = 1.0f / 30.0f;
        motion.m_Velocity = float4(0.0f, 0.0f, 1.2f, 0.0f);
        motion.m_AngularVelocity = float4(0.0f, 0.3f, 0.0f, 0.0f);
        // Copied only after the goals above are placed; any earlier and the motion would hold the
        // reset goals instead.
        motion.m_LeftFootGoalX = pose.m_GoalArray[0].m_X;
        motion.m_RightFootGoalX = pose.m_GoalArray[1].m_X;
        motion.m_RootXZWeight = 1.0f;
        input->m_DeltaTime = 1.0f / 30.0f;
        input->m_StabilizeFeet = true;
        input->m_FeetIK = true;
        memory->m_FirstEval = 0;
    }

    // Kept for the whole process: on the heap, not the main thread's temporary stack.
    test::SyntheticHumanoid body{test::SyntheticHumanoidOptions::Labelled(kMemAnimation)};
    test::ValueSets values;
    HumanPose pose;
    // This and the pointers below refer to blobs from the body's allocator, so they live as long
    // as the body and are not freed singly.
    AvatarConstant* constant = nullptr;
    AvatarFrameInput* input = nullptr;
    AvatarEvalMemory* memory = nullptr;
    AvatarHumanWorkspace* workspace = nullptr;
    AvatarEvalOutput* output = nullptr;
};

// Built on the first call and never deleted. Both rows call it ahead of their loop, which keeps
// the set-up out of the timing.
AvatarInputs& GetAvatarInputs()
{
    static AvatarInputs* inputs = new AvatarInputs();
    return *inputs;
}

void BM_AvatarEvaluationSteps(benchmark::State& state)
{
    AvatarInputs& in = GetAvatarInputs();
    for (auto _ : state)
    {
        // The steps work on the output's poses and the memory's transform, so these are put back
        // first. Otherwise an iteration would start from the last one's result and the root's
        // travel could pile up. The resets are timed with the steps.
        HumanPoseCopy(*in.output->m_HumanPose, in.pose, false);
        HumanPoseCopy(*in.output->m_HumanPose2, in.pose, false);
        in.memory->m_AvatarX = XformIdentity();
        AvatarEvaluateBodyX(*in.constant, *in.input, *in.memory, *in.workspace, *in.output);
        AvatarApplyRootMotion(*in.constant, *in.input, *in.output, in.memory->m_AvatarX);
        AvatarEvaluateRetarget(*in.constant, *in.input, *in.output, *in.memory, *in.workspace, false);
        AvatarEvaluateIK(*in.constant, *in.input, *in.output, *in.memory, *in.workspace, true);
        AvatarWriteHumanPose(*in.constant, *in.output, in.memory->m_AvatarX, *in.workspace);
        benchmark::DoNotOptimize(in.output->m_AvatarPose->m_X.Get());
        benchmark::ClobberMemory();
    }
}

// The same retarget, IK (with the feet at full weight) and twists called alone.
void BM_AvatarEvaluationBareCalls(benchmark::State& state)
{
    AvatarInputs& in = GetAvatarInputs();
    const Human& human = *in.body.human;
    SkeletonPose& local = *in.workspace->m_LocalPose;
    SkeletonPose& global = *in.workspace->m_GlobalPose;
    SkeletonPose& work = *in.workspace->m_WorkPose;
    HumanPose placed;
    for (auto _ : state)
    {
        HumanPoseToSkeletonPose(human, in.pose, nullptr, XformIdentity(), placed, local, global);
        // Set inside the loop because the retarget call above fills placed anew each time. Full
        // weights on goals 0 and 1 make the solver do its work for both feet.
        placed.m_GoalArray[0].m_WeightT = placed.m_GoalArray[0].m_WeightR = 1.0f;
        placed.m_GoalArray[1].m_WeightT = placed.m_GoalArray[1].m_WeightR = 1.0f;
        SkeletonPoseComputeGlobal(*in.body.skeleton, local, global);
        HumanSolveIK(human, placed, local, global, work);
        SkeletonPoseCopy(local, global);
        HumanApplyTwists(human, global, work);
        benchmark::DoNotOptimize(global.m_X.Get());
        benchmark::ClobberMemory();
    }
}
} // namespace

// The shared prefix lets one benchmark filter select both rows.
BENCHMARK(BM_AvatarEvaluationSteps)->Name("BM_AvatarEvaluation/Steps");
BENCHMARK(BM_AvatarEvaluationBareCalls)->Name("BM_AvatarEvaluation/BareCalls");
} // namespace MORIX_BENCHMARK_LOCAL
