#include "Modules/Animation/Human/AvatarConstant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Human/HumanSetup.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/AvatarOwner.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// An empty string is not copied, because memcpy must not be given a null pointer even for zero
// bytes and the empty array may have no storage.
dynamic_array<uint8_t> ToArray(const std::string& bytes)
{
    dynamic_array<uint8_t> array(kMemTempAlloc);
    array.resize_uninitialized(bytes.size());
    if (!bytes.empty())
        std::memcpy(array.data(), bytes.data(), bytes.size());
    return array;
}

// Builds a list in text form: Repeat(3, "-1") gives "[-1, -1, -1]", and a count of zero gives
// "[]".
std::string Repeat(int count, const std::string& value)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i == 0 ? "" : ", ") + value;
    return "[" + text + "]";
}

// A three-node avatar (ids 0, 5, 6) whose last two nodes carry a two-node human (ids 5, 6),
// with name ids, a root-motion node and a one-node root-motion skeleton.
std::string AvatarDescription()
{
    // Ten numbers per transform: three of translation, four of rotation with w last, three of
    // scale.
    const std::string identity = "[0, 0, 0, 0, 0, 0, 1, 1, 1, 1]";
    // The bone list is put together from two parts: "[0, 1, " and 23 times -1 with its opening
    // bracket cut off by substr(1), which makes 25 entries like the masses and collider indices.
    // The forward and reverse maps have to stay inverse: human nodes 0 and 1 sit at avatar nodes 1
    // and 2, so the reverse map is -1, 0, 1. The second name id is above the signed 32-bit range,
    // so it tells whether ids stay unsigned.
    return R"({"avatar": {
      "skeleton": {"parents": [-1, 0, 1], "axes_ids": [-1, -1, -1], "ids": [0, 5, 6], "axes": []},
      "pose": [[1, 0, 0, 0, 0, 0, 1, 1, 1, 1], [0, 2, 0, 0, 0, 0, 1, 1, 1, 1], [0, 0, 3, 0, 0, 0, 1, 1, 1, 1]],
      "default_pose": [[4, 0, 0, 0, 0, 0, 1, 1, 1, 1], )" +
           identity + ", " + identity + R"(],
      "name_ids": [0, 3735928559, 12],
      "human": {"root": [0, 1, 0, 0, 0, 0, 1, 1, 1, 1],
        "skeleton": {"parents": [-1, 0], "axes_ids": [-1, -1], "ids": [5, 6], "axes": []},
        "pose": [)" +
           identity + ", " + identity + R"(],
        "left": )" +
           Repeat(15, "-1") + R"(, "right": )" + Repeat(15, "-1") + R"(, "handles": [], "colliders": [],
        "bones": [0, 1, )" +
           Repeat(23, "-1").substr(1) + R"(, "masses": )" + Repeat(25, "0.04") + R"(, "collider_index": )" + Repeat(25, "-1") + R"(,
        "floats": [1.25, 0.5, 0.5, 0.5, 0.5, 0.05, 0.05, 0.1], "bools": [0, 0, 1]},
      "forward": [1, 2], "reverse": [-1, 0, 1],
      "root_node": 2, "root_x": [0.5, 0, 0, 0, 0.6, 0, 0.8, 1, 1, 1],
      "root_skeleton": {"parents": [-1], "axes_ids": [-1], "ids": [6], "axes": []},
      "root_pose": [)" +
           identity + R"(], "root_map": [2]}})";
}

// The allocator is declared first and so destroyed last, after the constant that points into its
// blocks. One object per read keeps a test's changes to itself.
struct ReadAvatar
{
    BlockBlobAllocator allocator{kMemTempAlloc};
    AvatarConstant constant;
};

// Besides reading, this checks that the stream was neither too short nor left with unread bytes.
// These are expectations, not assertions, so the calling test goes on after a mismatch.
void ReadInto(const dynamic_array<uint8_t>& bytes, ReadAvatar& avatar)
{
    const test::BlobReadResult result = test::ReadBinary(bytes, avatar.constant, avatar.allocator);
    EXPECT_FALSE(result.outOfBounds);
    EXPECT_EQ(result.consumed, bytes.size());
}

