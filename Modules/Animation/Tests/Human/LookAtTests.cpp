/*
 * Holds the look-at pass against three yardsticks: an external Python script on random postures, a
 * byte comparison of bones before and after, and angles worked out by hand. The script test works
 * in two phases. It first builds the cases, writing their poses, targets and weights into one byte
 * stream, then runs the script once and reads its answers back in the same order while HumanLookAt
 * runs on the kept poses. A pose must be written before the pass changes it, and the order of the
 * writes is the format the script reads.
 */
#include "Modules/Animation/Human/LookAt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A random muscle posture of the body, placed somewhere, with its global pose.
void RandomPosture(std::mt19937& random, test::SyntheticHumanoid& body, SkeletonPose& local, SkeletonPose& global)
{
    std::uniform_real_distribution<float> value(-0.5f, 0.5f), shift(-1.0f, 1.0f);
    HumanPose pose;
    HumanPoseReset(pose);
    for (float& v : pose.m_DoFArray)
        v = value(random);
    // The copy gives the local pose a value in its nodes before HumanSetRotations puts the
    // posture's rotations over it. Calling the two the other way round would wipe out the random
    // posture.
    SkeletonPoseCopy(*body.human->m_SkeletonPose, local);
    HumanSetRotations(*body.human, pose, local);
    // Node 0 is placed after the rotations are set, so that the random placement is what remains,
    // and before the global pose is computed from the local one.
    local.m_X[0].t = float3(shift(random), shift(random), shift(random), 0.0f);
    local.m_X[0].q = test::RandomUnitQuat(random);
    SkeletonPoseComputeGlobal(*body.skeleton, local, global);
}

void PutXform(test::ReferenceBytes& bytes, const xform& x) { bytes.Raw(&x.t, 16).Raw(&x.q, 16).Raw(&x.s, 16); }

// For unit quaternions the gap is 1 - cos(angle / 2), and the absolute value makes q and -q count
// as the same rotation. A gap of 1e-5 is an angle of about 0.009 radians, or half a degree.
float RotationGap(const float4& a, const float4& b) { return 1.0f - std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w); }

