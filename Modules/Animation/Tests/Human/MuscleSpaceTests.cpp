/*
 * Tests the conversion between joint rotations and muscle values, the setup of the axes it relies
 * on, the human queries built on those axes, and the two-joint limb reach. Small hand-built
 * skeletons take the place of a full body, with axes that a test can write directly. The larger
 * tests send a batch of seeded random cases to a Python script in one stream and read its answers
 * back in the same order. The others check worked angles, Eigen's matrix conversion and degenerate
 * input. Rotations are mostly compared up to the sign of the quaternion.
 */
#include "Modules/Animation/Human/MuscleSpace.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kPi = 3.14159265f;

// A skeleton whose nodes all have axes of their own (node i, axes i), parents as given.
struct AxesSkeleton
{
    // The skeleton and both poses point into the vectors below, so the vectors get their final
    // size before the pointers are set and must not be resized afterwards. The transforms share
    // one vector, the first half local and the second half global. Tests change nodes and axes
    // through the vectors, and the skeleton sees it at once.
    explicit AxesSkeleton(const std::vector<int32_t>& parents)
    {
        const uint32_t count = static_cast<uint32_t>(parents.size());
        nodes.resize(count);
        ids.resize(count);
        axes.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            nodes[i] = SkeletonNode{parents[i], int32_t(i)};
        skeleton.m_Count = count;
        skeleton.m_Node.Set(nodes.data());
        skeleton.m_ID.Set(ids.data());
        skeleton.m_AxesCount = count;
        skeleton.m_AxesArray.Set(axes.data());
        poses.resize(2 * count);
        for (xform& x : poses)
            x = XformIdentity();
        local.m_Count = count;
        local.m_X.Set(poses.data());
        global.m_Count = count;
        global.m_X.Set(poses.data() + count);
    }
    // A copy would have vectors of its own while its skeleton and poses still pointed into the
    // source's. Declaring this also removes the implicit move, so tests that collect skeletons
    // hold them through unique_ptr.
    AxesSkeleton(const AxesSkeleton&) = delete;

    std::vector<SkeletonNode> nodes;
    std::vector<uint32_t> ids;
    std::vector<SkeletonAxes> axes;
    std::vector<xform> poses;
    Skeleton skeleton;
    SkeletonPose local;
    SkeletonPose global;
};

// The axis must have unit length, as it is not normalised here.
float4 AxisAngle(float x, float y, float z, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return float4(x * s, y * s, z * s, std::cos(radians * 0.5f));
}

// Equal up to the sign of the quaternion.
void ExpectSameRotation(const float4& actual, const float4& expected, float tolerance, const std::string& where)
{
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    const float s = dot < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x, s * expected.x, tolerance) << where;
    EXPECT_NEAR(actual.y, s * expected.y, tolerance) << where;
    EXPECT_NEAR(actual.z, s * expected.z, tolerance) << where;
    EXPECT_NEAR(actual.w, s * expected.w, tolerance) << where;
}

// With direction 0 the input is a rotation and the script returns muscle values; with direction 1
// the input holds values and the script returns a rotation. Both take 16 bytes, so the stream has
// one form.
struct DofCase
{
    int32_t direction;
    int32_t hasAxes;
    SkeletonAxes axes;
    float4 input;
};

void RandomAxes(std::mt19937& random, SkeletonAxes& axes, uint32_t type)
{
    std::uniform_real_distribution<float> limit(0.4f, 2.0f);
    std::bernoulli_distribution coin(0.5);
    axes.m_Type = type;
    axes.m_PreQ = test::RandomUnitQuat(random);
    axes.m_PostQ = test::RandomUnitQuat(random);
    axes.m_Sgn = float3(coin(random) ? 1.0f : -1.0f, coin(random) ? 1.0f : -1.0f, coin(random) ? 1.0f : -1.0f, coin(random) ? 1.0f : -1.0f);
    float3& min = axes.m_Limit.m_Min;
    float3& max = axes.m_Limit.m_Max;
    for (int c = 0; c < 3; ++c)
    {
        // Mostly real limits; now and then a pass-through side or a zero one.
        const int kind = std::uniform_int_distribution<int>(0, 9)(random);
        // A minimum of 1 or a maximum of -1, each with the wrong sign for its side, marks that
        // side as passing radians through unscaled. One draw serves both sides, so at most one of
        // them is special, and six components in ten keep two real limits.
        min[c] = kind == 0 ? 1.0f : kind == 1 ? 0.0f : -limit(random);
        max[c] = kind == 2 ? -1.0f : kind == 3 ? 0.0f : limit(random);
    }
    if (type == kAxesEuler)
    {
        // These axes get pass-through limits on both sides, so their values are plain radians and
        // the limits drawn above are dropped.
        axes.m_Limit.m_Min = float3(1, 1, 1, 1);
        axes.m_Limit.m_Max = float3(-1, -1, -1, -1);
    }
}

