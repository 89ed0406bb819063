/*
 * Checks the conversions of a skeleton's pose between local and global space, as xforms and as
 * matrices, together with the chain, copy and allocation functions and the affine matrix product.
 * Helpers build a skeleton from a parent list and fill poses from a seeded generator; the tests
 * then compare the results with a reference script, with Eigen, or with a whole pass computed
 * beforehand. Parents stand before their children in the skeletons built here, and the tests lean
 * on that order. New poses start as identities, so a node that a call left alone can be
 * recognised.
 */
#include "Modules/Animation/Human/SkeletonPose.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A skeleton of the given parents (ids 100 + i unless given) from the allocator.
Skeleton* MakeSkeleton(BlobAllocator& allocator, const std::vector<int32_t>& parents, const std::vector<uint32_t>& ids = {})
{
    Skeleton* skeleton = allocator.Construct<Skeleton>(8);
    const uint32_t count = static_cast<uint32_t>(parents.size());
    skeleton->m_Count = count;
    if (count == 0)
        return skeleton;
    SkeletonNode* nodes = static_cast<SkeletonNode*>(allocator.Allocate(sizeof(SkeletonNode) * count, 4));
    uint32_t* idArray = static_cast<uint32_t*>(allocator.Allocate(sizeof(uint32_t) * count, 4));
    for (uint32_t i = 0; i < count; ++i)
    {
        nodes[i] = SkeletonNode{parents[i], -1};
        // A given id list needs at least as many entries as there are parents, since ids[i] is
        // read without a check.
        idArray[i] = ids.empty() ? 100 + i : ids[i];
    }
    skeleton->m_Node.Set(nodes);
    skeleton->m_ID.Set(idArray);
    return skeleton;
}

// Parents before children, with an occasional extra root.
std::vector<int32_t> RandomParents(std::mt19937& random, uint32_t count)
{
    std::vector<int32_t> parents(count, -1);
    // Node 0 stays a root, and starting at 1 keeps the range 0 to i - 1 valid. Drawing the parent
    // below i is what puts parents first: node 5 gets one of 0 to 4, or -1 about one time in ten.
    for (uint32_t i = 1; i < count; ++i)
        parents[i] = std::uniform_int_distribution<int>(0, 9)(random) == 0 ? -1 : std::uniform_int_distribution<int32_t>(0, i - 1)(random);
    return parents;
}

// The choice decides what a test may expect. A uniform positive scale commutes with rotation and
// can be divided out again; arbitrary scales may mirror, shear or flatten an axis, so a pose
// filled with them cannot be relied on to convert back.
enum class ScaleKind
{
    kUniformPositive,
    kAny,
};

void FillRandom(SkeletonPose& pose, std::mt19937& random, ScaleKind kind)
{
    std::uniform_real_distribution<float> unit(-2.0f, 2.0f);
    std::uniform_real_distribution<float> positive(0.5f, 1.5f);
    for (uint32_t i = 0; i < pose.m_Count; ++i)
    {
        xform& x = pose.m_X[i];
        x.t = float3(unit(random), unit(random), unit(random), unit(random));
        x.q = test::RandomUnitQuat(random);
        if (kind == ScaleKind::kUniformPositive)
        {
            // One draw serves all three axes, and the range of 0.5 to 1.5 keeps the scale away
            // from zero.
            const float s = positive(random);
            x.s = float3(s, s, s, 1.0f);
        }
        else
        {
            // Non-uniform and mirroring scales, and now and then a zero component.
            x.s = float3(unit(random), unit(random), unit(random), unit(random));
            if (std::uniform_int_distribution<int>(0, 5)(random) == 0)
                x.s[std::uniform_int_distribution<int>(0, 2)(random)] = 0.0f;
        }
    }
}

