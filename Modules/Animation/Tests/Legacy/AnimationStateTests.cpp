// Legacy animation states: advancing, wrapping, fading and stopping against a NumPy model that
// computes in float32 and float64 as the rules say (Fixtures/LegacyReference.py), bit for bit;
// then the final-frame sample, speed and wrap-mode changes, the mixing set, the clip-changed
// hook and the wrap rule's zero-length ranges.
#include "Modules/Animation/Legacy/AnimationState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

int Count(const test::LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& message : log.Messages())
        count += message == text ? 1 : 0;
    return count;
}

uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}

// A legacy clip whose range is {start, stop}: one float curve keyed at both ends.
AnimationClip* MakeRangeClip(float start, float stop)
{
    AnimationClip* clip = test::ProduceForTest<AnimationClip>();
    clip->SetLegacy(true);
    FloatCurve& curve = AppendClipCurve(clip->GetFloatCurves());
    curve.curve.ResizeKeys(start == stop ? 1 : 2);
    curve.curve.GetKey(0).time = start;
    if (start != stop)
        curve.curve.GetKey(1).time = stop;
    clip->InvalidateRange();
    return clip;
}

std::string Dump(const AnimationState& state, bool result)
{
    const uint8_t kModelFlags = kAnimationStateFading | kAnimationStateEnabled | kAnimationStateStopWhenFaded | kAnimationStateAutoFadeStarted;
    char line[160];
    std::snprintf(line, sizeof(line), "%d %08x %08x %016llx %d %08x %08x %08x", result ? 1 : 0, Bits(state.GetWeight()),
                  Bits(state.GetWrappedTime()), static_cast<unsigned long long>(Bits(state.GetTime())), state.GetFlags() & kModelFlags,
                  Bits(state.GetStopTime()), Bits(state.GetFadeSpeed()), Bits(state.GetSavedWrappedTime()));
    return line;
}

// Runs the script of operations on real states and on the model; one line per update.
class StateScript
{
public:
    ~StateScript()
    {
        m_States.clear();
        for (AnimationClip* clip : m_Clips)
            Object::Delete(clip);
    }

    void Run(const std::string& script)
    {
        std::istringstream lines(script);
        for (std::string line; std::getline(lines, line);)
        {
            std::istringstream words(line);
            std::string op;
            words >> op;
            std::vector<double> a;
            for (double v; words >> v;)
                a.push_back(v);
            if (op == "S")
            {
                m_Clips.push_back(MakeRangeClip(float(a[0]), float(a[1])));
                m_States.emplace_back(new AnimationState());
                m_States.back()->Init(String("state"), m_Clips.back(), ClipWrapMode(int32_t(a[2])), false, a[3]);
            }
            else if (op == "E")
                State().SetFlags(AnimationStateFlags(State().GetFlags() | kAnimationStateEnabled));
            else if (op == "T")
                State().SetTime(float(a[0]));
            else if (op == "V")
                State().SetSpeed(float(a[0]));
            else if (op == "W")
                State().SetWeight(float(a[0]), false);
            else if (op == "B")
                State().Blend(float(a[0]), float(a[1]), a[2] != 0);
            else if (op == "F")
                State().SetAutoFadeOutLength(float(a[0]));
            else if (op == "U")
            {
                const bool stopped = State().UpdateAnimation(nullptr, a[0]);
                m_Output.push_back(Dump(State(), stopped));
                m_Labels.push_back(line);
            }
        }
    }
    AnimationState& State() { return *m_States.back(); }

    std::vector<std::string> m_Output;
    std::vector<std::string> m_Labels;

private:
    std::vector<AnimationClip*> m_Clips;
    std::vector<std::unique_ptr<AnimationState>> m_States;
};