TEST(MuscleSpace, ConversionsAgreeWithThePythonModel)
{
    std::mt19937 random(162);
    std::uniform_real_distribution<float> value(-1.2f, 1.2f);
    std::vector<DofCase> cases;
    for (uint32_t type : {1u, 2u, 3u, 0u, 7u})
        for (int k = 0; k < 40; ++k)
            for (int32_t direction : {0, 1})
            {
                DofCase c{direction, k % 10 != 0, SkeletonAxes(), float4()};
                RandomAxes(random, c.axes, type);
                c.input =
                    direction == 0 ? test::RandomUnitQuat(random) : float4(value(random), value(random), value(random), value(random));
                // Without axes a value is a vector component divided by w, so a w near zero would
                // give huge numbers that cannot be compared closely. Raising w leaves the
                // quaternion unnormalised, but the ratio stays defined and no larger than 1 / 0.2
                // = 5.
                if (direction == 0 && !c.hasAxes && std::fabs(c.input.w) < 0.2f)
                    c.input.w = 0.2f;
                cases.push_back(c);
            }
    test::ReferenceBytes input;
    for (const DofCase& c : cases)
    {
        const uint32_t type = c.axes.m_Type;
        input.Int(c.direction).Int(c.hasAxes).Int(int32_t(type));
        input.Raw(&c.axes.m_PreQ, 16).Raw(&c.axes.m_PostQ, 16).Raw(&c.axes.m_Sgn, 16).Raw(&c.axes.m_Limit.m_Min, 16);
        input.Raw(&c.axes.m_Limit.m_Max, 16).Raw(&c.input, 16);
    }
    test::ReferenceReader reference(test::RunReference(MORIX_MUSCLE_SPACE_REFERENCE_SCRIPT, "dof", input.Bytes()));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const DofCase& c = cases[i];
        AxesSkeleton body({-1});
        body.axes[0] = c.axes;
        // A negative axes index is how a node says that it has no axes; the axes copied above then
        // stay in the array unused.
        if (!c.hasAxes)
            body.nodes[0].m_AxesId = -1;
        float4 expected;
        reference.Read(&expected, 16);
        const std::string where = "case " + std::to_string(i) + " type " + std::to_string(c.axes.m_Type) + (c.hasAxes ? "" : " no axes");
        if (c.direction == 0)
        {
            body.local.m_X[0].q = c.input;
            const float4 values = SkeletonGetDoF(body.skeleton, body.local, 0);
            // Values read through axes get a fixed tolerance. Those read without axes are ratios
            // that can exceed 1, so their tolerance grows with the expected size.
            const float tolerance =
                c.hasAxes ? 2e-4f : 1e-4f * std::max(1.0f, std::fabs(expected.x) + std::fabs(expected.y) + std::fabs(expected.z));
            EXPECT_NEAR(values.x, expected.x, tolerance) << where;
            EXPECT_NEAR(values.y, expected.y, tolerance) << where;
            EXPECT_NEAR(values.z, expected.z, tolerance) << where;
        }
        else
        {
            // Four different numbers, to show that setting the values changes the rotation and
            // leaves the translation alone.
            body.local.m_X[0].t = float3(1, 2, 3, 4);
            SkeletonSetDoF(body.skeleton, body.local, &c.input, 0);
            ExpectSameRotation(body.local.m_X[0].q, expected, 2e-4f, where);
            EXPECT_EQ(body.local.m_X[0].t.y, 2.0f) << where;
        }
    }
    EXPECT_TRUE(reference.AtEnd());
}

