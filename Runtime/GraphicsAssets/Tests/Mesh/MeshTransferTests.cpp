/*
 * Checks the stored form of a Mesh in both directions: the bytes and type trees it writes, and
 * what it makes of bytes it reads. Some tests write a filled mesh and read it back; others compare
 * with bytes and tree rows put together by hand, so a mistake shared by writer and reader still
 * shows. The tests on bad input write a good mesh, overwrite a few fields at computed offsets or
 * damage the object before writing, and read the result. A LogCapture has to be made before the
 * read whose messages it is to collect.
 */
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;
using test::MakeMesh;
using test::MeshPointer;
using test::MeshTest;

// Copies into a std::vector, which GoogleTest can compare and print element by element when two
// byte arrays differ.
std::vector<uint8_t> Vector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// A mesh with every stored part filled.
MeshPointer MakeFullMesh()
{
    MeshPointer mesh = MakeMesh();
    mesh->SetName("Full");
    const std::vector<Vector3f> positions = test::GridPositions(6);
    mesh->SetVertices(positions.data(), 6);
    // One normal per position, six of each; the skin below also has six entries.
    const Vector3f normals[6] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    mesh->SetNormals(normals, 6);
    mesh->SetIndexFormat(kMeshIndexFormat32);
    mesh->SetSubMeshCount(2, false);
    const uint32_t first[3] = {0, 1, 2};
    const uint32_t second[4] = {2, 3, 4, 5};
    // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and this
    // function returns a mesh.
    EXPECT_TRUE(mesh->SetIndices(first, 3, 0, kMeshTopologyTriangles, true, 0));
    EXPECT_TRUE(mesh->SetIndices(second, 4, 1, kMeshTopologyLines, true, 0));
    Matrix4x4f pose = Matrix4x4f::identity;
    // The two extra values stand at places that are not mirror images of each other, so a matrix
    // stored by columns instead of rows would not compare equal.
    pose.Get(0, 3) = 2.0f;
    pose.Get(1, 0) = 0.5f;
    mesh->SetBindposes(&pose, 1);
    const uint32_t hashes[1] = {0xDEADBEEF};
    mesh->SetBoneNameHashes(hashes, 1);
    // Both weights name bone 0, since there is a single bind pose. They add up to 1.
    std::vector<BoneWeights4> skin(6, BoneWeights4{{0.75f, 0.25f, 0, 0}, {0, 0, 0, 0}});
    EXPECT_TRUE(mesh->SetBoneWeights(skin.data(), 6));
    BlendShapeData shapes;
    // The smallest consistent set of blend shapes: one delta for vertex 4 (of 0 to 5), one frame
    // that uses delta 0, one channel with that frame, and one full weight for it. The test on
    // damaged blend shapes breaks these links one at a time.
    BlendShapeVertex vertex;
    vertex.vertex = Vector3f(0, 1, 0);
    vertex.index = 4;
    shapes.vertices.push_back(vertex);
    shapes.shapes.push_back(MeshBlendShape{0, 1, true, false});
    MeshBlendShapeChannel channel;
    channel.name.Assign("Smile");
    channel.nameHash = 77;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(100.0f);
    mesh->SetBlendShapeData(shapes);
    mesh->SetKeepIndices(true);
    mesh->SetMeshUsageFlags(kMeshUsageBakeTriangleCollision);
    // Comes after the blend shapes because the recalculated box takes their deltas into account.
    mesh->RecalculateBounds();
    return mesh;
}

// Fits only meshes made by MakeFullMesh, as it looks at skin entry 5, bind pose 0 and the channel
// "Smile" directly. The ASSERT lines on sizes guard the indexing after them; a failing one leaves
// this function, but the calling test goes on.
void ExpectSameMesh(const Mesh& read, const Mesh& written)
{
    EXPECT_STREQ(read.GetName(), written.GetName());
    const MeshSharedData& a = read.GetSharedData();
    const MeshSharedData& b = written.GetSharedData();
    EXPECT_EQ(a.indexFormat, b.indexFormat);
    EXPECT_EQ(Vector(a.indexBuffer), Vector(b.indexBuffer));
    ASSERT_EQ(a.subMeshes.size(), b.subMeshes.size());
    for (size_t s = 0; s < a.subMeshes.size(); ++s)
    {
        EXPECT_EQ(a.subMeshes[s].firstByte, b.subMeshes[s].firstByte);
        EXPECT_EQ(a.subMeshes[s].indexCount, b.subMeshes[s].indexCount);
        EXPECT_EQ(a.subMeshes[s].topology, b.subMeshes[s].topology);
        EXPECT_EQ(a.subMeshes[s].vertexCount, b.subMeshes[s].vertexCount);
        EXPECT_EQ(a.subMeshes[s].localAABB, b.subMeshes[s].localAABB);
    }
    ASSERT_EQ(a.bindPoses.size(), b.bindPoses.size());
    EXPECT_EQ(a.bindPoses[0], b.bindPoses[0]);
    ASSERT_EQ(a.skin.size(), b.skin.size());
    EXPECT_EQ(a.skin[5], b.skin[5]);
    EXPECT_EQ(a.vertexData.GetChannels(), b.vertexData.GetChannels());
    ASSERT_EQ(a.vertexData.GetDataSize(), b.vertexData.GetDataSize());
    EXPECT_EQ(0, std::memcmp(a.vertexData.GetDataPtr(), b.vertexData.GetDataPtr(), a.vertexData.GetDataSize()));
    EXPECT_EQ(read.GetBounds(), written.GetBounds());
    EXPECT_EQ(read.GetMeshUsageFlags(), written.GetMeshUsageFlags());
    EXPECT_EQ(read.GetKeepIndices(), written.GetKeepIndices());
    EXPECT_EQ(read.GetBoneNameHashes().size(), 1u);
    ASSERT_EQ(read.GetBlendShapeData().channels.size(), 1u);
    EXPECT_STREQ(read.GetBlendShapeData().channels[0].name.c_str(), "Smile");
    EXPECT_EQ(read.GetBlendShapeData().vertices[0].index, 4u);
    EXPECT_EQ(read.GetBlendShapeData().fullWeights[0], 100.0f);
}

TEST_F(MeshTest, BinaryRoundTripKeepsEveryStoredPart)
{
    MeshPointer written = MakeFullMesh();
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*written);
    MeshPointer read = MakeMesh();
    // The number of bytes used must equal the number written. A reader that stopped early or
    // skipped a field would be seen here even if the fields compared later were right.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
    ExpectSameMesh(*read, *written);
    // Writing the read mesh again must give the same bytes, which also covers stored fields that
    // ExpectSameMesh does not look at.
    EXPECT_EQ(Vector(test::WriteObjectBytes(*read)), Vector(bytes));
}

TEST_F(MeshTest, TolerantReadOfTheOwnLayoutKeepsEveryStoredPart)
{
    MeshPointer written = MakeFullMesh();
    TypeTree tree;
    test::BuildObjectTypeTree(*written, tree);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*written);
    MeshPointer read = MakeMesh();
    // The read is led by a stored type tree instead of a fixed order. The tree is the mesh's own
    // here, so the result must be the same as with the plain read.
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *read), bytes.size());
    ExpectSameMesh(*read, *written);
}

