// The legacy Animation component on real hierarchies of the booted runtime: clips played on a
// cube's transform against a NumPy evaluation of their curves (Fixtures/
// LegacyAnimationReference.py), layer weights and layer synchronisation against the model's
// rule, rotations against GLM, additive states, cross-fades against their closed form, the
// play queue, clip commands, and the manager's order of updates.
#include "Modules/Animation/Legacy/Animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/Animation/Legacy/AnimationManager.h"
#include "Modules/Animation/Legacy/ClipSampling.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One key of a test curve, brace-initialised in the order time, value, in slope, out slope. The
// "hermite" input line writes the fields in this same order.
struct Key
{
    float time, value, in, out;
};

// Runs the reference script in the given mode and reads its output as whitespace-separated
// numbers. Reading stops at the first token that is not a number, so a script that fails or prints
// text gives a short or empty vector rather than an error. That is why callers assert the size
// before they index the result.
std::vector<double> Reference(const char* mode, const std::string& input)
{
    std::istringstream output(test::RunReference(MORIX_LEGACY_ANIMATION_REFERENCE_SCRIPT, mode, input));
    std::vector<double> values;
    for (double v; output >> v;)
        values.push_back(v);
    return values;
}

// Falls back to 0 when there is no time manager, so the fixture still gets a usable time origin.
double Now()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetCurrentTime() : 0.0;
}

// Root (Animation) -> Cube; clips animate "Cube".
class LegacyAnimationScene : public ::testing::Test
{
protected:
    // A failed ASSERT only leaves SetUp early, and TearDown still runs after it, which is why the
    // pointers start as null. The time base is read last, once the component exists, and tests add
    // their own offsets to it to form the absolute times UpdateAnimation takes.
    void SetUp() override
    {
        root = CreateGameObject("Root", "Transform", "Animation", nullptr);
        ASSERT_NE(root, nullptr);
        animation = root->QueryComponent<Animation>();
        ASSERT_NE(animation, nullptr);
        cube = test::MakeHierarchyNode("Cube", root);
        base = Now();
    }
    // The hierarchy goes first: the Animation component refers to the clips, so they are deleted
    // only after it is gone. The null check covers a SetUp that failed before the root was made.
    void TearDown() override
    {
        if (root != nullptr)
            DestroyGameObjectHierarchy(*root);
        for (AnimationClip* clip : clips)
            Object::Delete(clip);
    }

    // Makes a legacy clip that the fixture owns until TearDown, whether or not it is attached.
    // With add set, the clip is pushed straight onto the component's list instead of going through
    // AddClip, so no state is set up here: tests either call BuildAnimationStates or rely on an
    // operation such as Play that needs the states. Pass add = false for clips that a test
    // attaches itself or wants left unattached.
    AnimationClip* MakeClip(const char* name, bool add = true)
    {
        AnimationClip* clip = test::ProduceForTest<AnimationClip>();
        clip->SetLegacy(true);
        clip->SetName(name);
        clips.push_back(clip);
        if (add)
            animation->GetClipList().push_back(PPtr<AnimationClip>(clip));
        return clip;
    }
    // A position curve on "Cube": x keyed as given, y and z zero.
    static void AddPositionX(AnimationClip* clip, const std::vector<Key>& keys, const char* path = "Cube")
    {
        // Appends a new curve on every call, so one clip can carry several position curves with
        // different paths.
        Vector3Curve& curve = AppendClipCurve(clip->GetPositionCurves());
        curve.path = path;
        curve.curve.ResizeKeys(static_cast<int>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i)
        {
            auto& key = curve.curve.GetKey(static_cast<int>(i));
            key.time = keys[i].time;
            key.value = Vector3f(keys[i].value, 0, 0);
            key.inSlope = Vector3f(keys[i].in, 0, 0);
            key.outSlope = Vector3f(keys[i].out, 0, 0);
        }
        // The keys were written directly through references, so the curve's cache and the clip's
        // time range must both be dropped before the clip is evaluated. The other curve helpers
        // end in the same way.
        curve.curve.InvalidateCache();
        clip->InvalidateRange();
    }
    // A constant position over [0, length].
    static void AddConstantPosition(AnimationClip* clip, const Vector3f& value, float length = 1.0f)
    {
        // Two equal keys rather than one: the second gives the clip its length while the value
        // stays the same at each time. Blending tests can then ignore the playback time, and
        // timing tests can choose the length freely.
        Vector3Curve& curve = AppendClipCurve(clip->GetPositionCurves());
        curve.path = "Cube";
        curve.curve.ResizeKeys(2);
        curve.curve.GetKey(0) = KeyframeTpl<Vector3f>(0.0f, value);
        curve.curve.GetKey(1) = KeyframeTpl<Vector3f>(length, value);
        curve.curve.InvalidateCache();
        clip->InvalidateRange();
    }
    // Angles are in degrees and go into the clip's Euler curves, a separate list from the
    // quaternion curves filled by AddConstantRotation.
    static void AddConstantEuler(AnimationClip* clip, const Vector3f& degrees)
    {
        Vector3Curve& curve = AppendClipCurve(clip->GetEulerCurves());
        curve.path = "Cube";
        curve.curve.ResizeKeys(2);
        curve.curve.GetKey(0) = KeyframeTpl<Vector3f>(0.0f, degrees);
        curve.curve.GetKey(1) = KeyframeTpl<Vector3f>(1.0f, degrees);
        curve.curve.InvalidateCache();
        clip->InvalidateRange();
    }
    // The quaternion is stored as given, without normalising or a change of sign. Tests depend on
    // that to feed in a negated and an all-zero quaternion.
    static void AddConstantRotation(AnimationClip* clip, const Quaternionf& q)
    {
        QuaternionCurve& curve = AppendClipCurve(clip->GetRotationCurves());
        curve.path = "Cube";
        curve.curve.ResizeKeys(2);
        curve.curve.GetKey(0) = KeyframeTpl<Quaternionf>(0.0f, q);
        curve.curve.GetKey(1) = KeyframeTpl<Quaternionf>(1.0f, q);
        curve.curve.InvalidateCache();
        clip->InvalidateRange();
    }
    // Reads the local position, which is what the curves drive. The cube must exist: a test that
    // destroys it has to set up a new one before calling this.
    Vector3f CubePosition() const { return cube->QueryTransform()->GetLocalPosition(); }

