#pragma once
// What the OpenGL back end knows of its driver: the context levels with their base shader
// capabilities, the GL-specific capability block the back end reads instead of asking the
// driver again, and the DRM probe of the GPU's PCI identity.
//
// Threads: written once by GLApi::InitCaps on the thread that owns the GL context, read-only
// afterwards from any thread.

#include <cstdint>

#include "Runtime/GfxBackends/opengles/Api/GLContextLevels.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"

namespace morix
{
// OpenGL ES 2.0, 3.0, 3.1 and 3.1 with the extension pack; core 3.2 to 4.5.
inline bool IsGLESLevel(GLContextLevel level) { return IsGLESContextLevel(level); }
inline bool IsGLDesktopLevel(GLContextLevel level) { return IsGLCoreContextLevel(level); }

// The levels under short names, for the back end's rules over ranges of levels
// (`using namespace gl_levels;` where they are written).
namespace gl_levels
{
inline constexpr GLContextLevel ES20 = kGLContextLevelES20;
inline constexpr GLContextLevel ES30 = kGLContextLevelES30;
inline constexpr GLContextLevel ES31 = kGLContextLevelES31;
inline constexpr GLContextLevel AEP = kGLContextLevelES31AEP;
inline constexpr GLContextLevel Core32 = kGLContextLevelCore32;
inline constexpr GLContextLevel Core33 = kGLContextLevelCore33;
inline constexpr GLContextLevel Core40 = kGLContextLevelCore40;
inline constexpr GLContextLevel Core41 = kGLContextLevelCore41;
inline constexpr GLContextLevel Core42 = kGLContextLevelCore42;
inline constexpr GLContextLevel Core43 = kGLContextLevelCore43;
inline constexpr GLContextLevel Core44 = kGLContextLevelCore44;
inline constexpr GLContextLevel Core45 = kGLContextLevelCore45;
} // namespace gl_levels

struct GLLevelInfo
{
    int major;
    int minor;
    uint32_t baseShaderCaps;
};
// The entry of a level ES 2.0 ... core 4.5; {0, 0, 0} otherwise. Versions come from the window
// layer's level table (FindGLContextLevel is the other lookup).
GLLevelInfo GetGLLevelInfo(GLContextLevel level);
inline GLContextLevel FindGLLevel(int major, int minor, bool openGLES) { return FindGLContextLevel(major, minor, openGLES); }
// The level the driver's version allows for a requested level.
GLContextLevel ClampGLLevel(GLContextLevel requested, int major, int minor);

// The OpenGL back end's own block of the capability record.
struct GraphicsCapabilitiesGL
{
    GLContextLevel level = kGLContextLevelNone;
    bool isClamped = false;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    int32_t glesVersion = 0;