TEST_F(MeshTest, TypeTreeListsTheFieldsInStoredOrderUnderVersionEight)
{
    MeshPointer mesh = MakeFullMesh();
    TypeTree tree;
    test::BuildObjectTypeTree(*mesh, tree);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.TypeName(), "Mesh");
    EXPECT_EQ(root.Node().version, 8);
    std::vector<std::string> names;
    // Visits direct children only, so the list holds the top-level fields without what is nested
    // in them. m_IndexFormat appears because this mesh is not stored compressed.
    for (TypeTreeCursor child = root.FirstChild(); child.IsValid(); child = child.NextSibling())
        names.push_back(std::string(child.FieldName()) + ":" + child.TypeName());
    EXPECT_EQ(names, (std::vector<std::string>{"m_Name:string", "m_SubMeshes:vector", "m_Shapes:BlendShapeData", "m_BindPose:vector",
                                                "m_BoneNameHashes:vector", "m_RootBoneNameHash:unsigned int", "m_MeshCompression:UInt8",
                                                "m_IsReadable:bool", "m_KeepVertices:bool", "m_KeepIndices:bool", "m_IndexFormat:int",
                                                "m_IndexBuffer:vector", "m_Skin:vector", "m_VertexData:VertexData",
                                                "m_CompressedMesh:CompressedMesh", "m_LocalAABB:AABB", "m_MeshUsageFlags:int",
                                                "m_BakedConvexCollisionMesh:vector", "m_BakedTriangleCollisionMesh:vector"}));
    const TypeTreeCursor subMesh = root.FindByPath("m_SubMeshes.Array.data");
    ASSERT_TRUE(subMesh.IsValid());
    EXPECT_STREQ(subMesh.TypeName(), "SubMesh");
    EXPECT_EQ(subMesh.Node().version, 2);
    std::vector<test::NodeRow> rows;
    // Flattening starts with the sub-mesh node at depth 0, so its own fields are at depth 1 and
    // the inner rows of localAABB, which are deeper, are passed over below.
    test::Flatten(subMesh, 0, rows);
    std::vector<std::string> subMeshFields;
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            subMeshFields.push_back(row.name);
    EXPECT_EQ(subMeshFields, (std::vector<std::string>{"firstByte", "indexCount", "topology", "baseVertex", "firstVertex", "vertexCount", "localAABB"}));
}

// The type tree of a mesh as the field tables give it: every row below "Base" carries the
// top field's meta flag 1; "Vector3f" nodes (and their floats) 0x200000; 0x4000 marks the
// node the stream is aligned after and 0x8000 every node above one (added by Finish).
class MeshTreeTable
{
public:
    // In the order of the stored tree, each parent before its children. Finish relies on this to
    // find the parents.
    std::vector<test::NodeRow> rows;

    // A size of -1 marks a node whose length varies, such as an array or a string.
    void Node(int depth, const char* name, const char* type, int32_t size, uint32_t flags = 1) { rows.push_back({depth, name, type, size, flags}); }
    void Vector3(int depth, const char* name)
    {
        Node(depth, name, "Vector3f", 12, 0x200001);
        for (const char* axis : {"x", "y", "z"})
            Node(depth + 1, axis, "float", 4, 0x200001);
    }
    void Box(int depth, const char* name)
    {
        Node(depth, name, "AABB", 24);
        Vector3(depth + 1, "m_Center");
        Vector3(depth + 1, "m_Extent");
    }
    // A "vector" with its aligned "Array", the "size" and the element, whose rows follow.
    void Array(int depth, const char* name, const char* elementType, int32_t elementSize)
    {
        Node(depth, name, "vector", -1);
        Node(depth + 1, "Array", "Array", -1, 0x4001);
        Node(depth + 2, "size", "int", 4);
        // The element is two levels below the array's own name, so its fields belong at depth + 3:
        // an array at depth 1 is followed by rows at 4, one at depth 2 by rows at 5.
        Node(depth + 2, "data", elementType, elementSize);
    }
    void Text(int depth, const char* name)
    {
        // The same four rows as Array gives, but with the type "string" on the top one.
        Node(depth, name, "string", -1);
        Node(depth + 1, "Array", "Array", -1, 0x4001);
        Node(depth + 2, "size", "int", 4);
        Node(depth + 2, "data", "char", 1);
    }
    void Bytes(int depth, const char* name) { Array(depth, name, "UInt8", 1); }
    // Float kind: count, range, start, the aligned bytes, the aligned bit size; the integer
    // kind has no range and start.
    void PackedBitVector(int depth, const char* name, bool floats)
    {
        Node(depth, name, "PackedBitVector", -1);
        Node(depth + 1, "m_NumItems", "unsigned int", 4);
        if (floats)
        {
            Node(depth + 1, "m_Range", "float", 4);
            Node(depth + 1, "m_Start", "float", 4);
        }
        Bytes(depth + 1, "m_Data");
        // Bytes has just added four rows (m_Data, Array, size, data), so size() - 4 is m_Data
        // itself. Here that node is aligned in addition to its inner Array, which already has the
        // flag.
        rows[rows.size() - 4].metaFlags |= 0x4000;
        Node(depth + 1, "m_BitSize", "UInt8", 1, 0x4001);
    }
    void AlignAfterLast() { rows.back().metaFlags |= 0x4000; }
    // Carries the alignment mark up to the ancestors. It must run after the last row and the last
    // AlignAfterLast, because a mark set later would not reach the rows above it.
    void Finish()
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if ((rows[i].metaFlags & 0x4000) == 0)
                continue;
            int depth = rows[i].depth;
            // Walks back and takes the first row with a smaller depth as the parent, then goes on
            // from there. For the Array of m_SubMeshes (depth 2), the row before it, m_SubMeshes
            // (1), is marked; the rows of m_Name have depths 1 to 3, not below 1, and are skipped;
            // Base (0) is marked and ends the walk. Testing j before lowering it lets the unsigned
            // index reach 0 without wrapping.
            for (size_t j = i; j-- > 0 && depth > 0;)
                if (rows[j].depth < depth)
                {
                    rows[j].metaFlags |= 0x8000;
                    depth = rows[j].depth;
                }
        }
    }
};

