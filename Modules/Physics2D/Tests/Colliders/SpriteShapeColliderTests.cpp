// Polygon colliders made beside a sprite renderer take the sprite's shape: its physics shape
// when it has one, else the outline traced from its texture; a box dropped on a hill-shaped
// sprite's collider comes to rest on the traced outline (its height found by NumPy). Box and
// polygon colliders with auto-tiling follow a sliced or tiled renderer through the sprite
// module's tiling record, rebuild when the renderer's size changes, and keep their own shape
// without the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Sprites/SpriteColliderTilingServices.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/PolygonCollider2D.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Modules/Physics2D/Tests/Support/ShapeChecks.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class SpriteShapeColliderTest : public test::Physics2DSceneTest
{
protected:
    void TearDown() override
    {
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            Object::Delete(*it);
        m_Assets.clear();
        Physics2DSceneTest::TearDown();
    }
    // A 128 x 64 texture of a hill: opaque below 12 pixels everywhere, rising over x 16..48 to a
    // plateau 48 pixels high over x 48..80, falling again to x 112.
    Texture2D* MakeHillTexture()
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Assets.insert(m_Assets.begin(), texture);
        EXPECT_TRUE(texture->InitTexture(128, 64, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        std::vector<ColorRGBA32> pixels(128 * 64);
        for (int x = 0; x < 128; ++x)
        {
            float top = 12.0f;
            if (x >= 16 && x < 48)
                top = 12.0f + float(x - 16) * 36.0f / 32.0f;
            else if (x >= 48 && x < 80)
                top = 48.0f;
            else if (x >= 80 && x < 112)
                top = 48.0f - float(x - 80) * 36.0f / 32.0f;
            for (int y = 0; y < 64; ++y)
                pixels[size_t(y) * 128 + size_t(x)] = ColorRGBA32(90, 160, 60, float(y) + 0.5f < top ? 255 : 0);
        }
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        return texture;
    }
    Sprite* MakeHillSprite(int32_t meshType)
    {
        Sprite* sprite = CreateSprite(*MakeHillTexture(), Rectf(0, 0, 128, 64), Vector2f(0.5f, 0.0f), 32.0f, 0, meshType, Vector4f(0, 0, 0, 0));
        m_Assets.push_back(sprite);
        return sprite;
    }
    GameObject* MakeSpriteObject(Sprite& sprite, const Vector3f& position)
    {
        GameObject* gameObject = MakeGameObject("Hill", position);
        auto* renderer = static_cast<SpriteRenderer*>(AddComponent(*gameObject, SpriteRenderer::GetStaticTypeRecord()));
        renderer->SetSprite(sprite.GetInstanceID());
        return gameObject;
    }
    // A 32 x 32 opaque sprite at 32 pixels a unit with 8-pixel borders (0.25 units), pivot centred.
    Sprite* MakeBorderedSprite()
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Assets.insert(m_Assets.begin(), texture);
        EXPECT_TRUE(texture->InitTexture(32, 32, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        std::vector<ColorRGBA32> pixels(32 * 32, ColorRGBA32(255, 255, 255, 255));
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        Sprite* sprite = CreateSprite(*texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 32.0f, 0, 0, Vector4f(8, 8, 8, 8));
        m_Assets.push_back(sprite);
        return sprite;
    }
    // The x and y range of every vertex of the collider's polygon shapes, in the body's space.
    static void ShapeRange(const Collider2D& collider, float& minX, float& maxX, float& minY, float& maxY)
    {
        minX = minY = 1e9f;
        maxX = maxY = -1e9f;
        for (const b2Fixture* fixture : collider.GetFixtures())
        {
            const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(fixture->GetShape());
            for (int32_t i = 0; i < shape->m_count; ++i)
            {
                minX = std::fmin(minX, shape->m_vertices[i].x);
                maxX = std::fmax(maxX, shape->m_vertices[i].x);
                minY = std::fmin(minY, shape->m_vertices[i].y);
                maxY = std::fmax(maxY, shape->m_vertices[i].y);
            }
        }
    }
    static std::vector<Vector2f> PathOf(const PolygonCollider2D& polygon, size_t index)
    {
        const Polygon2DPath& path = polygon.GetPoints().GetPath(index);
        return std::vector<Vector2f>(path.begin(), path.end());
    }

private:
    std::vector<Object*> m_Assets;
};

TEST_F(SpriteShapeColliderTest, APolygonColliderTakesTheSpritesPhysicsShape)
{
    // A full-rectangle sprite's physics shape is its rectangle: x -2..2, y 0..2 about the pivot.
    Sprite* sprite = MakeHillSprite(0);
    ASSERT_EQ(sprite->GetPhysicsShape().size(), 1u);
    PolygonCollider2D* polygon =
        static_cast<PolygonCollider2D*>(AddComponent(*MakeSpriteObject(*sprite, Vector3f(0, 0, 0)), PolygonCollider2D::GetStaticTypeRecord()));
    ASSERT_EQ(polygon->GetPoints().GetPathCount(), 1u);
    EXPECT_EQ(PathOf(*polygon, 0), (std::vector<Vector2f>{{-2, 0}, {2, 0}, {2, 2}, {-2, 2}}));
    EXPECT_EQ(polygon->GetShapeCount(), 1);
}

TEST_F(SpriteShapeColliderTest, WithoutAPhysicsShapeTheColliderTakesTheTracedOutline)
{
    Sprite* sprite = MakeHillSprite(0);
    sprite->SetPhysicsShapeCount(0);
    Polygon2DPathList traced;
    sprite->GeneratePhysicsShape(200, true, traced, 0, 0.25f);
    ASSERT_EQ(traced.size(), 1u);
    ASSERT_GT(traced[0].size(), 4u) << "the hill's outline has its slopes";
    EXPECT_NE(sprite->GetPhysicsShape().size(), traced.size()) << "the sprite keeps no shape";
    PolygonCollider2D* polygon =
        static_cast<PolygonCollider2D*>(AddComponent(*MakeSpriteObject(*sprite, Vector3f(0, 0, 0)), PolygonCollider2D::GetStaticTypeRecord()));
    ASSERT_EQ(polygon->GetPoints().GetPathCount(), 1u);
    EXPECT_EQ(PathOf(*polygon, 0), std::vector<Vector2f>(traced[0].begin(), traced[0].end()));
    EXPECT_EQ(polygon->GetShapeCount(), 1) << "the hill is convex: one piece";
}

// The traced outline's top at the box's x (NumPy: the highest crossing of the vertical line
// with the outline's edges) is where the box comes to rest.
TEST_F(SpriteShapeColliderTest, ABoxRestsOnTheHillsTracedOutline)
{
    Sprite* sprite = MakeHillSprite(1);
    ASSERT_EQ(sprite->GetPhysicsShape().size(), 1u);
    const Vector3f hillPosition(0.0f, -1.0f, 0.0f);
    PolygonCollider2D* polygon =
        static_cast<PolygonCollider2D*>(AddComponent(*MakeSpriteObject(*sprite, hillPosition), PolygonCollider2D::GetStaticTypeRecord()));
    ASSERT_GT(polygon->GetShapeCount(), 0);

    GameObject* boxObject = MakeGameObject("Box", Vector3f(0.1f, 2.5f, 0.0f));
    Rigidbody2D* body = AddRigidbody(*boxObject);
    BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*boxObject, BoxCollider2D::GetStaticTypeRecord()));
    box->SetSize(Vector2f(0.5f, 0.5f));
    for (int frame = 0; frame < 300; ++frame)
        RunFrame();
    EXPECT_TRUE(body->IsSleeping());
    ASSERT_EQ(box->GetShapeCount(), 1);
    const float lowest = test::LowestSkinPoint(*box->GetFixtures()[0]);
    const float boxX = boxObject->QueryTransform()->GetPosition().x;

    std::ostringstream script;
    script << "import numpy as np\np = np.array([";
    for (const Vector2f& point : sprite->GetPhysicsShape()[0])
        script << '[' << point.x << ',' << point.y << "],";
    script << "], dtype=np.float64)\nx = " << boxX - hillPosition.x
           << "\nq = np.roll(p, -1, axis=0)\nys = []\n"
              "for a, b in zip(p, q):\n"
              "    if (a[0] - x) * (b[0] - x) <= 0 and a[0] != b[0]:\n"
              "        ys.append(a[1] + (x - a[0]) * (b[1] - a[1]) / (b[0] - a[0]))\n"
              "print('%.7f' % (max(ys) + "
           << hillPosition.y << "))\n";
    test::TempFolder folder;
    const std::string path = folder.WriteFile("top.py", script.str());
    const std::string output = test::CommandOutput("timeout 60 /usr/bin/python3 " + path);
    ASSERT_FALSE(output.empty());
    const float top = std::strtof(output.c_str(), nullptr);
    // Both skins: the hill's polygons and the box carry the polygon radius.
    const float expected = top + b2_polygonRadius;
    EXPECT_NEAR(lowest, expected, 2.0f * b2_linearSlop) << "box at x " << boxX;
    EXPECT_GT(top, hillPosition.y + 1.0f) << "the box rests on the plateau, not the foot";
}
TEST_F(SpriteShapeColliderTest, ABoxFollowsASlicedSpriteAndStopsABodyAtTheDrawnTop)
{
    test::ScopedJobWorkers workers(2);
    ASSERT_EQ(GetSpriteTilingInterface(), &GetSpriteColliderTilingServices()) << "the sprite renderer's class installs the record";
    Sprite* sprite = MakeBorderedSprite();
    GameObject* ground = MakeGameObject("Ground");
    auto* renderer = static_cast<SpriteRenderer*>(AddComponent(*ground, SpriteRenderer::GetStaticTypeRecord()));
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    renderer->SetSize(Vector2f(3.0f, 1.0f));
    BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*ground, BoxCollider2D::GetStaticTypeRecord()));
    // Authored against the sprite's own size.
    box->SetSize(Vector2f(1.0f, 1.0f));
    box->SetAutoTiling(true);
    ASSERT_TRUE(box->IsTilingActive());
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    ShapeRange(*box, minX, maxX, minY, maxY);
    EXPECT_NEAR(minX, -1.5f, 1e-5f);
    EXPECT_NEAR(maxX, 1.5f, 1e-5f);
    EXPECT_NEAR(maxY, 0.5f, 1e-5f);

    // A body over the part the sprite's own box would not reach.
    GameObject* falling = MakeGameObject("Falling", Vector3f(1.2f, 2.0f, 0.0f));
    Rigidbody2D* body = AddRigidbody(*falling);
    BoxCollider2D* small = static_cast<BoxCollider2D*>(AddComponent(*falling, BoxCollider2D::GetStaticTypeRecord()));
    small->SetSize(Vector2f(0.2f, 0.2f));
    for (int frame = 0; frame < 200; ++frame)
        RunFrame();
    EXPECT_TRUE(body->IsSleeping());
    const float lowest = test::LowestSkinPoint(*small->GetFixtures()[0]);
    EXPECT_NEAR(lowest, 0.5f + b2_polygonRadius, 2.0f * b2_linearSlop);

    // The renderer's new size reaches the collider through the tiling message.
    renderer->SetSize(Vector2f(5.0f, 1.0f));
    ShapeRange(*box, minX, maxX, minY, maxY);
    EXPECT_NEAR(minX, -2.5f, 1e-5f);
    EXPECT_NEAR(maxX, 2.5f, 1e-5f);

    // Without the record the box keeps its own geometry.
    SetSpriteTilingInterface(nullptr);
    box->RefreshFromSpriteRenderer(*ground);
    box->SetSize(Vector2f(1.0f, 1.01f));
    ShapeRange(*box, minX, maxX, minY, maxY);
    EXPECT_NEAR(maxX, 0.5f, 1e-5f);
    InstallSpriteColliderTilingServices();
}

