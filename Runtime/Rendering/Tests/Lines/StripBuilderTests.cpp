// The strip builder against the strip reference (Tests/Lines/Fixtures/StripReference.py, NumPy
// in single precision) over random polylines: open lines and loops in world and strip spaces,
// both alignments, corners, caps, widths, every texture mode, coincident points and hairpins, in
// both vertex formats. Then the rules' own cases worked out by hand, the vertex count against the
// bytes written over many parameter sets (the vertex memory is exactly that large, so a write past
// it fails under the address sanitizer), and a negative control: a reference whose miter limit
// takes the wrong point's length ratio must not match a case built to tell them apart.
#include "Runtime/Rendering/Lines/StripBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Rendering/Lines/StripMath.h"
#include "Runtime/Rendering/Tests/Lines/Fixtures/StripReferenceRun.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
KeyframeTpl<float> Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    KeyframeTpl<float> key;
    key.time = time;
    key.value = value;
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

struct Vertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u;
    float v;
};

std::vector<Vertex> PlainVertices(const std::vector<uint8_t>& bytes)
{
    std::vector<Vertex> vertices(bytes.size() / sizeof(StripVertex));
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        StripVertex vertex;
        std::memcpy(&vertex, bytes.data() + i * sizeof(StripVertex), sizeof(vertex));
        vertices[i] = Vertex{vertex.position, vertex.color, vertex.u, vertex.v};
    }
    return vertices;
}

test::StripCase FlatCase(std::vector<Vector3f> points)
{
    test::StripCase c;
    c.name = "flat";
    c.keys = {Key(0.0f, 1.0f)};
    c.alignment = kLineAlignmentTransformZ;
    c.points = std::move(points);
    return c;
}

