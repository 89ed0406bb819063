/*
 * Checks the type tree that a build transfer produces when it runs a value's Transfer method to
 * describe fields instead of storing them. Small fixture types and engine value types go through
 * Build, which opens and closes the root, and ExpectTree compares the resulting flat node array
 * with rows of level, type, name, size, flags and array mark. Other tests look at byte offsets,
 * running indices, the tree made for a whole Object, and begin and end calls that do not pair. In
 * the expected rows a byte size of -1 marks a node whose size varies with its content.
 */
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypelessData.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LayoutImages.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One row per node. Rows stand in depth-first order, so a node's parent is the nearest earlier row
// whose level is one lower.
struct ExpectedNode
{
    int level;
    const char* type;
    const char* name;
    int32_t byteSize;
    uint32_t metaFlags;
    int isArray;
};

// Compares the whole flat node array, in depth-first order, with the expected rows; the
// indices must run 0, 1, 2, ... as the build hands them out.
void ExpectTree(const TypeTree& tree, const std::vector<ExpectedNode>& expected)
{
    // A count mismatch has to stop here, because the loop indexes the tree by the size of the
    // expected list. The assertion leaves only this helper; the calling test carries on.
    ASSERT_EQ(tree.NodeCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const TypeTreeCursor node(&tree, static_cast<int32_t>(i));
        SCOPED_TRACE("node " + std::to_string(i) + " " + expected[i].name);
        EXPECT_EQ(node.Node().level, expected[i].level);
        EXPECT_STREQ(node.TypeName(), expected[i].type);
        EXPECT_STREQ(node.FieldName(), expected[i].name);
        EXPECT_EQ(node.Node().byteSize, expected[i].byteSize);
        EXPECT_EQ(node.Node().metaFlags, expected[i].metaFlags);
        EXPECT_EQ(node.Node().isArray, expected[i].isArray);
        // This demands index equal to position, so the helper does not suit a tree built with the
        // option that leaves some nodes without an index.
        EXPECT_EQ(node.Node().index, static_cast<int32_t>(i));
    }
}

// -1 where the build recorded no offset.
int32_t OffsetOf(const TypeTree& tree, int32_t position)
{
    // The cast also turns a negative position into a huge one, so it yields -1 instead of reading
    // before the array.
    return static_cast<size_t>(position) < tree.ByteOffsetCount() ? tree.ByteOffsetAt(position) : -1;
}

template<class T>
void Build(TypeTree& tree, T& value, uint32_t flags = 0)
{
    // The address and size of the value give the transfer the range against which field addresses
    // become offsets. After a complete build no node is current any more, which is what the check
    // on GetCurrent relies on.
    TypeTreeBuildTransfer transfer(tree, static_cast<TransferOptionFlags>(flags), &value, sizeof(T));
    transfer.Transfer(value, "Base");
    EXPECT_FALSE(transfer.GetCurrent().IsValid()) << "begin and end calls must pair";
}

struct FixtureGameObject
{
    static const TypeRecord* GetStaticTypeRecord()
    {
        // The record is built once and kept for the whole program, so the returned pointer stays
        // valid. Its className is what appears between the brackets in PPtr<GameObject>.
        static const TypeRecord record = [] {
            TypeRecord made;
            made.className = "GameObject";
            return made;
        }();
        return &record;
    }
};

// The layout of an enabled behaviour: the component's owner, then the enabled byte.
struct BehaviourLike
{
    static const char* GetTypeString() { return "Behaviour"; }
    PPtr<FixtureGameObject> m_GameObject;
    uint8_t m_Enabled = 1;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject", kMetaFlagCollectedReference | kMetaFlagHiddenPart);
        transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagEnabledToggle | kMetaFlagHiddenPart);
        // Align adds no node of its own: it marks the node transferred just before it, so it must
        // stay directly after m_Enabled.
        transfer.Align();
    }
};

struct NamedLike
{
    static const char* GetTypeString() { return "NamedObject"; }
    String m_Name;
    int32_t m_Count = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name", kMetaFlagHiddenPart);
        transfer.Transfer(m_Count, "m_Count");
    }
};

