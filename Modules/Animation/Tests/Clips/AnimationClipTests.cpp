/*
 * Builds AnimationClip objects in memory and checks them natively: their time range,
 * notifications, muscle clip answers, compression, stored forms, curve edits and events. The
 * fixture holds one non-legacy clip named "Walk", and a process-wide hook records each call it
 * gets in a global list. Tests change the clip through its setters or its raw curve lists, then
 * compare the message counters of attached components with the recorded hook calls. Changes made
 * through the raw lists leave the cached range alone, so a test must awake or invalidate the clip
 * before reading it. Counters and the hook list are reset after preparatory steps that notify as
 * well, so the numbers that follow belong to the step under test.
 */
#include "Modules/Animation/Clips/AnimationClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Records/AnimationMessages.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Used for event times that the range has to ignore.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The clip whose states a deletion notice looks at, and how many were still linked then.
AnimationClip* gWatchedClip = nullptr;
// Every user that hears the deletion adds its count here, so zero at the end means that none of
// them saw a linked state. The test that reads it resets it first.
size_t gStatesLinkedAtDelete = 0;

// A component using a clip, counting what the clip tells it.
class ClipUser final : public Component
{
public:
    // The list is built with this component as its owner, which is how a message sent through the
    // list finds its way back to the counters below.
    explicit ClipUser(MemoryLabel label) : Component(label), users(this, kMemDynamicArray) {}
    // The address of this record identifies the class: the type registration and both message
    // handlers are filed under it, and both accessors return it.
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // AddUser hands this list to the clip. Once the clip is deleted the list has to be empty
    // again.
    ObjectUserList users;
    // A running total. Tests either reset it after a preparatory step or compare it with a value
    // saved earlier.
    int modified = 0;
    int deleted = 0;

    // The downcast holds because the handler is registered under ClipUser's own record.
    static void HearModified(Object* object, int, const MessageData&) { ++static_cast<ClipUser*>(object)->modified; }
    static void HearDeleted(Object* object, int, const MessageData&)
    {
        // Counted before the link check, so a deletion is noted even when no clip is being
        // watched.
        ++static_cast<ClipUser*>(object)->deleted;
        // The watched clip is in the middle of its destruction here, yet its state list can still
        // be counted. Outside the one test that sets the pointer it is null and the check is
        // skipped.
        if (gWatchedClip != nullptr)
            gStatesLinkedAtDelete += gWatchedClip->GetStateList().CountEntries();
    }
};

// Runs as the class initializer given in the type description. Without these two handlers the
// counters would stay at zero and the tests expecting messages would fail.
void InitializeClipUser()
{
    GetMessageHandlerTable().RegisterHandler(&ClipUser::s_TypeRecord, kOnDidModifyMotionMessage, &ClipUser::HearModified, nullptr);
    GetMessageHandlerTable().RegisterHandler(&ClipUser::s_TypeRecord, kOnDidDeleteMotionMessage, &ClipUser::HearDeleted, nullptr);
}

void RegisterClipTestClasses()
{
    TypeRegistrationDesc user = test::MakeClassDesc(&ClipUser::s_TypeRecord, &Component::s_TypeRecord, "ClipUser", 772101,
                                                    &ProduceObjectOfClass<ClipUser>, sizeof(ClipUser), false);
    // Has to be set before RegisterType gets the description, or the message handlers would not be
    // part of the registration.
    user.initializeClass = &InitializeClipUser;
    GetTypeRegistry().RegisterType(user);
}
// A namespace-scope object, so the registration function is handed over during static
// initialization, before any test body runs.
test::TestClassRegistration s_ClipTestClasses(&RegisterClipTestClasses);

// A state playing a clip, as the legacy animation states link themselves.
struct FakeState
{
    // Has to stay the first member: RecordingHook casts a node's address straight to a FakeState,
    // which works only while the node sits at offset 0.
    AnimationClipStateNode node;
    // Set by hand when a test links the state, and cleared by the hook when the clip goes away.
    AnimationClip* clip = nullptr;
};

// What the hook saw: the clip of each call and the number of states linked then.
struct HookCall
{
    // Null when the clip is being destroyed, otherwise the clip that changed.
    AnimationClip* clip;
    size_t states;
};
// Global, so it outlives a single test. SetUp clears it, and tests clear it again after steps that
// would add calls they don't want to count.
std::vector<HookCall> gHookCalls;

// The legacy module's part: on destruction every state drops its clip.
void RecordingHook(AnimationClip* clip, AnimationClipStateList& states)
{
    // The count is taken before the states are touched. On destruction the loop clears the back
    // pointers but leaves the nodes linked, so reading node->next stays valid; the unlinking is
    // left to the clip, and the destruction test checks that it happened.
    gHookCalls.push_back({clip, states.CountEntries()});
    if (clip == nullptr)
        for (AnimationClipStateNode* node = states.First(); node != states.End(); node = node->next)
            reinterpret_cast<FakeState*>(node)->clip = nullptr;
}

// Owns the clip and the users made for it. A test that deletes the clip itself has to set m_Clip
// to null, or TearDown would delete it a second time.
class AnimationClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Prepares the human channel table before any clip exists. The tests of IsHumanMotion go
        // by channel names such as "Spine Front-Back".
        InitHumanCurveChannels();
        gHookCalls.clear();
        // Installed before the clip is produced and named.
        // NamesNotifyOnlyWhenTheyChangeAndAwakeAlwaysDoes later finds the list still empty, so
        // neither producing nor naming a clip calls the hook.
        SetClipChangedHook(&RecordingHook);
        m_Clip = test::ProduceForTest<AnimationClip>();
        m_Clip->SetName("Walk");
    }
    void TearDown() override
    {
        // The order matters: the clip goes first, while the hook is still installed and the users
        // are still alive to receive its deletion message. After the test that destroys the clip
        // itself, this call gets a null pointer.
        Object::Delete(m_Clip);
        SetClipChangedHook(nullptr);
        for (ClipUser* user : m_Users)
            Object::Delete(user);
    }

    // Links a new component to the clip and keeps it for TearDown. The returned pointer stays
    // valid for the whole test.
    ClipUser* AddUser()
    {
        ClipUser* user = test::ProduceForTest<ClipUser>();
        m_Clip->AddObjectUser(user->users);
        m_Users.push_back(user);
        return user;
    }

    // A muscle clip in the clip's own blocks, every channel unbound, with a Clip of its own.
    ClipMuscleConstant& AddMuscleClip(float start, float stop, uint32_t deltas)
    {
        // The memory comes from the clip's own allocator, so it ends with the clip's blocks: after
        // an accepted SetSampleRate the returned reference no longer points at live memory.
        BlockBlobAllocator& blocks = m_Clip->GetBlockAllocator();
        Clip* curves = CreateClip(blocks);
        ClipMuscleConstant* constant = CreateClipMuscleConstant(curves, blocks);
        // ASSERT_NE needs a function returning void, so this helper can only record the failure
        // and carry on.
        EXPECT_NE(constant, nullptr);
        constant->m_StartTime = start;
        constant->m_StopTime = stop;
        // An entry of 0 would count as a bound channel, as the channel rows of the speeds and
        // motion kinds test show, so unbound has to be written as -1.
        for (int32_t& index : constant->m_IndexArray)
            index = -1;
        // One more pair than asked for is allocated, so the request is never for zero bytes; the
        // array itself is given exactly the requested count.
        auto* pairs = static_cast<ValueDelta*>(blocks.Allocate(sizeof(ValueDelta) * (deltas + 1), 4));
        constant->m_ValueArrayDelta.Assign(pairs, deltas);
        // The size has to be nonzero for the clip to treat the muscle clip as valid: with a size
        // of 0, HasRootMotion answers false and GetValidMuscleClip null. Tests that check the size
        // call SetMuscleClip again with their own number.
        m_Clip->SetMuscleClip(constant, 4096);
        return *constant;
    }

    // The range test swaps its own clip in here for a while, because AddMuscleClip works on this
    // member.
    AnimationClip* m_Clip = nullptr;
    std::vector<ClipUser*> m_Users;
};