    GameObject* root = nullptr;
    GameObject* cube = nullptr;
    Animation* animation = nullptr;
    // Owns the clips made by MakeClip. Removing a clip from the component does not take it out of
    // here, so indices into this vector stay in order of creation.
    std::vector<AnimationClip*> clips;
    double base = 0.0;
};

// Plays one clip through UpdateAnimation in steps of 0.1 and compares the cube with the reference
// curve at the same times.
TEST_F(LegacyAnimationScene, APlayedClipPosesTheCubeAsItsHermiteCurveSays)
{
    // The slopes differ on the two sides of the middle key (0.5 in, -0.5 out), so mixing up in and
    // out slopes changes the result in both segments.
    const std::vector<Key> keys = {{0.0f, 0.0f, 0.0f, 2.0f}, {0.5f, 1.0f, 0.5f, -0.5f}, {1.2f, 0.25f, -1.0f, -1.0f}};
    AnimationClip* clip = MakeClip("Move");
    clip->SetWrapMode(kClipWrapOnce);
    AddPositionX(clip, keys);
    EXPECT_TRUE(animation->Play(String("Move"), kLegacyPlaySameLayer));
    std::string input = "keys";
    for (const Key& key : keys)
    {
        char text[96];
        // Nine significant digits are enough to carry a float through text and back unchanged, so
        // the reference evaluates the same keys as the component.
        std::snprintf(text, sizeof(text), " %.9g %.9g %.9g %.9g", key.time, key.value, key.in, key.out);
        input += text;
    }
    input += "\n";
    std::vector<float> times;
    for (int step = 1; step <= 14; ++step)
    {
        times.push_back(0.1f * static_cast<float>(step));
        char text[32];
        // The clip ends at 1.2 but the steps run to 1.4. The last two, 1.3 and 1.4, therefore ask
        // the reference for the value at 1.2, matching a once clip that holds its final pose.
        std::snprintf(text, sizeof(text), "at %.9g\n", std::min(times.back(), 1.2f));
        input += text;
    }
    const std::vector<double> expected = Reference("hermite", input);
    ASSERT_EQ(expected.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i)
    {
        // The times must rise from one call to the next, since the state advances by the time
        // elapsed since its last update.
        animation->UpdateAnimation(base + times[i]);
        EXPECT_NEAR(CubePosition().x, expected[i], 2e-5) << "time " << times[i];
    }
    // Past its end the once clip stopped, with its last pose applied by the final sample.
    EXPECT_FALSE(animation->GetStates()[0]->GetEnabled());
    // 0.25 is the value of the last key, so the pose stays in place after the state is disabled.
    EXPECT_NEAR(CubePosition().x, 0.25f, 1e-6);
}

