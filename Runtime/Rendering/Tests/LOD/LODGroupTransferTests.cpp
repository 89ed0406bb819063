// LODGroup's saved form: the type tree against its field table, the binary form against bytes
// written out by hand, a round trip, version-1 data with "LODStruct50" entries (their fade mode
// converted), the consistency check's eight LODs, Reset's storage release and the reference
// remapping of every listed renderer.
#include "Runtime/Rendering/LOD/LODGroup.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/MemoryProbes.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeRow;

// The two flag values are compared exactly in the rows below. This one marks a node whose data is
// followed by padding, such as the one-byte m_AnimateCrossFading.
constexpr uint32_t kAlign = 0x4000;
// Set on a node that has an aligning node somewhere beneath it. The LOD "data" row carries it
// alone, because only its renderer list aligns, while the array inside that list carries kAlign
// alone, because its elements never align.
constexpr uint32_t kAnyChildAligns = 0x8000;

class LODGroupTransfer : public test::RendererTestWorld
{
protected:
    // The groups' game objects are destroyed before the base fixture takes down the world they
    // were created in.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Groups)
            DestroyObjectImmediate(gameObject);
        m_Groups.clear();
        test::RendererTestWorld::TearDown();
    }

    // Creates a game object holding a Transform and an LODGroup; the nullptr ends the list of
    // component names. The fixture keeps the game object, so the returned reference stays valid
    // until TearDown or until a test destroys it.
    LODGroup& MakeGroup(const char* name = "Group")
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "LODGroup", nullptr);
        m_Groups.push_back(gameObject);
        return *gameObject->QueryComponent<LODGroup>();
    }

    // Two LODs: (0.5, 0.25, {first, 0}) and (0.125, 0, {second}).
    static void SetSample(LODGroup& group, InstanceID first, InstanceID second)
    {
        group.SetLocalReferencePoint(Vector3f(1.0f, 2.0f, 3.0f));
        group.SetSize(4.0f);
        group.SetFadeMode(kLODFadeModePercentage);
        group.SetAnimateCrossFading(true);
        dynamic_array<LOD> lods(kMemDynamicArray);
        // This reference is used only until the next emplace_back, which may move the array's
        // elements when it grows. Fill the first LOD completely before adding the second.
        LOD& near = lods.emplace_back(kMemDynamicArray);
        near.screenRelativeHeight = 0.5f;
        near.fadeTransitionWidth = 0.25f;
        near.renderers.push_back(LODRenderer{first});
        // An empty slot in the middle of the data: it must survive saving and loading and still be
        // visited by the remap, so that later renderers keep their positions.
        near.renderers.push_back(LODRenderer{0});
        LOD& far = lods.emplace_back(kMemDynamicArray);
        // The fade width is left unset here, and the binary test expects it to be written as 0.
        // All the numbers of the sample are exact in binary, so the tests can compare them without
        // a tolerance.
        far.screenRelativeHeight = 0.125f;
        far.renderers.push_back(LODRenderer{second});
        group.SetLODs(lods);
    }

    std::vector<GameObject*> m_Groups;
};

TEST_F(LODGroupTransfer, TheTypeTreeFollowsTheFieldTable)
{
    LODGroup& group = MakeGroup();
    TypeTree tree;
    // Builds the tree with the component's own fields included; the tests that compare bytes leave
    // those out through kTransferOptionNoComponentLinks.
    GenerateTypeTree(group, tree, kTransferOptionNone);
    EXPECT_STREQ(tree.Root().TypeName(), "LODGroup");
    EXPECT_EQ(tree.Root().Node().version, 2);
    std::vector<NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Each row is depth, name, type, byte size and flags. Arrays and whatever contains them have
    // size -1, as their length depends on the data. Fixed types add up their children: Vector3f is
    // 3 * 4 = 12, and a PPtr is 4 + 8 = 12, which LODRenderer keeps because it wraps a single
    // PPtr.
    const std::vector<NodeRow> layout = {
        {1, "m_LocalReferencePoint", "Vector3f", 12, 0},
        {2, "x", "float", 4, 0},
        {2, "y", "float", 4, 0},
        {2, "z", "float", 4, 0},
        {1, "m_Size", "float", 4, 0},
        {1, "m_FadeMode", "int", 4, 0},
        {1, "m_AnimateCrossFading", "bool", 1, kAlign},
        {1, "m_LODs", "vector", -1, kAlign | kAnyChildAligns},
        {2, "Array", "Array", -1, kAlign | kAnyChildAligns},
        {3, "size", "int", 4, 0},
        {3, "data", "LOD", -1, kAnyChildAligns},
        {4, "screenRelativeHeight", "float", 4, 0},
        {4, "fadeTransitionWidth", "float", 4, 0},
        {4, "renderers", "vector", -1, kAlign | kAnyChildAligns},
        {5, "Array", "Array", -1, kAlign},
        {6, "size", "int", 4, 0},
        {6, "data", "LODRenderer", 12, 0},
        {7, "renderer", "PPtr<Renderer>", 12, 0},
        {8, "m_FileID", "int", 4, 1},
        {8, "m_PathID", "SInt64", 8, 1},
        {1, "m_Enabled", "bool", 1, kAlign},
    };
    // Must stay an ASSERT: the next two checks count backwards from the end of rows and would
    // leave the vector if it were shorter than the table.
    ASSERT_GT(rows.size(), layout.size());
    // Only the tail is compared, so the rows inherited from the component may change without
    // touching this table. Since m_Enabled is its last row, the group's fields must also end the
    // tree.
    EXPECT_EQ(std::vector<NodeRow>(rows.end() - static_cast<long>(layout.size()), rows.end()), layout);
    // m_GameObject is a PPtr, whose node is followed by its m_FileID and m_PathID rows. It
    // therefore stands three rows before the first row of the table.
    EXPECT_EQ(rows[rows.size() - layout.size() - 3].name, "m_GameObject") << "the component's field comes first";
}

