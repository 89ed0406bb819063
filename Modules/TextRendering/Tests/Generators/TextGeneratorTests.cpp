// The scripting TextGenerator's native side: no font, the empty text, the best-fit search against
// separate layouts of each size, the search's trial order, overflows and bounds, and the anchor
// and pivot placement with y turned upward, against the placement rule written out in NumPy.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Strings/UTF16String.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Modules/TextRendering/Generators/TextGenerator.h"
#include "Modules/TextRendering/Tests/Support/TextFixtureFont.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A dynamic font of the installed "DejaVu Sans" faces, its texture and material deleted with it.
struct DynamicFont
{
    DynamicFont()
    {
        dynamic_array<String> names(kMemTempAlloc);
        names.push_back(String("DejaVu Sans"));
        font = CreateDynamicFont(names, 16);
    }
    ~DynamicFont()
    {
        Object::Delete(PPtr<Object>::FromInstanceID(font->m_Texture).Get());
        Object::Delete(PPtr<Object>::FromInstanceID(font->m_DefaultMaterial).Get());
        Object::Delete(font);
    }
    DynamicFont(const DynamicFont&) = delete;
    DynamicFont& operator=(const DynamicFont&) = delete;
    Font* font;
};

// Whether a separate layout at the size fits, with the settings Populate lays out with.
bool FitsAtSize(FontRecord& font, const char* text, int32_t size, const Vector2f& extents)
{
    UTF16String units(text, kMemUTF16String);
    std::vector<UIVertex> output(4 * std::string(text).size() + 4);
    TextLayoutSettings settings;
    settings.fontSize = size;
    settings.extents = extents;
    settings.pixelsPerUnit = 1.0f;
    settings.tabSize = 4;
    settings.pixelCorrect = true;
    TextLayout layout(units, font, settings, output.data(), output.size());
    layout.Prepare();
    return layout.Layout(nullptr);
}

TEST(TextGenerator, WithoutAFontOnlyTheErrorWordChanges)
{
    TextGenerator generator;
    int32_t errors = 99;
    generator.Populate(String("abc"), nullptr, TextGeneratorSettings(), &errors);
    EXPECT_EQ(errors, kTextGeneratorNoFont);
    EXPECT_FALSE(generator.IsValid());
    EXPECT_TRUE(generator.GetVertices().empty());
    EXPECT_TRUE(generator.GetCharacters().empty());
}

TEST(TextGenerator, AnEmptyTextGivesTheEndSlotItsQuadAndOneLine)
{
    test::ScopedRenderedFrames frames;
    test::FixtureFont font;
    TextGenerator generator;
    TextGeneratorSettings settings;
    settings.extents = Vector2f(100.0f, 100.0f);
    generator.Populate(String(""), &font.Record(), settings, nullptr);
    ASSERT_TRUE(generator.IsValid());
    EXPECT_EQ(generator.GetVertexCount(), 4);
    EXPECT_EQ(generator.GetCharacters().size(), 1u);
    EXPECT_EQ(generator.GetLines().size(), 1u);
}

// Room for every size's glyphs: the font texture may grow up to 4096.
class ScopedTextureLimit
{
public:
    ScopedTextureLimit() : m_Previous(GraphicsCapabilitiesInstance().maxTextureSize) { GraphicsCapabilitiesInstance().maxTextureSize = 4096; }
    ~ScopedTextureLimit() { GraphicsCapabilitiesInstance().maxTextureSize = m_Previous; }
    ScopedTextureLimit(const ScopedTextureLimit&) = delete;
    ScopedTextureLimit& operator=(const ScopedTextureLimit&) = delete;

private:
    int32_t m_Previous;
};

TEST(TextGenerator, BestFitSettlesOnTheLargestSizeWhoseOwnLayoutFits)
{
    ScopedTextureLimit limit;
    test::ScopedRenderedFrames frames;
    DynamicFont made;
    ASSERT_NE(made.font, nullptr);
    FontRecord& record = made.font->GetRecord();
    const struct
    {
        const char* text;
        float width;
        float height;
    } rows[] = {
        {"Hello wide world", 120.0f, 40.0f},
        {"A much longer line of text that has to wrap", 150.0f, 60.0f},
        {"Short", 300.0f, 18.0f},
        {"Nothing fits here at all", 5.0f, 5.0f},
    };
    for (const auto& row : rows)
    {
        TextGeneratorSettings settings;
        settings.fontSize = 40;
        settings.bestFit = true;
        settings.minSize = 10;
        settings.maxSize = 40;
        settings.extents = Vector2f(row.width, row.height);
        TextGenerator generator;
        generator.Populate(String(row.text), &record, settings, nullptr);
        const Vector2f limits(row.width + 0.0001f, row.height + 0.0001f);
        int32_t expected = 10;
        for (int32_t size = 10; size <= 40; ++size)
            if (FitsAtSize(record, row.text, size, limits))
                expected = size;
        EXPECT_EQ(generator.GetFontSizeUsedForBestFit(), expected) << row.text;
        ASSERT_FALSE(generator.GetTrialSizes().empty());
        EXPECT_EQ(generator.GetTrialSizes()[0], 40) << "the first trial is the chosen size";
    }
}

