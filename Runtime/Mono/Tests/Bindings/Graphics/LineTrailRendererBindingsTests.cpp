// Line and trail renderers' property calls from C# scripts (LineRendererScripts.cs) on real Mono:
// widths through the curve and the multiplier, colours through the gradient with 8-bit rounding,
// copy on write of a shared record, settings stored as given, and the position calls with their
// messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Bindings/Graphics/LineRendererBindingTest.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class LineTrailRendererBindings : public test::LineRendererBindingTest
{
protected:
    // One colour key and one alpha key in slot 0.
    static void MakeOneKeyGradient(Gradient& gradient, const ColorRGBA& color)
    {
        gradient.KeySlot(0) = color;
        gradient.ColorKeyCountSlot() = 1;
        gradient.AlphaKeyCountSlot() = 1;
    }
    static void ExpectSlot(const Gradient& gradient, int slot, float r, float g, float b, float a)
    {
        const ColorRGBA& key = gradient.GetKey(slot);
        EXPECT_EQ(key.r, r);
        EXPECT_EQ(key.g, g);
        EXPECT_EQ(key.b, b);
        EXPECT_EQ(key.a, a);
    }
};

constexpr float Step(int step) { return static_cast<float>(step) / 255.0f; }

TEST_F(LineTrailRendererBindings, ColoursAreRoundedToEightBitsOnTheWayInAndOut)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float in[4];
        float stored[4];
    };
    // Clamped to 0..1 and rounded to the nearest step (0.25 x 255 = 63.75 becomes 64); NaN as 0.
    for (const Case& c : {Case{{0.3f, 0.3f, 0.3f, 1.0f}, {Step(77), Step(77), Step(77), 1.0f}},
                          Case{{1.7f, -0.2f, 0.5f, 0.25f}, {1.0f, 0.0f, Step(128), Step(64)}},
                          Case{{nan, 0.999f, 0.001f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}}})
    {
        float r = c.in[0], g = c.in[1], b = c.in[2], a = c.in[3];
        EXPECT_EQ(Lines("SetStartColor", M(line), &r, &g, &b, &a), "");
        ExpectSlot(line->GetParameters().colorGradient, 0, c.stored[0], c.stored[1], c.stored[2], c.stored[3]);
    }

    // Read back: a value between steps comes out on a step.
    line->GetWritableParameters().colorGradient.KeySlot(0) = ColorRGBA(0.3f, 0.3f, 0.3f, 1.0f);
    const std::string colors = Lines("Colors", M(line));
    EXPECT_EQ(colors.substr(0, colors.find(" | ")), "77 77 77 255 True");
}

TEST_F(LineTrailRendererBindings, StartAndEndColoursAreTheGradientsFirstSlotAndItsEnd)
{
    // One red key of each kind: the start is slot 0 as it stands, the end white and opaque (a
    // list of one key evaluates as white).
    MakeOneKeyGradient(trail->GetWritableParameters().colorGradient, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Lines("TrailColors", M(trail)), "255 0 0 255 True | 255 255 255 255 True");

    // Setting the end makes each list two keys, the second at the end holding the colour.
    float r = 0.0f, g = 0.0f, b = 1.0f, a = 0.5f;
    EXPECT_EQ(Lines("SetEndColor", M(trail), &r, &g, &b, &a), "");
    const Gradient& gradient = trail->GetParameters().colorGradient;
    EXPECT_EQ(gradient.GetColorKeyCount(), 2);
    EXPECT_EQ(gradient.GetAlphaKeyCount(), 2);
    EXPECT_EQ(gradient.GetColorTime(1), 65535);
    EXPECT_EQ(gradient.GetAlphaTime(1), 65535);
    ExpectSlot(gradient, 0, 1.0f, 0.0f, 0.0f, 1.0f);
    ExpectSlot(gradient, 1, 0.0f, 0.0f, 1.0f, Step(128));
    EXPECT_EQ(Lines("TrailColors", M(trail)), "255 0 0 255 True | 0 0 255 128 True");

    // Lists of different lengths: the colour into the last colour key, the alpha into the last
    // alpha key.
    Gradient& three = trail->GetWritableParameters().colorGradient;
    three.ColorKeyCountSlot() = 3;
    three.ColorTimeSlot(1) = 30000;
    three.ColorTimeSlot(2) = 65535;
    three.KeySlot(2) = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    r = 0.0f, g = 1.0f, b = 0.0f, a = 0.2f;
    EXPECT_EQ(Lines("SetEndColor", M(trail), &r, &g, &b, &a), "");
    ExpectSlot(gradient, 2, 0.0f, 1.0f, 0.0f, 0.0f);
    ExpectSlot(gradient, 1, 0.0f, 0.0f, 1.0f, Step(51));
    EXPECT_EQ(gradient.GetColorTime(1), 30000) << "the other keys' times stay";
}

