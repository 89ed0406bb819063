/*
 * Checks the passage between poses and value arrays, in which a table names the position, rotation
 * and scale slot of each node and -1 stands for no slot. Reading fills a part without a slot from
 * the default pose; writing skips it. The first rig marks slots, defaults and targets with
 * different numbers, so a result tells where its parts came from and which nodes were left alone.
 * The second builds an avatar with a root-motion node, whose transform is composed along a chain
 * of mapped nodes, written back in its parent's frame, and refused when the chain cannot be
 * followed.
 */
#include "Modules/Animation/Human/SkeletonPoseValues.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Puts one number into all three parts, so a test can tell from t.x, q.w or an axis of s where a
// part came from. The quaternion (0, 0, 0, mark) is in general not of unit length; it serves as a
// label, not as a rotation.
xform Marked(float mark)
{
    xform x;
    x.t = float3(mark, mark + 0.1f, mark + 0.2f, 0.0f);
    x.q = float4(0.0f, 0.0f, 0.0f, mark);
    x.s = float3(mark, mark, mark, 1.0f);
    return x;
}

// Compares raw bytes, the fourth components included, so there is no tolerance and -0 differs from
// 0.
bool Same(const xform& a, const xform& b) { return std::memcmp(&a, &b, sizeof(xform)) == 0; }

// A chain 0 <- 1 <- 2 <- 3 and a branch 4 under 1; values with a slot per node for each part,
// node k's slots holding mark 10 + k; the default pose marks 100 + k, the target pose -1.
struct Rig
{
    Rig()
    {
        skeleton = SkeletonCreate(5, 0, allocator);
        for (int32_t i = 0; i < 5; ++i)
            skeleton->m_Node[i].m_ParentId = i == 4 ? 1 : i - 1;
        defaults = SkeletonPoseAlloc(*skeleton, allocator);
        pose = SkeletonPoseAlloc(*skeleton, allocator);
        for (int32_t i = 0; i < 5; ++i)
        {
            defaults->m_X[i] = Marked(100.0f + float(i));
            pose->m_X[i] = Marked(-1.0f);
            // The three indexes are the position, rotation and scale slots, in that order.
            table[i] = {i, i, i};
            const xform v = Marked(10.0f + float(i));
            values.m_PositionValues[i] = v.t;
            values.m_QuaternionValues[i] = v.q;
            values.m_ScaleValues[i] = v.s;
        }
    }
    // The marks the target pose holds per node, as t.x.
    std::vector<float> Marks() const
    {
        std::vector<float> marks;
        for (int32_t i = 0; i < 5; ++i)
            marks.push_back(pose->m_X[i].t.x);
        return marks;
    }

    BlockBlobAllocator allocator{kMemTempAlloc};
    test::ValueSets sets{test::ValueSetShape{5, 5, 5, 0, 0, 0}};
    // This reference is taken from sets, so sets has to be declared before it: members are
    // initialised in declaration order.
    ValueArray& values = sets.Values();
    Skeleton* skeleton = nullptr;
    SkeletonPose* defaults = nullptr;
    SkeletonPose* pose = nullptr;
    NodeTQSIndex table[5];
    const int32_t identityMap[5] = {0, 1, 2, 3, 4};
};

