/*
 * Works out what the OpenGL driver can do and records it twice: in a GL-specific block for the
 * back end and in the engine-wide capability record. GLApi::InitCaps lowers the requested context
 * level to what the driver's version allows, then runs a chain of set-up steps that share one
 * CapsSetUp and decide from the level, extension names and driver queries. Their order matters,
 * because later steps read texts, GPU-family flags and shader bits stored by earlier ones. Facts
 * common to both records are copied across near the end, before the per-format table. The level
 * table, the low-end GPU list and the DRM probe for PCI IDs support this work.
 */
#include "Runtime/GfxBackends/opengles/Api/GLCapabilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
// One entry per level, indexed by the level minus one: ES 2.0, 3.0, 3.1, 3.1 with the extension
// pack, then core 3.2, 3.3 and 4.0 to 4.5. Core 4.2, for example, is index 8. The order must
// follow the level enumeration.
constexpr uint32_t kGLBaseShaderCaps[12] = {0xE3,     0xFF7,    0xCFF7,   0xCFF7,   0x201FFF, 0x201FFF,
                                            0x201FFF, 0x233FFF, 0x233FFF, 0x23FFFF, 0x23FFFF, 0x23FFFF};

// These are matched as case-sensitive substrings, so a short entry covers a whole series: "Adreno
// (TM) 2" matches "Adreno (TM) 205" and "Adreno (TM) 225".
const char* const kLowEndES2GPUs[] = {"Mali-200",      "Mali-300", "Mali-400", "Mali-450",       "Mali-470",     "PowerVR SGX",
                                      "Adreno (TM) 2", "Tegra 3",  "Tegra 4",  "Vivante GC1000", "VideoCore IV", "Bluestacks"};

// Points at a block owned elsewhere. Whoever sets it must keep the block alive for as long as
// readers may fetch it.
const GraphicsCapabilitiesGL* g_CurrentGLCapabilities = nullptr;

bool Contains(const String& text, const char* part) { return std::strstr(text.c_str(), part) != nullptr; }

// Reads the first line of one file and parses it as a hexadecimal ID. When the file can't be
// opened or is empty, value is left untouched; when the text doesn't parse, ParseDrmHexLine has
// set it to 0.
bool ReadDrmId(const char* folder, const char* file, uint32_t& value)
{
    char path[512];
    // snprintf cuts an overlong path to 511 characters and a terminator instead of writing past
    // the buffer.
    std::snprintf(path, sizeof(path), "%s/%s", folder, file);
    FILE* stream = std::fopen(path, "r");
    if (stream == nullptr)
        return false;
    char line[8193];
    const bool read = std::fgets(line, sizeof(line), stream) != nullptr;
    // The stream is closed before the result is examined, so a failed read doesn't leak it.
    std::fclose(stream);
    return read && ParseDrmHexLine(line, value);
}
} // namespace

GLLevelInfo GetGLLevelInfo(GLContextLevel level)
{
    // Rejects values outside the table, including the "none" level, before level - 1 is used as an
    // index below.
    if (level < kGLContextLevelES20 || level > kGLContextLevelCore45)
        return {0, 0, 0};
    const GLContextVersion version = GetGLContextLevelVersion(level);
    return {version.major, version.minor, kGLBaseShaderCaps[level - 1]};
}

// Lowers a request to what the driver reports and never raises it within the ES or core family. It
// relies on the enumeration placing the ES levels before the core ones, in rising order.
GLContextLevel ClampGLLevel(GLContextLevel requested, int major, int minor)
{
    using namespace gl_levels;
    if (requested <= AEP)
    {
        // A 3.0 driver turns a request for ES 3.1 into ES 3.0. From 3.1 on the request is returned
        // as it is, so the extension-pack level isn't checked against extensions here.
        if (major == 2)
            return std::min(requested, ES20);
        if (major == 3 && minor == 0)
            return std::min(requested, ES30);
        return requested;
    }
    // Core 3.2 is the lowest core level, so no minimum is needed for it. A request for core 4.3 on
    // a 3.3 driver becomes core 3.3.
    if (major == 3)
        return minor <= 2 ? Core32 : std::min(requested, Core33);
    // The 4.x levels are consecutive, so the minor version is an offset: a 4.1 driver gives Core40
    // + 1, which is Core41, and a request for core 4.5 comes down to that.
    if (major == 4)
        return std::min(requested, static_cast<GLContextLevel>(Core40 + minor));
    return std::min(requested, Core45);
}

GraphicsCapabilitiesGL& GraphicsCapabilitiesGLInstance()
{
    // A function-local static is built on the first call, and the language guarantees that this
    // happens once even if several threads arrive together.
    static GraphicsCapabilitiesGL instance;
    return instance;
}
const GraphicsCapabilitiesGL* GetCurrentGLCapabilities() { return g_CurrentGLCapabilities; }
void SetCurrentGLCapabilities(const GraphicsCapabilitiesGL* block) { g_CurrentGLCapabilities = block; }

bool IsLowEndES2GPU(const char* renderer)
{
    // Any one match is enough. The renderer pointer must not be null, since strstr reads it
    // directly.
    for (const char* name : kLowEndES2GPUs)
        if (std::strstr(renderer, name) != nullptr)
            return true;
    return false;
}

bool ParseDrmHexLine(const char* text, uint32_t& value)
{
    // Cleared first, so that every failing return below leaves 0 behind.
    value = 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    // The second character is looked at only when the first is '0', so an empty string is not read
    // past its terminator.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    // Held in 64 bits so that overflow can be detected: before each step the value fits 32 bits,
    // so multiplying by 16 and adding a digit cannot wrap.
    uint64_t result = 0;
    int digits = 0;
    for (; *text != 0; ++text)
    {
        const char c = *text;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        result = result * 16 + uint64_t(digit);
        // Tests the value and not the number of digits, so leading zeros are harmless:
        // "0x0000000010de" still gives 0x10DE, while "0x100000000" is refused.
        if (result > 0xFFFFFFFFull)
            return false;
        ++digits;
    }
    // Skips the line end that fgets keeps. Anything left after these blanks makes the line
    // invalid, so "12 34" fails.
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    // The digit count catches an empty line and a bare "0x", which would otherwise pass as a valid
    // 0.
    if (digits == 0 || *text != 0)
        return false;
    value = uint32_t(result);
    return true;
}

