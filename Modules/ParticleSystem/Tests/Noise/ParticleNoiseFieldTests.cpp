// The noise field against its NumPy port (Tests/Fixtures/NoiseFieldReference.py) at 100,000
// points per dimension and octave count, negative coordinates and whole lattice periods
// included; the port itself against the 2002 construction and central differences; a port with
// the reference code's order of gradients 13 and 14 that must disagree; and the field's rows.
#include "Modules/ParticleSystem/Noise/ParticleNoiseField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The settings of one comparison, handed alike to the engine and to the port. Layer k of the sum
// runs at frequency * scale^k, so with one octave the scale has no effect.
struct FieldCase
{
    int dimensions;
    int octaves;
    float frequency;
    float scale;
    float multiplier;
};

// Points in [-600, 600]^3, every fourth one shifted by a whole number of lattice periods
// (256 / f) from the one before.
std::vector<float> FieldPoints(std::mt19937& random, size_t count, float frequency)
{
    // Points are stored flat as x, y, z. Indices 3, 7, 11 and so on copy their predecessor and
    // move each axis by its own -3 to 3 periods, so they can leave the range: at frequency 0.5 a
    // period is 512 and the shift up to 1536. Index 0 is never a shifted one, so i - 1 is valid.
    std::uniform_real_distribution<float> coordinate(-600.0f, 600.0f);
    std::uniform_int_distribution<int> periods(-3, 3);
    std::vector<float> points(count * 3);
    for (size_t i = 0; i < count; ++i)
        for (int axis = 0; axis < 3; ++axis)
            points[i * 3 + axis] = i % 4 == 3 ? points[(i - 1) * 3 + axis] + static_cast<float>(periods(random)) * (256.0f / frequency)
                                              : coordinate(random);
    return points;
}

// Sends the points as raw float bytes and the settings as arguments, and gets two floats back for
// each point.
std::vector<float> PortAnswers(const FieldCase& row, const std::vector<float>& points, bool swapped)
{
    // The length is passed explicitly because the bytes of a float may be zero, which would end a
    // C string early.
    const std::string bytes(reinterpret_cast<const char*>(points.data()), points.size() * 4);
    std::vector<std::string> extra = {std::to_string(row.dimensions), std::to_string(row.octaves), test::FloatText(row.frequency),
                                      test::FloatText(row.scale), test::FloatText(row.multiplier)};
    if (swapped)
        extra.push_back("swapped");
    return test::RunModelFloats("NoiseFieldReference.py", "field", bytes, extra);
}

// Evaluates four points at once, one per lane, with the same settings in all of them. Any
// dimension count other than 1 or 2 takes the 3D routine.
NoiseGradientPair4 EngineGradient(const FieldCase& row, const NoiseCoordinates4& c)
{
    const Float4 f = Splat4(row.frequency), s = Splat4(row.scale), m = Splat4(row.multiplier);
    // A single octave goes to the plain routine, so the layered ones are compared with the port
    // from two octaves on.
    if (row.octaves == 1)
    {
        switch (row.dimensions)
        {
            case 1: return NoiseGradient1D(c, f);
            case 2: return NoiseGradient2D(c, f);
            default: return NoiseGradient3D(c, f);
        }
    }
    switch (row.dimensions)
    {
        case 1: return OctaveNoiseGradient1D(c, f, row.octaves, s, m);
        case 2: return OctaveNoiseGradient2D(c, f, row.octaves, s, m);
        default: return OctaveNoiseGradient3D(c, f, row.octaves, s, m);
    }
}

// The points beyond 1e-6 relative or 1e-6 x the top layer's frequency absolute.
size_t CountMismatches(const FieldCase& row, const std::vector<float>& points, const std::vector<float>& port, bool report)
{
    // Two values are expected per point. An answer of another length is turned into a large count,
    // 300,000 for 100,000 points, before anything indexes it.
    if (port.size() != points.size() / 3 * 2)
        return points.size();
    // A gradient grows with the frequency of its layer, and so does its rounding error. Four
    // octaves at frequency 3.25 and scale 3.25 give 3.25^4, about 111.6, and so an absolute
    // tolerance of about 1.1e-4.
    const float top = row.frequency * std::pow(row.scale, static_cast<float>(row.octaves - 1));
    size_t mismatches = 0;
    // Takes whole groups of four, so the number of points must be a multiple of 4, as 100,000 and
    // 20,000 are. The last two lanes of a group hold a point and its copy shifted by whole
    // periods.
    for (size_t i = 0; i < points.size() / 3; i += 4)
    {
        // Turns the x, y, z triples into one vector per axis, as the field routines take them.
        NoiseCoordinates4 c;
        for (int lane = 0; lane < 4; ++lane)
        {
            c.c0[lane] = points[(i + lane) * 3 + 0];
            c.c1[lane] = points[(i + lane) * 3 + 1];
            c.c2[lane] = points[(i + lane) * 3 + 2];
        }
        const NoiseGradientPair4 got = EngineGradient(row, c);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float expected[2] = {port[(i + lane) * 2], port[(i + lane) * 2 + 1]};
            const float values[2] = {got.a[lane], got.b[lane]};
            for (int k = 0; k < 2; ++k)
            {
                // The relative part alone would shrink to nothing where the expected value is
                // close to 0; the absolute part keeps a floor there.
                const float tolerance = std::max(1e-6f * std::fabs(expected[k]), 1e-6f * top);
                // Negated so that NaN counts as a mismatch. Both parts of a pair are counted, so
                // one point can add two.
                if (!(std::fabs(values[k] - expected[k]) <= tolerance))
                {
                    if (report && mismatches < 5)
                        ADD_FAILURE() << row.dimensions << "D, " << row.octaves << " octaves, point " << i + lane << " ("
                                      << c.c0[lane] << ", " << c.c1[lane] << ", " << c.c2[lane] << ") part " << k << ": engine "
                                      << values[k] << " port " << expected[k];
                    ++mismatches;
                }
            }
        }
    }
    return mismatches;
}

