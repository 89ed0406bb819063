/*
 * Checks that skeletons and poses keep their values through the binary stream, the type-tree read
 * and the blob image, and that the validators refuse broken ones. Reference bytes come from a
 * script fed with a JSON description; a test reads them into records, inspects fields and, in the
 * first test, writes them back to compare. An older layout is then read through its own type tree
 * to see which defaults remain. The last part compares records moved as whole blocks with a
 * wrapper that transfers the same fields singly, in both byte orders. Records read from a stream
 * live in the test's allocator, so it has to outlast them.
 */
#include "Modules/Animation/Human/Skeleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Constants/BlendTreeConstant.h"
#include "Modules/Animation/Constants/TransitionConstant.h"
#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// An avatar-shaped owner of both records.
struct SkeletonFields
{
    // This name becomes the type of the root row, "0 Base SkeletonFields", in the type tree test
    // below.
    static const char* GetTypeString() { return "SkeletonFields"; }
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_Pose;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Skeleton, "m_Skeleton");
        transfer.Transfer(m_Pose, "m_Pose");
    }
};

dynamic_array<uint8_t> ToArray(const std::string& bytes)
{
    dynamic_array<uint8_t> array(kMemTempAlloc);
    array.resize_uninitialized(bytes.size());
    // An empty array may have no storage, and memcpy needs valid pointers even for a length of
    // zero.
    if (!bytes.empty())
        std::memcpy(array.data(), bytes.data(), bytes.size());
    return array;
}

// The bytes a binary read of the whole stream consumed, which must stay inside it.
template<class T>
uint64_t ReadInBounds(const dynamic_array<uint8_t>& bytes, T& root, BlobAllocator& allocator)
{
    const test::BlobReadResult result = test::ReadBinary(bytes, root, allocator);
    // A non-fatal check, because the ASSERT macros return without a value and cannot be used in a
    // function that returns one. The caller goes on with whatever was read.
    EXPECT_FALSE(result.outOfBounds);
    return result.consumed;
}

// Two nodes (the second under the first with axes 0), ids 0 and 0xCAFEBABE, one axes record
// with every stored value distinct, and a pose of three xforms.
const char* const kStreamDescription = R"({
  "skeleton": {"parents": [-1, 0], "axes_ids": [-1, 0], "ids": [0, 3405691582],
               "axes": [[0.1, 0.2, 0.3, 0.9, -0.1, -0.2, -0.3, 0.8, -1, 1, -1,
                         -0.5, -0.6, -0.7, 0.5, 0.6, 0.7, 0.25, 2]]},
  "pose": [[1, 2, 3, 0, 0, 0, 1, 1, 1, 1], [4, 5, 6, 0.5, 0.5, 0.5, 0.5, 2, 3, 4],
           [-1, -2, -3, 0, 1, 0, 0, 0, 0, -1]]
})";