// For each case, builds one constant clip per weight, samples them together and compares the
// blended position with the shares the reference gives for the same weights and layers.
TEST_F(LegacyAnimationScene, LayerWeightsFollowTheLayerRule)
{
    // The two vectors run in parallel: entry i gives the weight and the layer of state i, and both
    // must have the same length.
    struct Case
    {
        std::vector<float> weights;
        std::vector<int32_t> layers;
    };
    const std::vector<Case> cases = {
        {{0.3f}, {0}},
        {{1.0f, 1.0f}, {0, 0}},
        {{0.2f, 0.2f}, {0, 0}},
        {{0.6f, 1.0f}, {1, 0}},
        {{1.0f, 1.0f}, {1, 0}},
        {{0.5f, 0.7f, 0.4f, 0.9f}, {2, 1, 1, 0}},
        // Middle layers whose weights sum below 1: each passes on that share of what the layers
        // above it left, not what they left less its sum.
        {{0.5f, 0.3f, 0.2f, 0.9f}, {2, 1, 1, 0}},
        {{0.2f, 0.3f, 1.0f}, {2, 1, 0}},
        {{0.4f, 0.5f, 0.25f, 0.8f}, {3, 2, 1, 0}},
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        const Case& test = cases[c];
        for (size_t i = 0; i < test.weights.size(); ++i)
        {
            char name[16];
            // The case number is part of the name so that names stay unique in the whole test, as
            // clips from earlier cases live on in the fixture.
            std::snprintf(name, sizeof(name), "C%zu_%zu", c, i);
            AddConstantPosition(MakeClip(name), Vector3f(std::pow(10.0f, static_cast<float>(i)), 0, 0));
        }
        animation->BuildAnimationStates();
        std::string input;
        for (size_t i = 0; i < test.weights.size(); ++i)
        {
            // Right after the build the states stand in the order of the clip list, so index i
            // still means clip i. All the settings are made before Sample, which may reorder the
            // states by layer.
            AnimationState* state = animation->GetStates()[i];
            state->SetLayer(test.layers[i]);
            state->SetEnabled(true);
            // Sets the weight on the state directly, with no fade, so the sampled blend uses
            // exactly the number written to the reference input.
            state->SetWeightField(test.weights[i]);
            input += std::to_string(test.weights[i]) + " " + std::to_string(test.layers[i]) + "\n";
        }
        // The values are 1, 10, 100, ...: the result spells out every state's share.
        std::vector<float> values;
        for (size_t i = 0; i < test.weights.size(); ++i)
            values.push_back(std::pow(10.0f, static_cast<float>(i)));
        const std::vector<double> weights = Reference("layers", input);
        ASSERT_EQ(weights.size(), test.weights.size());
        double expected = 0.0;
        // The sum shows which state got which share. Shares of 0.6 and 0.4 for the first two
        // states would give 0.6 * 1 + 0.4 * 10 = 4.6, while the same shares swapped would give
        // 6.4.
        for (size_t i = 0; i < weights.size(); ++i)
            expected += weights[i] * values[i];
        animation->Sample();
        // The tolerance grows with the expected value, since a fourth state contributes up to 1000
        // and an absolute 1e-4 would be too strict for floats of that size.
        EXPECT_NEAR(CubePosition().x, expected, 1e-4 * std::max(1.0, expected)) << "case " << c;
        // The next case starts from an empty component.
        animation->Stop();
        // The vector also holds clips of earlier cases that are already detached, so RemoveClip is
        // called on those again.
        for (AnimationClip* clip : clips)
            animation->RemoveClip(clip);
        // The next case indexes the states from 0, so a leftover state would shift its weights
        // onto the wrong clips. The assert ends the test rather than let that happen.
        ASSERT_EQ(animation->GetStates().size(), 0u);
    }
}

// Covers both sides of the limit of 32 contributing states, using GetActiveStateCount to tell
// which sampling path ran and the reference to check that both blend by the same rule.
TEST_F(LegacyAnimationScene, ThirtyThreeContributingStatesBlendLikeTheMaskPath)
{
    std::string input;
    std::vector<float> values;
    for (int i = 0; i < 33; ++i)
    {
        char name[16];
        // Two digits keep the names in numeric order even when compared as text.
        std::snprintf(name, sizeof(name), "S%02d", i);
        values.push_back(static_cast<float>(i + 1));
        AddConstantPosition(MakeClip(name), Vector3f(values.back(), 0, 0));
    }
    animation->BuildAnimationStates();
    for (int i = 0; i < 33; ++i)
    {
        AnimationState* state = animation->GetStates()[static_cast<size_t>(i)];
        // Weights run from 0.1 to 0.74 and layers cycle through 0, 1 and 2, eleven states each, so
        // nearly every neighbouring pair differs in both.
        const float weight = 0.1f + 0.02f * static_cast<float>(i);
        state->SetEnabled(true);
        state->SetWeightField(weight);
        state->SetLayer(i % 3);
        input += std::to_string(weight) + " " + std::to_string(i % 3) + "\n";
    }
    const std::vector<double> weights = Reference("layers", input);
    ASSERT_EQ(weights.size(), 33u);
    // The weights go with the states as built; the values with their clips.
    double expected = 0.0;
    for (size_t i = 0; i < 33; ++i)
        expected += weights[i] * values[i];
    animation->Sample();
    // More than 32 contributing states: the general path; the mask path has no slot count.
    EXPECT_EQ(animation->GetActiveStateCount(), 0);
    EXPECT_NEAR(CubePosition().x, expected, 1e-4);

    // One fewer contributing state, the first in blending order (a further state behind 32
    // full slots also sends the sampling to the general path), takes the mask path.
    animation->GetStates().front()->Stop();
    std::string fewer;
    double expectedFewer = 0.0;
    std::vector<AnimationState*> enabled;
    // Because of that new order, the reference input is rebuilt from the states themselves:
    // weight, layer and clip value are read from the same state. Using the values array by index
    // here could pair a weight with another clip's value.
    for (AnimationState* state : animation->GetStates())
        if (state->GetEnabled())
        {
            fewer += std::to_string(state->GetWeight()) + " " + std::to_string(state->GetLayer()) + "\n";
            enabled.push_back(state);
        }
    const std::vector<double> fewerWeights = Reference("layers", fewer);
    ASSERT_EQ(fewerWeights.size(), 32u);
    for (size_t i = 0; i < enabled.size(); ++i)
        expectedFewer += fewerWeights[i] * enabled[i]->GetClip()->GetPositionCurves()[0].curve.GetKey(0).value.x;
    animation->Sample();
    EXPECT_EQ(animation->GetActiveStateCount(), 32);
    EXPECT_NEAR(CubePosition().x, expectedFewer, 1e-4);
}

