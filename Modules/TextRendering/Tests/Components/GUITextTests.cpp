// GUIText over the static fixture font: screen rectangles pixel-exact and scaled (worked out by
// hand from the fixture's metrics: "AB" is a block 10 by 10 layout units, pixel scale 0.1), hit
// tests, the font and material fallbacks with their messages, and the stored form against
// hand-written bytes.
#include "Modules/TextRendering/Components/GUIText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/Layout/TextPlacement.h"
#include "Modules/TextRendering/Tests/Support/TextFixtureFont.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test runs against a 640 by 480 screen that stands in for the global screen manager from
// SetUp to TearDown. gtest builds a new fixture per test, so the font, builder and screen below
// are not shared between tests.
class GUITextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TextMeshGenerator::ClearCache();
        // Saved before it is replaced. The screen is a member of the fixture, so the global
        // pointer would dangle after the test if TearDown did not put the old one back.
        m_SavedScreen = ScreenManagerInstance();
        screen.width = 640;
        screen.height = 480;
        SetScreenManagerInstance(&screen);
        // A font without a material has no font to lay out with unless the default font is there.
        m_FontMaterial = test::ProduceForTest<Material>();
        // The font holds an instance ID, not a pointer, so deleting the material does not clear
        // it; TearDown does that by hand.
        font.GetFont().m_DefaultMaterial = m_FontMaterial->GetInstanceID();
    }
    void TearDown() override
    {
        // The nodes with their texts go first, while the font and material they refer to still
        // exist. The font's ID is then zeroed before the material it names is deleted.
        builder.DeleteAll();
        font.GetFont().m_DefaultMaterial = 0;
        Object::Delete(m_FontMaterial);
        TextMeshGenerator::ClearCache();
        SetScreenManagerInstance(m_SavedScreen);
    }

    // The position is in fractions of the screen: (0.5, 0.5) is pixel (320, 240). Each call
    // overwrites gameObject, so a test reaches only its latest node through it.
    GUIText& MakeText(const char* text, Vector3f position, bool pixelCorrect = true)
    {
        gameObject = builder.MakeNode("GUI text");
        gameObject->QueryTransform()->SetPosition(position);
        GUIText* made = test::ProduceForTest<GUIText>();
        made->Reset();
        gameObject->AppendComponentPair(made);
        made->SetFont(font.GetFont().GetInstanceID());
        made->m_Text.AssignChars(text, std::strlen(text));
        made->m_PixelCorrect = pixelCorrect;
        return *made;
    }

    // Members are destroyed in reverse order, so the builder goes before the font and the font
    // before the screen.
    test::SizedScreen screen;
    test::ScopedRenderedFrames frames;
    test::FixtureFont font;
    test::GameObjectBuilder builder;
    GameObject* gameObject = nullptr;

private:
    ScreenManager* m_SavedScreen = nullptr;
    Material* m_FontMaterial = nullptr;
};

void ExpectRect(const Rectf& rect, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(rect.x, x);
    EXPECT_FLOAT_EQ(rect.y, y);
    EXPECT_FLOAT_EQ(rect.width, width);
    EXPECT_FLOAT_EQ(rect.height, height);
}

TEST_F(GUITextTest, PixelExactRectanglesRoundTheAnchorPointAndPlaceTheBlockByAnchor)
{
    GUIText& text = MakeText("AB", Vector3f(0.5f, 0.5f, 0.0f));
    // y grows upward and a rectangle's y is its lower edge: with the block's top at 239 and a
    // height of 10, y is 229.
    text.m_PixelOffset = Vector2f(0.4f, -0.6f);
    // floor(320 + 0.4 + 0.5) = 320, floor(240 - 0.6 + 0.5) = 239; anchor 0 hangs the block below.
    ExpectRect(text.GetScreenRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f)), 320.0f, 229.0f, 10.0f, 10.0f);
    // Anchor 8: the block's lower-right corner on the anchor point.
    text.m_Anchor = 8;
    ExpectRect(text.GetScreenRect(Rectf()), 310.0f, 239.0f, 10.0f, 10.0f);
    // Anchor 4 centres it.
    text.m_Anchor = 4;
    // Half the block to each side of the anchor point: 320 - 5 = 315 and 239 - 5 = 234.
    ExpectRect(text.GetScreenRect(Rectf()), 315.0f, 234.0f, 10.0f, 10.0f);

    // The rectangle spans x 315 to 325 and y 234 to 244. Its lower-left corner hits; x = 325, on
    // the right edge, misses although y = 240 is inside.
    EXPECT_TRUE(text.HitTest(315.0f, 234.0f, Rectf(0.0f, 0.0f, 640.0f, 480.0f)));
    EXPECT_FALSE(text.HitTest(325.0f, 240.0f, Rectf(0.0f, 0.0f, 640.0f, 480.0f)));
}

TEST_F(GUITextTest, ScaledRectanglesFollowTheTransformScaleAndIgnoreThePixelOffset)
{
    GUIText& text = MakeText("AB", Vector3f(0.25f, 0.75f, 3.0f), false);
    // Large enough to show if it were applied: the left edge would move from 160 to 210.
    text.m_PixelOffset = Vector2f(50.0f, 50.0f);
    // s = 0.05 * 0.1: 10 units are 0.05 of the screen, 32 by 24 pixels; the top edge at 0.75 * 480.
    ExpectRect(text.GetScreenRect(Rectf()), 160.0f, 336.0f, 32.0f, 24.0f);
    gameObject->QueryTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    // The top edge stays at 360 while the size doubles, so the lower edge drops to 360 - 48 = 312.
    ExpectRect(text.GetScreenRect(Rectf()), 160.0f, 312.0f, 64.0f, 48.0f);
}

