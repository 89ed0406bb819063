// Legacy animation states as C# scripts reach them (LegacyScripts.cs of
// "Morix.AnimationTestScripts.dll") on the booted runtime: the script entry points with their
// direct writes and the "GetRef" rule, and a state's clip events fired on real C# methods, with
// receivers that set the time, pause, resume, reverse, stop the state and replace the events from
// inside the callback.
#include "Modules/Animation/Legacy/AnimationStateBindings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The class is looked up again on each call and cached nowhere. The result is null when the image
// has no class of that name, which SetUp asserts against for the receiver class.
MonoClass* TestClass(const char* name)
{
    return g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                   "Morix.AnimationTests", name);
}

// The result is cast to MonoString with no type check, so this suits script methods that return a
// string or nothing. A void method yields null from Mono, which becomes an empty string here.
std::string CallScript(const char* klass, const char* method, void** arguments)
{
    MonoObject* result = CallStaticMethodByName(TestClass(klass), method, arguments);
    return result != nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
}

// The events that "events" puts in place of the clip's: one early and one late event.
AnimationClip* gReplacedClip = nullptr;

// The managed object holds a bare pointer to its state, and that pointer is null once the state is
// gone or has let go. It is not checked here, so scripts may call this while the state lives, as a
// receiver does from inside an event.
void NativeStopState(MonoObject* state) { static_cast<AnimationState*>(GetManagedObjectNativePointer(state))->Stop(); }

// Swaps the clip's event list for a new one while an update may be walking it. The new list holds
// a single event at 1.9, so an index into the old list can lie past the end of the new one.
void NativeReplaceEvents(MonoObject* state)
{
    AnimationClip* clip = static_cast<AnimationState*>(GetManagedObjectNativePointer(state))->GetClip();
    AnimationClip::Events& events = clip->GetEvents();
    // Freed, so that a pass still reading the old storage would be caught.
    events.ReleaseStorage();
    AnimationEvent& late = events.emplace_back();
    late.time = 1.9f;
    late.functionName = "Hit";
    late.stringParameter = "late";
    // Reports the change to the states playing this clip, which refresh what they took from it,
    // such as whether it has events.
    clip->ClipWasModified();
}

// Builds a clip whose range comes from the two key times of one float curve. Each event calls
// "Hit" on the receiver and hands it the action as its string. Events are appended in the order
// given, so callers list them by ascending time.
AnimationClip* MakeEventClip(float start, float stop, const std::vector<std::pair<float, const char*>>& events)
{
    AnimationClip* clip = test::ProduceForTest<AnimationClip>();
    clip->SetLegacy(true);
    clip->SetName("Moves");
    FloatCurve& curve = AppendClipCurve(clip->GetFloatCurves());
    curve.curve.ResizeKeys(2);
    curve.curve.GetKey(0).time = start;
    curve.curve.GetKey(1).time = stop;
    for (const auto& [time, action] : events)
    {
        AnimationEvent& event = clip->GetEvents().emplace_back();
        event.time = time;
        event.functionName = "Hit";
        event.stringParameter = action;
    }
    // The key times were written straight into the curve, so the range has to be invalidated
    // before a state reads it in Init.
    clip->InvalidateRange();
    return clip;
}

// Holds one receiver object with its script and one playing state at a time. A test calls Play to
// start a state, Advance to move the clock and fire events, and Log to read what the receiver
// recorded.
class LegacyStateScripts : public ::testing::Test
{
protected:
    // Internal calls are bound once for the suite, before any test runs a script method that lands
    // in them.
    static void SetUpTestSuite()
    {
        RegisterInternalCall("Morix.AnimationTests.LegacyEventReceiver::StopState", reinterpret_cast<const void*>(&NativeStopState));
        RegisterInternalCall("Morix.AnimationTests.LegacyEventReceiver::ReplaceEvents", reinterpret_cast<const void*>(&NativeReplaceEvents));
    }
    void SetUp() override
    {
        RegisterAnimationModuleBindings();
        ASSERT_NE(TestClass("LegacyEventReceiver"), nullptr);
        receiverObject = test::MakeHierarchyNode("Receiver", nullptr);
        receiver = test::AddScriptComponent(objects, receiverObject, TestClass("LegacyEventReceiver"));
        ASSERT_NE(receiver, nullptr);
    }
    void TearDown() override
    {
        // The state goes first, which takes it out of its clip's state list, so the clips are
        // deleted with nothing attached to them.
        state.reset();
        for (AnimationClip* clip : clips)
            Object::Delete(clip);
        // A failed assertion in SetUp leaves before the receiver is made, and TearDown still runs,
        // so the pointer may be null.
        if (receiverObject != nullptr)
            DestroyGameObjectHierarchy(*receiverObject);
    }