// Compares ten numbers, leaving out the fourth components of t and s. The tolerance grows with the
// expected value but does not fall below its plain size: 2e-4 allows 0.01 at an expected 50 and
// 2e-4 at 0.3. A tolerance of 0 asks for equal values. Quaternions are compared by component, so q
// and -q count as different although they are the same rotation.
void ExpectNear(const xform& actual, const xform& expected, float tolerance, const std::string& where)
{
    const float a[] = {actual.t.x, actual.t.y, actual.t.z, actual.q.x, actual.q.y,
                       actual.q.z, actual.q.w, actual.s.x, actual.s.y, actual.s.z};
    const float e[] = {expected.t.x, expected.t.y, expected.t.z, expected.q.x, expected.q.y,
                       expected.q.z, expected.q.w, expected.s.x, expected.s.y, expected.s.z};
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(a[k], e[k], tolerance * std::max(1.0f, std::fabs(e[k]))) << where << " component " << k;
}

// The script runs once for all cases: the first loop writes the inputs, the second does the
// computations and reads the answers back in the same case order. The local and global poses of a
// case are filled independently, so neither is the conversion of the other and each direction has
// its own data.
TEST(SkeletonPose, WholePoseConversionsAgreeWithThePythonModel)
{
    std::mt19937 random(240);
    BlockBlobAllocator allocator(kMemTempAlloc);
    test::ReferenceBytes input;
    struct Case
    {
        Skeleton* skeleton;
        SkeletonPose* local;
        SkeletonPose* global;
    };
    std::vector<Case> cases;
    for (uint32_t count : {1u, 2u, 7u, 30u, 64u})
    {
        Case c;
        c.skeleton = MakeSkeleton(allocator, RandomParents(random, count));
        c.local = SkeletonPoseAlloc(*c.skeleton, allocator);
        c.global = SkeletonPoseAlloc(*c.skeleton, allocator);
        FillRandom(*c.local, random, ScaleKind::kAny);
        FillRandom(*c.global, random, ScaleKind::kAny);
        // Per case the script is sent the node count, the parents, the local pose and then the
        // global pose, at 48 bytes per node: 7 nodes make 2 * 7 * 48 = 672 bytes of pose data. The
        // answers come back as global pose, local pose and matrices, and must be read in that
        // order.
        input.Int(int32_t(count));
        for (uint32_t i = 0; i < count; ++i)
            input.Int(c.skeleton->m_Node[i].m_ParentId);
        for (const SkeletonPose* pose : {c.local, c.global})
            for (uint32_t i = 0; i < count; ++i)
                input.Raw(&pose->m_X[i].t, 16).Raw(&pose->m_X[i].q, 16).Raw(&pose->m_X[i].s, 16);
        cases.push_back(c);
    }
    test::ReferenceReader reference(test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "poses", input.Bytes()));
    for (const Case& c : cases)
    {
        const uint32_t count = c.skeleton->m_Count;
        SkeletonPose* global = SkeletonPoseAlloc(*c.skeleton, allocator);
        SkeletonPose* local = SkeletonPoseAlloc(*c.skeleton, allocator);
        SkeletonPoseComputeGlobal(*c.skeleton, *c.local, *global);
        SkeletonPoseComputeLocal(*c.skeleton, *c.global, *local);
        SkeletonMatrixPose* matrixLocal = SkeletonMatrixPoseAlloc(*c.skeleton, allocator);
        SkeletonMatrixPose* matrixGlobal = SkeletonMatrixPoseAlloc(*c.skeleton, allocator);
        // The matrix pass starts from the same local pose but has expected values of its own: with
        // non-uniform scales a matrix product can hold shear that a t, q, s triple cannot, so the
        // two globals may differ.
        SkeletonPoseCopyToMatrix(*c.local, *matrixLocal);
        SkeletonMatrixPoseComputeGlobal(*c.skeleton, *matrixLocal, *matrixGlobal);
        for (const SkeletonPose* actual : {global, local})
            for (uint32_t i = 0; i < count; ++i)
            {
                xform expected;
                reference.Read(&expected.t, 16);
                reference.Read(&expected.q, 16);
                reference.Read(&expected.s, 16);
                // Deep chains of scales up to 2 grow large: the tolerance is relative.
                ExpectNear(actual->m_X[i], expected, 2e-4f, (actual == global ? "global " : "local ") + std::to_string(i));
            }
        for (uint32_t i = 0; i < count; ++i)
        {
            float expected[16];
            reference.Read(expected, sizeof(expected));
            const float4x4& actual = matrixGlobal->m_X[i];
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(actual[k / 4][k % 4], expected[k], 2e-4f * std::max(1.0f, std::fabs(expected[k]))) << "matrix " << i << " " << k;
        }
    }
    // Leftover bytes would mean that the script and this test disagree on the layout, even if the
    // values read so far happened to match.
    EXPECT_TRUE(reference.AtEnd());
}