// Gives every key the identity rotation, so only the times differ. The returned reference points
// into the clip's list; callers set the path on it at once, before another append can move the
// elements.
QuaternionCurve& AddRotationCurve(AnimationClip& clip, std::vector<float> times)
{
    QuaternionCurve& curve = AppendClipCurve(clip.GetRotationCurves());
    curve.curve.ResizeKeys(static_cast<int>(times.size()));
    for (size_t i = 0; i < times.size(); ++i)
    {
        curve.curve.GetKey(static_cast<int>(i)).time = times[i];
        curve.curve.GetKey(static_cast<int>(i)).value = Quaternionf(0, 0, 0, 1);
    }
    return curve;
}

// Sets the key times and leaves the values at their defaults, which is enough for range and
// storage tests. Like AddRotationCurve, it returns a reference into a list that may still grow.
FloatCurve& AddFloatCurve(AnimationClip& clip, std::vector<float> times)
{
    FloatCurve& curve = AppendClipCurve(clip.GetFloatCurves());
    curve.curve.ResizeKeys(static_cast<int>(times.size()));
    for (size_t i = 0; i < times.size(); ++i)
        curve.curve.GetKey(static_cast<int>(i)).time = times[i];
    return curve;
}

TEST_F(AnimationClipTest, ANewClipHasTheDefaultsAndItsClassRow)
{
    // The same class ID that the script-side test expects of a clip made by a script.
    EXPECT_EQ(m_Clip->GetTypeRecord()->classID, 74);
    EXPECT_STREQ(m_Clip->GetTypeRecord()->className, "AnimationClip");
    EXPECT_STREQ(m_Clip->GetTypeRecord()->module, "Animation");
    EXPECT_EQ(m_Clip->GetTypeRecord()->base, &Motion::s_TypeRecord);
    EXPECT_EQ(m_Clip->GetSampleRate(), 60.0f);
    EXPECT_TRUE(m_Clip->GetUseHighQualityCurve());
    EXPECT_FALSE(m_Clip->GetCompressed());
    EXPECT_EQ(m_Clip->GetWrapMode(), kClipWrapDefault);
    EXPECT_FALSE(m_Clip->IsLegacy());
    EXPECT_EQ(m_Clip->GetMuscleClip(), nullptr);
    EXPECT_TRUE(m_Clip->IsEmpty());
    EXPECT_FALSE(m_Clip->HasRootMotion());
    // Until something invalidates it.
    EXPECT_EQ(m_Clip->GetRange().start, 0.0f);
    EXPECT_EQ(m_Clip->GetRange().stop, 0.0f);
    // The labels differ on purpose of the checks: blocks are booked under the object label, curve
    // lists and events under the animation label, and the list of clips returned below under the
    // general array label.
    EXPECT_EQ(m_Clip->GetBlockAllocator().GetLabel(), kMemBaseObject);
    EXPECT_EQ(m_Clip->GetRotationCurves().GetLabel(), kMemAnimation);
    EXPECT_EQ(m_Clip->GetEvents().GetLabel(), kMemAnimation);
    // A clip answers the question for its clips with a list holding just its own instance ID.
    const dynamic_array<InstanceID> clips = m_Clip->GetAnimationClips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], m_Clip->GetInstanceID());
    EXPECT_EQ(clips.GetLabel(), kMemDynamicArray);

    // The lookup goes by class and current field name, and the set found holds the other name
    // under which the field may be stored.
    const FieldRenameSet* compressed = FindFieldRenames(GetGlobalFieldRenames(), "AnimationClip", "m_Compressed");
    ASSERT_NE(compressed, nullptr);
    EXPECT_TRUE(compressed->Contains("m_UseCompression"));
    const FieldRenameSet* settings = FindFieldRenames(GetGlobalFieldRenames(), "AnimationClip", "m_AnimationClipSettings");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->Contains("m_MuscleClipInfo"));

    // A new curve element: empty strings, keys under "Animation", clamp both sides, order 4.
    FloatCurve& curve = AppendClipCurve(m_Clip->GetFloatCurves());
    EXPECT_TRUE(curve.path.empty());
    EXPECT_TRUE(curve.attribute.empty());
    EXPECT_EQ(curve.curve.GetKeys().GetLabel(), kMemAnimation);
    EXPECT_EQ(curve.curve.GetPreInfinity(), 2);
    EXPECT_EQ(curve.curve.GetPostInfinity(), 2);
    EXPECT_EQ(curve.curve.GetRotationOrder(), 4);
}

TEST_F(AnimationClipTest, TheRangeWidensOverCurvesReferencesAndEvents)
{
    // One clip per row. Empty key lists add no curve, and start and stop are the range expected
    // after awaking.
    struct Row
    {
        const char* name;
        bool legacy;
        bool muscle;
        std::vector<float> rotationKeys;
        std::vector<float> floatKeys;
        std::vector<float> pptrKeys;
        float rate;
        std::vector<float> events;
        float start;
        float stop;
    };
    // With no source at all the range is 0 to 1. Sources widen it in both directions: a muscle
    // clip from 2 to 5 with keys at 1 and 7 gives 1 to 7. An object reference holds for one more
    // frame, so a last key at 2.0 and a rate of 10 give 2.0 + 1/10 = 2.1. Events at either
    // infinity are left out.
    const Row rows[] = {
        {"nothing", false, false, {}, {}, {}, 60, {}, 0, 1},
        {"muscle clip counted", false, true, {}, {}, {}, 60, {}, 2, 5},
        {"muscle clip of a legacy clip ignored", true, true, {}, {}, {}, 60, {}, 0, 1},
        {"muscle clip and a later curve", false, true, {}, {1, 7}, {}, 60, {}, 1, 7},
        {"object references hold one frame", false, false, {}, {}, {0.5f, 2.0f}, 10, {}, 0.5f, 2.1f},
        {"an event past the curve", false, false, {}, {0, 1}, {}, 60, {3}, 0, 3},
        {"an event at infinity", false, false, {}, {0, 1}, {}, 60, {kInf}, 0, 1},
        {"an event at minus infinity", false, false, {-2, 1}, {}, {}, 60, {-kInf}, -2, 1},
        {"rotation and float curves", false, false, {-0.5f, 0.25f}, {0.1f, 4}, {}, 60, {}, -0.5f, 4},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationClip* clip = test::ProduceForTest<AnimationClip>();
        // Puts the row's clip where AddMuscleClip looks for it. The loop body uses no ASSERT, so
        // the swap back below is reached even when an expectation fails, and the fixture's clip is
        // never the one deleted.
        std::swap(clip, m_Clip);
        if (row.muscle)
            AddMuscleClip(2.0f, 5.0f, 1);
        m_Clip->SetLegacy(row.legacy);
        if (!row.rotationKeys.empty())
            AddRotationCurve(*m_Clip, row.rotationKeys);
        if (!row.floatKeys.empty())
            AddFloatCurve(*m_Clip, row.floatKeys);
        if (!row.pptrKeys.empty())
        {
            // The 7 is a placeholder for an object ID; the range depends on the times alone.
            PPtrCurve& curve = m_Clip->GetPPtrCurves().emplace_back();
            for (float time : row.pptrKeys)
                curve.curve.push_back({time, 7});
        }
        for (float time : row.events)
            m_Clip->GetEvents().emplace_back().time = time;
        // The rate is set before the muscle clip would go: a stored rate releases it.
        if (row.rate != 60.0f)
            m_Clip->SetSampleRate(row.rate);
        // Drops the cached range. Without it the clip would still answer 0 to 0, as a new clip
        // does.
        m_Clip->AwakeFromLoad(kAwakeModeDefault);
        const ClipRange range = m_Clip->GetRange();
        EXPECT_FLOAT_EQ(range.start, row.start);
        EXPECT_FLOAT_EQ(range.stop, row.stop);
        // The length is the stop time, not stop minus start: the row running from 2 to 5 has
        // length 5.
        EXPECT_FLOAT_EQ(m_Clip->GetLength(), row.stop);
        std::swap(clip, m_Clip);
        Object::Delete(clip);
    }
}

