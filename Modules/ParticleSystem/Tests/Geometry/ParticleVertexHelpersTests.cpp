// The particle vertex helpers: quad corners of all four helpers against an exact NumPy model
// (Tests/Fixtures/vertex_reference.py, float64 with exact sines and square roots, degenerate
// lanes included), the rows of the sheet, flip and strip rules, the flip shares and their
// agreement with NumPy's xorshift, the vertex bytes of both formats, reads that stay inside the
// store, and the helpers on eight threads at once over one store.
#include "Modules/ParticleSystem/Geometry/ParticleVertexHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Rendering/Lines/StripVertexWriters.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Splits a line into its leading tag and the numbers after it. A wrong tag is recorded as a
// failure but parsing goes on, so the caller still gets a vector and must check its length before
// indexing into it.
std::vector<double> Numbers(const std::string& line, const char* tag)
{
    std::istringstream stream(line);
    std::string word;
    stream >> word;
    EXPECT_EQ(word, tag);
    std::vector<double> values;
    // strtod is used on whole words because it also accepts spellings such as nan and inf, which
    // stream extraction into a double need not.
    while (stream >> word)
        values.push_back(std::strtod(word.c_str(), nullptr));
    return values;
}

// Turns twelve consecutive values, stored as x y z of lane 0, then x y z of lane 1 and so on, into
// one register per axis. The index is taken by reference and moves on by 12, so calls must follow
// the order of the fields in the line. Nothing checks the bounds here; the caller asserts the
// length first.
Float4x3 Lanes(const std::vector<double>& v, size_t& at)
{
    Float4x3 out;
    for (int lane = 0; lane < 4; ++lane)
    {
        out.x[lane] = static_cast<float>(v[at++]);
        out.y[lane] = static_cast<float>(v[at++]);
        out.z[lane] = static_cast<float>(v[at++]);
    }
    return out;
}

// Reads three values by fixed offsets and moves the index afterwards. Writing v[at++] three times
// in the argument list would leave the order of the reads up to the compiler.
Vector3f Vec(const std::vector<double>& v, size_t& at)
{
    const Vector3f out(static_cast<float>(v[at]), static_cast<float>(v[at + 1]), static_cast<float>(v[at + 2]));
    at += 3;
    return out;
}

// Reads one scalar for each lane, four values in a row, unlike Lanes, which takes three for each
// lane.
Float4 Four(const std::vector<double>& v, size_t& at)
{
    Float4 out;
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = static_cast<float>(v[at++]);
    return out;
}

// Compares twelve values in the layout that Lanes reads, moving the index on so that successive
// calls walk through one flat list of expected values. The bound is 2e-6 times the scale: with a
// scale of 500 a component may be off by 0.001.
void ExpectLanesNear(const Float4x3& actual, const std::vector<double>& expected, size_t& at, double scale, const char* what)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const double values[3] = {actual.x[lane], actual.y[lane], actual.z[lane]};
        for (int c = 0; c < 3; ++c)
        {
            const double e = expected[at++];
            EXPECT_NEAR(values[c], e, 2e-6 * scale) << what << " lane " << lane << " component " << c;
        }
    }
}

