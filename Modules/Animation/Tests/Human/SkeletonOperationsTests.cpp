/*
 * Tests creating, copying and freeing skeletons and masks, finding and mapping nodes by ID, and
 * converting rotations between local and global form. A recording allocator shows the storage
 * requests, while the other tests build small hierarchies through MakeSkeleton. Expected values
 * come from hand-traced tables, from the full pose computation, or from Eigen matrices. In each
 * hierarchy a parent has a lower index than its children, and -1 marks a root.
 */
#include "Modules/Animation/Human/SkeletonOperations.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The two vectors run in parallel: parents sets the node count, and ids must have at least as many
// entries. No axes are created, and the storage stays with the allocator.
Skeleton* MakeSkeleton(BlobAllocator& allocator, const std::vector<int32_t>& parents, const std::vector<uint32_t>& ids)
{
    Skeleton* skeleton = SkeletonCreate(static_cast<uint32_t>(parents.size()), 0, allocator);
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        skeleton->m_Node[i].m_ParentId = parents[i];
        skeleton->m_ID[i] = ids[i];
    }
    return skeleton;
}

TEST(SkeletonOperations, CreationFillsNewValuesAndGivesBackWhatItMadeWhenRefused)
{
    test::RecordingBlobAllocator allocator;
    Skeleton* skeleton = SkeletonCreate(3, 2, allocator);
    // Four requests: the skeleton and its three arrays. The refusal loop further down depends on
    // this number.
    ASSERT_EQ(allocator.Requests().size(), 4u);
    std::vector<size_t> alignments;
    for (const test::RecordingBlobAllocator::Request& request : allocator.Requests())
        alignments.push_back(request.alignment);
    EXPECT_EQ(alignments, (std::vector<size_t>{8, 4, 4, 16}));
    EXPECT_EQ(skeleton->m_Count, 3u);
    EXPECT_EQ(skeleton->m_AxesCount, 2u);
    EXPECT_TRUE(skeleton->m_Node[2].m_ParentId == -1 && skeleton->m_Node[2].m_AxesId == -1 && skeleton->m_ID[1] == 0);
    const SkeletonAxes& axes = skeleton->m_AxesArray[1];
    EXPECT_TRUE(axes.m_PreQ.w == 1 && axes.m_PostQ.w == 1 && axes.m_Sgn.w == 1 && axes.m_Length == 1 && axes.m_Type == kAxesEuler);
    // A new limit has its minimum, 1, above its maximum, -1.
    EXPECT_TRUE(axes.m_Limit.m_Min.y == 1 && axes.m_Limit.m_Max.z == -1);

    // The copy fills the destination's arrays without asking for storage.
    Skeleton* copy = SkeletonCreate(4, 3, allocator);
    // The destination has room for 4 nodes and 3 axes, more than the source uses, and the copy
    // lowers its counts to 3 and 2.
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_ID[2] = 42;
    skeleton->m_AxesArray[0].m_Length = 0.5f;
    const size_t requests = allocator.Requests().size();
    SkeletonCopy(*skeleton, *copy);
    EXPECT_EQ(allocator.Requests().size(), requests);
    EXPECT_EQ(copy->m_Count, 3u);
    EXPECT_EQ(copy->m_AxesCount, 2u);
    EXPECT_EQ(copy->m_Node[1].m_ParentId, 0);
    EXPECT_EQ(copy->m_ID[2], 42u);
    EXPECT_EQ(copy->m_AxesArray[0].m_Length, 0.5f);

    Skeleton* empty = SkeletonCreate(0, 0, allocator);
    EXPECT_TRUE(empty->m_Node.IsNull() && empty->m_ID.IsNull() && empty->m_AxesArray.IsNull() && empty->m_Count == 0);
    // The copy now reports fewer nodes and axes than it was created with, yet freeing it must
    // still return all its storage for Live to reach 0.
    for (Skeleton* made : {skeleton, copy, empty})
        SkeletonFree(made, allocator);
    SkeletonFree(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);

    // Refuses each of the four requests in turn. With refused = 2, two requests have already been
    // granted, and both must be given back before null is returned. Another request in
    // SkeletonCreate would need a higher bound here.
    for (int refused = 0; refused < 4; ++refused)
    {
        test::RecordingBlobAllocator refusing;
        refusing.RefuseRequest(refused);
        EXPECT_EQ(SkeletonCreate(3, 2, refusing), nullptr) << refused;
        EXPECT_EQ(refusing.Live(), 0) << refused;
    }

    const SkeletonMaskElement elements[] = {{7, 0.5f}, {9, 1.0f}};
    // The mask holds its own copy of the elements, so the caller's array need not outlive it. A
    // count of zero with a null pointer still gives a mask, just an empty one.
    SkeletonMask* mask = SkeletonMaskAlloc(2, elements, allocator);
    ASSERT_EQ(mask->m_Data.size(), 2u);
    EXPECT_NE(mask->m_Data.data(), elements);
    EXPECT_TRUE(mask->m_Data[1].m_PathHash == 9 && mask->m_Data[1].m_Weight == 1.0f);
    SkeletonMask* none = SkeletonMaskAlloc(0, nullptr, allocator);
    EXPECT_TRUE(none->m_Data.empty());
    SkeletonMaskFree(mask, allocator);
    SkeletonMaskFree(none, allocator);
    SkeletonMaskFree(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(SkeletonOperations, NodesAreFoundAndMappedByIdentifier)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    // 0 - 1 - 2 - 3, and 4 under 1; ids with a duplicate.
    Skeleton* a = MakeSkeleton(allocator, {-1, 0, 1, 2, 1}, {10, 11, 12, 11, 14});
    Skeleton* b = MakeSkeleton(allocator, {-1, 0, 0}, {14, 11, 99});
    struct Row
    {
        const char* what;
        int32_t actual;
        int32_t expected;
    };
    // Nodes 1 and 3 share ID 11. The plain search runs from the front and gives 1, while the
    // ancestor search begins at node 3 itself and gives 3. ID 14 belongs to node 4, which is not
    // on the path 3, 2, 1, 0.
    const Row rows[] = {
        {"first of a shared id", SkeletonFindNode(*a, 11), 1},        {"unknown id", SkeletonFindNode(*a, 5), -1},
        {"ancestor itself", SkeletonFindAncestorByID(*a, 3, 11), 3},  {"ancestor above", SkeletonFindAncestorByID(*a, 3, 10), 0},
        {"not on the path", SkeletonFindAncestorByID(*a, 3, 14), -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;

    // One entry for each node of a, holding the index in b or -1. IDs 10 and 12 are not in b, both
    // nodes with ID 11 give 1, and ID 14 gives 0.
    int32_t map[5];
    SkeletonBuildNodeMap(map, *a, *b);
    EXPECT_EQ(std::vector<int32_t>(map, map + 5), (std::vector<int32_t>{-1, 1, -1, 1, 0}));
    // Two nodes of a map onto b's node 1: the later one is kept.
    int32_t inverse[3];
    // The inverse has one entry for each node of b. Node 1 is first given 1 and then overwritten
    // with 3, and node 2, whose ID 99 is not in a, gets -1.
    SkeletonInvertNodeMap(inverse, map, *a, *b);
    EXPECT_EQ(std::vector<int32_t>(inverse, inverse + 3), (std::vector<int32_t>{4, 3, -1}));
    // A skeleton of unique ids maps onto itself as the identity.
    int32_t self[3];
    // Uses b because a would fail here: its node 3 would map to node 1, the first with ID 11.
    SkeletonBuildNodeMap(self, *b, *b);
    EXPECT_EQ(std::vector<int32_t>(self, self + 3), (std::vector<int32_t>{0, 1, 2}));

    struct FlagRow
    {
        int32_t node;
        int32_t stop;
        std::vector<int32_t> expected;
    };
    // The walk goes from node up through the parents and includes both ends, so 3 to 1 flags nodes
    // 3, 2 and 1. In the last row the stop lies below the start, so only the root is flagged.
    const FlagRow flagRows[] = {
        {3, 1, {0, 4, 4, 4, 0}},
        {3, 3, {0, 0, 0, 4, 0}},
        // A stop off the path flags the way to the root.
        {3, 4, {4, 4, 4, 4, 0}},
        {0, 2, {4, 0, 0, 0, 0}},
    };
    for (const FlagRow& row : flagRows)
    {
        std::vector<int32_t> flags(5, 0);
        flags[4] = 0;
        SkeletonOrChainFlags(*a, flags.data(), row.node, row.stop, 4);
        EXPECT_EQ(flags, row.expected) << row.node << "/" << row.stop;
    }
    std::vector<int32_t> kept = {1, 1, 1, 1, 1};
    // Flags are combined, not replaced: 1 | 2 = 3 on nodes 2, 1 and 0, while nodes 3 and 4 keep 1.
    SkeletonOrChainFlags(*a, kept.data(), 2, 0, 2);
    EXPECT_EQ(kept, (std::vector<int32_t>{3, 3, 3, 1, 1}));
}

TEST(SkeletonOperations, RotationFormsTouchOnlyTheRotations)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    // Nodes 0 and 5 are both roots, so the conversions must cope with more than one tree.
    Skeleton* skeleton = MakeSkeleton(allocator, {-1, 0, 1, 2, 1, -1, 5}, {0, 1, 2, 3, 4, 5, 6});
    std::mt19937 random(150);
    SkeletonPose* local = SkeletonPoseAlloc(*skeleton, allocator);
    for (uint32_t i = 0; i < 7; ++i)
    {
        local->m_X[i].q = test::RandomUnitQuat(random);
        local->m_X[i].t = float3(float(i), 1, 2, 3);
    }
    SkeletonPose* whole = SkeletonPoseAlloc(*skeleton, allocator);
    SkeletonPoseComputeGlobal(*skeleton, *local, *whole);
    SkeletonPose* global = SkeletonPoseAlloc(*skeleton, allocator);
    // A marker translation, so that any write to it by the rotation-only form shows up.
    for (uint32_t i = 0; i < 7; ++i)
        global->m_X[i].t = float3(-5, -5, -5, -5);
    SkeletonPoseComputeGlobalQ(*skeleton, *local, *global);
    for (uint32_t i = 0; i < 7; ++i)
    {
        const float4 a = global->m_X[i].q, e = whole->m_X[i].q;
        // q and -q are the same rotation, so the absolute dot product is compared, not the
        // components.
        EXPECT_NEAR(std::fabs(a.x * e.x + a.y * e.y + a.z * e.z + a.w * e.w), 1.0f, 1e-5f) << i;
        EXPECT_EQ(global->m_X[i].t.x, -5.0f) << i;
    }
    // And back in place: the local rotations return, translations stay.
    SkeletonPose* back = SkeletonPoseAlloc(*skeleton, allocator);
    // Input and output are the same pose. Node 3 needs the global rotation of node 2, so a parent
    // must not be overwritten before its children have been converted.
    SkeletonPoseCopy(*global, *back);
    SkeletonPoseComputeLocalQ(*skeleton, *back, *back);
    for (uint32_t i = 0; i < 7; ++i)
    {
        EXPECT_NEAR(back->m_X[i].q.x, local->m_X[i].q.x, 1e-5f) << i;
        EXPECT_NEAR(back->m_X[i].q.w, local->m_X[i].q.w, 1e-5f) << i;
        EXPECT_EQ(back->m_X[i].t.x, -5.0f) << i;
    }
    // The chain with node = stop takes its parent's current global rotation, whatever it is.
    SkeletonPose* chain = SkeletonPoseAlloc(*skeleton, allocator);
    // Unrelated to the local pose, so node 3 can only match if it is built on this stored value
    // and not on a recomputed parent.
    chain->m_X[2].q = test::RandomUnitQuat(random);
    SkeletonPoseComputeGlobalQChain(*skeleton, *local, *chain, 3, 3);
    const float4 expected = QuatNormalize(QuatMul(chain->m_X[2].q, local->m_X[3].q));
    EXPECT_NEAR(chain->m_X[3].q.x, expected.x, 1e-6f);
    EXPECT_NEAR(chain->m_X[3].q.w, expected.w, 1e-6f);
    // Node 1 keeps the identity of a new pose, so nothing above the stop was touched.
    EXPECT_EQ(chain->m_X[1].q.w, 1.0f);
    // A stop off the path recomputes the whole way to the root.
    SkeletonPoseComputeGlobalQChain(*skeleton, *local, *chain, 3, 6);
    // Node 6 hangs under the other root. The walk therefore also replaces the random rotation of
    // node 2, and the chain agrees with the full pass.
    for (int i : {0, 1, 2, 3})
        EXPECT_NEAR(chain->m_X[i].q.y, global->m_X[i].q.y, 1e-6f) << i;
    // The local chain converts exactly node 3 up to 1.
    SkeletonPose* localChain = SkeletonPoseAlloc(*skeleton, allocator);
    SkeletonPoseComputeLocalQChain(*skeleton, *global, *localChain, 3, 1);
    for (uint32_t i = 0; i < 7; ++i)
    {
        const bool converted = i >= 1 && i <= 3;
        // Nodes outside the chain keep the z of 0 they had in the new pose.
        EXPECT_NEAR(localChain->m_X[i].q.z, converted ? local->m_X[i].q.z : 0.0f, 1e-5f) << i;
    }
}

TEST(SkeletonOperations, GlobalRotationsFollowMirroringScalesLikeEigenMatrices)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    Skeleton* skeleton = MakeSkeleton(allocator, {-1, 0, 1, 2}, {0, 1, 2, 3});
    SkeletonPose* pose = SkeletonPoseAlloc(*skeleton, allocator);
    std::mt19937 random(3);
    std::bernoulli_distribution flip(0.4);
    for (int round = 0; round < 50; ++round)
    {
        // Collects R0 S0 R1 S1 R2 S2 R3. A mirror S can be moved right past a rotation, since S R
        // = (S R S) S and S R S is again a rotation. All mirrors thus gather in one diagonal of
        // signs: (-1, 1, 1) and (-1, -1, 1) give (1, -1, 1). Multiplying by that diagonal again
        // cancels it and leaves a proper rotation, which the conversion to a quaternion needs.
        Eigen::Matrix3f linear = Eigen::Matrix3f::Identity();
        Eigen::Vector3f signs(1, 1, 1);
        for (uint32_t i = 0; i < 4; ++i)
        {
            xform& x = pose->m_X[i];
            x.q = test::RandomUnitQuat(random);
            x.s = float3(flip(random) ? -1.0f : 1.0f, flip(random) ? -1.0f : 1.0f, flip(random) ? -1.0f : 1.0f, 1.0f);
            // Eigen's constructor takes w first, while float4 keeps it last.
            const Eigen::Matrix3f r = Eigen::Quaternionf(x.q.w, x.q.x, x.q.y, x.q.z).toRotationMatrix();
            // The node's own scale does not enter its rotation.
            linear = linear * r * (i < 3 ? Eigen::Vector3f(x.s.x, x.s.y, x.s.z).asDiagonal().toDenseMatrix() : Eigen::Matrix3f::Identity());
            if (i < 3)
                signs = signs.cwiseProduct(Eigen::Vector3f(x.s.x, x.s.y, x.s.z));
        }
        // linear = R D, D the product of the mirrors: the applied rotation is linear D.
        const Eigen::Quaternionf expected(Eigen::Matrix3f(linear * signs.asDiagonal()));
        const float4 actual = QuatNormalize(SkeletonPoseGetGlobalQ(*skeleton, *pose, 3));
        const float dot = actual.x * expected.x() + actual.y * expected.y() + actual.z * expected.z() + actual.w * expected.w();
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << round;
    }
    // One ancestor scaled (-1, 1, 1): the child's y and z are negated before the ancestor's rotation.
    pose->m_X[0].q = QuatIdentity();
    pose->m_X[0].s = float3(-1, 1, 1, 1);
    // Not of unit length: the squares add up to 0.95. The exact comparison below therefore also
    // shows that the result is not normalized. The scale node 1 keeps from the last round has no
    // effect, because a node's own scale is not used.
    pose->m_X[1].q = float4(0.1f, 0.2f, 0.3f, 0.9f);
    const float4 mirrored = SkeletonPoseGetGlobalQ(*skeleton, *pose, 1);
    EXPECT_TRUE(mirrored.x == 0.1f && mirrored.y == -0.2f && mirrored.z == -0.3f && mirrored.w == 0.9f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