// The checks go in three steps: the fields after a read, the bytes after a write, and the fields
// again in the owner's single-block image.
TEST(AvatarConstant, BinaryStreamsReadAndWriteThePythonBytes)
{
    const std::string reference = test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", AvatarDescription());
    const dynamic_array<uint8_t> bytes = ToArray(reference);
    ReadAvatar avatar;
    ReadInto(bytes, avatar);
    const AvatarConstant& c = avatar.constant;
    ASSERT_EQ(c.m_AvatarSkeleton->m_Count, 3u);
    EXPECT_EQ(c.m_AvatarSkeleton->m_ID[2], 6u);
    // The two poses hold different translations, 3 on z for node 2 here and 4 on x for node 0 in
    // the default pose, so swapping them would show.
    EXPECT_EQ(c.m_AvatarSkeletonPose->m_X[2].t.z, 3.0f);
    EXPECT_EQ(c.m_DefaultPose->m_X[0].t.x, 4.0f);
    ASSERT_EQ(c.m_SkeletonNameIDCount, 3u);
    EXPECT_EQ(c.m_SkeletonNameIDArray[1], 0xDEADBEEFu);
    ASSERT_TRUE(AvatarConstantIsHumanoid(c));
    EXPECT_EQ(c.m_Human->m_Scale, 1.25f);
    EXPECT_EQ(c.m_Human->m_FeetSpacing, 0.1f);
    // The human must start on a 16-byte boundary. It is checked again for the image below, where
    // its place is worked out separately.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c.m_Human.Get()) % 16, 0u);
    ASSERT_EQ(c.m_HumanSkeletonIndexCount, 2u);
    EXPECT_EQ(c.m_HumanSkeletonIndexArray[1], 2);
    ASSERT_EQ(c.m_HumanSkeletonReverseIndexCount, 3u);
    EXPECT_EQ(c.m_HumanSkeletonReverseIndexArray[0], -1);
    EXPECT_EQ(c.m_HumanSkeletonReverseIndexArray[2], 1);
    EXPECT_EQ(c.m_RootMotionBoneIndex, 2);
    EXPECT_EQ(c.m_RootMotionBoneX.t.x, 0.5f);
    EXPECT_EQ(c.m_RootMotionBoneX.q.w, 0.8f);
    EXPECT_EQ(c.m_RootMotionSkeleton->m_ID[0], 6u);
    EXPECT_EQ(c.m_RootMotionSkeletonPose->m_Count, 1u);
    ASSERT_EQ(c.m_RootMotionSkeletonIndexCount, 1u);
    EXPECT_EQ(c.m_RootMotionSkeletonIndexArray[0], 2);
    EXPECT_TRUE(AvatarConstantValidate(&c, "stream"));

    const dynamic_array<uint8_t> written = test::WriteBlobBinary(avatar.constant, avatar.allocator);
    // Comparing the whole stream also covers the fields that have no check of their own above.
    EXPECT_EQ(std::string(written.begin(), written.end()), reference);

    // The owner's blob image: one block, the same values, counts before their arrays.
    test::AvatarOwner owner;
    ASSERT_TRUE(owner.LoadBinary(bytes.data(), bytes.size()));
    const AvatarConstant& image = *owner.Constant();
    EXPECT_EQ(image.m_AvatarSkeleton->m_ID[1], 5u);
    EXPECT_EQ(image.m_HumanSkeletonReverseIndexArray[2], 1);
    EXPECT_EQ(image.m_Human->m_Skeleton->m_ID[1], 6u);
    EXPECT_EQ(image.m_RootMotionSkeletonIndexArray[0], 2);
    EXPECT_EQ(image.m_SkeletonNameIDArray[2], 12u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.m_Human.Get()) % 16, 0u);
    EXPECT_TRUE(AvatarConstantValidate(&image, "image"));
}

// Hands each reference back unchanged and counts the calls, so the test can tell "no references
// found" from "references found but left alone".
class CountingRemap : public PPtrRemapFunctor
{
public:
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags) override
    {
        ++calls;
        return instanceID;
    }
    int calls = 0;
};