TEST_F(LineTrailRendererBindings, WidthsGoThroughTheCurvesEndKeysAndTheMultiplier)
{
    LineParameters& parameters = line->GetWritableParameters();
    parameters.widthMultiplier = 2.0f;
    EXPECT_EQ(parameters.widthCurve.GetKeyCount(), 1);
    EXPECT_EQ(parameters.widthCurve.GetKey(0).time, 0.0f);

    // One key (0, 1) at multiplier 2: the end width 3 adds the key (1, 1.5).
    float three = 3.0f;
    EXPECT_EQ(Lines("SetEndWidth", M(line), &three), "");
    const AnimationCurve& curve = line->GetParameters().widthCurve;
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).time, 1.0f);
    EXPECT_EQ(curve.GetKey(1).value, 1.5f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 0.0f);
    EXPECT_EQ(Lines("Widths", M(line)), "2 3 2");
    // With two keys the last key's value is written, its time and slopes kept.
    line->GetWritableParameters().widthCurve.GetKey(1).inSlope = 0.75f;
    float five = 5.0f;
    EXPECT_EQ(Lines("SetEndWidth", M(line), &five), "");
    EXPECT_EQ(curve.GetKey(1).value, 2.5f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 0.75f);

    // One key already at time 1: the end width adds nothing and the key keeps its value.
    AnimationCurve& atEnd = line->GetWritableParameters().widthCurve;
    atEnd.RemoveKeys(0, atEnd.GetKeyCount());
    atEnd.AddKey(Keyframe(1.0f, 4.0f));
    EXPECT_EQ(Lines("SetEndWidth", M(line), &three), "");
    ASSERT_EQ(atEnd.GetKeyCount(), 1);
    EXPECT_EQ(atEnd.GetKey(0).value, 4.0f);

    // A curve without keys reads as 0; the start width gives it the key (0, width / multiplier).
    LineParameters& trailParameters = trail->GetWritableParameters();
    trailParameters.widthCurve.RemoveKeys(0, trailParameters.widthCurve.GetKeyCount());
    trailParameters.widthMultiplier = 2.0f;
    float four = 4.0f;
    EXPECT_EQ(Lines("SetStartWidth", M(trail), &four), "");
    ASSERT_EQ(trail->GetParameters().widthCurve.GetKeyCount(), 1);
    EXPECT_EQ(trail->GetParameters().widthCurve.GetKey(0).time, 0.0f);
    EXPECT_EQ(trail->GetParameters().widthCurve.GetKey(0).value, 2.0f);

    // A multiplier of 0 is stored; the start width then stores a value that is not finite.
    float zero = 0.0f;
    EXPECT_EQ(Lines("SetWidthMultiplier", M(trail), &zero), "");
    EXPECT_EQ(trail->GetParameters().widthMultiplier, 0.0f);
    EXPECT_EQ(Lines("SetStartWidth", M(trail), &four), "");
    EXPECT_FALSE(std::isfinite(trail->GetParameters().widthCurve.GetKey(0).value));
}

