/*
 * Checks the format descriptor table, the size and mip arithmetic, the built names and the
 * multisample clamping against expected values. Two tests read transcribed CSV tables, one with a
 * row per irregular format and one with a row per family of four, and hand the cells to the small
 * text helpers at the top so that both sides compare in the same form. The remaining tests carry
 * their expectations as literals, many of them at the limits: empty extents, values outside the
 * enumeration and products that overflow. The tests share no mutable state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/Tests/Fixtures/FormatTableCsv.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The cast lets a test pass numbers that no enumerator has, such as -1 or 146, as well as values
// read from a CSV cell.
GraphicsFormat Format(int value) { return static_cast<GraphicsFormat>(value); }

// The characters are copied into a std::string within the expression, so no pointer into the
// returned name outlives it.
std::string Name(GraphicsFormat format) { return GetGraphicsFormatName(format).c_str(); }

// Turns the swizzle codes into the text the tables use: codes 0 to 3 pick a stored channel, 4 is
// the constant zero and 5 the constant one. A format with just a red channel reads "R001". A code
// from 6 up becomes '?', which no expected text contains, so it shows as a mismatch rather than an
// index past the letters.
std::string SwizzleLetters(const GraphicsFormatDesc& desc)
{
    static const char kLetters[] = "RGBA01";
    std::string letters;
    for (FormatSwizzle code : desc.swizzle)
        letters.push_back(code < 6 ? kLetters[code] : '?');
    return letters;
}

// Builds a flag mask from a cell of flag words by OR, so the order of the words and a repeated
// word make no difference. A lone "-" means no flags and gives 0.
uint32_t ParseFlags(const std::string& cell)
{
    static const std::map<std::string, uint32_t> kFlags = {
        {"Compressed", kFormatFlagCompressed},
        {"Packed", kFormatFlagPacked},
        {"SRGB", kFormatFlagSRGB},
        {"Normalized", kFormatFlagNormalized},
        {"Unsigned", kFormatFlagUnsigned},
        {"Signed", kFormatFlagSigned},
        {"Integer", kFormatFlagInteger},
        {"Float", kFormatFlagFloat},
        {"Depth", kFormatFlagDepth},
        {"Stencil", kFormatFlagStencil},
        {"BlockIsMinimumSize", kFormatFlagBlockIsMinimumSize},
    };
    uint32_t flags = 0;
    if (cell == "-")
        return flags;
    for (const std::string& word : test::SplitList(cell))
    {
        const auto flag = kFlags.find(word);
        EXPECT_NE(flag, kFlags.end()) << "unknown flag " << word;
        // EXPECT_NE records the failure and carries on, so the end iterator has to be kept from
        // being dereferenced here. An unknown word adds no bit.
        if (flag != kFlags.end())
            flags |= flag->second;
    }
    return flags;
}

// Reads a numeric cell in which "-" means no mapping. The caller supplies the value for that case
// because the two mappings differ: a texture format without one is 0, while 0 is a real render
// texture format and needs a separate constant. Other text that is not a number makes std::stoi
// throw, which fails the test.
int NumberOr(const std::string& cell, int none) { return cell == "-" ? none : std::stoi(cell); }

TEST(GraphicsFormatTable, IrregularRowsMatchTheTranscribedTable)
{
    const std::vector<test::CsvRow> rows = test::ReadFormatTable("graphics_formats.csv");
    // The loop would pass silently over a shortened file, so the count is pinned. These 93 rows
    // and the 52 family members make 145, the number of values from 1 to 145.
    ASSERT_EQ(rows.size(), 93u);
    for (const test::CsvRow& row : rows)
    {
        // An ASSERT, because the cells below are indexed without any further check.
        ASSERT_EQ(row.size(), 11u);
        const GraphicsFormat format = Format(std::stoi(row[0]));
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
        SCOPED_TRACE(row[0] + " " + row[1]);
        EXPECT_EQ(Name(format), row[1]);
        EXPECT_EQ(desc.blockSize, std::stoi(row[2]));
        EXPECT_EQ(std::to_string(desc.blockWidth) + "x" + std::to_string(desc.blockHeight) + "x" + std::to_string(desc.blockDepth), row[3]);
        EXPECT_EQ(SwizzleLetters(desc), row[4]);
        EXPECT_EQ(std::to_string(desc.colorComponents) + "+" + std::to_string(desc.alphaComponents), row[5]);
        EXPECT_EQ(desc.fallbackFormat, std::stoi(row[6]));
        EXPECT_EQ(desc.alphaFormat, std::stoi(row[7]));
        EXPECT_EQ(desc.textureFormat, NumberOr(row[8], 0));
        EXPECT_EQ(desc.renderTextureFormat, NumberOr(row[9], kGraphicsFormatNoRenderTextureFormat));
        EXPECT_EQ(desc.flags, ParseFlags(row[10]));
        ASSERT_NE(desc.name, nullptr);
    }
}

// Covers the formats whose rows can be derived: four consecutive values hold the R, RG, RGB and
// RGBA members of one component type. A CSV row gives the value range, the component text, the
// type suffix, the flags and the four block sizes; the loop works out the rest from the member's
// position.
TEST(GraphicsFormatTable, RegularFamiliesFollowTheirRules)
{
    const std::vector<test::CsvRow> families = test::ReadFormatTable("graphics_format_families.csv");
    ASSERT_EQ(families.size(), 13u);
    // The mappings the family rules list by value.
    const std::map<int, int> textureFormats = {{3, 3},   {7, 3},   {4, 4},   {8, 4},   {5, 63},  {6, 62}, {45, 15},
                                               {46, 16}, {48, 17}, {49, 18}, {50, 19}, {51, 23}, {52, 20}};
    // Here 4 and 8 map to 0, so 0 counts as a mapping and an absent value is expected to give
    // kGraphicsFormatNoRenderTextureFormat instead.
    const std::map<int, int> renderTextureFormats = {{4, 0},   {8, 0},   {5, 16},  {6, 25},  {22, 23}, {24, 10}, {32, 24}, {41, 19},
                                                     {42, 18}, {44, 17}, {45, 15}, {46, 13}, {48, 2},  {49, 14}, {50, 12}, {52, 11}};
    const std::map<std::string, std::string> suffixes = {{"sRGB", " sRGB"}, {"UNorm", " UNorm"}, {"SNorm", " SNorm"},
                                                         {"UInt", " UInt"}, {"SInt", " SInt"},   {"SFloat", " SFloat"}};
    const char* letters[] = {"R", "RG", "RGB", "RGBA"};
    const char* swizzles[] = {"R001", "RG01", "RGB1", "RGBA"};
    std::set<int> seen;
    for (const test::CsvRow& family : families)
    {
        ASSERT_EQ(family.size(), 5u);
        // std::stoi stops at the dash, so "1-4" gives 1; the next check then holds the whole cell
        // to a range of exactly four values.
        const int first = std::stoi(family[0]);
        EXPECT_EQ(family[0], std::to_string(first) + "-" + std::to_string(first + 3));
        const std::vector<std::string> blockSizes = test::SplitList(family[4]);
        ASSERT_EQ(blockSizes.size(), 4u);
        for (int member = 0; member < 4; ++member)
        {
            const int value = first + member;
            seen.insert(value);
            const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(Format(value));
            SCOPED_TRACE(value);
            // The descriptor's own text is empty for these formats, so the name has to be put
            // together from the channel letters, the component text and the suffix.
            EXPECT_EQ(Name(Format(value)), letters[member] + family[1] + suffixes.at(family[2]));
            EXPECT_EQ(desc.blockSize, std::stoi(blockSizes[member]));
            EXPECT_EQ(desc.blockWidth, 1);
            EXPECT_EQ(desc.blockHeight, 1);
            EXPECT_EQ(desc.blockDepth, 1);
            EXPECT_EQ(SwizzleLetters(desc), swizzles[member]);
            EXPECT_EQ(desc.colorComponents, member < 3 ? member + 1 : 3);
            EXPECT_EQ(desc.alphaComponents, member == 3 ? 1 : 0);
            // The alpha format is the family's RGBA member, also for that member itself, which
            // therefore names its own value.
            EXPECT_EQ(desc.alphaFormat, first + 3);
            // The three narrower members fall back to the RGBA member and that one has no
            // fallback. Two exceptions follow: the families from 37 to 44 have none at all, and 48
            // goes on to 52, so 45 falls back to 48 and 48 to 52.
            int fallback = member < 3 ? first + 3 : 0;
            if (value >= 37 && value <= 44)
                fallback = 0;
            if (value == 48)
                fallback = 52;
            EXPECT_EQ(desc.fallbackFormat, fallback);
            EXPECT_EQ(desc.textureFormat, textureFormats.count(value) ? textureFormats.at(value) : 0);
            EXPECT_EQ(desc.renderTextureFormat,
                      renderTextureFormats.count(value) ? renderTextureFormats.at(value) : kGraphicsFormatNoRenderTextureFormat);
            EXPECT_EQ(desc.flags, ParseFlags(family[3]));
            EXPECT_STREQ(desc.name, "");
        }
    }
    // Fifty-two distinct values with 1 as the smallest and 52 as the largest leave no gap, and
    // since 13 families of four make 52, none of them overlap.
    EXPECT_EQ(seen.size(), 52u);
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 52);
}

TEST(GraphicsFormatTable, NoneAndValuesBeyondTheTable)
{
    // 0 is the None entry itself; -1 lies just below the table, 146 is the first value past it and
    // 1000 is far beyond. All four must answer with the same descriptor contents, so a caller can
    // look up a damaged value without a range check of its own.
    for (int value : {0, -1, 146, 1000})
    {
        SCOPED_TRACE(value);
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(Format(value));
        EXPECT_EQ(desc.blockSize, 0);
        EXPECT_EQ(desc.blockWidth, 0);
        EXPECT_EQ(SwizzleLetters(desc), "0001");
        EXPECT_EQ(desc.colorComponents + desc.alphaComponents, 0);
        EXPECT_EQ(desc.fallbackFormat, 0);
        EXPECT_EQ(desc.alphaFormat, 0);
        EXPECT_EQ(desc.textureFormat, 0);
        EXPECT_EQ(desc.renderTextureFormat, kGraphicsFormatNoRenderTextureFormat);
        EXPECT_EQ(desc.flags, 0u);
        EXPECT_STREQ(desc.name, "None");
        EXPECT_EQ(Name(Format(value)), "None");
        EXPECT_EQ(GetBlockRowBytes(16, Format(value)), 0);
        EXPECT_EQ(ComputeImageSize(16, 16, Format(value)), 0u);
        EXPECT_FALSE(IsHalfFloatFormat(Format(value)));
    }
}

TEST(GraphicsFormatTable, FamilyTextsOfCompressedAndPackedFormats)
{
    EXPECT_STREQ(GetGraphicsFormatDesc(kFormatR5G6B5_UNorm).name, "R5G6B5");
    EXPECT_STREQ(GetGraphicsFormatDesc(kFormatD24_UInt_S8_UInt).name, "D24 UInt S8 UInt");
    EXPECT_STREQ(GetGraphicsFormatDesc(kFormatRGB_DXT1_UNorm).name, "DXT1");
    EXPECT_STREQ(GetGraphicsFormatDesc(kFormatRGB_PVRTC_2Bpp_SRGB).name, "PVRTC 2BPP");
    EXPECT_STREQ(GetGraphicsFormatDesc(kFormatRGB_A1_ETC2_UNorm).name, "ETC2 punchthrough");
    EXPECT_STREQ(GetGraphicsFormatDesc(kFormatRGBA_ASTC4X4_UNorm).name, "ASTC4X4");
    EXPECT_STREQ(GetGraphicsFormatDesc(kFormatYUV).name, "YUV");
    EXPECT_STREQ(GetGraphicsFormatDesc(kFormatVideo).name, "Video");
    EXPECT_STREQ(GetGraphicsFormatDesc(kFormatRGBA8_SRGB).name, "");
    // The built name need not contain the descriptor's text: this row says "Video" but is named
    // "YUV".
    EXPECT_EQ(Name(kFormatVideo), "YUV");
}

TEST(GraphicsFormatTable, PredicatesOverTheDescriptors)
{
    // Not normalized means integer, whatever else the format is.
    for (GraphicsFormat format : {kFormatRGBA32_SFloat, kFormatRGB_BC6H_UFloat, kFormatD32_SFloat, kFormatR8_UInt, kFormatRGB9E5_UFloat})
        EXPECT_TRUE(IsIntegerFormat(format)) << format;
    for (GraphicsFormat format : {kFormatRGBA8_UNorm, kFormatRGB_DXT1_SRGB, kFormatR5G6B5_UNorm, kFormatRenderTextureDepth})
        EXPECT_FALSE(IsIntegerFormat(format)) << format;

    for (GraphicsFormat format : {kFormatR16_SFloat, kFormatRG16_SFloat, kFormatRGB16_SFloat, kFormatRGBA16_SFloat})
    {
        EXPECT_TRUE(IsHalfFloatFormat(format)) << format;
        EXPECT_FALSE(IsFullFloatFormat(format)) << format;
    }
    for (GraphicsFormat format :
         {kFormatR32_SFloat, kFormatRGBA32_SFloat, kFormatARGB32_SFloat, kFormatD32_SFloat, kFormatD32_SFloat_S8_UInt})
        EXPECT_TRUE(IsFullFloatFormat(format)) << format;
    // Shared-exponent, packed and block-compressed floats are neither half nor full, and a 16-bit
    // size alone does not make a half: R16 UNorm is refused.
    for (GraphicsFormat format :
         {kFormatRGB9E5_UFloat, kFormatRG11B10_UFloat, kFormatRGB_BC6H_UFloat, kFormatRGB_BC6H_SFloat, kFormatR16_UNorm})
    {
        EXPECT_FALSE(IsHalfFloatFormat(format)) << format;
        EXPECT_FALSE(IsFullFloatFormat(format)) << format;
    }

    // Stored in R, G, B, A order, missing components allowed, or not.
    for (GraphicsFormat format : {kFormatNone, kFormatR8_SRGB, kFormatRGB32_SFloat, kFormatRGBA8_UNorm, kFormatD16_UInt, kFormatYUV})
        EXPECT_FALSE(IsSwizzledFormat(format)) << format;
    for (GraphicsFormat format : {kFormatBGR8_UNorm, kFormatBGRA8_SRGB, kFormatARGB8_UNorm, kFormatAlpha8_UNorm})
        EXPECT_TRUE(IsSwizzledFormat(format)) << format;

    EXPECT_TRUE(IsAlphaOnlyFormat(kFormatAlpha16_UNorm));
    EXPECT_FALSE(IsAlphaOnlyFormat(kFormatRGBA8_UNorm));
    EXPECT_TRUE(HasAlphaChannel(kFormatRGB_A1_ETC2_SRGB));
    EXPECT_FALSE(HasAlphaChannel(kFormatRGB_ETC2_SRGB));
    // The format with alpha may use another compression, but it keeps the sRGB encoding.
    EXPECT_EQ(GetAlphaFormat(kFormatRGB_DXT1_SRGB), kFormatRGBA_DXT5_SRGB);
    EXPECT_EQ(GetComponentCount(kFormatD24_UInt_S8_UInt), 2u);
    // Both properties are needed: SNorm is normalized but signed, and UInt is unsigned but not
    // normalized.
    EXPECT_TRUE(IsUNormFormat(kFormatR16_UNorm));
    EXPECT_FALSE(IsUNormFormat(kFormatR16_SNorm));
    EXPECT_FALSE(IsUNormFormat(kFormatR16_UInt));
    EXPECT_EQ(GetTextureFormatFromGraphicsFormat(kFormatBGRA8_SRGB), kTexFormatBGRA32);
    EXPECT_FALSE(HasTextureFormatMapping(kFormatRGB10A2_UNorm));
    EXPECT_EQ(GetRenderTextureFormatFromGraphicsFormat(kFormatRGB10A2_UNorm), 8);
    EXPECT_FALSE(HasRenderTextureFormatMapping(kFormatRGB_DXT1_UNorm));
    EXPECT_TRUE(HasRenderTextureFormatMapping(kFormatRGBA8_UNorm));

    // The three block families by value range.
    for (int value = 0; value < kGraphicsFormatCount; ++value)
    {
        // Comparing for equality over the whole enumeration also tests the refusals, so a format
        // inserted into the enumeration that shifts these values fails here. EAC values are not
        // counted as ETC.
        EXPECT_EQ(IsPVRTCFormat(Format(value)), value >= 107 && value <= 114) << value;
        EXPECT_EQ(IsETCFormat(Format(value)), value >= 117 && value <= 123) << value;
        EXPECT_EQ(IsEACFormat(Format(value)), value >= 124 && value <= 127) << value;
    }
}

TEST(GraphicsFormatTable, BlockRowsAndMinimumSizes)
{
    // The row is width x block bytes / block width, without rounding up to whole blocks: 13 x 8 /
    // 4 = 26, where four whole blocks would take 32.
    EXPECT_EQ(GetBlockRowBytes(13, kFormatRGB_DXT1_UNorm), 26);
    EXPECT_EQ(GetBlockRowBytes(4, kFormatRGBA8_UNorm), 16);
    EXPECT_EQ(GetBlockRowBytes(16, kFormatRGB_PVRTC_2Bpp_UNorm), 32);
    // 16 bytes for each of 2147483647 pixels do not fit the 32-bit result, and 0 is returned
    // rather than a wrapped number.
    EXPECT_EQ(GetBlockRowBytes(INT32_MAX, kFormatRGBA32_SFloat), 0);
    EXPECT_EQ(GetFormatMinimumSize(kFormatRGB_PVRTC_2Bpp_UNorm), 16u);
    EXPECT_EQ(GetFormatMinimumSize(kFormatRGBA_PVRTC_4Bpp_SRGB), 8u);
    EXPECT_EQ(GetFormatMinimumSize(kFormatRG_EAC_SNorm), 4u);
    // DXT and ASTC sizes are rounded up to whole blocks instead of being raised to a minimum, so
    // they report 1 in spite of their 4 x 4 and 12 x 12 blocks.
    EXPECT_EQ(GetFormatMinimumSize(kFormatRGBA_DXT5_UNorm), 1u);
    EXPECT_EQ(GetFormatMinimumSize(kFormatRGBA_ASTC12X12_UNorm), 1u);
    EXPECT_EQ(GetFormatMinimumSize(kFormatRGBA8_UNorm), 1u);
}

TEST(GraphicsFormatSizes, ImageSizes)
{
    struct Case
    {
        int32_t width;
        int32_t height;
        GraphicsFormat format;
        uint64_t bytes;
    };
    // Three rules meet here. Most block formats round up to whole blocks: 13 x 7 in ASTC 6 x 6 is
    // 3 x 2 blocks of 16 bytes, 96. PVRTC and ETC raise small sides to the minimum and then count
    // bits: 6 x 6 of ETC is 36 x 4 bits, 18 bytes. The bit count itself must fit 64 bits: at the
    // largest sides 4 bits per pixel just fits and rounds up to a whole byte, while EAC's 8 bits
    // per pixel does not and gives 0.
    const Case cases[] = {
        // Raised to the 8 x 8 minimum at 4 bits per pixel.
        {1, 1, kFormatRGB_PVRTC_4Bpp_UNorm, 32},
        // Raised to 16 x 16 (the largest block side) at 2 bits per pixel.
        {1, 1, kFormatRGB_PVRTC_2Bpp_UNorm, 64},
        {32, 8, kFormatRGB_PVRTC_2Bpp_UNorm, 128},
        // ETC by bits per pixel, not whole blocks.
        {6, 6, kFormatRGB_ETC_UNorm, 18},
        {1, 1, kFormatRGB_ETC2_UNorm, 8},
        {6, 6, kFormatRG_EAC_UNorm, 36},
        {6, 6, kFormatRGBA_DXT5_UNorm, 64},
        {5, 5, kFormatRGB_DXT1_UNorm, 32},
        {1, 1, kFormatRGBA_BC7_UNorm, 16},
        {13, 7, kFormatRGBA_ASTC6X6_UNorm, 96},
        {13, 7, kFormatRGBA_ASTC12X12_SRGB, 32},
        {3, 3, kFormatRGB8_UNorm, 27},
        {3, 2, kFormatRGBA32_SFloat, 96},
        {4, 4, kFormatYUV, 32},
        // 4 GiB: beyond what 32-bit arithmetic holds.
        {16384, 16384, kFormatRGBA32_SFloat, 4294967296ull},
        {INT32_MAX, INT32_MAX, kFormatR8_UNorm, uint64_t(INT32_MAX) * INT32_MAX},
        // Beyond 64 bits: no size.
        {INT32_MAX, INT32_MAX, kFormatRGBA32_SFloat, 0},
        {INT32_MAX, INT32_MAX, kFormatRGB_ETC2_UNorm, 2305843007066210305ull},
        {INT32_MAX, INT32_MAX, kFormatRG_EAC_UNorm, 0},
        {INT32_MAX, INT32_MAX, kFormatRGBA_ASTC4X4_UNorm, uint64_t(536870912) * 536870912 * 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeImageSize(c.width, c.height, c.format), c.bytes) << c.width << " x " << c.height << " of " << Name(c.format);

    // A side of zero or less must give 0 before any minimum applies; otherwise an empty PVRTC
    // image would be raised to a full block like the 1 x 1 case above.
    for (int value = 0; value < kGraphicsFormatCount; ++value)
    {
        EXPECT_EQ(ComputeImageSize(0, 5, Format(value)), 0u) << value;
        EXPECT_EQ(ComputeImageSize(5, 0, Format(value)), 0u) << value;
        EXPECT_EQ(ComputeImageSize(-1, 5, Format(value)), 0u) << value;
        EXPECT_EQ(ComputeVolumeSize(4, 4, 0, Format(value)), 0u) << value;
    }
    EXPECT_EQ(ComputeVolumeSize(4, 4, 3, kFormatRGBA8_UNorm), 192u);
    EXPECT_EQ(ComputeVolumeSize(INT32_MAX, INT32_MAX, INT32_MAX, kFormatR8_UNorm), 0u);
}

TEST(GraphicsFormatSizes, MipChainSizes)
{
    struct Case
    {
        int32_t width;
        int32_t height;
        int32_t depth;
        GraphicsFormat format;
        int32_t mipCount;
        int32_t arraySize;
        bool isCube;
        uint64_t bytes;
    };
    // Sizes are summed over the levels, then multiplied by the array size and by 6 for a cube.
    // Sides halve down to 1, so 8 x 2 continues as 4 x 1, 2 x 1 and 1 x 1. Depth halves as well: 4
    // x 4 x 4 has 64 + 8 + 1 = 73 pixels, 292 bytes, and 876 for three elements. The four-byte
    // rule for 24-bit layouts applies to colour: D24 stays at three bytes, (4 + 1) x 3 = 15.
    const Case cases[] = {
        {256, 256, 1, kFormatRGBA8_UNorm, 9, 1, false, 349524},
        // More levels asked than the chain has.
        {4, 4, 1, kFormatRGBA8_UNorm, 10, 1, false, 84},
        // 24-bit layouts count four bytes per pixel.
        {2, 2, 1, kFormatRGB8_UNorm, 2, 1, false, 20},
        {2, 2, 1, kFormatBGR8_SRGB, 2, 1, false, 20},
        {2, 2, 1, kFormatD24_UInt, 2, 1, false, 15},
        {4, 4, 1, kFormatRGBA8_UNorm, 3, 1, true, 504},
        {4, 4, 4, kFormatRGBA8_UNorm, 3, 3, false, 876},
        // Levels below 4 x 4 still take a whole block.
        {8, 8, 1, kFormatRGB_DXT1_UNorm, 4, 1, false, 56},
        {8, 2, 1, kFormatRGBA8_UNorm, 4, 1, false, 64 + 16 + 8 + 4},
        {4, 4, 1, kFormatRGBA8_UNorm, 0, 1, false, 0},
        {4, 4, 1, kFormatRGBA8_UNorm, -1, 1, false, 0},
        {4, 4, 1, kFormatRGBA8_UNorm, 3, 0, false, 0},
        {0, 0, 0, kFormatRGBA8_UNorm, 3, 1, false, 0},
        // An empty image has no smaller levels either.
        {0, 8, 1, kFormatRGBA8_UNorm, 4, 1, false, 0},
        {8, -8, 1, kFormatRGBA8_UNorm, 4, 1, false, 0},
        // Beyond 64 bits: no size.
        {16384, 16384, 16384, kFormatRGBA32_SFloat, 1, 1 << 20, true, 0},
        {INT32_MAX, INT32_MAX, 1, kFormatR8_UNorm, 31, INT32_MAX, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeMipChainSize(c.width, c.height, c.depth, c.format, c.mipCount, c.arraySize, c.isCube), c.bytes)
            << c.width << " x " << c.height << " x " << c.depth << " of " << Name(c.format) << ", " << c.mipCount << " levels";
}

TEST(GraphicsFormatNames, DecompressionWarningIsOnePlainLine)
{
    // The capture has to exist before the warnings are issued, since its text is compared in full,
    // prefix and line ends included.
    test::ConsoleCapture console(true);
    WarnFormatDecompressed(kFormatRGBA_ETC2_UNorm);
    WarnFormatDecompressed(kFormatRenderTextureDepth);
    EXPECT_EQ(console.Text(), "WARNING: RGBA Compressed ETC2 UNorm format is not supported, decompressing texture\n"
                              "WARNING: RGBA4 format is not supported, decompressing texture\n");
}

TEST(GraphicsFormatMultisample, EntriesIndicesAndClamping)
{
    // Entry i pairs capability bit 4 + i with 1 << i samples, so the mask bit for a count is the
    // count shifted left by 4: 8 samples are 0x80.
    const MultisampleEntry expected[] = {{4, 1}, {5, 2}, {6, 4}, {7, 8}};
    for (int index = 0; index < 4; ++index)
    {
        EXPECT_EQ(GetMultisampleEntry(index).capabilityBit, expected[index].capabilityBit);
        EXPECT_EQ(GetMultisampleEntry(index).sampleCount, expected[index].sampleCount);
    }
    // A count without an entry gives index 0, the same as a single sample, so the index alone does
    // not tell 3 from 1.
    const std::map<int, int> indices = {{1, 0}, {2, 1}, {3, 0}, {4, 2}, {8, 3}, {0, 0}, {16, 0}, {-4, 0}};
    for (const auto& [count, index] : indices)
        EXPECT_EQ(GetMultisampleIndex(count), index) << count;

    struct Case
    {
        int32_t requested;
        uint32_t maskA;
        uint32_t maskB;
        int32_t samples;
    };
    // A count must be allowed by both masks, and the result is the largest such count not above
    // the request. With 0x30 and 0xF0 the common bits are 0x30, so a request for 8 gives 2; with
    // 0x50 and 0x30 just 0x10 is common and it gives 1. The result does not drop below 1, even
    // when the masks share nothing.
    const Case cases[] = {
        {6, 0x70, 0x70, 4},
        {8, 0x30, 0xF0, 2},
        {3, 0xF0, 0xF0, 2},
        {7, 0xF0, 0xF0, 4},
        {16, 0xF0, 0xF0, 8},
        {INT32_MAX, 0xF0, 0xF0, 8},
        {8, 0xF0, 0x30, 2},
        {8, 0x50, 0x30, 1},
        {1, 0xF0, 0xF0, 1},
        // Only bits 4 to 7 speak about samples.
        {8, 0xF0F, 0xF0F, 1},
        {8, 0xFFFFFF8F, 0xFFFFFF8F, 8},
        // Nothing allowed, or nothing asked: a single sample.
        {4, 0, 0, 1},
        {0, 0xF0, 0xF0, 1},
        {-3, 0xF0, 0xF0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampMultisampleCount(c.requested, c.maskA, c.maskB), c.samples) << c.requested << " " << c.maskA << " " << c.maskB;
}

TEST(TextureMipCount, HighestBitOfTheLargestSide)
{
    struct Case
    {
        int32_t width;
        int32_t height;
        int32_t depth;
        int count;
    };
    // The count is the number of bits in the largest side, depth included: 300 needs 9 bits and so
    // has 9 levels, 7 needs 3. All sides zero give 0, but one zero side does not: 0 x 8 still
    // gives 4. A side of -1 is taken as its unsigned bit pattern, hence 32.
    const Case cases[] = {{1, 1, 1, 1},   {256, 128, 1, 9}, {300, 1, 1, 9}, {1024, 1, 1, 11},      {0, 0, 0, 0},   {0, 8, 0, 4},
                          {1, 1, 300, 9}, {255, 256, 1, 9}, {7, 7, 1, 3},   {16384, 16384, 1, 15}, {-1, 1, 1, 32}, {INT32_MAX, 1, 1, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(CalculateMipCount(c.width, c.height, c.depth), c.count) << c.width << " " << c.height << " " << c.depth;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
