/*
 * Tests the OpenGL device set-up twice: against a scripted driver, where exact answers can be
 * demanded, and against a real context, where the results must agree with what that context says.
 * For the scripted half, constructing a FakeRun publishes a profile through file-level globals,
 * routes the function lookup to the fakes and runs Init once; the tests then read the filled
 * records and what the fakes noted. Those globals are shared and reset by each FakeRun, so the
 * recorded queries and log lines describe the run built last. The compile and link checks skip
 * Init and plug fakes straight into the function table. The remaining tests need no driver or use
 * the GLTest fixture, and drain the GL error queue so that one step's errors are not blamed on the
 * next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A fake driver: canned strings and integers from a profile; every other name resolves to
// null, so a call the capabilities do not allow crashes the test. The queries asked are kept.
struct FakeInteger
{
    GLenum name;
    GLint value;
};
struct FakeDriverProfile
{
    const char* label;
    const char* renderer;
    const char* vendor;
    // The raw GL_VERSION text. Tests compare it unchanged with apiVersionString, and the driver
    // and device version strings are derived from it.
    const char* version;
    // Served in two ways from this one list: joined into a single string for glGetString, and one
    // by one for glGetStringi.
    std::vector<std::string> extensions;
    // A limit left out of this list reads as 0, so a profile without kColorAttachments reports no
    // attachments at all.
    std::vector<FakeInteger> integers;
};
// A borrowed address, not a copy. A run built from a temporary profile leaves it valid only until
// that declaration ends, so afterwards such a run may be asked only for what Init has already
// stored.
const FakeDriverProfile* g_Profile = nullptr;
// Held at file level so that the pointer FakeGetString hands out stays valid after the call. The
// next FakeRun rebuilds the text.
std::string g_JoinedExtensions;
// Every name passed to glGetIntegerv, in order and with repeats, whether or not the profile has a
// value for it.
std::vector<GLenum> g_AskedIntegers;
int g_PrecisionQueries = 0;
std::vector<std::string> g_LogLines;

const GLubyte* FakeGetString(GLenum name)
{
    switch (name)
    {
    // These are GL_VENDOR, GL_RENDERER, GL_VERSION and GL_EXTENSIONS in turn; another name gets
    // null, as from a driver that rejects the enum.
    case 0x1F00: return reinterpret_cast<const GLubyte*>(g_Profile->vendor);
    case 0x1F01: return reinterpret_cast<const GLubyte*>(g_Profile->renderer);
    case 0x1F02: return reinterpret_cast<const GLubyte*>(g_Profile->version);
    case 0x1F03: return reinterpret_cast<const GLubyte*>(g_JoinedExtensions.c_str());
    default: return nullptr;
    }
}
// The string name is ignored, so an index is always taken as an extension index. One past the end
// yields null instead of reading outside the vector.
const GLubyte* FakeGetStringi(GLenum, GLuint index)
{
    return index < g_Profile->extensions.size() ? reinterpret_cast<const GLubyte*>(g_Profile->extensions[index].c_str()) : nullptr;
}
void FakeGetIntegerv(GLenum name, GLint* value)
{
    // Noted before the early returns below, so that Asked also sees the queries that end up with
    // 0.
    g_AskedIntegers.push_back(name);
    // The count comes from the list itself, so a profile cannot state a number that disagrees with
    // its names.
    if (name == 0x821D) // GL_NUM_EXTENSIONS
    {
        *value = GLint(g_Profile->extensions.size());
        return;
    }
    // The caller must pass room for four integers for this name. The first one is still filled
    // from the profile below; the other three get a filler.
    if (name == 0x87FC) // GL_TEXTURE_FREE_MEMORY_ATI answers four values
        value[1] = value[2] = value[3] = 1;
    // The first matching entry wins; a second one with the same name would have no effect.
    for (const FakeInteger& entry : g_Profile->integers)
        if (entry.name == name)
        {
            *value = entry.value;
            return;
        }
    *value = 0;
}
// Gives the same answer for whatever shader stage and precision type is asked, and counts the
// calls so that a test can tell whether the precision was queried at all.
void FakeGetShaderPrecisionFormat(GLenum, GLenum, GLint* range, GLint* precision)
{
    ++g_PrecisionQueries;
    range[0] = 127;
    range[1] = 127;
    *precision = 23;
}
// An entry point that Init comes to call on every driver needs a fake and a branch here; otherwise
// these tests call through null.
void* FakeLookup(const char* name)
{
    if (std::strcmp(name, "glGetString") == 0)
        return reinterpret_cast<void*>(&FakeGetString);
    if (std::strcmp(name, "glGetStringi") == 0)
        return reinterpret_cast<void*>(&FakeGetStringi);
    if (std::strcmp(name, "glGetIntegerv") == 0)
        return reinterpret_cast<void*>(&FakeGetIntegerv);
    if (std::strcmp(name, "glGetShaderPrecisionFormat") == 0)
        return reinterpret_cast<void*>(&FakeGetShaderPrecisionFormat);
    return nullptr;
}
// Stands in as the console hook while Init runs. A line over 2047 characters is cut but still
// terminated, and the trailing newline is kept, which is why the expected lines end in one.
bool CaptureLog(ConsoleKind, const char* format, va_list arguments)
{
    char line[2048];
    std::vsnprintf(line, sizeof(line), format, arguments);
    g_LogLines.push_back(line);
    return true;
}
// Speaks for the latest FakeRun only, since each constructor empties the list.
bool Asked(GLenum name) { return std::find(g_AskedIntegers.begin(), g_AskedIntegers.end(), name) != g_AskedIntegers.end(); }

// One complete Init against a profile, done in the constructor. The two records come before api
// because members are built in declaration order and GLApi's constructor is handed their
// addresses.
struct FakeRun
{
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api{&caps, &glCaps};
    // Goes into Init as the requested level and comes out as the granted one: a request of 12 on a
    // 4.1 driver ends as 8.
    GLContextLevel level;
    // The optional record is copied into caps before Init, so a test can check that values left by
    // another device do not survive.
    FakeRun(const FakeDriverProfile& profile, int requested, GLDriverOptions options = {}, const GraphicsCapabilities* before = nullptr)
    {
        if (before != nullptr)
            caps = *before;
        // The globals have to be in place before Init, because its very first queries are answered
        // from them.
        g_Profile = &profile;
        g_JoinedExtensions.clear();
        // Puts one space between names and none in front, giving for example "GL_OES_depth24
        // GL_OES_element_index_uint".
        for (const std::string& name : profile.extensions)
            g_JoinedExtensions += (g_JoinedExtensions.empty() ? "" : " ") + name;
        g_AskedIntegers.clear();
        g_PrecisionQueries = 0;
        g_LogLines.clear();
        // Must come before Init, which resolves its entry points through this lookup; set later,
        // Init would not reach the fakes.
        api.SetProcLookup(&FakeLookup);
        level = static_cast<GLContextLevel>(requested);
        // The hook is swapped only around Init and then put back, so g_LogLines holds Init's
        // output alone and other tests keep their own console.
        const ConsoleHook previous = GetConsoleHook();
        SetConsoleHook(&CaptureLog);
        api.Init(level, options);
        SetConsoleHook(previous);
    }
};

// The GL enumerants the profiles answer and the tests look for. The two memory queries report
// kilobytes, so 2097152 stands for 2048 MB.
constexpr GLenum kMajor = 0x821B, kMinor = 0x821C, kVertexAttribs = 0x8869, kColorAttachments = 0x8CDF, kNvxMemory = 0x9047,
                 kAtiMemory = 0x87FC, kTextureUnits = 0x8B4D, kStereo = 0x0C33, kImageUnits = 0x8F38, kStorageBindings = 0x90DD;

// Its limits are chosen to lie above the caps the engine applies: 16 vertex attributes, 96 texture
// units and 32 storage bindings must come out as 15, 32 and 24, while 8 attachments pass
// unchanged.
const FakeDriverProfile kLlvmpipe45{"llvmpipe 4.5", "llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa", "4.5 (Core Profile) Mesa 22.3.6",
                                    {"GL_ARB_ES3_compatibility", "GL_EXT_debug_label", "GLX_MESA_query_renderer_not"},
                                    {{kMajor, 4}, {kMinor, 5}, {kVertexAttribs, 16}, {kColorAttachments, 8}, {kTextureUnits, 96},
                                     {kImageUnits, 32}, {kStorageBindings, 32}}};
// Reports four colour attachments but lists no draw-buffers extension, so the attachment count
// alone must not be taken as the number of render targets.
const FakeDriverProfile kAdrenoES2{"ES 2.0 Adreno", "Adreno (TM) 220", "Qualcomm", "OpenGL ES 2.0 V@6.0 AU@ (CL@)",
                                   {"GL_OES_depth24", "GL_OES_element_index_uint"},
                                   {{kMajor, 2}, {kMinor, 0}, {kVertexAttribs, 8}, {kColorAttachments, 4}}};

// Runs one Init per row and checks the level, the strings, the memory, the program kinds, the GPU
// flags, the queries made and the first log lines.
TEST(GLApiFakeDriver, ProfilesGiveTheirCapabilities)
{
    struct Case
    {
        FakeDriverProfile profile;
        int requested;
        // The level left after clamping to the driver. Tegra asks for 4 but runs ES 3.0 and gets
        // 2; the ATI row asks for 12 on 3.3 and gets 6.
        int level;
        int glesVersion;
        // For ES, whatever follows the version number, inner spaces included: "OpenGL ES 3.2
        // v1.r12p0 build 7 (x)" gives "v1.r12p0 build 7 (x)". When nothing follows, and on the
        // desktop rows, it is "n/a".
        const char* driverVersion;
        // The version text with "OpenGL " put in front unless it already starts that way: "4.1.0
        // NVIDIA" gains the prefix, "OpenGL 3.1" stays as it is.
        const char* deviceVersion;
        // In megabytes, from the kilobytes a memory extension reports: 1048576 gives 1024. Without
        // such an extension 512 is expected, and the 65536 KB profile expects 128 rather than 64,
        // so small reports are raised.
        float videoMemory;
        // Compared as a sequence, so the order counts: the ES rows list the highest kind first,
        // the desktop rows the lowest.
        std::vector<int> programKinds;
        // Bits that must be present and bits that must be absent. A capability named in neither
        // mask is not checked for that row.
        uint32_t shaderCapsSet, shaderCapsClear;
        bool isTileBased, isAMD, isVivante, isLowEnd;
    };
    // Several rows pair an extension or a request with a driver too old for it. Tegra lists the
    // cube map array extension, yet at level 2 the cube array bit must stay clear, while the 4.1
    // row gets that bit from its level with no such extension listed.
    const Case cases[] = {
        {kLlvmpipe45, 12, 12, 0, "n/a", "OpenGL 4.5 (Core Profile) Mesa 22.3.6", 512.0f, {6, 7, 8},
         kShaderRequireCompute | kShaderRequireRandomWrite | kShaderRequireMRT4 | kShaderRequireMRT8, 0, false,
         false, false, false},
        {kAdrenoES2, 2, 1, 2, "V@6.0 AU@ (CL@)", "OpenGL ES 2.0 V@6.0 AU@ (CL@)", 512.0f, {5}, 0,
         kShaderRequireCompute | kShaderRequireRandomWrite | kShaderRequireInstancing, true, false,
         false, true},
        {{"Mali ES 3.2 with a spaced driver part", "Mali-G71", "ARM", "OpenGL ES 3.2 v1.r12p0 build 7 (x)", {}, {{kMajor, 3}, {kMinor, 2}}},
         4, 4, 3, "v1.r12p0 build 7 (x)", "OpenGL ES 3.2 v1.r12p0 build 7 (x)", 512.0f, {4, 3, 2}, kShaderRequireCompute,
         kShaderRequireCubeArray, true, false, false, false},
        {{"Tegra ES 3.0", "NVIDIA Tegra 3", "NVIDIA", "OpenGL ES 3.0", {"GL_EXT_texture_cube_map_array"}, {{kMajor, 3}, {kMinor, 0}}}, 4, 2,
         3, "n/a", "OpenGL ES 3.0", 512.0f, {4}, kShaderRequireInstancing, kShaderRequireCubeArray | kShaderRequireCompute, false, false,
         false, false},
        {{"Vivante ES 3.1", "GC2000 core", "Vivante Corporation", "OpenGL ES 3.1", {}, {{kMajor, 3}, {kMinor, 1}}}, 3, 3, 3, "n/a",
         "OpenGL ES 3.1", 512.0f, {4, 3}, kShaderRequireCompute, 0, true, false, true, false},
        {{"a renderer naming only ATI", "ATI Radeon 9000", "ATI", "3.3.0 Core", {"GL_ATI_meminfo"}, {{kMajor, 3}, {kMinor, 3}, {kAtiMemory, 1048576}}},
         12, 6, 0, "n/a", "OpenGL 3.3.0 Core", 1024.0f, {6}, 0, kShaderRequireCompute, false, true, false, false},
        {{"NVX 2 GB", "NVIDIA GeForce", "NVIDIA", "4.1.0 NVIDIA", {"GL_NVX_gpu_memory_info"}, {{kMajor, 4}, {kMinor, 1}, {kNvxMemory, 2097152}}},
         12, 8, 0, "n/a", "OpenGL 4.1.0 NVIDIA", 2048.0f, {6, 7}, kShaderRequireCubeArray, kShaderRequireCompute, false, false, false,
         false},
        {{"NVX 64 MB", "NVIDIA GeForce", "NVIDIA", "OpenGL 3.1", {"GL_NVX_gpu_memory_info"}, {{kMajor, 3}, {kMinor, 1}, {kNvxMemory, 65536}}},
         12, 5, 0, "n/a", "OpenGL 3.1", 128.0f, {6}, 0, kShaderRequireCubeArray, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        // Adds the profile's label to each failure, since all rows share the same expectation
        // lines.
        SCOPED_TRACE(c.profile.label);
        FakeRun run(c.profile, c.requested);
        // The granted level is kept in three places, namely the in-out argument, the GL record and
        // the engine-wide record, and they must not drift apart.
        EXPECT_EQ(run.level, c.level);
        EXPECT_EQ(run.glCaps.level, c.level);
        EXPECT_EQ(run.caps.glesLevel, c.level);
        EXPECT_EQ(run.glCaps.glesVersion, c.glesVersion);
        EXPECT_STREQ(run.caps.driverVersionString.c_str(), c.driverVersion);
        EXPECT_STREQ(run.caps.fixedVersionString.c_str(), c.deviceVersion);
        EXPECT_STREQ(run.caps.apiVersionString.c_str(), c.profile.version);
        EXPECT_EQ(run.caps.videoMemoryMB, c.videoMemory);
        // Only the first programKindCount entries of the array are meaningful, so the vector is
        // built from exactly that range.
        EXPECT_EQ(std::vector<int>(run.glCaps.programKinds, run.glCaps.programKinds + run.glCaps.programKindCount), c.programKinds);
        // Comparing with the whole mask demands all of its bits; a plain nonzero test would pass
        // with just one of them.
        EXPECT_EQ(run.caps.shaderCaps & c.shaderCapsSet, c.shaderCapsSet);
        EXPECT_EQ(run.caps.shaderCaps & c.shaderCapsClear, 0u);
        EXPECT_EQ(run.glCaps.isTileBasedGPU, c.isTileBased);
        EXPECT_EQ(run.glCaps.isAMD, c.isAMD);
        EXPECT_EQ(run.glCaps.isVivante, c.isVivante);
        EXPECT_EQ(run.glCaps.isLowEndES2GPU, c.isLowEnd);
        // A level-1 request asks no version, and only level 1 asks the fragment precision; only desktop
        // levels ask for stereo.
        EXPECT_EQ(Asked(kMajor), c.requested != 1);
        // The Adreno row shows both rules at once: it requests level 2, so the version is read,
        // and it lands on level 1, so the precision is asked once.
        EXPECT_EQ(g_PrecisionQueries, c.level == 1 ? 1 : 0);
        EXPECT_EQ(Asked(kStereo), IsGLDesktopLevel(static_cast<GLContextLevel>(c.level)));
        // Expected off in every row, including the 4.5 one that lists GL_EXT_debug_label; that
        // extension feeds hasDebugLabel, a separate flag.
        EXPECT_FALSE(run.glCaps.hasDebugOutput);
        EXPECT_FALSE(run.glCaps.hasDebugMarkers);
        EXPECT_FALSE(run.glCaps.hasProgramBinaryCache);
        // An assertion rather than an expectation, because the lines below index up to element 4
        // and would read past the end. A short log therefore also ends the test for the remaining
        // rows.
        ASSERT_GE(g_LogLines.size(), 5u);
        EXPECT_EQ(g_LogLines[0], std::string("Renderer: ") + c.profile.renderer + "\n");
        EXPECT_EQ(g_LogLines[1], std::string("Vendor:   ") + c.profile.vendor + "\n");
        EXPECT_EQ(g_LogLines[2], std::string("Version:  ") + c.profile.version + "\n");
        EXPECT_EQ(g_LogLines[3], "GLES:     " + std::to_string(c.glesVersion) + "\n");
        if (c.profile.extensions.empty())
        {
            // With no names to print, the fifth line has to be the failure message instead of an
            // extension.
            EXPECT_EQ(g_LogLines[4], "glGetString(GL_EXTENSIONS) - failure");
        }
    }
}

// The fill after another device's: what the OpenGL fill does not set reads its default again,
// not the Vulkan device's reversed depth, top-first texture coordinates and its own fields.
TEST(GLApiFakeDriver, FillStartsFromAClearedRecord)
{
    // The yardstick for fields the OpenGL fill leaves alone; values below are derived from it so
    // that they differ from the default whatever that default is.
    const GraphicsCapabilities defaults;
    GraphicsCapabilities vulkanLike;
    vulkanLike.usesReverseZ = true;
    vulkanLike.usesOpenGLTextureCoords = false;
    vulkanLike.hasGPUSkinning = !defaults.hasGPUSkinning;
    vulkanLike.hasRenderToCubemap = !defaults.hasRenderToCubemap;
    vulkanLike.vkRecreateCommandPoolOnReset = !defaults.vkRecreateCommandPoolOnReset;
    vulkanLike.vkDepthStencilFormat = defaults.vkDepthStencilFormat + 130;
    vulkanLike.sparseTextureSupport = defaults.sparseTextureSupport + 1;
    // A run over an untouched record, compared below with one over a record that another device
    // had filled.
    const FakeRun fresh(kLlvmpipe45, 12);
    const FakeRun after(kLlvmpipe45, 12, {}, &vulkanLike);
    EXPECT_FALSE(after.caps.usesReverseZ);
    EXPECT_TRUE(after.caps.usesOpenGLTextureCoords);
    // Fields the OpenGL fill may set itself are held against the fresh run, because their right
    // value need not be the default.
    EXPECT_EQ(after.caps.hasGPUSkinning, fresh.caps.hasGPUSkinning);
    EXPECT_EQ(after.caps.hasRenderToCubemap, fresh.caps.hasRenderToCubemap);
    // The Vulkan fields are held against the defaults instead, since here the point is that
    // clearing put them back.
    EXPECT_EQ(after.caps.vkRecreateCommandPoolOnReset, defaults.vkRecreateCommandPoolOnReset);
    EXPECT_EQ(after.caps.vkDepthStencilFormat, defaults.vkDepthStencilFormat);
    EXPECT_EQ(after.caps.sparseTextureSupport, fresh.caps.sparseTextureSupport);
    EXPECT_EQ(after.caps.shaderCaps, fresh.caps.shaderCaps);
}

// Checks limits on either side of a cap, and that one granted by a desktop driver is withheld on
// ES 2.0.
TEST(GLApiFakeDriver, LimitsAreClamped)
{
    FakeRun run(kLlvmpipe45, 12);
    EXPECT_EQ(run.glCaps.maxVertexAttributes, 15);
    EXPECT_EQ(run.caps.maxTexUnits, 32);
    EXPECT_EQ(run.caps.maxMRTs, 8);
    EXPECT_EQ(run.glCaps.maxShaderStorageBufferBindings, 24);
    // Bounded by both the image units and the storage bindings: the driver offers 32 of each, and
    // the storage limit of 24 decides.
    EXPECT_EQ(run.caps.maxRandomWriteTargets, 24);
    EXPECT_TRUE(run.glCaps.hasDebugLabel);
    // Building this run resets the shared globals, but the first run's records are its own and
    // stay readable.
    FakeRun es2(kAdrenoES2, 1);
    EXPECT_EQ(es2.caps.maxMRTs, 1); // no draw buffers on this ES 2.0 driver
    // Random write targets come with compute, which this level does not have.
    EXPECT_EQ(es2.caps.maxRandomWriteTargets, 0);
    // This flag and the next one follow from the two extensions the Adreno profile lists.
    EXPECT_TRUE(es2.glCaps.has32BitIndexBuffer);
    EXPECT_TRUE(es2.glCaps.hasDepth24);
}

// Guards the search through one space-separated string, where a name can be the beginning of
// another. The empty integer list does no harm, as a level 1 request does not ask the version.
TEST(GLApiFakeDriver, ES2DriverSearchesWholeExtensionNames)
{
    // The longer name comes first on purpose: a search that gave up after the partial match inside
    // GL_EXT_sRGB_write_control would not reach the real GL_EXT_sRGB behind it.
    const FakeDriverProfile writeControlFirst{"sRGB", "Some GPU", "Vendor", "OpenGL ES 2.0", {"GL_EXT_sRGB_write_control", "GL_EXT_sRGB"}, {}};
    FakeRun both(writeControlFirst, 1);
    EXPECT_TRUE(both.api.HasExtension("GL_EXT_sRGB"));
    // The opposite case: only the longer name is present, so finding the shorter one as its prefix
    // must not count. The first run is queried before this one is built, because building it
    // rewrites the joined string.
    const FakeDriverProfile writeControlOnly{"sRGB", "Some GPU", "Vendor", "OpenGL ES 2.0", {"GL_EXT_sRGB_write_control"}, {}};
    FakeRun only(writeControlOnly, 1);
    EXPECT_FALSE(only.api.HasExtension("GL_EXT_sRGB"));
    EXPECT_TRUE(only.api.HasExtension("GL_EXT_sRGB_write_control"));
    // Ends at an underscore inside the listed name, so it checks the end boundary where no
    // extension of that name exists.
    EXPECT_FALSE(only.api.HasExtension("GL_EXT_sRGB_write"));
}

// The profile does list GL_EXT_debug_label and GL_ARB_ES3_compatibility, so the false answers can
// come only from the option.
TEST(GLApiFakeDriver, NoExtensionsAnswersFalseForEveryName)
{
    GLDriverOptions options;
    options.noExtensions = true;
    FakeRun run(kLlvmpipe45, 12, options);
    EXPECT_FALSE(run.api.HasExtension("GL_EXT_debug_label"));
    EXPECT_FALSE(run.glCaps.hasDebugLabel);
    EXPECT_FALSE(run.glCaps.hasES3Compatibility);
}

// Forced clamping must not switch off everything that an extension can grant: some features remain
// because the level carries them, others because they are asked for regardless.
TEST(GLApiFakeDriver, ClampedDropsOnlyTheUnlessClampedRows)
{
    const FakeDriverProfile profile{"Mali clamped", "Mali-G71", "ARM", "OpenGL ES 3.2 v1",
                                    {"GL_KHR_texture_compression_astc_ldr", "GL_EXT_texture_sRGB_decode", "GL_EXT_geometry_shader",
                                     "GL_EXT_texture_format_BGRA8888", "GL_EXT_texture_sRGB_R8"},
                                    {{kMajor, 3}, {kMinor, 2}}};
    GLDriverOptions options;
    options.forceClamped = true;
    FakeRun clamped(profile, 4, options);
    EXPECT_TRUE(clamped.glCaps.isClamped);
    // Lost although the profile lists the extension; the unclamped run at the end of the test
    // shows that the extension alone would have granted it.
    EXPECT_FALSE(clamped.glCaps.hasSRGBDecode);
    EXPECT_NE(clamped.caps.formatUsage[kFormatRGBA_ASTC4X4_UNorm] & kFormatUsageSample, 0u); // ASTC at level 4
    EXPECT_NE(clamped.caps.shaderCaps & kShaderRequireGeometry, 0u);                   // geometry at level 4
    EXPECT_NE(clamped.caps.formatUsage[kFormatR8_SRGB] & kFormatUsageSample, 0u);      // asked even when clamped
    // The same extensions on a 3.0 driver. ASTC and geometry are now absent, which shows that the
    // clamped run above had them from level 4 and not from the extension list.
    FakeRun clampedES30(FakeDriverProfile{"clamped 3.0", "Mali-G71", "ARM", "OpenGL ES 3.0 v1", profile.extensions, {{kMajor, 3}, {kMinor, 0}}},
                        2, options);
    EXPECT_EQ(clampedES30.caps.formatUsage[kFormatRGBA_ASTC4X4_UNorm] & kFormatUsageSample, 0u);
    EXPECT_EQ(clampedES30.caps.shaderCaps & kShaderRequireGeometry, 0u);
    // The control run: same profile and level, but default options.
    FakeRun free(profile, 4);
    EXPECT_TRUE(free.glCaps.hasSRGBDecode);
}

// Calls the clamp directly, without a driver, so version pairs can be tried that no profile has.
TEST(GLLevels, ClampFollowsTheDriverVersion)
{
    struct Case
    {
        int requested, major, minor, expected;
    };
    // The requested level decides the family: 3.2 keeps ES level 4, while 3.1 turns desktop level
    // 12 into 5. A newer driver does not raise a request, so 6 on 5.0 stays 6, and a 3.0 driver
    // still gives desktop level 5.
    const Case cases[] = {{12, 3, 1, 5}, {12, 4, 1, 8}, {12, 3, 3, 6}, {2, 2, 0, 1}, {4, 3, 2, 4}, {4, 3, 0, 2}, {6, 5, 0, 6}, {7, 3, 0, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(ClampGLLevel(static_cast<GLContextLevel>(c.requested), c.major, c.minor), c.expected)
            << c.requested << " " << c.major << "." << c.minor;
}

// Spot checks of the lookup tables, followed by the rule for when blending counts as enabled.
TEST(GLEnums, TranslationRows)
{
    // Indices 0 and 8 both give GL_ALWAYS, so an unset comparison lets everything pass.
    EXPECT_EQ(GetGLCompareFunction(0), 0x0207u);
    EXPECT_EQ(GetGLCompareFunction(8), 0x0207u);
    // Quads translate to 0, which is also the value of GL_POINTS.
    EXPECT_EQ(GetGLTopology(kPrimitiveQuads), 0u);
    EXPECT_EQ(GetGLTopology(kPrimitiveTriangleStrip), 0x0005u);
    // One table holds several groups, so an entry is reached by adding the operation's index to
    // the group's base.
    EXPECT_EQ(GetGLEnum(kGLEnumStencilOp + 6), 0x8507u); // GL_INCR_WRAP
    EXPECT_EQ(GetGLEnum(kGLEnumBlendFactor + 10), 0x0303u); // GL_ONE_MINUS_SRC_ALPHA
    // Has neither records nor a driver: translating a blend state must work from the description
    // alone.
    GLApi api;
    GLBlendDesc desc;
    GLBlendStateGL out;
    api.TranslateBlendState(out, desc);
    EXPECT_FALSE(out.blendEnabled);
    // Separate targets are enough to enable blending, even while each target still has its default
    // operations.
    desc.separateTargets = 1;
    api.TranslateBlendState(out, desc);
    EXPECT_TRUE(out.blendEnabled);
    // Switched off again so that the next result can come only from the operations given to target
    // 3.
    desc.separateTargets = 0;
    desc.targets[3].colorOp = 3;
    desc.targets[3].alphaOp = 21;
    api.TranslateBlendState(out, desc);
    EXPECT_TRUE(out.blendEnabled);
    // Target 3 is translated even though separateTargets is 0, so the scan must not stop at the
    // first target.
    EXPECT_EQ(out.targets[3].flags, 3);
}

TEST(GLFormats, ReverseMapAndDrmParsing)
{
    EXPECT_EQ(GetGraphicsFormatFromGL(0x9278), 123); // GL_COMPRESSED_RGBA8_ETC2_EAC
    // An enum that matches no known format gets the fallback 8, not an error.
    EXPECT_EQ(GetGraphicsFormatFromGL(0x1234), 8);
    // Reused through the parses below to show that a failed one clears its output: the value goes
    // from 0x10de to 0 rather than keeping the earlier result.
    uint32_t value = 7;
    EXPECT_TRUE(ParseDrmHexLine("0x10de\n", value));
    EXPECT_EQ(value, 0x10deu);
    // Needs 33 bits, one more than the result can hold, so it must be refused and not cut down to
    // 0xffffffff.
    EXPECT_FALSE(ParseDrmHexLine("0x1ffffffff\n", value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(ParseDrmHexLine("nvidia\n", value));
    // An unreadable directory gives a zero vendor ID, so callers can treat 0 as unknown.
    EXPECT_EQ(GetDrmDeviceIds("/nonexistent").vendorID, 0u);
}

// The driver's answers to a compile or link check, and the calls the check made after it.
struct FakeObjectAnswer
{
    // Answers both the compile and the link status query; nonzero means success.
    GLint status;
    // Null means the driver has no log, which is reported as a log length of 0.
    const char* log;
};
FakeObjectAnswer g_ObjectAnswer{};
// Kept as text in call order, so one comparison checks which calls were made, with what name and
// in what sequence.
std::vector<std::string> g_ObjectCalls;
constexpr GLenum kCompileStatus = 0x8B81, kLinkStatus = 0x8B82, kInfoLogLength = 0x8B84;
// Serves as both glGetShaderiv and glGetProgramiv, whose signatures match. The log length counts
// the terminator, as GL does: "missing main" has 12 characters and answers 13. For other names the
// value is left untouched.
void FakeObjectParameter(GLuint, GLenum name, GLint* value)
{
    if (name == kCompileStatus || name == kLinkStatus)
        *value = g_ObjectAnswer.status;
    else if (name == kInfoLogLength)
        *value = g_ObjectAnswer.log != nullptr ? GLint(std::strlen(g_ObjectAnswer.log) + 1) : 0;
}
// Must not be reached with a null log; the check is expected to stop at the length of 0. The
// written length is not filled in, so a caller cannot depend on it here.
void FakeObjectInfoLog(GLuint, GLsizei size, GLsizei*, GLchar* log) { std::snprintf(log, size_t(size), "%s", g_ObjectAnswer.log); }
void FakeDeleteShader(GLuint shader) { g_ObjectCalls.push_back("glDeleteShader " + std::to_string(shader)); }
void FakeDeleteProgram(GLuint program) { g_ObjectCalls.push_back("glDeleteProgram " + std::to_string(program)); }
void FakeUseProgram(GLuint program) { g_ObjectCalls.push_back("glUseProgram " + std::to_string(program)); }

// A compiled shader and a linked program stay; a failed one reports the driver's log (a shader's
// as plain text, a program's as an error) or the message for no log, and is deleted, a bound
// program unbound first.
TEST(GLApiFakeDriver, CompileAndLinkChecksReportTheLogAndDeleteWhatFailed)
{
    struct Case
    {
        // Selects CheckProgram when true and CheckShader when false.
        bool program;
        FakeObjectAnswer answer;
        // Whether object 7 is entered as the bound program before the check.
        bool bound;
        bool result;
        // Text printed plainly, where a shader's log goes; errors below receives a program's log
        // and both messages for an absent one.
        std::string console;
        std::vector<std::string> errors;
        std::vector<std::string> calls;
    };
    // The successful rows carry a log as well, to show that it is not reported. The last two rows
    // differ in the binding: only the bound program expects glUseProgram 0 before its deletion.
    const Case cases[] = {
        {false, {1, "ignored"}, false, true, "", {}, {}},
        {false, {0, "0:3: syntax error"}, false, false, "0:3: syntax error\n", {}, {"glDeleteShader 7"}},
        {false, {0, nullptr}, false, false, "", {"GLSL compilation failed, no infolog provided"}, {"glDeleteShader 7"}},
        {true, {1, "ignored"}, true, true, "", {}, {}},
        {true, {0, "missing main"}, false, false, "", {"-------- GLSL link error: missing main\n\n"}, {"glDeleteProgram 7"}},
        {true, {0, nullptr}, true, false, "", {"-------- GLSL link failed, no info log provided."}, {"glUseProgram 0", "glDeleteProgram 7"}},
    };
    for (const Case& c : cases)
    {
        // A new api for each row, so no binding or function pointer carries over from the one
        // before. Init is not run; just the entry points the checks use are assigned.
        GraphicsCapabilities caps;
        GraphicsCapabilitiesGL glCaps;
        GLApi api(&caps, &glCaps);
        api.gl.glGetShaderiv = &FakeObjectParameter;
        api.gl.glGetProgramiv = &FakeObjectParameter;
        api.gl.glGetShaderInfoLog = &FakeObjectInfoLog;
        api.gl.glGetProgramInfoLog = &FakeObjectInfoLog;
        api.gl.glDeleteShader = &FakeDeleteShader;
        api.gl.glDeleteProgram = &FakeDeleteProgram;
        api.gl.glUseProgram = &FakeUseProgram;
        g_ObjectAnswer = c.answer;
        g_ObjectCalls.clear();
        // Passed to the check, which overwrites it with kGLDeletedName after a failure so that the
        // stale name cannot be used again.
        GLuint name = 7;
        // Written straight into the tracked binding: going through glUseProgram would add an entry
        // to the recorded calls.
        api.boundProgram = c.bound ? name : 0;
        // Both captures have to exist before the check runs, or its output would be lost to them.
        test::LogCapture log;
        test::ConsoleCapture console(true, false);
        const bool result = c.program ? api.CheckProgram(name) : api.CheckShader(name);
        const std::string what = std::string(c.program ? "program" : "shader") + " status " + std::to_string(c.answer.status);
        EXPECT_EQ(result, c.result) << what;
        EXPECT_EQ(name, c.result ? 7u : kGLDeletedName) << what;
        EXPECT_EQ(console.Text(), c.console) << what;
        EXPECT_EQ(log.Messages(), c.errors) << what;
        EXPECT_EQ(g_ObjectCalls, c.calls) << what;
        // After a failed check the tracked binding must be 0 too; otherwise a later program given
        // the same name could be taken for already bound.
        EXPECT_EQ(api.boundProgram, c.bound && c.result ? name : 0u) << what;
    }
}

// The real driver at the program's level.
class GLApiOnMesa : public test::GLTest
{
};

// Confirms on a live driver that Init lowers the highest suitable request to the level the context
// really offers.
TEST_F(GLApiOnMesa, InitFindsTheContextLevel)
{
    const test::GLTestLevelInfo& info = Level();
    // ES requests ask for the extension-pack level, which an ES 3.1 or 3.2 driver keeps.
    const int expected = info.es ? (info.major == 2 ? 1 : info.minor == 0 ? 2 : 4) : int(FindGLContextLevel(info.major, info.minor, false));
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api(&caps, &glCaps);
    // Requests 1 for ES 2.0, 4 for later ES and 12 for desktop; Init then replaces it with the
    // granted level.
    GLContextLevel level = static_cast<GLContextLevel>(info.es ? (info.major == 2 ? 1 : 4) : 12);
    api.Init(level, GLDriverOptions{});
    EXPECT_EQ(level, expected);
    EXPECT_EQ(glCaps.isDesktopLevel, !info.es);
    EXPECT_EQ(glCaps.glesVersion, info.es ? info.major : 0);
    EXPECT_NE(caps.formatUsage[kFormatRGBA8_UNorm] & kFormatUsageRender, 0u);
    EXPECT_FALSE(glCaps.hasDebugOutput);
    // llvmpipe's 4.2 lists the compute extensions, so compute comes from them unless the
    // variant takes one away.
    const char* override = std::getenv("MESA_EXTENSION_OVERRIDE");
    // Mesa's override variable turns an extension off when its name has a leading minus, so the
    // test follows the environment it was started with.
    const bool computeRemoved = override != nullptr && std::strstr(override, "-GL_ARB_compute_shader") != nullptr;
    if (!info.es)
    {
        EXPECT_EQ((caps.shaderCaps & kShaderRequireCompute) != 0, !computeRemoved);
        // Random write targets must appear and vanish together with compute.
        EXPECT_EQ(caps.maxRandomWriteTargets > 0, !computeRemoved);
    }
    // GL hands back one recorded error per call, so the loop runs until the queue is empty and
    // nothing is left for the next query.
    while (gl().GetError() != 0)
    {
    }
}
// The context's own answers, asked through the test's entry points, not the GLApi's.
struct ContextFacts
{
    // A reference to the test's function table, which must outlive this object. It is the first
    // member because the constructor calls through it while filling the list.
    const test::GLTestFunctions& f;
    std::vector<std::string> extensions;
    explicit ContextFacts(const test::GLTestFunctions& functions, bool es2) : f(functions)
    {
        // ES 2.0 has neither glGetStringi nor an extension count, so there the single string is
        // split at white space.
        if (es2)
        {
            std::istringstream names(reinterpret_cast<const char*>(f.GetString(GL_EXTENSIONS)));
            for (std::string name; names >> name;)
                extensions.push_back(name);
        }
        else
            for (int i = 0, count = Integer(0x821D); i < count; ++i)
                extensions.emplace_back(reinterpret_cast<const char*>(f.GetStringi(0x1F03, uint32_t(i))));
    }
    // Compares whole names, so an extension that merely begins with the wanted name does not
    // count.
    bool Has(const char* name) const { return std::find(extensions.begin(), extensions.end(), name) != extensions.end(); }
    // Starts from 0 because GL leaves the output alone when it rejects an enum, so an unsupported
    // limit reads as 0.
    int Integer(uint32_t name) const
    {
        int32_t value = 0;
        f.GetIntegerv(name, &value);
        return value;
    }
    std::string Text(uint32_t name) const { return reinterpret_cast<const char*>(f.GetString(name)); }
};

// Each field of the engine-wide record that the OpenGL capability set-up fills, against what the
// running llvmpipe context reports of itself: its strings, limits and extension list.
TEST_F(GLApiOnMesa, TheCapabilityRecordAgreesWithTheContext)
{
    const test::GLTestLevelInfo& info = Level();
    const bool es2 = info.es && info.major == 2;
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api(&caps, &glCaps);
    GLContextLevel level = static_cast<GLContextLevel>(info.es ? (es2 ? 1 : 4) : 12);
    api.Init(level, GLDriverOptions{});
    // Clears what Init may have left, before the context is questioned directly.
    while (gl().GetError() != 0)
    {
    }
    const ContextFacts context(gl(), es2);
    // With an empty list every Has would answer false and the extension rows would compare against
    // the wrong expectation, so the test stops here.
    ASSERT_FALSE(context.extensions.empty());

    EXPECT_EQ(std::string(caps.vendorString.c_str()), context.Text(test::gl::kVendor));
    EXPECT_EQ(std::string(caps.rendererString.c_str()), context.Text(test::gl::kRenderer));
    const std::string version = context.Text(test::gl::kVersion);
    EXPECT_EQ(std::string(caps.apiVersionString.c_str()), version);
    // The rfind call from position 0 is a prefix test: text already starting with "OpenGL" stays
    // as it is, anything else gains the word in front.
    EXPECT_EQ(std::string(caps.fixedVersionString.c_str()), version.rfind("OpenGL", 0) == 0 ? version : "OpenGL " + version);

    const bool desktop = !info.es;
    const bool anisotropy = context.Has("GL_EXT_texture_filter_anisotropic");
    const int attachments = context.Integer(0x8CDF);
    const bool compute = (caps.shaderCaps & kShaderRequireCompute) != 0;
    // Uses the recorded compute bit, which has a row of its own below, and applies the engine's
    // limit of 24; without compute no binding counts.
    const int storageBindings = compute ? std::min(context.Integer(0x90DD), 24) : 0;
    const bool srgbTextures = !es2 || context.Has("GL_EXT_sRGB");
    // Reading and writing sRGB also needs a way to switch the conversion on writes, which desktop
    // has and ES gets from an extension.
    const bool srgbWriteSwitch = desktop || context.Has("GL_EXT_sRGB_write_control") || context.Has("GL_ARB_framebuffer_sRGB");
    // When a memory extension exists the amount is up to the driver, so that row compares the
    // record with itself; only without one is the default of 512 demanded.
    const bool memoryExtension = context.Has("GL_NVX_gpu_memory_info") || context.Has("GL_ATI_meminfo");
    // 2 is full support for sizes that are not powers of two, and 1 the restricted form that plain
    // ES 2.0 offers.
    const int npot = es2 ? (context.Has("GL_OES_texture_npot") ? 2 : 1) : 2;
    const bool halfVertices = !es2 || context.Has("GL_OES_vertex_half_float");
    // Flags, integers and the memory figure are all widened to 64 bits, so one loop can compare
    // them.
    struct Row
    {
        const char* field;
        int64_t recorded;
        int64_t reported;
    };
    // Each row recomputes a field from the context's answers. Compute, for example, is expected
    // from desktop 4.3 or ES 3.1 on, and below that only when all three extensions it depends on
    // are listed.
    const Row rows[] = {
        {"maxTexUnits", caps.maxTexUnits, std::min(context.Integer(0x8B4D), 32)},
        {"maxTextureSize", caps.maxTextureSize, context.Integer(0x0D33)},
        {"maxCubemapSize", caps.maxCubemapSize, context.Integer(0x851C)},
        {"maxRenderTextureSize", caps.maxRenderTextureSize, context.Integer(0x84E8)},
        {"maxTextureArraySlices", caps.maxTextureArraySlices, (caps.shaderCaps & kShaderRequire2DArray) ? context.Integer(0x88FF) : 1},
        {"maxAnisoLevel", caps.maxAnisoLevel, anisotropy ? context.Integer(0x84FF) : 1},
        {"hasAnisoFilter", caps.hasAnisoFilter, anisotropy && context.Integer(0x84FF) > 1},
        {"maxMRTs", caps.maxMRTs, std::min(std::max(attachments, 1), 8)},
        {"shaderCaps 4 targets", (caps.shaderCaps & kShaderRequireMRT4) != 0, attachments >= 4},
        {"shaderCaps 8 targets", (caps.shaderCaps & kShaderRequireMRT8) != 0, attachments >= 8},
        {"shaderCaps compute", compute,
         (!info.es && (info.major > 4 || (info.major == 4 && info.minor >= 3))) || (info.es && info.major == 3 && info.minor >= 1) ||
             (context.Has("GL_ARB_compute_shader") && context.Has("GL_ARB_shader_image_load_store") &&
              context.Has("GL_ARB_shader_storage_buffer_object"))},
        {"maxRandomWriteTargets", caps.maxRandomWriteTargets, compute ? std::min(context.Integer(0x8F38), storageBindings) : 0},
        {"maxVSyncCount", caps.maxVSyncCount, 4},
        {"usesOpenGLTextureCoords", caps.usesOpenGLTextureCoords, true},
        // glClear ignores the viewport.
        {"hasViewportClear", caps.hasViewportClear, false},
        {"vertexChannelsNeedingData", caps.vertexChannelsNeedingData, 134},
        {"videoMemoryMB", int64_t(caps.videoMemoryMB), memoryExtension ? int64_t(caps.videoMemoryMB) : 512},
        {"hasSRGBReadWrite", caps.hasSRGBReadWrite, srgbTextures && srgbWriteSwitch},
        {"hasMultiview", caps.hasMultiview,
         desktop || (info.es && info.major == 3 && info.minor >= 1) ||
             (info.es && !es2 && context.Has("GL_OVR_multiview_multisampled_render_to_texture"))},
        {"hasBlendAdvanced", caps.hasBlendAdvanced, context.Has("GL_KHR_blend_equation_advanced") || context.Has("GL_NV_blend_equation_advanced")},
        {"hasBlendAdvancedCoherent", caps.hasBlendAdvancedCoherent,
         context.Has("GL_KHR_blend_equation_advanced_coherent") || context.Has("GL_NV_blend_equation_advanced_coherent")},
        {"has32BitIndexBuffer", caps.has32BitIndexBuffer, !es2 || context.Has("GL_OES_element_index_uint")},
        {"hasDebugLabels", caps.hasDebugLabels, context.Has("GL_EXT_debug_label")},
        {"npotSupport", caps.npotSupport, npot},
        {"npotRenderTextureSupport", caps.npotRenderTextureSupport, npot},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.recorded, row.reported) << row.field;
    // The thirteen vertex formats: every dimension of each, half floats where the level or the
    // extension has them.
    for (int format = 0; format < kVertexFormatCount; ++format)
    {
        // 15 has the four low bits set, for every dimension; 0 leaves the format with none.
        const int dimensions = format == kVertexFormatFloat16 && !halfVertices ? 0 : 15;
        EXPECT_EQ(caps.deviceLimits[format], dimensions) << "vertex format " << format;
        EXPECT_EQ(caps.vertexFormatDimensions[format], dimensions) << "vertex format " << format;
    }
}

// The format table against the driver: every format marked for rendering at the running level
// makes a complete framebuffer, every sampled one a texture without a GL error. The GL enums of
// the table are thereby checked by the driver, not by the table itself.
TEST_F(GLApiOnMesa, MarkedFormatsAreAcceptedByTheDriver)
{
    const test::GLTestLevelInfo& info = Level();
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api(&caps, &glCaps);
    GLContextLevel level = static_cast<GLContextLevel>(info.es ? (info.major == 2 ? 1 : 4) : 12);
    api.Init(level, GLDriverOptions{});
    // The functions that Init loaded, so the loop below exercises them along with the format
    // table.
    const GLFunctions& f = api.gl;
    while (f.glGetError() != 0)
    {
    }
    constexpr GLenum kTexture2D = 0x0DE1, kFramebuffer = 0x8D40, kComplete = 0x8CD5;
    constexpr int kSize = 120; // a multiple of every block size
    GLuint framebuffer = 0;
    // One framebuffer serves all formats, which is why each pass has to detach its texture again.
    f.glGenFramebuffers(1, &framebuffer);
    f.glBindFramebuffer(kFramebuffer, framebuffer);
    int rendered = 0, sampled = 0;
    for (int format = 1; format < kGraphicsFormatCount; ++format)
    {
        const uint32_t usage = caps.formatUsage[format];
        // A format marked for neither sampling nor rendering makes no promise, so there is nothing
        // to try.
        if ((usage & (kFormatUsageSample | kFormatUsageRender)) == 0)
            continue;
        const GLFormatEntry& entry = api.GetTables().formats[format];
        // Compressed formats have no layout for loose pixels, and the table marks that with an
        // external format of 0.
        const bool compressed = entry.externalFormat == 0;
        SCOPED_TRACE("graphics format " + std::to_string(format) + " internal 0x" + std::to_string(entry.internalFormat));
        GLuint texture = 0;
        f.glGenTextures(1, &texture);
        f.glBindTexture(kTexture2D, texture);
        // Immutable storage takes the sized internal format and no data, so compressed formats
        // with this flag can be checked as well.
        if (entry.flags & kGLFormatImmutableStorage)
            f.glTexStorage2D(kTexture2D, 1, entry.internalFormat, kSize, kSize);
        else if (!compressed)
        {
            // OpenGL ES 2.0 takes no sized internal format: it must equal the external one.
            const GLenum internalFormat = level == 1 ? entry.externalFormat : entry.internalFormat;
            f.glTexImage2D(kTexture2D, 0, GLint(internalFormat), kSize, kSize, 0, entry.externalFormat, entry.type, nullptr);
        }
        else
        {
            // Leaves the loop body early, so the texture has to be released here.
            f.glDeleteTextures(1, &texture);
            continue; // a compressed upload needs block data; mutable compressed rows are not checked here
        }
        EXPECT_EQ(f.glGetError(), 0u);
        // Adds 1 or 0, as the comparison yields a bool.
        sampled += (usage & kFormatUsageSample) != 0;
        if (usage & kFormatUsageRender)
        {
            // The attachment point follows from the external format, since a depth or stencil
            // texture on a colour point would make the framebuffer incomplete.
            GLenum attachment = 0x8CE0; // GL_COLOR_ATTACHMENT0
            if (entry.externalFormat == 0x1902)
                attachment = 0x8D00; // depth
            else if (entry.externalFormat == 0x84F9)
                attachment = 0x821A; // depth-stencil
            else if (entry.externalFormat == 0x1901)
                attachment = 0x8D20; // stencil
            // ES 2.0 has no combined depth-stencil point, so the same texture is attached to the
            // depth and the stencil point separately.
            if (attachment == 0x821A && level == 1)
            {
                f.glFramebufferTexture2D(kFramebuffer, 0x8D00, kTexture2D, texture, 0);
                f.glFramebufferTexture2D(kFramebuffer, 0x8D20, kTexture2D, texture, 0);
            }
            else
                f.glFramebufferTexture2D(kFramebuffer, attachment, kTexture2D, texture, 0);
            EXPECT_EQ(f.glCheckFramebufferStatus(kFramebuffer), kComplete);
            // Detaches in the same way it was attached, so that the next format is judged alone
            // and not beside a leftover depth or colour image.
            if (attachment == 0x821A && level == 1)
            {
                f.glFramebufferTexture2D(kFramebuffer, 0x8D00, kTexture2D, 0, 0);
                f.glFramebufferTexture2D(kFramebuffer, 0x8D20, kTexture2D, 0, 0);
            }
            else
                f.glFramebufferTexture2D(kFramebuffer, attachment, kTexture2D, 0, 0);
            ++rendered;
        }
        f.glDeleteTextures(1, &texture);
        EXPECT_EQ(f.glGetError(), 0u);
        // Drops any further queued errors, so one bad format does not make the following ones fail
        // too.
        while (f.glGetError() != 0)
        {
        }
    }
    f.glBindFramebuffer(kFramebuffer, 0);
    f.glDeleteFramebuffers(1, &framebuffer);
    // Guards against an empty pass: if hardly any format were marked, the loop would skip
    // everything and report no failure.
    EXPECT_GT(rendered, 5);
    EXPECT_GT(sampled, rendered);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A texture the engine did not make has its target found by attaching it under each candidate
// target; the read binding is as it was afterwards. The resolver table starts with the chooser,
// which leaves the dimension's default target to answer.
TEST_F(GLApiOnMesa, TextureTargetsAreFoundByAttachingAndThroughTheResolvers)
{
    const test::GLTestLevelInfo& info = Level();
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api(&caps, &glCaps);
    GLContextLevel level = static_cast<GLContextLevel>(info.es ? (info.major == 2 ? 1 : 4) : 12);
    api.Init(level, GLDriverOptions{});
    api.ResetState(GLObjectHandle{}, GLObjectHandle{});
    const GLFunctions& f = api.gl;
    constexpr GLenum kTexture2D = 0x0DE1, kTexture3D = 0x806F, kCubeMap = 0x8513, kRGBA = 0x1908, kUnsignedByte = 0x1401;
    constexpr GLenum kReadBinding = 0x8CAA, kFramebufferBinding = 0x8CA6;

    // Made with direct GL calls, so api has no record of it. The first bind is what gives the name
    // its 2D target.
    GLuint plain = 0;
    f.glGenTextures(1, &plain);
    f.glBindTexture(kTexture2D, plain);
    f.glTexImage2D(kTexture2D, 0, GLint(kRGBA), 8, 8, 0, kRGBA, kUnsignedByte, nullptr);
    f.glBindTexture(kTexture2D, 0);
    // Binding a framebuffer with a nonzero name makes the later check meaningful; with 0 bound, a
    // probe that simply unbound would look the same as one that restores.
    const GLObjectHandle before = api.GenFramebuffer();
    api.BindFramebuffer(kGLReadFramebuffer, before);

    EXPECT_EQ(api.ProbeTextureTargetByAttach(kTexDim2D, plain), kTexture2D);
    EXPECT_EQ(api.ProbeTextureTargetByAttach(kTexDim2D, 4242), 0u) << "not a texture";
    EXPECT_EQ(api.ProbeTextureTargetByAttach(kTexDimCube, plain), 0u) << "only 2D and 3D are probed this way";
    // ES 2.0 has no 3D textures in its core, so the volume is tried only above level 1.
    if (level != 1)
    {
        GLuint volume = 0;
        f.glGenTextures(1, &volume);
        f.glBindTexture(kTexture3D, volume);
        f.glTexImage3D(kTexture3D, 0, GLint(kRGBA), 4, 4, 4, 0, kRGBA, kUnsignedByte, nullptr);
        f.glBindTexture(kTexture3D, 0);
        EXPECT_EQ(api.ProbeTextureTargetByAttach(kTexDim3D, volume), kTexture3D);
        f.glDeleteTextures(1, &volume);
    }
    GLint bound = -1;
    // ES 2.0 has a single framebuffer binding rather than separate read and draw ones, so a
    // different name is queried there. Starting from -1 keeps an unanswered query from passing.
    f.glGetIntegerv(level == 1 ? kFramebufferBinding : kReadBinding, &bound);
    EXPECT_EQ(GLuint(bound), before.name) << "the read binding is restored";
    // The tracked binding has to agree with the driver's; if they differed, a later bind could be
    // skipped wrongly.
    EXPECT_TRUE(api.GetBoundFramebuffer(kGLReadFramebuffer).SameAs(before));

    // The table begins at kFirstResolvedDimension, so the dimension's number is shifted by it. A
    // reference is taken so that the replacement made by the first call is visible below.
    GLApi::TextureTargetResolverEntry& entry2D = api.textureTargetResolvers[2 - GLApi::kFirstResolvedDimension];
    EXPECT_EQ(entry2D.function, &ChooseTextureTargetResolver);
    EXPECT_EQ(api.ResolveTextureTarget(kTexDim2D, plain), kTexture2D);
    EXPECT_NE(entry2D.function, &ChooseTextureTargetResolver) << "the chooser replaced itself";
    // The second call goes through the installed resolver instead of the chooser and must give the
    // same answer.
    EXPECT_EQ(api.ResolveTextureTarget(kTexDim2D, plain), kTexture2D);
    // Gives the cube target although the texture is 2D: the default for the dimension answers
    // here, whereas the attach probe above returned 0 for the same pair.
    EXPECT_EQ(api.ResolveTextureTarget(kTexDimCube, plain), kCubeMap);
    // A dimension that names no particular target resolves to 0, and so does the value 8 below.
    EXPECT_EQ(api.ResolveTextureTarget(kTexDimAny, plain), 0u);
    EXPECT_EQ(api.ResolveTextureTarget(static_cast<TextureDimension>(8), plain), 0u);

    // The framebuffer that api keeps for probing is deleted here by the test, along with the one
    // it generated itself.
    GLObjectHandle probe = api.probeFramebuffer;
    // Unbinds first, so that neither framebuffer is deleted while it is the read target.
    api.BindFramebuffer(kGLReadFramebuffer, GLObjectHandle{});
    // A copy, because before is const.
    GLObjectHandle made = before;
    api.DeleteFramebuffer(made, GLObjectHandle{});
    api.DeleteFramebuffer(probe, GLObjectHandle{});
    f.glDeleteTextures(1, &plain);
    while (f.glGetError() != 0)
    {
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