    // A new enabled state of the clip at time 0, handed to the receiver script.
    MonoObject* Play(AnimationClip* clip, ClipWrapMode wrapMode)
    {
        // The clip is owned by the fixture from here on. A second Play in a test destroys the
        // earlier state below, while the earlier clip stays until TearDown.
        clips.push_back(clip);
        state = std::make_unique<AnimationState>();
        state->Init(String("Moves"), clip, wrapMode, false, 0.0);
        // The flag is set directly because SetEnabled would also take the engine's current time as
        // the last update time. The state must start from the 0.0 given to Init, the same zero
        // that "now" is set to, so that the first Advance moves it by exactly its argument.
        state->SetFlags(AnimationStateFlags(state->GetFlags() | kAnimationStateEnabled));
        MonoObject* managed = GetManagedAnimationState(state.get());
        void* arguments[] = {managed, nullptr};
        CallStaticMethodByName(TestClass("LegacyEventReceiver"), "Use", arguments);
        now = 0.0;
        return managed;
    }
    // UpdateAnimation takes an absolute time, so the step is added to a running clock first. The
    // result is true when the state ran out and stopped in this update; a stop made by a callback
    // gives false.
    bool Advance(double seconds)
    {
        now += seconds;
        return state->UpdateAnimation(receiver, now);
    }
    std::string Log() { return CallScript("LegacyEventReceiver", "Log", nullptr); }

    // Declared first and so destroyed last, after the test objects and any state that still has a
    // managed object.
    test::ScopedScriptingManager scripting;
    test::TestObjects objects;
    GameObject* receiverObject = nullptr;
    MonoBehaviour* receiver = nullptr;
    std::vector<AnimationClip*> clips;
    std::unique_ptr<AnimationState> state;
    double now = 0.0;
};

TEST_F(LegacyStateScripts, AStateHasOneManagedObjectThatReadsAndWritesItsFields)
{
    MonoObject* managed = Play(MakeEventClip(0.0f, 2.0f, {}), kClipWrapOnce);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(GetManagedAnimationState(state.get()), managed);
    EXPECT_EQ(GetManagedObjectNativePointer(managed), state.get());
    void* self[] = {managed, nullptr};
    // The clip is 2 long, so speed 1 reads as a normalized speed of 0.5.
    EXPECT_EQ(CallScript("LegacyStateScripts", "Describe", self), "True 0 1 0 0 1 0.5 2 0 0 Moves Moves");

    // Starts a fade toward weight 1 over 2 seconds, so that the script's weight write meets a
    // running fade.
    state->Blend(1.0f, 2.0f, false);
    float weight = 0.25f;
    // Mono takes a value-type argument as a pointer to the value, and an object argument as the
    // object pointer itself.
    void* weightArguments[] = {managed, &weight, nullptr};
    CallScript("LegacyStateScripts", "SetWeight", weightArguments);
    // The weight alone: the fade goes on.
    EXPECT_EQ(state->GetWeight(), 0.25f);
    EXPECT_NE(state->GetFlags() & kAnimationStateFading, 0);

    // Init leaves dirty flags set. Clearing them first shows which ones SetAll raises by itself.
    state->ClearDirtyFlags();
    CallScript("LegacyStateScripts", "SetAll", self);
    EXPECT_EQ(state->GetDirtyFlags(), kAnimationStateDirtyLayer);
    EXPECT_EQ(state->GetWrapMode(), kClipWrapLoop);
    // SetAll leaves the time at 2.5, which a loop over {0, 2} wraps to 0.5, while the time that
    // scripts read back stays 2.5, or 1.25 normalized.
    EXPECT_EQ(state->GetWrappedTime(), 0.5f);
    EXPECT_EQ(state->GetBlendMode(), kAnimationBlendModeAdditive);
    EXPECT_EQ(CallScript("LegacyStateScripts", "Describe", self), "True 0.5 2 2.5 1.25 1 0.5 2 3 1 Moves Renamed");

    // normalizedSpeed writes both speeds and nothing else; speed moves the stop time.
    int32_t once = 1;
    // Back to once, because a loop's stop time is infinite and would not show whether a speed
    // change moves it.
    void* modeArguments[] = {managed, &once, nullptr};
    CallScript("LegacyStateScripts", "SetWrapMode", modeArguments);
    float normalizedTime = 0.25f;
    float normalizedSpeed = -1.0f;
    void* normalized[] = {managed, &normalizedTime, &normalizedSpeed, nullptr};
    CallScript("LegacyStateScripts", "SetNormalized", normalized);
    // Normalized values scale by the length of 2: 0.25 becomes time 0.5 and -1 becomes speed -2.
    EXPECT_EQ(state->GetTime(), 0.5);
    EXPECT_EQ(state->GetSpeed(), -2.0f);
    EXPECT_EQ(state->GetEffectiveSpeed(), -2.0f);
    // The speed is negative now, yet the stop time is still the clip's end. The plain speed setter
    // below moves it to the start, 0.
    EXPECT_EQ(state->GetStopTime(), 2.0f);
    float speed = -1.0f;
    void* speedArguments[] = {managed, &speed, nullptr};
    CallScript("LegacyStateScripts", "SetSpeed", speedArguments);
    EXPECT_EQ(state->GetStopTime(), 0.0f);
}