// The two forms differ in one row: the compressed one has no m_IndexFormat. The compressed record
// and the plain arrays are listed in both.
MeshTreeTable MeshTreeOfForm(bool compressed)
{
    MeshTreeTable t;
    // The root is the one row without meta flag 1.
    t.Node(0, "Base", "Mesh", -1, 0);
    t.Text(1, "m_Name");
    // 48 bytes are six fields of 4 bytes and a box of 24.
    t.Array(1, "m_SubMeshes", "SubMesh", 48);
    for (const char* field : {"firstByte", "indexCount"})
        t.Node(4, field, "unsigned int", 4);
    t.Node(4, "topology", "int", 4);
    for (const char* field : {"baseVertex", "firstVertex", "vertexCount"})
        t.Node(4, field, "unsigned int", 4);
    t.Box(4, "localAABB");
    t.Node(1, "m_Shapes", "BlendShapeData", -1);
    // 40 bytes are three vectors of 12 and an index of 4.
    t.Array(2, "vertices", "BlendShapeVertex", 40);
    for (const char* field : {"vertex", "normal", "tangent"})
        t.Vector3(5, field);
    t.Node(5, "index", "unsigned int", 4);
    // Each frame is aligned after its two flags: 10 bytes described, 12 stored.
    t.Array(2, "shapes", "MeshBlendShape", 10);
    for (const char* field : {"firstVertex", "vertexCount"})
        t.Node(5, field, "unsigned int", 4);
    t.Node(5, "hasNormals", "bool", 1);
    t.Node(5, "hasTangents", "bool", 1);
    t.AlignAfterLast();
    // The size varies because a channel holds its name.
    t.Array(2, "channels", "MeshBlendShapeChannel", -1);
    t.Text(5, "name");
    t.Node(5, "nameHash", "unsigned int", 4);
    t.Node(5, "frameIndex", "int", 4);
    t.Node(5, "frameCount", "int", 4);
    t.Array(2, "fullWeights", "float", 4);
    t.Array(1, "m_BindPose", "Matrix4x4f", 64);
    // Sixteen floats named by row and column, e00, e01 and so on to e33, which make the 64 bytes
    // of the element.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            t.rows.push_back({4, "e" + std::to_string(row) + std::to_string(column), "float", 4, 1});
    t.Array(1, "m_BoneNameHashes", "unsigned int", 4);
    t.Node(1, "m_RootBoneNameHash", "unsigned int", 4);
    t.Node(1, "m_MeshCompression", "UInt8", 1);
    t.Node(1, "m_IsReadable", "bool", 1);
    t.Node(1, "m_KeepVertices", "bool", 1);
    t.Node(1, "m_KeepIndices", "bool", 1);
    // Marks m_KeepIndices, the last of four fields of one byte, as the place after which the
    // stream is aligned.
    t.AlignAfterLast();
    if (!compressed)
        t.Node(1, "m_IndexFormat", "int", 4);
    t.Bytes(1, "m_IndexBuffer");
    t.Array(1, "m_Skin", "BoneWeights4", 32);
    for (const char* field : {"weight[0]", "weight[1]", "weight[2]", "weight[3]"})
        t.Node(4, field, "float", 4);
    for (const char* field : {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"})
        t.Node(4, field, "int", 4);
    t.Node(1, "m_VertexData", "VertexData", -1, 0x4001);
    t.Node(2, "m_CurrentChannels", "int", 4);
    t.Node(2, "m_VertexCount", "unsigned int", 4);
    t.Array(2, "m_Channels", "ChannelInfo", 4);
    for (const char* field : {"stream", "offset", "format", "dimension"})
        t.Node(5, field, "UInt8", 1);
    // Unlike the vectors, this node has its size and data directly below it, with no "Array" row
    // in between, so it cannot be added with Bytes.
    t.Node(2, "m_DataSize", "TypelessData", -1, 0x4001);
    t.Node(3, "size", "int", 4);
    t.Node(3, "data", "UInt8", 1);
    t.Node(1, "m_CompressedMesh", "CompressedMesh", -1);
    // The flag chooses the kind: the float kind has rows for range and start, the integer kind
    // does not. The order here has to match EmptyCompressedMeshBytes.
    t.PackedBitVector(2, "m_Vertices", true);
    t.PackedBitVector(2, "m_UV", true);
    t.PackedBitVector(2, "m_Normals", true);
    t.PackedBitVector(2, "m_Tangents", true);
    t.PackedBitVector(2, "m_Weights", false);
    t.PackedBitVector(2, "m_NormalSigns", false);
    t.PackedBitVector(2, "m_TangentSigns", false);
    t.PackedBitVector(2, "m_FloatColors", true);
    t.PackedBitVector(2, "m_BoneIndices", false);
    t.PackedBitVector(2, "m_Triangles", false);
    t.Node(2, "m_UVInfo", "unsigned int", 4);
    t.Box(1, "m_LocalAABB");
    t.Node(1, "m_MeshUsageFlags", "int", 4);
    t.Bytes(1, "m_BakedConvexCollisionMesh");
    t.Bytes(1, "m_BakedTriangleCollisionMesh");
    // All rows are in place now, so the marks can go up to the parents.
    t.Finish();
    return t;
}

TEST_F(MeshTest, TypeTreeOfEachFormIsTheFieldTableNodeForNode)
{
    struct Case
    {
        uint8_t compression;
        bool compressedForm;
    };
    // Level 0 and a level whose form is compressed; a compressed mesh with 32-bit indices is
    // stored plain, so its tree is the plain one.
    for (const Case& c : {Case{0, false}, Case{2, true}, Case{3, true}})
    {
        // Converted to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(c.compression));
        MeshPointer mesh = MakeMesh();
        mesh->SetMeshCompression(c.compression);
        TypeTree tree;
        test::BuildObjectTypeTree(*mesh, tree);
        std::vector<test::NodeRow> rows;
        test::Flatten(tree.Root(), 0, rows);
        EXPECT_EQ(rows, MeshTreeOfForm(c.compressedForm).rows);
    }
    MeshPointer wide = MakeMesh();
    // Level 2 alone would give the compressed form, as the cases above show. The 32-bit index
    // format overrides it, so the row m_IndexFormat must be back.
    wide->SetIndexFormat(kMeshIndexFormat32);
    wide->SetMeshCompression(2);
    TypeTree tree;
    test::BuildObjectTypeTree(*wide, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    EXPECT_EQ(rows, MeshTreeOfForm(false).rows);
}

// The empty vertex data comes from VertexData's own Transfer and not from hand-written values.
// Tests that use it check where the block stands and what surrounds it, not its inside, which the
// skinned mesh further down spells out.
HandWrittenBytes EmptyVertexDataBytes()
{
    VertexData empty;
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer write;
    write.GetCacheWriter().InitWrite(cache);
    empty.Transfer(write);
    // The writer works through a cache, so the writing has to be completed before the array is
    // read.
    write.GetCacheWriter().CompleteWriting();
    HandWrittenBytes out;
    out.Raw(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return out;
}

HandWrittenBytes EmptyCompressedMeshBytes()
{
    HandWrittenBytes floats;
    // An empty float vector: count, range, start, length of the data, and the bit size padded to a
    // word, 20 bytes in all. The integer kind below lacks range and start and takes 12.
    floats.Word(0).Float(0).Float(0).Word(0).UInt8(0).Align();
    HandWrittenBytes ints;
    ints.Word(0).Word(0).UInt8(0).Align();
    HandWrittenBytes out;
    // Ten vectors in the order of the type tree: four float, three integer, one float, two
    // integer, and then the word m_UVInfo. That makes 5 * 20 + 5 * 12 + 4 = 164 bytes.
    out.Append(floats).Append(floats).Append(floats).Append(floats).Append(ints).Append(ints).Append(ints).Append(floats).Append(ints).Append(ints).Word(0);
    return out;
}

// The fields before the geometry of a mesh named "m" with one empty sub-mesh.
HandWrittenBytes HeadOfEmptyMesh(uint8_t compression)
{
    // The length of this head is used as an offset elsewhere: 8 bytes of name, 4 of sub-mesh
    // count, 48 of sub-mesh, 28 of empty counts and hash, and 4 flag bytes, 92 together.
    HandWrittenBytes bytes;
    bytes.Text("m").Word(1);
    // Twelve zero words are one sub-mesh of 48 bytes: six fields and the six floats of its box,
    // since 0.0f has zero bits.
    for (int word = 0; word < 12; ++word)
        bytes.Word(0);
    bytes.Word(0).Word(0).Word(0).Word(0); // blend-shape vertices, shapes, channels, weights
    bytes.Word(0).Word(0).Word(0);         // bind poses, bone hashes, root bone hash
    // Compression level, readable, keep vertices, keep indices. A new mesh is readable and keeps
    // neither.
    bytes.UInt8(compression).UInt8(1).UInt8(0).UInt8(0).Align();
    return bytes;
}

TEST_F(MeshTest, NewMeshIsStoredAsItsFieldTableSays)
{
    MeshPointer mesh = MakeMesh();
    mesh->SetName("m");
    HandWrittenBytes expected = HeadOfEmptyMesh(0);
    expected.Word(0).Word(0).Word(0); // 16-bit, no index bytes, no skin
    expected.Append(EmptyVertexDataBytes()).Append(EmptyCompressedMeshBytes());
    // The box as centre and extent, the usage flags, and the lengths of the two baked arrays.
    expected.Float(0).Float(0).Float(0).Float(0).Float(0).Float(0).Word(0).Word(0).Word(0);
    EXPECT_EQ(Vector(test::WriteObjectBytes(*mesh)), Vector(expected.ToArray()));
}

// Four vertices (positions and normals), two sub-meshes (a triangle and a line, 16-bit), two
// bones with bind poses and hashes, a skin entry per vertex and one blend-shape channel of two
// frames.
const Vector3f kSkinnedPositions[4] = {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {2, 4, 6}};
const Vector3f kSkinnedNormals[4] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
// The rows differ on purpose-built points: two bones in both orders, one bone with full weight,
// and four equal weights in which bones 0 and 1 each appear twice. Each row adds up to 1, and no
// index goes past the two bind poses.
const BoneWeights4 kSkinnedWeights[4] = {{{0.75f, 0.25f, 0, 0}, {0, 1, 0, 0}},
                                         {{0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}},
                                         {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                         {{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 0, 1}}};

MeshPointer MakeSkinnedBlendShapedMesh()
{
    MeshPointer mesh = MakeMesh();
    mesh->SetName("Skin");
    mesh->SetVertices(kSkinnedPositions, 4);
    mesh->SetNormals(kSkinnedNormals, 4);
    mesh->SetSubMeshCount(2, false);
    const uint16_t triangle[3] = {0, 1, 2};
    const uint16_t line[2] = {2, 3};
    EXPECT_TRUE(mesh->SetIndices(triangle, 3, 0, kMeshTopologyTriangles, true, 0));
    EXPECT_TRUE(mesh->SetIndices(line, 2, 1, kMeshTopologyLines, true, 0));
    // Different, unsymmetrical matrices, so that swapped poses or swapped rows and columns would
    // change the stored bytes.
    Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    poses[0].Get(0, 3) = 2.0f;
    poses[0].Get(1, 0) = 0.5f;
    for (int i = 0; i < 3; ++i)
        poses[1].Get(i, i) = 3.0f;
    poses[1].Get(2, 1) = -1.0f;
    mesh->SetBindposes(poses, 2);
    const uint32_t hashes[2] = {0xDEADBEEF, 0x12345678};
    mesh->SetBoneNameHashes(hashes, 2);
    EXPECT_TRUE(mesh->SetBoneWeights(kSkinnedWeights, 4));
    BlendShapeData shapes;
    BlendShapeVertex first, second;
    first.vertex = Vector3f(0, 1, 0);
    first.index = 1;
    second.vertex = Vector3f(0, 0, 2);
    second.normal = Vector3f(1, 0, 0);
    second.index = 3;
    shapes.vertices.push_back(first);
    shapes.vertices.push_back(second);
    // Frame 0 uses one delta from delta 0 on, frame 1 one delta from delta 1 on, so the two deltas
    // are shared out without overlap. Only the second frame has normals.
    shapes.shapes.push_back(MeshBlendShape{0, 1, false, false});
    shapes.shapes.push_back(MeshBlendShape{1, 1, true, false});
    MeshBlendShapeChannel channel;
    channel.name.Assign("Smile");
    channel.nameHash = 0x0BADCAFE;
    // The channel covers frames 0 and 1, and the two full weights below, 50 and 100, belong to
    // them in that order.
    channel.frameIndex = 0;
    channel.frameCount = 2;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(50.0f);
    shapes.fullWeights.push_back(100.0f);
    mesh->SetBlendShapeData(shapes);
    mesh->SetKeepIndices(true);
    mesh->SetMeshUsageFlags(kMeshUsageBakeTriangleCollision);
    // The box of the positions alone (recalculating would take in the blend-shape deltas).
    mesh->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(1, 2, 3)));
    return mesh;
}

// That mesh as the field tables lay it out, written field by field.
HandWrittenBytes SkinnedBlendShapedMeshBytes(uint32_t rootBoneHash)
{
    // The root bone hash is a parameter because a mesh built with the setters here stores 0, while
    // the read test needs a value that cannot come from a default.
    HandWrittenBytes bytes;
    bytes.Text("Skin");
    // m_SubMeshes: firstByte, indexCount, topology, baseVertex, firstVertex, vertexCount, box.
    bytes.Word(2);
    // The triangle uses vertices 0 to 2, which span x 0 to 2, y 0 to 4 and z 0, hence centre (1,
    // 2, 0) and extent (1, 2, 0).
    bytes.Word(0).Word(3).Int32(kMeshTopologyTriangles).Word(0).Word(0).Word(3).Float(1).Float(2).Float(0).Float(1).Float(2).Float(0);
    // The line starts after 3 * 2 = 6 index bytes and uses vertices 2 and 3, (0, 4, 0) and (2, 4,
    // 6). Their y is the same, so the extent in y is 0.
    bytes.Word(6).Word(2).Int32(kMeshTopologyLines).Word(0).Word(2).Word(2).Float(1).Float(4).Float(3).Float(1).Float(0).Float(3);
    // m_Shapes: vertices (vertex, normal, tangent, index), frames (first, count, two flags,
    // aligned), channels (name, hash, first frame, frame count), full weights.
    bytes.Word(2);
    bytes.Float(0).Float(1).Float(0).Float(0).Float(0).Float(0).Float(0).Float(0).Float(0).Word(1);
    bytes.Float(0).Float(0).Float(2).Float(1).Float(0).Float(0).Float(0).Float(0).Float(0).Word(3);
    // A frame is two words and two flag bytes, 10 bytes, and the alignment brings it to 12 before
    // the next one starts.
    bytes.Word(2).Word(0).Word(1).UInt8(0).UInt8(0).Align().Word(1).Word(1).UInt8(1).UInt8(0).Align();
    bytes.Word(1).Text("Smile").Word(0x0BADCAFE).Int32(0).Int32(2);
    bytes.Word(2).Float(50).Float(100);
    // m_BindPose, row by row (e00 e01 e02 e03 e10 ...).
    bytes.Word(2);
    // The value 2 stands fourth, at row 0 and column 3, and 0.5 stands fifth, at row 1 and column
    // 0.
    for (float value : {1.0f, 0.0f, 0.0f, 2.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        bytes.Float(value);
    for (float value : {3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, -1.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        bytes.Float(value);
    bytes.Word(2).Word(0xDEADBEEF).Word(0x12345678).Word(rootBoneHash);
    // Level 0, readable, vertices not kept, indices kept.
    bytes.UInt8(0).UInt8(1).UInt8(0).UInt8(1).Align();
    // m_IndexFormat, the ten index bytes and their padding.
    bytes.Int32(kMeshIndexFormat16).Word(10).Bytes({0, 0, 1, 0, 2, 0, 2, 0, 3, 0}).Align();
    // m_Skin: four weights, then four bone indices, per vertex.
    bytes.Word(4);
    // The four weights of a vertex come before its four bones; they are not stored in pairs.
    for (const BoneWeights4& entry : kSkinnedWeights)
    {
        for (float weight : entry.weight)
            bytes.Float(weight);
        for (int32_t bone : entry.boneIndex)
            bytes.Int32(bone);
    }
    // m_VertexData: channels 0 and 1 (Float x 3) interleaved in stream 0, stride 24.
    bytes.Word(0x3).Word(4).Word(8).Bytes({0, 0, 0, 3, 0, 12, 0, 3});
    // The channel table has eight entries whatever the mesh uses. The six channels that are not
    // present are stored as zeros, with a dimension of 0.
    for (int channel = 2; channel < 8; ++channel)
        bytes.Bytes({0, 0, 0, 0});
    // Length of the vertex bytes: 4 vertices * 24 bytes.
    bytes.Word(96);
    for (int v = 0; v < 4; ++v)
        bytes.Float(kSkinnedPositions[v].x).Float(kSkinnedPositions[v].y).Float(kSkinnedPositions[v].z).Float(kSkinnedNormals[v].x)
            .Float(kSkinnedNormals[v].y).Float(kSkinnedNormals[v].z);
    bytes.Append(EmptyCompressedMeshBytes());
    // m_LocalAABB, m_MeshUsageFlags, both baked arrays empty.
    bytes.Float(1).Float(2).Float(3).Float(1).Float(2).Float(3).Int32(kMeshUsageBakeTriangleCollision).Word(0).Word(0);
    return bytes;
}

TEST_F(MeshTest, SkinnedBlendShapedTwoSubMeshMeshIsStoredAsTheFieldTablesSay)
{
    MeshPointer mesh = MakeSkinnedBlendShapedMesh();
    // The hash is 0 because the mesh was made without one.
    EXPECT_EQ(Vector(test::WriteObjectBytes(*mesh)), Vector(SkinnedBlendShapedMeshBytes(0).ToArray()));
}

TEST_F(MeshTest, HandWrittenSkinnedBlendShapedMeshReadsIntoEveryFieldAndWritesBackTheSame)
{
    // This hash has no check of its own below. It is covered by the comparison of the bytes
    // written back at the end.
    const dynamic_array<uint8_t> bytes = SkinnedBlendShapedMeshBytes(0xCAFEF00D).ToArray();
    MeshPointer mesh = MakeMesh();
    test::LogCapture capture;
    EXPECT_EQ(test::ReadObjectBytes(bytes, *mesh), bytes.size());
    // A mesh whose ranges all agree must load without a message, so the checks made at load do not
    // object to valid data.
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_STREQ(mesh->GetName(), "Skin");
    ASSERT_EQ(mesh->GetSubMeshCount(), 2u);
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(mesh->GetSubMesh(1).topology, kMeshTopologyLines);
    EXPECT_EQ(mesh->GetSubMesh(1).localAABB, AABB(Vector3f(1, 4, 3), Vector3f(1, 0, 3)));
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    const MeshSharedData& data = mesh->GetSharedData();
    EXPECT_EQ(data.bindPoses[0].Get(0, 3), 2.0f) << "the matrix is stored row by row";
    EXPECT_EQ(data.bindPoses[1].Get(2, 1), -1.0f);
    ASSERT_EQ(data.skin.size(), 4u);
    EXPECT_EQ(data.skin[3].boneIndex[3], 1);
    EXPECT_EQ(mesh->GetBlendShapeData().shapes[1].hasNormals, true);
    EXPECT_EQ(mesh->GetBlendShapeData().vertices[1].index, 3u);
    EXPECT_STREQ(mesh->GetBlendShapeData().channels[0].name.c_str(), "Smile");
    EXPECT_EQ(mesh->GetBlendShapeData().fullWeights[1], 100.0f);
    // The positions span 0 to 2, 0 to 4 and 0 to 6, so centre and extent are both (1, 2, 3). The
    // box read is the stored one, without the blend-shape deltas.
    EXPECT_EQ(mesh->GetBounds(), AABB(Vector3f(1, 2, 3), Vector3f(1, 2, 3)));
    EXPECT_TRUE(mesh->GetKeepIndices());
    EXPECT_EQ(Vector(test::WriteObjectBytes(*mesh)), Vector(bytes)) << "the root bone hash is kept too";
}

TEST_F(MeshTest, EmptyCompressedRecordReadsAsNoGeometryAndTheFieldsAfterItStillLineUp)
{
    // Level 2 selects the compressed form, so the reader has to leave out the index format.
    // Reading it anyway would shift the fields after it by 4 bytes.
    HandWrittenBytes bytes = HeadOfEmptyMesh(2);
    bytes.Word(0).Word(0); // no m_IndexFormat in this form: the empty index bytes and skin follow at once
    bytes.Append(EmptyVertexDataBytes()).Append(EmptyCompressedMeshBytes());
    // Three baked bytes and one of padding. They show that the reader gets past a filled array and
    // still finds the length of the second one.
    bytes.Float(1).Float(2).Float(3).Float(4).Float(5).Float(6).Int32(kMeshUsageBakeConvexCollision).Word(3).Bytes({1, 2, 3}).Align().Word(0);
    const dynamic_array<uint8_t> array = bytes.ToArray();
    MeshPointer mesh = MakeMesh();
    test::LogCapture capture;
    // The full length is used up, so the empty compressed record was consumed at its right size.
    EXPECT_EQ(test::ReadObjectBytes(array, *mesh), array.size());
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_EQ(mesh->GetBounds(), AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    EXPECT_EQ(mesh->GetMeshUsageFlags(), kMeshUsageBakeConvexCollision);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetMeshCompression(), 2);
    // Written again in the same form: byte for byte, the baked bytes left out.
    HandWrittenBytes expected = HeadOfEmptyMesh(2);
    expected.Word(0).Word(0).Append(EmptyVertexDataBytes()).Append(EmptyCompressedMeshBytes());
    expected.Float(1).Float(2).Float(3).Float(4).Float(5).Float(6).Int32(kMeshUsageBakeConvexCollision).Word(0).Word(0);
    EXPECT_EQ(Vector(test::WriteObjectBytes(*mesh)), Vector(expected.ToArray()));
}

// The stored sub-mesh table of a mesh with 3 vertices and 16-bit indices (0, 1, 2).
dynamic_array<uint8_t> StoredMeshWithSubMesh(uint32_t firstByte, uint32_t indexCount, int32_t indexFormat = 0)
{
    // Has the same name and number of sub-meshes as HeadOfEmptyMesh and no blend shapes, poses or
    // hashes, so the fields up to the index format take the same number of bytes. The offset below
    // depends on that.
    MeshPointer mesh = MakeMesh();
    mesh->SetName("m");
    const std::vector<Vector3f> positions = test::GridPositions(3);
    mesh->SetVertices(positions.data(), 3);
    const uint16_t indices[3] = {0, 1, 2};
    // A strip has no fixed number of indices per primitive, so a count overwritten with 0, 1 or
    // 1000 does not leave a partial primitive behind.
    EXPECT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangleStrip, true, 0));
    dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*mesh);
    // "m" takes 8 bytes, the sub-mesh count 4: the first sub-mesh starts at byte 12.
    std::memcpy(bytes.data() + 12, &firstByte, 4);
    // The index count is the second field of the sub-mesh, at 12 + 4. Values are replaced by
    // others of the same size, so nothing after them moves.
    std::memcpy(bytes.data() + 16, &indexCount, 4);
    // The index format follows the 64 bytes of the head and its 4 flag bytes.
    const size_t head = HeadOfEmptyMesh(0).ToArray().size();
    std::memcpy(bytes.data() + head, &indexFormat, 4);
    return bytes;
}

TEST_F(MeshTest, StoredIndicesThatLeaveTheIndexBytesOrTheVerticesAreDroppedAtLoad)
{
    struct Case
    {
        uint32_t firstByte;
        uint32_t indexCount;
        int32_t indexFormat;
        bool kept;
    };
    // Three vertices, index bytes 00 00 01 00 02 00: the first read as 32-bit is 0x10000.
    const Case cases[] = {{0, 3, 0, true}, {0, 1000, 0, false}, {1, 3, 0, false}, {6, 3, 0, false},
                          {6, 0, 0, true}, {0xFFFFFFF0u, 0xFFFFFFFFu, 0, false}, {0, 1, 1, false}};
    // With 6 index bytes, {0, 3} ends at 0 + 3 * 2 = 6 and fits; 1000 indices need 2000 bytes; {1,
    // 3} ends at 7; {6, 3} ends at 12. {6, 0} is an empty range at the end and is allowed. The two
    // huge values add up to more than 32 bits can hold and must still be refused. The last case
    // fits in bytes, but its one index lies past the three vertices.
    for (const Case& c : cases)
    {
        const dynamic_array<uint8_t> bytes = StoredMeshWithSubMesh(c.firstByte, c.indexCount, c.indexFormat);
        MeshPointer mesh = MakeMesh();
        test::LogCapture capture;
        test::ReadObjectBytes(bytes, *mesh);
        EXPECT_EQ(capture.Contains("its indices are dropped"), !c.kept) << c.firstByte << " " << c.indexCount;
        ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, c.kept ? c.indexCount : 0u) << c.firstByte << " " << c.indexCount;
        // A refused sub-mesh leaves no index bytes at all, since it was the only one that used
        // them.
        EXPECT_EQ(mesh->GetSharedData().indexBuffer.size(), c.kept ? 6u : 0u) << c.firstByte << " " << c.indexCount;
        // Without its indices the sub-mesh keeps no vertex range to be drawn from.
        EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, c.kept ? 3u : 0u) << c.firstByte << " " << c.indexCount;
        EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 0u) << c.firstByte << " " << c.indexCount;
        EXPECT_EQ(mesh->GetSubMesh(0).baseVertex, 0u) << c.firstByte << " " << c.indexCount;
        EXPECT_EQ(mesh->GetVertexCount(), 3u);
        // Holds in both outcomes: the kept indices are 0, 1 and 2, and with none left there is
        // nothing to exceed the limit.
        EXPECT_TRUE(mesh->CheckIndicesBelow(3));
    }
}

// A stored sub-mesh's vertex range (what batching copies its vertices by) must hold its indices
// (0, 1 and 2 here): one that does not, a count zeroed or a first vertex past the smallest index,
// is said once and taken from the indices; a wider range, as a whole-mesh sub-mesh has, is kept.
TEST_F(MeshTest, AStoredVertexRangeThatDoesNotHoldTheIndicesIsTakenFromThem)
{
    struct Case
    {
        uint32_t firstVertex, vertexCount;
        bool reported;
    };
    const Case cases[] = {{0, 3, false}, {0, 10, false}, {0, 0, true}, {1, 2, true}, {0, 2, true}, {0xFFFFFFFFu, 2, true}};
    // The indices need vertices 0 to 2. {0, 3} is exact, and {0, 10} is wider than the mesh and
    // still kept. {0, 0} holds nothing, {1, 2} misses vertex 0 and {0, 2} misses vertex 2. In the
    // last case first plus count wraps to 1 in 32 bits, and the range must be reported all the
    // same.
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = StoredMeshWithSubMesh(0, 3);
        // The range follows the first byte, the count, the topology and the base vertex.
        std::memcpy(bytes.data() + 28, &c.firstVertex, 4);
        // The sub-mesh starts at byte 12 and four words come before its range, so the first vertex
        // is at 28 and the count at 32.
        std::memcpy(bytes.data() + 32, &c.vertexCount, 4);
        MeshPointer mesh = MakeMesh();
        test::LogCapture capture;
        test::ReadObjectBytes(bytes, *mesh);
        const std::vector<std::string> messages = capture.Messages();
        if (!c.reported)
        {
            EXPECT_TRUE(messages.empty()) << c.firstVertex << " " << c.vertexCount << ": " << messages.front();
            // A range that is not reported stays as stored, even when it is wider than the indices
            // need.
            EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, c.firstVertex);
            EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, c.vertexCount);
            continue;
        }
        ASSERT_EQ(messages.size(), 1u) << c.firstVertex << " " << c.vertexCount;
        const std::string said = "Mesh 'm' sub-mesh 0 stores " + std::to_string(c.vertexCount) + " vertices from vertex " +
                                 std::to_string(c.firstVertex) + ", which do not hold its indices 0 to 2: the range is taken from the indices";
        EXPECT_NE(messages[0].find(said), std::string::npos) << messages[0];
        // The smallest index is 0 and the largest 2, so the range becomes 3 vertices from vertex
        // 0, whatever was stored.
        EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 0u);
        EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 3u);
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 3u);
    }
}

