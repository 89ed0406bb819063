/*
 * Checks the two-bone limb solver, the stretch and the hint on a five-node chain: parent, top,
 * mid, end and tip. A Limb is built from global joint positions, optionally bent through its
 * muscles, and then handed to LimbSolveTwoBone, LimbStretch or LimbApplyHint, which change its
 * local pose. Solver and hint results are mostly judged by EigenPositions, which composes the
 * local pose again without the engine's own global computation. The global pose passed to a call
 * has to match the local one, which the constructor and Bend both take care of.
 */
#include "Modules/Animation/Human/LimbIK.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
Eigen::Vector3f V(const float3& v) { return Eigen::Vector3f(v.x, v.y, v.z); }
// Not normalised here, unlike the positions helper's use of it, so callers add that where they
// need a unit rotation.
Eigen::Quaternionf Q(const float4& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }

// A parent node, then top, mid and end, and a tip the end's bone points at; every node but
// the parent has axes set up as an arm's from the global pose.
struct Limb
{
    // Joints must hold at least five positions. The order matters: the axes are set up from the
    // global positions, and the local pose is derived from the global one last. Nodes 1 to 4 start
    // with identity global rotations, so a turned parent shows up as its inverse in node 1's local
    // rotation.
    explicit Limb(const std::vector<float3>& joints, const float4& parentRotation = QuatIdentity())
    {
        const uint32_t count = 5;
        for (uint32_t i = 0; i < count; ++i)
            nodes[i] = SkeletonNode{int32_t(i) - 1, i == 0 ? -1 : int32_t(i)};
        skeleton.m_Count = count;
        skeleton.m_Node.Set(nodes);
        skeleton.m_ID.Set(ids);
        skeleton.m_AxesCount = count;
        skeleton.m_AxesArray.Set(axes);
        for (xform& x : poses)
            x = XformIdentity();
        local.m_Count = global.m_Count = count;
        local.m_X.Set(poses);
        // One array backs both poses: entries 0 to 4 are local and 5 to 9 are global.
        global.m_X.Set(poses + count);
        for (uint32_t i = 0; i < count; ++i)
            global.m_X[i].t = joints[i];
        global.m_X[0].q = parentRotation;
        const int32_t bones[3] = {kLeftUpperArm, kLeftLowerArm, kLeftHand};
        for (int32_t i = 1; i <= 3; ++i)
            SkeletonSetupAxes(skeleton, global, *GetHumanBoneDescription(bones[i - 1]), i, i + 1, true, 1.0f);
        SkeletonPoseComputeLocal(skeleton, global, local);
    }
    // The skeleton and the poses point into this object's own arrays, so a copy would go on using
    // the original's storage.
    Limb(const Limb&) = delete;

    void ComputeGlobal() { SkeletonPoseComputeGlobal(skeleton, local, global); }
    // The sum of the top-mid and mid-end bones, which is the limb's reach when straight. It is
    // read from the global pose, so that has to be current.
    float Length() const { return (V(global.m_X[2].t) - V(global.m_X[1].t)).norm() + (V(global.m_X[3].t) - V(global.m_X[2].t)).norm(); }

    // Node positions from the local pose, composed by Eigen.
    std::vector<Eigen::Vector3f> EigenPositions() const
    {
        std::vector<Eigen::Vector3f> p(5);
        std::vector<Eigen::Quaternionf> r(5);
        std::vector<Eigen::Vector3f> s(5);
        for (int i = 0; i < 5; ++i)
        {
            const xform& x = local.m_X[i];
            if (i == 0)
            {
                p[0] = V(x.t), r[0] = Q(x.q).normalized(), s[0] = V(x.s);
                continue;
            }
            // The parent's accumulated scale is applied to the offset before the parent's
            // rotation. Scale is multiplied per component and never rotated.
            p[i] = p[i - 1] + r[i - 1] * s[i - 1].cwiseProduct(V(x.t));
            r[i] = r[i - 1] * Q(x.q).normalized();
            s[i] = s[i - 1].cwiseProduct(V(x.s));
        }
        return p;
    }

