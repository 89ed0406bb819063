#pragma once
// The DejaVu Sans GUIText scene the text pictures draw on each device: the font made as the
// built-in default font is stored and loaded (a dynamic font named "Arial" over the DejaVu Sans
// file's bytes, an alpha texture and a material on the text shader), the coverage FreeType itself
// renders for a text (Tests/Fixtures/glyph_coverage_model.py places the glyphs by the text
// rules), and the count of pixels that differ from that coverage drawn white on black.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix::test
{
inline constexpr const char* kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font file's bytes; empty when it cannot be read.
inline std::string ReadDejaVuSans()
{
    std::ifstream file(kDejaVuSansFile, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The font's alpha texture, 16 x 16 before the glyphs grow it; null when it cannot be made.
inline Texture2D* MakeDejaVuAtlasTexture()
{
    Texture2D* texture = ProduceForTest<Texture2D>();
    texture->Reset();
    if (!texture->InitTexture(16, 16, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0))
    {
        Object::Delete(texture);
        return nullptr;
    }
    return texture;
}

// The dynamic font at size 16 over the file's bytes, its texture and its material (on the text
// shader; the texture becomes its "_MainTex"), woken as a loaded font is. The caller deletes it.
inline Font* MakeDejaVuFont(const std::string& bytes, Texture2D& texture, Material& material)
{
    material.SetTexture(FastPropertyName("_MainTex"), &texture);
    Font* font = ProduceForTest<Font>();
    font->Reset();
    font->SetName("Arial");
    font->m_FontSize = 16;
    font->m_Texture = texture.GetInstanceID();
    font->m_DefaultMaterial = material.GetInstanceID();
    FontRecord& record = font->GetRecord();
    record.m_ConvertCase = kFontConvertCaseDynamic;
    record.m_FontNames.push_back(String("Arial"));
    record.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    font->AwakeFromLoad(kAwakeModeLoadedFromFile);
    return font;
}

// FreeType's coverage of the text at the size with the block's top-left corner at (px, py),
// bottom row first; empty when the model failed.
inline std::vector<int> DejaVuCoverage(const char* text, int size, int px, int py, int width, int height)
{
    const ChildResult model = RunTextFixture(
        "glyph_coverage_model.py",
        {kDejaVuSansFile, std::to_string(size), text, std::to_string(px), std::to_string(py), std::to_string(width), std::to_string(height)});
    EXPECT_EQ(model.exitCode, 0) << model.output;
    std::vector<int> values;
    std::istringstream in(model.output);
    int value = 0;
    while (in >> value)
        values.push_back(value);
    if (values.size() != static_cast<size_t>(width) * height)
        values.clear();
    return values;
}

// The pixels of the coverage that are (nearly) full ink: too few cannot tell placements apart.
inline int FullInkPixels(const std::vector<int>& coverage)
{
    int ink = 0;
    for (int value : coverage)
        ink += value >= 230 ? 1 : 0;
    return ink;
}

// Pixels whose grey differs from white text of the coverage (moved shiftX to the right) over
// black by more than 3 of 255.
inline int CoverageMisses(const GLTestImage& image, const std::vector<int>& coverage, int width, int height, int shiftX)
{
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int from = x - shiftX;
            const int want = from >= 0 && from < width ? coverage[static_cast<size_t>(y) * width + from] : 0;
            const GLTestColor c = image.At(x, y);
            if (std::abs(c.r - want) > 3 || std::abs(c.g - want) > 3 || std::abs(c.b - want) > 3)
                ++wrong;
        }
    return wrong;
}

// The coverage as a grey picture, for writing beside a failed one.
inline GLTestImage CoverageImage(const std::vector<int>& coverage, int width, int height)
{
    GLTestImage model(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t v = uint8_t(coverage[static_cast<size_t>(y) * width + x]);
            model.Set(x, y, GLTestColor{v, v, v, 255});
        }
    return model;
}
} // namespace morix::test