// A domain unloading: the state lets go of its managed object, which then raises "GetRef", and
// the next hand-out makes a new one; a state destroyed afterwards touches neither.
TEST_F(LegacyStateScripts, ADomainUnloadMakesTheStateLetGoOfItsManagedObject)
{
    MonoObject* managed = Play(MakeEventClip(0.0f, 2.0f, {}), kClipWrapOnce);
    ASSERT_NE(managed, nullptr);
    // The pinned handle keeps the first managed object alive and in place after the state lets go
    // of it. Without it the object could be collected and its address reused, and the inequality
    // with the next object would prove nothing.
    uint32_t pin = g_ScriptingRuntime.mono_gchandle_new(managed, true);
    EXPECT_TRUE(GetDomainUnloadingCallbacks().Contains(&ReleaseManagedAnimationStates));
    ReleaseManagedAnimationStates();
    EXPECT_FALSE(state->GetScriptHandle().HasHandle());
    EXPECT_EQ(GetManagedObjectNativePointer(managed), nullptr);
    MonoObject* next = GetManagedAnimationState(state.get());
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, managed);
    EXPECT_EQ(GetManagedObjectNativePointer(next), state.get());
    state.reset();
    // Destroying the state clears the pointer in the managed object it holds at that time, so a
    // script that kept the object finds null there.
    EXPECT_EQ(GetManagedObjectNativePointer(next), nullptr);
    // Nothing is left to let go of.
    ReleaseManagedAnimationStates();
    g_ScriptingRuntime.mono_gchandle_free(pin);
}