TEST(SkeletonPoseValues, ChainsHandleTheAncestorsBelowTheStopNode)
{
    struct Row
    {
        const char* name;
        int32_t node, stop;
        std::vector<float> marks;
    };
    // The stop is left out here, unlike in SkeletonPoseComputeGlobalChain: node 3 with stop 1
    // writes 2 and 3. Node 4 with stop 3 goes through 4, 1 and 0 without meeting 3, so its whole
    // path to the root is written. A node equal to its stop, or a node of -1, writes nothing.
    const Row rows[] = {
        {"deepest node, no stop", 3, -1, {10, 11, 12, 13, -1}},
        {"stop in the middle", 3, 1, {-1, -1, 12, 13, -1}},
        {"node is the stop", 2, 2, {-1, -1, -1, -1, -1}},
        {"no node", -1, -1, {-1, -1, -1, -1, -1}},
        {"a branch", 4, 0, {-1, 11, -1, -1, 14}},
        {"a stop that is no ancestor", 4, 3, {10, 11, -1, -1, 14}},
    };
    for (const Row& row : rows)
    {
        Rig rig;
        SkeletonPoseFromValuesChain(*rig.skeleton, *rig.defaults, rig.values, rig.table, rig.identityMap, *rig.pose, row.node, row.stop);
        EXPECT_EQ(rig.Marks(), row.marks) << row.name;
    }
}

TEST(SkeletonPoseValues, AChainWritesItsValuesRootFirst)
{
    // Every node of the chain writes the same position slot: the last one written stays.
    Rig rig;
    for (NodeTQSIndex& entry : rig.table)
        entry = {0, -1, -1};
    for (int32_t i = 0; i < 5; ++i)
        rig.pose->m_X[i] = Marked(20.0f + float(i));
    rig.values.m_QuaternionValues[0] = float4(9.0f, 9.0f, 9.0f, 9.0f);
    // Nodes 0, 1 and 2 hold 20, 21 and 22. Slot 0 ends at 22 only if the deepest node writes last;
    // going from the node upwards it would end at 20.
    SkeletonPoseToValuesChain(*rig.skeleton, *rig.pose, rig.table, rig.identityMap, rig.values, 2, -1);
    EXPECT_EQ(rig.values.m_PositionValues[0].x, 22.0f) << "nodes 0, 1 and 2 in that order";
    EXPECT_EQ(rig.values.m_QuaternionValues[0].x, 9.0f) << "a part without a slot is not written";
    EXPECT_EQ(rig.values.m_PositionValues[3].x, 13.0f);

    // Through a node map the entry and the default element are the mapped node's.
    Rig mapped;
    // The map sends node 0 to entry 4 and node 1 to entry 3. Entry 3 is then given a rotation slot
    // only, so node 1 takes its rotation, 13, from slot 3, and its position and scale, 103, from
    // node 3 of the default pose rather than node 1.
    const int32_t map[5] = {4, 3, 2, 1, 0};
    mapped.table[3] = {-1, 3, -1};
    SkeletonPoseFromValuesChain(*mapped.skeleton, *mapped.defaults, mapped.values, mapped.table, map, *mapped.pose, 1, -1);
    EXPECT_TRUE(Same(mapped.pose->m_X[0], Marked(14.0f)));
    EXPECT_EQ(mapped.pose->m_X[1].t.x, 103.0f) << "the default of mapped node 3";
    EXPECT_EQ(mapped.pose->m_X[1].q.w, 13.0f);
    EXPECT_EQ(mapped.pose->m_X[1].s.y, 103.0f);
    SkeletonPoseToValuesChain(*mapped.skeleton, *mapped.pose, mapped.table, map, mapped.values, 1, -1);
    EXPECT_EQ(mapped.values.m_PositionValues[4].x, 14.0f);
}

