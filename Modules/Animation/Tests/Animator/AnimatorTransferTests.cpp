// The Animator as an engine class and as stored data: its class record, the bytes a fresh one
// writes (hand-written here), the type tree against its node list, the guided read of older
// data (version 2 tells the physics-step mode by "m_AnimatePhysics", version 3 never reads it)
// and Reset's defaults.
#include "Modules/Animation/Animator/Animator.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Owns one Animator for the length of a scope. The ASSERT macros leave a test by returning, so
// deletion in the destructor still happens when a check stops the test early. Keep it a local that
// is not copied, since the destructor deletes the pointer it holds.
struct AnimatorObject
{
    Animator* animator = test::ProduceForTest<Animator>();
    ~AnimatorObject() { Object::Delete(animator); }
};

// Puts written bytes into the vector type the hand-written bytes come in, so that EXPECT_EQ
// compares size and content together and prints both sides when they differ.
std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

TEST(AnimatorClass, RegistersAsClass95OfCoreDerivedFromBehaviour)
{
    const TypeRecord* type = GetTypeRegistry().FindTypeByName("Animator", false);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->classID, 95);
    EXPECT_STREQ(type->module, "Core");
    // The base is compared by address: it has to be Behaviour's own record, not one with equal
    // content.
    EXPECT_EQ(type->base, &Behaviour::s_TypeRecord);
    EXPECT_NE(type->factory, nullptr);
}

// Behaviour's part (a null game object, enabled, aligned), then the Animator's: two null
// references, both modes 0, the flags 0 0 | 1 1, each pair padded by two zero bytes.
TEST(AnimatorStoredForm, AFreshAnimatorWritesNullReferencesZeroModesAndTwoPaddedFlagPairs)
{
    AnimatorObject object;
    test::HandWrittenBytes expected;
    // The reference takes 4 + 8 bytes and the enabled flag one more; Align fills the 13 bytes up
    // to 16. With 24 bytes of references, 8 of modes and 8 of flags, the whole form is 56 bytes.
    expected.Int32(0).Int64(0).UInt8(1).Align();
    expected.Int32(0).Int64(0).Int32(0).Int64(0);
    expected.Int32(0).Int32(0);
    expected.UInt8(0).UInt8(0).UInt8(0).UInt8(0);
    expected.UInt8(1).UInt8(1).UInt8(0).UInt8(0);
    EXPECT_EQ(ToVector(test::WriteObjectBytes(*object.animator)), expected.Get());
}

// Without file-local references the instance ID stands in the file-index slot; the path bytes
// are written 0 and not read back.
TEST(AnimatorStoredForm, ReferencesWithoutFileLocalFormCarryTheInstanceIDAndZeroPathBytes)
{
    AnimatorObject object;
    test::HandWrittenBytes stored;
    stored.Int32(0).Int64(0).UInt8(1).Align();
    // The avatar's path half is not zero here, so the written form below can differ from the read
    // one in just these eight bytes. The negative controller ID shows that the sign survives.
    stored.Int32(4242).Int64(0x0102030405060708).Int32(-77).Int64(0);
    stored.Int32(2).Int32(1);
    // Each flag is the opposite of what a fresh Animator writes (0 0, then 1 1), so a flag the
    // read passed over would show in the checks below.
    stored.UInt8(1).UInt8(1).UInt8(0).UInt8(0);
    stored.UInt8(0).UInt8(0).UInt8(0).UInt8(0);
    const dynamic_array<uint8_t> bytes(stored.Get().data(), stored.Get().data() + stored.Size(), kMemTempAlloc);
    // The read has to consume the whole image. A field read too short or too long, or a missed
    // padding, changes the count even where the values happen to fit.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *object.animator), bytes.size());
    Animator& animator = *object.animator;
    EXPECT_EQ(animator.GetAvatarID(), 4242);
    EXPECT_EQ(animator.GetControllerID(), -77);
    EXPECT_EQ(animator.GetCullingMode(), AnimatorCullingMode::CullCompletely);
    EXPECT_EQ(animator.GetUpdateMode(), AnimatorUpdateMode::AnimatePhysics);
    EXPECT_TRUE(animator.GetApplyRootMotion());
    EXPECT_TRUE(animator.GetLinearVelocityBlending());
    EXPECT_FALSE(animator.GetHasTransformHierarchy());
    EXPECT_FALSE(animator.GetAllowConstantClipSamplingOptimization());

    test::HandWrittenBytes written;
    written.Int32(0).Int64(0).UInt8(1).Align();
    written.Int32(4242).Int64(0).Int32(-77).Int64(0).Int32(2).Int32(1);
    written.UInt8(1).UInt8(1).UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(0);
    EXPECT_EQ(ToVector(test::WriteObjectBytes(animator)), written.Get());
}