TEST(ParticleNoiseField, EveryDimensionAndOctaveCountFollowsTheNumPyPort)
{
    // One generator runs through all twelve combinations, so each gets points of its own, and the
    // fixed seed repeats them on the next run.
    std::mt19937 random(347u);
    const float frequencies[3] = {0.5f, 1.7f, 3.25f};
    for (int dimensions = 1; dimensions <= 3; ++dimensions)
        for (int octaves = 1; octaves <= 4; ++octaves)
        {
            // The index walks through all three frequencies for every dimension: 1D takes 3.25,
            // 0.5, 1.7 and 3.25 for one to four octaves. The scale rises from 1 to 3.25 and the
            // multiplier from 0.4 to 0.7.
            const FieldCase row{dimensions, octaves, frequencies[(dimensions + octaves) % 3], 1.0f + 0.75f * static_cast<float>(octaves - 1),
                                0.3f + 0.1f * static_cast<float>(octaves)};
            const std::vector<float> points = FieldPoints(random, 100000, row.frequency);
            EXPECT_EQ(CountMismatches(row, points, PortAnswers(row, points, false), true), 0u);
        }
}

TEST(ParticleNoiseField, ThePortMatchesThe2002ConstructionAndItsOwnCentralDifferences)
{
    // The checks happen inside the script and call no engine routine. They give the port a footing
    // of its own, so that the other tests do not just compare two copies of one mistake.
    const test::PythonModelRun check =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/NoiseFieldReference.py", "selfcheck"}, {.answersByStatus = true});
    EXPECT_TRUE(check.ran);
}

TEST(ParticleNoiseField, APortWithGradients13And14SwappedDisagrees)
{
    std::mt19937 random(1314u);
    // Three dimensions, because the swapped entries belong to the 3D gradient table; one octave,
    // so no further layers blur the difference.
    const FieldCase row{3, 1, 1.0f, 2.0f, 0.5f};
    const std::vector<float> points = FieldPoints(random, 20000, row.frequency);
    // Shows that the comparison is sharp enough to notice two exchanged gradients. Mismatches are
    // expected here, hence no reports; the count is out of 40,000 values.
    EXPECT_GT(CountMismatches(row, points, PortAnswers(row, points, true), false), 100u);
}

