/*
 * Turns the driver's version, extensions and limits into the capability records that the back end
 * and the engine read. GLApi::InitCaps does this in one long pass: it settles the level first,
 * because most later tests depend on it, then fills the GL record, and at the end copies the
 * shared facts into the engine-wide record and has the format table built. Later rows read flags
 * set by earlier ones, so their order matters. The free functions around it clamp levels, look up
 * per-level data, recognise low-end GPUs and read device ids from a DRM folder.
 */
#include "Runtime/GfxDevice/opengles/GLCapabilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GLDefinitions.h"

namespace morix
{
namespace
{
// One entry per level, with level 1 at index 0. InitCaps takes the entry as a starting value and
// then sets or clears single bits on top of it.
constexpr uint32_t kGLBaseShaderCaps[12] = {0xE3,     0xFF7,    0xCFF7,   0xCFF7,   0x201FFF, 0x201FFF,
                                            0x201FFF, 0x233FFF, 0x233FFF, 0x23FFFF, 0x23FFFF, 0x23FFFF};

// Matched as substrings of the renderer text, so one entry can cover a series: "Adreno (TM) 2"
// matches "Adreno (TM) 220" but not "Adreno (TM) 320".
const char* const kLowEndES2GPUs[] = {"Mali-200",      "Mali-300", "Mali-400", "Mali-450",       "Mali-470",     "PowerVR SGX",
                                      "Adreno (TM) 2", "Tegra 3",  "Tegra 4",  "Vivante GC1000", "VideoCore IV", "Bluestacks"};

// Not owned. InitCaps points it at the record of the GLApi being set up, so that record has to
// outlive its readers; it is null until then.
const GraphicsCapabilitiesGL* g_CurrentGLCapabilities = nullptr;

bool Contains(const String& text, const char* part) { return std::strstr(text.c_str(), part) != nullptr; }

// When the file cannot be opened or read, value is left untouched; when its first line does not
// parse, ParseDrmHexLine has set it to 0. Callers should look at the result and not at value.
bool ReadDrmId(const char* folder, const char* file, uint32_t& value)
{
    char path[512];
    std::snprintf(path, sizeof(path), "%s/%s", folder, file);
    FILE* stream = std::fopen(path, "r");
    if (stream == nullptr)
        return false;
    char line[8193];
    const bool read = std::fgets(line, sizeof(line), stream) != nullptr;
    std::fclose(stream);
    return read && ParseDrmHexLine(line, value);
}
} // namespace

GLLevelInfo GetGLLevelInfo(int level)
{
    // Level 0 and anything above 12 give all zeros, which also keeps the table index within its
    // twelve entries.
    if (level < 1 || level > 12)
        return {0, 0, 0};
    const GLContextVersion version = GetGLContextLevelVersion(level);
    return {version.major, version.minor, kGLBaseShaderCaps[level - 1]};
}

// Lowers a requested level to what the context version allows and never raises it. Requests up to
// 4 and requests from 5 up are handled apart, and neither kind can come out on the other side: a
// request of 4 on a 3.0 context gives 2, and a request of 12 on a 3.3 context gives 6.
int ClampGLLevel(int requested, int major, int minor)
{
    if (requested <= 4)
    {
        if (major == 2)
            return std::min(requested, 1);
        if (major == 3 && minor == 0)
            return std::min(requested, 2);
        return requested;
    }
    // Requests here are at least 5, so the plain 5 for versions up to 3.2 cannot raise the level.
    if (major == 3)
        return minor <= 2 ? 5 : std::min(requested, 6);
    // Each 4.x minor version is one level: a request of 12 on 4.3 gives min(12, 7 + 3) = 10, while
    // a request of 8 on 4.5 stays 8.
    if (major == 4)
        return std::min(requested, 7 + minor);
    return std::min(requested, 12);
}

GraphicsCapabilitiesGL& GraphicsCapabilitiesGLInstance()
{
    static GraphicsCapabilitiesGL instance;
    return instance;
}
const GraphicsCapabilitiesGL* GetCurrentGLCapabilities() { return g_CurrentGLCapabilities; }
void SetCurrentGLCapabilities(const GraphicsCapabilitiesGL* block) { g_CurrentGLCapabilities = block; }

bool IsLowEndES2GPU(const char* renderer)
{
    for (const char* name : kLowEndES2GPUs)
        if (std::strstr(renderer, name) != nullptr)
            return true;
    return false;
}

// Accepts leading blanks, an optional 0x, hex digits and trailing white space, and nothing else.
// "0x10de" with a line end gives 4318; an empty line, a bare "0x" and "12 34" return false. On
// failure value is 0.
bool ParseDrmHexLine(const char* text, uint32_t& value)
{
    value = 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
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
        // The sum is kept in 64 bits so that a number too large for 32 is caught before it wraps:
        // FFFFFFFF passes and 100000000 fails. Leading zeros do no harm, since the value is tested
        // and not the digit count.
        result = result * 16 + uint64_t(digit);
        if (result > 0xFFFFFFFFull)
            return false;
        ++digits;
    }
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    if (digits == 0 || *text != 0)
        return false;
    value = uint32_t(result);
    return true;
}