DrmDeviceIds GetDrmDeviceIds(const char* deviceFolder)
{
    // The two files are read independently, so one missing ID doesn't lose the other.
    DrmDeviceIds ids;
    if (!ReadDrmId(deviceFolder, "device", ids.deviceID))
        ids.deviceID = 0;
    if (!ReadDrmId(deviceFolder, "vendor", ids.vendorID))
        ids.vendorID = 0;
    ids.videoMemoryEstimate = std::max<uint64_t>(0x20000000, 0x4000000);
    return ids;
}

namespace
{
using namespace gl_levels;

// What every step of the capability set-up reads: the records it fills, the level it decided,
// whether extensions are asked for (not when clamped) and the driver.
struct CapsSetUp
{
    // InitCaps fills this struct by position, so a member added or moved here needs the same
    // change there. The level is a copy, which is why it must be built after clamping.
    GLApi& api;
    GraphicsCapabilities& caps;
    GraphicsCapabilitiesGL& g;
    GLContextLevel level;
    bool clamped;
    bool desktop;
    bool es;
    // A desktop context asked for whatever the level (a driver option).
    bool forceDesktopContext;

    bool has(const char* name) const { return api.HasExtension(name); }
    // A clamped set-up ignores extensions tested through this, so the level alone decides. Plain
    // has() still asks the driver even when clamped, so the choice between the two changes the
    // result.
    bool hasUnlessClamped(const char* name) const { return !clamped && has(name); }
    // Both ends are included. Because the ES levels come before the core ones, in(ES30, Core45)
    // means everything except ES 2.0 and "none", and in(ES30, AEP) means the ES 3.x levels.
    bool in(GLContextLevel low, GLContextLevel high) const { return level >= low && level <= high; }
    bool es2() const { return level == ES20; }
};

// "OpenGL ES <version> <driver>": the ES version number and the driver text; the version line
// shown to users always starts with "OpenGL".
void ParseVersionText(GraphicsCapabilities& caps, GraphicsCapabilitiesGL& g)
{
    const char* text = caps.apiVersionString.c_str();
    String words[4];
    int count = 0;
    const char* start = text;
    // Splits into at most four words. "OpenGL ES 3.1 build 7 rev 2" gives "OpenGL", "ES", "3.1"
    // and "build 7 rev 2".
    while (count < 4)
    {
        // After three words the search for spaces stops, so the fourth takes the whole remainder,
        // spaces included.
        const char* space = count < 3 ? std::strchr(start, ' ') : nullptr;
        if (space == nullptr)
        {
            words[count++] = start;
            break;
        }
        words[count++].AssignChars(start, size_t(space - start));
        start = space + 1;
    }
    // Three words are enough for the version, but the driver text needs the fourth. Without it the
    // "n/a" set by SetBaseValues stays. atoi stops at the dot, so "3.1" is stored as 3.
    if (count >= 3 && words[0] == "OpenGL" && words[1] == "ES")
    {
        g.glesVersion = std::atoi(words[2].c_str());
        if (count == 4)
            caps.driverVersionString = words[3];
    }
    if (words[0] == "OpenGL")
        caps.fixedVersionString = caps.apiVersionString;
    else
    {
        caps.fixedVersionString = "OpenGL ";
        caps.fixedVersionString += caps.apiVersionString;
    }
}

// Base values and the version text.
void SetBaseValues(CapsSetUp& s)
{
    GraphicsCapabilities& caps = s.caps;
    caps.vertexChannelsNeedingData = kShaderChannelMaskNormal | kShaderChannelMaskColor | kShaderChannelMaskTangent;
    // This is only the starting set: later steps add and clear bits according to what the driver
    // reports.
    caps.shaderCaps = GetGLLevelInfo(s.level).baseShaderCaps;
    const DrmDeviceIds drm = GetDrmDeviceIds();
    caps.vendorID = int32_t(drm.vendorID);
    caps.rendererID = int32_t(drm.deviceID);
    // These three texts have to be stored before ParseVersionText and DetectGPUFamily run, since
    // both read them from the record and not from the driver.
    caps.vendorString = s.api.GetString(kGLStringVendor);
    caps.rendererString = s.api.GetString(kGLStringRenderer);
    caps.apiVersionString = s.api.GetString(kGLStringVersion);
    s.g.isClamped = s.clamped;
    // The defaults go in before the parse, which overwrites them only for an "OpenGL ES" version
    // text.
    caps.driverVersionString = "n/a";
    s.g.glesVersion = 0;
    ParseVersionText(caps, s.g);
    caps.glesLevel = s.level;
    // The driver's own version as InitCaps stored it, which can be higher than the level decided
    // from it.
    caps.glMajorVersion = s.g.majorVersion;
    caps.glMinorVersion = s.g.minorVersion;
}

// Fixed values and the GPU family.
void DetectGPUFamily(CapsSetUp& s)
{
    GraphicsCapabilities& caps = s.caps;
    GraphicsCapabilitiesGL& g = s.g;
    caps.maxVSyncCount = 4;
    caps.usesOpenGLTextureCoords = true;
    // glClear ignores the viewport (only the scissor limits it): partial clears draw a quad.
    caps.hasViewportClear = false;
    // The family flags come from case-sensitive substrings and later steps branch on them, so this
    // must run before any step that makes an exception for a GPU.
    const String& renderer = caps.rendererString;
    g.isVideoCoreGPU = Contains(renderer, "VideoCore");
    g.isPowerVR = Contains(renderer, "PowerVR");
    g.isMali = Contains(renderer, "Mali");
    g.isAdreno = Contains(renderer, "Adreno");
    g.isTegra = Contains(renderer, "Tegra");
    g.isIntel = Contains(renderer, "Intel");
    g.isNvidia = Contains(renderer, "NVIDIA");
    g.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    // Vivante is recognised by the vendor text, unlike the families above, which are found in the
    // renderer text.
    g.isVivante = Contains(caps.vendorString, "Vivante");
    // Set at ES 2.0 only, so a listed GPU running at a higher level isn't treated as low-end.
    // SetVertexAndBufferCaps turns it into the lowest graphics tier.
    g.isLowEndES2GPU = s.es2() && IsLowEndES2GPU(renderer.c_str());
    g.isTileBasedGPU = g.isPowerVR || g.isAdreno || g.isMali || g.isVivante;
    g.isPowerVRGPU = g.isPowerVR;
    g.isAdrenoCopy = g.isAdreno;
    g.isPowerVROrMali = g.isPowerVR || g.isMali;
    // ES 2.0 is left out because fence syncs entered OpenGL ES with version 3.0.
    g.holdsBatchFences = Contains(renderer, "llvmpipe") && !s.es2();
}

// Video memory in megabytes, from the memory-information extensions when present.
void ReadVideoMemory(CapsSetUp& s, void* queryRendererInteger)
{
    // The sources are tried in turn and a later one replaces an earlier one. The first two report
    // kilobytes, hence the division by 1024; the GLX query reports megabytes already.
    int64_t memory = 0;
    if (s.has("GL_NVX_gpu_memory_info"))
        memory = s.api.GetInteger(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX) / 1024;
    if (s.has("GL_ATI_meminfo"))
    {
        // This query writes four integers, so the array needs all four places even though only the
        // first, the total free memory, is used.
        GLint values[4] = {};
        s.api.gl.glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, values);
        memory = values[0] / 1024;
    }
    if (s.has("GLX_MESA_query_renderer"))
    {
        using QueryRenderer = int (*)(int attribute, unsigned int* value);
        // The entry point may be null although the extension is listed, in which case the earlier
        // figure stands.
        if (auto query = reinterpret_cast<QueryRenderer>(queryRendererInteger))
        {
            unsigned int value = 0;
            query(GLX_RENDERER_VIDEO_MEMORY_MESA, &value);
            memory = value;
        }
    }
    // Nothing found gives 512, and small figures are raised to 128: 65536 KB divided by 1024 is
    // 64, which is stored as 128.
    if (memory < 1)
        memory = 512;
    else if (memory < 128)
        memory = 128;
    s.caps.videoMemoryMB = float(memory);
}