// Each case in the model's file takes three lines: a head with the helper number, the inputs and
// the expected outputs. The inputs are unpacked in file order, passed to the one helper the head
// names, and the result is compared in the order offset 0, offset 1, corners 0 to 3.
TEST(ParticleVertexHelpers, CornersOfEveryHelperFollowTheExactModel)
{
    test::TempFolder folder;
    const std::string path = folder.Path() + "/corners.txt";
    const test::PythonModelRun result =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/vertex_reference.py", "corners", "20260303", path}, {.outputFile = path});
    ASSERT_TRUE(result.ran);
    std::ifstream in(path);
    std::string head;
    int cases = 0;
    while (std::getline(in, head))
    {
        std::string inputLine;
        std::string outputLine;
        std::getline(in, inputLine);
        std::getline(in, outputLine);
        // The helper number starts at the sixth character of the head line, after a five-character
        // prefix.
        const int helper = std::atoi(head.c_str() + 5);
        const std::vector<double> v = Numbers(inputLine, "in");
        const std::vector<double> expected = Numbers(outputLine, "out");
        // The terms are the fields in the order they are unpacked below, 80 values in all. This
        // has to be a fatal check, because the readers index the vector without looking at its
        // size.
        ASSERT_EQ(v.size(), 12u + 12u + 3 + 3 + 3 + 3 + 9 + 12 + 3 + 4 + 4 + 12);
        // Six groups of four lanes with three components: two offsets and four corners, 6 x 12 =
        // 72.
        ASSERT_EQ(expected.size(), 72u);
        // One index runs through all the reads that follow. Moving one of these declarations
        // shifts every field after it while the total length still matches, so the length check
        // would not notice.
        size_t at = 0;
        const Float4x3 positions = Lanes(v, at);
        const Float4x3 rotations = Lanes(v, at);
        const Vector3f fallbackForward = Vec(v, at);
        const Vector3f eye = Vec(v, at);
        const Vector3f up = Vec(v, at);
        const Vector3f fallbackRight = Vec(v, at);
        Vector3f matrix[3];
        for (Vector3f& column : matrix)
            column = Vec(v, at);
        const Float4x3 directions = Lanes(v, at);
        const Vector3f scale = Vec(v, at);
        const Float4 hx = Four(v, at);
        const Float4 hy = Four(v, at);
        const Float4x3 pivot = Lanes(v, at);

        ParticleQuadCorners corners;
        // The 2D forms take only the z angles, and the direction forms take a matrix and a
        // direction for each lane in place of the eye and up vectors. Every case in the file
        // carries all the inputs, whichever helper it is for.
        switch (helper)
        {
            case 0:
                ComputeQuadCornersFacingPoint3D(positions, rotations, fallbackForward, eye, up, fallbackRight, scale, hx, hy, pivot,
                                                corners);
                break;
            case 1:
                ComputeQuadCornersFacingPoint2D(positions, rotations.z, fallbackForward, eye, up, fallbackRight, scale, hx, hy, pivot,
                                                corners);
                break;
            case 2:
                ComputeQuadCornersFacingDirection3D(positions, rotations, fallbackForward, matrix, directions, fallbackRight, scale, hx, hy,
                                                    pivot, corners);
                break;
            case 3:
                ComputeQuadCornersFacingDirection2D(positions, rotations.z, fallbackForward, matrix, directions, fallbackRight, scale, hx,
                                                    hy, pivot, corners);
                break;
        }
        // The bound is relative to the size of what is added up: the particle and its offsets.
        double magnitude = 1.0;
        // Starts from 1, so small results keep an absolute bound of 2e-6, and grows with the
        // largest expected value, since the rounding error of a float sum grows with the size of
        // its terms.
        for (double e : expected)
            magnitude = std::max(magnitude, std::fabs(e));
        SCOPED_TRACE(testing::Message() << "case " << cases << " helper " << helper);
        size_t out = 0;
        ExpectLanesNear(corners.offset0, expected, out, magnitude, "offset 0");
        ExpectLanesNear(corners.offset1, expected, out, magnitude, "offset 1");
        for (int k = 0; k < 4; ++k)
            ExpectLanesNear(corners.corner[k], expected, out, magnitude, "corner");
        // Stops at the first bad case, so that one fault does not print up to 72 messages for each
        // of the remaining cases. The trace above names the case and helper.
        if (testing::Test::HasFailure())
            return;
        ++cases;
    }
    // Without this count an empty or shortened file would pass, because the loop would simply
    // check fewer cases.
    EXPECT_EQ(cases, 2000);
}

Float4x3 Zeros() { return Float4x3{Splat4(0.0f), Splat4(0.0f), Splat4(0.0f)}; }

