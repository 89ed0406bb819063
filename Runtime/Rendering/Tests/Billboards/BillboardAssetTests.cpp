// The billboard asset: copy-on-write of its shared geometry, who is told of changes, its saved
// form (type tree, bytes written out by hand, the old "rotated" flags) and bad geometry.
#include "Runtime/Rendering/Billboards/BillboardAsset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeRow;

// Owns one registered BillboardAsset for the length of a scope. The asset is Reset right after
// creation, so a test starts from the reset values, and it is deleted through Object::Delete
// rather than a plain delete.
struct AssetHolder
{
    BillboardAsset* object = static_cast<BillboardAsset*>(
        ProduceObject(&BillboardAsset::s_TypeRecord, &BillboardAsset::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    AssetHolder() { object->Reset(); }
    ~AssetHolder() { Object::Delete(object); }
    BillboardAsset* operator->() { return object; }
    BillboardAsset& operator*() { return *object; }
};

// Counts notifications. The list node is a member that points back at this object, so a listener
// must stay at the same address while it is linked.
struct CountingListener : BillboardAssetListener
{
    BillboardListenerNode node;
    int changed = 0;
    int destroyed = 0;
    // Optional log shared by several listeners: each appends its name when told of a change, which
    // makes the order of the calls visible.
    std::vector<int>* order = nullptr;
    int name = 0;
    CountingListener() { node.listener = this; }
    // Unlinks the node so that a surviving asset keeps no pointer to a dead listener. It also runs
    // on a node the asset has already unlinked, as in the destruction test below.
    ~CountingListener() { node.RemoveFromList(); }
    void OnBillboardAssetChanged() override
    {
        ++changed;
        if (order != nullptr)
            order->push_back(name);
    }
    void OnBillboardAssetDestroyed() override { ++destroyed; }
};

// Follows one data block through copy-on-write. AcquireData adds a reference for the test, which
// makes the block shared; a setter must then either do nothing (equal value) or move the asset to
// a copy of its own.
TEST(BillboardAsset, AnEqualWidthNeitherCopiesNorTellsAndANewOneCopiesWhileShared)
{
    AssetHolder asset;
    // Set before the listener joins, so this change is not counted.
    asset->SetWidth(2.0f);
    CountingListener listener;
    asset->AddListener(listener.node);

    BillboardData* held = asset->AcquireData();
    asset->SetWidth(2.0f);
    EXPECT_EQ(&asset->GetData(), held) << "the same value leaves the shared block alone";
    EXPECT_EQ(listener.changed, 0);

    asset->SetWidth(3.0f);
    EXPECT_NE(&asset->GetData(), held) << "a new value while shared goes to a private copy";
    EXPECT_EQ(asset->GetWidth(), 3.0f);
    EXPECT_EQ(held->width, 2.0f) << "the other holder keeps what it had";
    // Making the copy gave up the asset's reference to the old block. The one left belongs to the
    // test, and ReleaseBillboardData below returns it.
    EXPECT_EQ(held->referenceCount.load(), 1);
    EXPECT_EQ(listener.changed, 1);
    ReleaseBillboardData(held);

    // A private block is written in place.
    const BillboardData* own = &asset->GetData();
    // The asset is now the sole owner of its block, so even a new value needs no copy and the
    // address stays the same.
    asset->SetHeight(4.0f);
    EXPECT_EQ(&asset->GetData(), own);
}

// Fills both arrays, shares the block and changes one unrelated number, which forces a full copy.
// The copy must hold the same elements with no spare capacity.
TEST(BillboardAsset, TheCopyKeepsTheArraysExactlySized)
{
    AssetHolder asset;
    const Vector2f corners[] = {{-1, 0}, {1, 0}, {1, 1}, {-1, 1}};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    asset->SetVertices(corners, 4);
    asset->SetIndices(indices, 6);
    BillboardData* held = asset->AcquireData();
    // The block is shared through held, so this write goes to a new block; everything checked
    // below is read from that copy.
    asset->SetBottom(1.0f);
    EXPECT_EQ(asset->GetVertices().size(), 4u);
    EXPECT_EQ(asset->GetVertices().capacity(), 4u);
    EXPECT_EQ(asset->GetIndices().capacity(), 6u);
    EXPECT_EQ(asset->GetVertices()[3].x, -1.0f);
    // The new block takes over the label of the block it was copied from.
    EXPECT_EQ(asset->GetData().label, held->label);
    ReleaseBillboardData(held);
}

// The listeners are declared outside the inner scope, so they outlive the asset. This is the
// reverse of the first test, where the listener goes first.
TEST(BillboardAsset, ListenersAreToldFrontFirstAndUnlinkedWhenTheAssetGoes)
{
    std::vector<int> order;
    CountingListener first;
    CountingListener second;
    first.name = 1;
    second.name = 2;
    first.order = second.order = &order;
    {
        AssetHolder asset;
        asset->AddListener(first.node);
        asset->AddListener(second.node);
        // Added as 1 then 2 and told as 2 then 1. This is the one change in the test that reaches
        // the listeners, hence the count of 1 checked after the array and material setters.
        asset->SetWidth(1.0f);
        EXPECT_EQ(order, (std::vector<int>{2, 1})) << "the newest listener sits at the front";
        const Vector4f image(0, 0, 1, 1);
        asset->SetImageTexCoords(&image, 1);
        asset->SetMaterial(5);
        EXPECT_EQ(first.changed, 1) << "arrays and material tell nobody";
        // Called directly so that the result can be checked while the asset still exists. Both
        // nodes are off the list by the time the holder deletes it.
        asset->CleanupBeforeDestroy();
        EXPECT_EQ(first.destroyed, 1);
        EXPECT_EQ(second.destroyed, 1);
        EXPECT_FALSE(first.node.IsInList());
        EXPECT_FALSE(second.node.IsInList());
    }
}

// Pins the order, names and types of the stored fields, since a change in any of them changes the
// saved form.
TEST(BillboardAsset, TheTypeTreeStoresWidthBottomHeightThenTheArraysAndTheMaterial)
{
    AssetHolder asset;
    TypeTree tree;
    GenerateTypeTree(*asset, tree, kTransferOptionNone);
    EXPECT_STREQ(tree.Root().TypeName(), "BillboardAsset");
    EXPECT_EQ(tree.Root().Node().version, 2);
    std::vector<NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // In the table this bit sits on the elements of the two vector-of-float arrays and on their
    // components, but not on the UInt16 indices.
    const uint32_t kVector = 0x200000;
    const uint32_t kAlign = 0x4000;
    // Columns are depth, name, type, byte size and meta flags. The loops below compare depth,
    // name, type and the kVector bit.
    const std::vector<NodeRow> layout = {
        {1, "width", "float", 4, 0},
        {1, "bottom", "float", 4, 0},
        {1, "height", "float", 4, 0},
        {1, "imageTexCoords", "vector", -1, 0},
        {2, "Array", "Array", -1, kAlign},
        {3, "size", "int", 4, 0},
        {3, "data", "Vector4f", 16, kVector},
        {4, "x", "float", 4, kVector},
        {4, "y", "float", 4, kVector},
        {4, "z", "float", 4, kVector},
        {4, "w", "float", 4, kVector},
        {1, "vertices", "vector", -1, 0},
        {2, "Array", "Array", -1, kAlign},
        {3, "size", "int", 4, 0},
        {3, "data", "Vector2f", 8, kVector},
        {4, "x", "float", 4, kVector},
        {4, "y", "float", 4, kVector},
        {1, "indices", "vector", -1, kAlign},
        {2, "Array", "Array", -1, kAlign},
        {3, "size", "int", 4, 0},
        {3, "data", "UInt16", 2, 0},
        {1, "material", "PPtr<Material>", 12, kAlign},
        {2, "m_FileID", "int", 4, 0},
        {2, "m_PathID", "SInt64", 8, 0},
    };
    // The object's own leading rows, such as m_Name, come before this table, so the table is
    // matched against the end of the list. The assertion also keeps the subtraction below inside
    // the vector.
    ASSERT_GT(rows.size(), layout.size());
    const std::vector<NodeRow> tail(rows.end() - static_cast<long>(layout.size()), rows.end());
    for (size_t i = 0; i < layout.size(); ++i)
        EXPECT_EQ(tail[i].depth, layout[i].depth) << "row " << i << ": " << tail[i].name;
    for (size_t i = 0; i < layout.size(); ++i)
    {
        EXPECT_EQ(tail[i].name, layout[i].name) << "row " << i;
        EXPECT_EQ(tail[i].type, layout[i].type) << "row " << i;
        EXPECT_EQ(tail[i].metaFlags & kVector, layout[i].metaFlags & kVector) << "row " << i << ": " << tail[i].name;
    }
    std::vector<std::string> topLevel;
    for (const NodeRow& row : rows)
        if (row.depth == 1)
            topLevel.push_back(row.name);
    EXPECT_EQ(topLevel.front(), "m_Name") << "the name comes first";
    // m_Name and the seven fields of the table at depth 1: width, bottom, height, imageTexCoords,
    // vertices, indices and material.
    EXPECT_EQ(topLevel.size(), 8u);
}

// Writes an asset and compares it with bytes assembled independently, then reads the same bytes
// into a second asset. A mistake made equally in writing and reading would pass a round trip but
// not the byte comparison.
TEST(BillboardAsset, TheBinaryFormMatchesBytesWrittenByHandAndReadsBack)
{
    AssetHolder asset;
    asset->SetName("bb");
    asset->SetWidth(1.5f);
    asset->SetBottom(-0.25f);
    asset->SetHeight(3.0f);
    const Vector4f image(0.25f, 0.5f, 0.125f, 0.75f);
    const Vector2f corners[] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, 1.0f}};
    const uint16_t indices[] = {0, 1, 2};
    asset->SetImageTexCoords(&image, 1);
    asset->SetVertices(corners, 3);
    asset->SetIndices(indices, 3);

