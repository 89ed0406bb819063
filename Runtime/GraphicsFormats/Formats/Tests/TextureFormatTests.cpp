/*
 * Pins the texture format table by comparing the query functions with a CSV transcription, the
 * format list itself and sets of values written out by hand. Most tests run over one shared set of
 * probed numbers, so a function is checked both where it should answer and where it should fall
 * back. Formats are mostly addressed by number, and a separate test ties a selection of the
 * enumerator names to those numbers. The last test covers colour space names and the render
 * texture predicates, which use their own numbering.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Runtime/GraphicsFormats/Formats/Tests/Fixtures/FormatTableCsv.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Every value the functions are asked about: the texture formats, the gaps, a few beyond and
// the image-conversion layouts.
std::vector<int> ProbedValues()
{
    // The dense part, -2 to 70, covers both sides of the format range and the gap at 37 to 40; the
    // listed values surround 1000 to 1002 on both sides.
    std::vector<int> values;
    for (int value = -2; value <= 70; ++value)
        values.push_back(value);
    for (int value : {999, 1000, 1001, 1002, 1003, 4096})
        values.push_back(value);
    return values;
}

// Both ends are included, so Range(10, 12) holds 10, 11 and 12.
std::set<int> Range(int first, int last)
{
    std::set<int> values;
    for (int value = first; value <= last; ++value)
        values.insert(value);
    return values;
}

// Overlapping sets merge without duplicates, so lists may be combined without checking whether
// they share values.
std::set<int> Union(std::initializer_list<std::set<int>> sets)
{
    std::set<int> all;
    for (const std::set<int>& set : sets)
        all.insert(set.begin(), set.end());
    return all;
}

TextureFormat Format(int value) { return static_cast<TextureFormat>(value); }

TEST(TextureFormatTable, EveryRowMatchesTheTranscribedTable)
{
    const std::vector<test::CsvRow> rows = test::ReadFormatTable("texture_formats.csv");
    // 61 is the 36 values from 1 to 36 plus the 25 from 41 to 65. The assertion stops the test
    // here, before any row is compared.
    ASSERT_EQ(rows.size(), 61u);
    // The enumerator names as the format list spells them.
    std::map<int, std::string> identifiers;
// Each entry of the included list expands to one map assignment, with #name turning the enumerator
// into text. The parameter list has to match the entries in the list even though only value and
// name are used.
#define MORIX_TEXTURE_FORMAT(value, name, displayName, size, blockBytes, blockWidth, blockHeight, family, flags, minWidth, minHeight,      \
                             withAlpha, crunchTarget)                                                                                      \
    identifiers[value] = #name;
#include "Runtime/GraphicsFormats/Formats/TextureFormats.inc"
#undef MORIX_TEXTURE_FORMAT
    // Two entries sharing a value would collapse into one key and make the map smaller than the
    // CSV. This has to run before the loop, because identifiers[value] there inserts an empty
    // string for a missing key.
    EXPECT_EQ(identifiers.size(), rows.size());

    std::set<int> listed;
    for (const test::CsvRow& row : rows)
    {
        // Must stop the test on a short row, since the checks below index up to row[5].
        ASSERT_EQ(row.size(), 6u);
        const int value = std::stoi(row[0]);
        const TextureFormat format = Format(value);
        listed.insert(value);
        SCOPED_TRACE(row[1]);
        EXPECT_EQ(identifiers[value], row[1]);
        // An empty display name in the CSV stands for a format that is valid but reports
        // "Unsupported", so that name alone doesn't show that a value is invalid.
        EXPECT_STREQ(GetTextureFormatName(format), row[2].empty() ? "Unsupported" : row[2].c_str());
        EXPECT_EQ(GetBytesPerPixel(format), std::stoi(row[3]));
        EXPECT_STREQ(GetTextureFormatFamilyName(format), row[4].c_str());
        EXPECT_EQ(HasAlphaTextureFormat(format), row[5] == "yes");
        EXPECT_TRUE(IsValidTextureFormat(format));
    }

    // Values without a row name no format.
    for (int value : ProbedValues())
    {
        if (listed.count(value) != 0)
            continue;
        SCOPED_TRACE(value);
        const TextureFormat format = Format(value);
        EXPECT_FALSE(IsValidTextureFormat(format));
        EXPECT_STREQ(GetTextureFormatName(format), "Unsupported");
        EXPECT_STREQ(GetTextureFormatFamilyName(format), "Uncompressed");
        EXPECT_FALSE(HasAlphaTextureFormat(format));
        // The mapping functions hand an unknown value back unchanged, and the size queries answer
        // 1, so neither result signals an error.
        EXPECT_EQ(GetTextureFormatWithAlpha(format), format);
        EXPECT_EQ(GetCrunchTargetFormat(format), format);
        EXPECT_EQ(GetMinimumTextureSize(format), 1);
        EXPECT_EQ(GetTextureFormatBlockAlignment(format), 1);
    }
}

TEST(TextureFormatTable, ImageConversionLayoutsHaveSizesOnly)
{
    // Indexed by value - 1000: value 1001 takes entry 1, one byte a pixel, so a row of 3 pixels is
    // 3 bytes.
    const int expectedBytes[] = {4, 1, 2};
    for (int value = 1000; value <= 1002; ++value)
    {
        SCOPED_TRACE(value);
        EXPECT_EQ(GetBytesPerPixel(Format(value)), expectedBytes[value - 1000]);
        EXPECT_EQ(GetRowBytes(3, Format(value)), 3 * expectedBytes[value - 1000]);
        EXPECT_FALSE(IsValidTextureFormat(Format(value)));
        EXPECT_FALSE(HasAlphaTextureFormat(Format(value)));
        EXPECT_STREQ(GetTextureFormatName(Format(value)), "Unsupported");
        EXPECT_STREQ(GetTextureFormatFamilyName(Format(value)), "Uncompressed");
    }
    EXPECT_EQ(GetBytesPerPixel(Format(999)), 0);
    EXPECT_EQ(GetBytesPerPixel(Format(1003)), 0);
}

// The predicates given as lists of values, checked over every probed value.
TEST(TextureFormatTable, PredicatesHoldForExactlyTheirLists)
{
    struct Predicate
    {
        const char* name;
        bool (*test)(TextureFormat);
        std::set<int> trueFor;
    };
    // The HDR list is the half and float lists together plus 22 and 24. A format added to either
    // of those lists normally needs a look at this one too.
    const Predicate predicates[] = {
        {"IsHalfTextureFormat", &IsHalfTextureFormat, {15, 16, 17}},
        {"IsFloatTextureFormat", &IsFloatTextureFormat, {6, 18, 19, 20, 23}},
        {"IsHDRTextureFormat", &IsHDRTextureFormat, Union({{6}, Range(15, 20), {22, 23, 24}})},
        {"IsValidTextureFormat", &IsValidTextureFormat, Union({Range(1, 36), Range(41, 65)})},
        {"HasAlphaTextureFormat", &HasAlphaTextureFormat,
         Union({{1, 2, 4, 5, 6, 9, 11, 12, 13, 14, 17, 20, 25, 29, 31, 33, 36, 46, 47}, Range(54, 59), {61, 65}})},
    };
    for (const Predicate& predicate : predicates)
        for (int value : ProbedValues())
            EXPECT_EQ(predicate.test(Format(value)), predicate.trueFor.count(value) != 0) << predicate.name << " of " << value;
}

TEST(TextureFormatTable, BlockAlignmentAndMinimumSizes)
{
    // The two sets differ only in 28 and 29, which align to 4 but have a minimum size of 1. The
    // reverse holds for 30 to 33, 60 and 61: they have larger minimums yet an alignment of 1.
    const std::set<int> blockAligned = Union({Range(10, 12), Range(24, 29), Range(34, 36), Range(41, 47), {64, 65}});
    const std::set<int> minimum4 = Union({Range(10, 12), Range(24, 27), Range(34, 36), Range(41, 47), {64, 65}});
    for (int value : ProbedValues())
    {
        SCOPED_TRACE(value);
        const TextureFormat format = Format(value);
        EXPECT_EQ(GetTextureFormatBlockAlignment(format), blockAligned.count(value) != 0 ? 4 : 1);
        int size = 1;
        if (value == 30 || value == 31)
            size = 16;
        else if (value == 32 || value == 33 || value == 60 || value == 61)
            size = 8;
        else if (minimum4.count(value) != 0)
            size = 4;
        EXPECT_EQ(GetMinimumTextureSize(format), size);
        EXPECT_EQ(GetMinimumTextureWidth(format), size);
        // Formats 30 and 31 are the only ones here with unequal minimums, 16 wide and 8 high, and
        // the single-size query reports the larger.
        EXPECT_EQ(GetMinimumTextureHeight(format), value == 30 || value == 31 ? 8 : size);
    }
}

TEST(TextureFormatTable, AlphaPartnersAndCrunchTargets)
{
    // Values missing from a map must come back as themselves. Each lookup takes a single step: 64
    // has crunch target 34, and 34 has alpha partner 2, but asking for the alpha partner of 64
    // gives 64.
    const std::map<int, int> withAlpha = {{3, 5}, {8, 5}, {7, 2}, {34, 2}, {10, 12}, {30, 31}, {32, 33}, {35, 36}, {45, 47}, {60, 61}};
    const std::map<int, int> crunchTargets = {{28, 10}, {29, 12}, {64, 34}, {65, 47}};
    for (int value : ProbedValues())
    {
        SCOPED_TRACE(value);
        const auto partner = withAlpha.find(value);
        EXPECT_EQ(GetTextureFormatWithAlpha(Format(value)), partner != withAlpha.end() ? partner->second : value);
        const auto target = crunchTargets.find(value);
        EXPECT_EQ(GetCrunchTargetFormat(Format(value)), target != crunchTargets.end() ? target->second : value);
    }
}

TEST(TextureFormatTable, ReadPixelsFormatsDependOnTheRendererOnlyForAlpha8)
{
    const std::set<int> always = {3, 4, 5, 6, 17, 20};
    for (int renderer = 0; renderer <= 24; ++renderer)
    {
        for (int value : ProbedValues())
        {
            // Value 1 is accepted on these three renderers only; for the other probed values the
            // answer must stay the same across all renderers.
            const bool expected = always.count(value) != 0 || (value == 1 && (renderer == 8 || renderer == 11 || renderer == 16));
            EXPECT_EQ(IsReadPixelsFormat(Format(value), renderer), expected) << value << " on renderer " << renderer;
        }
    }
}

TEST(TextureFormatTable, RowBytesMultiplyInThirtyTwoBits)
{
    EXPECT_EQ(GetRowBytes(7, kTexFormatRGB24), 21);
    EXPECT_EQ(GetRowBytes(5, kTexFormatDXT5), 0);
    // A negative width is multiplied like any other, -2 * 4 = -8, and is not clamped to zero.
    EXPECT_EQ(GetRowBytes(-2, kTexFormatRGBA32), -8);
    // 134217727 * 16 = 2147483632 still fits in 32 bits; one more pixel makes 2147483648, which is
    // one too many. The resulting 0 is also what DXT5 gives above, so 0 alone doesn't tell the two
    // apart.
    EXPECT_EQ(GetRowBytes(INT32_MAX / 16, kTexFormatRGBAFloat), INT32_MAX / 16 * 16);
    // A product beyond 32 bits has no row size.
    EXPECT_EQ(GetRowBytes(INT32_MAX / 16 + 1, kTexFormatRGBAFloat), 0);
    EXPECT_EQ(GetImagePaddingBytes(kTexFormatRGBA32), 16);
    EXPECT_EQ(GetImagePaddingBytes(kTexFormatDXT1), 16);
}

TEST(TextureFormatTable, ImageCodeNamesAreTheSameValues)
{
    // The other tests rely on these numbers, so renumbering an enumerator would silently change
    // which format they check.
    EXPECT_EQ(kTexFormatARGB4444, 2);
    EXPECT_EQ(kTexFormatRGB565, 7);
    EXPECT_EQ(kTexFormatRGBA4444, 13);
    EXPECT_EQ(kTexFormatPacked16, 21);
    EXPECT_EQ(kTexFormatDXT1Crunched, 28);
    EXPECT_EQ(kTexFormatETC_RGB4, 34);
    EXPECT_EQ(kTexFormatEAC_RG_SIGNED, 44);
    EXPECT_EQ(kTexFormatETC2_RGBA8, 47);
    EXPECT_EQ(kTexFormatASTC_RGBA_12x12, 59);
    EXPECT_EQ(kTexFormatETC_RGBA8_3DS, 61);
    EXPECT_EQ(kTexFormatETC2_RGBA8Crunched, 65);
    EXPECT_EQ(kTexFormatLuminance8, 1001);
    // One past the highest value, 65, and not the number of formats, which is 61 because 0 and 37
    // to 40 name none.
    EXPECT_EQ(kTextureFormatCount, 66);
}

TEST(TextureFormatTable, ColorSpaceAndRenderTextureQueries)
{
    EXPECT_STREQ(GetColorSpaceName(kTexColorSpaceLinear), "Linear");
    EXPECT_STREQ(GetColorSpaceName(kTexColorSpaceSRGB), "sRGB");
    EXPECT_STREQ(GetColorSpaceName(static_cast<TextureColorSpace>(2)), "Unsupported");
    EXPECT_STREQ(GetColorSpaceName(static_cast<TextureColorSpace>(-1)), "Unsupported");

    for (int format = -1; format <= 29; ++format)
    {
        SCOPED_TRACE(format);
        EXPECT_EQ(IsDepthRenderTextureFormat(format), format == 1 || format == 3);
        EXPECT_EQ(IsHalfRenderTextureFormat(format), format == 2 || format == 13 || format == 15);
        EXPECT_EQ(IsFloatRenderTextureFormat(format), format == 11 || format == 12 || format == 14);
        // The half and float values above, plus 22, which belongs to neither.
        EXPECT_EQ(IsHDRRenderTextureFormat(format), std::set<int>({2, 11, 12, 13, 14, 15, 22}).count(format) != 0);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
