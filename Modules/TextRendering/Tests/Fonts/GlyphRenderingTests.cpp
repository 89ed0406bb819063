// Glyph rendering against FreeType driven directly: a peer in this file, written from FreeType's
// documented calls, renders the same code, size, scale, mode and synthesis matrix from the same
// DejaVu file; sizes, placement, advance and every byte must match. Then the conversion alone on
// synthetic 1-, 2- and 4-bit bitmaps, the mode table, and the rows of the rules.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Modules/TextRendering/FontEngine/FontEngine.h"
#include "Modules/TextRendering/FontEngine/FreeTypeLibrary.h"
#include "Modules/TextRendering/FontEngine/OSFontTable.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Result of one peer rendering. When rendered stays false, a step failed and the other fields keep
// their defaults. The pixels are stored with width bytes per row and no padding, while pitch keeps
// the stride of the bitmap they came from, so pixels must be indexed by width and not by pitch.
// The advance is in 26.6 units, 64 to a pixel.
struct PeerGlyph
{
    bool rendered = false;
    std::vector<uint8_t> pixels;
    unsigned width = 0;
    unsigned rows = 0;
    int pitch = 0;
    int left = 0;
    int top = 0;
    long advance = 0;
};

// FreeType on its own: the face of the file, the synthesis matrix, the size in 26.6 at 72 dpi,
// the mode's load flags, rendering, and an 8-bit copy scaled to 0..255 for other pixel modes.
PeerGlyph PeerRender(const std::string& path, uint32_t code, int size, float scale, FontRenderingMode rendering, int style)
{
    // Each call opens its own library and face, so no transform, size or glyph slot carries over
    // from an earlier call or from the engine under test.
    PeerGlyph out;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return out;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0)
    {
        const bool faceBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        const bool faceItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        FT_Matrix matrix;
        // The matrix is in 16.16 fixed point, where 0x10000 is 1.0. Style bit 1 widens x by
        // 0x14000, which is 1.25, and bit 2 adds a slant of 0x4000, a quarter of the height. Each
        // is applied only when the face lacks that style itself, otherwise a real bold or italic
        // face would be emboldened or slanted twice.
        matrix.xx = (style & 1) != 0 && !faceBold ? 0x14000 : 0x10000;
        matrix.xy = (style & 2) != 0 && !faceItalic ? 0x4000 : 0;
        matrix.yx = 0;
        matrix.yy = 0x10000;
        // The transform takes effect when a glyph is loaded, so it has to be set before
        // FT_Load_Glyph. It changes the outline but not slot->metrics, so the advance read below
        // is that of the unwidened glyph.
        FT_Set_Transform(face, &matrix, nullptr);
        // At 72 dpi a point is a pixel, so size times scale is the pixel size. Size 33 at scale
        // 0.5 gives 16.5 pixels, passed as 1056; the fraction survives because the product is
        // taken before the cast.
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(static_cast<double>(size) * scale * 64.0), 72, 72);
        const FT_UInt index = FT_Get_Char_Index(face, code);
        const FT_Int32 flags = rendering == 1 ? FT_LOAD_DEFAULT : rendering == 2 ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_HINTING;
        // Index 0 is FreeType's answer for a character the face does not map. It is treated as a
        // failure here, so the missing-glyph box is not compared by mistake.
        if (index != 0 && FT_Load_Glyph(face, index, flags) == 0)
        {
            FT_GlyphSlot slot = face->glyph;
            bool ok = true;
            // A face can deliver an embedded bitmap instead of an outline, and that needs no
            // rendering.
            if (slot->format != FT_GLYPH_FORMAT_BITMAP)
                ok = FT_Render_Glyph(slot, rendering == 2 ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0;
            if (ok)
            {
                FT_Bitmap converted;
                // Initialised even if no conversion follows, because FT_Bitmap_Done below runs on
                // both paths and needs a valid, empty bitmap.
                FT_Bitmap_Init(&converted);
                const FT_Bitmap* bitmap = &slot->bitmap;
                if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
                {
                    FT_Bitmap_Convert(library, bitmap, &converted, 4);
                    // The converted bytes hold levels from 0 to num_grays - 1. A monochrome glyph
                    // has two levels, so the factor is 255 and a set pixel goes from 1 to 255.
                    const float factor = 255.0f / static_cast<float>(converted.num_grays - 1);
                    // Only the pixels: FreeType leaves the rows' alignment bytes as they come.
                    for (unsigned j = 0; j < converted.rows; ++j)
                    {
                        uint8_t* line = converted.buffer + j * static_cast<unsigned>(converted.pitch);
                        for (unsigned i = 0; i < converted.width; ++i)
                            line[i] = static_cast<uint8_t>(static_cast<float>(line[i]) * factor);
                    }
                    bitmap = &converted;
                }
                // Set for an empty bitmap too: a space counts as rendered, with zero width, zero
                // rows and a real advance.
                out.rendered = true;
                out.width = bitmap->width;
                out.rows = bitmap->rows;
                out.pitch = bitmap->pitch;
                out.left = slot->bitmap_left;
                out.top = slot->bitmap_top;
                out.advance = slot->metrics.horiAdvance;
                // Copies width bytes from each row and drops the alignment bytes, whose contents
                // are not defined and must not enter the comparison.
                for (unsigned j = 0; j < bitmap->rows; ++j)
                    out.pixels.insert(out.pixels.end(), bitmap->buffer + j * bitmap->pitch,
                                      bitmap->buffer + j * bitmap->pitch + bitmap->width);
                // Released only after the copy, since bitmap may point at converted, and before
                // the library whose memory it uses.
                FT_Bitmap_Done(library, &converted);
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

// A dynamic font of the installed "DejaVu Sans" faces, with its texture and material.
struct DejaVuFont
{
    DejaVuFont()
    {
        dynamic_array<String> names(kMemTempAlloc);
        // The size 16 given below is the font's own size, which the size 0 row in the last test
        // relies on.
        names.push_back(String("DejaVu Sans"));
        font = CreateDynamicFont(names, 16);
    }
    ~DejaVuFont()
    {
        // Texture and material go first because their instance IDs are read from the font, which
        // must still be alive.
        Object::Delete(PPtr<Object>::FromInstanceID(font->m_Texture).Get());
        Object::Delete(PPtr<Object>::FromInstanceID(font->m_DefaultMaterial).Get());
        Object::Delete(font);
    }
    // Copying is disabled because both copies would delete the same font, texture and material.
    DejaVuFont(const DejaVuFont&) = delete;
    DejaVuFont& operator=(const DejaVuFont&) = delete;
    Font* font;
};

// The installed file the font engine serves (DejaVu Sans, style) from: the peer reads the same
// face. (The table keeps the first file of a family and style unless a later one names the
// style canonically; DejaVu's regular face calls itself "Book", so the extra faces may win.)
std::string InstalledPath(FontStyle style)
{
    const OSFontFile* file = FontEngine::GetOSFontTable().Find(FontFaceKey(String("DejaVu Sans"), style));
    // An empty string means the style is not in the table; the comparison test asserts on that
    // before it uses the path.
    return file != nullptr ? std::string(file->path.c_str()) : std::string();
}

TEST(GlyphRendering, BitmapsPlacementAndAdvanceMatchFreeTypeDrivenDirectly)
{
    DejaVuFont dejavu;
    FontRecord& record = dejavu.font->GetRecord();
    // Latin letters with and without a descender, a wide one, a Cyrillic letter (0x416), a dense
    // symbol, and a space for the empty bitmap.
    const uint32_t codes[] = {'A', 'g', 'W', 0x416, '@', ' '};
    int compared = 0;
    for (int style = 0; style < 4; ++style)
    {
        const std::string path = InstalledPath(static_cast<FontStyle>(style));
        ASSERT_FALSE(path.empty()) << "DejaVu Sans style " << style << " is not installed";
        for (int mode = 0; mode < 4; ++mode)
        {
            // The mode belongs to the record and is not an argument of RenderGlyph, so it must be
            // set before the calls and match the mode given to the peer.
            record.m_FontRenderingMode = static_cast<FontRenderingMode>(mode);
            for (int size : {8, 16, 33, 100})
            {
                for (float scale : {0.5f, 1.0f, 2.0f})
                {
                    for (uint32_t code : codes)
                    {
                        SCOPED_TRACE(testing::Message() << "style " << style << " mode " << mode << " size " << size << " scale " << scale
                                                        << " code " << code);
                        const PeerGlyph peer = PeerRender(path, code, size, scale, static_cast<FontRenderingMode>(mode), style);
                        ASSERT_TRUE(peer.rendered);
                        // The starting values are ones no glyph here should yield, so an output
                        // that RenderGlyph fails to write shows up as a mismatch.
                        uint32_t width = 99;
                        uint32_t height = 99;
                        int32_t pitch = -99;
                        Rectf rect;
                        float advance = -1.0f;
                        const uint8_t* bitmap =
                            record.RenderGlyph(scale, code, size, static_cast<FontStyle>(style), width, height, pitch, rect, advance);
                        // These three are assertions because the loop below indexes both buffers
                        // with them; going on after a mismatch could read past an end.
                        ASSERT_EQ(width, peer.width);
                        ASSERT_EQ(height, peer.rows);
                        ASSERT_EQ(pitch, peer.pitch);
                        // The rectangle is in unscaled units: a left bearing of 4 pixels at scale
                        // 2 becomes 2. Exact float equality works because the scales are powers of
                        // two, so their reciprocals are exact.
                        EXPECT_EQ(rect.x, static_cast<float>(peer.left) * (1.0f / scale));
                        EXPECT_EQ(rect.y, static_cast<float>(peer.top) * (1.0f / scale));
                        EXPECT_EQ(rect.width, static_cast<float>(peer.width) * (1.0f / scale));
                        // The height is negative because y is the top edge and the glyph extends
                        // downwards from it.
                        EXPECT_EQ(rect.height, -static_cast<float>(peer.rows) * (1.0f / scale));
                        // The advance is unscaled first and then rounded to a whole unit. For
                        // example, 700 at scale 2 is 10.9375 pixels, then 5.46875, and rounds to
                        // 5; rounding before dividing would give 5.5 and then 6.
                        EXPECT_EQ(advance, std::floor(static_cast<float>(peer.advance) / 64.0f * (1.0f / scale) + 0.5f));
                        if (peer.width * peer.rows == 0)
                        {
                            EXPECT_EQ(bitmap, nullptr);
                            continue;
                        }
                        ASSERT_NE(bitmap, nullptr);
                        bool same = true;
                        bool binary = true;
                        for (unsigned j = 0; j < height; ++j)
                        {
                            for (unsigned i = 0; i < width; ++i)
                            {
                                // The engine's rows are pitch bytes apart and the peer's are width
                                // bytes apart, hence the two index formulas. Results are gathered
                                // in flags so that a bad glyph gives one failure and not one per
                                // byte.
                                const uint8_t value = bitmap[j * static_cast<unsigned>(pitch) + i];
                                same = same && value == peer.pixels[j * width + i];
                                binary = binary && (value == 0 || value == 255);
                            }
                        }
                        EXPECT_TRUE(same);
                        if (mode == 2)
                        {
                            EXPECT_TRUE(binary) << "a monochrome glyph expands to 0 and 255";
                        }
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 1000);
}

// Each row holds four pixels with the leftmost in the highest bits. 0xA0 starts with bits 1, 0, 1,
// 0. 0x1B splits into 0, 1, 2, 3, and times 85 gives 0, 85, 170, 255. 0x0F 0x71 splits into 0, 15,
// 7, 1, and times 17 gives 0, 255, 119, 17.
TEST(GlyphRendering, TheConversionScalesEveryGreyDepthToTheFullRange)
{
    struct Row
    {
        int pixelMode;
        int levels;
        // One row of four pixels, packed as FreeType packs the depth.
        std::vector<uint8_t> packed;
        std::vector<uint8_t> expected;
    };
    const Row rows[] = {
        {FT_PIXEL_MODE_MONO, 2, {0xA0}, {255, 0, 255, 0}},
        {FT_PIXEL_MODE_GRAY2, 4, {0x1B}, {0, 85, 170, 255}},
        {FT_PIXEL_MODE_GRAY4, 16, {0x0F, 0x71}, {0, 255, 119, 17}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.pixelMode);
        GlyphBitmapView source;
        source.buffer = row.packed.data();
        source.width = 4;
        source.rows = 1;
        // The source pitch is the packed byte count, one or two here, not the pixel width.
        source.pitch = static_cast<int32_t>(row.packed.size());
        source.pixelMode = row.pixelMode;
        source.greyLevels = row.levels;
        GlyphBitmapView converted;
        ASSERT_TRUE(ConvertGlyphBitmap(GetFontEngineState().library, source, converted));
        EXPECT_EQ(converted.width, 4u);
        EXPECT_EQ(converted.pitch % 4, 0) << "rows are aligned to four bytes";
        EXPECT_EQ(std::vector<uint8_t>(converted.buffer, converted.buffer + 4), row.expected);
    }
    uint8_t single[3] = {0, 1, 7};
    // One level would make the divisor levels - 1 zero, so the scaling must not be applied.
    ScaleGreyLevels(single, 3, 1);
    EXPECT_EQ(single[2], 7) << "fewer than two levels leave the bytes";
    // With 256 levels the factor is 255 / 255, so full-range bytes come out unchanged.
    ScaleGreyLevels(single, 3, 256);
    EXPECT_EQ(single[2], 7);
}

TEST(GlyphRendering, ModesMapToLoadFlagsAndUnknownModesAreLoggedPerGlyph)
{
    EXPECT_EQ(RenderingModeToLoadFlags(static_cast<FontRenderingMode>(0)), FT_LOAD_NO_HINTING);
    EXPECT_EQ(RenderingModeToLoadFlags(static_cast<FontRenderingMode>(1)), FT_LOAD_DEFAULT);
    EXPECT_EQ(RenderingModeToLoadFlags(static_cast<FontRenderingMode>(2)), FT_LOAD_TARGET_MONO);
    EXPECT_EQ(RenderingModeToLoadFlags(static_cast<FontRenderingMode>(3)), FT_LOAD_NO_HINTING);
    DejaVuFont dejavu;
    FontRecord& record = dejavu.font->GetRecord();
    // Seven lies outside the four modes mapped above. Such a glyph must still render, as the
    // non-null results below require.
    record.m_FontRenderingMode = static_cast<FontRenderingMode>(7);
    test::LogCapture log;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pitch = 0;
    Rectf rect;
    float advance = 0.0f;
    EXPECT_NE(record.RenderGlyph(1.0f, 'A', 16, kFontStyleNormal, width, height, pitch, rect, advance), nullptr);
    EXPECT_NE(record.RenderGlyph(1.0f, 'B', 16, kFontStyleNormal, width, height, pitch, rect, advance), nullptr);
    const std::vector<std::string> messages = log.Messages();
    // Two glyphs give two messages: the warning is repeated for each rendering and not limited to
    // one per font.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string("Unknown font rendering mode.")), 2);
}

TEST(GlyphRendering, RowsOfTheRules)
{
    DejaVuFont dejavu;
    FontRecord& record = dejavu.font->GetRecord();
    // Started at 7 so that the zeros expected below prove the outputs were written even though the
    // result is null.
    uint32_t width = 7;
    uint32_t height = 7;
    int32_t pitch = 0;
    Rectf rect;
    float advance = 0.0f;
    // A space: nothing to copy, the outputs written.
    EXPECT_EQ(record.RenderGlyph(1.0f, ' ', 16, kFontStyleNormal, width, height, pitch, rect, advance), nullptr);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_GT(advance, 0.0f);
    // Size 0 is the font's own size.
    uint32_t widthAt16 = 0;
    float advanceAt16 = 0.0f;
    record.RenderGlyph(1.0f, 'M', 16, kFontStyleNormal, widthAt16, height, pitch, rect, advanceAt16);
    record.RenderGlyph(1.0f, 'M', 0, kFontStyleNormal, width, height, pitch, rect, advance);
    EXPECT_EQ(width, widthAt16);
    EXPECT_EQ(advance, advanceAt16);
    // Size 20 at scale 2 renders 40 pixels per EM and answers in 20-pixel units.
    const PeerGlyph peer40 = PeerRender(InstalledPath(kFontStyleNormal), 'M', 40, 1.0f, kFontRenderingSmooth, 0);
    // Set to the peer's mode before rendering, since hinting differs between modes and can change
    // width and advance.
    record.m_FontRenderingMode = kFontRenderingSmooth;
    record.RenderGlyph(2.0f, 'M', 20, kFontStyleNormal, width, height, pitch, rect, advance);
    EXPECT_EQ(width, peer40.width);
    EXPECT_EQ(rect.width, static_cast<float>(peer40.width) / 2.0f);
    EXPECT_EQ(advance, std::floor(static_cast<float>(peer40.advance) / 64.0f / 2.0f + 0.5f));
    // Nothing renders for a scale that is not a positive number or a size FreeType cannot set:
    // the outputs stay as they were.
    for (float scale : {0.0f, -1.0f, NAN, INFINITY})
    {
        // Reset on each pass, so an unchanged 5 shows that the rejected call did not touch the
        // output.
        width = 5;
        EXPECT_EQ(record.RenderGlyph(scale, 'M', 16, kFontStyleNormal, width, height, pitch, rect, advance), nullptr);
        EXPECT_EQ(width, 5u);
    }
    // This scale is positive and finite, so it passes a plain sign or NaN check, but 16 times 1e30
    // is far beyond what a 26.6 size can hold.
    EXPECT_EQ(record.RenderGlyph(1e30f, 'M', 16, kFontStyleNormal, width, height, pitch, rect, advance), nullptr);
    EXPECT_EQ(width, 5u);
    // A code no face holds, without the built-in font: nothing.
    EXPECT_EQ(record.RenderGlyph(1.0f, 0x10FFFD, 16, kFontStyleNormal, width, height, pitch, rect, advance), nullptr);
    EXPECT_EQ(width, 5u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