float Distance(const Vector3f& a, const Vector3f& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The random cases the reference is run over.
std::vector<test::StripCase> RandomCases(uint32_t seed, int count)
{
    std::mt19937 random(seed);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const auto integer = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<test::StripCase> cases;
    for (int index = 0; index < count; ++index)
    {
        test::StripCase c;
        c.name = "random" + std::to_string(index);
        c.loop = integer(0, 3) == 0;
        c.lit = integer(0, 1) == 1;
        c.alignment = integer(0, 1);
        c.textureMode = integer(0, 3);
        c.corners = integer(0, 3) == 0 ? 0 : integer(1, 8);
        c.caps = integer(0, 2) == 0 ? 0 : integer(1, 6);
        c.widthMultiplier = uniform(0.01f, 3.0f);
        if (integer(0, 2) == 0)
            c.keys = {Key(0.0f, uniform(0.2f, 1.5f))};
        else
            c.keys = {Key(0.0f, uniform(0.2f, 1.5f), uniform(-2.0f, 2.0f), uniform(-2.0f, 2.0f)),
                      Key(1.0f, uniform(0.2f, 1.5f), uniform(-2.0f, 2.0f), uniform(-2.0f, 2.0f))};
        GradientColorKey colors[4];
        GradientAlphaKey alphas[3];
        const int colorCount = integer(1, 4);
        const int alphaCount = integer(1, 3);
        for (int k = 0; k < colorCount; ++k)
            colors[k] = {ColorRGBA(uniform(0.0f, 1.0f), uniform(0.0f, 1.0f), uniform(0.0f, 1.0f), 1.0f), uniform(0.0f, 1.0f)};
        for (int k = 0; k < alphaCount; ++k)
            alphas[k] = {uniform(0.0f, 1.0f), uniform(0.0f, 1.0f)};
        c.gradient.SetKeys(colors, colorCount > 1 ? colorCount : 2, alphas, alphaCount > 1 ? alphaCount : 2);
        if (colorCount == 1)
            c.gradient.ColorKeyCountSlot() = 1;
        if (alphaCount == 1)
            c.gradient.AlphaKeyCountSlot() = 1;
        c.gradient.SetMode(integer(0, 1) == 0 ? kGradientModeBlend : kGradientModeFixed);

        // In strip space the points lie in front of a camera (z below 0), now and then behind it;
        // in world space A and B are a camera's view and its inverse.
        const bool worldSpace = integer(0, 1) == 1;
        if (worldSpace)
        {
            const Quaternionf rotation =
                Normalize(Quaternionf(uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f), uniform(0.2f, 1.0f)));
            Matrix4x4f cameraToWorld;
            cameraToWorld.SetTRS(Vector3f(uniform(-5.0f, 5.0f), uniform(-5.0f, 5.0f), uniform(-5.0f, 5.0f)), rotation,
                                 Vector3f(1.0f, 1.0f, 1.0f));
            c.B = cameraToWorld;
            cameraToWorld.InvertAffine(c.A);
        }
        // A loop of two points folds back on itself (see the hairpins below).
        const int pointCount = integer(c.loop ? 3 : 2, 40);
        const bool behind = integer(0, 5) == 0;
        Vector3f p(uniform(-3.0f, 3.0f), uniform(-3.0f, 3.0f), behind ? uniform(1.0f, 4.0f) : uniform(-12.0f, -4.0f));
        // A path that turns by up to about 90 degrees a point, as drawn lines do.
        float heading = uniform(-3.14159f, 3.14159f);
        for (int k = 0; k < pointCount; ++k)
        {
            const int kind = integer(0, 9);
            // Coincident points and hairpins where the rules are well conditioned: without rounded
            // corners (whose side flips with the sign of a sweep that is zero or a half turn up to
            // rounding there), and a hairpin over a segment longer than the strip is wide (over a
            // shorter one the smoothing averages two opposite normals, and the direction of what is
            // left of them is rounding noise in any implementation).
            // Neither in loops, which close over their first points (a loop of few distinct points
            // folds back on itself as a hairpin does).
            const bool plain = c.corners == 0 && !c.loop;
            if (kind == 0 && k > 0 && plain)
                c.points.push_back(c.points.back());
            else if (kind == 1 && k > 1 && plain &&
                     Distance(c.points[c.points.size() - 1], c.points[c.points.size() - 2]) > 3.0f * c.widthMultiplier)
                c.points.push_back(c.points[c.points.size() - 2]);
            else
            {
                const float step = integer(0, 5) == 0 ? uniform(0.005f, 0.05f) : uniform(0.2f, 2.5f);
                heading += uniform(-1.5f, 1.5f);
                p = Vector3f(p.x + std::cos(heading) * step, p.y + std::sin(heading) * step, p.z + uniform(-0.3f, 0.3f) * step);
                c.points.push_back(p);
            }
        }
        if (worldSpace)
        {
            // The same points seen by that camera: into world space.
            for (Vector3f& point : c.points)
                point = c.B.MultiplyPoint3(point);
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(StripBuilderTest, RandomPolylinesMatchTheReferenceVertexForVertex)
{
    const std::vector<test::StripCase> cases = RandomCases(361u, 160);
    const auto expected = test::RunStripReference(cases);
    ASSERT_EQ(expected.size(), cases.size());
    int differing = 0;
    int loose = 0;
    size_t vertices = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const std::vector<uint8_t> bytes = cases[i].Build();
        vertices += bytes.size() / cases[i].Stride();
        differing += test::CompareStripVertices(cases[i], bytes, expected[i], true, &loose);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(vertices, 5000u) << "the cases cover a fair number of vertices";
    EXPECT_LT(size_t(loose) * 10, vertices) << "few vertices lie on ill-conditioned joins";
}

TEST(StripBuilderTest, TheReferencesOwnCasesMatchToo)
{
    // The edge cases below, in both formats and alignments, against the reference as well.
    std::vector<test::StripCase> cases;
    const std::vector<std::vector<Vector3f>> shapes = {
        {Vector3f(0.0f, 0.0f, -5.0f), Vector3f(2.0f, 0.0f, -5.0f)},
        {Vector3f(0.0f, 0.0f, -5.0f), Vector3f(10.0f, 0.0f, -5.0f), Vector3f(10.0f, 10.0f, -5.0f)},
        {Vector3f(0.0f, 0.0f, -5.0f), Vector3f(10.0f, 0.0f, -5.0f), Vector3f(0.0f, 0.0f, -5.0f)},
        {Vector3f(0.0f, 0.0f, -5.0f), Vector3f(1.0f, 0.0f, -5.0f), Vector3f(1.0f, 0.0f, -5.0f), Vector3f(2.0f, 1.0f, -5.0f)},
        {Vector3f(0.0f, 0.0f, -5.0f), Vector3f(2.0f, 0.0f, -5.0f), Vector3f(2.0f, 2.0f, -5.0f), Vector3f(0.0f, 2.0f, -5.0f)},
        {Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f)},
    };
    int index = 0;
    for (const std::vector<Vector3f>& shape : shapes)
        for (int variant = 0; variant < 8; ++variant)
        {
            test::StripCase c = FlatCase(shape);
            c.name = "edge" + std::to_string(index++);
            c.alignment = variant & 1;
            c.lit = (variant & 2) != 0;
            c.loop = (variant & 4) != 0 && shape.size() > 2;
            c.corners = (variant & 4) != 0 ? 3 : 0;
            c.caps = variant == 3 ? 2 : 0;
            c.widthMultiplier = variant == 5 ? 0.0f : 0.5f;
            cases.push_back(c);
        }
    const auto expected = test::RunStripReference(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(test::CompareStripVertices(cases[i], cases[i].Build(), expected[i]), 0) << cases[i].name;
}

TEST(StripBuilderTest, AStraightLineOfTwoPointsIsFourVerticesAcrossItsNormal)
{
    test::StripCase c = FlatCase({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f)});
    ASSERT_EQ(c.VertexCount(), 4u);
    const std::vector<Vertex> v = PlainVertices(c.Build());
    ASSERT_EQ(v.size(), 4u);
    // The normal of the segment from point 1 back to point 0, (-2, 0), is (0, 1); h = 0.5.
    const Vector3f expected[4] = {Vector3f(0.0f, -0.5f, 0.0f), Vector3f(0.0f, 0.5f, 0.0f), Vector3f(2.0f, -0.5f, 0.0f),
                                  Vector3f(2.0f, 0.5f, 0.0f)};
    const float vs[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    const float us[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(v[i].position.x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(v[i].position.y, expected[i].y, 1e-6f) << i;
        EXPECT_EQ(v[i].position.z, 0.0f) << i;
        EXPECT_EQ(v[i].v, vs[i]) << i;
        EXPECT_NEAR(v[i].u, us[i], 1e-6f) << i;
        EXPECT_EQ(v[i].color, ColorRGBA32(255, 255, 255, 255)) << i;
    }
}

TEST(StripBuilderTest, ThreeCapVerticesAddTwentyAndTheRimEndsOnTheOtherSide)
{
    test::StripCase c = FlatCase({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f)});
    c.caps = 3;
    ASSERT_EQ(c.VertexCount(), 24u);
    const std::vector<Vertex> v = PlainVertices(c.Build());
    ASSERT_EQ(v.size(), 24u);
    // The start cap: five pairs (rim, centre), the rim from +n to -n around point 0.
    for (int r = 0; r < 5; ++r)
    {
        EXPECT_NEAR(Distance(v[2 * r].position, Vector3f(0.0f, 0.0f, 0.0f)), 0.5f, 1e-5f) << r;
        EXPECT_EQ(v[2 * r + 1].position.x, 0.0f);
        EXPECT_EQ(v[2 * r + 1].v, 0.5f);
        EXPECT_NEAR(v[2 * r].v, r * 0.25f, 1e-6f);
    }
    EXPECT_NEAR(v[0].position.y, 0.5f, 1e-5f);
    EXPECT_NEAR(v[8].position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v[8].position.y, -0.5f, 1e-5f) << "the rim ends at -n";
    // The cap turns away from the line: its middle rim point lies behind the start.
    EXPECT_NEAR(v[4].position.x, -0.5f, 1e-5f);
    // The end cap after the last pair: (centre, rim), from +n round the far side to -n.
    EXPECT_EQ(v[14].v, 0.5f);
    EXPECT_NEAR(v[15].position.y, 0.5f, 1e-5f);
    EXPECT_NEAR(v[19].position.x, 2.5f, 1e-5f);
    EXPECT_NEAR(v[23].position.y, -0.5f, 1e-5f);
}

TEST(StripBuilderTest, ALoopOfFourPointsWithTwoCornerVerticesWritesTwentySixWithEqualEnds)
{
    test::StripCase c =
        FlatCase({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 0.0f), Vector3f(0.0f, 4.0f, 0.0f)});
    c.loop = true;
    c.corners = 2;
    c.caps = 5; // loops take no caps
    ASSERT_EQ(c.VertexCount(), 26u);
    const std::vector<Vertex> v = PlainVertices(c.Build());
    ASSERT_EQ(v.size(), 26u);
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_NEAR(v[k].position.x, v[24 + k].position.x, 1e-5f) << k;
        EXPECT_NEAR(v[k].position.y, v[24 + k].position.y, 1e-5f) << k;
    }
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_NEAR(v[25].u, 1.0f, 1e-6f);
    for (const Vertex& vertex : v)
        EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y));
}

