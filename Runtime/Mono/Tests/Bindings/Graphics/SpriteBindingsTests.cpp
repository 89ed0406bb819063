// MorixEngine.Sprite, MorixEngine.SpriteRenderer and MorixEngine.Sprites.DataUtility from C#
// scripts (SpriteScripts.cs): a sprite's rectangle, border, pivot in pixels and least size, the
// packing queries of unpacked and tightly packed sprites with their exception texts, the quad
// the mesh getters copy, a renderer driven through every property, and every member of a
// destroyed renderer or sprite throwing NullReferenceException without a message; sprites
// created from textures with the creation checks' texts, the geometry override and the
// physics-shape calls with their index, list and conversion rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Passes native sprites, textures and a renderer to C# script methods and compares the multi-line
// text that comes back. The helpers build a sprite with known numbers or a disc-shaped texture,
// and the expected strings follow from those numbers by hand. Sprites created by a script are
// reached natively through the instance ID the script prints for its last creation. Checks go both
// ways: what a script writes is read from the native object, and refusals appear either as
// exception text or as a captured log record. Objects are deleted by the test bodies, as the
// fixture keeps no list of them.
class SpriteBindingsTest : public test::ObjectModelBindingTest
{
protected:
    template<class... Arguments>
    static std::string Sprites(const char* method, Arguments... arguments)
    {
        // Carriage returns are removed so that the expected strings need only "\n", whatever line
        // ending the script's writer uses.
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
        // The pivot is a fraction of the rectangle: 0.25 * 32 and 0.5 * 16 give the "8 8" pixels
        // the Read test expects.
        sprite->SetRectAndPivot(Rectf(4, 8, 32, 16), Vector2f(0.25f, 0.5f));
        sprite->SetPixelsToUnits(16.0f);
        // Left, bottom, right, top. Opposite sides add up to the least size: 2 + 4 = 6 wide and 3
        // + 5 = 8 high.
        sprite->SetBorder(Vector4f(2.0f, 3.0f, 4.0f, 5.0f));
        SpriteRenderData& data = sprite->GetRenderData();
        // The render data is filled by hand, with an offset unlike the rectangle's corner so that
        // the two cannot be confused in the output.
        data.textureRect = sprite->GetRect();
        data.textureRectOffset = Vector2f(1.0f, 2.0f);
        // Comes after the rectangle, pivot and border are set, because the quad is built from the
        // sprite's rectangle and offset.
        data.GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 16.0f);
        return *sprite;
    }

    // A size x size texture, opaque inside the disc of radius size * 3 / 8 about its centre.
    Texture2D& MakeDiscTexture(int size)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        EXPECT_TRUE(texture->InitTexture(size, size, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        std::vector<ColorRGBA32> pixels(size_t(size) * size_t(size));
        const float radius = float(size) * 0.375f;
        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                // Distances are taken from pixel centres. For size 64 the radius is 24, so in row
                // 32 column 8 is opaque (23.5 from the middle) and column 7 is clear (24.5).
                const float dx = float(x) + 0.5f - float(size) / 2.0f;
                const float dy = float(y) + 0.5f - float(size) / 2.0f;
                pixels[size_t(y) * size_t(size) + size_t(x)] = ColorRGBA32(255, 255, 255, dx * dx + dy * dy < radius * radius ? 255 : 0);
            }
        }
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        return *texture;
    }

    // The parameters are taken by value so that their addresses can be handed to the script for
    // the length of the call. Mesh type 0 is used below for a plain quad and 1 for a tight
    // outline.
    std::string Create(MonoObject* texture, Rectf rect, Vector2f pivot, float pixelsPerUnit, int32_t meshType)
    {
        return Sprites("Create", texture, &rect.x, &rect.y, &rect.width, &rect.height, &pivot.x, &pivot.y, &pixelsPerUnit, &meshType);
    }

    // The sprite the script's last successful creation made.
    Sprite* LastCreated() { return PPtr<Sprite>::FromInstanceID(std::atoi(Sprites("LastCreated").c_str())).Get(); }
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
    // The raw settings word chooses the row. Zero is unpacked, the packed bit alone means tight,
    // and the rectangle bit changes the mode; the rotation value 3 shifted into place reads as
    // Rotate180.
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
        // The packed flag is printed just before the packing lines. The unpacked row's text starts
        // with its own "True" and newline, five characters that the substr(5) below drops.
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
    // Four corners, then the indices of two triangles sharing the edge 1-2. The rectangle's corner
    // (4, 8) does not move the quad: x runs from (0 - 8) / 16 to (32 - 8) / 16.
    EXPECT_EQ(Sprites("Mesh", M(&sprite)), "-0.5 0.5,1.5 0.5,-0.5 -0.5,1.5 -0.5, 0,1,2,2,1,3,");
    Object::Delete(&sprite);
}

