/*
 * Filters small cube maps held in plain float images and checks the results against cases whose
 * answer is known: constant cubes, exact copies, brute-force sums and orthonormal integrals. A
 * helper builds chains of cubes that halve in size and hands them to the mip chain filter as
 * arrays of six faces. Some tests run that whole chain; others prepare a filter context and call
 * the single steps themselves, in the order context, extents, texel. Destinations often start with
 * a value the filter can't produce, so a texel that was never written fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageOperations.h"
#include "Runtime/GraphicsAssets/Textures/CubeFilter.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Holds nothing beside its faces, because Faces() below views a vector of these as an array of
// face arrays; another member would break its size check.
struct Cube
{
    CubeFaceImage faces[kCubeFaceCount];
    void Make(int32_t size, int32_t channels, float value = 0)
    {
        for (CubeFaceImage& face : faces)
        {
            EXPECT_TRUE(face.Resize(size, size, channels));
            // Fills texels and channels as one run of size × size × channels floats.
            std::fill(face.GetData(), face.GetData() + size * size * channels, value);
        }
    }
    void Randomize(uint32_t seed)
    {
        // A fixed seed gives the same texels on each run, so a failure can be repeated.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (CubeFaceImage& face : faces)
            for (int32_t i = 0; i < face.GetWidth() * face.GetHeight() * face.GetChannels(); ++i)
                face.GetData()[i] = value(random);
    }
};

// A chain of `levels` cubes halving from `size`, all texels `value`.
std::vector<Cube> MakeChain(int32_t size, int32_t channels, int32_t levels, float value)
{
    std::vector<Cube> chain(static_cast<size_t>(levels));
    // Sides stop at 1. A chain of 4 levels from 16 has sides 16, 8, 4 and 2.
    for (int32_t level = 0; level < levels; ++level)
        chain[static_cast<size_t>(level)].Make(std::max(1, size >> level), channels, value);
    return chain;
}

using CubeArray = CubeFaceImage (*)[kCubeFaceCount];
// Lets callers index [level][face]. The result points into the vector, so the chain must outlive
// it and must not be resized meanwhile.
CubeArray Faces(std::vector<Cube>& chain)
{
    // Cube holds exactly its six faces, so the vector is an array of six-face arrays.
    static_assert(sizeof(Cube) == sizeof(CubeFaceImage[kCubeFaceCount]));
    return reinterpret_cast<CubeArray>(chain.data());
}

struct ProgressLog
{
    std::vector<float> values;
    std::vector<float> widths;
    // Static, so it fits a plain function pointer; the log itself travels through the user
    // pointer.
    static void Record(void* user, float progress, float width, float start)
    {
        (void)start;
        static_cast<ProgressLog*>(user)->values.push_back(progress);
        static_cast<ProgressLog*>(user)->widths.push_back(width);
    }
};

// A constant source stays constant through every kind, with and without solid-angle weights and
// fix-up, on every level: the weights always sum to what they divide by.
TEST(CubeFilter, AConstantCubeStaysConstant)
{
    for (int kind = 0; kind <= 5; ++kind)
        for (int weighting : {0, 1})
        {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " weighting " << weighting);
            std::vector<Cube> sources = MakeChain(16, 4, 4, 0.25f);
            // Starts at -1, which no average of 0.25 can give.
            std::vector<Cube> destinations = MakeChain(16, 4, 4, -1.0f);
            CubeMipChainOptions options;
            options.filterKind = static_cast<CubeFilterKind>(kind);
            // The meaning of the level value depends on the kind: the cosine power kind gets 64 on
            // each level, the others 10, 30, 50 and 70.
            for (int level = 0; level < 4; ++level)
                options.levelValues[level] = kind == kCubeFilterCosinePower ? 64.0f : 10.0f + 20.0f * level;
            options.fixupKind = kCubeFixupShiftSmoothstep;
            options.fixupWidth = 1;
            // Fix-up starts at level 2, so one run covers levels with it and levels without it.
            options.firstFixupLevel = 2;
            options.solidAngleWeighting = weighting;
            FilterCubeMipChain(Faces(sources), Faces(destinations), 4, options, 2.0f);
            for (int level = 0; level < 4; ++level)
                for (const CubeFaceImage& face : destinations[static_cast<size_t>(level)].faces)
                    for (int32_t i = 0; i < face.GetWidth() * face.GetHeight() * 4; ++i)
                        ASSERT_NEAR(face.GetData()[i], 0.25f, 1e-6f) << "level " << level << " value " << i;
        }
}

TEST(CubeFilter, LevelZeroIsAnExactCopy)
{
    for (int32_t channels : {3, 4})
    {
        std::vector<Cube> sources = MakeChain(8, channels, 2, 0);
        // Random content, so swapped faces, texels or channels would show, which a constant cube
        // would hide.
        sources[0].Randomize(134);
        std::vector<Cube> destinations = MakeChain(8, channels, 2, -1);
        CubeMipChainOptions options;
        options.filterKind = kCubeFilterCone;
        options.levelValues[1] = 30;
        FilterCubeMipChain(Faces(sources), Faces(destinations), 2, options, 1.0f);
        // Equality is exact: level 0 must be copied, not filtered. Each face has 8 × 8 = 64
        // texels.
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(std::vector<float>(destinations[0].faces[face].GetData(), destinations[0].faces[face].GetData() + 64 * channels),
                      std::vector<float>(sources[0].faces[face].GetData(), sources[0].faces[face].GetData() + 64 * channels))
                << channels << " channels, face " << face;
    }
}

// Each filtered level reports after each face, the last at the level's end.
TEST(CubeFilter, ReportsProgressSixTimesPerFilteredLevel)
{
    std::vector<Cube> sources = MakeChain(8, 3, 3, 0.5f);
    std::vector<Cube> destinations = MakeChain(8, 3, 3, 0);
    ProgressLog log;
    CubeMipChainOptions options;
    options.filterKind = kCubeFilterCosine;
    options.levelValues[1] = options.levelValues[2] = 40;
    options.progress = &ProgressLog::Record;
    options.progressUser = &log;
    FilterCubeMipChain(Faces(sources), Faces(destinations), 3, options, 1.0f);
    // Two filtered levels of six faces give 12 reports; level 0 is copied and reports nothing.
    ASSERT_EQ(log.values.size(), 12u);
    // Three levels each take a third of the range. Level 1 starts at 1/3, and its first face adds
    // a sixth of a third: 1/3 + 1/18 = 7/18.
    EXPECT_FLOAT_EQ(log.values[0], 1.0f / 3 + 1.0f / 18);
    EXPECT_FLOAT_EQ(log.values[5], 2.0f / 3);
    EXPECT_FLOAT_EQ(log.values[11], 1.0f);
    EXPECT_FLOAT_EQ(log.widths[11], 1.0f / 3);
}

// The row split: a 100-row face is 64 jobs, the first of 37 rows; 10 rows are 10 jobs. Every row of
// the destination is written.
TEST(CubeFilter, FacesSplitIntoRowJobsThatCoverEveryRow)
{
    // The first job takes the rows left over: 37 + 63 × 1 = 100. With fewer rows than the job
    // limit each job has one row.
    const ImageRowJobSplit hundred = GetImageRowJobSplit(100), ten = GetImageRowJobSplit(10);
    EXPECT_EQ(hundred.jobCount, 64);
    EXPECT_EQ(hundred.firstJobRows, 37);
    EXPECT_EQ(hundred.rowsPerJob, 1);
    EXPECT_EQ(ten.jobCount, 10);
    EXPECT_EQ(ten.firstJobRows, 1);

    Cube source, destination;
    source.Make(8, 3, 0.75f);
    // NaN compares unequal to everything, so a row that no job wrote fails the check below.
    destination.Make(100, 3, std::numeric_limits<float>::quiet_NaN());
    CubeFilterContext context;
    ASSERT_TRUE(PrepareCubeFilter(context, kCubeFilterDisc, 8, kCubeFixupNone, 30, 0));
    FilterCubeFaces(source.faces, destination.faces, kCubeFilterDisc, false, kCubeFixupNone, 30, 0, 1, 0, context, CubeFilterProgress());
    for (const CubeFaceImage& face : destination.faces)
        for (int32_t i = 0; i < 100 * 100 * 3; ++i)
            ASSERT_EQ(face.GetData()[i], 0.75f) << i;
}

// Near an edge the cone reaches into the neighbouring face: the extents must find every texel a
// walk over the whole cube finds (away from the corners, which the extents reach only through
// the neighbours' bands).
TEST(CubeFilter, ExtentsCoverTheConeAcrossEdges)
{
    const int32_t size = 32;
    Cube source;
    source.Make(size, 3);
    source.Randomize(91);
    for (CubeFilterKind kind : {kCubeFilterDisc, kCubeFilterCone, kCubeFilterCosine, kCubeFilterGaussian})
    {
        SCOPED_TRACE(kind);
        const float cone = 20;
        CubeFilterContext context;
        ASSERT_TRUE(PrepareCubeFilter(context, kind, size, kCubeFixupNone, cone, 0));
        // The half angle is in degrees; the factor is π / 180. A texel is inside the cone when its
        // cosine reaches this threshold.
        const float threshold = std::cos(CubeFilterHalfAngle(size, cone) * 0.017453292f);
        // Rounded up, so a texel that the cone covers in part still falls within the radius.
        const int32_t radius = static_cast<int32_t>(std::ceil(CubeFilterHalfAngle(size, cone) / CubeTexelAngle(size)));
        for (int face = 0; face < 6; ++face)
            for (int32_t x : {0, 2, 29, 31})
                for (int32_t y : {8, 23})
                    for (bool transpose : {false, true})
                    {
                        // The columns 0, 2, 29 and 31 lie near the left and right edges. Swapping
                        // x and y moves the same samples to the top and bottom edges, so all four
                        // edges of each face are tried.
                        const int32_t tx = transpose ? y : x, ty = transpose ? x : y;
                        const Vector3f d = CubeTexelToDirection(face, size, kCubeFixupNone, float(tx), float(ty));
                        // One box per face; a face whose box stays empty adds no texels.
                        CubeTexelBox boxes[6];
                        for (CubeTexelBox& box : boxes)
                            box.SetEmpty();
                        ComputeFilterExtents(d, size, radius, boxes);
                        float filtered[3];
                        FilterCubeTexel(d, boxes, context, source.faces, filtered, kind, threshold, 0, true);
                        CubeTexelBox everything[6];
                        for (CubeTexelBox& box : everything)
                        {
                            box.SetEmpty();
                            // Two opposite corners stretch the box over the whole face. The cone
                            // threshold still applies in the reference, so both results differ
                            // just in the candidates they look at.
                            box.Encapsulate(0, 0, 0);
                            box.Encapsulate(size - 1, size - 1, 0);
                        }
                        float reference[3];
                        FilterCubeTexel(d, everything, context, source.faces, reference, kind, threshold, 0, true);
                        for (int c = 0; c < 3; ++c)
                            EXPECT_NEAR(filtered[c], reference[c], 1e-6f) << "face " << face << " texel " << tx << ", " << ty;
                    }
    }
}

TEST(CubeFilter, TexelsOutsideTheConeOrWithoutWeightFallBackToTheCentreTexel)
{
    Cube source;
    source.Make(4, 4);
    source.Randomize(7);
    CubeFilterContext context;
    // The direction used below points mainly along +Z. A threshold of -1 lets every angle pass, so
    // the texels of the opposite face are dropped for lack of weight and not by the cone test.
    ASSERT_TRUE(PrepareCubeFilter(context, kCubeFilterCosinePower, 4, kCubeFixupNone, 180, 8));
    const Vector3f d = Normalize(Vector3f(0.3f, -0.2f, 1));
    CubeTexelBox boxes[6];
    for (CubeTexelBox& box : boxes)
        box.SetEmpty();
    // Only the -Z face, where every cosine is negative.
    boxes[5].Encapsulate(0, 0, 0);
    boxes[5].Encapsulate(3, 3, 0);
    float out[4] = {-1, -1, -1, -1};
    for (CubeFilterKind kind : {kCubeFilterCosinePower, kCubeFilterCosine})
    {
        FilterCubeTexel(d, boxes, context, source.faces, out, kind, -1.0f, 8, false);
        int32_t face, x, y;
        // The fallback is the source texel the direction hits, copied exactly. Random texels are
        // never negative, so the -1 start values can't pass for it.
        CubeDirectionToTexel(d, 4, face, x, y);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out[c], source.faces[face].TexelAt(x, y)[c]) << kind;
    }
}

// The 25 basis functions, integrated with the texel solid angles of a 64 x 64 cube, are
// orthonormal.
TEST(CubeFilter, SphericalHarmonicsAreOrthonormal)
{
    const int32_t size = 64;
    Cube table;
    ASSERT_TRUE(BuildCubeDirectionTable(size, table.faces, kCubeFixupNone));
    // Summed in doubles over 6 × 64 × 64 = 24576 texels, to keep rounding far below the tolerance.
    std::vector<double> gram(25 * 25, 0.0);
    double basis[25];
    for (const CubeFaceImage& face : table.faces)
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
            {
                // A table entry holds the direction in its first three values and the texel's
                // solid angle in the fourth, which is the integration weight below.
                const float* entry = face.TexelAt(x, y);
                EvaluateSHBasis25(Vector3f(entry[0], entry[1], entry[2]), basis);
                for (int i = 0; i < 25; ++i)
                    for (int j = 0; j < 25; ++j)
                        gram[i * 25 + j] += basis[i] * basis[j] * entry[3];
            }
    // Each function against itself must give 1, and against any other 0.
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 25; ++j)
            EXPECT_NEAR(gram[i * 25 + j], i == j ? 1.0 : 0.0, 1e-3) << i << ", " << j;
}

// Band 0 carries the mean; the higher bands of a constant vanish up to the error of integrating
// with the texel solid angles of an 8 x 8 cube (about 3e-4 here), hence the tolerance.
TEST(CubeFilter, IrradianceOfAConstantCubeIsTheConstant)
{
    for (int32_t channels : {3, 4})
    {
        const bool weighting = true;
        SCOPED_TRACE(testing::Message() << channels << " channels");
        Cube source, destination;
        source.Make(8, channels, 0.5f);
        // The destination has four channels even for a three-channel source, whose missing alpha
        // must come out as 1.
        destination.Make(4, 4, -1);
        CubeFilterContext context;
        ProjectCubeIrradiance(source.faces, destination.faces, weighting, kCubeFixupNone, context);
        for (const CubeFaceImage& face : destination.faces)
            for (int32_t i = 0; i < 16; ++i)
            {
                const float* texel = face.GetData() + i * 4;
                EXPECT_NEAR(texel[0], 0.5f, 1e-3f);
                EXPECT_NEAR(texel[2], 0.5f, 1e-3f);
                EXPECT_NEAR(texel[3], channels == 4 ? 0.5f : 1.0f, 2e-3f);
            }
    }
}

// A source bright on +X only: the irradiance faces +X most and -X least, as a cosine lobe does.
TEST(CubeFilter, IrradianceFollowsTheLight)
{
    Cube source, destination;
    source.Make(8, 3, 0);
    std::fill(source.faces[0].GetData(), source.faces[0].GetData() + 8 * 8 * 3, 1.0f);
    // Starts at 0, and two texels per side are enough to compare whole faces.
    destination.Make(2, 3, 0);
    CubeFilterContext context;
    ProjectCubeIrradiance(source.faces, destination.faces, true, kCubeFixupNone, context);
    // Faces 0 and 1 are +X and -X. The side sample comes from face 2, which is at right angles to
    // the light and so must lie between them.
    const float front = destination.faces[0].TexelAt(0, 0)[0], back = destination.faces[1].TexelAt(0, 0)[0];
    const float side = destination.faces[2].TexelAt(1, 0)[0];
    EXPECT_GT(front, side);
    EXPECT_GT(side, back);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