    test::HandWrittenBytes expected;
    expected.Text("bb").Float(1.5f).Float(-0.25f).Float(3.0f);
    // Arrays are stored as a 32-bit count followed by their elements: one rectangle of four floats
    // here, three corners of two floats next.
    expected.Int32(1).Float(0.25f).Float(0.5f).Float(0.125f).Float(0.75f);
    expected.Int32(3).Float(-0.5f).Float(0.0f).Float(0.5f).Float(0.0f).Float(0.0f).Float(1.0f);
    // Three 16-bit indices, low byte first: 0 and 1 share the 32-bit word 0x00010000, then 2 is
    // written as the bytes 2, 0. That is 6 bytes, so two zero bytes pad the array to a multiple of
    // 4.
    expected.Int32(3).UInt32(0x00010000u).UInt8(2).UInt8(0).Bytes({0, 0});
    // No material was set, so the reference is stored with zeros for both file and path.
    expected.Reference(0, 0);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*asset);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    AssetHolder read;
    // Sharing the block before the read means the read has to move to another block, as a setter
    // would.
    BillboardData* heldByNode = read->AcquireData();
    // Reading must use up exactly the bytes that were written.
    EXPECT_EQ(test::ReadObjectBytes(written, *read), written.size());
    EXPECT_NE(&read->GetData(), heldByNode) << "a read does not write into a block a node holds";
    ReleaseBillboardData(heldByNode);
    EXPECT_EQ(read->GetWidth(), 1.5f);
    EXPECT_EQ(read->GetBottom(), -0.25f);
    EXPECT_EQ(read->GetHeight(), 3.0f);
    ASSERT_EQ(read->GetImageCount(), 1u);
    EXPECT_EQ(read->GetImageTexCoords()[0].w, 0.75f);
    ASSERT_EQ(read->GetVertexCount(), 3u);
    EXPECT_EQ(read->GetVertices()[2].y, 1.0f);
    ASSERT_EQ(read->GetIndexCount(), 3u);
    EXPECT_EQ(read->GetIndices()[2], 2);
}

