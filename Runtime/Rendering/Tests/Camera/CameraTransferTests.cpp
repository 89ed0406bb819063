// The camera's saved form: the type tree against the field table, the binary form against
// bytes written out by hand from it (both ways, and byte-swapped), the tolerant read of data
// stored under the old name "is ortho graphic", and a clone's reference remapping.
#include "Runtime/Rendering/Camera/Camera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeRow;
using CameraTransfer = test::CameraTestWorld;

// The camera's fields as the binary form stores them after the behaviour's enabled byte.
test::HandWrittenBytes CameraFieldBytes(uint32_t clearFlags, float nearPlane, bool orthographic, uint32_t mask, int32_t path,
                                        int32_t display, int32_t eye, bool dynamicResolution, float separation)
{
    test::HandWrittenBytes bytes;
    // The behaviour's enabled byte, padded to four bytes. Everything after it is in the order of
    // the type tree's rows, 27 words of four bytes in all. Values that are not parameters are
    // those of SetSample, so the two have to change together.
    bytes.UInt8(1).Align();
    bytes.UInt32(clearFlags).Float(0.25f).Float(0.5f).Float(0.75f).Float(1.0f);
    bytes.Float(0.0f).Float(0.125f).Float(1.0f).Float(0.5f);
    // The orthographic flag is one byte and is padded, so that the next float starts on a multiple
    // of four.
    bytes.Float(nearPlane).Float(500.0f).Float(45.0f).UInt8(orthographic ? 1 : 0).Align();
    // The reference takes 12 bytes, a 4-byte file ID and an 8-byte path ID. It starts 18 words
    // into the data, an offset the remap test relies on.
    bytes.Float(7.0f).Float(-2.0f).UInt32(mask).Int32(path).Reference(0, 0).Int32(display).Int32(eye);
    // HDR, MSAA, dynamic resolution, force into RT and occlusion culling are packed without gaps.
    // Only the last is followed by padding, which turns five bytes into eight.
    bytes.UInt8(0).UInt8(1).UInt8(dynamicResolution ? 1 : 0).UInt8(1).UInt8(0).Align();
    bytes.Float(12.0f).Float(separation);
    return bytes;
}

void SetSample(Camera& camera)
{
    // These values are written out again in CameraFieldBytes, in the byte-swapped block and in
    // ExpectSample. Changing one here means changing it there too.
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.125f, 1.0f, 0.5f));
    camera.SetNearClipPlane(0.5f);
    camera.SetFarClipPlane(500.0f);
    camera.SetFieldOfView(45.0f);
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(7.0f);
    camera.SetDepth(-2.0f);
    camera.SetCullingMask(0x00FF00FFu);
    camera.SetRenderingPath(kCameraRenderingPathDeferredShading);
    camera.SetTargetDisplay(2);
    camera.SetStereoTargetEye(1);
    camera.SetAllowHDR(false);
    camera.SetAllowMSAA(true);
    camera.SetAllowDynamicResolution(true);
    camera.SetForceIntoRT(true);
    camera.SetUseOcclusionCulling(false);
    camera.SetStereoConvergence(12.0f);
    camera.SetStereoSeparation(0.05f);
}

