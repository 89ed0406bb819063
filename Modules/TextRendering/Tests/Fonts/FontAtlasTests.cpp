// The dynamic font atlas against an independent Python model of its packer (font_atlas_model.py):
// seeded glyph sizes, paddings, spacings and font sizes, placed until the texture is full, then
// grown and reset, every placed block, page, flipped flag, uv, page size and texture size
// compared exactly. Then the rules' rows, the texture's bytes on the CPU-image path, requests
// that only stamp, growth up to the device limit and the fitting count.
#include "Modules/TextRendering/Fonts/FontRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The device limits the atlas reads, set for the scope.
class ScopedAtlasCapabilities
{
public:
    // Saves the two global limits before it overwrites them. Declare it ahead of the fonts in a
    // test, so that they are created under the new limits and destroyed before the old ones
    // return.
    ScopedAtlasCapabilities(int32_t maxTextureSize, bool throughImage)
    {
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        m_MaxTextureSize = caps.maxTextureSize;
        m_ThroughImage = caps.updatesDynamicTexturesThroughImage;
        caps.maxTextureSize = maxTextureSize;
        caps.updatesDynamicTexturesThroughImage = throughImage;
    }
    ~ScopedAtlasCapabilities()
    {
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxTextureSize = m_MaxTextureSize;
        caps.updatesDynamicTexturesThroughImage = m_ThroughImage;
    }
    // A copy would write the saved limits back a second time, possibly in the middle of another
    // scope.
    ScopedAtlasCapabilities(const ScopedAtlasCapabilities&) = delete;
    ScopedAtlasCapabilities& operator=(const ScopedAtlasCapabilities&) = delete;

private:
    int32_t m_MaxTextureSize;
    bool m_ThroughImage;
};

// A dynamic font of the installed "DejaVu Sans" faces with its texture and material.
struct AtlasFont
{
    explicit AtlasFont(int32_t size = 16)
    {
        dynamic_array<String> names(kMemTempAlloc);
        names.push_back(String("DejaVu Sans"));
        font = CreateDynamicFont(names, size);
    }
    ~AtlasFont()
    {
        // The texture and the material are found through ids kept in the font, so both must be
        // deleted while the font still exists, and the font goes last.
        Object::Delete(PPtr<Object>::FromInstanceID(font->m_Texture).Get());
        Object::Delete(PPtr<Object>::FromInstanceID(font->m_DefaultMaterial).Get());
        Object::Delete(font);
    }
    AtlasFont(const AtlasFont&) = delete;
    AtlasFont& operator=(const AtlasFont&) = delete;
    FontRecord& Record() const { return font->GetRecord(); }
    // Looks the texture up by its id on each call and keeps no pointer of its own.
    Texture2D* Texture() const { return PPtr<Texture2D>::FromInstanceID(font->m_Texture).Get(); }
    // Owned by this struct: created in the constructor and deleted in the destructor.
    Font* font;
};

std::vector<uint16_t> Units(const char* ascii)
{
    std::vector<uint16_t> units;
    // The cast through uint8_t stops sign extension where char is signed: a byte of 0xE9 becomes
    // 0x00E9 and not 0xFFE9. The closing zero is not copied.
    for (const char* c = ascii; *c != '\0'; ++c)
        units.push_back(static_cast<uint8_t>(*c));
    return units;
}

// A glyph bitmap whose bytes say where they stand (never 0, so that the block's zeros show).
std::vector<uint8_t> PatternBitmap(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    // Values run from 1 to 251 and then start over: pixel 250 holds 251 and pixel 251 holds 1.
    // Rows are packed without gaps, so the stride passed along with the bitmap is its width.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(1 + i % 251);
    return pixels;
}

