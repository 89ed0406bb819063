// Fonts seen from scripts on the real scripting runtime: the module's managed-class record is
// filled from its assembly, and a dynamic font whose texture is rebuilt tells the managed Font
// class once per rebuilding request (Managed/Tests/TextRenderingTestScripts counts the event).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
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

void StartWatching(bool throwing)
{
    // The invoke takes a value argument by its address, so the flag is a local that lives until
    // the call returns.
    uint8_t flag = throwing ? 1 : 0;
    test::CallScriptMethod(test::kTextRenderingTestScriptsSlot, kNamespace, "RebuiltWatch", "Start", {&flag});
}

// The text holds the number of events and the instance ID of the font they named, or "0 0" when
// none came.
std::string StopWatching()
{
    return test::ResultText(test::CallScriptMethod(test::kTextRenderingTestScriptsSlot, kNamespace, "RebuiltWatch", "Stop", {}));
}

// A dynamic font of the installed "DejaVu Sans" faces, its texture and material deleted with it.
struct WatchedFont
{
    WatchedFont()
    {
        dynamic_array<String> names(kMemTempAlloc);
        names.push_back(String("DejaVu Sans"));
        font = CreateDynamicFont(names, 16);
    }
    // The texture and material are found through IDs stored in the font, so they go before it. The
    // null check matters because a test that fails its assertion on the font still runs this
    // destructor.
    ~WatchedFont()
    {
        if (font == nullptr)
            return;
        Object::Delete(PPtr<Object>::FromInstanceID(font->m_Texture).Get());
        Object::Delete(PPtr<Object>::FromInstanceID(font->m_DefaultMaterial).Get());
        Object::Delete(font);
    }
    // A copy would delete the same three objects a second time.
    WatchedFont(const WatchedFont&) = delete;
    WatchedFont& operator=(const WatchedFont&) = delete;
    Font* font;
};

// More glyphs at size 60 than a 256 by 256 texture holds: the request grows the texture.
std::vector<uint16_t> ManyCodes(uint16_t first)
{
    // With first = 0x21 this is 0x21 to 0x7E, the printable ASCII characters without the space,
    // then 64 Cyrillic letters: 158 codes. A 256 by 256 texture has 65536 pixels, or about 414 for
    // each, roughly 20 by 20, which is too little at size 60.
    std::vector<uint16_t> codes;
    for (uint16_t code = first; code < first + 94; ++code)
        codes.push_back(code);
    for (uint16_t code = 0x410; code < 0x410 + 64; ++code)
        codes.push_back(code);
    return codes;
}

class FontScriptingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A record from an earlier test's domain state is not trusted: fill it afresh.
        ReleaseTextRenderingScriptingClasses();
        // The limit is process-wide, so it is kept for TearDown. 4096 leaves the font texture room
        // to grow whatever the device reports.
        caps = GraphicsCapabilitiesInstance().maxTextureSize;
        GraphicsCapabilitiesInstance().maxTextureSize = 4096;
    }
    void TearDown() override
    {
        GraphicsCapabilitiesInstance().maxTextureSize = caps;
        ReleaseTextRenderingScriptingClasses();
    }
    // As a member the manager is built before SetUp and destroyed after TearDown, so both releases
    // of the class record run while it is there.
    test::ScopedScriptingManager scripting;
    test::ScopedRenderedFrames frames;
    int32_t caps = 0;
};

TEST_F(FontScriptingTest, TheClassRecordIsFilledFromTheModuleAssemblyAndRefilledAfterARelease)
{
    const TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
    ASSERT_NE(classes, nullptr);
    EXPECT_NE(classes->characterInfo, nullptr);
    EXPECT_NE(classes->invokeTextureRebuilt, nullptr);
    EXPECT_NE(classes->textGenerator, nullptr);
    EXPECT_NE(classes->uiCharInfo, nullptr);
    EXPECT_NE(classes->uiLineInfo, nullptr);
    EXPECT_NE(classes->uiVertex, nullptr);
    EXPECT_EQ(GetTextRenderingScriptingClasses(), classes) << "kept while the domain lives";
    // The values are copied, so the comparison does not depend on what the release does to the
    // record behind the pointer.
    const TextRenderingScriptingClasses before = *classes;
    ReleaseTextRenderingScriptingClasses();
    const TextRenderingScriptingClasses* again = GetTextRenderingScriptingClasses();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->invokeTextureRebuilt, before.invokeTextureRebuilt);
    EXPECT_EQ(again->uiVertex, before.uiVertex);
}