// Hand-worked rows, each in its own block so that its trace ends with it. Apart from the shared
// grid view they do not depend on each other.
TEST(ParticleVertexHelpers, EdgeRows)
{
    {
        SCOPED_TRACE("the origin particle seen from (0, 0, -10)");
        ParticleQuadCorners corners;
        ComputeQuadCornersFacingPoint3D(Zeros(), Zeros(), Vector3f(0, 0, 1), Vector3f(0, 0, -10), Vector3f(0, 1, 0), Vector3f(1, 0, 0),
                                        Vector3f(1, 1, 1), Splat4(0.5f), Splat4(0.5f), Zeros(), corners);
        // This fixes the corner order that the flip and coordinate tables rely on: 0 is left and
        // up, 1 right and up, 2 right and down, 3 left and down. Half sizes of 0.5 around the
        // origin give a unit square in the plane z = 0.
        const float expected[4][3] = {{-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(corners.corner[k].x[0], expected[k][0], 1e-6) << k;
            EXPECT_NEAR(corners.corner[k].y[0], expected[k][1], 1e-6) << k;
            EXPECT_NEAR(corners.corner[k].z[0], expected[k][2], 1e-6) << k;
        }
    }
    {
        SCOPED_TRACE("the 2D forms agree with the 3D ones when the x and y angles are 0");
        Float4x3 positions{Float4{1, 2, 3, 4}, Float4{-1, 0, 1, 2}, Float4{5, 6, 7, 8}};
        // The x and y angles must be 0 here, since the 2D forms are given only z. The z angles
        // include a negative one and one of more than a full turn (7.0 radians).
        Float4x3 rotations{Splat4(0.0f), Splat4(0.0f), Float4{0.3f, -1.2f, 2.5f, 7.0f}};
        // Read down the lanes these are (1, 0, 0), (0, 1, 0), (0, 0, 1) and (2, 1, 3): the three
        // axes and one slanted direction that is not of unit length.
        Float4x3 directions{Float4{1, 0, 0, 2}, Float4{0, 1, 0, 1}, Float4{0, 0, 1, 3}};
        const Vector3f matrix[3] = {Vector3f(1, 0, 0), Vector3f(0, 0.5f, 0), Vector3f(0, 0, 2)};
        const Float4x3 pivot{Splat4(0.1f), Splat4(-0.2f), Splat4(0.3f)};
        ParticleQuadCorners a, b, c, d;
        ComputeQuadCornersFacingPoint3D(positions, rotations, Vector3f(0, 0, 1), Vector3f(0, 0, -10), Vector3f(0, 1, 0), Vector3f(1, 0, 0),
                                        Vector3f(1, 2, 3), Splat4(0.5f), Splat4(0.7f), pivot, a);
        ComputeQuadCornersFacingPoint2D(positions, rotations.z, Vector3f(0, 0, 1), Vector3f(0, 0, -10), Vector3f(0, 1, 0),
                                        Vector3f(1, 0, 0), Vector3f(1, 2, 3), Splat4(0.5f), Splat4(0.7f), pivot, b);
        ComputeQuadCornersFacingDirection3D(positions, rotations, Vector3f(0, 0, 1), matrix, directions, Vector3f(1, 0, 0),
                                            Vector3f(1, 2, 3), Splat4(0.5f), Splat4(0.7f), pivot, c);
        ComputeQuadCornersFacingDirection2D(positions, rotations.z, Vector3f(0, 0, 1), matrix, directions, Vector3f(1, 0, 0),
                                            Vector3f(1, 2, 3), Splat4(0.5f), Splat4(0.7f), pivot, d);
        for (int k = 0; k < 4; ++k)
            for (int lane = 0; lane < 4; ++lane)
            {
                EXPECT_NEAR(a.corner[k].x[lane], b.corner[k].x[lane], 1e-5);
                EXPECT_NEAR(a.corner[k].y[lane], b.corner[k].y[lane], 1e-5);
                EXPECT_NEAR(c.corner[k].z[lane], d.corner[k].z[lane], 1e-5);
                EXPECT_NEAR(c.corner[k].x[lane], d.corner[k].x[lane], 1e-5);
            }
    }
    // Only the enabled flag is set, so the mode keeps its default. The 2 x 2 row and the damaged
    // tile count row both use this view; the sprite row builds its own.
    ParticleTextureSheetView grid;
    grid.enabled = true;
    {
        SCOPED_TRACE("a 2 x 2 grid at frame 3.75");
        ParticleSheetUVs first;
        ParticleSheetUVs2 second;
        SetDefaultSheetUVs(first, second);
        ComputeSheetUVs(ParticleSheetParameters{2, 0.5f, 0.5f, 0}, Splat4(3.75f), kParticleSheetFirstSet | kParticleSheetSecondSet, grid,
                        false, first, second);
        // Whole frame 3 on two columns is column 1, row 1. With tiles of 0.5 that gives u from 0.5
        // to 1, and v from 1 - 1 x 0.5 = 0.5 at the upper corners down to 0.
        const float u1[4] = {0.5f, 1.0f, 1.0f, 0.5f}, v1[4] = {0.5f, 0.5f, 0.0f, 0.0f};
        // The second set is the next frame, 4: column 0, row 2. The row is not wrapped, so v
        // starts at 1 - 2 x 0.5 = 0 and runs down to -0.5. Under repeat addressing that is the top
        // row, the same tile as frame 0.
        const float u2[4] = {0.0f, 0.5f, 0.5f, 0.0f}, v2[4] = {0.0f, 0.0f, -0.5f, -0.5f};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_FLOAT_EQ(first.u[k][0], u1[k]) << k;
            EXPECT_FLOAT_EQ(first.v[k][0], v1[k]) << k;
            EXPECT_FLOAT_EQ(second.u[k][0], u2[k]) << k;
            EXPECT_FLOAT_EQ(second.v[k][0], v2[k]) << k;
            EXPECT_FLOAT_EQ(second.blend[k][0], 0.75f);
            EXPECT_FLOAT_EQ(second.frame[k][0], 3.75f);
        }
        // skipSecond leaves the second set as it was.
        ParticleSheetUVs firstAgain;
        ParticleSheetUVs2 untouched;
        SetDefaultSheetUVs(firstAgain, untouched);
        ComputeSheetUVs(ParticleSheetParameters{2, 0.5f, 0.5f, 0}, Splat4(3.75f), kParticleSheetFirstSet | kParticleSheetSecondSet, grid,
                        true, firstAgain, untouched);
        // These are the values SetDefaultSheetUVs put there. Had the second set been written,
        // corner 1 would have u 0.5 and the blend would be 0.75, as in the run above.
        EXPECT_EQ(untouched.u[1][0], 1.0f);
        EXPECT_EQ(untouched.blend[0][0], 0.0f);
    }
    {
        SCOPED_TRACE("four sprites at frame 3.2: the second set is sprite 0; damaged frames stay inside the table");
        std::vector<float> sprites;
        // Each sprite takes eight floats, of which the first four are minimum u, minimum v,
        // maximum u and maximum v. Sprite 3 is therefore 0.3, 0.6, 0.35, 0.7, the numbers expected
        // below.
        for (int s = 0; s < 4; ++s)
            sprites.insert(sprites.end(), {0.1f * s, 0.2f * s, 0.1f * s + 0.05f, 0.2f * s + 0.1f, 0, 0, 1, 1});
        ParticleTextureSheetView view;
        view.enabled = true;
        view.mode = ParticleTextureSheetMode::kSprites;
        // The view holds a bare pointer into the vector, so it is taken after the last insert,
        // which could have moved the storage, and the vector has to outlive the view.
        view.sprites = sprites.data();
        view.spriteCount = 4;
        ParticleSheetUVs first;
        ParticleSheetUVs2 second;
        SetDefaultSheetUVs(first, second);
        // One ordinary frame and three damaged ones share a call, one in each lane, so a bad lane
        // must not disturb its neighbour. For lane 0 the next sprite after 3 wraps to 0, whereas
        // the grid above lets the row run on.
        ComputeSheetUVs(ParticleSheetParameters{1, 1, 1, 4}, Float4{3.2f, NAN, -5.0f, 1e9f},
                        kParticleSheetFirstSet | kParticleSheetSecondSet, view, false, first, second);
        EXPECT_FLOAT_EQ(first.u[0][0], 0.3f) << "sprite 3's minimum u";
        EXPECT_FLOAT_EQ(first.v[0][0], 0.7f) << "sprite 3's maximum v";
        EXPECT_FLOAT_EQ(first.u[1][0], 0.35f);
        EXPECT_FLOAT_EQ(first.v[2][0], 0.6f);
        EXPECT_FLOAT_EQ(second.u[0][0], 0.0f) << "sprite 0";
        EXPECT_FLOAT_EQ(second.v[0][0], 0.1f);
        // The expected blend is worked out in float so that it carries the same rounding of 3.2 as
        // the frame passed in; 0.2f is a slightly different number.
        EXPECT_FLOAT_EQ(second.blend[0][0], 3.2f - 3.0f);
        EXPECT_FLOAT_EQ(first.u[0][1], 0.0f) << "NaN takes sprite 0";
        EXPECT_FLOAT_EQ(first.u[0][2], 0.0f) << "a negative frame takes sprite 0";
        EXPECT_FLOAT_EQ(first.u[0][3], 0.3f) << "a frame past the table takes the last sprite";
    }
    {
        SCOPED_TRACE("a damaged tile count of 0 counts as 1");
        ParticleSheetUVs first;
        ParticleSheetUVs2 second;
        SetDefaultSheetUVs(first, second);
        // Taken as one column, frame 2 lies in row 2, and with a tile height of 0.25 its upper
        // edge is 1 - 2 x 0.25 = 0.5. The tile count divides the frame into row and column, so a 0
        // must not get that far.
        ComputeSheetUVs(ParticleSheetParameters{0, 1.0f, 0.25f, 0}, Splat4(2.0f), kParticleSheetFirstSet, grid, false, first, second);
        EXPECT_FLOAT_EQ(first.u[0][0], 0.0f);
        EXPECT_FLOAT_EQ(first.v[0][0], 0.5f) << "row 2 of a one-column sheet";
        EXPECT_TRUE(std::isfinite(first.v[3][0]));
    }
    {
        SCOPED_TRACE("flip chances of 0 and 0 are the identity");
        const uint32_t seeds[4] = {0, 1, 0xFFFFFFFFu, 123456789u};
        Int4 permutation[4];
        ComputeFlipPermutation(seeds, 0.0f, 0.0f, permutation);
        for (int j = 0; j < 4; ++j)
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_EQ(permutation[j][lane], j);
        // A chance above 1 exceeds every draw, so all lanes flip both ways. Flipping u swaps 0
        // with 1 and 2 with 3, flipping v swaps 0 with 3 and 1 with 2; together corner 0 takes 2,
        // 1 takes 3 and 3 takes 1.
        ComputeFlipPermutation(seeds, 1.1f, 1.1f, permutation);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(permutation[0][lane], 2);
            EXPECT_EQ(permutation[1][lane], 3);
            EXPECT_EQ(permutation[3][lane], 1);
        }
    }
    {
        SCOPED_TRACE("a two-point strip writes three vertices a point");
        // Four floats a point: the points lie at x = 0 and x = 2, both at y = 0 and z = 5. The
        // strip runs along x, so its width shows up in y alone.
        const float points[8] = {0, 0, 5, 1, 2, 0, 5, 1};
        const float ends[4] = {0, 1, 0, 1};
        const ParticleStripScratch strip{points, ends, nullptr, 2};
        // Room for exactly six vertices and 64 guard bytes of a known pattern, which shows a write
        // past the end.
        std::vector<uint8_t> bytes(6 * kStripVertexSize + 64, 0xCD);
        uint8_t* cursor = bytes.data();
        Matrix4x4f identity;
        identity.SetIdentity();
        WriteStripPointVertices(0, cursor, identity, strip, Vector2f(2, 2), 0.0f, ColorRGBA32(1, 2, 3, 4));
        EXPECT_EQ(cursor - bytes.data(), 3 * static_cast<ptrdiff_t>(kStripVertexSize));
        // The cursor is passed by reference and now stands behind the first point's three
        // vertices, so the points have to be written in order. The size of 2 puts the edges at y =
        // +1 and -1.
        WriteStripPointVertices(1, cursor, identity, strip, Vector2f(2, 2), 1.0f, ColorRGBA32(1, 2, 3, 4));
        EXPECT_EQ(cursor - bytes.data(), 6 * static_cast<ptrdiff_t>(kStripVertexSize));
        EXPECT_EQ(bytes[6 * kStripVertexSize], 0xCD) << "nothing past the six vertices";
        const auto vertexY = [&](int vertex) {
            float y;
            // The y coordinate is the second float of a vertex. It is copied out because the
            // buffer is made of bytes and is not read through a float pointer.
            std::memcpy(&y, bytes.data() + vertex * kStripVertexSize + 4, sizeof(y));
            return y;
        };
        const auto vertexV = [&](int vertex) {
            float v;
            std::memcpy(&v, bytes.data() + vertex * kStripVertexSize + 20, sizeof(v));
            return v;
        };
        const float ys[6] = {1, 1, -1, 1, -1, -1};
        // The v coordinate follows the edge: 1 wherever y is 1 above, 0 wherever it is -1.
        const float vs[6] = {1, 1, 0, 1, 0, 0};
        for (int vertex = 0; vertex < 6; ++vertex)
        {
            EXPECT_EQ(vertexY(vertex), ys[vertex]) << vertex;
            EXPECT_EQ(vertexV(vertex), vs[vertex]) << vertex;
        }
    }
    {
        SCOPED_TRACE("tiles of a system whose texture-sheet module is off");
        ParticleSystem* system = test::ProduceForTest<ParticleSystem>();
        // Both start at 0 so that the expected 1 can only come from the call.
        int32_t x = 0;
        int32_t y = 0;
        system->GetTextureSheetTiles(x, y);
        EXPECT_EQ(x, 1);
        EXPECT_EQ(y, 1);
        // The checks above are non-fatal, so this is reached even when one of them fails and the
        // object does not leak.
        Object::Delete(system);
    }
}

