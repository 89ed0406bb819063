/*
 * Checks how a Human is created and set up, and the body measures that setup rests on. The setup
 * tests build a synthetic humanoid, change its bone set, size or collider count, call Setup where
 * derived data is needed, and compare root, scale, axes and colliders with values worked out from
 * the fixture's joint positions. The measure tests write joint positions into the global pose and
 * compare part centres, mass centre, inertia and orientation with a Python reference process.
 * Setup derives its results from the global pose, so a test that resizes the body has to do it
 * before that call.
 */
#include "Modules/Animation/Human/HumanSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Human/HumanMeasures.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
float Distance(const float3& a, const float3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A quaternion and its negative are the same rotation, so the expected one is flipped when the dot
// product is negative: (0, 0, 0, -1) against (0, 0, 0, 1) has a dot of -1 and still passes.
// Comparing components also reacts more sharply to small angles than a dot product near 1 would.
void ExpectSameRotation(const float4& actual, const float4& expected, float tolerance, const std::string& where)
{
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    const float s = dot < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x, s * expected.x, tolerance) << where;
    EXPECT_NEAR(actual.y, s * expected.y, tolerance) << where;
    EXPECT_NEAR(actual.z, s * expected.z, tolerance) << where;
    EXPECT_NEAR(actual.w, s * expected.w, tolerance) << where;
}

// Creation makes up to three requests in a fixed order: the record, the handles, the colliders.
// The sizes below and the refusal loop at the end both rely on that order.
TEST(HumanSetup, CreateWritesTheDefaultsAndItsArrays)
{
    test::RecordingBlobAllocator allocator;
    Skeleton skeleton;
    SkeletonPose pose;
    Human* human = HumanCreate(&skeleton, &pose, 2, 3, allocator);
    ASSERT_NE(human, nullptr);
    // Has to stop the test on failure, because the next lines index the requests.
    ASSERT_EQ(allocator.Requests().size(), 3u);
    EXPECT_EQ(allocator.Requests()[0].alignment, 16u);
    EXPECT_EQ(allocator.Requests()[1].size, 2 * sizeof(Handle));
    EXPECT_EQ(allocator.Requests()[2].size, 3 * sizeof(HumanCollider));
    EXPECT_EQ(human->m_Skeleton.Get(), &skeleton);
    EXPECT_EQ(human->m_SkeletonPose.Get(), &pose);
    EXPECT_TRUE(human->m_LeftHand.IsNull() && human->m_RightHand.IsNull());
    EXPECT_EQ(human->m_RootX.q.w, 1.0f);
    // Default masses are fractions of the whole body, so they add up to 1; the hips' 12 of 82.5 is
    // about 0.145.
    float massSum = 0.0f;
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        EXPECT_EQ(human->m_HumanBoneIndex[bone], -1);
        EXPECT_EQ(human->m_ColliderIndex[bone], -1);
        massSum += human->m_HumanBoneMass[bone];
    }
    EXPECT_NEAR(massSum, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(human->m_HumanBoneMass[kHips], 12.0f / 82.5f);
    EXPECT_EQ(human->m_Scale, 1.0f);
    for (float twist : {human->m_ArmTwist, human->m_ForeArmTwist, human->m_UpperLegTwist, human->m_LegTwist})
        EXPECT_EQ(twist, 0.5f);
    EXPECT_EQ(human->m_ArmStretch, 0.05f);
    EXPECT_EQ(human->m_LegStretch, 0.05f);
    EXPECT_EQ(human->m_FeetSpacing, 0.0f);
    EXPECT_FALSE(human->m_HasLeftHand || human->m_HasRightHand || human->m_HasTDoF);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(human->m_Handles[i].m_ParentHumanIndex, 0xFFFFFFFFu);
        EXPECT_EQ(human->m_Handles[i].m_ID, 0xFFFFFFFFu);
        EXPECT_EQ(human->m_Handles[i].m_X.s.y, 1.0f);
    }
    for (uint32_t i = 0; i < 3; ++i)
    {
        const HumanCollider& c = human->m_ColliderArray[i];
        EXPECT_EQ(c.m_Type, 1u);
        EXPECT_EQ(c.m_XMotionType + c.m_YMotionType + c.m_ZMotionType, 0u);
        EXPECT_EQ(c.m_MinLimitX, 0.0f);
        EXPECT_EQ(c.m_MaxLimitZ, 0.0f);
        EXPECT_EQ(c.m_X.q.w, 1.0f);
    }
    // One call has to give back the record and both arrays, leaving no live block. Freeing null is
    // allowed and does nothing to the count.
    HumanFree(human, allocator);
    EXPECT_EQ(allocator.Live(), 0);
    HumanFree(nullptr, allocator);

    // Zero counts leave the arrays null; a refused array gives back the record.
    test::RecordingBlobAllocator bare;
    Human* empty = HumanCreate(nullptr, nullptr, 0, 0, bare);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(bare.Requests().size(), 1u);
    EXPECT_TRUE(empty->m_Handles.IsNull() && empty->m_ColliderArray.IsNull());
    HumanFree(empty, bare);
    // Refusing request 0, 1 or 2 fails the record, the handles or the colliders. Blocks obtained
    // before the refusal must be returned, or the live count stays above zero. A new allocator per
    // pass starts the request numbering afresh.
    for (int refused : {0, 1, 2})
    {
        test::RecordingBlobAllocator refusing;
        refusing.RefuseRequest(refused);
        EXPECT_EQ(HumanCreate(nullptr, nullptr, 1, 1, refusing), nullptr) << refused;
        EXPECT_EQ(refusing.Live(), 0) << refused;
    }
}

