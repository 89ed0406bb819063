// Legacy Animation components as C# scripts drive them ("Morix.AnimationTestScripts.dll",
// AnimationComponentScripts.cs) on the booted runtime: playing the default clip on awake, the
// command rows (play modes and layers, switching against fading cross-fades, blends, queued
// clones, clip lists, state lookups out of range), culling by renderer visibility, the
// physics-step switch, and clip events that remove the playing clip or destroy the component
// from inside the update.
#include "Modules/Animation/Legacy/Animation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Legacy/AnimationManager.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
MonoClass* ScriptsClass(const char* name)
{
    return g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                   "Morix.AnimationTests", name);
}

std::string StringResult(MonoObject* result)
{
    return result != nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
}

// Root (Animation, AnimationEventActions) -> Cube (MeshRenderer). Clips of length 2 animate
// the cube's position; "Walk" runs at 30 frames per second.
class AnimationComponentScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAnimationModuleBindings();
        ASSERT_NE(ScriptsClass("AnimationCommands"), nullptr);
        root = CreateGameObject("Root", "Transform", "Animation", nullptr);
        ASSERT_NE(root, nullptr);
        animation = root->QueryComponent<Animation>();
        cube = CreateGameObject("Cube", "Transform", "MeshRenderer", nullptr);
        ASSERT_NE(cube, nullptr);
        cube->QueryTransform()->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
        actions = test::AddScriptComponent(objects, root, ScriptsClass("AnimationEventActions"));
        ASSERT_NE(actions, nullptr);
        CallStaticMethodByName(ScriptsClass("AnimationCommands"), "ResetClips", nullptr);
    }
    void TearDown() override
    {
        if (root != nullptr && FindInInstanceIDMap(rootID, false) == root)
            DestroyGameObjectHierarchy(*root);
        for (AnimationClip* clip : clips)
            Object::Delete(clip);
    }

    AnimationClip* MakeClip(const char* name, float x, bool listed = true, float length = 2.0f)
    {
        AnimationClip* clip = test::ProduceForTest<AnimationClip>();
        clip->SetLegacy(true);
        clip->SetName(name);
        Vector3Curve& curve = AppendClipCurve(clip->GetPositionCurves());
        curve.path = "Cube";
        curve.curve.ResizeKeys(2);
        curve.curve.GetKey(0) = KeyframeTpl<Vector3f>(0.0f, Vector3f(x, 0, 0));
        curve.curve.GetKey(1) = KeyframeTpl<Vector3f>(length, Vector3f(x, 0, 0));
        curve.curve.InvalidateCache();
        clip->InvalidateRange();
        clips.push_back(clip);
        if (listed)
            animation->GetClipList().push_back(PPtr<AnimationClip>(clip));
        void* arguments[] = {GetOrCreateManagedObject(clip)};
        CallStaticMethodByName(ScriptsClass("AnimationCommands"), "AddClipReference", arguments);
        return clip;
    }
    static void AddEvent(AnimationClip* clip, float time, const char* action)
    {
        AnimationEvent& event = clip->GetEvents().emplace_back();
        event.time = time;
        event.functionName = "Act";
        event.stringParameter = action;
        clip->ClipWasModified();
    }

    std::string Do(const char* commands)
    {
        void* arguments[] = {GetOrCreateManagedObject(animation), NewManagedStringWithLength(commands, static_cast<uint32_t>(strlen(commands)))};
        return StringResult(CallStaticMethodByName(ScriptsClass("AnimationCommands"), "Do", arguments));
    }
    std::string TakeEventLog() { return StringResult(CallStaticMethodByName(ScriptsClass("AnimationCommands"), "TakeLog", nullptr)); }
    // Steps the component by dt from the last update of its first state.
    void Step(double dt)
    {
        // States enabled by a command start from the clock's current time.
        if (now < 0.0)
            now = TimeManagerInstance() != nullptr ? TimeManagerInstance()->GetCurrentTime() : 0.0;
        now += dt;
        animation->UpdateAnimation(now);
    }

    test::ScopedScriptingManager scripting;
    test::TestObjects objects;
    GameObject* root = nullptr;
    InstanceID rootID = 0;
    GameObject* cube = nullptr;
    Animation* animation = nullptr;
    MonoBehaviour* actions = nullptr;
    std::vector<AnimationClip*> clips;
    double now = -1.0;
};