void ExpectSample(Camera& camera, const char* what)
{
    // Floats are compared exactly throughout, because saving and loading carries their bits over
    // without any arithmetic. Even 0.05, which has no exact binary form, must come back identical.
    EXPECT_EQ(camera.GetClearFlags(), 2u) << what;
    EXPECT_EQ(camera.GetBackgroundColor().b, 0.75f) << what;
    EXPECT_EQ(camera.GetNormalizedViewportRect(), Rectf(0.0f, 0.125f, 1.0f, 0.5f)) << what;
    EXPECT_EQ(camera.GetNearClipPlane(), 0.5f) << what;
    EXPECT_EQ(camera.GetFarClipPlane(), 500.0f) << what;
    EXPECT_EQ(camera.GetFieldOfView(), 45.0f) << what;
    EXPECT_TRUE(camera.GetOrthographic()) << what;
    EXPECT_EQ(camera.GetOrthographicSize(), 7.0f) << what;
    EXPECT_EQ(camera.GetDepth(), -2.0f) << what;
    EXPECT_EQ(camera.GetCullingMask(), 0x00FF00FFu) << what;
    EXPECT_EQ(camera.GetSerializedRenderingPath(), 3) << what;
    EXPECT_EQ(camera.GetTargetDisplay(), 2) << what;
    EXPECT_EQ(camera.GetStereoTargetEye(), 1) << what;
    EXPECT_FALSE(camera.GetAllowHDR()) << what;
    EXPECT_TRUE(camera.GetAllowDynamicResolution()) << what;
    EXPECT_TRUE(camera.GetForceIntoRT()) << what;
    EXPECT_FALSE(camera.GetUseOcclusionCulling()) << what;
    EXPECT_EQ(camera.GetStereoConvergence(), 12.0f) << what;
    EXPECT_EQ(camera.GetStereoSeparation(), 0.05f) << what;
}

TEST_F(CameraTransfer, TheTypeTreeFollowsTheFieldTable)
{
    Camera& camera = MakeCamera("Main");
    TypeTree tree;
    GenerateTypeTree(camera, tree, kTransferOptionNone);
    EXPECT_STREQ(tree.Root().TypeName(), "Camera");
    EXPECT_EQ(tree.Root().Node().version, 2);
    std::vector<NodeRow> rows;
    // The nested tree becomes a flat list in which each row keeps its depth, so it can be compared
    // with the table below in a single step.
    test::Flatten(tree.Root(), 0, rows);
    constexpr uint32_t kAlign = 0x4000;
    constexpr uint32_t kNotAnimatable = 0x800000;
    // The columns are depth, name, type, byte size and flags. A parent's size is the sum of its
    // children: 16 for four floats, 12 for a reference's 4 + 8. The align flag stands on exactly
    // the two bools that CameraFieldBytes pads after; the four bools before the last carry none
    // because they are packed.
    const std::vector<NodeRow> layout = {
        {1, "m_ClearFlags", "unsigned int", 4, 0},
        {1, "m_BackGroundColor", "ColorRGBA", 16, 0},
        {2, "r", "float", 4, 0},
        {2, "g", "float", 4, 0},
        {2, "b", "float", 4, 0},
        {2, "a", "float", 4, 0},
        {1, "m_NormalizedViewPortRect", "Rectf", 16, 0},
        {2, "x", "float", 4, 0},
        {2, "y", "float", 4, 0},
        {2, "width", "float", 4, 0},
        {2, "height", "float", 4, 0},
        {1, "near clip plane", "float", 4, 0},
        {1, "far clip plane", "float", 4, 0},
        {1, "field of view", "float", 4, 0},
        {1, "orthographic", "bool", 1, kAlign},
        {1, "orthographic size", "float", 4, 0},
        {1, "m_Depth", "float", 4, 0},
        {1, "m_CullingMask", "BitField", 4, 0},
        {2, "m_Bits", "unsigned int", 4, 0x400001},
        {1, "m_RenderingPath", "int", 4, kNotAnimatable},
        {1, "m_TargetTexture", "PPtr<RenderTexture>", 12, 0},
        {2, "m_FileID", "int", 4, 0x800001},
        {2, "m_PathID", "SInt64", 8, 0x800001},
        {1, "m_TargetDisplay", "int", 4, kNotAnimatable},
        {1, "m_TargetEye", "int", 4, 0},
        {1, "m_HDR", "bool", 1, 0},
        {1, "m_AllowMSAA", "bool", 1, 0},
        {1, "m_AllowDynamicResolution", "bool", 1, kNotAnimatable},
        {1, "m_ForceIntoRT", "bool", 1, 0},
        {1, "m_OcclusionCulling", "bool", 1, kAlign},
        {1, "m_StereoConvergence", "float", 4, 0},
        {1, "m_StereoSeparation", "float", 4, 0},
    };
    // Strictly greater, because the row just before the camera's own fields is read below. With
    // equal sizes that index would wrap around below zero.
    ASSERT_GT(rows.size(), layout.size());
    // Only the tail is compared, so rows that come from the base classes can change without
    // touching this table.
    EXPECT_EQ(std::vector<NodeRow>(rows.end() - static_cast<long>(layout.size()), rows.end()), layout);
    EXPECT_EQ(rows[rows.size() - layout.size() - 1].name, "m_Enabled") << "the behaviour's fields come first";
    // The rows do not carry versions, so the rectangle's version is checked on the tree itself.
    TypeTreeCursor rect = tree.Root().FindByPath("m_NormalizedViewPortRect");
    ASSERT_TRUE(rect.IsValid());
    EXPECT_EQ(rect.Node().version, 2);
}