TEST_F(AnimationClipTest, ANaNKeyTimeReplacesTheRangeEnds)
{
    // The order of the curves matters here: the NaN keys have to come after a curve that has
    // already given the range real ends.
    AddFloatCurve(*m_Clip, {0.0f, 2.0f});
    AddFloatCurve(*m_Clip, {kNaN, kNaN});
    m_Clip->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_TRUE(std::isnan(m_Clip->GetRange().start));
    EXPECT_TRUE(std::isnan(m_Clip->GetLength()));
    // Once NaN, a later curve replaces it again (NaN is never "smaller").
    AddFloatCurve(*m_Clip, {1.0f, 3.0f});
    // Needed because appending to the raw list doesn't touch the cached range.
    m_Clip->InvalidateRange();
    // The start is 1 and not 0, although the first curve still has a key at 0: the NaN curve in
    // between wiped out what came before it, and the third curve began afresh.
    EXPECT_EQ(m_Clip->GetRange().start, 1.0f);
    EXPECT_EQ(m_Clip->GetRange().stop, 3.0f);
}

TEST_F(AnimationClipTest, TheRangeIsCachedUntilInvalidatedAndLegacyShowsOnlyThen)
{
    AddMuscleClip(2.0f, 5.0f, 1);
    m_Clip->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(m_Clip->GetRange().start, 2.0f);
    // None of these three setters drops the cached range, so the clip is legacy now but still
    // answers with the muscle clip's start of 2.
    m_Clip->SetLegacy(true);
    m_Clip->SetWrapMode(kClipWrapLoop);
    m_Clip->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    EXPECT_EQ(m_Clip->GetRange().start, 2.0f);
    m_Clip->InvalidateRange();
    // The recomputed range skips the muscle clip of a legacy clip. No other source is left, so it
    // falls back to 0 to 1.
    EXPECT_EQ(m_Clip->GetRange().start, 0.0f);
    EXPECT_EQ(m_Clip->GetRange().stop, 1.0f);
}

TEST_F(AnimationClipTest, FrameRatesBelowTheMinimumAreRefusedAndOthersReleaseTheMuscleClip)
{
    ClipUser* user = AddUser();
    AddMuscleClip(0.0f, 1.0f, 3);
    // Gives both binding lists some memory, so that the capacity checks further down can show it
    // being released.
    m_Clip->GetBindingConstant().genericBindings.push_back(GenericBinding{});
    m_Clip->GetBindingConstant().pptrCurveMapping.push_back(3);
    m_Clip->AwakeFromLoad(kAwakeModeDefault);
    // AwakeFromLoad has just notified the user and called the hook; both records start again from
    // zero.
    user->modified = 0;
    gHookCalls.clear();
    // 9e-6 is positive yet refused, so the limit lies above zero and not at it. A refused rate
    // changes nothing: rate, muscle clip, users and hook all stay as they were.
    for (float refused : {0.0f, -5.0f, 9e-6f})
    {
        SCOPED_TRACE(refused);
        test::LogCapture log;
        m_Clip->SetSampleRate(refused);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "Framerate of 0 or less is not allowed");
        EXPECT_EQ(records[0].mode, 4);
        EXPECT_EQ(records[0].instanceID, m_Clip->GetInstanceID());
        EXPECT_EQ(m_Clip->GetSampleRate(), 60.0f);
        EXPECT_FALSE(m_Clip->IsEmpty());
        EXPECT_EQ(user->modified, 0);
        EXPECT_TRUE(gHookCalls.empty());
    }

    test::LogCapture log;
    m_Clip->SetSampleRate(30.0f);
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(m_Clip->GetSampleRate(), 30.0f);
    EXPECT_EQ(m_Clip->GetMuscleClip(), nullptr);
    EXPECT_EQ(m_Clip->GetMuscleClipSize(), 0u);
    // Empty again, because the muscle clip was the clip's only content.
    EXPECT_TRUE(m_Clip->IsEmpty());
    // The blocks themselves are gone, not just the pointer, so anything still pointing into the
    // muscle clip is dangling from here on.
    EXPECT_EQ(m_Clip->GetBlockAllocator().GetBlockCount(), 0u);
    // Checking the capacity instead of the size shows that the memory was returned and not merely
    // that the list was cleared.
    EXPECT_EQ(m_Clip->GetBindingConstant().genericBindings.capacity(), 0u);
    EXPECT_EQ(m_Clip->GetBindingConstant().pptrCurveMapping.capacity(), 0u);
    EXPECT_EQ(user->modified, 1);
    ASSERT_EQ(gHookCalls.size(), 1u);
    // An ordinary change passes the clip itself; null is kept for destruction.
    EXPECT_EQ(gHookCalls[0].clip, m_Clip);

    // NaN is stored; its readers guard it.
    m_Clip->SetSampleRate(kNaN);
    // A NaN rate counts as accepted, so the users hear of it like any other stored rate.
    EXPECT_TRUE(std::isnan(m_Clip->GetSampleRate()));
    EXPECT_EQ(user->modified, 2);
}

TEST_F(AnimationClipTest, NamesNotifyOnlyWhenTheyChangeAndAwakeAlwaysDoes)
{
    ClipUser* first = AddUser();
    ClipUser* second = AddUser();
    // SetUp already gave the clip this name, so nothing changes and nobody is told.
    m_Clip->SetName("Walk");
    EXPECT_EQ(first->modified, 0);
    m_Clip->SetName("Run");
    EXPECT_STREQ(m_Clip->GetName(), "Run");
    EXPECT_EQ(first->modified, 1);
    EXPECT_EQ(second->modified, 1);
    // A rename reaches the users through messages but doesn't call the hook.
    EXPECT_TRUE(gHookCalls.empty());
    for (AwakeFromLoadMode mode : {kAwakeModeDefault, kAwakeModeLoadedFromFile, kAwakeModeClone})
        m_Clip->AwakeFromLoad(mode);
    // One message from the rename plus one for each of the three awake modes. The hook, called by
    // the awakes alone, stands at three.
    EXPECT_EQ(first->modified, 4);
    EXPECT_EQ(gHookCalls.size(), 3u);
}

TEST_F(AnimationClipTest, DestroyingAPlayedClipLeavesNoLinkBehind)
{
    ClipUser* first = AddUser();
    ClipUser* second = AddUser();
    FakeState states[2];
    for (FakeState& state : states)
    {
        state.clip = m_Clip;
        // A link has two halves: the node in the clip's list and the state's own pointer set
        // above. Destruction has to undo both.
        m_Clip->GetStateList().PushBack(state.node);
    }
    AddMuscleClip(0.0f, 1.0f, 2);
    gHookCalls.clear();
    gWatchedClip = m_Clip;
    gStatesLinkedAtDelete = 0;
    // The expected order inside is hook, then unlinking, then messages: the hook still counts two
    // states, while the users count none.
    Object::Delete(m_Clip);
    // Keeps TearDown from deleting the clip again; clearing gWatchedClip next keeps later
    // deletions from reading freed memory.
    m_Clip = nullptr;
    gWatchedClip = nullptr;
    // The states were cut loose before the users heard of the deletion.
    EXPECT_EQ(gStatesLinkedAtDelete, 0u);

    ASSERT_EQ(gHookCalls.size(), 1u);
    EXPECT_EQ(gHookCalls[0].clip, nullptr);
    EXPECT_EQ(gHookCalls[0].states, 2u);
    for (FakeState& state : states)
    {
        EXPECT_EQ(state.clip, nullptr);
        EXPECT_FALSE(state.node.IsInList());
        // Would touch the freed clip if a link were left.
        state.node.RemoveFromList();
    }
    // Each user hears of the deletion once, and its list no longer holds an entry for the clip.
    for (ClipUser* user : {first, second})
    {
        EXPECT_EQ(user->deleted, 1);
        EXPECT_EQ(user->users.GetEntryCount(), 0u);
    }
}