TEST(LookAt, TurnsAgreeWithThePythonModel)
{
    struct Row
    {
        const char* name;
        std::vector<int32_t> missing;
    };
    const Row rows[] = {
        {"every bone", {}},   {"no upper chest", {kUpperChest}}, {"no chest", {kChest, kUpperChest}},
        {"no neck", {kNeck}}, {"one eye", {kRightEye}},          {"no eyes", {kLeftEye, kRightEye}},
    };
    std::mt19937 random(2426);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), weight(-0.3f, 1.3f), distance(0.3f, 3.0f);
    struct Case
    {
        const Row* row;
        // Held by pointer so that the body keeps its address when the vector of cases grows and
        // moves its elements. The raw pose pointers below come from this body and are used long
        // after the loop that made them.
        std::unique_ptr<test::SyntheticHumanoid> body;
        SkeletonPose* local;
        SkeletonPose* global;
        HumanPose pose;
    };
    std::vector<Case> cases;
    test::ReferenceBytes input;
    for (const Row& row : rows)
        for (int k = 0; k < 16; ++k)
        {
            test::SyntheticHumanoidOptions options;
            options.missingBones = row.missing;
            options.hands = false;
            Case c{&row, std::make_unique<test::SyntheticHumanoid>(options), nullptr, nullptr, {}};
            test::SyntheticHumanoid& body = *c.body;
            body.Setup();
            c.local = body.NewPose();
            c.global = body.NewPose();
            RandomPosture(random, body, *c.local, *c.global);
            HumanPoseReset(c.pose);
            const float3& head = c.global->m_X[body.Node(kHead)].t;
            const float d = distance(random);
            float3 direction(unit(random), unit(random), unit(random), 0.0f);
            // Dividing by the length puts the target at distance d from the head, between 0.3 and
            // 3, whichever way the random direction points.
            const float n = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
            c.pose.m_LookAtPosition =
                float3(head.x + d * direction.x / n, head.y + d * direction.y / n, head.z + d * direction.z / n, 0.0f);
            c.pose.m_LookAtWeight = float4(weight(random), weight(random), weight(random), weight(random));
            // The clamp's ends: none, and every turn reduced; and one part alone at a time.
            if (k == 0)
                c.pose.m_LookAtWeight.x = 0.0f;
            if (k == 1)
                c.pose.m_LookAtWeight.x = 1.0f;
            if (k >= 2 && k <= 4)
                c.pose.m_LookAtWeight = float4(0.0f, k == 2 ? 1.0f : 0.0f, k == 3 ? 1.0f : 0.0f, k == 4 ? 1.0f : 0.0f);
            if (k == 5)
                c.pose.m_LookAtWeight = float4(0.5f, 1.0f, 1.0f, 1.0f);

            const Skeleton& skeleton = *body.skeleton;
            const int32_t count = int32_t(skeleton.m_Count);
            // The node count goes first because it sets the length of the blocks that follow:
            // parents, local pose, global pose and post rotations. A node without axes still gets
            // an identity post rotation, so the blocks keep one record per node.
            input.Int(count);
            for (int32_t i = 0; i < count; ++i)
                input.Int(skeleton.m_Node[i].m_ParentId);
            for (int32_t i = 0; i < count; ++i)
                PutXform(input, c.local->m_X[i]);
            for (int32_t i = 0; i < count; ++i)
                PutXform(input, c.global->m_X[i]);
            for (int32_t i = 0; i < count; ++i)
            {
                const int32_t axes = skeleton.m_Node[i].m_AxesId;
                const float4 post = axes < 0 ? QuatIdentity() : skeleton.m_AxesArray[axes].m_PostQ;
                input.Raw(&post, 16);
            }
            for (int32_t bone : {kSpine, kChest, kUpperChest, kNeck, kHead, kLeftEye, kRightEye})
                input.Int(body.Node(bone));
            for (int32_t bone : {kLeftEye, kRightEye})
            {
                const int32_t node = body.Node(bone);
                // The eyes' places come from the human's own skeleton pose, not from the random
                // posture. A missing eye is written as zeros to keep the record's size, and its
                // negative node index above tells the script that it is absent.
                const float3 t = node < 0 ? float3(0, 0, 0, 0) : body.human->m_SkeletonPose->m_X[node].t;
                input.Raw(&t, 16);
            }
            input.Raw(&c.pose.m_LookAtPosition, 16).Raw(&c.pose.m_LookAtWeight, 16);
            cases.push_back(std::move(c));
        }
    test::ReferenceReader reference(test::RunReference(MORIX_LOOK_AT_REFERENCE_SCRIPT, "lookat", input.Bytes()));
    for (size_t k = 0; k < cases.size(); ++k)
    {
        Case& c = cases[k];
        HumanLookAt(*c.body->human, c.pose, *c.local, *c.global);
        int reported = 0;
        for (uint32_t i = 0; i < c.body->skeleton->m_Count; ++i)
        {
            float4 expected;
            // Read for each node, even one that already agrees, since a skipped read would shift
            // the answers of the nodes after it. The failure counter moves on a mismatch alone, so
            // a bad case prints at most three nodes.
            reference.Read(&expected, 16);
            if (RotationGap(c.local->m_X[i].q, expected) > 1e-5f && reported++ < 3)
                ADD_FAILURE() << c.row->name << " case " << k << " node " << i << ": " << c.local->m_X[i].q.x << " " << c.local->m_X[i].q.y
                              << " " << c.local->m_X[i].q.z << " " << c.local->m_X[i].q.w << " against " << expected.x << " " << expected.y
                              << " " << expected.z << " " << expected.w;
        }
    }
    EXPECT_TRUE(reference.AtEnd());
}

