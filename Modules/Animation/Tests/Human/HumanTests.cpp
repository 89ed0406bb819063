/*
 * Checks how the Human record is read, written, described and validated, using bytes that an
 * external reference script produces from a JSON description. HumanDescription builds that JSON,
 * ToArray turns the script's output into a byte array, and ReadBinary streams it into a HumanField
 * whose nested data comes from the caller's allocator. The tests then compare fields, write the
 * record back, build a blob image, or break one index and run HumanValidate. A second route uses
 * OldHuman to write data under a chosen version and reads it through its type tree, which is where
 * the conversion of older bone lists shows.
 */
#include "Modules/Animation/Human/Human.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// An avatar-shaped owner of the record.
struct HumanField
{
    static const char* GetTypeString() { return "HumanField"; }
    // Held through an OffsetPtr, so reading the owner also makes the transfer allocate the record.
    // This adds two levels to the type tree, m_Human and its data node, before the record's own
    // fields.
    OffsetPtr<Human> m_Human;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Human, "m_Human");
    }
};

dynamic_array<uint8_t> ToArray(const std::string& bytes)
{
    // The resize leaves the bytes unset because the copy fills the whole array. The copy is
    // skipped for an empty string, since memcpy must not be given a null pointer even for zero
    // bytes, and an empty array may have no buffer.
    dynamic_array<uint8_t> array(kMemTempAlloc);
    array.resize_uninitialized(bytes.size());
    if (!bytes.empty())
        std::memcpy(array.data(), bytes.data(), bytes.size());
    return array;
}

// Reads a whole stream into root and returns the number of bytes consumed, which callers compare
// with bytes.size() to prove that nothing was left over. The allocator must outlive any use of
// root, because the record and its lists are placed in it. The byte array may be a temporary, as
// the validator test shows.
uint64_t ReadBinary(const dynamic_array<uint8_t>& bytes, HumanField& root, BlobAllocator& allocator)
{
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, &allocator);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    root.Transfer(transfer);
    // Checked before EndReading closes the read, so a stream that is too short fails here and not
    // just as an odd byte count in the caller.
    EXPECT_FALSE(transfer.GetCacheReader().IsOutOfBounds());
    return transfer.GetCacheReader().EndReading();
}

// Makes a JSON list by arithmetic steps: Sequence(3, 7) gives "[7, 8, 9]", and a step of 0 repeats
// one value, so Sequence(15, -1, 0) gives fifteen times -1. A count of 0 gives "[]".
std::string Sequence(int count, int first, int step = 1)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(first + i * step);
    return "[" + text + "]";
}

// A three-node skeleton and its pose, with the given lists.
std::string HumanDescription(const std::string& left, const std::string& bones, const std::string& handles = "")
{
    // Ten numbers make one xform: three for translation, four for the rotation with w last, three
    // for scale. The root below follows the same order, so its 0.6 lands in q.y and 0.8 in q.w, a
    // unit quaternion since 0.36 + 0.64 = 1.
    const std::string identity = "[0, 0, 0, 0, 0, 0, 1, 1, 1, 1]";
    return R"({"human": {"root": [1, 2, 3, 0, 0.6, 0, 0.8, 2, 2, 2],
      "skeleton": {"parents": [-1, 0, 1], "axes_ids": [-1, -1, -1], "ids": [0, 5, 6], "axes": []},
      "pose": [)" +
           identity + ", " + identity + ", " + identity + R"(],
      "left": )" +
           left + R"(, "right": )" + Sequence(15, -1, 0) + R"(,
      "handles": [)" +
           handles + R"(],
      "colliders": [[[0, 1, 0, 0, 0, 0, 1, 0.5, 0.5, 0.5], [2, 1, 0, 3], [-0.5, 0.5, 0.25, 0.125]]],
      "bones": )" +
           bones + R"(, "masses": )" + Sequence(25, 1) + R"(, "collider_index": )" + Sequence(25, -1, 0) + R"(,
      "floats": [1.5, 0.5, 0.25, 0.75, 0.125, 0.05, 0.06, 0.2], "bools": [1, 0, 1]}})";
}