TEST(AvatarConstant, TheReferenceRemapPassChangesNothing)
{
    ReadAvatar avatar;
    ReadInto(ToArray(test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", AvatarDescription())), avatar);
    HeapBlobAllocator heap(kMemTempAlloc);
    size_t size = 0;
    // The constant is flattened first so that one block with a known size holds all of it; a
    // single byte comparison can then cover the nested arrays too.
    AvatarConstant* image = BuildBlob(avatar.constant, heap, &size);
    ASSERT_NE(image, nullptr);
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(image), reinterpret_cast<const uint8_t*>(image) + size);
    CountingRemap remap;
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, true, &heap);
    // The remap pass goes through the same Transfer as reading and writing, so it visits the
    // counts and array pointers as well. The comparison below shows that it leaves those as they
    // were.
    image->Transfer(transfer);
    EXPECT_EQ(remap.calls, 0);
    EXPECT_EQ(std::memcmp(before.data(), image, size), 0);
    heap.Deallocate(image);
}

// The written record has no human at all, yet the stream has a place for one, so the read ends
// with a human record. Its values must be those HumanConstruct sets, and its skeleton is empty,
// which is why it passes validation but does not count as humanoid.
TEST(AvatarConstant, AWriteOfANullHumanReadsBackWithTheHumanDefaults)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    AvatarConstant empty;
    const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(empty, allocator);
    ReadAvatar avatar;
    ReadInto(bytes, avatar);
    const Human& human = *avatar.constant.m_Human;
    Human expected;
    HumanConstruct(expected);
    EXPECT_EQ(human.m_ArmTwist, expected.m_ArmTwist);
    EXPECT_EQ(human.m_LegStretch, expected.m_LegStretch);
    EXPECT_EQ(human.m_HumanBoneMass[kHips], expected.m_HumanBoneMass[kHips]);
    EXPECT_FALSE(AvatarConstantIsHumanoid(avatar.constant)) << "an empty human skeleton is no humanoid";
    EXPECT_TRUE(AvatarConstantValidate(&avatar.constant, "empty"));
}

// A row begins with its depth, then a space. Rows of depth 0 and 1 are kept, so "1 m_Human
// OffsetPtr" stays and "2 data Human @2" goes.
std::vector<std::string> TopRows(const std::vector<std::string>& rows)
{
    std::vector<std::string> top;
    for (const std::string& row : rows)
        if (std::stoi(row.substr(0, row.find(' '))) <= 1)
            top.push_back(row);
    return top;
}