TEST(MuscleSpace, SettingTheValuesReadBackGivesTheRotationInsideTheLimits)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.95f, 0.95f);
    for (uint32_t type : {1u, 2u, 3u, 0u})
        for (int k = 0; k < 50; ++k)
        {
            AxesSkeleton body({-1});
            RandomAxes(random, body.axes[0], type);
            // Limits on both sides, so that every value names one angle.
            for (int c = 0; c < 3 && type != kAxesEuler; ++c)
            {
                // Turns special limits into real ones too: a pass-through minimum of 1 becomes
                // -1.1 and a zero one -0.1. With a limit of zero, all values on that side would
                // give the same angle and could not be read back. The largest angle is 0.95 * 2.1,
                // about 2 radians, which stays below the wrap at half a turn.
                body.axes[0].m_Limit.m_Min[c] = -std::fabs(body.axes[0].m_Limit.m_Min[c]) - 0.1f;
                body.axes[0].m_Limit.m_Max[c] = std::fabs(body.axes[0].m_Limit.m_Max[c]) + 0.1f;
            }
            const float4 values(value(random), value(random), value(random), 0.0f);
            SkeletonSetDoF(body.skeleton, body.local, &values, 0);
            const float4 q = body.local.m_X[0].q;
            const float4 read = SkeletonGetDoF(body.skeleton, body.local, 0);
            EXPECT_NEAR(read.x, values.x, 1e-3f) << type << " " << k;
            EXPECT_NEAR(read.y, values.y, 1e-3f) << type << " " << k;
            EXPECT_NEAR(read.z, values.z, 1e-3f) << type << " " << k;
            // The values read back may differ slightly from those set, but they must lead to the
            // same rotation, here within a tighter tolerance.
            SkeletonSetDoF(body.skeleton, body.local, &read, 0);
            ExpectSameRotation(body.local.m_X[0].q, q, 1e-4f, "again");
        }
}

TEST(MuscleSpace, TheRowsOfAxesLimitsSignsAndWraps)
{
    // Without axes: 90 degrees about Y reads (0, tan 45, 0) and sets back.
    AxesSkeleton bare({-1});
    bare.nodes[0].m_AxesId = -1;
    bare.local.m_X[0].q = AxisAngle(0, 1, 0, kPi / 2);
    const float4 v = SkeletonGetDoF(bare.skeleton, bare.local, 0);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    EXPECT_NEAR(v.z, 0.0f, 1e-6f);
    bare.local.m_X[0].q = QuatIdentity();
    SkeletonSetDoF(bare.skeleton, bare.local, &v, 0);
    ExpectSameRotation(bare.local.m_X[0].q, AxisAngle(0, 1, 0, kPi / 2), 1e-6f, "set without axes");

    // Twist first, limits -45 and 90 degrees: -45 about X reads -1, 90 reads +1.
    AxesSkeleton body({-1});
    SkeletonAxes& axes = body.axes[0];
    axes.m_Type = kAxesTwistFirst;
    axes.m_Limit.m_Min = float3(-kPi / 4, -kPi / 4, -kPi / 4, 0);
    axes.m_Limit.m_Max = float3(kPi / 2, kPi / 2, kPi / 2, 0);
    struct Row
    {
        float radians;
        float expected;
    };
    // Each side is divided by its own limit: 45 degrees reads 0.5 against the maximum of 90, while
    // -45 reads a full -1 against the minimum of -45.
    for (const Row& row : {Row{-kPi / 4, -1.0f}, Row{kPi / 2, 1.0f}, Row{kPi / 4, 0.5f}, Row{0.0f, 0.0f}})
    {
        body.local.m_X[0].q = AxisAngle(1, 0, 0, row.radians);
        EXPECT_NEAR(SkeletonGetDoF(body.skeleton, body.local, 0).x, row.expected, 1e-5f) << row.radians;
    }
    // A negative z sign flips only z; the fourth sign is not read.
    body.local.m_X[0].q = QuatNormalize(float4(0.1f, 0.2f, 0.3f, 0.9f));
    const float4 plain = SkeletonGetDoF(body.skeleton, body.local, 0);
    axes.m_Sgn = float3(1, 1, -1, 1);
    const float4 flipped = SkeletonGetDoF(body.skeleton, body.local, 0);
    axes.m_Sgn = float3(1, 1, 1, -1);
    const float4 fourth = SkeletonGetDoF(body.skeleton, body.local, 0);
    EXPECT_FLOAT_EQ(flipped.x, plain.x);
    EXPECT_FLOAT_EQ(flipped.y, plain.y);
    // The sign is applied to the angle before the limit is chosen, so the flipped angle is
    // measured against the 45 degree minimum instead of the 90 degree maximum. The value therefore
    // changes sign and also doubles.
    EXPECT_NEAR(flipped.z, -plain.z * (kPi / 2) / (kPi / 4), 1e-5f);
    EXPECT_TRUE(fourth.x == plain.x && fourth.y == plain.y && fourth.z == plain.z);
    // Put back because the checks that follow go on using these axes.
    axes.m_Sgn = float3(1, 1, 1, 1);

    // 2 x 120 degrees asks for 240, which wraps to -120 (half angle -60).
    axes.m_Limit.m_Max = float3(2.0943952f, 2.0943952f, 2.0943952f, 0);
    const float4 twice(2.0f, 0.0f, 0.0f, 0.0f);
    SkeletonSetDoF(body.skeleton, body.local, &twice, 0);
    ExpectSameRotation(body.local.m_X[0].q, AxisAngle(1, 0, 0, -2.0943952f), 1e-5f, "wrapped");
    // Exactly 180 degrees: the half angle clamps just inside 90, a finite tangent.
    axes.m_Limit.m_Max = float3(kPi, kPi, kPi, 0);
    const float4 half(1.0f, 0.0f, 0.0f, 0.0f);
    SkeletonSetDoF(body.skeleton, body.local, &half, 0);
    const float4 q = body.local.m_X[0].q;
    // The tangent of 90 degrees would have no finite value. The result may come out as either of
    // the two quaternions for half a turn, hence the absolute values below.
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
    EXPECT_NEAR(std::fabs(q.x), 1.0f, 1e-5f);
    EXPECT_LT(std::fabs(q.w), 1e-5f);

    // Pass-through limits: values are radians both ways.
    axes.m_Limit = SkeletonLimit();
    // A default limit passes radians through on both sides, so the reading is the angle of 0.7
    // itself.
    body.local.m_X[0].q = AxisAngle(0, 0, 1, 0.7f);
    EXPECT_NEAR(SkeletonGetDoF(body.skeleton, body.local, 0).z, 0.7f, 1e-5f);
    const float4 radians(0.0f, -0.3f, 0.0f, 0.0f);
    SkeletonSetDoF(body.skeleton, body.local, &radians, 0);
    ExpectSameRotation(body.local.m_X[0].q, AxisAngle(0, 1, 0, -0.3f), 1e-5f, "radians");
}