// Checks each seed's flips against the model's, then the totals against the chances. The seeds are
// taken four at a time because the helper works on four lanes; 100000 divides evenly, so there is
// no partial group.
TEST(ParticleVertexHelpers, FlipsComeInTheirSharesAndMatchNumPysDraws)
{
    test::TempFolder folder;
    const std::string path = folder.Path() + "/flips.txt";
    constexpr int kSeeds = 100000;
    const test::PythonModelRun result = test::RunPythonModel(
        {MORIX_PARTICLE_FIXTURES "/vertex_reference.py", "flips", "20260304", std::to_string(kSeeds), "0.3", "0.7", path},
        {.outputFile = path});
    ASSERT_TRUE(result.ran);
    std::ifstream in(path);
    int counts[4] = {};
    for (int i = 0; i < kSeeds; i += 4)
    {
        uint32_t seeds[4];
        int flips[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            uint64_t seed;
            int u;
            int v;
            in >> seed >> u >> v;
            seeds[lane] = static_cast<uint32_t>(seed);
            // Packs the pair into an index from 0 to 3: bit 0 is the u flip, bit 1 the v flip.
            flips[lane] = u | (v << 1);
        }
        Int4 permutation[4];
        ComputeFlipPermutation(seeds, 0.3f, 0.7f, permutation);
        for (int lane = 0; lane < 4; ++lane)
        {
            // Where corner 0 takes its coordinates from: itself, corner 1 for u, corner 3 for v,
            // corner 2 for both. The four answers differ, so looking at corner 0 alone is enough
            // to tell which flips were applied.
            static constexpr int kFirstCorner[4] = {0, 1, 3, 2};
            ASSERT_EQ(permutation[0][lane], kFirstCorner[flips[lane]]) << "seed " << seeds[lane];
            // These are the model's flips, but the assertion above has just shown that the helper
            // chose the same ones, so the shares hold for both.
            ++counts[flips[lane]];
        }
    }
    // Each flip in its share: chi-square of flipped against kept, 1 degree of freedom, below 6.63
    // at the 1% level. (The two draws come from seeds a fixed distance apart, so the pair of
    // flips is not tested as independent.)
    const auto chiSquare = [](double flipped, double chance) {
        // With a chance of 0.3, 30000 flips are expected. A count of 30200 gives 40000 / 30000 +
        // 40000 / 70000, about 1.9, and passes; 30400 gives about 7.6 and fails. The limit lies
        // some 373 flips away from the expected count.
        const double expected = chance * kSeeds;
        const double kept = kSeeds - flipped;
        return (flipped - expected) * (flipped - expected) / expected +
               (kept - (kSeeds - expected)) * (kept - (kSeeds - expected)) / (kSeeds - expected);
    };
    // Indices 1 and 3 have the u bit set; the next check adds 2 and 3, which have the v bit set.
    EXPECT_LT(chiSquare(counts[1] + counts[3], 0.3), 6.63) << counts[0] << " " << counts[1] << " " << counts[2] << " " << counts[3];
    EXPECT_LT(chiSquare(counts[2] + counts[3], 0.7), 6.63) << counts[0] << " " << counts[1] << " " << counts[2] << " " << counts[3];
}