// Whole lists are compared, so a field that is moved, renamed, added or dropped at the top level
// fails the test.
TEST(AvatarConstant, TypeTreesNameTheFieldsInRecordOrder)
{
    const std::vector<std::string> constantRows = test::TypeTreeRowsOf<AvatarConstant>();
    EXPECT_EQ(TopRows(constantRows), (std::vector<std::string>{
                                         "0 Base AvatarConstant @3",
                                         "1 m_AvatarSkeleton OffsetPtr",
                                         "1 m_AvatarSkeletonPose OffsetPtr",
                                         "1 m_DefaultPose OffsetPtr",
                                         "1 m_SkeletonNameIDArray vector",
                                         "1 m_Human OffsetPtr",
                                         "1 m_HumanSkeletonIndexArray vector",
                                         "1 m_HumanSkeletonReverseIndexArray vector",
                                         "1 m_RootMotionBoneIndex int",
                                         "1 m_RootMotionBoneX xform",
                                         "1 m_RootMotionSkeleton OffsetPtr",
                                         "1 m_RootMotionSkeletonPose OffsetPtr",
                                         "1 m_RootMotionSkeletonIndexArray vector a",
                                     }));
    // Nested rows are looked up by their exact text anywhere in the list, since writing out the
    // complete tree of skeletons and human would bury the few rows that matter here.
    const auto has = [&](const std::string& row) { return std::find(constantRows.begin(), constantRows.end(), row) != constantRows.end(); };
    EXPECT_TRUE(has("2 data Human @2"));
    EXPECT_TRUE(has("3 data unsigned int"));
    EXPECT_TRUE(has("3 data int"));
    EXPECT_TRUE(has("2 data Skeleton"));

    // This record is small enough to be listed in full. Translation and scale show x, y and z
    // without a w, so a transform takes ten floats in the stream.
    EXPECT_EQ(test::TypeTreeRowsOf<AvatarEvalMemory>(), (std::vector<std::string>{
                                                            "0 Base AvatarEvalMemory",
                                                            "1 m_AvatarX xform",
                                                            "2 t float3 v",
                                                            "3 x float v",
                                                            "3 y float v",
                                                            "3 z float v",
                                                            "2 q float4 v",
                                                            "3 x float v",
                                                            "3 y float v",
                                                            "3 z float v",
                                                            "3 w float v",
                                                            "2 s float3 v",
                                                            "3 x float v",
                                                            "3 y float v",
                                                            "3 z float v",
                                                            "1 m_LeftFootX xform",
                                                            "2 t float3 v",
                                                            "3 x float v",
                                                            "3 y float v",
                                                            "3 z float v",
                                                            "2 q float4 v",
                                                            "3 x float v",
                                                            "3 y float v",
                                                            "3 z float v",
                                                            "3 w float v",
                                                            "2 s float3 v",
                                                            "3 x float v",
                                                            "3 y float v",
                                                            "3 z float v",
                                                            "1 m_RightFootX xform",
                                                            "2 t float3 v",
                                                            "3 x float v",
                                                            "3 y float v",
                                                            "3 z float v",
                                                            "2 q float4 v",
                                                            "3 x float v",
                                                            "3 y float v",
                                                            "3 z float v",
                                                            "3 w float v",
                                                            "2 s float3 v",
                                                            "3 x float v",
                                                            "3 y float v",
                                                            "3 z float v",
                                                            "1 m_Pivot float3 v",
                                                            "2 x float v",
                                                            "2 y float v",
                                                            "2 z float v",
                                                            "1 m_PivotWeight float",
                                                            "1 m_FirstEval UInt8",
                                                            "1 m_SkeletonPoseOutputReady UInt8 a",
                                                        }));
}

// A human as old data may hold it: the skeleton, its pose and the scale only.
struct PartialHuman
{
    static const char* GetTypeString() { return "Human"; }
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    // The upgrade test looks for exactly this value to see that a stored field wins over the
    // default.
    float m_Scale = 2.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The same version as the "Human @2" row above, so what differs from the present human is
        // the set of fields alone.
        transfer.SetVersion(2);
        transfer.Transfer(m_Skeleton, "m_Skeleton");
        transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
        transfer.Transfer(m_Scale, "m_Scale");
    }
};

// Avatar constants of versions 1 to 3: version 1 names the skeleton and its pose as they once
// were and lacks the root-motion skeleton; none of them stores the reverse map.
struct OldAvatarConstant
{
    // The real type's name is needed here because renames are registered under "AvatarConstant".
    static const char* GetTypeString() { return "AvatarConstant"; }
    // This and withHuman are not stored as fields. They steer Transfer, and must be set before the
    // tree is built and the bytes are written, as both run Transfer and have to agree.
    int version = 1;
    bool withHuman = false;
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<PartialHuman> m_Human;
    BlobArray<int32_t> m_HumanSkeletonIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_AvatarSkeleton, version == 1 ? "m_Skeleton" : "m_AvatarSkeleton");
        transfer.Transfer(m_AvatarSkeletonPose, version == 1 ? "m_SkeletonPose" : "m_AvatarSkeletonPose");
        // Without a human the two fields are missing from the tree altogether, which is a
        // different case from a stored null pointer: the read must then leave the human null.
        if (withHuman)
        {
            transfer.Transfer(m_Human, "m_Human");
            transfer.Transfer(m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
        }
        transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        // Versions 2 and 3 store this field even when the pointer is null, so their reads may end
        // with an empty skeleton where version 1 has none at all.
        if (version >= 2)
            transfer.Transfer(m_RootMotionSkeleton, "m_RootMotionSkeleton");
    }
};

