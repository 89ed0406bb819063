#include "Modules/Animation/Human/AvatarEvaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/HumanTwist.h"
#include "Modules/Animation/Human/MotionOutput.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kDegree = 0.017453292f;

float3 P3(float x, float y, float z) { return float3(x, y, z, 0.0f); }
float4 AxisAngle(float x, float y, float z, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return float4(x * s, y * s, z * s, std::cos(angle * 0.5f));
}
xform At(const float3& t, const float4& q = QuatIdentity())
{
    xform x = XformIdentity();
    x.t = t;
    x.q = q;
    return x;
}
// The angle between two rotations.
float AngleBetween(const float4& a, const float4& b)
{
    const float4 r = QuatMul(QuatConj(a), b);
    return 2.0f * std::atan2(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), std::fabs(r.w));
}
float Distance(const float3& a, const float3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
bool Finite(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w); }
bool Finite(const float4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w); }
bool Finite(const xform& x) { return Finite(x.t) && Finite(x.q) && Finite(x.s); }
::testing::AssertionResult Near(const xform& a, const xform& b, float tolerance)
{
    const float dt = Distance(a.t, b.t), dq = AngleBetween(a.q, b.q), ds = Distance(a.s, b.s);
    if (dt <= tolerance && dq <= tolerance && ds <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "t off by " << dt << ", q by " << dq << ", s by " << ds;
}

// The synthetic humanoid as its own avatar (the maps are the identity) with every record an
// animator binds, the motion record at rest.
struct Rig
{
    Rig() : values({2, 1, 1, 1, 1, 1})
    {
        body.Setup();
        constant = AvatarConstantCreate(body.skeleton, body.defaultPose, body.defaultPose, body.human, nullptr, -1, XformIdentity(),
                                        body.allocator);
        input = AvatarFrameInputCreate(body.allocator);
        memory = AvatarEvalMemoryCreate(body.allocator);
        workspace = AvatarHumanWorkspaceCreate(*constant, body.allocator);
        output = AvatarEvalOutputCreate(*constant, false, body.allocator);
        AvatarEvalOutputBindValues(*output, true, values.Constant(), body.allocator);
    }
    MotionOutput& Motion() { return *output->m_Motion; }
    HumanGoal& Goal(int k) { return output->m_HumanPose2->m_GoalArray[k]; }

    test::SyntheticHumanoid body;
    test::ValueSets values;
    AvatarConstant* constant = nullptr;
    AvatarFrameInput* input = nullptr;
    AvatarEvalMemory* memory = nullptr;
    AvatarHumanWorkspace* workspace = nullptr;
    AvatarEvalOutput* output = nullptr;
};

// Feet 0.4 apart; the left one moving by leftStep in the evaluation's 0.1 seconds.
void SetFeet(MotionOutput& motion, float leftStep, float rootXZ)
{
    MotionOutputReset(motion);
    motion.m_DeltaTime = 0.1f;
    motion.m_LeftFootGoalX = At(P3(-0.2f, 0.0f, 0.1f));
    motion.m_RightFootGoalX = At(P3(0.2f, 0.1f, -0.1f));
    motion.m_LeftFootDeltaX = At(P3(0.0f, 0.0f, leftStep));
    motion.m_RootXZWeight = rootXZ;
}

TEST(AvatarEvaluation, ThePivotLiesOnTheStillFootByTheRootXZWeight)
{
    struct Row
    {
        const char* name;
        float leftStep;
        float rootXZ;
        float weight;
    };
    const Row rows[] = {
        {"both still", 0.0f, 1.0f, 0.5f},
        {"left moving", 0.05f, 1.0f, 1.0f},
        {"left moving, root-XZ 0.5", 0.05f, 0.5f, 0.75f},
        {"left moving, root-XZ 0", 0.05f, 0.0f, 0.5f},
    };
    for (const Row& row : rows)
    {
        Rig rig;
        SetFeet(rig.Motion(), row.leftStep, row.rootXZ);
        AvatarEvaluateBodyX(*rig.constant, *rig.input, *rig.memory, *rig.workspace, *rig.output);
        EXPECT_FLOAT_EQ(rig.memory->m_PivotWeight, row.weight) << row.name;
        const float3& l = rig.Motion().m_LeftFootGoalX.t;
        const float3& r = rig.Motion().m_RightFootGoalX.t;
        const float3 expected = P3(l.x + row.weight * (r.x - l.x), l.y + row.weight * (r.y - l.y), l.z + row.weight * (r.z - l.z));
        EXPECT_LT(Distance(rig.memory->m_Pivot, expected), 1e-6f) << row.name;
    }
}

TEST(AvatarEvaluation, TheBodyMovesSoThatThePreviousPivotStays)
{
    struct Row
    {
        const char* name;
        bool first;
        float rootXZ;
        float pivotActive;
        float factor;
    };
    const Row rows[] = {
        {"corrected", false, 1.0f, 1.0f, 1.0f},
        {"half by the feet pivot factor", false, 1.0f, 0.5f, 0.5f},
        {"root-XZ 0", false, 0.0f, 1.0f, 0.0f},
        {"first evaluation", true, 1.0f, 1.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        Rig rig;
        rig.body.human->m_Scale = 2.0f;
        MotionOutput& motion = rig.Motion();
        SetFeet(motion, 0.05f, row.rootXZ);
        motion.m_Velocity = float4(1.0f, 0.5f, 2.0f, 0.0f);
        rig.input->m_FeetPivotActive = row.pivotActive;
        rig.memory->m_FirstEval = row.first ? 1 : 0;
        rig.memory->m_Pivot = P3(0.3f, 0.7f, -0.4f);
        rig.memory->m_PivotWeight = 0.25f;
        rig.memory->m_AvatarX = At(P3(1.0f, 0.0f, 0.0f));
        AvatarEvaluateBodyX(*rig.constant, *rig.input, *rig.memory, *rig.workspace, *rig.output);

        // Without rotation each previous foot is its goal moved by the root delta and back by
        // its own delta: left (-0.2, 0, 0.1) + (0.1, 0.05, 0.2) - (0, 0, 0.05), right
        // (0.2, 0.1, -0.1) + (0.1, 0.05, 0.2); the previous pivot is a quarter of the way.
        const float3 left = P3(-0.1f, 0.05f, 0.25f), right = P3(0.3f, 0.15f, 0.1f);
        const float3 pivot = P3(left.x + 0.25f * (right.x - left.x), 0.0f, left.z + 0.25f * (right.z - left.z));
        const float3 delta = P3(0.1f + row.factor * (0.3f - pivot.x), 0.05f, 0.2f + row.factor * (-0.4f - pivot.z));
        EXPECT_NEAR(motion.m_Velocity.x, delta.x / 0.1f, 1e-4f) << row.name;
        EXPECT_NEAR(motion.m_Velocity.y, delta.y / 0.1f, 1e-4f) << row.name;
        EXPECT_NEAR(motion.m_Velocity.z, delta.z / 0.1f, 1e-4f) << row.name;
        EXPECT_TRUE(Near(rig.workspace->m_BodyX, At(P3(1.0f + 2.0f * delta.x, 2.0f * delta.y, 2.0f * delta.z)), 1e-5f)) << row.name;
    }
}

TEST(AvatarEvaluation, StabilisedFeetHoldWhileTheBodyAndTheFootAreSlow)
{
    struct Row
    {
        const char* name;
        float footSpeed;
        float footAngularSpeed;
        // The share of the 0.05 offset and of the 5 degrees the foot takes.
        float moved;
        float turned;
    };
    const Row rows[] = {
        {"still", 0.05f, 0.1f, 0.0f, 0.0f},
        {"at the limits", 0.1f, 0.17453292f, 0.0f, 0.0f},
        {"slow: speed times time", 0.3f, 0.5f, 0.6f, 0.5f / 0.87266463f},
        {"between: whole", 0.5f, 0.9f, 1.0f, 1.0f},
        {"fast: twice, whole", 2.0f, 2.0f, 1.0f, 1.0f},
    };
    const float4 footQ = AxisAngle(0.0f, 1.0f, 0.0f, 30.0f * kDegree);
    for (const Row& row : rows)
    {
        Rig rig;
        rig.body.human->m_FeetSpacing = 0.0f;
        rig.input->m_DeltaTime = 0.1f;
        rig.input->m_StabilizeFeet = true;
        rig.memory->m_FirstEval = 0;
        rig.memory->m_LeftFootX = At(P3(-0.1f, 0.0f, 0.2f), footQ);
        rig.Motion().m_LeftFootSpeedT = row.footSpeed;
        rig.Motion().m_LeftFootSpeedQ = row.footAngularSpeed;
        // 0.05 along the foot's own x axis, turned 5 degrees about its up axis.
        const float3 offset = QuatMulVec(footQ, P3(0.05f, 0.0f, 0.0f));
        rig.Goal(0).m_X = At(P3(-0.1f + offset.x, offset.y, 0.2f + offset.z), QuatMul(footQ, AxisAngle(0.0f, 1.0f, 0.0f, 5.0f * kDegree)));
        AvatarEvaluateFootGoal(true, *rig.constant, *rig.input, *rig.memory, *rig.workspace, *rig.output);

        const xform& goal = rig.Goal(0).m_X;
        const float3 moved = QuatMulVec(footQ, P3(0.05f * row.moved, 0.0f, 0.0f));
        EXPECT_LT(Distance(goal.t, P3(-0.1f + moved.x, moved.y, 0.2f + moved.z)), 1e-5f) << row.name;
        EXPECT_NEAR(AngleBetween(goal.q, footQ), 5.0f * kDegree * row.turned, 2e-5f) << row.name;
        EXPECT_EQ(rig.Goal(0).m_WeightT, 1.0f);
        EXPECT_EQ(rig.Goal(0).m_WeightR, 1.0f);
    }
}

TEST(AvatarEvaluation, TheFirstEvaluationAndNoStabilisationLeaveTheGoal)
{
    struct Row
    {
        const char* name;
        bool first;
        bool stabilize;
    };
    const Row rows[] = {{"first evaluation", true, true}, {"stabilisation off", false, false}};
    for (const Row& row : rows)
    {
        Rig rig;
        rig.body.human->m_FeetSpacing = 0.0f;
        rig.input->m_DeltaTime = 0.1f;
        rig.input->m_StabilizeFeet = row.stabilize;
        rig.memory->m_FirstEval = row.first ? 1 : 0;
        const xform goal = At(P3(0.3f, 0.1f, 0.2f), AxisAngle(1.0f, 0.0f, 0.0f, 0.4f));
        rig.Goal(1).m_X = goal;
        AvatarEvaluateFootGoal(false, *rig.constant, *rig.input, *rig.memory, *rig.workspace, *rig.output);
        EXPECT_TRUE(Near(rig.Goal(1).m_X, goal, 1e-7f)) << row.name;
        EXPECT_EQ(rig.Goal(1).m_WeightT, 1.0f) << row.name;
    }
}

TEST(AvatarEvaluation, AZeroTimeStepHoldsTheRememberedFootWithoutNaN)
{
    Rig rig;
    rig.input->m_DeltaTime = 0.0f;
    rig.input->m_StabilizeFeet = true;
    rig.memory->m_FirstEval = 0;
    // The body has moved and turned and the goal lies away: every speed is a division by 0.
    rig.workspace->m_BodyX = At(P3(0.2f, 0.0f, 0.1f), AxisAngle(0.0f, 1.0f, 0.0f, 0.3f));
    const xform foot = At(P3(-0.1f, 0.0f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, 0.2f));
    rig.memory->m_LeftFootX = foot;
    rig.memory->m_RightFootX = foot;
    rig.Goal(0).m_X = At(P3(0.5f, 0.0f, 0.5f), AxisAngle(1.0f, 0.0f, 0.0f, 1.0f));
    // The right goal stands on the remembered foot: 0 / 0 in every speed.
    rig.Goal(1).m_X = foot;
    rig.body.human->m_FeetSpacing = 0.0f;
    AvatarEvaluateFootGoal(true, *rig.constant, *rig.input, *rig.memory, *rig.workspace, *rig.output);
    AvatarEvaluateFootGoal(false, *rig.constant, *rig.input, *rig.memory, *rig.workspace, *rig.output);
    EXPECT_TRUE(Near(rig.Goal(0).m_X, foot, 1e-7f));
    EXPECT_TRUE(Near(rig.Goal(1).m_X, foot, 1e-7f));

    // The body step at a zero motion time: foot speeds 0, the pivot midway, nothing NaN.
    SetFeet(rig.Motion(), 0.05f, 1.0f);
    rig.Motion().m_DeltaTime = 0.0f;
    rig.memory->m_Pivot = P3(0.3f, 0.0f, 0.3f);
    AvatarEvaluateBodyX(*rig.constant, *rig.input, *rig.memory, *rig.workspace, *rig.output);
    EXPECT_EQ(rig.memory->m_PivotWeight, 0.5f);
    EXPECT_TRUE(Finite(rig.memory->m_Pivot) && Finite(rig.workspace->m_BodyX) && Finite(rig.Motion().m_Velocity));
    EXPECT_EQ(rig.Motion().m_Velocity.x, 0.0f) << "no velocity without time";
}

TEST(AvatarEvaluation, FeetSpacingMovesTheGoalsSidewaysLevel)
{
    Rig rig;
    rig.body.human->m_Scale = 1.5f;
    rig.body.human->m_FeetSpacing = 0.1f;
    rig.memory->m_AvatarX.s = P3(2.0f, 3.0f, 4.0f);
    // Turned about y and tilted about x, so the goal's z axis also points up.
    const float4 q = QuatMul(AxisAngle(0.0f, 1.0f, 0.0f, 0.5f), AxisAngle(1.0f, 0.0f, 0.0f, 0.6f));
    for (int k = 0; k < 2; ++k)
    {
        const xform goal = At(P3(0.1f * float(k), 0.2f, 0.3f), q);
        rig.Goal(k).m_X = goal;
        AvatarEvaluateFootGoal(k == 0, *rig.constant, *rig.input, *rig.memory, *rig.workspace, *rig.output);
        const float side = (k == 0 ? -1.0f : 1.0f) * 0.15f;
        const float3 z = QuatMulVec(q, P3(0.0f, 0.0f, 1.0f));
        const float3 expected = P3(goal.t.x + side * z.x * 2.0f, goal.t.y, goal.t.z + side * z.z * 4.0f);
        EXPECT_LT(Distance(rig.Goal(k).m_X.t, expected), 1e-6f) << "goal " << k;
        EXPECT_TRUE(Near(At(P3(0, 0, 0), rig.Goal(k).m_X.q), At(P3(0, 0, 0), q), 1e-7f));
    }
}

TEST(AvatarEvaluation, RootMotionIsScaledForAHumanoidOnly)
{
    Rig rig;
    rig.body.human->m_Scale = 2.0f;
    AvatarConstant* plain =
        AvatarConstantCreate(rig.body.skeleton, rig.body.defaultPose, nullptr, nullptr, nullptr, -1, XformIdentity(), rig.body.allocator);
    MotionOutput& motion = rig.Motion();
    MotionOutputReset(motion);
    motion.m_DeltaTime = 0.5f;
    motion.m_Velocity = float4(1.0f, 0.0f, 2.0f, 0.0f);
    motion.m_AngularVelocity = float4(0.0f, 1.0f, 0.0f, 0.0f);
    const xform start = At(P3(1.0f, 0.0f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, 0.5f * 3.14159265f));
    struct Row
    {
        const char* name;
        const AvatarConstant* constant;
        float scale;
    };
    for (const Row& row : {Row{"humanoid", rig.constant, 2.0f}, Row{"not humanoid", plain, 1.0f}})
    {
        xform x = start;
        AvatarApplyRootMotion(*row.constant, *rig.input, *rig.output, x);
        // Half a second: (0.5, 0, 1) in the body's frame turned 90 degrees about y is (1, 0, -0.5).
        EXPECT_TRUE(Near(x, At(P3(1.0f + row.scale * 1.0f, 0.0f, -row.scale * 0.5f), QuatMul(start.q, AxisAngle(0, 1, 0, 0.5f))), 1e-5f))
            << row.name;
    }

    // The other steps leave a non-humanoid's records alone.
    rig.Goal(0).m_X = At(P3(0.5f, 0.5f, 0.5f));
    rig.input->m_FeetIK = true;
    const float pivotWeight = rig.memory->m_PivotWeight;
    AvatarEvaluateBodyX(*plain, *rig.input, *rig.memory, *rig.workspace, *rig.output);
    AvatarEvaluateRetarget(*plain, *rig.input, *rig.output, *rig.memory, *rig.workspace, false);
    AvatarEvaluateFootGoal(true, *plain, *rig.input, *rig.memory, *rig.workspace, *rig.output);
    AvatarEvaluateIK(*plain, *rig.input, *rig.output, *rig.memory, *rig.workspace, true);
    EXPECT_EQ(rig.memory->m_PivotWeight, pivotWeight);
    EXPECT_EQ(rig.Goal(0).m_X.t.x, 0.5f);
    EXPECT_EQ(rig.Goal(0).m_WeightT, 0.0f);
    EXPECT_TRUE(Near(rig.memory->m_LeftFootX, XformIdentity(), 1e-7f));
}

TEST(AvatarEvaluation, RetargetIKAndWriteCarryTheHumanPoseToTheAvatar)
{
    Rig rig;
    HumanPose& pose2 = *rig.output->m_HumanPose2;
    for (int i = 0; i < kHumanBodyDoFCount; ++i)
        pose2.m_DoFArray[i] = 0.2f * std::sin(float(i));
    pose2.m_RootX = At(P3(0.1f, 1.0f, 0.2f), AxisAngle(0.0f, 1.0f, 0.0f, 0.3f));
    for (int k = 0; k < kHumanGoalCount; ++k)
    {
        pose2.m_GoalArray[k].m_X = At(P3(k < 2 ? (k == 0 ? -0.1f : 0.1f) : 0.5f, k < 2 ? 0.08f : 1.4f, 0.05f));
        pose2.m_GoalArray[k].m_WeightT = 0.7f;
        pose2.m_GoalArray[k].m_HintWeightT = 0.7f;
    }
    pose2.m_LookAtWeight = float4(1.0f, 1.0f, 1.0f, 1.0f);
    rig.input->m_FeetIK = true;
    rig.memory->m_AvatarX = At(P3(2.0f, 0.0f, 0.0f));
    AvatarEvaluateRetarget(*rig.constant, *rig.input, *rig.output, *rig.memory, *rig.workspace, false);
    for (int k = 0; k < kHumanGoalCount; ++k)
    {
        EXPECT_EQ(pose2.m_GoalArray[k].m_WeightT, k < 2 ? 1.0f : 0.0f) << "goal " << k << ": only the feet come back";
        EXPECT_EQ(pose2.m_GoalArray[k].m_HintWeightT, 0.0f) << "goal " << k;
    }
    EXPECT_EQ(pose2.m_LookAtWeight.w, 0.0f);
    EXPECT_GT(pose2.m_GoalArray[0].m_X.t.x, 1.5f) << "the goals are placed at the avatar";

    AvatarEvaluateIK(*rig.constant, *rig.input, *rig.output, *rig.memory, *rig.workspace, true);
    EXPECT_TRUE(Near(rig.memory->m_LeftFootX, pose2.m_GoalArray[0].m_X, 1e-6f));
    EXPECT_TRUE(Near(rig.memory->m_RightFootX, pose2.m_GoalArray[1].m_X, 1e-6f));
    EXPECT_EQ(pose2.m_GoalArray[0].m_WeightT, 0.0f);
    EXPECT_NE(pose2.m_GoalArray[0].m_HintT.x, 0.0f) << "hints computed";
    // The solved left ankle reaches its goal (the goal is the sole; the ankle sits above it).
    SkeletonPose& global = *rig.workspace->m_GlobalPose;
    SkeletonPoseComputeGlobal(*rig.body.skeleton, *rig.workspace->m_LocalPose, global);
    EXPECT_LT(Distance(global.m_X[rig.body.Node(kLeftFoot)].t, rig.memory->m_LeftFootX.t), 0.15f);

    // The written pose: the twisted local pose, with the hips under the root at the given root.
    SkeletonPose* twisted = rig.body.NewPose();
    SkeletonPose* scratch = rig.body.NewPose();
    SkeletonPoseCopy(*rig.workspace->m_LocalPose, *twisted);
    HumanApplyTwists(*rig.body.human, *twisted, *scratch);
    const xform root = At(P3(3.0f, 0.5f, 1.0f), AxisAngle(0.0f, 0.0f, 1.0f, 0.2f));
    AvatarWriteHumanPose(*rig.constant, *rig.output, root, *rig.workspace);
    const SkeletonPose& avatar = *rig.output->m_AvatarPose;
    EXPECT_TRUE(Near(avatar.m_X[0], root, 1e-6f));
    EXPECT_TRUE(Near(avatar.m_X[1], XformInvMul(root, XformMul(twisted->m_X[0], twisted->m_X[1])), 1e-5f));
    for (uint32_t n = 2; n < rig.body.skeleton->m_Count; ++n)
        EXPECT_TRUE(Near(avatar.m_X[n], twisted->m_X[n], 1e-6f)) << "node " << n;
}

// A rotation of at most maxAngle about a random axis.
float4 RandomTurn(std::mt19937& random, float maxAngle)
{
    std::normal_distribution<float> n;
    float x = n(random), y = n(random), z = n(random);
    const float l = std::sqrt(x * x + y * y + z * z);
    return AxisAngle(x / l, y / l, z / l, std::uniform_real_distribution<float>(-maxAngle, maxAngle)(random));
}
float3 RandomVector(std::mt19937& random, float size)
{
    std::uniform_real_distribution<float> u(-size, size);
    return P3(u(random), u(random), u(random));
}
void Put(test::ReferenceBytes& bytes, const xform& x)
{
    for (const float* v : {&x.t.x, &x.q.x, &x.s.x})
        bytes.Raw(v, 16);
}
// The motion record in the reference's order.
void Put(test::ReferenceBytes& bytes, const MotionOutput& r)
{
    bytes.Float(r.m_DeltaTime).Raw(&r.m_Velocity, 16).Raw(&r.m_AngularVelocity, 16);
    for (const xform* x : {&r.m_RootLocalX, &r.m_MotionX, &r.m_MotionStartX, &r.m_MotionStopX, &r.m_LeftFootGoalX, &r.m_RightFootGoalX,
                           &r.m_LeftFootDeltaX, &r.m_RightFootDeltaX, &r.m_ExtraX})
        Put(bytes, *x);
    bytes.Float(r.m_LeftFootSpeedT).Float(r.m_LeftFootSpeedQ).Float(r.m_RightFootSpeedT).Float(r.m_RightFootSpeedQ);
    bytes.Float(r.m_GravityWeight).Float(r.m_RootXZWeight);
}
void Append(std::vector<float>& out, const xform& x)
{
    out.insert(out.end(), {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z});
}

enum class Step : int32_t
{
    Body,
    LeftFootGoal,
    RightFootGoal,
    RootMotion,
};

TEST(AvatarEvaluation, TheStepsAgreeWithThePythonModel)
{
    std::mt19937 random(243);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Case
    {
        Step step;
        float scale, spacing, dt, pivotFactor;
        bool stabilize, first;
        AvatarEvalMemory memory;
        xform body, goal;
        MotionOutput motion;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 400; ++i)
    {
        Case c;
        c.step = Step(i % 4);
        c.scale = 0.5f + unit(random);
        c.spacing = 0.2f * unit(random);
        // A zero time step now and then, in the frame and in the motion record apart.
        c.dt = unit(random) < 0.15f ? 0.0f : 0.01f + 0.1f * unit(random);
        c.pivotFactor = unit(random) < 0.3f ? 1.0f : unit(random);
        c.stabilize = unit(random) < 0.8f;
        c.first = unit(random) < 0.2f;
        c.memory.m_AvatarX = At(RandomVector(random, 2.0f), RandomTurn(random, 3.0f));
        c.memory.m_AvatarX.s = P3(0.5f + unit(random), 0.5f + unit(random), 0.5f + unit(random));
        c.memory.m_LeftFootX = At(RandomVector(random, 1.0f), RandomTurn(random, 3.0f));
        c.memory.m_RightFootX = At(RandomVector(random, 1.0f), RandomTurn(random, 3.0f));
        c.memory.m_Pivot = RandomVector(random, 1.0f);
        c.memory.m_PivotWeight = unit(random);
        // The body moved a little from the avatar; speeds around the thresholds.
        c.body = XformMul(c.memory.m_AvatarX, At(RandomVector(random, 0.02f * unit(random)), RandomTurn(random, 0.03f)));
        const xform& foot = c.step == Step::RightFootGoal ? c.memory.m_RightFootX : c.memory.m_LeftFootX;
        c.goal = XformMul(foot, At(RandomVector(random, 0.1f * unit(random)), RandomTurn(random, 0.6f * unit(random))));
        MotionOutputReset(c.motion);
        MotionOutput& m = c.motion;
        m.m_DeltaTime = unit(random) < 0.15f ? 0.0f : 0.01f + 0.1f * unit(random);
        m.m_Velocity = float4(RandomVector(random, 2.0f).Load());
        m.m_AngularVelocity = float4(RandomVector(random, 2.0f).Load());
        for (xform* x : {&m.m_LeftFootGoalX, &m.m_RightFootGoalX})
        {
            *x = At(RandomVector(random, 1.0f), RandomTurn(random, 3.0f));
            x->s = P3(0.5f + unit(random), unit(random) < 0.1f ? 0.0f : 1.0f, 0.5f + unit(random));
        }
        for (xform* x : {&m.m_LeftFootDeltaX, &m.m_RightFootDeltaX})
            *x = unit(random) < 0.25f ? XformIdentity() : At(RandomVector(random, 0.05f), RandomTurn(random, 0.2f));
        m.m_LeftFootSpeedT = 1.5f * unit(random);
        m.m_LeftFootSpeedQ = 2.5f * unit(random);
        m.m_RightFootSpeedT = 1.5f * unit(random);
        m.m_RightFootSpeedQ = 2.5f * unit(random);
        const float rootXZ[] = {0.0f, 0.5f, 1.0f, unit(random)};
        m.m_RootXZWeight = rootXZ[random() % 4];
        cases.push_back(c);
    }

    test::ReferenceBytes input;
    for (const Case& c : cases)
    {
        input.Int(int32_t(c.step)).Float(c.scale).Float(c.spacing).Float(c.dt).Float(c.pivotFactor);
        input.Int(c.stabilize ? 1 : 0).Int(c.first ? 1 : 0);
        Put(input, c.memory.m_AvatarX);
        Put(input, c.memory.m_LeftFootX);
        Put(input, c.memory.m_RightFootX);
        input.Raw(&c.memory.m_Pivot, 16).Float(c.memory.m_PivotWeight);
        Put(input, c.body);
        Put(input, c.goal);
        Put(input, c.motion);
    }
    test::ReferenceReader reference(test::RunReference(MORIX_AVATAR_STEPS_REFERENCE_SCRIPT, "steps", input.Bytes()));

    Rig rig;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        rig.body.human->m_Scale = c.scale;
        rig.body.human->m_FeetSpacing = c.spacing;
        rig.input->m_DeltaTime = c.dt;
        rig.input->m_FeetPivotActive = c.pivotFactor;
        rig.input->m_StabilizeFeet = c.stabilize;
        *rig.memory = c.memory;
        rig.memory->m_FirstEval = c.first ? 1 : 0;
        rig.workspace->m_BodyX = c.body;
        rig.Motion() = c.motion;
        std::vector<float> actual;
        switch (c.step)
        {
            case Step::Body:
                AvatarEvaluateBodyX(*rig.constant, *rig.input, *rig.memory, *rig.workspace, *rig.output);
                actual = {rig.memory->m_Pivot.x, rig.memory->m_Pivot.y, rig.memory->m_Pivot.z, rig.memory->m_PivotWeight};
                Append(actual, rig.workspace->m_BodyX);
                actual.insert(actual.end(), {rig.Motion().m_Velocity.x, rig.Motion().m_Velocity.y, rig.Motion().m_Velocity.z});
                break;
            case Step::LeftFootGoal:
            case Step::RightFootGoal:
            {
                const int k = c.step == Step::LeftFootGoal ? 0 : 1;
                rig.Goal(k).m_X = c.goal;
                rig.Goal(k).m_WeightT = rig.Goal(k).m_WeightR = 0.0f;
                AvatarEvaluateFootGoal(k == 0, *rig.constant, *rig.input, *rig.memory, *rig.workspace, *rig.output);
                Append(actual, rig.Goal(k).m_X);
                actual.insert(actual.end(), {rig.Goal(k).m_WeightT, rig.Goal(k).m_WeightR});
                break;
            }
            case Step::RootMotion:
            {
                xform x = c.memory.m_AvatarX;
                AvatarApplyRootMotion(*rig.constant, *rig.input, *rig.output, x);
                Append(actual, x);
                break;
            }
        }
        std::vector<float> expected(actual.size());
        reference.Read(expected.data(), 4 * expected.size());
        int reported = 0;
        for (size_t f = 0; f < actual.size(); ++f)
        {
            const float tolerance = 1e-4f * std::max(1.0f, std::fabs(expected[f]));
            if (!(std::fabs(actual[f] - expected[f]) <= tolerance) && reported++ < 4)
                ADD_FAILURE() << "step " << int32_t(c.step) << " case " << i << " dt " << c.dt << " motion dt " << c.motion.m_DeltaTime
                              << " first " << c.first << " stabilise " << c.stabilize << " float " << f << ": " << actual[f] << " against "
                              << expected[f];
        }
    }
    EXPECT_TRUE(reference.AtEnd());
}

// Curves of the walking clip: the body muscles, then the root's forward and sideways speed, its
// turning speed and the left foot's forward step.
constexpr uint32_t kWalkCurveCount = kHumanBodyDoFCount + 4;

// One sample of the walk as a clip evaluation gives it: the human pose and the motion record.
void WalkSample(const ClipOutput& sample, float dt, HumanPose& pose, MotionOutput& motion)
{
    const float* v = sample.m_Values;
    HumanPoseReset(pose);
    for (int i = 0; i < kHumanBodyDoFCount; ++i)
        pose.m_DoFArray[i] = v[i];
    pose.m_RootX = At(P3(0.0f, 1.0f, 0.0f));
    const float step = v[kHumanBodyDoFCount + 3];
    pose.m_GoalArray[0].m_X = At(P3(-0.1f, 0.0f, step));
    pose.m_GoalArray[1].m_X = At(P3(0.1f, 0.0f, -step));
    pose.m_GoalArray[2].m_X = At(P3(-0.5f, 1.2f, 0.1f));
    pose.m_GoalArray[3].m_X = At(P3(0.5f, 1.2f, 0.1f));
    MotionOutputReset(motion);
    motion.m_DeltaTime = dt;
    motion.m_Velocity = float4(v[kHumanBodyDoFCount + 1], 0.0f, v[kHumanBodyDoFCount], 0.0f);
    motion.m_AngularVelocity = float4(0.0f, v[kHumanBodyDoFCount + 2], 0.0f, 0.0f);
    motion.m_LeftFootGoalX = pose.m_GoalArray[0].m_X;
    motion.m_RightFootGoalX = pose.m_GoalArray[1].m_X;
    motion.m_LeftFootDeltaX = At(P3(0.0f, 0.0f, 0.3f * dt * step));
    motion.m_LeftFootSpeedT = std::fabs(0.3f * step);
    motion.m_RootXZWeight = 1.0f;
}

TEST(AvatarEvaluation, AHundredEvaluationsOfABlendedClipPlaceTheHumanPoseOnTheAvatar)
{
    Rig rig;
    // A dense clip of 11 frames at 10 per second: smooth muscles, walking forward and turning.
    Clip* clip = CreateClip(rig.body.allocator);
    DenseClip& dense = clip->m_DenseClip;
    dense.m_FrameCount = 11;
    dense.m_CurveCount = kWalkCurveCount;
    dense.m_SampleRate = 10.0f;
    float* samples = static_cast<float*>(rig.body.allocator.Allocate(4 * 11 * kWalkCurveCount, 4));
    for (int f = 0; f < 11; ++f)
        for (uint32_t c = 0; c < kWalkCurveCount; ++c)
        {
            const float phase = 6.2831853f * float(f) / 10.0f + 0.37f * float(c);
            float value = 0.3f * std::sin(phase);
            if (c == kHumanBodyDoFCount)
                value = 1.2f + 0.2f * std::sin(phase);
            else if (c == kHumanBodyDoFCount + 2)
                value = 0.4f;
            samples[f * kWalkCurveCount + c] = value;
        }
    dense.m_SampleArray.Assign(samples, 11 * kWalkCurveCount);
    ClipMemory* clipMemory = CreateClipMemory(*clip, rig.body.allocator);
    ClipOutput* sample = CreateClipOutput(*clip, rig.body.allocator);
    SkeletonPose* twisted = rig.body.NewPose();
    SkeletonPose* scratch = rig.body.NewPose();
    SkeletonPose* expectedGlobal = rig.body.NewPose();
    SkeletonPose* avatarGlobal = rig.body.NewPose();
    HumanPose poses[2];
    MotionOutput motions[2];
    HumanPoseMask mask;
    mask.word0 = 1u;
    mask.word1 = (1u << 24) | (1u << 25);
    rig.input->m_StabilizeFeet = true;
    rig.input->m_FeetIK = true;
    rig.workspace->m_RunIK = true;
    rig.workspace->m_ComputeHints = true;

    const int64_t live = test::LiveAllocationCount();
    float worst = 0.0f;
    for (int frame = 0; frame < 100; ++frame)
    {
        // The first evaluation has no time step.
        const float dt = frame == 0 ? 0.0f : 1.0f / 30.0f;
        rig.input->m_DeltaTime = dt;
        const float time = float(frame) / 30.0f;
        for (int k = 0; k < 2; ++k)
        {
            EvaluateClip(*clip, std::fmod(time + 0.3f * float(k), 1.0f), *clipMemory, *sample);
            WalkSample(*sample, dt, poses[k], motions[k]);
        }
        // Two clip states mixed 0.6 and 0.4.
        HumanPose& blended = *rig.output->m_HumanPose2;
        HumanPoseZero(blended);
        HumanPoseAccumulate(blended, poses[0], 0.6f);
        HumanPoseAccumulate(blended, poses[1], 0.4f);
        const float sum = 1.0f;
        HumanPoseAccumulateEnd(blended, &sum);
        HumanPoseCopy(*rig.output->m_HumanPose, blended, false);
        MotionOutput& motion = rig.Motion();
        motion.m_DeltaTime = dt;
        MotionOutputClearForBlend(motion);
        MotionOutputBlendAdd(motion, motions[0], true, true, mask, 0.6f);
        MotionOutputBlendAdd(motion, motions[1], true, true, mask, 0.4f);
        MotionOutputBlendEnd(motion, true, true, mask, 1.0f);

        AvatarEvaluateBodyX(*rig.constant, *rig.input, *rig.memory, *rig.workspace, *rig.output);
        AvatarApplyRootMotion(*rig.constant, *rig.input, *rig.output, rig.memory->m_AvatarX);
        AvatarEvaluateRetarget(*rig.constant, *rig.input, *rig.output, *rig.memory, *rig.workspace, false);
        AvatarEvaluateIK(*rig.constant, *rig.input, *rig.output, *rig.memory, *rig.workspace, rig.workspace->m_ComputeHints);
        SkeletonPoseCopy(*rig.workspace->m_LocalPose, *twisted);
        HumanApplyTwists(*rig.body.human, *twisted, *scratch);
        AvatarWriteHumanPose(*rig.constant, *rig.output, rig.memory->m_AvatarX, *rig.workspace);
        AvatarEvalMemoryUpdateFirstEval(*rig.memory, dt);

        // Every avatar node lands where the twisted human skeleton puts it; the root is the
        // avatar's transform.
        const SkeletonPose& avatar = *rig.output->m_AvatarPose;
        ASSERT_TRUE(Near(avatar.m_X[0], rig.memory->m_AvatarX, 1e-6f)) << "frame " << frame;
        SkeletonPoseComputeGlobal(*rig.body.skeleton, *twisted, *expectedGlobal);
        SkeletonPoseComputeGlobal(*rig.body.skeleton, avatar, *avatarGlobal);
        for (uint32_t n = 0; n < rig.body.skeleton->m_Count; ++n)
        {
            ASSERT_TRUE(Finite(avatar.m_X[n])) << "frame " << frame << " node " << n;
            if (n > 0)
                worst = std::max({worst, Distance(avatarGlobal->m_X[n].t, expectedGlobal->m_X[n].t),
                                  AngleBetween(avatarGlobal->m_X[n].q, expectedGlobal->m_X[n].q)});
        }
        ASSERT_TRUE(Finite(rig.memory->m_LeftFootX) && Finite(rig.memory->m_RightFootX) && Finite(rig.memory->m_Pivot))
            << "frame " << frame;
        EXPECT_EQ(rig.memory->m_FirstEval, frame == 0 ? 1 : 0);
    }
    EXPECT_LT(worst, 1e-4f);
    EXPECT_EQ(test::LiveAllocationCount(), live) << "the steps allocate nothing";
}

TEST(AvatarEvaluation, TheHumanRootTakesThePlaceOfItsAvatarNodeBelowTheAvatarRoot)
{
    Rig rig;
    // The avatar: a root of its own above the human skeleton, which hangs 0.1 up and turned.
    const Skeleton& human = *rig.body.skeleton;
    Skeleton* avatar = SkeletonCreate(human.m_Count + 1, 0, rig.body.allocator);
    avatar->m_Node[0].m_ParentId = -1;
    avatar->m_ID[0] = 77;
    for (uint32_t n = 0; n < human.m_Count; ++n)
    {
        avatar->m_Node[n + 1].m_ParentId = human.m_Node[n].m_ParentId + 1;
        avatar->m_ID[n + 1] = human.m_ID[n];
    }
    SkeletonPose* avatarPose = SkeletonPoseAlloc(*avatar, rig.body.allocator);
    const xform hang = At(P3(0.0f, 0.1f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, 0.4f));
    avatarPose->m_X[1] = hang;
    AvatarConstant* constant =
        AvatarConstantCreate(avatar, avatarPose, avatarPose, rig.body.human, nullptr, -1, XformIdentity(), rig.body.allocator);
    ASSERT_EQ(constant->m_HumanSkeletonIndexArray[0], 1);
    AvatarEvalOutput* output = AvatarEvalOutputCreate(*constant, false, rig.body.allocator);
    output->m_HumanPose2 = rig.output->m_HumanPose2;

    // A posed local human skeleton, its root placed somewhere.
    SkeletonPose& local = *rig.workspace->m_LocalPose;
    SkeletonPoseCopy(*rig.body.human->m_SkeletonPose, local);
    for (uint32_t n = 1; n < human.m_Count; ++n)
        local.m_X[n].q = QuatNormalize(QuatMul(local.m_X[n].q, AxisAngle(0.6f, 0.0f, 0.8f, 0.05f * float(n % 7))));
    local.m_X[0] = At(P3(0.5f, 0.9f, -0.2f), AxisAngle(0.0f, 1.0f, 0.0f, -0.3f));
    SkeletonPose* twisted = rig.body.NewPose();
    SkeletonPose* scratch = rig.body.NewPose();
    SkeletonPoseCopy(local, *twisted);
    HumanApplyTwists(*rig.body.human, *twisted, *scratch);
    SkeletonPose* expected = rig.body.NewPose();
    SkeletonPoseComputeGlobal(human, *twisted, *expected);

    const xform root = At(P3(2.0f, 0.0f, 1.0f), AxisAngle(0.0f, 1.0f, 0.0f, 1.1f));
    AvatarWriteHumanPose(*constant, *output, root, *rig.workspace);
    const SkeletonPose& written = *output->m_AvatarPose;
    EXPECT_TRUE(Near(written.m_X[0], root, 1e-6f));
    EXPECT_TRUE(Near(written.m_X[1], hang, 1e-6f)) << "the human root's node keeps its place under the avatar root";
    SkeletonPose* global = SkeletonPoseAlloc(*avatar, rig.body.allocator);
    SkeletonPoseComputeGlobal(*avatar, written, *global);
    for (uint32_t n = 1; n < human.m_Count; ++n)
    {
        EXPECT_LT(Distance(global->m_X[n + 1].t, expected->m_X[n].t), 1e-5f) << "human node " << n;
        EXPECT_LT(AngleBetween(global->m_X[n + 1].q, expected->m_X[n].q), 1e-5f) << "human node " << n;
    }

    // A human root without an avatar node: the other mapped nodes take their local transforms,
    // the avatar's own nodes keep their default.
    constant->m_HumanSkeletonIndexArray[0] = -1;
    SkeletonPoseCopy(local, *rig.workspace->m_LocalPose);
    AvatarWriteHumanPose(*constant, *output, root, *rig.workspace);
    EXPECT_TRUE(Near(written.m_X[0], root, 1e-6f));
    EXPECT_TRUE(Near(written.m_X[1], hang, 1e-6f));
    for (uint32_t n = 1; n < human.m_Count; ++n)
        EXPECT_TRUE(Near(written.m_X[n + 1], twisted->m_X[n], 1e-6f)) << "human node " << n;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