TEST(ParticleNoiseField, TheTablesAndTheLatticeRows)
{
    EXPECT_EQ(kNoisePermutation[0], 151);
    EXPECT_EQ(kNoisePermutation[7], 13);
    // The second half repeats the first. The nested lookup adds a row of up to 255 to an entry of
    // up to 255, so it reads as far as index 510 without wrapping.
    EXPECT_EQ(kNoisePermutation[256], 151);
    EXPECT_EQ(kNoisePermutation[511], 180);
    // These two entries are the ones whose order the swapped port exchanges.
    EXPECT_EQ(kNoiseGradients3D[13], Vector3f(-1.0f, 1.0f, 0.0f));
    EXPECT_EQ(kNoiseGradients3D[14], Vector3f(0.0f, -1.0f, 1.0f));
    const float half = 1.0f / std::sqrt(2.0f);
    EXPECT_FLOAT_EQ(kNoiseGradients2D[7].x, -half);
    EXPECT_EQ(kNoiseGradients2D[2], Vector2f(0.0f, 1.0f));

    // At a lattice point the fade and its derivative vanish: 2 f g0 in 1D, s2 f g00 in 2D.
    const Float4 f = Splat4(2.0f);
    // Times the frequency 2 these become whole numbers: 0, 1, 2, -1 on the first axis and 0, 3,
    // -4, 6 on the second.
    const NoiseCoordinates4 lattice{Float4{0.0f, 0.5f, 1.0f, -0.5f}, Float4{0.0f, 1.5f, -2.0f, 3.0f}, Splat4(0.0f)};
    const NoiseGradientPair4 one = NoiseGradient1D(lattice, f);
    const NoiseGradientPair4 two = NoiseGradient2D(lattice, f);
    for (int lane = 0; lane < 4; ++lane)
    {
        // The mask wraps negative cells into the table as well: -1 becomes 255, and -4 on the
        // second axis becomes 252.
        const int x = static_cast<int>(std::floor(lattice.c0[lane] * 2.0f)) & 255;
        const int y = static_cast<int>(std::floor(lattice.c1[lane] * 2.0f)) & 255;
        // The 4 is 2 f with f = 2. The factor f is the chain rule's, as the gradient is taken in
        // unscaled coordinates.
        EXPECT_EQ(one.a[lane], 4.0f * kNoiseGradients1D[kNoisePermutation[x] & 1]) << lane;
        EXPECT_EQ(one.b[lane], 0.0f);
        // The first axis picks an entry, the second is added to it for another lookup, and the low
        // three bits choose one of eight directions.
        const Vector2f g = kNoiseGradients2D[kNoisePermutation[kNoisePermutation[x] + y] & 7];
        EXPECT_FLOAT_EQ(two.a[lane], 1.4142135381698608f * 2.0f * g.x) << lane;
        EXPECT_FLOAT_EQ(two.b[lane], 1.4142135381698608f * 2.0f * g.y) << lane;
    }

    // u = -0.25 lies in cell 255 with t = 0.75, exactly like u = 255.75.
    const NoiseGradientPair4 negative = NoiseGradient3D({Splat4(-0.25f), Splat4(-0.25f), Splat4(-0.25f)}, Splat4(1.0f));
    const NoiseGradientPair4 wrapped = NoiseGradient3D({Splat4(255.75f), Splat4(255.75f), Splat4(255.75f)}, Splat4(1.0f));
    EXPECT_EQ(negative.a[0], wrapped.a[0]);
    EXPECT_EQ(negative.b[0], wrapped.b[0]);

    // One octave answers the single routine's result; equal lanes answer equal results.
    const NoiseCoordinates4 point{Splat4(3.3f), Splat4(-7.1f), Splat4(0.4f)};
    const NoiseGradientPair4 single = NoiseGradient3D(point, Splat4(0.7f));
    // The scale 2 and multiplier 0.5 must leave no trace when there is only one layer, hence the
    // exact comparison below.
    const NoiseGradientPair4 layered = OctaveNoiseGradient3D(point, Splat4(0.7f), 1, Splat4(2.0f), Splat4(0.5f));
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(single.a[lane], layered.a[lane]);
        EXPECT_EQ(single.a[lane], single.a[0]);
    }
}

TEST(ParticleNoiseField, CoordinatesBeyondTheIntegerRangeSaturateAndStayFinite)
{
    // Floors outside int32 (and infinities) saturate rather than take the undefined conversion;
    // from 2^23 on every float is whole, so t is 0 and the result the lattice point's.
    const float big = 3.0e9f;
    // The first two lanes exceed the range with one sign on all axes; the last two mix the signs
    // of the first two axes and keep an ordinary whole third coordinate.
    const NoiseCoordinates4 c{Float4{big, -big, 1.0e30f, -1.0e30f}, Float4{big, -big, -1.0e30f, 1.0e30f}, Float4{big, -big, 5.0f, 6.0f}};
    for (const NoiseGradientPair4& pair : {NoiseGradient1D(c, Splat4(1.0f)), NoiseGradient2D(c, Splat4(1.0f)), NoiseGradient3D(c, Splat4(1.0f))})
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_TRUE(std::isfinite(pair.a[lane])) << lane;
            EXPECT_TRUE(std::isfinite(pair.b[lane])) << lane;
        }
    // The top end saturates to the largest int32, whose low byte is 255.
    const NoiseGradientPair4 top = NoiseGradient1D({Splat4(big), Splat4(0.0f), Splat4(0.0f)}, Splat4(1.0f));
    // With frequency 1 and t = 0 this is again 2 f g0, now for cell 255.
    EXPECT_EQ(top.a[0], 2.0f * kNoiseGradients1D[kNoisePermutation[255] & 1]);
    // The bottom end saturates to -2^31, whose low byte is 0, so the gradient is that of cell 0.
    const NoiseGradientPair4 bottom = NoiseGradient1D({Splat4(-big), Splat4(0.0f), Splat4(0.0f)}, Splat4(1.0f));
    EXPECT_EQ(bottom.a[0], 2.0f * kNoiseGradients1D[kNoisePermutation[0] & 1]);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
