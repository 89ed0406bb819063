// The canvas components' stored forms: the bytes the asset writer puts in a file, in both byte
// orders, against the layout written out by hand (one align after the channel flags, none
// after the target display; the group's final align), the type-tree rows, the old version's
// channel flags and the order of the references the remap sees.

#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasGroup.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes a T that is attached to no game object, so its m_GameObject reference is null and a canvas
// made this way has no parent to hand its settings to. The caller owns the result and ends by
// passing it to Object::Delete. The static_cast holds because the type record given to
// ProduceObject is T's own.
template<class T>
T* MakeDetached()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// The object's bytes as the asset writer stores them.
std::vector<uint8_t> StoredBytes(Object& object, bool bigEndian)
{
    // A fresh writer for each call holds this one object, so its bytes are those of the only
    // record in the file.
    AssetFileWriter writer;
    writer.SetBigEndian(bigEndian);
    EXPECT_NE(writer.AddObject(object), 0);
    dynamic_array<uint8_t> file;
    EXPECT_TRUE(writer.Write(file));
    // With any count but one the result is empty, so the caller's comparison fails and the index
    // below is not reached.
    if (writer.GetWrittenObjects().size() != 1)
        return {};
    const AssetFileWrittenObject& written = writer.GetWrittenObjects()[0];
    // The data offset is the header's fourth word, big-endian in every file.
    const uint32_t dataOffset = uint32_t(file[12]) << 24 | uint32_t(file[13]) << 16 | uint32_t(file[14]) << 8 | file[15];
    EXPECT_LE(size_t(dataOffset) + written.byteStart + written.byteSize, file.size());
    // byteStart counts from the start of the data section, not of the file. If header bytes 12 to
    // 15 were 00 00 01 00, the data would begin at 256, and an object with a byteStart of 16 would
    // lie at 272.
    const uint8_t* bytes = file.data() + dataOffset + written.byteStart;
    return std::vector<uint8_t>(bytes, bytes + written.byteSize);
}

// The render mode goes in before the target display, because the display's setter looks at the
// mode in effect: a canvas that draws through a resolved camera keeps its old display. Override
// sorting is left alone, as a canvas without a parent ignores it, so its stored byte stays 0. The
// floats are exact in binary and can be compared bit for bit.
void SetDistinctValues(Canvas& canvas)
{
    canvas.SetEnabled(false);
    canvas.SetRenderMode(kRenderModeOverlay);
    canvas.SetPlaneDistance(12.5f);
    canvas.SetPixelPerfect(true);
    canvas.SetReceivesEvents(false);
    canvas.SetOverridePixelPerfect(true);
    canvas.SetSortingBucketNormalizedSize(0.25f);
    canvas.SetAdditionalShaderChannels(9);
    canvas.SetSortingOrder(-300);
    canvas.SetTargetDisplay(5);
}

TEST(CanvasStoredForm, TheCanvasBytesAreTheLayoutWrittenByHandInBothOrders)
{
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        Canvas* canvas = MakeDetached<Canvas>();
        SetDistinctValues(*canvas);
        // Both references are null: the canvas has no game object and was given no camera. The
        // order of -300 needs two bytes, D4 FE in little-endian and FE D4 in big-endian, so a
        // field of the wrong width or byte order shows up at once.
        test::HandWrittenBytes bytes(bigEndian);
        bytes.Reference(0, 0).UInt8(0).Align();           // m_GameObject, m_Enabled
        bytes.Int32(0).Reference(0, 0).Float(12.5f);      // mode, camera, plane distance
        bytes.UInt8(1).UInt8(0).UInt8(0).UInt8(1);        // pixel perfect, events, override sorting, override pixel perfect
        bytes.Float(0.25f).Int32(9).Align();              // bucket, channel flags
        bytes.Int32(0).Int16(-300).UInt8(5);              // layer, order, display: no final align
        EXPECT_EQ(StoredBytes(*canvas, bigEndian), bytes.Get());

        // The binary forms read back what they wrote, with no conversion.
        const dynamic_array<uint8_t> written = test::WriteObjectBytes(*canvas);
        // The second canvas starts from its defaults, so the values checked below can only have
        // come from the bytes.
        Canvas* other = MakeDetached<Canvas>();
        // The count read must equal the count written: a read that stopped early, or an align that
        // only one side applies, would make the two differ.
        EXPECT_EQ(test::ReadObjectBytes(written, *other), written.size());
        EXPECT_EQ(other->GetStoredRenderMode(), kRenderModeOverlay);
        EXPECT_EQ(other->GetOwnSortingOrder(), -300);
        EXPECT_EQ(other->GetTargetDisplay(), 5);
        EXPECT_EQ(other->GetAdditionalShaderChannels(), 9);
        EXPECT_FALSE(other->GetReceivesEvents());
        EXPECT_TRUE(other->GetOverridePixelPerfect());
        Object::Delete(canvas);
        Object::Delete(other);
    }
}

