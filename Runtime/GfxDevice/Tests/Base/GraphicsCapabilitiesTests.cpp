/*
 * Checks the record of what a graphics device can do: its starting values, the values for the null
 * device, the flags OnCapsReady derives from other fields, the shader-bit query and the texts
 * CheckGraphicsCapsForStartup returns. Tests of the record alone fill a local one. The startup
 * tests write to the shared instance instead, because the check takes no arguments, and they first
 * make a NullGfxDevice of the wanted renderer kind current. The fixture puts the shared state back
 * after each test, so no case depends on the one before it.
 */
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

#include <gtest/gtest.h>

#include <string>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Platform/PhysicalMemory.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class GraphicsCaps : public testing::Test
{
protected:
    // gtest also runs this after a failed assertion, so a failing test cannot leave its device or
    // its figures to the next one.
    void TearDown() override
    {
        SetPhysicalMemoryOverrideMB(0);
        SetCurrentGfxDevice(nullptr);
        // Assigning a freshly built record resets every field at once, including the renderer
        // string and version numbers the startup tests write.
        GraphicsCapabilitiesInstance() = GraphicsCapabilities();
    }
};

// Kept outside the tests because the callback is a plain function and cannot capture a local
// counter. It is set to 0 before the callback is registered.
int s_CapsReadyCalls = 0;
void CountCapsReady() { ++s_CapsReadyCalls; }

TEST_F(GraphicsCaps, DefaultsAreTheConservativeOnes)
{
    const GraphicsCapabilities caps;
    EXPECT_EQ(caps.shaderCaps, 1u);
    EXPECT_EQ(caps.activeTier, 2);
    EXPECT_EQ(caps.vertexChannelsNeedingData, 4u);
    EXPECT_EQ(caps.videoMemoryMB, 16.0f);
    EXPECT_EQ(caps.maxTexUnits, 8);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxCubemapSize, 64);
    EXPECT_EQ(caps.maxRenderTextureSize, 128);
    EXPECT_EQ(caps.maxMRTs, 1);
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        // Just entries 7 and 9 start as supported; the index is streamed so that a failure names
        // the format.
        EXPECT_EQ(caps.supportsRenderTextureFormat[format], format == 7 || format == 9) << format;
        EXPECT_TRUE(caps.supportsBlendingOnRenderTextureFormat[format]);
        // All 64 bits are set, so the starting mask rules out no sample count.
        EXPECT_EQ(caps.msaaSampleCountMask[format], ~0ull);
    }
    EXPECT_TRUE(caps.has32BitIndexBuffer);
    EXPECT_TRUE(caps.hasRenderToCubemap);
    EXPECT_FALSE(caps.hasDynamicResolution);
    EXPECT_EQ(caps.lightProbeProxyVolumeScale, 1.0f);
}

// The record's tables are indexed by the render-texture format numbering: a query for a named
// format asks about that format. The stored numbers, written out by hand: ARGB32 0, Depth 1,
// ARGBHalf 2, Shadowmap 3, Default 7, DefaultHDR 9, 28 formats.
TEST_F(GraphicsCaps, QueriesByFormatNameAskAboutThatFormat)
{
    static_assert(kRTFormatARGB32 == 0 && kRTFormatDepth == 1 && kRTFormatARGBHalf == 2 && kRTFormatShadowmap == 3);
    static_assert(kRTFormatDefault == 7 && kRTFormatDefaultHDR == 9 && kRTFormatCount == 28);
    // One bool per format: adding a format without growing the table, or the reverse, stops the
    // build here.
    static_assert(sizeof(GraphicsCapabilities::supportsRenderTextureFormat) == kRTFormatCount * sizeof(bool));
    const GraphicsCapabilities caps;
    // Only the stand-ins for the device's defaults; no depth format, the shadow map among them.
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatDefault]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatDefaultHDR]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[kRTFormatShadowmap]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[kRTFormatDepth]);
    EXPECT_TRUE(IsDepthRenderTextureFormat(kRTFormatShadowmap));
    EXPECT_FALSE(IsDepthRenderTextureFormat(kRTFormatDefault));
}