// A stored sub-mesh's topology must agree with its index count: a count that makes no whole
// number of the topology's primitives, or a topology that is not one of ours, is said once for
// the mesh, and the sub-mesh keeps what it stored (the device draws its whole primitives). The
// bytes are the stored mesh with its sub-mesh's topology and count written over by hand.
TEST_F(MeshTest, ATopologyItsIndexCountDoesNotFitIsReportedOnceAndKeptAsStored)
{
    struct Case
    {
        int32_t topology;
        uint32_t indexCount;
        const char* error;
    };
    // A null error means that no message may appear. Triangles, quads and lines need multiples of
    // 3, 4 and 2; strips have no such multiple, and each point is one index. The values 6 and -1
    // lie outside the known topologies and are named as numbers in the message.
    const Case cases[] = {
        {kMeshTopologyTriangles, 3, nullptr},
        {kMeshTopologyTriangles, 2, "Mesh 'm' sub-mesh 0 holds 2 indices, which make no whole number of triangles (3 indices each)"},
        {kMeshTopologyQuads, 3, "Mesh 'm' sub-mesh 0 holds 3 indices, which make no whole number of quads (4 indices each)"},
        {kMeshTopologyLines, 3, "Mesh 'm' sub-mesh 0 holds 3 indices, which make no whole number of lines (2 indices each)"},
        {kMeshTopologyLines, 2, nullptr},
        {kMeshTopologyTriangleStrip, 3, nullptr},
        {kMeshTopologyLineStrip, 3, nullptr},
        {kMeshTopologyPoints, 1, nullptr},
        {6, 3, "Mesh 'm' sub-mesh 0 has the topology 6, which is not known"},
        {-1, 3, "Mesh 'm' sub-mesh 0 has the topology -1, which is not known"},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = StoredMeshWithSubMesh(0, c.indexCount);
        // The sub-mesh's topology follows its first byte and index count.
        std::memcpy(bytes.data() + 20, &c.topology, 4);
        MeshPointer mesh = MakeMesh();
        test::LogCapture capture;
        test::ReadObjectBytes(bytes, *mesh);
        const std::vector<std::string> messages = capture.Messages();
        if (c.error == nullptr)
            EXPECT_TRUE(messages.empty()) << c.topology << " " << c.indexCount << ": " << (messages.empty() ? "" : messages[0]);
        else
        {
            ASSERT_EQ(messages.size(), 1u) << c.error;
            EXPECT_NE(messages[0].find(c.error), std::string::npos) << messages[0];
        }
        ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
        // Compared as an integer, because the stored value may be none of the enumerators.
        EXPECT_EQ(static_cast<int32_t>(mesh->GetSubMesh(0).topology), c.topology);
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, c.indexCount);
        // The three indices stay in the buffer even where the count says 2 or 1; unlike a range
        // that leaves the buffer, a misfit of topology drops nothing.
        EXPECT_EQ(mesh->GetSharedData().indexBuffer.size(), 6u);
    }

    // Two sub-meshes that both disagree: one error for the mesh, naming the first.
    MeshPointer written = MakeFullMesh();
    written->SetSubMeshCount(3, false);
    const uint32_t pair[2] = {0, 1};
    // Sub-mesh 2 gets two indices, a valid line. Two do not make a whole quad either, which the
    // overwritten topology below depends on.
    EXPECT_TRUE(written->SetIndices(pair, 2, 2, kMeshTopologyLines, true, 0));
    const dynamic_array<uint8_t> stored = test::WriteObjectBytes(*written);
    MeshPointer lines = MakeMesh();
    const int32_t quads = kMeshTopologyQuads;
    // Sub-meshes 0 (three triangle indices) and 2 (two line indices) read as quads.
    dynamic_array<uint8_t> damaged = stored;
    // The name "Full" takes 8 bytes, the sub-mesh count 4; a sub-mesh 48.
    const size_t subMeshes = 12;
    // The topology is the third word of a sub-mesh, 8 bytes in. That gives byte 12 + 0 + 8 = 20
    // for sub-mesh 0 and 12 + 96 + 8 = 116 for sub-mesh 2; sub-mesh 1 stays valid between them.
    std::memcpy(damaged.data() + subMeshes + 0 * 48 + 8, &quads, 4);
    std::memcpy(damaged.data() + subMeshes + 2 * 48 + 8, &quads, 4);
    test::LogCapture capture;
    test::ReadObjectBytes(damaged, *lines);
    const std::vector<std::string> messages = capture.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Mesh 'Full' sub-mesh 0 holds 3 indices, which make no whole number of quads"), std::string::npos)
        << messages[0];
}

