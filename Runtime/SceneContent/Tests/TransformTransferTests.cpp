/*
 * Checks how a Transform passes through several kinds of transfer: binary, JSON, type tree, the
 * tolerant read guided by a stored tree, and reference remapping. The fixture produces objects and
 * links them by hand from one side, so a test can give a transform children, null entries and a
 * parent that know nothing of it. Expected streams are spelled out with a small byte builder, then
 * compared with what a write gave or fed to a read. The tolerant tests store separate layout
 * structs whose fields differ from those of the Transform. Teardown undoes the links before it
 * deletes the objects.
 */
#include "Runtime/SceneContent/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Little-endian images of what the binary transfers store.
class ByteImage
{
public:
    ByteImage& Int32(int32_t value) { return Raw(value); }
    ByteImage& Int64(int64_t value) { return Raw(value); }
    ByteImage& Float(float value) { return Raw(value); }
    // A reference without file-local conversion: the instance ID, then path ID 0.
    ByteImage& Reference(const Object* object) { return Int32(object != nullptr ? object->GetInstanceID() : 0).Int64(0); }
    // Four bytes per float in the order of the list, so ten of them make the 40 value bytes of a
    // Transform.
    ByteImage& Floats(std::initializer_list<float> values)
    {
        for (float value : values)
            Float(value);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    dynamic_array<uint8_t> AsArray() const { return dynamic_array<uint8_t>(m_Bytes.data(), m_Bytes.data() + m_Bytes.size()); }

private:
    // Copies the value's memory as it lies in the host, so the image is little-endian only where
    // the host is. No padding is added: an Int32 followed by an Int64 takes 12 bytes.
    template<class T>
    ByteImage& Raw(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        m_Bytes.insert(m_Bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    std::vector<uint8_t> m_Bytes;
};

// Repacks the written bytes as a std::vector, so that EXPECT_EQ can compare them with
// ByteImage::Bytes() directly.
std::vector<uint8_t> WriteObject(Object& object, TransferOptionFlags flags = kTransferOptionNone)
{
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(object, flags);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

using test::ReadObjectBytes;

template<class Layout>
using StoredLayout = test::StoredLayoutImage<Layout>;

// Whether the tolerant read guided by the stored tree stayed inside the bytes.
bool ReadStored(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, Transform& transform,
                TransferOptionFlags flags = kTransferOptionNone)
{
    // The value with all bits set is the one failure answer; a result other than that counts as
    // success here.
    return test::ReadObjectWithStoredTree(tree, bytes, transform, flags) != ~uint64_t(0);
}

// Compared without a tolerance: the transfers have to carry floats unchanged, so a difference in
// the last digit fails.
void ExpectVector(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// Compared component by component, so a quaternion with all signs flipped fails although it
// describes the same rotation.
void ExpectRotation(const Quaternionf& actual, const Quaternionf& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
    EXPECT_EQ(actual.w, expected.w);
}

using test::RecordingRemap;

// A unit quaternion, since 0.36 + 0.64 = 1. Neither 0.6 nor 0.8 is exact in a float, which is why
// the JSON test expects 0.6000000238418579 and 0.800000011920929.
const Quaternionf kRotation(0.0f, 0.6f, 0.0f, 0.8f);
// The six numbers here and in kScale all differ, so a swapped axis or a mixed-up field cannot go
// unnoticed. Each of them is exact in a float.
const Vector3f kPosition(1.5f, -2.0f, 3.25f);
const Vector3f kScale(2.0f, 0.5f, -1.0f);

// Owns what the tests produce: an object made through Make lives until TearDown, and the tests
// keep plain pointers to it. Objects obtained in another way are not cleaned up here.
class TransformTransferTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Links were set by hand; they are dropped before anything is deleted.
        for (Transform* transform : m_Transforms)
        {
            transform->GetChildrenInternal().clear();
            transform->SetParentInternal(nullptr);
        }
        for (size_t i = m_Objects.size(); i-- > 0;)
            Object::Delete(m_Objects[i]);
    }

    // The object is registered on creation, and the read tests count on finding it again by its
    // instance ID. It is noted for deletion, and a Transform is also put in its Reset state and
    // noted for unlinking.
    template<class T>
    T* Make()
    {
        T* object =
            static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        if constexpr (std::is_same_v<T, Transform>)
        {
            object->Reset();
            m_Transforms.push_back(object);
        }
        return object;
    }

    // A transform with the sample values, its children appended and its parent set.
    Transform* MakeLinked(std::vector<Transform*> children, Transform* father)
    {
        // Only this transform's side of each link is set: the children do not get it as their
        // parent, and the father does not list it. Null children are allowed and become empty
        // entries.
        Transform* transform = Make<Transform>();
        transform->SetSerializedLocalTRS(kPosition, kRotation, kScale);
        for (Transform* child : children)
            transform->GetChildrenInternal().push_back(child);
        transform->SetParentInternal(father);
        return transform;
    }

    // In creation order, which TearDown walks backwards. A Transform stands in both lists, other
    // objects only in this one.
    std::vector<Object*> m_Objects;
    std::vector<Transform*> m_Transforms;
};

// The stream takes 12 + 40 + 4 + 12 per child + 12 bytes: 68 without children, 80 with one and 104
// with three. The case with one child has no father, so it also covers a null reference at the
// end.
TEST_F(TransformTransferTest, BinaryWriteStoresValuesChildrenAlignmentAndFather)
{
    for (size_t childCount : {0u, 1u, 3u})
    {
        SCOPED_TRACE(childCount);
        std::vector<Transform*> children;
        for (size_t i = 0; i < childCount; ++i)
            children.push_back(Make<Transform>());
        Transform* father = Make<Transform>();
        Transform* transform = MakeLinked(children, childCount == 1 ? nullptr : father);

        ByteImage expected;
        expected.Reference(nullptr); // m_GameObject of the component part
        expected.Floats(
            {kRotation.x, kRotation.y, kRotation.z, kRotation.w, kPosition.x, kPosition.y, kPosition.z, kScale.x, kScale.y, kScale.z});
        // The count is written for an empty list too: with no children, a 0 stands between the
        // values and m_Father.
        expected.Int32(static_cast<int32_t>(childCount));
        for (Transform* child : children)
            expected.Reference(child);
        // The references keep the stream aligned: the alignment adds nothing before m_Father.
        expected.Reference(transform->GetParent());
        EXPECT_EQ(WriteObject(*transform), expected.Bytes());
    }
}

// The source has a child and a father, yet game object, children and father all drop out of the
// stream. What stays is ten floats of four bytes, without even a child count.
TEST_F(TransformTransferTest, NoComponentLinksOptionCarriesOnlyTheFortyValueBytes)
{
    Transform* child = Make<Transform>();
    Transform* father = Make<Transform>();
    Transform* transform = MakeLinked({child}, father);
    const std::vector<uint8_t> bytes = WriteObject(*transform, kTransferOptionNoComponentLinks);
    ByteImage expected;
    expected.Floats(
        {kRotation.x, kRotation.y, kRotation.z, kRotation.w, kPosition.x, kPosition.y, kPosition.z, kScale.x, kScale.y, kScale.z});
    EXPECT_EQ(bytes, expected.Bytes());

    // Reading such a stream changes the values and leaves the links alone.
    Transform* other = Make<Transform>();
    Transform* otherChild = Make<Transform>();
    other->GetChildrenInternal().push_back(otherChild);
    other->SetParentInternal(father);
    // The result is compared with the stream length: exactly the ten floats are consumed, and
    // nothing is read in place of the links.
    EXPECT_EQ(ReadObjectBytes(expected.AsArray(), *other, kTransferOptionNoComponentLinks), 40u);
    ExpectVector(other->GetSerializedLocalPosition(), kPosition);
    ExpectRotation(other->GetSerializedLocalRotation(), kRotation);
    ExpectVector(other->GetSerializedLocalScale(), kScale);
    ASSERT_EQ(other->GetChildCount(), 1u);
    EXPECT_EQ(other->GetChild(0), otherChild);
    EXPECT_EQ(other->GetParent(), father);

    // The remap pass visits nothing, and the type tree has no links either.
    RecordingRemap remap;
    // The transform still has its links here. Null references are visited too, as ID 0, so an
    // empty visit list shows that the link fields were skipped and were not merely null.
    PPtrRemapTransfer remapTransfer(kTransferOptionNoComponentLinks, remap, true);
    transform->VirtualTransfer(remapTransfer);
    EXPECT_TRUE(remap.visits.empty());
    TypeTree tree;
    GenerateTypeTree(*transform, tree, kTransferOptionNoComponentLinks);
    std::vector<std::string> fields;
    // Only the direct children of the root are gathered, in stored order; the x, y, z and w nodes
    // lie one level deeper.
    for (TypeTreeCursor field = tree.Root().FirstChild(); field.IsValid(); field = field.NextSibling())
        fields.emplace_back(field.FieldName());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_LocalRotation", "m_LocalPosition", "m_LocalScale"}));
}

// The null between two real children has to keep its place: dropping it would move the second
// child from index 2 to 1. The copy starts with another child in its list, so a read that appended
// would end with four entries instead of three.
TEST_F(TransformTransferTest, BinaryRoundTripRestoresValuesAndLinks)
{
    Transform* first = Make<Transform>();
    Transform* second = Make<Transform>();
    Transform* father = Make<Transform>();
    Transform* source = MakeLinked({first, nullptr, second}, father);
    const std::vector<uint8_t> written = WriteObject(*source);

    Transform* copy = Make<Transform>();
    copy->GetChildrenInternal().push_back(father); // replaced by the read
    const dynamic_array<uint8_t> bytes(written.data(), written.data() + written.size());
    // The stream has 12 + 40 + 4 + 3 * 12 + 12 = 104 bytes, and the read must use up all of them.
    EXPECT_EQ(ReadObjectBytes(bytes, *copy), bytes.size());
    ExpectRotation(copy->GetSerializedLocalRotation(), kRotation);
    ExpectVector(copy->GetSerializedLocalPosition(), kPosition);
    ExpectVector(copy->GetSerializedLocalScale(), kScale);
    ASSERT_EQ(copy->GetChildCount(), 3u);
    EXPECT_EQ(copy->GetChild(0), first);
    EXPECT_EQ(copy->GetChild(1), nullptr);
    EXPECT_EQ(copy->GetChild(2), second);
    EXPECT_EQ(copy->GetParent(), father);
    EXPECT_EQ(copy->GetHierarchy(), nullptr) << "a read touches no hierarchy";
}

// The JSON kinds see the links as the type-tree kinds do: "m_Children" an array of references,
// "m_Father" a reference, each {"m_FileID": instance ID, "m_PathID": 0}.
TEST_F(TransformTransferTest, JsonRoundTripRestoresValuesAndLinks)
{
    Transform* first = Make<Transform>();
    Transform* father = Make<Transform>();
    Transform* source = MakeLinked({first, nullptr}, father);
    JsonWriteTransfer writer;
    source->VirtualTransfer(writer);
    String text;
    writer.OutputToString(text, false);
    const std::string id = std::to_string(first->GetInstanceID());
    // The text is compared as a whole, so the field order, the number format and the lack of
    // spaces are all fixed. Floats appear widened to double: 1.5 stays 1.5, while 0.8f becomes
    // 0.800000011920929.
    const std::string expected = R"({"m_GameObject":{"m_FileID":0,"m_PathID":0},)"
                                 R"("m_LocalRotation":{"x":0.0,"y":0.6000000238418579,"z":0.0,"w":0.800000011920929},)"
                                 R"("m_LocalPosition":{"x":1.5,"y":-2.0,"z":3.25},"m_LocalScale":{"x":2.0,"y":0.5,"z":-1.0},)"
                                 R"("m_Children":[{"m_FileID":)" +
                                 id + R"(,"m_PathID":0},{"m_FileID":0,"m_PathID":0}],"m_Father":{"m_FileID":)" +
                                 std::to_string(father->GetInstanceID()) + R"(,"m_PathID":0}})";
    EXPECT_EQ(std::string(text.c_str()), expected);

    Transform* copy = Make<Transform>();
    JsonReadTransfer reader(text.c_str());
    copy->VirtualTransfer(reader);
    ExpectRotation(copy->GetSerializedLocalRotation(), kRotation);
    ExpectVector(copy->GetSerializedLocalScale(), kScale);
    ASSERT_EQ(copy->GetChildCount(), 2u);
    EXPECT_EQ(copy->GetChild(0), first);
    EXPECT_EQ(copy->GetChild(1), nullptr);
    EXPECT_EQ(copy->GetParent(), father);
}

// A reference to an object of the wrong type is treated like one to no object: it reads as null
// and its slot remains. The valid child stands between the two others to show that its index is
// kept.
TEST_F(TransformTransferTest, ReferencesToObjectsThatAreNoTransformsReadAsNull)
{
    GameObject* gameObject = Make<GameObject>();
    Transform* child = Make<Transform>();
    const InstanceID gone = -999998; // no object has this ID
    ByteImage image;
    image.Reference(nullptr);
    image.Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
    image.Int32(3).Reference(gameObject).Reference(child).Int32(gone).Int64(0);
    image.Reference(gameObject); // as m_Father

    Transform* transform = Make<Transform>();
    const dynamic_array<uint8_t> bytes = image.AsArray();
    EXPECT_EQ(ReadObjectBytes(bytes, *transform), bytes.size());
    ASSERT_EQ(transform->GetChildCount(), 3u) << "the list keeps its length";
    EXPECT_EQ(transform->GetChild(0), nullptr);
    EXPECT_EQ(transform->GetChild(1), child);
    EXPECT_EQ(transform->GetChild(2), nullptr);
    EXPECT_EQ(transform->GetParent(), nullptr);
}

// Each count claims more than the 12 bytes that follow it. 0x15555556 entries of 12 bytes come to
// 4294967304, which wraps to 8 in 32 bits and would then seem to fit. -1 covers the sign, and 2 is
// just one entry too many, 24 bytes against 12.
TEST_F(TransformTransferTest, ChildCountBeyondTheStreamIsRefusedBeforeAllocating)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    Transform* child = Make<Transform>();
    Transform* keeper = Make<Transform>();
    for (int32_t count : {0x7FFFFFFF, 0x15555556, -1, 2})
    {
        SCOPED_TRACE(count);
        ByteImage image;
        image.Reference(nullptr);
        image.Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
        image.Int32(count).Reference(child); // room for one reference only, no father
        const dynamic_array<uint8_t> bytes = image.AsArray();

        Transform* transform = Make<Transform>();
        // This earlier entry shows that a refused count empties the list: a read that merely gave
        // up would leave one child.
        transform->GetChildrenInternal().push_back(keeper);
        // A new capture for each count, so the records of an earlier pass cannot satisfy the check
        // at the end of this one.
        test::LogCapture log;
        ReadObjectBytes(bytes, *transform);
        EXPECT_EQ(transform->GetChildCount(), 0u);
        EXPECT_EQ(transform->GetParent(), nullptr);
        EXPECT_FALSE(log.Records().empty()) << "the damaged stream is reported";
    }
}

// The type tree, node by node in depth-first order: depth, field name, type name, byte size
// and the stored meta flags (each node's own ORed with its parent's, 0x8000 excepted).
using test::Flatten;
using test::NodeRow;

// Pins names, types, order, sizes and flags of the tree. The tolerant read finds fields by name,
// so a renamed field would no longer be found in data stored earlier. A byte size of -1 stands on
// the nodes whose length depends on the child count: the Array, the vector around it and the root.
TEST_F(TransformTransferTest, TypeTreeFollowsTheSerializedFieldTable)
{
    Transform* transform = Make<Transform>();
    TypeTree tree;
    GenerateTypeTree(*transform, tree, kTransferOptionNone);
    std::vector<NodeRow> rows;
    Flatten(tree.Root(), 0, rows);

    // Set on the three value fields and, passed down from them, on their x, y, z and w nodes.
    constexpr uint32_t kVector = 0x200000;
    const std::vector<NodeRow> expected = {
        {0, "Base", "Transform", -1, 0x8000},
        {1, "m_GameObject", "PPtr<GameObject>", 12, 0x41},
        {2, "m_FileID", "int", 4, 0x41},
        {2, "m_PathID", "SInt64", 8, 0x41},
        {1, "m_LocalRotation", "Quaternionf", 16, kVector},
        {2, "x", "float", 4, kVector},
        {2, "y", "float", 4, kVector},
        {2, "z", "float", 4, kVector},
        {2, "w", "float", 4, kVector},
        {1, "m_LocalPosition", "Vector3f", 12, kVector},
        {2, "x", "float", 4, kVector},
        {2, "y", "float", 4, kVector},
        {2, "z", "float", 4, kVector},
        {1, "m_LocalScale", "Vector3f", 12, kVector},
        {2, "x", "float", 4, kVector},
        {2, "y", "float", 4, kVector},
        {2, "z", "float", 4, kVector},
        {1, "m_Children", "vector", -1, 0x41 | 0x8000},
        {2, "Array", "Array", -1, 0x41 | 0x4000},
        {3, "size", "int", 4, 0x41},
        {3, "data", "PPtr<Transform>", 12, 0x41},
        {4, "m_FileID", "int", 4, 0x41},
        {4, "m_PathID", "SInt64", 8, 0x41},
        {1, "m_Father", "PPtr<Transform>", 12, 0x01},
        {2, "m_FileID", "int", 4, 0x01},
        {2, "m_PathID", "SInt64", 8, 0x01},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(tree.Root().FindByPath("m_Children.Array").Node().isArray);
}

// Vector3f stored with "z" and "x" only.
struct PartialVector
{
    // There is no y, and z comes before x, so the components have to be matched by name as well.
    // In the test below the stored x of -8 and z of 9 arrive, while y keeps its earlier -2.
    float z = 0;
    float x = 0;
    // The stored type name is that of the full vector, so the difference lies in the fields alone.
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(z, "z");
        transfer.Transfer(x, "x");
    }
};

// No m_GameObject, no m_LocalRotation, the rest in another order, one retired field.
struct ReorderedLayout
{
    // The father comes first although the Transform stores it last. A read that went by offset
    // instead of name would take these 12 bytes for another field.
    PPtr<Transform> m_Father;
    Vector3f m_LocalScale;
    // The Transform has no field of this name, so the read must step over its four bytes to reach
    // the children.
    int32_t m_Retired = 0;
    dynamic_array<PPtr<Transform>> m_Children;
    PartialVector m_LocalPosition;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Father, "m_Father", kMetaFlagHiddenPart);
        transfer.Transfer(m_LocalScale, "m_LocalScale");
        transfer.Transfer(m_Retired, "m_Retired");
        transfer.Transfer(m_Children, "m_Children", kMetaFlagCollectedReference | kMetaFlagHiddenPart);
        transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    }
};

