// The text mesh generator cache over the static fixture font: hits and misses by their keys, the
// anchor-9 and alignment-3 rules, the override warning, ageing by frames, the cursor queries, the
// sub-meshes per material, the mesh against a layout of the same settings, and the module's
// service, frame hook and scene-load clearing.
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/TextRendering/Layout/TextLayout.h"
#include "Modules/TextRendering/Tests/Support/TextFixtureFont.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
UTF16String Text(const char* ascii) { return UTF16String(ascii, kMemUTF16String); }

// Every test starts and ends with an empty cache.
class TextMeshGeneratorCache : public testing::Test
{
protected:
    // The cache is static and shared by the whole process, so an entry left by another test would
    // upset the exact GetCacheSize counts below.
    void SetUp() override { TextMeshGenerator::ClearCache(); }
    // TearDown runs before the fixture's members are destroyed, so the generators go while the
    // font they were made from still exists.
    void TearDown() override { TextMeshGenerator::ClearCache(); }

    // Arguments that are not in this signature are the same constants on each call, so two
    // requests differ only in what a test passes.
    TextMeshGenerator* Get(const char* text, int32_t anchor = 0, int32_t alignment = 0, int32_t fontSize = 0, int32_t style = 0,
                           bool rich = false)
    {
        return TextMeshGenerator::Get(Text(text), &font.Record(), anchor, alignment, rich, false, 0.0f, 4.0f, 1.0f, 1.0f,
                                      ColorRGBA32(255, 255, 255, 255), fontSize, style);
    }

    test::ScopedRenderedFrames frames;
    // Declared after frames, so it is destroyed first, while the rendered-frame scope still holds.
    test::FixtureFont font;
};

TEST_F(TextMeshGeneratorCache, TheSameRequestFindsTheSameGeneratorAndOtherKeysMakeNewOnes)
{
    TextMeshGenerator* first = Get("abc");
    // Pointer identity is the proof of a hit; the count of 1 that follows shows that the second
    // request stored nothing.
    EXPECT_EQ(Get("abc"), first);
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 1u);
    EXPECT_NE(Get("abd"), first);
    EXPECT_NE(Get("abc", 1), first);
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 3u);
    EXPECT_EQ(first->font, font.GetFont().GetInstanceID()) << "the service hands the font's record, the generator keeps the font";
}

TEST_F(TextMeshGeneratorCache, AnchorNineMatchesAnyAnchorAndANewOneStoresZero)
{
    // The stored generator differs from the next request in alignment too, 1 against 0, and the
    // anchor-9 lookup must still return it.
    TextMeshGenerator* lower = Get("abc", 7, 1);
    EXPECT_EQ(Get("abc", 9, 0), lower);
    // No generator holds "xyz" yet, so the lookup has to miss and a new one is made. The 9 must
    // then appear neither in the generator nor in its settings.
    TextMeshGenerator* made = Get("xyz", 9, 0);
    EXPECT_EQ(made->anchor, 0);
    EXPECT_EQ(made->GetSettings().anchor, 0);
}

TEST_F(TextMeshGeneratorCache, AlignmentThreeTakesTheAnchorsColumnForAnchorsZeroToEight)
{
    // The column is the anchor modulo 3: 5 gives 2 and 4 gives 1.
    EXPECT_EQ(Get("abc", 5, 3)->GetSettings().alignment, 2);
    EXPECT_EQ(Get("abc", 4, 3)->GetSettings().alignment, 1);
    // A different text is needed here: an anchor-9 request for "abc" would match one of the two
    // generators above and return its alignment instead of the 3 that was asked for.
    EXPECT_EQ(Get("abcd", 9, 3)->GetSettings().alignment, 3);
}

TEST_F(TextMeshGeneratorCache, SizeOverridesOfAStaticFontWarnOncePerNewGenerator)
{
    // The capture has to be in place before the first request, because the warning comes with the
    // making of the generator.
    test::LogCapture log;
    TextMeshGenerator* made = Get("abc", 0, 0, 12);
    EXPECT_EQ(made->GetSettings().fontSize, 0);
    // The settings hold 0 after the override is dropped, yet the same request for 12 must still
    // hit; otherwise each call would make a generator and warn again.
    EXPECT_EQ(Get("abc", 0, 0, 12), made);
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string("Font size and style overrides are only supported for dynamic fonts.")), 1);
    // A dynamic font's sizes are capped at 500.
    font.Record().m_ConvertCase = kFontConvertCaseDynamic;
    EXPECT_EQ(Get("abc", 0, 0, 800)->GetSettings().fontSize, 500);
    // The fixture's font goes back to being static before the fixture is torn down.
    font.Record().m_ConvertCase = kFontConvertCaseNone;
}

