/*
 * Checks how the avatar records are built, wired together and torn down: the constant with its
 * index maps, the human workspace, the evaluation and playable outputs, and two small records.
 * Most tests pass the create functions an allocator that logs its blocks, so they can assert the
 * alignment asked for, the number of live blocks and the order of release. Skeletons, poses and
 * value sets come from fixtures built without that allocator and so stay out of its counts. A
 * constant must exist before the workspace or evaluation output made from it, and the tests
 * destroy it after them. The last test repeats the sequence while refusing one allocation per
 * pass.
 */
#include "Modules/Animation/Human/AvatarRecords.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/MotionOutput.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Tests/Fixtures/SyntheticHumanoid.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A heap allocator that remembers what it gave and the order blocks came back in; a block given
// back twice or never given is a failure.
class OrderingAllocator final : public BlobAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        void* pointer = m_Heap.Allocate(size, alignment);
        // A refused request leaves no trace, so Live() and the history count only blocks that were
        // really handed out.
        if (pointer != nullptr)
        {
            m_Live.insert(pointer);
            // The entry outlives the block and is overwritten when the heap hands the same address
            // out again, so a lookup gives the latest request for that address.
            m_Alignment[pointer] = alignment;
            m_Allocated.push_back(pointer);
        }
        return pointer;
    }
    void Deallocate(void* pointer) override
    {
        // Giving back null is a no-op and is not logged, so it cannot show up in a release order.
        if (pointer == nullptr)
            return;
        // The erase is both the check and the bookkeeping. It comes before the heap call, so a
        // pointer that is not live is reported and never reaches the heap a second time.
        if (m_Live.erase(pointer) == 0)
        {
            ADD_FAILURE() << "a block was given back that is not live";
            return;
        }
        m_Freed.push_back(pointer);
        m_Heap.Deallocate(pointer);
    }
    size_t Live() const { return m_Live.size(); }
    // Returns the alignment that was requested, not one measured from the address; 0 means the
    // pointer never came from here. The const_cast is needed only because the map is keyed by
    // void*.
    size_t AlignmentOf(const void* pointer) const
    {
        const auto found = m_Alignment.find(const_cast<void*>(pointer));
        return found == m_Alignment.end() ? 0 : found->second;
    }
    // Addresses come back from the heap: orders are read from a fresh history.
    void ClearHistory()
    {
        // m_Live stays as it is: blocks made before the clear are still owned, and forgetting them
        // would turn their later release into a failure.
        m_Freed.clear();
        m_Allocated.clear();
    }
    const std::vector<void*>& Allocated() const { return m_Allocated; }
    std::vector<std::string> FreedOrder(const std::map<const void*, std::string>& names) const { return Order(m_Freed, names); }
    // The names of the given blocks in the order of the sequence.
    static std::vector<std::string> Order(const std::vector<void*>& sequence, const std::map<const void*, std::string>& names)
    {
        // Blocks without a name are skipped, so inner allocations of a piece do not disturb the
        // comparison. A named address that occurs twice in the sequence is listed twice, which is
        // why stale history must be cleared first.
        std::vector<std::string> order;
        for (void* pointer : sequence)
        {
            const auto found = names.find(pointer);
            if (found != names.end())
                order.push_back(found->second);
        }
        return order;
    }

private:
    HeapBlobAllocator m_Heap{kMemTempAlloc};
    std::set<void*> m_Live;
    std::map<void*, size_t> m_Alignment;
    // Both sequences keep the order of the calls; they hold bare addresses that are compared and
    // never dereferenced.
    std::vector<void*> m_Freed;
    std::vector<void*> m_Allocated;
};

// Compares exactly, with no tolerance, which suits transforms that were assigned rather than
// computed. A quaternion with w = -1 is the same rotation but fails here.
bool IsIdentity(const xform& x)
{
    return x.t.x == 0 && x.t.y == 0 && x.t.z == 0 && x.t.w == 0 && x.q.x == 0 && x.q.y == 0 && x.q.z == 0 && x.q.w == 1 && x.s.x == 1 &&
           x.s.y == 1 && x.s.z == 1 && x.s.w == 1;
}