// Follows one description through three forms: the stream read into a record, the record written
// back to a stream, and the record built as a blob. Most values differ from their neighbours, so a
// swapped or skipped field shows up as a wrong number.
TEST(Human, BinaryStreamsReadAndWriteThePythonBytes)
{
    const std::string bones = "[0, 1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1]";
    const std::string handles = "[[1, 0, 0, 0, 0, 0, 1, 1, 1, 1], 11, 77], [[0, 2, 0, 0, 0, 0, 1, 1, 1, 1], 18, 78]";
    const std::string reference =
        test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", HumanDescription(Sequence(15, 0, 0), bones, handles));
    const dynamic_array<uint8_t> bytes = ToArray(reference);
    BlockBlobAllocator allocator(kMemTempAlloc);
    HumanField field;
    // This read has to come first, since it fills field.m_Human, which the next line dereferences.
    EXPECT_EQ(ReadBinary(bytes, field, allocator), bytes.size());
    const Human& human = *field.m_Human;
    EXPECT_EQ(human.m_RootX.q.y, 0.6f);
    EXPECT_EQ(human.m_RootX.s.z, 2.0f);
    ASSERT_EQ(human.m_Skeleton->m_Count, 3u);
    EXPECT_EQ(human.m_Skeleton->m_ID[2], 6u);
    EXPECT_EQ(human.m_SkeletonPose->m_Count, 3u);
    EXPECT_EQ(human.m_LeftHand->m_HandBoneIndex[14], 0);
    EXPECT_EQ(human.m_RightHand->m_HandBoneIndex[0], -1);
    // An ASSERT, unlike an EXPECT, leaves the test on failure, which keeps the indexing below from
    // running past a list that came out too short.
    ASSERT_EQ(human.m_HandlesCount, 2u);
    EXPECT_EQ(human.m_Handles[1].m_X.t.y, 2.0f);
    EXPECT_EQ(human.m_Handles[1].m_ParentHumanIndex, 18u);
    EXPECT_EQ(human.m_Handles[1].m_ID, 78u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(human.m_Handles.Get()) % 16, 0u);
    ASSERT_EQ(human.m_ColliderCount, 1u);
    // The description gives the collider as an xform, then [2, 1, 0, 3] for the type and the x, y
    // and z motion types, then [-0.5, 0.5, 0.25, 0.125] for the minimum x limit and the maximum x,
    // y and z limits.
    const HumanCollider& collider = human.m_ColliderArray[0];
    EXPECT_EQ(collider.m_X.t.x, 0.0f);
    EXPECT_EQ(collider.m_X.t.y, 1.0f);
    EXPECT_EQ(collider.m_Type, 2u);
    EXPECT_EQ(collider.m_ZMotionType, 3u);
    EXPECT_EQ(collider.m_MinLimitX, -0.5f);
    EXPECT_EQ(collider.m_MaxLimitZ, 0.125f);
    EXPECT_EQ(human.m_HumanBoneIndex[2], 2);
    EXPECT_EQ(human.m_HumanBoneIndex[24], -1);
    // The masses are Sequence(25, 1), so bone i weighs i + 1: bone 24 has 25 and, in the blob
    // below, bone 7 has 8.
    EXPECT_EQ(human.m_HumanBoneMass[24], 25.0f);
    EXPECT_EQ(human.m_Scale, 1.5f);
    EXPECT_EQ(human.m_LegStretch, 0.06f);
    EXPECT_EQ(human.m_FeetSpacing, 0.2f);
    EXPECT_TRUE(human.m_HasLeftHand && !human.m_HasRightHand && human.m_HasTDoF);
    EXPECT_TRUE(HumanValidate(&human, "human"));

    // Written back: the same bytes, the bools padded to 4.
    EXPECT_EQ(bytes.size() % 4, 0u);
    const dynamic_array<uint8_t> written = test::WriteBlobBinary(field, allocator);
    // Compares whole streams, so padding bytes and list sizes must match too, not just the field
    // values.
    EXPECT_EQ(std::string(written.begin(), written.end()), reference);

    // The blob image, the record at 16 and its arrays at their alignments.
    const Human* placed = BuildBlob(*field.m_Human, allocator);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(placed) % 16, 0u);
    // The root size covers the record alone. The hands, handles and colliders it points to are
    // placed outside it and add nothing here.
    EXPECT_EQ(BlobSizeTransfer::RootSize(*field.m_Human, kTransferOptionNone, kBlobTargetRunningPlayer), sizeof(Human));
    EXPECT_EQ(placed->m_Handles[0].m_ID, 77u);
    EXPECT_EQ(placed->m_ColliderArray[0].m_MaxLimitY, 0.25f);
    EXPECT_EQ(placed->m_LeftHand->m_HandBoneIndex[3], 0);
    EXPECT_EQ(placed->m_Skeleton->m_Node[2].m_ParentId, 1);
    EXPECT_EQ(placed->m_HumanBoneMass[7], 8.0f);
    EXPECT_EQ(placed->m_FeetSpacing, 0.2f);
    EXPECT_TRUE(placed->m_HasTDoF);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(placed->m_ColliderArray.Get()) % 16, 0u);
}