TEST(TypeTreeBuildTransfer, Vector3fIsThreeFloatsWithOffsetsInsideTheObject)
{
    TypeTree tree;
    Vector3f value(1.0f, 2.0f, 3.0f);
    Build(tree, value);
    ExpectTree(tree, {
                         {0, "Vector3f", "Base", 12, 0, 0},
                         {1, "float", "x", 4, 0, 0},
                         {1, "float", "y", 4, 0, 0},
                         {1, "float", "z", 4, 0, 0},
                     });
    // The root and x both start at offset 0, so the expected offsets of the four nodes are 0, 0, 4
    // and 8.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(OffsetOf(tree, i), i == 0 ? 0 : (i - 1) * 4) << i;
}

TEST(TypeTreeBuildTransfer, AABBNestsTwoVectors)
{
    TypeTree tree;
    AABB box;
    Build(tree, box);
    // The 0x200000 flag on each vector is repeated on its floats, while the root stays at 0: flags
    // of this kind pass down, not up.
    ExpectTree(tree, {
                         {0, "AABB", "Base", 24, 0, 0},
                         {1, "Vector3f", "m_Center", 12, 0x200000, 0},
                         {2, "float", "x", 4, 0x200000, 0},
                         {2, "float", "y", 4, 0x200000, 0},
                         {2, "float", "z", 4, 0x200000, 0},
                         {1, "Vector3f", "m_Extent", 12, 0x200000, 0},
                         {2, "float", "x", 4, 0x200000, 0},
                         {2, "float", "y", 4, 0x200000, 0},
                         {2, "float", "z", 4, 0x200000, 0},
                     });
    EXPECT_EQ(OffsetOf(tree, 5), 12);
    // Node 8 is the z of m_Extent: 12 bytes for m_Center plus 8 for x and y gives 20. Offsets
    // count from the start of the whole object, not from the enclosing vector.
    EXPECT_EQ(OffsetOf(tree, 8), 20);
}

TEST(TypeTreeBuildTransfer, BehaviourReferenceInheritsFlagsAndAlignmentMarksTheByte)
{
    TypeTree tree;
    BehaviourLike behaviour;
    Build(tree, behaviour);
    // The reference takes 4 + 8 = 12 bytes and the enabled byte makes 13; the alignment request
    // adds no padding to the root's size. It shows as 0x4000 on m_Enabled, turning 0x101 into
    // 0x4101, and as 0x8000 on the root, which tells that something below it aligns.
    ExpectTree(tree, {
                         {0, "Behaviour", "Base", 13, 0x8000, 0},
                         {1, "PPtr<GameObject>", "m_GameObject", 12, 0x41, 0},
                         {2, "int", "m_FileID", 4, 0x41, 0},
                         {2, "SInt64", "m_PathID", 8, 0x41, 0},
                         {1, "UInt8", "m_Enabled", 1, 0x4101, 0},
                     });
}

TEST(TypeTreeBuildTransfer, StringIsAVariableArrayOfCharsThatAligns)
{
    TypeTree tree;
    NamedLike named;
    named.m_Name = "some name";
    Build(tree, named);
    // One part of varying size makes each node above it -1, so the root is -1 although m_Count has
    // a fixed 4 bytes. The 0x4000 alignment mark sits on the Array node, and its ancestors carry
    // 0x8000. The 0x1 given to m_Name reaches all nodes below it but not its sibling m_Count.
    ExpectTree(tree, {
                         {0, "NamedObject", "Base", -1, 0x8000, 0},
                         {1, "string", "m_Name", -1, 0x8001, 0},
                         {2, "Array", "Array", -1, 0x4001, 1},
                         {3, "int", "size", 4, 0x1, 0},
                         {3, "char", "data", 1, 0x1, 0},
                         {1, "int", "m_Count", 4, 0, 0},
                     });
}

struct ChildList
{
    static const char* GetTypeString() { return "ChildList"; }
    dynamic_array<PPtr<FixtureGameObject>> m_Children;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Children, "m_Children");
    }
};

TEST(TypeTreeBuildTransfer, ArrayOfReferencesDescribesOneReferenceElement)
{
    TypeTree tree;
    ChildList list;
    list.m_Children.push_back(PPtr<FixtureGameObject>::FromInstanceID(4));
    Build(tree, list);
    // The data node describes the element type and stands once, however many elements there are.
    // Its 12 bytes are those of a single reference, while the vector and Array nodes are -1. Here
    // m_FileID and m_PathID carry 0x1 although the data node above them has 0, so that flag comes
    // from the reference's own fields.
    ExpectTree(tree, {
                         {0, "ChildList", "Base", -1, 0x8000, 0},
                         {1, "vector", "m_Children", -1, 0x8000, 0},
                         {2, "Array", "Array", -1, 0x4000, 1},
                         {3, "int", "size", 4, 0, 0},
                         {3, "PPtr<GameObject>", "data", 12, 0, 0},
                         {4, "int", "m_FileID", 4, 0x1, 0},
                         {4, "SInt64", "m_PathID", 8, 0x1, 0},
                     });
}