TEST_F(MeshTest, UnknownStoredIndexFormatIsReadAsSixteenBit)
{
    // Only the format word is overwritten, with 7. The index bytes are still three 16-bit values,
    // so the fallback to 16-bit finds all three again.
    const dynamic_array<uint8_t> bytes = StoredMeshWithSubMesh(0, 3, 7);
    MeshPointer mesh = MakeMesh();
    test::LogCapture capture;
    test::ReadObjectBytes(bytes, *mesh);
    EXPECT_TRUE(capture.Contains("Mesh index format 7 is not known"));
    EXPECT_EQ(mesh->GetIndexFormat(), kMeshIndexFormat16);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 3u);
}

TEST_F(MeshTest, ReadMarksEverythingDirtyAndForgetsSkinCaches)
{
    MeshPointer written = MakeFullMesh();
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*written);
    MeshPointer read = MakeMesh();
    test::ReadObjectBytes(bytes, *read);
    // Masked to the two geometry flags, so the check does not depend on other bits in the dirty
    // flags.
    EXPECT_EQ(read->GetDirtyFlags() & (kMeshDirtyVertices | kMeshDirtyIndices), kMeshDirtyVertices | kMeshDirtyIndices);
    EXPECT_TRUE(read->GetSharedData().skin2.empty());
    // The two-weight form was empty after the read and is made by this call from the skin just
    // read. The first two weights, 0.75 and 0.25, already add up to 1, so the first stays 0.75.
    const BoneWeights2* two = static_cast<const BoneWeights2*>(read->GetSkinWeights(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
}
// The colour of the per-channel layouts: "rgba", four bytes in memory order.
struct StoredLegacyColor
{
    // Held as one integer, so which byte is red depends on the byte order in memory: on a
    // little-endian machine it is the lowest.
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Puts a version number on the colour type itself, apart from the version of the mesh
        // around it.
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba");
    }
};