TEST(SkeletonPoseValues, WholePosesSkipTheRootAndTheExcludedNodes)
{
    struct Row
    {
        const char* name;
        bool skipRoot;
        bool exclusion;
        std::vector<float> marks;
    };
    // Nodes 1 and 3 are driven elsewhere (non-negative entries).
    const int32_t exclusion[5] = {-1, 0, -1, 7, -1};
    // Node 3 shows 103, its default, when it is written without slots, and -1 when it is excluded,
    // so an excluded node does not fall back to the default. The entries 0 and 7 both exclude
    // their node.
    const Row rows[] = {
        {"every node", false, false, {10, 11, 12, 103, 14}},
        {"skip the root", true, false, {-1, 11, 12, 103, 14}},
        {"excluded nodes", false, true, {10, -1, 12, -1, 14}},
        {"both", true, true, {-1, -1, 12, -1, 14}},
    };
    for (const Row& row : rows)
    {
        Rig rig;
        // Node 3 has no slots: it takes the default pose's xform whole.
        rig.table[3] = {-1, -1, -1};
        SkeletonPoseFromValues(*rig.skeleton, *rig.defaults, rig.values, rig.table, *rig.pose, row.exclusion ? exclusion : nullptr,
                               row.skipRoot);
        EXPECT_EQ(rig.Marks(), row.marks) << row.name;
        if (!row.exclusion)
        {
            EXPECT_TRUE(Same(rig.pose->m_X[3], rig.defaults->m_X[3])) << row.name;
        }

        SkeletonMatrixPose* matrices = SkeletonMatrixPoseAlloc(*rig.skeleton, rig.allocator);
        // Taken before the call: the matrix of a new element, which nodes that are skipped or
        // excluded have to keep.
        const float4x4 untouched = matrices->m_X[0];
        SkeletonMatrixPoseFromValues(*rig.skeleton, *rig.defaults, rig.values, rig.table, *matrices, row.exclusion ? exclusion : nullptr,
                                     row.skipRoot);
        for (int32_t i = 0; i < 5; ++i)
        {
            const bool written = !(row.skipRoot && i == 0) && !(row.exclusion && exclusion[i] != -1);
            // The expected matrix is made from the pose filled just before, so the direct path
            // from values to matrices must give the same bytes as the path through a pose.
            const float4x4 expected = written ? XformToMatrix(rig.pose->m_X[i]) : untouched;
            EXPECT_EQ(std::memcmp(&matrices->m_X[i], &expected, sizeof(float4x4)), 0) << row.name << " node " << i;
        }
    }
}

TEST(SkeletonPoseValues, APoseWritesEveryNodeIntoItsSlots)
{
    Rig rig;
    // Node 2 keeps only its rotation slot, so position and scale slot 2 stay at 12 while rotation
    // slot 2 becomes 52.
    rig.table[2] = {-1, 2, -1};
    for (int32_t i = 0; i < 5; ++i)
        rig.pose->m_X[i] = Marked(50.0f + float(i));
    SkeletonPoseToValues(*rig.skeleton, *rig.pose, rig.table, rig.values);
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(rig.values.m_PositionValues[i].x, i == 2 ? 12.0f : 50.0f + float(i)) << i;
        EXPECT_EQ(rig.values.m_QuaternionValues[i].w, 50.0f + float(i)) << i;
        EXPECT_EQ(rig.values.m_ScaleValues[i].z, i == 2 ? 12.0f : 50.0f + float(i)) << i;
    }
}

