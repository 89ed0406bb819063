// Sprite renderers drawn on the OpenGL device (llvmpipe) through a camera's frame: a test
// shader of ours writes the vertex colour, so the drawn rectangles show the sprite's quad, its
// pivot, the renderer's position, its tint baked into the vertices and its flips. The expected
// picture is worked out here from the sprite's rectangle, pivot and pixels per unit and the
// orthographic camera's view; the rectangles' edges fall on pixel edges, so every pixel
// compares exactly. The same picture without the flip must not match.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string SpriteVertexColorProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) +
           "#ifdef VERTEX\nuniform mat4 morix_ObjectToWorld;\nuniform mat4 morix_MatrixVP;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
           "out vec4 vs_COLOR0;\nvoid main()\n{\n    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n"
           "    vs_COLOR0 = in_COLOR0;\n}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\nvoid main()\n{\n"
           "    SV_Target0 = vs_COLOR0;\n}\n#endif\n";
}

// One sprite renderer of the scene: a 32 x 32 pixel sprite at 32 pixels a unit with its pivot
// at the lower-left corner, so a unit square from the position (mirrored by the flips).
struct PlacedSprite
{
    Vector3f position;
    ColorRGBA tint;
    bool flipX;
    bool flipY;
    // Sliced or tiled: a rectangle of the size from the pivot, of the nine-slice mesh.
    SpriteDrawMode drawMode = kSpriteDrawModeSimple;
    Vector2f size{1.0f, 1.0f};
};

class SpriteRendererGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // The sprite vertex formats are resolved once the device exists, as the player does.
        CreatePredefinedVertexLayouts();
    }
    void TearDown() override
    {
        DestroyMadeGameObjects();
        ResetPredefinedVertexLayouts();
        test::GLSceneTest::TearDown();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
        m_Objects.clear();
    }

    template<class T>
    T& Produce()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        return *object;
    }

    Sprite& MakeSprite()
    {
        Texture2D& texture = Produce<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(32, 32, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        Sprite& sprite = Produce<Sprite>();
        sprite.AwakeFromLoad(kAwakeModeLoadedFromFile);
        sprite.SetRectAndPivot(Rectf(0, 0, 32, 32), Vector2f(0.0f, 0.0f));
        sprite.SetPixelsToUnits(32.0f);
        sprite.SetBorder(Vector4f(8.0f, 8.0f, 8.0f, 8.0f));
        SpriteRenderData& data = sprite.GetRenderData();
        data.texture = PPtr<Texture2D>(&texture);
        data.textureRect = sprite.GetRect();
        data.GenerateQuadMesh(sprite.GetRect(), sprite.GetOffset(), 32.0f);
        return sprite;
    }

    // World units to pixels of the camera of half height 2 at the origin: 16 pixels a unit.
    static int Pixel(float world) { return int((world + 2.0f) * 16.0f); }

    // The unit squares in the vertex colours GL stores for the tints, over black.
    test::GLTestImage Expected(const std::vector<PlacedSprite>& sprites, bool withFlips) const
    {
        test::GLTestImage image(Width(), Height(), test::GLTestColor{0, 0, 0, 255});
        for (const PlacedSprite& placed : sprites)
        {
            const float x0 = withFlips && placed.flipX ? placed.position.x - placed.size.x : placed.position.x;
            const float y0 = withFlips && placed.flipY ? placed.position.y - placed.size.y : placed.position.y;
            const test::GLTestColor color{test::GLTestUnorm8(placed.tint.r), test::GLTestUnorm8(placed.tint.g),
                                          test::GLTestUnorm8(placed.tint.b), test::GLTestUnorm8(placed.tint.a)};
            image.Fill(Pixel(x0), Pixel(y0), int(placed.size.x * 16.0f), int(placed.size.y * 16.0f), color);
        }
        return image;
    }

    void DrawAndCompare(const std::vector<PlacedSprite>& sprites)
    {
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(2.0f);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(30.0f);
        test::ScenePassDesc pass;
        pass.program = SpriteVertexColorProgram(Level());
        pass.culling = 0;
        Material& material = MakeMaterial(MakeShader("Test/SpriteVertexColor", {pass}), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        Sprite& sprite = MakeSprite();
        for (const PlacedSprite& placed : sprites)
        {
            GameObject& object = Keep(CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr));
            object.QueryTransform()->SetPosition(placed.position);
            SpriteRenderer& renderer = *object.QueryComponent<SpriteRenderer>();
            renderer.SetMaterialCount(1);
            renderer.SetMaterialID(0, material.GetInstanceID());
            renderer.SetSprite(sprite.GetInstanceID());
            renderer.SetColor(placed.tint);
            renderer.SetFlipX(placed.flipX);
            renderer.SetFlipY(placed.flipY);
            if (placed.drawMode != kSpriteDrawModeSimple)
            {
                renderer.SetDrawMode(placed.drawMode);
                renderer.SetSize(placed.size);
            }
        }
        const test::GLTestImage actual = RenderAndReadBack();
        EXPECT_TRUE(Matches(actual, Expected(sprites, true), 0));
        // Negative control: the flips show in the picture.
        const test::GLTestImage unflipped = Expected(sprites, false);
        EXPECT_NE(actual.Bytes(), unflipped.Bytes()) << "the picture without the flips must differ";
    }

    // The sliced and tiled meshes are written by jobs.
    test::ScopedJobWorkers m_Workers{2};
    std::vector<Object*> m_Objects;
};

TEST_F(SpriteRendererGLTest, TintedAndFlippedSpritesDrawTheirMirroredUnitSquares)
{
    DrawAndCompare({{Vector3f(0.25f, -0.5f, 0.0f), ColorRGBA(1.0f, 0.6f, 0.2f, 1.0f), true, false},
                    {Vector3f(-1.75f, 0.75f, 0.0f), ColorRGBA(0.2f, 1.0f, 0.6f, 1.0f), false, true}});
}

TEST_F(SpriteRendererGLTest, ASpriteFlippedBothWaysDrawsBelowAndLeftOfItsPivot)
{
    DrawAndCompare({{Vector3f(1.0f, 1.0f, 0.0f), ColorRGBA(0.4f, 0.2f, 1.0f, 1.0f), true, true}});
}
// One nine-slice sprite sliced at three sizes and tiled (continuous) at a fourth: each covers
// its size from the pivot, the flipped one mirrored.
TEST_F(SpriteRendererGLTest, SlicedAndTiledSpritesCoverTheirSizeFromThePivot)
{
    const ColorRGBA tint(0.2f, 0.6f, 1.0f, 1.0f);
    DrawAndCompare({{Vector3f(-1.75f, -1.75f, 0.0f), tint, false, false, kSpriteDrawModeSliced, Vector2f(2.0f, 0.5f)},
                    {Vector3f(0.5f, -1.75f, 0.0f), tint, false, false, kSpriteDrawModeSliced, Vector2f(1.25f, 1.5f)},
                    {Vector3f(-0.5f, 1.75f, 0.0f), ColorRGBA(1.0f, 0.2f, 0.6f, 1.0f), true, true, kSpriteDrawModeSliced, Vector2f(1.0f, 2.5f)},
                    {Vector3f(0.25f, 0.25f, 0.0f), ColorRGBA(0.6f, 1.0f, 0.2f, 1.0f), false, false, kSpriteDrawModeTiled, Vector2f(1.5f, 1.25f)}});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