TEST_F(AnimationClipTest, MuscleClipAnswersSpeedsLoopingAndMotionKinds)
{
    // Without a muscle clip these answers fall back to zero and false instead of failing.
    EXPECT_EQ(m_Clip->GetAverageDuration(), 0.0f);
    EXPECT_EQ(m_Clip->GetApparentSpeed(), 0.0f);
    EXPECT_FALSE(m_Clip->IsLooping());
    ClipMuscleConstant& muscle = AddMuscleClip(0.5f, 2.0f, 1);
    muscle.m_AverageSpeed = float4(3, 0, 4, 9);
    muscle.m_AverageAngularSpeed = 2.0f;
    muscle.m_LoopTime = true;
    // The vector (3, 0, 4) has length 5, and 5 times the angular speed of 2 gives 10. The 9 in the
    // fourth component takes no part.
    EXPECT_EQ(m_Clip->GetApparentSpeed(), 10.0f);
    // Unlike GetLength, this is a difference: 2.0 - 0.5 = 1.5.
    EXPECT_EQ(m_Clip->GetAverageDuration(), 1.5f);
    EXPECT_EQ(m_Clip->GetAverageSpeed().z, 4.0f);
    EXPECT_TRUE(m_Clip->IsLooping());
    EXPECT_FALSE(m_Clip->IsEmpty());

    struct Row
    {
        int32_t channel;
        bool human;
        bool root;
    };
    // The rows sit at the borders: bound channels 0, 6, 7 and 13 mean root motion, while 14 and
    // 199 mean human motion. The row with -1 binds nothing and gets neither. The index array has
    // to hold at least 200 entries for the last row.
    const Row rows[] = {{-1, false, false}, {0, false, true}, {6, false, true}, {7, false, true},
                        {13, false, true},  {14, true, false}, {199, true, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.channel);
        // Unbinds the channel of the previous row, so that each row is judged by one channel
        // alone.
        for (int32_t& index : muscle.m_IndexArray)
            index = -1;
        if (row.channel >= 0)
            muscle.m_IndexArray[row.channel] = 0;
        EXPECT_EQ(m_Clip->IsHumanMotion(), row.human);
        EXPECT_EQ(m_Clip->HasRootMotion(), row.root);
    }
    // Root motion needs a stored size too.
    muscle.m_IndexArray[0] = 0;
    // The same constant is set again with size 0. The pointer is still there, but the clip no
    // longer treats it as a valid muscle clip.
    m_Clip->SetMuscleClip(&muscle, 0);
    EXPECT_FALSE(m_Clip->HasRootMotion());
    EXPECT_EQ(m_Clip->GetValidMuscleClip(), nullptr);
}

TEST_F(AnimationClipTest, WithoutAMuscleClipAnimatorCurvesOfHumanChannelsMakeAHumanMotion)
{
    // Static because the curves keep pointers to these records, and the clip is deleted in
    // TearDown, after the test body has ended. Filling in the class ID is enough for the check.
    static TypeRecord animator;
    animator.classID = 95;
    static TypeRecord other;
    other.classID = 23;
    struct Row
    {
        const char* attribute;
        const TypeRecord* type;
        bool human;
    };
    // A curve counts when both its name and its type fit. "RootQ.w" and "MotionT.x" are root
    // curves and don't make a motion human, and a human name on another type or on no type doesn't
    // either.
    const Row rows[] = {{"Spine Front-Back", &animator, true},  {"LeftFootT.x", &animator, true}, {"RootQ.w", &animator, false},
                        {"MotionT.x", &animator, false},        {"Spine Front-Back", &other, false},
                        {"Spine Front-Back", nullptr, false},   {"m_Speed", &animator, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.attribute);
        // Keeps one curve in the clip per row; a human curve left over from an earlier row would
        // make every later row true.
        m_Clip->GetFloatCurves().clear();
        FloatCurve& curve = AppendClipCurve(m_Clip->GetFloatCurves());
        curve.attribute = row.attribute;
        curve.classType = row.type;
        EXPECT_EQ(m_Clip->IsHumanMotion(), row.human);
    }
}

// A range read before the clip has its muscle clip is not kept once it has one.
TEST_F(AnimationClipTest, SettingTheMuscleClipTakesTheRangeFromIt)
{
    m_Clip->SetLegacy(false);
    // Called for its side effect: it leaves a range read in the cache, which setting the muscle
    // clip then has to drop.
    m_Clip->GetRange();
    ClipMuscleConstant& muscle = AddMuscleClip(0.5f, 2.5f, 1);
    m_Clip->SetMuscleClip(&muscle, 1234);
    const ClipRange after = m_Clip->GetRange();
    // No InvalidateRange is called in between, so SetMuscleClip itself must have dropped the
    // earlier range.
    EXPECT_EQ(after.start, 0.5f);
    EXPECT_EQ(after.stop, 2.5f);
}

TEST_F(AnimationClipTest, StatisticsCountEveryKindOfBinding)
{
    // Without a muscle clip and a stored size the counters stay at zero.
    AnimationClipStats empty = m_Clip->GetClipStats();
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.totalCurves, 0);

    ClipMuscleConstant& muscle = AddMuscleClip(0.0f, 1.0f, 1);
    m_Clip->SetMuscleClip(&muscle, 1234);
    BlockBlobAllocator& blocks = m_Clip->GetBlockAllocator();
    Clip* curves = muscle.m_Clip.Get();
    ASSERT_NE(curves, nullptr);
    // The five floats are left unset, since the statistics take the length of the array and not
    // its values. The dense and streamed counts below likewise have no curve data behind them, so
    // this clip must not be evaluated.
    auto* constants = static_cast<float*>(blocks.Allocate(sizeof(float) * 5, 4));
    curves->m_ConstantClip.data.Assign(constants, 5);
    curves->m_DenseClip.m_CurveCount = 3;
    curves->m_StreamedClip.curveCount = 2;

    const auto binding = [](int32_t typeID, uint32_t attribute, uint8_t customType, uint8_t pptr) {
        GenericBinding made;
        made.typeID = typeID;
        made.attribute = attribute;
        made.customType = customType;
        made.isPPtrCurve = pptr;
        return made;
    };
    // Eleven bindings, ten of them counted: the transform binding with attribute 7 falls into no
    // group. The position attribute 1 appears twice. The last binding looks like a muscle by type
    // 95 and custom type 8, but its reference flag decides first, so it is counted among the
    // references.
    for (const GenericBinding& made : {binding(4, 1, 0, 0), binding(4, 2, 0, 0), binding(4, 3, 0, 0), binding(4, 4, 0, 0),
                                       binding(4, 7, 0, 0), binding(4, 1, 0, 0), binding(212, 9, 0, 1), binding(95, 50, 8, 0),
                                       binding(95, 50, 0, 0), binding(23, 11, 0, 0), binding(95, 12, 8, 1)})
        m_Clip->GetBindingConstant().genericBindings.push_back(made);

    const AnimationClipStats stats = m_Clip->GetClipStats();
    // Twelve counters in their stored order.
    static_assert(sizeof(AnimationClipStats) == 12 * sizeof(int32_t));
    // Copying the struct into a plain array lets the test check the order of the fields as well as
    // their values. The assertion above stops the build if a counter is added or padding appears.
    int32_t counters[12];
    std::memcpy(counters, &stats, sizeof(counters));
    // Positions 2 x 3, rotation 4, scale 3, Euler 3, references 2, muscle 1, generic 2.
    const int32_t expected[12] = {1234, 2, 1, 1, 1, 1, 2, 2, 6 + 4 + 3 + 3 + 2 + 1 + 2, 5, 3, 2};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(counters[i], expected[i]) << "counter " << i;

    // Without a stored size only the size counts.
    m_Clip->SetMuscleClip(&muscle, 0);
    EXPECT_EQ(m_Clip->GetClipStats().totalCurves, 0);
    // The size is reported as stored even without a muscle clip, while the curve counters stay at
    // zero.
    m_Clip->SetMuscleClip(nullptr, 77);
    EXPECT_EQ(m_Clip->GetClipStats().size, 77);
    EXPECT_EQ(m_Clip->GetClipStats().positionCurves, 0);
}