TEST(StripBuilderTest, DuplicatePointsGiveNoNaN)
{
    for (int alignment : {0, 1})
        for (int corners : {0, 3})
        {
            test::StripCase c = FlatCase({Vector3f(0.0f, 0.0f, -3.0f), Vector3f(0.0f, 0.0f, -3.0f), Vector3f(1.0f, 0.0f, -3.0f),
                                          Vector3f(1.0f, 0.0f, -3.0f), Vector3f(1.0f, 0.0f, -3.0f), Vector3f(2.0f, 1.0f, -3.0f)});
            c.alignment = alignment;
            c.corners = corners;
            c.lit = true;
            const std::vector<uint8_t> bytes = c.Build();
            for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
            {
                if (at % kStripVertexLitSize == 24)
                    continue; // the colour bytes
                float value;
                std::memcpy(&value, bytes.data() + at, 4);
                ASSERT_FALSE(std::isnan(value)) << alignment << " " << corners << " byte " << at;
            }
        }
}

TEST(StripBuilderTest, ARightAngleMitresToRootTwoAndAHairpinKeepsThePlainNormal)
{
    test::StripCase corner = FlatCase({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f), Vector3f(10.0f, 10.0f, 0.0f)});
    corner.widthMultiplier = 0.2f;
    const std::vector<Vertex> v = PlainVertices(corner.Build());
    ASSERT_EQ(v.size(), 6u);
    // The pair of the middle point spans 2h times the join's length.
    EXPECT_NEAR(Distance(v[2].position, v[3].position) / 0.2f, std::sqrt(2.0f), 1e-4f);

    test::StripCase hairpin = FlatCase({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)});
    hairpin.widthMultiplier = 0.2f;
    const std::vector<Vertex> h = PlainVertices(hairpin.Build());
    ASSERT_EQ(h.size(), 6u);
    EXPECT_NEAR(h[2].position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(h[3].position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(Distance(h[2].position, h[3].position), 0.2f, 1e-5f) << "the plain normal, unit length";
}

TEST(StripBuilderTest, TextureModesRunUAlongLengthOrIndex)
{
    // Segments of 3 and 4: the line is 7 long.
    test::StripCase tiled = FlatCase({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f), Vector3f(3.0f, 4.0f, 0.0f)});
    tiled.textureMode = kLineTextureTile;
    const std::vector<Vertex> t = PlainVertices(tiled.Build());
    ASSERT_EQ(t.size(), 6u);
    EXPECT_NEAR(t[2].u, 3.0f, 1e-5f);
    EXPECT_NEAR(t[5].u, 7.0f, 1e-5f) << "the last u is the length";

    test::StripCase repeated = tiled;
    repeated.textureMode = kLineTextureRepeatPerSegment;
    const std::vector<Vertex> r = PlainVertices(repeated.Build());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r[2 * i].u, float(i), 1e-6f) << "u is the index";

    test::StripCase spread = tiled;
    spread.textureMode = kLineTextureDistributePerSegment;
    const std::vector<Vertex> s = PlainVertices(spread.Build());
    EXPECT_NEAR(s[2].u, 0.5f, 1e-6f);

    test::StripCase stretched = tiled;
    stretched.textureMode = kLineTextureStretch;
    const std::vector<Vertex> st = PlainVertices(stretched.Build());
    EXPECT_NEAR(st[2].u, 3.0f / 7.0f, 1e-6f);
}