TEST_F(LegacyStateScripts, MixingTransformsFromScriptsAndTheGetRefRule)
{
    MonoObject* managed = Play(MakeEventClip(0.0f, 1.0f, {}), kClipWrapLoop);
    GameObject* arm = test::MakeHierarchyNode("Arm", receiverObject);
    MonoObject* armManaged = GetOrCreateManagedObject(arm->QueryTransform());
    // A C# bool is passed as one byte.
    uint8_t recursive = 0;
    void* mix[] = {managed, armManaged, &recursive, nullptr};
    CallScript("LegacyStateScripts", "Mix", mix);
    void* mixDefault[] = {managed, armManaged, nullptr};
    CallScript("LegacyStateScripts", "MixDefault", mixDefault);
    // The second add of the same transform makes no new entry.
    EXPECT_EQ(state->GetMixingTransformCount(), 1u);
    // With an empty set each transform is mixed; once the set has an entry, a transform that no
    // entry covers is left out.
    EXPECT_FALSE(state->ShouldMixTransform(*receiverObject->QueryTransform()));
    EXPECT_TRUE(state->ShouldMixTransform(*arm->QueryTransform()));
    {
        test::LogCapture log;
        CallScript("LegacyStateScripts", "Unmix", mixDefault);
        // The first call removed the entry, so this one finds nothing and logs.
        CallScript("LegacyStateScripts", "Unmix", mixDefault);
        EXPECT_TRUE(log.Contains("RemoveMixingTransform couldn't find transform 'Arm'"));
    }
    EXPECT_EQ(state->GetMixingTransformCount(), 0u);

    // A state that is gone: every call raises "GetRef"; a null transform is checked first.
    state.reset();
    EXPECT_EQ(GetManagedObjectNativePointer(managed), nullptr);
    void* dead[] = {managed, armManaged, nullptr};
    std::string expected;
    for (int i = 0; i < 24; ++i)
        expected += std::string(i == 0 ? "" : " ; ") + "System.NullReferenceException|GetRef";
    EXPECT_EQ(CallScript("LegacyStateScripts", "CallEverything", dead), expected);
    // With the transform null as well, calls that take one fail on it before they reach the state.
    // Their exception has an empty message instead of "GetRef", which is how the two checks are
    // told apart.
    void* deadWithoutTransform[] = {managed, nullptr, nullptr};
    const std::string withoutTransform = CallScript("LegacyStateScripts", "CallEverything", deadWithoutTransform);
    EXPECT_NE(withoutTransform.find("GetRef ; System.NullReferenceException| ; System.NullReferenceException|"), std::string::npos)
        << withoutTransform;
}

TEST_F(LegacyStateScripts, ALoopFiresTheEventsBeforeTheWrapThenThoseAfterIt)
{
    Play(MakeEventClip(0.0f, 2.0f, {{0.0f, "zero"}, {0.1f, "early"}, {1.0f, "middle"}, {1.95f, "late"}, {2.0f, "end"}}), kClipWrapLoop);
    state->SetTime(1.9f);
    // 1.9 + 0.3 = 2.2 wraps to 0.2. The pass covers 1.9 to 2.0 and then 0.0 to 0.2, so the event
    // at the end and the one at the start both fire, in that order.
    Advance(0.3);
    EXPECT_EQ(Log(), "late end zero early");
    EXPECT_FLOAT_EQ(state->GetWrappedTime(), 0.2f);
    // 0.2 + 0.9 = 1.1, which crosses the event at 1.0 alone.
    Advance(0.9);
    EXPECT_EQ(Log(), "late end zero early middle");
}

TEST_F(LegacyStateScripts, PingPongTurnsAtTheEndAndOnceStopsAfterItsLastEvent)
{
    Play(MakeEventClip(0.0f, 1.0f, {{0.5f, "half"}, {0.9f, "near"}, {1.0f, "end"}}), kClipWrapPingPong);
    state->SetTime(0.8f);
    // 0.8 + 0.45 = 1.25 unwrapped, which reflects at the end to 0.75.
    Advance(0.45);
    // Forward to the end and back down to 0.75: "near" is crossed twice, "end" once.
    EXPECT_EQ(Log(), "near end near");
    EXPECT_FLOAT_EQ(state->GetWrappedTime(), 0.75f);
    // 1.75 unwrapped is 0.25 in the clip, so the way down from 0.75 crosses 0.5.
    Advance(0.5);
    EXPECT_EQ(Log(), "near end near half");

    Play(MakeEventClip(0.0f, 2.0f, {{1.5f, "a"}, {2.0f, "last"}}), kClipWrapOnce);
    state->SetWeight(1.0f, false);
    EXPECT_FALSE(Advance(1.6));
    // The clock reaches 2.2, past the stop time of 2. The event at 2.0 still fires before the
    // state stops and reports it.
    EXPECT_TRUE(Advance(0.6));
    EXPECT_EQ(Log(), "a last");
    EXPECT_FALSE(state->GetEnabled());
    // Stopping resets the time, so the last wrapped time is kept apart for the final frame's
    // sample.
    EXPECT_EQ(state->GetSavedWrappedTime(), 2.0f);
}