TEST_F(AnimationClipTest, CompressionWarnsOnceOfNegativeKeysAndRoundTripsEveryCurve)
{
    // Two of the three curves start at a negative time. The message speaks of the clip as a whole,
    // so a second one for "b" would be a failure.
    AddRotationCurve(*m_Clip, {-1.0f, 0.5f}).path = "a";
    AddRotationCurve(*m_Clip, {-1.0f, 1.0f}).path = "b";
    AddRotationCurve(*m_Clip, {0.0f, 2.0f}).path = "c";
    dynamic_array<CompressedAnimationCurve> compressed(kMemAnimation);
    test::LogCapture log;
    m_Clip->CompressRotationCurves(compressed);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message,
              "Animation Clip Walk contains negative time keys. This may cause your animation to look wrong, as negative time keys are "
              "not supported in compressed animation clips!");
    EXPECT_EQ(records[0].mode, 4);
    EXPECT_EQ(records[0].instanceID, m_Clip->GetInstanceID());
    // The negative keys cause a warning only; all three curves are still compressed.
    ASSERT_EQ(compressed.size(), 3u);

    // A tiny negative time is within the tolerance.
    m_Clip->GetRotationCurves().clear();
    AddRotationCurve(*m_Clip, {-5e-6f, 1.0f});
    // Drops the first warning, so that an empty log means the second compression was quiet.
    log.Clear();
    dynamic_array<CompressedAnimationCurve> quiet(kMemAnimation);
    m_Clip->CompressRotationCurves(quiet);
    EXPECT_TRUE(log.Records().empty());
    ASSERT_EQ(quiet.size(), 1u);

    // Decompression sizes the list to the records: shrinking and growing.
    m_Clip->DecompressRotationCurves(compressed);
    ASSERT_EQ(m_Clip->GetRotationCurves().size(), 3u);
    EXPECT_EQ(std::string(m_Clip->GetRotationCurves()[2].path.c_str()), "c");
    EXPECT_EQ(m_Clip->GetRotationCurves()[2].curve.GetKeyCount(), 2);
    EXPECT_EQ(m_Clip->GetRotationCurves()[2].curve.GetKey(1).time, 2.0f);
    dynamic_array<CompressedAnimationCurve> one(kMemAnimation);
    // Index 1 is the curve with path "b", so the path found after decompression shows that the
    // data comes from the record and not from what the list held before.
    one.push_back(compressed[1]);
    m_Clip->DecompressRotationCurves(one);
    ASSERT_EQ(m_Clip->GetRotationCurves().size(), 1u);
    EXPECT_EQ(std::string(m_Clip->GetRotationCurves()[0].path.c_str()), "b");
}

// Stores the clip in the binary layout. A reader has to be given the same flags, because they
// decide which fields are in the stream.
dynamic_array<uint8_t> WriteClip(AnimationClip& clip, TransferOptionFlags flags)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer(flags);
    transfer.GetCacheWriter().InitWrite(cache);
    clip.Transfer(transfer);
    // Finishes the stream; the array must not be used as the stored clip before this call.
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// The bytes consumed; the whole stream and nothing past it, or ~0.
uint64_t ReadClip(AnimationClip& clip, const dynamic_array<uint8_t>& bytes, TransferOptionFlags flags)
{
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer(flags);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    clip.Transfer(transfer);
    // Asked before EndReading closes the stream. A read past the end is reported as ~0, which no
    // stream length in these tests can equal, so one comparison covers both the overrun and the
    // byte count.
    const bool outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    const uint64_t consumed = transfer.GetCacheReader().EndReading();
    return outOfBounds ? ~uint64_t(0) : consumed;
}

TEST_F(AnimationClipTest, StoredClipRoundTripsWithPlainOrCompressedRotationCurves)
{
    // A storage option tried with both kinds of clip. It drops the rotation curves of a compressed
    // clip and makes no difference to those of an uncompressed one.
    constexpr TransferOptionFlags kOmitCompressed = static_cast<TransferOptionFlags>(0x2000000);
    struct Row
    {
        bool compressed;
        TransferOptionFlags flags;
        // Key time of the second rotation key read back; NaN: the reader's own curve stays.
        float secondKeyTime;
    };
    // The compressed form turns 1.2345 into 1.23. In the third row the stream has no rotation
    // curves at all, so the reader keeps the curve it had.
    const Row rows[] = {
        {false, kTransferOptionNone, 1.2345f},
        // Times come back in whole hundredths.
        {true, kTransferOptionNone, 1.23f},
        {true, kOmitCompressed, std::numeric_limits<float>::quiet_NaN()},
        {false, kOmitCompressed, 1.2345f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.compressed << " " << static_cast<uint32_t>(row.flags));
        // The float curves and events are cleared at the end of the loop, so each row starts
        // without content from the one before.
        m_Clip->GetRotationCurves().clear();
        AddRotationCurve(*m_Clip, {0.0f, 1.2345f}).path = "Hips";
        AddFloatCurve(*m_Clip, {0.0f, 2.0f}).attribute = "m_Intensity";
        AnimationEvent& event = m_Clip->GetEvents().emplace_back();
        event.time = 0.5f;
        event.functionName = "OnStep";
        m_Clip->SetCompressed(row.compressed);
        m_Clip->SetLegacy(true);
        m_Clip->SetWrapMode(kClipWrapPingPong);
        m_Clip->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
        const dynamic_array<uint8_t> bytes = WriteClip(*m_Clip, row.flags);

        AnimationClip* read = test::ProduceForTest<AnimationClip>();
        // A curve of the reader's own makes the two outcomes distinguishable: replaced by "Hips",
        // or left as "Kept" with its key at 9.
        AddRotationCurve(*read, {0.0f, 9.0f}).path = "Kept";
        EXPECT_EQ(ReadClip(*read, bytes, row.flags), bytes.size());
        EXPECT_STREQ(read->GetName(), "Walk");
        EXPECT_TRUE(read->IsLegacy());
        EXPECT_EQ(read->GetCompressed(), row.compressed);
        EXPECT_EQ(read->GetWrapMode(), kClipWrapPingPong);
        EXPECT_EQ(read->GetBounds().GetExtent(), Vector3f(4, 5, 6));
        ASSERT_EQ(read->GetRotationCurves().size(), 1u);
        const QuaternionCurve& rotation = read->GetRotationCurves()[0];
        if (std::isnan(row.secondKeyTime))
        {
            EXPECT_STREQ(rotation.path.c_str(), "Kept");
            EXPECT_EQ(rotation.curve.GetKey(1).time, 9.0f);
        }
        else
        {
            EXPECT_STREQ(rotation.path.c_str(), "Hips");
            EXPECT_NEAR(rotation.curve.GetKey(1).time, row.secondKeyTime, 1e-6f);
            // The tolerance is much wider than for plain floats because the compressed form
            // doesn't keep a rotation exactly.
            EXPECT_NEAR(rotation.curve.GetKey(1).value.w, 1.0f, 2e-3f);
        }
        ASSERT_EQ(read->GetFloatCurves().size(), 1u);
        EXPECT_STREQ(read->GetFloatCurves()[0].attribute.c_str(), "m_Intensity");
        ASSERT_EQ(read->GetEvents().size(), 1u);
        EXPECT_STREQ(read->GetEvents()[0].functionName.c_str(), "OnStep");
        // The range is recomputed from what was read.
        EXPECT_EQ(read->GetRange().stop, std::isnan(row.secondKeyTime) ? 9.0f : 2.0f);
        Object::Delete(read);

        // The tolerant read under the tree the writer describes gives the same rotations.
        TypeTree tree(kMemTempAlloc);
        // The tree has to be built from the same clip with the same flags as the bytes, or its
        // fields would not line up with the stream.
        TypeTreeBuildTransfer build(tree, row.flags);
        build.TransferWithTypeString(*m_Clip, "Base", "AnimationClip");
        AnimationClip* tolerant = test::ProduceForTest<AnimationClip>();
        AddRotationCurve(*tolerant, {0.0f, 9.0f}).path = "Kept";
        MemoryStreamCacheReader cache(bytes);
        TypeTreeReadTransfer transfer(tree.Root(), 0, bytes.size(), row.flags, kMemTempAlloc);
        transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
        transfer.TransferRoot(*tolerant, "AnimationClip");
        // All bytes are consumed here as well, so the tree describes exactly what the binary
        // writer stored.
        EXPECT_EQ(transfer.GetCacheReader().EndReading(), bytes.size());
        ASSERT_EQ(tolerant->GetRotationCurves().size(), 1u);
        EXPECT_NEAR(tolerant->GetRotationCurves()[0].curve.GetKey(1).time, std::isnan(row.secondKeyTime) ? 9.0f : row.secondKeyTime,
                    1e-6f);
        EXPECT_EQ(tolerant->GetWrapMode(), kClipWrapPingPong);
        ASSERT_EQ(tolerant->GetEvents().size(), 1u);
        EXPECT_EQ(tolerant->GetEvents()[0].time, 0.5f);
        Object::Delete(tolerant);
        m_Clip->GetFloatCurves().clear();
        m_Clip->GetEvents().clear();
    }
}

