// Fonts made by code: the defaults split between construction and Reset, dynamic fonts with
// their own texture and material, the name setter, the font's texture through its reference or
// its material, and the awake's name check.
#include "Modules/TextRendering/Fonts/Font.h"

#include <gtest/gtest.h>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
dynamic_array<String> Names(std::initializer_list<const char*> names)
{
    // The list lives in temporary memory. CreateDynamicFont's test below finds the font's own
    // strings under kMemFont, so the label given here does not reach the font.
    dynamic_array<String> list(kMemTempAlloc);
    for (const char* name : names)
        list.push_back(String(name));
    return list;
}

// Deletes a made font with its texture and material.
struct DynamicFont
{
    explicit DynamicFont(Font* made) : font(made) {}
    ~DynamicFont()
    {
        // A failed ASSERT_NE on the font leaves the test early and still runs this destructor, so
        // a null font has to be let through before its fields are read.
        if (font == nullptr)
            return;
        // The texture and the material are found through the font's own reference fields, so both
        // go before the font that holds those IDs is deleted.
        Object::Delete(PPtr<Object>::FromInstanceID(font->m_Texture).Get());
        Object::Delete(PPtr<Object>::FromInstanceID(font->m_DefaultMaterial).Get());
        Object::Delete(font);
    }
    // A copy would hold the same pointer and delete the font and its two objects a second time.
    DynamicFont(const DynamicFont&) = delete;
    DynamicFont& operator=(const DynamicFont&) = delete;
    Font* font;
};

TEST(Font, ConstructionSetsTheRecordsDefaultsAndResetTheFourOthers)
{
    test::MadeFont font(false);
    const FontRecord& record = font.Record();
    EXPECT_EQ(font->m_FontSize, 0);
    EXPECT_EQ(font->m_DefaultMaterial, 0);
    EXPECT_EQ(font->m_Texture, 0);
    EXPECT_EQ(record.m_CharacterSpacing, 0);
    EXPECT_EQ(record.m_CharacterPadding, 1);
    EXPECT_FALSE(record.m_UseLegacyBoundsCalculation);
    EXPECT_EQ(record.m_PixelScale, 0.1f);
    EXPECT_EQ(record.m_DefaultStyle, kFontStyleNormal);
    EXPECT_EQ(record.m_FontRenderingMode, kFontRenderingSmooth);
    EXPECT_EQ(record.m_Ascent, 0.0f);
    EXPECT_EQ(record.m_Descent, 0.0f);
    EXPECT_EQ(record.m_TextureWidth, 256u);
    EXPECT_EQ(record.m_TextureHeight, 256u);
    EXPECT_EQ(record.m_PageSize, 1);
    EXPECT_EQ(record.m_PageIndex, 0);
    EXPECT_TRUE(record.m_CharacterRects.empty());
    EXPECT_TRUE(record.m_KerningValues.empty());
    EXPECT_TRUE(record.m_FontData.empty());
    EXPECT_TRUE(record.m_FontNames.empty());
    EXPECT_TRUE(record.m_FallbackFonts.empty());
    EXPECT_TRUE(record.m_PlacedRects.empty());
    // An empty atlas starts with one free position, its corner (0, 0), and the search position is
    // an iterator to that same entry.
    ASSERT_EQ(record.m_FreePositions.size(), 1u);
    EXPECT_EQ(record.m_FreePositions.begin()->x, 0);
    EXPECT_EQ(record.m_FreePositions.begin()->y, 0);
    EXPECT_TRUE(record.m_SearchPosition == record.m_FreePositions.begin());
    ASSERT_NE(record.m_FaceCache, nullptr);
    EXPECT_TRUE(record.m_FaceCache->IsEmpty());
    EXPECT_EQ(record.m_CharacterRects.GetLabel(), font->GetMemoryLabel());

    // Values unlike the defaults, so that a field Reset skips would show. The padding is the
    // counterpart: it is a construction default, and its 5 has to survive the Reset.
    font.Record().m_CharacterPadding = 5;
    font.Record().m_Tracking = 3.0f;
    font.Record().m_AsciiStartOffset = 9;
    font.Record().m_ConvertCase = kFontConvertCaseDynamic;
    font->m_LineSpacing = 7.0f;
    font->Reset();
    EXPECT_EQ(font->m_LineSpacing, 0.1f);
    EXPECT_EQ(record.m_Tracking, 1.0f);
    EXPECT_EQ(record.m_AsciiStartOffset, 0);
    EXPECT_EQ(record.m_ConvertCase, kFontConvertCaseNone);
    EXPECT_EQ(record.m_CharacterPadding, 5) << "Reset leaves the construction defaults alone";
}

