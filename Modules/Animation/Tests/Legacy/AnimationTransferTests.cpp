// The Animation component's stored form against hand-written bytes (binary write and read, the
// culling types 2 and 3 stored as 1), and older data read through stored type trees: version 2's
// "m_AnimateOnlyIfVisible" and the old names "m_PlayFixedFrameRate" and "m_AnimateIfVisible".
#include "Modules/Animation/Legacy/Animation.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Owns one component for the length of a scope. The destructor deletes it even when a failed
// ASSERT returns early, and a loop that declares one per pass starts each case from the defaults,
// not from what the last case read.
struct AnimationObject
{
    Animation* animation = test::ProduceForTest<Animation>();
    ~AnimationObject() { Object::Delete(animation); }
};

// Gives the written bytes the same container type as the hand-written ones, so that EXPECT_EQ can
// compare them whole and print both on a mismatch.
std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

TEST(AnimationClass, RegistersAsClass111DerivedFromBehaviourWithTheDefaults)
{
    const TypeRecord* type = GetTypeRegistry().FindTypeByName("Animation", false);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->classID, 111);
    // Compares addresses: the registry must point at Behaviour's own static record, not at an
    // equal copy.
    EXPECT_EQ(type->base, &Behaviour::s_TypeRecord);
    AnimationObject object;
    EXPECT_EQ(object.animation->GetWrapMode(), kClipWrapDefault);
    EXPECT_TRUE(object.animation->GetPlayAutomatically());
    EXPECT_FALSE(object.animation->GetAnimatePhysics());
    EXPECT_EQ(object.animation->GetCullingType(), kLegacyCullingAlwaysAnimate);
}

// Behaviour's part, a null default clip, no clips, wrap 0, the two flags padded to 4, culling 0.
TEST(AnimationStoredForm, AFreshComponentWritesItsSixFields)
{
    AnimationObject object;
    test::HandWrittenBytes expected;
    // The game object reference is a 4-byte file ID and an 8-byte path ID, then comes the enabled
    // byte with its padding: 12 + 1 + 3 = 16 bytes. The clip reference adds 12 and the clip count,
    // wrap mode, flags and culling type 4 each, 44 bytes in all.
    expected.Int32(0).Int64(0).UInt8(1).Align();
    expected.Int32(0).Int64(0);
    expected.Int32(0);
    expected.Int32(0);
    // Play automatically is 1 and animate physics 0. The two zeros after them are the padding,
    // written by hand so that its content is compared too.
    expected.UInt8(1).UInt8(0).UInt8(0).UInt8(0);
    expected.Int32(0);
    EXPECT_EQ(ToVector(test::WriteObjectBytes(*object.animation)), expected.Get());
}

TEST(AnimationStoredForm, ReadingTakesTheClipsAndStoresCullingTypesTwoAndThreeAsOne)
{
    for (int32_t stored : {0, 1, 2, 3})
    {
        AnimationObject object;
        test::HandWrittenBytes bytes;
        bytes.Int32(0).Int64(0).UInt8(1).Align();
        // With a path ID of 0, the file ID comes back as the reference's instance ID, which is how
        // 77 is found again below.
        bytes.Int32(77).Int64(0);
        // A count of 2, then the two references. The second one is negative to show that the sign
        // survives the read.
        bytes.Int32(2).Int32(77).Int64(0).Int32(-12).Int64(0);
        bytes.Int32(2);
        // Both flags are the reverse of a fresh component's, so a read that skipped them would
        // fail the checks below.
        bytes.UInt8(0).UInt8(1).UInt8(0).UInt8(0);
        bytes.Int32(stored);
        const dynamic_array<uint8_t> data(bytes.Get().data(), bytes.Get().data() + bytes.Size(), kMemTempAlloc);
        // The result is the number of bytes consumed. Equality with the whole size shows that no
        // field was missed and nothing was left at the end.
        EXPECT_EQ(test::ReadObjectBytes(data, *object.animation), data.size());
        Animation& animation = *object.animation;
        EXPECT_EQ(animation.GetDefaultClip().GetInstanceID(), 77);
        // Must stop the test on a wrong count, because the next line indexes the second clip.
        ASSERT_EQ(animation.GetClipList().size(), 2u);
        EXPECT_EQ(animation.GetClipList()[1].GetInstanceID(), -12);
        EXPECT_EQ(animation.GetWrapMode(), kClipWrapLoop);
        EXPECT_FALSE(animation.GetPlayAutomatically());
        EXPECT_TRUE(animation.GetAnimatePhysics());
        // Stored 0 and 1 come back as they are, while 2 and 3 both come back as 1.
        EXPECT_EQ(animation.GetCullingType(), stored >= 2 ? 1 : stored) << stored;
    }
}

// Older layouts: version 2 with the visibility flag under its current or its old name, and the
// physics flag under its old name.
struct OldAnimationLayout
{
    int16_t version = 2;
    // Null leaves the field out of the tree and the bytes altogether, which differs from storing
    // false.
    const char* visibleName = "m_AnimateOnlyIfVisible";
    bool visible = true;
    const char* physicsName = "m_PlayFixedFrameRate";
    // A negative value leaves the culling type out, so that the visibility flag alone can decide
    // it.
    int32_t culling = -1;