TEST_F(AnimationClipTest, StoredClipCutShortReadsNothingPastItsBytes)
{
    AddRotationCurve(*m_Clip, {0.0f, 1.0f}).path = "Hips";
    AddFloatCurve(*m_Clip, {0.0f, 2.0f}).attribute = "m_Intensity";
    m_Clip->GetEvents().emplace_back().functionName = "OnStep";
    const dynamic_array<uint8_t> bytes = WriteClip(*m_Clip, kTransferOptionNone);
    // Tries prefixes at steps of 7 bytes, starting with an empty stream. Each one is shorter than
    // the full clip, so each read has to run out of bytes and report it.
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
    {
        dynamic_array<uint8_t> part(kMemTempAlloc);
        part.assign(bytes.begin(), bytes.begin() + cut);
        // A new clip for every cut, because a read that stops early may leave its target partly
        // filled.
        AnimationClip* read = test::ProduceForTest<AnimationClip>();
        EXPECT_EQ(ReadClip(*read, part, kTransferOptionNone), ~uint64_t(0)) << cut;
        Object::Delete(read);
    }
}

// An older stored clip: its name, "m_Legacy", the float curves and, when given, the animation
// type that later versions replaced by "m_Legacy".
struct OldClipLayout
{
    // Decides which conversions the reading clip applies.
    int version = 4;
    String name;
    bool legacy = false;
    dynamic_array<FloatCurve> floatCurves{kMemTempAlloc};
    // When false the field is missing from both the tree and the bytes, which is not the same as
    // storing a 0.
    bool hasAnimationType = false;
    int32_t animationType = 1;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Comes before the fields, so that the version is known when they are transferred.
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(legacy, "m_Legacy");
        // The flag takes a single byte; the padding brings the following array back to an aligned
        // position.
        transfer.Align();
        transfer.Transfer(floatCurves, "m_FloatCurves");
        transfer.Align();
        // Stored last, so a clip that doesn't know the field simply leaves the final four bytes
        // unread.
        if (hasAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
    }
};

TEST_F(AnimationClipTest, TolerantReadConvertsOlderClipsRootCurvesAndAnimationType)
{
    static TypeRecord animator;
    animator.classID = 95;
    static TypeRecord other;
    other.classID = 23;
    struct Row
    {
        int version;
        bool human; // a human muscle curve beside the root curve
        const TypeRecord* type;
        bool storedLegacy;
        bool hasAnimationType;
        int32_t animationType;
        const char* rootAttribute;
        bool legacy;
    };
    // In version 4 a lone animator curve "MotionQ.w" becomes "RootQ.w"; a human curve beside it or
    // another type prevents that. Below version 6 the animation type overrules the stored flag: 2
    // gives a non-legacy clip although true was stored, while 1 or a missing type gives a legacy
    // one. From version 6 on the stored flag alone decides.
    const Row rows[] = {
        {4, false, &animator, false, false, 0, "RootQ.w", true},
        {4, true, &animator, false, false, 0, "MotionQ.w", true},
        {4, false, &other, false, false, 0, "MotionQ.w", true},
        {5, false, &animator, true, true, 2, "MotionQ.w", false},
        {5, false, &animator, false, false, 0, "MotionQ.w", true},
        {5, false, &animator, false, true, 1, "MotionQ.w", true},
        {6, false, &animator, false, true, 1, "MotionQ.w", false},
        {6, false, &animator, true, false, 0, "MotionQ.w", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.version << " human " << row.human << " type " << row.animationType);
        OldClipLayout layout;
        layout.version = row.version;
        layout.name = "Old";
        layout.legacy = row.storedLegacy;
        layout.hasAnimationType = row.hasAnimationType;
        layout.animationType = row.animationType;
        FloatCurve& root = layout.floatCurves.emplace_back();
        root.attribute = "MotionQ.w";
        root.classType = row.type;
        if (row.human)
        {
            FloatCurve& muscle = layout.floatCurves.emplace_back();
            muscle.attribute = "Spine Front-Back";
            muscle.classType = &animator;
        }
        test::StoredLayoutImage<OldClipLayout> image(layout, "AnimationClip");

        AnimationClip* read = test::ProduceForTest<AnimationClip>();
        MemoryStreamCacheReader cache(image.bytes);
        TypeTreeReadTransfer transfer(image.tree.Root(), 0, image.bytes.size(), kTransferOptionNone, kMemTempAlloc);
        transfer.GetCacheReader().InitRead(cache, 0, image.bytes.size());
        transfer.TransferRoot(*read, "AnimationClip");
        // A version-6 clip no longer has the animation type: its stored bytes stay unread.
        const size_t unread = row.version >= 6 && row.hasAnimationType ? 4 : 0;
        EXPECT_EQ(transfer.GetCacheReader().EndReading(), image.bytes.size() - unread);
        EXPECT_STREQ(read->GetName(), "Old");
        ASSERT_EQ(read->GetFloatCurves().size(), row.human ? 2u : 1u);
        EXPECT_STREQ(read->GetFloatCurves()[0].attribute.c_str(), row.rootAttribute);
        // Guards the dereference in the next check, which compares class IDs and not record
        // addresses.
        ASSERT_NE(read->GetFloatCurves()[0].classType, nullptr);
        EXPECT_EQ(read->GetFloatCurves()[0].classType->classID, row.type->classID);
        EXPECT_EQ(read->IsLegacy(), row.legacy);
        Object::Delete(read);
    }
}

AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    return curve;
}

// Builds a key with explicit tangents, so that the interpolated values can be worked out by hand.
Keyframe Key(float time, float value, float in, float out)
{
    Keyframe key(time, value);
    key.inSlope = in;
    key.outSlope = out;
    return key;
}

// The single error a refused edit logs: mode 1, no object.
void ExpectOneError(const test::LogCapture& log, const std::string& message)
{
    const std::vector<test::CapturedRecord> records = log.Records();
    // In a void helper ASSERT_EQ leaves just this function; the calling test goes on, but an empty
    // record list is not indexed.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, message);
    EXPECT_EQ(records[0].mode, 1);
    EXPECT_EQ(records[0].instanceID, 0);
}

TEST_F(AnimationClipTest, SetCurveMergesOneTransformComponentAtATimeAsAHermiteModelPredicts)
{
    ClipUser* user = AddUser();
    // Required before any SetCurve call here: on a non-legacy clip the call is refused with an
    // error.
    m_Clip->SetLegacy(true);
    const TypeRecord* transform = Transform::GetStaticTypeRecord();
    // At 0.5 the cubic Hermite gives 0.125 * 2 + 0.5 * 1 = 0.75, and its slope there is -0.25 * 2
    // + 1.5 * 1 = 1. The zero value and the zero incoming slope add nothing.
    const AnimationCurve y = MakeCurve({Key(0.0f, 0.0f, 0.0f, 2.0f), Key(1.0f, 1.0f, 0.0f, 0.0f)});
    m_Clip->SetCurve("Arm", transform, 0, "localPosition.y", &y, true);
    ASSERT_EQ(m_Clip->GetPositionCurves().size(), 1u);
    EXPECT_EQ(user->modified, 1);

    // One key at a time the y curve lacks. Merging takes the union of the times, 0, 0.5 and 1, and
    // samples each curve where it has no key of its own.
    AnimationCurve x = MakeCurve({Key(0.5f, 3.0f, 0.0f, 0.0f)});
    x.SetPreWrapMode(2);
    x.SetPostWrapMode(4);
    m_Clip->SetCurve("Arm", transform, 0, "localPosition.x", &x, true);
    EXPECT_EQ(user->modified, 2);
    // Still one element: a second component for the same path is merged into the existing curve
    // instead of being appended.
    ASSERT_EQ(m_Clip->GetPositionCurves().size(), 1u);
    const Vector3Curve& element = m_Clip->GetPositionCurves()[0];
    EXPECT_EQ(element.path, String("Arm"));
    ASSERT_EQ(element.curve.GetKeyCount(), 3);
    // NumPy's cubic Hermite of the y curve at 0.5: value 0.75, slope 1.0; x is the one-key
    // curve's constant 3 everywhere.
    const float times[] = {0.0f, 0.5f, 1.0f};
    const float ys[] = {0.0f, 0.75f, 1.0f};
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        const KeyframeTpl<Vector3f>& key = element.curve.GetKey(k);
        EXPECT_FLOAT_EQ(key.time, times[k]);
        EXPECT_FLOAT_EQ(key.value.x, 3.0f);
        EXPECT_NEAR(key.value.y, ys[k], 1e-6f);
        EXPECT_EQ(key.value.z, 0.0f);
    }
    // The inserted key gets the slope of the y curve at that point on both sides, so the y motion
    // keeps its shape.
    EXPECT_NEAR(element.curve.GetKey(1).inSlope.y, 1.0f, 1e-5f);
    EXPECT_NEAR(element.curve.GetKey(1).outSlope.y, 1.0f, 1e-5f);
    EXPECT_EQ(element.curve.GetKey(0).outSlope.y, 2.0f);
    // Component 0 brought its wrap modes.
    EXPECT_EQ(element.curve.GetPreWrapMode(), 2);
    EXPECT_EQ(element.curve.GetPostWrapMode(), 4);

    AnimationCurve back;
    // "localPosition.y" and "m_LocalPosition.y" name the same curve. What comes back has the
    // merged three keys, not the two that were set.
    ASSERT_TRUE(m_Clip->GetCurve("Arm", transform, 0, "m_LocalPosition.y", back));
    ASSERT_EQ(back.GetKeyCount(), 3);
    EXPECT_NEAR(back.GetKey(1).value, 0.75f, 1e-6f);

    // Scale on a new path: the other components are 1.
    const AnimationCurve z = MakeCurve({Key(0.0f, 5.0f, 0.0f, 0.0f), Key(2.0f, 6.0f, 0.0f, 0.0f)});
    // The components not given are filled with 1 here, whereas the position curve above got 0 for
    // z.
    m_Clip->SetCurve("Leg", transform, 0, "localScale.z", &z, true);
    ASSERT_EQ(m_Clip->GetScaleCurves().size(), 1u);
    for (int k = 0; k < 2; ++k)
    {
        const Vector3f value = m_Clip->GetScaleCurves()[0].curve.GetKey(k).value;
        EXPECT_EQ(value.x, 1.0f);
        EXPECT_EQ(value.y, 1.0f);
        EXPECT_EQ(value.z, k == 0 ? 5.0f : 6.0f);
    }
}