TEST(CanvasStoredForm, TheGroupBytesEndAligned)
{
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        CanvasGroup* group = MakeDetached<CanvasGroup>();
        group->SetAlpha(0.5f);
        group->SetInteractable(false);
        group->SetIgnoreParentGroups(true);
        test::HandWrittenBytes bytes(bigEndian);
        // Three single-byte flags end the group, and the middle one is a field the test leaves at
        // its default of 1. The closing align pads after them; the canvas has no such padding
        // after its last byte.
        bytes.Reference(0, 0).UInt8(1).Align().Float(0.5f).UInt8(0).UInt8(1).UInt8(1).Align();
        EXPECT_EQ(StoredBytes(*group, bigEndian), bytes.Get());
        Object::Delete(group);
    }
}

TEST(CanvasStoredForm, TypeTreeRowsCarryVersionsTypesAndMetaFlags)
{
    Canvas* canvas = MakeDetached<Canvas>();
    TypeTree tree;
    test::BuildObjectTypeTree(*canvas, tree);
    EXPECT_EQ(tree.Root().Node().version, 3);
    std::vector<test::NodeRow> rows;
    // Flatten lists a parent before its children, with the depth beside each row. Depth 1
    // therefore picks out the object's own fields, and the parts of a reference follow directly
    // after the reference's row.
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::string> names;
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            names.push_back(row.name);
    // The order matters as much as the names, since a binary read goes through the fields by
    // position and not by name.
    const std::vector<std::string> expected = {"m_GameObject",
                                               "m_Enabled",
                                               "m_RenderMode",
                                               "m_Camera",
                                               "m_PlaneDistance",
                                               "m_PixelPerfect",
                                               "m_ReceivesEvents",
                                               "m_OverrideSorting",
                                               "m_OverridePixelPerfect",
                                               "m_SortingBucketNormalizedSize",
                                               "m_AdditionalShaderChannelsFlag",
                                               "m_SortingLayerID",
                                               "m_SortingOrder",
                                               "m_TargetDisplay"};
    EXPECT_EQ(names, expected);
    // The lambda holds rows by reference, so it searches whatever rows contains at the time of the
    // call; the group's check at the end relies on this. A name that is not there gives a default
    // row. The depth keeps a nested field of the same name from being taken for the object's own.
    auto find = [&](const char* name, int depth = 1) {
        for (const test::NodeRow& row : rows)
            if (row.name == name && row.depth == depth)
                return row;
        return test::NodeRow{};
    };
    const uint32_t kAligned = 0x4000;
    EXPECT_EQ(find("m_AdditionalShaderChannelsFlag").metaFlags & kAligned, kAligned);
    EXPECT_EQ(find("m_TargetDisplay").metaFlags & kAligned, 0u);
    EXPECT_EQ(find("m_TargetDisplay").type, "SInt8");
    EXPECT_EQ(find("m_SortingOrder").type, "SInt16");
    EXPECT_EQ(find("m_SortingOrder").metaFlags, 0x1u);
    EXPECT_EQ(find("m_SortingLayerID").metaFlags, 0x800001u);
    EXPECT_EQ(find("m_Camera").type, "PPtr<Camera>");
    // m_FileID and m_PathID lie one level below m_Camera and are shared names of every reference,
    // so they are found by their place after it. Writing the bound as i + 2 < size keeps both
    // look-aheads in range and avoids the unsigned wrap that size - 2 would give for fewer than
    // two rows.
    for (size_t i = 0; i + 2 < rows.size(); ++i)
    {
        if (rows[i].name != "m_Camera")
            continue;
        EXPECT_EQ(rows[i + 1].name, "m_FileID");
        EXPECT_EQ(rows[i + 1].metaFlags, 0x800001u);
        EXPECT_EQ(rows[i + 2].name, "m_PathID");
        EXPECT_EQ(rows[i + 2].metaFlags, 0x800001u);
    }
    Object::Delete(canvas);

    CanvasGroup* group = MakeDetached<CanvasGroup>();
    TypeTree groupTree;
    test::BuildObjectTypeTree(*group, groupTree);
    EXPECT_EQ(groupTree.Root().Node().version, 1);
    // Emptied first so that find sees the group's rows and none of the canvas's.
    rows.clear();
    test::Flatten(groupTree.Root(), 0, rows);
    EXPECT_EQ(find("m_IgnoreParentGroups").metaFlags & kAligned, kAligned);
    Object::Delete(group);
}