TEST(AnimationStateTest, AdvancesWrapsFadesAndStopsAsTheFloatModel)
{
    // S start stop mode initTime; E enable; T time; V speed; W weight; B target length stop;
    // F auto fade-out length; U engine time.
    const std::string script =
        // Loop {0, 2}: 1.9 + 0.3 wraps to 0.2 from the unwrapped 2.2; backwards past the start.
        "S 0 2 2 0\nE\nT 1.9\nU 0.3\nU 0.9\nU 4.65\nV -1\nT 0.1\nU 4.95\nU 9.0\n"
        // Ping-pong {0, 1}: 1.25 gives 0.75 and 2.25 gives 0.25.
        "S 0 1 4 0\nE\nT 1.0\nU 0.25\nU 1.25\nU 1.3\nV -0.5\nU 3.3\n"
        // Once: the update passing the end stops it (weight 0, disabled, time 0).
        "S 0 2 1 0\nE\nW 1\nT 1.9\nU 0.1\nU 0.3\n"
        // Once backwards: the stop time moves to the start.
        "S 0 2 1 0\nE\nW 1\nV -1\nT 1.0\nU 0.5\nU 1.25\n"
        // Once with an automatic fade-out of 0.5 before the end.
        "S 0 2 1 0\nE\nW 1\nF 0.5\nU 1.0\nU 1.6\nU 1.8\nU 2.0\nU 2.2\n"
        // Default: unwrapped wrapped time, stopping at the end like once.
        "S 0.5 1.5 0 0\nE\nW 0.5\nU 0.75\nU 1.25\nU 1.75\n"
        // Clamp forever never stops by itself.
        "S 0 1 8 0\nE\nW 1\nU 0.5\nU 3.0\nU 7.5\n"
        // Fades: toward 1 over 0.5; again with the same target and a longer fade keeps the faster
        // one; toward the weight it has is immediate; with the stop flag it stops on arrival.
        "S 0 4 2 0\nE\nB 1 0.5 0\nU 0.1\nB 1 2 0\nU 0.2\nU 0.4\nU 0.7\nB 1 1 0\nU 0.8\nB 0.25 0.0001 1\nU 0.8\nU 0.9\n"
        // A fade toward 0 with the stop flag, and one toward a weight from above.
        "S 0 4 2 0\nE\nW 1\nB 0 0.25 1\nU 0.1\nU 0.2\nU 0.3\nW 0.8\nB 0.3 1 0\nU 0.6\nU 1.2\n"
        // Speed 0 does not advance but the fade still runs on real time.
        "S 0 4 2 0\nE\nV 0\nB 1 1 0\nU 0.5\nU 1.25\n"
        // One-key clips in loop and ping-pong: the range start, never a division by zero.
        "S 0.5 0.5 2 0\nE\nU 0.3\nS 0.5 0.5 4 0\nE\nU 0.3\n";
    StateScript states;
    states.Run(script);
    std::istringstream model(test::RunReference(MORIX_LEGACY_REFERENCE_SCRIPT, "state", script));
    std::vector<std::string> expected;
    for (std::string line; std::getline(model, line);)
        expected.push_back(line);
    ASSERT_EQ(expected.size(), states.m_Output.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(states.m_Output[i], expected[i]) << "update " << i << " (" << states.m_Labels[i] << ")";
}

TEST(AnimationStateTest, InitSetsThePlayDefaultsAndTheClipsRange)
{
    AnimationClip* clip = MakeRangeClip(0.5f, 3.0f);
    clip->GetEvents().emplace_back().time = 1.0f;
    {
        AnimationState state;
        state.SetFlags(AnimationStateFlags(0xFF));
        state.Init(String("Walk"), clip, kClipWrapLoop, true, 12.5);
        EXPECT_EQ(state.GetFlags(), kAnimationStateHasEvents | kAnimationStateOwnsCurves);
        EXPECT_EQ(state.GetEventFlags(), kAnimationStateCloned | kAnimationStateResync);
        EXPECT_EQ(state.GetRange().start, 0.5f);
        EXPECT_EQ(state.GetLength(), 3.0f);
        EXPECT_EQ(state.GetLastUpdateTime(), 12.5);
        EXPECT_EQ(state.GetDirtyFlags(), 3);
        EXPECT_EQ(state.GetEventCursor(), -1);
        EXPECT_EQ(state.GetStopTime(), std::numeric_limits<float>::infinity());
        // Loop wraps time 0, which lies before the range, into it: 0.5 + (-0.5 mod 2.5).
        EXPECT_EQ(state.GetWrappedTime(), 2.5f);
        EXPECT_STREQ(state.GetName().c_str(), "Walk");
        EXPECT_EQ(clip->GetStateList().CountEntries(), 1u);
        state.SetFlags(AnimationStateFlags(0));
        state.Init(String("Walk"), clip, kClipWrapOnce, false, 0.0);
        EXPECT_EQ(state.GetStopTime(), 3.0f);
        EXPECT_EQ(state.GetWrappedTime(), 0.5f);
        EXPECT_EQ(clip->GetStateList().CountEntries(), 1u);
    }
    EXPECT_EQ(clip->GetStateList().CountEntries(), 0u);
    Object::Delete(clip);
}

TEST(AnimationStateTest, TheFinalFrameSampleShowsTheStoppedPoseWithATinyWeight)
{
    AnimationClip* clip = MakeRangeClip(0.0f, 2.0f);
    AnimationState state;
    state.Init(String("Once"), clip, kClipWrapOnce, false, 0.0);
    state.SetFlags(AnimationStateFlags(state.GetFlags() | kAnimationStateEnabled));
    state.SetWeight(1.0f, false);
    state.SetTime(1.9f);
    ASSERT_TRUE(state.UpdateAnimation(nullptr, 0.3));
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
    state.BeginFinalFrameSample();
    EXPECT_TRUE(state.GetEnabled());
    EXPECT_EQ(Bits(state.GetWeight()), 0x38D1ECC8u);
    EXPECT_EQ(state.GetWrappedTime(), 2.0f);
    state.EndFinalFrameSample();
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
    EXPECT_EQ(state.GetSavedWrappedTime(), 2.0f);
    Object::Delete(clip);
}

TEST(AnimationStateTest, StopOfAQueuedCloneFlagsItForDestruction)
{
    AnimationClip* clip = MakeRangeClip(0.0f, 2.0f);
    AnimationState state;
    state.Init(String("Clone"), clip, kClipWrapLoop, true, 0.0);
    state.SetTime(1.5f);
    state.Blend(1.0f, 0.3f, true);
    state.SetFlags(AnimationStateFlags(state.GetFlags() | kAnimationStateEnabled | kAnimationStateQueuedClone));
    state.Stop();
    EXPECT_EQ(state.GetFlags() & (kAnimationStateEnabled | kAnimationStateFading | kAnimationStateStopWhenFaded), 0);
    EXPECT_NE(state.GetFlags() & kAnimationStateDestroy, 0);
    EXPECT_EQ(state.GetTime(), 0.0);
    EXPECT_EQ(state.GetEventFlags() & (kAnimationStateResync | kAnimationStateNoEventAhead), kAnimationStateResync);
    // A disabled clone is not flagged again.
    AnimationState other;
    other.Init(String("Clone"), clip, kClipWrapLoop, true, 0.0);
    other.SetFlags(AnimationStateFlags(other.GetFlags() | kAnimationStateQueuedClone));
    other.Stop();
    EXPECT_EQ(other.GetFlags() & kAnimationStateDestroy, 0);
    Object::Delete(clip);
}

TEST(AnimationStateTest, SpeedAndWrapModeMoveTheStopTimeAndAskForResynchronisation)
{
    AnimationClip* clip = MakeRangeClip(0.0f, 2.0f);
    AnimationState state;
    state.Init(String("S"), clip, kClipWrapOnce, false, 0.0);
    state.SetTime(1.0f);
    state.UpdateAnimation(nullptr, 0.0);
    const struct
    {
        ClipWrapMode mode;
        float speed;
        float stop;
        bool resync;
    } kCases[] = {
        {kClipWrapOnce, 2.0f, 2.0f, false},   {kClipWrapOnce, -1.0f, 0.0f, true},
        {kClipWrapDefault, -0.5f, 0.0f, false}, {kClipWrapDefault, 0.0f, 2.0f, true},
        {kClipWrapLoop, 0.0f, std::numeric_limits<float>::infinity(), false},
        {kClipWrapPingPong, -1.0f, -std::numeric_limits<float>::infinity(), true},
        {ClipWrapMode(3), 1.0f, std::numeric_limits<float>::infinity(), true},
    };
    for (const auto& c : kCases)
    {
        state.SetWrapMode(c.mode);
        const uint8_t before = state.GetEventFlags();
        state.SetSpeed(c.speed);
        EXPECT_EQ(state.GetStopTime(), c.stop) << c.mode << " " << c.speed;
        if (c.resync)
            EXPECT_EQ(state.GetEventFlags() & (kAnimationStateResync | kAnimationStateNoEventAhead), kAnimationStateResync)
                << c.mode << " " << c.speed;
        else
            EXPECT_EQ(state.GetEventFlags(), before) << c.mode << " " << c.speed;
    }
    // A wrap mode change re-wraps the unwrapped time.
    state.SetTime(2.5f);
    state.SetWrapMode(kClipWrapLoop);
    EXPECT_EQ(state.GetWrappedTime(), 0.5f);
    state.SetWrapMode(kClipWrapPingPong);
    EXPECT_EQ(state.GetWrappedTime(), 1.5f);
    state.SetWrapMode(kClipWrapClampForever);
    EXPECT_EQ(state.GetWrappedTime(), 2.0f);
    state.SetWrapMode(kClipWrapDefault);
    EXPECT_EQ(state.GetWrappedTime(), 2.5f);
    Object::Delete(clip);
}

TEST(AnimationStateTest, AnUnknownWrapModeLogsOnEveryAdvancingUpdateAndDoesNotWrap)
{
    AnimationClip* clip = MakeRangeClip(0.0f, 1.0f);
    AnimationState state;
    state.Init(String("S"), clip, ClipWrapMode(3), false, 0.0);
    test::LogCapture log;
    state.UpdateAnimation(nullptr, 0.75);
    state.UpdateAnimation(nullptr, 0.75);
    state.UpdateAnimation(nullptr, 1.5);
    EXPECT_EQ(Count(log, "Unknown wrapMode"), 2);
    EXPECT_EQ(state.GetWrappedTime(), 1.5f);
    Object::Delete(clip);
}

TEST(AnimationStateTest, EnablingTakesTheCurrentEngineTime)
{
    AnimationClip* clip = MakeRangeClip(0.0f, 1.0f);
    AnimationState state;
    state.Init(String("S"), clip, kClipWrapLoop, false, -50.0);
    const TimeManager* time = TimeManagerInstance();
    const double now = time != nullptr ? time->GetCurrentTime() : -50.0;
    state.SetEnabled(true);
    EXPECT_TRUE(state.GetEnabled());
    EXPECT_EQ(state.GetLastUpdateTime(), now);
    // Enabling an enabled state keeps its time.
    state.UpdateAnimation(nullptr, now + 0.25);
    state.SetEnabled(true);
    EXPECT_EQ(state.GetLastUpdateTime(), now + 0.25);
    Object::Delete(clip);
}

TEST(AnimationStateTest, TheMixingSetKeepsItsFirstFlagAndMatchesRecursivelyOrExactly)
{
    test::SceneTree tree("Root");
    Transform* spine = tree.Add("Spine", 0);
    Transform* arm = tree.Add("Arm", 1);
    Transform* hand = tree.Add("Hand", 2);
    Transform* leg = tree.Add("Leg", 0);
    AnimationState state;
    for (Transform* t : {&tree.Root(), spine, arm, hand, leg})
        EXPECT_TRUE(state.ShouldMixTransform(*t));
    state.ClearDirtyFlags();
    state.AddMixingTransform(*spine, false);
    EXPECT_EQ(state.GetDirtyFlags(), 1);
    // The second add keeps the non-recursive entry.
    state.AddMixingTransform(*spine, true);
    EXPECT_EQ(state.GetMixingTransformCount(), 1u);
    EXPECT_TRUE(state.ShouldMixTransform(*spine));
    EXPECT_FALSE(state.ShouldMixTransform(*arm));
    EXPECT_FALSE(state.ShouldMixTransform(tree.Root()));
    state.AddMixingTransform(*arm, true);
    EXPECT_TRUE(state.ShouldMixTransform(*arm));
    EXPECT_TRUE(state.ShouldMixTransform(*hand));
    EXPECT_FALSE(state.ShouldMixTransform(*leg));

    state.ClearDirtyFlags();
    {
        test::LogCapture log;
        state.RemoveMixingTransform(*leg);
        EXPECT_EQ(Count(log, "RemoveMixingTransform couldn't find transform 'Leg' in a list of mixing transforms. You can only remove "
                            "transforms that have been added through AddMixingTransform"),
                  1);
    }
    EXPECT_EQ(state.GetDirtyFlags(), 1);
    EXPECT_EQ(state.GetMixingTransformCount(), 2u);
    state.RemoveMixingTransform(*spine);
    EXPECT_FALSE(state.ShouldMixTransform(*spine));
    EXPECT_TRUE(state.ShouldMixTransform(*hand));
}

TEST(AnimationStateTest, ClipChangesReachTheStatesAndADestroyedClipLetsThemGo)
{
    AnimationClip* clip = MakeRangeClip(0.0f, 1.0f);
    AnimationState first;
    AnimationState second;
    first.Init(String("A"), clip, kClipWrapOnce, false, 0.0);
    second.Init(String("B"), clip, kClipWrapLoop, false, 0.0);
    first.ClearDirtyFlags();
    // A change: new range and event flag; the stop time stays.
    FloatCurve& curve = clip->GetFloatCurves()[0];
    curve.curve.GetKey(1).time = 3.0f;
    clip->GetEvents().emplace_back().time = 0.5f;
    clip->ClipWasModified();
    EXPECT_EQ(first.GetLength(), 3.0f);
    EXPECT_EQ(first.GetStopTime(), 1.0f);
    EXPECT_NE(first.GetFlags() & kAnimationStateHasEvents, 0);
    EXPECT_EQ(first.GetDirtyFlags(), 1);
    EXPECT_EQ(second.GetLength(), 3.0f);
    // Destroyed: both drop the clip and leave its list.
    Object::Delete(clip);
    EXPECT_EQ(first.GetClip(), nullptr);
    EXPECT_EQ(second.GetClip(), nullptr);
    EXPECT_EQ(first.GetFlags() & kAnimationStateHasEvents, 0);
    // Playing on without a clip is harmless.
    first.SetFlags(AnimationStateFlags(first.GetFlags() | kAnimationStateEnabled));
    first.UpdateAnimation(nullptr, 0.5);
}

TEST(AnimationStateTest, TheWrapRuleClampsRepeatsReflectsAndPassesTheRest)
{
    const ClipRange range{1.0f, 3.0f};
    const struct
    {
        ClipWrapMode mode;
        float time;
        float wrapped;
    } kCases[] = {
        {kClipWrapOnce, 3.5f, 3.0f},        {kClipWrapOnce, 0.5f, 1.0f},       {kClipWrapClampForever, 3.0f, 3.0f},
        {kClipWrapLoop, 3.5f, 1.5f},        {kClipWrapLoop, 0.5f, 2.5f},       {kClipWrapLoop, 3.0f, 1.0f},
        {kClipWrapPingPong, 3.5f, 2.5f},    {kClipWrapPingPong, 5.5f, 1.5f},   {kClipWrapPingPong, 0.5f, 1.5f},
        {kClipWrapDefault, 7.0f, 7.0f},     {ClipWrapMode(16), -2.0f, -2.0f}, {kClipWrapLoop, 2.0f, 2.0f},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(WrapAnimationTime(range, c.mode, c.time), c.wrapped) << c.mode << " " << c.time;
    const ClipRange point{0.5f, 0.5f};
    EXPECT_EQ(WrapAnimationTime(point, kClipWrapLoop, 2.0f), 0.5f);
    EXPECT_EQ(WrapAnimationTime(point, kClipWrapPingPong, -2.0f), 0.5f);

    // The ping-pong pass index: floor, saturated, 0 for NaN and a zero length.
    EXPECT_EQ(PingPongPassIndex(range, 2.0), 0);
    EXPECT_EQ(PingPongPassIndex(range, 5.5), 2);
    EXPECT_EQ(PingPongPassIndex(range, 0.0), -1);
    EXPECT_EQ(PingPongPassIndex(range, -1.0), -1);
    EXPECT_EQ(PingPongPassIndex(range, -1.5), -2);
    EXPECT_EQ(PingPongPassIndex(range, 1e30), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(PingPongPassIndex(range, -1e30), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(PingPongPassIndex(range, std::nan("")), 0);
    EXPECT_EQ(PingPongPassIndex(point, 4.0), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