// A polygon on a tiled sprite: the square path about the centre cell is repeated once per
// centre tile (continuous: 2.5 / 0.5 = 5 tiles across), united into one outline.
TEST_F(SpriteShapeColliderTest, APolygonFollowsATiledSprite)
{
    test::ScopedJobWorkers workers(2);
    Sprite* sprite = MakeBorderedSprite();
    GameObject* ground = MakeGameObject("Ground");
    auto* renderer = static_cast<SpriteRenderer*>(AddComponent(*ground, SpriteRenderer::GetStaticTypeRecord()));
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetDrawMode(kSpriteDrawModeTiled);
    renderer->SetSize(Vector2f(3.0f, 1.0f));
    PolygonCollider2D* polygon = static_cast<PolygonCollider2D*>(AddComponent(*ground, PolygonCollider2D::GetStaticTypeRecord()));
    polygon->SetAutoTiling(true);
    ASSERT_TRUE(polygon->IsTilingActive());
    Polygon2DPath square;
    square.push_back(Vector2f(-0.5f, -0.5f));
    square.push_back(Vector2f(0.5f, -0.5f));
    square.push_back(Vector2f(0.5f, 0.5f));
    square.push_back(Vector2f(-0.5f, 0.5f));
    polygon->SetPath(0, square);
    ASSERT_GT(polygon->GetShapeCount(), 0);
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    ShapeRange(*polygon, minX, maxX, minY, maxY);
    EXPECT_NEAR(minX, -1.5f, 1e-4f);
    EXPECT_NEAR(maxX, 1.5f, 1e-4f);
    EXPECT_NEAR(minY, -0.5f, 1e-4f);
    EXPECT_NEAR(maxY, 0.5f, 1e-4f);
    float area = 0.0f;
    for (const b2Fixture* fixture : polygon->GetFixtures())
    {
        const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(fixture->GetShape());
        for (int32_t i = 0; i < shape->m_count; ++i)
        {
            const b2Vec2& a = shape->m_vertices[i];
            const b2Vec2& b = shape->m_vertices[(i + 1) % shape->m_count];
            area += 0.5f * (a.x * b.y - b.x * a.y);
        }
    }
    EXPECT_NEAR(area, 3.0f, 1e-3f) << "the drawn area, covered once";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