// With uniform scales a chain of t, q, s triples describes the same map as a chain of affine
// matrices, which Eigen can compute independently. The check sends one point through both instead
// of comparing the parts, so the sign of the global quaternion does not matter there.
TEST(SkeletonPose, UniformScalesAgreeWithEigenAndConvertBack)
{
    std::mt19937 random(17);
    BlockBlobAllocator allocator(kMemTempAlloc);
    for (int round = 0; round < 6; ++round)
    {
        Skeleton* skeleton = MakeSkeleton(allocator, RandomParents(random, 40));
        SkeletonPose* local = SkeletonPoseAlloc(*skeleton, allocator);
        SkeletonPose* global = SkeletonPoseAlloc(*skeleton, allocator);
        SkeletonPose* back = SkeletonPoseAlloc(*skeleton, allocator);
        FillRandom(*local, random, ScaleKind::kUniformPositive);
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
        std::vector<Eigen::Affine3f> reference(skeleton->m_Count);
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        {
            const xform& x = local->m_X[i];
            // Eigen's quaternion constructor takes w first, whereas q is stored as x, y, z, w. The
            // x scale stands for all three axes, which holds because the pose was filled with
            // kUniformPositive.
            const Eigen::Affine3f own =
                Eigen::Translation3f(x.t.x, x.t.y, x.t.z) * Eigen::Quaternionf(x.q.w, x.q.x, x.q.y, x.q.z) * Eigen::Scaling(x.s.x);
            const int32_t parent = skeleton->m_Node[i].m_ParentId;
            // The parent's entry must already be computed, which holds because its index is lower
            // than the child's.
            reference[i] = parent < 0 ? own : reference[parent] * own;
            const Eigen::Vector3f point(0.3f, -0.7f, 1.1f);
            const xform& g = global->m_X[i];
            const Eigen::Vector3f expected = reference[i] * point;
            const Eigen::Vector3f actual =
                Eigen::Translation3f(g.t.x, g.t.y, g.t.z) * Eigen::Quaternionf(g.q.w, g.q.x, g.q.y, g.q.z) * (g.s.x * point);
            EXPECT_LT((actual - expected).norm(), 1e-4f * std::max(1.0f, expected.norm())) << i;
        }
        // And back: global to local restores the local pose.
        SkeletonPoseComputeLocal(*skeleton, *global, *back);
        // Unlike the point check, this one compares quaternions by component, so the round trip
        // has to return the original sign too.
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
            ExpectNear(back->m_X[i], local->m_X[i], 1e-4f, "back " + std::to_string(i));
    }
}