TEST(Skeleton, BinaryStreamsReadAndWriteThePythonBytes)
{
    const std::string reference = test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", kStreamDescription);
    // Counts and nodes, the count again and the ids, one 76-byte axes; then a pose of 4 + 3 x 40.
    ASSERT_EQ(reference.size(), (4u + 2 * 8 + 4 + 2 * 4 + 4 + 76) + (4u + 3 * 40));
    // The 76 bytes of one axes record are 19 words: 4 for m_PreQ, 4 for m_PostQ, 3 for m_Sgn, 3
    // each for the minimum and maximum limit, then the length and the type. An xform is 10 floats,
    // 3 + 4 + 3, hence 40 bytes.
    const dynamic_array<uint8_t> bytes = ToArray(reference);
    test::RecordingBlobAllocator allocator;
    SkeletonFields fields;
    // Consuming exactly the whole stream rules out a field that was skipped at the end, which the
    // value checks alone could miss.
    EXPECT_EQ(ReadInBounds(bytes, fields, allocator), bytes.size());
    const Skeleton& skeleton = *fields.m_Skeleton;
    ASSERT_EQ(skeleton.m_Count, 2u);
    EXPECT_EQ(skeleton.m_Node[0].m_ParentId, -1);
    EXPECT_EQ(skeleton.m_Node[1].m_ParentId, 0);
    EXPECT_EQ(skeleton.m_Node[1].m_AxesId, 0);
    // JSON has no hexadecimal numbers, so the description spells this id as 3405691582. It does
    // not fit a signed 32-bit integer.
    EXPECT_EQ(skeleton.m_ID[1], 0xCAFEBABEu);
    ASSERT_EQ(skeleton.m_AxesCount, 1u);
    const SkeletonAxes& axes = skeleton.m_AxesArray[0];
    EXPECT_EQ(axes.m_PreQ.w, 0.9f);
    EXPECT_EQ(axes.m_PostQ.z, -0.3f);
    EXPECT_EQ(axes.m_Sgn.y, 1.0f);
    EXPECT_EQ(axes.m_Limit.m_Min.z, -0.7f);
    EXPECT_EQ(axes.m_Limit.m_Max.x, 0.5f);
    EXPECT_EQ(axes.m_Length, 0.25f);
    EXPECT_EQ(axes.m_Type, uint32_t(kAxesSwingFirst));
    const SkeletonPose& pose = *fields.m_Pose;
    // The pose may hold more transforms than the skeleton has nodes, here 3 against 2, and still
    // pass SkeletonPoseValidate below.
    ASSERT_EQ(pose.m_Count, 3u);
    EXPECT_EQ(pose.m_X[1].q.x, 0.5f);
    EXPECT_EQ(pose.m_X[2].s.z, -1.0f);
    EXPECT_EQ(pose.m_X[2].t.y, -2.0f);

    // Every element array at its alignment: nodes and ids 4, axes and xforms 16; records 8.
    std::vector<size_t> alignments;
    for (const test::RecordingBlobAllocator::Request& request : allocator.Requests())
        alignments.push_back(request.alignment);
    // In request order these are the skeleton record, its nodes, ids and axes, then the pose
    // record and its xforms. The comparison therefore also fixes the order and the number of
    // allocations at six.
    EXPECT_EQ(alignments, (std::vector<size_t>{8, 4, 4, 16, 8, 16}));
    EXPECT_TRUE(SkeletonValidate(fields.m_Skeleton.Get(), "stream") && SkeletonPoseValidate(fields.m_Pose.Get(), skeleton, "stream"));

    const dynamic_array<uint8_t> written = test::WriteBlobBinary(fields, allocator);
    EXPECT_EQ(std::string(written.begin(), written.end()), reference);
    // The records in fields point into these blocks, so they are released only after the last read
    // and write.
    for (const test::RecordingBlobAllocator::Request& request : allocator.Requests())
        allocator.Deallocate(request.pointer);
}

TEST(Skeleton, AnEmptySkeletonReadsWithNullArrays)
{
    const std::string reference = test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream",
                                                     R"({"skeleton": {"parents": [], "axes_ids": [], "ids": [], "axes": []}, "pose": []})");
    // Four counts of 4 bytes and nothing else: nodes, ids, axes and pose transforms. The id count
    // is stored even though it repeats the node count.
    ASSERT_EQ(reference.size(), 16u);
    BlockBlobAllocator allocator(kMemTempAlloc);
    SkeletonFields fields;
    ReadInBounds(ToArray(reference), fields, allocator);
    EXPECT_EQ(fields.m_Skeleton->m_Count, 0u);
    // A count of zero must leave a null pointer, not a pointer to an empty block, and the
    // validators below have to accept that form.
    EXPECT_TRUE(fields.m_Skeleton->m_Node.IsNull() && fields.m_Skeleton->m_ID.IsNull() && fields.m_Skeleton->m_AxesArray.IsNull());
    EXPECT_TRUE(fields.m_Pose->m_X.IsNull());
    EXPECT_TRUE(SkeletonValidate(fields.m_Skeleton.Get(), "empty"));
    EXPECT_TRUE(SkeletonPoseValidate(fields.m_Pose.Get(), *fields.m_Skeleton, "empty"));
}