    SkeletonNode nodes[5];
    uint32_t ids[5] = {};
    SkeletonAxes axes[5];
    xform poses[10];
    Skeleton skeleton;
    SkeletonPose local;
    SkeletonPose global;
};

float3 F3(const Eigen::Vector3f& v) { return float3(v.x(), v.y(), v.z(), 0.0f); }

// A random arm bent by random muscles, with its global pose current.
std::vector<float3> RandomJoints(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), length(0.2f, 0.6f);
    std::vector<float3> joints{float3(unit(random), unit(random), unit(random), 0.0f)};
    Eigen::Vector3f at = V(joints[0]) + Eigen::Vector3f(unit(random), unit(random), unit(random)) * 0.2f;
    joints.push_back(F3(at));
    // Along -X with some spread, as the left arm's axes expect.
    for (int i = 0; i < 3; ++i)
    {
        const Eigen::Vector3f d = (Eigen::Vector3f(-1.0f, 0.3f * unit(random), 0.3f * unit(random))).normalized();
        // Three bones are added, each 0.2 to 0.6 long: top to mid, mid to end, and end to tip.
        // With the parent and the top this gives the five joints a Limb needs.
        at += d * length(random);
        joints.push_back(F3(at));
    }
    return joints;
}

// Draws the same six values for the same generator state, which lets a test bend several limbs
// alike. The mid's third value stays between 0.3 and 0.9, so it is never zero.
void Bend(std::mt19937& random, Limb& limb)
{
    std::uniform_real_distribution<float> value(-0.5f, 0.5f), bend(0.3f, 0.9f);
    const float4 top(value(random), value(random), value(random), 0.0f);
    const float4 mid(value(random), 0.3f * value(random), bend(random), 0.0f);
    SkeletonSetDoF(limb.skeleton, limb.local, &top, 1);
    SkeletonSetDoF(limb.skeleton, limb.local, &mid, 2);
    // Setting muscles changes only the local pose, and the solver is handed the global one as
    // well.
    limb.ComputeGlobal();
}

// Expects unit quaternions and ignores their sign. For a small angle a the gap is about a * a / 8,
// so a limit of 1e-6 allows some 0.0028 radians.
float RotationGap(const float4& a, const float4& b) { return 1.0f - std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w); }

TEST(LimbIK, AReachableGoalIsReachedOnRandomLimbs)
{
    std::mt19937 random(2420);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), reach(0.0f, 1.0f);
    for (int k = 0; k < 60; ++k)
    {
        Limb limb(RandomJoints(random), test::RandomUnitQuat(random));
        Bend(random, limb);
        const Eigen::Vector3f top = V(limb.global.m_X[1].t);
        const float la = (V(limb.global.m_X[2].t) - top).norm();
        const float lb = (V(limb.global.m_X[3].t) - V(limb.global.m_X[2].t)).norm();
        // Anywhere between the folded and the straight limb, kept off both ends.
        const float lo = std::fabs(la - lb) + 0.05f * (la + lb), hi = 0.98f * (la + lb);
        const float distance = lo + reach(random) * (hi - lo);
        const Eigen::Vector3f goal = top + Eigen::Vector3f(unit(random), unit(random), unit(random)).normalized() * distance;
        LimbSolveTwoBone(limb.skeleton, 1, 2, 3, F3(goal), limb.local, 1.0f, limb.global);
        const std::vector<Eigen::Vector3f> p = limb.EigenPositions();
        EXPECT_LT((p[3] - goal).norm(), 1e-4f * (la + lb)) << "limb " << k;
        // Only the top and mid rotate; the bones keep their lengths.
        EXPECT_NEAR((p[2] - p[1]).norm(), la, 1e-5f) << "limb " << k;
    }
}