// One group of four quads with known corners, normals, colours and coordinates.
struct KnownGroup
{
    ParticleQuadCorners corners;
    ParticleSheetUVs uv;
    ParticleSheetUVs2 secondUV;
    Int4 permutation[4];
    ColorRGBA32 colors[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12), ColorRGBA32(13, 14, 15, 16)};

    // The values spell out their place, so a mixed-up lane or corner can be read from a failure: x
    // = 203 is lane 2, corner 3.
    KnownGroup()
    {
        for (int k = 0; k < 4; ++k)
            for (int lane = 0; lane < 4; ++lane)
            {
                corners.corner[k].x[lane] = 100.0f * lane + k;
                corners.corner[k].y[lane] = 10.0f * k;
                corners.corner[k].z[lane] = -1.0f;
                uv.u[k][lane] = 0.1f * k + lane;
                uv.v[k][lane] = 0.2f * k;
                secondUV.u[k][lane] = 5.0f + k;
                secondUV.v[k][lane] = 6.0f + k;
                secondUV.blend[k][lane] = 0.5f;
                secondUV.frame[k][lane] = 2.5f;
            }
        // Lengths of 3 and 2, deliberately not 1: a writer that bent the normal by the raw offset
        // instead of its unit vector would give other numbers.
        corners.offset0 = Float4x3{Splat4(3.0f), Splat4(0.0f), Splat4(0.0f)};
        corners.offset1 = Float4x3{Splat4(0.0f), Splat4(0.0f), Splat4(-2.0f)};
        // Lane 0 keeps its corners, lane 1 has the u flip (j ^ 1), lane 2 the v flip (3 - j), and
        // lane 3 keeps its corners again.
        for (int j = 0; j < 4; ++j)
            permutation[j] = Int4{j, j ^ 1, 3 - j, j};
    }
};