TEST_F(AnimationComponentScripts, AnAwakeComponentPlaysItsDefaultClipAlone)
{
    AnimationClip* a = MakeClip("A", 1.0f);
    MakeClip("B", 2.0f);
    animation->SetDefaultClip(a->GetInstanceID());
    EXPECT_EQ(Do("anyplaying; auto|1"), "False True");
    animation->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(Do("enabled|A; weight|A; enabled|B; anyplaying; clip"), "True 1 False True A");
    EXPECT_TRUE(animation->GetManagerNode().IsLinked());
    animation->SampleInternal();
    EXPECT_EQ(cube->QueryTransform()->GetLocalPosition().x, 1.0f);

    // A default clip outside the list plays nothing and says so.
    Do("stop; setclip|2");
    AnimationClip* outside = MakeClip("Outside", 3.0f, false);
    animation->SetDefaultClip(outside->GetInstanceID());
    test::LogCapture log;
    EXPECT_EQ(Do("playdefault|0; anyplaying"), "False False");
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Default clip could not be found in attached animations list.");
}

TEST_F(AnimationComponentScripts, NonLegacyAndNullEntriesGiveNoState)
{
    MakeClip("Modern", 1.0f)->SetLegacy(false);
    MakeClip("A", 2.0f);
    animation->GetClipList().push_back(PPtr<AnimationClip>());
    test::LogCapture log;
    EXPECT_EQ(Do("clipcount; statecount; state|Modern; state|A"), "3 1 null A");
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "The AnimationClip 'Modern' used by the Animation component 'Root' must be marked as Legacy.");
}

TEST_F(AnimationComponentScripts, CommandRows)
{
    MakeClip("A", 1.0f);
    MakeClip("B", 2.0f);
    MakeClip("C", 3.0f);
    struct Row
    {
        const char* commands;
        const char* expected;
    };
    const Row rows[] = {
        // Play in mode 0 leaves the other layers alone; mode 4 stops them all.
        {"setlayer|C|1; play|A; play|C; enabled|A; enabled|C", "ok True True True True"},
        {"play|B|4; enabled|A; enabled|C; enabled|B; weight|B", "True False False True 1"},
        // 0.001 switches at once, 0.0011 fades.
        {"crossfade|A|0.001|0; weight|A; weight|B; enabled|B", "ok 1 0 False"},
        {"crossfade|B|0.0011|0; enabled|A; enabled|B; weight|A; weight|B", "ok True True 1 0"},
        // Blend touches no other state.
        {"play|A|4; blend|C|0.5|0.2; enabled|C; enabled|A; weight|A", "True ok True True 1"},
        // Missing names answer neutrally.
        {"play|Nope; state|Nope; isplaying|Nope", "True null False"},
        {"sync|2; sync|2; sync|0", "ok ok ok"},
        {"bounds; culling|3; onlyifvisible|0; culling|0; wrap|2", "0,0 1 False 0 2"},
        {"before; after", "MorixException:Animation State out of bounds! MorixException:Animation State out of bounds!"},
        {"stop; anyplaying; rewind; rewind|A; time|A", "ok False ok ok 0"},
    };
    test::LogCapture log;
    for (const Row& row : rows)
        EXPECT_EQ(Do(row.commands), row.expected) << row.commands;
    EXPECT_EQ(animation->GetSyncedLayers().size(), 2u);
    // The missing name logged the not-found error once, with the name in both places.
    int notFound = 0;
    for (const std::string& message : log.Messages())
        notFound += message.find("The animation state Nope could not be played because it couldn't be found!\nPlease attach an animation "
                                 "clip with the name 'Nope'") == 0;
    EXPECT_EQ(notFound, 1);
}