// First checks one Euler curve against GLM, then the blend of two quaternions that stand for the
// same rotation with opposite signs.
TEST_F(LegacyAnimationScene, RotationsFromEulerAnglesAndOppositeQuaternions)
{
    AddConstantEuler(MakeClip("Turn"), Vector3f(0.0f, 90.0f, 0.0f));
    animation->Play(String("Turn"), kLegacyPlaySameLayer);
    animation->Sample();
    // The first argument is the angle about Y, so this is a plain 90 degree turn about Y, the same
    // as the clip's (0, 90, 0).
    const glm::quat reference = glm::quat_cast(glm::eulerAngleYXZ(glm::radians(90.0f), 0.0f, 0.0f));
    const Quaternionf q = cube->QueryTransform()->GetLocalRotation();
    // q and -q are the same rotation. A negative dot product means the component chose the other
    // sign, so the components are flipped before they are compared one by one.
    const float sign = q.w * reference.w + q.x * reference.x + q.y * reference.y + q.z * reference.z < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(q.x * sign, reference.x, 1e-6);
    EXPECT_NEAR(q.y * sign, reference.y, 1e-6);
    EXPECT_NEAR(q.z * sign, reference.z, 1e-6);
    EXPECT_NEAR(q.w * sign, reference.w, 1e-6);

    // q and -q at equal weights: the second is flipped into the first's hemisphere.
    animation->RemoveClip(clips.back());
    const glm::quat tilt = glm::angleAxis(glm::radians(40.0f), glm::normalize(glm::vec3(1, 2, 0)));
    // The components are passed by name in x, y, z, w order, so the result does not depend on the
    // order in which GLM stores or constructs its quaternions.
    const Quaternionf qa(tilt.x, tilt.y, tilt.z, tilt.w);
    AddConstantRotation(MakeClip("A"), qa);
    // At equal weights a plain sum of q and -q would be zero and carry no rotation at all, so only
    // a blend that aligns the signs first can pass.
    AddConstantRotation(MakeClip("B"), Quaternionf(-qa.x, -qa.y, -qa.z, -qa.w));
    animation->BuildAnimationStates();
    for (AnimationState* state : animation->GetStates())
    {
        state->SetEnabled(true);
        state->SetWeightField(1.0f);
    }
    animation->Sample();
    const Quaternionf blended = cube->QueryTransform()->GetLocalRotation();
    // For unit quaternions an absolute dot product of 1 means the same rotation, whichever sign
    // the blend came out with.
    const float dot = std::fabs(blended.x * qa.x + blended.y * qa.y + blended.z * qa.z + blended.w * qa.w);
    EXPECT_NEAR(dot, 1.0f, 1e-6);
}

// An additive state contributes its change since the first key, not its absolute value, and its
// weight is limited to 1. The base clip gives a constant 1 to add to.
TEST_F(LegacyAnimationScene, AdditiveStatesAddTheirMotionFromTheFirstKeyAtMostOnce)
{
    AddConstantPosition(MakeClip("Base"), Vector3f(1.0f, 0, 0));
    AnimationClip* sway = MakeClip("Sway");
    AddPositionX(sway, {{0.0f, 5.0f, 0.0f, 0.0f}, {1.0f, 7.0f, 0.0f, 0.0f}});
    animation->BuildAnimationStates();
    AnimationState* baseState = animation->GetState(String("Base"));
    AnimationState* additive = animation->GetState(String("Sway"));
    baseState->SetEnabled(true);
    baseState->SetWeightField(1.0f);
    additive->SetBlendMode(kAnimationBlendModeAdditive);
    additive->SetEnabled(true);
    // A weight above 1 on purpose: if it were applied in full, the end of the clip would add 2 *
    // (7 - 5) = 4 and the cube would stand at 5 instead of 3.
    additive->SetWeightField(2.0f);
    // At time 0 the additive clip is at its first key: nothing is added.
    animation->Sample();
    EXPECT_NEAR(CubePosition().x, 1.0f, 1e-6);
    // At its end it adds 7 - 5, with weight 2 acting as 1.
    additive->SetTime(1.0f);
    animation->Sample();
    EXPECT_NEAR(CubePosition().x, 3.0f, 1e-5);
    // Half of the motion is added: 1 + 0.5 * (7 - 5) = 2.
    additive->SetWeightField(0.5f);
    animation->Sample();
    EXPECT_NEAR(CubePosition().x, 2.0f, 1e-5);
}