TEST(Human, StaticVectorsTakeTheirCapacityAndReadPastTheRest)
{
    struct Row
    {
        const char* name;
        std::string left;
        std::string bones;
        // Expected m_HandBoneIndex[14], the last slot of the left hand. The next two are the last
        // two slots of the 25 body bones.
        int32_t lastFinger;
        int32_t bone23;
        int32_t bone24;
    };
    // In the short row, 7, 8 and 9 fill fingers 0 to 2 and slot 14 is not reached, while 24 bones
    // from 100 put 123 in slot 23. In the last row the bones run from 100 to 129, slot 24 takes
    // 124, and 125 to 129 are read but not stored.
    const Row rows[] = {
        // Twenty stored hand values: the first fifteen, then the stream goes on in step.
        {"long hand", Sequence(20, 0), Sequence(25, 100), 14, 123, 124},
        // A short list leaves the rest as it was (a new human's -1); the plain stream never upgrades.
        {"short lists", Sequence(3, 7), Sequence(24, 100), -1, 123, -1},
        {"long bones", Sequence(15, 0), Sequence(30, 100), 14, 123, 124},
    };
    for (const Row& row : rows)
    {
        BlockBlobAllocator allocator(kMemTempAlloc);
        HumanField field;
        const dynamic_array<uint8_t> bytes =
            ToArray(test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", HumanDescription(row.left, row.bones)));
        // Equality with the full size shows that the surplus elements were consumed as well as
        // dropped; stopping at the capacity would leave the following fields misaligned.
        EXPECT_EQ(ReadBinary(bytes, field, allocator), bytes.size()) << row.name;
        const Human& human = *field.m_Human;
        EXPECT_EQ(human.m_LeftHand->m_HandBoneIndex[14], row.lastFinger) << row.name;
        EXPECT_EQ(human.m_HumanBoneIndex[23], row.bone23) << row.name;
        EXPECT_EQ(human.m_HumanBoneIndex[24], row.bone24) << row.name;
        // The fields after the lists read in step.
        EXPECT_EQ(human.m_HumanBoneMass[24], 25.0f) << row.name;
        EXPECT_EQ(human.m_FeetSpacing, 0.2f) << row.name;
        EXPECT_TRUE(human.m_HasTDoF) << row.name;
        // No handles are passed in these rows, and an empty list must read back as a null pointer
        // with a count of 0.
        EXPECT_EQ(human.m_HandlesCount, 0u);
        EXPECT_TRUE(human.m_Handles.IsNull());
    }
}

TEST(Human, TypeTreeNamesTheVersionTheStaticVectorsAndTheAlignment)
{
    HumanField field;
    TypeTree tree;
    test::BuildBlobTypeTree(field, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // The record's own fields (the skeleton's rows are the skeleton test's), and every node by
    // its path below the record.
    std::vector<std::string> fields;
    // Paths of nodes above the record come out empty, leaving just a space and the type, so they
    // match none of the names looked up below.
    std::vector<std::string> paths;
    std::vector<std::string> stack;
    for (const test::NodeRow& row : rows)
    {
        // Cuts the stack back to the ancestors of this row and then adds the row itself. It relies
        // on the rows being in depth-first order with parents first; otherwise the resize would
        // pad the stack with empty names.
        stack.resize(row.depth);
        stack.push_back(row.name);
        // Depth 0 is HumanField, 1 is m_Human, 2 is its data node, so depth 3 holds the record's
        // own fields. The suffix " a" marks a set 0x4000 flag, expected here on m_HasTDoF alone,
        // the last of the three bools.
        if (row.depth == 3)
            fields.push_back(row.name + " " + row.type + ((row.metaFlags & 0x4000) ? " a" : ""));
        std::string path;
        for (size_t i = 3; i < stack.size(); ++i)
            path += (i == 3 ? "" : "/") + stack[i];
        paths.push_back(path + " " + row.type);
    }
    const std::vector<std::string> expected = {
        "m_RootX xform",
        "m_Skeleton OffsetPtr",
        "m_SkeletonPose OffsetPtr",
        "m_LeftHand OffsetPtr",
        "m_RightHand OffsetPtr",
        "m_Handles vector",
        "m_ColliderArray vector",
        "m_HumanBoneIndex staticvector",
        "m_HumanBoneMass staticvector",
        "m_ColliderIndex staticvector",
        "m_Scale float",
        "m_ArmTwist float",
        "m_ForeArmTwist float",
        "m_UpperLegTwist float",
        "m_LegTwist float",
        "m_ArmStretch float",
        "m_LegStretch float",
        "m_FeetSpacing float",
        "m_HasLeftHand bool",
        "m_HasRightHand bool",
        "m_HasTDoF bool a",
    };
    // Compares the complete list in order, so adding, removing or moving a field of Human means
    // changing the expected list as well.
    EXPECT_EQ(fields, expected);
    for (const char* path :
         {"m_LeftHand/data Hand", "m_LeftHand/data/m_HandBoneIndex staticvector", "m_LeftHand/data/m_HandBoneIndex/Array/size int",
          "m_RightHand/data/m_HandBoneIndex/Array/data int", "m_Skeleton/data Skeleton", "m_SkeletonPose/data SkeletonPose",
          "m_Handles/Array/data Handle", "m_Handles/Array/data/m_X xform", "m_Handles/Array/data/m_ParentHumanIndex unsigned int",
          "m_Handles/Array/data/m_ID unsigned int", "m_ColliderArray/Array/data/m_Type unsigned int",
          "m_ColliderArray/Array/data/m_ZMotionType unsigned int", "m_ColliderArray/Array/data/m_MinLimitX float",
          "m_ColliderArray/Array/data/m_MaxLimitZ float", "m_HumanBoneIndex/Array/data int", "m_HumanBoneMass/Array/data float",
          "m_ColliderIndex/Array/data int"})
        EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
    const TypeTreeCursor human = tree.Root().FirstChild().FirstChild();
    EXPECT_STREQ(human.TypeName(), "Human");
    EXPECT_EQ(human.Node().version, 2);
}

// Stored humans of older versions: only the bone list and a float, at a given version.
struct OldHuman
{
    // Names the same type as the real record, so the tree built from this struct describes a
    // stored Human and the read treats it as one.
    static const char* GetTypeString() { return "Human"; }
    int version = 1;
    bool withBones = true;
    // A dynamic array, so that the stored length can differ from the 25 slots of the real record.
    // It is transferred under the type name "staticvector" to match the real field's node.
    dynamic_array<int32_t> bones{kMemTempAlloc};
    float m_Scale = 3.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (withBones)
            transfer.TransferWithTypeString(bones, "m_HumanBoneIndex", "staticvector");
        transfer.Transfer(m_Scale, "m_Scale");
    }
};

TEST(Human, ATolerantReadOfVersionOneDataInsertsTheUpperChest)
{
    // Comes before the reads, because the version 1 row depends on a registered conversion.
    RegisterTypeConversions();
    struct Row
    {
        const char* name;
        int version;
        int storedBones;
        bool withBones;
        // The node each body bone reads as (old data holds 100 + its own index).
        std::vector<int32_t> expected;
    };
    // The four possible outcomes. With an insertion, slots 0 to 8 keep 100 to 108, slot 9 becomes
    // -1, and later slots take the value one place earlier: slot 10 gets 109 and slot 24 gets 123.
    // In shortKept, 24 values are stored without a shift, so slot 24 still holds its prefilled
    // 524.
    std::vector<int32_t> shifted(25), kept(25), untouched(25), shortKept(25);
    for (int i = 0; i < 25; ++i)
    {
        shifted[i] = i < 9 ? 100 + i : i == 9 ? -1 : 100 + i - 1;
        kept[i] = 100 + i;
        untouched[i] = 500 + i;
        shortKept[i] = i < 24 ? 100 + i : 500 + i;
    }
    // The insertion needs both conditions: version 1 and a list of 24. A version 1 list that
    // already has 25 entries stays as it is, and so does a list of 24 under version 2.
    const Row rows[] = {
        {"version 1 of 24", 1, 24, true, shifted},
        {"version 1 of 25", 1, 25, true, kept},
        {"version 2 of 24", 2, 24, true, shortKept},
        {"version 1 without the list", 1, 0, false, untouched},
    };
    for (const Row& row : rows)
    {
        BlockBlobAllocator allocator(kMemTempAlloc);
        OldHuman old;
        old.version = row.version;
        old.withBones = row.withBones;
        for (int i = 0; i < row.storedBones; ++i)
            old.bones.push_back(100 + i);
        TypeTree tree;
        test::BuildBlobTypeTree(old, tree);
        const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(old, allocator);
        Human read;
        // The prefill of 500 + i differs from both the stored 100 + i and the inserted -1, so a
        // slot that the read left alone can be recognised.
        for (int i = 0; i < 25; ++i)
            read.m_HumanBoneIndex[i] = 500 + i;
        test::ReadBlobWithTypeTree(tree, bytes, read, allocator, kTransferOptionNone);
        EXPECT_EQ(std::vector<int32_t>(read.m_HumanBoneIndex, read.m_HumanBoneIndex + 25), row.expected) << row.name;
        EXPECT_EQ(read.m_Scale, 3.0f) << row.name;
        // What the data lacks keeps its new value.
        EXPECT_EQ(read.m_ColliderIndex[0], -1) << row.name;
        EXPECT_TRUE(read.m_LeftHand.IsNull()) << row.name;
    }
}

TEST(Human, NewCompanionsHoldTheirNewValues)
{
    const Hand hand;
    for (int32_t index : hand.m_HandBoneIndex)
        EXPECT_EQ(index, -1);
    const Handle handle;
    EXPECT_TRUE(handle.m_X.q.w == 1 && handle.m_X.s.y == 1 && handle.m_X.t.x == 0);
    // Both fields are unsigned, so "none" is all bits set, the value -1 converts to, and not a
    // negative number.
    EXPECT_EQ(handle.m_ParentHumanIndex, 0xFFFFFFFFu);
    EXPECT_EQ(handle.m_ID, 0xFFFFFFFFu);
    const HumanCollider collider;
    EXPECT_TRUE(collider.m_X.q.w == 1 && collider.m_X.s.z == 1);
    EXPECT_EQ(collider.m_Type, 1u);
    EXPECT_TRUE(collider.m_XMotionType == 0 && collider.m_MinLimitX == 0 && collider.m_MaxLimitZ == 0);
}

TEST(Human, TheValidatorRefusesIndicesOutOfRangeOnceEach)
{
    struct Row
    {
        const char* name;
        // Takes a plain function pointer, so the lambdas in the rows must not capture anything.
        void (*breakIt)(Human&);
        const char* message;
    };
    // The valid ranges follow from the description: three nodes allow 0 to 2, and one collider
    // allows just 0, so 3 and 1 are the first values past the end. Finger 4 is refused although
    // this description sets m_HasRightHand to false. In the last row node 2 exists, but it comes
    // after node 1 and is its child, so the change also makes a loop.
    const Row rows[] = {
        {"valid", [](Human&) {}, nullptr},
        {"bone past the nodes", [](Human& h) { h.m_HumanBoneIndex[kNeck] = 3; }, "human bone Neck maps to node 3 of 3"},
        {"bone below -1", [](Human& h) { h.m_HumanBoneIndex[0] = -2; }, "human bone Hips maps to node -2"},
        {"collider past the count", [](Human& h) { h.m_ColliderIndex[kHead] = 1; }, "human bone Head names collider 1 of 1"},
        {"finger past the nodes", [](Human& h) { h.m_RightHand->m_HandBoneIndex[4] = 9; }, "finger bone 4 of the right hand"},
        {"short pose", [](Human& h) { h.m_SkeletonPose->m_Count = 2; }, "holds 2 xforms for a skeleton of 3"},
        {"broken skeleton", [](Human& h) { h.m_Skeleton->m_Node[1].m_ParentId = 2; }, "node 1 has parent 2"},
    };
    for (const Row& row : rows)
    {
        BlockBlobAllocator allocator(kMemTempAlloc);
        HumanField field;
        // Starts from a valid record: all left fingers map to node 2, bones 0 to 2 map to nodes 0
        // to 2, and the other 22 bones keep -1, which the validator accepts as unmapped.
        ReadBinary(
            ToArray(test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", HumanDescription(Sequence(15, 2, 0), Sequence(3, 0)))),
            field, allocator);
        row.breakIt(*field.m_Human);
        // Created after the read, so that the count below covers the validator's messages alone.
        test::LogCapture log;
        EXPECT_EQ(HumanValidate(field.m_Human.Get(), "Avatar 'hero'"), row.message == nullptr) << row.name;
        const std::vector<std::string> messages = log.Messages();
        // Exactly one message per broken record, and none for the valid one. The assertion also
        // guards messages[0] below.
        ASSERT_EQ(messages.size(), row.message == nullptr ? 0u : 1u) << row.name;
        if (row.message != nullptr)
        {
            EXPECT_NE(messages[0].find(row.message), std::string::npos) << row.name << ": " << messages[0];
        }
    }
    test::LogCapture log;
    // A null record is refused with a message of its own and is not dereferenced.
    EXPECT_FALSE(HumanValidate(nullptr, "none"));
    EXPECT_EQ(log.Messages().size(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