TEST(TypeTreeBuildTransfer, AnimationCurveDescribesOneKeyWhateverTheCount)
{
    // Zero keys is the interesting case: the element must be described even though the curve has
    // no key to take it from. Three keys must give the same twelve nodes, with one 16-byte
    // Keyframe made of four floats.
    for (int keys : {0, 3})
    {
        SCOPED_TRACE(keys);
        AnimationCurve curve;
        for (int i = 0; i < keys; ++i)
            curve.AddKey(Keyframe(static_cast<float>(i), 1.0f));
        TypeTree tree;
        Build(tree, curve);
        ExpectTree(tree, {
                             {0, "AnimationCurve", "Base", -1, 0x8000, 0},
                             {1, "vector", "m_Curve", -1, 0x8000, 0},
                             {2, "Array", "Array", -1, 0x4000, 1},
                             {3, "int", "size", 4, 0, 0},
                             {3, "Keyframe", "data", 16, 0, 0},
                             {4, "float", "time", 4, 0, 0},
                             {4, "float", "value", 4, 0, 0},
                             {4, "float", "inSlope", 4, 0, 0},
                             {4, "float", "outSlope", 4, 0, 0},
                             {1, "int", "m_PreInfinity", 4, 0, 0},
                             {1, "int", "m_PostInfinity", 4, 0, 0},
                             {1, "int", "m_RotationOrder", 4, 0, 0},
                         });
    }
}

TEST(TypeTreeBuildTransfer, GradientStoresItsVersionOnTheRoot)
{
    TypeTree tree;
    Gradient gradient;
    Build(tree, gradient);
    EXPECT_EQ(tree.Root().Node().version, Gradient::kTypeVersion);
    EXPECT_STREQ(tree.Root().TypeName(), "Gradient");
    // The trailing one-byte counts are followed by the alignment request.
    const TypeTreeCursor last = tree.Root().FirstChild().LastSibling();
    EXPECT_STREQ(last.FieldName(), "m_NumAlphaKeys");
    // Masking tests just the alignment bit, so other flags on this node do not matter. The root
    // must in turn carry the 0x8000 bit, as an ancestor of an aligned node.
    EXPECT_EQ(last.Node().metaFlags & 0x4000u, 0x4000u);
    EXPECT_EQ(tree.Root().Node().metaFlags & 0x8000u, 0x8000u);
}

// A fixed-size layout's root size is the number of bytes the binary write stores for it.
template<class T>
void ExpectRootSizeIsWrittenSize(T value, const char* typeName)
{
    SCOPED_TRACE(typeName);
    TypeTree tree;
    Build(tree, value);
    EXPECT_STREQ(tree.Root().TypeName(), typeName);
    // A root of varying size would hold -1, which becomes a huge number in this cast and cannot
    // match the written length. For a Vector3f both sides are 12.
    EXPECT_EQ(static_cast<size_t>(tree.Root().Node().byteSize), test::WriteToBytes(value).size());
}

TEST(TypeTreeBuildTransfer, FixedSizeValueTypesDescribeTheBytesTheyWrite)
{
    ExpectRootSizeIsWrittenSize(Vector3f(1.0f, 2.0f, 3.0f), "Vector3f");
    ExpectRootSizeIsWrittenSize(AABB(), "AABB");
    ExpectRootSizeIsWrittenSize(Quaternionf(), "Quaternionf");
    ExpectRootSizeIsWrittenSize(ColorRGBA(), "ColorRGBA");
    ExpectRootSizeIsWrittenSize(ColorRGBA32(), "ColorRGBA32");
    ExpectRootSizeIsWrittenSize(Matrix4x4f(), "Matrix4x4f");
    ExpectRootSizeIsWrittenSize(Rectf(), "Rectf");
}

struct IndexFixture
{
    static const char* GetTypeString() { return "IndexFixture"; }
    int32_t a = 0;
    int32_t skipped = 0;
    int32_t b = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        // The flag alone changes nothing; it takes effect only together with the build option that
        // the test below passes as 0x20.
        transfer.Transfer(skipped, "skipped", kMetaFlagNoRunningIndex);
        transfer.Transfer(b, "b");
    }
};