// Only the values, as an old writer without links might have stored them.
struct ValuesOnlyLayout
{
    // The scale is missing as well as the links; the test expects the scale of the read before to
    // stay.
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LocalRotation, "m_LocalRotation");
        transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    }
};

// Two reads go into the same transform. The first takes fields from a reordered layout and keeps
// the rotation it does not find; the second lacks scale and links, so what the first one stored
// there must survive.
TEST_F(TransformTransferTest, TolerantReadFindsFieldsByNameAndKeepsMissingOnes)
{
    Transform* first = Make<Transform>();
    GameObject* notATransform = Make<GameObject>();
    Transform* father = Make<Transform>();
    ReorderedLayout layout;
    layout.m_Father = father;
    layout.m_LocalScale = Vector3f(3.0f, 4.0f, 5.0f);
    layout.m_Retired = 77;
    layout.m_Children.push_back(PPtr<Transform>(first));
    // Built from the bare instance ID, since a GameObject pointer does not make a PPtr<Transform>.
    // In the stream it looks like any other reference.
    layout.m_Children.push_back(PPtr<Transform>::FromInstanceID(notATransform->GetInstanceID()));
    layout.m_LocalPosition.z = 9.0f;
    layout.m_LocalPosition.x = -8.0f;
    StoredLayout<ReorderedLayout> stored(layout, "Transform");

    Transform* transform = Make<Transform>();
    transform->SetSerializedLocalTRS(kPosition, kRotation, kScale);
    EXPECT_TRUE(ReadStored(stored.tree, stored.bytes, *transform));
    ExpectRotation(transform->GetSerializedLocalRotation(), kRotation);
    ExpectVector(transform->GetSerializedLocalPosition(), Vector3f(-8.0f, kPosition.y, 9.0f));
    ExpectVector(transform->GetSerializedLocalScale(), Vector3f(3.0f, 4.0f, 5.0f));
    ASSERT_EQ(transform->GetChildCount(), 2u);
    EXPECT_EQ(transform->GetChild(0), first);
    EXPECT_EQ(transform->GetChild(1), nullptr) << "a game object is no transform";
    EXPECT_EQ(transform->GetParent(), father);
    EXPECT_EQ(transform->GetHierarchy(), nullptr);

    // Stored data without links leaves the list and the parent as they were.
    ValuesOnlyLayout valuesOnly;
    valuesOnly.m_LocalRotation = Quaternionf(0.0f, 0.0f, 1.0f, 0.0f);
    valuesOnly.m_LocalPosition = Vector3f(7.0f, 7.0f, 7.0f);
    StoredLayout<ValuesOnlyLayout> values(valuesOnly, "Transform");
    EXPECT_TRUE(ReadStored(values.tree, values.bytes, *transform));
    ExpectRotation(transform->GetSerializedLocalRotation(), valuesOnly.m_LocalRotation);
    ExpectVector(transform->GetSerializedLocalPosition(), valuesOnly.m_LocalPosition);
    ExpectVector(transform->GetSerializedLocalScale(), Vector3f(3.0f, 4.0f, 5.0f));
    ASSERT_EQ(transform->GetChildCount(), 2u);
    EXPECT_EQ(transform->GetChild(0), first);
    EXPECT_EQ(transform->GetParent(), father);
}