// Version 1 kept one "rotated" flag per image beside the rectangles.
struct StoredBillboardV1
{
    // The names given in Transfer are what ties these members to the asset's fields when old data
    // is read, so they must match the stored names, not the member names.
    String name;
    float width = 1.0f;
    float bottom = 0.0f;
    float height = 2.0f;
    dynamic_array<Vector4f> images;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    dynamic_array<uint8_t> rotated;
    PPtr<Material> material;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the data as version 1, while the asset's own type tree says 2; that difference is
        // what lets a read recognise the old form.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "width");
        transfer.Transfer(bottom, "bottom");
        transfer.Transfer(height, "height");
        transfer.Transfer(images, "imageTexCoords");
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        // Indices take 2 bytes and flags 1 byte apiece, so either array can end off a 4-byte
        // boundary. The two Align calls bring the field that follows back onto one.
        transfer.Align();
        transfer.Transfer(rotated, "rotated");
        transfer.Align();
        transfer.Transfer(material, "material");
    }
};

// A set flag negates z and w of its rectangle and leaves x and y alone; the sign then carries what
// the separate flag used to say.
TEST(BillboardAsset, VersionOneRotatedFlagsNegateTheirRectanglesOnly)
{
    // Three images are stored in both passes, so the first set is one flag short and the second
    // has two too many. Neither mismatch may change the number of images.
    const std::vector<std::vector<uint8_t>> flagSets = {{1, 0}, {1, 0, 1, 1, 1}};
    for (const std::vector<uint8_t>& flags : flagSets)
    {
        StoredBillboardV1 stored;
        stored.images.push_back(Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
        stored.images.push_back(Vector4f(0.5f, 0.6f, 0.7f, 0.8f));
        stored.images.push_back(Vector4f(0.9f, 1.0f, 1.1f, 1.2f));
        for (uint8_t flag : flags)
            stored.rotated.push_back(flag);
        // Produces the old layout's type tree and bytes under the name of the current type, so
        // that they can be read into a real BillboardAsset.
        test::StoredLayoutImage image(stored, "BillboardAsset");
        AssetHolder read;
        const uint64_t consumed = test::ReadObjectWithStoredTree(image.tree, image.bytes, *read);
        EXPECT_LE(consumed, image.bytes.size());
        ASSERT_EQ(read->GetImageCount(), 3u);
        const dynamic_array<Vector4f>& rects = read->GetImageTexCoords();
        EXPECT_EQ(rects[0].x, 0.1f);
        EXPECT_EQ(rects[0].z, -0.3f);
        EXPECT_EQ(rects[0].w, -0.4f);
        EXPECT_EQ(rects[1].z, 0.7f) << "flag 0 leaves the image";
        EXPECT_EQ(rects[1].w, 0.8f);
        // With {1, 0} image 2 has no flag and stays at 1.1. With five flags its flag is 1 and
        // gives -1.1, while flags 3 and 4 match no image and are ignored.
        const float thirdZ = flags.size() > 2 ? -1.1f : 1.1f;
        EXPECT_EQ(rects[2].z, thirdZ) << "only images below both counts: flags " << flags.size();
    }
}

// Runs each geometry through the setters and checks both the resulting state and the number of
// errors logged under the asset's name.
TEST(BillboardAsset, BadGeometryIsReportedOncePerChangeAndIsNotDrawable)
{
    AssetHolder asset;
    asset->SetName("tree far");
    const Vector2f corners[] = {{-1, 0}, {1, 0}, {0, 1}};
    struct Case
    {
        const char* what;
        std::vector<uint16_t> indices;
        size_t vertexCount;
        BillboardGeometryState state;
    };
    // Three vertices allow indices 0 to 2, so 3 is out of range, and two indices do not make a
    // triangle. Missing indices always count as empty, with or without vertices; indices that lack
    // vertices are invalid.
    const Case cases[] = {
        {"one triangle", {0, 1, 2}, 3, BillboardGeometryState::kDrawable},
        {"an index past the vertices", {0, 1, 3}, 3, BillboardGeometryState::kInvalid},
        {"a partial triangle", {0, 1}, 3, BillboardGeometryState::kInvalid},
        {"indices without vertices", {0, 0, 0}, 0, BillboardGeometryState::kInvalid},
        {"nothing at all", {}, 0, BillboardGeometryState::kEmpty},
        {"vertices without indices", {}, 3, BillboardGeometryState::kEmpty},
    };
    for (const Case& c : cases)
    {
        // Indices are cleared first, because clearing the vertices first would leave indices
        // without vertices for a moment, which is invalid and reported. The log capture starts
        // after this, so clearing is not counted.
        asset->SetIndices(nullptr, 0);
        asset->SetVertices(nullptr, 0);
        test::LogCapture log;
        // Vertices go in before indices for the same reason: vertices alone are merely empty. An
        // invalid case then turns invalid in one step, at SetIndices, and logs one error.
        asset->SetVertices(corners, c.vertexCount);
        asset->SetIndices(c.indices.data(), c.indices.size());
        EXPECT_EQ(asset->GetData().geometryState, c.state) << c.what;
        size_t errors = 0;
        // Counts just the messages that quote this asset's name, so unrelated log output does not
        // disturb the result.
        for (const std::string& message : log.Messages())
            errors += message.find("'tree far'") != std::string::npos ? 1 : 0;
        EXPECT_EQ(errors, c.state == BillboardGeometryState::kInvalid ? 1u : 0u) << c.what;
    }
}

TEST(BillboardAsset, ResetEmptiesAndFreesTheArrays)
{
    AssetHolder asset;
    const Vector2f corner(1, 1);
    asset->SetVertices(&corner, 1);
    asset->SetWidth(4.0f);
    // The width goes to 0, and a capacity of 0 shows that the array's memory is given back rather
    // than kept for reuse.
    asset->Reset();
    EXPECT_EQ(asset->GetWidth(), 0.0f);
    EXPECT_EQ(asset->GetVertexCount(), 0u);
    EXPECT_EQ(asset->GetVertices().capacity(), 0u);
    EXPECT_EQ(BillboardAsset::s_TypeRecord.classID, 226);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