// Compares the flattened tree from m_Avatar to its end, so an added, missing, renamed or reordered
// field fails here. A deliberate change to the stored fields needs the rows below changed with it.
TEST(AnimatorStoredForm, TheTypeTreeListsTheEightFieldsWithTheirFlagsUnderVersion3)
{
    AnimatorObject object;
    TypeTree tree;
    test::BuildObjectTypeTree(*object.animator, tree);
    EXPECT_EQ(tree.Root().Node().version, 3);
    EXPECT_STREQ(tree.Root().TypeName(), "Animator");
    EXPECT_NE(tree.Root().Node().metaFlags & 0x8000u, 0u);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Skips the root and the base class's rows. If there is no m_Avatar row, the index stops at
    // rows.size() and the assertion ends the test before the range is built.
    size_t first = 0;
    while (first < rows.size() && rows[first].name != "m_Avatar")
        ++first;
    ASSERT_LT(first, rows.size());
    const std::vector<test::NodeRow> own(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end());
    // A row holds depth, name, type, size and flags. The root has depth 0, so fields stand at 1
    // and the two halves of a reference at 2, whose 4 and 8 bytes make its 12. The bit 0x4000 is
    // set on the second flag of each pair, the field after which the stored form is padded.
    const std::vector<test::NodeRow> expected = {
        {1, "m_Avatar", "PPtr<Avatar>", 12, 0x0},
        {2, "m_FileID", "int", 4, 0x800001},
        {2, "m_PathID", "SInt64", 8, 0x800001},
        {1, "m_Controller", "PPtr<RuntimeAnimatorController>", 12, 0x0},
        {2, "m_FileID", "int", 4, 0x800001},
        {2, "m_PathID", "SInt64", 8, 0x800001},
        {1, "m_CullingMode", "int", 4, 0x0},
        {1, "m_UpdateMode", "int", 4, 0x0},
        {1, "m_ApplyRootMotion", "bool", 1, 0x800000},
        {1, "m_LinearVelocityBlending", "bool", 1, 0x804000},
        {1, "m_HasTransformHierarchy", "bool", 1, 0x800000},
        {1, "m_AllowConstantClipSamplingOptimization", "bool", 1, 0x804000},
    };
    EXPECT_EQ(own, expected);
    // Behaviour's two fields come first.
    ASSERT_GE(first, 2u);
    // Row 0 is the root itself, so the base class's first field is row 1; the assertion before it
    // makes sure that row exists.
    EXPECT_EQ(rows[1].name, "m_GameObject");
}

// An older Animator's stored layout: version 2, with or without "m_AnimatePhysics" after the
// linear velocity flag.
struct OldAnimatorLayout
{
    // The version is a member so that the same layout can also be stored as version 3, which shows
    // the extra field being ignored there.
    int16_t version = 2;
    bool withAnimatePhysics = true;
    bool animatePhysics = true;
    int32_t updateMode = 2;