// A stored version-2 layout: the same fields; read through its tree the channel flags become 25
// whatever the file held. A version-3 tree keeps them.
struct StoredCanvasV2
{
    // The version is a field, so one struct stands for all the versions the test stores. The value
    // 4 differs from the 25 that a conversion gives, which makes the two outcomes easy to tell
    // apart.
    int version = 2;
    int32_t channels = 4;
    float planeDistance = 7.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Only these two fields are stored, in this order; the reading canvas matches them by name
        // through the tree and does without the rest.
        transfer.SetVersion(version);
        transfer.Transfer(planeDistance, "m_PlaneDistance");
        transfer.Transfer(channels, "m_AdditionalShaderChannelsFlag");
    }
};

TEST(CanvasStoredForm, OldVersionsReadTheChannelFlagsAs25)
{
    for (const int version : {1, 2, 3})
    {
        SCOPED_TRACE(version);
        StoredCanvasV2 layout;
        layout.version = version;
        // The image pairs the stored bytes with the type tree that describes them, under the class
        // name the canvas reads as.
        test::StoredLayoutImage<StoredCanvasV2> image(layout, "Canvas");
        Canvas* canvas = MakeDetached<Canvas>();
        test::ReadObjectWithStoredTree(image.tree, image.bytes, *canvas);
        // The plane distance is the control: it comes through unchanged in every version, so a
        // change in the channel flags is a conversion and not a misread layout.
        EXPECT_EQ(canvas->GetPlaneDistance(), 7.0f);
        EXPECT_EQ(canvas->GetAdditionalShaderChannels(), version <= 2 ? Canvas::kLegacyShaderChannels : 4);
        // The binary read converts nothing.
        Canvas* binary = MakeDetached<Canvas>();
        // After a read of version 1 or 2 the canvas holds 25. Setting 4 again lets the next check
        // tell a plain copy from a conversion, which would turn it back into 25.
        canvas->SetAdditionalShaderChannels(4);
        EXPECT_GT(test::ReadObjectBytes(test::WriteObjectBytes(*canvas), *binary), 0u);
        EXPECT_EQ(binary->GetAdditionalShaderChannels(), 4);
        Object::Delete(canvas);
        Object::Delete(binary);
    }
}

TEST(CanvasStoredForm, TheRemapSeesTheGameObjectThenTheCamera)
{
    Canvas* canvas = MakeDetached<Canvas>();
    Camera* camera = MakeDetached<Camera>();
    Camera* replacement = MakeDetached<Camera>();
    canvas->SetCamera(camera);
    test::RecordingRemap remap;
    // Maps the first camera's ID to the second's, so a replaced reference can be told from one
    // that was merely visited.
    remap.mapping.push_back({camera->GetInstanceID(), replacement->GetInstanceID()});
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, true);
    canvas->VirtualTransfer(transfer);
    ASSERT_EQ(remap.visits.size(), 2u);
    // Each visit records the instance ID and the meta flags. The null game object reference is
    // visited too, with ID 0, which is why the camera comes second and the count is 2.
    EXPECT_EQ(remap.visits[0].first, 0);
    EXPECT_EQ(remap.visits[1].first, camera->GetInstanceID());
    EXPECT_EQ(remap.visits[1].second, kMetaFlagNotAnimatable | kMetaFlagHiddenPart);
    // The ID that the remap returned has been written back into the canvas, not just reported.
    EXPECT_EQ(canvas->GetCameraInstanceID(), replacement->GetInstanceID());
    Object::Delete(canvas);
    Object::Delete(camera);
    Object::Delete(replacement);
}

