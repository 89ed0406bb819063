/*
 * Checks the helpers that fill a sprite's vertices: converting colours to bytes, choosing a vertex
 * format from the requested channels, and writing texture coordinates into interleaved data.
 * Colours are tested twice, first on a few fixed rows and then on ten thousand random ones against
 * a Python reference. For the second, the colours go out through a text file and come back as one
 * hex word each, in the same order, so both sides must walk the list alike. The other tests use
 * small tables and marker values.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The timeout ends a reference that hangs, so the test fails instead of blocking the run.
const std::string kReference = std::string("timeout 120 /usr/bin/python3 ") + MORIX_SPRITE_MESH_REFERENCE;

std::string ColorText(const ColorRGBA32& c)
{
    // Eight hex digits and the terminating null. The zero padding keeps every channel at two
    // digits, which the random test needs when it cuts channel n out at position 2 * n.
    char text[9];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return text;
}

struct ColorRow
{
    ColorRGBA color;
    bool linear;
    ColorRGBA32 expected;
};

TEST(ConvertSpriteColor32, GivesTheBytesOfTheRowsInBothColourSpaces)
{
    // 0.5 * 255 = 127.5 rounds to 128. In linear mode 0.5 first goes through the sRGB curve to
    // about 0.214, and 0.214 * 255 rounds to 55. The value 0.04045 lies on the curve's straight
    // part: 0.04045 / 12.92 * 255 is about 0.8, which gives 1.
    const ColorRow rows[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, false, {255, 128, 0, 255}},
        {{1.0f, 0.5f, 0.0f, 1.0f}, true, {255, 55, 0, 255}},
        {{2.0f, -1.0f, 0.5f, 1.5f}, false, {255, 0, 128, 255}},
        // Alpha never goes through the curve; 1 stays 1 and values above 1 still clamp.
        {{1.0f, 2.0f, 0.04045f, 0.5f}, true, {255, 255, 1, 128}},
    };
    for (const ColorRow& row : rows)
    {
        const ColorRGBA32 got = ConvertSpriteColor32(row.color, row.linear);
        EXPECT_EQ(ColorText(got), ColorText(row.expected)) << row.color.r << " " << row.color.g << " " << row.color.b << " linear " << row.linear;
    }
}

TEST(ConvertSpriteColor32, RandomColoursMatchTheNumPyCurveInBothColourSpaces)
{
    std::mt19937 random(373);
    std::uniform_real_distribution<float> wide(-0.5f, 1.5f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<ColorRGBA> colors;
    for (int i = 0; i < 10000; ++i)
    {
        // Most within 0..1, some outside on either side.
        auto pick = [&] { return i % 4 == 0 ? wide(random) : unit(random); };
        // Each call draws a new number, and a braced list is evaluated left to right, so the draws
        // reach r, g, b and a in a fixed order.
        colors.push_back(ColorRGBA{pick(), pick(), pick(), pick()});
    }
    test::TempFolder folder;
    const std::string input = folder.Join("colors.txt");
    {
        FILE* file = std::fopen(input.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // Nine significant digits are enough to read back exactly the same float, so both sides
        // convert identical inputs.
        for (const ColorRGBA& c : colors)
            std::fprintf(file, "%.9g %.9g %.9g %.9g\n", double(c.r), double(c.g), double(c.b), double(c.a));
        // Closing flushes the text; the reference opens the same file below, once for each colour
        // space.
        std::fclose(file);
    }
    for (bool linear : {false, true})
    {
        std::istringstream model(test::CommandOutput(kReference + " colors" + (linear ? " linear" : "") + " < " + input));
        int exact = 0;
        for (size_t i = 0; i < colors.size(); ++i)
        {
            std::string expected;
            ASSERT_TRUE(model >> expected) << "the reference stopped at colour " << i;
            const std::string got = ColorText(ConvertSpriteColor32(colors[i], linear));
            if (got == expected)
            {
                ++exact;
                continue;
            }
            // powf and NumPy's float32 power may differ in the last bit, which moves a byte only
            // when the value lies on a rounding edge; then by one at most.
            for (int channel = 0; channel < 4; ++channel)
            {
                const int a = std::stoi(got.substr(channel * 2, 2), nullptr, 16);
                const int b = std::stoi(expected.substr(channel * 2, 2), nullptr, 16);
                EXPECT_LE(std::abs(a - b), 1) << "colour " << i << " channel " << channel << " linear " << linear;
            }
        }
        // The per-channel tolerance alone would accept a conversion that is off by one everywhere,
        // so at most ten of the 10000 colours may differ.
        EXPECT_GE(exact, 9990) << "linear " << linear;
    }
}

TEST(GetSpriteVertexFormat, PicksTheEntryByNormalAndTangentOnly)
{
    struct Row
    {
        uint32_t requested;
        uint32_t mask;
    };
    // The base mask is 13; a normal adds 2 and a tangent adds 128, so both give 13 + 2 + 128 =
    // 143. The fourth row does not ask for positions and still gets the full entry.
    const Row rows[] = {
        {kShaderChannelMaskVertex, 13},
        {kShaderChannelMaskVertex | kShaderChannelMaskNormal, 15},
        {kShaderChannelMaskVertex | kShaderChannelMaskTangent, 141},
        {kShaderChannelMaskNormal | kShaderChannelMaskTangent, 143},
        // Other channels do not choose.
        {kShaderChannelMaskColor | kShaderChannelMaskTexCoord1 | kShaderChannelMaskNormal, 15},
        {0xFF, 143},
    };
    for (const Row& row : rows)
        EXPECT_EQ(GetSpriteVertexFormat(row.requested).GetChannelMask(), row.mask) << "requested " << row.requested;
}

TEST(WriteSpriteTexCoords, RotationsAboveThreeWriteNothingAndTheEndPointerBoundsTheWrite)
{
    // Two vertices in the sprite layout and a third whose coordinates lie past the end pointer.
    float vertices[3][5] = {{1.0f, 2.0f, 0.0f, -7.0f, -7.0f}, {3.0f, 4.0f, 0.0f, -7.0f, -7.0f}, {5.0f, 6.0f, 0.0f, -7.0f, -7.0f}};
    uint8_t* base = reinterpret_cast<uint8_t*>(vertices);
    SpriteTexCoordMapping mapping;
    mapping.textureSize = Vector2f(10.0f, 20.0f);
    mapping.uvTransform = Vector4f(1.0f, 0.0f, 1.0f, 0.0f);
    for (uint32_t rotation : {4u, 5u, 15u})
    {
        mapping.packingRotation = rotation;
        // A vertex is five floats, 20 bytes, with its coordinates 12 bytes in after the position.
        // The end pointer is two strides past the first coordinates, exactly where the third
        // vertex's begin, so two vertices may be written. The -7 values show whether anything was.
        WriteSpriteTexCoords({base, 20}, {base + 12, 20}, base + 12 + 40, mapping);
        EXPECT_EQ(vertices[0][3], -7.0f) << rotation;
    }
    mapping.packingRotation = kSpritePackingRotationNone;
    WriteSpriteTexCoords({base, 20}, {base + 12, 20}, base + 12 + 40, mapping);
    // The transform has scale 1 and offset 0, so a coordinate is position / texture size: 1 / 10 =
    // 0.1 for the first vertex's x and 4 / 20 = 0.2 for the second's y.
    EXPECT_FLOAT_EQ(vertices[0][3], 0.1f);
    EXPECT_FLOAT_EQ(vertices[1][4], 0.2f);
    EXPECT_EQ(vertices[2][3], -7.0f) << "the vertex past the end is left alone";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