TEST(TypeTreeBuildTransfer, OptionTakesNoRunningIndexForFlaggedNodes)
{
    struct Case
    {
        uint32_t options;
        std::vector<int32_t> indices;
    };
    // The skipped node stays in the tree in both cases, so there are four nodes each time. With
    // the option it gets -1 and uses up no number, so b moves from index 3 to 2.
    const Case cases[] = {
        {0, {0, 1, 2, 3}},
        {0x20, {0, 1, -1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options);
        TypeTree tree;
        IndexFixture value;
        Build(tree, value, c.options);
        ASSERT_EQ(tree.NodeCount(), c.indices.size());
        for (size_t i = 0; i < c.indices.size(); ++i)
            EXPECT_EQ(tree.Nodes()[i].index, c.indices[i]) << i;
    }
}

TEST(TypeTreeBuildTransfer, OffsetsInsideTheSecondObjectCarryBit31AndOthersNone)
{
    struct Native
    {
        int32_t first = 0;
        int32_t second = 0;
    } native;
    struct Script
    {
        int32_t a = 0;
        int32_t b = 0;
        int32_t c = 0;
    } script;
    int32_t elsewhere = 0;

    TypeTree tree;
    // Two address ranges are given: 8 bytes of native and 12 bytes of script. A field's address is
    // matched against both, so the same build can describe fields living in separate objects.
    TypeTreeBuildTransfer transfer(tree, kTransferOptionNone, &native, sizeof(native), &script, sizeof(script));
    transfer.BeginTransfer("Base", "MonoBehaviour", &native, kMetaFlagNone);
    transfer.Transfer(native.second, "m_Second");
    transfer.Transfer(script.c, "c");
    transfer.Transfer(elsewhere, "elsewhere");
    transfer.EndTransfer();

    EXPECT_EQ(OffsetOf(tree, 0), 0);
    EXPECT_EQ(OffsetOf(tree, 1), 4);
    // c lies 8 bytes into the script object, and bit 31 marks the second range: 0x80000000 + 8 =
    // 0x80000008. The cast to unsigned is needed because the stored int32_t is negative with that
    // bit set.
    EXPECT_EQ(static_cast<uint32_t>(OffsetOf(tree, 2)), 0x80000008u);
    // The size adds up the three 4-byte ints described, wherever they live in memory; the field
    // outside both ranges counts as well.
    EXPECT_EQ(tree.Root().Node().byteSize, 12);
    // The stack variable lies in neither range.
    const TypeTreeCursor outside(&tree, 3);
    EXPECT_STREQ(outside.FieldName(), "elsewhere");
    EXPECT_EQ(OffsetOf(tree, 3), -1);
}

struct BulkFixture
{
    static const char* GetTypeString() { return "Bulk"; }
    TypelessData m_Image;
    StreamingInfo m_StreamData;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Image, "m_Image");
        transfer.TransferStreamingInfo(0, "m_StreamData", m_StreamData, nullptr, 0);
    }
};

TEST(TypeTreeBuildTransfer, TypelessDataAndStreamingInfoShapes)
{
    TypeTree tree;
    BulkFixture bulk;
    Build(tree, bulk);
    // m_Image is itself the array node, with size and data directly below it, whereas path has a
    // separate Array node under the string. The streaming info is described as an ordinary nested
    // struct, and its string makes it -1 and gives it 0x8000.
    ExpectTree(tree, {
                         {0, "Bulk", "Base", -1, 0x8000, 0},
                         {1, "TypelessData", "m_Image", -1, 0x4000, 1},
                         {2, "int", "size", 4, 0, 0},
                         {2, "UInt8", "data", 1, 0, 0},
                         {1, "StreamingInfo", "m_StreamData", -1, 0x8000, 0},
                         {2, "unsigned int", "offset", 4, 0, 0},
                         {2, "unsigned int", "size", 4, 0, 0},
                         {2, "string", "path", -1, 0x8000, 0},
                         {3, "Array", "Array", -1, 0x4001, 1},
                         {4, "int", "size", 4, 0x1, 0},
                         {4, "char", "data", 1, 0x1, 0},
                     });
}
class TestShape : public Object
{
public:
    TestShape() : Object(kMemBaseObject) {}