TEST(SkeletonPose, ChainsRecomputeTheNodeAndItsAncestorsUpToTheStop)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    // 0 - 1 - 2 - 3 - 4 and a branch 1 - 5.
    Skeleton* skeleton = MakeSkeleton(allocator, {-1, 0, 1, 2, 3, 1});
    std::mt19937 random(5);
    SkeletonPose* local = SkeletonPoseAlloc(*skeleton, allocator);
    FillRandom(*local, random, ScaleKind::kAny);
    SkeletonPose* expected = SkeletonPoseAlloc(*skeleton, allocator);
    SkeletonPoseComputeGlobal(*skeleton, *local, *expected);
    struct Row
    {
        int32_t node;
        int32_t stop;
        std::vector<int> recomputed;
    };
    // The stop itself is recomputed: node 4 with stop 2 gives 2, 3 and 4. A stop that is not an
    // ancestor, such as 5 for node 4 or 3 for node 0, is not met on the way up, so the chain runs
    // to the root, as it does for -1.
    const Row rows[] = {
        {4, 4, {4}}, {4, 2, {2, 3, 4}}, {4, 5, {0, 1, 2, 3, 4}}, {4, -1, {0, 1, 2, 3, 4}}, {0, 3, {0}}, {5, 1, {1, 5}},
    };
    for (const Row& row : rows)
    {
        SkeletonPose* global = SkeletonPoseAlloc(*skeleton, allocator);
        // Every node not recomputed keeps the correct global it was given, except that the
        // recomputed ones start as identities: a chain reads only its stop's parent.
        SkeletonPoseCopy(*expected, *global);
        for (int node : row.recomputed)
            global->m_X[node] = XformIdentity();
        SkeletonPoseComputeGlobalChain(*skeleton, *local, *global, row.node, row.stop);
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
            ExpectNear(global->m_X[i], expected->m_X[i], 1e-5f, "chain " + std::to_string(row.node) + "/" + std::to_string(row.stop));

        // The local chain converts exactly the same nodes.
        SkeletonPose* back = SkeletonPoseAlloc(*skeleton, allocator);
        SkeletonPoseComputeLocalChain(*skeleton, *expected, *back, row.node, row.stop);
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        {
            const bool converted = std::find(row.recomputed.begin(), row.recomputed.end(), int(i)) != row.recomputed.end();
            if (converted)
            {
                // A parent's zero scale component cannot be undone (the whole-pose test
                // covers what it gives).
                const float3* ps = i == 0 ? nullptr : &expected->m_X[skeleton->m_Node[i].m_ParentId].s;
                // Under a parent scale of (2, 0, 1), for example, the child's y offset is
                // multiplied by 0 and no division brings it back. Node 0 has no parent and is
                // compared in any case.
                if (ps != nullptr && (ps->x == 0.0f || ps->y == 0.0f || ps->z == 0.0f))
                    continue;
                ExpectNear(back->m_X[i], local->m_X[i], 1e-4f, "local chain " + std::to_string(i));
            }
            else
                ExpectNear(back->m_X[i], XformIdentity(), 0.0f, "untouched " + std::to_string(i));
        }
    }

    // The matrix chain matches the matrix of the whole pass.
    SkeletonMatrixPose* matrixLocal = SkeletonMatrixPoseAlloc(*skeleton, allocator);
    SkeletonMatrixPose* whole = SkeletonMatrixPoseAlloc(*skeleton, allocator);
    SkeletonMatrixPose* chain = SkeletonMatrixPoseAlloc(*skeleton, allocator);
    SkeletonPoseCopyToMatrix(*local, *matrixLocal);
    SkeletonMatrixPoseComputeGlobal(*skeleton, *matrixLocal, *whole);
    // With stop -1 the chain reaches the root, so it needs no global matrices prepared above it.
    // Node 5 hangs under node 1, off the path from 4, and keeps the identity it was allocated
    // with.
    SkeletonMatrixPoseComputeGlobalChain(*skeleton, *matrixLocal, *chain, 4, -1);
    for (int node : {0, 1, 2, 3, 4})
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(chain->m_X[node][k / 4][k % 4], whole->m_X[node][k / 4][k % 4]) << node;
    EXPECT_EQ(chain->m_X[5].c0.x, 1.0f);
    EXPECT_EQ(chain->m_X[5].c3.x, 0.0f);
}

TEST(SkeletonPose, AChainDeeperThanItsBufferRunsParentsFirst)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    std::vector<int32_t> parents(150);
    for (int32_t i = 0; i < 150; ++i)
        parents[i] = i - 1;
    Skeleton* skeleton = MakeSkeleton(allocator, parents);
    std::mt19937 random(8);
    SkeletonPose* local = SkeletonPoseAlloc(*skeleton, allocator);
    FillRandom(*local, random, ScaleKind::kUniformPositive);
    // Unit scales replace the random ones, because a product of up to 150 factors between 0.5 and
    // 1.5 could make the values far too large or too small.
    for (uint32_t i = 0; i < 150; ++i)
        local->m_X[i].s = float3(1, 1, 1, 1);
    SkeletonPose* expected = SkeletonPoseAlloc(*skeleton, allocator);
    SkeletonPose* chain = SkeletonPoseAlloc(*skeleton, allocator);
    SkeletonPoseComputeGlobal(*skeleton, *local, *expected);
    // Stop 0 is the root, so all 150 nodes are recomputed. The chain pose starts as identities: a
    // node handled before its parent would be combined with an identity and differ from the whole
    // pass, which has to be matched exactly.
    SkeletonPoseComputeGlobalChain(*skeleton, *local, *chain, 149, 0);
    for (uint32_t i = 0; i < 150; ++i)
        ExpectNear(chain->m_X[i], expected->m_X[i], 0.0f, std::to_string(i));
}