    // Describes the stored fields for the image built from this layout, in the order they lie in
    // the data. The names have to match the Animator's, since the guided read finds values by
    // them.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        PPtr<GameObject> gameObject;
        uint8_t enabled = 1;
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        PPtr<Avatar> avatar;
        PPtr<RuntimeAnimatorController> controller;
        // These values differ from a fresh Animator's (0 for the mode, 0 0 and 1 1 for the flags),
        // so the checks on the neighbouring fields can tell a real read from a default left in
        // place.
        int32_t culling = 1;
        bool applyRootMotion = true;
        bool linear = true;
        bool hierarchy = false;
        bool allow = false;
        transfer.Transfer(avatar, "m_Avatar");
        transfer.Transfer(controller, "m_Controller");
        transfer.Transfer(culling, "m_CullingMode");
        transfer.Transfer(updateMode, "m_UpdateMode");
        transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
        transfer.Transfer(linear, "m_LinearVelocityBlending");
        // The optional flag lies inside the first group, before its padding: three flags and one
        // padding byte with it, two and two without. The fields that follow start at the same
        // offset either way.
        if (withAnimatePhysics)
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        transfer.Align();
        transfer.Transfer(hierarchy, "m_HasTransformHierarchy");
        transfer.Transfer(allow, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
};

TEST(AnimatorStoredForm, OlderDataTellsThePhysicsModeByAnimatePhysicsAndVersion3NeverReadsIt)
{
    struct Case
    {
        int16_t version;
        bool withAnimatePhysics;
        bool animatePhysics;
        AnimatorUpdateMode expected;
    };
    // Mode 2 is stored in each case. Version 2 gives AnimatePhysics or Normal from the flag, and
    // Normal when the flag is absent, so the stored 2 does not come through; version 3 gives
    // UnscaledTime, which is that 2, whatever the flag says.
    const Case cases[] = {
        {2, true, true, AnimatorUpdateMode::AnimatePhysics}, {2, true, false, AnimatorUpdateMode::Normal},
        {2, false, false, AnimatorUpdateMode::Normal},       {3, true, true, AnimatorUpdateMode::UnscaledTime},
        {3, true, false, AnimatorUpdateMode::UnscaledTime},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " field " << c.withAnimatePhysics << " value " << c.animatePhysics);
        OldAnimatorLayout layout;
        layout.version = c.version;
        layout.withAnimatePhysics = c.withAnimatePhysics;
        layout.animatePhysics = c.animatePhysics;
        layout.updateMode = 2;
        test::StoredLayoutImage image(layout, "Animator");
        AnimatorObject object;
        // The all-ones result is treated as a failed read. It is asserted first because the values
        // checked afterwards mean nothing if the data was not read.
        ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *object.animator), ~uint64_t(0));
        EXPECT_EQ(object.animator->GetUpdateMode(), c.expected);
        // The neighbours read as stored.
        EXPECT_EQ(object.animator->GetCullingMode(), AnimatorCullingMode::CullUpdateTransforms);
        EXPECT_TRUE(object.animator->GetLinearVelocityBlending());
        EXPECT_FALSE(object.animator->GetHasTransformHierarchy());
        EXPECT_FALSE(object.animator->GetAllowConstantClipSamplingOptimization());
    }
}

// A stored layout without the flags: they keep the constructor's values.
struct TruncatedAnimatorLayout
{
    // Stores a single field, without even the base class's part, so the remaining members have no
    // node in the tree to be read from.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Under version 3 the older flag has no say in the update mode, so the Normal expected by
        // the test is the value the Animator held before the read.
        transfer.SetVersion(3);
        int32_t culling = 2;
        transfer.Transfer(culling, "m_CullingMode");
    }
};

