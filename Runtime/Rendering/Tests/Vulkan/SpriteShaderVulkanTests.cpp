// Sprite renderers drawn with the engine's own sprite shader on the Vulkan device (lavapipe under
// the validation layer) through a camera's frame: the textured sprite scene of the OpenGL
// pictures (a 4 x 4 texel texture sampled nearest, tinted, flipped, simple, sliced and tiled),
// singly,
// in dynamic batches and instanced, against the same NumPy picture
// (Tests/Fixtures/SpriteImageReference.py; every texel edge falls on a pixel edge, so pixel
// centres sample one texel and the tint's product may round either way by one). Draw counts come
// from the device's frame statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/Rendering/Tests/Fixtures/TexturedSpriteScene.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/BuiltinShaders/SpriteShader.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TexturedSprite;

class SpriteShaderVulkanTest : public test::VulkanSceneTest
{
protected:
    void SetUp() override
    {
        VulkanSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        ShaderAssetDesc asset = MakeSpriteDefaultShaderAsset();
        m_Shader = LoadStoredShader(asset);
        ASSERT_NE(m_Shader, nullptr);
        m_Material = &KeepAsset(Material::CreateWithShader(m_Shader, kHideFlagNone));
        m_Texture = &Produce<Texture2D>();
        ASSERT_TRUE(test::FillTexturedSpriteTexture(*m_Texture));
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(2.0f);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(30.0f);
    }

    template<class T>
    T& Produce()
    {
        return KeepAsset(static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister)));
    }
    Sprite& MakeSprite()
    {
        Sprite& sprite = Produce<Sprite>();
        test::SetUpTexturedSprite(sprite, *m_Texture);
        return sprite;
    }
    SpriteRenderer& Place(Sprite& sprite, const TexturedSprite& placed)
    {
        GameObject& object = Keep(CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr));
        object.QueryTransform()->SetPosition(placed.position);
        SpriteRenderer& renderer = *object.QueryComponent<SpriteRenderer>();
        test::PlaceTexturedSprite(renderer, *m_Material, sprite, placed);
        return renderer;
    }
    testing::AssertionResult Reference(const std::vector<TexturedSprite>& sprites, bool withFlips, test::GLTestImage& image)
    {
        return RunSceneReference(MORIX_RENDERING_TEST_FIXTURES_DIR "/SpriteImageReference.py",
                                 test::TexturedSpriteDescription(Width(), Height(), sprites, withFlips), image);
    }

    test::ScopedJobWorkers m_Workers{2};
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Texture2D* m_Texture = nullptr;
};

TEST_F(SpriteShaderVulkanTest, TexturedSpritesShowTheirTexelsTintedFlippedAndSliced)
{
    const std::vector<TexturedSprite> sprites = {
        {Vector3f(-1.75f, 0.5f, 0.0f), ColorRGBA32(255, 200, 100, 255)},
        {Vector3f(1.25f, 0.5f, 0.0f), ColorRGBA32(128, 255, 255, 255), true, false},
        {Vector3f(-1.75f, -1.75f, 0.0f), ColorRGBA32(255, 255, 255, 255), false, false, kSpriteDrawModeSliced, Vector2f(2.0f, 1.0f)},
        {Vector3f(0.5f, -0.25f, 0.0f), ColorRGBA32(200, 255, 160, 255), false, true, kSpriteDrawModeSliced, Vector2f(1.0f, 1.5f)},
        {Vector3f(-0.5f, -0.5f, 0.0f), ColorRGBA32(160, 200, 255, 255), false, false, kSpriteDrawModeSliced, Vector2f(0.75f, 0.75f)},
    };
    Sprite& sprite = MakeSprite();
    for (const TexturedSprite& placed : sprites)
        Place(sprite, placed);
    test::GLTestImage expected;
    ASSERT_TRUE(Reference(sprites, true, expected));
    const test::GLTestImage actual = RenderAndReadBack();
    EXPECT_TRUE(Matches(actual, expected, 1));
    // Negative control: the picture without the flips is another one.
    test::GLTestImage unflipped;
    ASSERT_TRUE(Reference(sprites, false, unflipped));
    EXPECT_NE(actual.Bytes(), unflipped.Bytes()) << "the flips must show";
}

