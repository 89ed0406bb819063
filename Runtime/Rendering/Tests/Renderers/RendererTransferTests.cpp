// The mesh renderer's saved form: the type tree against the renderer's field table, the binary
// form against bytes written out by hand from it, a binary round trip and a tolerant read by
// name, and bit fields read back masked to their widths.
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeRow;
using RendererTransfer = test::RendererTestWorld;

// These are the expected flag values in the last column of the layout table below. Align marks a
// field that is followed by padding to four bytes.
constexpr uint32_t kAlign = 0x4000;
constexpr uint32_t kHiddenNotAnimatable = 0x800001;
// Set on a parent when a node below it aligns: m_Materials carries it because of its Array child.
constexpr uint32_t kAnyChildAligns = 0x8000;
// Children carry their parent's flags as well.
constexpr uint32_t kVectorChild = kHiddenNotAnimatable | 0x200000;

// Writes the low byte first, so -3 becomes FD FF. The wide parameter lets the same helper write
// signed fields and the unsigned 0xFFFF.
void Int16(test::HandWrittenBytes& bytes, int32_t value)
{
    bytes.Bytes({static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)});
}

// Gives the renderer values that mostly differ from the constructor's defaults, so a field that is
// skipped on writing or reading shows up. RendererBytes spells out the same values, and the two
// have to be changed together.
void SetSample(MeshRenderer& renderer, InstanceID material, InstanceID streams, InstanceID anchor)
{
    renderer.SetShadowCastingMode(kShadowCastingTwoSided);
    renderer.SetReceiveShadows(false);
    renderer.SetDynamicOccludee(false);
    renderer.SetMotionVectorGenerationMode(2);
    renderer.SetLightProbeUsage(3);
    renderer.SetReflectionProbeUsage(2);
    // Just the static index and the dynamic tiling are set. Their counterparts keep the defaults,
    // which the expected bytes hold as 0xFFFF and 1, 1, 0, 0, so swapping the two slots would be
    // noticed.
    renderer.SetLightmapIndex(7, kLightmapStatic);
    renderer.SetLightmapST(Vector4f(0.5f, 0.25f, 0.125f, 2.0f), kLightmapDynamic);
    // The material count comes before the batch range, because changing the count clamps the
    // range. Slot 0 stays empty and slot 1 gets the material, which fixes the order of the array.
    renderer.SetMaterialCount(2);
    renderer.SetMaterialID(1, material);
    renderer.SetStaticBatchInfo(1, 1);
    renderer.SetProbeAnchor(anchor);
    renderer.SetSortingOrder(-3);
    renderer.GetRenderData().staticBatchFirstSubMesh = 1;
    (void)streams;
}

// The stored fields after the component's part, written out by hand from the field table.
test::HandWrittenBytes RendererBytes(InstanceID material, InstanceID anchor, InstanceID streams)
{
    test::HandWrittenBytes bytes;
    // This byte is at offset 0 and the six after it are at offsets 1 to 6; the masking test below
    // overwrites them by those positions.
    bytes.UInt8(1);                                           // m_Enabled
    bytes.UInt8(2).UInt8(0).UInt8(0).UInt8(2).UInt8(3).UInt8(2); // shadows .. reflection probes
    // Seven bytes are written so far, so one byte of padding brings the 16-bit lightmap indices to
    // offset 8.
    bytes.Align();
    Int16(bytes, 7);
    // No dynamic lightmap was set, so its index is stored as 0xFFFF.
    Int16(bytes, 0xFFFF);
    bytes.Float(1.0f).Float(1.0f).Float(0.0f).Float(0.0f);
    bytes.Float(0.5f).Float(0.25f).Float(0.125f).Float(2.0f);
    // The array is its count followed by the elements. Each reference takes 12 bytes, 4 for the
    // file and 8 for the path, as in the type tree.
    bytes.Int32(2).Reference(0, 0).Reference(material, 0).Align();
    // First submesh and submesh count of the static batch, two bytes each.
    Int16(bytes, 1);
    Int16(bytes, 1);
    // Batch root, probe anchor and light probe volume override, in that order. Only the anchor is
    // set by the sample.
    bytes.Reference(0, 0).Reference(anchor, 0).Reference(0, 0).Align();
    // The sorting layer is stored twice, as a 32-bit id and as a 16-bit value, and is followed by
    // the order. Both are 0 here for the default layer.
    bytes.Int32(0);
    Int16(bytes, 0);
    Int16(bytes, -3);
    bytes.Align();
    bytes.Reference(streams, 0);
    return bytes;
}