TEST_F(TextMeshGeneratorCache, GeneratorsUnusedForSixFramesGo)
{
    // "abc" is last used at frame 10 and "later" at 12. At frame 15 their ages are 5 and 3, so
    // both stay; at 16 they are 6 and 4, so only "abc" goes.
    frames.AdvanceTo(10);
    Get("abc");
    frames.AdvanceTo(12);
    TextMeshGenerator* later = Get("later");
    frames.AdvanceTo(15);
    TextMeshGenerator::CollectUnused();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 2u);
    frames.AdvanceTo(16);
    TextMeshGenerator::CollectUnused();
    ASSERT_EQ(TextMeshGenerator::GetCacheSize(), 1u);
    EXPECT_EQ(TextMeshGenerator::GetCachedGenerator(0), later);
}

TEST_F(TextMeshGeneratorCache, CursorQueriesClampIndicesAndFindTheNearestSlot)
{
    // Ten letters, each 5 wide, give eleven cursor slots, 0 to 10. Index 100 is clamped to 10, at
    // 100 + 10 * 5 = 150; index -1 is clamped to 0, at the rect's corner.
    TextMeshGenerator* g = Get("abcdefghij");
    const Rectf rect(100.0f, 50.0f, 200.0f, 40.0f);
    EXPECT_EQ(TextMeshGenerator::GetCursorPosition(*g, rect, 100), Vector2f(150.0f, 50.0f));
    EXPECT_EQ(TextMeshGenerator::GetCursorPosition(*g, rect, -1), Vector2f(100.0f, 50.0f));
    EXPECT_EQ(TextMeshGenerator::GetCursorPosition(*g, rect, 3), Vector2f(115.0f, 50.0f));
    // Left of the first character, right of the last slot, above and below the line.
    EXPECT_EQ(TextMeshGenerator::GetCursorIndex(*g, rect, Vector2f(90.0f, 55.0f)), 0);
    EXPECT_EQ(TextMeshGenerator::GetCursorIndex(*g, rect, Vector2f(400.0f, 55.0f)), 10);
    // The point is 16 into the rect, between slot 3 at 15 and slot 4 at 20, and 3 is nearer.
    EXPECT_EQ(TextMeshGenerator::GetCursorIndex(*g, rect, Vector2f(116.0f, 55.0f)), 3);
    // Height decides before x does: x 130 on the line itself would be slot 6, but above the line
    // the answer is the first slot and below it the last.
    EXPECT_EQ(TextMeshGenerator::GetCursorIndex(*g, rect, Vector2f(130.0f, 0.0f)), 0);
    EXPECT_EQ(TextMeshGenerator::GetCursorIndex(*g, rect, Vector2f(130.0f, 500.0f)), 10);
}

TEST_F(TextMeshGeneratorCache, EachMaterialIsASubMeshAndUnusedOnesStayEmpty)
{
    // "a" goes to material 1 and "b" to material 0, so both sub-meshes are in use.
    TextMeshGenerator* two = Get("<material=1>a</material>b", 0, 0, 0, 0, true);
    ASSERT_NE(two->mesh, nullptr);
    EXPECT_EQ(two->mesh->GetSubMeshCount(), 2u);
    // Nothing uses material 0 here, but its sub-mesh must still exist, so that a sub-mesh's index
    // stays equal to its material number.
    TextMeshGenerator* one = Get("<material=1>a</material>", 0, 0, 0, 0, true);
    ASSERT_EQ(one->mesh->GetSubMeshCount(), 2u);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    one->mesh->GetSubMeshIndices(0, indices);
    EXPECT_TRUE(indices.empty());
    one->mesh->GetSubMeshIndices(1, indices);
    // One letter is one quad, two triangles of three indices; the tag's own characters add none.
    EXPECT_EQ(indices.size(), 6u);
}