// Makes a chain in which each node hangs from the one before it: the ids {22, 0} give the parents
// -1 and 0. No axes are reserved.
Skeleton* MakeSkeleton(BlobAllocator& allocator, std::initializer_list<uint32_t> ids)
{
    Skeleton* skeleton = SkeletonCreate(uint32_t(ids.size()), 0, allocator);
    uint32_t i = 0;
    for (uint32_t id : ids)
    {
        skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_ID[i++] = id;
    }
    return skeleton;
}

TEST(AvatarConstant, OlderDataUpgradesWhileRead)
{
    // The conversions and renames go into global tables, so they must be registered before the
    // first tolerant read. The assertion below stops the test early if the rename is missing.
    RegisterTypeConversions();
    RegisterAvatarConstantRenames();
    ASSERT_NE(FindFieldRenames(GetGlobalFieldRenames(), "AvatarConstant", "m_AvatarSkeleton"), nullptr);
    struct Row
    {
        // One case: what the old record holds, then what the read must make of it. An empty
        // expectReverse means that no reverse map may appear.
        const char* name;
        int version;
        bool withHuman;
        int32_t rootNode;
        std::vector<int32_t> forward;
        bool expectRootSkeleton;
        std::vector<int32_t> expectReverse;
    };
    // The expected reverse map has one entry for each of the four avatar nodes. In the third row,
    // human node 0 sits at avatar node 3 and node 1 nowhere, which gives -1, -1, -1, 0. In the
    // fourth, nodes 0 and 1 sit at 2 and 0, which gives 1, -1, 0, -1. The last row has a forward
    // map too but is version 3, so nothing is rebuilt.
    const Row rows[] = {
        {"version 1 with a root-motion node", 1, false, 3, {}, true, {}},
        {"version 1 without one", 1, false, -1, {}, false, {}},
        {"version 2 humanoid", 2, true, -1, {3, -1}, false, {-1, -1, -1, 0}},
        {"version 1 humanoid with a root-motion node", 1, true, 1, {2, 0}, true, {1, -1, 0, -1}},
        {"version 3 keeps what it stored", 3, true, -1, {3, 1}, false, {}},
    };
    for (const Row& row : rows)
    {
        BlockBlobAllocator allocator(kMemTempAlloc);
        OldAvatarConstant old;
        old.version = row.version;
        old.withHuman = row.withHuman;
        Skeleton* skeleton = MakeSkeleton(allocator, {0, 21, 22, 23});
        old.m_AvatarSkeleton = skeleton;
        SkeletonPose* pose = SkeletonPoseAlloc(*skeleton, allocator);
        // Each node gets its own x, 0.5 to 3.5, so a copied pose can be checked node by node.
        for (uint32_t i = 0; i < 4; ++i)
            pose->m_X[i].t = float3(float(i) + 0.5f, 0.0f, 0.0f, 0.0f);
        old.m_AvatarSkeletonPose = pose;
        // Made for each row, but written just where withHuman is set.
        PartialHuman* human = test::MakeRecord(allocator, old.m_Human);
        human->m_Skeleton = MakeSkeleton(allocator, {22, 0});
        human->m_SkeletonPose = SkeletonPoseAlloc(*human->m_Skeleton, allocator);
        // Rows without a forward map leave the array empty; indexing their vector here would be
        // out of range.
        if (!row.forward.empty())
            test::FillArray(allocator, old.m_HumanSkeletonIndexArray, {row.forward[0], row.forward[1]});
        old.m_RootMotionBoneIndex = row.rootNode;
        TypeTree tree;
        // Tree and bytes come from the same record in the same state, so the tree describes
        // exactly what was written.
        test::BuildBlobTypeTree(old, tree);
        const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(old, allocator);
        AvatarConstant read;
        const test::BlobReadResult result = test::ReadBlobWithTypeTree(tree, bytes, read, allocator, kTransferOptionNone);
        ASSERT_FALSE(result.outOfBounds) << row.name;

        ASSERT_NE(read.m_AvatarSkeleton.Get(), nullptr) << row.name << ": the old skeleton name fills the avatar skeleton";
        EXPECT_EQ(read.m_AvatarSkeleton->m_ID[3], 23u) << row.name;
        ASSERT_NE(read.m_AvatarSkeletonPose.Get(), nullptr) << row.name;
        EXPECT_EQ(read.m_AvatarSkeletonPose->m_X[2].t.x, 2.5f) << row.name;
        EXPECT_EQ(read.m_RootMotionBoneIndex, row.rootNode) << row.name;
        // Of these rows, the version 1 data with a root-motion node gets a skeleton made from the
        // avatar's: same ids, parents and translations, and a map that sends each node to itself.
        if (row.expectRootSkeleton)
        {
            ASSERT_NE(read.m_RootMotionSkeleton.Get(), nullptr) << row.name;
            ASSERT_EQ(read.m_RootMotionSkeleton->m_Count, 4u) << row.name;
            // Different addresses show that the upgrade made its own record. With a shared one,
            // changing either skeleton would change both.
            EXPECT_NE(read.m_RootMotionSkeleton.Get(), read.m_AvatarSkeleton.Get()) << row.name << ": a copy, not the same record";
            for (uint32_t i = 0; i < 4; ++i)
            {
                EXPECT_EQ(read.m_RootMotionSkeleton->m_ID[i], read.m_AvatarSkeleton->m_ID[i]) << row.name;
                EXPECT_EQ(read.m_RootMotionSkeleton->m_Node[i].m_ParentId, int32_t(i) - 1) << row.name;
                EXPECT_EQ(read.m_RootMotionSkeletonPose->m_X[i].t.x, float(i) + 0.5f) << row.name;
            }
            ASSERT_EQ(read.m_RootMotionSkeletonIndexCount, 4u) << row.name;
            EXPECT_EQ(std::vector<int32_t>(read.m_RootMotionSkeletonIndexArray.Get(), read.m_RootMotionSkeletonIndexArray.Get() + 4),
                      (std::vector<int32_t>{0, 1, 2, 3}))
                << row.name;
        }
        else
        {
            // Absent, or stored empty by version 2 and later.
            EXPECT_TRUE(read.m_RootMotionSkeleton.Get() == nullptr || read.m_RootMotionSkeleton->m_Count == 0) << row.name;
            EXPECT_EQ(read.m_RootMotionSkeletonIndexCount, 0u) << row.name;
        }
        // Without a reverse map the count is 0, and the range from the pointer to itself gives an
        // empty vector even if the pointer is null.
        const int32_t* reverse = read.m_HumanSkeletonReverseIndexArray.Get();
        EXPECT_EQ(std::vector<int32_t>(reverse, reverse + read.m_HumanSkeletonReverseIndexCount), row.expectReverse) << row.name;
        if (row.withHuman)
        {
            // Fields the old human lacks keep the human defaults, not a bare record's.
            Human expected;
            HumanConstruct(expected);
            // The scale was stored, so the read value stands. The twist, mass and bone index below
            // were not in the old data and must come from HumanConstruct.
            EXPECT_EQ(read.m_Human->m_Scale, 2.0f) << row.name;
            EXPECT_EQ(read.m_Human->m_UpperLegTwist, expected.m_UpperLegTwist) << row.name;
            EXPECT_EQ(read.m_Human->m_HumanBoneMass[kChest], expected.m_HumanBoneMass[kChest]) << row.name;
            EXPECT_EQ(read.m_Human->m_HumanBoneIndex[kHips], -1) << row.name;
        }
        else
            EXPECT_EQ(read.m_Human.Get(), nullptr) << row.name << ": an absent human stays absent";
    }
}