TEST_F(RendererTransfer, TheTypeTreeFollowsTheFieldTable)
{
    MeshRenderer& renderer = MakeRenderer();
    TypeTree tree;
    GenerateTypeTree(renderer, tree, kTransferOptionNone);
    EXPECT_STREQ(tree.Root().TypeName(), "MeshRenderer");
    std::vector<NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Each row is depth, name, type, byte size and flags. A size of -1 stands for a variable
    // length, as for the array and the vector around it. A parent's size is the sum of its
    // children: 4 + 8 = 12 for a reference, 2 + 2 = 4 for the batch info. Adding, moving or
    // retyping a saved field means changing this table and RendererBytes as well.
    const std::vector<NodeRow> layout = {
        {1, "m_Enabled", "bool", 1, 1},
        {1, "m_CastShadows", "UInt8", 1, 0},
        {1, "m_ReceiveShadows", "UInt8", 1, 256},
        {1, "m_DynamicOccludee", "UInt8", 1, 256},
        {1, "m_MotionVectors", "UInt8", 1, 0},
        {1, "m_LightProbeUsage", "UInt8", 1, 0},
        {1, "m_ReflectionProbeUsage", "UInt8", 1, kAlign},
        {1, "m_LightmapIndex", "UInt16", 2, kHiddenNotAnimatable},
        {1, "m_LightmapIndexDynamic", "UInt16", 2, kHiddenNotAnimatable},
        {1, "m_LightmapTilingOffset", "Vector4f", 16, kHiddenNotAnimatable | 0x200000},
        {2, "x", "float", 4, kVectorChild},
        {2, "y", "float", 4, kVectorChild},
        {2, "z", "float", 4, kVectorChild},
        {2, "w", "float", 4, kVectorChild},
        {1, "m_LightmapTilingOffsetDynamic", "Vector4f", 16, kHiddenNotAnimatable | 0x200000},
        {2, "x", "float", 4, kVectorChild},
        {2, "y", "float", 4, kVectorChild},
        {2, "z", "float", 4, kVectorChild},
        {2, "w", "float", 4, kVectorChild},
        {1, "m_Materials", "vector", -1, kAlign | kAnyChildAligns},
        {2, "Array", "Array", -1, kAlign},
        {3, "size", "int", 4, 0},
        {3, "data", "PPtr<Material>", 12, 0},
        {4, "m_FileID", "int", 4, kHiddenNotAnimatable},
        {4, "m_PathID", "SInt64", 8, kHiddenNotAnimatable},
        {1, "m_StaticBatchInfo", "StaticBatchInfo", 4, 1},
        {2, "firstSubMesh", "UInt16", 2, 1},
        {2, "subMeshCount", "UInt16", 2, 1},
        {1, "m_StaticBatchRoot", "PPtr<Transform>", 12, 1},
        {2, "m_FileID", "int", 4, 1},
        {2, "m_PathID", "SInt64", 8, 1},
        {1, "m_ProbeAnchor", "PPtr<Transform>", 12, 0},
        {2, "m_FileID", "int", 4, 1},
        {2, "m_PathID", "SInt64", 8, 1},
        {1, "m_LightProbeVolumeOverride", "PPtr<GameObject>", 12, kAlign},
        {2, "m_FileID", "int", 4, 1},
        {2, "m_PathID", "SInt64", 8, 1},
        {1, "m_SortingLayerID", "int", 4, kHiddenNotAnimatable},
        {1, "m_SortingLayer", "SInt16", 2, 1},
        {1, "m_SortingOrder", "SInt16", 2, 1 | kAlign},
        {1, "m_AdditionalVertexStreams", "PPtr<Mesh>", 12, 1},
        {2, "m_FileID", "int", 4, kHiddenNotAnimatable},
        {2, "m_PathID", "SInt64", 8, kHiddenNotAnimatable},
    };
    // The tree also holds the root and the component's part, so there must be more rows than the
    // table lists. This also keeps the iterator arithmetic below within the vector.
    ASSERT_GT(rows.size(), layout.size());
    EXPECT_EQ(std::vector<NodeRow>(rows.end() - static_cast<long>(layout.size()), rows.end()), layout);
    // Counting back from the table, the two rows just before it are the file and path of the
    // reference, and the third is m_GameObject itself.
    EXPECT_EQ(rows[rows.size() - layout.size() - 3].name, "m_GameObject") << "the component's field comes first";
}