DrmDeviceIds GetDrmDeviceIds(const char* deviceFolder)
{
    DrmDeviceIds ids;
    // A failed read may leave the field as it was, so it is set to 0 here; an id of 0 therefore
    // means that it could not be read.
    if (!ReadDrmId(deviceFolder, "device", ids.deviceID))
        ids.deviceID = 0;
    if (!ReadDrmId(deviceFolder, "vendor", ids.vendorID))
        ids.vendorID = 0;
    ids.videoMemoryEstimate = std::max<uint64_t>(0x20000000, 0x4000000);
    return ids;
}

// Needs the entry points loaded and the GL context current, because it queries the driver from
// start to end. On entry level is the wanted level, on return the one the driver's version allows.
void GLApi::InitCaps(GraphicsCapabilities& caps, int& level)
{
    GraphicsCapabilitiesGL& g = *m_GLCaps;
    // The record is published before it is filled, so code that reads it through
    // GetCurrentGLCapabilities during this pass sees only the rows set so far.
    SetCurrentGLCapabilities(&g);
    const bool clamped = m_Options.forceClamped;
    // Extension presence below reads the driver at the level being decided.
    auto has = [this](const char* name) { return HasExtension(name); };
    // With forceClamped this answers as if the extension were absent, so the feature rests on the
    // level alone. Rows that call plain has still honour the extension when clamped; choosing
    // between the two is part of each row's rule.
    auto hasUnlessClamped = [&](const char* name) { return !clamped && has(name); };

    // 1-2: the version and the level it allows. GL_MAJOR_VERSION is an error on ES 2.0.
    if (level == 1)
    {
        g.majorVersion = 2;
        g.minorVersion = 0;
    }
    else
    {
        g.majorVersion = GetInteger(GL_MAJOR_VERSION);
        g.minorVersion = GetInteger(GL_MINOR_VERSION);
    }
    // Every level test from here on uses the clamped value: a request for 12 on a 4.1 driver goes
    // on as min(12, 7 + 1) = 8.
    level = ClampGLLevel(level, g.majorVersion, g.minorVersion);
    g.level = level;
    m_Level = level;
    const bool desktop = IsGLDesktopLevel(level);
    const bool es = IsGLESLevel(level);
    // Inclusive at both ends. It captures level by value, so it has to be defined after the clamp.
    auto in = [level](int low, int high) { return level >= low && level <= high; };

    // 3-4: base values and the version text.
    caps.vertexChannelsNeedingData = 134;
    caps.shaderCaps = GetGLLevelInfo(level).baseShaderCaps;
    const DrmDeviceIds drm = GetDrmDeviceIds();
    caps.vendorID = int32_t(drm.vendorID);
    caps.rendererID = int32_t(drm.deviceID);
    caps.vendorString = GetString(0);
    caps.rendererString = GetString(1);
    caps.apiVersionString = GetString(2);
    g.isClamped = clamped;
    caps.driverVersionString = "n/a";
    g.glesVersion = 0;
    {
        const char* text = caps.apiVersionString.c_str();
        String words[4];
        int count = 0;
        const char* start = text;
        // Splits the version text at spaces into at most four words, the fourth taking all the
        // rest. "OpenGL ES 3.2 build 7 x" gives "OpenGL", "ES", "3.2" and "build 7 x", so
        // glesVersion becomes 3 and the driver version "build 7 x". With fewer than four words the
        // driver version stays "n/a".
        while (count < 4)
        {
            const char* space = count < 3 ? std::strchr(start, ' ') : nullptr;
            if (space == nullptr)
            {
                words[count++] = start;
                break;
            }
            words[count++].AssignChars(start, size_t(space - start));
            start = space + 1;
        }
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
            // Desktop version texts start with the number, so "4.6.0 Vendor" becomes "OpenGL 4.6.0
            // Vendor"; ES texts already carry the prefix.
            caps.fixedVersionString = "OpenGL ";
            caps.fixedVersionString += caps.apiVersionString;
        }
    }
    caps.glesLevel = level;
    caps.glMajorVersion = g.majorVersion;
    caps.glMinorVersion = g.minorVersion;

    // 5-6: fixed values and the GPU family.
    caps.maxVSyncCount = 4;
    caps.usesOpenGLTextureCoords = true;
    // glClear ignores the viewport (only the scissor limits it): partial clears draw a quad.
    caps.hasViewportClear = false;
    // The family flags are case-sensitive substring tests and do not exclude one another. Vivante
    // is looked for in the vendor text, the others in the renderer text.
    const String& renderer = caps.rendererString;
    g.isVideoCoreGPU = Contains(renderer, "VideoCore");
    g.isPowerVR = Contains(renderer, "PowerVR");
    g.isMali = Contains(renderer, "Mali");
    g.isAdreno = Contains(renderer, "Adreno");
    g.isTegra = Contains(renderer, "Tegra");
    g.isIntel = Contains(renderer, "Intel");
    g.isNvidia = Contains(renderer, "NVIDIA");
    g.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    g.isVivante = Contains(caps.vendorString, "Vivante");
    g.isLowEndES2GPU = level == 1 && IsLowEndES2GPU(renderer.c_str());
    g.isTileBasedGPU = g.isPowerVR || g.isAdreno || g.isMali || g.isVivante;
    g.isPowerVRGPU = g.isPowerVR;
    g.isAdrenoCopy = g.isAdreno;
    g.isPowerVROrMali = g.isPowerVR || g.isMali;

    // 7: video memory in megabytes.
    {
        // Three sources in rising priority: a later extension overwrites what an earlier one
        // found. The first two report kilobytes and are divided by 1024, while the Mesa query
        // already answers in megabytes.
        int64_t memory = 0;
        if (has("GL_NVX_gpu_memory_info"))
            memory = GetInteger(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX) / 1024;
        if (has("GL_ATI_meminfo"))
        {
            GLint values[4] = {};
            // This query writes four integers, so a single GLint would be overrun; the first is
            // the total free memory.
            gl.glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, values);
            memory = values[0] / 1024;
        }
        if (has("GLX_MESA_query_renderer"))
        {
            using QueryRenderer = int (*)(int attribute, unsigned int* value);
            // The lookup may return a stub that does nothing. As value starts at 0, such a call
            // ends in the 512 default below.
            if (auto query = reinterpret_cast<QueryRenderer>(Lookup("glXQueryCurrentRendererIntegerMESA")))
            {
                unsigned int value = 0;
                query(GLX_RENDERER_VIDEO_MEMORY_MESA, &value);
                memory = value;
            }
        }
        // Less than 1 counts as unknown and becomes 512, while a known size is raised to at least
        // 128: 64 turns into 128 and 2048 stays as it is.
        if (memory < 1)
            memory = 512;
        else if (memory < 128)
            memory = 128;
        caps.videoMemoryMB = float(memory);
    }

    // 8: the flags and limits, in order.
    uint32_t& shaderCaps = caps.shaderCaps;
    // Many rows have this shape: level 1 has to prove the feature by an extension, and the other
    // levels are taken to have it.
    g.hasRenderToMipLevel = level == 1 ? has("GL_OES_fbo_render_mipmap") : true;
    g.hasStereoBuffers = false;
    // GL_STEREO is a desktop query, so the ES levels keep false without asking the driver.
    if (desktop)
        g.hasStereoBuffers = GetInteger(GL_STEREO) == 1;
    g.hasDebugOutput = false;
    g.hasDebugMarkers = false;
    g.hasDebugLabel = has("GL_EXT_debug_label");
    g.hasNVDepthNonlinear = hasUnlessClamped("GL_NV_depth_nonlinear");
    g.hasNVCoverageSample = hasUnlessClamped("GL_NV_coverage_sample");
    // Compute comes with levels 10 to 12 (desktop 4.3 and up) and with levels 3 and 4. Elsewhere
    // all three extensions must be present together.
    if (in(10, 12) || in(3, 4))
        shaderCaps |= kGLShaderCapCompute;
    else if (!clamped && has("GL_ARB_compute_shader") && has("GL_ARB_shader_image_load_store") && has("GL_ARB_shader_storage_buffer_object"))
        shaderCaps |= kGLShaderCapCompute;
    const bool compute = (shaderCaps & kGLShaderCapCompute) != 0;
    if (compute)
    {
        g.maxShaderStorageBufferBindings = std::min(GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        g.maxAtomicCounterBufferBindings = std::min(GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }
    // Random-write targets are bounded by both image units and storage buffer bindings, so the
    // smaller limit wins: 8 units and 24 bindings give 8. Without compute the count is 0, and the
    // random-write bit is then cleared whatever the base value held.
    caps.maxRandomWriteTargets = compute ? std::min(GetInteger(GL_MAX_IMAGE_UNITS), g.maxShaderStorageBufferBindings) : 0;
    if (caps.maxRandomWriteTargets >= 1)
        shaderCaps |= kGLShaderCapRandomWrite;
    else
        shaderCaps &= ~uint32_t(kGLShaderCapRandomWrite);
    g.hasDrawIndirect = in(7, 12) || in(3, 4) || hasUnlessClamped("GL_ARB_draw_indirect");
    g.hasDrawBaseVertex = desktop || (!clamped && (has("GL_EXT_draw_elements_base_vertex") || has("GL_OES_draw_elements_base_vertex") ||
                                                   has("GL_ARB_draw_elements_base_vertex")));

    // 9: the driver log, between the base-vertex and buffer-copy rows.
    LogPrintf("Renderer: %s\n", caps.rendererString.c_str());
    LogPrintf("Vendor:   %s\n", caps.vendorString.c_str());
    LogPrintf("Version:  %s\n", caps.apiVersionString.c_str());
    LogPrintf("GLES:     %d\n", g.glesVersion);
    {
        const String extensions = GetExtensionsText();
        if (extensions.empty())
            LogPrintf("glGetString(GL_EXTENSIONS) - failure");
        else
            LogPrintLongText(extensions.c_str());
    }

    g.bufferCopyMode = in(2, 12) ? 2 : (hasUnlessClamped("GL_ARB_copy_buffer") ? 2 : 1);
    g.hasMultiSampleAutoResolve =
        !clamped && (has("GL_EXT_multisampled_render_to_texture") || has("GL_IMG_multisampled_render_to_texture"));
    g.hasMultiSample = in(2, 12) || (!clamped && (has("GL_EXT_multisampled_render_to_texture") || has("GL_IMG_multisampled_render_to_texture") ||
                                                  has("GL_ARB_framebuffer_object") || has("GL_APPLE_framebuffer_multisample") ||
                                                  (has("GL_NV_framebuffer_multisample") && has("GL_NV_framebuffer_blit"))));
    g.maxSamples = 1;
    if (g.hasMultiSample || g.hasMultiSampleAutoResolve)
    {
        // The IMG extension has its own token for this limit. A driver that reports 0 samples
        // loses both multisample flags, and maxSamples goes back to 1.
        g.maxSamples = GetInteger(has("GL_IMG_multisampled_render_to_texture") ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        if (g.maxSamples == 0)
        {
            g.hasMultiSample = false;
            g.hasMultiSampleAutoResolve = false;
            g.maxSamples = 1;
        }
    }
    g.hasSRGBDecode = hasUnlessClamped("GL_EXT_texture_sRGB_decode");
    g.hasSRGBWriteControl = desktop || has("GL_EXT_sRGB_write_control") || has("GL_ARB_framebuffer_sRGB");
    g.hasSRGB = level == 1 ? (has("GL_EXT_sRGB") && (has("GL_NV_sRGB_formats") || g.isIntel)) : true;
    g.hasTextureView = in(10, 12) || (!clamped && (has("GL_ARB_texture_view") || has("GL_OES_texture_view") || has("GL_EXT_texture_view")));
    g.hasMipLevelBias = desktop;
    g.hasMipMaxLevel = level == 1 ? hasUnlessClamped("GL_APPLE_texture_max_level") : true;
    g.hasMipBaseLevel = level != 1;
    if (level == 1)
        g.npotSupport = (clamped || g.isVideoCoreGPU) ? 1 : (has("GL_OES_texture_npot") ? 2 : 1);
    else
        g.npotSupport = 2;
    g.hasMirrorOnceWrap = in(11, 12) || (!clamped && (has("GL_EXT_texture_mirror_clamp_to_edge") || has("GL_ARB_texture_mirror_clamp_to_edge") ||
                                                      has("GL_EXT_texture_mirror_clamp") || has("GL_ATI_texture_mirror_once")));
    // Storage comes with levels 9 to 12 and 2 to 4. Where only GL_EXT_texture_storage is offered,
    // level 1 must also have the max-level extension or a version text that names an ES version
    // above 2. That last test needs glesVersion, which is parsed further up.
    auto textureStorageForLevel = [&](int forLevel) {
        if (in(9, 12) || in(2, 4))
            return true;
        if (clamped)
            return false;
        if (has("GL_ARB_texture_storage"))
            return true;
        if (!has("GL_EXT_texture_storage"))
            return false;
        if (forLevel != 1)
            return true;
        return has("GL_APPLE_texture_max_level") || g.glesVersion > 2;
    };
    g.hasTextureStorage = textureStorageForLevel(level);
    g.hasSparseTextures = !clamped && (has("GL_ARB_sparse_texture") || has("GL_EXT_sparse_texture"));
    g.hasTextureBuffer = in(10, 12) || (!clamped && in(3, 4) && has("GL_EXT_texture_buffer"));
    g.hasES2TextureStorage = level == 1 ? textureStorageForLevel(1) : false;
    // These renderers are denied swizzle even at a level that includes it: "Radeon HD 4850"
    // matches and "Radeon HD 5850" does not.
    if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4"))
        g.hasTextureSwizzle = false;
    else
        g.hasTextureSwizzle = in(6, 12) || in(2, 4) || (!clamped && (has("GL_ARB_texture_swizzle") || has("GL_EXT_texture_swizzle")));
    g.isNotDesktopLevel = !desktop;
    g.has3DTextures = level == 1 ? has("GL_OES_texture_3D") : true;
    // Below level 7 the extensions count at levels 0, 5 and 6 only; this row adds nothing for
    // levels 1 to 4, even if the driver lists one of them.
    if (in(7, 12))
        shaderCaps |= kGLShaderCapCubeArray;
    else if ((level == 0 || level == 5 || level == 6) && !clamped &&
             (has("GL_ARB_texture_cube_map_array") || has("GL_OES_texture_cube_map_array") || has("GL_EXT_texture_cube_map_array")))
        shaderCaps |= kGLShaderCapCubeArray;
    g.hasDirectStateAccess = level == 12 || (!clamped && (has("GL_EXT_direct_state_access") || has("GL_ARB_direct_state_access")));
    g.copyTextureSupport =
        (in(10, 12) || level == 4 || (!clamped && (has("GL_ARB_copy_image") || has("GL_OES_copy_image") || has("GL_EXT_copy_image")))) ? 31 : 0;
    g.hasHalfFloatFilter = level == 1 ? (has("GL_OES_texture_half_float_linear") || has("GL_ARB_texture_float")) : true;
    g.hasFloatFilter = desktop || has("GL_OES_texture_float_linear") || has("GL_ARB_texture_float");
    g.hasLevelOutsideES = !es;
    g.hasDesktopContext = desktop || m_Options.forceDesktopContext;
    g.hasSamplerObjects = in(6, 12) || in(2, 4) || hasUnlessClamped("GL_ARB_sampler_objects");
    g.hasInternalFormatQuery = in(10, 12) || hasUnlessClamped("GL_ARB_internalformat_query2");
    // The cap of 32 equals kGLTextureUnitCount, the number of entries in GLApi's textureUnits
    // cache; keep the two in step.
    caps.maxTexUnits = std::min(GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    g.hasVertexTextures = GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubemapSize = GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // The 2D-array bit comes from the level's base value, as no row in this pass sets it. Without
    // it the slice limit is 1 and the driver is not asked.
    caps.maxTextureArraySlices = (shaderCaps & kGLShaderCap2DArray) ? GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    caps.maxAnisoLevel = 1;
    // The anisotropy limit is a valid query only where the extension exists. Otherwise 1 stands
    // and hasAnisoFilter comes out false.
    if (!clamped && (has("GL_EXT_texture_filter_anisotropic") || has("WEBKIT_EXT_texture_filter_anisotropic")))
        caps.maxAnisoLevel = GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY);
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
    g.backBufferFormat = 0;
    if (!desktop)
    {
        // Only a 5-6-5 back buffer is told apart; any other layout keeps 0.
        FramebufferBits bits{};
        GetFramebufferBits(bits);
        if (bits.red == 5 && bits.green == 6 && bits.blue == 5)
            g.backBufferFormat = 4;
    }
    g.has3DRenderTextures = g.has3DTextures && (shaderCaps & kGLShaderCap2DArray) != 0;
    g.noDepthCubeMaps = level == 1 && g.isAdreno && !has("GL_OES_depth_texture_cube_map");
    g.hasDepthTextures = level == 1 ? (has("GL_OES_depth_texture") || has("GL_GOOGLE_depth_texture") || has("WEBGL_depth_texture") ||
                                       has("GL_WEBGL_depth_texture") || has("GL_ARB_depth_texture"))
                                    : true;
    g.hasPackedDepthStencil = in(2, 12) ? true : (level == 1 ? (has("GL_OES_packed_depth_stencil") || has("GL_EXT_packed_depth_stencil")) : false);
    // Combines three rows above, so a level 1 Adreno without depth cube maps also goes without
    // depth-stencil textures.
    g.hasDepthStencilTextures = g.hasDepthTextures && !g.noDepthCubeMaps && g.hasPackedDepthStencil;
    g.hasInvalidateFramebuffer =
        in(2, 4) || in(10, 12) || (!clamped && (has("GL_ARB_invalidate_subdata") || has("GL_EXT_discard_framebuffer")));
    if (in(2, 12) || (!clamped && ((has("GL_NV_framebuffer_blit") && has("GL_NV_read_buffer")) || has("GL_ARB_framebuffer_blit"))))
    {
        g.hasBlitFramebuffer = true;
        g.hasMSAAResolve = true;
    }
    else
    {
        g.hasBlitFramebuffer = false;
        // The APPLE extension can resolve a multisampled buffer but offers no general blit, which
        // is why the two flags can differ.
        g.hasMSAAResolve = has("GL_APPLE_framebuffer_multisample");
    }
    g.hasBlitScaled = hasUnlessClamped("GL_EXT_framebuffer_multisample_blit_scaled");
    g.desktopES2CompatQuirk = desktop ? (has("GL_ARB_ES2_compatibility") ? (g.isIntel || g.isAMD) : true) : false;
    g.hasDrawBuffers = in(2, 12) || (level == 1 && (has("WEBGL_draw_buffers") || (has("GL_NV_draw_buffers") && has("GL_NV_fbo_color_attachments"))));
    g.hasDepth24 = level == 1 ? has("GL_OES_depth24") : true;
    {
        // The limit is asked for only when draw buffers exist, and a count below 1 is treated as
        // one target. With 6 attachments maxMRTs is 6 and only the MRT4 bit is set; with 16 it is
        // capped at 8 and both bits are set.
        const GLint attachments = g.hasDrawBuffers ? GetInteger(GL_MAX_COLOR_ATTACHMENTS) : 0;
        if (!g.hasDrawBuffers || attachments < 1)
            caps.maxMRTs = 1;
        else
        {
            caps.maxMRTs = std::min(attachments, 8);
            if (attachments >= 4)
                shaderCaps |= kGLShaderCapMRT4;
            if (attachments >= 8)
                shaderCaps |= kGLShaderCapMRT8;
        }
    }
    g.npotSupportCopy = g.npotSupport;
    g.isES2Level = level == 1;
    g.isDesktopLevel = desktop;
    g.hasES2CompatibilityNonIntel = es ? true : (in(8, 12) ? !g.isIntel : (!clamped && has("GL_ARB_ES2_compatibility") && !g.isIntel));
    // GL_FRAMEBUFFER binds the read and draw points together, GL_DRAW_FRAMEBUFFER the draw point
    // alone. Vivante GPUs that can resolve get the latter, so the code that binds must use this
    // field and not a fixed target.
    g.framebufferTarget = (g.hasMSAAResolve && g.isVivante) ? GLenum(GL_DRAW_FRAMEBUFFER) : GLenum(GL_FRAMEBUFFER);
    g.hasClearDepthf = in(8, 12) || in(1, 4) || hasUnlessClamped("GL_ARB_ES2_compatibility");
    caps.maxRenderTextureSize = GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    if (level == 1)
    {
        g.hasNativeShadowSampling = false;
        g.hasShadows = g.hasDepthTextures;
    }
    else
    {
        g.hasNativeShadowSampling = true;
        g.hasShadows = true;
    }
    for (uint8_t& dims : g.vertexFormatDims)
        dims = 15;
    // Has to follow the loop, which would otherwise overwrite the 0 that marks half floats as
    // unavailable.
    g.vertexFormatDims[kVertexFormatFloat16] = (in(2, 12) || hasUnlessClamped("GL_OES_vertex_half_float")) ? 15 : 0;
    g.hasDeviceDynamicBuffers = true;
    g.has32BitIndexBuffer = in(2, 12) || hasUnlessClamped("GL_OES_element_index_uint");
    g.hasMapBuffer = desktop || (!clamped && (has("GL_OES_mapbuffer") || has("GL_ARB_vertex_buffer_object")));
    g.hasMapBufferRange = in(2, 12) || (!clamped && (has("GL_EXT_map_buffer_range") || has("GL_ARB_map_buffer_range")));
    g.hasMapBufferRangeCopy = g.hasMapBufferRange;
    g.hasCopyBuffer = in(2, 12) || hasUnlessClamped("GL_ARB_copy_buffer");
    g.hasVertexArrayObject = in(3, 12) || has("GL_ARB_vertex_array_object") || has("GL_OES_vertex_array_object");
    g.hasRawShadowDepthSampling = g.hasShadows;
    // Tier 0 is reachable at level 1 alone, because isLowEndES2GPU is false at any other level.
    if (desktop || level == 0)
        caps.activeTier = 2;
    else if (in(2, 4))
        caps.activeTier = 1;
    else
        caps.activeTier = g.isLowEndES2GPU ? 0 : 1;
    g.hasES3Compatibility = desktop && has("GL_ARB_ES3_compatibility");
    g.hasES31Compatibility = desktop && has("GL_ARB_ES3_1_compatibility");
    g.hasHighpFragment = true;
    if (level == 1)
    {
        GLint range[2] = {};
        GLint precision = 0;
        // ES 2.0 makes highp optional in fragment shaders, and a driver without it answers zeros.
        // The variables start at 0, so a call that writes nothing also counts as no highp.
        gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        g.hasHighpFragment = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    g.isESLevel = es;
    g.hasShaderTextureLod = level == 1 ? has("GL_EXT_shader_texture_lod") : true;
    g.hasLevelES3OrDesktop = in(2, 12);
    g.hasMultiViewExtension = in(2, 4) && hasUnlessClamped("GL_OVR_multiview");
    g.hasMultiViewMultiSample = in(2, 4) && hasUnlessClamped("GL_OVR_multiview_multisampled_render_to_texture");
    g.hasMultiView = in(4, 12) || g.hasMultiViewMultiSample;
    g.isVivanteCopy = g.isVivante;
    // The count restarts at 0 because the kinds are appended and the record can outlive one
    // set-up. Level 12 lists 6, 7, 8, level 9 lists 6, 7, and level 3 lists 4, 3, with the kind
    // shared by the whole group first.
    g.programKindCount = 0;
    if (desktop)
    {
        g.programKinds[g.programKindCount++] = 6;
        if (in(8, 12))
            g.programKinds[g.programKindCount++] = 7;
        if (in(10, 12))
            g.programKinds[g.programKindCount++] = 8;
    }
    else if (level == 1)
        g.programKinds[g.programKindCount++] = 5;
    else if (in(2, 4))
    {
        g.programKinds[g.programKindCount++] = 4;
        if (in(3, 4))
            g.programKinds[g.programKindCount++] = 3;
        if (level == 4)
            g.programKinds[g.programKindCount++] = 2;
    }
    g.hasProgramBinaryCache = false;
    // Lets the geometry, tessellation and advanced blend rows read their extensions at level 4
    // even under forceClamped, which hides them at other levels.
    const bool askAtLevel4 = !clamped || level == 4;
    if (desktop ||
        (askAtLevel4 && (has("GL_ARB_geometry_shader4") || has("GL_OES_geometry_shader") || has("GL_EXT_geometry_shader"))))
        shaderCaps |= kGLShaderCapGeometry;
    g.hasGeometryStageLevel = desktop;
    if (in(7, 12) ||
        (askAtLevel4 && (has("GL_ARB_tessellation_shader") || has("GL_OES_tessellation_shader") || has("GL_EXT_tessellation_shader"))))
        shaderCaps |= kGLShaderCapTessellation;
    if (level == 1 || level == 0)
        g.maxTransformFeedbackBuffers = 0;
    else if (in(7, 12))
        g.maxTransformFeedbackBuffers = std::min(GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
    else
        g.maxTransformFeedbackBuffers = 1;
    g.uniformBufferOffsetAlignment = 64;
    // ES 2.0 states this limit in four-component vectors, so it is multiplied to match the other
    // levels: 256 vectors give 1024 components.
    g.maxVertexUniformComponents =
        level == 1 ? GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    g.hasUniformBuffers = in(2, 12) || hasUnlessClamped("GL_ARB_uniform_buffer_object");
    if (g.hasUniformBuffers)
    {
        g.maxUniformBlockSize = GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
        g.maxUniformBufferBindings = std::min(GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    caps.maxConstantBufferSize = g.maxUniformBlockSize;
    const bool instancing = in(2, 12) || (!clamped && (has("GL_NV_draw_instanced") || has("GL_EXT_draw_instanced") ||
                                                       has("GL_ARB_draw_instanced") || has("ANGLE_instanced_arrays")));
    // Instancing counts only together with uniform buffers. A level 1 driver with an instancing
    // extension but no uniform buffers ends with the bit cleared, whatever the base value held.
    if (instancing && g.hasUniformBuffers)
        shaderCaps |= kGLShaderCapInstancing;
    else
        shaderCaps &= ~uint32_t(kGLShaderCapInstancing);
    g.maxVertexAttributes = std::min(GetInteger(GL_MAX_VERTEX_ATTRIBS), 15);
    g.isMaliCopy = g.isMali;
    g.hasIndependentBlend = in(7, 12) ? true : (in(5, 6) ? has("GL_ARB_draw_buffers_blend") : false);
    g.hasBlendMinMax = level == 1 ? has("GL_EXT_blend_minmax") : true;
    g.hasBlendAdvanced = askAtLevel4 && (has("GL_KHR_blend_equation_advanced") || has("GL_NV_blend_equation_advanced"));
    g.hasBlendAdvancedCoherent =
        !clamped && (has("GL_KHR_blend_equation_advanced_coherent") || has("GL_NV_blend_equation_advanced_coherent"));
    g.isDesktopLevelCopy = desktop;
    // The disjoint timer extension is ignored on NVIDIA, Tegra and Adreno even when listed.
    // hasTimerQuery can still be true there through the level or another timer extension.
    const bool disjointUsable = !(g.isNvidia || g.isTegra || g.isAdreno) && !clamped && has("GL_EXT_disjoint_timer_query");
    g.hasTimerQuery = in(6, 12) || (!clamped && (has("GL_ARB_timer_query") || has("GL_NV_timer_query") || disjointUsable));
    g.hasDisjointTimerQuery = disjointUsable;
    g.hasClipCullDistance = desktop || hasUnlessClamped("GL_EXT_clip_cull_distance");
    g.hasDepthClamp = desktop || hasUnlessClamped("GL_ARB_depth_clamp");
    g.hasMultiSampledTextures = in(5, 12) || in(3, 4);
    g.hasMultiSampledTexturesCopy = g.hasMultiSampledTextures;
    g.hasTexStorageMultisample = in(10, 12) || in(3, 4);

    // The engine-wide fields that carry the same facts.
    caps.hasDebugLabels = g.hasDebugLabel;
    // Copied this late because the sample-count check above may have withdrawn both multisample
    // flags.
    caps.hasMultiSample = g.hasMultiSample;
    caps.hasMultiSampleAutoResolve = g.hasMultiSampleAutoResolve;
    caps.hasMipLevelBias = g.hasMipLevelBias;
    caps.hasMipMaxLevel = g.hasMipMaxLevel;
    caps.hasMirrorOnce = g.hasMirrorOnceWrap;
    caps.npotSupport = g.npotSupport;
    caps.npotRenderTextureSupport = g.npotSupport;
    // Linear rendering needs sRGB textures to sample and sRGB writes that can be switched.
    caps.hasSRGBReadWrite = g.hasSRGB && g.hasSRGBWriteControl;
    // The loop fills both arrays with one index, so the two counts have to stay equal.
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
    caps.has32BitIndexBuffer = g.has32BitIndexBuffer;
    caps.hasIndirectDraw = g.hasDrawIndirect;
    caps.hasBlendMinMax = g.hasBlendMinMax;
    caps.hasBlendAdvanced = g.hasBlendAdvanced;
    caps.hasBlendAdvancedCoherent = g.hasBlendAdvancedCoherent;
    caps.hasTimerQuery = g.hasTimerQuery;
    caps.hasMultiview = g.hasMultiView;
    caps.copyTextureSupport = g.copyTextureSupport;
    caps.supportsMultisampledTextures = g.hasMultiSampledTextures;

    // 10: the per-format usage table.
    InitFormatCaps(caps, level, clamped);
}
} // namespace morix