TEST(AnimatorStoredForm, FieldsTheDataDoesNotHoldKeepTheirValues)
{
    TruncatedAnimatorLayout layout;
    test::StoredLayoutImage image(layout, "Animator");
    AnimatorObject object;
    ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *object.animator), ~uint64_t(0));
    // The one stored field: 2 differs from the fresh mode 0, which proves that the read took place
    // and that the untouched values beside it are not the result of a read that did nothing.
    EXPECT_EQ(object.animator->GetCullingMode(), AnimatorCullingMode::CullCompletely);
    EXPECT_EQ(object.animator->GetUpdateMode(), AnimatorUpdateMode::Normal);
    EXPECT_TRUE(object.animator->GetHasTransformHierarchy());
    EXPECT_TRUE(object.animator->GetAllowConstantClipSamplingOptimization());
}

// Starts from stored data in which each field Reset restores is off its default: culling 1, update
// 2, root motion on, hierarchy off. The fields it keeps also differ from a fresh Animator's, so a
// Reset that cleared too much would fail as well.
TEST(AnimatorReset, ResetRestoresModesRootMotionAndHierarchyAndKeepsTheRest)
{
    AnimatorObject object;
    test::HandWrittenBytes stored;
    stored.Int32(0).Int64(0).UInt8(1).Align();
    stored.Int32(11).Int64(0).Int32(12).Int64(0).Int32(1).Int32(2);
    stored.UInt8(1).UInt8(1).UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(0);
    const dynamic_array<uint8_t> bytes(stored.Get().data(), stored.Get().data() + stored.Size(), kMemTempAlloc);
    test::ReadObjectBytes(bytes, *object.animator);
    Animator& animator = *object.animator;
    animator.Reset();
    EXPECT_EQ(animator.GetCullingMode(), AnimatorCullingMode::AlwaysAnimate);
    EXPECT_EQ(animator.GetUpdateMode(), AnimatorUpdateMode::Normal);
    EXPECT_FALSE(animator.GetApplyRootMotion());
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_TRUE(animator.GetLinearVelocityBlending());
    EXPECT_FALSE(animator.GetAllowConstantClipSamplingOptimization());
    // 11 and 12 are plain numbers compared as IDs; the test creates no avatar or controller for
    // them.
    EXPECT_EQ(animator.GetAvatarID(), 11);
    EXPECT_EQ(animator.GetControllerID(), 12);
}

TEST(AnimatorStoredForm, TheRemapPassShowsAndReplacesBothReferences)
{
    AnimatorObject object;
    Avatar* avatar = test::ProduceForTest<Avatar>();
    RuntimeAnimatorController* controller = test::ProduceForTest<AnimatorController>();
    test::HandWrittenBytes stored;
    stored.Int32(0).Int64(0).UInt8(1).Align();
    stored.Int32(30).Int64(0).Int32(40).Int64(0).Int32(0).Int32(0);
    stored.UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(1).UInt8(1).UInt8(0).UInt8(0);
    const dynamic_array<uint8_t> bytes(stored.Get().data(), stored.Get().data() + stored.Size(), kMemTempAlloc);
    test::ReadObjectBytes(bytes, *object.animator);
    test::RecordingRemap functor;
    // Pairs of old and new ID. The new ones belong to real objects of the types the two references
    // expect.
    functor.mapping = {{30, avatar->GetInstanceID()}, {40, controller->GetInstanceID()}};
    // The last argument makes the pass write the functor's answers back into the object; with
    // false it only shows the references.
    PPtrRemapTransfer remap(kTransferOptionNone, functor, true);
    object.animator->VirtualTransfer(remap);
    // Three visits, because the base class's game object reference comes first at index 0. The
    // count is asserted before the entries are indexed.
    ASSERT_EQ(functor.visits.size(), 3u);
    EXPECT_EQ(functor.visits[1].first, 30);
    EXPECT_EQ(functor.visits[2].first, 40);
    EXPECT_EQ(object.animator->GetAvatarID(), avatar->GetInstanceID());
    EXPECT_EQ(object.animator->GetControllerID(), controller->GetInstanceID());
    Object::Delete(avatar);
    Object::Delete(controller);
}