TEST_F(GraphicsCaps, TheNullDevicesValues)
{
    GraphicsCapabilities caps;
    FillNullGraphicsCapabilities(caps);
    // 227 is 128 + 64 + 32 + 2 + 1, so bit 7, which the deferred shading cases below depend on, is
    // set here.
    EXPECT_EQ(caps.shaderCaps, 227u);
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.maxCubemapSize, 512);
    EXPECT_EQ(caps.maxRenderTextureSize, 4096);
    EXPECT_EQ(caps.videoMemoryMB, 128.0f);
    EXPECT_EQ(caps.npotRenderTextureSupport, 2);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
    for (int32_t limit : caps.deviceLimits)
        EXPECT_EQ(limit, 15);
    EXPECT_EQ(caps.apiVersionString, String("1.0"));
    EXPECT_EQ(caps.fixedVersionString, String("NULL 1.0 [1.0]"));
    EXPECT_EQ(caps.driverVersionString, String("(null)"));
}

TEST_F(GraphicsCaps, DeferredShadingFlagsFromShaderBitsTargetsAndMemory)
{
    struct Case
    {
        uint32_t shaderCaps;
        bool depthFormat;
        int targets;
        int memoryMB;
        bool deferred;
        bool deferredMRT4;
    };
    // The first row meets every condition, and the others show what each one decides. 449 MB turns
    // both flags off while 450 MB with two targets still gives deferred shading, so the memory
    // limit lies exactly there and the target count affects the MRT4 flag. The last two rows take
    // away the depth format and replace bit 7 with bit 6.
    const Case cases[] = {
        {1u << 7, true, 4, 2048, true, true},    {1u << 7, true, 4, 449, false, false},  {1u << 7, true, 2, 450, true, false},
        {1u << 7, false, 4, 2048, false, false}, {1u << 6, true, 4, 2048, false, false},
    };
    s_CapsReadyCalls = 0;
    GetEngineCallbacks().graphicsCapsReady.Register(&CountCapsReady);
    for (const Case& c : cases)
    {
        GraphicsCapabilities caps;
        caps.shaderCaps = c.shaderCaps;
        caps.supportsRenderTextureFormat[kRTFormatDepth] = c.depthFormat;
        caps.maxMRTs = c.targets;
        // Set before OnCapsReady, which reads the memory size while deriving the flags; otherwise
        // the results would vary with the machine running the test.
        SetPhysicalMemoryOverrideMB(c.memoryMB);
        caps.OnCapsReady();
        EXPECT_EQ(caps.hasDeferredShading, c.deferred) << c.memoryMB << " MB, " << c.targets << " targets";
        EXPECT_EQ(caps.hasDeferredShadingMRT4, c.deferredMRT4) << c.memoryMB << " MB, " << c.targets << " targets";
        // The light pre-pass needs neither the shader bit, the targets nor the memory: depth textures only.
        EXPECT_EQ(caps.hasDeferredLighting, c.depthFormat) << c.memoryMB << " MB, " << c.targets << " targets";
    }
    // The callback list outlives this test, so the function is taken out again before the count is
    // checked.
    GetEngineCallbacks().graphicsCapsReady.Unregister(&CountCapsReady);
    // One call per row of the table: a new row needs this number raised too.
    EXPECT_EQ(s_CapsReadyCalls, 5);
}

TEST_F(GraphicsCaps, ShaderRequirementsWantEveryBitAndSparseSupportForBit18)
{
    GraphicsCapabilities caps;
    caps.shaderCaps = (1u << 11) | (1u << 14) | (1u << 18);
    EXPECT_TRUE(caps.SupportsShaderRequirements(1u << 11));
    EXPECT_TRUE(caps.SupportsShaderRequirements((1u << 11) | (1u << 14)));
    // Bit 11 is present and bit 13 is not: having part of the requested bits is not enough.
    EXPECT_FALSE(caps.SupportsShaderRequirements((1u << 11) | (1u << 13)));
    // Bit 18 is set in shaderCaps, yet the answer stays false until sparseTextureSupport is
    // non-zero.
    EXPECT_FALSE(caps.SupportsShaderRequirements(1u << 18)) << "no sparse texture support";
    caps.sparseTextureSupport = 1;
    EXPECT_TRUE(caps.SupportsShaderRequirements(1u << 18));
}