TEST_F(RendererTransfer, TheBinaryFormIsTheFieldTableInOrder)
{
    MeshRenderer& renderer = MakeRenderer();
    MeshRenderer& other = MakeRenderer("other");
    // Any nonzero id will do, since the test compares the id and does not use a material object.
    const InstanceID material = 4242;
    const InstanceID anchor = other.GetGameObject().QueryTransform()->GetInstanceID();
    Mesh& streams = MakeMesh(AABB());
    SetSample(renderer, material, streams.GetInstanceID(), anchor);
    // The mesh is attached here because SetSample leaves the streams alone.
    renderer.SetAdditionalVertexStreams(&streams);
    // Without the component links the m_GameObject reference is left out, so the output starts at
    // m_Enabled just as the handwritten bytes do.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(renderer, kTransferOptionNoComponentLinks);
    const test::HandWrittenBytes expected = RendererBytes(material, anchor, streams.GetInstanceID());
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    MeshRenderer& read = MakeRenderer("read");
    // Reading starts from the handwritten bytes and not from the written ones, so a mistake made
    // the same way in both directions cannot cancel out. The returned count equals the size,
    // meaning that no bytes are left over.
    EXPECT_EQ(test::ReadObjectBytes(expected.ToArray(), read, kTransferOptionNoComponentLinks), expected.Size());
    const RendererRenderData& data = read.GetRenderData();
    EXPECT_EQ(data.GetShadowCastingMode(), 2u);
    EXPECT_FALSE(data.GetReceiveShadows());
    EXPECT_FALSE(data.GetDynamicOccludee());
    EXPECT_EQ(data.GetMotionVectorMode(), 2u);
    EXPECT_EQ(data.GetLightProbeUsage(), 3u);
    EXPECT_EQ(data.GetReflectionProbeUsage(), 2u);
    EXPECT_EQ(read.GetLightmapIndex(kLightmapStatic), 7);
    // The last component of the dynamic tiling; reading the static slot by mistake would give 0.
    EXPECT_EQ(data.lightmapST[kLightmapDynamic].w, 2.0f);
    ASSERT_EQ(read.GetMaterialCount(), 2);
    EXPECT_EQ(read.GetMaterialID(1), material);
    EXPECT_EQ(data.staticBatchFirstSubMesh, 1);
    EXPECT_EQ(data.staticBatchSubMeshCount, 1);
    EXPECT_EQ(read.GetProbeAnchor(), anchor);
    EXPECT_EQ(read.GetSortingOrder(), -3);
    EXPECT_EQ(read.GetAdditionalVertexStreamsID(), streams.GetInstanceID());
}

TEST_F(RendererTransfer, BitFieldsReadBackMaskedToTheirWidths)
{
    // The references are zero because they do not matter here. Their size is fixed, so the offsets
    // patched below stay the same.
    test::HandWrittenBytes bytes = RendererBytes(0, 0, 0);
    std::vector<uint8_t> raw = bytes.Get();
    // Every byte field of the bit fields set to 0xFF.
    for (size_t i = 1; i <= 6; ++i)
        raw[i] = 0xFF;
    test::HandWrittenBytes changed;
    changed.Raw(raw);
    const dynamic_array<uint8_t> stored = changed.ToArray();
    MeshRenderer& read = MakeRenderer("read");
    // Five slots are made beforehand so that the read has to shrink the array to the stored two.
    read.SetMaterialCount(5);
    EXPECT_EQ(test::ReadObjectBytes(stored, read, kTransferOptionNoComponentLinks), raw.size());
    const RendererRenderData& data = read.GetRenderData();
    // Two-bit fields keep 3 out of 0xFF, and the flags read as true.
    EXPECT_EQ(data.GetShadowCastingMode(), 3u);
    EXPECT_TRUE(data.GetReceiveShadows());
    EXPECT_TRUE(data.GetDynamicOccludee());
    EXPECT_EQ(data.GetMotionVectorMode(), 3u);
    EXPECT_EQ(data.GetLightProbeUsage(), 3u);
    EXPECT_EQ(data.GetReflectionProbeUsage(), 3u);
    // The neighbouring bits stay as they were.
    EXPECT_EQ(data.GetRendererType(), 1u);
    EXPECT_FALSE(data.GetVisible());
    EXPECT_FALSE(data.GetSkinned());
    // The array takes the stored count.
    EXPECT_EQ(read.GetMaterialCount(), 2);
}