TEST_F(LegacyStateScripts, ACallbackThatSetsTheTimeEndsThePassAndKeepsItsTime)
{
    Play(MakeEventClip(0.0f, 2.0f, {{0.5f, "settime"}, {1.0f, "skipped"}, {1.75f, "after"}}), kClipWrapLoop);
    state->SetTime(0.4f);
    // The update heads for 0.6 and crosses 0.5, where the callback moves the time to 1.5. The rest
    // of the step is dropped, and the event at 1.0 is jumped over without firing.
    Advance(0.2);
    EXPECT_EQ(Log(), "settime");
    EXPECT_EQ(state->GetWrappedTime(), 1.5f);
    EXPECT_EQ(state->GetTime(), 1.5);
    // 1.5 + 0.3 = 1.8 crosses 1.75, so playback went on from the time the callback set.
    Advance(0.3);
    EXPECT_EQ(Log(), "settime after");
}

TEST_F(LegacyStateScripts, SpeedZeroInACallbackPausesOnTheEventAndAResumeGoesOnPastIt)
{
    MonoObject* managed = Play(MakeEventClip(0.0f, 2.0f, {{0.5f, "pause"}, {1.0f, "next"}}), kClipWrapLoop);
    state->SetTime(0.4f);
    // The update would reach 0.6, but the callback's zero speed holds the state on the event at
    // 0.5.
    Advance(0.2);
    EXPECT_EQ(Log(), "pause");
    EXPECT_EQ(state->GetWrappedTime(), 0.5f);
    // The event's unwrapped time, through the pass's float wrapped times.
    EXPECT_NEAR(state->GetTime(), 0.5, 1e-6);
    EXPECT_EQ(state->GetEventFlags() & (kAnimationStateResync | kAnimationStateNoEventAhead),
              kAnimationStateResync | kAnimationStateNoEventAhead);
    EXPECT_EQ(state->GetEventCursor(), 0);
    // The time stands still here while the clock runs on to 0.7. The half second spent paused is
    // not made up after the resume.
    Advance(0.5);
    EXPECT_EQ(state->GetWrappedTime(), 0.5f);
    // One call resumes: the paused event does not fire again, the next one does.
    float speed = 1.0f;
    void* arguments[] = {managed, &speed, nullptr};
    CallScript("LegacyStateScripts", "SetSpeed", arguments);
    EXPECT_EQ(state->GetEventFlags() & (kAnimationStateResync | kAnimationStateNoEventAhead), 0);
    // 0.5 + 0.6 = 1.1 crosses the event at 1.0.
    Advance(0.6);
    EXPECT_EQ(Log(), "pause next");
}

TEST_F(LegacyStateScripts, AReversingCallbackTurnsOnTheEventAndPlaysBack)
{
    Play(MakeEventClip(0.0f, 2.0f, {{0.5f, "before"}, {1.0f, "reverse"}, {1.5f, "ahead"}}), kClipWrapLoop);
    state->SetTime(0.9f);
    // The update aims at 1.1 and turns on the event at 1.0, dropping the remaining 0.1.
    Advance(0.2);
    EXPECT_EQ(Log(), "reverse");
    EXPECT_EQ(state->GetWrappedTime(), 1.0f);
    EXPECT_NEAR(state->GetTime(), 1.0, 1e-6);
    // The cursor now points at "before", the next event when playing backward.
    EXPECT_EQ(state->GetEventCursor(), 0);
    // 1.0 back to 0.8 starts on the event that reversed the state, which must not fire a second
    // time.
    Advance(0.2);
    EXPECT_EQ(Log(), "reverse");
    // 0.8 back to 0.4 crosses "before" at 0.5.
    Advance(0.4);
    EXPECT_EQ(Log(), "reverse before");
}