// The node's position and rotation, the parent's rotation and the child's position are all global.
// They are what the setup reads from the pose, next to the bone's description, the mirror flag and
// the length factor.
struct SetupCase
{
    bool hasParent;
    float4 parentQ;
    float3 t;
    float4 q;
    bool hasChild;
    float3 child;
    HumanBoneDescription description;
    bool notMirrored;
    float factor;
};

TEST(MuscleSpace, AxesSetupAgreesWithThePythonModel)
{
    std::mt19937 random(30);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<SetupCase> cases;
    for (int k = 0; k < 120; ++k)
    {
        SetupCase c;
        // The conditions repeat with different periods, so that they meet in many combinations.
        // Every fourth case has no parent, every fifth no child, and every seventh puts the child
        // at the node's own place, where the bone has no direction.
        c.hasParent = k % 4 != 0;
        c.parentQ = test::RandomUnitQuat(random);
        c.t = float3(unit(random), unit(random), unit(random), 0);
        c.q = test::RandomUnitQuat(random);
        c.hasChild = k % 5 != 0;
        c.child = k % 7 == 0 ? c.t : float3(unit(random), unit(random), unit(random), 0);
        // Every body bone's description, mirrored or not, with factors of either sign.
        c.description = *GetHumanBoneDescription(k % kHumanBodyBoneCount);
        if (k % 11 == 0)
            c.description.m_AxisChoice = -3;
        c.notMirrored = k % 3 != 0;
        c.factor = k % 6 == 0 ? -0.5f : 1.0f + 0.5f * unit(random);
        cases.push_back(c);
    }
    test::ReferenceBytes input;
    for (const SetupCase& c : cases)
    {
        const HumanBoneDescription& d = c.description;
        input.Int(c.hasParent).Raw(&c.parentQ, 16).Raw(&c.t, 16).Raw(&c.q, 16).Int(c.hasChild).Raw(&c.child, 16);
        input.Raw(&d.m_PreQHint, 16).Raw(&d.m_AxisHint, 16).Raw(&d.m_Min, 16).Raw(&d.m_Max, 16).Raw(&d.m_Sign, 16);
        input.Int(d.m_AxesType).Int(d.m_AxisChoice).Int(c.notMirrored).Float(c.factor);
    }
    test::ReferenceReader reference(test::RunReference(MORIX_MUSCLE_SPACE_REFERENCE_SCRIPT, "setup", input.Bytes()));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const SetupCase& c = cases[i];
        // A chain of parent, node and child. A case without a parent uses node 0 itself, so the
        // node's transform is then written there, over the parent rotation set first. The child
        // stays node 2 in both cases, because the setup is told its index.
        AxesSkeleton body({-1, 0, 1});
        body.global.m_X[0].q = c.parentQ;
        body.global.m_X[1].t = c.t;
        body.global.m_X[1].q = c.q;
        body.global.m_X[2].t = c.child;
        const int32_t node = c.hasParent ? 1 : 0;
        if (!c.hasParent)
        {
            body.global.m_X[0].t = c.t;
            body.global.m_X[0].q = c.q;
        }
        SkeletonSetupAxes(body.skeleton, body.global, c.description, node, c.hasChild ? 2 : -1, c.notMirrored, c.factor);
        const SkeletonAxes& axes = body.axes[node];
        // Six groups of four floats: pre rotation, post rotation, sign, minimum, maximum and
        // length. Signs and limits are compared in three components, and the length is the first
        // float of the last group.
        float expected[24];
        reference.Read(expected, sizeof(expected));
        const std::string where = "case " + std::to_string(i);
        ExpectSameRotation(axes.m_PreQ, float4(expected[0], expected[1], expected[2], expected[3]), 1e-4f, where + " pre");
        ExpectSameRotation(axes.m_PostQ, float4(expected[4], expected[5], expected[6], expected[7]), 1e-4f, where + " post");
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(axes.m_Sgn[k], expected[8 + k]) << where << " sign";
            EXPECT_FLOAT_EQ(axes.m_Limit.m_Min[k], expected[12 + k]) << where << " min";
            EXPECT_FLOAT_EQ(axes.m_Limit.m_Max[k], expected[16 + k]) << where << " max";
        }
        EXPECT_NEAR(axes.m_Length, expected[20], 1e-5f * std::max(1.0f, expected[20])) << where << " length";
        // The length is not the last thing to agree on: the type must come over from the
        // description unchanged, as it decides how values are later converted.
        EXPECT_EQ(axes.m_Type, uint32_t(c.description.m_AxesType)) << where;
    }
    EXPECT_TRUE(reference.AtEnd());
}

