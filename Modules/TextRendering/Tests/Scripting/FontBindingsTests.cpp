// The Font calls from C# on the real scripting runtime (Managed/Tests/TextRenderingTestScripts):
// metrics truncated toward zero, glyph lookups answering the code itself, the character table
// written and read through the managed records, names, dynamic fonts over installed families,
// and a NullReferenceException without a message from every call on a destroyed font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/TextRendering/Bindings/TextRenderingScriptingClasses.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kNamespace = "Morix.TextRenderingTests";

std::string Call(const char* method, std::vector<void*> arguments)
{
    return test::ResultText(test::CallScriptMethod(test::kTextRenderingTestScriptsSlot, kNamespace, "FontCalls", method, std::move(arguments)));
}

class FontBindingsTest : public testing::Test
{
protected:
    void SetUp() override { ReleaseTextRenderingScriptingClasses(); }
    void TearDown() override { ReleaseTextRenderingScriptingClasses(); }
    MonoObject* Managed(Font& font) { return GetOrCreateManagedObject(&font); }

    test::ScopedScriptingManager scripting;
    test::ScopedRenderedFrames frames;
};

TEST_F(FontBindingsTest, MetricsAreTruncatedTowardZero)
{
    const struct
    {
        float lineSpacing;
        float ascent;
        int32_t size;
        const char* expected;
    } rows[] = {
        {11.9f, -3.7f, 16, "-3 11 16 False"},
        {-11.9f, 3.7f, 0, "3 -11 0 False"},
        {12.0f, 9.99f, 500, "9 12 500 False"},
    };
    for (const auto& row : rows)
    {
        test::MadeFont font;
        font->m_LineSpacing = row.lineSpacing;
        font.Record().m_Ascent = row.ascent;
        font->m_FontSize = row.size;
        EXPECT_EQ(Call("Metrics", {Managed(*font)}), row.expected) << row.lineSpacing << " " << row.ascent;
    }
}

TEST_F(FontBindingsTest, GlyphLookupsAnswerTheCodeAndOnlyTheFontsOwnSizeOfAStaticFont)
{
    test::MadeFont font;
    font->m_FontSize = 16;
    FontRecord& record = font.Record();
    record.m_AsciiStartOffset = 32;
    CharacterInfo info;
    info.index = 'A' - 32;
    info.advance = 7.0f;
    info.vert = Rectf(1.0f, 8.0f, 5.0f, -9.0f);
    record.m_CharacterRects.push_back(info);
    record.RebuildCharacterCache();
    MonoObject* managed = Managed(*font);
    int32_t code = 'A';
    int32_t size = 0;
    // Index 65 though the stored entry's is 33; the advance times the tracking of 1.
    EXPECT_EQ(Call("Character", {managed, &code, &size}), "True 65 7 0 0");
    size = 20;
    EXPECT_EQ(Call("Character", {managed, &code, &size}), "False 0 0 0 0") << "a static font has only its own size";
    code = 'B';
    size = 0;
    EXPECT_EQ(Call("Character", {managed, &code, &size}), "False 0 0 0 0");
}

TEST_F(FontBindingsTest, TheCharacterTableIsWrittenAndReadThroughTheManagedRecords)
{
    test::MadeFont font;
    font->m_FontSize = 12;
    MonoObject* managed = Managed(*font);
    int32_t count = 3;
    ASSERT_EQ(Call("WriteTable", {managed, &count}), "written");
    const FontRecord& record = font.Record();
    ASSERT_EQ(record.m_CharacterRects.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const CharacterInfo& info = record.m_CharacterRects[i];
        EXPECT_EQ(info.index, static_cast<int32_t>(i)) << "index -1 takes the element's position";
        EXPECT_EQ(info.size, 12) << "size 0 takes the font's size";
        EXPECT_EQ(info.advance, 3.0f + static_cast<float>(i));
        EXPECT_EQ(info.uv.x, 0.25f);
        EXPECT_EQ(info.uv.height, -0.0625f);
        EXPECT_EQ(info.vert.y, 7.0f);
        EXPECT_EQ(info.flipped, i == 1);
        EXPECT_EQ(info.scale, 1.0f);
        EXPECT_EQ(info.lastUsedFrame, 0);
    }
    EXPECT_EQ(Call("ReadTable", {managed}), "3;0 12 3 False 0.25 -9;1 12 4 True 0.25 -9;2 12 5 False 0.25 -9");
    count = -1;
    ASSERT_EQ(Call("WriteTable", {managed, &count}), "written");
    EXPECT_TRUE(record.m_CharacterRects.empty()) << "a null array empties the table";
    EXPECT_EQ(Call("ReadTable", {managed}), "0");
}

TEST_F(FontBindingsTest, NamesAreReadAsAnArrayAndNullOnesWrittenEmpty)
{
    test::MadeFont font;
    MonoObject* managed = Managed(*font);
    EXPECT_EQ(Call("Names", {managed}), "0:") << "no names give an empty array, not null";
    uint8_t none = 0;
    {
        test::LogCapture log;
        ASSERT_EQ(Call("SetNames", {managed, &none}), "set");
        EXPECT_TRUE(log.Contains("Font.names can only be set for dynamic fonts."));
    }
    EXPECT_EQ(Call("Names", {managed}), "0:");
    // Dynamic (without a texture to reset): a null element is an empty name, a null array none.
    font.Record().m_ConvertCase = kFontConvertCaseDynamic;
    ASSERT_EQ(Call("SetNames", {managed, &none}), "set");
    EXPECT_EQ(Call("Names", {managed}), "3:First||Third");
    none = 1;
    ASSERT_EQ(Call("SetNames", {managed, &none}), "set");
    EXPECT_EQ(Call("Names", {managed}), "0:");
}

TEST_F(FontBindingsTest, ScriptsCreateFontsAndDynamicFontsOverInstalledFamilies)
{
    MonoString* family = NewManagedString("DejaVu Sans");
    EXPECT_EQ(Call("Installed", {family}), "listed");
    // Dynamic, size 16, named after its first family, H present and placed with its code as the
    // index, both glyphs in the table, its own material until it is cleared.
    EXPECT_EQ(Call("Dynamic", {family}), "True 16 DejaVu Sans True True 72 True 2 True True");
    MonoString* name = NewManagedString("Plain");
    EXPECT_EQ(Call("Created", {name}), "Plain False True");
}

TEST_F(FontBindingsTest, EveryCallOnADestroyedFontThrowsWithoutAMessage)
{
    const std::string nullReference = "exception System.NullReferenceException []";
    std::string expected;
    for (int i = 0; i < 13; ++i)
        expected += (i > 0 ? ";" : "") + nullReference;
    EXPECT_EQ(Call("OnDestroyed", {}), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
