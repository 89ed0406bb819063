// RectTransform's serialized form: the ten layout floats after the Transform's fields in the
// binary forms, the five "Vector2f" nodes of its type tree, the read that leaves the
// rectangle to be recomputed, files written by the asset-file writer and loaded back through
// the binary, byte-swapping and tolerant reads (data stored under the old name
// "m_Position" included), and the reference remapping of a clone.
#include "Runtime/SceneContent/Transform/RectTransform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/CloneObject.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds a bare, registered RectTransform with no GameObject around it, which is enough for tests
// that only write or read fields. The caller owns the result and must release it with
// Object::Delete, as every user here does.
RectTransform* ProduceRect()
{
    RectTransform* rect = static_cast<RectTransform*>(ProduceObject(
        RectTransform::GetStaticTypeRecord(), RectTransform::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // The byte test relies on this starting state: SetSampleLayout sets neither rotation nor
    // scale, yet the expected bytes hold the identity rotation 0, 0, 0, 1 and the scale 1, 1, 1.
    rect->Reset();
    return rect;
}

// No parent, anchored (3, 4), size delta (40, 20), pivot (0.25, 0.75): the local position
// is exactly the anchored position.
void SetSampleLayout(RectTransform& rect)
{
    // These fractions and small integers are all exact in a float, so the tests can compare with
    // EXPECT_EQ and no tolerance. The two anchors differ, but without a parent there is no parent
    // size for them to stretch over, so the rectangle takes its size from the size delta alone.
    rect.SetAnchorMin(Vector2f(0.125f, 0.25f));
    rect.SetAnchorMax(Vector2f(0.5f, 0.875f));
    rect.SetAnchoredPosition(Vector2f(3.0f, 4.0f));
    rect.SetSizeDelta(Vector2f(40.0f, 20.0f));
    rect.SetPivot(Vector2f(0.25f, 0.75f));
}

// Lays the values end to end as their in-memory bytes, four per float, in the byte order of the
// host. The result can therefore be compared only with a form written in that same order.
std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float value : values)
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, sizeof(raw));
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    return bytes;
}

TEST(RectTransformTransfer, BinaryFormCarriesTheTenLayoutFloatsAfterTheTransform)
{
    RectTransform* rect = ProduceRect();
    SetSampleLayout(*rect);
    // The links vary in size with the number of children, so leaving them out makes the output a
    // fixed run of floats that can be compared whole.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*rect, kTransferOptionNoComponentLinks);
    // Rotation, position, scale, then anchor min, anchor max, anchored position, size delta
    // and pivot: 80 bytes when the links are left out.
    const std::vector<uint8_t> expected = Floats({0, 0, 0, 1, 3, 4, 0, 1, 1, 1, 0.125f, 0.25f, 0.5f, 0.875f, 3, 4, 40, 20, 0.25f, 0.75f});
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);

    // The read fills the fields and leaves the rectangle to be recomputed.
    RectTransform* read = ProduceRect();
    // Asking for the rectangle first clears the dirty flag. Without this the object might already
    // be dirty before the read, and the later IsRectDirty check would prove nothing.
    read->GetRect();
    ASSERT_FALSE(read->IsRectDirty());
    // The return value is the number of bytes consumed: 20 floats of 4 bytes each, so the read
    // must use the whole buffer and no more.
    EXPECT_EQ(test::ReadObjectBytes(written, *read, kTransferOptionNoComponentLinks), 80u);
    EXPECT_TRUE(read->IsRectDirty());
    EXPECT_EQ(read->GetPivot().y, 0.75f);
    const Rectf& rectangle = read->GetRect();
    // The rectangle is relative to the pivot, so its corner is minus pivot times size: x = -0.25 *
    // 40 = -10 and y = -0.75 * 20 = -15.
    EXPECT_EQ(rectangle.x, -10.0f);
    EXPECT_EQ(rectangle.y, -15.0f);
    EXPECT_EQ(rectangle.width, 40.0f);
    EXPECT_EQ(rectangle.height, 20.0f);
    Object::Delete(read);
    Object::Delete(rect);
}

using test::NodeRow;