// The tolerant read of the two references under their stored tree: the "int" file index and the
// "SInt64" path halves are read at their nodes' places, whole values byte-reversed for data
// stored big-endian (option 0x200), and the fields after them land where they should.
TEST(AnimatorStoredForm, TheReferencesReadTheirIntAndSInt64HalvesInEitherByteOrder)
{
    // This Animator only supplies the type tree, which is built once and serves both byte orders,
    // as it describes the fields and not their bytes.
    AnimatorObject source;
    TypeTree tree;
    test::BuildObjectTypeTree(*source.animator, tree);
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        test::HandWrittenBytes stored(bigEndian);
        stored.Int32(0).Int64(0).UInt8(1).Align();
        // The bytes of 0x01020304 all differ, so a missing swap would read as 0x04030201. The path
        // halves are not zero either, so an ID taken from the wrong place would not pass as an
        // empty one.
        stored.Int32(0x01020304).Int64(0x0A0B0C0D0E0F1011).Int32(-7).Int64(-1).Int32(2).Int32(1);
        // Single bytes are the same in both orders. The pairs 1 0 and 0 1 show a flag read from
        // its neighbour's place.
        stored.UInt8(1).UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(1).UInt8(0).UInt8(0);
        const dynamic_array<uint8_t> bytes(stored.Get().data(), stored.Get().data() + stored.Size(), kMemTempAlloc);
        AnimatorObject object;
        ASSERT_NE(test::ReadObjectWithStoredTree(tree, bytes, *object.animator, bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone),
                  ~uint64_t(0));
        EXPECT_EQ(object.animator->GetAvatarID(), 0x01020304);
        EXPECT_EQ(object.animator->GetControllerID(), -7);
        EXPECT_EQ(object.animator->GetCullingMode(), AnimatorCullingMode::CullCompletely);
        EXPECT_EQ(object.animator->GetUpdateMode(), AnimatorUpdateMode::AnimatePhysics);
        EXPECT_TRUE(object.animator->GetApplyRootMotion());
        EXPECT_FALSE(object.animator->GetLinearVelocityBlending());
        EXPECT_FALSE(object.animator->GetHasTransformHierarchy());
        EXPECT_TRUE(object.animator->GetAllowConstantClipSamplingOptimization());
    }
}

// A remap pass that does not apply its answers shows the behaviour's reference, then the avatar,
// then the controller, and leaves both as they were.
TEST(AnimatorStoredForm, ARemapPassWithoutApplyingKeepsBothReferences)
{
    AnimatorObject object;
    test::HandWrittenBytes stored;
    stored.Int32(0).Int64(0).UInt8(1).Align();
    stored.Int32(30).Int64(0).Int32(40).Int64(0).Int32(0).Int32(0);
    stored.UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(1).UInt8(1).UInt8(0).UInt8(0);
    const dynamic_array<uint8_t> bytes(stored.Get().data(), stored.Get().data() + stored.Size(), kMemTempAlloc);
    test::ReadObjectBytes(bytes, *object.animator);
    test::RecordingRemap functor;
    // The answers 31 and 41 need no objects behind them, since the pass does not apply them; they
    // only have to differ from 30 and 40 so that an unwanted write would show.
    functor.mapping = {{30, 31}, {40, 41}};
    PPtrRemapTransfer remap(kTransferOptionNone, functor, false);
    object.animator->VirtualTransfer(remap);
    // The functor is asked about each reference even though its answers are dropped, so such a
    // pass can be used to collect references.
    ASSERT_EQ(functor.visits.size(), 3u);
    EXPECT_EQ(functor.visits[1].first, 30);
    EXPECT_EQ(functor.visits[2].first, 40);
    EXPECT_EQ(object.animator->GetAvatarID(), 30);
    EXPECT_EQ(object.animator->GetControllerID(), 40);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