// Describes the newest placement by reading the last element of both arrays. It must follow a
// successful placement, because on an empty array size() - 1 would wrap around.
std::string EngineLine(const FontRecord& record)
{
    const RectInt& rect = record.m_PlacedRects[record.m_PlacedRects.size() - 1];
    const CharacterInfo& info = record.m_CharacterRects[record.m_CharacterRects.size() - 1];
    std::ostringstream line;
    // Nine significant digits are enough to tell two different floats apart, so comparing the text
    // is as strict as comparing the values.
    line.precision(9);
    line << "placed " << rect.x << " " << rect.y << " " << rect.width << " " << rect.height << " " << record.m_PageIndex << " "
         << (info.flipped ? 1 : 0);
    for (float value : {info.uv.x, info.uv.y, info.uv.width, info.uv.height})
        line << " " << static_cast<double>(value);
    line << " " << record.m_TextureWidth << " " << record.m_TextureHeight << " " << record.m_PageSize;
    return line.str();
}

// The model's line with its floats read back, written as the engine's line is.
std::string NormalisedModelLine(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    std::vector<std::string> words;
    while (in >> word)
        words.push_back(word);
    // A placement has 14 words: the kind, four for the block, page, flipped, four for uv and three
    // for the sizes. The "full" and "reset" lines hold no floats and are returned as they are.
    if (words.size() != 14 || words[0] != "placed")
        return line;
    std::ostringstream out;
    out.precision(9);
    for (size_t k = 0; k < words.size(); ++k)
    {
        if (k > 0)
            out << " ";
        // Words 7 to 10 are the uv. Passing them through float and the same stream settings makes
        // spellings such as 3.90625e-02 and 0.0390625 come out alike.
        if (k >= 7 && k <= 10)
            out << static_cast<double>(std::strtof(words[k].c_str(), nullptr));
        else
            out << words[k];
    }
    return out.str();
}