TEST(Skeleton, TypeTreeNamesEveryFieldWithItsStoredType)
{
    SkeletonFields fields;
    TypeTree tree;
    test::BuildBlobTypeTree(fields, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::string> actual;
    // Each node becomes one line of depth, name and type, with " v" added when bit 0x200000 of its
    // meta flags is set, for example "7 x float v". Comparing strings makes a mismatch readable in
    // the test output.
    for (const test::NodeRow& row : rows)
        actual.push_back(std::to_string(row.depth) + " " + row.name + " " + row.type + ((row.metaFlags & 0x200000) ? " v" : ""));
    // Parents come before their children, so order matters as much as content. m_Count and
    // m_AxesCount have no row because the "size" of each array carries them. A float3 lists only
    // x, y and z, although the limits also have a w in memory.
    std::vector<std::string> expected = {
        "0 Base SkeletonFields",
        "1 m_Skeleton OffsetPtr",
        "2 data Skeleton",
        "3 m_Node vector",
        "4 Array Array",
        "5 size int",
        "5 data Node",
        "6 m_ParentId int",
        "6 m_AxesId int",
        "3 m_ID vector",
        "4 Array Array",
        "5 size int",
        "5 data unsigned int",
        "3 m_AxesArray vector",
        "4 Array Array",
        "5 size int",
        "5 data Axes",
        "6 m_PreQ float4 v",
        "7 x float v",
        "7 y float v",
        "7 z float v",
        "7 w float v",
        "6 m_PostQ float4 v",
        "7 x float v",
        "7 y float v",
        "7 z float v",
        "7 w float v",
        "6 m_Sgn float3 v",
        "7 x float v",
        "7 y float v",
        "7 z float v",
        "6 m_Limit Limit",
        "7 m_Min float3 v",
        "8 x float v",
        "8 y float v",
        "8 z float v",
        "7 m_Max float3 v",
        "8 x float v",
        "8 y float v",
        "8 z float v",
        "6 m_Length float",
        "6 m_Type unsigned int",
        "1 m_Pose OffsetPtr",
        "2 data SkeletonPose",
        "3 m_X vector",
        "4 Array Array",
        "5 size int",
        "5 data xform",
        "6 t float3 v",
        "7 x float v",
        "7 y float v",
        "7 z float v",
        "6 q float4 v",
        "7 x float v",
        "7 y float v",
        "7 z float v",
        "7 w float v",
        "6 s float3 v",
        "7 x float v",
        "7 y float v",
        "7 z float v",
    };
    EXPECT_EQ(actual, expected);
}

// Data of an older layout: nodes without their axes id, axes without limits.
struct OldSkeleton
{
    // The old types return the names of the current ones, "Skeleton", "Node" and "Axes", so the
    // tree built from them looks like the same type with fewer fields.
    static const char* GetTypeString() { return "Skeleton"; }
    struct Node
    {
        static const char* GetTypeString() { return "Node"; }
        int32_t m_ParentId = -1;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ParentId, "m_ParentId");
        }
    };
    // Besides the limits, the post rotation, the signs and the type are absent here, so the
    // tolerant read has to leave those at the defaults of SkeletonAxes.
    struct Axes
    {
        static const char* GetTypeString() { return "Axes"; }
        float4 m_PreQ = float4(0, 0, 0, 1);
        float m_Length = 1.0f;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_PreQ, "m_PreQ");
            transfer.Transfer(m_Length, "m_Length");
        }
    };
    // Array names and order equal those of the current skeleton; only the element contents differ.
    BlobArray<Node> m_Node;
    BlobArray<uint32_t> m_ID;
    BlobArray<Axes> m_AxesArray;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Node, "m_Node");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_AxesArray, "m_AxesArray");
    }
};

