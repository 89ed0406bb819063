// MorixEngine.LineUtility from C# scripts (LineScripts.cs): the kept indices and points are
// the native simplification's, output lists get an item array of exactly the kept count only
// when theirs is shorter, with the count set and the version moved on, and null lists throw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/LineUtility.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Floats = std::vector<float>;
using Indices = std::vector<int32_t>;

Indices Call(const char* method, const Floats& points, float tolerance)
{
    void* arguments[] = {test::FloatArray(points), &tolerance};
    return test::ElementsOf<int32_t>(test::CallTestMethod("LineScripts", method, arguments));
}

Floats CallPoints(const char* method, const Floats& points, float tolerance)
{
    void* arguments[] = {test::FloatArray(points), &tolerance};
    return test::ElementsOf<float>(test::CallTestMethod("LineScripts", method, arguments));
}

Indices Native3D(const Floats& xyz, float tolerance)
{
    dynamic_array<int32_t> kept(kMemTempAlloc);
    SimplifyLine3D(reinterpret_cast<const Vector3f*>(xyz.data()), static_cast<int32_t>(xyz.size() / 3), tolerance, kept);
    return Indices(kept.begin(), kept.end());
}

Indices Native2D(const Floats& xy, float tolerance)
{
    dynamic_array<int32_t> kept(kMemTempAlloc);
    SimplifyLine2D(reinterpret_cast<const Vector2f*>(xy.data()), static_cast<int32_t>(xy.size() / 2), tolerance, kept);
    return Indices(kept.begin(), kept.end());
}

TEST(LineUtilityBindings, KeptIndicesAreTheNativeSimplification)
{
    struct Case
    {
        Floats xy;
        float tolerance;
        Indices expected;
    };
    const Case cases[] = {
        {{}, 1.0f, {}},
        {{5, 5}, 1.0f, {}},
        {{0, 0, 9, 9}, 100.0f, {0, 1}},
        {{0, 0, 1, 1, 2, 2}, 0.0f, {0, 2}},
        // The middle point lies exactly at the tolerance: not kept (strict); just above: kept.
        {{0, 0, 1, 1, 2, 0}, 1.0f, {0, 2}},
        {{0, 0, 1, 1, 2, 0}, 0.99f, {0, 1, 2}},
        // All points at the first one.
        {{3, 3, 3, 3, 3, 3, 3, 3}, 0.1f, {0, 3}},
        // A negative tolerance keeps every point off the chord, still dropping collinear ones.
        {{0, 0, 1, 0.5f, 2, 0, 3, 0, 4, 0}, -1.0f, {0, 1, 2, 4}},
    };
    for (const Case& c : cases)
    {
        const Indices scripted = Call("Keep2D", c.xy, c.tolerance);
        EXPECT_EQ(scripted, c.expected) << c.xy.size() / 2 << " points, tolerance " << c.tolerance;
        EXPECT_EQ(scripted, Native2D(c.xy, c.tolerance));
    }

    const Floats wave = {0, 0, 0, 1, 2, 0.5f, 2, -1, 1, 3, 0.2f, 0, 4, 3, -2, 5, 0, 0, 6, 0.1f, 0.1f};
    for (const float tolerance : {0.05f, 0.5f, 1.0f, 2.5f})
    {
        EXPECT_EQ(Call("Keep3D", wave, tolerance), Native3D(wave, tolerance)) << tolerance;
        EXPECT_EQ(Call("Keep3D", wave, -tolerance), Native3D(wave, tolerance)) << "3D tolerance -" << tolerance << " acts as its size";
    }
}

TEST(LineUtilityBindings, PointFormsCopyTheKeptPointsInOrder)
{
    const Floats wave = {0, 0, 0, 1, 2, 0.5f, 2, -1, 1, 3, 0.2f, 0, 4, 3, -2, 5, 0, 0};
    Floats expected3D;
    for (const int32_t index : Native3D(wave, 0.5f))
        expected3D.insert(expected3D.end(), wave.begin() + 3 * index, wave.begin() + 3 * index + 3);
    const Floats scripted3D = CallPoints("Simplified3D", wave, 0.5f);
    EXPECT_EQ(scripted3D, expected3D);
    ASSERT_GE(scripted3D.size(), 6u);
    EXPECT_EQ(Floats(scripted3D.end() - 3, scripted3D.end()), Floats(wave.end() - 3, wave.end())) << "the last point is last";

    const Floats flat = {0, 0, 1, 1, 2, 0.1f, 3, 0, 4, 2};
    Floats expected2D;
    for (const int32_t index : Native2D(flat, 0.5f))
        expected2D.insert(expected2D.end(), flat.begin() + 2 * index, flat.begin() + 2 * index + 2);
    EXPECT_EQ(CallPoints("Simplified2D", flat, 0.5f), expected2D);
    EXPECT_EQ(CallPoints("Simplified2D", {0, 0, 1, 0, 2, 0}, 0.0f), (Floats{0, 0, 2, 0}));
}

// A list with room keeps its item array and the items past the count; a list without gets
// one of exactly the kept count, without its old items. Both change their version.
TEST(LineUtilityBindings, OutputListsGetRoomOnlyWhenShort)
{
    EXPECT_EQ(test::CallForString("LineScripts", "OutputLists"),
              "count 4 items 0 1 2 3 7 0, enumerator stopped; count 4 items 0 1 2 3, enumerator stopped");
}

TEST(LineUtilityBindings, NullListsThrowWithoutAMessage)
{
    EXPECT_EQ(test::CallForString("LineScripts", "NullLists"),
              "System.NullReferenceException|; System.NullReferenceException|; System.NullReferenceException|; "
              "System.NullReferenceException|");
}

TEST(LineUtilityBindings, RegistersEveryEntryPointOnce)
{
    test::ExpectRegisteredOnceInOrder({"MorixEngine.LineUtility::GeneratePointsToKeep3D", "MorixEngine.LineUtility::GeneratePointsToKeep2D",
                                       "MorixEngine.LineUtility::GenerateSimplifiedPoints3D",
                                       "MorixEngine.LineUtility::GenerateSimplifiedPoints2D"});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
