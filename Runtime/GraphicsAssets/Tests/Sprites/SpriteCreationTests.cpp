// Sprites made from a texture rectangle (quad or tight mesh, mesh type, physics outlines), the
// geometry override's checks and their texts, and the physics-shape operations (counts, index
// checks, pixel to local conversion, the resizing count).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/SpriteTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Copies the first two floats of each vertex, stepping through the raw bytes by
// kSpriteVertexStride. Everything after x and y in a vertex is ignored, so these positions say
// nothing about texture coordinates.
std::vector<Vector2f> PositionsOf(const Sprite& sprite)
{
    std::vector<Vector2f> positions;
    const MeshSharedData* mesh = sprite.GetRenderData().GetMeshData();
    // The null test sits in the loop condition, ahead of the first use of mesh, so a sprite
    // without a mesh gives an empty list instead of a crash.
    for (uint32_t v = 0; mesh != nullptr && v < mesh->vertexData.GetVertexCount(); ++v)
    {
        float xy[2];
        std::memcpy(xy, mesh->vertexData.GetDataPtr() + size_t(v) * kSpriteVertexStride, sizeof(xy));
        positions.emplace_back(xy[0], xy[1]);
    }
    return positions;
}

// Fixture that builds sprites through Create and remembers them in m_Made, so a test that stops at
// a failed ASSERT still has its sprites deleted in TearDown.
class SpriteCreation : public test::SpriteTest
{
protected:
    // A texture whose texels inside the disc of the given radius about the centre are opaque.
    Texture2D* MakeDiscTexture(int width, int height, float radius)
    {
        Texture2D* texture = MakeTexture(width, height);
        std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // Distances are taken from texel centres, hence the 0.5. On a 64 x 64 texture with
                // radius 24, texel (55, 32) has dx 23.5 and dy 0.5, giving 552.5 < 576, so it is
                // opaque; texel (56, 32) gives 600.5 and stays clear.
                const float dx = float(x) + 0.5f - float(width) / 2.0f;
                const float dy = float(y) + 0.5f - float(height) / 2.0f;
                pixels[size_t(y) * size_t(width) + size_t(x)] = ColorRGBA32(255, 255, 255, dx * dx + dy * dy < radius * radius ? 255 : 0);
            }
        }
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        return texture;
    }
    Sprite* Create(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, int32_t meshType)
    {
        Sprite* sprite = CreateSprite(*texture, rect, pivot, pixelsToUnits, 0, meshType, Vector4f(0, 0, 0, 0));
        // A null result is passed back untracked, because TearDown hands every tracked pointer to
        // Object::Delete.
        if (sprite != nullptr)
            Track(sprite);
        return sprite;
    }
    void Track(Object* object) { m_Made.push_back(object); }
    void TearDown() override
    {
        // The sprites go before the base fixture's own TearDown runs, while whatever that fixture
        // holds is still there. The list is cleared afterwards so that no deleted pointer stays in
        // it.
        for (Object* object : m_Made)
            Object::Delete(object);
        m_Made.clear();
        test::SpriteTest::TearDown();
    }

private:
    std::vector<Object*> m_Made;
};

