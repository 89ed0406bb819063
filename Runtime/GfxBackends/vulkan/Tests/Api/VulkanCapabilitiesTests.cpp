/*
 * Checks the capability record that FillVulkanCapabilities writes, in two ways. The profile tests
 * put fake Vulkan entry points into g_Vulkan; these answer from one shared DeviceProfile, and
 * FillAndCheck fills a record from them in a child process that exits with 0 only when the check
 * found no mismatch. The profile and the entries must be in place before the format table is
 * filled, and that before the record. The last test instead fills the record from the fixture's
 * real device, flattens it into name and text pairs, and compares these with the lines a Python
 * script prints.
 */
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A device of a test's own behind the table's entries: its vendor and API version, limits and
// features, memory heaps, and which formats have every feature (or all but some).
struct DeviceProfile
{
    // The default is one of the ids in the VendorRules table, which expects the name Intel for it
    // and none of the Qualcomm or ARM rules.
    uint32_t vendor = 0x8086;
    // Vulkan packs the major version from bit 22 and the minor from bit 12, so 0x401000 is 1.1.0.
    uint32_t apiVersion = 0x401000;
    uint32_t maxColorAttachments = 8;
    // Flags come first and the size second, the reverse of VkMemoryHeap. The size is widened
    // before the shift because 8192 << 20, used by one profile, does not fit in 32 bits.
    std::vector<std::pair<VkMemoryHeapFlags, VkDeviceSize>> heaps = {{VK_MEMORY_HEAP_DEVICE_LOCAL_BIT, VkDeviceSize(2048) << 20}};
    bool allFormats = true;
    // A format listed here also gets VK_ERROR_FORMAT_NOT_SUPPORTED from ProfileImageFormat, so
    // both queries agree that it is absent.
    std::set<int> missing;      // formats with no feature at all
    std::set<int> noBlend;      // formats that neither blend nor filter
    // Decides whether FillAndCheck lists the mirror-clamp sampler extension among the context's
    // enabled ones.
    bool mirrorClamp = true;
};
// The Vulkan entry points have no user pointer, so the fakes can only find their profile through a
// global. FillAndCheck sets it inside the child process, which keeps one profile from reaching the
// next.
DeviceProfile s_Profile;