// The mass of a missing bone moves to a mapped one, so the total stays 1 whatever the bone set.
// The rows let the default shares be read off: a neck weighs 1, the toes 0.2 and the two shoulders
// together 1, all of 82.5.
TEST(HumanSetup, AdjustMassMovesMissingBonesInOrder)
{
    struct Row
    {
        const char* name;
        std::vector<int32_t> missing;
        // Expected default-mass sums (of 82.5) per receiving bone.
        float spine, chest, upperChest, leftFoot;
    };
    // In the second row the spine collects everything above it: 2.5 + 12 + 12 + 1 for the neck + 1
    // for both shoulders = 28.5. With only the upper chest missing, the chest holds 12 + 12 = 24.
    // Without a neck the upper chest has 12 + 1 = 13, and a foot without toes has 0.8 + 0.2 = 1.
    const Row rows[] = {
        {"all mapped", {}, 2.5f, 12.0f, 12.0f, 0.8f},
        {"no chest bones", {kChest, kUpperChest, kNeck, kLeftShoulder, kRightShoulder}, 28.5f, 0.0f, 0.0f, 0.8f},
        {"no upper chest", {kUpperChest}, 2.5f, 24.0f, 0.0f, 0.8f},
        {"no neck or toes", {kNeck, kLeftToes}, 2.5f, 12.0f, 13.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        test::SyntheticHumanoidOptions options;
        options.missingBones = row.missing;
        test::SyntheticHumanoid body(options);
        HumanAdjustMass(*body.human);
        const float* mass = body.human->m_HumanBoneMass;
        EXPECT_NEAR(mass[kSpine], row.spine / 82.5f, 1e-6f) << row.name;
        EXPECT_NEAR(mass[kChest], row.chest / 82.5f, 1e-6f) << row.name;
        EXPECT_NEAR(mass[kUpperChest], row.upperChest / 82.5f, 1e-6f) << row.name;
        EXPECT_NEAR(mass[kLeftFoot], row.leftFoot / 82.5f, 1e-6f) << row.name;
        float sum = 0.0f;
        for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
        {
            sum += mass[bone];
            // A missing bone must end with no mass, or it would be counted twice after the move.
            // Eyes and jaw are left out of this check.
            if (body.human->m_HumanBoneIndex[bone] < 0 && bone != kLeftEye && bone != kRightEye && bone != kJaw)
            {
                EXPECT_EQ(mass[bone], 0.0f) << row.name << " bone " << bone;
            }
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6f) << row.name;
    }
}

// Random rigid motions and bends of the T-pose, and the bone sets whose centre rules differ.
struct MeasureCase
{
    std::vector<int32_t> missing;
    int seed;
};

// The seed only selects the case and does not seed the engine. Seed 0 returns the T-pose untouched
// and draws nothing. Any other value bends the body by moving each joint up to 0.05 per axis, then
// turns and shifts the whole of it.
std::vector<float3> RandomPositions(std::mt19937& random, int seed)
{
    std::vector<float3> p(test::kSyntheticBodyJoints, test::kSyntheticBodyJoints + kHumanBodyBoneCount);
    if (seed == 0)
        return p;
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f), shift(-2.0f, 2.0f);
    const float4 q = test::RandomUnitQuat(random);
    const float3 t(shift(random), shift(random), shift(random));
    for (float3& v : p)
    {
        // The jitter comes before the shared rotation and shift, so the bend is made in the body's
        // own frame and the rest is a rigid motion.
        const float3 moved(v.x + jitter(random), v.y + jitter(random), v.z + jitter(random));
        const float3 r = QuatMulVec(q, moved);
        v = float3(r.x + t.x, r.y + t.y, r.z + t.z);
    }
    return p;
}