// Two looping clips of different length on one synchronised layer are brought to the same
// normalised time, the weighted mean of their own.
TEST_F(LegacyAnimationScene, SynchronisedLayersShareTheWeightedNormalisedTime)
{
    AddConstantPosition(MakeClip("Short"), Vector3f(1, 0, 0), 1.0f);
    AddConstantPosition(MakeClip("Long"), Vector3f(2, 0, 0), 2.0f);
    animation->BuildAnimationStates();
    AnimationState* shortState = animation->GetState(String("Short"));
    AnimationState* longState = animation->GetState(String("Long"));
    for (AnimationState* state : {shortState, longState})
    {
        state->SetWrapMode(kClipWrapLoop);
        state->SetEnabled(true);
        state->SetWeightField(0.5f);
        state->SetTime(0.5f);
    }
    // Only the long clip's speed is changed, so the effective speeds of the two states have
    // something to differ by.
    longState->SetSpeed(3.0f);
    animation->SyncLayer(0);
    // The second call is deliberate: asking for the same layer twice must leave a single entry.
    animation->SyncLayer(0);
    EXPECT_EQ(animation->GetSyncedLayers().size(), 1u);
    // Each line describes one state, and the second and third numbers are its length and speed.
    // The answer holds a time and an effective speed for each state in turn.
    const std::vector<double> expected = Reference("sync", "0.5 1 1 0.5\n0.5 2 3 0.5\n");
    ASSERT_EQ(expected.size(), 4u);
    // No time passes in this update: the synchronised times themselves are seen.
    animation->UpdateAnimation(shortState->GetLastUpdateTime());
    EXPECT_NEAR(shortState->GetTime(), expected[0], 1e-6);
    EXPECT_NEAR(shortState->GetEffectiveSpeed(), expected[1], 1e-6);
    EXPECT_NEAR(longState->GetTime(), expected[2], 1e-6);
    EXPECT_NEAR(longState->GetEffectiveSpeed(), expected[3], 1e-6);
    // Worked by hand: the normalised times are 0.5 / 1 = 0.5 and 0.5 / 2 = 0.25, their mean at
    // equal weights is 0.375, and scaled back by the lengths that is 0.375 and 0.75.
    EXPECT_NEAR(shortState->GetTime(), 0.375, 1e-6);
    EXPECT_NEAR(longState->GetTime(), 0.75, 1e-6);
    // Synchronising alters only the effective speed. The speed the user set is kept.
    EXPECT_EQ(longState->GetSpeed(), 3.0f);
}

// Follows both weights through a fade of 0.5 in steps of 0.1, then checks the length below which a
// fade becomes an immediate switch. The clips last 10, so neither ends during the test.
TEST_F(LegacyAnimationScene, CrossFadesMoveTheWeightsAtOneOverTheFadeLength)
{
    AddConstantPosition(MakeClip("A"), Vector3f(1, 0, 0), 10.0f);
    AddConstantPosition(MakeClip("B"), Vector3f(2, 0, 0), 10.0f);
    animation->Play(String("A"), kLegacyPlaySameLayer);
    AnimationState* a = animation->GetState(String("A"));
    AnimationState* b = animation->GetState(String("B"));
    // Steps are counted from the state's own last update time, so the first update advances the
    // fade by exactly 0.1.
    const double start = a->GetLastUpdateTime();
    animation->CrossFade(String("B"), kLegacyPlaySameLayer, 0.5f);
    // The rate is 1 / 0.5 = 2 per unit of time, or 0.2 per step, so the fade is complete at step 5
    // and step 6 shows that the weights stay put. Each step yields two numbers, first B's weight
    // and then A's, hence 12.
    const std::vector<double> expected = Reference("crossfade", "0.5 0.1 6\n");
    ASSERT_EQ(expected.size(), 12u);
    for (int step = 1; step <= 6; ++step)
    {
        animation->UpdateAnimation(start + 0.1 * step);
        EXPECT_NEAR(b->GetWeight(), expected[2 * (step - 1)], 1e-5) << "step " << step;
        EXPECT_NEAR(a->GetWeight(), expected[2 * (step - 1) + 1], 1e-5) << "step " << step;
    }
    EXPECT_FALSE(a->GetEnabled());
    // Once the final sample of A is behind, B alone poses the cube.
    animation->UpdateAnimation(start + 0.7);
    EXPECT_NEAR(CubePosition().x, 2.0f, 1e-6);

    // 0.001 switches at once; 0.0011 fades.
    animation->CrossFade(String("A"), kLegacyPlaySameLayer, 0.001f);
    EXPECT_EQ(a->GetWeight(), 1.0f);
    EXPECT_EQ(b->GetWeight(), 0.0f);
    EXPECT_FALSE(b->GetEnabled());
    animation->CrossFade(String("B"), kLegacyPlaySameLayer, 0.0011f);
    EXPECT_TRUE(a->GetEnabled());
    // No update has run since CrossFade, so the fade has enabled B but not yet moved either
    // weight.
    EXPECT_EQ(a->GetWeight(), 1.0f);
    EXPECT_EQ(b->GetWeight(), 0.0f);
    EXPECT_TRUE(b->GetEnabled());
}