TEST(AvatarConstant, TheValidatorRefusesBrokenMapsOnceEach)
{
    // The reference stream is made once; the rows below each read it anew.
    const dynamic_array<uint8_t> bytes = ToArray(test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", AvatarDescription()));
    struct Row
    {
        // The name identifies the row in failure output, breakIt damages one thing in a good
        // constant, and message is a part of the expected log text, or null where validation must
        // pass.
        const char* name;
        std::function<void(AvatarConstant&)> breakIt;
        const char* message;
    };
    // The indices sit right at the limits of the description. The avatar has nodes 0 to 2, so 3 is
    // the first value past it; the human has nodes 0 and 1, so 2 is. An entry of -1 means "no
    // node" and is allowed, which makes -2 the first value too low. The first row changes nothing
    // and shows that the starting data passes.
    const Row rows[] = {
        {"sound", [](AvatarConstant&) {}, nullptr},
        {"forward entry past the avatar", [](AvatarConstant& c) { c.m_HumanSkeletonIndexArray[0] = 3; }, "human-to-avatar node map"},
        {"forward entry below -1", [](AvatarConstant& c) { c.m_HumanSkeletonIndexArray[1] = -2; }, "names node -2"},
        {"forward map shorter than the human", [](AvatarConstant& c) { c.m_HumanSkeletonIndexCount = 1; }, "1 entries for 2 nodes"},
        {"reverse entry past the human", [](AvatarConstant& c) { c.m_HumanSkeletonReverseIndexArray[0] = 2; }, "avatar-to-human node map"},
        {"reverse map without storage", [](AvatarConstant& c) { c.m_HumanSkeletonReverseIndexArray.Set(nullptr); },
         "without their storage"},
        {"root-motion node past the avatar", [](AvatarConstant& c) { c.m_RootMotionBoneIndex = 3; }, "root-motion node 3"},
        {"root-motion map entry past the avatar", [](AvatarConstant& c) { c.m_RootMotionSkeletonIndexArray[0] = 7; },
         "root-motion node map"},
        {"root-motion map shorter than its skeleton", [](AvatarConstant& c) { c.m_RootMotionSkeletonIndexCount = 0; }, "0 entries for 1"},
        {"human bone past the human skeleton", [](AvatarConstant& c) { c.m_Human->m_HumanBoneIndex[kSpine] = 2; }, "maps to node 2"},
        {"human pose shorter than its skeleton", [](AvatarConstant& c) { c.m_Human->m_SkeletonPose->m_Count = 1; }, "1 xforms"},
        {"default pose shorter than the avatar", [](AvatarConstant& c) { c.m_DefaultPose->m_Count = 2; }, "2 xforms"},
        {"avatar parent after its node", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node[1].m_ParentId = 2; }, "has parent 2"},
        {"name ids without storage", [](AvatarConstant& c) { c.m_SkeletonNameIDArray.Set(nullptr); }, "name ids"},
    };
    for (const Row& row : rows)
    {
        // Read again for each row, because breakIt changes the record and one row's damage must
        // not reach the next.
        ReadAvatar avatar;
        ReadInto(bytes, avatar);
        row.breakIt(avatar.constant);
        // Starts after the read and the change, so the messages counted below are those of the
        // validator.
        test::LogCapture log;
        EXPECT_EQ(AvatarConstantValidate(&avatar.constant, "Avatar 'body'"), row.message == nullptr) << row.name;
        const std::vector<std::string> messages = log.Messages();
        // One broken field must give exactly one message, and sound data none. The assertion also
        // guards messages[0] below, which does not exist in an empty list.
        ASSERT_EQ(messages.size(), row.message == nullptr ? 0u : 1u) << row.name;
        if (row.message != nullptr)
        {
            EXPECT_NE(messages[0].find(row.message), std::string::npos) << row.name << ": " << messages[0];
            // The label passed to the validator has to be in the message, so that a log line tells
            // which avatar was refused.
            EXPECT_NE(messages[0].find("Avatar 'body'"), std::string::npos) << messages[0];
        }
    }
}

