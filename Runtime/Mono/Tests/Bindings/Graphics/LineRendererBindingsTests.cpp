// Line and trail renderers' points, gradient and width curve from C# scripts
// (LineRendererScripts.cs) on real Mono: points copied as far as the array reaches, argument
// messages before the renderer check, values read as copies, and a shared parameter record
// copied before it is written so that its other holder keeps what it had.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Bindings/Graphics/LineRendererBindingTest.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using LineRendererBindings = test::LineRendererBindingTest;

TEST_F(LineRendererBindings, PointsAreCopiedAsFarAsTheArrayReaches)
{
    EXPECT_EQ(line->GetPositionCount(), 2) << "a new line's two points";
    // Setting points never changes the count: of three, the line takes as many as it holds.
    int32_t five = 5;
    EXPECT_EQ(Lines("RoundTrip", M(line), &five), "2 (1,2,3) (4,5,6)");
    line->SetPositionCount(3);
    for (const auto& [capacity, expected] :
         {std::pair<int32_t, std::string>{5, "3 (1,2,3) (4,5,6) (7,8,9)"}, std::pair<int32_t, std::string>{2, "2 (1,2,3) (4,5,6)"},
          std::pair<int32_t, std::string>{0, "0"}})
    {
        int32_t size = capacity;
        EXPECT_EQ(Lines("RoundTrip", M(line), &size), expected) << capacity;
    }
    EXPECT_EQ(line->GetPositionCount(), 3);

    // A trail added by code starts at its transform's position; the points come oldest first.
    trail->AddPoint(Vector3f(1.0f, 0.0f, 0.0f));
    trail->AddPoint(Vector3f(2.0f, 0.0f, 0.0f));
    int32_t three = 3;
    EXPECT_EQ(Lines("TrailPoints", M(trail), &three), "3 (0,0,0) (1,0,0) (2,0,0)");
}

TEST_F(LineRendererBindings, ArgumentMessagesComeBeforeTheRendererCheck)
{
    const std::string positions = "System.NullReferenceException|positions is null";
    EXPECT_EQ(Lines("NullPositions", M(line)), positions + "\n" + positions);
    EXPECT_EQ(Lines("NullValues", M(line), M(trail)), "System.NullReferenceException|Setting a NULL colorGradient is not valid\n"
                                                      "System.NullReferenceException|Setting a NULL widthCurve is not valid\n"
                                                      "System.NullReferenceException|Setting a NULL colorGradient is not valid\n"
                                                      "System.NullReferenceException|Setting a NULL widthCurve is not valid");

    MonoObject* wrapper = M(line);
    DestroyObjectImmediate(line);
    line = nullptr;
    EXPECT_EQ(Lines("NullPositions", wrapper), positions + "\n" + positions) << "even on a dead renderer";
}

TEST_F(LineRendererBindings, ValuesAreReadAsCopiesAndASharedRecordIsCopiedBeforeItIsWritten)
{
    // A second holder (as a geometry job would be) keeps the record it took.
    LineParameters* held = line->RetainParameters();
    const ColorRGBA before = held->colorGradient.Evaluate(1.0f);
    EXPECT_EQ(Lines("Gradient", M(line)), "0 0 1 0.5 False");
    EXPECT_NE(&line->GetParameters(), held) << "the line writes into a private copy";
    EXPECT_EQ(line->GetParameters().GetRefCount(), 1);
    EXPECT_EQ(held->GetRefCount(), 1);
    const ColorRGBA after = held->colorGradient.Evaluate(1.0f);
    EXPECT_EQ(after.r, before.r);
    EXPECT_EQ(after.b, before.b);
    held->Release();

    // A record held once is written in place.
    const LineParameters* own = &trail->GetParameters();
    EXPECT_EQ(Lines("Curve", M(trail)), "3 2");
    EXPECT_EQ(&trail->GetParameters(), own);
    EXPECT_EQ(trail->GetParameters().widthCurve.GetKeyCount(), 3);
}

TEST(LineRendererBindingsRegistration, EveryDeclaredCallIsRegisteredOnce)
{
    for (const char* className : {"LineRenderer", "TrailRenderer"})
    {
        SCOPED_TRACE(className);
        test::ExpectDeclaredCallsRegisteredOnce(className);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