TEST_F(LODGroupTransfer, TheBinaryFormIsTheFieldTableInOrder)
{
    LODGroup& group = MakeGroup();
    MeshRenderer& first = MakeRenderer("First");
    MeshRenderer& second = MakeRenderer("Second");
    SetSample(group, first.GetInstanceID(), second.GetInstanceID());
    test::HandWrittenBytes expected;
    // Three floats for the point, one for the size, the fade mode as an int (Percentage is stored
    // as 2) and the one-byte animate flag: 12 + 4 + 4 + 1 = 21 bytes before the padding.
    expected.Float(1.0f).Float(2.0f).Float(3.0f).Float(4.0f).Int32(2).UInt8(1).Align();
    expected.Int32(2);
    // The list's count is 2 because the empty slot is written as a full reference of zeros. Each
    // list is padded on its own, before the next LOD begins.
    expected.Float(0.5f).Float(0.25f).Int32(2).Reference(first.GetInstanceID(), 0).Reference(0, 0).Align();
    expected.Float(0.125f).Float(0.0f).Int32(1).Reference(second.GetInstanceID(), 0).Align();
    // The first Align closes the m_LODs array. It adds nothing here, because the last renderer
    // list has already aligned the position, but it follows the table step by step.
    expected.Align().UInt8(1).Align();
    // Without component links the stream starts directly at the reference point, so no game object
    // reference appears in the expected bytes.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(group, kTransferOptionNoComponentLinks);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    LODGroup& read = MakeGroup("Read");
    // Reads the bytes written by hand rather than the group's own output, so a mistake shared by
    // writer and reader can't cancel out. The returned size shows that the whole stream was
    // consumed.
    EXPECT_EQ(test::ReadObjectBytes(expected.ToArray(), read, kTransferOptionNoComponentLinks), expected.Size());
    EXPECT_EQ(read.GetLocalReferencePoint(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(read.GetSize(), 4.0f);
    EXPECT_EQ(read.GetFadeMode(), kLODFadeModePercentage);
    EXPECT_TRUE(read.GetAnimateCrossFading());
    ASSERT_EQ(read.GetLODCount(), 2);
    EXPECT_EQ(read.GetLOD(0).fadeTransitionWidth, 0.25f);
    ASSERT_EQ(read.GetLOD(0).renderers.size(), 2u);
    EXPECT_EQ(read.GetLOD(0).renderers[0].renderer, first.GetInstanceID());
    EXPECT_EQ(read.GetLOD(1).renderers[0].renderer, second.GetInstanceID());

    // The tolerant read by name gives the same group, and writing it again the same bytes.
    TypeTree tree;
    // The tree must be built with the same options as the bytes; otherwise it would describe
    // component fields that the stream doesn't contain.
    test::BuildObjectTypeTree(group, tree, kTransferOptionNoComponentLinks);
    LODGroup& tolerant = MakeGroup("Tolerant");
    // The all-ones value is what a failed read returns. What was actually read is checked by the
    // byte comparison below, which also covers the fields without an expectation of their own.
    EXPECT_NE(test::ReadObjectWithStoredTree(tree, written, tolerant, kTransferOptionNoComponentLinks), ~uint64_t(0));
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(tolerant, kTransferOptionNoComponentLinks);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(written.begin(), written.end()));
}

// Version 1: no "m_FadeMode"; each LOD carries its own fade mode.
struct OldLODRenderer
{
    static constexpr const char* kTypeName = "LODRenderer";
    PPtr<Renderer> renderer;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

struct OldLOD
{
    // The element type's name differs from the current "LOD", so the reader has to accept both
    // names for the entries of m_LODs.
    static constexpr const char* kTypeName = "LODStruct50";
    float screenRelativeHeight = 0.0f;
    // Stands between the two floats, where the current LOD has no field. A reader that went by
    // position instead of by name would take it for the fade width.
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<OldLODRenderer> renderers{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
        transfer.Align();
    }
};

// Writes the old layout through its own Transfer, so the order of the calls is the stored order.
// It has neither m_FadeMode nor m_AnimateCrossFading.
struct OldLODGroupLayout
{
    // The values differ from those Reset gives (a zero point and size 1), so a field that was
    // skipped while loading can't pass unnoticed.
    Vector3f point = Vector3f(0.0f, 0.0f, 7.0f);
    float size = 2.0f;
    dynamic_array<OldLOD> lods{kMemTempAlloc};
    bool enabled = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version stored in the tree is what tells this data from the current version 2.
        transfer.SetVersion(1);
        transfer.Transfer(point, "m_LocalReferencePoint");
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(lods, "m_LODs");
        transfer.Align();
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
    }
};

TEST_F(LODGroupTransfer, VersionOneLODsAreUpgradedWithTheirFadeMode)
{
    // The first LOD's mode decides for the whole group: {2, 0} gives CrossFade but {0, 2} gives
    // None. The numbering also changed: an old 1 becomes Percentage, which is now stored as 2, so
    // copying the number across would pick the wrong mode. Without LODs the result is None.
    const struct
    {
        std::vector<int32_t> oldModes;
        LODFadeMode expected;
    } cases[] = {{{2, 0}, kLODFadeModeCrossFade}, {{1}, kLODFadeModePercentage}, {{0, 2}, kLODFadeModeNone}, {{}, kLODFadeModeNone}};
    for (const auto& c : cases)
    {
        OldLODGroupLayout old;
        for (size_t i = 0; i < c.oldModes.size(); ++i)
        {
            OldLOD& lod = old.lods.emplace_back();
            lod.screenRelativeHeight = 0.5f / static_cast<float>(i + 1);
            lod.fadeMode = c.oldModes[i];
            lod.fadeTransitionWidth = 0.125f;
            // The IDs 900 and 901 are only carried through the upgrade; no renderer is created for
            // them.
            lod.renderers.push_back(OldLODRenderer{PPtr<Renderer>::FromInstanceID(static_cast<InstanceID>(900 + i))});
        }
        test::StoredLayoutImage<OldLODGroupLayout> image(old, "LODGroup");
        LODGroup& read = MakeGroup("Old");
        test::ReadObjectWithStoredTree(image.tree, image.bytes, read);
        EXPECT_EQ(read.GetFadeMode(), c.expected) << c.oldModes.size();
        // Must stop the test on a mismatch, since the loop below indexes the LODs by the expected
        // count.
        ASSERT_EQ(read.GetLODCount(), static_cast<int32_t>(c.oldModes.size()));
        EXPECT_EQ(read.GetLocalReferencePoint(), Vector3f(0.0f, 0.0f, 7.0f));
        for (size_t i = 0; i < c.oldModes.size(); ++i)
        {
            EXPECT_EQ(read.GetLOD(static_cast<int32_t>(i)).screenRelativeHeight, 0.5f / static_cast<float>(i + 1));
            EXPECT_EQ(read.GetLOD(static_cast<int32_t>(i)).fadeTransitionWidth, 0.125f);
            ASSERT_EQ(read.GetLOD(static_cast<int32_t>(i)).renderers.size(), 1u);
            EXPECT_EQ(read.GetLOD(static_cast<int32_t>(i)).renderers[0].renderer, static_cast<InstanceID>(900 + i));
        }
    }
}

TEST_F(LODGroupTransfer, TheConsistencyCheckKeepsEightLODs)
{
    LODGroup& group = MakeGroup();
    // Ten LODs with heights 1/2 to 1/11. The check drops the surplus from the end, so LOD 7 keeps
    // its height of 1 / (7 + 2) = 1/9.
    dynamic_array<LOD> lods(kMemDynamicArray);
    for (int i = 0; i < 10; ++i)
        lods.emplace_back(kMemDynamicArray).screenRelativeHeight = 1.0f / static_cast<float>(i + 2);
    group.SetLODs(lods);
    group.CheckConsistency();
    ASSERT_EQ(group.GetLODCount(), 8);
    EXPECT_EQ(group.GetLOD(7).screenRelativeHeight, 1.0f / 9.0f);
}

TEST_F(LODGroupTransfer, ResetFreesOwnedStorageAndForgetsTheRest)
{
    LODGroup& group = MakeGroup();
    SetSample(group, 11, 12);
    group.SetFadeMode(kLODFadeModeCrossFade);
    LODRenderer outside[2] = {{21}, {22}};
    // The sample's LOD array and two owned renderer lists are released by Reset.
    const int64_t before = test::LiveAllocationCount();
    group.Reset();
    EXPECT_EQ(test::LiveAllocationCount(), before - 3);
    // Reset gives the LOD storage back instead of only setting the count to 0, hence the null
    // pointer and the zero capacity.
    EXPECT_EQ(group.GetLODs().data(), nullptr);
    EXPECT_EQ(group.GetLODs().size(), 0u);
    EXPECT_EQ(group.GetLODs().capacity(), 0u);
    EXPECT_EQ(group.GetLocalReferencePoint(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(group.GetSize(), 1.0f);
    EXPECT_EQ(group.GetFadeMode(), kLODFadeModeCrossFade) << "the other settings keep their values";

    // A renderer list over storage it does not own: only the LOD array is freed.
    dynamic_array<LOD> lods(kMemDynamicArray);
    lods.emplace_back(kMemDynamicArray).renderers.WrapOutsideStorage(outside, 2);
    group.SetLODs(lods);
    // Wraps the list again inside the group, so that the count below doesn't depend on how SetLODs
    // copied it. The allocations are counted after this step, which keeps anything it releases out
    // of the difference.
    const_cast<LOD&>(group.GetLOD(0)).renderers.WrapOutsideStorage(outside, 2);
    const int64_t mixed = test::LiveAllocationCount();
    group.Reset();
    EXPECT_EQ(test::LiveAllocationCount(), mixed - 1);
    EXPECT_EQ(outside[1].renderer, 22) << "outside storage is left alone";
}

TEST_F(LODGroupTransfer, TheRemapVisitsTheGameObjectThenEveryRendererInOrder)
{
    LODGroup& group = MakeGroup();
    MeshRenderer& first = MakeRenderer("First");
    MeshRenderer& second = MakeRenderer("Second");
    MeshRenderer& moved = MakeRenderer("Moved");
    SetSample(group, first.GetInstanceID(), second.GetInstanceID());
    const InstanceID gameObjectID = group.GetGameObject().GetInstanceID();
    // The pass without applying must come first: it has to leave the group unchanged, so that the
    // second pass still meets the old ID before replacing it.
    for (bool apply : {false, true})
    {
        test::RecordingRemap remapper;
        // Only the second renderer has a mapping; the first shows that an ID without one is kept.
        remapper.mapping = {{second.GetInstanceID(), moved.GetInstanceID()}};
        PPtrRemapTransfer remap(kTransferOptionNone, remapper, apply);
        group.VirtualTransfer(remap);
        std::vector<InstanceID> visited;
        for (const auto& visit : remapper.visits)
            visited.push_back(visit.first);
        // The 0 in third place is the sample's empty slot, which is offered to the remapper like
        // any other reference.
        const std::vector<InstanceID> order = {gameObjectID, first.GetInstanceID(), 0, second.GetInstanceID()};
        EXPECT_EQ(visited, order) << apply;
        EXPECT_EQ(group.GetLOD(1).renderers[0].renderer, apply ? moved.GetInstanceID() : second.GetInstanceID()) << apply;
        EXPECT_EQ(group.GetLOD(0).renderers[0].renderer, first.GetInstanceID());
    }
}

TEST_F(LODGroupTransfer, AGroupWithoutLODsRemapsOnlyItsGameObject)
{
    LODGroup& group = MakeGroup();
    // The list is emptied explicitly and the remap is applied, so the single visit left is the
    // component's own reference.
    group.SetLODs(dynamic_array<LOD>(kMemDynamicArray));
    test::RecordingRemap remapper;
    PPtrRemapTransfer remap(kTransferOptionNone, remapper, true);
    group.VirtualTransfer(remap);
    ASSERT_EQ(remapper.visits.size(), 1u);
    EXPECT_EQ(remapper.visits[0].first, group.GetGameObject().GetInstanceID());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