TEST(Skeleton, ATolerantReadKeepsTheNewValuesOfFieldsTheDataLacks)
{
    RegisterTypeConversions();
    BlockBlobAllocator allocator(kMemTempAlloc);
    OldSkeleton old;
    // The nodes form a chain with parents -1, 0 and 1. Node 0 keeps the default of -1, which marks
    // a root.
    OldSkeleton::Node nodes[3];
    nodes[1].m_ParentId = 0;
    nodes[2].m_ParentId = 1;
    uint32_t ids[3] = {0, 11, 12};
    OldSkeleton::Axes axes[2];
    // Only the second record gets values that differ from the defaults, 0.6 against 0 and 3
    // against 1, so the checks on index 1 can tell stored data from untouched defaults.
    axes[1].m_PreQ = float4(0.6f, 0, 0, 0.8f);
    axes[1].m_Length = 3.0f;
    old.m_Node.Assign(nodes, 3);
    old.m_ID.Assign(ids, 3);
    old.m_AxesArray.Assign(axes, 2);
    TypeTree tree;
    // The tree must come from the same type that wrote the bytes. It describes the data, while the
    // target of the read below is the current Skeleton.
    test::BuildBlobTypeTree(old, tree);
    const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(old, allocator);
    Skeleton read;
    test::ReadBlobWithTypeTree(tree, bytes, read, allocator, kTransferOptionNone);
    // No count field is in the old data; the 3 comes from the length of the node array.
    ASSERT_EQ(read.m_Count, 3u);
    EXPECT_EQ(read.m_Node[2].m_ParentId, 1);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(read.m_Node[i].m_AxesId, -1) << i;
    EXPECT_EQ(read.m_ID[2], 12u);
    ASSERT_EQ(read.m_AxesCount, 2u);
    const SkeletonAxes& a = read.m_AxesArray[1];
    EXPECT_EQ(a.m_PreQ.x, 0.6f);
    EXPECT_EQ(a.m_Length, 3.0f);
    // The default limit is inverted, with a minimum of 1 above a maximum of -1, so it cannot be
    // mistaken for a real range. The w components are checked too, although no stream stores them.
    EXPECT_TRUE(a.m_Limit.m_Min.x == 1 && a.m_Limit.m_Min.y == 1 && a.m_Limit.m_Min.z == 1 && a.m_Limit.m_Min.w == 1);
    EXPECT_TRUE(a.m_Limit.m_Max.x == -1 && a.m_Limit.m_Max.y == -1 && a.m_Limit.m_Max.z == -1 && a.m_Limit.m_Max.w == -1);
    EXPECT_TRUE(a.m_PostQ.w == 1 && a.m_PostQ.x == 0 && a.m_Sgn.x == 1 && a.m_Sgn.w == 1);
    EXPECT_EQ(a.m_Type, uint32_t(kAxesEuler));

    // Our own layout reads back the same through the tolerant path.
    SkeletonFields fields;
    // fields only points at the local variable read, which therefore has to stay alive and
    // unchanged until the bytes are written and compared.
    fields.m_Skeleton.Set(&read);
    TypeTree own;
    test::BuildBlobTypeTree(fields, own);
    const dynamic_array<uint8_t> ownBytes = test::WriteBlobBinary(fields, allocator);
    SkeletonFields again;
    test::ReadBlobWithTypeTree(own, ownBytes, again, allocator, kTransferOptionNone);
    ASSERT_EQ(again.m_Skeleton->m_AxesCount, 2u);
    EXPECT_EQ(again.m_Skeleton->m_AxesArray[1].m_Limit.m_Max.y, -1.0f);
    EXPECT_EQ(again.m_Skeleton->m_ID[1], 11u);
    // A comparison of raw memory also covers what the stream leaves out, such as the w components
    // of the limits. These must come out the same in both reads, or this fails even with equal
    // fields.
    EXPECT_EQ(std::memcmp(again.m_Skeleton->m_AxesArray.Get(), read.m_AxesArray.Get(), 2 * sizeof(SkeletonAxes)), 0);
}

