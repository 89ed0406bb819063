// MorixEngine.Sprite, MorixEngine.SpriteRenderer and MorixEngine.Sprites.DataUtility from C#
// scripts (SpriteScripts.cs): a sprite's rectangle, border, pivot in pixels and least size, the
// packing queries of unpacked and tightly packed sprites with their exception texts, the quad
// the mesh getters copy, a renderer driven through every property, and every member of a
// destroyed renderer or sprite throwing NullReferenceException without a message.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class SpriteBindingsTest : public test::ObjectModelBindingTest
{
protected:
    template<class... Arguments>
    static std::string Sprites(const char* method, Arguments... arguments)
    {
        std::string text = ScriptOf("SpriteScripts", method, arguments...);
        for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r'))
            text.erase(at, 1);
        return text;
    }

    // A 32 x 16 pixel sprite at 16 pixels a unit, pivot (0.25, 0.5), border (2, 3, 4, 5).
    Sprite& MakeSprite()
    {
        auto* sprite =
            static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        sprite->SetRectAndPivot(Rectf(4, 8, 32, 16), Vector2f(0.25f, 0.5f));
        sprite->SetPixelsToUnits(16.0f);
        sprite->SetBorder(Vector4f(2.0f, 3.0f, 4.0f, 5.0f));
        SpriteRenderData& data = sprite->GetRenderData();
        data.textureRect = sprite->GetRect();
        data.textureRectOffset = Vector2f(1.0f, 2.0f);
        data.GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 16.0f);
        return *sprite;
    }
};

TEST_F(SpriteBindingsTest, ASpriteReadsItsRectanglePivotBorderAndPacking)
{
    Sprite& sprite = MakeSprite();
    struct Case
    {
        const char* name;
        uint32_t settings;
        const char* packing;
    };
    const Case cases[] = {
        {"unpacked: the texture rectangle reads, the packing queries throw", 0,
         "True\n32\n1\nMorixEngine.MorixException|Sprite is not packed.\nMorixEngine.MorixException|Sprite is not packed.\n"},
        {"packed tightly: no texture rectangle", kSpriteSettingPacked | (3u << kSpriteSettingPackingRotationShift),
         "MorixEngine.MorixException|Sprite is not rectangle-packed. TextureRect is invalid.\n"
         "MorixEngine.MorixException|Sprite is not rectangle-packed. TextureRectOffset is invalid.\nTight\nRotate180\n"},
        {"packed as a rectangle", kSpriteSettingPacked | kSpriteSettingPackingModeRectangle, "32\n1\nRectangle\nNone\n"},
    };
    for (const Case& c : cases)
    {
        sprite.GetRenderData().settingsRaw = c.settings;
        const std::string packed = (c.settings & kSpriteSettingPacked) != 0 ? "True" : "False";
        // The first "True" line of the unpacked row is the texture test's.
        const std::string packing = c.settings == 0 ? std::string(c.packing).substr(5) : c.packing;
        EXPECT_EQ(Sprites("Read", M(&sprite)), "4 8 32 16\n2 3 4 5\n8 8\n6 8\n" + packed + "\n" + packing + "True\n") << c.name;
    }
    Object::Delete(&sprite);
}

// The quad of a 32 x 16 rectangle at 16 pixels a unit around the pivot (0.25, 0.5): x from -0.5
// to 1.5, y from -0.5 to 0.5, the top edge first.
TEST_F(SpriteBindingsTest, TheMeshGettersCopyTheSpritesOwnQuad)
{
    Sprite& sprite = MakeSprite();
    EXPECT_EQ(Sprites("Mesh", M(&sprite)), "-0.5 0.5,1.5 0.5,-0.5 -0.5,1.5 -0.5, 0,1,2,2,1,3,");
    Object::Delete(&sprite);
}

TEST_F(SpriteBindingsTest, ARendererIsDrivenThroughItsPropertiesAndADestroyedOneThrows)
{
    Sprite& sprite = MakeSprite();
    GameObject* gameObject = Make("Sprite");
    auto* renderer = static_cast<SpriteRenderer*>(AddComponent(*gameObject, SpriteRenderer::GetStaticTypeRecord()));
    EXPECT_EQ(Sprites("Drive", M(renderer), M(&sprite)), "True Sliced 3 2 Adaptive 0.25 0.5 0.25 1 0.75 True False VisibleOutsideMask True 3 2");
    EXPECT_EQ(renderer->GetSprite(), sprite.GetInstanceID());
    EXPECT_EQ(renderer->GetMaskInteraction(), 2);
    EXPECT_TRUE(renderer->GetFlipX());

    MonoObject* managed = M(renderer);
    DestroyObjectImmediate(gameObject);
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += "System.NullReferenceException|\n";
    EXPECT_EQ(Sprites("Each", managed), expected);

    MonoObject* managedSprite = M(&sprite);
    Object::Delete(&sprite);
    expected.clear();
    for (int i = 0; i < 18; ++i)
        expected += "System.NullReferenceException|\n";
    EXPECT_EQ(Sprites("EachOfSprite", managedSprite), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
