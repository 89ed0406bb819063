/*
 * Checks the Vulkan format tables and lookups: per-format facts, the mappings from texture,
 * vertex, depth and render-texture formats, mip and region sizes, device features, and the search
 * for a supported substitute. Expected values come from CSV fixtures, the Vulkan-Hpp traits or
 * literals in the tests. Tests that need an invented device point two entries of g_Vulkan at
 * functions that answer from the s_ variables, then call InitVulkanFormatProperties. They do so in
 * a child process, because only the first such call fills the feature table, and the s_ variables
 * must be set before it.
 */
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vulkan/vulkan_format_traits.hpp>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Returns the data rows as text cells, without the header. The split is a plain cut at commas with
// no quoting: "4,,37" gives an empty middle cell, while a trailing comma adds no cell. Callers
// index the cells without checking their number.
std::vector<std::vector<std::string>> ReadCsv(const char* name)
{
    std::ifstream in(std::string(MORIX_VULKAN_FIXTURES_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line))
    {
        std::vector<std::string> cells;
        std::stringstream cellStream(line);
        std::string cell;
        while (std::getline(cellStream, cell, ','))
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The per-format table against the Vulkan headers' own format traits.
TEST(VulkanFormats, TheFormatTableAgreesWithTheVulkanHeadersTraits)
{
    // SSCALED maps to 0, so such a format is expected to have numberType 0. A numeric format
    // missing from the map makes at() throw, which fails the test instead of passing unnoticed.
    const std::map<std::string, uint16_t> numberTypes = {{"SRGB", kVulkanNumberSRGB},   {"UNORM", kVulkanNumberUNorm},   {"SNORM", kVulkanNumberSNorm},
                                                         {"UINT", kVulkanNumberUInt},   {"SINT", kVulkanNumberSInt},     {"UFLOAT", kVulkanNumberUFloat},
                                                         {"SFLOAT", kVulkanNumberSFloat}, {"USCALED", kVulkanNumberUScaled}, {"SSCALED", 0}};
    const VulkanFormatInfo& undefined = GetVulkanFormatInfo(VK_FORMAT_UNDEFINED);
    EXPECT_EQ(undefined.blockWidth + undefined.blockHeight + undefined.bytesPerBlock + undefined.componentCount, 0);
    for (int value = 1; value < kVulkanFormatCount; ++value)
    {
        const vk::Format format = static_cast<vk::Format>(value);
        const VulkanFormatInfo& info = GetVulkanFormatInfo(static_cast<VkFormat>(value));
        const auto extent = vk::blockExtent(format);
        SCOPED_TRACE(vk::to_string(format));
        EXPECT_EQ(info.blockWidth, extent[0]);
        EXPECT_EQ(info.blockHeight, extent[1]);
        EXPECT_EQ(info.bytesPerBlock, vk::blockSize(format));
        EXPECT_EQ(info.componentCount, vk::componentCount(format));
        bool depth = false, stencil = false;
        uint16_t flags = 0;
        for (uint8_t c = 0; c < vk::componentCount(format); ++c)
        {
            depth = depth || std::strcmp(vk::componentName(format, c), "D") == 0;
            stencil = stencil || std::strcmp(vk::componentName(format, c), "S") == 0;
            // Flags gather over the components, so a mixed format carries several:
            // D24_UNORM_S8_UINT gives UNorm from its depth and UInt from its stencil.
            flags |= numberTypes.at(vk::componentNumericFormat(format, c));
        }
        // The traits of these headers call BC4 and BC5 SNORM sRGB.
        if (format == vk::Format::eBc4SnormBlock || format == vk::Format::eBc5SnormBlock)
            flags = kVulkanNumberSNorm;
        EXPECT_EQ(info.numberType, flags);
        // The order of the cases matters: both aspects must be tested before either one alone, or
        // D24_UNORM_S8_UINT would be expected as Depth and never as DepthStencil.
        const VulkanFormatKind kind = vk::isCompressed(format) ? VulkanFormatKind::BlockCompressed
                                      : depth && stencil        ? VulkanFormatKind::DepthStencil
                                      : depth                   ? VulkanFormatKind::Depth
                                      : stencil                 ? VulkanFormatKind::Stencil
                                                                : VulkanFormatKind::Color;
        EXPECT_EQ(info.kind, kind);
        EXPECT_EQ(IsDepthFormat(static_cast<VkFormat>(value)), depth);
        EXPECT_EQ(IsStencilFormat(static_cast<VkFormat>(value)), stencil);
    }
    // Values outside the table, among them one from the range of extension formats, must give
    // zeros and false.
    for (int outside : {185, 400, 1000156000})
    {
        EXPECT_EQ(GetFormatBlockBytes(static_cast<VkFormat>(outside)), 0u);
        EXPECT_EQ(GetFormatBlockSize(static_cast<VkFormat>(outside)).width, 0u);
        EXPECT_FALSE(IsDepthFormat(static_cast<VkFormat>(outside)));
    }
}

TEST(VulkanFormats, GraphicsFormatsMapAsTabled)
{
    for (const std::vector<std::string>& row : ReadCsv("graphics_formats.csv"))
        EXPECT_EQ(GraphicsFormatToVkFormat(static_cast<GraphicsFormat>(std::stoi(row[0]))), std::stoi(row[1]))
            << "graphics format " << row[0];
    for (int outside : {-1, 146, 100000})
        EXPECT_EQ(GraphicsFormatToVkFormat(static_cast<GraphicsFormat>(outside)), VK_FORMAT_UNDEFINED);
}

// The table is read by position: a row out of its place would answer for its neighbour.
TEST(VulkanFormats, EveryGraphicsFormatRowStandsAtItsOwnValue)
{
    struct Row
    {
        GraphicsFormat key;
        VkFormat vkFormat;
    };
    const Row rows[] = {
#define MORIX_VULKAN_GRAPHICS_FORMAT(graphicsFormat, vkFormat) {graphicsFormat, vkFormat},
#include "Runtime/GfxBackends/vulkan/Api/VulkanGraphicsFormatTable.inc"
#undef MORIX_VULKAN_GRAPHICS_FORMAT
    };
    // The count is asserted first because the loop reads rows by position up to
    // kGraphicsFormatCount; with a row too few it would read past the array.
    ASSERT_EQ(std::size(rows), size_t(kGraphicsFormatCount));
    for (int place = 0; place < kGraphicsFormatCount; ++place)
    {
        EXPECT_EQ(rows[place].key, place) << "row " << place;
        EXPECT_EQ(GraphicsFormatToVkFormat(static_cast<GraphicsFormat>(place)), rows[place].vkFormat) << "row " << place;
    }
}

// The swizzle table, as letters.
const char* const kSwizzleLetters[] = {"RRRR", "GBAR", "BGR1", "BGRA", "RGB1", "000R", "GBRA"};
// Turns one letter of kSwizzleLetters into a component. The letters stand in the order r, g, b, a
// of the result, so "BGR1" fills red from B, green from G, blue from R and sets alpha to one. '0'
// takes the default.
VkComponentSwizzle SwizzleOf(char letter)
{
    switch (letter)
    {
        case 'R': return VK_COMPONENT_SWIZZLE_R;
        case 'G': return VK_COMPONENT_SWIZZLE_G;
        case 'B': return VK_COMPONENT_SWIZZLE_B;
        case 'A': return VK_COMPONENT_SWIZZLE_A;
        case '1': return VK_COMPONENT_SWIZZLE_ONE;
        default: return VK_COMPONENT_SWIZZLE_ZERO;
    }
}

TEST(VulkanFormats, TextureFormatsMapPerColourSpaceWithTheirSwizzles)
{
    // Columns: the texture format, its linear VkFormat, its sRGB VkFormat, the next format of the
    // fallback chain (unused here), and an index into kSwizzleLetters, negative when the format
    // needs no swizzle.
    for (const std::vector<std::string>& row : ReadCsv("texture_formats.csv"))
    {
        const int format = std::stoi(row[0]);
        const int swizzle = std::stoi(row[4]);
        SCOPED_TRACE(format);
        const VulkanTextureFormat linear = GetVulkanTextureFormat(format, VulkanColorSpace::Linear);
        const VulkanTextureFormat srgb = GetVulkanTextureFormat(format, VulkanColorSpace::SRGB);
        EXPECT_EQ(linear.format, std::stoi(row[1]));
        EXPECT_EQ(srgb.format, std::stoi(row[2]));
        const VkComponentMapping& mapping = linear.mapping;
        // Without a swizzle the unswizzled lookup gives the same format as the plain one. With a
        // swizzle it must give VK_FORMAT_UNDEFINED, because a caller that cannot apply a component
        // mapping would read the channels in the wrong places.
        if (swizzle < 0)
        {
            EXPECT_EQ(mapping.r, VK_COMPONENT_SWIZZLE_IDENTITY);
            EXPECT_EQ(mapping.a, VK_COMPONENT_SWIZZLE_IDENTITY);
            EXPECT_EQ(GetUnswizzledVulkanFormat(format, VulkanColorSpace::SRGB), std::stoi(row[2]));
        }
        else
        {
            const char* letters = kSwizzleLetters[swizzle];
            EXPECT_EQ(mapping.r, SwizzleOf(letters[0]));
            EXPECT_EQ(mapping.g, SwizzleOf(letters[1]));
            EXPECT_EQ(mapping.b, SwizzleOf(letters[2]));
            EXPECT_EQ(mapping.a, SwizzleOf(letters[3]));
            EXPECT_EQ(GetUnswizzledVulkanFormat(format, VulkanColorSpace::Linear), VK_FORMAT_UNDEFINED);
        }
    }
    // "BGR 24 bit" is three bytes per texel, as its rows in the staging copy are.
    EXPECT_EQ(GetFormatBlockBytes(GetVulkanTextureFormat(8, VulkanColorSpace::Linear).format), 3u);
    EXPECT_EQ(GetVulkanTextureFormat(66, VulkanColorSpace::Linear).format, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(GetVulkanTextureFormat(-1, VulkanColorSpace::SRGB).format, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(GetUnswizzledVulkanFormat(66, VulkanColorSpace::Linear), VK_FORMAT_UNDEFINED);
}

// The expected numbers are VkFormat values, with a row for each vertex format and a column for
// each component count from 1 to 4. Float with three components is row 0, column 2: 106, which is
// VK_FORMAT_R32G32B32_SFLOAT.
TEST(VulkanFormats, VertexFormatsMapByComponentCount)
{
    // Float, Float16, Color, UNorm8, SNorm8, UNorm16, SNorm16, UInt8, SInt8, UInt16, SInt16, UInt32, SInt32.
    const int expected[13][4] = {{100, 103, 106, 109}, {76, 83, 90, 97},   {9, 16, 23, 37},   {9, 16, 23, 37},      {10, 17, 24, 38},
                                 {70, 77, 84, 91},     {71, 78, 85, 92},   {13, 20, 27, 41},  {14, 21, 28, 42},     {74, 81, 88, 95},
                                 {75, 82, 89, 96},     {98, 101, 104, 107}, {99, 102, 105, 108}};
    for (int format = 0; format < 13; ++format)
        for (int count = 1; count <= 4; ++count)
            EXPECT_EQ(VertexFormatToVkFormat(format, count), expected[format][count - 1]) << format << " x" << count;
    EXPECT_EQ(VertexFormatToVkFormat(13, 1), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(VertexFormatToVkFormat(0, 0), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(VertexFormatToVkFormat(0, 5), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(VertexFormatToVkFormat(-1, 2), VK_FORMAT_UNDEFINED);
}

// Each axis is halved once per mip and then held to a minimum, the block's size for width and
// height. For 100 x 60 at mip 5 the halving gives 3 x 1: BC1 raises it to its 4 x 4 block, RGBA8
// keeps it. A plain shift by 40 would be undefined in C++ on a 32-bit extent, so the mip 40 case
// pins that such a level still gives one block.
TEST(VulkanFormats, MipExtentsKeepAtLeastABlockAndRegionsCountWholeBlocks)
{
    struct Case
    {
        VkExtent3D extent;
        VkFormat format;
        uint32_t mip;
        VkExtent3D expected;
    };
    const Case cases[] = {
        {{100, 60, 1}, VK_FORMAT_BC1_RGB_UNORM_BLOCK, 5, {4, 4, 1}},
        {{100, 60, 1}, VK_FORMAT_R8G8B8A8_UNORM, 5, {3, 1, 1}},
        {{16, 16, 8}, VK_FORMAT_R8G8B8A8_UNORM, 2, {4, 4, 2}},
        {{100, 60, 1}, VK_FORMAT_ASTC_12x12_UNORM_BLOCK, 3, {12, 12, 1}},
        {{100, 60, 4}, VK_FORMAT_ASTC_10x5_SRGB_BLOCK, 40, {10, 5, 1}},
        {{64, 64, 1}, VK_FORMAT_R8_UNORM, 0, {64, 64, 1}},
        // A format with no row keeps 1 x 1.
        {{8, 8, 1}, static_cast<VkFormat>(400), 9, {1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        const VkExtent3D mip = GetMipExtent(c.extent, c.format, c.mip);
        EXPECT_EQ(mip.width, c.expected.width) << c.format << " mip " << c.mip;
        EXPECT_EQ(mip.height, c.expected.height) << c.format << " mip " << c.mip;
        EXPECT_EQ(mip.depth, c.expected.depth) << c.format << " mip " << c.mip;
    }
    // Partial blocks count as whole ones on each axis. BC1 has 8-byte blocks of 4 x 4 texels, so
    // 10 x 10 texels take 3 x 3 blocks, or 72 bytes. The RGB8 case is 3 x 5 x 2 texels of 3 bytes,
    // or 90.
    EXPECT_EQ(GetRegionByteSize({10, 10, 1}, VK_FORMAT_BC1_RGB_UNORM_BLOCK), 72u);
    EXPECT_EQ(GetRegionByteSize({3, 5, 2}, VK_FORMAT_R8G8B8_UNORM), 90u);
    EXPECT_EQ(GetRegionByteSize({13, 7, 1}, VK_FORMAT_ASTC_6x5_UNORM_BLOCK), 16u * 3 * 2);
    // VK_FORMAT_UNDEFINED has a block width and height of 0, so the size must come out as 0
    // without dividing by them.
    EXPECT_EQ(GetRegionByteSize({13, 7, 1}, VK_FORMAT_UNDEFINED), 0u);
}

TEST(VulkanFormats, DepthBuffersAndTheDepthRenderTextureFollowTheDeviceDepthStencilFormat)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // The capabilities are shared state, so they are copied here and put back at the end. The
    // checks between are EXPECTs, which do not return early and so cannot skip the restore.
    const GraphicsCapabilities saved = caps;
    caps.vkDepthStencilFormat = VK_FORMAT_D32_SFLOAT_S8_UINT;
    // Code 0 gives no format, and code 1 gives D16 whatever the flags. Code 2 gives the device's
    // depth-stencil format, unless the buffer is to be sampled while hasStencilInDepthTexture is
    // false; then it falls back to D16.
    struct Case
    {
        bool stencilSampleable;
        int32_t code;
        bool sampleable;
        VkFormat expected;
    };
    const Case cases[] = {
        {false, 0, true, VK_FORMAT_UNDEFINED},          {false, 1, false, VK_FORMAT_D16_UNORM},        {false, 2, true, VK_FORMAT_D16_UNORM},
        {true, 2, true, VK_FORMAT_D32_SFLOAT_S8_UINT}, {false, 2, false, VK_FORMAT_D32_SFLOAT_S8_UINT}, {true, 1, true, VK_FORMAT_D16_UNORM},
    };
    for (const Case& c : cases)
    {
        caps.hasStencilInDepthTexture = c.stencilSampleable;
        EXPECT_EQ(GetDepthVulkanFormat(c.code, c.sampleable), c.expected) << c.code << " " << c.sampleable << " " << c.stencilSampleable;
    }
    EXPECT_EQ(GetRenderTextureVulkanFormat(1, VulkanColorSpace::SRGB), VK_FORMAT_D32_SFLOAT_S8_UINT);
    caps = saved;
}

// The render-texture table; on lavapipe 10-10-10-2 keeps its A2R10G10B10 format.
TEST(VulkanFormats, RenderTextureFormatsMapAsTabled)
{
    for (const std::vector<std::string>& row : ReadCsv("render_texture_formats.csv"))
    {
        // These rows hold a word where the others hold a number, and std::stoi would throw on it.
        // The test above covers the depth format.
        if (row[1] == "depth")
            continue;
        const int format = std::stoi(row[0]);
        EXPECT_EQ(GetRenderTextureVulkanFormat(format, VulkanColorSpace::Linear), std::stoi(row[1])) << format;
        EXPECT_EQ(GetRenderTextureVulkanFormat(format, VulkanColorSpace::SRGB), std::stoi(row[2])) << format;
    }
    EXPECT_EQ(GetRenderTextureVulkanFormat(28, VulkanColorSpace::Linear), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(GetRenderTextureVulkanFormat(-1, VulkanColorSpace::Linear), VK_FORMAT_UNDEFINED);
}

using VulkanFormatFeaturesTest = test::VulkanTest;

// The context filled the features of every format from the device.
TEST_F(VulkanFormatFeaturesTest, TheFeaturesAreTheDevicesOwn)
{
    for (int value = 1; value < kVulkanFormatCount; ++value)
    {
        VkFormatProperties properties = {};
        g_Vulkan.vkGetPhysicalDeviceFormatProperties(Context()->physicalDevice, static_cast<VkFormat>(value), &properties);
        const VulkanFormatInfo& info = GetVulkanFormatInfo(static_cast<VkFormat>(value));
        // InitVulkanFormatProperties can add a blend bit for one vendor, as the last test shows.
        // Exact equality here therefore also shows that nothing is added or dropped for this
        // device.
        EXPECT_EQ(info.linearFeatures, properties.linearTilingFeatures) << value;
        EXPECT_EQ(info.optimalFeatures, properties.optimalTilingFeatures) << value;
        EXPECT_EQ(info.bufferFeatures, properties.bufferFeatures) << value;
    }
    EXPECT_TRUE(FormatSupportsFeatures(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT));
    EXPECT_EQ(GetRenderTextureVulkanFormat(8, VulkanColorSpace::Linear), VK_FORMAT_A2R10G10B10_UNORM_PACK32);
}

// A device of a test's own, for the feature table of a child process: the formats it supports
// (all features, both tilings) and its vendor.
std::set<int> s_Supported;
// Overrides s_Supported for the two 10-10-10-2 formats: A2R10G10B10 is reported as absent and
// A2B10G10R10 as present, whatever the set holds.
bool s_A2B10Only = false;
uint32_t s_Vendor = 0;
// Answers in the driver's place through a plain function pointer, which cannot carry captures;
// that is why the answers come from the s_ variables. The device handle is ignored, so tests may
// pass made-up handles such as 1 and 2.
void VKAPI_CALL ProfileFormatProperties(VkPhysicalDevice, VkFormat format, VkFormatProperties* properties)
{
    *properties = {};
    bool supported = s_Supported.count(format) != 0;
    if (s_A2B10Only && format == VK_FORMAT_A2R10G10B10_UNORM_PACK32)
        supported = false;
    if (s_A2B10Only && format == VK_FORMAT_A2B10G10R10_UNORM_PACK32)
        supported = true;
    // Sets the low 17 feature bits except 0x100, the colour blend bit. With that bit held back, a
    // test that finds it afterwards knows that InitVulkanFormatProperties added it.
    if (supported)
        properties->linearTilingFeatures = properties->optimalTilingFeatures = properties->bufferFeatures = 0x1FFFF & ~0x100u;
}
void VKAPI_CALL ProfileProperties(VkPhysicalDevice, VkPhysicalDeviceProperties* properties)
{
    *properties = {};
    properties->vendorID = s_Vendor;
}

// The fallback walk as the table describes it: the format itself, then down its chain.
int ExpectedFallback(const std::map<int, std::vector<int>>& rows, int format, bool srgb, bool allowSwizzled)
{
    // Format 0 ends a chain. The limit of 66 steps equals the number of texture formats, so a
    // chain that loops back on itself still ends, with 0 as the answer.
    for (int steps = 0; format != 0 && steps < 66; ++steps)
    {
        const std::vector<int>& row = rows.at(format);
        const int vkFormat = srgb ? row[1] : row[0];
        // VK_FORMAT_UNDEFINED never counts as supported. The result is the texture format, not the
        // VkFormat it maps to.
        if ((allowSwizzled || row[3] < 0) && vkFormat != 0 && s_Supported.count(vkFormat) != 0)
            return format;
        format = row[2];
    }
    return 0;
}

// Each device in a child process: the feature table is filled once per process.
TEST(VulkanFormatFallbacks, EachFormatIsTriedFirstThenItsChain)
{
    // The threadsafe style starts the test binary anew for each child, so each device begins with
    // a feature table that no other device has filled, and the changes to g_Vulkan never reach the
    // parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::map<int, std::vector<int>> rows;
    // Dropping the key shifts the columns by one: linear format, sRGB format, next in the chain,
    // swizzle index.
    for (const std::vector<std::string>& row : ReadCsv("texture_formats.csv"))
        rows[std::stoi(row[0])] = {std::stoi(row[1]), std::stoi(row[2]), std::stoi(row[3]), std::stoi(row[4])};
    const std::vector<std::set<int>> devices = {
        {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SRGB},
        // No 32-bit float R: "R Float" goes to R half, absent too, then RG half.
        {VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R8G8B8A8_SRGB},
        // No block compression, no RGB8 sampling: those end at RGBA32.
        {VK_FORMAT_R8_UNORM, VK_FORMAT_R16_UNORM, VK_FORMAT_R4G4B4A4_UNORM_PACK16, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SRGB,
         VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R5G6B5_UNORM_PACK16},
        {},
    };
    for (const std::set<int>& device : devices)
    {
        // The child compares the search with ExpectedFallback for 66 formats, two colour spaces
        // and both swizzle settings, 264 searches in all. It prints each mismatch and reports
        // through its exit code, because a failure recorded by an EXPECT inside the child would
        // not reach the parent.
        EXPECT_EXIT(
            {
                s_Supported = device;
                g_Vulkan.vkGetPhysicalDeviceFormatProperties = &ProfileFormatProperties;
                g_Vulkan.vkGetPhysicalDeviceProperties = &ProfileProperties;
                InitVulkanFormatProperties(reinterpret_cast<VkPhysicalDevice>(uintptr_t(1)));
                int wrong = 0;
                for (int format = 0; format < 66; ++format)
                    for (bool srgb : {false, true})
                        for (bool swizzled : {false, true})
                        {
                            const VulkanColorSpace space = srgb ? VulkanColorSpace::SRGB : VulkanColorSpace::Linear;
                            const int found = FindSupportedTextureFormat(format, space, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, swizzled);
                            const int expected = ExpectedFallback(rows, format, srgb, swizzled);
                            if (found != expected)
                            {
                                std::fprintf(stderr, "format %d srgb %d swizzled %d: %d, expected %d\n", format, srgb, swizzled, found, expected);
                                ++wrong;
                            }
                        }
                // Outside the table.
                wrong += FindSupportedTextureFormat(66, VulkanColorSpace::Linear, VK_IMAGE_TILING_OPTIMAL, 0, true) != 0;
                wrong += FindSupportedTextureFormat(-3, VulkanColorSpace::Linear, VK_IMAGE_TILING_OPTIMAL, 0, true) != 0;
                std::_Exit(wrong == 0 ? 0 : 3);
            },
            testing::ExitedWithCode(0), "")
            << device.size() << " formats supported";
    }
    // The spot checks the chains are made for.
    s_Supported = {VK_FORMAT_R16G16_SFLOAT};
    // These check ExpectedFallback itself, in the parent process, which is why s_Supported is set
    // again. Format 18 finds its own VkFormat and the next one in the chain absent and ends at 16.
    EXPECT_EQ(ExpectedFallback(rows, 18, false, true), 16);
    s_Supported = {VK_FORMAT_R8G8B8A8_SRGB};
    EXPECT_EQ(ExpectedFallback(rows, 7, true, true), 4);
    EXPECT_EQ(ExpectedFallback(rows, 1, false, false), 0);
}

TEST(VulkanFormatFallbacks, TheDeviceFixesTenTenTenTwoAndARMBlendsElevenElevenTen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        uint32_t vendor;
        bool a2b10Only;
        VkFormat expected8;
        bool blend;
    };
    const Case cases[] = {
        {0x13B5, false, VK_FORMAT_A2R10G10B10_UNORM_PACK32, true},
        {0x10DE, true, VK_FORMAT_A2B10G10R10_UNORM_PACK32, false},
        {0x5143, false, VK_FORMAT_A2R10G10B10_UNORM_PACK32, false},
    };
    const std::set<int> supported = {VK_FORMAT_A2R10G10B10_UNORM_PACK32, VK_FORMAT_B10G11R11_UFLOAT_PACK32};
    for (const Case& c : cases)
    {
        // The child first checks the table filled for this device. It then empties s_Supported,
        // changes the vendor and initialises again with another handle: if that second call had
        // refilled the table, B10G11R11 would lose its features and FormatSupportsFeatures would
        // return false.
        EXPECT_EXIT(
            {
                s_Supported = supported;
                s_A2B10Only = c.a2b10Only;
                s_Vendor = c.vendor;
                g_Vulkan.vkGetPhysicalDeviceFormatProperties = &ProfileFormatProperties;
                g_Vulkan.vkGetPhysicalDeviceProperties = &ProfileProperties;
                InitVulkanFormatProperties(reinterpret_cast<VkPhysicalDevice>(uintptr_t(1)));
                const bool blends = (GetVulkanFormatInfo(VK_FORMAT_B10G11R11_UFLOAT_PACK32).optimalFeatures & 0x100) != 0;
                bool ok = blends == c.blend && GetRenderTextureVulkanFormat(8, VulkanColorSpace::Linear) == c.expected8 &&
                          GetRenderTextureVulkanFormat(8, VulkanColorSpace::SRGB) == c.expected8;
                // Only the first call counts.
                s_Supported.clear();
                s_Vendor = 0x13B5;
                InitVulkanFormatProperties(reinterpret_cast<VkPhysicalDevice>(uintptr_t(2)));
                ok = ok && FormatSupportsFeatures(VK_FORMAT_B10G11R11_UFLOAT_PACK32, VK_IMAGE_TILING_LINEAR, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
                std::_Exit(ok ? 0 : 3);
            },
            testing::ExitedWithCode(0), "")
            << std::hex << c.vendor;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