TEST(Font, ADynamicFontGetsItsTextureMaterialAndAtMostSizeFiveHundred)
{
    // The font shader is made before the font, because the new font's material is expected to hold
    // exactly this shader.
    test::BuiltinTextResources builtin;
    Shader* fontShader = builtin.MakeFontShader();
    // The requested size 800 is above the limit and comes back as 500; the font of size 12 at the
    // end of the test is below it and stays as asked.
    DynamicFont made(CreateDynamicFont(Names({"DejaVu Sans", "Foo"}), 800));
    Font* font = made.font;
    ASSERT_NE(font, nullptr);
    EXPECT_LT(font->GetInstanceID(), 0) << "a run-time object";
    EXPECT_EQ(font->m_FontSize, 500);
    EXPECT_TRUE(font->GetRecord().IsDynamic());
    EXPECT_STREQ(font->GetName(), "DejaVu Sans");
    ASSERT_EQ(font->GetRecord().m_FontNames.size(), 2u);
    EXPECT_STREQ(font->GetRecord().m_FontNames[1].c_str(), "Foo");
    EXPECT_EQ(font->GetRecord().m_FontNames[0].GetLabel(), kMemFont);

    Texture2D* texture = PPtr<Texture2D>::FromInstanceID(font->m_Texture).Get();
    Material* material = PPtr<Material>::FromInstanceID(font->m_DefaultMaterial).Get();
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(texture->GetName(), "DejaVu Sans");
    EXPECT_STREQ(material->GetName(), "DejaVu Sans");
    EXPECT_EQ(material->GetShader(), fontShader);
    // Three objects are tied together here: the material's main texture, the font's texture
    // reference and what GetTexture returns must name one and the same texture.
    EXPECT_EQ(material->GetTexture(FastPropertyName("_MainTex")), texture);
    EXPECT_EQ(font->GetTexture(), texture->GetInstanceID());

    DynamicFont small(CreateDynamicFont(Names({"DejaVu Sans"}), 12));
    EXPECT_EQ(small.font->m_FontSize, 12);
}

TEST(Font, AnEmptyNameListIsQuietAtCreationAndArialAfterAReadBack)
{
    test::BuiltinTextResources builtin;
    builtin.MakeFontShader();
    // One capture spans creation, read and awake. The check that the message is absent therefore
    // stands before the read, while creation is the sole thing that could have logged it.
    test::LogCapture log;
    DynamicFont made(CreateDynamicFont(Names({}), 16));
    ASSERT_NE(made.font, nullptr);
    EXPECT_TRUE(made.font->GetRecord().m_FontNames.empty());
    EXPECT_FALSE(log.Contains("Font does not contain font names!"));

    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*made.font);
    // The bytes go into a second font, so its empty name list comes from the stream. The awake,
    // not the read, is what logs and puts "Arial" in.
    test::MadeFont read(false);
    ASSERT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
    EXPECT_TRUE(read.Record().IsDynamic());
    read->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // The message must carry the ID of the font that was awakened, not that of the font whose
    // bytes were written.
    EXPECT_TRUE(log.ContainsFor("Font does not contain font names!", read->GetInstanceID()));
    ASSERT_EQ(read.Record().m_FontNames.size(), 1u);
    EXPECT_STREQ(read.Record().m_FontNames[0].c_str(), "Arial");
}