TEST_F(TextMeshGeneratorCache, TheMeshIsTheLayoutOfTheSameSettingsAndRepeatsByteForByte)
{
    const UTF16String text = Text("ab cd\nef");
    TextMeshGenerator* g = Get("ab cd\nef");
    // The text has 8 units, the line end included, with four vertices for each and four more for
    // the end slot.
    std::vector<UIVertex> vertices(4 * 8 + 4);
    // These settings have to match what the Get helper asks for; a changed constant there needs
    // the same change here.
    TextLayoutSettings settings;
    settings.extents = Vector2f(0.0f, FLT_MAX);
    TextLayout layout(text, font.Record(), settings, vertices.data(), vertices.size());
    layout.Prepare();
    layout.Layout(nullptr);
    ASSERT_EQ(g->mesh->GetVertexCount(), layout.GetVertexCount());
    std::vector<Vector3f> positions(g->mesh->GetVertexCount());
    g->mesh->GetVertices(positions.data());
    // Positions are compared exactly, with no tolerance, because both sides run the same layout on
    // the same input.
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(positions[i], vertices[i].position) << i;
    EXPECT_EQ(g->GetBounds(), layout.ComputeBounds());
    EXPECT_EQ(g->GetCursorPositions().size(), layout.GetCursorPositions().size());
    // A second generation of the same text gives the same bytes: degenerate quads' colour and uv
    // come from zeros, not from whatever the memory held.
    std::vector<ColorRGBA32> firstColours(positions.size());
    g->mesh->GetColors32(firstColours.data());
    // Without this clear the next Get would return the same generator and the colours would be
    // compared with themselves. The pointer g is not used after it.
    TextMeshGenerator::ClearCache();
    TextMeshGenerator* again = Get("ab cd\nef");
    std::vector<ColorRGBA32> secondColours(positions.size());
    again->mesh->GetColors32(secondColours.data());
    EXPECT_EQ(std::memcmp(firstColours.data(), secondColours.data(), firstColours.size() * sizeof(ColorRGBA32)), 0);
    // Index 8 is the first vertex of the third quad: "a" holds 0 to 3, "b" 4 to 7 and the space 8
    // to 11.
    EXPECT_EQ(firstColours[8], ColorRGBA32(0, 0, 0, 0)) << "the space's quad is degenerate";
}

TEST_F(TextMeshGeneratorCache, WithoutAnyFontAGeneratorIsEmpty)
{
    // Called directly because the Get helper passes the fixture's font record.
    TextMeshGenerator* empty =
        TextMeshGenerator::Get(Text("abc"), nullptr, 0, 0, false, false, 0.0f, 4.0f, 1.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->mesh, nullptr);
    // With a single slot every index clamps to 0, so the position is the rect's corner (1, 2)
    // whatever index is asked for.
    ASSERT_EQ(empty->GetCursorPositions().size(), 1u);
    EXPECT_EQ(TextMeshGenerator::GetCursorPosition(*empty, Rectf(1, 2, 3, 4), 2), Vector2f(1.0f, 2.0f));
    EXPECT_EQ(TextMeshGenerator::GetCursorIndex(*empty, Rectf(1, 2, 3, 4), Vector2f(50.0f, 50.0f)), 0);
}

TEST_F(TextMeshGeneratorCache, TheModulePublishesItsServiceOnceAndClearsAtSceneLoads)
{
    // The player's start-up initialised the module: the service is there.
    const TextRenderingModuleInterface* service = GetTextRenderingInterface();
    ASSERT_NE(service, nullptr);
    ASSERT_NE(service->GetTextMeshGenerator, nullptr);
    TextMeshGeneratorResult* made = service->GetTextMeshGenerator(Text("abc"), font.GetFont(), 0, 0, false, false, 0.0f, 4.0f, 1.0f, 1.0f,
                                                                  ColorRGBA32(255, 255, 255, 255), 0, 0);
    // The service takes the Font and the direct call its record; equal pointers show that both
    // reach one cache with the same key.
    EXPECT_EQ(made, Get("abc"));
    // Two letters take 10 of the 12 units, and a third would need 15.
    EXPECT_EQ(service->GetNumCharactersThatFit(font.GetFont(), Text("abcd"), 0, 0, 12.0f), 2);
    GetEngineCallbacks().sceneIntegrated.Invoke();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0u);
    // A second initialise adds no second scene-load entry: after one clean-up a scene load no
    // longer clears.
    InitializeTextRenderingModule();
    // An entry is put in before the clean-up, so that the zero checked after it shows the clean-up
    // emptying the cache.
    Get("abc");
    CleanupTextRenderingModule();
    EXPECT_EQ(GetTextRenderingInterface(), nullptr);
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0u);
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTextRenderingFrameHook(), nullptr);
    // The cache still works without the module. This entry must survive the scene load that
    // follows; a callback left registered would remove it.
    Get("abc");
    GetEngineCallbacks().sceneIntegrated.Invoke();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 1u);
    // Later tests rely on the module being initialised, so it is set up again. The entry left from
    // above then shows that scene loads clear once more.
    InitializeTextRenderingModule();
    EXPECT_NE(GetTextRenderingInterface(), nullptr);
    EXPECT_NE(frame->GetTextRenderingFrameHook(), nullptr);
    GetEngineCallbacks().sceneIntegrated.Invoke();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