TEST(MuscleSpace, TheFrameRotationEqualsEigensMatrixConversion)
{
    std::mt19937 random(12);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    HumanBoneDescription description = *GetHumanBoneDescription(kHips);
    description.m_PreQHint = float4(0, 0, 0, 1);
    for (int k = 0; k < 200; ++k)
    {
        AxesSkeleton body({-1, 0});
        const Eigen::Vector3f d(unit(random), unit(random), unit(random));
        const Eigen::Vector3f hint(unit(random), unit(random), unit(random));
        description.m_AxisHint = float3(hint.x(), hint.y(), hint.z(), 0);
        body.global.m_X[1].t = float3(d.x(), d.y(), d.z(), 0);
        // The root node has an identity transform, so the child's position is the bone's direction
        // and, with a factor of 1, its length the bone's length. X lies along the bone, Y along
        // the hint crossed with it, and Z completes a right-handed frame.
        SkeletonSetupAxes(body.skeleton, body.global, description, 0, 1, true, 1.0f);
        Eigen::Matrix3f basis;
        const Eigen::Vector3f X = d.normalized();
        const Eigen::Vector3f Y = hint.cross(d).normalized();
        basis.col(0) = X;
        basis.col(1) = Y;
        basis.col(2) = X.cross(Y);
        const Eigen::Quaternionf expected(basis);
        // The node sits at the identity: the frame is the post rotation itself.
        ExpectSameRotation(body.axes[0].m_PostQ, float4(expected.x(), expected.y(), expected.z(), expected.w()), 1e-5f, std::to_string(k));
        EXPECT_NEAR(body.axes[0].m_Length, d.norm(), 1e-5f);
    }
    // A child at the node's own place keeps the start axes; the length is the factor's size.
    AxesSkeleton body({-1, 0});
    // Both nodes are at the origin in a fresh skeleton, so there is no direction to build a frame
    // from. The factor then gives the length directly, without its sign.
    SkeletonSetupAxes(body.skeleton, body.global, description, 0, 1, true, -0.25f);
    ExpectSameRotation(body.axes[0].m_PostQ, QuatIdentity(), 0.0f, "start axes");
    EXPECT_EQ(body.axes[0].m_Length, 0.25f);
    // A node without axes is left alone.
    body.nodes[1].m_AxesId = -1;
    // A marker that a setup of this node would overwrite. The axes entry still exists, and it is
    // the negative index in the node that must keep it untouched.
    body.axes[1].m_Length = 9.0f;
    SkeletonSetupAxes(body.skeleton, body.global, description, 1, -1, true, 1.0f);
    EXPECT_EQ(body.axes[1].m_Length, 9.0f);
}