    bool hasRenderToMipLevel = false;
    bool hasStereoBuffers = false;
    bool hasDebugOutput = false;
    bool hasDebugMarkers = false;
    bool hasDebugLabel = false;
    bool hasNVDepthNonlinear = false;
    bool hasNVCoverageSample = false;
    int32_t maxShaderStorageBufferBindings = 0;
    int32_t maxAtomicCounterBufferBindings = 0;
    bool hasDrawIndirect = false;
    bool hasDrawBaseVertex = false;
    // Where buffer copies stage: the copy-write binding, or the array binding without copies.
    GLBufferKind bufferCopyMode = kGLBufferElementArray;
    bool hasMultiSampleAutoResolve = false;
    bool hasMultiSample = false;
    int32_t maxSamples = 1;
    bool hasSRGBDecode = false;
    bool hasSRGBWriteControl = false;
    bool hasSRGB = false;
    bool hasTextureView = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasMipBaseLevel = false;
    int32_t npotSupport = 0;
    bool hasMirrorOnceWrap = false;
    bool hasTextureStorage = false;
    bool hasSparseTextures = false;
    bool hasTextureBuffer = false;
    bool hasES2TextureStorage = false;
    bool hasTextureSwizzle = false;
    bool isNotDesktopLevel = false;
    bool has3DTextures = false;
    bool hasDirectStateAccess = false;
    uint32_t copyTextureSupport = 0;
    bool hasHalfFloatFilter = false;
    bool hasFloatFilter = false;
    bool hasLevelOutsideES = false;
    bool hasDesktopContext = false;
    bool hasSamplerObjects = false;
    bool hasInternalFormatQuery = false;
    bool hasVertexTextures = false;
    int32_t backBufferFormat = 0;
    bool has3DRenderTextures = false;
    bool noDepthCubeMaps = false;
    bool hasDepthTextures = false;
    bool hasPackedDepthStencil = false;
    bool hasDepthStencilTextures = false;
    bool hasInvalidateFramebuffer = false;
    bool hasBlitFramebuffer = false;
    bool hasMSAAResolve = false;
    bool hasBlitScaled = false;
    bool desktopES2CompatQuirk = false;
    bool hasDrawBuffers = false;
    bool hasDepth24 = false;
    int32_t npotSupportCopy = 0;
    bool isES2Level = false;
    bool isDesktopLevel = false;
    bool hasES2CompatibilityNonIntel = false;
    uint32_t framebufferTarget = 0;
    bool hasClearDepthf = false;
    bool hasNativeShadowSampling = false;
    bool hasShadows = false;
    uint8_t vertexFormatDims[kVertexFormatCount] = {};
    bool hasDeviceDynamicBuffers = false;
    bool has32BitIndexBuffer = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasMapBufferRangeCopy = false;
    bool hasCopyBuffer = false;
    bool hasVertexArrayObject = false;
    bool hasRawShadowDepthSampling = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasHighpFragment = false;
    bool isESLevel = false;
    bool hasShaderTextureLod = false;
    bool hasLevelES3OrDesktop = false;
    bool hasMultiViewExtension = false;
    bool hasMultiViewMultiSample = false;
    bool hasMultiView = false;
    bool isVivanteCopy = false;
    int32_t programKinds[4] = {};
    int32_t programKindCount = 0;
    bool hasProgramBinaryCache = false;
    bool hasGeometryStageLevel = false;
    int32_t maxTransformFeedbackBuffers = 0;
    // GPU skinning through transform feedback; the capability set-up leaves it off.
    bool hasTransformFeedbackSkinning = false;
    int32_t uniformBufferOffsetAlignment = 0;
    int32_t maxVertexUniformComponents = 0;
    bool hasUniformBuffers = false;
    int32_t maxUniformBlockSize = 0;
    int32_t maxUniformBufferBindings = 0;
    int32_t maxVertexAttributes = 0;
    bool isMaliCopy = false;
    bool hasIndependentBlend = false;
    bool hasBlendMinMax = false;
    bool hasBlendAdvanced = false;
    bool hasBlendAdvancedCoherent = false;
    bool isDesktopLevelCopy = false;
    bool hasTimerQuery = false;
    bool hasDisjointTimerQuery = false;
    bool hasClipCullDistance = false;
    bool hasDepthClamp = false;
    bool hasMultiSampledTextures = false;
    bool hasMultiSampledTexturesCopy = false;
    bool hasTexStorageMultisample = false;

    // GPU family from the renderer and vendor texts.
    bool isVideoCoreGPU = false;
    bool isPowerVR = false;
    bool isMali = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isNvidia = false;
    bool isAMD = false;
    bool isVivante = false;
    bool isLowEndES2GPU = false;
    bool isTileBasedGPU = false;
    bool isPowerVRGPU = false;
    bool isAdrenoCopy = false;
    bool isPowerVROrMali = false;
    // Mesa's llvmpipe frees a finished batch's fence while the rasteriser thread that signalled
    // it may still be unlocking it, unless something else holds the fence: the back end holds
    // one on every batch it ends (GLBatchFences), where the context has fence syncs.
    bool holdsBatchFences = false;
};

// The process-wide block, and the one GLApi::InitCaps last filled (null before).
GraphicsCapabilitiesGL& GraphicsCapabilitiesGLInstance();
const GraphicsCapabilitiesGL* GetCurrentGLCapabilities();
void SetCurrentGLCapabilities(const GraphicsCapabilitiesGL* block);

// True when the renderer text holds a name of the low-end OpenGL ES 2.0 GPU list.
bool IsLowEndES2GPU(const char* renderer);

struct DrmDeviceIds
{
    uint32_t vendorID = 0;
    uint32_t deviceID = 0;
    uint64_t videoMemoryEstimate = 0;
};
// Reads the PCI vendor and device IDs from the DRM sysfs files under the root (the real one is
// "/sys/class/drm/card0/device"); a missing or unreadable file leaves its ID 0. The estimate is
// 512 MB, floored at 64 MB.
DrmDeviceIds GetDrmDeviceIds(const char* deviceFolder = "/sys/class/drm/card0/device");
// One line of hexadecimal text ("0x" accepted, leading blanks skipped); false and 0 for anything
// else, and for values beyond 32 bits.
bool ParseDrmHexLine(const char* text, uint32_t& value);
} // namespace morix