TEST(CanvasStoredForm, HostileNumbersAreKeptButReadSafely)
{
    Canvas* canvas = MakeDetached<Canvas>();
    test::HandWrittenBytes bytes;
    // NaN makes every ordered comparison false, so a range check has to be written with it in
    // mind; infinity and NaN each go into a different float field here.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    bytes.Reference(0, 0).UInt8(1).Align();
    bytes.Int32(9).Reference(0, 0).Float(std::numeric_limits<float>::infinity());
    bytes.UInt8(0).UInt8(1).UInt8(0).UInt8(0).Float(nan).Int32(0).Align();
    bytes.Int32(0).Int16(3).UInt8(0);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    for (uint8_t byte : bytes.Get())
        data.push_back(byte);
    // The whole buffer is used up, so odd values in the fields do not stop or shift the read.
    EXPECT_EQ(test::ReadObjectBytes(data, *canvas), data.size());
    // The stored mode stays 9, and the fallback happens in the getters: mode 9 acts as world, the
    // infinite plane distance reads as 100 and the NaN bucket size as 0.1.
    EXPECT_EQ(canvas->GetStoredRenderMode(), 9);
    EXPECT_EQ(canvas->GetRenderMode(), kRenderModeWorld);
    EXPECT_EQ(canvas->GetPlaneDistance(), 100.0f);
    EXPECT_EQ(canvas->GetSortingBucketNormalizedSize(), 0.1f);
    Object::Delete(canvas);
}
// A loaded render mode that names none is said, once however often the canvas awakes; the
// three modes and a canvas made by code say nothing.
TEST(CanvasStoredForm, ALoadedRenderModeThatNamesNoneIsSaidOnce)
{
    struct Row
    {
        int32_t renderMode;
        AwakeFromLoadMode mode;
        bool said;
    };
    // The last row has a mode that names none but awakes by the default path, so it shows that the
    // message depends on loading from a file as well as on the value. The lowest int is written as
    // a subtraction because 2147483648 alone does not fit an int.
    const Row rows[] = {
        {kRenderModeOverlay, kAwakeModeLoadedFromFile, false},
        {kRenderModeCamera, kAwakeModeLoadedFromFile, false},
        {kRenderModeWorld, kAwakeModeLoadedFromFile, false},
        {3, kAwakeModeLoadedFromFile, true},
        {-1, kAwakeModeLoadedFromFile, true},
        {-2147483647 - 1, kAwakeModeLoadedFromFile, true},
        {9, kAwakeModeDefault, false},
    };
    // The set of messages already said outlives a single test, so an earlier run could silence a
    // row. It is cleared once for all the rows: each bad mode must still get a message of its own.
    ClearLogMessageOnceSet();
    for (const Row& row : rows)
    {
        Canvas* canvas = MakeDetached<Canvas>();
        canvas->SetRenderMode(row.renderMode);
        test::LogCapture log;
        canvas->AwakeFromLoad(row.mode);
        canvas->AwakeFromLoad(row.mode);
        const std::vector<test::CapturedRecord> records = log.Records();
        // An assertion and not an expectation, because records[0] is read below. Two awakes of a
        // canvas with mode 3 give one record, and two with a valid mode give none.
        ASSERT_EQ(records.size(), row.said ? 1u : 0u) << row.renderMode;
        if (row.said)
        {
            EXPECT_EQ(records[0].message, std::string("Canvas '") + canvas->GetName() + "' has a render mode of " +
                                              std::to_string(row.renderMode) + ", which names none: it is drawn in world space");
            EXPECT_EQ(records[0].instanceID, canvas->GetInstanceID());
            EXPECT_NE(records[0].mode & kLogModeWarning, 0);
        }
        Object::Delete(canvas);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