// Copies an offset array into a vector so that gtest can compare and print it. With a count of 0
// the pointer is not read, because the array may then be null.
std::vector<int32_t> Entries(const OffsetPtr<int32_t>& array, uint32_t count)
{
    return count == 0 ? std::vector<int32_t>() : std::vector<int32_t>(array.Get(), array.Get() + count);
}

// An avatar skeleton of its own node order: an extra node, then the human's nodes but one
// (node 3 of the human, dropped), in reverse.
Skeleton* AvatarSkeletonOf(const Skeleton& human, BlobAllocator& allocator, uint32_t dropped)
{
    // The count equals the human's because one node is added and one left out. That holds only if
    // dropped is a valid human node; otherwise the loop would write one node past the end.
    Skeleton* skeleton = SkeletonCreate(human.m_Count, 0, allocator);
    skeleton->m_ID[0] = 77;
    uint32_t n = 1;
    for (uint32_t i = human.m_Count; i-- > 0;)
        if (i != dropped)
        {
            // The parent is set before n++ in the next statement moves on, so both writes land on
            // the same node. Every copied node hangs directly from node 0, since only the IDs
            // matter to the mapping.
            skeleton->m_Node[n].m_ParentId = 0;
            skeleton->m_ID[n++] = human.m_ID[i];
        }
    return skeleton;
}

TEST(AvatarRecords, TheConstantMapsTheHumanOntoTheAvatarByID)
{
    test::SyntheticHumanoid body;
    OrderingAllocator allocator;
    // The skeleton comes from the fixture's allocator, so the constant only borrows it: if
    // destroying the constant released it through the logging allocator, Deallocate would report a
    // block that is not live.
    Skeleton* avatar = AvatarSkeletonOf(*body.skeleton, body.allocator, 3);
    xform rootX = XformIdentity();
    rootX.t = float3(1.0f, 2.0f, 3.0f, 0.0f);
    AvatarConstant* constant = AvatarConstantCreate(avatar, body.defaultPose, body.global, body.human, nullptr, 4, rootX, allocator);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(allocator.AlignmentOf(constant), 16u);
    EXPECT_EQ(constant->m_AvatarSkeleton.Get(), avatar);
    // m_DefaultPose takes the third argument, body.global, and not the second, which the fixture
    // calls defaultPose.
    EXPECT_EQ(constant->m_DefaultPose.Get(), body.global);
    EXPECT_EQ(constant->m_RootMotionBoneIndex, 4);
    EXPECT_EQ(constant->m_RootMotionBoneX.t.y, 2.0f);
    EXPECT_EQ(constant->m_SkeletonNameIDCount, 0u);
    EXPECT_TRUE(constant->m_RootMotionSkeletonPose.IsNull());
    const uint32_t count = body.skeleton->m_Count;
    ASSERT_EQ(constant->m_HumanSkeletonIndexCount, count);
    ASSERT_EQ(constant->m_HumanSkeletonReverseIndexCount, count);
    EXPECT_EQ(allocator.AlignmentOf(constant->m_HumanSkeletonIndexArray.Get()), 4u);
    // Expected maps, worked out without the code under test. With six nodes the avatar order would
    // be the extra node, then human nodes 5, 4, 2, 1, 0, giving forward {5, 4, 3, -1, 2, 1} and
    // reverse {-1, 5, 4, 2, 1, 0}.
    std::vector<int32_t> forward(count), reverse(count, -1);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Human node i sits at avatar node count - i, past the dropped one.
        forward[i] = i == 3 ? -1 : int32_t(i > 3 ? count - i : count - i - 1);
        // The dropped node has no place in the avatar, and using its -1 as an index would write
        // outside the vector.
        if (forward[i] != -1)
            reverse[forward[i]] = int32_t(i);
    }
    EXPECT_EQ(Entries(constant->m_HumanSkeletonIndexArray, count), forward);
    EXPECT_EQ(Entries(constant->m_HumanSkeletonReverseIndexArray, count), reverse);
    EXPECT_EQ(reverse[0], -1) << "the avatar's own node has no human node";
    EXPECT_EQ(constant->m_RootMotionSkeletonIndexCount, 0u) << "a human takes no root-motion map";
    AvatarConstantDestroy(constant, allocator);
    EXPECT_EQ(allocator.Live(), 0u);
}