TEST(Skeleton, TheBlobImageHoldsTheCountsAndReadsInPlace)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    SkeletonFields fields;
    // The byte array is a temporary that ends with this statement, so the records must not refer
    // to it afterwards; what they need belongs in the allocator.
    ReadInBounds(ToArray(test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", kStreamDescription)), fields, allocator);
    const Skeleton* skeleton = BuildBlob(*fields.m_Skeleton, allocator);
    ASSERT_NE(skeleton, nullptr);
    // The root takes exactly the size of the struct, without its arrays. This is what lets the
    // image be used through a plain Skeleton pointer, as the next checks do.
    EXPECT_EQ(BlobSizeTransfer::RootSize(*fields.m_Skeleton, kTransferOptionNone, kBlobTargetRunningPlayer), sizeof(Skeleton));
    EXPECT_EQ(skeleton->m_Count, 2u);
    EXPECT_EQ(skeleton->m_ID[1], 0xCAFEBABEu);
    EXPECT_EQ(skeleton->m_Node[1].m_AxesId, 0);
    EXPECT_EQ(skeleton->m_AxesArray[0].m_Limit.m_Min.y, -0.6f);
    // The array's place inside the image has to respect the alignment of 16 of its elements, so
    // both the start of the image and the offset within it matter.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(skeleton->m_AxesArray.Get()) % 16, 0u);
    const SkeletonPose* pose = BuildBlob(*fields.m_Pose, allocator);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->m_Count, 3u);
    EXPECT_EQ(pose->m_X[1].s.z, 4.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pose->m_X.Get()) % 16, 0u);
}

TEST(Skeleton, TheValidatorRefusesBrokenLinksOnceEach)
{
    struct Row
    {
        const char* name;
        const char* description;
        bool valid;
        // A part of the expected log text, not the whole line. It stays empty for valid rows,
        // where nothing may be logged.
        const char* message;
    };
    // A parent must be -1 or an index below the node's own, so that parents come first; several
    // roots are allowed. An axes id must be -1 or below the axes count, which is why id 1 with one
    // record fails as "axes 1 of 1". Node and id arrays must have equal lengths, including the
    // cases where one of them is empty. Each A stands for one axes record.
    const Row rows[] = {
        {"well formed", R"({"parents": [-1, 0, 0, 2], "axes_ids": [-1, 1, -1, 0], "ids": [0, 1, 2, 3], "axes": [A, A]})", true, ""},
        {"second root", R"({"parents": [-1, -1], "axes_ids": [-1, -1], "ids": [0, 1], "axes": []})", true, ""},
        {"parent after its child", R"({"parents": [-1, 2, 0], "axes_ids": [-1, -1, -1], "ids": [0, 1, 2], "axes": []})", false,
         "node 1 has parent 2"},
        {"own parent", R"({"parents": [-1, 1], "axes_ids": [-1, -1], "ids": [0, 1], "axes": []})", false, "node 1 has parent 1"},
        {"parent below -1", R"({"parents": [-2], "axes_ids": [-1], "ids": [0], "axes": []})", false, "node 0 has parent -2"},
        {"axes id past the count", R"({"parents": [-1, 0], "axes_ids": [-1, 1], "ids": [0, 1], "axes": [A]})", false,
         "node 1 names axes 1 of 1"},
        {"fewer ids", R"({"parents": [-1, 0, 1], "axes_ids": [-1, -1, -1], "ids": [0, 1], "axes": []})", false, "node or id array"},
        {"more ids", R"({"parents": [-1], "axes_ids": [-1], "ids": [0, 1], "axes": []})", false, "node or id array"},
        {"ids without nodes", R"({"parents": [], "axes_ids": [], "ids": [7], "axes": []})", false, "node or id array"},
        {"nodes without ids", R"({"parents": [-1], "axes_ids": [-1], "ids": [], "axes": []})", false, "node or id array"},
    };
    // Nineteen numbers in stream order: two identity rotations, signs of 1, limits from -1 to 1,
    // length 1 and type 3.
    const std::string axes = "[0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, -1, -1, -1, 1, 1, 1, 1, 3]";
    for (const Row& row : rows)
    {
        std::string skeleton = row.description;
        // Searching from the start again is fine because the inserted text holds no capital A, so
        // each pass removes one placeholder and the loop ends. The keys in the descriptions must
        // stay free of that letter.
        for (size_t at = skeleton.find('A'); at != std::string::npos; at = skeleton.find('A'))
            skeleton.replace(at, 1, axes);
        BlockBlobAllocator allocator(kMemTempAlloc);
        Skeleton read;
        // Without a "pose" entry the stream holds just the skeleton, so it is read into a bare
        // Skeleton instead of SkeletonFields.
        const dynamic_array<uint8_t> bytes =
            ToArray(test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", "{\"skeleton\": " + skeleton + "}"));
        ReadInBounds(bytes, read, allocator);
        // Capturing starts after the read, so that only messages of the validator are counted.
        test::LogCapture log;
        EXPECT_EQ(SkeletonValidate(&read, "Avatar 'body'"), row.valid) << row.name;
        const std::vector<std::string> messages = log.Messages();
        // Fatal on purpose: messages[0] is used below and exists only when this holds. Exactly one
        // message is expected per refused skeleton.
        ASSERT_EQ(messages.size(), row.valid ? 0u : 1u) << row.name;
        if (!row.valid)
        {
            EXPECT_NE(messages[0].find(row.message), std::string::npos) << row.name << ": " << messages[0];
            EXPECT_NE(messages[0].find("Avatar 'body'"), std::string::npos) << messages[0];
        }
    }
}