TEST_F(LineTrailRendererBindings, ASharedRecordIsCopiedBeforeItIsWrittenAndTheOtherHolderKeepsIt)
{
    // A second line sharing the first line's record.
    LineRenderer* other = static_cast<LineRenderer*>(AddComponent(*Make("Other"), &LineRenderer::s_TypeRecord));
    ASSERT_NE(other, nullptr);
    other->GetParametersReference()->Release();
    other->GetParametersReference() = line->RetainParameters();
    LineParameters* shared = line->GetParametersReference();
    ASSERT_EQ(shared->GetRefCount(), 2);
    shared->numCapVertices = 1;

    int32_t four = 4;
    EXPECT_EQ(Lines("SetCaps", M(line), &four), "");
    EXPECT_NE(line->GetParametersReference(), shared);
    EXPECT_EQ(line->GetParameters().numCapVertices, 4);
    EXPECT_EQ(line->GetParameters().GetRefCount(), 1);
    EXPECT_EQ(line->GetParameters().GetLabel(), shared->GetLabel());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(line->GetParametersReference()) % 16, 0u);
    EXPECT_EQ(other->GetParametersReference(), shared);
    EXPECT_EQ(shared->numCapVertices, 1) << "the other line keeps its value";
    EXPECT_EQ(shared->GetRefCount(), 1);
}

TEST_F(LineTrailRendererBindings, SettingsAreStoredAsGivenWithoutChecks)
{
    EXPECT_EQ(Lines("LineSettings", M(line)), "-3 200 True RepeatPerSegment TransformZ False True -2");
    EXPECT_EQ(line->GetParameters().numCornerVertices, -3) << "not clamped to 0..90";
    EXPECT_EQ(Lines("TrailSettings", M(trail)), "-1.5 -0.25 True 7 Tile TransformZ True");
    EXPECT_EQ(trail->GetTime(), -1.5f);
}

TEST_F(LineTrailRendererBindings, PositionCallsGoThroughTheRenderersOperationsAndTheirMessages)
{
    const int32_t id = line->GetInstanceID();
    {
        // Three points, one set, a read past the count logged against the line.
        test::LogCapture log;
        int32_t count = 3, index = 0;
        EXPECT_EQ(Lines("LinePoints", M(line), &count, &index), "3 (1,2,3) (0,0,0)");
        EXPECT_TRUE(log.ContainsFor("LineRenderer.GetPosition index out of bounds!", id));
    }
    {
        test::LogCapture log;
        int32_t count = -1, index = 0;
        EXPECT_EQ(Lines("LinePoints", M(line), &count, &index), "0 (0,0,0) (0,0,0)");
        EXPECT_TRUE(log.ContainsFor("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!", id));
        EXPECT_TRUE(log.ContainsFor("LineRenderer.SetPosition index out of bounds!", id));
    }
    EXPECT_EQ(Lines("SimplifyStraight", M(line)), "2") << "a straight line keeps its two ends";

    trail->AddPoint(Vector3f(1.0f, 0.0f, 0.0f));
    trail->AddPoint(Vector3f(2.0f, 0.0f, 0.0f));
    {
        test::LogCapture log;
        EXPECT_EQ(Lines("TrailPositions", M(trail)), "3 (0,0,0) (0,0,0) 0");
        EXPECT_TRUE(log.Contains("TrailRenderer.GetPosition index out of bounds!"));
        EXPECT_FALSE(log.ContainsFor("TrailRenderer.GetPosition index out of bounds!", trail->GetInstanceID())) << "logged without context";
    }
    EXPECT_EQ(trail->GetPositionCount(), 0);
}

TEST_F(LineTrailRendererBindings, NullOrDeadRenderersThrowWithoutAMessage)
{
    const std::string thrown = "System.NullReferenceException|";
    const std::string all = thrown + "\n" + thrown + "\n" + thrown + "\n" + thrown;
    // A null reference stops in the runtime before the call; a destroyed renderer's wrapper
    // reaches the call, which throws without a message.
    EXPECT_EQ(Lines("NullRenderers", static_cast<MonoObject*>(nullptr), static_cast<MonoObject*>(nullptr)).rfind(thrown, 0), 0u);
    MonoObject* lineWrapper = M(line);
    MonoObject* trailWrapper = M(trail);
    DestroyObjectImmediate(line);
    DestroyObjectImmediate(trail);
    line = nullptr;
    trail = nullptr;
    EXPECT_EQ(Lines("NullRenderers", lineWrapper, trailWrapper), all);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