// An avatar root { A, B { C } } whose root-motion node is C, its root-motion skeleton the chain
// root, B, C. B has position and rotation slots, C a position slot only (its rotation is the
// default pose's), the root slots that must not count; C's reference rotation turns it about x.
struct RootMotionRig
{
    RootMotionRig()
    {
        Skeleton* avatar = SkeletonCreate(4, 0, blocks);
        const int32_t parents[4] = {-1, 0, 0, 2};
        for (int32_t i = 0; i < 4; ++i)
            avatar->m_Node[i].m_ParentId = parents[i];
        Skeleton* chain = SkeletonCreate(3, 0, blocks);
        for (int32_t i = 0; i < 3; ++i)
            chain->m_Node[i].m_ParentId = i - 1;
        constant = blocks.Construct<AvatarConstant>(16);
        constant->m_AvatarSkeleton = avatar;
        constant->m_DefaultPose = SkeletonPoseAlloc(*avatar, blocks);
        // A quaternion holds the sine and cosine of half the angle, so this is a turn of 0.5
        // radians about z.
        constant->m_DefaultPose->m_X[3].q = float4(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f));
        constant->m_RootMotionSkeleton = chain;
        // Three int32_t that lead from chain node to avatar node: 0 to the root, 1 to B, 2 to C,
        // with no entry for A. The rig keeps the writable pointer so that a test can change an
        // entry later.
        map = static_cast<int32_t*>(blocks.Allocate(12, 4));
        map[0] = 0, map[1] = 2, map[2] = 3;
        constant->m_RootMotionSkeletonIndexArray = map;
        constant->m_RootMotionSkeletonIndexCount = 3;
        // This is an index into the avatar skeleton, 3 for C, and not C's place 2 in the chain.
        constant->m_RootMotionBoneIndex = 3;
        constant->m_RootMotionBoneX.q = float4(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f));

        table[0] = {0, 0, -1};
        table[2] = {1, 1, -1};
        table[3] = {2, -1, -1};
        // The root gets a large offset and a half turn about x: if they were counted, the composed
        // node would land far from the expected position.
        values.m_PositionValues[0] = float3(50.0f, 50.0f, 50.0f, 0.0f);
        values.m_QuaternionValues[0] = float4(1.0f, 0.0f, 0.0f, 0.0f);
        values.m_PositionValues[1] = float3(1.0f, 0.0f, 0.0f, 0.0f);
        values.m_QuaternionValues[1] = float4(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
        values.m_PositionValues[2] = float3(0.0f, 0.0f, 2.0f, 0.0f);
    }

    BlockBlobAllocator blocks{kMemTempAlloc};
    HeapBlobAllocator scratch{kMemTempAlloc};
    test::ValueSets sets{test::ValueSetShape{3, 2, 0, 0, 0, 0}};
    ValueArray& values = sets.Values();
    AvatarConstant* constant = nullptr;
    int32_t* map = nullptr;
    NodeTQSIndex table[4];
};

// B places C: t = (1, 0, 0) + B's quarter turn about y of (0, 0, 2) = (3, 0, 0); the rotation is
// B's turn, C's default roll about z and the reference turn about x, composed by Eigen.
TEST(SkeletonPoseValues, TheRootMotionNodeIsComposedBelowTheAvatarRootWithItsReference)
{
    RootMotionRig rig;
    xform node = Marked(-1.0f);
    ASSERT_TRUE(RootMotionNodeFromValues(*rig.constant, rig.values, rig.table, 4, rig.scratch, node));
    EXPECT_NEAR(node.t.x, 3.0f, 1e-6f);
    EXPECT_NEAR(node.t.y, 0.0f, 1e-6f);
    EXPECT_NEAR(node.t.z, 0.0f, 1e-6f);
    const Eigen::Quaternionf expected = Eigen::Quaternionf(Eigen::AngleAxisf(float(M_PI / 2), Eigen::Vector3f::UnitY())) *
                                        Eigen::Quaternionf(Eigen::AngleAxisf(0.5f, Eigen::Vector3f::UnitZ())) *
                                        Eigen::Quaternionf(Eigen::AngleAxisf(float(M_PI / 2), Eigen::Vector3f::UnitX()));
    // q and -q are the same rotation, so the expected one is flipped when the two w components
    // have opposite signs.
    const float sign = node.q.w * expected.w() < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(node.q.x, sign * expected.x(), 1e-6f);
    EXPECT_NEAR(node.q.y, sign * expected.y(), 1e-6f);
    EXPECT_NEAR(node.q.z, sign * expected.z(), 1e-6f);
    EXPECT_NEAR(node.q.w, sign * expected.w(), 1e-6f);
}

