// Sprites drawn from their sprite atlas on the OpenGL device (llvmpipe) through a camera's frame
// with the engine's sprite shader: the textured sprite scene packed mirrored into an atlas
// texture (Tests/Fixtures/AtlasSpriteScene.h) shows upright with the packing rotation and with its
// texel rows reversed without it, each as the NumPy picture of
// Tests/Fixtures/SpriteImageReference.py shows the sprites of those texels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/Rendering/Tests/Fixtures/AtlasSpriteScene.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/BuiltinShaders/SpriteShader.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TexturedSprite;

// Runs the textured sprite scene once per packing row and checks each frame against two reference
// pictures: the one it must match and the one it must differ from. Objects made on the way stay
// alive until TearDown, so an ASSERT that leaves the test early still gets them deleted.
class SpriteAtlasGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        CreatePredefinedVertexLayouts();
    }
    void TearDown() override
    {
        // Game objects go first, since their renderers were given the material and sprites deleted
        // below.
        DestroyMadeGameObjects();
        // Newest first, so users go before what they use: sprite, atlas, atlas texture, and later
        // the material before its shader.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
        m_Objects.clear();
        ResetPredefinedVertexLayouts();
        test::GLSceneTest::TearDown();
    }
    template<class T>
    T& Produce()
    {
        // T must carry its own s_TypeRecord. The caller gets a plain reference and must not delete
        // it, because m_Objects does so in TearDown.
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        return *object;
    }

    // As a fixture member this is constructed before SetUp and destroyed after TearDown, so it
    // spans all rendering and deletion.
    test::ScopedJobWorkers m_Workers{2};
    std::vector<Object*> m_Objects;
};

TEST_F(SpriteAtlasGLTest, SpritesDrawFromTheirAtlasTextureWithThePackingRotation)
{
    ShaderAssetDesc asset = MakeSpriteDefaultShaderAsset();
    Shader* shader = test::LoadStoredShader(asset);
    ASSERT_NE(shader, nullptr);
    // The shader does not come from Produce, so it is listed by hand, after the null check and
    // before the material that uses it.
    m_Objects.push_back(shader);
    Material& material = Produce<Material>();
    material.SetShader(shader);
    Texture2D& ownTexture = Produce<Texture2D>();
    ASSERT_TRUE(test::FillTexturedSpriteTexture(ownTexture));
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(2.0f);
    // From z = -5 looking along +z, the clip planes at 0.3 and 30 keep world z from -4.7 to 25.
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(30.0f);
    const std::vector<TexturedSprite> sprites = test::AtlasSceneSprites();
    for (const test::AtlasPictureRow& row : test::AtlasPictureRows())
    {
        SCOPED_TRACE(row.name);
        Texture2D& atlasTexture = Produce<Texture2D>();
        ASSERT_TRUE(test::FillSpriteAtlasTexture(atlasTexture));
        SpriteAtlas& atlas = Produce<SpriteAtlas>();
        Sprite& sprite = Produce<Sprite>();
        // The sprite starts on its own texture and packing then moves it to the atlas texture; the
        // instance ids below prove the move before anything is drawn.
        test::SetUpTexturedSprite(sprite, ownTexture);
        test::PackIntoSpriteAtlas(sprite, atlas, test::PackedTexturedSprite(atlasTexture, row.rotation));
        ASSERT_EQ(sprite.GetRenderData().texture.GetInstanceID(), atlasTexture.GetInstanceID()) << "the sprite draws from its atlas";
        std::vector<SpriteRenderer*> placed;
        for (const TexturedSprite& s : sprites)
        {
            GameObject& object = Keep(CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr));
            object.QueryTransform()->SetPosition(s.position);
            SpriteRenderer& renderer = *object.QueryComponent<SpriteRenderer>();
            test::PlaceTexturedSprite(renderer, material, sprite, s);
            placed.push_back(&renderer);
        }
        test::GLTestImage expected;
        ASSERT_TRUE(RunSceneReference("SpriteImageReference.py", test::TexturedSpriteDescription(Width(), Height(), sprites, true, row.mirrored), expected));
        const test::GLTestImage actual = RenderAndReadBack();
        EXPECT_TRUE(Matches(actual, expected, 1));
        // Negative control: the other reading of the packed texels is another picture.
        test::GLTestImage other;
        ASSERT_TRUE(RunSceneReference("SpriteImageReference.py",
                                      test::TexturedSpriteDescription(Width(), Height(), sprites, true, !row.mirrored), other));
        // A single differing byte is enough here, whereas the match above allows a tolerance of 1.
        EXPECT_NE(actual.Bytes(), other.Bytes());
        // The camera is shared by all rows, so sprites left active would show up in the next row's
        // frame. They are only switched off here and destroyed in TearDown.
        for (SpriteRenderer* renderer : placed)
            renderer->GetGameObject().SetActive(false);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
