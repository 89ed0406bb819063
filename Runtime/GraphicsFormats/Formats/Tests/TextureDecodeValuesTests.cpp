/*
 * Checks the decode vectors returned for each usage mode, first at their fixed values and then
 * scaled by an intensity, along with the texture dimension names. Expected values sit in tables
 * that a loop feeds to the function under test, so a new mode needs a new row. The intensity cases
 * also vary the active colour space, which matters to some modes only.
 */
#include "Runtime/GraphicsFormats/Formats/TextureDecodeValues.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Every usage mode with and without the linear flag, and the modes beyond the table.
TEST(TextureDecodeValues, WholeTable)
{
    struct Case
    {
        int mode;
        Vector4f plain;
        Vector4f linear;
    };
    const Vector4f one(1, 1, 0, 0);
    const Case cases[] = {
        {0, one, one},
        {1, Vector4f(2, 1, 0, 0), Vector4f(4.5947938f, 1, 0, 0)},
        {2, Vector4f(5, 1, 0, 1), Vector4f(34.493244f, 2.2f, 0, 1)},
        {3, one, one},
        {4, Vector4f(2, 1, -1, 0), Vector4f(2, 1, -1, 0)},
        {5, Vector4f(5, 1, 0, 1), Vector4f(34.493244f, 2.2f, 0, 1)},
        {6, one, one},
        {7, Vector4f(2, 1, 0, 0), Vector4f(4.5947938f, 1, 0, 0)},
        {8, one, one},
        {9, Vector4f(5, 1, 0, 1), Vector4f(34.493244f, 2.2f, 0, 1)},
        {10, one, one},
        {1000, one, one},
        {-1, one, one},
    };
    for (const Case& c : cases)
    {
        // Both flag values run for each row, so modes that ignore the flag, such as 4, repeat
        // their vector in both columns.
        for (int flag = 0; flag < 2; ++flag)
        {
            const Vector4f expected = flag != 0 ? c.linear : c.plain;
            EXPECT_EQ(GetTextureDecodeValues(c.mode, flag), expected) << "mode " << c.mode << " flag " << flag;
        }
    }
    // Any non-zero flag is the linear one.
    EXPECT_EQ(GetTextureDecodeValues(1, 7), Vector4f(4.5947938f, 1, 0, 0));
    // The linear ranges are the gamma-space ranges to the power 2.2.
    EXPECT_NEAR(GetTextureDecodeValues(1, 1).x, std::pow(2.0, 2.2), 1e-5);
    EXPECT_NEAR(GetTextureDecodeValues(2, 1).x, std::pow(5.0, 2.2), 1e-4);
}

TEST(TextureDimension, NamesOfTheSevenAndNothingElse)
{
    // Indexed by enum value, so the order must follow the enum and there must be at least
    // kTexDimCount entries.
    const char* names[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    for (int dimension = 0; dimension < kTexDimCount; ++dimension)
        EXPECT_STREQ(GetTextureDimensionName(static_cast<TextureDimension>(dimension)), names[dimension]);
    // The values just outside both ends give a null pointer, not an empty string, hence the
    // pointer comparison.
    EXPECT_EQ(GetTextureDimensionName(static_cast<TextureDimension>(-1)), nullptr);
    EXPECT_EQ(GetTextureDimensionName(static_cast<TextureDimension>(7)), nullptr);
}

TEST(TextureDecodeValues, ScaledByIntensity)
{
    struct Case
    {
        int32_t usage;
        bool decodeToLinear;
        int32_t colorSpace;
        float intensity;
        Vector4f expected;
    };
    const float g = 0.21404114f; // gamma 0.5 to linear
    // Mode 7 at 0.25 doubles to 0.5 before conversion and so yields g, while mode 5 without the
    // flag converts 0.5 first and then multiplies, giving 5 * g.
    const Case cases[] = {
        {0, false, 0, 0.5f, {0.5f, 1, 0, 0}},
        {0, false, 1, 0.5f, {g, 1, 0, 0}},
        {1, false, 1, 0.5f, {1.0f, 1, 0, 0}},
        {7, true, 1, 0.25f, {g, 1, 0, 0}},
        {2, true, 1, 0.5f, {34.493244f * g, 2.2f, 0, 1}},
        {5, false, 1, 0.5f, {5 * g, 1, 0, 1}},
        {9, false, 0, 0.5f, {2.5f, 1, 0, 1}},
        {4, true, 1, 0.5f, {2, 1, -1, 0}},
        {3, true, 1, 0.5f, {1, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usage);
        const Vector4f v = GetTextureDecodeValuesWithIntensity(c.usage, c.decodeToLinear, c.colorSpace, c.intensity);
        // Only x passes through the gamma conversion and needs a tolerance; the other components
        // are returned as constants.
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.z, c.expected.z);
        EXPECT_EQ(v.w, c.expected.w);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