// Bits 0 to 16. Both bits that noBlend takes away, 0x100 and 0x1000, are among them, so a noBlend
// format reports 0x1EEFF.
constexpr VkFormatFeatureFlags kAllFeatures = 0x1FFFF;
void VKAPI_CALL ProfileFormat(VkPhysicalDevice, VkFormat format, VkFormatProperties* properties)
{
    *properties = {};
    // The structure is already zeroed, so returning here reports a format with no features in
    // either tiling or in buffers, which is how Vulkan describes an unsupported one.
    if (!s_Profile.allFormats || s_Profile.missing.count(format) != 0)
        return;
    VkFormatFeatureFlags features = kAllFeatures;
    // The bits for sampling and for use as a colour attachment stay set, so such a format can
    // still be rendered to; only blending and linear filtering are gone.
    if (s_Profile.noBlend.count(format) != 0)
        features &= ~(VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT);
    properties->linearTilingFeatures = properties->optimalTilingFeatures = properties->bufferFeatures = features;
}
// What is not set here reads as zero, and the tests rely on that: the identity lines expect
// "Vulkan device type 0".
void VKAPI_CALL ProfileProperties(VkPhysicalDevice, VkPhysicalDeviceProperties* properties)
{
    *properties = {};
    properties->vendorID = s_Profile.vendor;
    properties->deviceID = 0x42;
    properties->apiVersion = s_Profile.apiVersion;
    // The identity test expects this number both in hexadecimal, 0x1234abcd, and in decimal,
    // 305441741.
    properties->driverVersion = 0x1234ABCD;
    std::snprintf(properties->deviceName, sizeof(properties->deviceName), "Profile GPU");
    properties->limits.maxColorAttachments = s_Profile.maxColorAttachments;
    properties->limits.maxImageDimension2D = 8192;
    // Deliberately above the 64 texture units the record is expected to report, so the test sees
    // the upper bound at work and not the device's own limit.
    properties->limits.maxPerStageDescriptorSampledImages = 200;
    properties->limits.maxPerStageDescriptorStorageBuffers = 4;
    // 52.5 has an exact float form, so the test can compare it with ==.
    properties->limits.timestampPeriod = 52.5f;
}
// Tessellation stays off along with the other features not named here; the expected shader masks
// depend on exactly this set.
void VKAPI_CALL ProfileFeatures(VkPhysicalDevice, VkPhysicalDeviceFeatures* features)
{
    *features = {};
    features->geometryShader = VK_TRUE;
    features->imageCubeArray = VK_TRUE;
}
void VKAPI_CALL ProfileMemory(VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* memory)
{
    *memory = {};
    memory->memoryHeapCount = static_cast<uint32_t>(s_Profile.heaps.size());
    // The pair is swapped back here, since VkMemoryHeap holds the size before the flags.
    for (size_t i = 0; i < s_Profile.heaps.size(); ++i)
        memory->memoryHeaps[i] = {s_Profile.heaps[i].second, s_Profile.heaps[i].first};
    // One memory type, on heap 0 because of the zeroing. Its cached bit is what the "host cached"
    // check looks for.
    memory->memoryTypeCount = 1;
    memory->memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
}
VkResult VKAPI_CALL ProfileImageFormat(VkPhysicalDevice, VkFormat format, VkImageType, VkImageTiling, VkImageUsageFlags, VkImageCreateFlags,
                                       VkImageFormatProperties* properties)
{
    *properties = {};
    // All seven counts are offered so that the tests can show 32 and 64 being dropped. They are
    // written for a missing format too; only the result code tells the caller that it is
    // unsupported.
    properties->sampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT |
                               VK_SAMPLE_COUNT_16_BIT | VK_SAMPLE_COUNT_32_BIT | VK_SAMPLE_COUNT_64_BIT;
    return s_Profile.missing.count(format) != 0 ? VK_ERROR_FORMAT_NOT_SUPPORTED : VK_SUCCESS;
}

// Fills the record for the profile in a child process (the format table is filled once per
// process) and ends it with what the check found wrong on standard error.
[[noreturn]] void FillAndCheck(const DeviceProfile& profile, const std::function<std::string(const GraphicsCapabilities&, const std::vector<std::string>&)>& check)
{
    // Nothing replaced from here on is put back: the process ends at the bottom of this function,
    // so the globals need no restoring.
    s_Profile = profile;
    g_Vulkan.vkGetPhysicalDeviceFormatProperties = &ProfileFormat;
    g_Vulkan.vkGetPhysicalDeviceProperties = &ProfileProperties;
    g_Vulkan.vkGetPhysicalDeviceFeatures = &ProfileFeatures;
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties = &ProfileMemory;
    g_Vulkan.vkGetPhysicalDeviceImageFormatProperties = &ProfileImageFormat;
    VKContext& context = GetVKContext();
    // An arbitrary non-null handle. The fakes ignore the device they are given, so it is never
    // dereferenced by them.
    context.physicalDevice = reinterpret_cast<VkPhysicalDevice>(uintptr_t(7));
    if (profile.mirrorClamp)
        context.enabledDeviceExtensions.push_back("VK_KHR_sampler_mirror_clamp_to_edge");
    // The table filled here is not filled again in this process, so the fake entries and the
    // profile have to be set by now.
    InitVulkanFormatProperties(context.physicalDevice);
    GraphicsCapabilities caps;
    std::vector<std::string> lines;
    {
        // The inner block ends the capture before the check runs, while the copied lines live on
        // outside it for the check to read.
        test::ConsoleLineCapture console;
        FillVulkanCapabilities(caps, context);
        lines = console.Lines();
    }
    const std::string wrong = check(caps, lines);
    std::fputs(wrong.c_str(), stderr);
    // _Exit skips destructors, exit handlers and the flushing of streams; the text still gets out
    // because standard error is not fully buffered. Code 3 fails the ExitedWithCode(0) predicate,
    // and googletest then prints what the child wrote to standard error.
    std::_Exit(wrong.empty() ? 0 : 3);
}