TEST_F(AnimationComponentScripts, AQueuedCloneStartsWhenItsLayerIsAboutToFinish)
{
    MakeClip("A", 1.0f);
    MakeClip("B", 2.0f);
    MakeClip("Other", 3.0f);
    EXPECT_EQ(Do("wrap|1; play|A; settime|A|1.5; fadequeued|B|0.25|0|0; setlayer|Other|1; queued|Other|0|0"),
              "1 True ok B - Queued Clone ok Other - Queued Clone");
    EXPECT_EQ(Do("statecount"), "5");
    Step(0.1);
    Step(0.1);
    EXPECT_EQ(Do("enabled|B - Queued Clone"), "False");
    Step(0.1);
    // A reached 1.8: 0.2 left, within the fade of 0.25.
    EXPECT_EQ(Do("enabled|B - Queued Clone; isplaying|B; enabled|B"), "True True False");
    // Other's clone is on Other's layer (1), where nothing plays: it started at the first update.
    EXPECT_EQ(Do("enabled|Other - Queued Clone; layer|Other - Queued Clone"), "True 1");
    // Stop counts waiting clones as states; a new queue entry waits behind a looping state.
    EXPECT_EQ(Do("stop; wrap|2; play|A; queued|B|0|0; statecount"), "ok 2 True B - Queued Clone 6");
    for (int i = 0; i < 30; ++i)
        Step(0.1);
    EXPECT_EQ(Do("isplaying|B; stop|A"), "False ok");
    Step(0.1);
    EXPECT_EQ(Do("isplaying|B"), "True");
}

TEST_F(AnimationComponentScripts, AddAndRemoveClipsFromScripts)
{
    AnimationClip* walk = MakeClip("Walk", 1.0f, false);
    walk->SetSampleRate(30.0f);
    EXPECT_EQ(Do("addclip|0|Walk; clipcount; statecount; addclip|0|Part|10|20; addclip|0|Loop|0|30|loop; clipcount"),
              "ok 1 1 ok ok 3");
    EXPECT_EQ(animation->GetOwnedClipCopies().size(), 2u);
    AnimationClip* part = animation->GetClip(String("Part"));
    ASSERT_NE(part, nullptr);
    EXPECT_NEAR(part->GetRange().stop, 10.0f / 30.0f, 1e-6);
    EXPECT_EQ(Do("state|Part; removename|Part; state|Part; clipcount; removeclip|0; clipcount; statecount"), "Part ok null 2 ok 1 1");
    // Removing a clip that is not listed changes nothing.
    MakeClip("Unlisted", 5.0f, false);
    EXPECT_EQ(Do("removeclip|1; clipcount; statecount"), "ok 1 1");
    // The copies live until the component goes.
    const InstanceID copy = animation->GetOwnedClipCopies()[0];
    EXPECT_NE(FindInInstanceIDMap(copy, false), nullptr);
    DestroyObjectImmediate(animation);
    animation = nullptr;
    EXPECT_EQ(FindInInstanceIDMap(copy, false), nullptr);
}