TEST(TextGenerator, TheSearchTriesSizesByHalvingTheRange)
{
    ScopedTextureLimit limit;
    test::ScopedRenderedFrames frames;
    DynamicFont made;
    ASSERT_NE(made.font, nullptr);
    FontRecord& record = made.font->GetRecord();
    // A line height limit between two sizes' line bottoms decides every trial: find the first
    // size whose single line no longer fits, then ask for sizes 10 to 20 with 20 chosen.
    int32_t firstTooLarge = 0;
    for (int32_t size = 10; size <= 40 && firstTooLarge == 0; ++size)
        if (!FitsAtSize(record, "Hg", size, Vector2f(FLT_MAX, 15.0001f)))
            firstTooLarge = size;
    ASSERT_GT(firstTooLarge, 11);
    ASSERT_LT(firstTooLarge, 20);
    TextGeneratorSettings settings;
    settings.fontSize = 20;
    settings.bestFit = true;
    settings.minSize = 10;
    settings.maxSize = 20;
    settings.horizontalOverflow = 1;
    settings.extents = Vector2f(0.0f, 15.0f);
    TextGenerator generator;
    generator.Populate(String("Hg"), &record, settings, nullptr);
    // The rule: lo 10, hi 20, current 20; a fit raises lo, a miss lowers hi below current;
    // current = (lo + 1 + hi) / 2; the run ends when hi <= lo.
    std::vector<int32_t> expected;
    int32_t lo = 10;
    int32_t hi = 20;
    int32_t current = 20;
    for (;;)
    {
        expected.push_back(current);
        const bool fits = current < firstTooLarge;
        if (hi <= lo)
            break;
        if (fits)
            lo = current;
        else
            hi = current - 1;
        current = (lo + 1 + hi) / 2;
    }
    const dynamic_array<int32_t>& trials = generator.GetTrialSizes();
    EXPECT_EQ(std::vector<int32_t>(trials.begin(), trials.end()), expected);
    EXPECT_EQ(generator.GetFontSizeUsedForBestFit(), firstTooLarge - 1);
}

TEST(TextGenerator, OverflowsTurnBestFitOffAndUpdateBoundsTakesTheLaidOutSize)
{
    test::ScopedRenderedFrames frames;
    test::FixtureFont font;
    TextGeneratorSettings settings;
    settings.fontSize = 10;
    settings.bestFit = true;
    settings.minSize = 30;
    settings.maxSize = 20;
    settings.extents = Vector2f(50.0f, 30.0f);
    settings.scaleFactor = 2.0f;
    TextGenerator generator;
    generator.Populate(String("AB"), &font.Record(), settings, nullptr);
    // The maximum is raised to the minimum: one trial at the scaled 60.
    ASSERT_EQ(generator.GetTrialSizes().size(), 1u);
    EXPECT_EQ(generator.GetTrialSizes()[0], 60);
    EXPECT_FLOAT_EQ(generator.GetRectWidth(), 100.0001f);
    EXPECT_FLOAT_EQ(generator.GetRectHeight(), 60.0001f);

    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    generator.Populate(String("AB"), &font.Record(), settings, nullptr);
    ASSERT_EQ(generator.GetTrialSizes().size(), 1u) << "both overflows: no search";
    EXPECT_EQ(generator.GetFontSizeUsedForBestFit(), 20) << "the scaled size";
    // At the static font's own size: its two 5-wide letters on one line, ascent 8 to descent -2.
    settings.scaleFactor = 1.0f;
    generator.Populate(String("AB"), &font.Record(), settings, nullptr);
    EXPECT_FLOAT_EQ(generator.GetRectWidth(), 10.0f);
    EXPECT_FLOAT_EQ(generator.GetRectHeight(), 10.0f);
    settings.updateBounds = false;
    generator.Populate(String("AB"), &font.Record(), settings, nullptr);
    EXPECT_FLOAT_EQ(generator.GetRectHeight(), 30.0001f) << "without update bounds the extents stay";
}