TEST(StripBuilderTest, AOneKeyGradientIsWhiteAndHalfRoundsUp)
{
    test::StripCase one = FlatCase({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)});
    const GradientColorKey red[2] = {{ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 1.0f}};
    const GradientAlphaKey half[2] = {{0.25f, 0.0f}, {0.25f, 1.0f}};
    one.gradient.SetKeys(red, 2, half, 2);
    one.gradient.ColorKeyCountSlot() = 1;
    one.gradient.AlphaKeyCountSlot() = 1;
    for (const Vertex& vertex : PlainVertices(one.Build()))
        EXPECT_EQ(vertex.color, ColorRGBA32(255, 255, 255, 255)) << "fewer than two keys give white";

    test::StripCase grey = one;
    const GradientColorKey middle[2] = {{ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f), 0.0f}, {ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f), 1.0f}};
    const GradientAlphaKey halfAlpha[2] = {{0.5f, 0.0f}, {0.5f, 1.0f}};
    grey.gradient.SetKeys(middle, 2, halfAlpha, 2);
    for (const Vertex& vertex : PlainVertices(grey.Build()))
        EXPECT_EQ(vertex.color, ColorRGBA32(128, 128, 128, 128)) << "0.5 x 255 + 0.5 = 128";
}

TEST(StripBuilderTest, UnusableInputNeverReachesVertexMemoryAsNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A multiplier of 0: every pair collapses onto its point.
    test::StripCase zero = FlatCase({Vector3f(0.0f, 0.0f, -2.0f), Vector3f(1.0f, 0.5f, -2.0f), Vector3f(2.0f, 0.0f, -2.0f)});
    zero.widthMultiplier = 0.0f;
    zero.caps = 2;
    zero.corners = 2;
    for (int alignment : {0, 1})
    {
        zero.alignment = alignment;
        for (const Vertex& vertex : PlainVertices(zero.Build()))
        {
            ASSERT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y)) << alignment;
            EXPECT_EQ(vertex.position.z, -2.0f);
        }
    }
    // A width that is not finite is taken as 0.
    test::StripCase infinite = FlatCase({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)});
    infinite.keys = {Key(0.0f, inf), Key(1.0f, 1.0f)};
    const std::vector<Vertex> w = PlainVertices(infinite.Build());
    EXPECT_EQ(w[0].position.y, 0.0f);
    EXPECT_EQ(w[1].position.y, 0.0f);
    // A NaN point leaves its neighbours' vertices finite.
    test::StripCase broken = FlatCase({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(nan, 0.0f, 0.0f),
                                       Vector3f(3.0f, 0.0f, 0.0f), Vector3f(4.0f, 1.0f, 0.0f)});
    for (int corners : {0, 2})
    {
        broken.corners = corners;
        const std::vector<Vertex> b = PlainVertices(broken.Build());
        ASSERT_EQ(b.size(), broken.VertexCount());
        const size_t perPoint = 2 * static_cast<size_t>(corners + 1);
        for (size_t i = 0; i < b.size(); ++i)
        {
            const bool ofTheBrokenPoint = i >= 2 + perPoint && i < 2 + 2 * perPoint;
            if (!ofTheBrokenPoint)
            {
                EXPECT_TRUE(std::isfinite(b[i].position.x) && std::isfinite(b[i].position.y)) << corners << " vertex " << i;
            }
            EXPECT_TRUE(std::isfinite(b[i].u)) << i;
        }
    }
}