// The stream is sound but for its count, so this covers the bound on the path guided by the stored
// tree, apart from the plain binary read above. After the count there are only 24 bytes: one child
// and the father.
TEST_F(TransformTransferTest, TolerantReadBoundsAHostileChildCount)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    Transform* child = Make<Transform>();
    Transform* source = MakeLinked({child}, nullptr);
    TypeTree tree;
    GenerateTypeTree(*source, tree, kTransferOptionNone);
    const std::vector<uint8_t> written = WriteObject(*source);
    dynamic_array<uint8_t> bytes(written.data(), written.data() + written.size());
    // The reference m_GameObject takes 12 bytes and the values take 40, so the child count starts
    // at byte 52.
    const size_t countOffset = 12 + 40;
    const int32_t hostile = 0x7FFFFFFF;
    std::memcpy(bytes.data() + countOffset, &hostile, sizeof(hostile));

    Transform* transform = Make<Transform>();
    test::LogCapture log;
    EXPECT_FALSE(ReadStored(tree, bytes, *transform));
    EXPECT_EQ(transform->GetChildCount(), 0u);
    EXPECT_FALSE(log.Records().empty());
}

// Two passes over the same transform: the first only records the references it meets, the second
// also stores the mapped IDs. Empty references are visited too, as ID 0.
TEST_F(TransformTransferTest, RemapVisitsParentAndChildrenUnderTheirFlags)
{
    Transform* oldChild = Make<Transform>();
    Transform* newChild = Make<Transform>();
    Transform* keptChild = Make<Transform>();
    Transform* oldFather = Make<Transform>();
    Transform* newFather = Make<Transform>();
    GameObject* notATransform = Make<GameObject>();
    Transform* transform = MakeLinked({oldChild, nullptr, keptChild}, oldFather);

    RecordingRemap remap;
    // The kept child is mapped to a game object, so the applying pass has to turn that entry into
    // null while the list stays three long.
    remap.mapping = {{oldChild->GetInstanceID(), newChild->GetInstanceID()},
                     {oldFather->GetInstanceID(), newFather->GetInstanceID()},
                     {keptChild->GetInstanceID(), notATransform->GetInstanceID()}};
    {
        PPtrRemapTransfer transfer(kTransferOptionNone, remap, false);
        transform->VirtualTransfer(transfer);
        constexpr TransferMetaFlags kFollowed = kMetaFlagCollectedReference | kMetaFlagHiddenPart;
        const std::vector<std::pair<InstanceID, TransferMetaFlags>> expected = {
            {0, kFollowed}, // m_GameObject
            {oldChild->GetInstanceID(), kFollowed},
            {0, kFollowed},
            {keptChild->GetInstanceID(), kFollowed},
            {oldFather->GetInstanceID(), kMetaFlagHiddenPart},
        };
        EXPECT_EQ(remap.visits, expected);
        // The flags entered for a field must be left again after it, or they would add to those of
        // the fields that follow.
        EXPECT_EQ(transfer.GetMetaFlagDepth(), 1u);
        EXPECT_EQ(transform->GetChild(0), oldChild) << "nothing is stored without applying";
    }

    PPtrRemapTransfer transfer(kTransferOptionNone, remap, true);
    transform->VirtualTransfer(transfer);
    ASSERT_EQ(transform->GetChildCount(), 3u);
    EXPECT_EQ(transform->GetChild(0), newChild);
    EXPECT_EQ(transform->GetChild(1), nullptr);
    EXPECT_EQ(transform->GetChild(2), nullptr) << "a game object is no transform";
    EXPECT_EQ(transform->GetParent(), newFather);
}