std::vector<float> FloatsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<float> floats(bytes.size() / 4);
    std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
    return floats;
}

// Gives the bits of a float. Packed colours sit between floats in a vertex and must be compared as
// integers, since some colour patterns read as NaN, which is not equal even to itself.
uint32_t WordOf(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

TEST(ParticleVertexHelpers, TheSimpleVertexBytes)
{
    KnownGroup group;
    ParticleQuadVertexInput input;
    // The group begins at particle 4, so colours must come from entries 4 to 7. Corners,
    // coordinates and permutation belong to the group and are indexed by lane from 0.
    input.start = 4;
    input.bend = Splat4(0.5f);
    input.baseNormal = Vector3f(0, 0, 1);
    input.corners = &group.corners;
    ColorRGBA32 colors[8];
    for (int k = 0; k < 4; ++k)
        colors[4 + k] = group.colors[k];
    input.colors = colors;
    input.uv = &group.uv;
    input.permutation = group.permutation;
    // Four quads of four vertices, 36 bytes each: three floats of position, three of normal, one
    // packed colour and two coordinates. The last 16 bytes are a guard.
    std::vector<uint8_t> bytes(16 * 36 + 16, 0xAB);
    uint8_t* cursor = bytes.data();
    WriteQuadVertices(input, cursor);
    ASSERT_EQ(cursor - bytes.data(), 16 * 36);
    EXPECT_EQ(bytes[16 * 36], 0xAB);
    const std::vector<float> f = FloatsOf(bytes);
    // Corner normals: base + 0.5 unit(offset 0) = (0.5, 0, 1), base + 0.5 unit(offset 1) = (0, 0, 0.5),
    // then the negated bends.
    const float normals[4][3] = {{0.5f, 0, 1}, {0, 0, 0.5f}, {-0.5f, 0, 1}, {0, 0, 1.5f}};
    for (int lane = 0; lane < 4; ++lane)
        for (int j = 0; j < 4; ++j)
        {
            const size_t at = (lane * 4 + j) * 9;
            EXPECT_EQ(f[at + 0], 100.0f * lane + j);
            EXPECT_EQ(f[at + 1], 10.0f * j);
            EXPECT_EQ(f[at + 2], -1.0f);
            EXPECT_FLOAT_EQ(f[at + 3], normals[j][0]) << j;
            EXPECT_FLOAT_EQ(f[at + 4], normals[j][1]) << j;
            EXPECT_FLOAT_EQ(f[at + 5], normals[j][2]) << j;
            EXPECT_EQ(WordOf(f[at + 6]), group.colors[lane].GetPackedLittleEndian());
            // A flip moves the coordinates and not the geometry: the position above is that of
            // corner j, while u and v come from corner p. In lane 1 vertex 0 takes corner 1, so
            // its u is 1.1 and not 1.0.
            const int p = group.permutation[j][lane];
            EXPECT_EQ(f[at + 7], group.uv.u[p][lane]) << "the flipped corner's u";
            EXPECT_EQ(f[at + 8], group.uv.v[p][lane]);
        }
}

TEST(ParticleVertexHelpers, TheGeneralVertexBytesOfThreeDescriptors)
{
    struct Row
    {
        const char* name;
        ParticleStreamDescriptor descriptor;
        size_t stagedCount;
        size_t vertexFloats;
    };
    ParticleStreamDescriptor normalOnly;
    normalOnly.hasNormal = true;
    ParticleStreamDescriptor tangentAndColor;
    tangentAndColor.hasTangent = true;
    tangentAndColor.hasColor = true;
    ParticleStreamDescriptor everything;
    everything.hasNormal = everything.hasColor = everything.hasTangent = true;
    // Positions counted in floats from the start of a vertex's staged block: uv at 0 and 1, second
    // uv at 2 and 3, centre at 4 to 6, corner number at 7, direction at 8 to 10 and length at 11,
    // twelve in all without gaps.
    everything.uv = 0;
    everything.secondUV = 2;
    everything.center = 4;
    everything.cornerNumber = 7;
    everything.direction = 8;
    everything.directionLength = 11;
    // The last number in each row is the vertex size in floats, added up in the order the fields
    // are written: position, normal, colour, staged block, tangent.
    const Row rows[] = {{"normal only", normalOnly, 0, 6},
                        {"tangent and colour", tangentAndColor, 0, 3 + 1 + 4},
                        {"all six staged fields", everything, 12, 3 + 3 + 1 + 12 + 4}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        KnownGroup group;
        // One block of twelve floats for each corner of a quad, filled with a value that none of
        // the expected fields has.
        std::vector<float> staging(4 * 12, -9.0f);
        ParticleQuadVertexInput input;
        input.simple = false;
        input.descriptor = row.descriptor;
        input.stagingBase = row.stagedCount != 0 ? staging.data() : nullptr;
        // The stride is in bytes, 48 for the full row, while the staged count is in floats.
        input.stride = row.stagedCount * sizeof(float);
        input.stagedCount = row.stagedCount;
        // Doubles x only, so the direction (3, 4, 0) becomes (6, 4, 0). Its length is taken after
        // the matrix, sqrt(36 + 16) = sqrt(52), not the 5 it had before.
        input.matrix[0] = Vector3f(2, 0, 0);
        input.center = Float4x3{Float4{1, 2, 3, 4}, Splat4(5.0f), Splat4(6.0f)};
        input.direction = Float4x3{Splat4(3.0f), Splat4(4.0f), Splat4(0.0f)};
        input.bend = Splat4(0.0f);
        input.corners = &group.corners;
        input.colors = group.colors;
        input.uv = &group.uv;
        input.secondUV = &group.secondUV;
        input.permutation = group.permutation;
        std::vector<uint8_t> bytes(16 * row.vertexFloats * 4 + 4, 0xAB);
        uint8_t* cursor = bytes.data();
        WriteQuadVertices(input, cursor);
        ASSERT_EQ(static_cast<size_t>(cursor - bytes.data()), 16 * row.vertexFloats * 4);
        const std::vector<float> f = FloatsOf(bytes);
        for (int lane = 0; lane < 4; ++lane)
            for (int j = 0; j < 4; ++j)
            {
                // Runs through one vertex field by field. Each optional field must advance it by
                // its full size, even where only some components are checked, or the fields behind
                // it would be read from the wrong place.
                size_t at = (lane * 4 + j) * row.vertexFloats;
                EXPECT_EQ(f[at++], 100.0f * lane + j);
                EXPECT_EQ(f[at++], 10.0f * j);
                EXPECT_EQ(f[at++], -1.0f);
                if (row.descriptor.hasNormal)
                {
                    EXPECT_EQ(f[at + 2], 1.0f) << "the base normal with no bend";
                    at += 3;
                }
                if (row.descriptor.hasColor)
                {
                    EXPECT_EQ(WordOf(f[at++]), group.colors[lane].GetPackedLittleEndian());
                }
                if (row.stagedCount != 0)
                {
                    // Unlike the simple format, the staged coordinates ignore the permutation:
                    // lane 1, vertex 0 keeps u 1.0, where the flipped one would be 1.1.
                    EXPECT_EQ(f[at + 0], group.uv.u[j][lane]) << "its own corner's coordinates, not flipped";
                    EXPECT_EQ(f[at + 1], group.uv.v[j][lane]);
                    EXPECT_EQ(f[at + 2], 5.0f + j);
                    EXPECT_EQ(f[at + 3], 6.0f + j);
                    EXPECT_EQ(f[at + 4], 1.0f + lane) << "the centre";
                    EXPECT_EQ(f[at + 6], 6.0f);
                    EXPECT_EQ(f[at + 7], static_cast<float>(j)) << "the corner number";
                    EXPECT_EQ(f[at + 8], 6.0f) << "the direction through the matrix";
                    EXPECT_EQ(f[at + 9], 4.0f);
                    EXPECT_FLOAT_EQ(f[at + 11], std::sqrt(52.0f)) << "its length";
                    at += row.stagedCount;
                }
                if (row.descriptor.hasTangent)
                {
                    // The lane's own 100 cancels out in the difference, so all sixteen vertices
                    // share this tangent.
                    EXPECT_NEAR(f[at + 0], 1.0f / std::sqrt(101.0f), 1e-6) << "unit(corner 1 - corner 0) = unit(1, 10, 0)";
                    EXPECT_NEAR(f[at + 1], 10.0f / std::sqrt(101.0f), 1e-6);
                    EXPECT_EQ(f[at + 2], 0.0f);
                    EXPECT_EQ(f[at + 3], -1.0f);
                }
            }
    }
}

TEST(ParticleVertexHelpers, GroupsReadNothingOutsideTheStore)
{
    ParticleStore store(kMemParticles);
    // Capacity 32 but only 3 particles in use. The checks below depend on the gap between the two.
    store.Reserve(32);
    store.Resize(3);
    for (int i = 0; i < 3; ++i)
    {
        store.Floats(kParticlePositionX)[i] = 10.0f + i;
        store.Floats(kParticleVelocityY)[i] = 1.0f;
        store.Floats(kParticleModuleVelocityY)[i] = 2.0f;
        store.Words(kParticleRandomSeed)[i] = 100u + i;
    }
    store.EnableSpeedModifier();
    store.Floats(kParticleSpeedModifier)[1] = 2.0f;
    // Entries 1 and 3 name particles that are not there, one still inside the capacity and one far
    // outside it. Both are pulled back to the last particle, index 2.
    const ParticleSortEntry list[4] = {{2, 0}, {7, 0}, {1, 0}, {0xFFFFFFFFu, 0}};
    ParticleGroup group;
    ASSERT_TRUE(
        GatherParticleGroup2D(store, list, 0, store.Floats(kParticleStartSizeX), store.Floats(kParticleStartSizeX), nullptr, group));
    EXPECT_EQ(group.particle[1], 2u) << "an entry past the count reads the last particle";
    EXPECT_EQ(group.particle[3], 2u);
    EXPECT_EQ(group.position.x[0], 12.0f);
    EXPECT_EQ(group.position.x[2], 11.0f);
    // Lane 2 reads particle 1, the one whose modifier was set to 2 above.
    EXPECT_EQ(group.velocity.y[2], 6.0f) << "(1 + 2) times the speed modifier 2";
    EXPECT_EQ(group.seed[1], 102u);
    ParticleStore empty(kMemParticles);
    EXPECT_FALSE(
        GatherParticleGroup2D(empty, list, 0, empty.Floats(kParticleStartSizeX), empty.Floats(kParticleStartSizeX), nullptr, group));
    // Without a list the group is start .. start + 3, up to the capacity.
    ASSERT_TRUE(
        GatherParticleGroup2D(store, nullptr, 0, store.Floats(kParticleStartSizeX), store.Floats(kParticleStartSizeX), nullptr, group));
    // Particle 3 lies past the count of 3 but inside the reserved 32, so here the index is not
    // pulled back as it is with a list. A group at the end of the store can thus be gathered
    // whole.
    EXPECT_EQ(group.particle[3], 3u);
}

// The store and the colours are filled before the threads start and are only read by them. Each
// worker has its own output and local scratch, so equal bytes show that the helpers share no
// hidden state that matters.
TEST(ParticleVertexHelpers, EightWorkersShareOneStore)
{
    ParticleStore store(kMemParticles);
    store.Reserve(1024);
    store.Resize(1024);
    for (size_t i = 0; i < 1024; ++i)
    {
        store.Floats(kParticlePositionX)[i] = static_cast<float>(i);
        store.Floats(kParticleStartSizeX)[i] = 1.0f;
        // The product is cut to 32 bits. As the factor is odd, all 1024 seeds differ, and
        // neighbouring lanes get unrelated values to flip by.
        store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(i * 2654435761u);
    }
    std::vector<ColorRGBA32> colors(1024, ColorRGBA32(255, 255, 255, 255));
    // All buffers exist at full size before a thread starts, so none moves while in use. The 256
    // groups write 576 bytes each, which fills 1024 x 4 x 36 = 147456 exactly.
    std::vector<std::vector<uint8_t>> outputs(8, std::vector<uint8_t>(1024 * 4 * 36));
    std::vector<std::thread> workers;
    // The worker number is captured by value because the loop changes it while threads run. The
    // rest is captured by reference, which holds because the threads are joined before those
    // locals go away.
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&, w] {
            uint8_t* cursor = outputs[w].data();
            for (size_t start = 0; start < 1024; start += 4)
            {
                ParticleGroup group;
                GatherParticleGroup2D(store, nullptr, start, store.Floats(kParticleStartSizeX), store.Floats(kParticleStartSizeX), nullptr,
                                      group);
                ParticleQuadCorners corners;
                ComputeQuadCornersFacingPoint2D(group.position, group.rotation.z, Vector3f(0, 0, 1), Vector3f(0, 0, -10), Vector3f(0, 1, 0),
                                                Vector3f(1, 0, 0), Vector3f(1, 1, 1), group.a * 0.5f, group.b * 0.5f, Zeros(), corners);
                Int4 permutation[4];
                ComputeFlipPermutation(group.seed, 0.5f, 0.5f, permutation);
                ParticleSheetUVs uv;
                ParticleSheetUVs2 second;
                SetDefaultSheetUVs(uv, second);
                ParticleQuadVertexInput input;
                input.start = start;
                input.bend = Splat4(0.3f);
                input.corners = &corners;
                input.colors = colors.data();
                input.uv = &uv;
                input.permutation = permutation;
                WriteQuadVertices(input, cursor);
            }
        });
    // Must come before the comparison, which would otherwise read buffers still being written.
    // Destroying a thread that was not joined would also end the program.
    for (std::thread& worker : workers)
        worker.join();
    for (int w = 1; w < 8; ++w)
        EXPECT_EQ(outputs[w], outputs[0]) << "worker " << w;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