TEST(SkeletonPose, CopiesTakeTheShorterCountIndexMapsAndFirstIdMatches)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    Skeleton* ten = MakeSkeleton(allocator, std::vector<int32_t>(10, -1));
    Skeleton* six = MakeSkeleton(allocator, std::vector<int32_t>(6, -1));
    SkeletonPose* big = SkeletonPoseAlloc(*ten, allocator);
    SkeletonPose* small = SkeletonPoseAlloc(*six, allocator);
    for (uint32_t i = 0; i < 10; ++i)
        big->m_X[i].t = float3(float(i), 0, 0, 0);
    SkeletonPoseCopy(*big, *small);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(small->m_X[i].t.x, float(i));
    for (uint32_t i = 0; i < 6; ++i)
        small->m_X[i].t = float3(-1, 0, 0, 0);
    SkeletonPoseCopy(*small, *big);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(big->m_X[i].t.x, i < 6 ? -1.0f : float(i)) << i;

    // dst[index[i]] = src[i].
    const int32_t index[] = {3, 0, 5};
    for (uint32_t i = 0; i < 6; ++i)
        small->m_X[i].t = float3(10.0f + i, 0, 0, 0);
    SkeletonPose* indexed = SkeletonPoseAlloc(*six, allocator);
    SkeletonPoseCopyIndexed(*small, *indexed, 3, index);
    // Source 0 (10) goes to node 3, source 1 (11) to node 0 and source 2 (12) to node 5. The zeros
    // are nodes that no index names, still at their allocated identity.
    const float expectedIndexed[] = {11, 0, 0, 10, 0, 12};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(indexed->m_X[i].t.x, expectedIndexed[i]) << i;
    SkeletonMatrixPose* indexedMatrix = SkeletonMatrixPoseAlloc(*six, allocator);
    SkeletonPoseCopyIndexedToMatrix(*small, *indexedMatrix, 3, index);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(indexedMatrix->m_X[i].c3.x, expectedIndexed[i]) << i;

    // By id: the source (ids 7, 8, 7, 9) into a destination holding 8 twice and 7 once; each
    // source node goes to the first destination with its id, later sources overwriting.
    Skeleton* src = MakeSkeleton(allocator, {-1, 0, 0, 0}, {7, 8, 7, 9});
    Skeleton* dst = MakeSkeleton(allocator, {-1, 0, 0, 0, 0}, {1, 8, 7, 8, 3});
    SkeletonPose* from = SkeletonPoseAlloc(*src, allocator);
    for (uint32_t i = 0; i < 4; ++i)
        from->m_X[i].t = float3(20.0f + i, 0, 0, 0);
    SkeletonPose* to = SkeletonPoseAlloc(*dst, allocator);
    SkeletonPoseCopyByID(*src, *from, *dst, *to);
    // Source 0 (20) and then source 2 (22) land on destination 2 by id 7, so 22 stays. Source 1
    // (21) takes destination 1, the first with id 8, and destination 3 with the same id keeps 0.
    // Source 3 has id 9, which the destination lacks.
    const float expectedByID[] = {0, 21, 22, 0, 0};
    SkeletonMatrixPose* toMatrix = SkeletonMatrixPoseAlloc(*dst, allocator);
    SkeletonPoseCopyByIDToMatrix(*src, *from, *dst, *toMatrix);
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(to->m_X[i].t.x, expectedByID[i]) << i;
        EXPECT_EQ(toMatrix->m_X[i].c3.x, expectedByID[i]) << i;
    }
}