// A transform with a hierarchy holds its values twice, in the hierarchy element and in the
// serialized copies. Moving it changes the element only; a write takes the element's values and
// brings the copies up to date.
TEST_F(TransformTransferTest, BinaryWriteTakesTheElementValuesAndRefreshesTheCopies)
{
    Transform* transform = Make<Transform>();
    transform->SetSerializedLocalTRS(kPosition, kRotation, kScale);
    const Vector3f moved(10.0f, 20.0f, 30.0f);
    transform->SetLocalPosition(moved);
    // Makes sure that the transform has an element by now; without one this test would exercise
    // the copies alone.
    ASSERT_NE(transform->GetHierarchy(), nullptr);
    ExpectVector(transform->GetSerializedLocalPosition(), kPosition);

    const std::vector<uint8_t> bytes = WriteObject(*transform, kTransferOptionNoComponentLinks);
    ByteImage expected;
    expected.Floats({kRotation.x, kRotation.y, kRotation.z, kRotation.w, moved.x, moved.y, moved.z, kScale.x, kScale.y, kScale.z});
    EXPECT_EQ(bytes, expected.Bytes());
    ExpectVector(transform->GetSerializedLocalPosition(), moved);
    ExpectRotation(transform->GetSerializedLocalRotation(), kRotation);
    ExpectVector(transform->GetSerializedLocalScale(), kScale);

    // A read fills only the copies: the element keeps its values until the awake step.
    ByteImage other;
    other.Floats({0, 0, 0, 1, -1, -1, -1, 1, 1, 1});
    ReadObjectBytes(other.AsArray(), *transform, kTransferOptionNoComponentLinks);
    ExpectVector(transform->GetSerializedLocalPosition(), Vector3f(-1.0f, -1.0f, -1.0f));
    ExpectVector(transform->GetLocalPosition(), moved);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