TEST(RectTransformTransfer, TypeTreeAppendsFiveVectorFieldsToTheTransform)
{
    RectTransform* rect = ProduceRect();
    TypeTree tree;
    GenerateTypeTree(*rect, tree, kTransferOptionNone);
    Object::Delete(rect);
    EXPECT_STREQ(tree.Root().TypeName(), "RectTransform");
    std::vector<NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    constexpr uint32_t kVector = 0x200000;
    // Each row starts with the depth, name, type and byte size of a node. A Vector2f is 8 bytes at
    // depth 1, followed by its two 4-byte floats at depth 2.
    const std::vector<NodeRow> layout = {
        {1, "m_AnchorMin", "Vector2f", 8, kVector},
        {2, "x", "float", 4, kVector},
        {2, "y", "float", 4, kVector},
        {1, "m_AnchorMax", "Vector2f", 8, kVector},
        {2, "x", "float", 4, kVector},
        {2, "y", "float", 4, kVector},
        {1, "m_AnchoredPosition", "Vector2f", 8, kVector},
        {2, "x", "float", 4, kVector},
        {2, "y", "float", 4, kVector},
        {1, "m_SizeDelta", "Vector2f", 8, kVector},
        {2, "x", "float", 4, kVector},
        {2, "y", "float", 4, kVector},
        {1, "m_Pivot", "Vector2f", 8, kVector},
        {2, "x", "float", 4, kVector},
        {2, "y", "float", 4, kVector},
    };
    // Must be an ASSERT, since the next line steps back layout.size() rows from the end and would
    // leave the vector if there were fewer.
    ASSERT_GT(rows.size(), layout.size());
    // Only the tail is compared, so a change to the Transform's own fields does not break this
    // check as long as the layout stays last.
    EXPECT_EQ(std::vector<NodeRow>(rows.end() - static_cast<long>(layout.size()), rows.end()), layout);
    // A reference takes three rows, itself plus m_FileID and m_PathID, so the m_Father node sits
    // three rows before the first layout row.
    EXPECT_EQ(rows[rows.size() - layout.size() - 3].name, "m_Father") << "the layout follows every field of the Transform";
    EXPECT_EQ(rows[rows.size() - layout.size() - 3].depth, 1);
}

// A reference as the file stores it.
struct StoredReference
{
    // In this test a file id of 0 goes with a path id inside the same file: {0, 2} names the
    // object added under id 2. References left at {0, 0} are the ones that point at nothing, such
    // as the root's father.
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
    static const char* GetTypeString() { return "PPtr<Transform>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};

struct StoredGameObjectReference : StoredReference
{
    // Hides the base's type name while the inherited Transfer keeps the same two fields. The
    // function is static, not virtual, so the name is picked from the declared type of the member;
    // m_GameObject must be declared with this struct.
    static const char* GetTypeString() { return "PPtr<GameObject>"; }
};

// The layout of an earlier writer: the anchored position stored as "m_Position".
struct OldRectTransformLayout
{
    StoredGameObjectReference m_GameObject;
    Quaternionf m_LocalRotation = Quaternionf::identity();
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale{1.0f, 1.0f, 1.0f};
    dynamic_array<StoredReference> m_Children;
    StoredReference m_Father;
    Vector2f m_AnchorMin{0.5f, 0.5f};
    Vector2f m_AnchorMax{0.5f, 0.5f};
    Vector2f m_Position;
    Vector2f m_SizeDelta{100.0f, 100.0f};
    Vector2f m_Pivot{0.5f, 0.5f};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls sets the order of the stored data and must follow the
        // Transform's fields and then the layout. The names matter as much, because the tolerant
        // read matches stored fields by name.
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_LocalRotation, "m_LocalRotation");
        transfer.Transfer(m_LocalPosition, "m_LocalPosition");
        transfer.Transfer(m_LocalScale, "m_LocalScale");
        transfer.Transfer(m_Children, "m_Children");
        transfer.Transfer(m_Father, "m_Father");
        transfer.Transfer(m_AnchorMin, "m_AnchorMin");
        transfer.Transfer(m_AnchorMax, "m_AnchorMax");
        // The one name that differs from the current layout. If the rename were not honoured, the
        // child's anchored position would not come back as (5, 6).
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_SizeDelta, "m_SizeDelta");
        transfer.Transfer(m_Pivot, "m_Pivot");
    }
};