TEST_F(AnimationComponentScripts, ARendererGoingInvisibleAndVisibleCullsTheComponent)
{
    MakeClip("A", 1.0f);
    EXPECT_EQ(Do("play|A; culling|1"), "True 1");
    // The cube's renderer is in no scene: nothing is visible, so nothing steps the component.
    ASSERT_EQ(animation->GetCullingRenderers().size(), 1u);
    EXPECT_FALSE(animation->IsVisible());
    EXPECT_FALSE(animation->GetManagerNode().IsLinked());
    Renderer* renderer = cube->QueryComponent<Renderer>();
    cube->QueryTransform()->SetLocalPosition(Vector3f(9, 9, 9));
    Object::InvokeEvent(renderer, kObjectEventBecameVisible);
    // Linked again, and updated at once.
    EXPECT_TRUE(animation->GetManagerNode().IsLinked());
    EXPECT_EQ(cube->QueryTransform()->GetLocalPosition().x, 1.0f);
    Object::InvokeEvent(renderer, kObjectEventBecameInvisible);
    EXPECT_FALSE(animation->GetManagerNode().IsLinked());
    EXPECT_EQ(Do("culling|0"), "0");
    EXPECT_TRUE(animation->GetManagerNode().IsLinked());
    EXPECT_TRUE(animation->GetCullingRenderers().empty());
    // The physics-step switch moves a stepped component between the lists.
    EXPECT_EQ(Do("physics|1"), "True");
    EXPECT_TRUE(animation->IsInFixedStepList());
    EXPECT_EQ(Do("physics|0"), "False");
    EXPECT_FALSE(animation->IsInFixedStepList());
    // A destroyed renderer leaves the list.
    Do("culling|1");
    ASSERT_EQ(animation->GetCullingRenderers().size(), 1u);
    DestroyObjectImmediate(renderer);
    EXPECT_TRUE(animation->GetCullingRenderers().empty());
}

TEST_F(AnimationComponentScripts, AnEventFiredByAStateCarriesThatStatesScriptObject)
{
    AnimationClip* a = MakeClip("A", 1.0f);
    AnimationClip* b = MakeClip("B", 2.0f);
    for (AnimationClip* clip : {a, b})
    {
        AnimationEvent& event = clip->GetEvents().emplace_back();
        event.time = 0.25f;
        event.functionName = "ActWithEvent";
        clip->ClipWasModified();
    }
    EXPECT_EQ(Do("play|B"), "True");
    Step(0.1);
    Step(0.3);
    EXPECT_EQ(TakeEventLog(), "B same");
    EXPECT_EQ(Do("stop; play|A"), "ok True");
    now = -1.0;
    Step(0.1);
    Step(0.3);
    EXPECT_EQ(TakeEventLog(), "A same");
}

TEST_F(AnimationComponentScripts, EventsMayRemoveThePlayingClipOrDestroyTheComponent)
{
    AnimationClip* a = MakeClip("A", 1.0f);
    MakeClip("B", 2.0f);
    AddEvent(a, 0.5f, "remove:A");
    EXPECT_EQ(Do("play|A; queued|A|0|0; queued|B|0|0; statecount"), "True A - Queued Clone B - Queued Clone 4");
    Step(0.3);
    Step(0.3);
    EXPECT_EQ(TakeEventLog(), "remove:A");
    // A and its waiting clone went in that update; B's clone, no longer blocked, started.
    EXPECT_EQ(Do("state|A; state|A - Queued Clone; clipcount; enabled|B - Queued Clone"), "null null 1 True");
    EXPECT_EQ(animation->GetPlayQueue().size(), 0u);
    Step(0.3);

    AnimationClip* b = clips[1];
    AddEvent(b, 0.2f, "destroy");
    rootID = root->GetInstanceID();
    const InstanceID id = animation->GetInstanceID();
    // The destruction waits for the end of the frame's script callbacks.
    test::ScriptFrames frames(false);
    Do("stop; play|B");
    now = -1.0;
    Step(0.3);
    EXPECT_EQ(TakeEventLog(), "destroy");
    // Disabled at once, so no longer stepped; gone after the frame.
    EXPECT_FALSE(animation->GetManagerNode().IsLinked());
    frames.RunFrame();
    EXPECT_EQ(FindInInstanceIDMap(id, false), nullptr);
    animation = nullptr;
}
// A time manager in its slot on a clock of the test's, and a frame-slot record whose
// world-playing flag the test sets.
class ManagerFrames
{
public:
    ManagerFrames()
    {
        m_PreviousTime = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kAwakeModeDefault);
        TimeManagerClock clock;
        clock.now = &Now;
        clock.userData = &m_Seconds;
        m_Time->SetClock(clock);
        m_Time->ResetTime(true);
        m_PreviousSlots = GetFrameSlotsInterface();
        m_Slots.WasPlayingAtFrameStart = &Playing;
        SetFrameSlotsInterface(&m_Slots);
    }
    ~ManagerFrames()
    {
        SetFrameSlotsInterface(m_PreviousSlots);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_PreviousTime);
        Object::Delete(m_Time);
    }
    // One frame of dt: its fixed steps run position 43, then position 65 runs.
    void Frame(double dt)
    {
        m_Seconds += dt;
        m_Time->Update();
        while (m_Time->StepFixedTime())
            AnimationManager::FixedUpdateCallback();
        AnimationManager::UpdateCallback();
    }
    static inline bool s_Playing = true;

