// Polygon colliders made beside a sprite renderer take the sprite's shape: its physics shape
// when it has one, else the outline traced from its texture; a box dropped on a hill-shaped
// sprite's collider comes to rest on the traced outline (its height found by NumPy).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Modules/Physics2D/Colliders/BoxCollider2D.h"
#include "Modules/Physics2D/Colliders/PolygonCollider2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Modules/Physics2D/Tests/Support/ShapeChecks.h"
#include "Tools/TestSupport/CommandOutput.h"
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
} // namespace MORIX_TEST_LOCAL
} // namespace morix