// Adds nothing to the shared fixture; it gives this suite its own name.
class RectTransformFileTest : public test::LoadedGameObjectTest
{
};

TEST_F(RectTransformFileTest, WrittenRectanglesLoadBackThroughEveryReadKind)
{
    struct Case
    {
        const char* fileName;
        bool bigEndian;
        // Stored in the earlier layout, so read by the tolerant read with the rename.
        bool oldLayout;
    };
    const Case cases[] = {
        {"rects.assets", false, false},
        {"rects_big_endian.assets", true, false},
        {"rects_old_layout.assets", false, true},
    };
    // Both branches below describe the same two rectangles, so a single set of expectations after
    // the load serves all three cases.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fileName);
        // Root (200 x 100) -> Child, stretched, anchored (5, 6), size delta (-10, -20).
        AssetFileWriter writer;
        writer.SetBigEndian(c.bigEndian);
        if (c.oldLayout)
        {
            OldRectTransformLayout root;
            root.m_SizeDelta = Vector2f(200.0f, 100.0f);
            root.m_Children.push_back(StoredReference{0, 2});
            OldRectTransformLayout child;
            child.m_Father = StoredReference{0, 1};
            child.m_AnchorMin = Vector2f(0.0f, 0.0f);
            child.m_AnchorMax = Vector2f(1.0f, 1.0f);
            child.m_Position = Vector2f(5.0f, 6.0f);
            child.m_SizeDelta = Vector2f(-10.0f, -20.0f);
            // The stored x and y are left at 0 although the anchored position is (5, 6). The local
            // position expected after loading can then only come from the layout, while z = 9 has
            // to survive from the stored value.
            child.m_LocalPosition = Vector3f(0.0f, 0.0f, 9.0f);
            // Holds both the type tree and the bytes of the layout struct, under the type name
            // "RectTransform", so the data is taken for a real RectTransform.
            test::StoredLayoutImage<OldRectTransformLayout> rootImage(root, "RectTransform");
            test::StoredLayoutImage<OldRectTransformLayout> childImage(child, "RectTransform");
            AssetFileTypeDesc type;
            type.classID = 224;
            // Root and child share the same layout struct, so one tree describes both and the type
            // is added once.
            type.tree = &rootImage.tree;
            const int32_t typeIndex = writer.AddType(type);
            // The ids are fixed at 1 and 2 because the references stored above already name the
            // two objects by them.
            EXPECT_EQ(writer.AddObjectData(typeIndex, rootImage.bytes.data(), rootImage.bytes.size(), 1), 1);
            EXPECT_EQ(writer.AddObjectData(typeIndex, childImage.bytes.data(), childImage.bytes.size(), 2), 2);
        }
        else
        {
            RectTransform* root = ProduceRect();
            RectTransform* child = ProduceRect();
            root->SetSizeDelta(Vector2f(200.0f, 100.0f));
            child->SetAnchorMin(Vector2f(0.0f, 0.0f));
            child->SetAnchorMax(Vector2f(1.0f, 1.0f));
            child->SetAnchoredPosition(Vector2f(5.0f, 6.0f));
            child->SetSizeDelta(Vector2f(-10.0f, -20.0f));
            child->SetLocalPosition(Vector3f(5.0f, 6.0f, 9.0f));
            // The link is made by hand in both directions, parent pointer and child list, because
            // each is written as a field of its own and both are checked after loading.
            child->SetParentInternal(root);
            root->GetChildrenInternal().push_back(child);
            EXPECT_EQ(writer.AddObject(*root), 1);
            EXPECT_EQ(writer.AddObject(*child), 2);
            // Both directions are undone before deletion, so that neither object still points at
            // the other when it goes away.
            root->GetChildrenInternal().clear();
            child->SetParentInternal(nullptr);
            Object::Delete(child);
            Object::Delete(root);
        }
        const std::vector<InstanceID> loaded = Load(WriteFile(writer, c.fileName), 2, test::LoadKind::kScene);
        RectTransform* root = Find<RectTransform>(loaded[0]);
        RectTransform* child = Find<RectTransform>(loaded[1]);
        ASSERT_NE(root, nullptr);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetParent(), root);
        ASSERT_EQ(root->GetChildCount(), 1u);
        EXPECT_EQ(root->GetChild(0), child);

        // Awoken after the load: laid out, quietly, from the stored inputs.
        EXPECT_FALSE(child->IsRectDirty());
        // Reads the stored rectangle rather than calling GetRect, which would recompute a dirty
        // one and hide a load that had skipped the layout.
        const Rectf& rect = child->GetCachedRect();
        // The anchors span the whole parent, so the size is 200 - 10 = 190 by 100 - 20 = 80. With
        // the default pivot of (0.5, 0.5) the corner lies at (-95, -40).
        EXPECT_EQ(rect.x, -95.0f);
        EXPECT_EQ(rect.y, -40.0f);
        EXPECT_EQ(rect.width, 190.0f);
        EXPECT_EQ(rect.height, 80.0f);
        EXPECT_EQ(child->GetAnchoredPosition().x, 5.0f);
        EXPECT_EQ(child->GetAnchoredPosition().y, 6.0f);
        const Vector3f local = child->GetLocalPosition();
        EXPECT_EQ(local.x, 5.0f);
        EXPECT_EQ(local.y, 6.0f);
        EXPECT_EQ(local.z, 9.0f);
    }
}