// Solves the same bent limb with weights 0, 1 and 0.5, and rebuilds the half-weight result by hand
// from the other two. The goal may lie within reach or out of it; the blending has to hold in both
// cases.
TEST(LimbIK, WeightsBetweenEntryAndSolvedRotations)
{
    std::mt19937 random(2421);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int k = 0; k < 20; ++k)
    {
        const std::vector<float3> joints = RandomJoints(random);
        const float4 parent = test::RandomUnitQuat(random);
        const float3 goal = F3(V(joints[1]) + Eigen::Vector3f(unit(random), unit(random), unit(random)) * 0.4f);
        Limb entry(joints, parent), solved(joints, parent), half(joints, parent);
        // Seeding with the same k before each Bend gives every copy the same entry pose, so they
        // differ only by the weight of the solve.
        std::mt19937 same(k);
        Bend(same, entry);
        same.seed(k), Bend(same, solved);
        same.seed(k), Bend(same, half);
        LimbSolveTwoBone(entry.skeleton, 1, 2, 3, goal, entry.local, 0.0f, entry.global);
        LimbSolveTwoBone(solved.skeleton, 1, 2, 3, goal, solved.local, 1.0f, solved.global);
        LimbSolveTwoBone(half.skeleton, 1, 2, 3, goal, half.local, 0.5f, half.global);
        // No weight: the relaxed mid and the aimed top go back to their entry rotations.
        Limb fresh(joints, parent);
        same.seed(k), Bend(same, fresh);
        for (int i : {1, 2, 3})
            EXPECT_LT(RotationGap(entry.local.m_X[i].q, fresh.local.m_X[i].q), 1e-6f) << "limb " << k << " node " << i;
        // Half the weight: the mid halfway (normalised) between entry and solved.
        const float4 m0 = fresh.local.m_X[2].q, m1 = solved.local.m_X[2].q;
        // Opposite signs stand for the same rotation, so m1 is flipped onto m0's side. Otherwise
        // the sum could blend the long way round or nearly cancel out. Normalising makes dividing
        // the sum by two unnecessary.
        const float s = m0.x * m1.x + m0.y * m1.y + m0.z * m1.z + m0.w * m1.w < 0.0f ? -1.0f : 1.0f;
        const float4 mid = QuatNormalize(float4(m0.x + s * m1.x, m0.y + s * m1.y, m0.z + s * m1.z, m0.w + s * m1.w));
        EXPECT_LT(RotationGap(half.local.m_X[2].q, mid), 1e-6f) << "limb " << k;
        // And the top: aimed by Eigen's shortest arc from where the half-bent limb's end lies,
        // then (1 - 0.5)^4 of the way back to the entry.
        Limb aimed(joints, parent);
        same.seed(k), Bend(same, aimed);
        // Only the mid comes from the half-weight solve. The top keeps its entry rotation, so p[3]
        // is the end's position just before aiming.
        aimed.local.m_X[2].q = half.local.m_X[2].q;
        const std::vector<Eigen::Vector3f> p = aimed.EigenPositions();
        const Eigen::Quaternionf parentGlobal = Q(aimed.local.m_X[0].q).normalized();
        const Eigen::Quaternionf entryTop = Q(fresh.local.m_X[1].q).normalized();
        const Eigen::Quaternionf arc = Eigen::Quaternionf::FromTwoVectors(p[3] - p[1], V(goal) - p[1]);
        // The arc is a turn in world space, while the top's rotation is stored relative to its
        // parent. Going into world space, turning and coming back gives conjugate(parent) * arc *
        // parent * entry.
        Eigen::Quaternionf top = parentGlobal.conjugate() * arc * parentGlobal * entryTop;
        const float sign = top.dot(entryTop) < 0.0f ? -1.0f : 1.0f;
        // At weight 0.5 the way back is 0.5^4 = 1/16. The same rule gives 1 at weight 0, a full
        // return to the entry as checked above, and 0 at weight 1, where the aim stands.
        top.coeffs() += (1.0f / 16.0f) * (sign * entryTop.coeffs() - top.coeffs());
        top.normalize();
        EXPECT_LT(RotationGap(half.local.m_X[1].q, float4(top.x(), top.y(), top.z(), top.w())), 1e-5f) << "limb " << k;
    }
}