// The engine runs first, while its operations are collected as text and its results as lines. The
// model then replays the whole text in one run, and the two lists are compared line by line.
TEST(FontAtlas, PlacementsMatchTheModelOverSeededGlyphSizes)
{
    ScopedAtlasCapabilities caps(4096, false);
    test::ScopedRenderedFrames frames;
    test::TempFolder folder;
    // The standard fixes the number sequence of mt19937 for a given seed, and plain remainders are
    // used in place of library distributions, whose results may differ between implementations.
    std::mt19937 random(395);
    std::ostringstream operations;
    std::vector<std::string> engineLines;
    for (int round = 0; round < 12; ++round)
    {
        AtlasFont made;
        FontRecord& record = made.Record();
        // Gives 0 to 39, so a font size of 0 can occur as well.
        const int32_t fontSize = static_cast<int32_t>(random() % 40);
        record.m_CharacterPadding = static_cast<int32_t>(random() % 3);
        record.m_CharacterSpacing = static_cast<int32_t>(random() % 3);
        made.font->m_FontSize = fontSize;
        // AtlasFont built its texture for size 16. Texture and page size are put back to a fixed
        // start here, so that the reset works from the size drawn for this round.
        record.m_TextureWidth = 256;
        record.m_TextureHeight = 256;
        record.m_PageSize = 1;
        operations << "config " << fontSize << " " << record.m_CharacterPadding << " " << record.m_CharacterSpacing << "\n";
        ASSERT_TRUE(record.ResetTexture());
        operations << "reset\n";
        // Only "reset" and "place" produce a result line. "config" and "grow" must yield none on
        // the model's side either, or the lists would shift against each other.
        engineLines.push_back("reset " + std::to_string(record.m_TextureWidth) + " " + std::to_string(record.m_TextureHeight) + " " +
                              std::to_string(record.m_PageSize));
        int growths = 0;
        // The code rises with each glyph, so no placement repeats a key. A round ends after the
        // second growth, or at code 3000 if the texture does not fill twice.
        for (uint32_t code = 32; growths < 2 && code < 3000; ++code)
        {
            // Even rounds draw widths from 1 to 24, odd rounds from 1 to 60. Heights reach 40, so
            // the odd rounds bring more glyphs that are wider than high, the ones that are stored
            // turned.
            const uint32_t width = 1 + random() % (round % 2 == 0 ? 24 : 60);
            const uint32_t height = 1 + random() % 40;
            const std::vector<uint8_t> pixels = PatternBitmap(width, height);
            operations << "place " << width << " " << height << "\n";
            // The rectangle hangs down from its top edge: y is the top and the height is negative.
            const Rectf vert(0.0f, 10.0f, static_cast<float>(width), -static_cast<float>(height));
            if (record.PlaceGlyphBitmap(code, 0, kFontStyleNormal, 1.0f, pixels.data(), width, height, static_cast<int32_t>(width), vert, 5.0f))
            {
                engineLines.push_back(EngineLine(record));
                continue;
            }
            // A glyph that did not fit is not tried again; after the growth and the reset the loop
            // goes on with the next code. The operations text holds the same sequence, so the
            // model skips it too.
            engineLines.push_back("full");
            const int32_t glyphSize = static_cast<int32_t>(random() % 50);
            record.GrowTexture(glyphSize);
            operations << "grow " << glyphSize << "\nreset\n";
            ASSERT_TRUE(record.ResetTexture());
            engineLines.push_back("reset " + std::to_string(record.m_TextureWidth) + " " + std::to_string(record.m_TextureHeight) + " " +
                                  std::to_string(record.m_PageSize));
            ++growths;
        }
    }
    {
        // The inner block closes the stream, which writes out the buffered text before the script
        // opens the file.
        std::ofstream file(folder.Join("operations.txt"));
        file << operations.str();
    }
    const test::ChildResult run = test::RunTextFixture("font_atlas_model.py", {folder.Join("operations.txt"), folder.Join("model.txt")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream model(folder.Join("model.txt"));
    std::string line;
    size_t index = 0;
    int flipped = 0;
    int laterPages = 0;
    while (std::getline(model, line))
    {
        ASSERT_LT(index, engineLines.size());
        // Stops at the first difference, since each placement depends on those before it and later
        // mismatches would say nothing new.
        ASSERT_EQ(engineLines[index], NormalisedModelLine(line)) << "operation result " << index;
        std::istringstream words(engineLines[index]);
        std::string kind;
        int x = 0, y = 0, w = 0, h = 0, page = 0, turned = 0;
        // For "full" and "reset" lines these reads fail or fill the wrong variables, which does no
        // harm because they are used for "placed" lines alone.
        words >> kind >> x >> y >> w >> h >> page >> turned;
        if (kind == "placed")
        {
            flipped += turned;
            laterPages += page > 0 ? 1 : 0;
        }
        ++index;
    }
    // The loop catches a model with too many lines; this catches one with too few.
    EXPECT_EQ(index, engineLines.size());
    // The sizes must turn glyphs and fill pages for the comparison to mean something.
    EXPECT_GT(flipped, 0);
    EXPECT_GT(laterPages, 0);
}

TEST(FontAtlas, RowsOfThePackingRules)
{
    ScopedAtlasCapabilities caps(4096, false);
    test::ScopedRenderedFrames frames;
    AtlasFont made(16);
    FontRecord& record = made.Record();
    // Size 16: pages of 128 in a 256 by 256 texture, four of them.
    EXPECT_EQ(record.m_TextureWidth, 256u);
    EXPECT_EQ(record.m_TextureHeight, 256u);
    EXPECT_EQ(record.m_PageSize, 128);
    record.m_CharacterPadding = 1;
    record.m_CharacterSpacing = 0;
    ASSERT_TRUE(record.ResetTexture());
    // With a padding of 1 on each side, the 8 by 12 glyph takes a block of 10 by 14. The free
    // corners left behind are the block's right end at (10, 0) and its far edge at (0, 14),
    // compared in list order.
    const std::vector<uint8_t> tall = PatternBitmap(8, 12);
    ASSERT_TRUE(record.PlaceGlyphBitmap('A', 0, kFontStyleNormal, 1.0f, tall.data(), 8, 12, 8, Rectf(0, 12, 8, -12), 9.0f));
    ASSERT_EQ(record.m_PlacedRects.size(), 1u);
    EXPECT_EQ(record.m_PlacedRects[0], RectInt(0, 0, 10, 14));
    std::vector<std::pair<int32_t, int32_t>> corners;
    for (const AtlasPosition& position : record.m_FreePositions)
        corners.emplace_back(position.x, position.y);
    EXPECT_EQ(corners, (std::vector<std::pair<int32_t, int32_t>>{{10, 0}, {0, 14}}));
    const CharacterInfo& first = record.m_CharacterRects[0];
    EXPECT_EQ(first.uv.x, 0.0f);
    // The uv starts at the block's far edge, row 14, and its negative height leads back to row 0,
    // in step with the negative height of vert.
    EXPECT_EQ(first.uv.y, 14.0f / 256.0f);
    EXPECT_EQ(first.uv.width, 10.0f / 256.0f);
    EXPECT_EQ(first.uv.height, -14.0f / 256.0f);
    EXPECT_FALSE(first.flipped);
    EXPECT_EQ(first.size, 16) << "size 0 is the font's";
    // Padding widens the quad by a padding on every side.
    EXPECT_EQ(first.vert, Rectf(-1, 13, 10, -14));
    // A glyph 10 wide and 4 high is stored turned: its block is based on 4 by 10.
    const std::vector<uint8_t> wide = PatternBitmap(10, 4);
    ASSERT_TRUE(record.PlaceGlyphBitmap('B', 0, kFontStyleBold, 1.0f, wide.data(), 10, 4, 10, Rectf(0, 4, 10, -4), 11.0f));
    // Turned, the glyph is 4 by 10, and the padding makes that 6 by 12.
    EXPECT_EQ(record.m_PlacedRects[1].width, 6);
    EXPECT_EQ(record.m_PlacedRects[1].height, 12);
    EXPECT_TRUE(record.m_CharacterRects[1].flipped);
    EXPECT_EQ(record.m_CharacterRects[1].style, kFontStyleBold);
    // Placed with size 0 and found under 16, without a rebuild called by the test: a placement
    // also enters the glyph into the cache.
    EXPECT_TRUE(record.HasCachedCharacter('B', 16, kFontStyleBold, 1.0f));
}

TEST(FontAtlas, TheCpuImageHoldsEachGlyphTurnedWhenFlippedInsideZeros)
{
    // With true, the atlas writes glyphs through the texture's CPU image, whose bytes can be read
    // back below.
    ScopedAtlasCapabilities caps(4096, true);
    test::ScopedRenderedFrames frames;
    AtlasFont made(16);
    FontRecord& record = made.Record();
    ASSERT_TRUE(record.ResetTexture());
    const std::vector<uint8_t> tall = PatternBitmap(5, 7);
    const std::vector<uint8_t> wide = PatternBitmap(9, 3);
    ASSERT_TRUE(record.PlaceGlyphBitmap('a', 0, kFontStyleNormal, 1.0f, tall.data(), 5, 7, 5, Rectf(0, 7, 5, -7), 6.0f));
    ASSERT_TRUE(record.PlaceGlyphBitmap('b', 0, kFontStyleNormal, 1.0f, wide.data(), 9, 3, 9, Rectf(0, 3, 9, -3), 10.0f));
    Texture2D* texture = made.Texture();
    ASSERT_NE(texture, nullptr);
    ImageBuffer image;
    ASSERT_TRUE(texture->GetWritableImage(image, 0, 0));
    ASSERT_EQ(image.GetWidth(), 256);
    const uint8_t* bytes = static_cast<const uint8_t*>(image.GetData());
    // A row of the image may be longer than its 256 pixels, so the engine's bytes are addressed
    // with this stride, while the expected array is packed at 256.
    const int32_t rowBytes = image.GetRowBytes();
    // Starts as zeros and receives just the two glyphs, so padding and unused space must be 0 as
    // well. As the pattern holds no 0, a missing glyph pixel cannot pass for background.
    std::vector<uint8_t> expected(256 * 256, 0);
    const int32_t p = record.m_CharacterPadding;
    // The tall glyph as it is at (p, p) of its block.
    const RectInt& a = record.m_PlacedRects[0];
    for (int32_t j = 0; j < 7; ++j)
    {
        for (int32_t i = 0; i < 5; ++i)
            expected[(a.y + p + j) * 256 + a.x + p + i] = tall[j * 5 + i];
    }
    // The wide one turned: 3 columns by 9 rows, dst[h * (w - i) - j - 1] = src[i + j * w].
    const RectInt& b = record.m_PlacedRects[1];
    for (int32_t i = 0; i < 9; ++i)
    {
        for (int32_t j = 0; j < 3; ++j)
        {
            // Source column i becomes row 8 - i, and source row j becomes column 2 - j. The first
            // source pixel (0, 0) gives index 26, which is row 8, column 2; the last one (8, 2)
            // gives index 0.
            const int32_t index = 3 * (9 - i) - j - 1;
            expected[(b.y + p + index / 3) * 256 + b.x + p + index % 3] = wide[i + j * 9];
        }
    }
    // Differences are counted and checked once, so a wrong layout gives one failure and not one
    // for each of 65536 pixels.
    int32_t differing = 0;
    for (int32_t y = 0; y < 256; ++y)
    {
        for (int32_t x = 0; x < 256; ++x)
            differing += bytes[y * rowBytes + x] != expected[y * 256 + x] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
}

TEST(FontAtlas, ARepeatedRequestOnlyStampsAndAFullTextureGrowsAndPlacesAgain)
{
    ScopedAtlasCapabilities caps(4096, false);
    test::ScopedRenderedFrames frames;
    AtlasFont made(16);
    FontRecord& record = made.Record();
    const std::vector<uint16_t> ab = Units("AB");
    ASSERT_TRUE(record.RequestCharacters(ab.data(), 2, 0, kFontStyleNormal, nullptr, 1.0f));
    EXPECT_EQ(record.m_CharacterRects.size(), 2u);
    // The second request runs in a later frame, so a stamp of 3 can only come from it and not from
    // the placement.
    frames.AdvanceTo(3);
    ASSERT_TRUE(record.RequestCharacters(ab.data(), 2, 0, kFontStyleNormal, nullptr, 1.0f));
    EXPECT_EQ(record.m_CharacterRects.size(), 2u) << "placed once";
    EXPECT_EQ(record.GetCharacterCache().GetEntries()[0].lastUsedFrame, 3) << "the second request stamps";
    // Codes below 32 are never placed.
    const std::vector<uint16_t> controls = {9, 10, 31};
    ASSERT_TRUE(record.RequestCharacters(controls.data(), 3, 0, kFontStyleNormal, nullptr, 1.0f));
    EXPECT_EQ(record.m_CharacterRects.size(), 2u);
    // 158 characters at size 60 do not fit 256 by 256: the texture grows and all are placed, and
    // the cached text layouts, whose glyphs moved, are dropped.
    TextMeshGenerator::Get(UTF16String("cached", kMemUTF16String), &record, 0, 0, false, false, 0.0f, 4.0f, 1.0f, 1.0f,
                           ColorRGBA32(255, 255, 255, 255), 0, 0);
    // Checked before the growth, so that the 0 further down shows that the layout was dropped and
    // not that it was never cached.
    ASSERT_EQ(TextMeshGenerator::GetCacheSize(), 1u);
    std::vector<uint16_t> many;
    // 0x21 to 0x7E, the visible ASCII characters without the space. The second loop adds the 64
    // Cyrillic letters from 0x410 to 0x44F.
    for (uint16_t code = 0x21; code < 0x21 + 94; ++code)
        many.push_back(code);
    for (uint16_t code = 0x410; code < 0x410 + 64; ++code)
        many.push_back(code);
    ASSERT_TRUE(record.RequestCharacters(many.data(), static_cast<int32_t>(many.size()), 60, kFontStyleNormal, nullptr, 1.0f));
    // Compares areas, so growth of either side counts.
    EXPECT_GT(uint64_t(record.m_TextureWidth) * record.m_TextureHeight, 256u * 256u);
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0u);
    for (uint16_t code : many)
        EXPECT_TRUE(record.HasCachedCharacter(code, 60, kFontStyleNormal, 1.0f)) << code;
    // The request above asked for size 60 only. The 'A' of size 16 was stamped in frame 3, which
    // is still the current frame, so the growth has to carry it over.
    EXPECT_TRUE(record.HasCachedCharacter('A', 16, kFontStyleNormal, 1.0f)) << "this frame's glyphs are placed again";
    // Checks each pair of blocks once. The comparisons are strict, so blocks may touch: one that
    // ends at x = 10 and another that starts at 10 do not overlap.
    for (size_t i = 0; i < record.m_PlacedRects.size(); ++i)
    {
        for (size_t k = i + 1; k < record.m_PlacedRects.size(); ++k)
        {
            const RectInt& r = record.m_PlacedRects[i];
            const RectInt& s = record.m_PlacedRects[k];
            EXPECT_FALSE(r.x < s.x + s.width && r.y < s.y + s.height && r.x + r.width > s.x && r.y + r.height > s.y);
        }
    }
}

TEST(FontAtlas, GrowthStopsAtTheDeviceLimitWithItsMessageOncePerRequest)
{
    ScopedAtlasCapabilities caps(512, false);
    test::ScopedRenderedFrames frames;
    AtlasFont made(16);
    FontRecord& record = made.Record();
    const std::vector<uint16_t> ab = Units("AB");
    // A small request succeeds first, so the failure below is due to the amount of text and not to
    // a font that cannot be placed.
    ASSERT_TRUE(record.RequestCharacters(ab.data(), 2, 0, kFontStyleNormal, nullptr, 1.0f));
    std::vector<uint16_t> many;
    for (uint16_t code = 0x21; code < 0x21 + 94; ++code)
        many.push_back(code);
    // Opened after the first request, so that only messages from the oversized requests are
    // captured.
    test::LogCapture log;
    // At most 512 by 512 texels are available, which leaves each of the 94 characters less than 53
    // by 53, far too little at size 200.
    EXPECT_FALSE(record.RequestCharacters(many.data(), static_cast<int32_t>(many.size()), 200, kFontStyleNormal, nullptr, 1.0f));
    const std::string message = "Failed to update dynamic font (DejaVu Sans) texture; all the needed characters do not fit onto a single "
                                "texture (max size 512). Try using less text or a smaller font size.";
    const std::vector<std::string> messages = log.Messages();
    // Counts lines equal to the whole message, so other log lines do not disturb the check. One
    // request may try several sizes but must report the failure once.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), message), 1);
    EXPECT_LE(record.m_TextureWidth, 512u);
    EXPECT_LE(record.m_TextureHeight, 512u);
    EXPECT_FALSE(record.RequestCharacters(many.data(), static_cast<int32_t>(many.size()), 200, kFontStyleNormal, nullptr, 1.0f));
    const std::vector<std::string> after = log.Messages();
    // The capture still holds the first message, so a second failing request brings the count to
    // 2.
    EXPECT_EQ(std::count(after.begin(), after.end(), message), 2);
}

// The font gets a single entry, 'a', with an advance of 5, so widths can be worked out by hand and
// 'b' is certain to have no advance.
TEST(FontAtlas, CountingFitsStopsAtTheWidthAndFailsOnAMissingAdvance)
{
    test::ScopedRenderedFrames frames;
    test::MadeFont font;
    FontRecord& record = font.Record();
    font->m_FontSize = 16;
    CharacterInfo five;
    five.index = 'a';
    five.advance = 5.0f;
    record.m_CharacterRects.push_back(five);
    record.m_Tracking = 1.0f;
    record.RebuildCharacterCache();
    const std::vector<uint16_t> aaa = Units("aaa");
    const std::vector<uint16_t> ab = Units("ab");
    EXPECT_EQ(record.CountCharactersThatFit(aaa.data(), 3, 0, kFontStyleNormal, 0.0f), 0);
    // Each 'a' takes 5 here, so a width of 10 holds two. Below, 15 holds three: a text that
    // reaches the width exactly still fits.
    EXPECT_EQ(record.CountCharactersThatFit(aaa.data(), 3, 0, kFontStyleNormal, 10.0f), 2);
    EXPECT_EQ(record.CountCharactersThatFit(aaa.data(), 3, 0, kFontStyleNormal, 15.0f), 3);
    // The width would be ample, but 'b' has no entry, and the result is -1 rather than the one
    // character counted before it.
    EXPECT_EQ(record.CountCharactersThatFit(ab.data(), 2, 0, kFontStyleNormal, 100.0f), -1);
    // With a length of 0 no character is looked at, so the missing 'b' does not turn the answer
    // into -1.
    EXPECT_EQ(record.CountCharactersThatFit(ab.data(), 0, 0, kFontStyleNormal, 100.0f), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