// The inverse places C in B's frame: for the node at t = (1, 2, 3) below the root, C's position
// is B's quarter turn about y undone on (1, 2, 3) - (1, 0, 0), so (-3, 2, 0); with a rotation slot
// C's rotation is B's turn undone on the node's rotation, the reference taken off, by Eigen. The
// node read back from the values written is the one given; a write mask keeps a part out.
TEST(SkeletonPoseValues, TheRootMotionNodeIsPlacedInItsParentsFrame)
{
    const Eigen::Quaternionf turn(Eigen::AngleAxisf(0.7f, Eigen::Vector3f(0.3f, 1.0f, -0.2f).normalized()));
    xform target = XformIdentity();
    target.t = float3(1.0f, 2.0f, 3.0f, 0.0f);
    target.q = float4(turn.x(), turn.y(), turn.z(), turn.w());
    const struct
    {
        const char* name;
        bool rotationSlot;
        bool maskPosition;
    } rows[] = {{"position slot", false, false}, {"position and rotation slots", true, false}, {"position masked out", true, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        RootMotionRig rig;
        // C is given rotation slot 0, which the root's entry names as well. The two do not clash,
        // because the root's own values stay out of the computation, so the node can still be read
        // back below.
        if (row.rotationSlot)
            rig.table[3].m_QuaternionIndex = 0;
        // The first mask starts all false and reports which slots the call wrote; writeMask says
        // which ones it may write. In the masked row position slot 2 is closed, so its value has
        // to stay as before and its entry in the first mask false.
        ValueArrayMask& mask = rig.sets.Mask();
        ValueArrayMask& writeMask = rig.sets.Mask();
        for (uint32_t i = 0; i < 3; ++i)
            mask.m_PositionValues[i] = false, writeMask.m_PositionValues[i] = !(row.maskPosition && i == 2);
        for (uint32_t i = 0; i < 2; ++i)
            mask.m_QuaternionValues[i] = false, writeMask.m_QuaternionValues[i] = true;
        const float3 before = rig.values.m_PositionValues[2];
        const float4 parentRotation = rig.values.m_QuaternionValues[1];
        ASSERT_TRUE(RootMotionNodeToValues(*rig.constant, target, rig.table, 4, rig.scratch, rig.values, &mask, &writeMask));

        const float3 position = rig.values.m_PositionValues[2];
        const float3 expected = row.maskPosition ? before : float3(-3.0f, 2.0f, 0.0f, 0.0f);
        EXPECT_NEAR(position.x, expected.x, 1e-6f);
        EXPECT_NEAR(position.y, expected.y, 1e-6f);
        EXPECT_NEAR(position.z, expected.z, 1e-6f);
        EXPECT_EQ(mask.m_PositionValues[2], !row.maskPosition);
        EXPECT_EQ(mask.m_QuaternionValues[0], row.rotationSlot);
        EXPECT_FALSE(mask.m_PositionValues[1] || mask.m_QuaternionValues[1]) << "the parent's values are not the node's";
        EXPECT_EQ(std::memcmp(&rig.values.m_QuaternionValues[1], &parentRotation, sizeof(float4)), 0);
        if (row.rotationSlot)
        {
            const Eigen::Quaternionf parent(Eigen::AngleAxisf(float(M_PI / 2), Eigen::Vector3f::UnitY()));
            const Eigen::Quaternionf reference(Eigen::AngleAxisf(float(M_PI / 2), Eigen::Vector3f::UnitX()));
            // The node's rotation is parent * local * reference, so solving for local puts the
            // parent's inverse on the left and the reference's on the right. The order matters,
            // since rotations do not commute in general.
            const Eigen::Quaternionf local = parent.inverse() * turn * reference.inverse();
            const float4 q = rig.values.m_QuaternionValues[0];
            const float sign = q.w * local.w() < 0.0f ? -1.0f : 1.0f;
            EXPECT_NEAR(q.x, sign * local.x(), 1e-6f);
            EXPECT_NEAR(q.y, sign * local.y(), 1e-6f);
            EXPECT_NEAR(q.z, sign * local.z(), 1e-6f);
            EXPECT_NEAR(q.w, sign * local.w(), 1e-6f);
        }
        // Reading back gives the target only if both parts were written: without a rotation slot
        // the rotation would come from the default pose, and with the position masked out slot 2
        // still holds (0, 0, 2).
        if (row.rotationSlot && !row.maskPosition)
        {
            xform back;
            ASSERT_TRUE(RootMotionNodeFromValues(*rig.constant, rig.values, rig.table, 4, rig.scratch, back));
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(back.t[c], target.t[c], 1e-5f) << "t " << c;
            const float sign = back.q.w * target.q.w < 0.0f ? -1.0f : 1.0f;
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(back.q[c], sign * target.q[c], 1e-5f) << "q " << c;
        }
    }
}

// Avatars whose chain the table cannot cover give no node and leave the result alone.
TEST(SkeletonPoseValues, TheRootMotionNodeIsRefusedWhereItsChainCannotBeRead)
{
    struct Row
    {
        const char* name;
        void (*spoil)(RootMotionRig&);
        uint32_t tableCount;
    };
    // Avatar node 1 is A, which the map {0, 2, 3} does not hold. A map count of 2 falls short of
    // the chain's three nodes, and a table of 3 entries ends just before index 3, C's own. That
    // last row leaves the rig as it is and changes only the count passed in.
    const Row rows[] = {
        {"no root-motion node", [](RootMotionRig& rig) { rig.constant->m_RootMotionBoneIndex = -1; }, 4},
        {"the node off the chain", [](RootMotionRig& rig) { rig.constant->m_RootMotionBoneIndex = 1; }, 4},
        {"a chain node mapped nowhere", [](RootMotionRig& rig) { rig.map[1] = -1; }, 4},
        {"a map shorter than its skeleton", [](RootMotionRig& rig) { rig.constant->m_RootMotionSkeletonIndexCount = 2; }, 4},
        {"a table short of the node", [](RootMotionRig&) {}, 3},
        {"no default pose", [](RootMotionRig& rig) { rig.constant->m_DefaultPose.Set(nullptr); }, 4},
        {"no root-motion skeleton", [](RootMotionRig& rig) { rig.constant->m_RootMotionSkeleton.Set(nullptr); }, 4},
    };
    // Placing the node is refused alike, and writes nothing; so is placing the avatar root itself.
    const Row placing[] = {{"the avatar root as node", [](RootMotionRig& rig) { rig.constant->m_RootMotionBoneIndex = 0; }, 4}};
    for (const Row& row : rows)
    {
        RootMotionRig rig;
        row.spoil(rig);
        xform node = Marked(-1.0f);
        EXPECT_FALSE(RootMotionNodeFromValues(*rig.constant, rig.values, rig.table, row.tableCount, rig.scratch, node)) << row.name;
        // The node must keep its marks to the byte, so a caller still has the value it held before
        // a refused call.
        EXPECT_TRUE(Same(node, Marked(-1.0f))) << row.name;
    }
    // Writing has to refuse the rows used for reading and also the root as node. The root has no
    // parent in whose frame it could be placed, and its row stays in a separate list because the
    // reading loop above does not cover it.
    for (const std::vector<Row>& table :
         {std::vector<Row>(std::begin(rows), std::end(rows)), std::vector<Row>(std::begin(placing), std::end(placing))})
        for (const Row& row : table)
        {
            RootMotionRig rig;
            row.spoil(rig);
            // The positions are copied before the call so that each slot can be compared after it:
            // a refusal must come before a position is written.
            const std::vector<float3> positions(rig.values.m_PositionValues.begin(), rig.values.m_PositionValues.end());
            EXPECT_FALSE(
                RootMotionNodeToValues(*rig.constant, Marked(-1.0f), rig.table, row.tableCount, rig.scratch, rig.values, nullptr, nullptr))
                << row.name;
            for (size_t i = 0; i < positions.size(); ++i)
                EXPECT_EQ(std::memcmp(&rig.values.m_PositionValues[i], &positions[i], sizeof(float3)), 0) << row.name << ' ' << i;
        }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