// Tiled sprites, continuous with their last tiles cut short and adaptive with whole tiles
// stretched over the centre, flipped and tinted: the tiled meshes' texels where the model puts
// them. Negative control: the adaptive ones tiled continuously are another picture.
TEST_F(SpriteShaderVulkanTest, TiledSpritesRepeatTheirCentreTexelsContinuouslyAndAdaptively)
{
    const std::vector<TexturedSprite> sprites = test::TiledTexturedSprites();
    Sprite& sprite = MakeSprite();
    for (const TexturedSprite& placed : sprites)
        Place(sprite, placed);
    test::GLTestImage expected;
    ASSERT_TRUE(Reference(sprites, true, expected));
    const test::GLTestImage actual = RenderAndReadBack();
    EXPECT_TRUE(Matches(actual, expected, 1));
    test::GLTestImage continuous;
    ASSERT_TRUE(Reference(test::ContinuouslyTiled(sprites), true, continuous));
    EXPECT_GT(test::DifferingPixels(actual, continuous, 1), 0) << "adaptive tiling must show";
    test::GLTestImage unflipped;
    ASSERT_TRUE(Reference(sprites, false, unflipped));
    EXPECT_GT(test::DifferingPixels(actual, unflipped, 1), 0) << "the flips must show";
}

// Small sprites of one material share a dynamic batch and draw the picture they draw alone; a
// sprite of 301 vertices starts no batch.
TEST_F(SpriteShaderVulkanTest, DynamicallyBatchedSpritesDrawInOneDrawAsTheModelShows)
{
    struct Row
    {
        const char* name;
        uint32_t quads;
        int32_t draws;
    };
    const Row rows[] = {{"two quads", 1, 1}, {"two sprites of 300 vertices", 75, 1}, {"301 vertices start no batch", 76, 3}};
    const std::vector<TexturedSprite> sprites = {
        {Vector3f(-1.75f, 0.5f, 2.0f), ColorRGBA32(255, 200, 100, 255)},
        {Vector3f(0.75f, -1.25f, 1.0f), ColorRGBA32(128, 255, 255, 255), true, true},
        {Vector3f(-0.5f, -0.75f, 0.5f), ColorRGBA32(255, 255, 255, 255), false, true},
    };
    test::GLTestImage expected;
    ASSERT_TRUE(Reference(sprites, true, expected));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Sprite& sprite = MakeSprite();
        test::MakeStripOfTexturedSprite(sprite, row.quads, 6);
        std::vector<SpriteRenderer*> placed;
        // Two of them batch when small: the third stands behind a 76-quad first one alone.
        for (const TexturedSprite& s : sprites)
            placed.push_back(&Place(sprite, s));
        test::GLTestImage picture;
        // Three sprites of 4 vertices a quad: 1 and 75 quads batch all three in one run
        // (at most 300 vertices each), 76 quads draw each alone.
        EXPECT_EQ(DrawCallsOfFrame(picture), row.draws);
        EXPECT_TRUE(Matches(picture, expected, 1));
        for (SpriteRenderer* renderer : placed)
            renderer->GetGameObject().SetActive(false);
    }
}

// Sprites of one material with instancing on, of one sprite mesh too large for the dynamic
// batches (304 vertices): one instanced draw shows each sprite's tint and flips from the
// instancing buffer, the same picture as the draws one by one without instancing.
TEST_F(SpriteShaderVulkanTest, InstancedSpritesShowTheirTintsAndFlipsInOneDraw)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const InstancingCapabilities instancing = ComputeInstancingCapabilities((caps.shaderCaps & kShaderRequireInstancing) != 0,
                                                                            caps.maxConstantBufferSize, m_Gfx->GetRenderer());
    ASSERT_TRUE(instancing.supported) << "lavapipe instances";
    const InstancingCapabilities saved = GetInstancingCapabilities();
    SetInstancingCapabilities(instancing);
    const std::vector<TexturedSprite> sprites = {
        {Vector3f(-1.75f, 0.5f, 1.0f), ColorRGBA32(255, 200, 100, 255)},
        {Vector3f(1.25f, 0.5f, 0.5f), ColorRGBA32(128, 255, 255, 255), true, false},
        {Vector3f(0.5f, -0.25f, 0.0f), ColorRGBA32(200, 255, 160, 255), true, true},
    };
    Sprite& sprite = MakeSprite();
    test::MakeStripOfTexturedSprite(sprite, 76, 6);
    for (const TexturedSprite& placed : sprites)
        Place(sprite, placed);
    test::GLTestImage expected;
    ASSERT_TRUE(Reference(sprites, true, expected));
    m_Material->SetEnableInstancing(true);
    test::GLTestImage picture;
    EXPECT_EQ(DrawCallsOfFrame(picture), 1) << "one instanced draw";
    EXPECT_TRUE(Matches(picture, expected, 1));
    m_Material->SetEnableInstancing(false);
    EXPECT_EQ(DrawCallsOfFrame(picture), 3) << "without instancing each sprite draws alone";
    EXPECT_TRUE(Matches(picture, expected, 1));
    SetInstancingCapabilities(saved);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