TEST_F(CameraTransfer, TheBinaryFormIsTheFieldTableInOrder)
{
    Camera& camera = MakeCamera("Main");
    SetSample(camera);
    // With this option the data starts directly at the enabled byte, as CameraFieldBytes assumes.
    // Writing and reading have to use the same option.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(camera, kTransferOptionNoComponentLinks);
    const test::HandWrittenBytes expected = CameraFieldBytes(2, 0.5f, true, 0x00FF00FFu, 3, 2, 1, true, 0.05f);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    Camera& read = MakeCamera("Read");
    // The read takes the hand-written bytes and not the ones just written, so a mistake made the
    // same way in writing and reading cannot cancel out. The returned count must cover all of the
    // data, which shows that no field was left unread.
    EXPECT_EQ(test::ReadObjectBytes(expected.ToArray(), read, kTransferOptionNoComponentLinks), expected.Size());
    ExpectSample(read, "binary read");

    // The same sample once more, with the bytes of each multi-byte value reversed; single bytes
    // and padding keep their places. CameraFieldBytes always starts a buffer in normal order, so
    // the fields are spelled out again here.
    test::HandWrittenBytes swapped(true);
    swapped.UInt8(1).Align().UInt32(2).Float(0.25f).Float(0.5f).Float(0.75f).Float(1.0f).Float(0.0f).Float(0.125f).Float(1.0f).Float(0.5f);
    swapped.Float(0.5f).Float(500.0f).Float(45.0f).UInt8(1).Align().Float(7.0f).Float(-2.0f).UInt32(0x00FF00FFu).Int32(3);
    swapped.Reference(0, 0).Int32(2).Int32(1).UInt8(0).UInt8(1).UInt8(1).UInt8(1).UInt8(0).Align().Float(12.0f).Float(0.05f);
    Camera& big = MakeCamera("Big");
    // The template argument selects the reader that swaps. The expected values stay the same as
    // for the normal read.
    EXPECT_EQ(test::ReadObjectBytes<SwappedBinaryReadTransfer>(swapped.ToArray(), big, kTransferOptionNoComponentLinks), swapped.Size());
    ExpectSample(big, "byte-swapped read");
}

TEST_F(CameraTransfer, TheTolerantReadMatchesByNameAndFindsTheOldOrthographicName)
{
    Camera& camera = MakeCamera("Main");
    SetSample(camera);
    // Through the camera's own tree first.
    TypeTree tree;
    // The tree describes the layout of the bytes, so both have to come from the same object with
    // the same options. Here the stored layout equals the current one; the old name and missing
    // fields are covered by the next test.
    test::BuildObjectTypeTree(camera, tree, kTransferOptionNoComponentLinks);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(camera, kTransferOptionNoComponentLinks);
    Camera& read = MakeCamera("Read");
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, read, kTransferOptionNoComponentLinks), bytes.size());
    ExpectSample(read, "tolerant read");
}