// Collects the mismatches of one profile.
struct Checks
{
    std::ostringstream out;
    // A mismatch is noted and the check goes on, so one child reports all its wrong fields
    // together. Both values are written with <<, which would show a byte-sized number as a
    // character; callers cast such values to int. Masks appear in decimal.
    template<class A, class B>
    void Equal(const char* what, const A& actual, const B& expected)
    {
        if (!(actual == expected))
            out << what << ": " << actual << ", expected " << expected << "\n";
    }
    std::string Text() const { return out.str(); }
};

// The whole line has to match, including its trailing newline.
bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& written : lines)
        if (written == line)
            return true;
    return false;
}

class VulkanCapabilityProfiles : public testing::Test
{
protected:
    // In the "threadsafe" style the child starts the test binary afresh and runs only this test up
    // to its own EXPECT_EXIT, so it inherits no format table from the parent. It is set before
    // each test because googletest restores its flags after each one.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(VulkanCapabilityProfiles, IdentityLinesLimitsAndTheShaderMask)
{
    DeviceProfile profile;
    // An id without a known name, so the record has to fall back to "Unknown" with the id in
    // hexadecimal.
    profile.vendor = 0x1234;
    EXPECT_EXIT(FillAndCheck(profile,
                             [](const GraphicsCapabilities& caps, const std::vector<std::string>& lines) {
                                 Checks c;
                                 c.Equal("vendor", std::string(caps.vendorString.c_str()), std::string("Unknown (ID=1234)"));
                                 c.Equal("renderer", std::string(caps.rendererString.c_str()), std::string("Profile GPU"));
                                 c.Equal("driver", std::string(caps.driverVersionString.c_str()), std::string("0x1234abcd"));
                                 c.Equal("version", std::string(caps.fixedVersionString.c_str()), std::string("Vulkan 1.1.0 [0x1234abcd]"));
                                 c.Equal("renderer id", caps.rendererID, 0x42);
                                 const std::vector<std::string> identity = {"Vulkan API version 1.1.0\n", "Vulkan vendor=[Unknown (ID=1234)] id=[1234]\n",
                                                                            "Vulkan renderer=[Profile GPU] id=[42]\n", "Vulkan device type 0\n",
                                                                            "Vulkan driverversion=[0x1234abcd] uint=[305441741]\n"};
                                 // Walks the output once and advances only on the next expected
                                 // line, so other lines may stand between them but the order must
                                 // hold. On failure the count is the index of the first identity
                                 // line not found: 2 means the renderer line is missing or comes
                                 // too early.
                                 size_t at = 0;
                                 for (const std::string& line : lines)
                                     if (at < identity.size() && line == identity[at])
                                         ++at;
                                 c.Equal("identity lines in order", at, identity.size());
                                 // 8 colour attachments, geometry and cube arrays; no tessellation, no wide varyings.
                                 c.Equal("shader caps", caps.shaderCaps, 0x20CFF7u | 0x1000u | 0x2000u);
                                 c.Equal("MRTs", caps.maxMRTs, 8);
                                 // The device offers 200 sampled images per stage; the record
                                 // stops at 64.
                                 c.Equal("texture units", caps.maxTexUnits, 64);
                                 c.Equal("random write targets", caps.maxRandomWriteTargets, 4);
                                 c.Equal("texture size", caps.maxTextureSize, 8192);
                                 c.Equal("timestamp period", caps.vkTimestampPeriod, 52.5f);
                                 c.Equal("reverse z", caps.usesReverseZ, true);
                                 c.Equal("copy texture", caps.copyTextureSupport, 31u);
                                 c.Equal("secondary command buffers", caps.vkUseSecondaryCommandBuffers, true);
                                 c.Equal("host cached", caps.vkHasHostCachedMemory, true);
                                 c.Equal("vertex dims float", int(caps.vertexFormatDimensions[0]), 0xF);
                                 c.Equal("channels fed", caps.vertexChannelsNeedingData, 255u);
                                 c.Equal("native clear", caps.hasViewportClear, true);
                                 c.Equal("npot", caps.npotSupport, 2);
                                 // Sample counts 32 and 64 are dropped.
                                 c.Equal("msaa rgba8", caps.msaaSampleCountMask[0], uint64_t(0x10116));
                                 // A count of n samples is bit n of the mask: 1, 2, 4, 8 and 16
                                 // give 0x2 + 0x4 + 0x10 + 0x100 + 0x10000 = 0x10116.
                                 c.Equal("msaa depth16", caps.msaaSampleCountMaskDepth[1], uint64_t(0x10116));
                                 // Slot 0 does not follow the device's sample counts: its low 32
                                 // bits are all expected to be set.
                                 c.Equal("msaa none", caps.msaaSampleCountMaskDepth[0], uint64_t(0xFFFFFFFF));
                                 return c.Text();
                             }),
                testing::ExitedWithCode(0), "");
    // Only the attachment limit changes for the second child, so the difference between the two
    // shader masks, 0x200000, comes from having 4 attachments and not 8.
    profile.maxColorAttachments = 4;
    EXPECT_EXIT(FillAndCheck(profile,
                             [](const GraphicsCapabilities& caps, const std::vector<std::string>&) {
                                 Checks c;
                                 c.Equal("shader caps", caps.shaderCaps, 0xCFF7u | 0x1000u | 0x2000u);
                                 c.Equal("MRTs", caps.maxMRTs, 4);
                                 return c.Text();
                             }),
                testing::ExitedWithCode(0), "");
}

TEST_F(VulkanCapabilityProfiles, VendorRules)
{
    struct Case
    {
        uint32_t vendor;
        uint32_t api;
        bool recreatePools;
        bool readbackViaImage;
        int armWorkaround;
        float epsilonScale;
        const char* name;
    };
    // The two Qualcomm rows sit on either side of a version boundary: 0x40001E is 1.0.30, where
    // pools are recreated on reset, and 0x40001F is 1.0.31, where they no longer are. Reading back
    // through an image holds for both. Two different ids are expected to give the name NVIDIA.
    const Case cases[] = {
        {0x5143, 0x40001E, true, true, 0, 1.0f, "Qualcomm"},  {0x5143, 0x40001F, false, true, 0, 1.0f, "Qualcomm"},
        {0x13B5, 0x401000, false, false, 1, 100.0f, "ARM"},   {0x10DE, 0x401000, false, false, 0, 1.0f, "NVIDIA"},
        {0x4144564E, 0x401000, false, false, 0, 1.0f, "NVIDIA"}, {0x8086, 0x401000, false, false, 0, 1.0f, "Intel"},
    };
    for (const Case& c : cases)
    {
        DeviceProfile profile;
        profile.vendor = c.vendor;
        profile.apiVersion = c.api;
        // Only ARM blends 11-11-10 float here.
        profile.noBlend = {VK_FORMAT_B10G11R11_UFLOAT_PACK32};
        // The restarted child runs this loop again and finds its case by counting death tests, so
        // the order of the cases must be the same in every run. The lambda takes its own copy of
        // the case.
        EXPECT_EXIT(FillAndCheck(profile,
                                 [c](const GraphicsCapabilities& caps, const std::vector<std::string>&) {
                                     Checks k;
                                     k.Equal("vendor name", std::string(caps.vendorString.c_str()), std::string(c.name));
                                     k.Equal("recreate pools", caps.vkRecreateCommandPoolOnReset, c.recreatePools);
                                     k.Equal("readback via image", caps.vkReadbackViaTemporaryImage, c.readbackViaImage);
                                     k.Equal("ARM workaround", caps.vkARMProgramWorkaround, c.armWorkaround);
                                     k.Equal("epsilon scale", caps.shadowProjectionEpsilonScale, c.epsilonScale);
                                     k.Equal("qualcomm", caps.vkIsQualcomm, c.vendor == 0x5143);
                                     k.Equal("qualcomm vertex input", caps.vkQualcommVertexInputWorkaround, c.vendor == 0x5143);
                                     k.Equal("ARM", caps.vkIsARM, c.vendor == 0x13B5);
                                     // The profile denies blending on this format for every
                                     // vendor, so a true value for ARM can only come from the
                                     // vendor rule and not from the device's answer.
                                     k.Equal("11-11-10 blends", caps.supportsBlendingOnRenderTextureFormat[22], c.vendor == 0x13B5);
                                     return k.Text();
                                 }),
                    testing::ExitedWithCode(0), "")
            << std::hex << c.vendor << " " << c.api;
    }
}

TEST_F(VulkanCapabilityProfiles, MemoryHeaps)
{
    DeviceProfile single;
    EXPECT_EXIT(FillAndCheck(single,
                             [](const GraphicsCapabilities& caps, const std::vector<std::string>&) {
                                 Checks c;
                                 c.Equal("discrete", caps.vkDiscreteMemory, false);
                                 c.Equal("MB", caps.videoMemoryMB, 2048.0f);
                                 return c.Text();
                             }),
                testing::ExitedWithCode(0), "");
    // One heap is never discrete, whatever its flags.
    DeviceProfile hostOnly;
    // The heap has 1024 MB but no device-local flag, so the expected video memory is 0.
    hostOnly.heaps = {{0, VkDeviceSize(1024) << 20}};
    EXPECT_EXIT(FillAndCheck(hostOnly,
                             [](const GraphicsCapabilities& caps, const std::vector<std::string>&) {
                                 Checks c;
                                 c.Equal("discrete", caps.vkDiscreteMemory, false);
                                 c.Equal("MB", caps.videoMemoryMB, 0.0f);
                                 return c.Text();
                             }),
                testing::ExitedWithCode(0), "");
    DeviceProfile discrete;
    // Two heaps, only the first device-local: the memory counts as discrete, and video memory is
    // the 512 MB of that heap, without the 8192 MB beside it.
    discrete.heaps = {{VK_MEMORY_HEAP_DEVICE_LOCAL_BIT, VkDeviceSize(512) << 20}, {0, VkDeviceSize(8192) << 20}};
    EXPECT_EXIT(FillAndCheck(discrete,
                             [](const GraphicsCapabilities& caps, const std::vector<std::string>&) {
                                 Checks c;
                                 c.Equal("discrete", caps.vkDiscreteMemory, true);
                                 c.Equal("MB", caps.videoMemoryMB, 512.0f);
                                 return c.Text();
                             }),
                testing::ExitedWithCode(0), "");
}

TEST_F(VulkanCapabilityProfiles, DepthStencilFormats)
{
    DeviceProfile onlyD32;
    // With the 24-bit format gone, the choice has to fall on the 32-bit float one, and depth and
    // stencil textures must still be reported.
    onlyD32.missing = {VK_FORMAT_D24_UNORM_S8_UINT};
    EXPECT_EXIT(FillAndCheck(onlyD32,
                             [](const GraphicsCapabilities& caps, const std::vector<std::string>&) {
                                 Checks c;
                                 c.Equal("depth-stencil", caps.vkDepthStencilFormat, int(VK_FORMAT_D32_SFLOAT_S8_UINT));
                                 c.Equal("depth texture", caps.hasNativeDepthTexture, true);
                                 c.Equal("stencil in depth", caps.hasStencilInDepthTexture, true);
                                 return c.Text();
                             }),
                testing::ExitedWithCode(0), "");
    DeviceProfile none;
    none.missing = {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT};
    EXPECT_EXIT(FillAndCheck(none,
                             [](const GraphicsCapabilities& caps, const std::vector<std::string>& lines) {
                                 Checks c;
                                 // Zero is VK_FORMAT_UNDEFINED, the record's way of saying that no
                                 // depth-stencil format was found. The checks below follow its
                                 // effects: a console message, no depth render texture, no depth
                                 // texture and an empty sample mask.
                                 c.Equal("depth-stencil", caps.vkDepthStencilFormat, 0);
                                 c.Equal("message", HasLine(lines, "Can't find any supported Vulkan depth-stencil format\n"), true);
                                 c.Equal("depth render texture", caps.supportsRenderTextureFormat[1], false);
                                 c.Equal("depth texture", caps.hasNativeDepthTexture, false);
                                 c.Equal("msaa depth-stencil", caps.msaaSampleCountMaskDepth[2], uint64_t(0));
                                 return c.Text();
                             }),
                testing::ExitedWithCode(0), "");
}

TEST_F(VulkanCapabilityProfiles, TextureFormatsMirrorOnceAndTheDefaultHDRFormat)
{
    DeviceProfile profile;
    profile.mirrorClamp = false;
    // No RGB8 sampling and no block compression; float RGBA renders but neither blends nor filters.
    profile.missing = {VK_FORMAT_R8G8B8_UNORM, VK_FORMAT_R8G8B8_SRGB};
    // The block-compressed BC formats have consecutive values in VkFormat, from BC1 to BC7, so a
    // plain range covers them all. ETC2 lies outside it and stays supported.
    for (int format = VK_FORMAT_BC1_RGB_UNORM_BLOCK; format <= VK_FORMAT_BC7_SRGB_BLOCK; ++format)
        profile.missing.insert(format);
    profile.noBlend = {VK_FORMAT_R32G32B32A32_SFLOAT};
    EXPECT_EXIT(FillAndCheck(profile,
                             [](const GraphicsCapabilities& caps, const std::vector<std::string>& lines) {
                                 Checks c;
                                 c.Equal("mirror once", caps.hasMirrorOnce, false);
                                 // Wrap mode 3 depends on the extension: without it the mode falls
                                 // back to plain mirrored repeat, while the second child below
                                 // expects mirror-clamp-to-edge. The lookup therefore has to come
                                 // after the record is filled.
                                 c.Equal("address mode 3", int(GetVulkanAddressMode(TextureWrapMode(3))), int(VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT));
                                 c.Equal("RGB24", caps.supportsTextureFormat[3], false);
                                 // Format 3 has neither its UNORM nor its sRGB form on this
                                 // device, so the search has to move on to format 4.
                                 c.Equal("RGB24 uploads as", FindSupportedTextureFormat(3, VulkanColorSpace::Linear, VK_IMAGE_TILING_OPTIMAL,
                                                                                          VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, true),
                                         4);
                                 for (int format : {10, 11, 12, 24, 25, 26, 27})
                                     c.Equal("BC", caps.supportsTextureFormat[format], false);
                                 c.Equal("ETC2", caps.supportsTextureFormat[45], true);
                                 c.Equal("HDR default", caps.vkDefaultHDRFormat, 2);
                                 // 97 is VK_FORMAT_R16G16B16A16_SFLOAT, the Vulkan format behind
                                 // render texture format 2.
                                 c.Equal("HDR line", HasLine(lines, "Vulkan: default RenderTexture HDR format: 2 (97)\n"), true);
                                 // Compares two entries of the record and not a constant: the HDR
                                 // default must be supported exactly when format 2, which it
                                 // resolves to here, is.
                                 c.Equal("default HDR renders", caps.supportsRenderTextureFormat[9], caps.supportsRenderTextureFormat[2]);
                                 c.Equal("default renders", caps.supportsRenderTextureFormat[7], true);
                                 c.Equal("usage 56", caps.formatUsage[56], GetVulkanFormatUsage(VK_FORMAT_A2R10G10B10_UNORM_PACK32));
                                 return c.Text();
                             }),
                testing::ExitedWithCode(0), "");
    // The missing formats stay missing. Only the extension and the blending of 32-bit float RGBA
    // come back, which changes the address mode and moves the HDR default from 2 to 11.
    profile.mirrorClamp = true;
    profile.noBlend = {};
    EXPECT_EXIT(FillAndCheck(profile,
                             [](const GraphicsCapabilities& caps, const std::vector<std::string>&) {
                                 Checks c;
                                 c.Equal("mirror once", caps.hasMirrorOnce, true);
                                 c.Equal("address mode 3", int(GetVulkanAddressMode(TextureWrapMode(3))), int(VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE));
                                 c.Equal("HDR default", caps.vkDefaultHDRFormat, 11);
                                 return c.Text();
                             }),
                testing::ExitedWithCode(0), "");
}

// The Vulkan flag's value is the sample count itself, and the result has the bit of that number
// set: the flag for 4 gives 1 << 4 = 0x10. Counts of 32 and 64 would need bits beyond a 32-bit
// mask and give nothing.
TEST(VulkanCapabilities, SampleCountBitsNameTheirCounts)
{
    EXPECT_EQ(SampleCountMaskOf(VK_SAMPLE_COUNT_1_BIT), 0x2u);
    EXPECT_EQ(SampleCountMaskOf(VK_SAMPLE_COUNT_2_BIT), 0x4u);
    EXPECT_EQ(SampleCountMaskOf(VK_SAMPLE_COUNT_4_BIT), 0x10u);
    EXPECT_EQ(SampleCountMaskOf(VK_SAMPLE_COUNT_8_BIT), 0x100u);
    EXPECT_EQ(SampleCountMaskOf(VK_SAMPLE_COUNT_16_BIT), 0x10000u);
    EXPECT_EQ(SampleCountMaskOf(VK_SAMPLE_COUNT_32_BIT | VK_SAMPLE_COUNT_64_BIT), 0u);
    // Wrap modes outside the known range, negative ones included, are answered with plain repeat.
    EXPECT_EQ(GetVulkanAddressMode(TextureWrapMode(7)), VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(GetVulkanAddressMode(TextureWrapMode(-1)), VK_SAMPLER_ADDRESS_MODE_REPEAT);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The record's fields as the reference script names them.
std::map<std::string, std::string> FieldsOf(const GraphicsCapabilities& caps)
{
    // The keys are a contract with the script: a name missing on either side fails the comparison,
    // so a field added here needs a line there too.
    std::map<std::string, std::string> fields;
    // Values become text in the stream's default form, with up to six significant digits for a
    // float, and the script has to print them the same way. Flags and small numbers are cast to
    // int so that they appear as digits.
    auto put = [&fields](const std::string& name, const auto& value) {
        std::ostringstream text;
        text << value;
        fields[name] = text.str();
    };
    put("vendorString", caps.vendorString.c_str());
    put("rendererString", caps.rendererString.c_str());
    put("driverVersionString", caps.driverVersionString.c_str());
    put("fixedVersionString", caps.fixedVersionString.c_str());
    put("vendorID", caps.vendorID);
    put("rendererID", caps.rendererID);
    put("maxTextureSize", caps.maxTextureSize);
    put("maxRenderTextureSize", caps.maxRenderTextureSize);
    put("maxCubemapSize", caps.maxCubemapSize);
    put("maxTexUnits", caps.maxTexUnits);
    put("maxConstantBufferSize", caps.maxConstantBufferSize);
    put("maxTextureArraySlices", caps.maxTextureArraySlices);
    put("maxMRTs", caps.maxMRTs);
    put("maxRandomWriteTargets", caps.maxRandomWriteTargets);
    put("hasAnisoFilter", int(caps.hasAnisoFilter));
    put("maxAnisoLevel", caps.maxAnisoLevel);
    put("hasIndependentBlend", int(caps.hasIndependentBlend));
    put("hasBlendLogicOps", int(caps.hasBlendLogicOps));
    put("vkShaderClipDistance", int(caps.vkShaderClipDistance));
    put("vkFillModeNonSolid", int(caps.vkFillModeNonSolid));
    put("vkTimestampPeriod", caps.vkTimestampPeriod);
    put("shaderCaps", caps.shaderCaps);
    // Array entries get the index after a dot, such as "msaaSampleCountMaskDepth.2".
    for (int i = 0; i < kDepthBufferChoiceCount; ++i)
        put("msaaSampleCountMaskDepth." + std::to_string(i), caps.msaaSampleCountMaskDepth[i]);
    put("vkDepthStencilFormat", caps.vkDepthStencilFormat);
    for (int i = 0; i < kTextureFormatCount; ++i)
        put("supportsTextureFormat." + std::to_string(i), int(caps.supportsTextureFormat[i]));
    put("vkDefaultHDRFormat", caps.vkDefaultHDRFormat);
    for (int i = 0; i < kRTFormatCount; ++i)
    {
        put("supportsRenderTextureFormat." + std::to_string(i), int(caps.supportsRenderTextureFormat[i]));
        put("supportsRandomWriteOnRenderTextureFormat." + std::to_string(i), int(caps.supportsRandomWriteOnRenderTextureFormat[i]));
        put("msaaSampleCountMask." + std::to_string(i), caps.msaaSampleCountMask[i]);
        put("msaaSampleCountMaskSRGB." + std::to_string(i), caps.msaaSampleCountMaskSRGB[i]);
    }
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        put("formatUsage." + std::to_string(i), caps.formatUsage[i]);
    put("hasNativeDepthTexture", int(caps.hasNativeDepthTexture));
    put("hasNativeShadowMap", int(caps.hasNativeShadowMap));
    put("hasStencilInDepthTexture", int(caps.hasStencilInDepthTexture));
    put("hasMirrorOnce", int(caps.hasMirrorOnce));
    for (int i = 0; i < kVertexFormatCount; ++i)
        put("vertexFormatDimensions." + std::to_string(i), int(caps.vertexFormatDimensions[i]));
    return fields;
}

using VulkanCapabilitiesOnLavapipe = test::VulkanTest;

// The record of lavapipe against the one computed from vulkaninfo's report, field by field.
TEST_F(VulkanCapabilitiesOnLavapipe, TheRecordIsTheOneVulkaninfoDescribes)
{
    GraphicsCapabilities caps;
    FillVulkanCapabilities(caps, *Context());
    const std::map<std::string, std::string> fields = FieldsOf(caps);

    const std::string command = std::string("/usr/bin/python3 ") + MORIX_VULKAN_FIXTURES_DIR + "/vulkan_capabilities_reference.py";
    // popen starts a shell, so a missing interpreter or script does not give null here; it shows
    // up as a non-zero status from pclose.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t read = 0;
    // The output is read to its end before pclose, so the script cannot block on a full pipe while
    // the test waits for it.
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    ASSERT_EQ(pclose(pipe), 0) << output;
    std::istringstream lines(output);
    std::string line;
    size_t compared = 0;
    while (std::getline(lines, line))
    {
        // The first equals sign splits the line, so a value may itself contain one:
        // "maxTexUnits=64" gives the name maxTexUnits and the text 64.
        const size_t equals = line.find('=');
        ASSERT_NE(equals, std::string::npos) << line;
        const std::string name = line.substr(0, equals);
        const auto found = fields.find(name);
        ASSERT_NE(found, fields.end()) << "the record has no field " << name;
        // A wrong value does not stop the loop, so one run lists all differing fields; a malformed
        // line or unknown name ends the test at once.
        EXPECT_EQ(found->second, line.substr(equals + 1)) << name;
        ++compared;
    }
    // Catches the other direction: a field of the record for which the script printed no line.
    EXPECT_EQ(compared, fields.size());
    // The id is in hexadecimal: 0x10005 is the vendor id that the Vulkan registry assigns to Mesa,
    // which lavapipe belongs to.
    EXPECT_EQ(fields.at("vendorString"), "Unknown (ID=10005)");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