TEST(TextGenerator, AnchorsAndPivotsPlaceTheBlockAsTheNumPyRuleDoes)
{
    // The rule written out independently: x by the anchor's column less pivot x times w, y by
    // its row less (1 - pivot y) times h, rounded; other anchors only the pivot terms.
    const char* script = R"PY(
import numpy as np
rng = np.random.default_rng(7)
for anchor in range(-1, 10):
    for _ in range(6):
        w, h = np.float32(rng.uniform(0, 300)), np.float32(rng.uniform(0, 200))
        bx, by = np.float32(rng.uniform(-50, 50)), np.float32(rng.uniform(-20, 20))
        bw, bh = np.float32(rng.uniform(0, 200)), np.float32(rng.uniform(0, 100))
        px, py = np.float32(rng.uniform(0, 1)), np.float32(rng.uniform(0, 1))
        col = anchor % 3 if 0 <= anchor <= 8 else 0
        x = np.float32([0, w / np.float32(2), w][col]) - px * w
        if 0 <= anchor <= 2: y = -by
        elif 3 <= anchor <= 5: y = (h - bh) / np.float32(2) - by
        elif 6 <= anchor <= 8: y = h - (by + bh)
        else: y = np.float32(0)
        y = np.float32(y) - (np.float32(1) - py) * h
        print(anchor, *(repr(float(v)) for v in (w, h, bx, by, bw, bh, px, py)), int(np.floor(x + np.float32(0.5))), int(np.floor(y + np.float32(0.5))))
)PY";
    const test::PythonModelRun model = test::RunPythonModel({"-c", script}, {.timeLimit = std::chrono::minutes(1)});
    ASSERT_TRUE(model.ran);
    std::istringstream lines(model.output);
    int rows = 0;
    int32_t anchor = 0;
    double w, h, bx, by, bw, bh, px, py;
    int expectedX = 0, expectedY = 0;
    while (lines >> anchor >> w >> h >> bx >> by >> bw >> bh >> px >> py >> expectedX >> expectedY)
    {
        const Vector3f offset = ComputeAnchoredTextOffset(Vector2f(float(w), float(h)), Rectf(float(bx), float(by), float(bw), float(bh)), anchor,
                                                          Vector2f(float(px), float(py)), true);
        EXPECT_EQ(offset.x, float(expectedX)) << "anchor " << anchor << " row " << rows;
        EXPECT_EQ(offset.y, float(expectedY)) << "anchor " << anchor << " row " << rows;
        EXPECT_EQ(offset.z, 0.0f);
        ++rows;
    }
    EXPECT_EQ(rows, 66);
}

TEST(TextGenerator, YIsTurnedUpwardForVerticesLinesAndCharacters)
{
    test::ScopedRenderedFrames frames;
    test::FixtureFont font;
    TextGeneratorSettings settings;
    settings.extents = Vector2f(100.0f, 100.0f);
    settings.anchor = 4;
    settings.pivot = Vector2f(0.5f, 0.5f);
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    TextGenerator generator;
    generator.Populate(String("AB"), &font.Record(), settings, nullptr);
    ASSERT_TRUE(generator.IsValid());
    // Centred: the block is 10 wide and 10 high (ascent 8, descent -2), so x runs -5..5 and the
    // line's top is at y 5 after the flip.
    const dynamic_array<UICharInfo>& characters = generator.GetCharacters();
    ASSERT_EQ(characters.size(), 3u);
    EXPECT_FLOAT_EQ(characters[0].cursorPos.x, -5.0f);
    EXPECT_FLOAT_EQ(characters[0].cursorPos.y, 5.0f);
    EXPECT_FLOAT_EQ(characters[1].cursorPos.x, 0.0f);
    EXPECT_FLOAT_EQ(characters[0].charWidth, 5.0f);
    ASSERT_EQ(generator.GetLines().size(), 1u);
    EXPECT_FLOAT_EQ(generator.GetLines()[0].topY, 5.0f);
    // "A"'s quad: 1 in from its cell, 1 below the line's top, 9 high.
    const UIVertex& first = generator.GetVertices()[0];
    EXPECT_FLOAT_EQ(first.position.x, -4.0f);
    EXPECT_FLOAT_EQ(first.position.y, 4.0f);
    EXPECT_FLOAT_EQ(generator.GetVertices()[3].position.y, -5.0f);
    EXPECT_EQ(generator.GetVertexCount(), 12);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