TEST(HumanMeasures, AgreeWithThePythonModel)
{
    const std::vector<int32_t> sets[] = {
        {}, {kChest, kUpperChest, kNeck, kLeftShoulder, kRightShoulder}, {kUpperChest}, {kNeck}, {kUpperChest, kLeftShoulder},
    };
    std::mt19937 random(163);
    struct Case
    {
        std::unique_ptr<test::SyntheticHumanoid> body;
    };
    std::vector<std::unique_ptr<test::SyntheticHumanoid>> bodies;
    test::ReferenceBytes input;
    // Five bone sets with six position sets each give 30 cases. Setup is not called, so the masses
    // and the body rotation written below reach the measures as they are.
    for (const std::vector<int32_t>& missing : sets)
        for (int seed = 0; seed < 6; ++seed)
        {
            test::SyntheticHumanoidOptions options;
            options.missingBones = missing;
            options.hands = false;
            auto body = std::make_unique<test::SyntheticHumanoid>(options);
            // Positions are drawn for every body bone, mapped or not, so each record sent to the
            // script has the same size. Only mapped bones have a node to write to.
            const std::vector<float3> p = RandomPositions(random, seed);
            for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
                if (body->Node(bone) >= 0)
                    body->global->m_X[body->Node(bone)].t = p[bone];
            // Masses off the defaults, and a default body rotation to be measured against.
            std::uniform_real_distribution<float> mass(0.0f, 0.1f);
            // These masses need not add up to 1, so a result that leans on a total of 1 would
            // disagree with the reference.
            for (float& m : body->human->m_HumanBoneMass)
                m = mass(random);
            // Odd seeds replace the default body rotation by a random one, so orientation is also
            // tested relative to something other than the identity.
            if (seed % 2 == 1)
                body->human->m_RootX.q = test::RandomUnitQuat(random);
            // The record is the bone map, the masses, the body rotation and then one 16-byte
            // position per bone. The script's reader depends on this layout.
            input.Raw(body->human->m_HumanBoneIndex, 100).Raw(body->human->m_HumanBoneMass, 100).Raw(&body->human->m_RootX.q, 16);
            for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
                input.Raw(&p[bone], 16);
            bodies.push_back(std::move(body));
        }
    test::ReferenceReader reference(test::RunReference(MORIX_HUMAN_BODY_REFERENCE_SCRIPT, "measures", input.Bytes()));
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        const test::SyntheticHumanoid& body = *bodies[i];
        const std::string where = "case " + std::to_string(i);
        // Answers are read in the order the script writes them: a centre per bone, missing bones
        // included, then mass centre, inertia and orientation. Skipping a bone here would shift
        // every later value.
        for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
        {
            float4 expected;
            reference.Read(&expected, 16);
            const float4 c = HumanBodyPartCenter(*body.human, *body.global, bone);
            EXPECT_NEAR(c.x, expected.x, 2e-6f) << where << " bone " << bone;
            EXPECT_NEAR(c.y, expected.y, 2e-6f) << where << " bone " << bone;
            EXPECT_NEAR(c.z, expected.z, 2e-6f) << where << " bone " << bone;
        }
        float4 center, inertia, orientation;
        reference.Read(&center, 16);
        reference.Read(&inertia, 16);
        reference.Read(&orientation, 16);
        const float4 c = HumanComputeMassCenter(*body.human, *body.global);
        EXPECT_NEAR(c.x, center.x, 2e-6f) << where;
        EXPECT_NEAR(c.y, center.y, 2e-6f) << where;
        EXPECT_NEAR(c.z, center.z, 2e-6f) << where;
        // Inertia is a single number sent in a four-float slot, so only x is compared.
        EXPECT_NEAR(HumanComputeMomentOfInertia(*body.human, *body.global), inertia.x, 1e-5f) << where;
        ExpectSameRotation(HumanComputeOrientation(*body.human, *body.global), orientation, 2e-6f, where);
        // The root transform takes its position from the same mass centre, so x must be exactly
        // equal, and its scale is 1.
        const xform root = HumanComputeRootX(*body.human, *body.global);
        EXPECT_EQ(root.t.x, c.x);
        EXPECT_EQ(root.s.x, 1.0f);
    }
    EXPECT_TRUE(reference.AtEnd());
}