TEST(MuscleSpace, HumanQueriesReadTheMappedBonesAxes)
{
    AxesSkeleton body({-1, 0, 1});
    body.axes[1].m_Limit.m_Min = float3(-0.1f, -0.2f, -0.3f, 0);
    body.axes[1].m_Limit.m_Max = float3(0.4f, 0.5f, 0.6f, 0);
    body.axes[1].m_Length = 0.07f;
    body.axes[2].m_Length = 0.09f;
    body.axes[1].m_PostQ = AxisAngle(0, 0, 1, kPi / 2);
    Human human;
    human.m_Skeleton.Set(&body.skeleton);
    // Ties the two feet to nodes 1 and 2. The jaw gets no node, which makes it the unmapped bone
    // of the checks below.
    human.m_HumanBoneIndex[kLeftFoot] = 1;
    human.m_HumanBoneIndex[kRightFoot] = 2;
    float min = 0, max = 0;
    // "Left Foot Twist In-Out" drives the foot's Y axis.
    HumanGetMuscleLimits(human, 27, min, max);
    EXPECT_EQ(min, -0.2f);
    EXPECT_EQ(max, 0.5f);
    // "Jaw Close" without a jaw, and a muscle past the table.
    for (int32_t muscle : {19, 55, -1})
    {
        // The two variables still hold the limits of an earlier query, so an invalid muscle must
        // write the pass-through pair 1 and -1 and not merely return.
        HumanGetMuscleLimits(human, muscle, min, max);
        EXPECT_TRUE(min == 1.0f && max == -1.0f) << muscle;
    }
    EXPECT_EQ(HumanGetBoneAxes(human, kLeftFoot).m_Length, 0.07f);
    // An unmapped bone yields neutral axes: radians pass through on all sides and the length is 1.
    const SkeletonAxes jaw = HumanGetBoneAxes(human, kJaw);
    EXPECT_TRUE(jaw.m_Type == kAxesEuler && jaw.m_Limit.m_Min.x == 1 && jaw.m_Limit.m_Max.x == -1 && jaw.m_Length == 1);
    EXPECT_EQ(HumanGetFootBottomHeight(human, true), 0.07f);
    EXPECT_EQ(HumanGetFootBottomHeight(human, false), 0.09f);
    const float4 height = HumanGetFootBottomHeightVector(human, false);
    EXPECT_TRUE(height.x == 0.09f && height.y == 0 && height.z == 0 && height.w == 0);
    const float4 q = AxisAngle(1, 0, 0, 0.5f);
    const float4 toAxes = HumanBoneToAxesRotation(human, 1, q);
    // The post rotation is multiplied on the right. The reverse conversion must take it off on the
    // same side, which the next check shows by getting q back.
    ExpectSameRotation(toAxes, QuatMul(q, AxisAngle(0, 0, 1, kPi / 2)), 1e-6f, "to axes");
    ExpectSameRotation(HumanAxesToBoneRotation(human, 1, toAxes), q, 1e-6f, "and back");

    // The end of a bone: its frame's X at its length, scaled, from the node.
    body.global.m_X[1].t = float3(1, 0, 0, 0);
    body.global.m_X[1].s = float3(2, 3, 4, 1);
    // The post rotation turns X onto Y, so the length of 0.07 first becomes (0, 0.07, 0). The
    // node's scale then multiplies y by 3, and adding its position gives (1, 0.21, 0). Scaling
    // before the rotation would use the x factor and give 0.14.
    const float3 e = SkeletonBoneEndPosition(body.skeleton, 1, body.global);
    EXPECT_NEAR(e.x, 1.0f, 1e-6f);
    EXPECT_NEAR(e.y, 0.07f * 3.0f, 1e-6f);
    EXPECT_NEAR(e.z, 0.0f, 1e-6f);
}

TEST(MuscleSpace, TheReachPowerFollowsTheExactFourthPower)
{
    // The fast exponent's quadratic is off by up to 0.45% between powers of two: v = 2 r^4 - 1
    // stays within 0.008 of the exact one, and is exact at powers of two.
    for (int i = 0; i <= 1000; ++i)
    {
        const float r = float(i) / 1000.0f;
        EXPECT_NEAR(2.0f * LimbReachPow4(r) - 1.0f, 2.0f * std::pow(r, 4.0f) - 1.0f, 8e-3f) << r;
    }
    EXPECT_EQ(LimbReachPow4(1.0f), 1.0f);
    EXPECT_EQ(LimbReachPow4(0.5f), 0.0625f);
    EXPECT_EQ(LimbReachPow4(0.25f), 1.0f / 256.0f);
    // Zero has no finite logarithm, so this end needs its own check. A tiny positive result is
    // accepted, while NaN would fail the comparison.
    EXPECT_LT(LimbReachPow4(0.0f), 1e-30f);
}