// A version-5 mesh: 10 vertices, 8 normals, texture coordinates 0 and colours, no "m_UV1".
struct PerChannelMeshLayout
{
    String name = "Old";
    uint8_t compression = 0;
    // Left empty by the test: the old mesh has vertices but no index bytes.
    dynamic_array<uint8_t> indices;
    dynamic_array<Vector3f> positions;
    dynamic_array<Vector2f> uvs;
    dynamic_array<Vector3f> normals;
    dynamic_array<StoredLegacyColor> colors;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version in the stored tree is what tells the reader that this is the older layout
        // with one array per channel.
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(compression, "m_MeshCompression");
        // Brings the stream back to a word after the single byte of compression, before the length
        // of the index bytes.
        transfer.Align();
        transfer.Transfer(indices, "m_IndexBuffer");
        transfer.Transfer(positions, "m_Vertices");
        transfer.Transfer(uvs, "m_UV");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(colors, "m_Colors");
    }
};

TEST_F(MeshTest, PerChannelLayoutFillsTheDefaultFormatsAndOnlyTheStoredElements)
{
    PerChannelMeshLayout old;
    for (int i = 0; i < 10; ++i)
    {
        old.positions.push_back(Vector3f(float(i), 1, 2));
        old.uvs.push_back(Vector2f(0.5f, float(i)));
        // On a little-endian machine the bytes are i, 2, 3, 4: red carries the vertex number and
        // alpha is 4, as checked at the end. Bytes in the wrong order would put 4 into red.
        old.colors.push_back(StoredLegacyColor{uint32_t(0x04030200u + uint32_t(i))});
    }
    // Two normals fewer than there are positions, so vertices 8 and 9 have no stored value.
    for (int i = 0; i < 8; ++i)
        old.normals.push_back(Vector3f(0, 0, float(i)));
    // Holds both the bytes and the type tree of the old layout under the type name "Mesh", so the
    // reader can take it for a stored mesh.
    test::StoredLayoutImage<PerChannelMeshLayout> image(old, "Mesh");
    // Read into a mesh of the same count and channels in other formats: the read re-lays it.
    MeshPointer mesh = MakeMesh();
    const std::vector<Vector3f> grid = test::GridPositions(10);
    mesh->SetVertices(grid.data(), 10);
    // Colours as floats give the target mesh a colour channel in a format other than the stored
    // one. If the read kept that format, the format check below would fail.
    std::vector<ColorRGBA> floatColors(10, ColorRGBA(1, 1, 1, 1));
    mesh->SetColors(floatColors.data(), 10);
    test::ReadObjectWithStoredTree(image.tree, image.bytes, *mesh);
    EXPECT_STREQ(mesh->GetName(), "Old");
    ASSERT_EQ(mesh->GetVertexCount(), 10u);
    EXPECT_EQ(mesh->GetAvailableChannels(),
              uint32_t(kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0));
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kVertexFormatColor);
    Vector3f positions[10];
    Vector3f normals[10];
    ColorRGBA32 colors[10];
    // Two floats for each of the ten vertices, since the coordinates are asked for with dimension
    // 2.
    float uvs[20];
    mesh->GetVertices(positions);
    mesh->GetNormals(normals);
    mesh->GetColors32(colors);
    mesh->GetUVs(0, uvs, 2);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(positions[i], Vector3f(float(i), 1, 2));
        // Vertices 0 to 7 get their stored normal. For 8 and 9 the value has to be 0, not
        // something left over from the mesh read into.
        EXPECT_EQ(normals[i].z, i < 8 ? float(i) : 0.0f) << i;
        EXPECT_EQ(colors[i].r, uint8_t(i));
        EXPECT_EQ(colors[i].a, 4);
        // Element 2 * i + 1 is the second coordinate, which carries the vertex number; the first
        // is 0.5 throughout.
        EXPECT_EQ(uvs[2 * i + 1], float(i));
    }
}

