// The ambient probe's integration of read-back sky faces: a uniform sky gives its colour in
// the constant coefficient and nothing else; a sky whose colour is a linear function of the
// view direction matches a projection of the same function over a million directions of the
// sphere; byte texels are linearised in gamma space; the face table covers the six axes.
#include "Runtime/Rendering/BuiltinLoop/AmbientProbeProjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Foundation/Math/SphericalHarmonicsL2.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kSize = kAmbientProjectionSize;

// The basis and the band factors as the projection is defined, for the reference integration.
void Basis(double x, double y, double z, double out[9])
{
    out[0] = 0.2820948;
    out[1] = -0.4886025 * y;
    out[2] = 0.4886025 * z;
    out[3] = -0.4886025 * x;
    out[4] = 1.0925485 * x * y;
    out[5] = -1.0925485 * y * z;
    out[6] = 0.9461747 * (z * z - 1.0 / 3.0);
    out[7] = -1.0925485 * x * z;
    out[8] = 0.5462742 * (x * x - y * y);
}
constexpr double kBand[9] = {0.28209478, -0.32573497, 0.32573497, -0.32573497, 0.2731371, -0.2731371, 0.07884789, -0.2731371, 0.13656855};

// Colour of channel c along a unit direction: base + slope . d, plus a quadratic part
// (xy and z^2 terms) that only a true solid-angle weighting of the texels integrates right:
// the first two bands come out the same for any weighting with the cube's symmetry.
struct LinearSky
{
    double base[3];
    double slope[3][3];
    double quadratic[3][2] = {};
    double At(int c, double x, double y, double z) const
    {
        return base[c] + slope[c][0] * x + slope[c][1] * y + slope[c][2] * z + quadratic[c][0] * x * y + quadratic[c][1] * z * z;
    }
};

// The face's texels as the device would hand them back (floats A, R, G, B), the sky sampled
// through each texel centre.
std::vector<float> RenderFace(const AmbientProjectionFace& face, const LinearSky& sky)
{
    std::vector<float> texels(static_cast<size_t>(kSize) * kSize * 4);
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i)
        {
            const double s = (2.0 * i + 1.0) / kSize - 1.0, t = (2.0 * j + 1.0) / kSize - 1.0;
            double d[3] = {s * face.right.x + t * face.up.x - face.forward.x, s * face.right.y + t * face.up.y - face.forward.y,
                           s * face.right.z + t * face.up.z - face.forward.z};
            const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            float* texel = &texels[(static_cast<size_t>(j) * kSize + i) * 4];
            texel[0] = 1.0f;
            for (int c = 0; c < 3; ++c)
                texel[1 + c] = static_cast<float>(sky.At(c, d[0] / length, d[1] / length, d[2] / length));
        }
    return texels;
}

void ExpectReferenceProjection(const LinearSky& sky, const SphericalHarmonicsL2& sh);

SphericalHarmonicsL2 ProjectFaces(const LinearSky& sky)
{
    SphericalHarmonicsL2 sh;
    for (const AmbientProjectionFace& face : kAmbientProjectionFaces)
    {
        const std::vector<float> texels = RenderFace(face, sky);
        AccumulateSkyFace(face, texels.data(), kSize, kAmbientReadbackFloats, false, sh);
    }
    return sh;
}

TEST(AmbientProbeProjection, AUniformSkyGivesItsColourInTheConstantTerm)
{
    const LinearSky sky{{0.25, 0.5, 0.75}, {}};
    const SphericalHarmonicsL2 sh = ProjectFaces(sky);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(sh.sh[c * 9], sky.base[c], 1e-3) << "channel " << c;
        for (int k = 1; k < 9; ++k)
            EXPECT_NEAR(sh.sh[c * 9 + k], 0.0, 1e-4) << "channel " << c << " coefficient " << k;
    }
}