// A glyph the names' reset would drop, in the table and the cache.
void PlaceGlyph(FontRecord& record)
{
    // The glyph goes into the table and the lookup cache separately, since a reset that emptied
    // one and left the other would make the two disagree.
    CharacterInfo info;
    info.index = 'A';
    info.size = 16;
    record.m_CharacterRects.push_back(info);
    record.InsertCachedCharacter(info);
}

TEST(Font, NamesEqualByteForByteResetNothingAndNamesDifferingInCaseResetTheTexture)
{
    test::MadeFont font;
    FontRecord& record = font.Record();
    // SetFontNames refuses a font that is not dynamic, so the conversion is set before the first
    // call.
    record.m_ConvertCase = kFontConvertCaseDynamic;
    record.SetFontNames(Names({"DejaVu Sans", "Arial"}));
    // The glyph is the witness: it stays as long as the names compare equal and is gone once a
    // call has reset the font.
    PlaceGlyph(record);
    record.SetFontNames(Names({"DejaVu Sans", "Arial"}));
    EXPECT_EQ(record.m_CharacterRects.size(), 1u) << "the same names change nothing";
    EXPECT_EQ(record.GetCharacterCache().size(), 1u);
    record.SetFontNames(Names({"DejaVu Sans", "arial"}));
    EXPECT_TRUE(record.m_CharacterRects.empty());
    EXPECT_TRUE(record.GetCharacterCache().empty());
    ASSERT_EQ(record.m_FontNames.size(), 2u);
    EXPECT_STREQ(record.m_FontNames[1].c_str(), "arial");
    // The previous call emptied the table. Without a new glyph the last check would pass even if
    // the shorter list reset nothing.
    PlaceGlyph(record);
    record.SetFontNames(Names({"DejaVu Sans"}));
    EXPECT_TRUE(record.m_CharacterRects.empty()) << "a shorter list is another list";
}

TEST(Font, AStaticFontRefusesNames)
{
    test::MadeFont font;
    // The name is put straight into the record, because the setter under test would refuse it on a
    // static font.
    font.Record().m_FontNames.push_back(String("Kept"));
    test::LogCapture log;
    font.Record().SetFontNames(Names({"Other"}));
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "Font.names can only be set for dynamic fonts.");
    // ID 0 means the message is logged without an object, unlike the missing-names message, which
    // carries the font's ID.
    EXPECT_EQ(log.Records()[0].instanceID, 0);
    ASSERT_EQ(font.Record().m_FontNames.size(), 1u);
    EXPECT_STREQ(font.Record().m_FontNames[0].c_str(), "Kept");
}

TEST(Font, TheTextureIsTheReferenceWhenItResolvesElseTheMaterialsMainTexture)
{
    test::BuiltinTextResources builtin;
    Shader* fontShader = builtin.MakeFontShader();
    DynamicFont made(CreateDynamicFont(Names({"DejaVu Sans"}), 16));
    Font* font = made.font;
    const InstanceID texture = font->m_Texture;
    EXPECT_EQ(font->GetTexture(), texture);

    test::MadeFont other;
    // This font borrows the IDs of the first font's objects; the texture and material are still
    // deleted by the DynamicFont above.
    other->m_DefaultMaterial = font->m_DefaultMaterial;
    EXPECT_EQ(other->GetTexture(), texture) << "no texture reference: the material's \"_MainTex\"";
    // This ID resolves, but to a Material. The lookup has to check the type as well as the
    // existence before it trusts the reference, and otherwise go on to the material.
    other->m_Texture = font->m_DefaultMaterial;
    EXPECT_EQ(other->GetTexture(), texture) << "a reference to something that is not a texture";
    other->m_Texture = 987654;
    EXPECT_EQ(other->GetTexture(), texture) << "a reference that does not resolve";
    // The texture reference still fails to resolve here, so the answer rests on the material
    // reference, which now names a Shader. With neither usable the result is 0.
    other->m_DefaultMaterial = fontShader->GetInstanceID();
    EXPECT_EQ(other->GetTexture(), 0) << "a material reference to something that is not a material";
    other->m_DefaultMaterial = 0;
    EXPECT_EQ(other->GetTexture(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