// Both cases would divide by zero if computed plainly: a mass centre with no mass, and an
// orientation whose up direction has no length.
TEST(HumanMeasures, DegenerateBodiesGiveTheOriginAndTheIdentity)
{
    test::SyntheticHumanoid body;
    for (float& m : body.human->m_HumanBoneMass)
        m = 0.0f;
    const float4 c = HumanComputeMassCenter(*body.human, *body.global);
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 0.0f);
    EXPECT_EQ(HumanComputeMomentOfInertia(*body.human, *body.global), 0.0f);
    // Arms on the legs: no up direction.
    for (int32_t bone : {kLeftUpperArm, kRightUpperArm})
        body.global->m_X[body.Node(bone)].t = body.global->m_X[body.Node(bone == kLeftUpperArm ? kLeftUpperLeg : kRightUpperLeg)].t;
    const float4 q = HumanComputeOrientation(*body.human, *body.global);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_FALSE(std::isnan(q.x));
}

TEST(HumanSetup, FromGlobalPoseSetsRootScaleAndAxes)
{
    test::SyntheticHumanoid body;
    body.Setup();
    const Human& human = *body.human;
    // The centre of mass of the default pose, and its height as the scale.
    const float4 c = HumanComputeMassCenter(human, *body.global);
    EXPECT_NEAR(human.m_RootX.t.x, c.x, 1e-6f);
    EXPECT_NEAR(human.m_RootX.t.y, c.y, 1e-6f);
    // Exact equality, since the scale is the root height itself and not a second calculation.
    EXPECT_EQ(human.m_Scale, human.m_RootX.t.y);
    EXPECT_GT(human.m_Scale, 0.9f);
    ExpectSameRotation(HumanComputeOrientation(human, *body.global), QuatIdentity(), 1e-6f, "default pose");
    // The local default pose rebuilds the global one.
    SkeletonPose* rebuilt = body.NewPose();
    SkeletonPoseComputeGlobal(*body.skeleton, *body.defaultPose, *rebuilt);
    for (uint32_t n = 0; n < body.skeleton->m_Count; ++n)
        EXPECT_NEAR(Distance(rebuilt->m_X[n].t, body.global->m_X[n].t), 0.0f, 1e-6f) << n;

    // Axis lengths are checked by kind of bone. A bone with a child reaches to the child, while
    // the hand and toes take a quarter of the distance to their parent. Eyes and jaw have a fixed
    // 0.1, and the foot uses its height above the ground.
    auto length = [&](int32_t bone) { return HumanGetBoneAxes(human, bone).m_Length; };
    auto joint = [&](int32_t bone) { return test::kSyntheticBodyJoints[bone]; };
    EXPECT_NEAR(length(kLeftFoot), 0.08f, 1e-6f);
    EXPECT_NEAR(length(kRightFoot), 0.08f, 1e-6f);
    EXPECT_NEAR(HumanGetFootBottomHeight(human, true), 0.08f, 1e-6f);
    EXPECT_NEAR(length(kHead), Distance(joint(kHead), joint(kNeck)), 1e-6f);
    EXPECT_NEAR(length(kLeftHand), 0.25f * Distance(joint(kLeftHand), joint(kLeftLowerArm)), 1e-6f);
    EXPECT_NEAR(length(kRightToes), 0.25f * Distance(joint(kRightToes), joint(kRightFoot)), 1e-6f);
    EXPECT_NEAR(length(kLeftEye), 0.1f, 1e-6f);
    EXPECT_NEAR(length(kJaw), 0.1f, 1e-6f);
    EXPECT_NEAR(length(kSpine), Distance(joint(kSpine), joint(kChest)), 1e-6f);
    EXPECT_NEAR(length(kLeftUpperLeg), Distance(joint(kLeftUpperLeg), joint(kLeftLowerLeg)), 1e-6f);
    // The root node has no human bone and keeps new axes.
    EXPECT_EQ(body.skeleton->m_AxesArray[0].m_Type, uint32_t(kAxesEuler));
    // A frame points along its bone: the upper arm's X axis toward the elbow.
    const SkeletonAxes arm = HumanGetBoneAxes(human, kRightUpperArm);
    // The node's global rotation times the post-rotation takes the axes frame into global space,
    // so the turned X axis is the bone's direction. An x of 0.99936 means the arm runs about 2
    // degrees off the global X axis.
    const float3 along = QuatMulVec(QuatMul(body.global->m_X[body.Node(kRightUpperArm)].q, arm.m_PostQ), float3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(along.x, 0.99936f, 1e-4f);
}

// The head has no bone above it, so its axis is measured back along the body, to the neck, else
// the chest, else the spine. The spine looks upward, to the chest, the upper chest or the head.
TEST(HumanSetup, HeadAndSpineTakeTheirFallbackChildren)
{
    // One missing-bone set with the bones that head and spine should then measure to. The factor
    // shortens the head as its substitute lies further down.
    struct Row
    {
        const char* name;
        std::vector<int32_t> missing;
        int32_t headChild;
        float headFactor;
        int32_t spineChild;
    };
    // In the third row the upper chest is present, yet the head goes on to the spine; only the
    // spine bone makes use of it.
    const Row rows[] = {
        {"neck", {}, kNeck, 1.0f, kChest},
        {"no neck", {kNeck}, kChest, 0.5f, kChest},
        {"no neck or chest", {kNeck, kChest}, kSpine, 0.25f, kUpperChest},
        {"spine to head", {kNeck, kChest, kUpperChest}, kSpine, 0.25f, kHead},
    };
    for (const Row& row : rows)
    {
        test::SyntheticHumanoidOptions options;
        options.missingBones = row.missing;
        test::SyntheticHumanoid body(options);
        body.Setup();
        const float3* joint = test::kSyntheticBodyJoints;
        // With a child the factor enters twice.
        EXPECT_NEAR(HumanGetBoneAxes(*body.human, kHead).m_Length,
                    row.headFactor * row.headFactor * Distance(joint[kHead], joint[row.headChild]), 1e-6f)
            << row.name;
        EXPECT_NEAR(HumanGetBoneAxes(*body.human, kSpine).m_Length, Distance(joint[kSpine], joint[row.spineChild]), 1e-6f) << row.name;
    }
}

TEST(HumanSetup, ScaleFollowsTheBodySize)
{
    test::SyntheticHumanoid body;
    body.Setup();
    test::SyntheticHumanoid doubled;
    // The joints are moved before Setup, which reads them. Doubling each position doubles the
    // height of the mass centre, hence the scale, and takes the foot height from 0.08 to 0.16.
    for (uint32_t n = 0; n < doubled.skeleton->m_Count; ++n)
    {
        float3& t = doubled.global->m_X[n].t;
        t = float3(2.0f * t.x, 2.0f * t.y, 2.0f * t.z);
    }
    doubled.Setup();
    EXPECT_NEAR(doubled.human->m_Scale, 2.0f * body.human->m_Scale, 1e-6f);
    EXPECT_NEAR(HumanGetFootBottomHeight(*doubled.human, false), 0.16f, 1e-6f);
}

TEST(HumanSetup, CollidersFollowTheTableInBoneOrder)
{
    // 20 mapped bones, 21 nodes, 30 axes and colliders.
    test::SyntheticHumanoidOptions options;
    options.missingBones = {kUpperChest, kLeftToes, kRightToes, kLeftEye, kJaw};
    options.hands = false;
    // More axes than nodes leaves spare colliders past the mapped bones, so the test can see that
    // they keep their defaults.
    options.axesCount = 30;
    test::SyntheticHumanoid body(options);
    body.Setup();
    const Human& human = *body.human;
    // Mapped bones take collider slots one after another in bone order, without gaps, and a
    // missing bone gets -1 and uses no slot.
    int32_t next = 0;
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
        EXPECT_EQ(human.m_ColliderIndex[bone], body.Node(bone) >= 0 ? next++ : -1) << bone;
    ASSERT_EQ(next, 20);
    for (uint32_t j = 20; j < 30; ++j)
    {
        const HumanCollider& c = human.m_ColliderArray[j];
        EXPECT_EQ(c.m_Type, 1u) << j;
        EXPECT_EQ(c.m_X.s.x, 1.0f) << j;
        EXPECT_EQ(c.m_X.t.x, 0.0f) << j;
    }
    const float3* joint = test::kSyntheticBodyJoints;
    // D is the width between the upper legs and B the width between the upper arms. Collider sizes
    // are built from these two and from the bone's own axis length, so they grow with the body.
    const float D = Distance(joint[kLeftUpperLeg], joint[kRightUpperLeg]);
    const float B = Distance(joint[kLeftUpperArm], joint[kRightUpperArm]);
    auto collider = [&](int32_t bone) -> const HumanCollider& { return human.m_ColliderArray[human.m_ColliderIndex[bone]]; };
    auto length = [&](int32_t bone) { return HumanGetBoneAxes(human, bone).m_Length; };

    const HumanCollider& hips = collider(kHips);
    EXPECT_EQ(hips.m_Type, 1u);
    EXPECT_EQ(hips.m_X.t.x, 0.0f);
    EXPECT_FLOAT_EQ(hips.m_X.s.x, length(kHips));
    EXPECT_FLOAT_EQ(hips.m_X.s.y, D);
    EXPECT_FLOAT_EQ(hips.m_X.s.z, 1.5f * D);

    // The centre sits halfway along the bone. For a lower leg of length 0.4 that is 0.2, with a z
    // size of 0.07.
    const HumanCollider& shin = collider(kRightLowerLeg);
    EXPECT_EQ(shin.m_Type, 4u);
    EXPECT_FLOAT_EQ(shin.m_X.t.x, 0.5f * length(kRightLowerLeg));
    EXPECT_FLOAT_EQ(shin.m_X.s.z, 0.175f * length(kRightLowerLeg));
    EXPECT_EQ(shin.m_YMotionType, 1u);
    EXPECT_EQ(shin.m_MaxLimitX, 130.0f);

    // The offset is a quarter of the collider's own y size, on the negative side: a B of 0.4 gives
    // a size of 0.34 and an offset of -0.085.
    const HumanCollider& foot = collider(kLeftFoot);
    EXPECT_FLOAT_EQ(foot.m_X.s.y, 0.85f * B);
    EXPECT_FLOAT_EQ(foot.m_X.t.y, -0.25f * 0.85f * B);
    EXPECT_EQ(foot.m_MinLimitX, -45.0f);

    // The size follows the shoulder width and the x offset follows the bone length. With a B of
    // 0.4 the size is 0.24 and the y offset 0.2 of that, 0.048.
    const HumanCollider& head = collider(kHead);
    EXPECT_FLOAT_EQ(head.m_X.s.x, 0.6f * B);
    EXPECT_FLOAT_EQ(head.m_X.t.x, 0.5f * length(kHead));
    EXPECT_FLOAT_EQ(head.m_X.t.y, 0.2f * 0.6f * B);

    // The elbows mirror each other: the left one has its 130 degrees on the negative limit, the
    // right one on the positive.
    EXPECT_EQ(collider(kLeftLowerArm).m_MinLimitX, -130.0f);
    EXPECT_EQ(collider(kRightLowerArm).m_MaxLimitX, 130.0f);
    // Shoulders and eyes have type 0 but still hold a slot, so the colliders of later bones do not
    // move up.
    EXPECT_EQ(collider(kLeftShoulder).m_Type, 0u);
    EXPECT_EQ(collider(kLeftShoulder).m_XMotionType, 0u);
    EXPECT_EQ(collider(kRightEye).m_Type, 0u);
    EXPECT_FLOAT_EQ(collider(kChest).m_X.s.z, B);
    EXPECT_FLOAT_EQ(collider(kSpine).m_X.s.y, 0.8f * D);
    EXPECT_FLOAT_EQ(collider(kNeck).m_X.t.y, 0.1f * length(kNeck));
    EXPECT_FLOAT_EQ(collider(kLeftHand).m_X.s.z, 0.5f * length(kLeftHand));

    // A count unlike the axes count leaves every collider alone.
    test::SyntheticHumanoidOptions mismatched = options;
    // The count must equal the 30 axes for colliders to be set up at all. With 29 the bone map
    // stays at -1 and the first collider keeps its unit scale.
    mismatched.colliderCount = 29;
    test::SyntheticHumanoid other(mismatched);
    other.Setup();
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
        EXPECT_EQ(other.human->m_ColliderIndex[bone], -1);
    EXPECT_EQ(other.human->m_ColliderArray[0].m_X.s.x, 1.0f);
}

// The two conversions must be inverses of each other, so a transform sent to the collider's frame
// and back returns unchanged in position, rotation and scale. The bones chosen have different
// collider sizes and offsets.
TEST(HumanSetup, CollidersConvertToTheirBonesAndBack)
{
    test::SyntheticHumanoid body;
    body.Setup();
    std::mt19937 random(7);
    for (int32_t bone : {kHips, kLeftFoot, kHead, kRightHand})
    {
        xform x;
        x.t = float3(0.3f, -0.2f, 1.1f);
        x.q = test::RandomUnitQuat(random);
        x.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
        const xform c = HumanColliderFromBoneX(*body.human, x, bone);
        const xform back = HumanBoneFromColliderX(*body.human, c, bone);
        EXPECT_NEAR(Distance(back.t, x.t), 0.0f, 1e-5f) << bone;
        ExpectSameRotation(back.q, x.q, 1e-5f, "bone " + std::to_string(bone));
        EXPECT_NEAR(back.s.y, 1.0f, 1e-5f) << bone;
    }
    // With an index of -1 there is no collider to convert with, and the result has a zero x
    // offset.
    body.human->m_ColliderIndex[kHead] = -1;
    EXPECT_EQ(HumanColliderFromBoneX(*body.human, body.global->m_X[body.Node(kHead)], kHead).t.x, 0.0f);
}

TEST(HumanMeasures, HintsSitAtTheKneesAndElbows)
{
    test::SyntheticHumanoid body;
    body.Setup();
    const Human& human = *body.human;
    // Goals 0 and 1 are the feet, 2 and 3 the hands. Chain position 1 is the middle joint, a knee
    // or an elbow, and for the hands the hint is that joint itself.
    for (int32_t goal = 0; goal < 4; ++goal)
    {
        const int32_t middle = HumanGoalChainBone(goal, 1);
        const float3 joint = body.global->m_X[body.Node(middle)].t;
        float3 expected = joint;
        if (goal < 2)
        {
            // A knee's hint is moved a quarter of the human scale against the Y axis of the foot's
            // axes frame. That axis has unit length, so the hint lies 0.25 of the scale away from
            // the knee, which clears the 0.2 bound below.
            const int32_t foot = body.Node(HumanGoalBone(goal));
            const float3 y = QuatMulVec(HumanBoneToAxesRotation(human, foot, body.global->m_X[foot].q), float3(0.0f, 1.0f, 0.0f));
            expected =
                float3(joint.x - 0.25f * human.m_Scale * y.x, joint.y - 0.25f * human.m_Scale * y.y, joint.z - 0.25f * human.m_Scale * y.z);
            // The foot's frame is not the bone's: the hint leaves the knee.
            EXPECT_GT(Distance(expected, joint), 0.2f * human.m_Scale);
        }
        const float4 hint = HumanComputeHintPosition(human, *body.global, goal);
        EXPECT_NEAR(hint.x, expected.x, 1e-6f) << goal;
        EXPECT_NEAR(hint.y, expected.y, 1e-6f) << goal;
        EXPECT_NEAR(hint.z, expected.z, 1e-6f) << goal;
    }
}

TEST(HumanSetup, CopyAxesCopiesBonesMappedInBoth)
{
    test::SyntheticHumanoid source;
    source.Setup();
    test::SyntheticHumanoidOptions options;
    options.missingBones = {kNeck};
    options.hands = false;
    // The target is not set up, so its axis values have to come from the copy. Lacking a neck and
    // hands, its skeleton differs from the source's, and axes must be matched by human bone and
    // not by position in the array.
    test::SyntheticHumanoid target(options);
    HumanCopyAxes(*source.human, *target.human);
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        // Bones the target lacks have no axes to compare.
        if (target.Node(bone) < 0)
            continue;
        EXPECT_EQ(HumanGetBoneAxes(*target.human, bone).m_Length, HumanGetBoneAxes(*source.human, bone).m_Length) << bone;
        EXPECT_EQ(HumanGetBoneAxes(*target.human, bone).m_PostQ.x, HumanGetBoneAxes(*source.human, bone).m_PostQ.x) << bone;
    }
}