private:
    static double Now(void* seconds) { return *static_cast<double*>(seconds); }
    static bool Playing() { return s_Playing; }

    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
    const ModuleFrameSlots* m_PreviousSlots = nullptr;
    ModuleFrameSlots m_Slots;
    double m_Seconds = 0.0;
};

TEST_F(AnimationComponentScripts, TheManagerStepsTheOldestFirstAndLateAdditionsNextPass)
{
    ManagerFrames frames;
    // The clock's first frame only starts it; its second is one fixed step long.
    frames.Frame(0.1);
    frames.Frame(0.1);
    // Three components on their own game objects, each with a looping clip of 0.1 s; the events
    // at 0.05 s of A's and B's log their names, and A's clip also enables C, which was disabled.
    std::vector<Animation*> components;
    std::vector<GameObject*> owners;
    for (const char* name : {"A", "B", "C"})
    {
        GameObject* owner = CreateGameObject(name, "Transform", "Animation", nullptr);
        owners.push_back(owner);
        test::AddScriptComponent(objects, owner, ScriptsClass("AnimationEventActions"));
        Animation* component = owner->QueryComponent<Animation>();
        AnimationClip* clip = MakeClip(name, 1.0f, false, 0.1f);
        clip->SetWrapMode(kClipWrapLoop);
        if (std::string(name) != "C")
            AddEvent(clip, 0.05f, name);
        if (std::string(name) == "A")
            AddEvent(clip, 0.06f, "enable");
        component->GetClipList().push_back(PPtr<AnimationClip>(clip));
        components.push_back(component);
    }
    // C first plays (so that it has states) and is disabled; then A and B, in that order.
    components[2]->Play(String("C"), kLegacyPlaySameLayer);
    components[2]->SetEnabled(false);
    void* pending[] = {GetOrCreateManagedObject(components[2])};
    CallStaticMethodByName(ScriptsClass("AnimationEventActions"), "SetPending", pending);
    components[0]->Play(String("A"), kLegacyPlaySameLayer);
    components[1]->Play(String("B"), kLegacyPlaySameLayer);
    TakeEventLog();
    AnimationState* c = components[2]->GetStates()[0];

    frames.Frame(0.1);
    // C was enabled from A's event during the pass: linked, but not stepped in it.
    EXPECT_EQ(TakeEventLog(), "A enable B");
    EXPECT_TRUE(components[2]->GetManagerNode().IsLinked());
    EXPECT_EQ(c->GetTime(), 0.0);
    std::string expected;
    for (int pass = 0; pass < 20; ++pass)
    {
        frames.Frame(0.1);
        expected += std::string(expected.empty() ? "" : " ") + "A enable B";
    }
    EXPECT_EQ(TakeEventLog(), expected);
    EXPECT_NEAR(c->GetTime(), 2.1, 1e-6);

    // Animating physics moves B into the fixed-step list: stepped at position 43, before A.
    components[1]->SetAnimatePhysics(true);
    frames.Frame(0.1);
    EXPECT_EQ(TakeEventLog(), "B A enable");

    // While the world is not playing neither position steps anything.
    ManagerFrames::s_Playing = false;
    const double before = c->GetTime();
    frames.Frame(0.1);
    EXPECT_EQ(TakeEventLog(), "");
    EXPECT_EQ(c->GetTime(), before);
    ManagerFrames::s_Playing = true;
    for (GameObject* owner : owners)
        DestroyGameObjectHierarchy(*owner);
}
TEST_F(AnimationComponentScripts, FloatCurvesBlendOntoAScriptFieldByWeight)
{
    MonoClass* fieldsClass = ScriptsClass("LegacyFields");
    ASSERT_NE(fieldsClass, nullptr);
    MonoBehaviour* fields = test::AddScriptComponent(objects, cube, fieldsClass);
    MonoScript* script = test::MakeScript(objects, fieldsClass);
    ASSERT_NE(fields->GetInstance(), nullptr);
    for (const auto& [name, value] : {std::pair<const char*, float>{"Slow", 10.0f}, std::pair<const char*, float>{"Fast", 20.0f}})
    {
        AnimationClip* clip = MakeClip(name, 0.0f);
        FloatCurve& curve = AppendClipCurve(clip->GetFloatCurves());
        curve.path = "Cube";
        curve.attribute = "speed";
        curve.classType = MonoBehaviour::GetStaticTypeRecord();
        curve.script = script->GetInstanceID();
        curve.curve.ResizeKeys(2);
        curve.curve.GetKey(0) = KeyframeTpl<float>(0.0f, value);
        curve.curve.GetKey(1) = KeyframeTpl<float>(2.0f, value);
        curve.curve.InvalidateCache();
        clip->InvalidateRange();
    }
    // Weights 0.6 and 0.4 in one layer; then 0.3 and 0.3, which share the whole weight.
    EXPECT_EQ(Do("blend|Slow|0.6|0; blend|Fast|0.4|0; setweight|Slow|0.6; setweight|Fast|0.4; sample"), "ok ok ok ok ok");
    MonoClassField* field = GetManagedClassField(fieldsClass, "speed");
    const float& speed = *reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(fields->GetInstance()) + GetManagedFieldOffset(field));
    EXPECT_NEAR(speed, 0.6f * 10.0f + 0.4f * 20.0f, 1e-5);
    Do("setweight|Slow|0.3; setweight|Fast|0.3; sample");
    EXPECT_NEAR(speed, 15.0f, 1e-5);
}
TEST_F(AnimationComponentScripts, AClipSamplesOntoAGameObjectFromScripts)
{
    AnimationClip* ramp = MakeClip("Ramp", 0.0f, false);
    // x = t over [0, 2], looping.
    auto& curve = ramp->GetPositionCurves()[0].curve;
    curve.GetKey(0).outSlope = Vector3f(1, 0, 0);
    curve.GetKey(1) = KeyframeTpl<Vector3f>(2.0f, Vector3f(2, 0, 0));
    curve.GetKey(1).inSlope = Vector3f(1, 0, 0);
    curve.InvalidateCache();
    ramp->SetWrapMode(kClipWrapLoop);
    ramp->InvalidateRange();
    EXPECT_EQ(Do("sampleclip|0|2.5"), "ok");
    EXPECT_NEAR(cube->QueryTransform()->GetLocalPosition().x, 0.5f, 1e-6);
    ramp->SetWrapMode(kClipWrapOnce);
    EXPECT_EQ(Do("sampleclip|0|7"), "ok");
    EXPECT_NEAR(cube->QueryTransform()->GetLocalPosition().x, 2.0f, 1e-6);
    EXPECT_EQ(Do("samplenull").rfind("NullReferenceException:", 0), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