TEST_F(FontScriptingTest, OnlyARequestThatRebuildsTheTextureTellsScriptsOnceWithTheFont)
{
    WatchedFont made;
    ASSERT_NE(made.font, nullptr);
    FontRecord& record = made.font->GetRecord();
    StartWatching(false);
    const std::vector<uint16_t> ab = {'A', 'B'};
    ASSERT_TRUE(record.RequestCharacters(ab.data(), 2, 0, kFontStyleNormal, nullptr, 1.0f));
    // In a later frame the same request finds both glyphs in place and has only their last use to
    // update.
    frames.AdvanceTo(2);
    ASSERT_TRUE(record.RequestCharacters(ab.data(), 2, 0, kFontStyleNormal, nullptr, 1.0f));
    EXPECT_EQ(StopWatching(), "0 0") << "placing into room and stamping rebuild nothing";

    // Watching starts afresh, so the count below belongs to the large request alone.
    StartWatching(false);
    const std::vector<uint16_t> many = ManyCodes(0x21);
    ASSERT_TRUE(record.RequestCharacters(many.data(), static_cast<int32_t>(many.size()), 60, kFontStyleNormal, nullptr, 1.0f));
    // Without growth the event count would prove nothing. The product is taken in 64 bits so that
    // it cannot overflow.
    ASSERT_GT(uint64_t(record.m_TextureWidth) * record.m_TextureHeight, 256u * 256u) << "the request grew the texture";
    // One event for 158 codes: it is raised per request, not per glyph.
    EXPECT_EQ(StopWatching(), "1 " + std::to_string(made.font->GetInstanceID()));
}

TEST_F(FontScriptingTest, AThrowingHandlerIsLoggedAndTheRequestStillSucceeds)
{
    WatchedFont made;
    ASSERT_NE(made.font, nullptr);
    FontRecord& record = made.font->GetRecord();
    StartWatching(true);
    // The capture must be in place before the request, because the handler throws while the
    // request runs.
    test::LogCapture log;
    const std::vector<uint16_t> many = ManyCodes(0x21);
    EXPECT_TRUE(record.RequestCharacters(many.data(), static_cast<int32_t>(many.size()), 60, kFontStyleNormal, nullptr, 1.0f));
    EXPECT_TRUE(log.Contains("rebuilt handler failed"));
    EXPECT_EQ(StopWatching(), "1 " + std::to_string(made.font->GetInstanceID()));
    // Every glyph must be cached, which shows that the exception did not cut the placing short.
    for (uint16_t code : many)
        EXPECT_TRUE(record.HasCachedCharacter(code, 60, kFontStyleNormal, 1.0f)) << code;
}

TEST_F(FontScriptingTest, WithoutAScriptingManagerNothingIsLookedUpOrCalled)
{
    test::ScopedManagerSlot slot;
    SetGameManagerByIndex(kManagerSlotMonoManager, nullptr);
    // The record is released after the slot is emptied; a record filled earlier would otherwise be
    // kept and returned.
    ReleaseTextRenderingScriptingClasses();
    EXPECT_EQ(GetTextRenderingScriptingClasses(), nullptr);
    WatchedFont made;
    ASSERT_NE(made.font, nullptr);
    // The large request is used because only a rebuild reaches the call into scripts. It must
    // succeed without a log entry, and the capture starts after the font is made, so only the
    // request counts.
    const std::vector<uint16_t> many = ManyCodes(0x21);
    test::LogCapture log;
    EXPECT_TRUE(made.font->GetRecord().RequestCharacters(many.data(), static_cast<int32_t>(many.size()), 60, kFontStyleNormal, nullptr, 1.0f));
    EXPECT_TRUE(log.Records().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