TEST_F(LegacyStateScripts, AReversalInAMirroredPingPongPassTakesTheEventsUnwrappedTime)
{
    Play(MakeEventClip(0.0f, 1.0f, {{0.3f, "reverse"}, {0.6f, "x"}}), kClipWrapPingPong);
    // Pass 1 runs backward in clip time: 1.2 is at 0.8.
    state->SetTime(1.2f);
    // 1.5 unwrapped is 0.5 in the clip, so the way from 0.8 crosses "x" at 0.6.
    Advance(0.3);
    EXPECT_EQ(Log(), "x");
    // 1.8 unwrapped would be 0.2 in the clip; the event at 0.3 is met on the way, at 2 - 0.3 = 1.7
    // unwrapped.
    Advance(0.3);
    EXPECT_EQ(Log(), "x reverse");
    // Wrapped 0.3 in pass 1 is the unwrapped 1.7, where the state plays on from.
    EXPECT_EQ(state->GetWrappedTime(), 0.3f);
    EXPECT_NEAR(state->GetTime(), 1.7, 1e-6);
    EXPECT_NEAR(WrapAnimationTime(state->GetRange(), kClipWrapPingPong, float(state->GetTime())), 0.3f, 1e-6f);
    // The speed is negative now, so 1.7 - 0.3 = 1.4, which is 0.6 in the clip. Unwrapped time
    // falls while clip time rises, and the pass ends right on "x" and fires it.
    Advance(0.3);
    EXPECT_EQ(Log(), "x reverse x");
    EXPECT_NEAR(state->GetWrappedTime(), 0.6f, 1e-6f);
}

TEST_F(LegacyStateScripts, AStopFromACallbackAndAReplacedEventListEndThePassSafely)
{
    Play(MakeEventClip(0.0f, 2.0f, {{0.5f, "stop"}, {0.6f, "never"}}), kClipWrapOnce);
    state->SetTime(0.4f);
    // 0.4 + 0.3 = 0.7 would cross 0.6 too, but the stop at 0.5 ends the pass.
    EXPECT_FALSE(Advance(0.3));
    EXPECT_EQ(Log(), "stop");
    EXPECT_FALSE(state->GetEnabled());
    EXPECT_EQ(state->GetTime(), 0.0);
    EXPECT_EQ(state->GetWrappedTime(), 0.0f);

    // The list is replaced by one later event while the pass walks it: the pass reads the new
    // list and never past its end.
    Play(MakeEventClip(0.0f, 2.0f, {{0.2f, "events"}, {0.3f, "gone"}, {0.35f, "gone"}, {0.4f, "gone"}}), kClipWrapLoop);
    // The step to 0.5 would cross all four events. The first one replaces the list, so the three
    // named "gone" no longer exist when the pass goes on.
    Advance(0.5);
    EXPECT_EQ(Log(), "events");
    ASSERT_EQ(state->GetClip()->GetEvents().size(), 1u);
    // The cursor lies past the shorter list until the loop comes round.
    Advance(1.5);
    EXPECT_EQ(Log(), "events");
    // The clock goes from 2.0 to 3.95, which wraps to 1.95 and crosses the new event at 1.9.
    Advance(1.95);
    EXPECT_EQ(Log(), "events late");
}

TEST_F(LegacyStateScripts, EventArgumentsFollowTheMethodsParameter)
{
    AnimationClip* clip = MakeEventClip(0.0f, 2.0f, {});
    // Four events share the time 0.5 and carry both an int and a string, so the method's own
    // parameter decides which value it gets. They are added before Play because Init notes whether
    // the clip has events.
    for (const char* name : {"Counted", "Bare", "TwoParameters", "Missing"})
    {
        AnimationEvent& event = clip->GetEvents().emplace_back();
        event.time = 0.5f;
        event.functionName = name;
        event.intParameter = 7;
        event.stringParameter = "text";
    }
    Play(clip, kClipWrapLoop);
    test::LogCapture log;
    Advance(1.0);
    // "Counted" received the int 7 and "Bare" ran without an argument. The other two events add
    // nothing to the receiver's log, and they do not keep the first two from running.
    EXPECT_EQ(Log(), "int7 bare");
    EXPECT_TRUE(log.ContainsFor("Failed to call AnimationEvent TwoParameters of class ", receiver->GetInstanceID()));
    EXPECT_TRUE(log.ContainsFor("LegacyEventReceiver.\nThe function must have either 0 or 1 parameters and the parameter can only be: "
                                "string, float, int, enum, Object and AnimationEvent.",
                                receiver->GetInstanceID()));
    // An inactive receiver hears nothing.
    receiverObject->Deactivate(kDeactivateNormal);
    // 1.0 + 2.0 = 3.0 takes the loop past 0.5 once more, so the events do come up again and the
    // unchanged log is down to the inactive receiver.
    Advance(2.0);
    EXPECT_EQ(Log(), "int7 bare");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