// Covers the constants that get no human index maps, and the one combination that gets a
// root-motion map instead.
TEST(AvatarRecords, ConstantsWithoutAHuman)
{
    test::SyntheticHumanoid body;
    struct Row
    {
        const char* name;
        bool avatarSkeleton;
        bool human;
        bool rootSkeleton;
        int32_t rootNode;
        // Live blocks expected after creation: 1 is the record alone, 2 is the record plus the
        // root-motion index map.
        size_t blocks;
    };
    // Only the row with both a root skeleton and a node index gets the second block. The last row
    // has a human but no avatar skeleton to map it onto, so it stays at one.
    const Row rows[] = {
        {"the minimal constant", false, false, false, -1, 1},
        {"a root-motion node", true, false, true, 2, 2},
        {"a root-motion skeleton without a node", true, false, true, -1, 1},
        {"a human without an avatar skeleton", false, true, false, -1, 1},
    };
    for (const Row& row : rows)
    {
        OrderingAllocator allocator;
        Skeleton* root = SkeletonCreate(2, 0, body.allocator);
        // The first root node shares its ID with body node 5 and the second uses an ID expected to
        // match nothing, so the map must read {5, -1}: one avatar index per root node, -1 where no
        // ID matches.
        root->m_ID[0] = body.skeleton->m_ID[5];
        root->m_ID[1] = 4242;
        AvatarConstant* constant =
            AvatarConstantCreate(row.avatarSkeleton ? body.skeleton : nullptr, nullptr, nullptr, row.human ? body.human : nullptr,
                                 row.rootSkeleton ? root : nullptr, row.rootNode, XformIdentity(), allocator);
        ASSERT_NE(constant, nullptr) << row.name;
        EXPECT_EQ(allocator.Live(), row.blocks) << row.name;
        EXPECT_TRUE(IsIdentity(constant->m_RootMotionBoneX)) << row.name;
        EXPECT_EQ(constant->m_HumanSkeletonIndexCount + constant->m_HumanSkeletonReverseIndexCount, 0u) << row.name;
        if (row.blocks == 2)
            EXPECT_EQ(Entries(constant->m_RootMotionSkeletonIndexArray, constant->m_RootMotionSkeletonIndexCount),
                      (std::vector<int32_t>{5, -1}))
                << row.name;
        else
            EXPECT_EQ(constant->m_RootMotionSkeletonIndexCount, 0u) << row.name;
        // Being humanoid depends on the human alone: the last row has no avatar skeleton and still
        // counts as one.
        EXPECT_EQ(AvatarConstantIsHumanoid(*constant), row.human) << row.name;
        AvatarConstantDestroy(constant, allocator);
        EXPECT_EQ(allocator.Live(), 0u) << row.name;
    }
}