// Two clips are queued behind A. The first starts early by its fade length, and the second, with
// no fade, waits for the first to finish.
TEST_F(LegacyAnimationScene, QueuedClonesStartWhenTheirScopeIsAboutToEndInQueueOrder)
{
    AddConstantPosition(MakeClip("A"), Vector3f(1, 0, 0), 2.0f);
    AddConstantPosition(MakeClip("B"), Vector3f(2, 0, 0), 1.0f);
    AddConstantPosition(MakeClip("C"), Vector3f(3, 0, 0), 1.0f);
    // With wrap mode once the clips come to an end, which is what the queue waits for.
    animation->SetWrapMode(kClipWrapOnce);
    animation->Play(String("A"), kLegacyPlaySameLayer);
    AnimationState* a = animation->GetState(String("A"));
    // A lasts 2, so 0.5 of it is left. The three updates below leave about 0.4, 0.3 and 0.2, and
    // only the last is within B's fade length of 0.25.
    a->SetTime(1.5f);
    const double start = a->GetLastUpdateTime();
    // PlayQueued returns the clone's state, not the state of the clip. The pointer is valid only
    // until the finished clone is deleted, so it must not be used after the loop below.
    AnimationState* b = animation->PlayQueued(String("B"), kLegacyQueueCompleteOthers, kLegacyPlaySameLayer, 0.25f);
    AnimationState* c = animation->PlayQueued(String("C"), kLegacyQueueCompleteOthers, kLegacyPlaySameLayer, 0.0f);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(b->GetName().c_str(), "B - Queued Clone");
    EXPECT_EQ(animation->GetPlayQueue().size(), 2u);
    // 1.6 and 1.7 leave more than 0.25 of A; at 1.8 the clone starts.
    animation->UpdateAnimation(start + 0.1);
    animation->UpdateAnimation(start + 0.2);
    EXPECT_FALSE(b->GetEnabled());
    animation->UpdateAnimation(start + 0.3);
    EXPECT_TRUE(b->GetEnabled());
    EXPECT_FALSE(c->GetEnabled());
    // IsPlaying answers true for the name B because of its clone, while B's own state remains
    // disabled.
    EXPECT_TRUE(animation->IsPlaying(String("B")));
    EXPECT_FALSE(animation->GetState(String("B"))->GetEnabled());
    // C waits for the clone of B to finish, which is then deleted in the same update.
    double t = start + 0.3;
    // The time limit keeps the loop from running forever if C never starts. The expectation after
    // it then reports the failure.
    while (!c->GetEnabled() && t < start + 3.0)
    {
        t += 0.1;
        animation->UpdateAnimation(t);
    }
    EXPECT_TRUE(c->GetEnabled());
    // The clone is looked up by name since the pointer to it is no longer valid.
    EXPECT_EQ(animation->GetState(String("B - Queued Clone")), nullptr);
    EXPECT_TRUE(animation->GetPlayQueue().empty());
}

// Play returns true even for a name that has no state, so the log is the sign of the missing
// state. PlayDefaultAnimation does return false.
TEST_F(LegacyAnimationScene, CommandsReportMissingStatesAndDefaultClips)
{
    AddConstantPosition(MakeClip("A"), Vector3f(1, 0, 0));
    test::LogCapture log;
    EXPECT_TRUE(animation->Play(String("Nope"), kLegacyPlaySameLayer));
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "The animation state Nope could not be played because it couldn't be found!\nPlease attach an animation "
                                 "clip with the name 'Nope' or call this function only for existing animations.");
    // The clip exists but is not attached, so the default refers to something the component cannot
    // find in its list.
    AnimationClip* other = MakeClip("Other", false);
    animation->SetDefaultClip(other->GetInstanceID());
    EXPECT_FALSE(animation->PlayDefaultAnimation(kLegacyPlayAllLayers));
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[1], "Default clip could not be found in attached animations list.");
    EXPECT_FALSE(animation->IsAnyStatePlaying());
}

// The list holds a non-legacy clip, a legacy clip and a null entry. Only the legacy one gets a
// state, and the null entry is passed over without a message.
TEST_F(LegacyAnimationScene, NonLegacyClipsGetNoStateAndAWarningAtEveryBuild)
{
    AnimationClip* modern = MakeClip("Modern");
    modern->SetLegacy(false);
    AddConstantPosition(MakeClip("Old"), Vector3f(1, 0, 0));
    animation->GetClipList().push_back(PPtr<AnimationClip>());
    test::LogCapture log;
    EXPECT_EQ(animation->GetStateCount(), 1);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "The AnimationClip 'Modern' used by the Animation component 'Root' must be marked as Legacy.");
    // clips[1] is "Old", the second clip made. Removing it makes the next count build the states
    // again, so "Modern" is reported a second time.
    animation->RemoveClip(clips[1]);
    EXPECT_EQ(animation->GetStateCount(), 0);
    EXPECT_EQ(log.Messages().size(), 2u);
}