TEST_F(RendererTransfer, TheTolerantReadMatchesByName)
{
    MeshRenderer& renderer = MakeRenderer();
    SetSample(renderer, 99, 0, 0);
    TypeTree tree;
    // Tree and bytes are made with the same options. The reader steps through the bytes as the
    // tree describes them, so a tree with the links included would not match the data.
    test::BuildObjectTypeTree(renderer, tree, kTransferOptionNoComponentLinks);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(renderer, kTransferOptionNoComponentLinks);
    MeshRenderer& read = MakeRenderer("read");
    // Here each field is found by its name in the stored tree and not by its position, yet the
    // whole input still has to be consumed.
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, read, kTransferOptionNoComponentLinks), bytes.size());
    EXPECT_EQ(read.GetRenderData().GetShadowCastingMode(), 2u);
    EXPECT_EQ(read.GetMaterialID(1), 99);
    EXPECT_EQ(read.GetSortingOrder(), -3);
    EXPECT_EQ(read.GetLightmapIndex(kLightmapStatic), 7);
    // A binary round trip gives the same bytes again.
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(read, kTransferOptionNoComponentLinks);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}
TEST_F(RendererTransfer, TheRemapVisitsMaterialsThenTheThreeReferencesThenTheStreams)
{
    MeshRenderer& renderer = MakeRenderer();
    MeshRenderer& root = MakeRenderer("root");
    MeshRenderer& anchor = MakeRenderer("anchor");
    MeshRenderer& moved = MakeRenderer("moved");
    Mesh& streams = MakeMesh(AABB());
    const InstanceID rootID = root.GetGameObject().QueryTransform()->GetInstanceID();
    const InstanceID anchorID = anchor.GetGameObject().QueryTransform()->GetInstanceID();
    const InstanceID movedID = moved.GetGameObject().QueryTransform()->GetInstanceID();
    // The volume override refers to a game object, not a transform, so this id differs from the
    // anchor's although both come from the same object.
    const InstanceID volumeID = anchor.GetGameObject().GetInstanceID();
    renderer.SetMaterialCount(2);
    // Empty material slots are visited too and appear as zeros at the front of the expected order.
    renderer.SetMaterialID(0, 0);
    renderer.SetMaterialID(1, 0);
    renderer.SetStaticBatchRoot(rootID);
    renderer.SetProbeAnchor(anchorID);
    renderer.SetProbeVolumeOverride(volumeID);
    renderer.SetAdditionalVertexStreams(&streams);
    test::RecordingRemap remapper;
    // One id is mapped and the others are not, so the checks at the end can tell a changed
    // reference from those that merely passed through.
    remapper.mapping = {{anchorID, movedID}};
    PPtrRemapTransfer remap(kTransferOptionNone, remapper, true);
    renderer.VirtualTransfer(remap);
    std::vector<InstanceID> visited;
    // The first member of a visit is the id as it was before mapping, which is why the order below
    // lists anchorID and not movedID.
    for (const auto& visit : remapper.visits)
        visited.push_back(visit.first);
    const std::vector<InstanceID> order = {0, 0, rootID, anchorID, volumeID, streams.GetInstanceID()};
    ASSERT_GE(visited.size(), order.size());
    // Just the tail is compared, since references of the component part may be visited ahead of
    // the renderer's own.
    EXPECT_EQ(std::vector<InstanceID>(visited.end() - static_cast<long>(order.size()), visited.end()), order);
    // Only the reference the remapper changed is written back changed.
    EXPECT_EQ(renderer.GetProbeAnchor(), movedID);
    EXPECT_EQ(renderer.GetStaticBatchRoot(), rootID);
    EXPECT_EQ(renderer.GetProbeVolumeOverride(), volumeID);
    EXPECT_EQ(renderer.GetAdditionalVertexStreamsID(), streams.GetInstanceID());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