TEST_F(GUITextTest, EmptyTextHasAnEmptyRectangle)
{
    GUIText& text = MakeText("", Vector3f(0.5f, 0.5f, 0.0f));
    // The anchor point would be (320, 240), but without text the position is zero too, not just
    // the size.
    ExpectRect(text.GetScreenRect(Rectf()), 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST_F(GUITextTest, TheMaterialFallsBackOnTheFontsAndTheDefaultFontsWithItsMessagesPerCall)
{
    GUIText& text = MakeText("AB", Vector3f(0.5f, 0.5f, 0.0f));
    Material* own = test::ProduceForTest<Material>();
    // Resolved now because the font's ID is zeroed below and the last line needs the pointer to
    // restore it.
    Material* fontMaterial = PPtr<Material>::FromInstanceID(font.GetFont().m_DefaultMaterial).Get();
    text.SetMaterial(own);
    GUIText::FontAndMaterial both = text.GetFontAndMaterial();
    EXPECT_EQ(both.font, &font.GetFont());
    EXPECT_EQ(both.material, own);

    text.SetMaterial(nullptr);
    EXPECT_EQ(text.GetFontAndMaterial().material, fontMaterial);

    // An assigned font without a material: the default font's material, or the messages while
    // there is no default font, once per call.
    font.GetFont().m_DefaultMaterial = 0;
    test::LogCapture log;
    both = text.GetFontAndMaterial();
    // Both outcomes are accepted, as the test does not itself provide a default font.
    if (Font* defaultFont = GetDefaultFont(); defaultFont != nullptr)
    {
        EXPECT_EQ(both.font, &font.GetFont());
        EXPECT_EQ(both.material != nullptr ? both.material->GetInstanceID() : 0, defaultFont->GetMaterial());
    }
    else
    {
        // The assigned font still exists, yet the pair comes back with neither half set.
        EXPECT_EQ(both.font, nullptr);
        EXPECT_EQ(both.material, nullptr);
        // A second call must add a second message; the exact list comparison would also catch a
        // message logged only once.
        text.GetFontAndMaterial();
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Couldn't load default font!", "Couldn't load default font!"}));
    }
    Object::Delete(own);
    font.GetFont().m_DefaultMaterial = fontMaterial->GetInstanceID();
}

TEST_F(GUITextTest, StoredFormReadsAndWritesBackByteEqual)
{
    GUIText& text = MakeText("x", Vector3f(0.0f, 0.0f, 0.0f));
    test::HandWrittenBytes bytes;
    bytes.Int32(gameObject->GetInstanceID()).Int64(0).UInt8(1).Align();
    bytes.Text("Score");
    // Anchor, alignment, pixel offset x and y, line spacing, tab size. The values all differ, so
    // two swapped fields would fail the checks below.
    bytes.Int16(5).Int16(1).Float(2.5f).Float(-3.0f).Float(1.25f).Float(6.0f);
    bytes.Int32(0x1234).Int64(0).Int32(0x5678).Int64(0);
    bytes.Int32(20).Int32(2);
    bytes.Bytes({0xFF, 0x80, 0x40, 0x20});
    // Pixel-correct, then rich text. MakeText set the first to true, so reading false shows that
    // the stored byte arrived.
    bytes.UInt8(0).UInt8(0);
    const dynamic_array<uint8_t> stored = bytes.ToArray();
    EXPECT_EQ(test::ReadObjectBytes(stored, text), stored.size());
    EXPECT_STREQ(text.m_Text.c_str(), "Score");
    EXPECT_EQ(text.m_Anchor, 5);
    EXPECT_EQ(text.m_Alignment, 1);
    EXPECT_EQ(text.m_PixelOffset.x, 2.5f);
    EXPECT_EQ(text.m_PixelOffset.y, -3.0f);
    EXPECT_EQ(text.m_LineSpacing, 1.25f);
    EXPECT_EQ(text.m_TabSize, 6.0f);
    EXPECT_EQ(text.GetFontID(), 0x1234);
    EXPECT_EQ(text.GetMaterialID(), 0x5678);
    EXPECT_EQ(text.m_FontSize, 20);
    EXPECT_EQ(text.m_FontStyle, 2);
    EXPECT_EQ(text.m_Color, ColorRGBA32(0xFF, 0x80, 0x40, 0x20));
    EXPECT_FALSE(text.m_PixelCorrect);
    EXPECT_FALSE(text.m_RichText);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(text);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), std::vector<uint8_t>(stored.begin(), stored.end()));

    // Cut short: nothing changes.
    dynamic_array<uint8_t> cut = stored;
    // Drops both flags and the colour's last byte. The anchor lies well before the cut, so a
    // field-by-field read would already have stored 5 over the 3 set below.
    cut.resize_uninitialized(cut.size() - 3);
    text.m_Anchor = 3;
    test::ReadObjectBytes(cut, text);
    EXPECT_EQ(text.m_Anchor, 3);

    TypeTree tree;
    test::BuildObjectTypeTree(text, tree);
    EXPECT_EQ(tree.Root().Node().version, 3);
    // Masked, so other flags on the field do not matter.
    EXPECT_EQ(tree.Root().FindByPath("m_PixelOffset").Node().metaFlags & 0x200000u, 0x200000u);
    EXPECT_EQ(tree.Root().FindByPath("m_FontStyle").Node().metaFlags & 0x800000u, 0x800000u);
    EXPECT_STREQ(tree.Root().FindByPath("m_Color").TypeName(), "ColorRGBA");
    EXPECT_STREQ(tree.Root().FindByPath("m_Material").TypeName(), "PPtr<Material>");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