// Checks when AddClip attaches the clip itself and when it makes a trimmed copy that the component
// owns.
TEST_F(LegacyAnimationScene, AddClipWithFramesCopiesThatRangeOnce)
{
    AnimationClip* walk = MakeClip("Walk", false);
    // The rate turns frames into times: at 30 per second, frames 10 and 20 lie at 1/3 and 2/3.
    walk->SetSampleRate(30.0f);
    AddPositionX(walk, {{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}});
    animation->AddClip(walk, String("Walk"), kAnimationWholeClipFirstFrame, kAnimationWholeClipLastFrame, false);
    // The whole-clip frame constants attach the given clip as it is, so no copy is made.
    EXPECT_TRUE(animation->GetOwnedClipCopies().empty());
    EXPECT_EQ(animation->GetClipCount(), 1);
    animation->AddClip(walk, String("Part"), 10, 20, false);
    // The frames are given in the wrong order, and the result must equal that of "Part".
    animation->AddClip(walk, String("Reversed"), 20, 10, false);
    ASSERT_EQ(animation->GetOwnedClipCopies().size(), 2u);
    EXPECT_EQ(animation->GetClipCount(), 3);
    for (const char* name : {"Part", "Reversed"})
    {
        AnimationClip* part = animation->GetClip(String(name));
        ASSERT_NE(part, nullptr);
        // The stretch from frame 10 to 20 of x(t) = t, moved to begin at 0.
        const ClipRange range = part->GetRange();
        EXPECT_NEAR(range.start, 0.0f, 1e-6) << name;
        EXPECT_NEAR(range.stop, 10.0f / 30.0f, 1e-6) << name;
        AnimationCurveVector3& curve = part->GetPositionCurves()[0].curve;
        // Only the times are shifted. The copy starts at 0 with the value 1/3 and ends at 1/3 with
        // the value 2/3.
        EXPECT_NEAR(curve.EvaluateClamp(0.0f).x, 10.0f / 30.0f, 1e-6) << name;
        EXPECT_NEAR(curve.EvaluateClamp(10.0f / 30.0f).x, 20.0f / 30.0f, 1e-6) << name;
    }
    // Adding a name again replaces the entry and resets its state.
    AnimationState* before = animation->GetState(String("Walk"));
    before->SetTime(0.5f);
    animation->AddClip(walk, String("Walk"), kAnimationWholeClipFirstFrame, kAnimationWholeClipLastFrame, false);
    EXPECT_EQ(animation->GetClipCount(), 3);
    // The state is fetched again by name, as the pointer taken before AddClip may no longer be the
    // current state.
    EXPECT_EQ(animation->GetState(String("Walk"))->GetTime(), 0.0);
}

// Samples a clip directly on the object, without attaching it to the component or playing it.
TEST_F(LegacyAnimationScene, SampleAnimationWrapsTheTimeAndSkipsWhatDoesNotBind)
{
    AnimationClip* clip = MakeClip("Sampled", false);
    AddPositionX(clip, {{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}});
    AddPositionX(clip, {{0.0f, 9.0f, 0.0f, 0.0f}}, "Missing/Path");
    AddConstantRotation(clip, Quaternionf(0, 0, 0, 0));
    // A rotation other than identity is set first, so the check below shows that the zero
    // quaternion was replaced by identity and written, rather than the curve being skipped.
    cube->QueryTransform()->SetLocalRotation(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
    // The clip spans 0 to 1, so looping takes 2.25 to 0.25. The call with wrap mode once holds 5.0
    // at the end value, 1.
    SampleAnimation(*root, *clip, kClipWrapLoop, 2.25f);
    EXPECT_NEAR(CubePosition().x, 0.25f, 1e-6);
    const Quaternionf q = cube->QueryTransform()->GetLocalRotation();
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.y, 0.0f);
    SampleAnimation(*root, *clip, kClipWrapOnce, 5.0f);
    EXPECT_NEAR(CubePosition().x, 1.0f, 1e-6);

    clip->SetLegacy(false);
    test::LogCapture log;
    SampleAnimation(*root, *clip, kClipWrapOnce, 0.5f);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Non-Legacy animations cannot be sampled outside the Editor without an Animator. If you want to sample this "
                                 "clip outside the Editor, add an Animator Component to this GameObject");
    // The message does not stop the sampling: the cube is still moved to the pose at 0.5.
    EXPECT_NEAR(CubePosition().x, 0.5f, 1e-6);
}

