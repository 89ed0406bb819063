// A curve's value range (ExpandValueRange) against dense NumPy sampling of its segments
// (Tests/Fixtures/curve_reference.py valuerange: 10^5 points a segment, steps and overshooting
// slopes included), and the range's edge rows.
#include "Foundation/Math/AnimationCurveUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Compares the range that ExpandValueRange computes for a curve with the smallest and largest of
// many samples taken by an external Python model. The model writes its random curves and their
// sampled extremes to a temporary file, which the first test reads back record by record. The
// second test covers small curves whose ranges can be worked out by hand. Both go through RangeOf,
// which starts from an inverted range so that the result depends on the curve alone.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Starting at (infinity, -infinity) lets the first value replace both ends. A curve without keys
// would leave the range inverted, so the empty case below passes a real range instead.
std::pair<float, float> RangeOf(const AnimationCurve& curve) { return ExpandValueRange({kInfinity, -kInfinity}, curve); }

AnimationCurve CurveOf(const std::vector<Keyframe>& keys)
{
    AnimationCurve curve(kMemParticles);
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

TEST(CurveValueRange, ContainsEveryDenseSampleAndMeetsItsExtremes)
{
    test::TempFolder folder;
    const std::string path = folder.Path() + "/ranges.txt";
    const test::PythonModelRun result =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/curve_reference.py", "valuerange", "20260302", path}, {.outputFile = path});
    ASSERT_TRUE(result.ran);
    std::ifstream in(path);
    std::string line;
    int curves = 0;
    while (std::getline(in, line))
    {
        std::istringstream head(line);
        std::string word;
        std::string name;
        int count = 0;
        // A record is a line with a name and a key count, that many key lines, a line with the
        // sampled minimum and maximum, and a closing "end". The checks on the words stop the test
        // as soon as the reading gets out of step.
        head >> word >> name >> count;
        ASSERT_EQ(word, "curve");
        std::vector<Keyframe> keys(count);
        std::string text = line + "\n";
        for (Keyframe& key : keys)
        {
            std::getline(in, line);
            text += line + "\n";
            std::istringstream values(line);
            std::string t, v, i, o;
            values >> t >> v >> i >> o;
            // The numbers are read as words and converted with strtof, because stream extraction
            // does not accept the "inf" that a step has as its slope.
            key.time = std::strtof(t.c_str(), nullptr);
            key.value = std::strtof(v.c_str(), nullptr);
            key.inSlope = std::strtof(i.c_str(), nullptr);
            key.outSlope = std::strtof(o.c_str(), nullptr);
        }
        std::getline(in, line);
        std::istringstream dense(line);
        double denseMin = 0;
        double denseMax = 0;
        dense >> word >> denseMin >> denseMax;
        ASSERT_EQ(word, "dense");
        std::getline(in, line);
        ASSERT_EQ(line, "end");

        const std::pair<float, float> range = RangeOf(CurveOf(keys));
        // The cubic is evaluated in single precision: a few float steps of its magnitude.
        const double tolerance = 1e-5 * std::max({1.0, std::fabs(denseMin), std::fabs(denseMax)});
        SCOPED_TRACE(text);
        // The one-sided checks catch a range that misses part of the curve, and the two-sided ones
        // below also catch a range that is too wide.
        EXPECT_LE(range.first, denseMin + tolerance) << "the range holds every sample";
        EXPECT_GE(range.second, denseMax - tolerance);
        EXPECT_NEAR(range.first, denseMin, tolerance) << "and reaches no further than the curve";
        EXPECT_NEAR(range.second, denseMax, tolerance);
        ++curves;
    }
    // An empty or shortened file would run the loop too few times and otherwise pass unnoticed.
    EXPECT_EQ(curves, 400);
}

TEST(CurveValueRange, EdgeRows)
{
    // These keys have zero slopes, so the segment is 3u^2 - 2u^3, which rises steadily from 0 to 1
    // without overshooting.
    EXPECT_EQ(RangeOf(CurveOf({Keyframe(0, 0), Keyframe(1, 1)})), std::make_pair(0.0f, 1.0f)) << "flat slopes stay within the keys";
    Keyframe a(0, 0);
    Keyframe b(1, 1);
    a.outSlope = b.inSlope = 1.0f;
    EXPECT_EQ(RangeOf(CurveOf({a, b})), std::make_pair(0.0f, 1.0f)) << "the linear curve (0, 0) to (1, 1)";

    // Overshoot: a segment leaving 0 upwards and arriving at 0 from above peaks between its keys.
    Keyframe up(0, 0);
    Keyframe down(1, 0);
    up.outSlope = 4.0f;
    down.inSlope = -4.0f;
    const std::pair<float, float> overshoot = RangeOf(CurveOf({up, down}));
    EXPECT_EQ(overshoot.first, 0.0f);
    EXPECT_NEAR(overshoot.second, 1.0f, 1e-6) << "the peak 4 u (1 - u) at u = 0.5";

    EXPECT_EQ(RangeOf(CurveOf({Keyframe(0.3f, 3.0f)})), std::make_pair(3.0f, 3.0f)) << "one key of value 3";
    EXPECT_EQ(ExpandValueRange({-1.0f, 2.0f}, CurveOf({})), std::make_pair(-1.0f, 2.0f)) << "no keys leave the range";
    // Expanding only widens: 5 replaces the upper end 2, while -1 stays because the curve never
    // goes below it.
    EXPECT_EQ(ExpandValueRange({-1.0f, 2.0f}, CurveOf({Keyframe(0, 5.0f)})), std::make_pair(-1.0f, 5.0f));

    // A stepped segment holds its first value and reaches the next key's at its end.
    Keyframe step(0, 1.0f);
    step.outSlope = kInfinity;
    // The step holds 1 up to its end, yet -2 counts as well, because the curve takes that value at
    // the second key.
    EXPECT_EQ(RangeOf(CurveOf({step, Keyframe(1, -2.0f)})), std::make_pair(-2.0f, 1.0f));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