TEST(SkeletonPose, AllocationWritesIdentitiesAndFreesWhatItMade)
{
    test::RecordingBlobAllocator allocator;
    BlockBlobAllocator skeletons(kMemTempAlloc);
    Skeleton* three = MakeSkeleton(skeletons, {-1, 0, 1});
    Skeleton* none = MakeSkeleton(skeletons, {});
    SkeletonPose* pose = SkeletonPoseAlloc(*three, allocator);
    // One request is for the pose itself and one for its array. This is an ASSERT because the next
    // lines index into the list.
    ASSERT_EQ(allocator.Requests().size(), 2u);
    EXPECT_EQ(allocator.Requests()[0].alignment, 8u);
    EXPECT_EQ(allocator.Requests()[1].alignment, 16u);
    EXPECT_EQ(allocator.Requests()[1].size, 3 * sizeof(xform));
    ExpectNear(pose->m_X[2], XformIdentity(), 0.0f, "identity");
    EXPECT_TRUE(pose->m_X[2].t.w == 0 && pose->m_X[2].s.w == 1);
    SkeletonMatrixPose* matrices = SkeletonMatrixPoseAlloc(*three, allocator);
    // The last number is 0 where a usual 4x4 identity has 1, so the fourth row cannot be used as
    // it stands in a full matrix product.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&matrices->m_X[i], identity, sizeof(identity)), 0);
    // A matrix made from an identity pose has the same columns.
    SkeletonMatrixPose* converted = SkeletonMatrixPoseAlloc(*three, allocator);
    // Filling the column with 5 first shows that the copy writes all four components, the fourth
    // included.
    converted->m_X[1].c3 = float4(5, 5, 5, 5);
    SkeletonPoseCopyToMatrix(*pose, *converted);
    EXPECT_EQ(std::memcmp(&converted->m_X[1], identity, sizeof(identity)), 0);

    SkeletonPose* empty = SkeletonPoseAlloc(*none, allocator);
    EXPECT_EQ(empty->m_Count, 0u);
    EXPECT_TRUE(empty->m_X.IsNull());
    SkeletonPoseFree(empty, allocator);
    SkeletonPoseFree(pose, allocator);
    SkeletonMatrixPoseFree(matrices, allocator);
    SkeletonMatrixPoseFree(converted, allocator);
    SkeletonPoseFree(nullptr, allocator);
    SkeletonMatrixPoseFree(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);

    // Request 0 is the pose itself and request 1 its array. When the second is refused, the first
    // block already exists and has to be given back before null is returned, which Live shows.
    // Each call gets a new allocator, so its requests count from 0.
    for (int refused = 0; refused < 2; ++refused)
    {
        test::RecordingBlobAllocator refusing;
        refusing.RefuseRequest(refused);
        EXPECT_EQ(SkeletonPoseAlloc(*three, refusing), nullptr);
        EXPECT_EQ(refusing.Live(), 0);
        test::RecordingBlobAllocator refusingMatrices;
        refusingMatrices.RefuseRequest(refused);
        EXPECT_EQ(SkeletonMatrixPoseAlloc(*three, refusingMatrices), nullptr);
        EXPECT_EQ(refusingMatrices.Live(), 0);
    }
}

TEST(SkeletonPose, AffineProductComposesLikeEigenMatrices)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-2.0f, 2.0f);
    for (int round = 0; round < 20; ++round)
    {
        float4x4 p, l;
        for (float4x4* m : {&p, &l})
        {
            m->c0 = float4(unit(random), unit(random), unit(random), 0);
            m->c1 = float4(unit(random), unit(random), unit(random), 0);
            m->c2 = float4(unit(random), unit(random), unit(random), 0);
            m->c3 = float4(unit(random), unit(random), unit(random), unit(random));
        }
        // Turns the four columns into an Eigen matrix. The comma list fills row by row, so the
        // four x components come first, and the last row is set to 0, 0, 0, 1 whatever c3.w holds.
        auto eigen = [](const float4x4& m) {
            Eigen::Matrix4f e;
            e << m.c0.x, m.c1.x, m.c2.x, m.c3.x, m.c0.y, m.c1.y, m.c2.y, m.c3.y, m.c0.z, m.c1.z, m.c2.z, m.c3.z, 0, 0, 0, 1;
            return e;
        };
        const Eigen::Matrix4f expected = eigen(p) * eigen(l);
        const float4x4 r = MatrixMul(p, l);
        const Eigen::Matrix4f actual = eigen(r);
        EXPECT_LT((actual - expected).norm(), 1e-4f);
        // The translation column's fourth component: the parent's plus the rotation columns'
        // (zero) fourth components.
        EXPECT_FLOAT_EQ(r.c3.w, p.c3.w);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