TEST(LookAt, OnlyTheLookingBonesTurnAndNoWeightsLeaveThePose)
{
    test::SyntheticHumanoid body;
    body.Setup();
    SkeletonPose* local = body.NewPose();
    SkeletonPose* global = body.NewPose();
    std::mt19937 random(2427);
    for (const float4 weights : {float4(0, 0, 0, 0), float4(-1, -0.5f, 0, -2), float4(1, 1, 1, 1), float4(0.3f, 0.7f, 0.4f, 0.9f)})
    {
        RandomPosture(random, body, *local, *global);
        HumanPose pose;
        HumanPoseReset(pose);
        pose.m_LookAtPosition = float3(2.0f, 1.0f, -3.0f, 0.0f);
        pose.m_LookAtWeight = weights;
        const std::vector<xform> before(local->m_X.Get(), local->m_X.Get() + local->m_Count);
        HumanLookAt(*body.human, pose, *local, *global);
        // The x weight is left out: it sets the clamp and turns nothing by itself. The second set
        // of weights has a zero and negative parts, and these must count as no weight.
        const bool any = weights.y > 0 || weights.z > 0 || weights.w > 0;
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        {
            const int32_t node = bone < kHumanBodyBoneCount ? body.Node(bone) : -1;
            if (node < 0)
                continue;
            const bool turns = any && (bone == kSpine || bone == kChest || bone == kUpperChest || bone == kNeck || bone == kHead ||
                                       bone == kLeftEye || bone == kRightEye);
            // The byte comparison covers translation and scale as well as rotation, so even a
            // harmless renormalisation of a bone that should stay would show.
            if (!turns)
                EXPECT_EQ(std::memcmp(&local->m_X[node], &before[node], sizeof(xform)), 0) << HumanBoneName(bone);
            else
                EXPECT_GT(RotationGap(local->m_X[node].q, before[node].q), 1e-9f) << HumanBoneName(bone);
        }
    }
}
TEST(LookAt, TheLookRotationTurnsTheViewOntoTheTargetByTheWeight)
{
    // The bone at the origin, the view from (0, 2, 0) looking along -Y of the identity axes:
    // at the target's distance 1 it meets (0, 1, 0); the target (1, 2, 0) lies atan(1/2) away
    // about -Z as the bone sees it. The weight scales the arc's axis part, not its angle.
    xform bone = XformIdentity();
    const float full = std::atan2(1.0f, 2.0f);
    struct Row
    {
        float weight;
        float3 axis;
        float angle;
    };
    // At half weight the quaternion's axis part is halved and the result normalised, which halves
    // the tangent of the half angle. The full arc is 0.4636 radians with a half-angle tangent of
    // 0.2361; half of that gives 0.2350 radians, not the 0.2318 that halving the angle would give.
    const Row rows[] = {
        {1.0f, float3(0, 0, -1, 0), full},
        {0.5f, float3(0, 0, -1, 0), 2.0f * std::atan(0.5f * std::tan(0.5f * full))},
        {0.0f, float3(0, 0, -1, 0), 0.0f},
    };
    for (const Row& row : rows)
    {
        const float4 r = HumanLookAtRotation(bone, float3(0, 2, 0, 0), QuatIdentity(), float3(0, 1, 0, 0), float3(1, 2, 0, 0), row.weight);
        const float s = std::sin(0.5f * row.angle), c = std::cos(0.5f * row.angle);
        EXPECT_NEAR(r.x, row.axis.x * s, 1e-6f) << row.weight;
        EXPECT_NEAR(r.y, row.axis.y * s, 1e-6f) << row.weight;
        EXPECT_NEAR(r.z, row.axis.z * s, 1e-6f) << row.weight;
        EXPECT_NEAR(r.w, c, 1e-6f) << row.weight;
    }
    // The eye's axis (-1, 0, 0) looks along +X: from (0, 0, 1) at distance 1 it meets (1, 0, 1);
    // a target at (0, 1, 1) is seen from the bone at the origin, the
    // arc from (1, 0, 1) to (0, 1, 1).
    const float4 eye = HumanLookAtRotation(bone, float3(0, 0, 1, 0), QuatIdentity(), float3(-1, 0, 0, 0), float3(0, 1, 1, 0), 1.0f);
    // The arc spans 60 degrees about a slanted axis, so the check looks at where the view point
    // lands instead of at the quaternion. Both points lie sqrt(2) from the bone, hence the turned
    // point meets the target exactly.
    const float3 turned = QuatMulVec(eye, float3(1, 0, 1, 0));
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 1.0f, 1e-6f);
    // A target on the bone gives no direction: no turn.
    const float4 none = HumanLookAtRotation(bone, float3(0, 2, 0, 0), QuatIdentity(), float3(0, 1, 0, 0), float3(0, 0, 0, 0), 1.0f);
    // For a unit quaternion w = 1 leaves no room for a vector part, so this one component shows
    // the identity.
    EXPECT_EQ(none.w, 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