TEST(MuscleSpace, LimbReachesAgreeWithThePythonModel)
{
    std::mt19937 random(176);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> scale(0.8f, 1.25f);
    struct Case
    {
        float weight;
        float3 goal;
    };
    std::vector<Case> cases;
    std::vector<std::unique_ptr<AxesSkeleton>> limbs;
    test::ReferenceBytes input;
    auto put = [&input](const xform& x) { input.Raw(&x.t, 16).Raw(&x.q, 16).Raw(&x.s, 16); };
    for (int k = 0; k < 60; ++k)
    {
        // The top's parent, then top, middle and end.
        auto limb = std::make_unique<AxesSkeleton>(std::vector<int32_t>{-1, 0, 1, 2});
        // The top's parent serves just to carry a global transform into the limb and takes no
        // muscle values.
        limb->nodes[0].m_AxesId = -1;
        for (int i = 0; i < 4; ++i)
        {
            xform& x = limb->local.m_X[i];
            x.t = float3(unit(random), unit(random), unit(random), 0.0f);
            x.q = test::RandomUnitQuat(random);
            const float s = scale(random);
            x.s = float3(s, s, s, 1.0f);
        }
        for (int i = 1; i < 4; ++i)
        {
            RandomAxes(random, limb->axes[i], k % 2 == 0 ? kAxesTwistFirst : kAxesSwingFirst);
            // The random limits may be zero or pass-through, so the z pair, which bounds the bend
            // of the joint, is replaced by real limits on both sides. The lengths are kept between
            // 0.3 and 0.8 so that no bone vanishes.
            limb->axes[i].m_Limit.m_Min.z = -1.2f;
            limb->axes[i].m_Limit.m_Max.z = 1.4f;
            limb->axes[i].m_Length = 0.3f + 0.5f * std::fabs(unit(random));
        }
        // The reach takes both poses, so the global one must be computed once the local transforms
        // are final.
        SkeletonPoseComputeGlobal(limb->skeleton, limb->local, limb->global);
        Case c{k % 5 == 0 ? 1.0f : 0.1f + 0.9f * std::fabs(unit(random)), float3(2 * unit(random), 2 * unit(random), 2 * unit(random), 0)};
        input.Float(c.weight).Raw(&c.goal, 16);
        // The script gets the parent and the top in global space and the limb's three nodes in
        // local space, from which the rest of the chain follows.
        put(limb->global.m_X[0]);
        put(limb->global.m_X[1]);
        for (int i = 1; i < 4; ++i)
            put(limb->local.m_X[i]);
        for (int i = 1; i < 4; ++i)
        {
            const SkeletonAxes& a = limb->axes[i];
            input.Int(int32_t(a.m_Type)).Raw(&a.m_PreQ, 16).Raw(&a.m_PostQ, 16).Raw(&a.m_Sgn, 16);
            input.Raw(&a.m_Limit.m_Min, 16).Raw(&a.m_Limit.m_Max, 16).Float(a.m_Length);
        }
        cases.push_back(c);
        limbs.push_back(std::move(limb));
    }
    test::ReferenceReader reference(test::RunReference(MORIX_MUSCLE_SPACE_REFERENCE_SCRIPT, "reach", input.Bytes()));
    for (size_t k = 0; k < cases.size(); ++k)
    {
        AxesSkeleton& limb = *limbs[k];
        // The reach writes its result into the local pose it is given. Nodes 1, 2 and 3 are the
        // top, middle and end, matching the order in which the script writes its rotations.
        SkeletonLimbReach(limb.skeleton, 1, 2, 3, cases[k].goal, limb.local, cases[k].weight, limb.global);
        for (int i = 1; i < 4; ++i)
        {
            float4 expected;
            reference.Read(&expected, 16);
            ExpectSameRotation(limb.local.m_X[i].q, expected, 2e-4f, "case " + std::to_string(k) + " node " + std::to_string(i));
        }
    }
    EXPECT_TRUE(reference.AtEnd());
}