TEST_F(SpriteBindingsTest, ARendererIsDrivenThroughItsPropertiesAndADestroyedOneThrows)
{
    Sprite& sprite = MakeSprite();
    GameObject* gameObject = Make("Sprite");
    auto* renderer = static_cast<SpriteRenderer*>(AddComponent(*gameObject, SpriteRenderer::GetStaticTypeRecord()));
    EXPECT_EQ(Sprites("Drive", M(renderer), M(&sprite)), "True Sliced 3 2 Adaptive 0.25 0.5 0.25 1 0.75 True False VisibleOutsideMask True 3 2");
    // The script's own read-back could agree with itself, so the native renderer is asked too; 2
    // is the VisibleOutsideMask the script printed.
    EXPECT_EQ(renderer->GetSprite(), sprite.GetInstanceID());
    EXPECT_EQ(renderer->GetMaskInteraction(), 2);
    EXPECT_TRUE(renderer->GetFlipX());

    // The managed object has to be fetched before its native side goes. Destroying the game object
    // takes the renderer with it.
    MonoObject* managed = M(renderer);
    DestroyObjectImmediate(gameObject);
    std::string expected;
    // One line for each of the 20 members the script tries, with an empty message after the bar.
    for (int i = 0; i < 20; ++i)
        expected += "System.NullReferenceException|\n";
    EXPECT_EQ(Sprites("Each", managed), expected);

    MonoObject* managedSprite = M(&sprite);
    Object::Delete(&sprite);
    expected.clear();
    for (int i = 0; i < 19; ++i)
        expected += "System.NullReferenceException|\n";
    EXPECT_EQ(Sprites("EachOfSprite", managedSprite), expected);
    expected.clear();
    for (int i = 0; i < 5; ++i)
        expected += "System.NullReferenceException|\n";
    EXPECT_EQ(Sprites("EachPhysicsOfSprite", managedSprite), expected);
}

TEST_F(SpriteBindingsTest, ScriptsCreateSpritesFromTexturesWithTheChecksTexts)
{
    Texture2D& texture = MakeDiscTexture(64);
    MonoObject* managed = M(&texture);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        MonoObject* texture;
        Rectf rect;
        float pixelsPerUnit;
        const char* expected;
    };
    // The first row reads as rectangle, pixels per unit, 4 vertices, 6 indices and one outline of
    // 4 points at 64 / 100 / 2 = 0.32. The 65-wide row also has a zero scale, and gets the
    // rectangle's text, which fixes the order of the checks. NaN compares false with every number,
    // so the NaN rows need checks that do not merely look for a value too large.
    const Case cases[] = {
        {"a quad of the whole texture", managed, Rectf(0, 0, 64, 64), 100.0f,
         "0 0 64 64 100 4 6 1:4 -0.32 -0.32 0.32 -0.32 0.32 0.32 -0.32 0.32"},
        {"past the right edge", managed, Rectf(0.5f, 0, 64, 64), 100.0f,
         "System.ArgumentException|Could not create sprite (0.500000, 0.000000, 64.000000, 64.000000) from a 64x64 texture."},
        {"the rectangle is checked before the scale", managed, Rectf(0, 0, 65, 64), 0.0f,
         "System.ArgumentException|Could not create sprite (0.000000, 0.000000, 65.000000, 64.000000) from a 64x64 texture."},
        {"no scale", managed, Rectf(0, 0, 64, 64), 0.0f, "System.ArgumentException|PixelToUnits must be set to a positive non-zero value."},
        {"a NaN scale", managed, Rectf(0, 0, 64, 64), nan, "System.ArgumentException|PixelToUnits must be set to a positive non-zero value."},
        {"a NaN rectangle", managed, Rectf(nan, 0, 32, 32), 100.0f,
         "System.ArgumentException|Could not create sprite (nan, 0.000000, 32.000000, 32.000000) from a 64x64 texture."},
        {"a null texture", nullptr, Rectf(0, 0, 64, 64), 100.0f, "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Create(c.texture, c.rect, Vector2f(0.5f, 0.5f), c.pixelsPerUnit, 0), c.expected) << c.what;

    // A tight request traces the disc: more than four vertices, whole triangles, one outline.
    const std::string tight = Create(managed, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32.0f, 1);
    std::istringstream fields(tight);
    float x = 0, y = 0, w = 0, h = 0, ppu = 0;
    int vertices = 0, indices = 0;
    std::string outlines;
    // An exception text fails at the first number and stops the test here, with the text shown.
    ASSERT_TRUE(fields >> x >> y >> w >> h >> ppu >> vertices >> indices >> outlines) << tight;
    EXPECT_EQ(ppu, 32.0f);
    EXPECT_GT(vertices, 4);
    EXPECT_EQ(indices % 3, 0);
    // Six indices are the two triangles of a quad, so a traced shape needs more.
    EXPECT_GT(indices, 6);
    EXPECT_EQ(outlines.substr(0, 2), "1:");
    Sprite* made = LastCreated();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->GetRenderData().settingsRaw & kSpriteSettingMeshTypeTight, 0u);
    // The count the script saw has to be that of the native mesh.
    EXPECT_EQ(int(made->GetRenderData().GetMeshData()->vertexData.GetVertexCount()), vertices);
    Object::Delete(made);
    Object::Delete(&texture);
}

