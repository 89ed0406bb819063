/*
 * Checks how GLApi turns a driver's answers into a level, limits and capabilities, first against a
 * fake driver and then on a real context. A fake run stores its profile in globals, installs a
 * lookup that resolves to four query functions, and calls Init, which reads the profile back
 * through them. Between the two come table checks of level clamping, enum translation and format
 * parsing, which need no context.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GLEnums.h"
#include "Tools/TestSupport/GL/GLTestContext.h"

namespace morix
{
namespace
{
// A fake driver: canned strings and integers; every other name resolves to null, so a call the
// capabilities do not allow crashes the test.
struct FakeDriverProfile
{
    const char* renderer;
    const char* vendor;
    const char* version;
    std::vector<std::string> extensions;
    int major, minor;
    // Returned for query 0x9047 whether or not the profile lists the memory extension, so a test
    // can check that an unlisted one is ignored.
    int nvxMemory;
};
// GL entry points carry no user pointer, so the fake functions find their profile here. It points
// at the test's own local, which has to outlive each GL call.
const FakeDriverProfile* g_Profile = nullptr;
// Kept global because FakeGetString hands out a pointer into it.
std::string g_JoinedExtensions;

const GLubyte* FakeGetString(GLenum name)
{
    switch (name)
    {
    case 0x1F00: return reinterpret_cast<const GLubyte*>(g_Profile->vendor);
    case 0x1F01: return reinterpret_cast<const GLubyte*>(g_Profile->renderer);
    case 0x1F02: return reinterpret_cast<const GLubyte*>(g_Profile->version);
    case 0x1F03: return reinterpret_cast<const GLubyte*>(g_JoinedExtensions.c_str());
    default: return nullptr;
    }
}
const GLubyte* FakeGetStringi(GLenum, GLuint index)
{
    return index < g_Profile->extensions.size() ? reinterpret_cast<const GLubyte*>(g_Profile->extensions[index].c_str()) : nullptr;
}
void FakeGetIntegerv(GLenum name, GLint* value)
{
    switch (name)
    {
    case 0x821B: *value = g_Profile->major; break;             // GL_MAJOR_VERSION
    case 0x821C: *value = g_Profile->minor; break;             // GL_MINOR_VERSION
    case 0x821D: *value = GLint(g_Profile->extensions.size()); break; // GL_NUM_EXTENSIONS
    case 0x8869: *value = 16; break;                           // GL_MAX_VERTEX_ATTRIBS
    case 0x8CDF: *value = 12; break;                           // GL_MAX_COLOR_ATTACHMENTS
    case 0x9047: *value = g_Profile->nvxMemory; break;
    case 0x8B4D: *value = 48; break;                           // GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS
    // Writing 0 gives queries without a row a defined result instead of leaving the caller's
    // variable unset.
    default: *value = 0; break;
    }
}
void FakeGetShaderPrecisionFormat(GLenum, GLenum, GLint* range, GLint* precision)
{
    // The range and precision of a 32-bit float, given for every shader stage and precision asked
    // about.
    range[0] = 127;
    range[1] = 127;
    *precision = 23;
}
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

// One initialisation against a fake profile, with the results left in the members for the test to
// read.
struct FakeRun
{
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    // Takes the addresses of the two members above, so they must stay declared before it.
    GLApi api{&caps, &glCaps};
    int level;
    FakeRun(const FakeDriverProfile& profile, int requested, GLDriverOptions options = {})
    {
        g_Profile = &profile;
        g_JoinedExtensions.clear();
        // Puts a space between names but none at the front: names A and B give "A B", the form of
        // the single GL extension string.
        for (const std::string& name : profile.extensions)
            g_JoinedExtensions += (g_JoinedExtensions.empty() ? "" : " ") + name;
        // The lookup has to be in place before Init, whose queries are meant to reach the fake
        // functions.
        api.SetProcLookup(&FakeLookup);
        level = requested;
        // Init writes the level it settled on back into its argument: a request of 12 on a 4.1
        // driver leaves 8 here.
        api.Init(level, options);
    }
};

TEST(GLApiFakeDriver, DesktopDriverClampsLevelAndReadsLimits)
{
    const FakeDriverProfile llvmpipe{"llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa", "4.1 (Core Profile) Mesa 22.3.6", {"GL_NVX_gpu_memory_info"}, 4, 1, 2097152};
    FakeRun run(llvmpipe, 12);
    EXPECT_EQ(run.level, 8);
    EXPECT_EQ(run.glCaps.level, 8);
    // The fake reports 16 attributes, 12 colour attachments and 48 texture units; the capabilities
    // are expected to stop at 15, 8 and 32.
    EXPECT_EQ(run.glCaps.maxVertexAttributes, 15);
    EXPECT_EQ(run.caps.maxMRTs, 8);
    EXPECT_NE(run.caps.shaderCaps & 0x10u, 0u);
    EXPECT_NE(run.caps.shaderCaps & 0x200000u, 0u);
    EXPECT_EQ(run.caps.maxTexUnits, 32);
    // The profile's figure is in kilobytes: 2097152 / 1024 = 2048.
    EXPECT_EQ(run.caps.videoMemoryMB, 2048.0f);
    EXPECT_STREQ(run.caps.fixedVersionString.c_str(), "OpenGL 4.1 (Core Profile) Mesa 22.3.6");
    EXPECT_STREQ(run.caps.driverVersionString.c_str(), "n/a");
    ASSERT_EQ(run.glCaps.programKindCount, 2);
    EXPECT_EQ(run.glCaps.programKinds[0], 6);
    EXPECT_EQ(run.glCaps.programKinds[1], 7);
    EXPECT_FALSE(run.glCaps.hasDebugOutput);
}

TEST(GLApiFakeDriver, ES2DriverSearchesWholeExtensionNames)
{
    const FakeDriverProfile adreno{"Adreno (TM) 220", "Qualcomm", "OpenGL ES 2.0 V@6.0 AU@ (CL@)", {"GL_EXT_sRGB_write_control", "GL_OES_depth24"}, 2, 0, 65536};
    FakeRun run(adreno, 2);
    EXPECT_EQ(run.level, 1);
    // This name is the beginning of a listed one, so a plain substring search of the joined string
    // would find it by mistake.
    EXPECT_FALSE(run.api.HasExtension("GL_EXT_sRGB"));
    EXPECT_TRUE(run.api.HasExtension("GL_EXT_sRGB_write_control"));
    EXPECT_EQ(run.glCaps.glesVersion, 2);
    // What is left of the version string after "OpenGL ES 2.0 ".
    EXPECT_STREQ(run.caps.driverVersionString.c_str(), "V@6.0 AU@ (CL@)");
    EXPECT_TRUE(run.glCaps.isLowEndES2GPU);
    EXPECT_EQ(run.caps.activeTier, 0);
    // The profile would answer 65536, which is 64 MB, so 512 shows that the query's value was not
    // used.
    EXPECT_EQ(run.caps.videoMemoryMB, 512.0f); // no memory extension listed
    ASSERT_EQ(run.glCaps.programKindCount, 1);
    EXPECT_EQ(run.glCaps.programKinds[0], 5);
}

TEST(GLApiFakeDriver, NoExtensionsAnswersFalseForEveryName)
{
    const FakeDriverProfile profile{"Mali-G71", "ARM", "OpenGL ES 3.2 v1.r12p0", {"GL_EXT_debug_label", "GL_KHR_texture_compression_astc_ldr"}, 3, 2, 0};
    GLDriverOptions options;
    options.noExtensions = true;
    FakeRun run(profile, 4, options);
    EXPECT_EQ(run.level, 4);
    // The profile does list this name; the option alone makes the answer false.
    EXPECT_FALSE(run.api.HasExtension("GL_EXT_debug_label"));
    EXPECT_FALSE(run.glCaps.hasDebugLabel);
    // The profile also lists the ASTC extension, which gives this format its sample bit in the
    // next test, where extensions are on.
    EXPECT_EQ(run.caps.formatUsage[129] & kFormatUsageSample, 0u);
}

TEST(GLApiFakeDriver, ClampedLevel4StillReportsASTC)
{
    const FakeDriverProfile profile{"Mali-G71", "ARM", "OpenGL ES 3.2 v1.r12p0", {"GL_KHR_texture_compression_astc_ldr", "GL_EXT_texture_sRGB_decode"}, 3, 2, 0};
    GLDriverOptions options;
    options.forceClamped = true;
    FakeRun run(profile, 4, options);
    EXPECT_NE(run.caps.formatUsage[129] & kFormatUsageSample, 0u);
    // The profile lists the sRGB decode extension, yet the clamped option turns it off, while ASTC
    // above is kept.
    EXPECT_FALSE(run.glCaps.hasSRGBDecode); // an unless-clamped row
}

TEST(GLLevels, ClampFollowsTheDriverVersion)
{
    struct Case
    {
        int requested, major, minor, expected;
    };
    // The result depends on the requested level as well as on the version. On a 3.0 driver a
    // request of 4 drops to 2, but a request of 7 drops to 5. A newer driver never raises a
    // request: 6 on 5.0 stays 6.
    const Case cases[] = {{12, 3, 1, 5}, {12, 4, 1, 8}, {12, 3, 3, 6}, {2, 2, 0, 1}, {4, 3, 2, 4}, {4, 3, 0, 2}, {6, 5, 0, 6}, {7, 3, 0, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(ClampGLLevel(c.requested, c.major, c.minor), c.expected) << c.requested << " " << c.major << "." << c.minor;
}

TEST(GLEnums, TranslationRows)
{
    // Values 0 and 8 both translate to GL_ALWAYS.
    EXPECT_EQ(GetGLCompareFunction(0), 0x0207u);
    EXPECT_EQ(GetGLCompareFunction(8), 0x0207u);
    EXPECT_EQ(GetGLTopology(2), 0u);
    EXPECT_EQ(GetGLTopology(1), 0x0005u);
    EXPECT_EQ(GetGLEnum(kGLEnumStencilOp + 6), 0x8507u); // GL_INCR_WRAP
    EXPECT_EQ(GetGLEnum(kGLEnumBlendFactor + 10), 0x0303u); // GL_ONE_MINUS_SRC_ALPHA
    GLApi api;
    GLBlendDesc desc;
    GLBlendStateGL out;
    api.TranslateBlendState(out, desc);
    EXPECT_FALSE(out.blendEnabled);
    // With each target still at its defaults, this field alone is enough to turn blending on.
    desc.separateTargets = 1;
    api.TranslateBlendState(out, desc);
    EXPECT_TRUE(out.blendEnabled);
    desc.separateTargets = 0;
    desc.targets[3].colorOp = 3;
    desc.targets[3].alphaOp = 21;
    api.TranslateBlendState(out, desc);
    EXPECT_TRUE(out.blendEnabled);
    EXPECT_EQ(out.targets[3].flags, 3);
}

TEST(GLFormats, ReverseMapAndDrmParsing)
{
    EXPECT_EQ(GetGraphicsFormatFromGL(0x9278), 123); // GL_COMPRESSED_RGBA8_ETC2_EAC
    // A GL value with no row in the map gives format 8.
    EXPECT_EQ(GetGraphicsFormatFromGL(0x1234), 8);
    uint32_t value = 7;
    EXPECT_TRUE(ParseDrmHexLine("0x10de\n", value));
    EXPECT_EQ(value, 0x10deu);
    // 0x1ffffffff needs 33 bits. The parse fails and also clears the output, which still held
    // 0x10de from the line before.
    EXPECT_FALSE(ParseDrmHexLine("0x1ffffffff\n", value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(ParseDrmHexLine("nvidia\n", value));
    // A path that cannot be read gives zero ids.
    EXPECT_EQ(GetDrmDeviceIds("/nonexistent").vendorID, 0u);
}

// The real driver at the program's level.
class GLApiOnMesa : public test::GLTest
{
};

TEST_F(GLApiOnMesa, InitFindsTheContextLevel)
{
    const test::GLTestLevelInfo& info = Level();
    // ES requests ask for the extension-pack level, which an ES 3.1 or 3.2 driver keeps.
    const int expected = info.es ? (info.major == 2 ? 1 : info.minor == 0 ? 2 : 4) : int(FindGLContextLevel(info.major, info.minor, false));
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api(&caps, &glCaps);
    // Asks for a high level in each family, so that Init has to come down to what the context
    // offers.
    int level = info.es ? (info.major == 2 ? 1 : 4) : 12;
    api.Init(level, GLDriverOptions{});
    EXPECT_EQ(level, expected);
    EXPECT_EQ(glCaps.isDesktopLevel, !info.es);
    EXPECT_EQ(glCaps.glesVersion, info.es ? info.major : 0);
    EXPECT_NE(caps.formatUsage[8] & kFormatUsageRender, 0u);
    EXPECT_FALSE(glCaps.hasDebugOutput);
    // GetError hands back one recorded error at a time, so the loop runs until none is left for
    // later code to find.
    while (gl().GetError() != 0)
    {
    }
}
} // namespace
} // namespace morix