    // Describes the old layout by its order of calls. StoredLayoutImage turns it into a tree and
    // matching bytes, so a field moved, renamed or skipped here changes both together.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        PPtr<GameObject> gameObject;
        uint8_t enabled = 1;
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        PPtr<AnimationClip> clip;
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        int32_t wrap = 4;
        // These two flags and the wrap mode differ from a fresh component's values, so the checks
        // after the read can't pass on defaults.
        bool automatically = false;
        bool physics = true;
        transfer.Transfer(clip, "m_Animation");
        transfer.Transfer(clips, "m_Animations");
        transfer.Align();
        transfer.Transfer(wrap, "m_WrapMode");
        if (visibleName != nullptr)
            transfer.Transfer(visible, visibleName);
        transfer.Transfer(automatically, "m_PlayAutomatically");
        transfer.Transfer(physics, physicsName);
        // One alignment covers the whole run of flags: three bytes and one of padding with the
        // visibility flag, two and two without it.
        transfer.Align();
        if (culling >= 0)
            transfer.Transfer(culling, "m_CullingType");
    }
};

TEST(AnimationStoredForm, OlderDataTellsTheCullingTypeByTheVisibilityFlag)
{
    struct Case
    {
        int16_t version;
        const char* visibleName;
        bool visible;
        int32_t culling;
        int32_t expected;
    };
    // In version 2 a true flag gives culling type 1 and a false one 0. With the flag absent, or in
    // version 3, the component keeps its default of 0. The row with culling 3 has a false flag, so
    // its expected 1 can come from the stored type alone.
    const Case cases[] = {
        {2, "m_AnimateOnlyIfVisible", true, -1, 1},
        {2, "m_AnimateOnlyIfVisible", false, -1, 0},
        {2, "m_AnimateIfVisible", true, -1, 1},
        {2, nullptr, false, -1, 0},
        // A stored culling type follows and wins; 3 is stored as 1.
        {2, "m_AnimateOnlyIfVisible", false, 3, 1},
        // Version 3 never reads the flag.
        {3, "m_AnimateOnlyIfVisible", true, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " field " << (c.visibleName ? c.visibleName : "none"));
        OldAnimationLayout layout;
        layout.version = c.version;
        layout.visibleName = c.visibleName;
        layout.visible = c.visible;
        layout.culling = c.culling;
        test::StoredLayoutImage image(layout, "Animation");
        AnimationObject object;
        // A result with all bits set counts as a failed read and ends the test before the
        // component's values are looked at.
        ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *object.animation), ~uint64_t(0));
        EXPECT_EQ(object.animation->GetCullingType(), c.expected);
        // "m_PlayFixedFrameRate" is read as "m_AnimatePhysics".
        EXPECT_TRUE(object.animation->GetAnimatePhysics());
        // The layout stores 4, the ping-pong mode. This field has the same name in old and new
        // data, so it also shows that the fields around the renamed ones stay in step.
        EXPECT_EQ(object.animation->GetWrapMode(), kClipWrapPingPong);
        EXPECT_FALSE(object.animation->GetPlayAutomatically());
    }
}
// The game object, then the default clip, then every listed clip, each replaced.
TEST(AnimationStoredForm, TheRemapPassShowsAndReplacesTheDefaultAndEveryListedClip)
{
    AnimationObject object;
    object.animation->SetDefaultClip(30);
    // The same ID as the default clip, on purpose: the pass must show it once for each place that
    // holds it, not once for each distinct ID.
    object.animation->GetClipList().push_back(PPtr<AnimationClip>::FromInstanceID(30));
    object.animation->GetClipList().push_back(PPtr<AnimationClip>::FromInstanceID(50));
    AnimationClip* first = test::ProduceForTest<AnimationClip>();
    AnimationClip* second = test::ProduceForTest<AnimationClip>();
    test::RecordingRemap functor;
    // The new IDs are those of two real clips, while 30 and 50 are just numbers set above. The
    // game object has no entry here.
    functor.mapping = {{30, first->GetInstanceID()}, {50, second->GetInstanceID()}};
    PPtrRemapTransfer remap(kTransferOptionNone, functor, true);
    object.animation->VirtualTransfer(remap);
    // One visit for the game object, one for the default clip and two for the list. The checks
    // below start at index 1, after the game object.
    ASSERT_EQ(functor.visits.size(), 4u);
    EXPECT_EQ(functor.visits[1].first, 30);
    EXPECT_EQ(functor.visits[2].first, 30);
    EXPECT_EQ(functor.visits[3].first, 50);
    EXPECT_EQ(object.animation->GetDefaultClip().GetInstanceID(), first->GetInstanceID());
    EXPECT_EQ(object.animation->GetClipList()[0].GetInstanceID(), first->GetInstanceID());
    EXPECT_EQ(object.animation->GetClipList()[1].GetInstanceID(), second->GetInstanceID());
    Object::Delete(first);
    Object::Delete(second);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
