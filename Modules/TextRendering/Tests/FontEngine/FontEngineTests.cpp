// The font engine's life with the Font class: started by the type registry at start-up, on
// the engine's memory under "Font" (nothing left once it stops), a library that cannot be made
// (both messages, in order, and an engine that still runs), a shutdown that never touched the
// conversion bitmap, and the "width" to "advance" rename of "CharacterInfo".
#include "Modules/TextRendering/FontEngine/FontEngine.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Stops the engine the program started for the body, and starts it again after.
class FontEngineRestart : public testing::Test
{
protected:
    void SetUp() override { FontEngine::Shutdown(); }
    void TearDown() override
    {
        SetFreeTypeRecordAllocationFailsForTesting(false);
        FontEngine::Shutdown();
        FontEngine::Initialize();
        ASSERT_NE(GetFontEngineState().library, nullptr);
    }
};

TEST(FontEngine, TheFontClassStartsTheEngineThroughItsClassCallbacks)
{
    const TypeRecord* font = FindTypeByName("Font");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->classID, 128);
    EXPECT_EQ(font->base, NamedObject::GetStaticTypeRecord());
    const FontEngineState& engine = GetFontEngineState();
    EXPECT_TRUE(engine.libraryStarted) << "the registry ran the class's initialise callback at start-up";
    EXPECT_NE(engine.library, nullptr);
    EXPECT_NE(engine.fontFolders, nullptr);
    EXPECT_NE(engine.fallbackFamilies, nullptr);
}

TEST(FontEngine, OldCharacterInfoWidthIsReadAsAdvanceOnceTheEngineRuns)
{
    const FieldRenameSet* renames = FindFieldRenames(GetGlobalFieldRenames(), "CharacterInfo", "advance");
    ASSERT_NE(renames, nullptr);
    EXPECT_TRUE(renames->Contains("width"));
}

TEST_F(FontEngineRestart, TheEngineHoldsFontMemoryOnlyWhileItRuns)
{
    const int64_t stopped = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemFont);
    FontEngine::Initialize();
    const FontEngineState& engine = GetFontEngineState();
    ASSERT_NE(engine.library, nullptr);
    EXPECT_GT(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemFont), stopped) << "FreeType's library lives under \"Font\"";
    FontEngine::Shutdown();
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemFont), stopped);
    EXPECT_FALSE(engine.libraryStarted);
    EXPECT_EQ(engine.library, nullptr);
    EXPECT_EQ(engine.fontFolders, nullptr);
    EXPECT_EQ(engine.fallbackFamilies, nullptr);
    EXPECT_EQ(engine.osFontTable, nullptr);
}

TEST_F(FontEngineRestart, ALibraryThatCannotBeMadeLogsBothMessagesAndTheEngineRunsWithoutIt)
{
    SetFreeTypeRecordAllocationFailsForTesting(true);
    test::LogCapture log;
    FontEngine::Initialize();
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "FT_Init_FreeType: cannot allocate memory manager");
    EXPECT_EQ(messages[1], "Could not initialize FreeType");
    for (const test::CapturedRecord& record : log.Records())
    {
        EXPECT_EQ(record.type, kLogTypeError);
        EXPECT_EQ(record.instanceID, 0);
    }
    const FontEngineState& engine = GetFontEngineState();
    EXPECT_TRUE(engine.libraryStarted) << "a failed creation still counts as started";
    EXPECT_EQ(engine.library, nullptr);
    EXPECT_NE(engine.fallbackFamilies, nullptr);
    // Shutdown with a null library does nothing to it.
    FontEngine::Shutdown();
    EXPECT_FALSE(engine.libraryStarted);
    EXPECT_EQ(log.Messages().size(), 2u);
}

TEST_F(FontEngineRestart, AShutdownWithoutAnyGlyphRenderedLeavesTheConversionBitmapAlone)
{
    FontEngine::Initialize();
    ASSERT_FALSE(GetFontEngineState().conversionBitmapCreated);
    const int32_t releases = GetConversionBitmapReleaseCountForTesting();
    FontEngine::Shutdown();
    EXPECT_EQ(GetConversionBitmapReleaseCountForTesting(), releases);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