TEST(HumanSetup, HandlesTurnIntoTheirBonesFrame)
{
    test::SyntheticHumanoid body;
    // One handle is put in by hand in place of an allocated array, so the count has to be set
    // along with the pointer.
    body.human->m_HandlesCount = 1;
    Handle handle;
    handle.m_ParentHumanIndex = kRightHand;
    handle.m_X.t = float3(0.1f, 0.0f, 0.0f);
    body.human->m_Handles.Set(&handle);
    body.Setup();
    // The scale goes on the default pose after Setup, and the conversion has to pick it up: the
    // handle's 0.1 becomes 0.2 and its own scale becomes 2.
    body.defaultPose->m_X[body.Node(kRightHand)].s = float3(2.0f, 2.0f, 2.0f, 1.0f);
    const xform x = HumanHandleToAxesFrame(*body.human, 0);
    // In the frame's coordinates the handle lies along the bone axis, scaled by the node.
    const SkeletonAxes axes = HumanGetBoneAxes(*body.human, kRightHand);
    // The post-rotation undoes the turn into the axes frame and brings the offset back to the
    // node's X axis. A rotation keeps lengths, so the distance is 0.2 in either frame.
    const float3 back = QuatMulVec(axes.m_PostQ, x.t);
    EXPECT_NEAR(back.x, 0.2f, 1e-6f);
    EXPECT_NEAR(x.s.x, 2.0f, 1e-6f);
    EXPECT_NEAR(Distance(x.t, float3(0.0f, 0.0f, 0.0f)), 0.2f, 1e-6f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