// The first flags and limits: debug and vendor extensions, compute and the random-write targets, indirect
// and base-vertex draws.
void SetComputeAndDrawCaps(CapsSetUp& s)
{
    GraphicsCapabilities& caps = s.caps;
    GraphicsCapabilitiesGL& g = s.g;
    uint32_t& shaderCaps = caps.shaderCaps;
    // OpenGL ES 2.0 itself allows rendering to mip level 0 only, so the other levels need the
    // extension there.
    g.hasRenderToMipLevel = s.es2() ? s.has("GL_OES_fbo_render_mipmap") : true;
    g.hasStereoBuffers = false;
    // GL_STEREO is not a valid query in OpenGL ES, so only desktop levels ask for it.
    if (s.desktop)
        g.hasStereoBuffers = s.api.GetInteger(GL_STEREO) == 1;
    g.hasDebugOutput = false;
    g.hasDebugMarkers = false;
    g.hasDebugLabel = s.has("GL_EXT_debug_label");
    g.hasNVDepthNonlinear = s.hasUnlessClamped("GL_NV_depth_nonlinear");
    g.hasNVCoverageSample = s.hasUnlessClamped("GL_NV_coverage_sample");
    // Compute is part of core 4.3 and ES 3.1. Below that all three extensions are required
    // together, since shaders also need image access and storage buffers to write their results.
    if (s.in(Core43, Core45) || s.in(ES31, AEP))
        shaderCaps |= kShaderRequireCompute;
    else if (!s.clamped && s.has("GL_ARB_compute_shader") && s.has("GL_ARB_shader_image_load_store") &&
             s.has("GL_ARB_shader_storage_buffer_object"))
        shaderCaps |= kShaderRequireCompute;
    const bool compute = (shaderCaps & kShaderRequireCompute) != 0;
    // These limits exist only with compute. Asking a context without it would raise a GL error.
    if (compute)
    {
        g.maxShaderStorageBufferBindings = std::min(s.api.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        g.maxAtomicCounterBufferBindings = std::min(s.api.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }
    // Random-write targets draw on both image units and storage buffers, so the smaller limit
    // counts. With 8 image units and 96 storage bindings, the bindings are first cut to 24 and the
    // result is 8.
    caps.maxRandomWriteTargets = compute ? std::min(s.api.GetInteger(GL_MAX_IMAGE_UNITS), g.maxShaderStorageBufferBindings) : 0;
    // The bit is cleared as well as set, so one that came from the level table can't survive a
    // count of 0.
    if (caps.maxRandomWriteTargets >= 1)
        shaderCaps |= kShaderRequireRandomWrite;
    else
        shaderCaps &= ~uint32_t(kShaderRequireRandomWrite);
    g.hasDrawIndirect = s.in(Core40, Core45) || s.in(ES31, AEP) || s.hasUnlessClamped("GL_ARB_draw_indirect");
    g.hasDrawBaseVertex =
        s.desktop || (!s.clamped && (s.has("GL_EXT_draw_elements_base_vertex") || s.has("GL_OES_draw_elements_base_vertex") ||
                                     s.has("GL_ARB_draw_elements_base_vertex")));
}

// The driver log, between the base-vertex and buffer-copy rows.
void LogDriver(const CapsSetUp& s)
{
    LogPrintf("Renderer: %s\n", s.caps.rendererString.c_str());
    LogPrintf("Vendor:   %s\n", s.caps.vendorString.c_str());
    LogPrintf("Version:  %s\n", s.caps.apiVersionString.c_str());
    LogPrintf("GLES:     %d\n", s.g.glesVersion);
    // An empty text is logged as a failed query, and the set-up carries on regardless.
    const String extensions = s.api.GetExtensionsText();
    if (extensions.empty())
        LogPrintf("glGetString(GL_EXTENSIONS) - failure");
    else
        LogPrintLongText(extensions.c_str());
}

// Texture storage at a level: the immutable-storage calls, which OpenGL ES 2.0 has only with
// the maximum-level extension or a newer driver.
bool HasTextureStorageAt(const CapsSetUp& s, GLContextLevel forLevel)
{
    // Immutable storage is part of core 4.2 and ES 3.0, so the extension names matter only below
    // those levels.
    if (s.in(Core42, Core45) || s.in(ES30, AEP))
        return true;
    if (s.clamped)
        return false;
    if (s.has("GL_ARB_texture_storage"))
        return true;
    if (!s.has("GL_EXT_texture_storage"))
        return false;
    // Only an ES 2.0 request gets past this line. There a driver whose version text names ES 3 or
    // later also qualifies, through glesVersion.
    if (forLevel != ES20)
        return true;
    return s.has("GL_APPLE_texture_max_level") || s.g.glesVersion > 2;
}

// Flags and limits, continued: buffer copies, multisampling, sRGB, and what textures can do.
void SetSampleAndTextureCaps(CapsSetUp& s)
{
    GraphicsCapabilities& caps = s.caps;
    GraphicsCapabilitiesGL& g = s.g;
    uint32_t& shaderCaps = caps.shaderCaps;
    const bool clamped = s.clamped;
    auto has = [&s](const char* name) { return s.has(name); };
    // Copying through separate read and write bindings came with ES 3.0 and GL_ARB_copy_buffer;
    // without them the array binding is used.
    g.bufferCopyMode = s.in(ES30, Core45) || s.hasUnlessClamped("GL_ARB_copy_buffer") ? kGLBufferCopyWrite : kGLBufferArray;
    g.hasMultiSampleAutoResolve =
        !clamped && (has("GL_EXT_multisampled_render_to_texture") || has("GL_IMG_multisampled_render_to_texture"));
    g.hasMultiSample =
        s.in(ES30, Core45) || (!clamped && (has("GL_EXT_multisampled_render_to_texture") || has("GL_IMG_multisampled_render_to_texture") ||
                                            has("GL_ARB_framebuffer_object") || has("GL_APPLE_framebuffer_multisample") ||
                                            (has("GL_NV_framebuffer_multisample") && has("GL_NV_framebuffer_blit"))));
    g.maxSamples = 1;
    // The sample limit is queried only when some form of multisampling exists, because plain ES
    // 2.0 doesn't know the enumerant. The IMG extension has an enumerant of its own.
    if (g.hasMultiSample || g.hasMultiSampleAutoResolve)
    {
        g.maxSamples = s.api.GetInteger(has("GL_IMG_multisampled_render_to_texture") ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        // A limit of 0 overrules the level and the extensions: both flags go off and the count
        // returns to 1, so that it can be used as a sample count.
        if (g.maxSamples == 0)
        {
            g.hasMultiSample = false;
            g.hasMultiSampleAutoResolve = false;
            g.maxSamples = 1;
        }
    }
    g.hasSRGBDecode = s.hasUnlessClamped("GL_EXT_texture_sRGB_decode");
    g.hasSRGBWriteControl = s.desktop || has("GL_EXT_sRGB_write_control") || has("GL_ARB_framebuffer_sRGB");
    // At ES 2.0 the extension alone isn't enough: the GPU must also offer the NV formats or be an
    // Intel one.
    g.hasSRGB = s.es2() ? (has("GL_EXT_sRGB") && (has("GL_NV_sRGB_formats") || g.isIntel)) : true;
    g.hasTextureView =
        s.in(Core43, Core45) || (!clamped && (has("GL_ARB_texture_view") || has("GL_OES_texture_view") || has("GL_EXT_texture_view")));
    g.hasMipLevelBias = s.desktop;
    g.hasMipMaxLevel = s.es2() ? s.hasUnlessClamped("GL_APPLE_texture_max_level") : true;
    g.hasMipBaseLevel = !s.es2();
    // At ES 2.0 the value is 1 unless GL_OES_texture_npot raises it to 2. VideoCore GPUs stay at 1
    // even when they list the extension, and so does a clamped set-up.
    if (s.es2())
        g.npotSupport = (clamped || g.isVideoCoreGPU) ? 1 : (has("GL_OES_texture_npot") ? 2 : 1);
    else
        g.npotSupport = 2;
    g.hasMirrorOnceWrap =
        s.in(Core44, Core45) || (!clamped && (has("GL_EXT_texture_mirror_clamp_to_edge") || has("GL_ARB_texture_mirror_clamp_to_edge") ||
                                              has("GL_EXT_texture_mirror_clamp") || has("GL_ATI_texture_mirror_once")));
    g.hasTextureStorage = HasTextureStorageAt(s, s.level);
    g.hasSparseTextures = !clamped && (has("GL_ARB_sparse_texture") || has("GL_EXT_sparse_texture"));
    g.hasTextureBuffer = s.in(Core43, Core45) || (!clamped && s.in(ES31, AEP) && has("GL_EXT_texture_buffer"));
    // At ES 2.0 this equals hasTextureStorage; at other levels it is false.
    g.hasES2TextureStorage = s.es2() ? HasTextureStorageAt(s, ES20) : false;
    const String& renderer = caps.rendererString;
    // The single digit works as a series prefix, so "Radeon HD 2" also matches "Radeon HD 2600".
    // These GPUs are refused before the level or extensions are considered.
    if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4"))
        g.hasTextureSwizzle = false;
    else
        g.hasTextureSwizzle =
            s.in(Core33, Core45) || s.in(ES30, AEP) || (!clamped && (has("GL_ARB_texture_swizzle") || has("GL_EXT_texture_swizzle")));
    g.isNotDesktopLevel = !s.desktop;
    g.has3DTextures = s.es2() ? has("GL_OES_texture_3D") : true;
    if (s.in(Core40, Core45))
        shaderCaps |= kShaderRequireCubeArray;
    else if ((s.level == kGLContextLevelNone || s.level == Core32 || s.level == Core33) && !clamped &&
             (has("GL_ARB_texture_cube_map_array") || has("GL_OES_texture_cube_map_array") || has("GL_EXT_texture_cube_map_array")))
        shaderCaps |= kShaderRequireCubeArray;
    g.hasDirectStateAccess = s.level == Core45 || (!clamped && (has("GL_EXT_direct_state_access") || has("GL_ARB_direct_state_access")));
    const bool copyImage = s.in(Core43, Core45) || s.level == AEP ||
                           (!clamped && (has("GL_ARB_copy_image") || has("GL_OES_copy_image") || has("GL_EXT_copy_image")));
    g.copyTextureSupport = copyImage ? kCopyTextureSupportAll : kCopyTextureSupportNone;
    g.hasHalfFloatFilter = s.es2() ? (has("GL_OES_texture_half_float_linear") || has("GL_ARB_texture_float")) : true;
    // Filtering of 32-bit float textures is optional even in ES 3.x, so unlike half-float
    // filtering it isn't granted by an ES level.
    g.hasFloatFilter = s.desktop || has("GL_OES_texture_float_linear") || has("GL_ARB_texture_float");
    g.hasLevelOutsideES = !s.es;
    g.hasDesktopContext = s.desktop || s.forceDesktopContext;
    g.hasSamplerObjects = s.in(Core33, Core45) || s.in(ES30, AEP) || s.hasUnlessClamped("GL_ARB_sampler_objects");
    g.hasInternalFormatQuery = s.in(Core43, Core45) || s.hasUnlessClamped("GL_ARB_internalformat_query2");
    caps.maxTexUnits = std::min(s.api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    // ES 2.0 lets a driver report 0 vertex texture units, so the count has to be asked for.
    g.hasVertexTextures = s.api.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = s.api.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubemapSize = s.api.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // The 2D-array bit comes from the level table by way of SetBaseValues. Without it the limit
    // isn't queried and one slice is recorded.
    caps.maxTextureArraySlices = (shaderCaps & kShaderRequire2DArray) ? s.api.GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    caps.maxAnisoLevel = 1;
    // The anisotropy limit may be queried only with the extension present. Otherwise it stays 1,
    // which also leaves hasAnisoFilter false.
    if (!clamped && (has("GL_EXT_texture_filter_anisotropic") || has("WEBKIT_EXT_texture_filter_anisotropic")))
        caps.maxAnisoLevel = s.api.GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY);
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
}

// Flags and limits, continued: the back buffer, depth textures, framebuffer blits and colour targets.
void SetFramebufferCaps(CapsSetUp& s)
{
    GraphicsCapabilities& caps = s.caps;
    GraphicsCapabilitiesGL& g = s.g;
    uint32_t& shaderCaps = caps.shaderCaps;
    const bool clamped = s.clamped;
    auto has = [&s](const char* name) { return s.has(name); };
    g.backBufferFormat = 0;
    if (!s.desktop)
    {
        GLApi::FramebufferBits bits{};
        s.api.GetFramebufferBits(bits);
        // A 5-6-5 back buffer is render-texture format 4.
        if (bits.red == 5 && bits.green == 6 && bits.blue == 5)
            g.backBufferFormat = 4;
    }
    // Needs has3DTextures from SetSampleAndTextureCaps, so that step has to run first.
    g.has3DRenderTextures = g.has3DTextures && (shaderCaps & kShaderRequire2DArray) != 0;
    // Adreno at ES 2.0 counts as lacking depth cube maps unless the extension says otherwise. This
    // also switches off depth-stencil textures below.
    g.noDepthCubeMaps = s.es2() && g.isAdreno && !has("GL_OES_depth_texture_cube_map");
    g.hasDepthTextures = s.es2() ? (has("GL_OES_depth_texture") || has("GL_GOOGLE_depth_texture") || has("WEBGL_depth_texture") ||
                                    has("GL_WEBGL_depth_texture") || has("GL_ARB_depth_texture"))
                                 : true;
    g.hasPackedDepthStencil =
        s.in(ES30, Core45) ? true : (s.es2() ? (has("GL_OES_packed_depth_stencil") || has("GL_EXT_packed_depth_stencil")) : false);
    g.hasDepthStencilTextures = g.hasDepthTextures && !g.noDepthCubeMaps && g.hasPackedDepthStencil;
    g.hasInvalidateFramebuffer =
        s.in(ES30, AEP) || s.in(Core43, Core45) || (!clamped && (has("GL_ARB_invalidate_subdata") || has("GL_EXT_discard_framebuffer")));
    if (s.in(ES30, Core45) || (!clamped && ((has("GL_NV_framebuffer_blit") && has("GL_NV_read_buffer")) || has("GL_ARB_framebuffer_blit"))))
    {
        g.hasBlitFramebuffer = true;
        g.hasMSAAResolve = true;
    }
    else
    {
        g.hasBlitFramebuffer = false;
        // The Apple extension has a resolve call of its own, so multisampled targets can be
        // resolved here even though general blits are missing.
        g.hasMSAAResolve = has("GL_APPLE_framebuffer_multisample");
    }
    g.hasBlitScaled = s.hasUnlessClamped("GL_EXT_framebuffer_multisample_blit_scaled");
    g.desktopES2CompatQuirk = s.desktop ? (has("GL_ARB_ES2_compatibility") ? (g.isIntel || g.isAMD) : true) : false;
    // The NV route at ES 2.0 needs both extensions: one to select several draw buffers, the other
    // to attach more than one colour target.
    g.hasDrawBuffers =
        s.in(ES30, Core45) || (s.es2() && (has("WEBGL_draw_buffers") || (has("GL_NV_draw_buffers") && has("GL_NV_fbo_color_attachments"))));
    g.hasDepth24 = s.es2() ? has("GL_OES_depth24") : true;
    const GLint attachments = g.hasDrawBuffers ? s.api.GetInteger(GL_MAX_COLOR_ATTACHMENTS) : 0;
    // One colour target is the minimum recorded, whatever the driver says. A report of 4 gives 4
    // targets and the MRT4 bit; a report of 16 gives 8 targets and both bits.
    if (!g.hasDrawBuffers || attachments < 1)
        caps.maxMRTs = 1;
    else
    {
        caps.maxMRTs = std::min(attachments, 8);
        if (attachments >= 4)
            shaderCaps |= kShaderRequireMRT4;
        if (attachments >= 8)
            shaderCaps |= kShaderRequireMRT8;
    }
    g.npotSupportCopy = g.npotSupport;
    g.isES2Level = s.es2();
    g.isDesktopLevel = s.desktop;
    g.hasES2CompatibilityNonIntel =
        s.es ? true : (s.in(Core41, Core45) ? !g.isIntel : (!clamped && has("GL_ARB_ES2_compatibility") && !g.isIntel));
    // Binding GL_FRAMEBUFFER replaces the read and draw bindings together, whereas
    // GL_DRAW_FRAMEBUFFER leaves the read one alone. Vivante GPUs that can resolve use the latter.
    g.framebufferTarget = (g.hasMSAAResolve && g.isVivante) ? GLenum(GL_DRAW_FRAMEBUFFER) : GLenum(GL_FRAMEBUFFER);
    // glClearDepthf belongs to OpenGL ES and reached desktop GL with 4.1 and
    // GL_ARB_ES2_compatibility. Older desktop contexts have only the double version.
    g.hasClearDepthf = s.in(Core41, Core45) || s.in(ES20, AEP) || s.hasUnlessClamped("GL_ARB_ES2_compatibility");
    caps.maxRenderTextureSize = s.api.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    // OpenGL ES 2.0 compares depth only in shaders, and has shadows only with depth textures.
    g.hasNativeShadowSampling = !s.es2();
    g.hasShadows = s.es2() ? g.hasDepthTextures : true;
}

// Flags and limits, continued: vertex formats, buffers and their mapping, the graphics tier.
void SetVertexAndBufferCaps(CapsSetUp& s)
{
    GraphicsCapabilities& caps = s.caps;
    GraphicsCapabilitiesGL& g = s.g;
    const bool clamped = s.clamped;
    auto has = [&s](const char* name) { return s.has(name); };
    // Every component count (bits 0 to 3: 1 to 4 components) of every vertex format.
    constexpr uint8_t kAllComponentCounts = 0xF;
    // Every format starts as fully supported and the exception follows, so the half-float line
    // must stay after this loop.
    for (uint8_t& dims : g.vertexFormatDims)
        dims = kAllComponentCounts;
    // Half-float vertices are optional at ES 2.0; a value of 0 means that no component count is
    // usable.
    g.vertexFormatDims[kVertexFormatFloat16] =
        (s.in(ES30, Core45) || s.hasUnlessClamped("GL_OES_vertex_half_float")) ? kAllComponentCounts : 0;
    g.hasDeviceDynamicBuffers = true;
    g.has32BitIndexBuffer = s.in(ES30, Core45) || s.hasUnlessClamped("GL_OES_element_index_uint");
    g.hasMapBuffer = s.desktop || (!clamped && (has("GL_OES_mapbuffer") || has("GL_ARB_vertex_buffer_object")));
    g.hasMapBufferRange = s.in(ES30, Core45) || (!clamped && (has("GL_EXT_map_buffer_range") || has("GL_ARB_map_buffer_range")));
    g.hasMapBufferRangeCopy = g.hasMapBufferRange;
    g.hasCopyBuffer = s.in(ES30, Core45) || s.hasUnlessClamped("GL_ARB_copy_buffer");
    g.hasVertexArrayObject = s.in(ES31, Core45) || has("GL_ARB_vertex_array_object") || has("GL_OES_vertex_array_object");
    // Takes hasShadows from SetFramebufferCaps, which must have run already.
    g.hasRawShadowDepthSampling = g.hasShadows;
    // Desktop levels and "none" get tier 2, ES 3.x gets 1, and ES 2.0 gets 1 or, for a GPU on the
    // low-end list, 0.
    if (s.desktop || s.level == kGLContextLevelNone)
        caps.activeTier = 2;
    else if (s.in(ES30, AEP))
        caps.activeTier = 1;
    else
        caps.activeTier = g.isLowEndES2GPU ? 0 : 1;
    g.hasES3Compatibility = s.desktop && has("GL_ARB_ES3_compatibility");
    g.hasES31Compatibility = s.desktop && has("GL_ARB_ES3_1_compatibility");
    g.hasHighpFragment = true;
    if (s.es2())
    {
        // High precision is optional in ES 2.0 fragment shaders, and a driver without it reports
        // zeros for range and precision. Starting from zeros means a query that writes nothing
        // also counts as unsupported.
        GLint range[2] = {};
        GLint precision = 0;
        s.api.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        g.hasHighpFragment = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    g.isESLevel = s.es;
    g.hasShaderTextureLod = s.es2() ? has("GL_EXT_shader_texture_lod") : true;
    g.hasLevelES3OrDesktop = s.in(ES30, Core45);
    g.hasMultiViewExtension = s.in(ES30, AEP) && s.hasUnlessClamped("GL_OVR_multiview");
    g.hasMultiViewMultiSample = s.in(ES30, AEP) && s.hasUnlessClamped("GL_OVR_multiview_multisampled_render_to_texture");
    g.hasMultiView = s.in(AEP, Core45) || g.hasMultiViewMultiSample;
    g.isVivanteCopy = g.isVivante;
}

// Flags and limits, continued: the GLSL program kinds, geometry and tessellation stages, transform feedback,
// uniforms and instancing.
void SetProgramCaps(CapsSetUp& s)
{
    GraphicsCapabilities& caps = s.caps;
    GraphicsCapabilitiesGL& g = s.g;
    uint32_t& shaderCaps = caps.shaderCaps;
    const bool clamped = s.clamped;
    auto has = [&s](const char* name) { return s.has(name); };
    // InitCaps resets the engine record but not this block, so the count must restart here;
    // otherwise a second fill would append after the first and run out of the four slots.
    g.programKindCount = 0;
    if (s.desktop)
    {
        // Kinds accumulate with the level: core 3.2 lists 6, core 4.1 lists 6 and 7, and core 4.3
        // lists 6, 7 and 8. No level uses more than three slots.
        g.programKinds[g.programKindCount++] = 6;
        if (s.in(Core41, Core45))
            g.programKinds[g.programKindCount++] = 7;
        if (s.in(Core43, Core45))
            g.programKinds[g.programKindCount++] = 8;
    }
    else if (s.es2())
        g.programKinds[g.programKindCount++] = 5;
    else if (s.in(ES30, AEP))
    {
        // The ES kinds build up in the same way, so the extension-pack level ends with 4, 3 and 2.
        g.programKinds[g.programKindCount++] = 4;
        if (s.in(ES31, AEP))
            g.programKinds[g.programKindCount++] = 3;
        if (s.level == AEP)
            g.programKinds[g.programKindCount++] = 2;
    }
    g.hasProgramBinaryCache = false;
    // The extension-pack level is ES 3.1 plus extensions, so its geometry and tessellation
    // extensions are asked for even when clamped.
    const bool askAtAEP = !clamped || s.level == AEP;
    if (s.desktop || (askAtAEP && (has("GL_ARB_geometry_shader4") || has("GL_OES_geometry_shader") || has("GL_EXT_geometry_shader"))))
        shaderCaps |= kShaderRequireGeometry;
    g.hasGeometryStageLevel = s.desktop;
    if (s.in(Core40, Core45) ||
        (askAtAEP && (has("GL_ARB_tessellation_shader") || has("GL_OES_tessellation_shader") || has("GL_EXT_tessellation_shader"))))
        shaderCaps |= kShaderRequireTessellation;
    // ES 2.0 has no transform feedback. From core 4.0 the driver's limit is used, up to 4, and the
    // levels between get one buffer without a query.
    if (s.es2() || s.level == kGLContextLevelNone)
        g.maxTransformFeedbackBuffers = 0;
    else if (s.in(Core40, Core45))
        g.maxTransformFeedbackBuffers = std::min(s.api.GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
    else
        g.maxTransformFeedbackBuffers = 1;
    g.uniformBufferOffsetAlignment = 64;
    // ES 2.0 counts in vectors of four components and the other levels in single components; 128
    // vectors are stored as 512.
    g.maxVertexUniformComponents =
        s.es2() ? s.api.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : s.api.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    g.hasUniformBuffers = s.in(ES30, Core45) || s.hasUnlessClamped("GL_ARB_uniform_buffer_object");
    if (g.hasUniformBuffers)
    {
        g.maxUniformBlockSize = s.api.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
        g.maxUniformBufferBindings = std::min(s.api.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    caps.maxConstantBufferSize = g.maxUniformBlockSize;
    const bool instancing = s.in(ES30, Core45) || (!clamped && (has("GL_NV_draw_instanced") || has("GL_EXT_draw_instanced") ||
                                                                has("GL_ARB_draw_instanced") || has("ANGLE_instanced_arrays")));
    // Instancing is offered only together with uniform buffers. An ES 2.0 driver with
    // ANGLE_instanced_arrays but no uniform buffers therefore has the bit cleared, even if the
    // level table set it.
    if (instancing && g.hasUniformBuffers)
        shaderCaps |= kShaderRequireInstancing;
    else
        shaderCaps &= ~uint32_t(kShaderRequireInstancing);
    // A driver that reports 16 attributes is recorded as having 15, so code that loops over this
    // limit stops one short of it.
    g.maxVertexAttributes = std::min(s.api.GetInteger(GL_MAX_VERTEX_ATTRIBS), 15);
}

// The last flags and limits: blending, timer queries, clip distances and depth clamp, multisampled textures.
void SetBlendAndQueryCaps(CapsSetUp& s)
{
    GraphicsCapabilitiesGL& g = s.g;
    const bool clamped = s.clamped;
    auto has = [&s](const char* name) { return s.has(name); };
    g.isMaliCopy = g.isMali;
    // Separate blend state per target is part of core 4.0 and an extension question at 3.2 and
    // 3.3. ES levels get false without being asked.
    g.hasIndependentBlend = s.in(Core40, Core45) ? true : (s.in(Core32, Core33) ? has("GL_ARB_draw_buffers_blend") : false);
    g.hasBlendMinMax = s.es2() ? has("GL_EXT_blend_minmax") : true;
    // As with geometry shaders, the extension-pack level asks even when clamped. The coherent
    // variant below doesn't get this exception.
    g.hasBlendAdvanced = (!clamped || s.level == AEP) && (has("GL_KHR_blend_equation_advanced") || has("GL_NV_blend_equation_advanced"));
    g.hasBlendAdvancedCoherent =
        !clamped && (has("GL_KHR_blend_equation_advanced_coherent") || has("GL_NV_blend_equation_advanced_coherent"));
    g.isDesktopLevelCopy = s.desktop;
    // NVIDIA, Tegra and Adreno GPUs are refused the disjoint query even when they list it. They
    // can still have hasTimerQuery through the level or the other two extensions.
    const bool disjointUsable = !(g.isNvidia || g.isTegra || g.isAdreno) && !clamped && has("GL_EXT_disjoint_timer_query");
    g.hasTimerQuery = s.in(Core33, Core45) || (!clamped && (has("GL_ARB_timer_query") || has("GL_NV_timer_query") || disjointUsable));
    g.hasDisjointTimerQuery = disjointUsable;
    g.hasClipCullDistance = s.desktop || s.hasUnlessClamped("GL_EXT_clip_cull_distance");
    g.hasDepthClamp = s.desktop || s.hasUnlessClamped("GL_ARB_depth_clamp");
    g.hasMultiSampledTextures = s.in(Core32, Core45) || s.in(ES31, AEP);
    g.hasMultiSampledTexturesCopy = g.hasMultiSampledTextures;
    g.hasTexStorageMultisample = s.in(Core43, Core45) || s.in(ES31, AEP);
}

// The engine-wide fields that carry the same facts as the GL block.
void CopyToEngineCaps(GraphicsCapabilities& caps, const GraphicsCapabilitiesGL& g)
{
    // Runs after all the steps, because some flags, such as hasMultiSample, are switched off again
    // during set-up. A block field changed later won't reach the engine record.
    caps.hasDebugLabels = g.hasDebugLabel;
    caps.hasMultiSample = g.hasMultiSample;
    caps.hasMultiSampleAutoResolve = g.hasMultiSampleAutoResolve;
    caps.hasMipLevelBias = g.hasMipLevelBias;
    caps.hasMipMaxLevel = g.hasMipMaxLevel;
    caps.hasMirrorOnce = g.hasMirrorOnceWrap;
    caps.npotSupport = g.npotSupport;
    caps.npotRenderTextureSupport = g.npotSupport;
    // Linear rendering needs sRGB textures to sample and sRGB writes that can be switched.
    caps.hasSRGBReadWrite = g.hasSRGB && g.hasSRGBWriteControl;
    // The loop below writes both arrays with one index, so the build stops if their lengths ever
    // differ.
    static_assert(kDeviceLimitFieldCount == kVertexFormatCount);
    for (int format = 0; format < kVertexFormatCount; ++format)
    {
        caps.vertexFormatDimensions[format] = g.vertexFormatDims[format];
        caps.deviceLimits[format] = g.vertexFormatDims[format];
    }
    caps.has3DTexture = g.has3DTextures;
    caps.hasHalfTextureFiltering = g.hasHalfFloatFilter;
    caps.hasFloatTextureFiltering = g.hasFloatFilter;
    caps.hasShadows = g.hasShadows;
    caps.hasRawShadowDepthSampling = g.hasRawShadowDepthSampling;
    caps.hasNativeShadowMap = g.hasNativeShadowSampling;
    caps.hasDynamicBuffers = g.hasDeviceDynamicBuffers;
    caps.hasBufferRangeMapping = g.hasMapBufferRange;
    caps.has32BitIndexBuffer = g.has32BitIndexBuffer;
    caps.hasIndirectDraw = g.hasDrawIndirect;
    caps.hasBlendMinMax = g.hasBlendMinMax;
    caps.hasBlendAdvanced = g.hasBlendAdvanced;
    caps.hasBlendAdvancedCoherent = g.hasBlendAdvancedCoherent;
    caps.hasTimerQuery = g.hasTimerQuery;
    caps.hasMultiview = g.hasMultiView;
    caps.copyTextureSupport = g.copyTextureSupport;
    caps.supportsMultisampledTextures = g.hasMultiSampledTextures;
}
} // namespace

void GLApi::InitCaps(GraphicsCapabilities& caps, GLContextLevel& level)
{
    // The record may hold an earlier device's values (the process-wide record after a Vulkan
    // device, say, with reversed depth and top-first texture coordinates): every field this fill
    // does not set starts from its default.
    caps = GraphicsCapabilities();
    GraphicsCapabilitiesGL& g = *m_GLCaps;
    // The block becomes reachable before it is filled, so other threads must wait for InitCaps to
    // return before reading it.
    SetCurrentGLCapabilities(&g);
    const bool clamped = m_Options.forceClamped;

    // The version and the level it allows. GL_MAJOR_VERSION is an error on ES 2.0.
    if (level == kGLContextLevelES20)
    {
        g.majorVersion = 2;
        g.minorVersion = 0;
    }
    else
    {
        g.majorVersion = GetInteger(GL_MAJOR_VERSION);
        g.minorVersion = GetInteger(GL_MINOR_VERSION);
    }
    // The level is an in-out parameter: the caller gets back the clamped one. A request for core
    // 4.5 on a 4.3 driver returns as core 4.3.
    level = ClampGLLevel(level, g.majorVersion, g.minorVersion);
    g.level = level;
    m_Level = level;

    // Extension presence in the steps reads the driver at the level decided here.
    CapsSetUp setUp{*this, caps, g, level, clamped, IsGLDesktopLevel(level), IsGLESLevel(level), m_Options.forceDesktopContext};
    // Comes first because it stores the shader bits and driver texts that the following steps
    // change or search.
    SetBaseValues(setUp);
    DetectGPUFamily(setUp);
    // Lookup may find no such entry point, for instance without GLX; ReadVideoMemory checks for
    // null before calling it.
    ReadVideoMemory(setUp, Lookup("glXQueryCurrentRendererIntegerMESA"));
    // The flags and limits, in order, with the driver log after the draw rows.
    SetComputeAndDrawCaps(setUp);
    LogDriver(setUp);
    SetSampleAndTextureCaps(setUp);
    SetFramebufferCaps(setUp);
    SetVertexAndBufferCaps(setUp);
    SetProgramCaps(setUp);
    SetBlendAndQueryCaps(setUp);
    // Must follow the last step that writes the GL block.
    CopyToEngineCaps(caps, g);

    // The per-format usage table.
    InitFormatCaps(caps, level, clamped);
}
} // namespace morix