TEST(RectTransformTransfer, AClonedTreeKeepsItsLayoutAndItsLinks)
{
    GameObject* root = CreateGameObject("Root", "RectTransform", static_cast<const char*>(nullptr));
    GameObject* child = CreateGameObject("Child", "RectTransform", static_cast<const char*>(nullptr));
    // The cast relies on each object having been created with "RectTransform" as its transform
    // type.
    RectTransform& rootRect = *static_cast<RectTransform*>(root->QueryTransform());
    RectTransform& childRect = *static_cast<RectTransform*>(child->QueryTransform());
    ASSERT_TRUE(childRect.SetParent(&rootRect, kSetParentKeepLocalPose));
    rootRect.SetSizeDelta(Vector2f(300.0f, 60.0f));
    childRect.SetAnchorMin(Vector2f(0.0f, 0.0f));
    childRect.SetAnchorMax(Vector2f(1.0f, 1.0f));
    childRect.SetSizeDelta(Vector2f(-20.0f, 0.0f));
    childRect.SetPivot(Vector2f(0.0f, 0.0f));

    GameObject* clone = static_cast<GameObject*>(CloneObject(*root));
    ASSERT_NE(clone, nullptr);
    RectTransform& cloneRoot = *static_cast<RectTransform*>(clone->QueryTransform());
    ASSERT_EQ(cloneRoot.GetChildCount(), 1u);
    RectTransform* cloneChild = static_cast<RectTransform*>(cloneRoot.GetChild(0));
    ASSERT_TRUE(cloneChild->IsDerivedFrom(RectTransform::GetStaticTypeRecord()));
    // The copied child list must lead to the new child; a reference that was not remapped would
    // still lead to the source's child.
    EXPECT_NE(cloneChild, &childRect);
    EXPECT_EQ(cloneChild->GetParent(), &cloneRoot);
    EXPECT_EQ(cloneChild->GetSizeDelta().x, -20.0f);
    EXPECT_EQ(cloneChild->GetPivot().x, 0.0f);
    const Rectf& rect = cloneChild->GetRect();
    // Recomputed against the cloned parent of 300 x 60: width 300 - 20 = 280, height 60 - 0 = 60.
    EXPECT_EQ(rect.width, 280.0f);
    EXPECT_EQ(rect.height, 60.0f);
    // With a pivot of 0 the child is placed from the parent's left edge, which is -0.5 * 300 =
    // -150, and the anchored position adds 0.
    EXPECT_EQ(cloneChild->GetLocalPosition().x, -150.0f);

    DestroyObjectImmediate(clone);
    DestroyObjectImmediate(root);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