TEST_F(SpriteBindingsTest, TheGeometryOverrideChecksItsArraysAndRefusesQuads)
{
    Texture2D& texture = MakeDiscTexture(64);
    // At 32 pixels a unit with a centred pivot, pixels 0 and 64 become -1 and 1, which the
    // override below returns.
    Create(M(&texture), Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32.0f, 1);
    Sprite* tight = LastCreated();
    ASSERT_NE(tight, nullptr);
    MonoObject* managed = M(tight);
    EXPECT_EQ(Sprites("Override", managed, S("0 0 64 0 64 64"), S("0 1 2")), "returned -1 -1,1 -1,1 1, 0,1,2,");
    {
        test::LogCapture log;
        // Four indices are not whole triangles. The call logs and returns, and the triangle of the
        // override before stays.
        EXPECT_EQ(Sprites("Override", managed, S("0 0 64 0 64 64 0 64"), S("0 1 2 3")), "returned -1 -1,1 -1,1 1, 0,1,2,");
        EXPECT_TRUE(log.ContainsFor("Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.",
                                    tight->GetInstanceID()));
    }
    // Null arrays count as empty: an empty mesh.
    EXPECT_EQ(Sprites("Override", managed, nullptr, nullptr), "returned  ");

    // A quad sprite refuses an override even with valid arrays: the log names it and its mesh is
    // unchanged.
    Sprite& quad = MakeSprite();
    quad.SetName("Quad");
    test::LogCapture log;
    EXPECT_EQ(Sprites("Override", M(&quad), S("0 0 1 0 0 1"), S("0 1 2")), "returned -0.5 0.5,1.5 0.5,-0.5 -0.5,1.5 -0.5, 0,1,2,2,1,3,");
    EXPECT_TRUE(log.ContainsFor("Not allowed to override geometry on sprite 'Quad'", quad.GetInstanceID()));
    Object::Delete(&quad);
    Object::Delete(tight);
    Object::Delete(&texture);
}

TEST_F(SpriteBindingsTest, PhysicsShapesAreReadIntoListsAndOverriddenFromPixels)
{
    Sprite& sprite = MakeSprite();
    // 100 x 50 pixels at 100 a unit span -0.5 to 0.5 and -0.25 to 0.25. In the last expected line,
    // -0.495 is half a pixel from the left edge, so fractions of a pixel survive.
    sprite.SetRectAndPivot(Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f));
    sprite.SetPixelsToUnits(100.0f);
    test::LogCapture log;
    EXPECT_EQ(Sprites("Physics", M(&sprite)),
              "2 3 4\n"
              "0\n"
              "System.IndexOutOfRangeException|Index (2) is out of bounds (0-1)\n"
              "System.IndexOutOfRangeException|Index (-1) is out of bounds (0-1)\n"
              "returned\n"
              "3 3 True 1 0 0 0.5 0 0 0.25 9 9\n"
              "4 4 -0.5 -0.25 0.5 0.25\n"
              "System.ArgumentException|Physics Shape at 0 has less than 3 vertices (2).\n"
              "System.ArgumentException|Physics Shape at 0 has less than 3 vertices (0).\n"
              "-0.5 -0.25 -0.495 -0.25\n");
    // The point count and the single override log the same text, with the sprite.
    int logged = 0;
    // The closing full stop is part of the search text; the exceptions' wording ends without it.
    for (const std::string& message : log.Messages())
        logged += message.find("Index (2) is out of bounds (0-1).") != std::string::npos ? 1 : 0;
    EXPECT_EQ(logged, 2);
    EXPECT_TRUE(log.ContainsFor("Index (2) is out of bounds (0-1).", sprite.GetInstanceID()));

    // The script's last override left one shape, and the "1" ending the next expected text shows
    // that it is still there.
    ASSERT_EQ(sprite.GetPhysicsShape().size(), 1u);
    // A negative count is refused without a change.
    EXPECT_EQ(Sprites("NegativeCount", M(&sprite)), "System.ArgumentException|Physics Shape count -1 is negative. 1");
    Object::Delete(&sprite);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