TEST(StripBuilderTest, TooFewPointsWriteNothing)
{
    LineParameters* parameters = LineParameters::Create(kMemTempAlloc);
    uint8_t guard[4] = {0xAB, 0xAB, 0xAB, 0xAB};
    const Vector3f points[2] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)};
    const Matrix4x4f identity = Matrix4x4f::Identity();
    struct Case
    {
        uint64_t count;
        bool loop;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}, Case{2, true}})
    {
        uint8_t* cursor = guard;
        BuildStrip(cursor, *parameters, identity, identity, points, c.count, c.loop);
        EXPECT_EQ(cursor, guard) << c.count << " " << c.loop;
        EXPECT_EQ(StripVertexCount(*parameters, c.loop && c.count > 0 ? c.count - 1 : c.count, c.loop), 0u);
    }
    EXPECT_EQ(guard[0], 0xAB);
    parameters->Release();
}

TEST(StripBuilderTest, TheVertexCountIsWhatTheStripWritesOverManyParameterSets)
{
    std::mt19937 random(10000);
    const auto integer = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    LineParameters* parameters = LineParameters::Create(kMemTempAlloc);
    std::vector<Vector3f> points;
    for (int round = 0; round < 10000; ++round)
    {
        const bool loop = integer(0, 2) == 0;
        const int m = integer(0, 12);
        parameters->numCornerVertices = integer(-2, 8);
        parameters->numCapVertices = integer(-2, 6);
        parameters->generateLightingData = integer(0, 1) == 1;
        parameters->alignment = integer(0, 1);
        points.resize(static_cast<size_t>(m));
        for (int k = 0; k < m; ++k)
            points[size_t(k)] = Vector3f(float(integer(-5, 5)), float(integer(-5, 5)), -1.0f - float(integer(0, 3)));
        const uint64_t count = StripVertexCount(*parameters, static_cast<uint64_t>(m), loop);
        const size_t bytes = static_cast<size_t>(count) * (parameters->generateLightingData ? kStripVertexLitSize : kStripVertexSize);
        // Exactly that much memory: a write past it is a heap overflow.
        std::vector<uint8_t> memory(bytes > 0 ? bytes : 0);
        uint8_t* start = memory.empty() ? reinterpret_cast<uint8_t*>(&round) : memory.data();
        uint8_t* cursor = start;
        const Matrix4x4f identity = Matrix4x4f::Identity();
        BuildStrip(cursor, *parameters, identity, identity, points.data(), loop ? static_cast<uint64_t>(m) + 1 : static_cast<uint64_t>(m),
                   loop);
        ASSERT_EQ(static_cast<size_t>(cursor - start), bytes) << "round " << round << ": m " << m << " loop " << loop;
    }
    parameters->Release();
}