// A straight arm along X: top at the origin, middle at 1, end at 2, each bone of length 1.
struct Limb : AxesSkeleton
{
    Limb() : AxesSkeleton({-1, 0, 1, 2})
    {
        // With an identity pre rotation hint and Z as the axis hint, a bone along X gets the frame
        // X, Z x X = Y, X x Y = Z. The axes thus coincide with the world's, which makes the
        // expected angles easy to follow.
        HumanBoneDescription description = *GetHumanBoneDescription(kLeftLowerArm);
        description.m_PreQHint = float4(0, 0, 0, 1);
        description.m_AxisHint = float3(0, 0, 1, 0);
        for (int i = 0; i < 4; ++i)
            global.m_X[i].t = float3(float(i), 0, 0, 0);
        // Node 3 is there as the child of the end node, giving that bone its direction and length
        // of 1. It gets no axes setup of its own.
        for (int i = 0; i < 3; ++i)
            SkeletonSetupAxes(skeleton, global, description, i, i + 1, true, 1.0f);
        // Filled in after the setup from the straight global pose, so that both poses describe the
        // same arm when the reach starts.
        SkeletonPoseComputeLocal(skeleton, global, local);
    }
};

TEST(MuscleSpace, ALimbReachTurnsTheLimbTowardTheGoalAndBlendsByWeight)
{
    const float3 goal(0.0f, 1.5f, 0.5f, 0.0f);
    Limb full;
    SkeletonLimbReach(full.skeleton, 0, 1, 2, goal, full.local, 1.0f, full.global);
    // The tip is measured in the global pose, so that pose is rebuilt from the local rotations the
    // reach has changed.
    SkeletonPoseComputeGlobal(full.skeleton, full.local, full.global);
    const float3 e = SkeletonBoneEndPosition(full.skeleton, 2, full.global);
    // The limb's tip points at the goal.
    const Eigen::Vector3f tip(e.x, e.y, e.z);
    const Eigen::Vector3f toGoal(goal.x, goal.y, goal.z);
    // A dot product of 0.9999 allows about 0.8 degrees between the two directions. This checks
    // where the limb points and not how far it gets.
    EXPECT_GT(tip.normalized().dot(toGoal.normalized()), 0.9999f);

    // Half the weight: each local rotation halfway (normalised) between the kept and the full one.
    Limb half;
    // Copied before the call, since the reach overwrites the local pose and the starting rotation
    // is needed for the expected midpoint.
    const float4 kept = half.local.m_X[1].q;
    SkeletonLimbReach(half.skeleton, 0, 1, 2, goal, half.local, 0.5f, half.global);
    const float4 target = full.local.m_X[1].q;
    ExpectSameRotation(half.local.m_X[1].q,
                       QuatNormalize(float4(kept.x + target.x, kept.y + target.y, kept.z + target.z, kept.w + target.w)), 1e-5f, "half");

    // No weight, no length, or a goal straight behind: the limb, or its top, stays.
    struct Row
    {
        const char* name;
        float weight;
        bool zeroLength;
        float3 goal;
    };
    for (const Row& row : {Row{"no weight", 0.0f, false, goal}, Row{"no length", 1.0f, true, goal}})
    {
        Limb limb;
        if (row.zeroLength)
            for (SkeletonAxes& axes : limb.axes)
                axes.m_Length = 0.0f;
        // A copy of the shared pose vector, whose first four entries are the local transforms, so
        // index i below is local node i. The comparison allows no tolerance, as the reach must
        // return without touching them.
        const std::vector<xform> before = limb.poses;
        SkeletonLimbReach(limb.skeleton, 0, 1, 2, row.goal, limb.local, row.weight, limb.global);
        for (int i = 0; i < 4; ++i)
            ExpectSameRotation(limb.local.m_X[i].q, before[i].q, 0.0f, row.name);
    }
    // A limb that cannot bend (no bend limits) and a goal straight behind it: no single shortest
    // arc, and the top keeps its rotation rather than taking a zero one.
    Limb behind;
    // With both bend limits at zero, whatever bend value the reach asks for becomes an angle of
    // zero. The arm stays straight along +X while the goal lies along -X.
    for (int i : {1, 2})
        behind.axes[i].m_Limit.m_Min.z = behind.axes[i].m_Limit.m_Max.z = 0.0f;
    const float4 top = behind.local.m_X[0].q;
    SkeletonLimbReach(behind.skeleton, 0, 1, 2, float3(-3.0f, 0, 0, 0), behind.local, 1.0f, behind.global);
    ExpectSameRotation(behind.local.m_X[0].q, top, 1e-6f, "behind");
    EXPECT_TRUE(std::isfinite(behind.global.m_X[0].q.x));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