TEST_F(GraphicsCaps, StartupCheckTexts)
{
    struct Case
    {
        GfxDeviceRenderer kind;
        int glesLevel;
        int major;
        int minor;
        const char* expected;
    };
    // An empty text means the device may start. For OpenGLES3x the level picks the minimum:
    // version 3.0 passes at level 2 but fails at level 3, which asks for 3.1. Major version 0 gets
    // a text of its own, without version numbers. The null renderer passes even with 0.0.
    const Case cases[] = {
        {GfxDeviceRenderer::OpenGLES20, 1, 1, 1,
         "OpenGL ES 2.0 is required. Your GPU (Chip) or OpenGL ES drivers only supports OpenGL 1.1"},
        {GfxDeviceRenderer::OpenGLES20, 1, 2, 0, ""},
        {GfxDeviceRenderer::OpenGLES3x, 2, 0, 0, "Your GPU (Chip) or driver doesn't support OpenGL ES 3"},
        {GfxDeviceRenderer::OpenGLES3x, 2, 2, 0,
         "OpenGL ES 3.0 is required. Your GPU (Chip) or OpenGL ES drivers only supports OpenGL 2.0"},
        {GfxDeviceRenderer::OpenGLES3x, 2, 3, 0, ""},
        {GfxDeviceRenderer::OpenGLES3x, 3, 3, 0,
         "OpenGL ES 3.1 is required. Your GPU (Chip) or OpenGL ES drivers only supports OpenGL 3.0"},
        {GfxDeviceRenderer::OpenGLES3x, 4, 3, 1, ""},
        {GfxDeviceRenderer::OpenGLCore, 0, 3, 1, "OpenGL 3.2 is required. Your GPU (Chip) or OpenGL drivers only supports OpenGL 3.1"},
        {GfxDeviceRenderer::OpenGLCore, 0, 3, 2, ""},
        {GfxDeviceRenderer::Null, 0, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        // A null device that reports the kind of the row, so the checks for each API run without a
        // real driver.
        NullGfxDevice device(c.kind);
        SetCurrentGfxDevice(&device);
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.rendererString = "Chip";
        caps.glesLevel = c.glesLevel;
        caps.glMajorVersion = c.major;
        caps.glMinorVersion = c.minor;
        // Wrapped in std::string so that the characters are compared; two char pointers would be
        // compared by address.
        EXPECT_EQ(std::string(CheckGraphicsCapsForStartup().c_str()), c.expected)
            << RendererNumber(c.kind) << " " << c.major << "." << c.minor;
        // The device dies at the end of this pass, so the current pointer is cleared while it
        // still exists.
        SetCurrentGfxDevice(nullptr);
    }
}

TEST_F(GraphicsCaps, LinearRenderingNeedsSRGBOnEveryDeviceButTheNullOne)
{
    test::MadeManagers managers;
    PlayerSettings* settings = managers.InstallPlayerSettings();
    settings->m_ActiveColorSpace = kColorSpaceLinear;
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    caps.rendererString = "Chip";
    // 4.5 is above the 3.2 that OpenGLCore requires, so the version check stays silent and the
    // sRGB text is the only one that can appear.
    caps.glMajorVersion = 4;
    caps.glMinorVersion = 5;
    for (GfxDeviceRenderer kind : {GfxDeviceRenderer::OpenGLCore, GfxDeviceRenderer::Vulkan, GfxDeviceRenderer::Null})
    {
        NullGfxDevice device(kind);
        SetCurrentGfxDevice(&device);
        // Each kind is checked without and then with sRGB support, on the same device, so the flag
        // alone accounts for the change in the text.
        caps.hasSRGBReadWrite = false;
        const std::string expected = kind == GfxDeviceRenderer::Null ? "" : "Your GPU (Chip) or driver doesn't support linear rendering";
        EXPECT_EQ(std::string(CheckGraphicsCapsForStartup().c_str()), expected) << RendererNumber(kind);
        caps.hasSRGBReadWrite = true;
        EXPECT_EQ(std::string(CheckGraphicsCapsForStartup().c_str()), "") << RendererNumber(kind);
        SetCurrentGfxDevice(nullptr);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