// The defaults are not all zero: the target index is -1, the target time and feet pivot are 1, the
// pivot weight is 0.5 and the first-evaluation flag is 1. Replacing the create functions with a
// plain zero fill would fail here.
TEST(AvatarRecords, SmallRecordsStartWithTheirDefaults)
{
    OrderingAllocator allocator;
    AvatarFrameInput* input = AvatarFrameInputCreate(allocator);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(allocator.AlignmentOf(input), 4u);
    EXPECT_EQ(input->m_DeltaTime, 0.0f);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetTime, 1.0f);
    EXPECT_EQ(input->m_FeetPivotActive, 1.0f);
    EXPECT_FALSE(input->m_StabilizeFeet || input->m_LayersAffectMassCenter || input->m_AnimatorFlag || input->m_FeetIK);
    AvatarEvalMemory* memory = AvatarEvalMemoryCreate(allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(allocator.AlignmentOf(memory), 16u);
    EXPECT_TRUE(IsIdentity(memory->m_AvatarX) && IsIdentity(memory->m_LeftFootX) && IsIdentity(memory->m_RightFootX));
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_EQ(memory->m_FirstEval, 1);
    EXPECT_EQ(memory->m_SkeletonPoseOutputReady, 0);
    AvatarEvalMemoryDestroy(memory, allocator);
    AvatarFrameInputDestroy(input, allocator);
    EXPECT_EQ(allocator.Live(), 0u);
    // Each of these calls has to accept null. The refused-allocation test depends on it, since it
    // destroys records that may never have been made.
    AvatarEvalMemoryDestroy(nullptr, allocator);
    AvatarFrameInputDestroy(nullptr, allocator);
    AvatarConstantDestroy(nullptr, allocator);
    AvatarHumanWorkspaceDestroy(nullptr, allocator);
    AvatarEvalOutputDestroy(nullptr, allocator);
    AvatarEvalOutputUnbindValues(nullptr, allocator);
    PlayableEvalOutputDestroy(nullptr, allocator);
}

// A rotation override per node: a second one for the node replaces the first, a node outside
// the local pose (or a workspace without poses) takes none; applying writes only the rotations
// and empties the list.
TEST(AvatarRecords, RotationOverridesReplacePerNodeAndAreConsumedWhenApplied)
{
    test::SyntheticHumanoid body;
    OrderingAllocator allocator;
    AvatarConstant* humanoid = AvatarConstantCreate(body.skeleton, nullptr, nullptr, body.human, nullptr, -1, XformIdentity(), allocator);
    AvatarHumanWorkspace* workspace = AvatarHumanWorkspaceCreate(*humanoid, allocator);
    ASSERT_NE(workspace, nullptr);
    SkeletonPose& local = *workspace->m_LocalPose;
    // A known starting pose lets the checks below tell written parts from untouched ones.
    for (uint32_t i = 0; i < local.m_Count; ++i)
        local.m_X[i] = XformIdentity();
    const int32_t last = int32_t(local.m_Count) - 1;
    // Three accepted calls leave two entries, because the third names node 3 again and replaces
    // (1, 0, 0, 0) with (0, 0, 1, 0). Index last is the highest one accepted; last + 1 and -1
    // return false and do not change the count.
    EXPECT_TRUE(AvatarSetRotationOverride(*workspace, 3, float4(1, 0, 0, 0)));
    EXPECT_TRUE(AvatarSetRotationOverride(*workspace, last, float4(0, 1, 0, 0)));
    EXPECT_TRUE(AvatarSetRotationOverride(*workspace, 3, float4(0, 0, 1, 0)));
    EXPECT_FALSE(AvatarSetRotationOverride(*workspace, last + 1, float4(0, 0, 0, 1)));
    EXPECT_FALSE(AvatarSetRotationOverride(*workspace, -1, float4(0, 0, 0, 1)));
    EXPECT_EQ(workspace->m_RotationOverrideCount, 2u);
    // This translation must survive the apply call, together with the unit scale, which shows that
    // only q is written.
    local.m_X[3].t = float3(4, 5, 6, 0);
    AvatarApplyRotationOverrides(*workspace);
    EXPECT_EQ(workspace->m_RotationOverrideCount, 0u);
    EXPECT_TRUE(local.m_X[3].q.z == 1.0f && local.m_X[3].q.w == 0.0f && local.m_X[3].t.x == 4.0f && local.m_X[3].s.x == 1.0f);
    EXPECT_TRUE(local.m_X[last].q.y == 1.0f && local.m_X[last].q.w == 0.0f);
    EXPECT_TRUE(local.m_X[2].q.w == 1.0f);
    // Had the first call kept its entries, the second would write z = 1 and w = 0 again, and w
    // would no longer be 1.
    local.m_X[3] = XformIdentity();
    AvatarApplyRotationOverrides(*workspace);
    EXPECT_EQ(local.m_X[3].q.w, 1.0f);

    // A workspace made from this constant has no local pose, so even node 0 is refused, and
    // applying must cope with the missing pose.
    AvatarConstant* minimal = AvatarConstantCreate(nullptr, nullptr, nullptr, nullptr, nullptr, -1, XformIdentity(), allocator);
    AvatarHumanWorkspace* empty = AvatarHumanWorkspaceCreate(*minimal, allocator);
    EXPECT_FALSE(AvatarSetRotationOverride(*empty, 0, float4(0, 0, 0, 1)));
    AvatarApplyRotationOverrides(*empty);
    AvatarHumanWorkspaceDestroy(empty, allocator);
    AvatarHumanWorkspaceDestroy(workspace, allocator);
    AvatarConstantDestroy(minimal, allocator);
    AvatarConstantDestroy(humanoid, allocator);
    EXPECT_EQ(allocator.Live(), 0u);
}