    static const TypeRecord* Record()
    {
        static const TypeRecord record = [] {
            TypeRecord made;
            made.className = "TestShape";
            made.size = static_cast<int32_t>(sizeof(TestShape));
            return made;
        }();
        // This class has no GetTypeString, so the record's className is the one place in it that
        // supplies the name expected on the root.
        return &record;
    }
    const TypeRecord* GetTypeRecord() const override { return Record(); }
    MORIX_DEFINE_OBJECT_TRANSFER_IN_CLASS(*this);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Center, "m_Center");
    }

    int32_t m_Count = 0;
    Vector3f m_Center;
};

TEST(TypeTreeBuildTransfer, GenerateTypeTreeNamesTheRootAfterTheClassWithFieldOffsets)
{
    TestShape shape;
    TypeTree tree;
    GenerateTypeTree(shape, tree, kTransferOptionNone);
    ASSERT_EQ(tree.NodeCount(), 6u);
    EXPECT_STREQ(tree.Root().TypeName(), "TestShape");
    EXPECT_STREQ(tree.Root().FieldName(), "Base");
    // Only the transferred fields count: 4 bytes for m_Count and 12 for m_Center. The memory taken
    // by the Object base is not part of this size.
    EXPECT_EQ(tree.Root().Node().byteSize, 16);
    // Offsets are measured from the start of the complete object, so they include the Object base.
    // They are computed from addresses because the size of that base is not fixed by this test.
    const auto offsetInShape = [&](const void* field) {
        return static_cast<int32_t>(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&shape));
    };
    EXPECT_EQ(OffsetOf(tree, 0), 0);
    EXPECT_EQ(OffsetOf(tree, 1), offsetInShape(&shape.m_Count));
    EXPECT_EQ(OffsetOf(tree, 2), offsetInShape(&shape.m_Center));
    // Node 5 is m_Center.z, after the root, m_Count, m_Center, x and y.
    EXPECT_EQ(OffsetOf(tree, 5), offsetInShape(&shape.m_Center.z));

    // Describing into a filled tree starts it over: the same tree again.
    test::LogCapture log;
    GenerateTypeTree(shape, tree, kTransferOptionNone);
    EXPECT_TRUE(log.Messages().empty());
    TypeTree fresh;
    GenerateTypeTree(shape, fresh, kTransferOptionNone);
    // Had the second run appended to the old nodes, the count would exceed 6. The comparison with
    // a fresh tree then covers the nodes, and the last check covers an offset.
    EXPECT_EQ(tree.NodeCount(), 6u);
    EXPECT_TRUE(TypeTreeEqualWithIndex(tree.Root(), fresh.Root()));
    EXPECT_EQ(OffsetOf(tree, 5), offsetInShape(&shape.m_Center.z));
}

TEST(TypeTreeBuildTransfer, EndWithoutBeginIsReportedAndIgnored)
{
    test::ExpectedLogRecords expected({"Type tree build: a field was ended without being begun"});
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree);
    test::LogCapture log;
    transfer.EndTransfer();
    EXPECT_TRUE(log.Contains("ended without being begun"));
    // The one node is there although no field was ever begun, so the unmatched end neither removed
    // it nor added another.
    EXPECT_EQ(tree.NodeCount(), 1u);
}

TEST(TypeTreeBuildTransfer, FieldsAfterTheClosedRootAreRefusedAndTheTreeKept)
{
    // One stray field gives two records: its begin is refused, so nothing is open when the
    // matching end arrives.
    test::ExpectedLogRecords expected(
        {"Type tree build: field 'm_Stray' begun after the root was closed", "Type tree build: a field was ended without being begun"});
    TypeTree tree;
    Vector3f value;
    TypeTreeBuildTransfer transfer(tree);
    transfer.Transfer(value, "Base");
    // The capture starts after the valid root is finished, so it sees only what the stray field
    // logs.
    test::LogCapture log;
    int32_t stray = 0;
    transfer.Transfer(stray, "m_Stray");
    EXPECT_TRUE(log.Contains("begun after the root was closed"));
    // The four nodes are the root with x, y and z. The refused int is neither added as a node nor
    // counted in the root's 12 bytes.
    ASSERT_EQ(tree.NodeCount(), 4u);
    EXPECT_STREQ(tree.Root().TypeName(), "Vector3f");
    EXPECT_EQ(tree.Root().Node().byteSize, 12);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