TEST(AvatarConstant, ARefusedAvatarKeepsNoConstant)
{
    ReadAvatar avatar;
    ReadInto(ToArray(test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", AvatarDescription())), avatar);
    // The avatar has three nodes, so 9 names none of them. Writing does not refuse it, which is
    // what makes a complete but broken stream possible.
    avatar.constant.m_HumanSkeletonIndexArray[0] = 9;
    const dynamic_array<uint8_t> broken = test::WriteBlobBinary(avatar.constant, avatar.allocator);
    test::AvatarOwner owner;
    test::LogCapture log;
    EXPECT_FALSE(owner.LoadBinary(broken.data(), broken.size()));
    EXPECT_EQ(owner.Constant(), nullptr);
    // Counted before the second load, which may log messages of its own.
    EXPECT_EQ(log.Messages().size(), 1u);
    // Cut short: the read ends early and nothing is kept either.
    EXPECT_FALSE(owner.LoadBinary(broken.data(), broken.size() / 2));
    // Half of a broken stream would be refused for its content as well, so this shows that nothing
    // is kept, not which reason came first.
    EXPECT_EQ(owner.Constant(), nullptr);
}

TEST(AvatarEvalMemory, StreamsHoldThePythonBytesAndNewRecordsTheDefaults)
{
    const std::string reference = test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", R"({"memory": {
      "avatar": [1, 2, 3, 0, 0.6, 0, 0.8, 1, 1, 1], "left": [4, 5, 6, 0, 0, 0, 1, 1, 2, 1],
      "right": [7, 8, 9, 1, 0, 0, 0, 1, 1, 3], "pivot": [0.25, 0.5, 0.75], "weight": 0.125, "flags": [0, 1]}})");
    // Three transforms of ten floats make 120 bytes; the pivot's three floats and the weight make
    // 16; the two flags take one byte each and are padded to 4. The total is 140.
    ASSERT_EQ(reference.size(), 3u * 40 + 16 + 4);
    const dynamic_array<uint8_t> bytes = ToArray(reference);
    BlockBlobAllocator allocator(kMemTempAlloc);
    AvatarEvalMemory memory;
    const test::BlobReadResult result = test::ReadBinary(bytes, memory, allocator);
    EXPECT_EQ(result.consumed, bytes.size());
    EXPECT_EQ(memory.m_AvatarX.q.y, 0.6f);
    EXPECT_EQ(memory.m_LeftFootX.s.y, 2.0f);
    EXPECT_EQ(memory.m_RightFootX.q.x, 1.0f);
    EXPECT_EQ(memory.m_Pivot.z, 0.75f);
    EXPECT_EQ(memory.m_PivotWeight, 0.125f);
    // The stored flags are 0 and 1, the opposite of a new record's 1 and 0, so both checks fail if
    // the read leaves the defaults in place. The weight of 0.125 differs from the default 0.5 for
    // the same purpose.
    EXPECT_EQ(memory.m_FirstEval, 0);
    EXPECT_EQ(memory.m_SkeletonPoseOutputReady, 1);
    const dynamic_array<uint8_t> written = test::WriteBlobBinary(memory, allocator);
    EXPECT_EQ(std::string(written.begin(), written.end()), reference);

    // The stream has no w for translation, scale and pivot, so a new record has to supply it: 0
    // for translations and the pivot, 1 for scales.
    const AvatarEvalMemory fresh;
    for (const xform* x : {&fresh.m_AvatarX, &fresh.m_LeftFootX, &fresh.m_RightFootX})
        EXPECT_TRUE(x->t.x == 0 && x->t.w == 0 && x->q.w == 1 && x->q.x == 0 && x->s.y == 1 && x->s.w == 1);
    EXPECT_TRUE(fresh.m_Pivot.x == 0 && fresh.m_Pivot.w == 0);
    EXPECT_EQ(fresh.m_PivotWeight, 0.5f);
    EXPECT_EQ(fresh.m_FirstEval, 1);
    EXPECT_EQ(fresh.m_SkeletonPoseOutputReady, 0);
}

TEST(AvatarEvalMemory, TheFirstEvaluationEndsWithTheFirstNonZeroStep)
{
    // One record goes through all the steps, so each row depends on those before it. The flag
    // starts at 1, outlasts two zero steps, is cleared by 0.016 and must then stay 0, also for the
    // later zero step and the negative one.
    AvatarEvalMemory memory;
    const struct
    {
        float step;
        uint8_t after;
    } steps[] = {{0.0f, 1}, {0.0f, 1}, {0.016f, 0}, {0.0f, 0}, {-0.01f, 0}};
    for (const auto& s : steps)
    {
        AvatarEvalMemoryUpdateFirstEval(memory, s.step);
        EXPECT_EQ(memory.m_FirstEval, s.after) << s.step;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