TEST(AmbientProbeProjection, SkiesVaryingWithTheDirectionMatchAProjectionOverAMillionDirections)
{
    LinearSky linear{{0.5, 0.4, 0.3}, {{0.3, -0.1, 0.2}, {-0.2, 0.25, 0.05}, {0.1, 0.1, -0.3}}};
    LinearSky curved = linear;
    curved.quadratic[0][0] = 0.4, curved.quadratic[1][1] = 0.3, curved.quadratic[2][0] = -0.2, curved.quadratic[2][1] = 0.2;
    for (const LinearSky& sky : {linear, curved})
    {
        const SphericalHarmonicsL2 sh = ProjectFaces(sky);
        ExpectReferenceProjection(sky, sh);
        // The slopes show in the linear band: red's x slope gives c3 = 0.32573497 * 0.4886025 * 4pi/3 * 0.3.
        EXPECT_NEAR(sh.sh[3], 0.3 * 0.32573497 * 0.4886025 * 4.0 * M_PI / 3.0, 2e-3);
    }
}

void ExpectReferenceProjection(const LinearSky& sky, const SphericalHarmonicsL2& sh)
{
    // The reference: directions on a Fibonacci lattice, each an equal share of the sphere.
    const int count = 1000000;
    double reference[27] = {};
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int n = 0; n < count; ++n)
    {
        const double z = 1.0 - (2.0 * n + 1.0) / count;
        const double r = std::sqrt(1.0 - z * z);
        const double x = r * std::cos(golden * n), y = r * std::sin(golden * n);
        double basis[9];
        Basis(x, y, z, basis);
        for (int c = 0; c < 3; ++c)
        {
            const double value = sky.At(c, x, y, z);
            for (int k = 0; k < 9; ++k)
                reference[c * 9 + k] += value * basis[k];
        }
    }
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
        {
            const double expected = reference[c * 9 + k] * 4.0 * M_PI / count * kBand[k];
            EXPECT_NEAR(sh.sh[c * 9 + k], expected, 1e-3) << "channel " << c << " coefficient " << k;
        }
}

TEST(AmbientProbeProjection, ByteTexelsAreLinearisedInGammaSpace)
{
    // Every texel (A, R, G, B) = (255, 128, 255, 0).
    std::vector<uint8_t> texels(static_cast<size_t>(kSize) * kSize * 4);
    for (size_t i = 0; i < texels.size(); i += 4)
        texels[i] = 255, texels[i + 1] = 128, texels[i + 2] = 255, texels[i + 3] = 0;
    const double linear = std::pow((128.0 / 255.0 + 0.055) / 1.055, 2.4);
    for (bool gamma : {false, true})
    {
        SphericalHarmonicsL2 sh;
        for (const AmbientProjectionFace& face : kAmbientProjectionFaces)
            AccumulateSkyFace(face, texels.data(), kSize, kAmbientReadbackBytes, gamma, sh);
        EXPECT_NEAR(sh.sh[0], gamma ? linear : 128.0 / 255.0, 1e-3) << gamma;
        EXPECT_NEAR(sh.sh[9], 1.0, 1e-3) << gamma;
        EXPECT_NEAR(sh.sh[18], 0.0, 1e-6) << gamma;
    }
    // Another readback format adds nothing.
    SphericalHarmonicsL2 untouched;
    AccumulateSkyFace(kAmbientProjectionFaces[0], texels.data(), kSize, 4, true, untouched);
    EXPECT_EQ(untouched.sh[0], 0.0f);
}

TEST(AmbientProbeProjection, TheFacesLookAlongTheSixAxesWithTheirSkyboxPasses)
{
    const Vector3f centres[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                 Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    const int passes[6] = {2, 3, 4, 5, 0, 1};
    for (int i = 0; i < 6; ++i)
    {
        const AmbientProjectionFace& face = kAmbientProjectionFaces[i];
        EXPECT_EQ(-face.forward, centres[i]) << i;
        EXPECT_EQ(face.skyboxPass, passes[i]) << i;
        EXPECT_EQ(Dot(face.right, face.forward), 0.0f) << i;
        EXPECT_EQ(Dot(face.up, face.forward), 0.0f) << i;
    }
}

TEST(AmbientProbeProjection, TheWrapperAnswersFalseWithoutAMaterialAndZeroesItsOutput)
{
    SphericalHarmonicsL2 out;
    out.sh[4] = 3.0f;
    EXPECT_FALSE(ProjectSkyboxAmbientProbe(nullptr, out));
    EXPECT_EQ(out.sh[4], 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
