/*
 * Checks the cube map geometry helpers: the adjacency and corner tables, the mapping between
 * texels and directions, solid angles, spherical interpolation, and the fixup that makes face
 * edges meet. The tables are tested against the face bases, and the seam test then relies on the
 * same tables to find the texels that must agree. Fixup tests follow one path: fill a Cube, let
 * FixupCubeEdges change its faces in place, then read texels back or compare snapshots. Tests
 * share no state, since each builds its own data, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/GraphicsAssets/Textures/CubeGeometry.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Compares component by component, so a failure names the axis that is off. A tolerance of 0
// demands equal values, though 0 and -0 still count as equal.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Texel j along an edge (left and right top to bottom, top and bottom left to right).
void EdgePosition(CubeFaceEdge edge, int32_t size, int32_t j, int32_t& x, int32_t& y)
{
    // Left and right edges fix x and let j run down y; for the other two edges x is j itself. With
    // size 8, the right edge at j = 2 gives (7, 2) and the bottom edge gives (2, 7).
    x = edge == kCubeEdgeLeft ? 0 : edge == kCubeEdgeRight ? size - 1 : j;
    y = edge == kCubeEdgeTop ? 0 : edge == kCubeEdgeBottom ? size - 1 : j;
}

// Owns six square faces of one size, in the face order of the tables, so the array can be passed
// straight to FixupCubeEdges.
struct Cube
{
    CubeFaceImage faces[kCubeFaceCount];
    Cube(int32_t size, int32_t channels)
    {
        // A non-fatal check is needed here, because the fatal ASSERT macros return from the
        // function and cannot be used in a constructor.
        for (CubeFaceImage& face : faces)
            EXPECT_TRUE(face.Resize(size, size, channels));
    }
    // Takes a plain function pointer, so a lambda passed here must not capture anything.
    void Fill(float (*value)(int face, int x, int y, int c))
    {
        for (int f = 0; f < kCubeFaceCount; ++f)
            for (int32_t y = 0; y < faces[f].GetHeight(); ++y)
                for (int32_t x = 0; x < faces[f].GetWidth(); ++x)
                    for (int32_t c = 0; c < faces[f].GetChannels(); ++c)
                        faces[f].TexelAt(x, y)[c] = value(f, x, y, c);
    }
    // Copies every channel of every face into one vector, face after face, so that two states of
    // the cube can be compared with a single equality check.
    std::vector<float> Snapshot() const
    {
        std::vector<float> all;
        for (const CubeFaceImage& face : faces)
            all.insert(all.end(), face.GetData(), face.GetData() + face.GetWidth() * face.GetHeight() * face.GetChannels());
        return all;
    }
};

// With the stretch mapping the outermost texel centres lie on the face edges: a texel on an edge
// and its partner across the adjacency table (reversed where the rule says) point the same way,
// and the corner texels point at the corner their number names. This ties the adjacency, the
// direction rule and the corner table to the face bases.
TEST(CubeGeometry, TablesAgreeWithTheFaceBases)
{
    const int32_t size = 8;
    for (int face = 0; face < kCubeFaceCount; ++face)
        for (int edge = 0; edge < 4; ++edge)
        {
            SCOPED_TRACE(testing::Message() << "face " << face << " edge " << edge);
            const CubeEdgeNeighbour& other = kCubeEdgeAdjacency[face][edge];
            // Following the table twice must lead back to the start. An entry that names a wrong
            // neighbour would otherwise pass the pixels of one edge to an unrelated one.
            const CubeEdgeNeighbour& back = kCubeEdgeAdjacency[other.face][other.edge];
            EXPECT_EQ(back.face, face);
            EXPECT_EQ(back.edge, edge);
            const bool reversed = CubeEdgesRunOpposite(static_cast<CubeFaceEdge>(edge), other.edge);
            for (int32_t j = 0; j < size; ++j)
            {
                int32_t x, y, ox, oy;
                EdgePosition(static_cast<CubeFaceEdge>(edge), size, j, x, y);
                // Where the edges run in opposite directions, the partner index is mirrored: with
                // size 8, texel 2 here meets texel 5 there.
                EdgePosition(other.edge, size, reversed ? size - 1 - j : j, ox, oy);
                ExpectNear(CubeTexelToDirection(face, size, kCubeFixupStretch, float(x), float(y)),
                           CubeTexelToDirection(other.face, size, kCubeFixupStretch, float(ox), float(oy)), 1e-6f);
            }
        }
    // Index i walks the corners top left, top right, bottom left, bottom right, which is the order
    // kCubeFaceCorners has to use.
    const int32_t cornerX[4] = {0, size - 1, 0, size - 1}, cornerY[4] = {0, 0, size - 1, size - 1};
    for (int face = 0; face < kCubeFaceCount; ++face)
        for (int i = 0; i < 4; ++i)
        {
            const int corner = kCubeFaceCorners[face][i];
            // The corner number holds one sign bit per axis: 4 for x, 2 for y, 1 for z, a set bit
            // meaning positive. Corner 5 is 4 + 1, so it points along (1, -1, 1).
            const Vector3f expected = Normalize(Vector3f(corner & 4 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 1 ? 1.0f : -1.0f));
            ExpectNear(CubeTexelToDirection(face, size, kCubeFixupStretch, float(cornerX[i]), float(cornerY[i])), expected, 1e-6f);
        }
    for (int face = 0; face < kCubeFaceCount; ++face)
        ExpectNear(kCubeFaceBases[kCubeOppositeFace[face]].n, kCubeFaceBases[face].n * -1.0f, 0);
    // The twelve edges are distinct cube edges.
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b)
        {
            // A cube edge has two names, one from each face that touches it. This looks up the
            // second name of edge a.
            const CubeEdgeNeighbour& other = kCubeEdgeAdjacency[kCubeEdges[a].face][kCubeEdges[a].edge];
            if (a != b)
            {
                // No other entry may use either name of edge a. Twelve entries with two names each
                // then account for all 24 face and edge pairs, so a loop over kCubeEdges visits
                // each seam once.
                EXPECT_FALSE(kCubeEdges[b].face == kCubeEdges[a].face && kCubeEdges[b].edge == kCubeEdges[a].edge);
                EXPECT_FALSE(kCubeEdges[b].face == other.face && kCubeEdges[b].edge == other.edge);
            }
        }
}

TEST(CubeGeometry, DirectionToTexelTakesTheMajorAxisAndStretchConvention)
{
    struct Case
    {
        Vector3f direction;
        int32_t size, face, x, y;
    };
    // The expected texel is the position on a scale from 0 to size - 1, with the fraction dropped:
    // a face centre at size 4 lies at 1.5 and gives 1. (0.5, 1, 1) at size 8 gives x = 0.75 * 7 =
    // 5.25, so 5. Ties are covered too: equal x and y choose face 0, and equal y and z choose face
    // 2.
    const Case cases[] = {
        {Vector3f(1, 0, 0), 4, 0, 1, 1},  {Vector3f(-1, 0, 0), 4, 1, 1, 1},    {Vector3f(0, 0, -1), 4, 5, 1, 1},
        {Vector3f(1, 1, 0), 8, 0, 3, 0},  {Vector3f(-1, -1, 0), 8, 1, 3, 7},   {Vector3f(0.5f, 1, 1), 8, 2, 5, 7},
        {Vector3f(1, -1, 1), 8, 0, 0, 7}, {Vector3f(0, 0.2f, 1), 16, 4, 7, 6}, {Vector3f(0.999f, 0.3f, -1), 16, 5, 0, 5},
    };
    for (const Case& c : cases)
    {
        // Starting from -1 makes an output that was never written fail the comparison.
        int32_t face = -1, x = -1, y = -1;
        CubeDirectionToTexel(c.direction, c.size, face, x, y);
        EXPECT_EQ(face, c.face) << c.direction.x << ", " << c.direction.y << ", " << c.direction.z;
        EXPECT_EQ(x, c.x) << c.direction.x << ", " << c.direction.y << ", " << c.direction.z;
        EXPECT_EQ(y, c.y) << c.direction.x << ", " << c.direction.y << ", " << c.direction.z;
    }
}

TEST(CubeGeometry, SolidAnglesCoverTheSphere)
{
    // Size 1 makes one texel carry a whole face, a sixth of the sphere, and 7 covers an odd size
    // with a texel in the exact middle.
    for (int32_t size : {1, 2, 7, 32})
    {
        double total = 0;
        for (int face = 0; face < kCubeFaceCount; ++face)
            for (int32_t y = 0; y < size; ++y)
                for (int32_t x = 0; x < size; ++x)
                    total += CubeTexelSolidAngle(size, float(x), float(y));
        EXPECT_NEAR(total, 4 * M_PI, 1e-4) << size;
    }
    // A centre texel is seen larger than a corner one.
    EXPECT_GT(CubeTexelSolidAngle(8, 3, 3), CubeTexelSolidAngle(8, 0, 0));
}

TEST(CubeGeometry, SlerpTurnsAlongTheGreatCircle)
{
    const Vector3f a(1, 0, 0), b(0, 1, 0);
    ExpectNear(SlerpUnitVectors(a, b, 0.5f), Normalize(Vector3f(1, 1, 0)), 1e-6f);
    // Factors above 1 keep turning: twice the 90 degrees from a to b ends at 180 degrees.
    ExpectNear(SlerpUnitVectors(a, b, 2.0f), Vector3f(-1, 0, 0), 1e-6f);
    // Equal inputs must return the vector exactly. The usual formula divides by the sine of the
    // angle, which is 0 here.
    ExpectNear(SlerpUnitVectors(a, a, 0.3f), a, 0);
    // Opposite vectors have no single great circle between them, so the result is the zero vector,
    // and a caller has to expect a result that is not unit length.
    ExpectNear(SlerpUnitVectors(a, Vector3f(-1, 0, 0), 0.3f), Vector3f(0, 0, 0), 0);
}

TEST(CubeGeometry, DirectionsAreUnitForEveryKind)
{
    for (int kind = 0; kind <= 7; ++kind)
        for (int32_t size : {1, 2, 5, 16, 256})
            for (int face = 0; face < kCubeFaceCount; ++face)
                for (float position : {0.0f, float(size - 1) / 3, float(size - 1)})
                {
                    // The second coordinate mirrors the first, so the samples run along a diagonal
                    // from one corner to the other. At size 1 all three positions are 0.
                    const Vector3f d =
                        CubeTexelToDirection(face, size, static_cast<CubeFixupKind>(kind), position, float(size - 1) - position);
                    EXPECT_NEAR(Magnitude(d), 1.0f, 1e-5f) << kind << " " << size;
                    // Every mapping keeps the texel on its own face's side.
                    EXPECT_GT(Dot(d, kCubeFaceBases[face].n), 0.0f) << kind << " " << size;
                }
    // Bending and warping push the outer texels further out than the plain mapping does.
    const Vector3f plain = CubeTexelToDirection(4, 16, kCubeFixupNone, 0, 7.5f);
    // A smaller dot product with the face normal means a larger angle away from the face centre.
    // The sample is the middle of the left edge, halfway between rows 7 and 8.
    for (CubeFixupKind kind : {kCubeFixupBend, kCubeFixupWarp, kCubeFixupStretch})
        EXPECT_LT(Dot(CubeTexelToDirection(4, 16, kind, 0, 7.5f), kCubeFaceBases[4].n), Dot(plain, kCubeFaceBases[4].n)) << kind;
}

// Face 0 is 1, the rest 0: across face 0's left edge (into face 4) the edge becomes 0.5 and the
// inward texels move by a share of the change: linear 2/3, 1/3; smoothstep 20/27, 7/27.
TEST(CubeGeometry, FixupFalloffMatchesItsKind)
{
    struct Case
    {
        CubeFixupKind kind;
        double first, second;
    };
    // The share at i texels inward with width 3 is s = (3 - i) / 3, and smoothstep turns it into s
    // * s * (3 - 2s). For i = 1, s is 2/3 and the result is 4/9 * 5/3 = 20/27.
    const Case cases[] = {{kCubeFixupShiftLinear, 2.0 / 3, 1.0 / 3},
                          {kCubeFixupShiftSmoothstep, 20.0 / 27, 7.0 / 27},
                          {kCubeFixupBlendLinear, 2.0 / 3, 1.0 / 3},
                          {kCubeFixupBlendSmoothstep, 20.0 / 27, 7.0 / 27}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        Cube cube(8, 1);
        cube.Fill([](int face, int, int, int) { return face == 0 ? 1.0f : 0.0f; });
        FixupCubeEdges(cube.faces, c.kind, 3);
        // Rows 3 and 4 lie three texels from the top and bottom edges, where the falloff of width
        // 3 has reached 0, so only the left seam affects them.
        for (int32_t j : {3, 4})
        {
            EXPECT_FLOAT_EQ(cube.faces[0].TexelAt(0, j)[0], 0.5f);
            // Inward texels of face 0 lose share x of the 0.5 change (for a blend, of their own
            // difference to 0.5, which is the same here); those of face 4 gain it.
            EXPECT_NEAR(cube.faces[0].TexelAt(1, j)[0], 1.0 - 0.5 * c.first, 1e-6);
            EXPECT_NEAR(cube.faces[0].TexelAt(2, j)[0], 1.0 - 0.5 * c.second, 1e-6);
            EXPECT_NEAR(cube.faces[0].TexelAt(3, j)[0], 1.0, 0);
            // The seam is column 7 on face 4, its right edge, so columns 6 and 5 are the first and
            // second texels inward.
            EXPECT_NEAR(cube.faces[4].TexelAt(6, j)[0], 0.5 * c.first, 1e-6);
            EXPECT_NEAR(cube.faces[4].TexelAt(5, j)[0], 0.5 * c.second, 1e-6);
        }
    }
    // Width 1 only averages edges and corners.
    Cube cube(8, 1);
    cube.Fill([](int face, int, int, int) { return face == 0 ? 1.0f : 0.0f; });
    FixupCubeEdges(cube.faces, kCubeFixupShiftSmoothstep, 1);
    EXPECT_FLOAT_EQ(cube.faces[0].TexelAt(0, 3)[0], 0.5f);
    // Three faces meet at a corner, so the mean is (1 + 0 + 0) / 3, not the 0.5 of an edge.
    EXPECT_FLOAT_EQ(cube.faces[0].TexelAt(0, 0)[0], 1.0f / 3);
    EXPECT_FLOAT_EQ(cube.faces[0].TexelAt(1, 3)[0], 1.0f);
}

// On random cubes every shared edge pair and corner triple ends equal, for every pixel kind.
TEST(CubeGeometry, FixupMakesSeamsContinuous)
{
    // A fixed seed keeps the pixel values the same from run to run, so a failure can be repeated.
    std::mt19937 random(131);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (CubeFixupKind kind : {kCubeFixupShiftLinear, kCubeFixupShiftSmoothstep, kCubeFixupBlendLinear, kCubeFixupBlendSmoothstep})
        for (int32_t size : {2, 3, 9, 16})
        {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << size);
            Cube cube(size, 3);
            for (CubeFaceImage& face : cube.faces)
                for (int32_t i = 0; i < size * size * 3; ++i)
                    face.GetData()[i] = value(random);
            // Width 4 is more than sizes 2 and 3 have room for, so the call must also cope with a
            // falloff wider than the face. At size 2 every texel is a corner.
            FixupCubeEdges(cube.faces, kind, 4);
            for (int face = 0; face < kCubeFaceCount; ++face)
                for (int edge = 0; edge < 4; ++edge)
                {
                    const CubeEdgeNeighbour& other = kCubeEdgeAdjacency[face][edge];
                    const bool reversed = CubeEdgesRunOpposite(static_cast<CubeFaceEdge>(edge), other.edge);
                    for (int32_t j = 0; j < size; ++j)
                    {
                        int32_t x, y, ox, oy;
                        EdgePosition(static_cast<CubeFaceEdge>(edge), size, j, x, y);
                        EdgePosition(other.edge, size, reversed ? size - 1 - j : j, ox, oy);
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(cube.faces[face].TexelAt(x, y)[c], cube.faces[other.face].TexelAt(ox, oy)[c])
                                << face << "/" << edge << " texel " << j;
                    }
                }
        }
}

TEST(CubeGeometry, SingleTexelFacesTakeTheMean)
{
    for (int kind = 1; kind <= 7; ++kind)
    {
        Cube cube(1, 2);
        // Channel 0 holds 0 to 5 over the faces, with mean 15 / 6 = 2.5. Channel 1 holds twice
        // that, which shows that channels are averaged separately.
        cube.Fill([](int face, int, int, int c) { return float(face * (c + 1)); });
        FixupCubeEdges(cube.faces, static_cast<CubeFixupKind>(kind), 1);
        for (const CubeFaceImage& face : cube.faces)
        {
            EXPECT_FLOAT_EQ(face.GetData()[0], 2.5f) << kind;
            EXPECT_FLOAT_EQ(face.GetData()[1], 5.0f) << kind;
        }
    }
}

TEST(CubeGeometry, DirectionKindsAndZeroWidthLeavePixelsAlone)
{
    Cube cube(4, 4);
    // Each texel channel gets its own value, for example 5321 for face 5, x 3, y 2, channel 1, so
    // any moved or mixed pixel changes the snapshot. These whole numbers are exact in a float.
    cube.Fill([](int face, int x, int y, int c) { return float(face * 1000 + x * 100 + y * 10 + c); });
    const std::vector<float> before = cube.Snapshot();
    for (CubeFixupKind kind : {kCubeFixupBend, kCubeFixupWarp, kCubeFixupStretch, kCubeFixupNone})
        FixupCubeEdges(cube.faces, kind, 2);
    FixupCubeEdges(cube.faces, kCubeFixupShiftLinear, 0);
    EXPECT_EQ(cube.Snapshot(), before);
}

TEST(CubeGeometry, FaceImagesRefuseImpossibleSizes)
{
    CubeFaceImage image;
    EXPECT_TRUE(image.Resize(3, 2, 4));
    // Texels are stored row by row with channels together: (1 * 3 + 2) * 4 = 20 floats from the
    // start.
    EXPECT_EQ(image.TexelAt(2, 1), image.GetData() + 20);
    // A refused size also drops the earlier image, leaving null data and width 0 rather than the
    // old 3 by 2 pixels.
    EXPECT_FALSE(image.Resize(-1, 2, 4));
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(image.GetWidth(), 0);
    CubeTexelBox box;
    box.SetEmpty();
    EXPECT_TRUE(box.IsEmpty());
    box.Encapsulate(3, 4, 0);
    EXPECT_FALSE(box.IsEmpty());
    // Only the maximum may grow here: maxX rises from 3 to 5, while minY stays 4 although the
    // given y is 1.
    box.EncapsulateMax(5, 1, 0);
    EXPECT_EQ(box.maxX, 5);
    EXPECT_EQ(box.minY, 4);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