TEST(LimbIK, AnUnreachableGoalGivesAStraightLimbPointingAtIt)
{
    std::mt19937 random(2422);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), beyond(1.05f, 3.0f);
    for (int k = 0; k < 30; ++k)
    {
        Limb limb(RandomJoints(random), test::RandomUnitQuat(random));
        Bend(random, limb);
        const float length = limb.Length();
        const Eigen::Vector3f top = V(limb.global.m_X[1].t);
        // The goal lies at 1.05 to 3 times the limb's length from the top, beyond reach in any
        // direction.
        const Eigen::Vector3f goal = top + Eigen::Vector3f(unit(random), unit(random), unit(random)).normalized() * length * beyond(random);
        LimbSolveTwoBone(limb.skeleton, 1, 2, 3, F3(goal), limb.local, 1.0f, limb.global);
        const std::vector<Eigen::Vector3f> p = limb.EigenPositions();
        EXPECT_NEAR((p[3] - p[1]).norm(), length, 1e-4f * length) << "limb " << k;
        // A dot product this close to 1 allows an angle of about 0.0014 radians between the limb
        // and the goal.
        EXPECT_GT((p[3] - p[1]).normalized().dot((goal - top).normalized()), 1.0f - 1e-6f) << "limb " << k;
        // The two checks above use only the top and the end, so this one also covers the mid and
        // the tip.
        for (const Eigen::Vector3f& v : p)
            EXPECT_TRUE(v.allFinite()) << "limb " << k;
    }
}

TEST(LimbIK, StretchLengthensMidAndEndByTheRowsFactor)
{
    struct Row
    {
        float stretch;
        float ratio;
        // Between 1 - s and 1 + s, e = (ratio - (1 - s)) / (2s) runs from 0 to 1. For s = 0.05 and
        // ratio 1, e is 0.5 and the factor 1 + 0.05 * 0.25 = 1.0125. For s = 0.1 and ratio 0.95, e
        // is 0.25 and the factor 1.00625. At e = 1 this meets 1 + s without a jump.
        float factor;
    };
    const Row rows[] = {
        {0.0f, 0.5f, 1.0f},     {0.0f, 1.0f, 1.0f},      {0.0f, 2.0f, 1.0f}, // no stretch never changes
        {0.05f, 1.05f, 1.05f},  {0.05f, 3.0f, 1.05f},                        // from 1 + s on: 1 + s
        {0.05f, 0.9f, 1.0f},    {0.05f, 0.95f, 1.0f},                        // at or below 1 - s: nothing
        {0.05f, 1.0f, 1.0125f}, {0.1f, 0.95f, 1.00625f},                     // s e^2 + 1 between
    };
    for (const Row& row : rows)
    {
        Limb limb({float3(0, 1, 0, 0), float3(0, 0, 0, 0), float3(-0.5f, 0, 0.1f, 0), float3(-1.0f, 0, 0, 0), float3(-1.2f, 0, 0, 0)});
        // An odd value in the unused fourth component shows whether the stretch scales more than
        // x, y and z; the loop below expects it unchanged.
        limb.local.m_X[2].t.w = limb.local.m_X[3].t.w = 7.0f;
        const float length = limb.Length();
        const xform before[5] = {limb.local.m_X[0], limb.local.m_X[1], limb.local.m_X[2], limb.local.m_X[3], limb.local.m_X[4]};
        // The top is at the origin, so the goal's distance is exactly ratio times the summed bone
        // lengths. That sum is about 1.02 here, not the distance of 1 from top to end.
        const float3 goal(0.0f, -row.ratio * length, 0.0f, 0.0f);
        LimbStretch(limb.skeleton, 1, 2, 3, goal, row.stretch, limb.local, limb.global);
        const std::string where = "s " + std::to_string(row.stretch) + " ratio " + std::to_string(row.ratio);
        for (int i = 0; i < 5; ++i)
        {
            // Scaling the local offsets of nodes 2 and 3 lengthens the two limb bones. The tip's
            // offset from the end stays as it was.
            const float f = i == 2 || i == 3 ? row.factor : 1.0f;
            EXPECT_NEAR(limb.local.m_X[i].t.x, before[i].t.x * f, 1e-6f) << where << " node " << i;
            EXPECT_NEAR(limb.local.m_X[i].t.y, before[i].t.y * f, 1e-6f) << where << " node " << i;
            EXPECT_NEAR(limb.local.m_X[i].t.z, before[i].t.z * f, 1e-6f) << where << " node " << i;
            EXPECT_EQ(limb.local.m_X[i].t.w, before[i].t.w) << where << " node " << i;
            EXPECT_EQ(limb.local.m_X[i].q.w, before[i].q.w) << where << " node " << i;
        }
    }
}