TEST(Skeleton, APoseShorterThanItsSkeletonIsRefused)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    SkeletonFields fields;
    ReadInBounds(ToArray(test::RunReference(MORIX_SKELETON_REFERENCE_SCRIPT, "stream", kStreamDescription)), fields, allocator);
    Skeleton& skeleton = *fields.m_Skeleton;
    SkeletonPose& pose = *fields.m_Pose;
    test::LogCapture log;
    EXPECT_TRUE(SkeletonPoseValidate(&pose, skeleton, "pose"));
    // Only the count changes, from 3 to 1; the skeleton has 2 nodes, so the pose is now one too
    // short. The skeleton itself is left intact.
    pose.m_Count = 1;
    EXPECT_FALSE(SkeletonPoseValidate(&pose, skeleton, "pose"));
    EXPECT_FALSE(SkeletonPoseValidate(nullptr, skeleton, "pose"));
    EXPECT_FALSE(SkeletonValidate(nullptr, "pose"));
    // One message for each of the three refusals, the two null records included, and none for the
    // accepted pose.
    EXPECT_EQ(log.Messages().size(), 3u);
}
// The records that declare their blob image (or their stream) to be their memory, against a
// twin that transfers the same fields one by one: the same bytes in both byte orders, padding
// zeroed whatever the memory holds there, and the same values read back.
template<class T>
struct FieldByField
{
    // Being the only member, it gives the wrapper the size and alignment of T, while the wrapper
    // is a separate type that does not get the block treatment of T.
    T value;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        value.Transfer(transfer);
    }
};

// Holds a record both directly and in an array, so one image covers a record embedded in its
// parent and records stored as consecutive elements.
template<class E>
struct RecordHolder
{
    E single;
    BlobArray<E> many;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(single, "m_Single");
        transfer.Transfer(many, "m_Many");
    }
};

// Every 4-byte word of the memory, padding included, a distinct float near 1.
template<class T>
void FillWords(T& record, uint32_t seed)
{
    // A size that is no multiple of 4 would leave tail bytes unfilled, and the comparison would
    // then depend on leftover memory.
    static_assert(sizeof(T) % 4 == 0);
    for (size_t i = 0; i < sizeof(T) / 4; ++i)
    {
        // 0x3F800000 is the float 1.0. Seed 1 and word 2 give 0x3F800042. Words stay distinct
        // between seeds as long as a record has at most 64 of them.
        const uint32_t word = 0x3F800000u + seed * 64u + static_cast<uint32_t>(i);
        // Copying bytes reaches padding that has no member name and avoids writing to the record
        // through a pointer of another type.
        std::memcpy(reinterpret_cast<uint8_t*>(&record) + 4 * i, &word, 4);
    }
}