// A version 1 layout: fewer fields, the orthographic flag under its old name.
struct OldCameraLayout
{
    static const char* GetTypeString() { return "Camera"; }
    uint8_t m_Enabled = 1;
    // This and the values below differ from a new camera's 0.3, false, 5 and 3, so a field that
    // was not read cannot pass unnoticed.
    float m_NearClip = 2.5f;
    bool m_Orthographic = true;
    float m_Size = 3.0f;
    int32_t m_TargetEye = 2;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The current camera's tree reports version 2, so this marks the data as older.
        transfer.SetVersion(1);
        transfer.Transfer(m_Enabled, "m_Enabled");
        // One-byte values are followed by an align here as in the current layout, which keeps the
        // next float on a multiple of four.
        transfer.Align();
        transfer.Transfer(m_NearClip, "near clip plane");
        transfer.Transfer(m_Orthographic, "is ortho graphic");
        transfer.Align();
        transfer.Transfer(m_Size, "orthographic size");
        transfer.Transfer(m_TargetEye, "m_TargetEye");
    }
};

TEST_F(CameraTransfer, DataStoredAsIsOrthoGraphicFillsOrthographic)
{
    // The image runs the layout's Transfer to obtain a tree and matching bytes, giving data with
    // the old field names without a stored file.
    OldCameraLayout layout;
    test::StoredLayoutImage<OldCameraLayout> image(layout, "Camera");
    Camera& camera = MakeCamera("Main");
    // The flag has to be off beforehand, otherwise finding it set after the read would prove
    // nothing.
    ASSERT_FALSE(camera.GetOrthographic());
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, camera, kTransferOptionNoComponentLinks), image.bytes.size());
    EXPECT_TRUE(camera.GetOrthographic());
    EXPECT_EQ(camera.GetNearClipPlane(), 2.5f);
    EXPECT_EQ(camera.GetOrthographicSize(), 3.0f);
    EXPECT_EQ(camera.GetStereoTargetEye(), 2);
    EXPECT_EQ(camera.GetFarClipPlane(), 1000.0f) << "absent fields keep their values";
}

TEST_F(CameraTransfer, TheRemapReachesTheTargetTextureReference)
{
    Camera& camera = MakeCamera("Main");
    // A reference to an object that is not a render texture is dropped by the remap.
    test::HandWrittenBytes bytes = CameraFieldBytes(1, 0.3f, false, ~0u, -1, 0, 3, false, 0.022f);
    std::vector<uint8_t> raw = bytes.Get();
    // The reference's file ID sits after 18 words of fields: point it at the camera itself.
    const int32_t self = camera.GetInstanceID();
    // The 18 words are one for the enabled byte, one for the clear flags, four each for colour and
    // rectangle, three for the planes and field of view, one for the orthographic flag, and four
    // for size, depth, mask and path. That puts the file ID at byte 72; the path ID after it stays
    // 0.
    std::memcpy(raw.data() + 4 * 18, &self, sizeof(self));
    test::HandWrittenBytes patched;
    patched.Raw(raw);
    test::ReadObjectBytes(patched.ToArray(), camera, kTransferOptionNoComponentLinks);
    // Reading keeps the ID as stored, whatever it refers to. The class matters only when the
    // reference is resolved, and that gives null for a camera.
    EXPECT_EQ(camera.GetTargetTextureInstanceID(), self);
    EXPECT_EQ(camera.GetTargetTexture(), nullptr) << "not a render texture";
    test::RecordingRemap remapper;
    PPtrRemapTransfer remap(kTransferOptionNone, remapper, true);
    camera.VirtualTransfer(remap);
    // The camera may hold other references too, so the test looks for this ID among the visits and
    // does not expect a particular number or order.
    bool visited = false;
    for (const auto& visit : remapper.visits)
        visited = visited || visit.first == self;
    EXPECT_TRUE(visited) << "the target texture is one of the references";
    // Unlike the read, the remap changes the stored ID itself: it is now 0, where before only
    // resolving it gave null.
    EXPECT_EQ(camera.GetTargetTextureInstanceID(), 0) << "the remap checks the referenced class";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