TEST(LimbIK, TheHintTurnsTheLimbAboutItsAxisFadingInOverTheJointOffset)
{
    struct Row
    {
        // Joint offset from the limb axis as a fraction of the limb's length.
        float offset;
        float hintWeight;
        // Angle from the joint to the hint about the axis, degrees.
        float hintAngle;
        // Expected fraction f of the arc.
        float f;
    };
    // The rows fit f = hintWeight * clamp((offset - 0.05) / 0.05, 0, 1), where 0.05 is the value
    // passed to LimbApplyHint. An offset of 0.075 gives 0.5, and with a weight of 0.5 it gives
    // 0.25.
    const Row rows[] = {
        {0.02f, 1.0f, 90.0f, 0.0f}, {0.045f, 1.0f, 90.0f, 0.0f}, {0.075f, 1.0f, 90.0f, 0.5f},   {0.1f, 1.0f, 90.0f, 1.0f},
        {0.2f, 1.0f, 90.0f, 1.0f},  {0.2f, 0.5f, 90.0f, 0.5f},   {0.075f, 0.5f, 150.0f, 0.25f}, {0.3f, 1.0f, 150.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        // Top at the origin, end at (-1, 0, 0), the joint off the axis toward +Y.
        const float p = row.offset;
        // Solves p = d / (2 * sqrt(0.25 + d * d)) for d, which needs p below 0.5. For p = 0.3, d
        // is 0.375, each bone is 0.625 long, and 0.375 / 1.25 is 0.3 again.
        const float d = p / std::sqrt(1.0f - 4.0f * p * p);
        Limb limb({float3(0, 1, 0, 0), float3(0, 0, 0, 0), float3(-0.5f, d, 0, 0), float3(-1.0f, 0, 0, 0), float3(-1.2f, 0, 0, 0)});
        const float radians = row.hintAngle * 3.14159265f / 180.0f;
        // The angle is laid out in the YZ plane, across the limb axis. The -0.3 along the axis
        // must have no influence on the turn.
        const float3 hint(-0.3f, 2.0f * std::cos(radians), 2.0f * std::sin(radians), 0.0f);
        LimbApplyHint(limb.skeleton, 1, 2, 3, hint, limb.local, row.hintWeight, 0.05f, limb.global);
        const std::vector<Eigen::Vector3f> positions = limb.EigenPositions();
        // The projection of the joint onto the plane across the limb axis, and its turn.
        const Eigen::Vector3f axis = (positions[3] - positions[1]).normalized();
        Eigen::Vector3f u = positions[2] - positions[1];
        // Removing the part along the axis leaves the joint's offset. It starts toward +Y, so
        // atan2(z, y) reads the turn from zero, in the same sense as the hint's angle.
        u -= axis * u.dot(axis);
        const float turned = std::atan2(u.z(), u.y());
        // This is the angle left when the arc's vector part is scaled by f and the quaternion
        // normalised, so it is not simply f times the angle: f = 0.5 at 90 degrees gives about
        // 53.13 degrees, not 45.
        const float expected = 2.0f * std::atan(row.f * std::tan(0.5f * radians));
        const std::string where = "offset " + std::to_string(row.offset) + " weight " + std::to_string(row.hintWeight);
        EXPECT_NEAR(turned, expected, 1e-5f) << where;
        // The end stays on the axis it had.
        EXPECT_LT((positions[3] - Eigen::Vector3f(-1.0f, 0.0f, 0.0f)).norm(), 1e-5f) << where;
        // The joint may only circle the axis, so its distance from it stays d.
        EXPECT_NEAR(u.norm(), d, 1e-5f) << where;
    }
}

// Covers inputs where a direction or an angle is not defined: no joint offset, no hint offset, an
// exact half turn, a bone of no length, and a goal at the top itself.
TEST(LimbIK, DegenerateLimbsAreLeftAsTheyAre)
{
    const std::vector<float3> straight{float3(0, 1, 0, 0), float3(0, 0, 0, 0), float3(-0.5f, 0, 0, 0), float3(-1.0f, 0, 0, 0),
                                       float3(-1.2f, 0, 0, 0)};
    // The joint's offset is about 0.19 of this limb's length, well past the fade-in range, so a
    // hint that does nothing here is not just faded out.
    const std::vector<float3> bent{float3(0, 1, 0, 0), float3(0, 0, 0, 0), float3(-0.5f, 0.2f, 0, 0), float3(-1.0f, 0, 0, 0),
                                   float3(-1.2f, 0, 0, 0)};
    struct Row
    {
        const char* name;
        const std::vector<float3>* joints;
        float3 hint;
    };
    const Row hints[] = {
        {"straight limb", &straight, float3(-0.5f, 0.0f, 1.0f, 0.0f)},
        {"hint on the axis", &bent, float3(-0.7f, 0.0f, 0.0f, 0.0f)},
        {"hint opposite the joint", &bent, float3(-0.5f, -1.0f, 0.0f, 0.0f)},
    };
    for (const Row& row : hints)
    {
        Limb limb(*row.joints);
        const float4 top = limb.local.m_X[1].q;
        LimbApplyHint(limb.skeleton, 1, 2, 3, row.hint, limb.local, 1.0f, 0.05f, limb.global);
        // Compared byte by byte, so even normalising the rotation again would show up as a change.
        EXPECT_EQ(std::memcmp(&limb.local.m_X[1].q, &top, sizeof top), 0) << row.name;
    }
    // A bone of no length: no triangle, the solve leaves both rotations at their entry.
    Limb folded({float3(0, 1, 0, 0), float3(0, 0, 0, 0), float3(0, 0, 0, 0), float3(-1.0f, 0, 0, 0), float3(-1.2f, 0, 0, 0)});
    // Copied before the solve, which writes its result into the same local pose.
    const float4 top = folded.local.m_X[1].q, mid = folded.local.m_X[2].q;
    LimbSolveTwoBone(folded.skeleton, 1, 2, 3, float3(0.0f, -0.5f, 0.0f, 0.0f), folded.local, 1.0f, folded.global);
    EXPECT_LT(RotationGap(folded.local.m_X[1].q, top), 1e-7f);
    EXPECT_LT(RotationGap(folded.local.m_X[2].q, mid), 1e-7f);
    // A goal on the top: the aim has no direction and the top keeps its rotation.
    Limb onTop(bent);
    // The goal equals the top's position at the origin, so goal minus top is a zero vector. The
    // mid may still bend, so it is only required to stay finite.
    const float4 entry = onTop.local.m_X[1].q;
    LimbSolveTwoBone(onTop.skeleton, 1, 2, 3, float3(0.0f, 0.0f, 0.0f, 0.0f), onTop.local, 1.0f, onTop.global);
    EXPECT_LT(RotationGap(onTop.local.m_X[1].q, entry), 1e-7f);
    EXPECT_TRUE(std::isfinite(onTop.local.m_X[2].q.w));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