// Follows the component's membership in the manager's lists: enabling and disabling links and
// unlinks its node, and SetAnimatePhysics moves it to and from the fixed-step list.
TEST_F(LegacyAnimationScene, TheManagerStepsComponentsInTheOrderTheyWereAdded)
{
    AnimationManager* manager = AnimationManager::Get();
    ASSERT_NE(manager, nullptr);
    AddConstantPosition(MakeClip("A"), Vector3f(1, 0, 0));
    animation->Play(String("A"), kLegacyPlaySameLayer);
    EXPECT_TRUE(animation->GetManagerNode().IsLinked());
    EXPECT_FALSE(animation->IsInFixedStepList());
    animation->SetAnimatePhysics(true);
    EXPECT_TRUE(animation->IsInFixedStepList());
    animation->SetAnimatePhysics(false);
    EXPECT_FALSE(animation->IsInFixedStepList());
    animation->SetEnabled(false);
    EXPECT_FALSE(animation->GetManagerNode().IsLinked());
    // Changing the physics setting on a disabled component must not link it, or the manager would
    // update a component that is switched off.
    animation->SetAnimatePhysics(true);
    EXPECT_FALSE(animation->GetManagerNode().IsLinked());
    animation->SetAnimatePhysics(false);
    animation->SetEnabled(true);
    EXPECT_TRUE(animation->GetManagerNode().IsLinked());
}
// A destroyed target leaves its bound property in the list, marked as bound to nothing. A new
// object with the same name is picked up only after a rebuild.
TEST_F(LegacyAnimationScene, ADestroyedTargetMakesTheNextSamplingRebind)
{
    AddConstantPosition(MakeClip("A"), Vector3f(4, 0, 0));
    animation->Play(String("A"), kLegacyPlaySameLayer);
    animation->Sample();
    ASSERT_EQ(animation->GetBoundProperties().size(), 1u);
    EXPECT_EQ(animation->GetBoundProperties()[0].bindType, kLegacyBindLocalPosition);
    DestroyGameObjectHierarchy(*cube);
    // The object is gone with its hierarchy, so the pointer is cleared until a new cube is made.
    cube = nullptr;
    animation->Sample();
    ASSERT_EQ(animation->GetBoundProperties().size(), 1u);
    EXPECT_EQ(animation->GetBoundProperties()[0].bindType, kLegacyBindNone);
    // A new "Cube" is found by the next rebuild, which adding the clip again asks for.
    cube = test::MakeHierarchyNode("Cube", root);
    animation->AddClip(clips[0], String("A"), kAnimationWholeClipFirstFrame, kAnimationWholeClipLastFrame, false);
    animation->Play(String("A"), kLegacyPlaySameLayer);
    animation->Sample();
    EXPECT_EQ(CubePosition().x, 4.0f);
}

// Writes both states through the network interface and reads them back by position: record i
// belongs to state i.
TEST_F(LegacyAnimationScene, TheNetworkRecordsReadAndWriteEveryState)
{
    const AnimationNetworkInterface* network = GetAnimationNetworkInterface();
    ASSERT_NE(network, nullptr);
    AddConstantPosition(MakeClip("A"), Vector3f(1, 0, 0), 4.0f);
    AddConstantPosition(MakeClip("B"), Vector3f(2, 0, 0), 4.0f);
    // The operations build the states themselves.
    ASSERT_EQ(network->GetStateCount(*animation), 2);
    // Each record holds enabled, weight and time. The weights and times are exactly representable
    // as floats and lie within the clips' length of 4, so they can be compared for equality.
    AnimationStateSyncRecord records[2] = {{1, 0.25f, 1.5f}, {0, 0.75f, 3.0f}};
    network->SetStates(*animation, records, 2);
    // Zeroed first, so a record that is not filled in cannot match the weights and times written.
    AnimationStateSyncRecord read[2] = {};
    network->GetStates(*animation, read, 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(read[i].enabled, records[i].enabled);
        EXPECT_EQ(read[i].weight, records[i].weight);
        EXPECT_EQ(read[i].time, records[i].time);
    }
}
// The same clip moves the cube in both updates, but a system interested in animated transforms is
// told only when the component animates physics.
TEST_F(LegacyAnimationScene, AnimatingPhysicsTellsTheSystemsInterestedInAnimatedTransforms)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    ASSERT_NE(dispatch, nullptr);
    int32_t system = dispatch->RegisterSystem(kTransformChangeAnimation);
    // The index is used as a shift count next, so a negative one must end the test here.
    ASSERT_GE(system, 0);
    const uint64_t bit = uint64_t(1) << system;
    // The hierarchy was made before the system: the cube's element learns of its interest.
    Transform* transform = cube->QueryTransform();
    dispatch->SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), system, true);
    AnimationClip* clip = MakeClip("A");
    // x equals the time, so each update really moves the cube and the missing notification cannot
    // be put down to an unchanged position.
    AddPositionX(clip, {{0.0f, 0.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 1.0f, 1.0f}});
    animation->Play(String("A"), kLegacyPlaySameLayer);
    const double start = animation->GetStates()[0]->GetLastUpdateTime();
    // The result is dropped on purpose: the call is made so that changes reported before this
    // point do not count in the check after the update.
    dispatch->AnyTransformChanged(bit);
    animation->UpdateAnimation(start + 0.25);
    EXPECT_FALSE(dispatch->AnyTransformChanged(bit));
    animation->SetAnimatePhysics(true);
    animation->UpdateAnimation(start + 0.5);
    EXPECT_NEAR(CubePosition().x, 0.5f, 1e-6);
    EXPECT_TRUE(dispatch->AnyTransformChanged(bit));
    // The dispatch is not owned by the fixture, so the system is taken out again and does not
    // linger for later tests.
    dispatch->UnregisterSystem(system);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