// A compressed layout stored without the record: nothing is decoded, the mesh keeps its geometry.
struct CompressedLayoutWithoutRecord
{
    uint8_t compression = 2;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The current version with a compressed level, so the reader takes the compressed path and
        // then finds no record in the tree.
        transfer.SetVersion(8);
        transfer.Transfer(compression, "m_MeshCompression");
        transfer.Align();
    }
};

TEST_F(MeshTest, CompressedLayoutWithoutItsRecordKeepsTheGeometryItHad)
{
    CompressedLayoutWithoutRecord stored;
    test::StoredLayoutImage<CompressedLayoutWithoutRecord> image(stored, "Mesh");
    MeshPointer mesh = MakeFullMesh();
    // A copy and not a reference, as the read could replace the buffer it is compared with.
    const std::vector<uint8_t> indices = Vector(mesh->GetSharedData().indexBuffer);
    test::LogCapture capture;
    test::ReadObjectWithStoredTree(image.tree, image.bytes, *mesh);
    EXPECT_TRUE(capture.Messages().empty());
    // The level is a stored field and is taken over, although no geometry came with it.
    EXPECT_EQ(mesh->GetMeshCompression(), 2);
    EXPECT_EQ(mesh->GetVertexCount(), 6u);
    EXPECT_EQ(Vector(mesh->GetSharedData().indexBuffer), indices);
    EXPECT_EQ(mesh->GetBoneWeights().size(), 6u);
}