TEST_F(SpriteCreation, ASpriteMadeFromATextureCarriesItsMeshAndPhysicsOutlines)
{
    Texture2D* disc = MakeDiscTexture(64, 64, 24.0f);
    Texture2D* unreadable = MakeDiscTexture(64, 64, 24.0f);
    // The flag has to be cleared before the upload, since the upload is the step that drops the
    // pixels of an unreadable texture.
    unreadable->SetIsReadable(false);
    unreadable->UploadTexture(false);
    // The third case depends on this: with the pixels still present the same disc would be traced
    // and the expected quad would not appear.
    ASSERT_EQ(unreadable->GetImageData(), nullptr);
    struct Case
    {
        const char* what;
        Texture2D* texture;
        Rectf rect;
        Vector2f pivot;
        float pixelsToUnits;
        int32_t meshType;
        bool tightBit;
        bool quad;
        std::vector<Vector2f> physics; // empty: traced
    };
    // The expected corners are (pixel - pivot pixel) / pixels per unit. The first row is 16 pixels
    // at 16 per unit, one unit across, so a centred pivot gives -0.5 to 0.5. The second is 64 x 32
    // at 32 per unit, or 2 x 1 units. The third has its pivot at the lower-left corner, so it runs
    // from 0 to 1. Where the rectangle lies in the texture does not enter, as the first row's
    // origin of (24, 24) shows.
    const Case cases[] = {
        {"16 x 16 tight: too small to trace", disc, Rectf(24, 24, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, 1, true, true,
         {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}},
        {"64 x 32 full rectangle at 32 units", disc, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, 0, false, true,
         {{-1.0f, -0.5f}, {1.0f, -0.5f}, {1.0f, 0.5f}, {-1.0f, 0.5f}}},
        {"tight without readable pixels: the quad, still tight", unreadable, Rectf(0, 0, 64, 64), Vector2f(0, 0), 64.0f, 1, true, true,
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"64 x 64 tight: traced", disc, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32.0f, 1, true, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Opened before the sprite is made, so that the check for an empty log below covers the
        // whole creation, including the fallback to a quad when pixels are missing.
        test::LogCapture log;
        Sprite* sprite = Create(c.texture, c.rect, c.pivot, c.pixelsToUnits, c.meshType);
        ASSERT_NE(sprite, nullptr);
        EXPECT_NE(sprite->GetSpriteID(), 0u);
        // The bit follows the mesh type that was asked for, not the mesh that came out: the first
        // and third rows end up as quads and still carry it.
        EXPECT_EQ((sprite->GetRenderData().settingsRaw & kSpriteSettingMeshTypeTight) != 0, c.tightBit);
        EXPECT_EQ(sprite->GetPixelsToUnits(), c.pixelsToUnits);
        EXPECT_TRUE(log.Messages().empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);
        const std::vector<Vector2f> positions = PositionsOf(*sprite);
        if (c.quad)
        {
            EXPECT_EQ(positions.size(), 4u);
            EXPECT_EQ(sprite->GetRenderData().textureRect, c.rect);
        }
        else
        {
            EXPECT_GT(positions.size(), 4u);
            // The disc of radius 24 about the centre, grown and simplified outward: every vertex
            // inside the rectangle and outside the disc's inner part, the texture rectangle
            // inside the sprite's.
            for (const Vector2f& p : positions)
            {
                // Multiplying by the 32 pixels per unit turns a position back into pixels from the
                // centre, and 32 is also half the rectangle's side, so this bound is the
                // rectangle's edge.
                EXPECT_LE(std::max(std::fabs(p.x), std::fabs(p.y)) * 32.0f, 32.0f);
                // The limit of 18 lies six pixels inside the disc's radius of 24, which leaves
                // room for the simplified outline to cut in without letting a vertex near the
                // centre pass.
                EXPECT_GE(std::hypot(p.x, p.y) * 32.0f, 18.0f);
            }
            const Rectf& used = sprite->GetRenderData().textureRect;
            EXPECT_GT(used.x, 0.0f);
            EXPECT_LT(used.x + used.width, 64.0f);
            // The offset is measured from the sprite rectangle's corner; that corner is (0, 0)
            // here, so the offset equals the used rectangle's own origin.
            EXPECT_EQ(sprite->GetRenderData().textureRectOffset, Vector2f(used.x, used.y));
        }
        const Polygon2DPathList& shape = sprite->GetPhysicsShape();
        if (!c.physics.empty())
        {
            ASSERT_EQ(shape.size(), 1u);
            // Compares whole lists, so the starting corner and the direction round the quad are
            // fixed as well as the points. Exact equality works because every expected value is a
            // binary fraction.
            EXPECT_EQ(std::vector<Vector2f>(shape[0].begin(), shape[0].end()), c.physics);
        }
        else
        {
            ASSERT_EQ(shape.size(), 1u);
            EXPECT_GE(shape[0].size(), 4u);
            for (const Vector2f& p : shape[0])
            {
                EXPECT_LE(std::max(std::fabs(p.x), std::fabs(p.y)) * 32.0f, 32.0f);
                EXPECT_GE(std::hypot(p.x, p.y) * 32.0f, 18.0f);
            }
        }
    }
}

// A polygon sprite's physics outline is its mesh's boundary: every point is a mesh vertex.
TEST_F(SpriteCreation, APolygonSpriteOutlinesItsMesh)
{
    Texture2D* disc = MakeDiscTexture(64, 64, 20.0f);
    Sprite* sprite = MakeSprite();
    sprite->Initialize(disc, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, 1, 10.0f, 0.5f, Vector4f(0, 0, 0, 0), true, nullptr, nullptr);
    ASSERT_TRUE(sprite->IsPolygon());
    const std::vector<Vector2f> positions = PositionsOf(*sprite);
    // More than four vertices rules out a plain quad, for which the search below would prove
    // little about a traced mesh.
    ASSERT_GT(positions.size(), 4u);
    const Polygon2DPathList& shape = sprite->GetPhysicsShape();
    ASSERT_EQ(shape.size(), 1u);
    EXPECT_GE(shape[0].size(), 3u);
    // The search compares floats exactly, so an outline point that was recomputed and differs in
    // its last bit from the mesh vertex would fail.
    for (const Vector2f& p : shape[0])
        EXPECT_NE(std::find(positions.begin(), positions.end(), p), positions.end()) << p.x << ", " << p.y;
}

// Given physics outlines (pixels from the rectangle's centre) are stored in local units.
TEST_F(SpriteCreation, GivenPhysicsOutlinesMoveToLocalUnits)
{
    Texture2D* texture = MakeDiscTexture(40, 20, 5.0f);
    Sprite* sprite = MakeSprite();
    Polygon2DPathList physics;
    Polygon2DPath path;
    path.push_back(Vector2f(-20, -10));
    path.push_back(Vector2f(20, -10));
    path.push_back(Vector2f(0, 10));
    physics.push_back(path);
    // Pivot (0.25, 0.5): 10 pixels left of the centre.
    sprite->Initialize(texture, Rectf(0, 0, 40, 20), Vector2f(0.25f, 0.5f), 0, 0, 10.0f, -1.0f, Vector4f(0, 0, 0, 0), false, nullptr, &physics);
    const Polygon2DPathList& shape = sprite->GetPhysicsShape();
    ASSERT_EQ(shape.size(), 1u);
    // The rectangle's centre is 10 pixels right of the pivot, so x becomes (x + 10) / 10: -20
    // gives -1, 20 gives 3 and 0 gives 1. The pivot is centred vertically, so y is only divided:
    // -10 gives -1 and 10 gives 1.
    EXPECT_EQ(std::vector<Vector2f>(shape[0].begin(), shape[0].end()),
              (std::vector<Vector2f>{{-1.0f, -1.0f}, {3.0f, -1.0f}, {1.0f, 1.0f}}));
}

TEST_F(SpriteCreation, GeometryOverridesAreCheckedInOrder)
{
    Texture2D* disc = MakeDiscTexture(64, 64, 24.0f);
    // Every ordered comparison with NaN is false, so a check that only looks for x below 0 or
    // above the width would let it through. The NaN row holds the override to rejecting it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
        const char* error; // null: accepted
    };
    // The two lists sit on either side of the limit. All their points are (1, 1), well inside the
    // rectangle, so the count alone decides the result.
    const std::vector<Vector2f> tooMany(65536, Vector2f(1, 1));
    const std::vector<Vector2f> most(65535, Vector2f(1, 1));
    // The four-index row breaks two rules at once: 4 is not a multiple of 3, and index 3 is past
    // the last of three vertices. The expected text shows which is reported. The rectangle's edges
    // are inclusive, so x = 64 passes and 64.001 does not, and that message prints the rectangle's
    // size rather than the offending vertex.
    const Case cases[] = {
        {"65536 vertices", tooMany, {}, "Vertex array is too large. A sprite mesh may not have more than 65535 vertices."},
        {"65535 vertices", most, {}, nullptr},
        {"four indices, one out of range: the count is checked first",
         {{0, 0}, {1, 0}, {0, 1}},
         {0, 1, 2, 3},
         "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3."},
        {"an index past the vertices",
         {{0, 0}, {1, 0}, {0, 1}},
         {0, 1, 3},
         "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3."},
        {"a vertex on the right edge", {{0, 0}, {64, 0}, {64, 64}}, {0, 1, 2}, nullptr},
        {"a vertex just past the right edge",
         {{0, 0}, {64.001f, 0}, {64, 64}},
         {0, 1, 2},
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (64.000000, 64.000000)."},
        {"a vertex below the rectangle",
         {{0, -0.5f}, {1, 0}, {0, 1}},
         {0, 1, 2},
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (64.000000, 64.000000)."},
        {"a NaN vertex",
         {{0, 0}, {nan, 0}, {0, 1}},
         {0, 1, 2},
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (64.000000, 64.000000)."},
        {"empty arrays", {}, {}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh sprite, so geometry accepted in one row cannot affect the next.
        // Mesh type 1 is needed for CanOverride(true) to hold, as the type 0 sprite at the end
        // shows.
        Sprite* sprite = Create(disc, Rectf(0, 0, 64, 64), Vector2f(0.25f, 0.5f), 16.0f, 1);
        ASSERT_TRUE(sprite->CanOverride(true));
        // Kept for the refused rows, which must leave the old mesh as it was and not half
        // replaced.
        const std::vector<Vector2f> before = PositionsOf(*sprite);
        test::LogCapture log;
        const bool accepted =
            sprite->OverrideGeometry(c.vertices.data(), uint32_t(c.vertices.size()), c.indices.data(), uint32_t(c.indices.size()));
        EXPECT_EQ(accepted, c.error == nullptr);
        if (c.error != nullptr)
        {
            // The message has to be logged against this sprite's instance ID; the same text logged
            // for another object does not count.
            EXPECT_TRUE(log.ContainsFor(c.error, sprite->GetInstanceID())) << (log.Messages().empty() ? "" : log.Messages()[0]);
            EXPECT_EQ(PositionsOf(*sprite), before);
            continue;
        }
        EXPECT_TRUE(log.Messages().empty());
        const std::vector<Vector2f> after = PositionsOf(*sprite);
        ASSERT_EQ(after.size(), c.vertices.size());
        // Pixels from the rectangle's lower-left corner to units about the pivot (16, 32).
        for (size_t i = 0; i < after.size() && i < 3; ++i)
            EXPECT_EQ(after[i], Vector2f((c.vertices[i].x - 16.0f) / 16.0f, (c.vertices[i].y - 32.0f) / 16.0f));
        EXPECT_EQ(sprite->GetRenderData().GetMeshData()->GetIndexCount(), c.indices.size());
        // The pivot's texel: the rectangle's centre moved by the offset (-16, 0).
        EXPECT_EQ(sprite->GetRenderData().uvTransform, Vector4f(16.0f, 16.0f, 16.0f, 32.0f));
    }
    // With mesh type 0 the answer depends on the argument: true refuses the sprite and false
    // accepts it.
    Sprite* quad = Create(disc, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 16.0f, 0);
    EXPECT_FALSE(quad->CanOverride(true));
    EXPECT_TRUE(quad->CanOverride(false));
}

TEST_F(SpriteCreation, PhysicsShapesAreCountedReadAndReplaced)
{
    Texture2D* texture = MakeDiscTexture(100, 50, 10.0f);
    Sprite* sprite = Create(texture, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100.0f, 0);
    // The full-rectangle sprite starts with one outline of four corners. Raising the count to 2
    // keeps that one and appends an empty outline.
    sprite->SetPhysicsShapeCount(2);
    ASSERT_EQ(sprite->GetPhysicsShape().size(), 2u);
    EXPECT_EQ(sprite->GetPhysicsShape()[0].size(), 4u) << "the count keeps the first outlines";
    EXPECT_TRUE(sprite->GetPhysicsShape()[1].empty());

    struct IndexCase
    {
        int32_t index;
        const char* error;
    };
    // Index 2 equals the count and is the first one past the end. The range in the text is 0 to
    // count - 1.
    const IndexCase rows[] = {{2, "Index (2) is out of bounds (0-1)."}, {-1, "Index (-1) is out of bounds (0-1)."}};
    const Vector2f points[3] = {{50, 25}, {100, 25}, {50, 50}};
    for (const IndexCase& row : rows)
    {
        test::LogCapture log;
        EXPECT_EQ(sprite->GetPhysicsShapePointCount(row.index), 0);
        EXPECT_TRUE(log.ContainsFor(row.error, sprite->GetInstanceID()));
        // Reading and writing log the same text for a bad index, so the write needs its own
        // capture; otherwise the message from the read would satisfy the check.
        test::LogCapture setLog;
        sprite->SetPhysicsShape(points, 3, row.index);
        EXPECT_TRUE(setLog.ContainsFor(row.error, sprite->GetInstanceID()));
        EXPECT_EQ(sprite->GetPhysicsShape().size(), 2u);
    }
    {
        test::LogCapture log;
        // Two points cannot enclose an area. The call is refused and outline 1 stays empty,
        // although the index itself is valid.
        sprite->SetPhysicsShape(points, 2, 1);
        EXPECT_TRUE(log.ContainsFor("Physics Shape at 1 has less than 3 vertices (2).", sprite->GetInstanceID()));
        EXPECT_TRUE(sprite->GetPhysicsShape()[1].empty());
    }
    // (50, 25) is the pivot of a 100 x 50 rectangle at (0.5, 0.5).
    sprite->SetPhysicsShape(points, 3, 1);
    // With the pivot at pixel (50, 25) and 100 pixels per unit, (100, 25) becomes (50 / 100, 0) =
    // (0.5, 0) and (50, 50) becomes (0, 25 / 100) = (0, 0.25).
    EXPECT_EQ(std::vector<Vector2f>(sprite->GetPhysicsShape()[1].begin(), sprite->GetPhysicsShape()[1].end()),
              (std::vector<Vector2f>{{0, 0}, {0.5f, 0}, {0, 0.25f}}));
    EXPECT_EQ(sprite->GetPhysicsShapePointCount(1), 3);

    // Reading gives units about the pivot, writing takes pixels: writing back what was read moves it.
    const Polygon2DPath read = sprite->GetPhysicsShape()[1];
    // The local values are taken as pixels this time: (0.5, 0) becomes ((0.5 - 50) / 100, (0 - 25)
    // / 100) = (-0.495, -0.25). The points come from a copy, so replacing the outline does not
    // change the array being read.
    sprite->SetPhysicsShape(read.data(), read.size(), 1);
    EXPECT_EQ(std::vector<Vector2f>(sprite->GetPhysicsShape()[1].begin(), sprite->GetPhysicsShape()[1].end()),
              (std::vector<Vector2f>{{-0.5f, -0.25f}, {-0.495f, -0.25f}, {-0.5f, -0.2475f}}));

    sprite->SetPhysicsShapeCount(0);
    test::LogCapture log;
    EXPECT_EQ(sprite->GetPhysicsShapePointCount(0), 0);
    // With no outlines the upper bound is 0 - 1 = -1, which after the dash prints as "0--1".
    EXPECT_TRUE(log.Contains("Index (0) is out of bounds (0--1)."));
}

// A stored pixels per unit that is not a positive number changes no outline instead of
// dividing by it.
TEST_F(SpriteCreation, AScaleThatIsNotPositiveChangesNoOutline)
{
    Texture2D* texture = MakeDiscTexture(64, 64, 20.0f);
    Sprite* sprite = Create(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32.0f, 1);
    // A copy rather than a reference, since the loop below tries to replace this very outline.
    const Polygon2DPath before = sprite->GetPhysicsShape()[0];
    for (float scale : {0.0f, -4.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        sprite->SetPixelsToUnits(scale);
        const Vector2f points[3] = {{1, 1}, {2, 1}, {1, 2}};
        sprite->SetPhysicsShape(points, 3, 0);
        EXPECT_EQ(std::vector<Vector2f>(sprite->GetPhysicsShape()[0].begin(), sprite->GetPhysicsShape()[0].end()),
                  std::vector<Vector2f>(before.begin(), before.end()));
        // One outline with a single point serves as a marker: clearing, replacing or adding to the
        // list would change one of the two sizes checked below.
        Polygon2DPathList generated;
        generated.emplace_back().push_back(Vector2f(7, 7));
        sprite->GeneratePhysicsShape(200, true, generated, 0, 0.25f);
        ASSERT_EQ(generated.size(), 1u);
        EXPECT_EQ(generated[0].size(), 1u);
        const Vector2f vertex[3] = {{0, 0}, {1, 0}, {0, 1}};
        const uint16_t triangle[3] = {0, 1, 2};
        // The triangle is valid in itself, with three indices in range and its vertices inside the
        // rectangle, so the stored scale is the only reason left to refuse it.
        EXPECT_FALSE(sprite->OverrideGeometry(vertex, 3, triangle, 3));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