template<class T>
void ExpectBlockImageMatchesFields(const char* name)
{
    SCOPED_TRACE(name);
    // Makes sure the two sides really take different paths. If the wrapper also counted as a word
    // record, the test would compare the block path with itself.
    static_assert(kIsBlobImageWordRecord<T> && !kIsBlobImageWordRecord<FieldByField<T>>);
    static_assert(sizeof(FieldByField<T>) == sizeof(T) && alignof(FieldByField<T>) == alignof(T));
    RecordHolder<T> block;
    RecordHolder<FieldByField<T>> fields;
    T blockElements[3];
    FieldByField<T> fieldElements[3];
    // Both sides get the same seeds, 0 for the single record and 1 to 3 for the elements, so any
    // difference in the images comes from the way they were written.
    FillWords(block.single, 0);
    FillWords(fields.single.value, 0);
    for (uint32_t i = 0; i < 3; ++i)
    {
        FillWords(blockElements[i], i + 1);
        FillWords(fieldElements[i].value, i + 1);
    }
    // Covers no elements with a null pointer, a single element, and several in a row, where a
    // wrong stride would show.
    for (const uint32_t count : {0u, 1u, 3u})
    {
        block.many.Assign(count == 0 ? nullptr : blockElements, count);
        fields.many.Assign(count == 0 ? nullptr : fieldElements, count);
        for (const TransferOptionFlags flags : {kTransferOptionNone, kTransferOptionSwapEndianess})
        {
            dynamic_array<uint8_t> blockBytes(kMemTempAlloc);
            dynamic_array<uint8_t> fieldBytes(kMemTempAlloc);
            {
                // The inner scope ends the writer before the bytes are compared.
                BlobWrite writer(blockBytes, flags, kBlobTargetRunningPlayer);
                writer.TransferRoot(block);
            }
            {
                BlobWrite writer(fieldBytes, flags, kBlobTargetRunningPlayer);
                writer.TransferRoot(fields);
            }
            EXPECT_EQ(std::vector<uint8_t>(blockBytes.begin(), blockBytes.end()),
                      std::vector<uint8_t>(fieldBytes.begin(), fieldBytes.end()))
                << "count " << count << ", flags " << flags;
        }
    }
    // The holders were declared before the element arrays and are destroyed after them, so they
    // are emptied here to keep no pointer into arrays that are gone.
    block.many.Assign(nullptr, 0);
    fields.many.Assign(nullptr, 0);
}