TEST_F(MeshTest, SkinOfAnotherCountAndBlendShapesPastTheirArraysAreDroppedAtLoad)
{
    using Damage = void (*)(Mesh&);
    struct Case
    {
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        Damage damage;
        const char* error;
    };
    const Case cases[] = {
        {[](Mesh& mesh) { const_cast<MeshSharedData&>(mesh.GetSharedData()).skin.resize(4); }, "skin entries"},
        {[](Mesh& mesh) { const_cast<BlendShapeData&>(mesh.GetBlendShapeData()).vertices[0].index = 6; }, "blend shapes"},
        {[](Mesh& mesh) { const_cast<BlendShapeData&>(mesh.GetBlendShapeData()).shapes[0].vertexCount = 2; }, "blend shapes"},
        {[](Mesh& mesh) { const_cast<BlendShapeData&>(mesh.GetBlendShapeData()).channels[0].frameCount = 2; }, "blend shapes"},
        {[](Mesh& mesh) { const_cast<BlendShapeData&>(mesh.GetBlendShapeData()).channels[0].frameIndex = -1; }, "blend shapes"},
    };
    // The mesh has 6 vertices, one delta and one frame. The damage is, in turn: 4 skin entries for
    // 6 vertices, a delta for vertex 6 when 5 is the last, a frame of 2 deltas, a channel of 2
    // frames, and a channel that starts at frame -1.
    for (const Case& c : cases)
    {
        // A fresh mesh for each case, because the damage is written straight into its data and
        // would otherwise add up.
        MeshPointer written = MakeFullMesh();
        c.damage(*written);
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*written);
        MeshPointer read = MakeMesh();
        test::LogCapture capture;
        test::ReadObjectBytes(bytes, *read);
        EXPECT_TRUE(capture.Contains(c.error)) << c.error;
        if (std::string(c.error) == "skin entries")
        {
            EXPECT_TRUE(read->GetBoneWeights().empty());
            // Only the part that disagrees is dropped. A bad skin leaves the blend shapes in
            // place, and the branch below checks the reverse, with all six skin entries kept.
            EXPECT_EQ(read->GetBlendShapeData().vertices.size(), 1u);
        }
        else
        {
            EXPECT_TRUE(read->GetBlendShapeData().vertices.empty());
            EXPECT_TRUE(read->GetBlendShapeData().channels.empty());
            EXPECT_EQ(read->GetBoneWeights().size(), 6u);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