TEST(StripBuilderTest, AReferenceWhoseMiterLimitReadsTheWrongRatioDoesNotMatch)
{
    // A short segment (ratio 0.1) before a long one: the limit of the join after it is 1 with the
    // ratio of the point before, 3 with the point's own; a sharp turn needs more than 1.
    test::StripCase c =
        FlatCase({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.1f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.5f, 0.0f)});
    c.widthMultiplier = 0.5f;
    c.name = "short-before-long";
    const std::vector<uint8_t> bytes = c.Build();
    const auto right = test::RunStripReference({c});
    const auto wrong = test::RunStripReference({c}, {"--join-ratio-of-point"});
    ASSERT_EQ(right.size(), 1u);
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(test::CompareStripVertices(c, bytes, right[0]), 0);
    EXPECT_GT(test::CompareStripVertices(c, bytes, wrong[0], false), 0) << "the variant must be told apart";
}

TEST(StripMathTest, ThePolynomialsStayCloseToTheFunctions)
{
    for (float theta = -7.0f; theta <= 7.0f; theta += 0.01f)
    {
        float s;
        float c;
        StripSinCos(theta, s, c);
        EXPECT_NEAR(s, std::sin(theta), 2e-6f) << theta;
        EXPECT_NEAR(c, std::cos(theta), 2e-6f) << theta;
    }
    for (float angle = -3.1f; angle <= 3.1f; angle += 0.01f)
        EXPECT_NEAR(StripAtan2(std::sin(angle), std::cos(angle)), angle, 2e-6f) << angle;
    for (float x : {0.001f, 0.37f, 1.0f, 3.0f, 1000.0f})
        EXPECT_NEAR(StripReciprocal(x), 1.0f / x, 1e-7f / x) << x;
    EXPECT_EQ(StripReciprocal(0.0f), kStripLargestFloat);
    const Vector2f unit = StripNormalize(Vector2f(3.0f, 4.0f));
    EXPECT_NEAR(unit.x, 0.6f, 1e-6f);
    EXPECT_NEAR(unit.y, 0.8f, 1e-6f);
    const Vector2f zero = StripNormalize(Vector2f(0.0f, 0.0f));
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