TEST_F(AnimationClipTest, SetCurveRefusesWithTheExactMessagesAndRemovesOnlyByTheWholeName)
{
    ClipUser* user = AddUser();
    const TypeRecord* transform = Transform::GetStaticTypeRecord();
    const AnimationCurve curve = MakeCurve({Key(0.0f, 1.0f, 0.0f, 0.0f), Key(1.0f, 0.5f, 0.0f, 0.0f)});
    {
        test::LogCapture log;
        m_Clip->SetCurve("Arm", transform, 0, "localPosition.x", &curve, true);
        ExpectOneError(log, "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        EXPECT_TRUE(m_Clip->GetPositionCurves().empty());
        EXPECT_EQ(user->modified, 0);
    }
    // Lifts the refusal just tested, so the checks that follow reach the later errors.
    m_Clip->SetLegacy(true);
    {
        test::LogCapture log;
        m_Clip->SetCurve("Arm", nullptr, 0, "localPosition.x", &curve, true);
        ExpectOneError(log, "Can't assign curve because the type does not inherit from Object.");
    }
    {
        // A bad component keeps the appended element and still notifies.
        test::LogCapture log;
        m_Clip->SetCurve("Arm", transform, 0, "localRotation.q", &curve, true);
        ExpectOneError(log, "Can't assign curve because localRotation.q is not a valid Transform property.");
        ASSERT_EQ(m_Clip->GetRotationCurves().size(), 1u);
        EXPECT_EQ(m_Clip->GetRotationCurves()[0].curve.GetKeyCount(), 0);
        EXPECT_EQ(user->modified, 1);
    }
    // Fills the empty element left behind by the refused call, as the path is the same. The
    // components never set are 0.
    m_Clip->SetCurve("Arm", transform, 0, "localRotation.w", &curve, true);
    EXPECT_EQ(m_Clip->GetRotationCurves()[0].curve.GetKey(0).value.w, 1.0f);
    EXPECT_EQ(m_Clip->GetRotationCurves()[0].curve.GetKey(0).value.x, 0.0f);
    // The baseline for the removals: a refused removal, or one that finds nothing, must not
    // notify.
    const int notified = user->modified;
    struct Removal
    {
        const char* path;
        const char* name;
        const char* message;
    };
    // The refusal depends on the name alone: a single component is refused even for the path
    // "Nowhere", which has no curve. The whole name on that path is accepted, removes nothing and
    // logs nothing.
    for (const Removal& r :
         {Removal{"Arm", "localRotation.x", "Can't remove individual animation rotation curve localRotation.x you must remove the entire animation curve with m_LocalRotation."},
          Removal{"Nowhere", "m_LocalEuler.y", "Can't remove individual rotation animation curve m_LocalEuler.y you must remove the entire animation curve with m_LocalEuler."},
          Removal{"Nowhere", "localPosition.z", "Can't remove individual position animation curve localPosition.z you must remove the entire animation curve with m_LocalPosition."},
          Removal{"Arm", "m_LocalScale.x", "Can't remove individual scale animation curve m_LocalScale.x you must remove the entire animation curve with m_LocalScale."},
          Removal{"Nowhere", "m_LocalRotation", ""}})
    {
        SCOPED_TRACE(r.name);
        test::LogCapture log;
        m_Clip->SetCurve(r.path, transform, 0, r.name, nullptr, true);
        if (*r.message != 0)
            ExpectOneError(log, r.message);
        else
            EXPECT_TRUE(log.Records().empty());
        EXPECT_EQ(m_Clip->GetRotationCurves().size(), 1u);
        EXPECT_EQ(user->modified, notified);
    }
    m_Clip->SetCurve("Arm", transform, 0, "m_LocalRotation", nullptr, true);
    EXPECT_TRUE(m_Clip->GetRotationCurves().empty());
    EXPECT_EQ(user->modified, notified + 1);

    // A type derived from Transform: position names are float curves; scripts tell curves apart.
    const TypeRecord* rect = RectTransform::GetStaticTypeRecord();
    // Three calls make two curves, since a float curve is identified by its script as well as by
    // path, type and name. The third call replaces the curve of the second.
    m_Clip->SetCurve("Arm", rect, 0, "m_LocalPosition.x", &curve, true);
    m_Clip->SetCurve("Arm", rect, 7, "m_LocalPosition.x", &curve, true);
    m_Clip->SetCurve("Arm", rect, 7, "m_LocalPosition.x", &curve, true);
    EXPECT_TRUE(m_Clip->GetPositionCurves().empty());
    ASSERT_EQ(m_Clip->GetFloatCurves().size(), 2u);
    EXPECT_EQ(m_Clip->GetFloatCurves()[0].attribute, String("m_LocalPosition.x"));
    EXPECT_EQ(m_Clip->GetFloatCurves()[1].script, 7);
    AnimationCurve back;
    EXPECT_TRUE(m_Clip->GetCurve("Arm", rect, 7, "m_LocalPosition.x", back));
    // Two keys and not four: setting a curve again replaces its keys.
    EXPECT_EQ(back.GetKeyCount(), 2);
    // A float curve can be removed by a component name, because here that is its whole name. The
    // curve with script 7 stays.
    m_Clip->SetCurve("Arm", rect, 0, "m_LocalPosition.x", nullptr, true);
    ASSERT_EQ(m_Clip->GetFloatCurves().size(), 1u);
    EXPECT_EQ(m_Clip->GetFloatCurves()[0].script, 7);
    {
        test::LogCapture log;
        // Gives "Arm" a scale curve, so that the lookup below finds one and fails on the component
        // "q". Setting it logs nothing, as exactly one error is expected.
        m_Clip->SetCurve("Arm", transform, 0, "m_LocalScale.y", &curve, true);
        EXPECT_FALSE(m_Clip->GetCurve("Arm", transform, 0, "m_LocalScale.q", back));
        ExpectOneError(log, "Can't get curve because m_LocalScale.q is not a valid Transform property.");
    }

    // Clearing keeps the events and notifies, on a non-legacy clip too.
    AnimationEvent event;
    event.time = 0.5f;
    m_Clip->AddEvent(event);
    m_Clip->SetLegacy(false);
    // Saved after AddEvent, which may itself notify on a legacy clip, so the difference below
    // belongs to ClearCurves.
    const int before = user->modified;
    m_Clip->ClearCurves();
    EXPECT_TRUE(m_Clip->GetFloatCurves().empty());
    EXPECT_TRUE(m_Clip->GetScaleCurves().empty());
    EXPECT_EQ(m_Clip->GetEvents().size(), 1u);
    EXPECT_EQ(user->modified, before + 1);
}

TEST_F(AnimationClipTest, RotationsTakeTheShortWayAndTellOnlyTheHook)
{
    ClipUser* user = AddUser();
    QuaternionCurve& rotation = AppendClipCurve(m_Clip->GetRotationCurves());
    // A unit quaternion, as 0.36 + 0.64 = 1. The second key holds its negative, which is the same
    // rotation but gives a dot product of -1. After the call the product has to be positive, so
    // neighbouring keys have the same sign.
    const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f);
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(-q.x, -q.y, -q.z, -q.w)));
    gHookCalls.clear();
    m_Clip->EnsureQuaternionContinuity();
    const Quaternionf a = rotation.curve.GetKey(0).value;
    const Quaternionf b = rotation.curve.GetKey(1).value;
    EXPECT_GT(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w, 0.0f);
    // The users get no message for this change, while the hook is called once.
    EXPECT_EQ(user->modified, 0);
    EXPECT_EQ(gHookCalls.size(), 1u);
}

TEST_F(AnimationClipTest, EventsStayOrderedAndNotifyWhenTheStopMovesOrTheClipIsLegacy)
{
    ClipUser* user = AddUser();
    // Gives the non-legacy clip a range from 0 to 1, against which the event times below are
    // measured.
    AddMuscleClip(0.0f, 1.0f, 3);
    auto make = [](float time, int tag) {
        AnimationEvent event;
        event.time = time;
        event.intParameter = tag;
        return event;
    };
    // Inside the range of a non-legacy clip: nobody hears; beyond the stop: the users do.
    m_Clip->AddEvent(make(0.5f, 1));
    EXPECT_EQ(user->modified, 0);
    m_Clip->AddEvent(make(0.5f, 2));
    m_Clip->AddEvent(make(2.0f, 3));
    // Of the three events only the one at 2.0 notifies: it moves the stop from 1 to 2, while the
    // two at 0.5 lie inside the range.
    EXPECT_EQ(user->modified, 1);
    ASSERT_EQ(m_Clip->GetEvents().size(), 3u);
    // Same time: the new event goes in front.
    EXPECT_EQ(m_Clip->GetEvents()[0].intParameter, 2);
    EXPECT_EQ(m_Clip->GetEvents()[1].intParameter, 1);

    // Even positions get time 1; odd ones get 2 - i % 3, so 5, 11 and 17 land at 0 and 3, 9 and 15
    // at 2. The tag is the position in the list, so among equal times the tags have to keep
    // rising.
    std::vector<AnimationEvent> list;
    for (int i = 0; i < 20; ++i)
        list.push_back(make(i % 2 == 0 ? 1.0f : float(2 - i % 3), i));
    list.push_back(make(0.0f, 100));
    // Replaces the three events added before and sorts the new ones. Equal times keep the order of
    // the list, unlike with AddEvent, which puts a new event in front of its equals.
    m_Clip->SetEvents(list.data(), list.size());
    ASSERT_EQ(m_Clip->GetEvents().size(), list.size());
    for (size_t i = 1; i < m_Clip->GetEvents().size(); ++i)
    {
        const AnimationEvent& a = m_Clip->GetEvents()[i - 1];
        const AnimationEvent& b = m_Clip->GetEvents()[i];
        EXPECT_LE(a.time, b.time);
        if (a.time == b.time)
        {
            EXPECT_LT(a.intParameter, b.intParameter) << "equal times keep their order";
        }
    }
    // Times 0 (5, 11, 17, then the appended 100), 1 and 2 of the pattern above.
    EXPECT_EQ(m_Clip->GetEvents()[0].intParameter, 5);
    // Three events at time 0 come from the pattern, so the appended one with tag 100 follows at
    // index 3. The last of the 21 events is one of those at time 2.
    EXPECT_EQ(m_Clip->GetEvents()[3].intParameter, 100);
    EXPECT_EQ(m_Clip->GetEvents()[20].time, 2.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