template<class T>
void ExpectBlockReadMatchesFields(const char* name)
{
    SCOPED_TRACE(name);
    // This trait concerns the stream and is separate from the one for the blob image; a record can
    // have the image property without this one.
    static_assert(kIsTransferWordRecord<T> && !kIsTransferWordRecord<FieldByField<T>>);
    T source[3];
    for (uint32_t i = 0; i < 3; ++i)
        FillWords(source[i], i + 1);
    // The stream of three records, written field by field, and its big-endian form: every value
    // in it, the count included, is 4 bytes wide.
    for (const bool bigEndian : {false, true})
    {
        // Writing goes through the wrapper, so the stream is made from single fields and does not
        // rely on the block path being tested.
        dynamic_array<FieldByField<T>> written(kMemTempAlloc);
        for (const T& record : source)
            written.push_back(FieldByField<T>{record});
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        {
            MemoryStreamCacheWriter cache(stream);
            BinaryWriteTransfer transfer;
            transfer.GetCacheWriter().InitWrite(cache);
            transfer.Transfer(written, "m_Records");
            transfer.GetCacheWriter().CompleteWriting();
        }
        // A 4-byte count and three records without gaps. For SkeletonNode, with two 4-byte fields,
        // that is 4 + 3 x 8 = 28. A record with padding would be shorter in the stream than in
        // memory and fail here.
        ASSERT_EQ(stream.size(), 4 + 3 * sizeof(T));
        if (bigEndian)
        {
            // Turns each word around in place: the count 3 goes from 03 00 00 00 to 00 00 00 03. A
            // field narrower or wider than 4 bytes would be scrambled by this.
            for (size_t at = 0; at < stream.size(); at += 4)
                std::reverse(stream.begin() + at, stream.begin() + at + 4);
        }
        dynamic_array<T> blockRead(kMemTempAlloc);
        dynamic_array<FieldByField<T>> fieldRead(kMemTempAlloc);
        MemoryStreamCacheReader cache(stream);
        if (!bigEndian)
        {
            BinaryReadTransfer blockTransfer;
            // Both transfers start at offset 0 of the same cache, so each reads the whole stream
            // independently.
            blockTransfer.GetCacheReader().InitRead(cache, 0, stream.size());
            blockTransfer.Transfer(blockRead, "m_Records");
            EXPECT_EQ(blockTransfer.GetCacheReader().EndReading(), stream.size());
            BinaryReadTransfer fieldTransfer;
            fieldTransfer.GetCacheReader().InitRead(cache, 0, stream.size());
            fieldTransfer.Transfer(fieldRead, "m_Records");
        }
        else
        {
            // Same steps as above with the byte-swapping reader, where a block read still has to
            // swap each word after or while copying.
            SwappedBinaryReadTransfer blockTransfer;
            blockTransfer.GetCacheReader().InitRead(cache, 0, stream.size());
            blockTransfer.Transfer(blockRead, "m_Records");
            EXPECT_EQ(blockTransfer.GetCacheReader().EndReading(), stream.size());
            SwappedBinaryReadTransfer fieldTransfer;
            fieldTransfer.GetCacheReader().InitRead(cache, 0, stream.size());
            fieldTransfer.Transfer(fieldRead, "m_Records");
        }
        ASSERT_EQ(blockRead.size(), 3u);
        ASSERT_EQ(fieldRead.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(std::memcmp(&blockRead[i], &fieldRead[i].value, sizeof(T)), 0) << "record " << i << ", big-endian " << bigEndian;
            // Comparing with the source as well catches the case where both reads agree on the
            // same wrong values.
            EXPECT_EQ(std::memcmp(&blockRead[i], &source[i], sizeof(T)), 0) << "record " << i << ", big-endian " << bigEndian;
        }
    }
}

TEST(Skeleton, RecordsMovedAsBlocksGiveTheBytesAndValuesOfTheirFields)
{
    ExpectBlockImageMatchesFields<SkeletonNode>("SkeletonNode");
    ExpectBlockImageMatchesFields<SkeletonLimit>("SkeletonLimit");
    ExpectBlockImageMatchesFields<SkeletonAxes>("SkeletonAxes");
    ExpectBlockImageMatchesFields<SkeletonMaskElement>("SkeletonMaskElement");
    ExpectBlockImageMatchesFields<Handle>("Handle");
    ExpectBlockImageMatchesFields<HumanCollider>("HumanCollider");
    ExpectBlockImageMatchesFields<ValueConstant>("ValueConstant");
    ExpectBlockImageMatchesFields<ConditionConstant>("ConditionConstant");
    ExpectBlockImageMatchesFields<BlendVector2f>("BlendVector2f");
    // Fewer types are read as blocks than are imaged as blocks. SkeletonAxes, for instance, takes
    // 76 bytes in the stream but more in memory because of the w components, so its stream cannot
    // simply be copied.
    ExpectBlockReadMatchesFields<SkeletonNode>("SkeletonNode");
    ExpectBlockReadMatchesFields<SkeletonMaskElement>("SkeletonMaskElement");
    ExpectBlockReadMatchesFields<ValueConstant>("ValueConstant");
    ExpectBlockReadMatchesFields<ConditionConstant>("ConditionConstant");
    ExpectBlockReadMatchesFields<BlendVector2f>("BlendVector2f");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