// The three poses come together or not at all, and they need both a human and an avatar skeleton;
// with either missing, the workspace is a single block.
TEST(AvatarRecords, TheWorkspaceHoldsHumanPosesOnlyForAHumanoidWithAnAvatarSkeleton)
{
    test::SyntheticHumanoid body;
    OrderingAllocator allocator;
    AvatarConstant* humanoid = AvatarConstantCreate(body.skeleton, nullptr, nullptr, body.human, nullptr, -1, XformIdentity(), allocator);
    // Drops the constant's allocations, so the sequence read below starts with the workspace
    // record.
    allocator.ClearHistory();
    AvatarHumanWorkspace* workspace = AvatarHumanWorkspaceCreate(*humanoid, allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(allocator.AlignmentOf(workspace), 16u);
    for (SkeletonPose* pose : {workspace->m_LocalPose, workspace->m_GlobalPose, workspace->m_WorkPose})
    {
        ASSERT_NE(pose, nullptr);
        EXPECT_EQ(pose->m_Count, body.skeleton->m_Count);
    }
    EXPECT_TRUE(IsIdentity(workspace->m_BodyX));
    EXPECT_FALSE(workspace->m_ComputeHints || workspace->m_RunIK || workspace->m_AnimatorFlag);
    // Taken while the workspace is alive, because its members cannot be read after the destroy
    // call. From then on the addresses serve only as keys.
    const std::map<const void*, std::string> names = {
        {workspace->m_LocalPose, "local"}, {workspace->m_GlobalPose, "global"}, {workspace->m_WorkPose, "work"}, {workspace, "record"}};
    EXPECT_EQ(allocator.Order(allocator.Allocated(), names), (std::vector<std::string>{"record", "local", "global", "work"}));
    // Release runs in exact reverse of creation, with the record last because it holds the
    // pointers to the poses.
    AvatarHumanWorkspaceDestroy(workspace, allocator);
    EXPECT_EQ(allocator.FreedOrder(names), (std::vector<std::string>{"work", "global", "local", "record"}));

    AvatarConstant* noSkeleton = AvatarConstantCreate(nullptr, nullptr, nullptr, body.human, nullptr, -1, XformIdentity(), allocator);
    AvatarConstant* minimal = AvatarConstantCreate(nullptr, nullptr, nullptr, nullptr, nullptr, -1, XformIdentity(), allocator);
    for (const AvatarConstant* constant : {noSkeleton, minimal})
    {
        // The constants are still live in the same allocator, so the check measures the difference
        // and not the total.
        const size_t before = allocator.Live();
        AvatarHumanWorkspace* empty = AvatarHumanWorkspaceCreate(*constant, allocator);
        EXPECT_EQ(allocator.Live(), before + 1);
        EXPECT_TRUE(empty->m_LocalPose == nullptr && empty->m_GlobalPose == nullptr && empty->m_WorkPose == nullptr);
        AvatarHumanWorkspaceDestroy(empty, allocator);
    }
    for (AvatarConstant* constant : {humanoid, noSkeleton, minimal})
        AvatarConstantDestroy(constant, allocator);
    EXPECT_EQ(allocator.Live(), 0u);
}

// The avatar pose is left out only for a non-humanoid in human-only mode, the matrix pose whenever
// human-only is set, and both human poses whenever the constant has no human.
TEST(AvatarRecords, EvaluationOutputsAreMadeAndFreedInTheirOrder)
{
    test::SyntheticHumanoid body;
    test::ValueSets values({2, 2, 1, 3, 1, 1});
    OrderingAllocator allocator;
    AvatarConstant* humanoid = AvatarConstantCreate(body.skeleton, nullptr, nullptr, body.human, nullptr, -1, XformIdentity(), allocator);
    AvatarConstant* plain = AvatarConstantCreate(body.skeleton, nullptr, nullptr, nullptr, nullptr, -1, XformIdentity(), allocator);
    struct Row
    {
        const char* name;
        const AvatarConstant* constant;
        bool humanOnly;
        // Expected presence of each piece after creation, before any values are bound.
        bool pose, matrix, humanPoses;
    };
    const Row rows[] = {
        {"humanoid", humanoid, false, true, true, true},
        {"humanoid, human only", humanoid, true, true, false, true},
        {"non-humanoid", plain, false, true, true, false},
        {"non-humanoid, human only", plain, true, false, false, false},
    };
    for (const Row& row : rows)
    {
        const size_t before = allocator.Live();
        AvatarEvalOutput* output = AvatarEvalOutputCreate(*row.constant, row.humanOnly, allocator);
        ASSERT_NE(output, nullptr) << row.name;
        EXPECT_EQ(allocator.AlignmentOf(output), 8u) << row.name;
        EXPECT_EQ(output->m_AvatarPose != nullptr, row.pose) << row.name;
        EXPECT_EQ(output->m_AvatarMatrixPose != nullptr, row.matrix) << row.name;
        EXPECT_EQ(output->m_HumanPose != nullptr && output->m_HumanPose2 != nullptr, row.humanPoses) << row.name;
        EXPECT_TRUE(output->m_Values == nullptr && output->m_ValueMask == nullptr && output->m_Motion == nullptr && !output->m_Flag);
        if (!row.pose && !row.humanPoses)
        {
            EXPECT_EQ(allocator.Live(), before + 1) << row.name << ": only the record";
        }
        if (row.humanPoses)
        {
            EXPECT_EQ(allocator.AlignmentOf(output->m_HumanPose), 16u);
            EXPECT_TRUE(IsIdentity(output->m_HumanPose->m_RootX) && IsIdentity(output->m_HumanPose2->m_GoalArray[3].m_X));
            EXPECT_EQ(output->m_HumanPose->m_DoFArray[kHumanBodyDoFCount - 1], 0.0f);
        }
        // Creation leaves values, mask and motion null; binding adds them. The true argument asks
        // for the motion, and the call with false further down leaves it null.
        AvatarEvalOutputBindValues(*output, true, values.Constant(), allocator);
        ASSERT_TRUE(output->m_Values != nullptr && output->m_ValueMask != nullptr && output->m_Motion != nullptr) << row.name;
        EXPECT_EQ(allocator.AlignmentOf(output->m_Motion), 16u);
        EXPECT_TRUE(IsIdentity(output->m_Motion->m_MotionX) && output->m_Motion->m_DeltaTime == 0.0f);
        EXPECT_EQ(output->m_Values->m_FloatValues.size(), 3u);
        // Pieces that were not made all share the null key, of which the map keeps one entry;
        // erasing that key removes them all.
        std::map<const void*, std::string> names = {{output->m_Values, "values"},        {output->m_ValueMask, "mask"},
                                                    {output->m_AvatarPose, "pose"},      {output->m_AvatarMatrixPose, "matrix pose"},
                                                    {output->m_Motion, "motion"},        {output->m_HumanPose2, "human pose 2"},
                                                    {output->m_HumanPose, "human pose"}, {output, "record"}};
        names.erase(nullptr);
        allocator.ClearHistory();
        AvatarEvalOutputDestroy(output, allocator);
        std::vector<std::string> expected;
        // Walks the full release order and keeps the names present in this row. For the
        // non-humanoid, human-only row that leaves values, mask, motion, record.
        for (const char* name : {"values", "mask", "pose", "matrix pose", "motion", "human pose 2", "human pose", "record"})
            for (const auto& [pointer, n] : names)
                if (n == name)
                    expected.push_back(name);
        EXPECT_EQ(allocator.FreedOrder(names), expected) << row.name;
        EXPECT_EQ(allocator.Live(), before) << row.name;
    }

    // Unbinding gives the values back and leaves the rest bound.
    AvatarEvalOutput* output = AvatarEvalOutputCreate(*humanoid, false, allocator);
    AvatarEvalOutputBindValues(*output, false, values.Constant(), allocator);
    EXPECT_EQ(output->m_Motion, nullptr);
    // The later destroy therefore meets null values and a null mask beside poses that are still
    // bound, and must release just what remains.
    AvatarEvalOutputUnbindValues(output, allocator);
    EXPECT_TRUE(output->m_Values == nullptr && output->m_ValueMask == nullptr && output->m_AvatarPose != nullptr);
    AvatarEvalOutputDestroy(output, allocator);
    AvatarConstantDestroy(plain, allocator);
    AvatarConstantDestroy(humanoid, allocator);
    EXPECT_EQ(allocator.Live(), 0u);
}

TEST(AvatarRecords, PlayableOutputsFollowTheirFlags)
{
    test::ValueSets values({1, 1, 1, 2, 1, 0});
    OrderingAllocator allocator;
    struct Row
    {
        bool root, humanoid, noSecond;
        bool motion, pose, pose2;
    };
    const Row rows[] = {{false, false, false, false, false, false},
                        {true, false, false, true, false, false},
                        {false, true, false, true, true, true},
                        {true, true, true, true, true, false}};
    for (const Row& row : rows)
    {
        PlayableEvalOutput* output = PlayableEvalOutputCreate(values.Constant(), row.root, row.humanoid, row.noSecond, allocator);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(allocator.AlignmentOf(output), 8u);
        EXPECT_TRUE(output->m_Values != nullptr && output->m_ValueMask != nullptr);
        EXPECT_EQ(output->m_Motion != nullptr, row.motion) << row.root << row.humanoid << row.noSecond;
        EXPECT_EQ(output->m_HumanPose != nullptr, row.pose);
        EXPECT_EQ(output->m_HumanPose2 != nullptr, row.pose2);
        EXPECT_FALSE(output->m_MotionValid || output->m_HumanValid);
        std::map<const void*, std::string> names = {{output->m_Values, "values"},           {output->m_ValueMask, "mask"},
                                                    {output->m_Motion, "motion"},           {output->m_HumanPose, "human pose"},
                                                    {output->m_HumanPose2, "human pose 2"}, {output, "record"}};
        names.erase(nullptr);
        allocator.ClearHistory();
        PlayableEvalOutputDestroy(output, allocator);
        std::vector<std::string> expected;
        // The order differs from the evaluation output's: motion goes before the human poses, and
        // the first human pose before the second.
        for (const char* name : {"values", "mask", "motion", "human pose", "human pose 2", "record"})
            for (const auto& [pointer, n] : names)
                if (n == name)
                    expected.push_back(name);
        EXPECT_EQ(allocator.FreedOrder(names), expected);
    }
    EXPECT_EQ(allocator.Live(), 0u);

    // Resets and copies.
    PlayableEvalOutput* bare = PlayableEvalOutputCreate(values.Constant(), false, false, false, allocator);
    // Both flags are raised by hand on an output that has neither motion nor poses, so the resets
    // must clear them without touching the missing pieces.
    bare->m_MotionValid = bare->m_HumanValid = true;
    PlayableEvalOutputResetMotion(*bare);
    PlayableEvalOutputResetHuman(*bare);
    EXPECT_FALSE(bare->m_MotionValid || bare->m_HumanValid);
    PlayableEvalOutput* a = PlayableEvalOutputCreate(values.Constant(), false, true, false, allocator);
    // Made without a second human pose while a has one, so the copy from a to b also meets a piece
    // that the target lacks.
    PlayableEvalOutput* b = PlayableEvalOutputCreate(values.Constant(), false, true, true, allocator);
    // One distinct value goes into each kind of data, so that a piece the copy forgets shows up on
    // its own.
    a->m_Values->m_FloatValues[1] = 7.5f;
    a->m_ValueMask->m_FloatValues[1] = true;
    a->m_Motion->m_MotionX.t = float3(3.0f, 0.0f, 0.0f, 0.0f);
    a->m_HumanPose->m_DoFArray[4] = 0.25f;
    PlayableEvalOutputCopy(*a, *b, false, true, HumanPoseMaskFull());
    EXPECT_EQ(b->m_Values->m_FloatValues[1], 7.5f);
    EXPECT_TRUE(b->m_ValueMask->m_FloatValues[1]);
    EXPECT_EQ(b->m_Motion->m_MotionX.t.x, 3.0f);
    EXPECT_EQ(b->m_HumanPose->m_DoFArray[4], 0.25f);
    // The 7.5 now travels on from b to bare. The source has motion and a pose and the target has
    // neither, so those parts must be skipped.
    PlayableEvalOutputCopy(*b, *bare, false, true, HumanPoseMaskFull());
    EXPECT_EQ(bare->m_Values->m_FloatValues[1], 7.5f) << "a copy into an output without motion or poses copies the values";
    for (PlayableEvalOutput* output : {bare, a, b})
        PlayableEvalOutputDestroy(output, allocator);
    EXPECT_EQ(allocator.Live(), 0u);
}

// Each pass refuses a different request while building the same set of records. Creation may
// return null or a record with pieces missing, and destroying whatever exists must bring the live
// count back to 0.
TEST(AvatarRecords, ARefusedAllocationLeavesAPieceOutAndNothingBehind)
{
    test::SyntheticHumanoid body;
    test::ValueSets values({1, 1, 1, 1, 1, 1});
    for (int refused = 0; refused < 24; ++refused)
    {
        // A new allocator per pass starts the request numbering and the live count afresh.
        test::RecordingBlobAllocator allocator;
        allocator.RefuseRequest(refused);
        AvatarConstant* constant =
            AvatarConstantCreate(body.skeleton, nullptr, nullptr, body.human, nullptr, -1, XformIdentity(), allocator);
        // Workspace and output take the constant by reference, so they can be attempted only if it
        // was made; otherwise they stay null and go through the destroy calls as null.
        AvatarHumanWorkspace* workspace = constant != nullptr ? AvatarHumanWorkspaceCreate(*constant, allocator) : nullptr;
        AvatarEvalOutput* output = constant != nullptr ? AvatarEvalOutputCreate(*constant, false, allocator) : nullptr;
        if (output != nullptr)
            AvatarEvalOutputBindValues(*output, true, values.Constant(), allocator);
        PlayableEvalOutput* playable = PlayableEvalOutputCreate(values.Constant(), true, true, false, allocator);
        AvatarFrameInput* input = AvatarFrameInputCreate(allocator);
        AvatarEvalMemory* memory = AvatarEvalMemoryCreate(allocator);
        // A map that could not be allocated must also report a count of 0, or code looping up to
        // the count would read through a null array.
        if (constant != nullptr && constant->m_HumanSkeletonIndexArray.IsNull())
        {
            EXPECT_EQ(constant->m_HumanSkeletonIndexCount, 0u) << refused;
        }
        // Runs in reverse of creation, so the constant outlives the workspace and output made from
        // it.
        AvatarEvalMemoryDestroy(memory, allocator);
        AvatarFrameInputDestroy(input, allocator);
        PlayableEvalOutputDestroy(playable, allocator);
        AvatarEvalOutputDestroy(output, allocator);
        AvatarHumanWorkspaceDestroy(workspace, allocator);
        AvatarConstantDestroy(constant, allocator);
        EXPECT_EQ(allocator.Live(), 0) << "refusing request " << refused;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
